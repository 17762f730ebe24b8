// The running executable's path from /proc/self/exe.
#include "platform-stdio/executable.h"

#include <climits>

#include <unistd.h>

namespace platform_stdio {

// Asks the kernel for the link's target. readlink cuts a long path silently, so a result that
// fills the buffer is retried with twice the room.
std::string executable_path() {
  std::string path(PATH_MAX, '\0');
  for (;;) {
    ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    if (n < 0) return {};
    if (static_cast<size_t>(n) < path.size()) {
      path.resize(static_cast<size_t>(n));
      return path;
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace platform_stdio
