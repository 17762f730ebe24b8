// unary_op: negation, plus, inversion and not on builtin values.
#include "vesk-pal/text.h"
#include "vorara-max/ops/unary.h"

#include "vorara-max/ops/text.h"
#include "vorara-max/truth.h"
#include "vorara-max/type_name.h"

namespace vorara_max {

// Applies a unary operator chosen by code: 0 negates, 1 is plus, 2 inverts and 3 is logical not.
// Logical not is settled first, on the value as given; the others work on the unwrapped value,
// trying small integers and bools, then big integers, then floats. Whatever no branch answers
// falls through to one TypeError at the end.
VmResult<Value> unary_op(Heap& heap, int code, Value v) {
  if (code == 3) return Value::from_bool(!value_truth_builtin(heap, v));
  v = unwrap_vp_value(heap, v);
  if (v.is_small_int() || v.is_bool()) {
    // A bool counts as 0 or 1, so -True is -1 and ~True is -2.
    int64_t x = v.is_bool() ? int64_t{v.as_bool()} : v.as_small_int();
    int64_t r = code == 0 ? -x : code == 1 ? x : ~x;
    // Negating or inverting can leave the small-integer range, in which case the result becomes a
    // big integer.
    if (code <= 2) return Value::fits_small_int(r) ? Value::small_int(r) : bigint_to_value(heap, BigInt(r));
  } else if (auto n = value_to_bigint(heap, v); n && code <= 2) {
    BigInt r;
    if (code == 0) mpz_neg(r.raw(), n->raw());
    if (code == 1) r = std::move(*n);
    if (code == 2) mpz_com(r.raw(), n->raw());  // -(x + 1)
    return bigint_to_value(heap, std::move(r));
  } else if (v.is_float()) {
    // Floats have no inversion, so ~1.5 falls through to the error.
    if (code == 0) return Value::from_double(-v.as_double());
    if (code == 1) return v;
  }
  static constexpr std::string_view kSymbols[] = {"-", "+", "~"};
  // The symbol table covers codes 0 to 2; the range check keeps other codes from indexing outside
  // it.
  std::string_view symbol = code >= 0 && code < 3 ? kSymbols[code] : std::string_view("?");
  return vesk_pal::fail(PyErr{vesk_pal::cat("bad operand type for unary ", symbol, ": '",
                                            type_name(heap, v), "'"),
                              "TypeError"});
}

}  // namespace vorara_max
