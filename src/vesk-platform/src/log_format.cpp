// Async-signal-safe text building for log lines.
#include "log_format.h"

#include <cstring>

namespace vesk_platform::detail {

FixedText& FixedText::text(std::string_view s) {
  // With a capacity of 0 there is no byte even for the NUL, and cap_ - 1 below would wrap round to
  // a huge room.
  if (cap_ == 0) return *this;
  size_t room = cap_ - 1 - len_;
  size_t n = s.size() < room ? s.size() : room;
  std::memcpy(buf_ + len_, s.data(), n);
  len_ += n;
  buf_[len_] = '\0';
  return *this;
}

FixedText& FixedText::decimal(uint64_t v) {
  // Twenty digits hold the largest uint64_t, 18446744073709551615. The loop body runs once even
  // for 0, so 0 comes out as "0" and not as nothing.
  char digits[20];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v);
  char out[20];
  for (int i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
  return text(std::string_view(out, static_cast<size_t>(n)));
}

// Digits are gathered lowest first, padded with zeros up to min_digits (16 at the most) and then
// reversed: hex(0x1F, 8) appends "0000001F".
FixedText& FixedText::hex(uint64_t v, int min_digits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  char digits[16];
  int n = 0;
  do {
    digits[n++] = kDigits[v & 0xF];
    v >>= 4;
  } while (v);
  while (n < min_digits && n < 16) digits[n++] = '0';
  char out[16];
  for (int i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
  return text(std::string_view(out, static_cast<size_t>(n)));
}

void format_crash_text(FixedText& out, uint32_t code, const char* module_path, uintptr_t address,
                       uintptr_t module_base) {
  out.text("native crash: exception 0x")
      .hex(code, 8)
      .text(" at ")
      .text(module_path ? module_path : "")
      .text("+0x")
      .hex(static_cast<uint64_t>(address - module_base));
}

}  // namespace vesk_platform::detail
