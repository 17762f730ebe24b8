// The instruction cycle shared by every run loop: cancellation, debugger and collector checks,
// fetch and validation, computed-goto dispatch over the core instructions, the inline fast
// paths of the most frequent extended instructions, and unwinding of instruction errors.
#include <cmath>
#include <cstring>

#include "machine/internal.h"
#include "vorara-max/gc.h"
#include "vorara-max/truth.h"
#include "vorara-max/machine/run.h"
#include "vorara/isa.h"
#include "vorara/num.h"

namespace vorara_max {

namespace {

using vorara::ExtOp;
using vorara::Op;

// What the dispatch table sends each opcode to.
enum Handler : uint8_t {
  H_UNDEFINED,
  H_NOP,
  H_POP,
  H_DUP,
  H_CONST32,
  H_CONST_F64,
  H_NO_PORTS,
  H_LOAD_LOCAL,
  H_STORE_LOCAL,
  H_LOAD_GLOBAL,
  H_STORE_GLOBAL,
  H_JUMP,
  H_JUMP_IF_FALSE,
  H_JUMP_IF_TRUE,
  H_CALL,
  H_RET,
  H_FOR_PREP,
  H_FOR_NEXT,
  H_NATIVE_CALL,
  H_DELAY,
  H_UNARY,
  H_BINARY,
  H_ADD_INT,
  H_SUB_INT,
  H_LT_S32,
  H_LE_S32,
  H_GT_S32,
  H_GE_S32,
  H_EQ_S32,
  H_NE_S32,
  H_EXT,
  H_COUNT,
};

struct DispatchTable {
  uint8_t handler[256];
  DispatchTable() {
    std::memset(handler, H_UNDEFINED, sizeof handler);
    // Typed arithmetic is recognised by its stack effect: one word in and one out is a
    // unary operation, two in and one out a binary one.
    for (const vorara::CoreRow& row : vorara::core_table()) {
      const vorara::StackEffect& e = row.effect;
      if (e.dynamic || e.push_count != 1) continue;
      if (e.pop_count == 1) handler[row.opcode] = H_UNARY;
      if (e.pop_count == 2) handler[row.opcode] = H_BINARY;
    }
    auto set = [&](Op op, Handler h) { handler[static_cast<uint8_t>(op)] = h; };
    set(Op::NOP, H_NOP);
    set(Op::POP, H_POP);
    set(Op::DUP, H_DUP);
    set(Op::CONST_I32, H_CONST32);
    set(Op::CONST_F32, H_CONST32);
    set(Op::CONST_F64, H_CONST_F64);
    set(Op::CONST_STR, H_NO_PORTS);
    set(Op::PORT_READ, H_NO_PORTS);
    set(Op::PORT_WRITE, H_NO_PORTS);
    set(Op::PORT_CALL, H_NO_PORTS);
    set(Op::LOAD_LOCAL, H_LOAD_LOCAL);
    set(Op::STORE_LOCAL, H_STORE_LOCAL);
    set(Op::LOAD_GLOBAL, H_LOAD_GLOBAL);
    set(Op::STORE_GLOBAL, H_STORE_GLOBAL);
    set(Op::JUMP, H_JUMP);
    set(Op::JUMP_IF_FALSE, H_JUMP_IF_FALSE);
    set(Op::JUMP_IF_TRUE, H_JUMP_IF_TRUE);
    set(Op::CALL, H_CALL);
    set(Op::RET, H_RET);
    set(Op::FOR_PREP, H_FOR_PREP);
    set(Op::FOR_NEXT, H_FOR_NEXT);
    set(Op::NATIVE_CALL, H_NATIVE_CALL);
    set(Op::DELAY, H_DELAY);
    set(Op::ADD_INT, H_ADD_INT);
    set(Op::SUB_INT, H_SUB_INT);
    set(Op::LT_S32, H_LT_S32);
    set(Op::LE_S32, H_LE_S32);
    set(Op::GT_S32, H_GT_S32);
    set(Op::GE_S32, H_GE_S32);
    set(Op::EQ_S32, H_EQ_S32);
    set(Op::NE_S32, H_NE_S32);
    handler[vorara::kExtPrefix] = H_EXT;
  }
};

const DispatchTable& dispatch_table() {
  static const DispatchTable table;
  return table;
}

inline uint16_t u16_at(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
inline int16_t i16_at(const uint8_t* p) { return static_cast<int16_t>(u16_at(p)); }
inline uint32_t u32_at(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline uint64_t u64_at(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

PyErr undefined_opcode(uint8_t opcode) {
  return pyerr_new("SystemError", "未定义的指令 0x" + hex_text(opcode));
}

}  // namespace

PyErr core_error_to_pyerr(uint8_t code) {
  switch (code) {
    case 1: return PyErr{"整数溢出", "OverflowError"};
    case 2: return PyErr{"division by zero", "ZeroDivisionError"};
    case 3: return PyErr{"值不合法", "ValueError"};
    case 4: return PyErr{"定型指令出错", "PortError"};
    case 5: return PyErr{"maximum recursion depth exceeded", "RecursionError"};
    case 7: return PyErr{"定型指令出错", "MemoryError"};
    default: return PyErr{"定型指令出错", "BadCode"};
  }
}

VmResult<CycleEnd> run_cycle(Machine& m, size_t base_frames, uint32_t* budget, bool stop_on_suspend) {
  static void* const labels[H_COUNT] = {
      &&l_undefined,   &&l_nop,          &&l_pop,          &&l_dup,         &&l_const32,
      &&l_const_f64,   &&l_no_ports,     &&l_load_local,   &&l_store_local, &&l_load_global,
      &&l_store_global, &&l_jump,        &&l_jump_if_false, &&l_jump_if_true, &&l_call,
      &&l_ret,         &&l_for_prep,     &&l_for_next,     &&l_native_call, &&l_delay,
      &&l_unary,       &&l_binary,       &&l_add_int,      &&l_sub_int,     &&l_lt_s32,
      &&l_le_s32,      &&l_gt_s32,       &&l_ge_s32,       &&l_eq_s32,      &&l_ne_s32,
      &&l_ext,
  };
  const uint8_t* const handler = dispatch_table().handler;
  uint64_t* const W = m.stack_words.get();
  uint8_t* const OWN = m.stack_owned.get();
  Heap& heap = m.heap;

  CallFrame* f = nullptr;
  const DecodedInstruction* ins = nullptr;
  PyErr err;

#define VM_FAIL(expr) \
  do {                \
    err = (expr);     \
    goto fail;        \
  } while (0)
#define VM_PUSH_RAW(word)                                                \
  do {                                                                   \
    if (m.top >= kStackSlots) VM_FAIL(pyerr_new("RecursionError", std::string(kStackFullText))); \
    W[m.top] = (word);                                                   \
    OWN[m.top++] = 0;                                                    \
  } while (0)
#define VM_TRY(expr)                 \
  do {                               \
    auto vm_r_ = (expr);             \
    if (!vm_r_) VM_FAIL(vm_r_.error()); \
  } while (0)

  for (;;) {
    if (m.frames.size() <= base_frames) return CycleEnd::Returned;
    if (budget && *budget == 0) return CycleEnd::BudgetUsed;

    if ((++m.instruction_counter & 1023u) == 0 && m.cancel_flag &&
        m.cancel_flag->load(std::memory_order_relaxed))
      VM_FAIL(pyerr_new("SystemExit", "host cancelled"));
    if (m.debugger_involved && !m.in_debug_hook && m.debug_stop_hook) m.debug_stop_hook(m);
    if (heap.alloc_counter >= heap.threshold) collect_cycles(heap);

    f = &m.frames.back();
    {
      const std::vector<DecodedInstruction>& code = f->code->at;
      if (f->pc >= code.size()) VM_FAIL(pyerr_new("SystemError", "执行越过函数末尾"));
      ins = &code[f->pc];
      if (ins->length == 0) VM_FAIL(pyerr_new("SystemError", "跳到了指令的中间"));
      m.location = CodeLocation{f->module, f->function, f->pc};
      f->pc += ins->length;
    }
    goto* labels[handler[ins->opcode]];

  l_nop:
    goto next;
  l_pop: {
    const uint64_t t = --m.top;
    if (OWN[t]) {
      OWN[t] = 0;
      value_decref(heap, Value::from_bits(W[t]));
    }
    goto next;
  }
  l_dup: {
    const uint64_t t = m.top - 1;
    if (m.top >= kStackSlots) VM_FAIL(pyerr_new("RecursionError", std::string(kStackFullText)));
    if (OWN[t]) incref(heap, Value::from_bits(W[t]));
    W[m.top] = W[t];
    OWN[m.top++] = OWN[t];
    goto next;
  }
  l_const32:
    VM_PUSH_RAW(u32_at(ins->operand));
    goto next;
  l_const_f64:
    VM_PUSH_RAW(u64_at(ins->operand));
    goto next;
  l_no_ports:
    VM_FAIL(pyerr_new("SystemError", "Dez 解释器不执行端口与 CSTR 指令"));
  l_load_local: {
    const uint64_t s = f->locals_start + ins->operand[0];
    if (m.top >= kStackSlots) VM_FAIL(pyerr_new("RecursionError", std::string(kStackFullText)));
    if (OWN[s]) incref(heap, Value::from_bits(W[s]));
    W[m.top] = W[s];
    OWN[m.top++] = OWN[s];
    goto next;
  }
  l_store_local: {
    const uint64_t s = f->locals_start + ins->operand[0];
    const uint64_t t = --m.top;
    const uint64_t old = W[s];
    const uint8_t old_owned = OWN[s];
    W[s] = W[t];
    OWN[s] = OWN[t];
    OWN[t] = 0;
    if (old_owned) value_decref(heap, Value::from_bits(old));
    goto next;
  }
  l_load_global: {
    CodeObject& code = *m.code_objects[f->module];
    const uint16_t g = u16_at(ins->operand);
    const Value v = code.globals[g];
    if (v.is_unbound()) {
      std::string name = g < code.global_names.size() ? code.global_names[g] : "#" + std::to_string(g);
      VM_FAIL(pyerr_new("NameError", "name '" + name + "' is not defined"));
    }
    if (m.top >= kStackSlots) VM_FAIL(pyerr_new("RecursionError", std::string(kStackFullText)));
    if (code.global_owned[g]) incref(heap, v);
    W[m.top] = v.bits;
    OWN[m.top++] = code.global_owned[g];
    goto next;
  }
  l_store_global: {
    CodeObject& code = *m.code_objects[f->module];
    const uint16_t g = u16_at(ins->operand);
    const uint64_t t = --m.top;
    const Value old = code.globals[g];
    const uint8_t old_owned = code.global_owned[g];
    code.globals[g] = Value::from_bits(W[t]);
    code.global_owned[g] = OWN[t];
    OWN[t] = 0;
    if (old_owned) value_decref(heap, old);
    goto next;
  }
  l_jump:
    f->pc += i16_at(ins->operand);
    goto next;
  l_jump_if_false:
    if (static_cast<uint32_t>(W[--m.top]) == 0) f->pc += i16_at(ins->operand);
    goto next;
  l_jump_if_true:
    if (static_cast<uint32_t>(W[--m.top]) != 0) f->pc += i16_at(ins->operand);
    goto next;
  l_call:
    VM_TRY(enter_frame(m, f->module, u16_at(ins->operand)));
    goto next;
  l_ret:
    VM_TRY(return_from_frame(m));
    goto next;
  l_for_prep:
    if (static_cast<uint32_t>(W[f->locals_start + ins->operand[0] + 2]) == 0)
      VM_FAIL(pyerr_new("ValueError", "range() arg 3 must not be zero"));
    goto next;
  l_for_next: {
    const uint64_t n = f->locals_start + ins->operand[0];
    const int32_t c = static_cast<int32_t>(W[n]);
    const int32_t s = static_cast<int32_t>(W[n + 1]);
    const int32_t k = static_cast<int32_t>(W[n + 2]);
    if (k < 1 ? s < c : c < s) {
      VM_PUSH_RAW(static_cast<uint32_t>(c));
      int32_t next_counter;
      if (__builtin_add_overflow(c, k, &next_counter)) next_counter = s;
      W[n] = static_cast<uint32_t>(next_counter);
    } else {
      f->pc += i16_at(ins->operand + 1);
    }
    goto next;
  }
  l_native_call:
    VM_TRY(exec_native_call(m, *m.code_objects[f->module], u16_at(ins->operand)));
    goto next;
  l_delay:
    VM_FAIL(undefined_opcode(ins->opcode));
  l_undefined:
    VM_FAIL(undefined_opcode(ins->opcode));
  l_unary: {
    const uint64_t t = m.top - 1;
    const vorara::CoreOpResult r = vorara::eval_core_unary(ins->opcode, W[t]);
    if (!r.ok) {
      --m.top;
      VM_FAIL(core_error_to_pyerr(static_cast<uint8_t>(r.error)));
    }
    W[t] = r.word;
    goto next;
  }
  l_binary: {
    const uint64_t t = m.top - 2;
    const vorara::CoreOpResult r = vorara::eval_core_binary(ins->opcode, W[t], W[t + 1]);
    m.top = t;
    if (!r.ok) VM_FAIL(core_error_to_pyerr(static_cast<uint8_t>(r.error)));
    W[m.top++] = r.word;
    goto next;
  }
  // The most frequent typed operations, computed here exactly as the shared evaluator does.
  l_add_int: {
    const uint64_t t = m.top - 2;
    int32_t r;
    if (__builtin_add_overflow(static_cast<int32_t>(W[t]), static_cast<int32_t>(W[t + 1]), &r)) {
      m.top = t;
      VM_FAIL(core_error_to_pyerr(1));
    }
    W[t] = static_cast<uint32_t>(r);
    m.top = t + 1;
    goto next;
  }
  l_sub_int: {
    const uint64_t t = m.top - 2;
    int32_t r;
    if (__builtin_sub_overflow(static_cast<int32_t>(W[t]), static_cast<int32_t>(W[t + 1]), &r)) {
      m.top = t;
      VM_FAIL(core_error_to_pyerr(1));
    }
    W[t] = static_cast<uint32_t>(r);
    m.top = t + 1;
    goto next;
  }
#define VM_COMPARE_S32(label, op)                                                           \
  label : {                                                                                 \
    const uint64_t t = m.top - 2;                                                           \
    W[t] = static_cast<int32_t>(W[t]) op static_cast<int32_t>(W[t + 1]) ? 1u : 0u;          \
    m.top = t + 1;                                                                          \
    goto next;                                                                              \
  }
  VM_COMPARE_S32(l_lt_s32, <)
  VM_COMPARE_S32(l_le_s32, <=)
  VM_COMPARE_S32(l_gt_s32, >)
  VM_COMPARE_S32(l_ge_s32, >=)
  VM_COMPARE_S32(l_eq_s32, ==)
  VM_COMPARE_S32(l_ne_s32, !=)
#undef VM_COMPARE_S32

  l_ext: {
    const uint16_t code = u16_at(ins->operand);
    const uint8_t* operand = ins->operand + 2;
    switch (static_cast<ExtOp>(code)) {
      case ExtOp::LOAD_CONST_OBJ: {
        const Value v = m.code_objects[f->module]->constants[u16_at(operand)];
        if (m.top >= kStackSlots) VM_FAIL(pyerr_new("RecursionError", std::string(kStackFullText)));
        incref(heap, v);
        W[m.top] = v.bits;
        OWN[m.top++] = v.is_handle();
        goto next;
      }
      case ExtOp::LOAD_NONE:
        VM_PUSH_RAW(Value::kTagNone);
        goto next;
      case ExtOp::BOX_INT:
      case ExtOp::BOX_I32: {
        const uint64_t t = m.top - 1;
        W[t] = Value::small_int(static_cast<int32_t>(W[t])).bits;
        goto next;
      }
      case ExtOp::UNBOX_TRUTH: {
        const uint64_t t = m.top - 1;
        const Value v = Value::from_bits(W[t]);
        if (v.is_handle()) break;
        W[t] = value_truth_builtin(heap, v) ? 1 : 0;
        goto next;
      }
      case ExtOp::BINARY:
      case ExtOp::COMPARE: {
        if (m.top < f->locals_end + 2) break;
        const uint64_t t = m.top - 2;
        const Value a = Value::from_bits(W[t]);
        const Value b = Value::from_bits(W[t + 1]);
        if (a.is_handle() || b.is_handle()) break;
        VmResult<Value> r = static_cast<ExtOp>(code) == ExtOp::BINARY
                                ? immediate_binary(m, operand[0] & 0x7F, a, b)
                                : immediate_compare(m, operand[0], a, b);
        m.top = t;
        if (!r) VM_FAIL(std::move(r.error()));
        W[t] = r->bits;
        OWN[t] = r->is_handle();
        m.top = t + 1;
        goto next;
      }
      default:
        break;
    }
    VM_TRY(exec_extended(m, f->module, code, operand, static_cast<uint8_t>(ins->length - 3)));
    goto next;
  }

  next:
    if (budget) --*budget;
    if (stop_on_suspend && !m.suspend_request.empty()) return CycleEnd::Suspended;
    continue;

  fail:
    if (auto caught = raise_native_error(m, std::move(err), base_frames); !caught)
      return vesk_pal::fail(std::move(caught.error()));
  }
#undef VM_FAIL
#undef VM_PUSH_RAW
#undef VM_TRY
}

}  // namespace vorara_max
