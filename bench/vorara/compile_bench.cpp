// bench_vorara-compile: runs bench/vorara/compile.sh over the vorarac of this build tree, so
// that scripts/bench finds the compile-speed comparison by its name.
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  const char* count = argc > 1 ? argv[1] : "10";
  char* args[] = {const_cast<char*>("bash"), const_cast<char*>(COMPILE_SCRIPT), const_cast<char*>(VORARAC),
                  const_cast<char*>(count), nullptr};
  execv("/bin/bash", args);
  std::perror("bench_vorara-compile: bash");
  return 2;
}
