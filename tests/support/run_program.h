// Runs a built program with arguments and captures its exit code and output, for tests that
// drive the command-line tools.
#pragma once

#include <string>
#include <vector>

namespace tolva_test {

struct ProgramResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// `program` is a file name under the build's bin folder, or an absolute path; `input` is
// written to its stdin.
ProgramResult run_program(const std::string& program, const std::vector<std::string>& args,
                          const std::string& input = "");

}  // namespace tolva_test
