// LineReader: buffered reads of "\n"-ended lines.
#include "platform-stdio/line_reader.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace platform_stdio {

// Hands out one line per call from a buffer that outlives the call, so bytes read past a newline
// serve the next one. The descriptor is read only when the buffer is used up and the end has not
// been seen.
ReadLineStatus LineReader::read_line(std::string& line, size_t limit) {
  line.clear();
  size_t length = 0;  // bytes of this line seen so far, kept or not
  for (;;) {
    if (begin_ < end_) {
      const char* start = buffer_ + begin_;
      const void* nl = std::memchr(start, '\n', end_ - begin_);
      const size_t n = nl ? static_cast<size_t>(static_cast<const char*>(nl) - start + 1) : end_ - begin_;
      length += n;
      // With a limit of 10, chunks of 8 and 5 bytes make 13: the 8 kept are dropped.
      if (length <= limit) line.append(start, n);
      else if (!line.empty()) std::string().swap(line);  // what was kept goes, memory too
      begin_ += n;
      if (begin_ == end_) begin_ = end_ = 0;
      if (nl) return length > limit ? ReadLineStatus::TooLong : ReadLineStatus::Line;
    }
    if (at_end_) {
      if (length > limit) return ReadLineStatus::TooLong;
      // Text without a final newline is returned once as a line; the next call gives End.
      return line.empty() ? ReadLineStatus::End : ReadLineStatus::Line;
    }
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
