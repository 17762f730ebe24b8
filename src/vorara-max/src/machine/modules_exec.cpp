// The instructions of imports, module attributes, iteration and generators: IMPORT, GET_ITER,
// FOR_ITER, GEN_START, YIELD, YIELD_FROM, and GETATTR, SETATTR and CALL_METHOD where their
// receiver is a module or a generator. The extended-instruction dispatcher hands them here.
#include "machine/modules_exec.h"

#include "machine/internal.h"
#include "machine/neighbours.h"
#include "vorara-max/machine/gen.h"
#include "vorara-max/machine/iter.h"
#include "vorara-max/machine/modules.h"
#include "vorara-max/machine/run.h"
#include "vorara/isa.h"

namespace vorara_max {

namespace {

using vorara::ExtOp;

// The low byte comes first, so the bytes 0x34 0x12 read as 0x1234. Reading byte by byte puts no
// alignment demand on the operand.
inline uint16_t u16_at(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// The index counts into the names of the module that m.location points at, so this must run while
// m.location still describes the current instruction. An index past the table gives an empty name
// instead of reading out of bounds.
std::string_view name_at(const Machine& m, uint16_t index) {
  const CodeObject& code = *m.code_objects[m.location.module];
  return index < code.names.size() ? std::string_view(*code.names[index]) : std::string_view();
}

struct Popped {
  Value v;
  bool owned = false;
};
// Moves the slot's reference, if it had one, into the result. The flag in the slot is cleared so
// the stack no longer claims it, and the caller owes one release() on every path. The caller must
// know the stack is not empty.
Popped pop(Machine& m) {
  --m.top;
  Popped p{Value::from_bits(m.stack_words[m.top]), m.stack_owned[m.top] != 0};
  m.stack_owned[m.top] = 0;
  return p;
}
void release(Machine& m, const Popped& p) {
  if (p.owned) value_decref(m.heap, p.v);
}

// Takes over the reference in `r`: the stack owns it after a successful push, and a failed push
// drops it here. An error in `r` passes through with nothing pushed.
VmResult<void> push_result(Machine& m, VmResult<Value> r) {
  if (!r) return vesk_pal::fail(std::move(r.error()));
  if (auto pushed = push_owned(m, *r); !pushed) {
    value_decref(m.heap, *r);
    return pushed;
  }
  return {};
}

// Operand byte 0 is the local slot holding the iterator, and bytes 1 and 2 are a signed jump
// offset: 0xFA 0xFF is 0xFFFA, which becomes -6. The iterator stays in its local, so nothing is
// popped.
VmResult<void> for_iter(Machine& m, const uint8_t* operand) {
  CallFrame& frame = m.frames.back();
  const Value it = Value::from_bits(m.stack_words[frame.locals_start + operand[0]]);
  const int16_t offset = static_cast<int16_t>(u16_at(operand + 1));
  IterStep step;
  if (heap_kind(m.heap, it) == HeapKind::Generator) {
    VmResult<ResumeResult> r = resume_generator(m, it, Value::none(), ResumeMode::Send);
    if (!r) return vesk_pal::fail(std::move(r.error()));
    step = IterStep{r->yielded, false, r->value};
    if (!r->yielded && m.stop_value) {
      // A for loop has no use for the return value.
      value_decref(m.heap, *m.stop_value);
      m.stop_value.reset();
    }
  } else if (std::optional<VmResult<IterStep>> r = next_via_dunder(m, it)) {
    // The outer optional says whether the iterator's class answered at all; the result inside it
    // is then either an error or a step.
    if (!*r) return vesk_pal::fail(std::move(r->error()));
    step = **r;
  } else {
    step = native_iter_step(m, it);
    // Tested before `produced`, so a container that changed size raises instead of looking like a
    // normal end of the loop.
    if (step.changed) return vesk_pal::fail(changed_size_error(m, it));
  }
  if (!step.produced) {
    // The frame is fetched again because advancing the iterator can run script code that pushes
    // frames, which may leave the earlier `frame` reference stale. An exhausted iterator pushes
    // nothing and only moves pc.
    m.frames.back().pc += offset;
    return {};
  }
  return push_result(m, step.value);
}

// A function of a script module called as a method: the callee takes the receiver's slot and
// the arguments stay where they are, as CALL_OBJ's fast path expects them.
std::optional<VmResult<void>> call_module_function(Machine& m, uint64_t receiver_at, Value fn,
                                                   uint32_t count) {
  // Owns the reference to `fn` and drops it on both paths. The shape is settled before the stack
  // is touched, so returning none leaves the receiver and arguments in place for the caller's own
  // handling.
  std::optional<FastCallShape> shape = fast_call_shape(m, fn, count);
  if (!shape) {
    value_decref(m.heap, fn);
    return std::nullopt;
  }
  const bool owned = m.stack_owned[receiver_at] != 0;
  const Value receiver = Value::from_bits(m.stack_words[receiver_at]);
  // With the receiver at 5 and top at 8, the arguments in 6 and 7 move to 5 and 6 and top becomes
  // 7. Ownership flags travel with the words, so no reference count changes.
  for (uint64_t i = receiver_at; i + 1 < m.top; ++i) {
    m.stack_words[i] = m.stack_words[i + 1];
    m.stack_owned[i] = m.stack_owned[i + 1];
  }
  m.stack_owned[--m.top] = 0;
  if (owned) value_decref(m.heap, receiver);
  VmResult<void> r = call_function_fast(m, fn, *shape);
  // Dropped only after the call has been set up, since `fn` is still in use until then.
  value_decref(m.heap, fn);
  return r;
}

// Operand bytes 0 and 1 give the name index and byte 2 the argument count. A count byte with its
// high bit set is left to the caller, as is a stack too short for the receiver and arguments above
// the locals.
std::optional<VmResult<void>> call_method(Machine& m, const uint8_t* operand) {
  const uint8_t c = operand[2];
  if (c & 0x80) return std::nullopt;
  const uint32_t count = c & 0x7F;
  if (m.top < m.frames.back().locals_end + count + 1) return std::nullopt;
  // With top at 10 and two arguments, the receiver is at 7 and the arguments at 8 and 9.
  const uint64_t receiver_at = m.top - count - 1;
  const Value receiver = Value::from_bits(m.stack_words[receiver_at]);
  const std::string_view name = name_at(m, u16_at(operand));
  switch (heap_kind(m.heap, receiver)) {
    case HeapKind::Generator: {
      if (enter_generator_call(m, receiver_at, name, count)) return VmResult<void>{};
      std::vector<Value> args(count);
      for (uint32_t i = 0; i < count; ++i)
        args[i] = Value::from_bits(m.stack_words[receiver_at + 1 + i]);
      VmResult<Value> r = generator_method(m, receiver, name, args);
      // The arguments were borrowed from these slots, so they are dropped only after the method
      // has returned. The receiver goes too, and the result lands in its place.
      truncate_stack(m, receiver_at);
      return push_result(m, std::move(r));
    }
    case HeapKind::ScriptModule: {
      const uint16_t module = heap_get<ScriptModuleObject>(m.heap, receiver)->record->module_index;
      VmResult<Value> fn = script_module_getattr(m, module, name);
      if (!fn) return VmResult<void>(vesk_pal::fail(std::move(fn.error())));
      return call_module_function(m, receiver_at, *fn, count);
    }
    default:
      return std::nullopt;
  }
}

}  // namespace

// Each case that may decline does so before popping anything, so none always hands back an
// unchanged stack.
std::optional<VmResult<void>> exec_module_instruction(Machine& m, uint16_t code,
                                                      const uint8_t* operand) {
  switch (static_cast<ExtOp>(code)) {
    case ExtOp::IMPORT:
      return push_result(m, import_module(m, name_at(m, u16_at(operand))));
    case ExtOp::GET_ITER: {
      const Popped p = pop(m);
      VmResult<Value> r = get_iter(m, p.v);
      release(m, p);
      return push_result(m, std::move(r));
    }
    case ExtOp::FOR_ITER:
      return for_iter(m, operand);
    case ExtOp::GEN_START:
      return exec_gen_start(m);
    case ExtOp::YIELD:
      return exec_yield(m);
    case ExtOp::YIELD_FROM:
      return exec_yield_from(m);
    case ExtOp::GETATTR: {
      // Looks at the receiver without popping it, because other kinds of receiver are declined
      // here.
      const HeapKind kind = heap_kind(m.heap, Value::from_bits(m.stack_words[m.top - 1]));
      if (kind != HeapKind::Module && kind != HeapKind::ScriptModule) return std::nullopt;
      const Popped p = pop(m);
      VmResult<Value> r = attribute_of(m, p.v, name_at(m, u16_at(operand)));
      release(m, p);
      return push_result(m, std::move(r));
    }
    case ExtOp::SETATTR: {
      // The value is on top and the target just beneath it, hence top - 2 here and the value
      // popped first below.
      const Value target = Value::from_bits(m.stack_words[m.top - 2]);
      const ScriptModuleObject* module = heap_get<ScriptModuleObject>(m.heap, target);
      if (!module) return std::nullopt;
      const uint16_t index = module->record->module_index;
      const Popped value = pop(m);
      const Popped object = pop(m);
      VmResult<void> r = script_module_setattr(m, index, name_at(m, u16_at(operand)), value.v);
      // Both operands are released before the result is checked, so a failed store leaks neither.
      release(m, value);
      release(m, object);
      if (!r) return r;
      // Two words went and one none comes back, so a successful store lowers the stack by one.
      return push_value(m, Value::kTagNone, false);
    }
    case ExtOp::CALL_METHOD:
      return call_method(m, operand);
    default:
      return std::nullopt;
  }
}

}  // namespace vorara_max
