// TolvaRuntime's process entry.
#include "launcher.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  return tolva_runtime::run_runtime_main(args);
}
