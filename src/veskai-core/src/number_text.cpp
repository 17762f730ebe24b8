// Shortest round-trip texts of f32 values in the two forms the AI core writes.
#include "number_text.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace veskai_core {

namespace {

std::string non_finite(float v) {
  // NaN is tested first because every comparison with it is false, and it would otherwise come out
  // as "inf".
  if (std::isnan(v)) return "NaN";
  return v < 0 ? "-inf" : "inf";
}

}  // namespace

std::string f32_plain_text(float v) {
  if (!std::isfinite(v)) return non_finite(v);
  // Fixed form is longest for tiny negative values, at about 50 characters, so the result fits and
  // r.ec is not checked.
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

std::string f32_debug_text(float v) {
  if (!std::isfinite(v)) return non_finite(v);
  float magnitude = std::fabs(v);
  // Zero is named separately because it lies below 1e-4 and would otherwise take the exponent
  // form; -0 gives "-0.0".
  if (magnitude == 0.0f || (magnitude >= 1e-4f && magnitude < 1e16f)) {
    std::string text = f32_plain_text(v);
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
  }
  // "1.5e-05" from the library becomes "1.5e-5"; "1e+16" becomes "1e16".
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view s(buf, static_cast<size_t>(r.ptr - buf));
  size_t e = s.find('e');
  std::string out(s.substr(0, e));
  out += 'e';
  std::string_view exponent = s.substr(e + 1);
  if (!exponent.empty() && exponent[0] == '-') out += '-';
  // The library writes a sign and at least two exponent digits. A minus has been copied already, a
  // plus is dropped, and the zero stripping keeps at least one digit.
  if (!exponent.empty() && (exponent[0] == '-' || exponent[0] == '+')) exponent.remove_prefix(1);
  while (exponent.size() > 1 && exponent[0] == '0') exponent.remove_prefix(1);
  out += exponent;
  return out;
}

}  // namespace veskai_core
