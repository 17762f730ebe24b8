// The bodies of the numeric and conversion builtins (int, float, bool, abs, round, divmod,
// pow, chr, ord, hex, bin, oct, id, bytes.fromhex, int.from_bytes) and their special-method
// fallbacks for instances of user classes.
#include <bit>
#include <cmath>
#include <cstdlib>

#include "machine/builtins_internal.h"
#include "vesk-pal/text.h"
#include "vorara-max/binding/signature.h"
#include "vorara-max/cont/index.h"
#include "vorara-max/format/conversions.h"
#include "vorara-max/machine.h"
#include "vorara-max/ops/binary.h"
#include "vorara-max/ops/num.h"
#include "vorara-max/truth.h"
#include "vorara-max/type_name.h"

namespace vorara_max {
namespace {

VmResult<Value> fail_type(std::string message) {
  return vesk_pal::fail(pyerr_new("TypeError", std::move(message)));
}

// A bool counts as an integer here, so True passes alongside inline small ints and heap BigInts.
// Three-argument pow relies on this test before it unwraps its operands with value_to_bigint.
bool is_int(Value v, const Heap& heap) {
  return v.is_bool() || v.is_small_int() || heap_kind(heap, v) == HeapKind::BigInt;
}

// Results that may leave the inline range go through here: a value that fits stays inside the
// Value word, and a larger one such as 2^47 becomes a heap BigInt.
VmResult<Value> small_or_big(Heap& heap, int64_t n) {
  if (Value::fits_small_int(n)) return Value::small_int(n);
  return bigint_to_value(heap, BigInt(n));
}

// A method of the argument's class called with `extra`; absent when it has none.
std::optional<VmResult<Value>> try_method(Machine& m, const BuiltinCallServices& s, Value self,
                                          std::string_view name, std::span<const Value> extra) {
  // Two levels of result matter to callers: an empty optional means there was no method to call,
  // while a filled one may still hold the error that the method raised.
  return s.special(m, self, name, extra);
}

// Decodes UTF-8 so that callers count and index characters instead of bytes; "é" is two bytes but
// one entry. The loop header has no increment because utf8_next moves pos past the character it
// reads.
std::u32string code_points(std::string_view text) {
  std::u32string out;
  for (size_t pos = 0; pos < text.size();) out.push_back(vesk_pal::utf8_next(text, pos));
  return out;
}

}  // namespace

VmResult<Value> builtin_int(Machine& m, Args args) {
  if (args.size() == 2) return int_from_text_with_base(m.heap, args[0], args[1]);
  if (args.size() > 1) return vesk_pal::fail(arity_error("int", args.size(), 0, 1));
  if (args.empty()) return Value::small_int(0);
  // A small int is already its own result and lives wholly in the Value word, so it skips the
  // general conversion. A bool is a separate kind of value and goes on to int_from_value.
  if (args[0].is_small_int()) return args[0];
  return int_from_value(m.heap, args[0]);
}

VmResult<Value> builtin_float(Machine& m, Args args) {
  if (args.size() > 1) return vesk_pal::fail(arity_error("float", args.size(), 0, 1));
  if (args.empty()) return Value::from_double(0.0);
  return float_from_value(m.heap, args[0]);
}

VmResult<Value> builtin_bool(Machine& m, Args args) {
  if (args.size() > 1) return vesk_pal::fail(arity_error("bool", args.size(), 0, 1));
  // With no argument the left side is false and args[0] is not read, so bool() gives False.
  return Value::from_bool(!args.empty() && value_truth_builtin(m.heap, args[0]));
}

VmResult<Value> builtin_abs(Machine& m, Args args) {
  if (args.size() != 1) return vesk_pal::fail(arity_error("abs", args.size(), 1, 1));
  const Value x = args[0];
  // The magnitude can outgrow the inline range by one: abs(-2^47) is 2^47, which small_or_big
  // moves to the heap. std::abs itself cannot overflow, since small ints are far narrower than
  // int64_t.
  if (x.is_small_int()) return small_or_big(m.heap, std::abs(x.as_small_int()));
  if (x.is_bool()) return Value::small_int(x.as_bool() ? 1 : 0);
  // Clearing the top bit removes the sign of the double without arithmetic, so -2.5 becomes 2.5
  // and -0.0 becomes 0.0.
  if (x.is_float()) return Value::from_bits(x.bits & ~(uint64_t{1} << 63));
  if (const BigIntObject* b = heap_get<BigIntObject>(m.heap, x)) {
    // The magnitude goes into a fresh BigInt because the operand's heap object may be shared and
    // has to keep its value.
    BigInt n;
    mpz_abs(n.raw(), b->value.raw());
    return bigint_to_value(m.heap, std::move(n));
  }
  return fail_type(vesk_pal::cat("bad operand type for abs(): '", type_name(m.heap, x), "'"));
}

VmResult<Value> builtin_round(Machine& m, Args args) {
  if (args.empty() || args.size() > 2)
    return vesk_pal::fail(arity_error("round", args.size(), 1, 2));
  // An explicit None means the same as leaving the argument out. The false flag carries that,
  // since round(x, 0) also passes 0 but with the flag true.
  if (args.size() == 1 || args[1].is_none()) return round_number(m.heap, args[0], false, 0);
  // Two failures end in the same empty digits: a value that is no integer, and an integer too
  // large for int64_t.
  std::optional<BigInt> nd = value_to_bigint(m.heap, args[1]);
  std::optional<int64_t> digits = nd ? bigint_to_i64(*nd) : std::nullopt;
  if (!digits) return fail_type("round() 的第二个参数要是整数");
  return round_number(m.heap, args[0], true, *digits);
}

VmResult<Value> builtin_divmod(Machine& m, Args args) {
  if (args.size() != 2) return vesk_pal::fail(arity_error("divmod", args.size(), 2, 2));
  const Value a = args[0], b = args[1];
  // A zero divisor has to stay out of the C++ division below, where it would be undefined
  // behaviour, so that case falls through to binary_op.
  if (a.is_small_int() && b.is_small_int() && b.as_small_int() != 0) {
    // Small ints cannot overflow here except -2^47 // -1, which small_or_big carries.
    const int64_t x = a.as_small_int(), y = b.as_small_int();
    int64_t q = x / y, r = x % y;
    // C++ division truncates toward zero while Python floors, so a non-zero remainder whose sign
    // differs from the divisor's needs one step down. For -7 and 2, C++ gives q = -3, r = -1, and
    // the step makes them -4 and 1; q * y + r is still -7.
    if (r != 0 && ((r < 0) != (y < 0))) {
      --q;
      r += y;
    }
    VmResult<Value> qv = small_or_big(m.heap, q);
    // The remainder is smaller in magnitude than the divisor, so it always fits a small int and
    // needs no small_or_big.
    return heap_new_tuple(m.heap, {*qv, Value::small_int(r)});
  }
  VmResult<Value> q = binary_op(m.heap, static_cast<int>(BinaryCode::FloorDiv), a, b);
  if (!q) return q;
  VmResult<Value> r = binary_op(m.heap, static_cast<int>(BinaryCode::Mod), a, b);
  if (!r) {
    // No tuple holds the quotient yet, so its reference has to be dropped here or a heap quotient
    // would leak.
    value_decref(m.heap, *q);
    return r;
  }
  return heap_new_tuple(m.heap, {*q, *r});
}

VmResult<Value> builtin_pow(Machine& m, Args args) {
  if (args.size() < 2 || args.size() > 3)
    return vesk_pal::fail(arity_error("pow", args.size(), 2, 3));
  if (args.size() == 2) return binary_op(m.heap, static_cast<int>(BinaryCode::Pow), args[0], args[1]);
  const auto refused = [] {
    return fail_type("pow() 3rd argument 只支持非负整数指数与非零整数模");
  };
  // This check has to come before the three unwraps below, which dereference the optionals without
  // testing them.
  for (Value a : args)
    if (!is_int(a, m.heap)) return refused();
  const BigInt base = *value_to_bigint(m.heap, args[0]);
  const BigInt exp = *value_to_bigint(m.heap, args[1]);
  const BigInt mod = *value_to_bigint(m.heap, args[2]);
  // mpz_powm would need a modular inverse for a negative exponent and would divide by zero for a
  // zero modulus, so both are turned away before the call.
  if (exp.sign() == BigIntSign::Minus || mod.is_zero()) return refused();
  BigInt r;
  mpz_powm(r.raw(), base.raw(), exp.raw(), mod.raw());  // in 0 .. |mod| - 1
  // A Python result takes the sign of the modulus. For pow(2, 3, -5) GMP gives 3, and adding -5
  // gives -2. Zero is left alone, as adding the modulus would push it out of range.
  if (!r.is_zero() && mod.sign() == BigIntSign::Minus) mpz_add(r.raw(), r.raw(), mod.raw());
  return bigint_to_value(m.heap, std::move(r));
}

VmResult<Value> builtin_chr(Machine& m, Args args) {
  if (args.size() != 1) return vesk_pal::fail(arity_error("chr", args.size(), 1, 1));
  std::optional<BigInt> n = value_to_bigint(m.heap, args[0]);
  const std::optional<int64_t> cp = n ? bigint_to_i64(*n) : std::nullopt;
  // The empty case is tested first so that *cp is read only when it holds a value. Surrogates,
  // 0xD800 to 0xDFFF, are refused as well because UTF-8, the form the text is stored in, has no
  // encoding for them.
  if (!cp || *cp < 0 || *cp > 0x10FFFF || (*cp >= 0xD800 && *cp <= 0xDFFF))
    return vesk_pal::fail(pyerr_new("ValueError", "chr() arg not in range(0x110000)"));
  std::string text;
  vesk_pal::utf8_append(text, static_cast<char32_t>(*cp));
  return heap_new_str(m.heap, std::move(text));
}

VmResult<Value> builtin_ord(Machine& m, Args args) {
  if (args.size() != 1) return vesk_pal::fail(arity_error("ord", args.size(), 1, 1));
  const StrObject* s = heap_get<StrObject>(m.heap, args[0]);
  // Only texts have characters: bytes and bytearray are refused like every other value (their
  // items are already ints).
  if (!s)
    return fail_type(vesk_pal::cat("ord() expected string of length 1, but ",
                                   type_name(m.heap, args[0]), " found"));
  // Length is measured in code points, so a single character of several bytes is accepted.
  const std::u32string chars = code_points(s->text);
  if (chars.size() != 1)
    return fail_type(vesk_pal::cat("ord() expected a character, but string of length ",
                                   std::to_string(chars.size()), " found"));
  return Value::small_int(static_cast<int64_t>(chars[0]));
}

VmResult<Value> builtin_int_text(Machine& m, Builtin variant, Args args) {
  const std::string_view name = variant == Builtin::Hex ? "hex" : variant == Builtin::Bin ? "bin" : "oct";
  if (args.size() != 1) return vesk_pal::fail(arity_error(name, args.size(), 1, 1));
  std::optional<BigInt> n = value_to_bigint(m.heap, args[0]);
  if (!n)
    return fail_type(vesk_pal::cat("'", type_name(m.heap, args[0]),
                                   "' object cannot be interpreted as an integer"));
  const int base = variant == Builtin::Hex ? 16 : variant == Builtin::Bin ? 2 : 8;
  const bool negative = n->sign() == BigIntSign::Minus;
  // The sign is remembered and removed first so that it can go before the prefix: -255 becomes
  // "-0xff", not "0x-ff". Changing n in place is fine, as it is a local BigInt.
  mpz_abs(n->raw(), n->raw());
  // mpz_sizeinbase counts neither a sign nor the terminating NUL, so GMP asks for two extra bytes.
  // The resize below cuts the unused tail: 255 in base 16 gets a buffer of 4 and ends as the 2
  // characters "ff".
  std::string digits(mpz_sizeinbase(n->raw(), base) + 2, '\0');
  mpz_get_str(digits.data(), base, n->raw());
  digits.resize(std::char_traits<char>::length(digits.c_str()));
  const char* prefix = base == 16 ? "0x" : base == 2 ? "0b" : "0o";
  return heap_new_str(m.heap, vesk_pal::cat(negative ? "-" : "", prefix, digits));
}

VmResult<Value> builtin_id(Machine& m, Args args) {
  if (args.size() != 1)
    return fail_type(vesk_pal::cat("id() takes exactly one argument (", std::to_string(args.size()),
                                   " given)"));
  // The id comes from the value's own 64-bit word, so identical words give identical ids. With the
  // top bit cleared the number stays below 2^63 and is never negative; one above the small int
  // range is returned as a BigInt.
  const uint64_t word = args[0].bits & ~(uint64_t{1} << 63);
  if (word <= static_cast<uint64_t>(Value::kSmallIntMax))
    return Value::small_int(static_cast<int64_t>(word));
  return bigint_to_value(m.heap, BigInt::from_uint64(word));
}

// Both result types share this parser, and the bytearray flag matters only at the end, when the
// object is allocated. A wrong number of arguments is reported by the signature binding.
VmResult<Value> builtin_from_hex(Machine& m, bool bytearray, Args args, Kwargs kwargs) {
  static const Signature sig = parse_signature("fromhex(string, /)");
  VmResult<BoundArgs> bound = bind_native_args(sig, args, kwargs);
  if (!bound) return vesk_pal::fail(std::move(bound.error()));
  const Value arg = bound_args_get(*bound, "string").value_or(Value::none());
  const StrObject* s = heap_get<StrObject>(m.heap, arg);
  if (!s)
    return fail_type(vesk_pal::cat("fromhex() argument must be str, not ", type_name(m.heap, arg)));
  // Working on code points makes the positions in the error messages count characters, even after
  // non-ASCII text.
  const std::u32string chars = code_points(s->text);
  const auto space = [](char32_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
  };
  const auto digit = [](char32_t c) -> int {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
    return -1;
  };
  const auto bad_at = [](size_t i) {
    return vesk_pal::fail(pyerr_new(
        "ValueError", vesk_pal::cat("non-hexadecimal number found in fromhex() arg at position ",
                                    std::to_string(i))));
  };
  const auto odd = [] {
    return vesk_pal::fail(pyerr_new(
        "ValueError", "fromhex() arg must contain an even number of hexadecimal digits"));
  };
  std::vector<uint8_t> out;
  // Each round either skips one whitespace character or consumes a whole pair of digits. "1f 20"
  // gives the bytes 31 and 32.
  for (size_t i = 0; i < chars.size();) {
    if (space(chars[i])) {
      ++i;
      continue;
    }
    const int hi = digit(chars[i]);
    if (hi < 0) return bad_at(i);
    // Whitespace may separate pairs but not split one, so "1 f" is reported as an odd count, just
    // like a lone last digit. The bounds test comes first because it guards the read of chars[i +
    // 1].
    if (i + 1 >= chars.size() || space(chars[i + 1])) return odd();
    const int lo = digit(chars[i + 1]);
    if (lo < 0) return bad_at(i + 1);
    out.push_back(static_cast<uint8_t>(hi * 16 + lo));
    i += 2;
  }
  if (bytearray) return heap_alloc(m.heap, ByteArrayObject{std::move(out)});
  return heap_alloc(m.heap, BytesObject{std::move(out)});
}

VmResult<Value> builtin_int_from_bytes(Machine& m, Args args, Kwargs kwargs) {
  static const Signature sig = parse_signature("from_bytes(bytes, byteorder=None, *, signed=False)");
  VmResult<BoundArgs> bound = bind_native_args(sig, args, kwargs);
  if (!bound) return vesk_pal::fail(std::move(bound.error()));
  // Big-endian applies when the binding yields no byteorder.
  bool little = false;
  if (std::optional<Value> order = bound_args_get(*bound, "byteorder")) {
    const StrObject* s = heap_get<StrObject>(m.heap, *order);
    if (!s)
      return fail_type(vesk_pal::cat("from_bytes() argument 'byteorder' must be str, not ",
                                     type_name(m.heap, *order)));
    if (s->text != "big" && s->text != "little")
      return vesk_pal::fail(pyerr_new("ValueError", "byteorder must be either 'little' or 'big'"));
    little = s->text == "little";
  }
  const std::optional<Value> signed_arg = bound_args_get(*bound, "signed");
  const bool is_signed = signed_arg && value_truth_builtin(m.heap, *signed_arg);
  const Value source = *bound_args_get(*bound, "bytes");
  // There are three outcomes to tell apart: an error raised during conversion, an empty optional
  // for a value that cannot be read as bytes, and the bytes themselves.
  VmResult<std::optional<std::string>> data = bytes_from_value(m.heap, source, "byte");
  if (!data) return vesk_pal::fail(std::move(data.error()));
  if (!*data)
    return fail_type(
        vesk_pal::cat("cannot convert '", type_name(m.heap, source), "' object to bytes"));
  const std::string& bytes = **data;
  BigInt n;
  // Empty input leaves n at zero and has to skip this block, since front() and back() are
  // undefined on an empty string.
  if (!bytes.empty()) {
    mpz_import(n.raw(), bytes.size(), little ? -1 : 1, 1, 0, 0, bytes.data());
    // The sign bit sits in the most significant byte, which is the last one in little-endian order
    // and the first one in big-endian order.
    const unsigned char top = static_cast<unsigned char>(little ? bytes.back() : bytes.front());
    // The import reads the bytes as unsigned, so a set sign bit is corrected by subtracting 2^(8 *
    // length), as two's complement requires. The single byte 0xFE imports as 254, and 254 - 256
    // gives -2.
    if (is_signed && (top & 0x80)) {
      BigInt span;
      mpz_ui_pow_ui(span.raw(), 2, 8 * bytes.size());
      mpz_sub(n.raw(), n.raw(), span.raw());
    }
  }
  return bigint_to_value(m.heap, std::move(n));
}

// An empty result leaves the call to the plain builtin bodies. Wrong argument counts return empty
// too, as those bodies build the arity errors themselves.
std::optional<VmResult<Value>> numeric_special(Machine& m, Builtin variant, Args args,
                                               const BuiltinCallServices& s) {
  switch (variant) {
    case Builtin::Int:
      if (args.size() != 1) return std::nullopt;
      // The condition tests the optional, not the result inside it, so an error raised by __int__
      // is returned as it is and __index__ is not tried after it.
      if (auto r = try_method(m, s, args[0], "__int__", {})) return r;
      return try_method(m, s, args[0], "__index__", {});
    case Builtin::Float:
      if (args.size() != 1) return std::nullopt;
      if (auto r = try_method(m, s, args[0], "__float__", {})) return r;
      if (auto r = try_method(m, s, args[0], "__index__", {})) {
        // An error from __index__ is passed on before the unwrap; a successful result still has to
        // be turned from an integer into a float.
        if (!*r) return r;
        return index_result_to_float(m.heap, **r);
      }
      return std::nullopt;
    case Builtin::Bool: {
      if (args.size() != 1) return std::nullopt;
      // Unlike the other cases, a one-argument bool call is always answered here, with either a
      // truth value or an error.
      VmResult<bool> t = value_truth_special(m, s.special, args[0]);
      if (!t) return VmResult<Value>(vesk_pal::fail(std::move(t.error())));
      return VmResult<Value>(Value::from_bool(*t));
    }
    case Builtin::Abs:
      if (args.size() != 1) return std::nullopt;
      return try_method(m, s, args[0], "__abs__", {});
    case Builtin::Round:
      if (args.empty() || args.size() > 2) return std::nullopt;
      // For a one-argument call the subspan is empty, so __round__ is called without a digit
      // count.
      return try_method(m, s, args[0], "__round__", args.subspan(1));
    case Builtin::Divmod:
      if (args.size() != 2) return std::nullopt;
      if (auto r = try_method(m, s, args[0], "__divmod__", args.subspan(1))) return r;
      // In the reflected call the right operand is self and the left one is the argument, so the
      // method receives the operands in swapped roles.
      return try_method(m, s, args[1], "__rdivmod__", args.subspan(0, 1));
    case Builtin::Pow:
      if (args.size() == 2) {
        if (auto r = try_method(m, s, args[0], "__pow__", args.subspan(1))) return r;
        return try_method(m, s, args[1], "__rpow__", args.subspan(0, 1));
      }
      // With a modulus, only the base's __pow__ is tried, receiving exponent and modulus; there is
      // no reflected attempt.
      if (args.size() == 3) return try_method(m, s, args[0], "__pow__", args.subspan(1));
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

}  // namespace vorara_max
