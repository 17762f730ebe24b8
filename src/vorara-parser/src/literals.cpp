// Values of literal tokens: integers (with their big-number fallback), floats, escapes.
#include "literals.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "unicode.h"
#include "vesk-pal/text.h"

namespace vorara_parser {
namespace {

// Only the separators go: 1_000 becomes 1000. This has to happen before std::from_chars, which
// stops at an underscore and would leave the rest of the number unread.
std::string without_underscores(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != '_') out.push_back(c);
  return out;
}

// Accepts both letter cases and returns -1 for anything else, so callers test the sign before
// using the value.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Whether a float literal that is out of range is too large rather than too small: the decimal
// exponent of its first non-zero digit decides, not the sign of the written exponent (a long
// run of digits before "e-1" is still huge).
bool out_of_range_is_large(std::string_view text) {
  size_t e = text.find_first_of("eE");
  std::string_view mantissa = text.substr(0, e);
  int64_t exponent = 0;
  if (e != std::string_view::npos) {
    bool negative = false;
    size_t i = e + 1;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // The running value is capped at 2^40 on each step, so a very long run of exponent digits
    // cannot overflow int64_t.
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
      exponent = std::min<int64_t>(exponent * 10 + (text[i] - '0'), int64_t{1} << 40);
    if (negative) exponent = -exponent;
  }
  size_t dot = mantissa.find('.');
  std::string_view whole = mantissa.substr(0, dot);
  std::string_view fraction = dot == std::string_view::npos ? std::string_view() : mantissa.substr(dot + 1);
  int64_t leading;  // decimal exponent of the first non-zero digit
  size_t first = whole.find_first_not_of('0');
  if (first != std::string_view::npos) {
    // For 00120 the first non-zero digit is at index 2, so leading is 5 - 2 - 1 = 2, the decimal
    // exponent of 120.
    leading = static_cast<int64_t>(whole.size() - first) - 1;
  } else {
    // For 0.001 the fraction is 001, first is 2 and leading becomes -3. A mantissa of zeros alone
    // is never large.
    first = fraction.find_first_not_of('0');
    if (first == std::string_view::npos) return false;
    leading = -static_cast<int64_t>(first) - 1;
  }
  // 0.001e400 gives -3 + 400 = 397 and counts as large; 1e-400 gives 0 - 400 and counts as small.
  return leading + exponent > 0;
}

// Expects text without underscores and gives 0.0 unless all of it is one number. std::from_chars
// leaves value unchanged when the result is out of range, so infinity or zero has to be chosen
// here.
double to_double(const std::string& text) {
  double value = 0.0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec == std::errc::result_out_of_range) {
    // Too large gives infinity, too small zero, as a correctly rounded conversion would.
    return out_of_range_is_large(text) ? std::numeric_limits<double>::infinity() : 0.0;
  }
  if (ec != std::errc() || ptr != text.data() + text.size()) return 0.0;
  return value;
}

}  // namespace

// Tries int64_t first and falls back to text when that fails, overflow included:
// 9223372036854775807 is an Int, while 9223372036854775808 becomes a BigInt.
NumberValue integer_value(std::string_view text) {
  std::string clean = without_underscores(text);
  int radix = 10;
  size_t skip = 0;
  if (clean.size() >= 2 && clean[0] == '0') {
    switch (clean[1]) {
      case 'x': case 'X': radix = 16, skip = 2; break;
      case 'o': case 'O': radix = 8, skip = 2; break;
      case 'b': case 'B': radix = 2, skip = 2; break;
      default: break;
    }
  }
  NumberValue v;
  const char* first = clean.data() + skip;
  const char* last = clean.data() + clean.size();
  int64_t value = 0;
  auto [ptr, ec] = std::from_chars(first, last, value, radix);
  // std::from_chars takes a leading minus, so signs are ruled out by hand; otherwise 0x-5 would
  // read as -5. The test ptr == last refuses leftover characters, and first != last guards the
  // dereference when nothing follows the 0x.
  if (first != last && *first != '-' && *first != '+' && ec == std::errc() && ptr == last) {
    v.kind = NumberValue::Kind::Int;
    v.int_value = value;
  } else {
    v.kind = NumberValue::Kind::BigInt;
    // The text keeps its radix prefix, because skip only moved first and not the string itself.
    // Whoever reads big_text has to interpret 0x, 0o or 0b again.
    v.big_text = std::move(clean);
  }
  return v;
}

NumberValue float_value(std::string_view text) {
  NumberValue v;
  v.kind = NumberValue::Kind::Float;
  v.float_value = to_double(without_underscores(text));
  return v;
}

// Drops the suffix and stores the imaginary part alone in float_value: 2.5j becomes a Complex with
// 2.5.
NumberValue imaginary_value(std::string_view text) {
  while (!text.empty() && (text.back() == 'j' || text.back() == 'J')) text.remove_suffix(1);
  NumberValue v;
  v.kind = NumberValue::Kind::Complex;
  v.float_value = to_double(without_underscores(text));
  return v;
}

bool prefix_is_raw(std::string_view prefix) {
  return prefix.find_first_of("rR") != std::string_view::npos;
}

// Returns a view into token, so the token's text must outlive the result. raw is written on every
// call, and a token without a quote gives an empty body.
std::string_view literal_body(std::string_view token, bool& raw) {
  size_t i = 0;
  raw = false;
  while (i < token.size() && token[i] != '\'' && token[i] != '"') {
    if (token[i] == 'r' || token[i] == 'R') raw = true;
    ++i;
  }
  std::string_view rest = token.substr(i);
  if (rest.empty()) return rest;
  size_t q = 1;
  // An empty literal in single-character quotes has just two characters, so the size test sends it
  // to q = 1 and its second quote is then removed as the closing one.
  if (rest.size() >= 3 && rest[1] == rest[0] && rest[2] == rest[0]) q = 3;
  std::string_view quotes = rest.substr(0, q);
  std::string_view body = rest.substr(q);
  // An unterminated literal has no closing quotes to remove.
  if (body.size() >= q && body.substr(body.size() - q) == quotes) body.remove_suffix(q);
  return body;
}

std::string decode_text_escapes(std::string_view body) {
  std::string out;
  out.reserve(body.size());
  size_t i = 0;
  const size_t n = body.size();
  while (i < n) {
    char c = body[i];
    if (c != '\\') {
      out.push_back(c);
      ++i;
      continue;
    }
    if (i + 1 >= n) {
      out.push_back('\\');
      break;
    }
    char e = body[i + 1];
    i += 2;
    switch (e) {
      case '\n': break;
      case '\r':
        if (i < n && body[i] == '\n') ++i;
        break;
      case '"': case '\'': case '\\': out.push_back(e); break;
      // Only the one digit is taken: in \012 the 12 stays as ordinary text, whereas
      // decode_bytes_escapes reads all three digits as octal.
      case '0': out.push_back('\0'); break;
      case 'a': out.push_back('\a'); break;
      case 'b': out.push_back('\b'); break;
      case 'f': out.push_back('\f'); break;
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case 'v': out.push_back('\v'); break;
      case 'x': case 'u': case 'U': {
        int want = e == 'x' ? 2 : e == 'u' ? 4 : 8;
        uint32_t value = 0;
        bool valid = true;
        int taken = 0;
        // Steps over whole code points, valid digits or not, so a bad escape never splits a
        // multi-byte character. In \x4g! both 4 and g are consumed, valid turns false, and only
        // the ! reaches the output.
        for (; taken < want && i < n; ++taken) {
          char32_t cp;
          uint32_t len;
          decode_utf8(body, i, cp, len);
          int d = len == 1 ? hex_digit(body[i]) : -1;
          if (d < 0) valid = false;
          else value = value * 16 + static_cast<uint32_t>(d);
          i += len;
        }
        if (taken < want) valid = false;
        // Surrogates and values above 0x10FFFF are not Unicode scalar values, so they add nothing
        // to the output.
        if (valid && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF))
          vesk_pal::utf8_append(out, value);
        break;
      }
      default:
        // Not an escape: the backslash stays and the character is copied on the next pass.
        out.push_back('\\');
        // Steps back onto the character itself, which may be the first byte of a longer sequence.
        // It cannot be a backslash, as that case is handled above, so the next pass copies it.
        i -= 1;
        break;
    }
  }
  return out;
}

std::string decode_bytes_escapes(std::string_view body) {
  std::string out;
  out.reserve(body.size());
  size_t i = 0;
  const size_t n = body.size();
  auto is_octal = [](char c) { return c >= '0' && c <= '7'; };
  while (i < n) {
    char c = body[i];
    if (c != '\\') {
      out.push_back(c);
      ++i;
      continue;
    }
    if (i + 1 >= n) {
      out.push_back('\\');
      break;
    }
    char e = body[i + 1];
    i += 2;
    switch (e) {
      case '\n': break;
      case '\r':
        if (i < n && body[i] == '\n') ++i;
        break;
      case '"': case '\'': case '\\': out.push_back(e); break;
      case 'a': out.push_back('\a'); break;
      case 'b': out.push_back('\b'); break;
      case 'f': out.push_back('\f'); break;
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case 'v': out.push_back('\v'); break;
      case 'x':
        // Both digits are required. Otherwise \x stays as two plain characters and whatever
        // follows is copied by later passes, unlike the text version, which drops a bad escape.
        if (i + 1 < n && hex_digit(body[i]) >= 0 && hex_digit(body[i + 1]) >= 0) {
          out.push_back(static_cast<char>(hex_digit(body[i]) * 16 + hex_digit(body[i + 1])));
          i += 2;
        } else {
          out.append("\\x");
        }
        break;
      default:
        if (is_octal(e)) {
          unsigned value = static_cast<unsigned>(e - '0');
          // Takes up to two more octal digits: \101 gives 65. Three digits can reach 511, so the
          // modulo below brings \777 to 255.
          for (int k = 0; k < 2 && i < n && is_octal(body[i]); ++k, ++i)
            value = value * 8 + static_cast<unsigned>(body[i] - '0');
          out.push_back(static_cast<char>(value % 256));
        } else {
          out.push_back('\\');
          i -= 1;
        }
        break;
    }
  }
  return out;
}

std::string decode_fstring_text(std::string_view text, bool raw) {
  std::string undoubled;
  undoubled.reserve(text.size());
  // Braces are undoubled before escapes are decoded, so a brace written as \x7b is not mistaken
  // for half of a pair. Pairs are taken from the left: four opening braces become two.
  for (size_t i = 0; i < text.size(); ++i) {
    undoubled.push_back(text[i]);
    if ((text[i] == '{' || text[i] == '}') && i + 1 < text.size() && text[i + 1] == text[i]) ++i;
  }
  return raw ? undoubled : decode_text_escapes(undoubled);
}

}  // namespace vorara_parser
