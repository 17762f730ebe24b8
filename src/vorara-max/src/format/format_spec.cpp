// Parsing of format specs, padding and digit grouping.
#include "vorara-max/format/format_spec.h"

#include <cstring>

#include "format/format_internal.h"
#include "vesk-pal/text.h"

namespace vorara_max {
namespace {

bool is_align(char32_t c) { return c == '<' || c == '=' || c == '>' || c == '^'; }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// A run of ASCII digits as an unsigned 64-bit number; a run too long for 64 bits reads as 0.
uint64_t read_count(std::string_view s, size_t& pos) {
  uint64_t v = 0;
  bool overflow = false;
  while (pos < s.size() && is_ascii_digit(s[pos])) {
    uint64_t d = static_cast<uint64_t>(s[pos] - '0');
    if (v > (UINT64_MAX - d) / 10) overflow = true;
    else v = v * 10 + d;
    ++pos;
  }
  return overflow ? 0 : v;
}

}  // namespace

PyErr format_error(std::string_view kind, std::string message) {
  return PyErr{std::move(message), kind};
}

std::string code_point_text(char32_t c) {
  std::string s;
  vesk_pal::utf8_append(s, c);
  return s;
}

// Only the fill and the type may be other than ASCII, so the walk is over bytes and only
// those two are decoded (and only when their first byte is not ASCII).
VmResult<FormatSpec> parse_format_spec(std::string_view spec) {
  FormatSpec f;
  size_t pos = 0;
  const size_t n = spec.size();
  if (n != 0) {
    size_t second = 1;
    char32_t first = static_cast<unsigned char>(spec[0]);
    if (first >= 0x80) {
      second = 0;
      first = vesk_pal::utf8_next(spec, second);
    }
    if (second < n && is_align(static_cast<unsigned char>(spec[second]))) {
      f.fill = first;
      f.align = spec[second];
      pos = second + 1;
    } else if (is_align(first)) {
      f.align = static_cast<char>(first);
      pos = 1;
    }
  }
  auto at = [&](char c) { return pos < n && spec[pos] == c; };
  if (at('+') || at('-') || at(' ')) f.sign = spec[pos++];
  if (at('#')) {
    f.alternate = true;
    ++pos;
  }
  if (at('0')) {
    ++pos;
    if (!f.align) {
      f.fill = '0';
      f.align = '=';
    }
  }
  if (pos < n && is_ascii_digit(spec[pos])) f.width = read_count(spec, pos);
  if (at(',') || at('_')) f.grouping = spec[pos++];
  if (at('.')) {
    ++pos;
    if (pos >= n || !is_ascii_digit(spec[pos]))
      return vesk_pal::fail(format_error("ValueError", "Format specifier missing precision"));
    f.precision = read_count(spec, pos);
  }
  if (pos < n) {
    const unsigned char c = static_cast<unsigned char>(spec[pos]);
    if (c < 0x80) {
      f.type = c;
      ++pos;
    } else {
      f.type = vesk_pal::utf8_next(spec, pos);
    }
  }
  if (pos < n)
    return vesk_pal::fail(
        format_error("ValueError", "Invalid format specifier '" + std::string(spec) + "'"));
  return f;
}

namespace {

// The code points of a text: its bytes when it is ASCII, as most formatted numbers and many
// texts are.
uint64_t code_points(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return vesk_pal::utf8_length(text);
  return text.size();
}

}  // namespace

VmResult<void> append_padded(std::string& out, const FormatSpec& spec, std::string_view prefix,
                             std::string_view body, char default_align) {
  // Without a width nothing needs counting.
  uint64_t n = spec.width == 0 ? 0 : code_points(prefix) + code_points(body);
  if (spec.width <= n) {
    out.append(prefix).append(body);
    return {};
  }
  uint64_t pad = spec.width - n;
  char fill[4];
  size_t fill_size = 1;
  if (spec.fill < 0x80) {
    fill[0] = static_cast<char>(spec.fill);
  } else {
    std::string encoded = code_point_text(spec.fill);
    fill_size = encoded.size();
    std::memcpy(fill, encoded.data(), fill_size);
  }
  uint64_t used = prefix.size() + body.size();
  if (used >= kMaxTextBytes || pad >= (kMaxTextBytes - used) / fill_size)
    return vesk_pal::fail(format_error("MemoryError", "字符串太长"));
  auto put_fill = [&](uint64_t count) {
    if (fill_size == 1) out.append(count, fill[0]);
    else
      for (uint64_t i = 0; i < count; ++i) out.append(fill, fill_size);
  };
  out.reserve(out.size() + used + pad * fill_size);
  switch (spec.align.value_or(default_align)) {
    case '<':
      out.append(prefix).append(body);
      put_fill(pad);
      break;
    case '=':
      out.append(prefix);
      put_fill(pad);
      out.append(body);
      break;
    case '^':
      put_fill(pad / 2);
      out.append(prefix).append(body);
      put_fill(pad - pad / 2);
      break;
    default:
      put_fill(pad);
      out.append(prefix).append(body);
      break;
  }
  return {};
}

VmResult<std::string> pad_to_width(const FormatSpec& spec, std::string_view prefix,
                                   std::string_view body, char default_align) {
  std::string out;
  VESK_TRY(append_padded(out, spec, prefix, body, default_align));
  return out;
}

std::string insert_group_separators(std::string_view digits, char sep) {
  std::string out;
  out.reserve(digits.size() + digits.size() / 3);
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i != 0 && (digits.size() - i) % 3 == 0) out.push_back(sep);
    out.push_back(digits[i]);
  }
  return out;
}

PyErr char_arg_range_error() {
  return format_error("OverflowError", "%c arg not in range(0x110000)");
}

}  // namespace vorara_max
