// Generators: GEN_START turns the entered frame into a generator object, YIELD suspends it
// back into the object, and a resume puts the frame on the machine again and runs it in a
// nested loop until it yields, returns or raises. The saved slots move between the stack and
// the generator's own buffer, which keeps its capacity, so a resume allocates nothing once
// the buffer has grown to the frame's size.
#include "vorara-max/machine/gen.h"

#include <algorithm>

#include "machine/calls_internal.h"
#include "machine/internal.h"
#include "machine/native_stack.h"
#include "machine/neighbours.h"
#include "vesk-pal/text.h"
#include "vorara-max/exceptions.h"
#include "vorara-max/machine/iter.h"
#include "vorara-max/machine/run.h"
#include "vorara-max/type_name.h"

namespace vorara_max {

namespace {

GeneratorState* state_of(Heap& heap, Value generator) {
  GeneratorObject* g = heap_get<GeneratorObject>(heap, generator);
  return g ? g->state.get() : nullptr;
}

PyErr stack_full() {
  return pyerr_new("RecursionError", std::string(kStackFullText));
}

PyErr already_executing() {
  return pyerr_new("ValueError", "generator already executing");
}

// Moves the slots [from, top) of the stack into `out` (its capacity kept) and lowers `top`.
void save_slots(Machine& m, uint64_t from, SavedSlots& out) {
  const uint64_t n = m.top - from;
  out.resize(n);  // one allocation for a new generator, none once it has grown
  uint64_t* const words = out.words();
  uint8_t* const owned = out.owned_flags();
  for (uint64_t i = 0; i < n; ++i) {
    words[i] = m.stack_words[from + i];
    owned[i] = m.stack_owned[from + i];
    m.stack_owned[from + i] = 0;
  }
  m.top = from;
}

void release_slots(Machine& m, SavedSlots& slots) {
  slots.for_each_owned([&](Value v) { value_decref(m.heap, v); });
  slots.clear();
}

// Raises `exc` (its reference passes in) as the pending exception.
PyErr raise_object(Machine& m, Value exc) {
  if (ExceptionObject* e = heap_get<ExceptionObject>(m.heap, exc);
      e && e->record && !e->record->raised) {
    e->record->raised = true;
    e->record->raised_at = m.location;
  }
  std::string kind(type_name(m.heap, exc));
  std::string message = object_str(m, exc);
  return raise_prepared(m, exc, kind, std::move(message));
}

// The top frame, waiting at the instruction that resumed a generator, goes on after it with
// `v` (its reference passes in) in place of the operand on top of its stack.
void step_over_with(Machine& m, Value v) {
  CallFrame& frame = m.frames.back();
  frame.pc += frame.code->at[frame.pc].length;
  const uint64_t t = m.top - 1;
  const Value old = Value::from_bits(m.stack_words[t]);
  const bool old_owned = m.stack_owned[t] != 0;
  m.stack_words[t] = v.bits;
  m.stack_owned[t] = v.is_handle() ? 1 : 0;
  if (old_owned) value_decref(m.heap, old);
}

// YIELD of `value` (its reference passes in) from the top frame. A frame that a YIELD_FROM
// entered hands the value on: the delegating frame below it yields it in turn, and runs its
// YIELD_FROM again when it is resumed.
VmResult<void> yield_value(Machine& m, Value value) {
  for (;;) {
    if (m.generator_runs.empty() || m.generator_runs.back().frame_index + 1 != m.frames.size()) {
      value_decref(m.heap, value);
      return vesk_pal::fail(pyerr_new("SystemError", "yield 不在生成器的帧里"));
    }
    CallFrame& frame = m.frames.back();
    if (frame.is_init == kFrameCollectedGenerator) {
      // The value is an item of the run's list, and the frame goes on as resumed with None.
      m.generator_runs.back().collected->push_back(value);
      m.stack_words[m.top] = Value::kTagNone;
      m.stack_owned[m.top++] = 0;
      return {};
    }
    GeneratorState* st = state_of(m.heap, m.generator_runs.back().generator);
    const uint64_t start = frame.locals_start;
    const uint8_t mark = frame.is_init;
    save_slots(m, start, st->slots);
    // A running generator's own handlers are empty: its frame holds them.
    if (!frame.handlers.empty()) {
      st->handlers = std::move(frame.handlers);
      for (HandlerRecord& h : st->handlers) h.stack_height -= start;
      st->blocks_held = 1;
    }
    st->pc = frame.pc;
    st->state = 1;
    if (m.handled_exception) [[unlikely]]
      suspend_handlers(m, *st);
    m.frames.pop_back();
    if (mark == kFrameYieldFromGenerator || mark == kFrameCalledGenerator) {
      const Value generator = m.generator_runs.back().generator;
      m.generator_runs.pop_back();
      value_decref(m.heap, generator);
      if (mark == kFrameYieldFromGenerator) continue;
      // The call's value takes the generator's place, and the caller goes on after the call.
      step_over_with(m, value);
      return {};
    }
    // The frame's slots were just taken off the stack, so there is room.
    m.stack_words[m.top] = value.bits;
    m.stack_owned[m.top++] = value.is_handle() ? 1 : 0;
    if (m.generator_runs.back().for_exit != kNoForExit) {
      // A for loop's resume: the loop's frame takes the value as its item and goes on.
      const Value generator = m.generator_runs.back().generator;
      m.generator_runs.pop_back();
      value_decref(m.heap, generator);
      return {};
    }
    m.yielded = 1;
    return {};
  }
}

bool pending_kind_is(const Machine& m, const PyErr& err) {
  return m.has_pending_exception && err.kind.data() == m.pending_marker.data();
}

void clear_stop_value(Machine& m) {
  if (m.stop_value) {
    value_decref(m.heap, *m.stop_value);
    m.stop_value.reset();
  }
}

}  // namespace

VmResult<void> yield_from_frame(Machine& m, Value value) { return yield_value(m, value); }

void finish_generator(Machine& m, Value generator) {
  GeneratorState* st = state_of(m.heap, generator);
  if (!st) return;
  st->state = 3;
  st->handlers.clear();
  // A frame that ran to its end left nothing owned behind: its resume gave the stack every
  // reference, and the return released them there.
  {
    const uint8_t* const owned = st->slots.owned_flags();
    const size_t n = st->slots.size();
    size_t i = 0;
    while (i < n && owned[i] == 0) ++i;
    if (i == n) {
      st->slots.clear();
      return;
    }
  }
  // Released from a buffer of their own: a release may free the generator itself.
  SavedSlots slots = std::move(st->slots);
  st->slots.clear();
  release_slots(m, slots);
  // The buffer goes back to a generator that still stands, for its pooled state's next use.
  if (GeneratorState* still = state_of(m.heap, generator); still == st && st->slots.capacity() == 0)
    st->slots = std::move(slots);
}

namespace {

// Puts the generator's saved slots back on the stack and its frame on the frames, holding the
// generator while it runs (nothing its frame does can then free it).
CallFrame& enter_generator_frame(Machine& m, Value generator, GeneratorState& st) {
  incref(m.heap, generator);
  st.state = 2;
  const uint64_t start = m.top;
  // The saved slots give their references to the stack and keep their places, so that the
  // next yield refills them without resizing.
  const size_t n = st.slots.size();
  const uint64_t* const words = st.slots.words();
  uint8_t* const owned = st.slots.owned_flags();
  uint64_t* const to_words = m.stack_words + start;
  uint8_t* const to_owned = m.stack_owned + start;
  for (size_t i = 0; i < n; ++i) {
    to_words[i] = words[i];
    to_owned[i] = owned[i];
    owned[i] = 0;
  }
  m.top = start + n;
  CallFrame& frame = m.frames.emplace_back();
  frame.code = st.code;
  frame.pc = st.pc;
  frame.locals_start = start;
  frame.locals_end = start + st.locals;
  frame.module = st.module;
  frame.function = st.function;
  if (st.blocks_held) [[unlikely]]
    resume_blocks(m, st);
  return frame;
}

}  // namespace

bool resume_for_loop(Machine& m, Value generator, uint64_t exit_pc) {
  GeneratorState* st = state_of(m.heap, generator);
  if (!st || (st->state != 0 && st->state != 1)) return false;
  const FunctionCode& fn = m.code_objects[st->module]->functions[st->function];
  if (m.frames.size() >= kMaxFrames || kStackSlots < m.top + st->slots.size() + fn.max_stack + 1)
    return false;
  const bool push_sent = st->state == 1;
  const size_t base = m.frames.size();
  enter_generator_frame(m, generator, *st).is_init = kFrameForLoopGenerator;
  // A for loop sends None.
  if (push_sent) {
    m.stack_words[m.top] = Value::kTagNone;
    m.stack_owned[m.top++] = 0;
  }
  m.generator_runs.push_back({generator, base, exit_pc, nullptr, st});
  return true;
}

void end_for_loop_generator(Machine& m) {
  const GeneratorRun run = m.generator_runs.back();
  m.generator_runs.pop_back();
  finish_generator(m, run.generator);
  value_decref(m.heap, run.generator);
}

void end_yield_from_generator(Machine& m, Value returned) {
  end_for_loop_generator(m);
  clear_stop_value(m);
  // The sub-iterator on top of the delegating frame's stack gives way to the value.
  step_over_with(m, returned);
}

VmResult<void> end_called_generator(Machine& m, Value returned) {
  end_for_loop_generator(m);
  clear_stop_value(m);
  m.stop_value = returned;
  CallFrame& caller = m.frames.back();
  m.location = CodeLocation{caller.module, caller.function, caller.pc};
  caller.pc += caller.code->at[caller.pc].length;
  // Only the run loop returns here, and its unwinding takes the text from the exception.
  return vesk_pal::fail(raise_stop_iteration_for_loop(m));
}

namespace {

// Whether the generator can be resumed with `sent` by a frame of the running loop, its frame
// going on the stack from `from`: created (and sent None) or suspended, and room for it.
bool resumable_here(const Machine& m, const GeneratorState* st, Value sent, uint64_t from) {
  if (!st || !st->code || (st->state != 1 && !(st->state == 0 && sent.is_none()))) return false;
  return m.frames.size() < kMaxFrames &&
         kStackSlots >= from + st->slots.size() + st->max_stack + 1;
}

// Puts the generator's frame, marked `mark`, on the machine from the stack's top, above the
// caller, which stays at its instruction (m.location) until the generator yields or ends.
// `sent` (owned when `sent_owned`) becomes the value of the suspended yield.
void enter_resumed(Machine& m, Value generator, GeneratorState& st, uint8_t mark, Value sent,
                   bool sent_owned) {
  const bool push_sent = st.state == 1;
  m.frames.back().pc = m.location.pc;
  const size_t index = m.frames.size();
  enter_generator_frame(m, generator, st).is_init = mark;
  if (push_sent) {
    if (!sent_owned) incref(m.heap, sent);
    m.stack_words[m.top] = sent.bits;
    m.stack_owned[m.top++] = sent.is_handle() ? 1 : 0;
  } else if (sent_owned) {
    value_decref(m.heap, sent);
  }
  m.generator_runs.push_back({generator, index});
}

// YIELD_FROM of a generator from a generator frame: the sub-generator's frame goes on the
// machine above the delegating frame and runs in the same loop. The delegating frame stays at
// its YIELD_FROM, which a yield of the sub-generator suspends it at and its return steps over.
// False, with nothing changed, when the general path must decide (a value sent to a generator
// that has not started, a full machine).
bool enter_yield_from(Machine& m, Value sub, Value sent, bool sent_owned) {
  if (m.generator_runs.empty() || m.generator_runs.back().frame_index + 1 != m.frames.size())
    return false;
  GeneratorState* st = state_of(m.heap, sub);
  if (!resumable_here(m, st, sent, m.top - 1)) return false;
  // The sent value leaves the delegating frame's stack for the sub-generator's.
  --m.top;
  m.stack_owned[m.top] = 0;
  enter_resumed(m, sub, *st, kFrameYieldFromGenerator, sent, sent_owned);
  return true;
}

}  // namespace

bool enter_generator_call(Machine& m, uint64_t receiver_at, std::string_view name,
                          uint32_t count) {
  if (!(count == 1 && name == "send") && !(count == 0 && name == "__next__")) return false;
  const Value generator = Value::from_bits(m.stack_words[receiver_at]);
  GeneratorState* st = state_of(m.heap, generator);
  const Value sent = count == 1 ? Value::from_bits(m.stack_words[receiver_at + 1]) : Value::none();
  if (!resumable_here(m, st, sent, receiver_at + 1)) return false;
  const bool sent_owned = count == 1 && m.stack_owned[receiver_at + 1] != 0;
  if (count == 1) m.stack_owned[receiver_at + 1] = 0;
  m.top = receiver_at + 1;
  // The caller stays at its call while the generator runs; the call's end steps over it.
  enter_resumed(m, generator, *st, kFrameCalledGenerator, sent, sent_owned);
  return true;
}

bool enter_next_call(Machine& m, uint64_t callee_at) {
  const BuiltinObject* b = heap_get<BuiltinObject>(m.heap, Value::from_bits(m.stack_words[callee_at]));
  if (!b || b->id.variant != Builtin::Next || m.top != callee_at + 2) return false;
  const Value generator = Value::from_bits(m.stack_words[callee_at + 1]);
  GeneratorState* st = state_of(m.heap, generator);
  if (!resumable_here(m, st, Value::none(), callee_at + 1)) return false;
  // The generator moves down over the builtin's slot, which then stands as its __next__().
  const bool builtin_owned = m.stack_owned[callee_at] != 0;
  const Value builtin = Value::from_bits(m.stack_words[callee_at]);
  m.stack_words[callee_at] = generator.bits;
  m.stack_owned[callee_at] = m.stack_owned[callee_at + 1];
  m.stack_owned[callee_at + 1] = 0;
  m.top = callee_at + 1;
  if (builtin_owned) value_decref(m.heap, builtin);
  enter_resumed(m, generator, *st, kFrameCalledGenerator, Value::none(), false);
  return true;
}

VmResult<bool> collect_generator(Machine& m, Value generator, std::vector<Value>& items) {
  GeneratorState* st = state_of(m.heap, generator);
  if (!st || !st->code || (st->state != 0 && st->state != 1)) return false;
  const FunctionCode& fn = m.code_objects[st->module]->functions[st->function];
  // A yield pushes None where its value was, so the frame needs no more room than a resume.
  if (m.frames.size() >= kMaxFrames || kStackSlots < m.top + st->slots.size() + fn.max_stack + 1 ||
      native_stack_low())
    return false;
  const bool push_sent = st->state == 1;
  const size_t base = m.frames.size();
  enter_generator_frame(m, generator, *st).is_init = kFrameCollectedGenerator;
  if (push_sent) {
    m.stack_words[m.top] = Value::kTagNone;
    m.stack_owned[m.top++] = 0;
  }
  m.generator_runs.push_back({generator, base, kNoForExit, &items});
  const CodeLocation saved_location = m.location;
  m.yielded = 0;
  ++m.nested_depth;
  VmResult<CycleEnd> ran = run_cycle(m, base, nullptr, false);
  --m.nested_depth;
  m.generator_runs.pop_back();
  m.location = saved_location;
  m.yielded = 0;
  // Returned or raised, the generator is done; its return value is nobody's.
  finish_generator(m, generator);
  value_decref(m.heap, generator);
  if (!ran) return vesk_pal::fail(std::move(ran.error()));
  return true;
}

VmResult<ResumeResult> resume_generator(Machine& m, Value generator, Value sent, ResumeMode mode,
                                        Value thrown) {
  const bool throwing = mode == ResumeMode::Throw;
  GeneratorState* st = state_of(m.heap, generator);
  if (!st) {
    if (throwing) value_decref(m.heap, thrown);
    return vesk_pal::fail(pyerr_new("TypeError", vesk_pal::cat("'", type_name(m.heap, generator),
                                                               "' object is not a generator")));
  }
  switch (st->state) {
    case 0:
      if (throwing) {
        finish_generator(m, generator);
        return vesk_pal::fail(raise_object(m, thrown));
      }
      if (!sent.is_none())
        return vesk_pal::fail(
            pyerr_new("TypeError", "can't send non-None value to a just-started generator"));
      break;
    case 1:
      break;
    case 2:
      if (throwing) value_decref(m.heap, thrown);
      return vesk_pal::fail(already_executing());
    default:
      if (throwing) return vesk_pal::fail(raise_object(m, thrown));
      // Exhausted again: no return value goes with it this time.
      clear_stop_value(m);
      return ResumeResult{};
  }
  const bool push_sent = st->state == 1 && !throwing;
  const FunctionCode& fn = m.code_objects[st->module]->functions[st->function];
  if (m.frames.size() >= kMaxFrames || kStackSlots < m.top + st->slots.size() + fn.max_stack + 1 ||
      native_stack_low()) {
    if (throwing) value_decref(m.heap, thrown);
    finish_generator(m, generator);
    return vesk_pal::fail(pyerr_new("RecursionError", "maximum recursion depth exceeded"));
  }

  const size_t base = m.frames.size();
  const uint64_t start = m.top;
  enter_generator_frame(m, generator, *st);
  if (push_sent) {
    incref(m.heap, sent);
    m.stack_words[m.top] = sent.bits;
    m.stack_owned[m.top++] = sent.is_handle() ? 1 : 0;
  }
  m.generator_runs.push_back({generator, base});
  const CodeLocation saved_location = m.location;
  m.yielded = 0;
  ++m.nested_depth;

  VmResult<void> outcome;
  if (throwing) {
    m.location = CodeLocation{st->module, st->function, st->pc};
    if (auto caught = raise_native_error(m, raise_object(m, thrown), base); !caught)
      outcome = vesk_pal::fail(std::move(caught.error()));
  }
  if (outcome) {
    if (auto ran = run_cycle(m, base, nullptr, false); !ran)
      outcome = vesk_pal::fail(std::move(ran.error()));
  }

  --m.nested_depth;
  m.generator_runs.pop_back();
  m.location = saved_location;
  const bool yielded = m.yielded != 0;
  m.yielded = 0;

  VmResult<ResumeResult> result = ResumeResult{};
  if (!outcome) {
    finish_generator(m, generator);
    result = vesk_pal::fail(std::move(outcome.error()));
  } else if (yielded) {
    --m.top;
    const Value v = Value::from_bits(m.stack_words[m.top]);
    if (!m.stack_owned[m.top]) incref(m.heap, v);
    m.stack_owned[m.top] = 0;
    result = ResumeResult{true, v};
  } else {
    Value returned = Value::none();
    if (base > 0) {
      if (m.top > start) {
        --m.top;
        returned = Value::from_bits(m.stack_words[m.top]);
        if (!m.stack_owned[m.top]) incref(m.heap, returned);
        m.stack_owned[m.top] = 0;
      }
    } else if (m.final_result) {
      returned = *m.final_result;
      m.final_result.reset();
    }
    clear_stop_value(m);
    m.stop_value = returned;
    finish_generator(m, generator);
  }
  value_decref(m.heap, generator);
  return result;
}

VmResult<void> exec_gen_start(Machine& m) {
  CallFrame& frame = m.frames.back();
  const FunctionCode& fn = m.code_objects[frame.module]->functions[frame.function];
  if (fn.result != kObjectType)
    return vesk_pal::fail(pyerr_new("SystemError", "GEN_START 要在返回对象的函数里（VBC 有错）"));
  std::unique_ptr<GeneratorState> st;
  if (std::vector<std::unique_ptr<GeneratorState>>& pool = m.heap.generator_states; !pool.empty()) {
    st = std::move(pool.back());
    pool.pop_back();
    st->state = 0;
  } else {
    st = std::make_unique<GeneratorState>();
  }
  const uint64_t start = frame.locals_start;
  const uint64_t n = m.top - start;
  // Room for a few operands above the locals as well: a yield inside an expression or a
  // YIELD_FROM's sub-iterator then fits without growing the buffer.
  st->slots.reserve(n + std::min<size_t>(fn.max_stack, 4));
  st->slots.resize(n);
  // The generator outlives the call that made it, and with it the frame an argument may be
  // borrowed from: each of its slots holds its own reference.
  {
    uint64_t* const words = st->slots.words();
    uint8_t* const owned = st->slots.owned_flags();
    for (uint64_t i = 0; i < n; ++i) {
      const uint64_t w = m.stack_words[start + i];
      uint8_t o = m.stack_owned[start + i];
      if (!o && incref_held(m.heap, Value::from_bits(w))) o = 1;
      words[i] = w;
      owned[i] = o;
      m.stack_owned[start + i] = 0;
    }
    m.top = start;
  }
  st->pc = frame.pc;
  st->module = frame.module;
  st->function = frame.function;
  st->code = fn.code.get();
  st->locals = static_cast<uint32_t>(fn.local_types.size());
  st->max_stack = static_cast<uint32_t>(fn.max_stack);
  const uint8_t frame_mark = frame.is_init;
  m.frames.pop_back();
  if (is_operator_frame_mark(frame_mark))
    return finish_operator_method(m, start, heap_alloc(m.heap, GeneratorObject{std::move(st)}));
  if (frame_mark != 0) {
    release_slots(m, st->slots);
    return vesk_pal::fail(pyerr_new("TypeError", frame_mark == kFrameStrResult  ? "__str__ returned non-string"
                                                 : frame_mark == kFrameReprResult ? "__repr__ returned non-string"
                                                                                  : "__init__() should return None"));
  }
  const Value g = heap_alloc(m.heap, GeneratorObject{std::move(st)});
  if (m.frames.empty()) {
    if (m.final_result) value_decref(m.heap, *m.final_result);
    m.final_result = g;
    return {};
  }
  if (m.top >= kStackSlots) {
    value_decref(m.heap, g);
    return vesk_pal::fail(stack_full());
  }
  m.stack_words[m.top] = g.bits;
  m.stack_owned[m.top++] = 1;
  return {};
}

VmResult<void> exec_yield(Machine& m) {
  --m.top;
  Value v = Value::from_bits(m.stack_words[m.top]);
  if (!m.stack_owned[m.top]) incref(m.heap, v);
  m.stack_owned[m.top] = 0;
  return yield_value(m, v);
}

VmResult<void> exec_yield_from(Machine& m) {
  {
    const Value sent = Value::from_bits(m.stack_words[m.top - 1]);
    const Value sub = Value::from_bits(m.stack_words[m.top - 2]);
    if (heap_kind(m.heap, sub) == HeapKind::Generator &&
        enter_yield_from(m, sub, sent, m.stack_owned[m.top - 1] != 0))
      return {};
  }
  --m.top;
  const Value sent = Value::from_bits(m.stack_words[m.top]);
  const bool sent_owned = m.stack_owned[m.top] != 0;
  m.stack_owned[m.top] = 0;
  const Value sub = Value::from_bits(m.stack_words[m.top - 1]);
  const bool sub_is_generator = heap_kind(m.heap, sub) == HeapKind::Generator;
  VmResult<IterStep> step = IterStep{};
  if (sent.is_none() || !sub_is_generator) {
    step = iter_next(m, sub);
  } else {
    VmResult<ResumeResult> r = resume_generator(m, sub, sent, ResumeMode::Send);
    if (r)
      step = IterStep{r->yielded, false, r->value};
    else
      step = vesk_pal::fail(std::move(r.error()));
  }
  if (sent_owned) value_decref(m.heap, sent);
  if (!step) return vesk_pal::fail(std::move(step.error()));
  if (step->produced) {
    // Resumed, the frame runs this instruction again with the sent value on top.
    m.frames.back().pc = m.location.pc;
    return yield_value(m, step->value);
  }
  Value result = Value::none();
  if (sub_is_generator && m.stop_value) {
    result = *m.stop_value;
    m.stop_value.reset();
  }
  --m.top;
  if (m.stack_owned[m.top]) {
    m.stack_owned[m.top] = 0;
    value_decref(m.heap, sub);
  }
  m.stack_words[m.top] = result.bits;
  m.stack_owned[m.top++] = result.is_handle() ? 1 : 0;
  return {};
}

VmResult<Value> generator_method(Machine& m, Value generator, std::string_view name,
                                 std::span<const Value> args) {
  auto wrong_count = [&] {
    return vesk_pal::fail(
        pyerr_new("TypeError", "generator." + std::string(name) + "() 的参数个数不对"));
  };
  auto answer = [&](VmResult<ResumeResult> r) -> VmResult<Value> {
    if (!r) return vesk_pal::fail(std::move(r.error()));
    if (r->yielded) return r->value;
    return vesk_pal::fail(raise_stop_iteration(m));
  };
  if (name == "send") {
    if (args.size() != 1) return wrong_count();
    return answer(resume_generator(m, generator, args[0], ResumeMode::Send));
  }
  if (name == "__next__") {
    if (!args.empty()) return wrong_count();
    return answer(resume_generator(m, generator, Value::none(), ResumeMode::Send));
  }
  if (name == "__iter__") {
    if (!args.empty()) return wrong_count();
    incref(m.heap, generator);
    return generator;
  }
  if (name == "throw") {
    if (args.empty() || args.size() > 3) return wrong_count();
    const Value what = args[0];
    Value exc;
    const BuiltinObject* b = heap_get<BuiltinObject>(m.heap, what);
    const ClassObject* c = heap_get<ClassObject>(m.heap, what);
    if (heap_kind(m.heap, what) == HeapKind::Exception) {
      incref(m.heap, what);
      exc = what;
    } else if (b && b->id.variant == Builtin::Exc && b->id.byte < kBuiltinExceptionCount) {
      exc = new_builtin_exception(m, b->id.byte, {});
    } else if (c && c->record && c->record->has_exc_base) {
      VmResult<Value> made = call_value(m, what, {});
      if (!made) return made;
      exc = *made;
    } else {
      return vesk_pal::fail(pyerr_new(
          "TypeError", "exceptions must be classes or instances deriving from BaseException, not " +
                           std::string(type_name(m.heap, what))));
    }
    return answer(resume_generator(m, generator, Value::none(), ResumeMode::Throw, exc));
  }
  if (name == "close") {
    if (!args.empty()) return wrong_count();
    GeneratorState* st = state_of(m.heap, generator);
    if (!st)
      return vesk_pal::fail(pyerr_new("TypeError", vesk_pal::cat("'", type_name(m.heap, generator),
                                                                 "' object is not a generator")));
    if (st->state == 2) return vesk_pal::fail(already_executing());
    if (st->state != 1) {
      finish_generator(m, generator);
      return Value::none();
    }
    static const uint8_t exit_index = *builtin_exception_index("GeneratorExit");
    VmResult<ResumeResult> r = resume_generator(m, generator, Value::none(), ResumeMode::Throw,
                                                new_builtin_exception(m, exit_index, {}));
    if (r && r->yielded) {
      value_decref(m.heap, r->value);
      finish_generator(m, generator);
      return vesk_pal::fail(pyerr_new("RuntimeError", "generator ignored GeneratorExit"));
    }
    if (!r) {
      const PyErr& e = r.error();
      if (e.kind != "GeneratorExit" && e.kind != "StopIteration")
        return vesk_pal::fail(std::move(r.error()));
      if (pending_kind_is(m, e)) {
        m.has_pending_exception = false;
        value_decref(m.heap, m.pending_exception);
        m.pending_exception = Value::none();
      }
      return Value::none();
    }
    clear_stop_value(m);
    return Value::none();
  }
  return vesk_pal::fail(pyerr_new(
      "AttributeError", "'generator' object has no attribute '" + std::string(name) + "'"));
}

}  // namespace vorara_max
