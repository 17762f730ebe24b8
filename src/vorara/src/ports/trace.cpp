// Port trace lines and the typed value reader that boards' texts go through.
#include "vorara/port_trace.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <unicode/uchar.h>

#include "vesk-pal/text.h"

namespace vorara {

namespace {

// The full Unicode property, so a no-break space separates words and is trimmed just as an ASCII
// blank is.
bool is_white(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE); }

// The words of a line split at runs of Unicode white space.
std::vector<std::string_view> words_of(std::string_view line) {
  std::vector<std::string_view> words;
  // start is npos while between words and otherwise holds the byte offset where the current word
  // began.
  size_t pos = 0, start = std::string_view::npos;
  while (pos < line.size()) {
    // utf8_next moves pos past the character, so its own offset is kept first; a word ends at that
    // offset, before the white space.
    const size_t at = pos;
    const char32_t c = vesk_pal::utf8_next(line, pos);
    if (is_white(c)) {
      if (start != std::string_view::npos) words.push_back(line.substr(start, at - start));
      start = std::string_view::npos;
    } else if (start == std::string_view::npos) {
      start = at;
    }
  }
  // A word that runs to the end of the line has no white space after it to close it.
  if (start != std::string_view::npos) words.push_back(line.substr(start));
  return words;
}

// Returns a view into the given text, empty when the text is all white space.
std::string_view trim_white(std::string_view text) {
  size_t begin = 0;
  while (begin < text.size()) {
    size_t pos = begin;
    if (!is_white(vesk_pal::utf8_next(text, pos))) break;
    begin = pos;
  }
  text.remove_prefix(begin);
  // Trailing white space: walk forward and remember where the last non-white character ended.
  size_t end = 0, pos = 0;
  while (pos < text.size()) {
    if (!is_white(vesk_pal::utf8_next(text, pos))) end = pos;
  }
  return text.substr(0, end);
}

// Takes an optional sign and ASCII digits and nothing else; an empty text, a lone sign or a value
// outside 32 bits gives nullopt.
std::optional<int32_t> decimal_i32(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
    // The bound is one above INT32_MAX so that "-2147483648" can pass; "2147483648" gets through
    // here too and is refused after the sign is applied. Stopping at once also keeps a long run of
    // digits from overflowing v.
    if (v > 2147483648LL) return std::nullopt;
  }
  if (negative) v = -v;
  if (v > INT32_MAX || v < INT32_MIN) return std::nullopt;
  return static_cast<int32_t>(v);
}

// "0x" then hexadecimal digits (an optional "+" after "0x"), at most `bits` of them.
std::optional<uint64_t> raw_bits(std::string_view digits, unsigned bits) {
  if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : digits) {
    unsigned d;
    if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
    else return std::nullopt;
    // With 32 bits this tests the top four bits of v: 0x12345678 followed by another digit is
    // refused. Leading zeros leave those bits clear, so they do not use up the width.
    if (v >> (bits - 4)) return std::nullopt;  // one more digit would pass the width
    v = v << 4 | d;
  }
  return v;
}

// Folds a alone, so b must already be in lower case.
bool ascii_equal_ignore_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] + 32) : a[i];
    if (x != b[i]) return false;
  }
  return true;
}

// A decimal floating-point text: [+-] then "inf", "infinity", "nan" (any case) or digits with an
// optional point and exponent; the value rounded once to T.
template <class T>
std::optional<T> decimal_float(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  T value;
  if (ascii_equal_ignore_case(text, "inf") || ascii_equal_ignore_case(text, "infinity")) {
    value = INFINITY;
  } else if (ascii_equal_ignore_case(text, "nan")) {
    value = NAN;
  } else {
    // The shape is checked by hand before from_chars runs, so what is accepted is fixed here: "5."
    // and ".5" pass, while "." and "1e" fail for want of digits.
    size_t i = 0, digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
      ++i;
      while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
    }
    if (digits == 0) return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
      ++i;
      if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
      size_t exponent_digits = 0;
      while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++exponent_digits;
      if (exponent_digits == 0) return std::nullopt;
    }
    if (i != text.size()) return std::nullopt;
    // The sign was taken off above because from_chars accepts no leading "+"; it is put back at
    // the return, which also makes "-0" a negative zero.
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
      // Past the range: infinity; below it: zero (as a correctly rounded reading gives).
      const std::string copy(text);
      // An out-of-range result does not say which side was passed, so a second reading as double
      // decides. For float, "1e39" reads as more than 1 and becomes infinity, and "1e-50" becomes
      // zero.
      const double wide = std::strtod(copy.c_str(), nullptr);
      value = std::fabs(wide) > 1.0 ? static_cast<T>(INFINITY) : static_cast<T>(0.0);
    } else if (r.ec != std::errc() || r.ptr != text.data() + text.size()) {
      return std::nullopt;
    }
  }
  return negative ? -value : value;
}

// The shortest digits that read back to the same value. Text with neither point nor exponent gets
// ".0", so 3 prints as "3.0" and cannot be taken for an integer; nan and inf leave earlier so that
// they do not gain the suffix.
std::string shortest(auto value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  char buffer[64];
  const auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
  std::string out(buffer, r.ptr);
  if (out.find_first_of(".e") == std::string::npos) out += ".0";
  return out;
}

}  // namespace

// The type selects which member is read; types without a case of their own print the integer
// member.
std::string TraceValue::text() const {
  switch (type) {
    case StaticType::Bool: return boolean ? "bool True" : "bool False";
    case StaticType::F32: return "f32 " + shortest(f32);
    case StaticType::Float: return "float " + shortest(f64);
    default: return vesk_pal::cat(type_name(type), " ", integer);
  }
}

// Reads one value as the type demands and sets type plus the one member that belongs to it. Int is
// held to the same 32-bit range as I32. Types not listed have no text form here and give nullopt.
std::optional<TraceValue> parse_port_value_text(StaticType type, std::string_view text) {
  text = trim_white(text);
  TraceValue v;
  v.type = type;
  switch (type) {
    case StaticType::Bool:
      if (text == "1" || text == "true" || text == "True") v.boolean = true;
      else if (text == "0" || text == "false" || text == "False") v.boolean = false;
      else return std::nullopt;
      return v;
    case StaticType::Int:
    case StaticType::I32: {
      const auto n = decimal_i32(text);
      if (!n) return std::nullopt;
      v.integer = *n;
      return v;
    }
    case StaticType::F32: {
      // A "0x" text gives the bit pattern, not a number: "0x3F800000" is 1.0. This carries NaN
      // payloads and exact values that decimal text may not. The prefix is lower case; "0X" falls
      // through to the decimal reader, which refuses it.
      if (text.starts_with("0x")) {
        const auto bits = raw_bits(text.substr(2), 32);
        if (!bits) return std::nullopt;
        const auto word = static_cast<uint32_t>(*bits);
        // Copying the bytes keeps the pattern as it is, where a cast would convert the integer's
        // value.
        std::memcpy(&v.f32, &word, 4);
        return v;
      }
      const auto f = decimal_float<float>(text);
      if (!f) return std::nullopt;
      v.f32 = *f;
      return v;
    }
    case StaticType::Float: {
      if (text.starts_with("0x")) {
        const auto bits = raw_bits(text.substr(2), 64);
        if (!bits) return std::nullopt;
        std::memcpy(&v.f64, &*bits, 8);
        return v;
      }
      const auto f = decimal_float<double>(text);
      if (!f) return std::nullopt;
      v.f64 = *f;
      return v;
    }
    default: return std::nullopt;
  }
}

// Reads "VERB PORT ARG... -> RESULT" against the contract. Whatever does not fit, from bad UTF-8
// to an unknown port or an unreadable value, gives nullopt and no partial trace.
std::optional<PortTrace> parse_port_trace(const PortContract& contract, std::string_view line) {
  if (!vesk_pal::is_valid_utf8(line)) return std::nullopt;
  const std::vector<std::string_view> words = words_of(line);
  if (words.size() < 2) return std::nullopt;
  const PortEntry* port = find_port(contract, words[1]);
  if (!port) return std::nullopt;
  size_t args_end = words.size();
  std::optional<std::string_view> result_word;
  // The search starts after the verb and port, so args_end is at least 2 and the subtraction below
  // cannot wrap. In "call p 1 2 -> 3" args_end is 4, which leaves two arguments, and result_word
  // is "3".
  for (size_t i = 2; i < words.size(); ++i) {
    if (words[i] != "->") continue;
    args_end = i;
    if (i + 1 < words.size()) result_word = words[i + 1];
    break;
  }
  std::vector<StaticType> expected;
  const std::string_view verb = words[0];
  // A read takes no arguments, so expected stays empty. Events match no verb and are refused with
  // the other mismatched pairs.
  if (verb == "read" && port->kind == PortKind::State) {
  } else if (verb == "write" && port->kind == PortKind::State) {
    expected.push_back(port->value_type);
  } else if (verb == "call" && port->kind == PortKind::Command) {
    expected = param_type_codes(port->params);
  } else {
    return std::nullopt;
  }
  if (args_end - 2 != expected.size()) return std::nullopt;
  PortTrace trace;
  trace.verb = std::string(verb);
  trace.port = std::string(words[1]);
  for (size_t i = 0; i < expected.size(); ++i) {
    auto v = parse_port_value_text(expected[i], words[2 + i]);
    if (!v) return std::nullopt;
    trace.args.push_back(*v);
  }
  if (result_word) {
    // A port whose value type is None has no result to read, so a result word after the arrow is
    // refused.
    if (port->value_type == StaticType::None) return std::nullopt;
    auto v = parse_port_value_text(port->value_type, *result_word);
    if (!v) return std::nullopt;
    trace.result = *v;
  }
  return trace;
}

}  // namespace vorara
