// Parsing of format specifications, padding and digit grouping.
#include "vorara-max/format/format_spec.h"

#include <vector>

#include "format/format_internal.h"
#include "vesk-pal/text.h"

namespace vorara_max {
namespace {

bool is_align(char32_t c) { return c == '<' || c == '=' || c == '>' || c == '^'; }
bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }

// A run of ASCII digits as an unsigned 64-bit number; a run too long for 64 bits reads as 0.
uint64_t read_count(const std::vector<char32_t>& cs, size_t& pos) {
  uint64_t v = 0;
  bool overflow = false;
  while (pos < cs.size() && is_ascii_digit(cs[pos])) {
    uint64_t d = cs[pos] - '0';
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

VmResult<FormatSpec> parse_format_spec(std::string_view spec) {
  std::vector<char32_t> cs;
  cs.reserve(spec.size());
  for (size_t i = 0; i < spec.size();) cs.push_back(vesk_pal::utf8_next(spec, i));

  FormatSpec f;
  size_t pos = 0;
  if (cs.size() >= 2 && is_align(cs[1])) {
    f.fill = cs[0];
    f.align = static_cast<char>(cs[1]);
    pos = 2;
  } else if (!cs.empty() && is_align(cs[0])) {
    f.align = static_cast<char>(cs[0]);
    pos = 1;
  }
  if (pos < cs.size() && (cs[pos] == '+' || cs[pos] == '-' || cs[pos] == ' '))
    f.sign = static_cast<char>(cs[pos++]);
  if (pos < cs.size() && cs[pos] == '#') {
    f.alternate = true;
    ++pos;
  }
  if (pos < cs.size() && cs[pos] == '0') {
    ++pos;
    if (!f.align) {
      f.fill = '0';
      f.align = '=';
    }
  }
  f.width = read_count(cs, pos);
  if (pos < cs.size() && (cs[pos] == ',' || cs[pos] == '_')) f.grouping = static_cast<char>(cs[pos++]);
  if (pos < cs.size() && cs[pos] == '.') {
    ++pos;
    if (pos >= cs.size() || !is_ascii_digit(cs[pos]))
      return vesk_pal::fail(format_error("ValueError", "Format specifier missing precision"));
    f.precision = read_count(cs, pos);
  }
  if (pos < cs.size()) f.type = cs[pos++];
  if (pos < cs.size())
    return vesk_pal::fail(
        format_error("ValueError", "Invalid format specifier '" + std::string(spec) + "'"));
  return f;
}

VmResult<std::string> pad_to_width(const FormatSpec& spec, std::string_view prefix,
                                   std::string_view body, char default_align) {
  uint64_t n = vesk_pal::utf8_length(prefix) + vesk_pal::utf8_length(body);
  std::string out;
  if (spec.width <= n) {
    out.reserve(prefix.size() + body.size());
    out.append(prefix).append(body);
    return out;
  }
  uint64_t pad = spec.width - n;
  std::string fill = code_point_text(spec.fill);
  uint64_t used = prefix.size() + body.size();
  if (used >= kMaxTextBytes || pad >= (kMaxTextBytes - used) / fill.size())
    return vesk_pal::fail(format_error("MemoryError", "字符串太长"));
  auto put_fill = [&](uint64_t count) {
    if (fill.size() == 1) out.append(count, fill[0]);
    else
      for (uint64_t i = 0; i < count; ++i) out.append(fill);
  };
  out.reserve(prefix.size() + body.size() + pad * fill.size());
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
