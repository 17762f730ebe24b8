// Reads of an open file descriptor.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace vesk_pal {

// One read(2) of at most `size` bytes into `buffer`, tried again for as long as a signal
// interrupts it: the byte count, 0 at the end, or -1 with errno set as read sets it.
ssize_t read_retrying(int fd, void* buffer, std::size_t size);

}  // namespace vesk_pal
