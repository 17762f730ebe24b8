// The % operator on a str: scanning conversions, their arguments and their texts.
#include "vorara-max/format/percent.h"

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

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A digit run as a count; a run too long for 64 bits reads as 0, as in format specs.
uint64_t count_of(std::string_view digits) {
  uint64_t v = 0;
  for (char c : digits) {
    uint64_t d = static_cast<uint64_t>(c - '0');
    if (v > (UINT64_MAX - d) / 10) return 0;
    v = v * 10 + d;
  }
  return v;
}

std::string type_of(const Heap& heap, Value v) { return std::string(type_name(heap, v)); }

// The integer of an int or bool, borrowed; false for other values.
bool read_int(const Heap& heap, Value v, IntOperand& out) {
  if (v.is_small_int()) {
    out = IntOperand{v.as_small_int(), nullptr};
    return true;
  }
  if (v.is_bool()) {
    out = IntOperand{v.as_bool() ? 1 : 0, nullptr};
    return true;
  }
  if (const auto* big = heap_get<BigIntObject>(heap, v)) {
    out = IntOperand{0, &big->value};
    return true;
  }
  return false;
}

// One conversion as scanned: its flags and the texts of width and precision.
struct Conversion {
  bool left = false;
  bool zero = false;  // the flags text begins with '0'
  bool plus = false;
  bool space = false;
  bool alternate = false;
  std::string_view width;
  std::optional<std::string_view> precision;  // digits after '.', possibly empty
  char32_t type = 0;

  bool text_kind() const { return type == 'c' || type == 'r' || type == 's'; }
  bool zero_fill() const { return zero && !left; }

  // The format spec format_value would parse from fill, alignment, flags without '0',
  // width, precision and the conversion character.
  FormatSpec spec() const {
    FormatSpec s;
    s.align = left ? '<' : zero_fill() ? (text_kind() ? '>' : '=') : '>';
    s.fill = zero_fill() && !text_kind() ? '0' : ' ';
    s.sign = plus ? '+' : space ? ' ' : '-';
    s.alternate = alternate;
    s.width = count_of(width);
    if (precision) s.precision = count_of(*precision);
    s.type = type;
    return s;
  }
};

std::string conv_char(char32_t c) { return code_point_text(c); }

VmResult<std::string> integer_with_precision(const Conversion& conv, const IntOperand& v) {
  FormatSpec s = conv.spec();
  std::string digits;
  if (v.big) {
    digits = v.big->to_decimal();
    if (!digits.empty() && digits[0] == '-') digits.erase(0, 1);
  } else {
    digits = int_to_decimal(v.small < 0 ? -v.small : v.small);
  }
  std::string sign = v.negative() ? "-" : conv.plus ? "+" : conv.space ? " " : "";
  uint64_t p = *s.precision;
  if (conv.zero_fill() && s.width > sign.size()) p = std::max<uint64_t>(p, s.width - sign.size());
  if (p >= kMaxTextBytes) return vesk_pal::fail(format_error("MemoryError", "字符串太长"));
  if (digits.size() < p) digits.insert(0, p - digits.size(), '0');
  FormatSpec pad;
  pad.width = s.width;
  pad.align = conv.left ? '<' : '>';
  return pad_to_width(pad, sign, digits, '>');
}

VmResult<void> convert_integer(std::string& out, const Heap& heap, const Conversion& conv,
                               Value v, Value original) {
  IntOperand n;
  std::optional<BigInt> truncated;
  if (v.is_float()) {
    double x = v.as_double();
    if (std::isinf(x))
      return vesk_pal::fail(format_error("OverflowError", "cannot convert float infinity to integer"));
    if (std::isnan(x))
      return vesk_pal::fail(format_error("ValueError", "cannot convert float NaN to integer"));
    truncated = f64_to_bigint(x);
    n = IntOperand{0, &*truncated};
  } else if (!read_int(heap, v, n)) {
    return vesk_pal::fail(format_error(
        "TypeError",
        vesk_pal::cat("%", conv_char(conv.type), " format: a real number is required, not ",
                      type_of(heap, original))));
  }
  if (conv.precision) {
    out += VESK_TRY(integer_with_precision(conv, n));
    return {};
  }
  FormatSpec s = conv.spec();
  s.type = 'd';
  return append_format_int(out, s, n);
}

VmResult<void> convert_char(std::string& out, const Heap& heap, const Conversion& conv, Value v,
                            Value original) {
  if (const auto* str = heap_get<StrObject>(heap, v)) {
    if (vesk_pal::utf8_length(str->text) == 1) {
      FormatSpec s = conv.spec();
      s.fill = ' ';
      s.precision.reset();
      return append_padded(out, s, "", str->text, '>');
    }
  } else if (IntOperand n; read_int(heap, v, n)) {
    return append_format_int(out, conv.spec(), n);
  }
  return vesk_pal::fail(format_error(
      "TypeError", "%c format: an integer is required, not " + type_of(heap, original)));
}

VmResult<void> convert(std::string& out, const Heap& heap, const Conversion& conv, Value original,
                       const PercentTextHook* hook) {
  Value v = unwrap_vp_value(heap, original);
  switch (conv.type) {
    case 'd':
    case 'i':
    case 'u':
      return convert_integer(out, heap, conv, v, original);
    case 'x':
    case 'X':
    case 'o': {
      IntOperand n;
      if (!read_int(heap, v, n))
        return vesk_pal::fail(format_error(
            "TypeError",
            vesk_pal::cat("%", conv_char(conv.type), " format: an integer is required, not ",
                          type_of(heap, original))));
      return append_format_int(out, conv.spec(), n);
    }
    case 'e':
    case 'E':
    case 'f':
    case 'F':
    case 'g':
    case 'G': {
      FormatSpec s = conv.spec();
      if (!s.precision) s.precision = 6;
      if (v.is_float()) return append_format_float(out, s, v.as_double());
      IntOperand n;
      if (!read_int(heap, v, n))
        return vesk_pal::fail(
            format_error("TypeError", "must be real number, not " + type_of(heap, original)));
      return append_format_int(out, s, n);
    }
    case 'c':
      return convert_char(out, heap, conv, v, original);
    case 's':
    case 'r':
    case 'a': {
      std::string text;
      if (hook && *hook) {
        text = VESK_TRY((*hook)(original, conv.type != 's'));
      } else {
        text = conv.type == 's' ? value_str(heap, original) : value_repr(heap, original);
      }
      FormatSpec s = conv.spec();
      if (s.precision && *s.precision < text.size()) {
        size_t pos = 0;
        for (uint64_t i = 0; i < *s.precision && pos < text.size(); ++i)
          vesk_pal::utf8_next(text, pos);
        text.resize(pos);
      }
      if (s.align != '<') s.align = '>';
      return append_padded(out, s, "", text, '>');
    }
    default:
      return vesk_pal::fail(
          format_error("ValueError", "unsupported format character '" + conv_char(conv.type) + "'"));
  }
}

PyErr incomplete() { return format_error("ValueError", "incomplete format"); }

// %Nd, %-Nd, %0Nd (and %x, %X, %o) of a small int or bool and %Ns, %-Ns of a str (the widths
// report and log lines use), written straight into `out`; false leaves every other conversion
// to convert().
bool append_padded(const Heap& heap, const Conversion& conv, Value arg, std::string& out) {
  if (conv.precision || conv.plus || conv.space || conv.alternate) return false;
  const int base = conv.type == 'd' || conv.type == 'i' || conv.type == 'u' ? 10
                   : conv.type == 'x' || conv.type == 'X'                   ? 16
                   : conv.type == 'o'                                       ? 8
                                                                            : 0;
  const bool integer = base != 0 && (arg.is_small_int() || arg.is_bool());
  const StrObject* text = conv.type == 's' ? heap_get<StrObject>(heap, arg) : nullptr;
  if (!integer && !text) return false;
  const uint64_t width = count_of(conv.width);
  if (width > 4096) return false;  // very wide fields keep the general path's size checks
  char digits[24];
  std::string_view body;
  uint64_t shown = 0;  // code points of the body
  if (integer) {
    const int64_t v = arg.is_bool() ? int64_t{arg.as_bool()} : arg.as_small_int();
    const char* end;
    if (base == 10) {
      end = std::to_chars(digits, digits + sizeof digits, v).ptr;
    } else {
      // Hex and octal digits by shifts, from the right (small ints are 48-bit, so the
      // magnitude and its sign fit the buffer).
      const char* const alphabet = conv.type == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
      const int shift = base == 16 ? 4 : 3;
      uint64_t mag = v < 0 ? static_cast<uint64_t>(-v) : static_cast<uint64_t>(v);
      char* p = digits + sizeof digits;
      do {
        *--p = alphabet[mag & static_cast<uint64_t>(base - 1)];
        mag >>= shift;
      } while (mag != 0);
      if (v < 0) *--p = '-';
      const size_t len = static_cast<size_t>(digits + sizeof digits - p);
      std::memmove(digits, p, len);
      end = digits + len;
    }
    body = std::string_view(digits, static_cast<size_t>(end - digits));
    shown = body.size();
  } else {
    body = text->text;
    shown = body.size();
    for (char c : body)
      if (static_cast<unsigned char>(c) >= 0x80) {
        shown = vesk_pal::utf8_length(body);
        break;
      }
  }
  if (width <= shown) {
    out.append(body);
    return true;
  }
  const size_t pad = static_cast<size_t>(width - shown);
  if (conv.left) {
    out.append(body);
    out.append(pad, ' ');
  } else if (integer && conv.zero_fill()) {
    // Zeros go between the sign and the digits.
    const bool negative = !body.empty() && body[0] == '-';
    if (negative) out.push_back('-');
    out.append(pad, '0');
    out.append(negative ? body.substr(1) : body);
  } else {
    out.append(pad, ' ');
    out.append(body);
  }
  return true;
}

}  // namespace

VmResult<std::string> percent_format_text(const Heap& heap, std::string_view format, Value args,
                                          const PercentTextHook* hook) {
  Value operand = unwrap_vp_value(heap, args);
  const DictObject* mapping = heap_get<DictObject>(heap, operand);
  std::span<const Value> items;
  // A hook runs script code, which may move heap objects: it reads a copy of the tuple's items
  // (the caller's tuple keeps them alive) and finds the mapping again for every key.
  std::vector<Value> tuple_items;
  const auto* tuple = heap_get<TupleObject>(heap, operand);
  if (tuple) {
    items = std::span<const Value>(tuple->items.data(), tuple->items.size());
    if (hook && *hook) {
      tuple_items = tuple->items.to_vector();
      items = tuple_items;
    }
  }
  // A single operand (`"%05d" % n`, the usual case) is read where it stands.
  const Value single = args;
  if (!mapping && !tuple) items = std::span<const Value>(&single, 1);
  if (mapping) items = {};
  size_t next_arg = 0;

  // Short results stay in the string's own buffer; a long format reserves its size at once.
  std::string out;
  if (format.size() > 15) out.reserve(format.size() + 16);
  size_t i = 0;
  const size_t n = format.size();
  while (i < n) {
    size_t pct = format.find('%', i);
    if (pct == std::string_view::npos) {
      out.append(format.substr(i));
      break;
    }
    out.append(format.substr(i, pct - i));
    i = pct + 1;
    if (i >= n) return vesk_pal::fail(incomplete());
    if (format[i] == '%') {
      out.push_back('%');
      ++i;
      continue;
    }

    std::optional<Value> keyed;
    if (format[i] == '(') {
      size_t close = format.find(')', i + 1);
      if (close == std::string_view::npos)
        return vesk_pal::fail(format_error("ValueError", "incomplete format key"));
      if (!mapping) return vesk_pal::fail(format_error("TypeError", "format requires a mapping"));
      std::string_view key = format.substr(i + 1, close - i - 1);
      // The table's own probe finds a str key at once; a key of another kind that equals the
      // text (a str subclass's instance) is no str key, and the search goes on in order.
      const DictTable& table = heap_get<DictObject>(heap, operand)->table;
      if (const std::optional<size_t> pos = table.find_str(key);
          pos && heap_get<StrObject>(heap, table.entry(*pos).key)) {
        keyed = table.entry(*pos).value;
      } else {
        for (const auto& e : table.entries()) {
          const auto* k = heap_get<StrObject>(heap, e.key);
          if (k && k->text == key) {
            keyed = e.value;
            break;
          }
        }
      }
      if (!keyed) return vesk_pal::fail(format_error("KeyError", str_repr(key)));
      i = close + 1;
    }

    Conversion conv;
    for (; i < n; ++i) {
      char c = format[i];
      if (c == '-') conv.left = true;
      else if (c == '+') conv.plus = true;
      else if (c == ' ') conv.space = true;
      else if (c == '#') conv.alternate = true;
      else if (c == '0') {
        if (!conv.left) conv.zero = true;
      } else break;
    }
    size_t start = i;
    while (i < n && is_digit(format[i])) ++i;
    conv.width = format.substr(start, i - start);
    if (i < n && format[i] == '.') {
      start = ++i;
      while (i < n && is_digit(format[i])) ++i;
      conv.precision = format.substr(start, i - start);
    }
    if (i >= n) return vesk_pal::fail(incomplete());
    if (static_cast<unsigned char>(format[i]) < 0x80) conv.type = static_cast<unsigned char>(format[i++]);
    else conv.type = vesk_pal::utf8_next(format, i);

    Value arg;
    if (keyed) {
      arg = *keyed;
    } else {
      if (next_arg >= items.size())
        return vesk_pal::fail(format_error("TypeError", "not enough arguments for format string"));
      arg = items[next_arg++];
    }

    // Plain %d of a small integer and plain %s need no format spec.
    bool plain = !conv.left && !conv.zero && !conv.plus && !conv.space && !conv.alternate &&
                 conv.width.empty() && !conv.precision;
    if (plain && (conv.type == 'd' || conv.type == 'i' || conv.type == 'u') &&
        (arg.is_small_int() || arg.is_bool())) {
      char digits[24];
      auto r = std::to_chars(digits, digits + sizeof digits,
                             arg.is_bool() ? int64_t{arg.as_bool()} : arg.as_small_int());
      out.append(digits, r.ptr);
      continue;
    }
    if (plain && conv.type == 's') {
      // A str's own text needs no hook: only objects of script classes have texts of their own.
      if (const auto* s = heap_get<StrObject>(heap, arg)) {
        out += s->text;
        continue;
      }
      if (!(hook && *hook)) {
        out += value_str(heap, arg);
        continue;
      }
    }
    if (append_padded(heap, conv, arg, out)) continue;
    VESK_TRY(convert(out, heap, conv, arg, hook));
  }
  if (!mapping && next_arg < items.size())
    return vesk_pal::fail(
        format_error("TypeError", "not all arguments converted during string formatting"));
  return out;
}

VmResult<Value> percent_format(Heap& heap, Value format, Value args, const PercentTextHook* hook) {
  const auto* text = heap_get<StrObject>(heap, unwrap_vp_value(heap, format));
  if (!text) return vesk_pal::fail(format_error("TypeError", "format requires a str"));
  // A hook may run script code: the format text is then copied first. Without one nothing
  // can change it while it is read.
  if (!(hook && *hook)) {
    std::string out = VESK_TRY(percent_format_text(heap, text->text, args, hook));
    return heap_new_str(heap, std::move(out));
  }
  const std::string format_text = text->text;
  std::string out = VESK_TRY(percent_format_text(heap, format_text, args, hook));
  return heap_new_str(heap, std::move(out));
}

}  // namespace vorara_max
