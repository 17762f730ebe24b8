// Value-stack operations and call frames: entering a function, returning from it, and the
// direct entry of a plain function object.
#include "machine/calls_internal.h"
#include "vorara-max/machine/collection_builtins.h"
#include "machine/internal.h"
#include "vorara-max/machine/gen.h"
#include "vorara-max/machine/run.h"

namespace vorara_max {

namespace {

PyErr recursion_error() {
  return pyerr_new("RecursionError", "maximum recursion depth exceeded");
}
PyErr stack_full() {
  return pyerr_new("RecursionError", std::string(kStackFullText));
}

}  // namespace

// `m.top` is the index of the first free slot. `stack_owned` runs parallel to `stack_words` and
// records whether a slot holds a reference that must be released when the slot is dropped. On a
// full stack nothing is stored, so an owned reference stays with the caller.
VmResult<void> push_value(Machine& m, uint64_t word, bool owned) {
  if (m.top >= kStackSlots) return vesk_pal::fail(stack_full());
  m.stack_words[m.top] = word;
  m.stack_owned[m.top++] = owned ? 1 : 0;
  return {};
}

// Hands the caller's reference over to the stack without an incref. A value that is no handle has
// nothing to release, so its slot is marked as not owned.
VmResult<void> push_owned(Machine& m, Value v) {
  return push_value(m, v.bits, v.is_handle());
}

// Drops slots from the top down to `height`, releasing the owned ones. Each flag is cleared before
// its value is released, so the slot no longer claims a reference that is being given up.
void truncate_stack(Machine& m, uint64_t height) {
  uint64_t* const words = m.stack_words;
  uint8_t* const owned = m.stack_owned;
  for (uint64_t i = m.top; i > height; --i) {
    if (owned[i - 1]) {
      owned[i - 1] = 0;
      value_decref(m.heap, Value::from_bits(words[i - 1]));
    }
  }
  // A `height` at or above the top leaves the stack as it is.
  if (height < m.top) m.top = height;
}

namespace {
// Where a frame of `fn` whose parameters are the top stack slots starts, once the frame and
// stack limits allow it.
VmResult<uint64_t> checked_frame_start(Machine& m, const FunctionCode& fn) {
  if (m.frames.size() >= kMaxFrames) return vesk_pal::fail(recursion_error());
  const uint64_t params = fn.param_count;
  if (m.top < params) return vesk_pal::fail(pyerr_new("SystemError", "参数不够"));
  const uint64_t start = m.top - params;
  // Parameters are the first of the locals, so `local_types` counts them too. With the top at 10,
  // 2 parameters, 5 locals and a `max_stack` of 4, the frame starts at 8 and needs the slots up to
  // 17.
  if (start + fn.local_types.size() + fn.max_stack > kStackSlots)
    return vesk_pal::fail(recursion_error());
  return start;
}
}  // namespace

// The arguments must already be the top stack slots; they become the frame's first locals where
// they lie. Both indexes are used unchecked, so they must be valid.
VmResult<void> enter_frame(Machine& m, uint16_t module, uint16_t function) {
  const FunctionCode& fn = m.code_objects[module]->functions[function];
  VmResult<uint64_t> start = checked_frame_start(m, fn);
  if (!start) return vesk_pal::fail(std::move(start.error()));
  push_frame_at(m, fn, *start, module, function, {});
  return {};
}

VmResult<void> enter_with_cells(Machine& m, uint16_t module, uint16_t function,
                                std::span<const Value> cells) {
  const FunctionCode& fn = m.code_objects[module]->functions[function];
  // Parameters and cells each need a local of their own: 2 parameters and 3 cells need at least 5
  // locals.
  if (fn.local_types.size() < fn.param_count + cells.size())
    return vesk_pal::fail(pyerr_new("SystemError", "闭包单元比函数的局部多（VBC 有错）"));
  VmResult<uint64_t> start = checked_frame_start(m, fn);
  if (!start) return vesk_pal::fail(std::move(start.error()));
  push_frame_at(m, fn, *start, module, function, cells);
  return {};
}

// Takes the result off the stack, drops the frame with its slots, then lets the frame's mark
// decide where the result goes. From the pop on, `word` and `owned` carry the result's reference,
// and each branch has to release it, store it or pass it on exactly once.
VmResult<void> return_from_frame(Machine& m) {
  CallFrame& frame = m.frames.back();
  const FunctionCode& fn = m.code_objects[frame.module]->functions[frame.function];
  bool has_value = false;
  uint64_t word = 0;
  bool owned = false;
  if (fn.result != 0) {
    has_value = true;
    --m.top;
    word = m.stack_words[m.top];
    owned = m.stack_owned[m.top] != 0;
    // The flag is cleared because the reference has moved into `owned`.
    m.stack_owned[m.top] = 0;
  }
  // `frame` refers into `m.frames` and is dead after the pop_back below, so what is still needed
  // of it is copied here.
  const uint64_t start = frame.locals_start;
  const uint8_t frame_mark = frame.is_init;
  const bool is_init = frame_mark == 1;
  truncate_stack(m, start);
  m.frames.pop_back();

  if (frame_mark == kFrameForLoopGenerator) {
    // The generator of a for loop returned: the loop ends, and has no use for the value.
    if (has_value && owned) value_decref(m.heap, Value::from_bits(word));
    if (m.stop_value) {
      value_decref(m.heap, *m.stop_value);
      m.stop_value.reset();
    }
    // The exit is read before the run is ended, since it belongs to that run. The frame now at the
    // back is the one holding the loop, and it continues after the loop.
    const uint64_t exit_pc = m.generator_runs.back().for_exit;
    end_for_loop_generator(m);
    m.frames.back().pc = exit_pc;
    return {};
  }
  if (frame_mark == kFrameCollectedGenerator) {
    // A generator run for all its items returned: its value is nobody's, and the run ends.
    if (has_value && owned) value_decref(m.heap, Value::from_bits(word));
    return {};
  }
  if (frame_mark == kFrameYieldFromGenerator || frame_mark == kFrameCalledGenerator) {
    // A generator a YIELD_FROM or a send() entered returned: its value is the YIELD_FROM's
    // result, or the value of the call's StopIteration.
    const Value returned = has_value ? Value::from_bits(word) : Value::none();
    // A borrowed result gets a reference of its own, so the receiver is handed one in either case.
    if (has_value && !owned) incref(m.heap, returned);
    if (frame_mark == kFrameCalledGenerator) return end_called_generator(m, returned);
    end_yield_from_generator(m, returned);
    return {};
  }
  if (frame_mark == kFrameStrResult || frame_mark == kFrameReprResult) {
    // A __str__ or __repr__ entered for str() or repr(): only a str object is its text.
    if (has_value && heap_kind(m.heap, Value::from_bits(word)) == HeapKind::Str) {
      m.stack_words[start] = word;
      m.stack_owned[start] = owned ? 1 : 0;
      m.top = start + 1;
      return {};
    }
    if (has_value && owned) value_decref(m.heap, Value::from_bits(word));
    return vesk_pal::fail(pyerr_new("TypeError", frame_mark == kFrameStrResult
                                                     ? "__str__ returned non-string"
                                                     : "__repr__ returned non-string"));
  }
  // A method without a value counts as having returned None. `finish_operator_method` gets the
  // result with a reference and the slot where the frame began.
  if (is_operator_frame_mark(frame_mark)) {
    const Value result = has_value ? Value::from_bits(word) : Value::none();
    if (has_value && !owned) incref(m.heap, result);
    return finish_operator_method(m, start, result);
  }
  if (frame_mark == kFrameStoreItem) {
    // A __setitem__ entered for a subscript store: the store's value is None.
    if (has_value && owned) value_decref(m.heap, Value::from_bits(word));
    m.stack_words[start] = Value::kTagNone;
    m.stack_owned[start] = 0;
    m.top = start + 1;
    return {};
  }
  if (frame_mark == kFrameLenResult) {
    const Value returned = has_value ? Value::from_bits(word) : Value::none();
    // `len_result` is handed a reference, as the other finishing calls are; what it returns takes
    // the slot at `start`, or its error is passed on.
    if (has_value && !owned) incref(m.heap, returned);
    VmResult<Value> n = len_result(m.heap, returned);
    if (!n) return vesk_pal::fail(std::move(n.error()));
    m.stack_words[start] = n->bits;
    m.stack_owned[start] = n->is_handle() ? 1 : 0;
    m.top = start + 1;
    return {};
  }
  if (frame_mark == kFrameNewThenInit) {
    const Value made = has_value ? Value::from_bits(word) : Value::none();
    if (has_value && !owned) incref(m.heap, made);
    return finish_new_then_init(m, start, made);
  }
  if (is_init) {
    // Nothing is pushed for an initialiser: the stack stays cut at `start`. None is no handle, so
    // it can be dropped without a release.
    if (!has_value || word == Value::kTagNone) return {};
    if (owned) value_decref(m.heap, Value::from_bits(word));
    return vesk_pal::fail(pyerr_new("TypeError", "__init__() should return None"));
  }
  if (!has_value) return {};
  // With the top at 10 on entry and two arguments, `start` is 8: the result goes into slot 8 and
  // the top becomes 9.
  if (!m.frames.empty()) {
    // The caller's arguments began at `start`; the result takes their place.
    m.stack_words[start] = word;
    m.stack_owned[start] = owned ? 1 : 0;
    m.top = start + 1;
    return {};
  }
  // The outermost frame has no caller's stack to return to. Its value is kept in `final_result`
  // with its own reference, and an earlier one is released.
  const Value v = Value::from_bits(word);
  if (!owned) incref(m.heap, v);
  if (m.final_result) value_decref(m.heap, *m.final_result);
  m.final_result = v;
  return {};
}

// Tells whether a call with `positional` arguments can enter the function directly, with the stack
// slots as its parameters; nullopt means it can't. The shape holds only indexes and a count, so it
// fits just this callee and this number of arguments.
std::optional<FastCallShape> fast_call_shape(Machine& m, Value callee, uint32_t positional) {
  const FunctionObject* obj = heap_get<FunctionObject>(m.heap, callee);
  if (!obj) return std::nullopt;
  const FunctionRecord& rec = *obj->record;
  if (rec.has_star || rec.cells.size() > 8 || rec.module_index >= m.code_objects.size())
    return std::nullopt;
  const CodeObject& code = *m.code_objects[rec.module_index];
  if (rec.function_index >= code.functions.size()) return std::nullopt;
  const FunctionCode& fn = code.functions[rec.function_index];
  const uint32_t params = fn.param_count;
  if (params < positional || fn.local_types.size() < params) return std::nullopt;
  // Arguments are entered as they are, without conversion, so a parameter of any other type rules
  // the shape out.
  for (uint32_t i = 0; i < params; ++i)
    if (fn.local_types[i] != kObjectType) return std::nullopt;
  // Defaults belong to the last parameters: with 3 parameters and 2 arguments, one default is
  // needed and `missing` is 1.
  if (rec.defaults.size() < params - positional) return std::nullopt;
  return FastCallShape{rec.module_index, rec.function_index, params - positional};
}

// The positional arguments must be on the stack already. `shape` must come from `fast_call_shape`
// for this callee, and `missing` must not exceed the number of defaults the record has now.
VmResult<void> call_function_fast(Machine& m, Value callee, const FastCallShape& shape) {
  const FunctionObject* obj = heap_get<FunctionObject>(m.heap, callee);
  if (!obj) return vesk_pal::fail(pyerr_new("SystemError", "不是函数对象"));
  const FunctionRecord& rec = *obj->record;
  // Copied first: releasing the callee while entering may free the record.
  std::vector<Value> cells = rec.cells;
  // With 3 defaults and 1 missing, this is index 2: only the last default is pushed.
  const size_t first_default = rec.defaults.size() - shape.missing;
  for (size_t i = first_default; i < rec.defaults.size(); ++i) {
    const Value d = rec.defaults[i];
    if (m.top >= kStackSlots) return vesk_pal::fail(stack_full());
    // The record keeps its own reference to the default, so the stack slot needs another.
    incref(m.heap, d);
    m.stack_words[m.top] = d.bits;
    m.stack_owned[m.top++] = d.is_handle() ? 1 : 0;
  }
  return enter_with_cells(m, shape.module, shape.function, cells);
}

}  // namespace vorara_max
