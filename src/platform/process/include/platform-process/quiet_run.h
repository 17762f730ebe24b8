// Running a program only for its exit code: found on PATH, no shell, standard streams on
// /dev/null, and never waited for longer than a limit.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace platform_process {

// True when `program` (searched on PATH like a shell would) could be started with `args` and
// exited with code 0 within `limit`. A child still running at the limit is killed, together
// with its process group, and counts as false; a start failure counts as false too.
bool run_quietly(const std::string& program, const std::vector<std::string>& args,
                 std::chrono::milliseconds limit);

}  // namespace platform_process
