// The JSON encoder: VM values to JSON text in one pass over one growing buffer.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <forward_list>
#include <vector>

#include "modules/json_codec.h"
#include "vorara-max/heap.h"
#include "vorara-max/machine.h"
#include "vorara-max/machine/calls.h"
#include "vorara-max/ops/text.h"
#include "vorara-max/type_name.h"
#include "vorara/num.h"

namespace vorara_max {
namespace {

constexpr char kHex[] = "0123456789abcdef";

// Per byte: 0 copied as it is, 1 a short escape or \u00XX, 2 the lead or continuation byte of
// a character above U+007F (escaped only with ensure_ascii), 3 U+007F.
constexpr std::array<uint8_t, 256> make_byte_classes() {
  std::array<uint8_t, 256> c{};
  for (int b = 0; b < 0x20; ++b) c[b] = 1;
  c['"'] = 1;
  c['\\'] = 1;
  c[0x7F] = 3;
  for (int b = 0x80; b < 0x100; ++b) c[b] = 2;
  return c;
}
constexpr std::array<uint8_t, 256> kByteClass = make_byte_classes();

void write_u_escape(std::string& out, uint32_t unit) {
  const char e[6] = {'\\', 'u', kHex[(unit >> 12) & 0xF], kHex[(unit >> 8) & 0xF],
                     kHex[(unit >> 4) & 0xF], kHex[unit & 0xF]};
  out.append(e, 6);
}

void write_control(std::string& out, unsigned char b) {
  switch (b) {
    case '"': out.append("\\\""); return;
    case '\\': out.append("\\\\"); return;
    case '\b': out.append("\\b"); return;
    case '\t': out.append("\\t"); return;
    case '\n': out.append("\\n"); return;
    case '\f': out.append("\\f"); return;
    case '\r': out.append("\\r"); return;
    default: write_u_escape(out, b);
  }
}

// Decodes the character whose lead byte is at `i`; surrogate code points stored in the
// three-byte form come out as themselves. A malformed sequence gives U+FFFD for one byte.
uint32_t decode_char(std::string_view s, size_t& i) {
  const auto at = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char b = at(i);
  size_t len = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b <= 0xDF ? 2 : 0;
  if (b >= 0xF5) len = 0;
  if (len == 0 || i + len > s.size()) {
    ++i;
    return 0xFFFD;
  }
  uint32_t cp = b & (0x7F >> len);
  for (size_t k = 1; k < len; ++k) {
    const unsigned char c = at(i + k);
    if ((c & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = cp << 6 | (c & 0x3F);
  }
  i += len;
  return cp;
}

void append_int(std::string& out, int64_t v) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void append_float(std::string& out, double d) {
  if (std::isnan(d)) {
    out.append("NaN");
  } else if (std::isinf(d)) {
    out.append(d > 0 ? "Infinity" : "-Infinity");
  } else {
    out.append(vorara::py_float_repr(d));
  }
}

PyErr not_serializable(const Heap& heap, Value v) {
  return pyerr_new("TypeError",
                   "Object of type " + std::string(type_name(heap, v)) + " is not JSON serializable");
}

// The output would pass the largest str; checked as the walk goes, so that a huge document
// stops early.
vesk_pal::Failure<PyErr> too_long() {
  return vesk_pal::fail(pyerr_new("MemoryError", "字符串太长"));
}

// A line feed and the indent text `count` times, when there is an indent.
VmResult<void> write_newline(std::string& out, const JsonEncodeOptions& o, int count) {
  if (!o.indent) return {};
  const std::string& unit = *o.indent;
  if (out.size() + 1 + unit.size() * static_cast<size_t>(count) > kJsonMaxTextBytes)
    return too_long();
  out.push_back('\n');
  for (int i = 0; i < count; ++i) out.append(unit);
  return {};
}

void write_item_separator(std::string& out, const JsonEncodeOptions& o) {
  if (o.indent)
    out.push_back(',');
  else
    out.append(", ");
}

// While a default callable may run script code, the containers being walked can change under
// the walk: the walk then works on copies holding their own references.
class HeldValues {
 public:
  explicit HeldValues(Heap& heap) : heap_(heap) {}
  HeldValues(const HeldValues&) = delete;
  HeldValues& operator=(const HeldValues&) = delete;
  ~HeldValues() {
    for (Value v : values_) value_decref(heap_, v);
  }
  void hold(Value v) {
    incref(heap_, v);
    values_.push_back(v);
  }

 private:
  Heap& heap_;
  std::vector<Value> values_;
};

VmResult<void> encode_array(Machine& m, std::span<const Value> items, std::string& out,
                            const JsonEncodeOptions& o, int depth) {
  if (items.empty()) {
    out.append("[]");
    return {};
  }
  out.push_back('[');
  for (size_t i = 0; i < items.size(); ++i) {
    if (out.size() > kJsonMaxTextBytes) return too_long();
    if (i > 0) write_item_separator(out, o);
    VESK_TRY(write_newline(out, o, depth + 1));
    VESK_TRY(json_encode_value(m, items[i], out, o, depth + 1));
  }
  VESK_TRY(write_newline(out, o, depth));
  out.push_back(']');
  return {};
}

struct KeyedValue {
  std::string_view key;
  Value value;
};

// The text a dict key is written as, or the TypeError for a key JSON cannot name. Converted
// texts are kept in `made`, whose elements never move.
VmResult<std::string_view> key_text(const Heap& heap, Value original,
                                    std::forward_list<std::string>& made) {
  const Value key = unwrap_vp_value(heap, original);  // a str subclass instance is a str key
  if (key.is_none()) return std::string_view("null");
  if (key.is_bool()) return std::string_view(key.as_bool() ? "true" : "false");
  if (key.is_small_int()) return std::string_view(made.emplace_front(int_to_decimal(key.as_small_int())));
  if (key.is_float()) return std::string_view(made.emplace_front(vorara::py_float_repr(key.as_double())));
  if (const auto* s = heap_get<StrObject>(heap, key)) return std::string_view(s->text);
  if (const auto* b = heap_get<BigIntObject>(heap, key))
    return std::string_view(made.emplace_front(bigint_to_decimal(b->value)));
  return vesk_pal::fail(pyerr_new("TypeError", "keys must be str, int, float, bool or None, not " +
                                                   std::string(type_name(heap, original))));
}

VmResult<void> encode_object(Machine& m, Value dict, std::string& out, const JsonEncodeOptions& o,
                             int depth) {
  Heap& heap = m.heap;
  const std::vector<DictTable::Entry>& entries = heap_get<DictObject>(heap, dict)->table.entries();
  if (entries.empty()) {
    out.append("{}");
    return {};
  }
  // Every key is converted before any value is written; with a default callable the keys and
  // values are held, since the callable may change the dict.
  HeldValues held(heap);
  std::forward_list<std::string> made;
  std::vector<KeyedValue> pairs;
  pairs.reserve(entries.size());
  for (const DictTable::Entry& e : entries) {
    const std::string_view key = VESK_TRY(key_text(heap, e.key, made));
    pairs.push_back({key, e.value});
  }
  if (o.default_fn)
    for (const DictTable::Entry& e : entries) {
      held.hold(e.key);
      held.hold(e.value);
    }
  if (o.sort_keys)
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const KeyedValue& a, const KeyedValue& b) { return a.key < b.key; });
  out.push_back('{');
  for (size_t i = 0; i < pairs.size(); ++i) {
    if (out.size() > kJsonMaxTextBytes) return too_long();
    if (i > 0) write_item_separator(out, o);
    VESK_TRY(write_newline(out, o, depth + 1));
    json_write_string(pairs[i].key, o.ensure_ascii, out);
    out.append(": ");
    VESK_TRY(json_encode_value(m, pairs[i].value, out, o, depth + 1));
  }
  VESK_TRY(write_newline(out, o, depth));
  out.push_back('}');
  return {};
}

VmResult<void> encode_by_default(Machine& m, Value v, std::string& out, const JsonEncodeOptions& o,
                                 int depth) {
  if (!o.default_fn) return vesk_pal::fail(not_serializable(m.heap, v));
  const Value arg[1] = {v};
  const Value made = VESK_TRY(call_from_native(m, *o.default_fn, arg));
  VmResult<void> r = json_encode_value(m, made, out, o, depth + 1);
  value_decref(m.heap, made);
  return r;
}

}  // namespace

void json_write_string(std::string_view text, bool ensure_ascii, std::string& out) {
  out.reserve(out.size() + text.size() + 2);
  out.push_back('"');
  size_t i = 0;
  while (i < text.size()) {
    size_t run = i;
    while (run < text.size()) {
      const uint8_t c = kByteClass[static_cast<unsigned char>(text[run])];
      if (c == 1 || (c >= 2 && ensure_ascii)) break;
      ++run;
    }
    out.append(text.data() + i, run - i);
    i = run;
    if (i == text.size()) break;
    const unsigned char b = static_cast<unsigned char>(text[i]);
    const uint8_t c = kByteClass[b];
    if (c == 1) {
      write_control(out, b);
      ++i;
    } else if (c == 3) {
      write_u_escape(out, 0x7F);
      ++i;
    } else {
      const uint32_t cp = decode_char(text, i);
      if (cp > 0xFFFF) {
        write_u_escape(out, 0xD800 + ((cp - 0x10000) >> 10));
        write_u_escape(out, 0xDC00 + (cp & 0x3FF));
      } else {
        write_u_escape(out, cp);
      }
    }
  }
  out.push_back('"');
}

VmResult<void> json_encode_value(Machine& m, Value v, std::string& out,
                                 const JsonEncodeOptions& o, int depth) {
  if (depth >= kJsonEncodeDepthLimit)
    return vesk_pal::fail(pyerr_new(
        "RecursionError", "maximum recursion depth exceeded while encoding a JSON object"));
  if (v.is_float()) {
    append_float(out, v.as_double());
    return {};
  }
  if (v.is_none()) {
    out.append("null");
    return {};
  }
  if (v.is_bool()) {
    out.append(v.as_bool() ? "true" : "false");
    return {};
  }
  if (v.is_small_int()) {
    append_int(out, v.as_small_int());
    return {};
  }
  Heap& heap = m.heap;
  v = unwrap_vp_value(heap, v);
  const HeapSlot* slot = heap_slot(heap, v);
  if (!slot) {
    // A builtin subclass wrapping a number, None or a bool is written as what it wraps.
    if (v.is_float() || v.is_none() || v.is_bool() || v.is_small_int())
      return json_encode_value(m, v, out, o, depth);
    return encode_by_default(m, v, out, o, depth);
  }
  switch (slot->kind()) {
    case HeapKind::Str:
      json_write_string(std::get<StrObject>(slot->object).text, o.ensure_ascii, out);
      return {};
    case HeapKind::BigInt:
      out.append(bigint_to_decimal(std::get<BigIntObject>(slot->object).value));
      return {};
    case HeapKind::List:
    case HeapKind::Tuple: {
      const SeqItems items = slot->kind() == HeapKind::List
                                 ? SeqItems(&std::get<ListObject>(slot->object).items)
                                 : SeqItems(&std::get<TupleObject>(slot->object).items);
      if (!o.default_fn) return encode_array(m, items, out, o, depth);
      // The items are copied out first, so that a default callable that changes the list
      // does not disturb the walk.
      std::vector<Value> copy = items.to_vector();
      HeldValues held(heap);
      for (Value item : copy) held.hold(item);
      return encode_array(m, copy, out, o, depth);
    }
    case HeapKind::Dict:
      return encode_object(m, v, out, o, depth);
    default:
      return encode_by_default(m, v, out, o, depth);
  }
}

VmResult<std::string> json_encode_text(Machine& m, Value v, const JsonEncodeOptions& options) {
  std::string out;
  VESK_TRY(json_encode_value(m, v, out, options, 0));
  if (out.size() > kJsonMaxTextBytes) return too_long();
  return out;
}

}  // namespace vorara_max
