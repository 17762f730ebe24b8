// json.dumps and json.loads: their arguments, then the codec. The dispatcher has checked the
// keyword names already.
#include <string>

#include "modules/json_codec.h"
#include "modules/json_entries.h"
#include "modules/module_support.h"
#include "vorara-max/heap.h"
#include "vorara-max/machine.h"
#include "vorara-max/ops/text.h"
#include "vorara-max/truth.h"
#include "vorara-max/type_name.h"

namespace vorara_max {
namespace {

PyErr type_error(std::string message) {
  return pyerr_new("TypeError", std::move(message));
}

// The text of a str argument (a builtin str subclass by the text it wraps), borrowed from the
// heap, or the text of a pathlib path, kept in `owned`.
VmResult<std::string_view> text_arg(const Heap& heap, Value v, std::string_view label,
                                    std::string& owned) {
  if (const auto* s = heap_get<StrObject>(heap, unwrap_vp_value(heap, v))) return std::string_view(s->text);
  if (std::optional<std::string> path = path_object_text(heap, v)) {
    owned = std::move(*path);
    return std::string_view(owned);
  }
  return vesk_pal::fail(
      type_error(std::string(label) + "：expected str, not " + std::string(type_name(heap, v))));
}

// indent: a count of spaces (bools count as 0 and 1) from 0 to 2**64-1, otherwise a text.
VmResult<std::string> indent_text(const Heap& heap, Value v) {
  if (std::optional<BigInt> n = value_to_bigint(heap, v); n && n->sign() != BigIntSign::Minus) {
    if (mpz_cmp_ui(n->raw(), kJsonMaxTextBytes) > 0) {
      if (mpz_sizeinbase(n->raw(), 2) <= 64)
        return vesk_pal::fail(pyerr_new("MemoryError", "字符串太长"));
    } else {
      return std::string(mpz_get_ui(n->raw()), ' ');
    }
  }
  std::string owned;
  const std::string_view text = VESK_TRY(text_arg(heap, v, "indent", owned));
  if (text.size() > kJsonMaxTextBytes) return vesk_pal::fail(pyerr_new("MemoryError", "字符串太长"));
  return std::string(text);
}

}  // namespace

VmResult<Value> json_dumps_entry(Machine& m, std::span<const Value> args,
                                 std::span<const KeywordArg> kwargs) {
  if (std::optional<PyErr> e = check_arity("json.dumps", args.size(), 1, 1))
    return vesk_pal::fail(std::move(*e));
  Heap& heap = m.heap;
  JsonEncodeOptions options;
  for (const KeywordArg& k : kwargs) {
    if (k.name == "ensure_ascii") {
      options.ensure_ascii = value_truth_builtin(heap, k.value);
    } else if (k.name == "sort_keys") {
      options.sort_keys = value_truth_builtin(heap, k.value);
    } else if (k.name == "indent") {
      if (k.value.is_none())
        options.indent.reset();
      else
        options.indent = VESK_TRY(indent_text(heap, k.value));
    } else if (k.name == "default") {
      if (k.value.is_none())
        options.default_fn.reset();
      else
        options.default_fn = k.value;
    }
  }
  std::string text = VESK_TRY(json_encode_text(m, args[0], options));
  return heap_new_str(heap, std::move(text));
}

VmResult<Value> json_loads_entry(Machine& m, std::span<const Value> args,
                                 std::span<const KeywordArg>) {
  if (std::optional<PyErr> e = check_arity("json.loads", args.size(), 1, 1))
    return vesk_pal::fail(std::move(*e));
  // The argument is alive for the whole call and heap payloads never move, so the decoder
  // reads the str's own bytes.
  std::string owned;
  const std::string_view text = VESK_TRY(text_arg(m.heap, args[0], "json.loads", owned));
  return json_decode_text(m, text);
}

}  // namespace vorara_max
