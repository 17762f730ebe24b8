// bytes() and bytearray() construction, and str.maketrans.
#include <array>

#include "vesk-pal/text.h"
#include "vorara-max/bytes/bytes.h"
#include "vorara-max/bytes/codecs.h"
#include "vorara-max/cont/index.h"
#include "vorara-max/dict.h"
#include "vorara-max/dict_table.h"
#include "vorara-max/machine.h"
#include "vorara-max/type_name.h"

namespace vorara_max {
namespace {

// Builds byte objects from Python call arguments and the translation dict for strings. One
// constructor serves both byte types, with a flag choosing the object kind and the name used in
// errors. It sorts the arguments into three slots, then lets the source pick the path: text is
// encoded, an integer gives a zero-filled buffer, a byte object is copied, and other values go
// through bytes_from_value. The table builder gathers key and value pairs, turns string keys into
// code points, and passes the pairs to dict_from_pairs.
PyErr type_error(std::string message) { return PyErr{std::move(message), "TypeError"}; }

// Takes the buffer by value and moves it into the new object, so a caller passing a temporary pays
// for no copy.
Value new_byte_object(Heap& heap, bool bytearray, std::vector<uint8_t> d) {
  return bytearray ? heap_alloc(heap, ByteArrayObject{std::move(d)}) : heap_alloc(heap, BytesObject{std::move(d)});
}

Value new_byte_string(Heap& heap, bool bytearray, std::string_view data) {
  return new_byte_object(heap, bytearray, std::vector<uint8_t>(data.begin(), data.end()));
}

// An absent value gives the fallback, while a present one must be a str. An explicit None
// therefore fails with a TypeError and does not select the default.
VmResult<std::string> text_argument_or_default(const Heap& heap, std::string_view function, std::optional<Value> v,
                                               std::string_view name, std::string_view fallback) {
  if (!v) return std::string(fallback);
  if (const auto* s = heap_get<StrObject>(heap, *v)) return s->text;
  return vesk_pal::fail(type_error(vesk_pal::cat(function, "() argument '", name, "' must be str, not ",
                                                 type_name(heap, *v))));
}

}  // namespace

VmResult<Value> bytes_construct(Heap& heap, bool bytearray, std::span<const Value> args,
                                std::span<const ValueKeyword> kwargs) {
  const std::string_view fn = bytearray ? "bytearray" : "bytes";
  // This must come before the copy loop below, because slot has room for exactly three values.
  if (args.size() > 3)
    return vesk_pal::fail(type_error(vesk_pal::cat(fn, "() takes at most 3 arguments (", args.size(), " given)")));
  std::array<std::optional<Value>, 3> slot;
  for (size_t i = 0; i < args.size(); ++i) slot[i] = args[i];
  for (const ValueKeyword& kw : kwargs) {
    size_t i = kw.name == "source" ? 0 : kw.name == "encoding" ? 1 : kw.name == "errors" ? 2 : 3;
    if (i == 3) return vesk_pal::fail(type_error(vesk_pal::cat(fn, "() got an unexpected keyword argument '", kw.name, "'")));
    // A filled slot means the value was already given. bytes("a", "utf-8", encoding="ascii") finds
    // slot 1 taken and reports position (2).
    if (slot[i])
      return vesk_pal::fail(type_error(
          vesk_pal::cat("argument for ", fn, "() given by name ('", kw.name, "') and position (", i + 1, ")")));
    slot[i] = kw.value;
  }
  const std::optional<Value>& source = slot[0];
  const bool coding = slot[1] || slot[2];
  if (!source) {
    if (coding) return vesk_pal::fail(type_error("encoding without a string argument"));
    return new_byte_string(heap, bytearray, "");
  }
  if (const auto* s = heap_get<StrObject>(heap, *source)) {
    // Giving errors alone does not imply an encoding: bytes("a", errors="strict") stops here.
    if (!slot[1]) return vesk_pal::fail(type_error("string argument without an encoding"));
    std::string encoding = VESK_TRY(text_argument_or_default(heap, fn, slot[1], "encoding", "utf-8"));
    std::string errors = VESK_TRY(text_argument_or_default(heap, fn, slot[2], "errors", "strict"));
    return new_byte_object(heap, bytearray, VESK_TRY(encode_to_bytes(s->text, encoding, errors)));
  }
  if (coding) return vesk_pal::fail(type_error("encoding without a string argument"));
  if (source->is_bool() || source->is_small_int() || heap_kind(heap, *source) == HeapKind::BigInt) {
    IndexValue iv = index_to_i64(heap, *source);
    // A negative integer is a ValueError even when it does not fit 64 bits, so the sign is tested
    // before the general out-of-range case, which is an OverflowError.
    if (iv.kind == IndexValue::Kind::OutOfRange && iv.negative)
      return vesk_pal::fail(PyErr{"negative count", "ValueError"});
    if (iv.kind != IndexValue::Kind::Index)
      return vesk_pal::fail(PyErr{"cannot fit 'int' into an index-sized integer", "OverflowError"});
    if (iv.value < 0) return vesk_pal::fail(PyErr{"negative count", "ValueError"});
    // Negative counts have already returned, so the cast cannot turn one into a huge size. The
    // limit holds for bytes as well as bytearray.
    if (static_cast<uint64_t>(iv.value) > kMaxByteArray) return vesk_pal::fail(PyErr{"", "MemoryError"});
    // The vector constructor zero-fills, so bytes(3) holds three zero bytes.
    return new_byte_object(heap, bytearray, std::vector<uint8_t>(static_cast<size_t>(iv.value)));
  }
  // A bytes-like source is copied straight into the new object's buffer.
  const std::vector<uint8_t>* same = nullptr;
  if (const auto* b = heap_get<BytesObject>(heap, *source)) same = &b->data;
  else if (const auto* b2 = heap_get<ByteArrayObject>(heap, *source)) same = &b2->data;
  // The by-value parameter copies the buffer before heap_alloc runs, so the pointer into the
  // source is not used after an allocation.
  if (same) return new_byte_object(heap, bytearray, *same);
  std::optional<std::string> data = VESK_TRY(bytes_from_value(heap, *source, bytearray ? "byte" : "bytes"));
  if (!data)
    return vesk_pal::fail(
        type_error(vesk_pal::cat("cannot convert '", type_name(heap, *source), "' object to ", fn)));
  return new_byte_string(heap, bytearray, *data);
}

VmResult<Value> maketrans(Machine& m, std::span<const Value> args) {
  Heap& heap = m.heap;
  std::vector<std::pair<Value, Value>> pairs;
  std::vector<Value> made;  // the big keys made here, released at the end
  if (args.size() == 1) {
    const auto* d = heap_get<DictObject>(heap, args[0]);
    if (!d) return vesk_pal::fail(type_error("if you give only one argument to maketrans it must be a dict"));
    // Copied first: making a big key allocates, which may move the table.
    std::vector<std::pair<Value, Value>> entries;
    for (const auto& e : d->table.entries()) entries.emplace_back(e.key, e.value);
    for (const auto& [entry_key, entry_value] : entries) {
      IndexValue iv = index_to_i64(heap, entry_key);
      int64_t key;
      if (iv.kind == IndexValue::Kind::Index) {
        key = iv.value;
      } else if (const auto* s = heap_get<StrObject>(heap, entry_key); s && vesk_pal::utf8_length(s->text) == 1) {
        // A one-character string key is stored as its code point, so "A" gives 65.
        size_t p = 0;
        key = vesk_pal::utf8_next(s->text, p);
      } else {
        // An early return skips the cleanup at the end, so the big keys made for earlier entries
        // are released here.
        for (Value v : made) value_decref(heap, v);
        return vesk_pal::fail(PyErr{"string keys in translate table must be of length 1", "ValueError"});
      }
      if (!Value::fits_small_int(key)) {
        Value big = bigint_to_value(heap, BigInt(key));
        made.push_back(big);
        pairs.emplace_back(big, entry_value);
      } else {
        pairs.emplace_back(Value::small_int(key), entry_value);
      }
    }
  } else if (args.size() != 2 && args.size() != 3)
    return vesk_pal::fail(type_error(vesk_pal::cat("maketrans() takes 1 to 3 arguments (", args.size(), " given)")));
  else {
    const auto* from = heap_get<StrObject>(heap, args[0]);
    const auto* to = heap_get<StrObject>(heap, args[1]);
    if (!from || !to) return vesk_pal::fail(type_error("maketrans() argument must be str"));
    // Lengths are compared in characters, not bytes, because the loop below is bounded by the
    // first string only. With "ab" and "éx", p goes 0, 1, 2 while q goes 0, 2, 3, giving the pairs
    // 97 to 233 and 98 to 120.
    if (vesk_pal::utf8_length(from->text) != vesk_pal::utf8_length(to->text))
      return vesk_pal::fail(PyErr{"the first two maketrans arguments must have equal length", "ValueError"});
    for (size_t p = 0, q = 0; p < from->text.size();) {
      char32_t a = vesk_pal::utf8_next(from->text, p);
      char32_t b = vesk_pal::utf8_next(to->text, q);
      pairs.emplace_back(Value::small_int(a), Value::small_int(b));
    }
    if (args.size() == 3) {
      const auto* del = heap_get<StrObject>(heap, args[2]);
      if (!del) return vesk_pal::fail(type_error("maketrans() argument 3 must be str"));
      // A None value marks a character for deletion. These pairs follow the mappings, so
      // dict_from_pairs meets them last when a character appears in both.
      for (size_t p = 0; p < del->text.size();)
        pairs.emplace_back(Value::small_int(vesk_pal::utf8_next(del->text, p)), Value::none());
    }
  }
  VmResult<Value> out = dict_from_pairs(heap, pairs);
  // The big keys must stay alive until the dict is built, and are released whether or not that
  // succeeded.
  for (Value v : made) value_decref(heap, v);
  return out;
}

}  // namespace vorara_max
