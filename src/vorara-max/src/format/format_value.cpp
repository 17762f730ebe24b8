// format(value, spec) for builtin values: integers, floats and everything else as text.
#include <charconv>
#include <cmath>
#include <cstring>

#include "format/format_internal.h"
#include "vesk-pal/text.h"
#include "vorara-max/format/format_spec.h"
#include "vorara-max/heap.h"
#include "vorara-max/ops/num.h"
#include "vorara-max/ops/text.h"
#include "vorara-max/type_name.h"

namespace vorara_max {
namespace {

std::string magnitude_digits(const IntOperand& v, int base, bool upper) {
  std::string out;
  if (v.big) {
    out.resize(mpz_sizeinbase(v.big->raw(), base) + 2);
    mpz_get_str(out.data(), upper ? -base : base, v.big->raw());
    out.resize(out.find('\0'));
    if (!out.empty() && out[0] == '-') out.erase(0, 1);
  } else {
    // Small ints are 48-bit, so the magnitude never overflows.
    uint64_t m = v.small < 0 ? static_cast<uint64_t>(-v.small) : static_cast<uint64_t>(v.small);
    char buf[72];
    auto r = std::to_chars(buf, buf + sizeof buf, m, base);
    out.assign(buf, r.ptr);
    if (upper)
      for (char& c : out)
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string_view sign_text(bool negative, char sign) {
  if (negative) return "-";
  if (sign == '+') return "+";
  if (sign == ' ') return " ";
  return "";
}

}  // namespace

VmResult<void> append_format_float(std::string& out, const FormatSpec& spec, double x) {
  std::string_view prefix = sign_text(std::signbit(x) && !std::isnan(x), spec.sign);
  std::string body = VESK_TRY(format_float_text(spec, std::fabs(x)));
  return append_padded(out, spec, prefix, body, '>');
}

VmResult<std::string> format_float(const FormatSpec& spec, double x) {
  std::string out;
  VESK_TRY(append_format_float(out, spec, x));
  return out;
}

VmResult<void> append_format_int(std::string& out, const FormatSpec& spec, const IntOperand& v) {
  char32_t type = spec.type.value_or(0);
  if (type == 'e' || type == 'E' || type == 'f' || type == 'F' || type == 'g' || type == 'G' ||
      type == '%') {
    double x = v.big ? VESK_TRY(bigint_to_f64(*v.big)) : static_cast<double>(v.small);
    return append_format_float(out, spec, x);
  }
  if (spec.precision)
    return vesk_pal::fail(
        format_error("ValueError", "Precision not allowed in integer format specifier"));
  int base = 10;
  const char* alt_prefix = "";
  bool upper = false;
  switch (type) {
    case 0:
    case 'd':
    case 'n':
      break;
    case 'b':
      base = 2;
      alt_prefix = "0b";
      break;
    case 'o':
      base = 8;
      alt_prefix = "0o";
      break;
    case 'x':
      base = 16;
      alt_prefix = "0x";
      break;
    case 'X':
      base = 16;
      alt_prefix = "0X";
      upper = true;
      break;
    case 'c': {
      bool in_range = !v.big && v.small >= 0 && v.small <= 0x10FFFF &&
                      !(v.small >= 0xD800 && v.small <= 0xDFFF);
      if (!in_range) return vesk_pal::fail(char_arg_range_error());
      return append_padded(out, spec, "", code_point_text(static_cast<char32_t>(v.small)), '<');
    }
    default:
      return vesk_pal::fail(format_error(
          "ValueError",
          "Unknown format code '" + code_point_text(type) + "' for object of type 'int'"));
  }
  std::string digits = magnitude_digits(v, base, upper);
  if (spec.grouping) digits = insert_group_separators(digits, *spec.grouping);
  std::string prefix(sign_text(v.negative(), spec.sign));
  if (spec.alternate) prefix += alt_prefix;
  return append_padded(out, spec, prefix, digits, '>');
}

VmResult<std::string> format_int(const FormatSpec& spec, const IntOperand& v) {
  std::string out;
  VESK_TRY(append_format_int(out, spec, v));
  return out;
}

namespace {

VmResult<void> append_format_text(std::string& out, const Heap& heap, const FormatSpec& spec,
                                  Value v, Value original) {
  if (spec.type && *spec.type != 's')
    return vesk_pal::fail(format_error(
        "ValueError", "Unknown format code '" + code_point_text(*spec.type) +
                          "' for object of type '" + std::string(type_name(heap, original)) + "'"));
  // A str's own text is read where it stands.
  std::string made;
  const StrObject* str = heap_get<StrObject>(heap, v);
  if (!str) made = value_str(heap, v);
  std::string_view text = str ? std::string_view(str->text) : std::string_view(made);
  if (spec.precision && *spec.precision < text.size()) {
    size_t pos = 0;
    for (uint64_t n = 0; n < *spec.precision && pos < text.size(); ++n) vesk_pal::utf8_next(text, pos);
    text = text.substr(0, pos);
  }
  return append_padded(out, spec, "", text, '<');
}

}  // namespace

VmResult<FormatSpec> format_spec_of(const Heap& heap, std::string_view spec) {
  if (spec.size() > 8) return parse_format_spec(spec);
  uint64_t text = 0;
  std::memcpy(&text, spec.data(), spec.size());
  Heap::FormatSpecMemo& memo =
      heap.format_specs[((text + spec.size()) * 0x9E3779B97F4A7C15ull) >> 58];
  static_assert(Heap::kFormatSpecMemos == 64);
  if (memo.text == text && memo.size == spec.size()) return memo.spec;
  FormatSpec parsed = VESK_TRY(parse_format_spec(spec));
  memo.text = text;
  memo.size = static_cast<uint8_t>(spec.size());
  memo.spec = parsed;
  return parsed;
}

VmResult<void> append_format_value(std::string& out, const Heap& heap, Value value,
                                   std::string_view spec_text) {
  Value v = unwrap_vp_value(heap, value);
  if (const auto* native = heap_get<NativeHeapObject>(heap, v)) {
    if (auto answer = native->object->format(spec_text)) {
      if (!*answer) return vesk_pal::fail(std::move(answer->error()));
      out += **answer;
      return {};
    }
  }
  if (spec_text.empty()) {
    if (const StrObject* str = heap_get<StrObject>(heap, v)) out += str->text;
    else out += value_str(heap, v);
    return {};
  }
  FormatSpec spec = VESK_TRY(format_spec_of(heap, spec_text));
  if (v.is_float()) return append_format_float(out, spec, v.as_double());
  if (v.is_small_int()) return append_format_int(out, spec, IntOperand{v.as_small_int(), nullptr});
  if (v.is_bool() && spec.type)
    return append_format_int(out, spec, IntOperand{v.as_bool() ? 1 : 0, nullptr});
  if (const auto* big = heap_get<BigIntObject>(heap, v))
    return append_format_int(out, spec, IntOperand{0, &big->value});
  return append_format_text(out, heap, spec, v, value);
}

VmResult<std::string> format_value(const Heap& heap, Value value, std::string_view spec_text) {
  std::string out;
  VESK_TRY(append_format_value(out, heap, value, spec_text));
  return out;
}

}  // namespace vorara_max
