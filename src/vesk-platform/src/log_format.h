// Async-signal-safe text building for log lines: fixed buffers, no allocation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vesk_platform::detail {

// Appends into a fixed buffer, silently cutting what does not fit (one byte stays for a NUL).
class FixedText {
 public:
  FixedText(char* buf, size_t cap) : buf_(buf), cap_(cap) {
    if (cap_) buf_[0] = '\0';
  }
  FixedText& text(std::string_view s);
  FixedText& decimal(uint64_t v);
  // Upper-case hexadecimal; `min_digits` pads with leading zeros.
  FixedText& hex(uint64_t v, int min_digits = 1);
  size_t size() const { return len_; }
  const char* data() const { return buf_; }

 private:
  char* buf_;
  size_t cap_;
  size_t len_ = 0;
};

// "native crash: exception 0x<code, 8 digits> at <path>+0x<offset>" where offset is
// address - base, wrapping.
void format_crash_text(FixedText& out, uint32_t code, const char* module_path, uintptr_t address,
                       uintptr_t module_base);

// Whole milliseconds of a nanosecond count.
inline uint64_t whole_millis(uint64_t nanos) { return nanos / 1'000'000; }

}  // namespace vesk_platform::detail
