// Running a tool to its end and keeping what it printed: standard input from /dev/null, standard
// output and standard error each read whole, the exit status waited for.
#pragma once

#include <string>
#include <vector>

#include "vesk-pal/result.h"

namespace platform_process {

struct CapturedRun {
  int status = 0;  // the exit code, or 128 + the signal that ended it
  std::string out;
  std::string err;
};

// Starts `program` (a bare name is searched on PATH like a shell would) with `args` and waits
// for it. The error is the system's text when it cannot be started.
vesk_pal::Result<CapturedRun> run_captured(const std::string& program,
                                           const std::vector<std::string>& args);

}  // namespace platform_process
