// LineReader: reads "\n"-ended lines from a file descriptor through an 8 KiB buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform_stdio {

enum class ReadLineStatus {
  Line,     // `line` holds the bytes up to and including "\n", or the last bytes before the end
  TooLong,  // a line longer than the limit was read past and not kept; `line` is empty
  End,      // end of input (also a descriptor that is not open)
  Error,    // any other read failure
};

class LineReader {
 public:
  static constexpr size_t kBufferSize = 8192;

  explicit LineReader(int fd) : fd_(fd) {}
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // The next line; longer lines than the buffer are collected whole, up to `limit` bytes ("\n"
  // included). A longer line is skipped to its end without being kept. Interrupted reads are
  // retried.
  ReadLineStatus read_line(std::string& line, size_t limit = SIZE_MAX);

 private:
  int fd_;
  char buffer_[kBufferSize];
  size_t begin_ = 0;
  size_t end_ = 0;
  bool at_end_ = false;
};

}  // namespace platform_stdio
