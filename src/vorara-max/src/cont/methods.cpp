// call_builtin_method: routing by the receiver's kind, the int, float and tuple methods, and
// the arity rule.
#include "vorara-max/cont/methods.h"

#include <algorithm>
#include <cmath>

#include "cont/methods_internal.h"
#include "vorara-max/bytes/bytes.h"
#include "vorara-max/cont/index.h"
#include "vorara-max/cont/str_methods.h"
#include "vorara-max/dict.h"
#include "vorara-max/machine.h"
#include "vorara-max/ops/collect.h"
#include "vorara-max/ops/compare.h"
#include "vorara-max/ops/text.h"
#include "vorara-max/truth.h"
#include "vorara-max/type_name.h"

namespace vorara_max {
namespace {

// Routes a method call on a builtin value to the code for the receiver's kind, and carries out the
// int, float and tuple methods itself. call_builtin_method unwraps the receiver, tests for small
// ints and floats, then switches on the heap kind. Its result has two layers: an empty optional
// leaves the call to the caller, while a filled one holds the method's value or its Python error.
// Argument checks run before the work, and keywords are refused centrally for the list, tuple and
// dict methods that take none.
constexpr uint64_t kMaxToBytes = uint64_t{1} << 28;

PyErr no_attribute(const Heap& heap, Value receiver, std::string_view name) {
  return PyErr{vesk_pal::cat("'", type_name(heap, receiver), "' object has no attribute '", name, "'"),
               "AttributeError"};
}

// --- int ---------------------------------------------------------------------------------

// The arguments of to_bytes(length=1, byteorder=None, *, signed=False).
struct ToBytesArgs {
  // An empty optional means "not given", which separates defaults from passed values and exposes
  // duplicates.
  std::optional<Value> length, byteorder, is_signed;
};

// Positional arguments fill length and byteorder first, then keywords fill what is left; `signed`
// can be given by keyword only.
VmResult<ToBytesArgs> bind_to_bytes(std::span<const Value> args, std::span<const ValueKeyword> kwargs) {
  if (args.size() > 2)
    return vesk_pal::fail(PyErr{vesk_pal::cat("to_bytes() takes at most 2 positional arguments (", args.size(),
                                              " given)"),
                                "TypeError"});
  ToBytesArgs out;
  if (args.size() > 0) out.length = args[0];
  if (args.size() > 1) out.byteorder = args[1];
  for (const ValueKeyword& kw : kwargs) {
    std::optional<Value>* slot = kw.name == "length"      ? &out.length
                                 : kw.name == "byteorder" ? &out.byteorder
                                 : kw.name == "signed"    ? &out.is_signed
                                                          : nullptr;
    if (!slot) return vesk_pal::fail(unexpected_keyword("to_bytes", kw.name));
    // Catches a slot that is already filled, as in to_bytes(2, length=3).
    if (*slot)
      return vesk_pal::fail(PyErr{vesk_pal::cat("to_bytes() got multiple values for argument '", kw.name, "'"),
                                  "TypeError"});
    *slot = kw.value;
  }
  return out;
}

// Builds the shortest big-endian form of the value, checks that it fits, pads it to `length` and
// turns it round for little-endian.
VmResult<Value> int_to_bytes(Heap& heap, const BigInt& value, std::span<const Value> args,
                             std::span<const ValueKeyword> kwargs) {
  ToBytesArgs a = VESK_TRY(bind_to_bytes(args, kwargs));
  int64_t length = 1;
  if (a.length) {
    IndexValue iv = index_to_i64(heap, *a.length);
    if (iv.kind == IndexValue::Kind::NotIndex)
      return vesk_pal::fail(PyErr{vesk_pal::cat("'", type_name(heap, *a.length),
                                                "' object cannot be interpreted as an integer"),
                                  "TypeError"});
    if (iv.kind == IndexValue::Kind::OutOfRange)
      return vesk_pal::fail(PyErr{"Python int too large to convert to C ssize_t", "OverflowError"});
    if (iv.value < 0) return vesk_pal::fail(PyErr{"length argument must be non-negative", "ValueError"});
    length = iv.value;
  }
  bool little = false;
  if (a.byteorder) {
    const auto* s = heap_get<StrObject>(heap, *a.byteorder);
    if (!s)
      return vesk_pal::fail(PyErr{vesk_pal::cat("to_bytes() argument 'byteorder' must be str, not ",
                                                type_name(heap, *a.byteorder)),
                                  "TypeError"});
    if (s->text != "big" && s->text != "little")
      return vesk_pal::fail(PyErr{"byteorder must be either 'little' or 'big'", "ValueError"});
    little = s->text == "little";
  }
  const bool is_signed = a.is_signed && value_truth_builtin(heap, *a.is_signed);
  const bool negative = value.sign() == BigIntSign::Minus;
  if (negative && !is_signed)
    return vesk_pal::fail(PyErr{"can't convert negative int to unsigned", "OverflowError"});
  // The minimal bytes, most significant first: the magnitude, or for a negative value the
  // complement of -value - 1 with room for the sign bit.
  BigInt m = value;
  // -129 gives 128, or 80 in hex. The sign step below makes it 00 80, and inverting the bits gives
  // FF 7F, its two's complement.
  if (negative) {
    mpz_neg(m.raw(), m.raw());
    mpz_sub_ui(m.raw(), m.raw(), 1);
  }
  // The bit count is rounded up to whole bytes: 256 has 9 bits and gets 2 bytes.
  std::vector<uint8_t> bytes((mpz_sizeinbase(m.raw(), 2) + 7) / 8);
  if (!m.is_zero()) {
    size_t written = 0;
    // The arguments ask for the most significant byte first, in one-byte words with no unused
    // bits.
    mpz_export(bytes.data(), &written, 1, 1, 1, 0, m.raw());
    bytes.resize(written);
  } else {
    // GMP counts one digit even for zero, so the buffer has a byte here. Dropping it lets zero fit
    // a length of 0.
    bytes.clear();
  }
  // A signed value needs its top bit free for the sign. Signed 128 becomes 00 80 and needs two
  // bytes, while 127 needs one. For -1 the magnitude is 0 and there are no bytes yet, so one is
  // added and later inverted to FF.
  if (is_signed && (negative || !bytes.empty()) && (bytes.empty() || (bytes[0] & 0x80)))
    bytes.insert(bytes.begin(), 0);
  if (negative)
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(~b);
  // Must follow the sign byte, which counts towards the size, and come before the subtraction
  // below, which would otherwise wrap.
  if (bytes.size() > static_cast<uint64_t>(length))
    return vesk_pal::fail(PyErr{"int too big to convert", "OverflowError"});
  // Refuses a huge length before any memory is requested for it.
  if (static_cast<uint64_t>(length) > kMaxToBytes) return vesk_pal::fail(PyErr{"", "MemoryError"});
  // Padding goes before the most significant byte and repeats the sign: -129 in 4 bytes is FF FF
  // FF 7F.
  std::vector<uint8_t> out(static_cast<size_t>(length) - bytes.size(), negative ? 0xFF : 0x00);
  out.insert(out.end(), bytes.begin(), bytes.end());
  // Reversing after the padding puts the padding at the end, where the high bytes of a
  // little-endian number belong.
  if (little) std::reverse(out.begin(), out.end());
  return heap_alloc(heap, BytesObject{std::move(out)});
}

// The receiver must be an int, small or big, because the conversion result is used unchecked.
VmResult<Value> int_method(Heap& heap, Value receiver, std::string_view name, std::span<const Value> args,
                           std::span<const ValueKeyword> kwargs) {
  BigInt value = *value_to_bigint(heap, receiver);
  if (name == "bit_length") {
    if (!kwargs.empty()) return vesk_pal::fail(unexpected_keyword(name, kwargs[0].name));
    if (!args.empty())
      return vesk_pal::fail(PyErr{vesk_pal::cat("bit_length() takes no arguments (", args.size(), " given)"),
                                  "TypeError"});
    // GMP measures the magnitude, so -5 gives 3 just as 5 does. Zero is handled apart, since GMP
    // would give 1 for it.
    return Value::small_int(value.is_zero() ? 0 : static_cast<int64_t>(mpz_sizeinbase(value.raw(), 2)));
  }
  if (name == "to_bytes") return int_to_bytes(heap, value, args, kwargs);
  return vesk_pal::fail(no_attribute(heap, receiver, name));
}

// --- float -------------------------------------------------------------------------------

VmResult<Value> float_method(Heap& heap, double x, std::string_view name, std::span<const Value> args) {
  // Runs before the name is looked at, as none of the float methods here takes an argument.
  if (!args.empty())
    return vesk_pal::fail(PyErr{vesk_pal::cat("float.", name, "() takes no arguments (", args.size(), " given)"),
                                "TypeError"});
  // The finite test is needed because infinity equals its own floor.
  if (name == "is_integer") return Value::from_bool(std::isfinite(x) && std::floor(x) == x);
  if (name == "as_integer_ratio") {
    if (std::isnan(x)) return vesk_pal::fail(PyErr{"cannot convert NaN to integer ratio", "ValueError"});
    if (std::isinf(x)) return vesk_pal::fail(PyErr{"cannot convert Infinity to integer ratio", "OverflowError"});
    // x = mantissa * 2^exponent with an integral 53-bit mantissa, then reduced.
    int exponent = 0;
    // frexp gives a fraction of at least 0.5 and below 1 in magnitude, or zero; scaling it by 2^53
    // makes it whole without loss. For 0.75 the mantissa is 3 * 2^51 and the exponent ends at -53.
    double mantissa = std::ldexp(std::frexp(x, &exponent), 53);
    exponent -= 53;
    BigInt num = BigInt::from_double_trunc(mantissa);
    BigInt den(1);
    // The power of two goes to whichever side keeps both numbers whole. For 0.75 the denominator
    // becomes 2^53.
    if (exponent > 0) mpz_mul_2exp(num.raw(), num.raw(), static_cast<mp_bitcnt_t>(exponent));
    else mpz_mul_2exp(den.raw(), den.raw(), static_cast<mp_bitcnt_t>(-exponent));
    BigInt g;
    // For 0.75 the common divisor is 2^51, which leaves 3/4. The divisor is never negative, so the
    // sign stays with the numerator.
    mpz_gcd(g.raw(), num.raw(), den.raw());
    if (!g.is_zero()) {
      mpz_divexact(num.raw(), num.raw(), g.raw());
      mpz_divexact(den.raw(), den.raw(), g.raw());
    }
    if (num.is_zero()) den = BigInt(1);
    return heap_new_tuple(heap, {bigint_to_value(heap, std::move(num)), bigint_to_value(heap, std::move(den))});
  }
  return vesk_pal::fail(PyErr{vesk_pal::cat("'float' object has no attribute '", name, "'"), "AttributeError"});
}

// --- tuple -------------------------------------------------------------------------------

VmResult<Value> tuple_method(Heap& heap, Value tuple, std::string_view name, std::span<const Value> args) {
  // Both tuple methods take exactly one argument, so the count is checked once, before the name.
  VESK_TRY(check_method_arity(name, args.size(), 1, 1));
  const TupleItems& items = heap_get<TupleObject>(heap, tuple)->items;
  if (name == "count") {
    int64_t n = 0;
    for (Value x : items) n += value_eq(heap, x, args[0]);
    return Value::small_int(n);
  }
  if (name == "index") {
    for (size_t i = 0; i < items.size(); ++i)
      if (value_eq(heap, items[i], args[0])) return Value::small_int(static_cast<int64_t>(i));
    return vesk_pal::fail(PyErr{"tuple.index(x): x not in tuple", "ValueError"});
  }
  return vesk_pal::fail(no_attribute(heap, tuple, name));
}

}  // namespace

// The bounds are inclusive. pop with 2 arguments gives "pop() takes 0 to 1 argument (2 given)";
// the plural follows the upper bound.
VmResult<void> check_method_arity(std::string_view name, size_t given, size_t min, size_t max) {
  if (given >= min && given <= max) return {};
  std::string expected = min == max ? std::to_string(min) : vesk_pal::cat(min, " to ", max);
  return vesk_pal::fail(PyErr{vesk_pal::cat(name, "() takes ", expected, " argument", max == 1 ? "" : "s", " (",
                                            given, " given)"),
                              "TypeError"});
}

VmResult<Value> set_from_iterable(Heap& heap, Value iterable) {
  std::vector<Value> items = VESK_TRY(collect_iterable(heap, iterable));
  VmResult<Value> made = set_from_values(heap, items);
  // The collected references are dropped whether or not the set was made, so a failure does not
  // leak them.
  release_values(heap, items);
  return made;
}

std::optional<VmResult<Value>> call_builtin_method(Machine& m, const ScriptCalls& calls, Value receiver,
                                                   std::string_view name, std::span<const Value> args,
                                                   std::span<const ValueKeyword> kwargs) {
  Heap& heap = m.heap;
  // From here on `r` is used in place of `receiver`, so that a wrapped value behaves like the one
  // inside.
  Value r = unwrap_vp_value(heap, receiver);
  if (r.is_small_int()) return int_method(heap, r, name, args, kwargs);
  if (r.is_float()) return float_method(heap, r.as_double(), name, args);
  // Gives nullopt when there are no keywords; otherwise the finished error, naming the first one,
  // ready to be returned.
  auto refuse_keywords = [&]() -> std::optional<VmResult<Value>> {
    if (kwargs.empty()) return std::nullopt;
    return VmResult<Value>(vesk_pal::fail(unexpected_keyword(name, kwargs[0].name)));
  };
  switch (heap_kind(heap, r)) {
    case HeapKind::Str:
      return call_str_method(m, r, name, args, kwargs);
    case HeapKind::Bytes:
    case HeapKind::ByteArray:
      return call_bytes_method(m, r, heap_kind(heap, r) == HeapKind::ByteArray, name, args,
                               kwargs);
    case HeapKind::HostObject:
      // Neither a value nor an error: the caller has to make the call on a host object itself.
      return std::nullopt;
    case HeapKind::BigInt:
      return int_method(heap, r, name, args, kwargs);
    case HeapKind::Set:
      return set_method(m, r, name, args, kwargs);
    case HeapKind::List:
      // sort is the one list method with keywords. The others must be stopped here, since
      // list_method would not notice them.
      if (name != "sort")
        if (auto refused = refuse_keywords()) return refused;
      return list_method(m, calls, r, name, args, kwargs);
    case HeapKind::Tuple:
      if (auto refused = refuse_keywords()) return refused;
      return tuple_method(heap, r, name, args);
    case HeapKind::Dict:
      // Only update may receive keywords; for the other dict methods they are refused.
      if (name != "update")
        if (auto refused = refuse_keywords()) return refused;
      return dict_method(m, r, name, args, kwargs);
    default:
      // The error is wrapped in a filled optional, so the call counts as handled and the caller
      // does not try it elsewhere.
      return VmResult<Value>(vesk_pal::fail(no_attribute(heap, r, name)));
  }
}

}  // namespace vorara_max
