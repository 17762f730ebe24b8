// The bodies of print, str, repr and format on builtin texts, and calling a builtin exception
// class. The special-method texts of user classes are offered before these run.
#include "machine/builtins_internal.h"
#include "vesk-pal/text.h"
#include "vorara-max/format/format_spec.h"
#include "vorara-max/machine.h"
#include "vorara-max/machine/run.h"
#include "vorara-max/ops/text.h"

namespace vorara_max {

VmResult<Value> builtin_print(Machine& m, Args args, Kwargs kwargs) {
  std::string sep = " ";
  std::string end = "\n";
  for (const ValueKeyword& kw : kwargs) {
    if (kw.name == "sep" && !kw.value.is_none()) sep = value_str(m.heap, kw.value);
    if (kw.name == "end" && !kw.value.is_none()) end = value_str(m.heap, kw.value);
    // Writing to a file object or a redirected stdout needs file objects and sys.
    if (kw.name == "file" && !kw.value.is_none())
      return vesk_pal::fail(builtin_not_built_yet(BuiltinId::of(Builtin::Print)));
  }
  std::string text;
  for (size_t i = 0; i < args.size(); ++i) {
    if (i) text += sep;
    text += value_str(m.heap, args[i]);
  }
  text += end;
  if (m.host) m.host->write_output(text);
  return Value::none();
}

VmResult<Value> builtin_str(Machine& m, Args args) {
  if (args.size() > 1) return vesk_pal::fail(arity_error("str", args.size(), 0, 1));
  if (args.empty()) return heap_new_str(m.heap, std::string());
  if (heap_kind(m.heap, args[0]) == HeapKind::Str) {
    incref(m.heap, args[0]);
    return args[0];
  }
  return heap_new_str(m.heap, value_str(m.heap, args[0]));
}

VmResult<Value> builtin_repr(Machine& m, Args args) {
  if (args.size() != 1)
    return vesk_pal::fail(pyerr_new("TypeError", "repr() takes exactly one argument"));
  return heap_new_str(m.heap, value_repr(m.heap, args[0]));
}

VmResult<Value> builtin_format(Machine& m, Args args) {
  if (args.empty() || args.size() > 2)
    return vesk_pal::fail(pyerr_new("TypeError", "format() 需要 1 到 2 个参数"));
  std::string_view spec;
  if (args.size() == 2)
    if (const StrObject* s = heap_get<StrObject>(m.heap, args[1])) spec = s->text;
  if (spec.empty() && heap_kind(m.heap, args[0]) == HeapKind::Str) {
    incref(m.heap, args[0]);
    return args[0];
  }
  VmResult<std::string> text = format_value(m.heap, args[0], spec);
  if (!text) return vesk_pal::fail(std::move(text.error()));
  return heap_new_str(m.heap, std::move(*text));
}

VmResult<Value> builtin_exception_new(Machine& m, uint8_t index, Args args) {
  for (Value a : args) incref(m.heap, a);
  return new_builtin_exception(m, index, std::vector<Value>(args.begin(), args.end()));
}

}  // namespace vorara_max
