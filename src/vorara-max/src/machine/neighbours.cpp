// The services the import, iteration and generator code takes from the rest of the machine:
// special methods, class hooks and attributes from the call machinery, builtin iterators from
// the container types, file lines from the file objects.
#include "machine/neighbours.h"

#include "machine/internal.h"
#include "modules/file_object.h"
#include "vorara-max/cont/items.h"
#include "vorara-max/machine/calls.h"
#include "vorara-max/machine/gen.h"
#include "vorara-max/machine/modules.h"
#include "vorara-max/truth.h"

namespace vorara_max {

// Each index is checked before use, so this works even when m.location does not point at a decoded
// instruction. For opcode 255 the first two operand bytes hold the extended code, low byte first:
// 0x05 0x01 names 0x0105. Anything else gets the general message.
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

std::optional<VmResult<Value>> call_special(Machine& m, Value v, std::string_view name,
                                            std::span<const Value> args) {
  return call_special_method(m, v, name, args);
}

bool has_special(Machine& m, Value v, std::string_view name) {
  return has_special_method(m, v, name);
}

// A value that is not a class gets none here, before any lookup.
std::optional<VmResult<Value>> call_class_hook(Machine& m, Value cls, std::string_view name) {
  if (heap_kind(m.heap, cls) != HeapKind::Class) return std::nullopt;
  return call_class_method(m, cls, name, std::nullopt);
}

// The kind test comes first, so class_lookup only ever sees a class. The attribute is looked up
// but not called.
bool class_defines(Machine& m, Value cls, std::string_view name) {
  return heap_kind(m.heap, cls) == HeapKind::Class && class_lookup(m, cls, name).has_value();
}

// Only the heap is passed on, not the machine.
VmResult<Value> make_builtin_iterator(Machine& m, Value v) {
  return make_iterator(m.heap, v);
}

VmResult<Value> attribute_of(Machine& m, Value v, std::string_view name) {
  return get_attr(m, v, name);
}

// A script function runs in a nested run until its frame returns, so the result is ready when this
// does. A value that cannot be called gives TypeError.
VmResult<Value> call_value(Machine& m, Value callable, std::span<const Value> args) {
  return call_from_native(m, callable, args);
}

VmResult<Value> file_lines(Machine& m, Value file) {
  return file_iteration_lines(m, file);
}

// Three outcomes to keep apart: an error, none at the end of the file, or a line.
VmResult<std::optional<Value>> file_next(Machine& m, Value file) {
  return file_next_line(m, file);
}

}  // namespace vorara_max
