// LineReader: buffered reads of "\n"-ended lines.
#include "platform-stdio/line_reader.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace platform_stdio {

ReadLineStatus LineReader::read_line(std::string& line) {
  line.clear();
  for (;;) {
    if (begin_ < end_) {
      const char* start = buffer_ + begin_;
      const void* nl = std::memchr(start, '\n', end_ - begin_);
      if (nl) {
        size_t n = static_cast<const char*>(nl) - start + 1;
        line.append(start, n);
        begin_ += n;
        return ReadLineStatus::Line;
      }
      line.append(start, end_ - begin_);
      begin_ = end_ = 0;
    }
    if (at_end_) return line.empty() ? ReadLineStatus::End : ReadLineStatus::Line;
    ssize_t got = ::read(fd_, buffer_, kBufferSize);
    if (got < 0) {
      if (errno == EINTR) continue;
      if (errno == EBADF) {
        at_end_ = true;
        continue;
      }
      return ReadLineStatus::Error;
    }
    if (got == 0) {
      at_end_ = true;
      continue;
    }
    begin_ = 0;
    end_ = static_cast<size_t>(got);
  }
}

}  // namespace platform_stdio
