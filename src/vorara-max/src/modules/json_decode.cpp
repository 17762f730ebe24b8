// The JSON decoder: a recursive-descent parser over UTF-8 bytes that builds a HostValue tree.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "modules/json_codec.h"
#include "vorara-max/bigint.h"

namespace vorara_max {
namespace {

using R = VmResult<HostValue>;

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

void skip_space(JsonDecoder& d) {
  while (d.pos < d.text.size() && is_space(d.text[d.pos])) ++d.pos;
}

bool starts_with(const JsonDecoder& d, std::string_view word) {
  return d.text.substr(d.pos, word.size()) == word;
}

PyErr expecting_value(const JsonDecoder& d, size_t at) {
  return json_syntax_error(d, "Expecting value", at);
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The four hexadecimal digits at `at`, or -1.
int32_t hex4(std::string_view s, size_t at) {
  if (at + 4 > s.size()) return -1;
  int32_t v = 0;
  for (size_t k = 0; k < 4; ++k) {
    const int h = hex_digit(s[at + k]);
    if (h < 0) return -1;
    v = v << 4 | h;
  }
  return v;
}

void append_utf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    const char b[2] = {static_cast<char>(0xC0 | cp >> 6), static_cast<char>(0x80 | (cp & 0x3F))};
    out.append(b, 2);
  } else if (cp < 0x10000) {
    const char b[3] = {static_cast<char>(0xE0 | cp >> 12),
                       static_cast<char>(0x80 | (cp >> 6 & 0x3F)),
                       static_cast<char>(0x80 | (cp & 0x3F))};
    out.append(b, 3);
  } else {
    const char b[4] = {static_cast<char>(0xF0 | cp >> 18),
                       static_cast<char>(0x80 | (cp >> 12 & 0x3F)),
                       static_cast<char>(0x80 | (cp >> 6 & 0x3F)),
                       static_cast<char>(0x80 | (cp & 0x3F))};
    out.append(b, 4);
  }
}

// A float token: an optional "-", digits with at most one "." and at least one digit, then
// optionally "e" or "E", a sign and at least one digit. Too large gives an infinity, too small
// a zero.
std::optional<double> parse_float_token(std::string_view t) {
  size_t i = 0;
  const bool negative = i < t.size() && t[i] == '-';
  if (negative) ++i;
  size_t digits = 0, dots = 0, lead_int_digits = 0;
  bool leading = true;
  while (i < t.size() && (is_digit(t[i]) || t[i] == '.')) {
    if (t[i] == '.') {
      if (++dots > 1) return std::nullopt;
      leading = false;
    } else {
      ++digits;
      if (leading && (t[i] != '0' || lead_int_digits > 0)) ++lead_int_digits;
    }
    ++i;
  }
  if (digits == 0) return std::nullopt;
  int64_t exponent = 0;
  if (i < t.size()) {
    if (t[i] != 'e' && t[i] != 'E') return std::nullopt;
    ++i;
    bool exp_negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) exp_negative = t[i++] == '-';
    const size_t exp_start = i;
    while (i < t.size() && is_digit(t[i])) {
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (t[i] - '0');
      ++i;
    }
    if (i == exp_start || i != t.size()) return std::nullopt;
    if (exp_negative) exponent = -exponent;
  }
  // The grammar is checked above; from_chars rounds correctly and reports values out of the
  // double range, which the magnitude of the decimal exponent then tells apart.
  double value = 0;
  const char* first = t.data() + (negative ? 1 : 0);
  const auto r = std::from_chars(first, t.data() + t.size(), value, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    // Too large when the integer digits and the exponent place the value above one.
    value = static_cast<int64_t>(lead_int_digits) + exponent > 0
                ? std::numeric_limits<double>::infinity()
                : 0.0;
  } else if (r.ec != std::errc() || r.ptr != t.data() + t.size()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

R decode_number(JsonDecoder& d) {
  const std::string_view s = d.text;
  const size_t start = d.pos;
  size_t i = start;
  if (s[i] == '-') ++i;
  bool is_float = false;
  while (i < s.size()) {
    const char c = s[i];
    if (c >= '0' && c <= '9') {
    } else if (c == '+' || c == '.' || c == 'e' || c == 'E') {
      is_float = true;
    } else if (c == '-' && is_float) {
    } else {
      break;
    }
    ++i;
  }
  const std::string_view token = s.substr(start, i - start);
  if (is_float) {
    const std::optional<double> f = parse_float_token(token);
    if (!f) return vesk_pal::fail(expecting_value(d, i));
    d.pos = i;
    return HostValue{*f};
  }
  const size_t digits_at = s[start] == '-' ? 1 : 0;
  if (token.size() == digits_at) return vesk_pal::fail(expecting_value(d, i));
  d.pos = i;
  if (token.size() - digits_at <= 18) {
    int64_t v = 0;
    for (size_t k = digits_at; k < token.size(); ++k) v = v * 10 + (token[k] - '0');
    return HostValue{BigInt(digits_at ? -v : v)};
  }
  BigInt big;
  const std::string digits(token);
  mpz_set_str(big.raw(), digits.c_str(), 10);
  return HostValue{std::move(big)};
}

PyErr too_deep(std::string_view what) {
  return pyerr_new("RecursionError", "maximum recursion depth exceeded while decoding a JSON " +
                                         std::string(what) + " from a unicode string");
}

R decode_array(JsonDecoder& d) {
  if (++d.nesting > kJsonDecodeNestingLimit) return vesk_pal::fail(too_deep("array"));
  ++d.pos;  // "["
  HostList items;
  skip_space(d);
  if (d.pos < d.text.size() && d.text[d.pos] == ']') {
    ++d.pos;
    --d.nesting;
    return HostValue{std::move(items)};
  }
  for (;;) {
    items.push_back(VESK_TRY(json_decode_value(d)));
    skip_space(d);
    if (d.pos < d.text.size() && d.text[d.pos] == ',') {
      ++d.pos;
      continue;
    }
    break;
  }
  if (d.pos >= d.text.size() || d.text[d.pos] != ']')
    return vesk_pal::fail(json_syntax_error(d, "Expecting ',' delimiter", d.pos));
  ++d.pos;
  --d.nesting;
  return HostValue{std::move(items)};
}

// A repeated key is kept as a second pair here: the conversion to a VM dict keeps the first
// key's place with the last value, which is what the decoded object means.
R decode_object(JsonDecoder& d) {
  if (++d.nesting > kJsonDecodeNestingLimit) return vesk_pal::fail(too_deep("object"));
  ++d.pos;  // "{"
  HostDict pairs;
  skip_space(d);
  if (d.pos < d.text.size() && d.text[d.pos] == '}') {
    ++d.pos;
    --d.nesting;
    return HostValue{std::move(pairs)};
  }
  for (;;) {
    skip_space(d);
    if (d.pos >= d.text.size() || d.text[d.pos] != '"')
      return vesk_pal::fail(
          json_syntax_error(d, "Expecting property name enclosed in double quotes", d.pos));
    std::string key = VESK_TRY(json_decode_string(d));
    skip_space(d);
    if (d.pos >= d.text.size() || d.text[d.pos] != ':')
      return vesk_pal::fail(json_syntax_error(d, "Expecting ':' delimiter", d.pos));
    ++d.pos;
    HostValue value = VESK_TRY(json_decode_value(d));
    pairs.push_back(HostDictEntry{HostValue{std::move(key)}, std::move(value)});
    skip_space(d);
    if (d.pos < d.text.size() && d.text[d.pos] == ',') {
      ++d.pos;
      continue;
    }
    break;
  }
  if (d.pos >= d.text.size() || d.text[d.pos] != '}')
    return vesk_pal::fail(json_syntax_error(d, "Expecting ',' delimiter", d.pos));
  ++d.pos;
  --d.nesting;
  return HostValue{std::move(pairs)};
}

}  // namespace

PyErr json_syntax_error(const JsonDecoder& d, std::string_view message, size_t at) {
  const size_t end = std::min(at, d.text.size());
  const size_t line = 1 + static_cast<size_t>(std::count(d.text.begin(), d.text.begin() + end, '\n'));
  std::string text(message);
  text += ": line ";
  text += std::to_string(line);
  text += " char ";
  text += std::to_string(at);
  return pyerr_new("ValueError", std::move(text));
}

VmResult<std::string> json_decode_string(JsonDecoder& d) {
  const std::string_view s = d.text;
  const size_t open = d.pos;
  size_t i = open + 1;
  std::string out;
  for (;;) {
    // Copies the run up to the next quote or backslash in one piece.
    size_t run = i;
    while (run < s.size() && s[run] != '"' && s[run] != '\\') ++run;
    out.append(s.data() + i, run - i);
    i = run;
    if (i >= s.size() || (i + 1 >= s.size() && s[i] == '\\'))
      return vesk_pal::fail(json_syntax_error(d, "Unterminated string starting at", open));
    if (s[i] == '"') {
      d.pos = i + 1;
      return out;
    }
    const char letter = s[i + 1];
    i += 2;
    switch (letter) {
      case '"': out.push_back('"'); break;
      case '/': out.push_back('/'); break;
      case '\\': out.push_back('\\'); break;
      case 'b': out.push_back('\b'); break;
      case 'f': out.push_back('\f'); break;
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case 'u': {
        const int32_t unit = hex4(s, i);
        if (unit < 0) return vesk_pal::fail(json_syntax_error(d, "Invalid \\uXXXX escape", i));
        i += 4;
        uint32_t cp = static_cast<uint32_t>(unit);
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 6 <= s.size() && s[i] == '\\' && s[i + 1] == 'u') {
          const int32_t low = hex4(s, i + 2);
          if (low >= 0xDC00 && low <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (static_cast<uint32_t>(low) - 0xDC00);
            i += 6;
          }
        }
        if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;  // a lone half of a pair
        append_utf8(out, cp);
        break;
      }
      default:
        return vesk_pal::fail(json_syntax_error(d, "Invalid \\escape", i));
    }
  }
}

VmResult<HostValue> json_decode_value(JsonDecoder& d) {
  skip_space(d);
  if (d.pos >= d.text.size()) return vesk_pal::fail(expecting_value(d, d.pos));
  switch (d.text[d.pos]) {
    case '"':
      return HostValue{VESK_TRY(json_decode_string(d))};
    case '[':
      return decode_array(d);
    case '{':
      return decode_object(d);
    case '-':
      if (starts_with(d, "-Infinity")) {
        d.pos += 9;
        return HostValue{-std::numeric_limits<double>::infinity()};
      }
      return decode_number(d);
    case 'I':
      if (!starts_with(d, "Infinity")) break;
      d.pos += 8;
      return HostValue{std::numeric_limits<double>::infinity()};
    case 'N':
      if (!starts_with(d, "NaN")) break;
      d.pos += 3;
      return HostValue{std::numeric_limits<double>::quiet_NaN()};
    case 't':
      if (!starts_with(d, "true")) break;
      d.pos += 4;
      return HostValue{true};
    case 'f':
      if (!starts_with(d, "false")) break;
      d.pos += 5;
      return HostValue{false};
    case 'n':
      if (!starts_with(d, "null")) break;
      d.pos += 4;
      return HostValue{HostValue::None{}};
    default:
      if (d.text[d.pos] >= '0' && d.text[d.pos] <= '9') return decode_number(d);
      break;
  }
  return vesk_pal::fail(expecting_value(d, d.pos));
}

VmResult<HostValue> json_decode_text(std::string_view text) {
  JsonDecoder d{text};
  skip_space(d);
  HostValue value = VESK_TRY(json_decode_value(d));
  skip_space(d);
  if (d.pos < text.size())
    return vesk_pal::fail(pyerr_new("ValueError", "Extra data: char " + std::to_string(d.pos)));
  return value;
}

}  // namespace vorara_max
