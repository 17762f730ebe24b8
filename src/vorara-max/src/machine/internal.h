// Helpers shared by the run loop's sources: texts of codes, NATIVE_CALL, the operators on
// values that are not heap objects, and the object-model steps the instructions call.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "vorara-max/errors.h"
#include "vorara-max/machine.h"
#include "vorara-max/machine/run.h"

namespace vorara_max {

// Lower-case hexadecimal without padding: 0x100 → "100", 0xBC → "bc".
std::string hex_text(uint32_t v);

// SystemError "Dez 解释器不认识扩展指令 0x…" for a code this machine does not execute (yet).
PyErr unknown_extended(uint16_t code);

VmResult<void> exec_native_call(Machine& m, CodeObject& code, uint16_t index);
// The instruction loop itself; run_cycle is this loop with memory exhaustion turned into
// MemoryError.
VmResult<CycleEnd> run_cycle_unguarded(Machine& m, size_t base_frames, uint32_t* budget,
                                       bool stop_on_suspend);
// The builtin `name` (a machine builtin or one of the library's, such as frozenset).
VmResult<Value> builtin_named(Machine& m, std::string_view name);

// BINARY and COMPARE over two values that are not heap handles: small ints and floats are
// computed here; other pairs go to the object model.
VmResult<Value> immediate_binary(Machine& m, int code, Value a, Value b);
VmResult<Value> immediate_compare(Machine& m, int code, Value a, Value b);

// The object model's operators; both values are borrowed, the result is a new reference.
VmResult<Value> object_binary(Machine& m, int code, Value a, Value b);
VmResult<Value> object_inplace(Machine& m, int code, Value a, Value b);
VmResult<Value> object_unary(Machine& m, int code, Value a);
VmResult<Value> object_compare(Machine& m, int code, Value a, Value b);
// str() of a value as messages show it.
std::string object_str(Machine& m, Value v);

// A host error text ("ValueError: …" names the class) as a PyErr.
PyErr host_error_to_pyerr_text(const std::string& text);

// The exception object behind a PyErr's pending marker, or a new one for a native error
// (reference passes to the caller; raised at the machine's location).
Value exception_from_pyerr(Machine& m, const PyErr& err);
// The KeyError of a missing dict key or set element (`lookup`, discarded) raised again with the
// key object itself as its argument: the key's text alone cannot stand for an instance (a
// frozenset among them) or a container holding one. Its text is the key's repr through its
// own __repr__, the builtin text when that fails.
PyErr missing_key_error(Machine& m, const PyErr& lookup, Value key);

// The frame of `fn` (function `function` of `module`) over the stack from `start`, where its
// parameters already stand: the other locals cleared, the closure cells (each referenced) after
// the parameters. Checks no limit: the caller has.
inline void push_frame_at(Machine& m, const FunctionCode& fn, uint64_t start, uint16_t module,
                          uint16_t function, std::span<const Value> cells) {
  uint64_t* const words = m.stack_words;
  uint8_t* const owned = m.stack_owned;
  const uint64_t params = fn.param_count;
  const uint64_t end = start + fn.local_types.size();
  for (uint64_t i = params; i < fn.local_types.size(); ++i) {
    words[start + i] = fn.local_types[i] == kObjectType ? Value::kTagUnbound : 0;
    owned[start + i] = 0;
  }
  for (size_t i = 0; i < cells.size(); ++i) {
    incref(m.heap, cells[i]);
    words[start + params + i] = cells[i].bits;
    owned[start + params + i] = cells[i].is_handle() ? 1 : 0;
  }
  m.top = end;
  CallFrame& frame = m.frames.emplace_back();
  frame.code = fn.code.get();
  frame.locals_start = start;
  frame.locals_end = end;
  frame.module = module;
  frame.function = function;
}

}  // namespace vorara_max
