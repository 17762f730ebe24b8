// The neighbour services with the machine's present answers: modules and generators are
// served here; what needs the call machinery, the container types or the file layer fails
// with the unknown-code text of the running instruction.
#include "machine/neighbours.h"

#include "machine/internal.h"
#include "vorara-max/machine/gen.h"
#include "vorara-max/machine/modules.h"
#include "vorara-max/truth.h"

namespace vorara_max {

PyErr not_offered_yet(const Machine& m) {
  const CodeLocation& at = m.location;
  if (at.module < m.code_objects.size()) {
    const CodeObject& code = *m.code_objects[at.module];
    if (at.function < code.functions.size() && code.functions[at.function].code) {
      const auto& decoded = code.functions[at.function].code->at;
      if (at.pc < decoded.size() && decoded[at.pc].length != 0 && decoded[at.pc].opcode == 255)
        return unknown_extended(
            static_cast<uint16_t>(decoded[at.pc].operand[0] | decoded[at.pc].operand[1] << 8));
    }
  }
  return pyerr_new("SystemError", "Dez 解释器还不支持这个操作");
}

std::optional<VmResult<Value>> call_special(Machine& m, Value v, std::string_view,
                                            std::span<const Value>) {
  if (!offers_special_methods(m.heap, v)) return std::nullopt;
  return VmResult<Value>(vesk_pal::fail(not_offered_yet(m)));
}

bool has_special(Machine&, Value, std::string_view) {
  return false;
}

std::optional<VmResult<Value>> call_class_hook(Machine& m, Value cls, std::string_view) {
  if (heap_kind(m.heap, cls) != HeapKind::Class) return std::nullopt;
  return VmResult<Value>(vesk_pal::fail(not_offered_yet(m)));
}

bool class_defines(Machine&, Value, std::string_view) {
  return false;
}

VmResult<Value> make_builtin_iterator(Machine& m, Value v) {
  const HeapKind kind = heap_kind(m.heap, v);
  if (kind == HeapKind::Iterator || kind == HeapKind::Generator) {
    incref(m.heap, v);
    return v;
  }
  return vesk_pal::fail(not_offered_yet(m));
}

VmResult<Value> attribute_of(Machine& m, Value v, std::string_view name) {
  switch (heap_kind(m.heap, v)) {
    case HeapKind::Module:
      return module_getattr(m, v, name);
    case HeapKind::ScriptModule:
      return script_module_getattr(m, heap_get<ScriptModuleObject>(m.heap, v)->record->module_index,
                                   name);
    default:
      return vesk_pal::fail(not_offered_yet(m));
  }
}

VmResult<Value> call_value(Machine& m, Value, std::span<const Value>) {
  return vesk_pal::fail(not_offered_yet(m));
}

VmResult<Value> file_lines(Machine& m, Value) {
  return vesk_pal::fail(not_offered_yet(m));
}

}  // namespace vorara_max
