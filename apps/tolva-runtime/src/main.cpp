// TolvaRuntime's process entry.
#include "launcher.h"
#include "vesk-pal/allocator.h"

// Calls keep_freed_blocks before the argument vector allocates, then exits with run_runtime_main's
// code.
int main(int argc, char** argv) {
  vesk_pal::keep_freed_blocks();
  std::vector<std::string> args(argv, argv + argc);
  return tolva_runtime::run_runtime_main(args);
}
