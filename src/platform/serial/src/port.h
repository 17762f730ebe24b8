// The shared device of a line and its halves.
#pragma once

#include <unistd.h>

#include "platform-serial/serial.h"

namespace platform_serial {

// `fd` is the device (non-blocking), `cancel_fd` an eventfd that the canceller makes readable
// for good: every wait polls both, so a cancel ends waits already pending and any started later.
struct Port {
  int fd = -1;
  int cancel_fd = -1;
  Port() = default;
  Port(const Port&) = delete;
  Port& operator=(const Port&) = delete;
  ~Port() {
    if (cancel_fd >= 0) close(cancel_fd);
    if (fd >= 0) close(fd);  // also drops the flock taken at open
  }
};

}  // namespace platform_serial
