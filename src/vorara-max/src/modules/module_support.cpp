// The helpers every builtin module function shares: arity, number and path arguments, keywords.
#include "modules/module_support.h"

#include "vesk-pal/text.h"
#include "vorara-max/heap.h"
#include "vorara-max/ops/num.h"
#include "vorara-max/type_name.h"

namespace vorara_max {

std::optional<PyErr> check_arity(std::string_view q, size_t n, size_t minimum, size_t maximum) {
  if (n >= minimum && n <= maximum) return std::nullopt;
  return pyerr_new("TypeError", vesk_pal::cat(q, "() 的参数个数不对（", n, " 个）"));
}

VmResult<double> math_arg_to_f64(const Heap& heap, Value v, std::string_view q) {
  if (v.is_float()) return v.as_double();
  if (v.is_small_int()) return static_cast<double>(v.as_small_int());
  if (v.is_bool()) return v.as_bool() ? 1.0 : 0.0;
  if (const BigIntObject* b = heap_get<BigIntObject>(heap, v)) return bigint_to_f64(b->value);
  return vesk_pal::fail(pyerr_new(
      "TypeError", vesk_pal::cat(q, "：must be real number, not ", type_name(heap, v))));
}

VmResult<Value> math_result(bool domain_ok, double x) {
  if (!domain_ok) return vesk_pal::fail(pyerr_new("ValueError", "math domain error"));
  return Value::from_double(x);
}

VmResult<std::string> arg_to_path_text(const Heap& heap, Value v, std::string_view label) {
  if (const StrObject* s = heap_get<StrObject>(heap, v)) return s->text;
  if (std::optional<std::string> p = path_object_text(heap, v)) return std::move(*p);
  return vesk_pal::fail(pyerr_new(
      "TypeError", vesk_pal::cat(label, "：expected str, not ", type_name(heap, v))));
}

const KeywordArg* kwarg_find(std::span<const KeywordArg> kwargs, std::string_view name) {
  for (const KeywordArg& k : kwargs)
    if (k.name == name) return &k;
  return nullptr;
}

}  // namespace vorara_max
