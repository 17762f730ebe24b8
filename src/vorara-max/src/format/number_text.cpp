// Integer grammars of int() and the loader over GMP, and the quoting of texts in messages.
#include "vorara-max/format/number_text.h"

#include "format/format_internal.h"
#include "vesk-pal/text.h"

namespace vorara_max {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The value of an ASCII digit or letter (letters 10..35), or 99.
int digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

// Digits of `base` with single underscores strictly between digits; the digits without the
// underscores go to `out`.
bool collect_digits(std::string_view s, int base, std::string& out) {
  if (s.empty() || s.front() == '_' || s.back() == '_') return false;
  out.clear();
  out.reserve(s.size());
  char prev = 0;
  for (char c : s) {
    if (c == '_') {
      if (prev == '_') return false;
    } else {
      if (digit_value(c) >= base) return false;
      out.push_back(c);
    }
    prev = c;
  }
  return true;
}

BigInt digits_to_bigint(const std::string& digits, int base, bool negative) {
  BigInt n;
  // Up to 18 decimal digits fit a signed 64-bit word: the common case needs no GMP parse.
  if (base == 10 && digits.size() <= 18) {
    int64_t v = 0;
    for (char c : digits) v = v * 10 + (c - '0');
    return BigInt(negative ? -v : v);
  }
  mpz_set_str(n.raw(), digits.c_str(), base);
  if (negative) mpz_neg(n.raw(), n.raw());
  return n;
}

// An optional sign at the front; true when it was '-'.
bool take_sign(std::string_view& s) {
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    bool negative = s.front() == '-';
    s.remove_prefix(1);
    return negative;
  }
  return false;
}

bool is_ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

ShortInt parse_short_decimal(std::string_view text, bool trim, int64_t& out) {
  size_t begin = 0, end = text.size();
  if (trim) {
    while (begin < end && is_ascii_space(text[begin])) ++begin;
    while (end > begin && is_ascii_space(text[end - 1])) --end;
    if (begin < end && (static_cast<unsigned char>(text[begin]) >= 0x80 ||
                        static_cast<unsigned char>(text[end - 1]) >= 0x80))
      return ShortInt::Long;
  }
  size_t i = begin;
  bool negative = false;
  if (i < end && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i >= end || !is_digit(text[i]) || !is_digit(text[end - 1])) return ShortInt::Fail;
  uint64_t v = 0;
  int digits = 0;
  for (; i < end; ++i) {
    char c = text[i];
    if (is_digit(c)) {
      if (++digits > 18) return ShortInt::Long;
      v = v * 10 + static_cast<uint64_t>(c - '0');
    } else if (c != '_' || text[i - 1] == '_') {
      return ShortInt::Fail;
    }
  }
  out = negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
  return ShortInt::Ok;
}

std::optional<BigInt> parse_decimal_digits(std::string_view text) {
  int64_t small = 0;
  switch (parse_short_decimal(text, false, small)) {
    case ShortInt::Ok:
      return BigInt(small);
    case ShortInt::Fail:
      return std::nullopt;
    case ShortInt::Long:
      break;
  }
  bool negative = take_sign(text);
  std::string digits;
  if (!collect_digits(text, 10, digits)) return std::nullopt;
  return digits_to_bigint(digits, 10, negative);
}

std::optional<BigInt> parse_decimal_int(std::string_view text) {
  return parse_decimal_digits(vesk_pal::trim_unicode(text));
}

std::optional<BigInt> parse_int_literal(std::string_view text, int base) {
  if (base != 0 && (base < 2 || base > 36)) return std::nullopt;
  std::string_view s = vesk_pal::trim_unicode(text);
  bool negative = take_sign(s);
  bool prefixed = false;
  if (s.size() >= 3 && s[0] == '0') {
    char p = static_cast<char>(s[1] | 0x20);
    int prefix_base = p == 'x' ? 16 : p == 'o' ? 8 : p == 'b' ? 2 : 0;
    if (prefix_base != 0 && (base == 0 || base == prefix_base)) {
      base = prefix_base;
      prefixed = true;
      s.remove_prefix(2);
      if (!s.empty() && s.front() == '_') s.remove_prefix(1);
      if (s.empty()) return std::nullopt;
    }
  }
  bool implicit_decimal = base == 0;
  if (implicit_decimal) base = 10;
  std::string digits;
  if (!collect_digits(s, base, digits)) return std::nullopt;
  // Base 0 reads decimal like a literal of the language: no leading zeros except all zeros.
  if (implicit_decimal && !prefixed && digits.size() >= 2 && digits[0] == '0' &&
      digits.find_first_not_of('0') != std::string::npos)
    return std::nullopt;
  return digits_to_bigint(digits, base, negative);
}

std::string quote_for_message(std::string_view text) {
  bool has_single = text.find('\'') != std::string_view::npos;
  bool has_double = text.find('"') != std::string_view::npos;
  std::string out;
  out.reserve(text.size() + 2);
  if (has_single && !has_double) {
    out.push_back('"');
    out.append(text);
    out.push_back('"');
    return out;
  }
  out.push_back('\'');
  for (char c : text) {
    if (c == '\'') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('\'');
  return out;
}

}  // namespace vorara_max
