// Whole-line writes to a file descriptor, and the SIGPIPE switch that makes a vanished reader
// an ordinary write error instead of the end of the process.
#pragma once

#include <string_view>

namespace platform_stdio {

// Ignores SIGPIPE for the whole process, so writes to a closed pipe fail with EPIPE. Call once
// before the first write; later calls do nothing.
void ignore_broken_pipe_signal();

// Writes every byte of `bytes`, retrying interrupted and short writes, so a line is never
// sent in part unless the descriptor fails. False on a failure (EPIPE included).
bool write_all(int fd, std::string_view bytes);

}  // namespace platform_stdio
