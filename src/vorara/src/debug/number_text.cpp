// parse_float_text: the float grammar of float() and of the device codecs, over from_chars.
#include "vorara/debug/number_text.h"

#include <charconv>
#include <limits>
#include <string>
#include <system_error>

#include "vesk-pal/text.h"

namespace vorara::debug {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<double> parse_float_text(std::string_view text) {
  const std::string_view t = vesk_pal::trim_unicode(text);
  if (t.empty() || t.front() == '_') return std::nullopt;
  // Underscores are judged on the trimmed text: each stands between two ASCII digits.
  std::string s;
  s.reserve(t.size());
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '_') {
      if (!is_digit(t[i - 1]) || i + 1 >= t.size() || !is_digit(t[i + 1])) return std::nullopt;
    } else {
      s.push_back(t[i]);
    }
  }
  std::string_view r = s;
  bool negative = false;
  if (r.front() == '+' || r.front() == '-') {
    negative = r.front() == '-';
    r.remove_prefix(1);
  }
  // A second sign, or signs alone.
  if (r.empty() || r.front() == '+' || r.front() == '-') return std::nullopt;

  constexpr double kInf = std::numeric_limits<double>::infinity();
  if (vesk_pal::ascii_iequals(r, "inf") || vesk_pal::ascii_iequals(r, "infinity"))
    return negative ? -kInf : kInf;
  if (vesk_pal::ascii_iequals(r, "nan")) return std::numeric_limits<double>::quiet_NaN();

  // digits [. digits] [e|E [sign] digits] with a digit in the mantissa; `magnitude` estimates
  // the decimal exponent of the leading digit to tell an overflow from an underflow.
  size_t i = 0;
  size_t mantissa_digits = 0;
  int64_t magnitude = 0;
  bool seen_nonzero = false;
  while (i < r.size() && is_digit(r[i])) {
    if (r[i] != '0') seen_nonzero = true;
    if (seen_nonzero) ++magnitude;
    ++i;
    ++mantissa_digits;
  }
  if (i < r.size() && r[i] == '.') {
    ++i;
    while (i < r.size() && is_digit(r[i])) {
      if (!seen_nonzero) {
        if (r[i] != '0') seen_nonzero = true;
        else --magnitude;
      }
      ++i;
      ++mantissa_digits;
    }
  }
  if (mantissa_digits == 0) return std::nullopt;
  if (i < r.size() && (r[i] == 'e' || r[i] == 'E')) {
    ++i;
    bool exp_negative = false;
    if (i < r.size() && (r[i] == '+' || r[i] == '-')) exp_negative = r[i++] == '-';
    const size_t start = i;
    int64_t e = 0;
    while (i < r.size() && is_digit(r[i])) {
      if (e < 1'000'000'000) e = e * 10 + (r[i] - '0');
      ++i;
    }
    if (i == start) return std::nullopt;
    magnitude += exp_negative ? -e : e;
  }
  if (i != r.size()) return std::nullopt;

  double value = 0;
  const auto res = std::from_chars(r.data(), r.data() + r.size(), value, std::chars_format::general);
  if (res.ptr != r.data() + r.size()) return std::nullopt;
  if (res.ec == std::errc::result_out_of_range) value = magnitude > 0 ? kInf : 0.0;
  else if (res.ec != std::errc()) return std::nullopt;
  return negative ? -value : value;
}

}  // namespace vorara::debug
