// Reads of a file descriptor over read(2).
#include "vesk-pal/fd.h"

#include <unistd.h>

#include <cerrno>

namespace vesk_pal {

ssize_t read_retrying(int fd, void* buffer, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(fd, buffer, size);
    if (n >= 0 || errno != EINTR) return n;
  }
}

}  // namespace vesk_pal
