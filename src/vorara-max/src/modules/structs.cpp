// The struct module: format parsing, record layout, packing and unpacking.
//
// A format is parsed once for the last few format texts used. Packing writes into a zero-filled record of the
// whole size first, so a failed pack_into leaves its bytearray untouched.
#include "modules/structs.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>

#include "modules/data_items.h"
#include "vesk-pal/text.h"
#include "vorara-max/exceptions.h"
#include "vorara-max/machine.h"
#include "vorara-max/ops/binary.h"
#include "vorara-max/ops/num.h"
#include "vorara-max/truth.h"
#include "vorara-max/type_name.h"

namespace vorara_max::struct_module {
namespace {

constexpr uint64_t kMaxTotal = (uint64_t{1} << 63) - 1;

PyErr struct_error(std::string message) { return pyerr_new("struct.error", std::move(message)); }

// 1: a code of every mode, 2: a native-only code.
constexpr std::array<uint8_t, 256> make_code_table() {
  std::array<uint8_t, 256> t{};
  for (char c : std::string_view("xcbB?hHiIlLqQefdsp")) t[static_cast<uint8_t>(c)] = 1;
  for (char c : std::string_view("nNP")) t[static_cast<uint8_t>(c)] = 2;
  return t;
}
constexpr std::array<uint8_t, 256> kCodes = make_code_table();

bool is_code(uint8_t c, bool native) { return kCodes[c] == 1 || (native && kCodes[c] == 2); }

uint64_t element_size(uint8_t code) {
  switch (code) {
    case '?': case 'B': case 'b': case 'c': case 'p': case 's': case 'x': return 1;
    case 'H': case 'e': case 'h': return 2;
    case 'I': case 'L': case 'f': case 'i': case 'l': return 4;
    default: return 8;
  }
}

// memcpy that accepts an empty range with no storage behind it.
void copy_bytes(uint8_t* to, const uint8_t* from, uint64_t n) {
  if (n > 0) std::memcpy(to, from, n);
}

bool is_int_code(uint8_t c) {
  switch (c) {
    case 'b': case 'B': case 'h': case 'H': case 'i': case 'I': case 'l': case 'L':
    case 'q': case 'Q': case 'n': case 'N': case 'P':
      return true;
    default:
      return false;
  }
}

}  // namespace

VmResult<void> parse_struct_format(const Heap& heap, Value format, StructFormat& f) {
  std::string_view text;
  if (const StrObject* s = heap_get<StrObject>(heap, format)) {
    text = s->text;
  } else if (const BytesObject* b = heap_get<BytesObject>(heap, format)) {
    text = {reinterpret_cast<const char*>(b->data.data()), b->data.size()};
  } else if (const ByteArrayObject* ba = heap_get<ByteArrayObject>(heap, format)) {
    text = {reinterpret_cast<const char*>(ba->data.data()), ba->data.size()};
  } else {
    return vesk_pal::fail(pyerr_new("TypeError", vesk_pal::cat("Struct() argument 1 must be a str or bytes object, not ",
                                                               type_name(heap, format))));
  }
  f = StructFormat{};
  size_t i = 0;
  if (!text.empty()) {
    switch (text[0]) {
      case '@': i = 1; break;
      case '=': case '<': f.native_mode = false; i = 1; break;
      case '>': case '!': f.native_mode = false; f.little_endian = false; i = 1; break;
      default: break;
    }
  }
  while (i < text.size()) {
    uint8_t c = static_cast<uint8_t>(text[i]);
    if (c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r') {
      ++i;
      continue;
    }
    uint64_t count = 1;
    if (c >= '0' && c <= '9') {
      count = 0;
      while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        if (__builtin_mul_overflow(count, 10u, &count) ||
            __builtin_add_overflow(count, static_cast<uint64_t>(text[i] - '0'), &count))
          return vesk_pal::fail(struct_error("total struct size too long"));
        ++i;
      }
      if (i == text.size()) return vesk_pal::fail(struct_error("repeat count given without format specifier"));
      c = static_cast<uint8_t>(text[i]);
    }
    if (!is_code(c, f.native_mode)) return vesk_pal::fail(struct_error("bad char in struct format"));
    f.items.push_back({count, c});
    ++i;
  }
  return {};
}

VmResult<void> struct_layout(const StructFormat& f, StructLayout& layout) {
  layout = StructLayout{};
  uint64_t offset = 0;
  const PyErr too_long = struct_error("total struct size too long");
  for (size_t n = 0; n < f.items.size(); ++n) {
    const StructItem& item = f.items[n];
    const uint64_t size = element_size(item.code);
    if (f.native_mode && size > 1) {
      const uint64_t rest = offset % size;
      if (rest != 0 && __builtin_add_overflow(offset, size - rest, &offset)) return vesk_pal::fail(too_long);
    }
    uint64_t width = 0, end = 0;
    if (__builtin_mul_overflow(size, item.count, &width) || __builtin_add_overflow(offset, width, &end) ||
        end > kMaxTotal)
      return vesk_pal::fail(too_long);
    layout.items.push_back({offset, size});
    if (item.code == 's' || item.code == 'p')
      ++layout.values;
    else if (item.code != 'x')
      layout.values += item.count;
    offset = end;
  }
  layout.total = offset;
  return {};
}

namespace {

// The bytes of a bytes or bytearray object.
std::optional<std::span<const uint8_t>> bytes_view(const Heap& heap, Value v) {
  if (const BytesObject* b = heap_get<BytesObject>(heap, v)) return std::span<const uint8_t>(b->data);
  if (const ByteArrayObject* b = heap_get<ByteArrayObject>(heap, v)) return std::span<const uint8_t>(b->data);
  return std::nullopt;
}

// The low `size` bytes (1, 2, 4 or 8) of v in the record's byte order, and back: one store or
// load of the field's width, swapped when the record's order is not the machine's.
uint64_t ordered(uint64_t v, uint64_t size, bool little) {
  constexpr bool host_little = std::endian::native == std::endian::little;
  if (little == host_little || size == 1) return v;
  switch (size) {
    case 2: return __builtin_bswap16(static_cast<uint16_t>(v));
    case 4: return __builtin_bswap32(static_cast<uint32_t>(v));
    default: return __builtin_bswap64(v);
  }
}

void put_uint(uint8_t* at, uint64_t v, uint64_t size, bool little) {
  v = ordered(v, size, little);
  switch (size) {
    case 1: *at = static_cast<uint8_t>(v); break;
    case 2: { const auto x = static_cast<uint16_t>(v); std::memcpy(at, &x, 2); break; }
    case 4: { const auto x = static_cast<uint32_t>(v); std::memcpy(at, &x, 4); break; }
    default: std::memcpy(at, &v, 8); break;
  }
}

uint64_t get_uint(const uint8_t* at, uint64_t size, bool little) {
  uint64_t v = 0;
  switch (size) {
    case 1: v = *at; break;
    case 2: { uint16_t x; std::memcpy(&x, at, 2); v = x; break; }
    case 4: { uint32_t x; std::memcpy(&x, at, 4); v = x; break; }
    default: std::memcpy(&v, at, 8); break;
  }
  return ordered(v, size, little);
}

std::string range_error(uint8_t code, uint64_t size) {
  const bool is_signed = code >= 'a';
  std::string lo, hi;
  if (is_signed) {
    const unsigned __int128 half = static_cast<unsigned __int128>(1) << (8 * size - 1);
    lo = vesk_pal::cat("-", static_cast<uint64_t>(half));
    hi = std::to_string(static_cast<uint64_t>(half - 1));
  } else {
    lo = "0";
    hi = std::to_string(size == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * size)) - 1);
  }
  return vesk_pal::cat("'", std::string(1, static_cast<char>(code)), "' format requires ", lo, " <= number <= ", hi);
}

// Whether an int64 value fits the code's field of `size` bytes.
bool int_fits(int64_t small, uint8_t code, uint64_t size) {
  if (code >= 'a')
    return size == 8 || (small >= -(int64_t{1} << (8 * size - 1)) && small < (int64_t{1} << (8 * size - 1)));
  return small >= 0 && (size == 8 || small < (int64_t{1} << (8 * size)));
}

// The two's-complement bits of an integer value for the code, or the code's error.
VmResult<uint64_t> int_bits(const Heap& heap, Value v, uint8_t code, uint64_t size) {
  const bool is_signed = code >= 'a';
  int64_t small = 0;
  if (v.is_small_int()) {
    small = v.as_small_int();
  } else if (v.is_bool()) {
    small = v.as_bool();
  } else if (const BigIntObject* b = heap_get<BigIntObject>(heap, v)) {
    if (b->value.fits_int64()) {
      small = b->value.to_int64();
    } else {
      // Beyond int64: only a positive value below 2^64 fits an unsigned 8-byte field.
      if (!is_signed && size == 8 && b->value.sign() == BigIntSign::Plus && b->value.digits().size() == 1)
        return b->value.digits()[0];
      return vesk_pal::fail(struct_error(range_error(code, size)));
    }
  } else {
    return vesk_pal::fail(struct_error("required argument is not an integer"));
  }
  if (!int_fits(small, code, size)) return vesk_pal::fail(struct_error(range_error(code, size)));
  return static_cast<uint64_t>(small);
}

VmResult<double> struct_float_arg(const Heap& heap, Value v) {
  if (v.is_float()) return v.as_double();
  if (v.is_small_int()) return static_cast<double>(v.as_small_int());
  if (v.is_bool()) return v.as_bool() ? 1.0 : 0.0;
  if (const BigIntObject* b = heap_get<BigIntObject>(heap, v)) return bigint_to_f64(b->value);
  return vesk_pal::fail(struct_error("required argument is not a float"));
}

}  // namespace

VmResult<uint16_t> binary16_bits(double x) {
  const uint16_t s = std::signbit(x) ? 0x8000 : 0;
  if (std::isnan(x)) return static_cast<uint16_t>(s | 0x7E00);
  if (std::isinf(x)) return static_cast<uint16_t>(s | 0x7C00);
  if (x == 0.0) return s;
  const double a = std::fabs(x);
  int exp = 0;
  std::frexp(a, &exp);
  int e = exp - 1;  // a / 2^e in [1, 2)
  if (e >= -14) {
    double m = std::nearbyint((std::ldexp(a, -e) - 1.0) * 1024.0);
    if (m >= 1024.0) {
      ++e;
      m = 0.0;
    }
    if (e >= 16) return vesk_pal::fail(pyerr_new("OverflowError", "float too large to pack with e format"));
    return static_cast<uint16_t>(s | ((e + 15) << 10) | static_cast<uint16_t>(m));
  }
  const double m = std::min(std::nearbyint(std::ldexp(a, 24)), 65535.0);
  return static_cast<uint16_t>(s | static_cast<uint16_t>(m));
}

double binary16_value(uint16_t bits) {
  const int exponent = (bits >> 10) & 31;
  const int mantissa = bits & 1023;
  double v = 0.0;
  if (exponent == 0)
    v = std::ldexp(mantissa, -24);
  else if (exponent == 31)
    v = mantissa == 0 ? HUGE_VAL : std::nan("");
  else
    v = std::ldexp(1.0 + mantissa / 1024.0, exponent - 15);
  return (bits & 0x8000) ? -v : v;
}

VmResult<void> struct_pack_values(const Heap& heap, const StructFormat& f, const StructLayout& layout,
                                  std::span<const Value> values, uint8_t* out) {
  const uint64_t expected = layout.values;
  if (expected != values.size())
    return vesk_pal::fail(struct_error(vesk_pal::cat("pack expected ", std::to_string(expected),
                                                     " items for packing (got ", std::to_string(values.size()), ")")));
  const bool little = f.little_endian;
  size_t next = 0;
  for (size_t n = 0; n < f.items.size(); ++n) {
    const StructItem& item = f.items[n];
    const uint64_t offset = layout.items[n].offset;
    const uint64_t size = layout.items[n].size;
    const uint8_t code = item.code;
    if (code == 'x') continue;
    if (code == 's' || code == 'p') {
      const Value v = values[next++];
      const auto data = bytes_view(heap, v);
      if (!data)
        return vesk_pal::fail(struct_error(vesk_pal::cat("argument for '", std::string(1, static_cast<char>(code)),
                                                         "' must be a bytes object")));
      if (code == 's') {
        copy_bytes(out + offset, data->data(), std::min<uint64_t>(item.count, data->size()));
      } else if (item.count > 0) {
        const uint64_t k = std::min<uint64_t>(std::min<uint64_t>(item.count - 1, data->size()), 255);
        out[offset] = static_cast<uint8_t>(k);
        copy_bytes(out + offset + 1, data->data(), k);
      }
      continue;
    }
    for (uint64_t i = 0; i < item.count; ++i) {
      const Value v = values[next++];
      uint8_t* at = out + offset + i * size;
      if (code == 'c') {
        const auto data = bytes_view(heap, v);
        if (!data || data->size() != 1)
          return vesk_pal::fail(struct_error("char format requires a bytes object of length 1"));
        *at = (*data)[0];
      } else if (code == '?') {
        *at = value_truth_builtin(heap, v) ? 1 : 0;
      } else if (is_int_code(code)) {
        // A small int that fits needs no result carried through the general conversion.
        if (v.is_small_int() && int_fits(v.as_small_int(), code, size))
          put_uint(at, static_cast<uint64_t>(v.as_small_int()), size, little);
        else
          put_uint(at, VESK_TRY(int_bits(heap, v, code, size)), size, little);
      } else {
        double d = 0.0;
        if (v.is_float())
          d = v.as_double();
        else
          d = VESK_TRY(struct_float_arg(heap, v));
        if (code == 'd') {
          put_uint(at, std::bit_cast<uint64_t>(d), 8, little);
        } else if (code == 'f') {
          const float x = static_cast<float>(d);
          if (std::isinf(x) && std::isfinite(d))
            return vesk_pal::fail(pyerr_new("OverflowError", "float too large to pack with f format"));
          put_uint(at, std::bit_cast<uint32_t>(x), 4, little);
        } else {
          put_uint(at, VESK_TRY(binary16_bits(d)), 2, little);
        }
      }
    }
  }
  return {};
}

namespace {

// The unpacked values, gathered on the stack for the usual short record and then copied once
// into the tuple.
class UnpackedValues {
 public:
  explicit UnpackedValues(uint64_t n) {
    if (n > small_.size()) {
      large_.resize(n);
      data_ = large_.data();
    }
  }
  void push_back(Value v) { data_[size_++] = v; }
  Value tuple(Heap& heap) const { return heap_alloc(heap, TupleObject{TupleItems(data_, size_)}); }

 private:
  std::array<Value, 16> small_;
  std::vector<Value> large_;
  Value* data_ = small_.data();
  size_t size_ = 0;
};

}  // namespace

Value struct_unpack_values(Heap& heap, const StructFormat& f, const StructLayout& layout, const uint8_t* in) {
  UnpackedValues out(layout.values);
  const bool little = f.little_endian;
  for (size_t n = 0; n < f.items.size(); ++n) {
    const StructItem& item = f.items[n];
    const uint64_t offset = layout.items[n].offset;
    const uint64_t size = layout.items[n].size;
    const uint8_t code = item.code;
    const uint8_t* at = in + offset;
    switch (code) {
      case 'x': continue;
      case 's':
        out.push_back(heap_alloc(heap, BytesObject{std::vector<uint8_t>(at, at + item.count)}));
        continue;
      case 'p': {
        const uint64_t k = item.count == 0 ? 0 : std::min<uint64_t>(item.count - 1, at[0]);
        const uint8_t* data = item.count == 0 ? at : at + 1;
        out.push_back(heap_alloc(heap, BytesObject{std::vector<uint8_t>(data, data + k)}));
        continue;
      }
      default: break;
    }
    for (uint64_t i = 0; i < item.count; ++i, at += size) {
      if (code == 'c') {
        out.push_back(heap_alloc(heap, BytesObject{std::vector<uint8_t>(at, at + 1)}));
      } else if (code == '?') {
        out.push_back(Value::from_bool(*at != 0));
      } else if (is_int_code(code)) {
        const uint64_t bits = get_uint(at, size, little);
        if (code >= 'a') {
          const unsigned shift = static_cast<unsigned>(64 - 8 * size);
          out.push_back(data_modules::int_value(heap, static_cast<int64_t>(bits << shift) >> shift));
        } else {
          out.push_back(data_modules::uint_value(heap, bits));
        }
      } else if (code == 'd') {
        out.push_back(Value::from_double(std::bit_cast<double>(get_uint(at, 8, little))));
      } else if (code == 'f') {
        out.push_back(Value::from_double(std::bit_cast<float>(static_cast<uint32_t>(get_uint(at, 4, little)))));
      } else {
        out.push_back(Value::from_double(binary16_value(static_cast<uint16_t>(get_uint(at, 2, little)))));
      }
    }
  }
  return out.tuple(heap);
}

VmResult<uint64_t> struct_offset_arg(const Heap& heap, Value v, uint64_t length) {
  int64_t o = 0;
  if (v.is_small_int()) {
    o = v.as_small_int();
  } else if (v.is_bool()) {
    o = v.as_bool();
  } else if (const BigIntObject* b = heap_get<BigIntObject>(heap, v); b && b->value.fits_int64()) {
    o = b->value.to_int64();
  } else {
    return vesk_pal::fail(pyerr_new(
        "TypeError", vesk_pal::cat("'", type_name(heap, v), "' object cannot be interpreted as an integer")));
  }
  if (o >= 0) return static_cast<uint64_t>(o);
  const __int128 absolute = static_cast<__int128>(length) + o;
  if (absolute < 0)
    return vesk_pal::fail(struct_error(vesk_pal::cat("offset ", std::to_string(o), " out of range for ",
                                                     std::to_string(length), "-byte buffer")));
  return static_cast<uint64_t>(absolute);
}

namespace {

struct Parsed {
  StructFormat format;
  StructLayout layout;
};

// The formats parsed last, by their text: a program packs and unpacks with a few formats over
// and over, and the parse and layout are pure functions of the text. Only formats that parsed
// and laid out are kept, so every error is found anew.
struct KeptFormat {
  std::string text;
  Parsed parsed;
};
constexpr size_t kKeptFormats = 8;
thread_local std::array<KeptFormat, kKeptFormats> kept_formats;
thread_local size_t next_kept = 0;

// A format parsed anew that is not kept (a long text, bytes): read in place as a kept one.
thread_local Parsed fresh_parse;

// The kept parse of the format, or the format parsed anew. Either is read in place: nothing
// that runs while a caller uses it (value conversions of the heap alone) parses a format.
VmResult<const Parsed*> parse(const Heap& heap, Value format) {
  const StrObject* s = heap_get<StrObject>(heap, format);
  if (s && !s->text.empty()) {
    for (const KeptFormat& k : kept_formats)
      if (k.text == s->text) return &k.parsed;
  }
  Parsed& p = fresh_parse;
  VESK_TRY(parse_struct_format(heap, format, p.format));
  VESK_TRY(struct_layout(p.format, p.layout));
  if (s && !s->text.empty() && s->text.size() <= 64) {
    KeptFormat& k = kept_formats[next_kept];
    next_kept = (next_kept + 1) % kKeptFormats;
    k.text = s->text;
    k.parsed = p;
  }
  return &p;
}

PyErr bytes_like_error(const Heap& heap, Value v) {
  return pyerr_new("TypeError", vesk_pal::cat("a bytes-like object is required, not '", type_name(heap, v), "'"));
}

// Whether offset + total lies within length (the sum saturating).
bool room(uint64_t offset, uint64_t total, uint64_t length, uint64_t& end) {
  if (__builtin_add_overflow(offset, total, &end)) end = ~uint64_t{0};
  return end <= length;
}

VmResult<Value> pack(Machine& m, const BoundArgs& a) {
  const Parsed& p = *VESK_TRY(parse(m.heap, *a.slots[0]));
  // A record beyond the bytes limit fails as bytes() of that size does, before any buffer.
  if (p.layout.total > kMaxBytesRepeat) return vesk_pal::fail(pyerr_new("MemoryError", ""));
  std::vector<uint8_t> out(p.layout.total, 0);
  VESK_TRY(struct_pack_values(m.heap, p.format, p.layout, a.extra_positional, out.data()));
  return heap_alloc(m.heap, BytesObject{std::move(out)});
}

VmResult<Value> unpack(Machine& m, const BoundArgs& a) {
  const Parsed& p = *VESK_TRY(parse(m.heap, *a.slots[0]));
  const auto data = bytes_view(m.heap, *a.slots[1]);
  if (!data) return vesk_pal::fail(bytes_like_error(m.heap, *a.slots[1]));
  if (data->size() != p.layout.total)
    return vesk_pal::fail(
        struct_error(vesk_pal::cat("unpack requires a buffer of ", std::to_string(p.layout.total), " bytes")));
  return struct_unpack_values(m.heap, p.format, p.layout, data->data());
}

VmResult<Value> unpack_from(Machine& m, const BoundArgs& a) {
  const Parsed& p = *VESK_TRY(parse(m.heap, *a.slots[0]));
  const auto data = bytes_view(m.heap, *a.slots[1]);
  if (!data) return vesk_pal::fail(bytes_like_error(m.heap, *a.slots[1]));
  uint64_t offset = 0;
  if (a.slots[2]) offset = VESK_TRY(struct_offset_arg(m.heap, *a.slots[2], data->size()));
  uint64_t end = 0;
  if (!room(offset, p.layout.total, data->size(), end))
    return vesk_pal::fail(struct_error(vesk_pal::cat(
        "unpack_from requires a buffer of at least ", std::to_string(end), " bytes for unpacking ",
        std::to_string(p.layout.total), " bytes at offset ", std::to_string(offset), " (actual buffer size is ",
        std::to_string(data->size()), ")")));
  return struct_unpack_values(m.heap, p.format, p.layout, data->data() + offset);
}

VmResult<Value> pack_into(Machine& m, const BoundArgs& a) {
  const Parsed& p = *VESK_TRY(parse(m.heap, *a.slots[0]));
  const Value buffer = *a.slots[1];
  if (!heap_get<ByteArrayObject>(m.heap, buffer))
    return vesk_pal::fail(pyerr_new(
        "TypeError", vesk_pal::cat("argument must be read-write bytes-like object, not ", type_name(m.heap, buffer))));
  const uint64_t length = heap_get<ByteArrayObject>(m.heap, buffer)->data.size();
  const uint64_t offset = VESK_TRY(struct_offset_arg(m.heap, *a.slots[2], length));
  uint64_t end = 0;
  if (!room(offset, p.layout.total, length, end))
    return vesk_pal::fail(struct_error(vesk_pal::cat(
        "pack_into requires a buffer of at least ", std::to_string(end), " bytes for packing ",
        std::to_string(p.layout.total), " bytes at offset ", std::to_string(offset), " (actual buffer size is ",
        std::to_string(length), ")")));
  // Small records are built on the stack.
  std::array<uint8_t, 256> small;
  std::vector<uint8_t> large;
  uint8_t* record = small.data();
  if (p.layout.total > small.size()) {
    large.assign(p.layout.total, 0);
    record = large.data();
  } else {
    std::memset(record, 0, p.layout.total);
  }
  VESK_TRY(struct_pack_values(m.heap, p.format, p.layout, a.extra_positional, record));
  ByteArrayObject* target = heap_get<ByteArrayObject>(m.heap, buffer);
  copy_bytes(target->data.data() + offset, record, p.layout.total);
  return Value::none();
}

VmResult<Value> calcsize(Machine& m, const BoundArgs& a) {
  const Parsed& p = *VESK_TRY(parse(m.heap, *a.slots[0]));
  return data_modules::uint_value(m.heap, p.layout.total);
}

std::optional<Value> module_attr(Machine& m, std::string_view name) {
  if (name != "error") return std::nullopt;
  return intern_builtin_object(m, BuiltinId::exc(*builtin_exception_index("struct.error")));
}

constexpr NativeEntry kEntries[] = {
    {"pack(format, /, *v)", &pack},
    {"unpack(format, buffer, /)", &unpack},
    {"unpack_from(format, /, buffer, offset=0)", &unpack_from},
    {"pack_into(format, buffer, offset, /, *v)", &pack_into},
    {"calcsize(format, /)", &calcsize},
};

}  // namespace

NativeModuleRow row() { return {"struct", kEntries, &module_attr}; }

}  // namespace vorara_max::struct_module
