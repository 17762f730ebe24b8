// Module execution: a module body, or any function of an image, run to its return in a loop
// without budget or suspension.
#include "machine/internal.h"
#include "machine/native_stack.h"
#include "vorara-max/machine/load.h"
#include "vorara-max/machine/run.h"

namespace vorara_max {

// Marks the module as initialised before its body runs, so an import that comes back to it during
// that run returns at once instead of running the body twice. The flag stays set when the body
// fails, so a later call does not retry it.
vesk_pal::Result<void, RunError> run_module(Machine& m, uint16_t module) {
  CodeObject& code = *m.code_objects[module];
  if (code.initialised) return {};
  code.initialised = true;
  auto r = run_module_body(m, module, 0, {});
  if (!r) return vesk_pal::fail(std::move(r.error()));
  // The body's result, if there is one, arrives as a reference of its own and has no taker here.
  if (*r) value_decref(m.heap, **r);
  return {};
}

// Takes over the references in `args`. A start that fails releases them, restores the stack top
// and location, and reports pc 0.
vesk_pal::Result<std::optional<Value>, RunError> run_module_body(Machine& m, uint16_t module,
                                                                 uint16_t function,
                                                                 std::vector<Value> args) {
  const CodeLocation saved_location = m.location;
  const uint64_t saved_top = m.top;
  const size_t entry = m.frames.size();
  const auto entry_failure = [&](const PyErr& e) {
    truncate_stack(m, saved_top);
    m.location = saved_location;
    return vesk_pal::fail(RunError{std::string(e.kind), e.message, 0, module, function});
  };

  if (native_stack_low()) {
    for (Value a : args) value_decref(m.heap, a);
    return entry_failure(pyerr_new("RecursionError", "maximum recursion depth exceeded"));
  }
  for (size_t i = 0; i < args.size(); ++i) {
    if (auto pushed = push_owned(m, args[i]); !pushed) {
      // With three arguments and a failed push at i = 1, this releases args[1] and args[2];
      // args[0] is already on the stack and goes with the truncation in `entry_failure`.
      for (size_t j = i; j < args.size(); ++j) value_decref(m.heap, args[j]);
      return entry_failure(pushed.error());
    }
  }
  m.location = CodeLocation{module, function, 0};
  if (auto entered = enter_frame(m, module, function); !entered)
    return entry_failure(entered.error());

  ++m.nested_depth;
  VmResult<CycleEnd> ended = run_cycle(m, entry, nullptr, false);
  --m.nested_depth;
  const auto end_steps = [&] {
    // A nested run or one started from a debug hook leaves stepping alone, since the outer run is
    // still being stepped.
    if (entry == 0 && !m.in_debug_hook) {
      m.step_mode = StepMode::None;
      m.debugger_involved = !m.breakpoints.empty();
    }
  };

  if (!ended) {
    const PyErr& e = ended.error();
    CodeLocation where = m.location;
    if (m.has_pending_exception) {
      m.has_pending_exception = false;
      const Value pending = m.pending_exception;
      m.pending_exception = Value::none();
      // The place recorded at the raise wins over `m.location`, which may have moved since.
      if (const ExceptionObject* obj = heap_get<ExceptionObject>(m.heap, pending);
          obj && obj->record && obj->record->raised)
        where = obj->record->raised_at;
      if (m.host_imports > 0) {
        const Value old = m.last_run_exception;
        m.last_run_exception = pending;  // the reference moves here
        value_decref(m.heap, old);
      } else {
        value_decref(m.heap, pending);
      }
    }
    m.location = saved_location;
    end_steps();
    return vesk_pal::fail(
        RunError{std::string(e.kind), e.message, where.pc, where.module, where.function});
  }

  m.location = saved_location;
  end_steps();
  const FunctionCode& fn = m.code_objects[module]->functions[function];
  if (fn.result == 0) return std::optional<Value>();
  // A nested run leaves its result on the stack. A slot that does not own its value gets an extra
  // count here, so the caller receives an owned reference either way.
  if (entry > 0) {
    --m.top;
    const Value v = Value::from_bits(m.stack_words[m.top]);
    if (!m.stack_owned[m.top]) incref(m.heap, v);
    m.stack_owned[m.top] = 0;
    return std::optional<Value>(v);
  }
  // The outermost run finds its result in `final_result`, which is emptied so that the next run
  // does not pick it up.
  std::optional<Value> result = m.final_result;
  m.final_result.reset();
  return result;
}

}  // namespace vorara_max
