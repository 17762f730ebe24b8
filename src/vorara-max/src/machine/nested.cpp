// Calling script code from native code: call_from_native's dispatch, and the nested run that
// enters a script function on top of whatever the machine is running and leaves as soon as
// that frame returns.
#include "machine/calls_internal.h"
#include "machine/internal.h"
#include "machine/native_stack.h"
#include "vorara-max/machine/object_services.h"
#include "vorara-max/machine/run.h"
#include "vorara-max/type_name.h"

namespace vorara_max {

namespace {

// The value a returning frame left as a raw word of its typed result.
Value boxed_result(uint8_t result_type, uint64_t word) {
  switch (result_type) {
    case 1:
      return Value::from_bool(static_cast<uint32_t>(word) != 0);
    case 2:
    case 3:
      return Value::small_int(static_cast<int32_t>(word));
    case 4:
      return Value::from_double(std::bit_cast<float>(static_cast<uint32_t>(word)));
    case 5:
      return Value::from_double(std::bit_cast<double>(word));
    default:
      return Value::none();
  }
}

}  // namespace

VmResult<Value> call_from_native(Machine& m, Value callable, std::span<const Value> args) {
  switch (heap_kind(m.heap, callable)) {
    case HeapKind::Builtin:
      return call_builtin(m, heap_get<BuiltinObject>(m.heap, callable)->id, args, {});
    case HeapKind::Function:
      return run_nested_call(m, callable, args, {});
    case HeapKind::Class:
    case HeapKind::BoundMethod:
      return call_object(m, callable, args);
    case HeapKind::Descriptor:
      if (heap_get<DescriptorObject>(m.heap, callable)->sort == DescriptorSort::StaticMethod)
        return call_object(m, callable, args);
      break;
    case HeapKind::Instance:
    case HeapKind::Native:
      if (has_special_method(m, callable, "__call__")) return call_object(m, callable, args);
      break;
    default:
      break;
  }
  return vesk_pal::fail(pyerr_new(
      "TypeError", vesk_pal::cat("'", type_name(m.heap, callable), "' object is not callable")));
}

namespace {

// The code a plain positional call of `rec` with `n` arguments enters without the general
// binding: no star parameters, object parameters only, the missing ones from the trailing
// defaults, and room for the frame. Null otherwise.
const FunctionCode* plain_nested_callee(const Machine& m, const FunctionRecord* rec, size_t n) {
  if (!rec || rec->has_star || rec->module_index >= m.code_objects.size()) return nullptr;
  const CodeObject& code = *m.code_objects[rec->module_index];
  if (rec->function_index >= code.functions.size()) return nullptr;
  const FunctionCode& fn = code.functions[rec->function_index];
  const size_t p = fn.param_count;
  if (!fn.object_params || n > p || p - n > rec->defaults.size() ||
      rec->cells.size() > fn.local_types.size() - p || m.frames.size() >= kMaxFrames ||
      m.top + fn.local_types.size() + fn.max_stack > kStackSlots)
    return nullptr;
  return &fn;
}

// Pushes the positional arguments and the trailing defaults they leave, each held, then the
// frame over them: plain_nested_callee checked every limit enter_with_cells would.
void enter_plain(Machine& m, const FunctionRecord* rec, const FunctionCode& fn, std::span<const Value> args) {
  const uint64_t start = m.top;
  uint64_t* const words = m.stack_words;
  uint8_t* const owned = m.stack_owned;
  uint64_t top = start;
  for (Value a : args) {
    incref(m.heap, a);
    words[top] = a.bits;
    owned[top++] = a.is_handle() ? 1 : 0;
  }
  for (size_t i = rec->defaults.size() - (fn.param_count - args.size()); i < rec->defaults.size(); ++i) {
    const Value d = rec->defaults[i];
    incref(m.heap, d);
    words[top] = d.bits;
    owned[top++] = d.is_handle() ? 1 : 0;
  }
  m.top = top;
  push_frame_at(m, fn, start, rec->module_index, rec->function_index, rec->cells);
}

}  // namespace

[[gnu::noinline]] Value shortcut_answer(Machine& m, const FunctionRecord& rec, const uint64_t* words, size_t n) {
  if (m.debugger_involved || n > 8) return Value::unbound();
  Value args[8];
  for (size_t i = 0; i < n; ++i) args[i] = Value::from_bits(words[i]);
  return rec.shortcut(m, rec.shortcut_data, std::span<const Value>(args, n));
}

[[gnu::noinline]] Value shortcut_answer_pair(Machine& m, const FunctionRecord& rec, uint64_t first, uint64_t second) {
  if (m.debugger_involved) return Value::unbound();
  const Value args[2] = {Value::from_bits(first), Value::from_bits(second)};
  return rec.shortcut(m, rec.shortcut_data, std::span<const Value>(args, 2));
}

VmResult<Value> call_script_function(Machine& m, Value function, std::span<const Value> args) {
  // The same steps as run_nested_call's plain path, for a callee whose object result stays on
  // the stack of a running frame; everything else takes the general entry.
  const FunctionObject* fo = heap_get<FunctionObject>(m.heap, function);
  const FunctionRecord* rec = fo ? fo->record.get() : nullptr;
  if (rec && rec->shortcut && !m.debugger_involved) {
    // A method with a native shortcut (the decimal module's), called by a builtin (sum,
    // sorted, str.format…): its answer, unless the arguments need the method.
    const Value r = rec->shortcut(m, rec->shortcut_data, args);
    if (!r.is_unbound()) return r;
  }
  const FunctionCode* plain = plain_nested_callee(m, rec, args.size());
  if (!plain || plain->result != kObjectType || m.frames.empty()) return call_from_native(m, function, args);
  if (native_stack_low()) return vesk_pal::fail(pyerr_new("RecursionError", "maximum recursion depth exceeded"));
  const CodeLocation saved_location = m.location;
  const uint64_t saved_top = m.top;
  const size_t entry = m.frames.size();
  incref(m.heap, function);
  const uint16_t module = rec->module_index;
  const uint16_t index = rec->function_index;
  uint64_t* const words = m.stack_words;
  uint8_t* const owned = m.stack_owned;
  enter_plain(m, rec, *plain, args);
  m.location = CodeLocation{module, index, 0};
  ++m.nested_depth;
  ++m.nested_runs;
  VmResult<CycleEnd> ended = run_cycle(m, entry, nullptr, false);
  --m.nested_depth;
  m.location = saved_location;
  value_decref(m.heap, function);
  if (!ended) {
    truncate_stack(m, saved_top);
    return vesk_pal::fail(std::move(ended.error()));
  }
  if (m.top <= saved_top) return Value::none();
  const uint64_t t = --m.top;
  const Value v = Value::from_bits(words[t]);
  if (!owned[t]) incref(m.heap, v);
  owned[t] = 0;
  return v;
}

VmResult<void> call_script_function_each(Machine& m, Value function, std::span<const Value> items,
                                         std::vector<Value>& out) {
  const FunctionObject* fo = heap_get<FunctionObject>(m.heap, function);
  const FunctionRecord* rec = fo ? fo->record.get() : nullptr;
  const FunctionCode* plain = plain_nested_callee(m, rec, 1);
  if (!plain || plain->result != kObjectType || m.frames.empty() || native_stack_low()) {
    for (const Value x : items) out.push_back(VESK_TRY(call_script_function(m, function, {&x, 1})));
    return {};
  }
  // Each call leaves the frames, the stack top and the native stack as it found them, so the
  // limits plain_nested_callee checked hold for every item. The function is held throughout:
  // its record and code stay. Only the defaults can change meanwhile (a store into
  // __defaults__), and they are asked again.
  const CodeLocation saved_location = m.location;
  const uint64_t saved_top = m.top;
  const size_t entry = m.frames.size();
  const uint16_t module = rec->module_index;
  const uint16_t index = rec->function_index;
  const size_t missing = plain->param_count - 1;
  incref(m.heap, function);
  out.reserve(out.size() + items.size());
  VmResult<void> done;
  for (const Value x : items) {
    if (rec->defaults.size() < missing) [[unlikely]] {
      VmResult<Value> r = call_script_function(m, function, {&x, 1});
      if (!r) {
        done = vesk_pal::fail(std::move(r.error()));
        break;
      }
      out.push_back(*r);
      continue;
    }
    enter_plain(m, rec, *plain, {&x, 1});
    m.location = CodeLocation{module, index, 0};
    ++m.nested_depth;
    ++m.nested_runs;
    VmResult<CycleEnd> ended = run_cycle(m, entry, nullptr, false);
    --m.nested_depth;
    if (!ended) {
      truncate_stack(m, saved_top);
      done = vesk_pal::fail(std::move(ended.error()));
      break;
    }
    Value v = Value::none();
    if (m.top > saved_top) {
      const uint64_t t = --m.top;
      v = Value::from_bits(m.stack_words[t]);
      if (!m.stack_owned[t]) incref(m.heap, v);
      m.stack_owned[t] = 0;
    }
    out.push_back(v);
  }
  m.location = saved_location;
  value_decref(m.heap, function);
  return done;
}

VmResult<Value> run_nested_call(Machine& m, Value function, std::span<const Value> args,
                                std::span<const KeywordArg> kwargs) {
  if (auto room = check_native_stack(); !room) return vesk_pal::fail(std::move(room.error()));
  // The function is held: the cells the frame gets are its own.
  const FunctionObject* fo = heap_get<FunctionObject>(m.heap, function);
  const FunctionRecord* rec = fo ? fo->record.get() : nullptr;
  const CodeLocation saved_location = m.location;
  const uint64_t saved_top = m.top;
  const size_t entry = m.frames.size();
  const auto fail_entry = [&](PyErr e) -> VmResult<Value> {
    truncate_stack(m, saved_top);
    m.location = saved_location;
    value_decref(m.heap, function);
    return vesk_pal::fail(std::move(e));
  };
  uint16_t module = 0;
  uint16_t index = 0;
  const FunctionCode* plain = kwargs.empty() ? plain_nested_callee(m, rec, args.size()) : nullptr;
  if (plain) {
    // Positional arguments, trailing defaults and the closure cells go straight onto the
    // stack and the frame is pushed here.
    incref(m.heap, function);
    module = rec->module_index;
    index = rec->function_index;
    enter_plain(m, rec, *plain, args);
  } else {
    VmResult<BoundCall> bound = bind_call_args(m, function, args, kwargs);
    if (!bound) return vesk_pal::fail(std::move(bound.error()));
    incref(m.heap, function);
    for (size_t i = 0; i < bound->values.size(); ++i) {
      if (auto pushed = push_owned(m, bound->values[i]); !pushed) {
        for (size_t j = i; j < bound->values.size(); ++j) value_decref(m.heap, bound->values[j]);
        return fail_entry(std::move(pushed.error()));
      }
    }
    if (auto entered = enter_with_cells(m, bound->module, bound->function, bound->cells); !entered)
      return fail_entry(std::move(entered.error()));
    module = bound->module;
    index = bound->function;
  }
  const uint8_t result_type = m.code_objects[module]->functions[index].result;
  m.location = CodeLocation{module, index, 0};

  ++m.nested_depth;
  ++m.nested_runs;
  VmResult<CycleEnd> ended = run_cycle(m, entry, nullptr, false);
  --m.nested_depth;
  m.location = saved_location;
  value_decref(m.heap, function);
  if (!ended) {
    // Unwinding stopped at the entry depth; whatever it left above the saved top goes.
    truncate_stack(m, saved_top);
    return vesk_pal::fail(std::move(ended.error()));
  }

  if (entry > 0) {
    if (result_type == 0 || m.top <= saved_top) return Value::none();
    --m.top;
    const uint64_t word = m.stack_words[m.top];
    const bool owned = m.stack_owned[m.top] != 0;
    m.stack_owned[m.top] = 0;
    if (result_type != kObjectType) return boxed_result(result_type, word);
    const Value v = Value::from_bits(word);
    if (!owned) incref(m.heap, v);
    return v;
  }
  std::optional<Value> result = m.final_result;
  m.final_result.reset();
  if (!result) return Value::none();
  if (result_type != kObjectType && result_type != 0) {
    const Value v = boxed_result(result_type, result->bits);
    value_decref(m.heap, *result);
    return v;
  }
  return *result;
}

}  // namespace vorara_max
