// The process entry of TolvaRuntime: chooses one launch mode from the command line.
#pragma once

#include <string>
#include <vector>

struct VrModuleDescriptor;

namespace tolva_runtime {

// Runs the program for the given argument vector (element 0 is the program path) and returns
// the process exit code: 0 success, 1 failure of a mode after it started, 2 usage error. A
// published application that links its VeskRust module passes the module's descriptor.
int run_runtime_main(const std::vector<std::string>& args,
                     const VrModuleDescriptor* module = nullptr);

// The first arguments that select a console mode.
bool is_console_word(const std::string* first);

}  // namespace tolva_runtime
