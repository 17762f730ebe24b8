// run_task_slice: entering a task (its start call, or its saved frames rebased onto the
// current stack top), resuming a parked wait, one budgeted cycle, and suspending, finishing
// or failing the task. push_frame: the bottom call of a new task.
#include "machine/tasks/tasks_internal.h"
#include "threading/sync.h"
#include "vorara-max/machine/calls.h"
#include "vorara-max/machine/run.h"
#include "vorara-max/machine/tasks.h"

namespace vorara_max {

// Runs one slice of a task on top of whatever the machine is already executing. run_task_slice
// notes the stack and frame heights as base marks, then start_task enters a new task through
// push_frame, or restore_task puts a suspended one back. After one budgeted run_cycle, frames left
// above the mark mean the task is unfinished: save_task moves them into the VmTask and it is
// queued again. Otherwise the task is recorded as finished and its references are released. Saved
// positions are relative to the base, so a task may resume at another height.
VmResult<void> push_frame(Machine& m, Value callable, std::span<const Value> args,
                          std::span<const KeywordArg> kwargs) {
  switch (heap_kind(m.heap, callable)) {
    case HeapKind::Function: {
      const uint64_t height = m.top;
      VmResult<BoundCall> bound = bind_call_args(m, callable, args, kwargs);
      if (!bound) return vesk_pal::fail(std::move(bound.error()));
      for (size_t i = 0; i < bound->values.size(); ++i) {
        if (auto pushed = push_owned(m, bound->values[i]); !pushed) {
          // Values from i on are still owned here, while earlier ones already sit on the stack and
          // go with truncate_stack. If the second of three pushes fails, the loop releases the
          // second and third.
          for (size_t j = i; j < bound->values.size(); ++j) value_decref(m.heap, bound->values[j]);
          truncate_stack(m, height);
          return pushed;
        }
      }
      if (auto entered = enter_with_cells(m, bound->module, bound->function, bound->cells); !entered) {
        truncate_stack(m, height);
        return entered;
      }
      // run_cycle continues from m.location, so it has to point at the start of the function just
      // entered.
      m.location = CodeLocation{bound->module, bound->function, 0};
      return {};
    }
    case HeapKind::BoundMethod: {
      const BoundMethodObject* b = heap_get<BoundMethodObject>(m.heap, callable);
      // self goes in front of the given arguments, so a call with (1, 2) becomes function(self, 1,
      // 2).
      std::vector<Value> with_self{b->self};
      with_self.insert(with_self.end(), args.begin(), args.end());
      // Held across the call: entering may drop the last other reference to the method.
      const Value function = b->function;
      const Value self = b->self;
      incref(m.heap, function);
      incref(m.heap, self);
      VmResult<void> r = push_frame(m, function, with_self, kwargs);
      value_decref(m.heap, function);
      value_decref(m.heap, self);
      return r;
    }
    default: {
      // Run to completion in place: a blocking call inside waits there instead of parking.
      ++m.nested_depth;
      VmResult<Value> r = call_object(m, callable, args, kwargs);
      --m.nested_depth;
      if (!r) return vesk_pal::fail(std::move(r.error()));
      // No frame is left behind, so run_task_slice finds nothing above its base and finishes the
      // task in its first slice.
      value_decref(m.heap, *r);
      return {};
    }
  }
}

namespace {

// The except and finally blocks of a task that will not run again.
void release_task_blocks(Machine& m, VmTask& t) {
  for (SuspendedHandler& h : t.handling)
    if (h.exception) value_decref(m.heap, *h.exception);
  t.handling.clear();
}

// Leaves the fields empty, so a second call releases nothing: start_task calls this once the
// target is entered, and release_task again at the end.
void release_start_request(Machine& m, VmTask& t) {
  value_decref(m.heap, t.target);
  t.target = Value::none();
  for (Value a : t.args) value_decref(m.heap, a);
  t.args.clear();
  for (auto& kv : t.kwargs) value_decref(m.heap, kv.second);
  t.kwargs.clear();
}

VmResult<void> start_task(Machine& m, VmTask& t) {
  t.started = true;
  std::vector<KeywordArg> kwargs;
  kwargs.reserve(t.kwargs.size());
  for (const auto& [name, value] : t.kwargs) kwargs.push_back({name, value});
  VmResult<void> r = push_frame(m, t.target, t.args, kwargs);
  // Released on success and failure alike; an entered frame works with the references bound for it
  // in push_frame.
  release_start_request(m, t);
  return r;
}

VmResult<void> restore_task(Machine& m, VmTask& t, uint64_t base_stack, size_t base_frames) {
  // Checked before anything is written, so a failure leaves the machine's stacks as they were. The
  // wait object stays in t.wait for release_task to give back.
  if (t.stack.size() > kStackSlots - base_stack) {
    for (auto& [word, owned] : t.stack)
      if (owned) value_decref(m.heap, Value::from_bits(word));
    t.stack.clear();
    release_task_blocks(m, t);
    return vesk_pal::fail(pyerr_new("RecursionError", std::string(kStackFullText)));
  }
  // Ownership moves with the words, so no counts change, and t.stack is then cleared without
  // releasing anything.
  for (const auto& [word, owned] : t.stack) {
    m.stack_words[m.top] = word;
    m.stack_owned[m.top++] = owned;
  }
  t.stack.clear();
  // Turns relative positions into absolute ones. Locals at 12 to 15 over a base of 10 were saved
  // as 2 to 5, and over a base of 40 they come back as 42 to 45.
  for (CallFrame& f : t.frames) {
    f.locals_start += base_stack;
    f.locals_end += base_stack;
    for (HandlerRecord& h : f.handlers) h.stack_height += base_stack;
    m.frames.push_back(std::move(f));
  }
  t.frames.clear();
  for (GeneratorRun g : t.generator_runs) {
    g.frame_index += base_frames;
    m.generator_runs.push_back(g);
  }
  t.generator_runs.clear();
  resume_blocks_above(m, base_frames, t.handling);
  m.location = t.location;

  if (t.wait.empty()) return {};
  const SuspendRequest wait = t.wait;
  // Cleared while the local copy keeps the reference, so release_task cannot give it back a second
  // time.
  t.wait = SuspendRequest{};
  if (wait.kind == kWaitEvent || wait.kind == kWaitLock) {
    // The answer is worked out on resuming: an event that is still unset after the deadline gives
    // False. A lock was merely seen free by the scheduler, so it is taken here, under the task's
    // id.
    const bool result = wait.kind == kWaitEvent ? event_is_set(m.heap, wait.object)
                                                : take_lock(m.heap, wait.object, t.id);
    // The answer replaces the task's top stack word. Without this test, an empty saved stack would
    // make it overwrite a word of the code beneath. A bool is no heap reference, so the slot
    // becomes unowned.
    if (m.top > base_stack) {
      const uint64_t slot = m.top - 1;
      if (m.stack_owned[slot]) value_decref(m.heap, Value::from_bits(m.stack_words[slot]));
      m.stack_words[slot] = Value::from_bool(result).bits;
      m.stack_owned[slot] = 0;
    }
  }
  if (wait.object.is_handle()) value_decref(m.heap, wait.object);
  return {};
}

// The inverse of restore_task: everything above the two base marks moves into the task, and the
// machine is left as it was below them.
void save_task(Machine& m, VmTask& t, uint64_t base_stack, size_t base_frames) {
  // The request takes its reference along. When the budget ran out instead, it is empty and the
  // task is runnable again at once.
  t.wait = m.suspend_request;
  m.suspend_request = SuspendRequest{};
  suspend_blocks_above(m, base_frames, t.handling);
  for (size_t i = base_frames; i < m.frames.size(); ++i) {
    CallFrame f = std::move(m.frames[i]);
    f.locals_start -= base_stack;
    f.locals_end -= base_stack;
    for (HandlerRecord& h : f.handlers) h.stack_height -= base_stack;
    t.frames.push_back(std::move(f));
  }
  m.frames.resize(base_frames);
  // The task's generator runs are the tail whose frame_index is at or above the base. With
  // base_frames 3 and indexes 1, 4, 5, one run stays and the others are saved as 1 and 2.
  size_t keep = m.generator_runs.size();
  while (keep > 0 && m.generator_runs[keep - 1].frame_index >= base_frames) --keep;
  for (size_t i = keep; i < m.generator_runs.size(); ++i)
    t.generator_runs.push_back({m.generator_runs[i].generator,
                                m.generator_runs[i].frame_index - base_frames,
                                m.generator_runs[i].for_exit, nullptr,
                                m.generator_runs[i].state});
  m.generator_runs.resize(keep);
  for (uint64_t i = base_stack; i < m.top; ++i) {
    t.stack.emplace_back(m.stack_words[i], m.stack_owned[i]);
    // The saved copy owns the reference now; a flag left set here would let a later truncation
    // release it too.
    m.stack_owned[i] = 0;
  }
  m.top = base_stack;
  t.location = m.location;
}

}  // namespace

// Fits a task at any stage, since parts already emptied release nothing.
void release_task(Machine& m, VmTask& t) {
  release_start_request(m, t);
  release_task_blocks(m, t);
  for (auto& [word, owned] : t.stack)
    if (owned) value_decref(m.heap, Value::from_bits(word));
  t.stack.clear();
  if (t.wait.object.is_handle()) value_decref(m.heap, t.wait.object);
  t.wait = SuspendRequest{};
}

// The task must already be off the run queue. Failures are not returned but recorded in
// m.task_failures.
void run_task_slice(Machine& m, VmTask&& incoming) {
  VmTask task = std::move(incoming);
  const uint64_t base_stack = m.top;
  const size_t base_frames = m.frames.size();
  const CodeLocation saved_location = m.location;
  const uint64_t saved_nested = m.nested_depth;
  // The slice may start from inside a nested call. Zeroing the depth lets this task park all the
  // same, and the old depth comes back afterwards.
  m.nested_depth = 0;
  m.running_task_ids.push_back(task.id);
  if (m.host) m.host->switch_call_context(true, task);
  std::shared_ptr<const HostCallContext> saved_context = std::exchange(m.call_context, task.call_context);
  m.running_task_names[task.id] = task.name;
  // A task handles its own exceptions, none when it starts: what the code running the slice is
  // handling is its again when the slice ends.
  const std::optional<Value> outer_handled = std::exchange(m.handled_exception, std::nullopt);
  auto give_back_handled = [&] {
    if (m.handled_exception) value_decref(m.heap, *m.handled_exception);
    m.handled_exception = outer_handled;
  };

  VmResult<void> ran = task.started ? restore_task(m, task, base_stack, base_frames)
                                    : start_task(m, task);
  if (ran && m.frames.size() > base_frames) {
    uint32_t budget = kSliceBudget;
    VmResult<CycleEnd> ended = run_cycle(m, base_frames, &budget, true);
    if (!ended) ran = vesk_pal::fail(std::move(ended.error()));
  }

  m.running_task_ids.pop_back();
  if (m.host) m.host->switch_call_context(false, task);
  m.call_context = std::move(saved_context);
  m.running_task_names.erase(task.id);
  m.nested_depth = saved_nested;

  // Either a wait parked the task or its budget ran out. It goes to the tail, so runnable tasks
  // ahead of it get their turn first.
  if (ran && m.frames.size() > base_frames) {
    save_task(m, task, base_stack, base_frames);
    give_back_handled();
    m.location = saved_location;
    m.run_queue.push_back(std::move(task));
    return;
  }
  if (ran) {
    // With nothing beneath the task, its return value can land in final_result; it is dropped here
    // so that it is not left as the machine's own result.
    if (base_frames == 0 && m.final_result) {
      value_decref(m.heap, *m.final_result);
      m.final_result.reset();
    }
  } else {
    const PyErr& e = ran.error();
    // The current location is the fallback; a raised exception's own record is preferred. It is
    // read before the decref, which may free the object.
    CodeLocation where = m.location;
    if (m.has_pending_exception) {
      m.has_pending_exception = false;
      const Value pending = m.pending_exception;
      m.pending_exception = Value::none();
      if (const ExceptionObject* obj = heap_get<ExceptionObject>(m.heap, pending);
          obj && obj->record && obj->record->raised)
        where = obj->record->raised_at;
      value_decref(m.heap, pending);
    }
    m.task_failures.push_back(TaskFailure{std::string(e.kind), e.message, where, task.name});
    while (m.frames.size() > base_frames) m.frames.pop_back();
    drop_finished_handlers(m);
    while (!m.generator_runs.empty() && m.generator_runs.back().frame_index >= base_frames)
      m.generator_runs.pop_back();
  }
  truncate_stack(m, base_stack);
  // A wait left by code that ended the task (or failed) has nobody to resume.
  if (m.suspend_request.object.is_handle()) value_decref(m.heap, m.suspend_request.object);
  m.suspend_request = SuspendRequest{};
  // From here on wait_satisfied answers true for joins on this id.
  m.finished_task_ids.push_back(task.id);
  release_task(m, task);
  give_back_handled();
  // Restored last, since the failure path above still reads the task's own location.
  m.location = saved_location;
}

}  // namespace vorara_max
