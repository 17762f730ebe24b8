// Whole-line writes that retry interrupted and short writes.
#include "platform-stdio/line_writer.h"

#include <cerrno>
#include <csignal>
#include <mutex>

#include <unistd.h>

namespace platform_stdio {

// Lets output outlive its reader: SIGPIPE has to be ignored before write_all runs, or a closed
// pipe ends the process instead of returning false.
void ignore_broken_pipe_signal() {
  static std::once_flag once;
  std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

bool write_all(int fd, std::string_view bytes) {
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t put = ::write(fd, p, left);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // If 4 of 10 bytes were taken, the next round sends the other 6.
    p += put;
    left -= static_cast<size_t>(put);
  }
  return true;
}

}  // namespace platform_stdio
