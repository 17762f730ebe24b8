// Argument conversions of the data modules and the process reference instant.
#include "vorara-max/modules/data_args.h"

#include <chrono>

#include "vorara-max/binding/signature.h"
#include "vorara-max/heap.h"
#include "vorara-max/objects.h"
#include "vorara-max/type_name.h"
#include "vesk-pal/text.h"

namespace vorara_max {

// Small ints and bools convert directly, so True gives 1. A big int object passes only when its
// value fits 64 bits, otherwise the call fails with OverflowError. Any other object is a
// TypeError, and `label` serves only the error texts.
VmResult<int64_t> arg_to_i64(const Heap& heap, Value v, std::string_view label) {
  if (v.is_small_int()) return v.as_small_int();
  if (v.is_bool()) return int64_t{v.as_bool()};
  if (const BigIntObject* b = heap_get<BigIntObject>(heap, v)) {
    if (std::optional<int64_t> i = bigint_to_i64(b->value)) return *i;
    return vesk_pal::fail(PyErr{vesk_pal::cat(label, " 太大"), "OverflowError"});
  }
  return vesk_pal::fail(PyErr{vesk_pal::cat("'", type_name(heap, v),
                                            "' object cannot be interpreted as an integer（",
                                            label, "）"),
                              "TypeError"});
}

// Without a signature the function name is left empty, so the label starts at the parentheses.
std::string arg_label(const BoundArgs& args, std::string_view name) {
  return vesk_pal::cat(args.signature ? std::string_view(args.signature->name) : "", "() 的参数 ",
                       name);
}

// An explicit None counts as not passed; the label is built only when a value has to be converted.
VmResult<double> arg_f64_or_default(const BoundArgs& args, const Heap& heap,
                                    std::string_view name, double fallback) {
  const std::optional<Value> v = bound_args_get(args, name);
  if (!v || v->is_none()) return fallback;
  return arg_to_f64(heap, *v, arg_label(args, name));
}

namespace {

// A function-local static: initialised exactly once, under the language's own guard.
std::chrono::steady_clock::time_point reference_instant() {
  static const std::chrono::steady_clock::time_point instant = std::chrono::steady_clock::now();
  return instant;
}

}  // namespace

int64_t process_reference_nanos() {
  // The start must be read before the clock: the first call sets it here, and in the reverse order
  // that call would find `now` no later than `start`.
  const auto start = reference_instant();
  const auto now = std::chrono::steady_clock::now();
  if (now <= start) return 0;
  return std::chrono::duration_cast<std::chrono::nanoseconds>(now - start).count();
}

double process_reference_seconds() {
  const int64_t n = process_reference_nanos();
  // Whole seconds and remainder are converted apart, as each is small enough for a double to hold
  // exactly: 2500000000 gives 2 + 0.5 = 2.5.
  return static_cast<double>(n / 1000000000) + static_cast<double>(n % 1000000000) / 1e9;
}

}  // namespace vorara_max
