// vvm_run: the scheduler (delays, the event and call ring, breakpoints and steps) around one
// interpreter loop.
//
// The loader has proved that every pc is an instruction start inside its code, every operand
// indexes something that exists and no function falls off its end, so the loop checks only
// what depends on run-time values: the operand stack against the frame's locals and the
// profile's slots, arithmetic faults, and the budget. While no breakpoint, step or pause is
// requested the loop runs a whole slice without returning to the scheduler; otherwise it runs
// one instruction at a time so that the debug test sees every pc.
#include <cmath>
#include <cstring>

#include "core_internal.h"

namespace veskvm_sys {

using namespace detail;

namespace {

// Why execute gave up control. vvm_run turns Fault, Delay and CallDone into a status for its
// caller, while Budget and Reschedule send it round its loop again.
enum class Exit { Budget, Fault, Delay, CallDone, Reschedule };

// A 32-bit value lives in the low half of its 64-bit word. The copy through memcpy reinterprets
// the bits without breaking the aliasing rules.
inline float f32_of(uint64_t w) {
  const uint32_t b = static_cast<uint32_t>(w);
  float f;
  std::memcpy(&f, &b, 4);
  return f;
}
inline uint64_t word_f32(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}
inline double f64_of(uint64_t w) {
  double d;
  std::memcpy(&d, &w, 8);
  return d;
}
inline uint64_t word_f64(double d) {
  uint64_t w;
  std::memcpy(&w, &d, 8);
  return w;
}
inline int32_t s32(uint64_t w) { return static_cast<int32_t>(static_cast<uint32_t>(w)); }
// The cast to unsigned zero-extends, so -1 is stored as 0x00000000FFFFFFFF and the upper half of
// the word stays clear.
inline uint64_t word_s32(int32_t v) { return static_cast<uint32_t>(v); }

// Python's float floor division and modulo (the divisor is not zero).
template <class F>
F float_mod(F a, F b) {
  // fmod takes the sign of the dividend, Python the sign of the divisor. For -7 and 3, fmod gives
  // -1, the signs differ, and adding 3 gives 2.
  F r = std::fmod(a, b);
  if (r != 0 || std::isnan(r)) {
    if (std::signbit(r) != std::signbit(b)) r += b;
  } else {
    // An exact zero remainder still takes the divisor's sign, so 6 modulo -3 is -0.0.
    r = std::copysign(F(0), b);
  }
  return r;
}

template <class F>
F float_floordiv(F a, F b) {
  const F r = std::fmod(a, b);
  // Subtracting the remainder first makes the division come out at, or very near, a whole number.
  // For -7 and 3: r is -1, q is -6 / 3 = -2, and the sign test lowers it to -3.
  F q = (a - r) / b;
  if ((r != 0 || std::isnan(r)) && std::signbit(r) != std::signbit(b)) q -= 1;
  if (q != 0 || std::isnan(q)) {
    F fl = std::floor(q);
    // The division may round to just below the whole number it should be. floor would then be one
    // too low, so a gap above one half moves it back up.
    if (q - fl > F(0.5)) fl += 1;
    return fl;
  }
  // A zero quotient keeps the sign of the real quotient, which q has lost by now.
  return std::copysign(F(0), a / b);
}

// Truncation to a signed 32-bit integer: 0, or the fault code.
template <class F>
uint8_t float_to_int(F v, int32_t* out) {
  if (std::isnan(v)) return vvm_fault::kValue;
  // The widening to double matters for F = float, which cannot hold 2147483647 exactly. Truncating
  // before the range test lets 2147483647.5 pass as 2147483647; infinities fail the test and give
  // kOverflow.
  const double t = std::trunc(static_cast<double>(v));
  if (!(t >= -2147483648.0 && t <= 2147483647.0)) return vvm_fault::kOverflow;
  *out = static_cast<int32_t>(t);
  return 0;
}

// One row of the f32 or f64 group (d is the position in the group of 17) into `r`; false for
// a division or modulo by zero. NEG and ABS change the sign bit only, so a NaN keeps its
// payload; comparisons and TRUTH give 0 or 1.
template <class F>
inline bool float_row(uint8_t d, F a, F b, uint64_t (*word)(F), uint64_t& r) {
  switch (d) {
    case 0: r = word(a + b); break;
    case 1: r = word(a - b); break;
    case 2: r = word(a * b); break;
    case 3:
      // The comparison also catches -0.0. A NaN divisor is not equal to zero and goes on to give
      // NaN.
      if (b == 0) return false;
      r = word(a / b);
      break;
    case 4:
      if (b == 0) return false;
      r = word(float_floordiv(a, b));
      break;
    case 5:
      if (b == 0) return false;
      r = word(float_mod(a, b));
      break;
    case 6: r = word(std::copysign(a, std::signbit(a) ? F(1) : F(-1))); break;
    case 7: r = word(std::copysign(a, F(1))); break;
    case 8: r = a == b; break;
    case 9: r = a != b; break;
    // Comparison results are stored as plain integer words, not through word(), so the conditional
    // jumps can test them directly.
    case 10: r = a < b; break;
    case 11: r = a <= b; break;
    case 12: r = a > b; break;
    case 13: r = a >= b; break;
    case 14: r = word(a > b ? b : a); break;
    case 15: r = word(a < b ? b : a); break;
    // b is chosen only when the comparison holds, so for equal operands or a NaN on either side
    // the result is a: (NaN, 1) gives NaN, (1, NaN) gives 1. The next row follows the same rule.
    default: r = a != 0; break;  // TRUTH: NaN counts as true
  }
  return true;
}

inline int32_t py_floordiv(int32_t a, int32_t b) {
  // a / b cannot overflow here: the minimum divided by -1 is handled by the caller.
  int32_t q = a / b;
  // C++ division truncates toward zero, so an inexact quotient of operands with different signs is
  // one too high: -7 / 2 gives -3 and becomes -4.
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}
inline int32_t py_mod(int32_t a, int32_t b) {
  // The remainder by -1 is 0 for every dividend. Returning early also avoids INT32_MIN % -1, which
  // is undefined in C++.
  if (b == -1) return 0;
  int32_t r = a % b;
  if (r != 0 && ((r < 0) != (b < 0))) r += b;
  return r;
}

// The main task has a delay slot of its own, so a handler or queued call that runs while it waits
// can delay without overwriting its deadline.
inline VvmDelay& active_delay(VvmCore* c) {
  return (c->in_handler || c->in_call) ? c->task_delay : c->main_delay;
}

// serve_ring wraps the head at max_events + 1 places. One place has to stay free, because a
// completely full ring would look the same as an empty one.
inline bool ring_empty(const VvmCore* c) { return c->ring_head == c->ring_tail; }

// Interpreter rows: the common instructions have rows of their own, the rest share a row per
// group. Threaded dispatch through label addresses (a GCC and Clang extension) lets each row
// predict its own successor.
enum Handler : uint8_t {
  // The order must match the label table in execute, whose static_assert checks only the count.
  // H_BAD has to stay 0: make_rows starts from a zeroed table, so an opcode with no entry lands on
  // op_bad.
  H_BAD, H_NOP, H_POP, H_DUP, H_CONST_I32, H_CONST_F32, H_CONST_F64, H_LOAD_LOCAL, H_STORE_LOCAL,
  H_LOAD_GLOBAL, H_STORE_GLOBAL, H_JUMP, H_JUMP_IF_FALSE, H_JUMP_IF_TRUE, H_CALL, H_RET,
  H_FOR_PREP, H_FOR_NEXT, H_PORT, H_INT, H_ADD_INT, H_MUL_INT, H_MOD_INT, H_ADD_I32, H_LT, H_F32,
  H_F64, H_CONVERT, H_DELAY, kHandlerCount
};

struct HandlerRows {
  uint8_t row[256];
};

constexpr HandlerRows make_rows() {
  HandlerRows t{};
  // Later calls overwrite earlier ones, so the single-opcode rows must be set after the ranges
  // that contain them: 48 is first H_INT, then H_ADD_INT.
  const auto set = [&t](int first, int last, Handler h) {
    for (int i = first; i <= last; ++i) t.row[i] = h;
  };
  set(op::NOP, op::NOP, H_NOP);
  set(op::POP, op::POP, H_POP);
  set(op::DUP, op::DUP, H_DUP);
  set(op::CONST_I32, op::CONST_I32, H_CONST_I32);
  set(op::CONST_F32, op::CONST_F32, H_CONST_F32);
  set(op::CONST_F64, op::CONST_F64, H_CONST_F64);
  set(op::LOAD_LOCAL, op::LOAD_LOCAL, H_LOAD_LOCAL);
  set(op::STORE_LOCAL, op::STORE_LOCAL, H_STORE_LOCAL);
  set(op::LOAD_GLOBAL, op::LOAD_GLOBAL, H_LOAD_GLOBAL);
  set(op::STORE_GLOBAL, op::STORE_GLOBAL, H_STORE_GLOBAL);
  set(op::JUMP, op::JUMP, H_JUMP);
  set(op::JUMP_IF_FALSE, op::JUMP_IF_FALSE, H_JUMP_IF_FALSE);
  set(op::JUMP_IF_TRUE, op::JUMP_IF_TRUE, H_JUMP_IF_TRUE);
  set(op::CALL, op::CALL, H_CALL);
  set(op::RET, op::RET, H_RET);
  set(op::FOR_PREP, op::FOR_PREP, H_FOR_PREP);
  set(op::FOR_NEXT, op::FOR_NEXT, H_FOR_NEXT);
  set(op::PORT_READ, op::PORT_CALL, H_PORT);
  set(48, 56, H_INT);
  set(64, 75, H_INT);
  set(80, 88, H_INT);
  set(48, 48, H_ADD_INT);
  set(50, 50, H_MUL_INT);
  set(52, 52, H_MOD_INT);
  set(64, 64, H_ADD_I32);
  set(82, 82, H_LT);
  set(96, 112, H_F32);
  set(128, 144, H_F64);
  set(160, 165, H_CONVERT);
  set(op::DELAY, op::DELAY, H_DELAY);
  return t;
}

constexpr HandlerRows kHandlerOf = make_rows();

// Runs at most `budget` instructions of the innermost frame and the frames it calls;
// `budget` comes back with what is left.
Exit execute(VvmCore* c, uint32_t& budget) {
  uint64_t* const stack = c->stack;
  uint64_t* const limit = stack + c->profile.max_stack;
  uint64_t* const globals = c->globals;
  // Needs at least one frame; vvm_run calls execute only when frame_depth is not 0.
  VvmFrame* frame = &c->frames[c->frame_depth - 1];
  const VvmFunction* fn = &c->functions[frame->func];
  const uint8_t* code = fn->code;
  const uint8_t* ip = code + frame->pc;
  // Start of the current instruction. ip moves on while a row works, but a fault has to be
  // recorded at this address.
  const uint8_t* ins = ip;
  uint64_t* sp = stack + c->stack_depth;
  uint64_t* bp = stack + frame->base;
  // The frame's locals fill bp up to floor and its operands start at floor. Popping below floor
  // would eat into the locals.
  uint64_t* floor = bp + fn->locals;
  uint32_t left = budget;
  uint8_t fault = 0;
  int16_t fault_port = -1;
  uint32_t host_code = 0;

  // Writes the registers back; `at` is the pc recorded in the innermost frame.
#define SYNC(at)                                                 \
  do {                                                           \
    c->stack_depth = static_cast<uint16_t>(sp - stack);          \
    frame->pc = static_cast<uint16_t>((at) - code);              \
    c->current_func = frame->func;                               \
    c->current_pc = frame->pc;                                   \
    budget = left;                                               \
  } while (0)
// Leaves through out_fault, which writes the registers back with the pc of the faulting
// instruction. Rows check before they pop or store, so the operands are still on the stack.
#define FAULT(code_) \
  do {               \
    fault = (code_); \
    goto out_fault;  \
  } while (0)
// With two locals, floor is bp + 2; if sp is bp + 3 there is one operand, so NEED(1) passes and
// NEED(2) faults.
#define NEED(n) \
  if (sp - floor < (n)) FAULT(vvm_fault::kBadCode)
#define ROOM() \
  if (sp >= limit) FAULT(vvm_fault::kBadCode)
// Reloads the registers from the innermost frame after a call or a return.
#define ENTER_FRAME()                         \
  do {                                        \
    frame = &c->frames[c->frame_depth - 1];   \
    fn = &c->functions[frame->func];          \
    code = fn->code;                          \
    ip = code + frame->pc;                    \
    bp = stack + frame->base;                 \
    floor = bp + fn->locals;                  \
  } while (0)

  // Handlers in the order of the Handler enumeration; kHandlerOf maps an opcode to its row.
  static void* const handlers[] = {
      &&op_bad,        &&op_nop,          &&op_pop,           &&op_dup,          &&op_const_i32,
      &&op_const_f32,  &&op_const_f64,    &&op_load_local,    &&op_store_local,  &&op_load_global,
      &&op_store_global, &&op_jump,       &&op_jump_if_false, &&op_jump_if_true, &&op_call,
      &&op_ret,        &&op_for_prep,     &&op_for_next,      &&op_port,         &&op_int,
      &&op_add_int,    &&op_mul_int,      &&op_mod_int,       &&op_add_i32,      &&op_lt,
      &&op_f32,        &&op_f64,          &&op_convert,       &&op_delay,
  };
  static_assert(sizeof handlers / sizeof handlers[0] == kHandlerCount);
// The budget is tested before the instruction is counted. On exit ip still points at an
// instruction that has not run, and the next slice starts with it. With a budget of 1, one
// instruction runs and the second dispatch leaves.
#define DISPATCH()              \
  do {                          \
    if (left == 0) goto out_budget; \
    --left;                     \
    ins = ip;                   \
    goto* handlers[kHandlerOf.row[*ip]]; \
  } while (0)
#define CASE(name) name:

  DISPATCH();

  CASE(op_nop) {
    ip += 1;
    DISPATCH();
  }
  CASE(op_pop) {
    NEED(1);
    --sp;
    ip += 1;
    DISPATCH();
  }
  CASE(op_dup) {
    NEED(1);
    ROOM();
    sp[0] = sp[-1];
    ++sp;
    ip += 1;
    DISPATCH();
  }
  CASE(op_const_i32) {
    ROOM();
    *sp++ = rd32(ip + 1);
    ip += 5;
    DISPATCH();
  }
  CASE(op_const_f32) {
    ROOM();
    *sp++ = rd32(ip + 1);
    ip += 5;
    DISPATCH();
  }
  CASE(op_const_f64) {
    ROOM();
    *sp++ = rd64(ip + 1);
    ip += 9;
    DISPATCH();
  }
  CASE(op_load_local) {
    ROOM();
    *sp++ = bp[ip[1]];
    ip += 2;
    DISPATCH();
  }
  CASE(op_store_local) {
    NEED(1);
    bp[ip[1]] = *--sp;
    ip += 2;
    DISPATCH();
  }
  CASE(op_load_global) {
    ROOM();
    *sp++ = globals[rd16(ip + 1)];
    ip += 3;
    DISPATCH();
  }
  CASE(op_store_global) {
    NEED(1);
    globals[rd16(ip + 1)] = *--sp;
    ip += 3;
    DISPATCH();
  }
  CASE(op_jump) {
    // The offset counts from the end of the three-byte instruction: 0 goes to the next instruction
    // and -3 jumps to itself.
    ip += 3 + rd_i16(ip + 1);
    DISPATCH();
  }
  CASE(op_jump_if_false) {
    NEED(1);
    // Only the low 32 bits decide; the upper half of the word is ignored.
    const uint32_t v = static_cast<uint32_t>(*--sp);
    ip += v == 0 ? 3 + rd_i16(ip + 1) : 3;
    DISPATCH();
  }
  CASE(op_jump_if_true) {
    NEED(1);
    const uint32_t v = static_cast<uint32_t>(*--sp);
    ip += v != 0 ? 3 + rd_i16(ip + 1) : 3;
    DISPATCH();
  }
  CASE(op_call) {
    const uint16_t callee = rd16(ip + 1);
    const uint16_t caller_floor = static_cast<uint16_t>(floor - stack);
    // ip is moved past the call before SYNC, so the caller's frame holds its return address and
    // ENTER_FRAME resumes there after RET. If push_frame fails, out_fault sets the pc back to the
    // call itself.
    ip += 3;
    SYNC(ip);
    const uint8_t r = push_frame(c, callee, caller_floor);
    if (r) FAULT(r);
    ENTER_FRAME();
    // ENTER_FRAME does not touch sp. Here it comes from the depth push_frame left behind; RET
    // takes it from the cut instead.
    sp = stack + c->stack_depth;
    DISPATCH();
  }
  CASE(op_ret) {
    const bool has_result = fn->result != 0;
    uint64_t result = 0;
    if (has_result) {
      NEED(1);
      // The result is read before the stack is cut, because the cut drops the whole frame, locals
      // included.
      result = sp[-1];
    }
    uint64_t* const cut = bp;
    const uint16_t depth = static_cast<uint16_t>(c->frame_depth - 1);
    // call_depth and handler_depth hold the number of frames below the entry that serve_ring
    // started. If a main task with 2 frames is interrupted, the handler is frame 3, and its RET
    // brings depth back to 2, which ends it. Calls made inside the handler return at greater
    // depths and take the ordinary path.
    const bool ends_call = c->in_call && depth == c->call_depth;
    const bool ends_handler = !ends_call && c->in_handler && depth == c->handler_depth;
    // The result goes to the slot at bp, which can equal limit when the frame has no locals and
    // the stack is full. The test comes before frame_depth changes, so the fault is still recorded
    // in the returning function.
    if (!ends_call && !ends_handler && depth > 0 && has_result && cut >= limit) FAULT(vvm_fault::kBadCode);
    c->frame_depth = depth;
    sp = cut;
    c->stack_depth = static_cast<uint16_t>(sp - stack);
    budget = left;
    if (depth == 0) c->step_active = 0;
    if (ends_call) {
      c->call_result = result;
      c->in_call = 0;
      c->call_done = 1;
      // The interrupted task becomes the reported position again.
      if (depth > 0) {
        frame = &c->frames[depth - 1];
        c->current_func = frame->func;
        c->current_pc = frame->pc;
      }
      return Exit::CallDone;
    }
    if (ends_handler) {
      c->in_handler = 0;
      return Exit::Reschedule;
    }
    if (depth == 0) {
      if (has_result) c->call_result = result;
      return Exit::Reschedule;
    }
    ENTER_FRAME();
    // No ROOM here: the test before the frame was dropped covers this push.
    if (has_result) *sp++ = result;
    DISPATCH();
  }
  CASE(op_for_prep) {
    // A step of zero faults once, before the loop. FOR_NEXT would otherwise treat it as a finished
    // loop and skip the body silently.
    if (s32(bp[ip[1] + 2]) == 0) FAULT(vvm_fault::kValue);
    ip += 2;
    DISPATCH();
  }
  CASE(op_for_next) {
    // Three neighbouring locals hold counter, end and step. With 0, 10 and 3 the loop pushes 0, 3,
    // 6 and 9; the counter is then 12 and the loop ends. The end itself is excluded in both
    // directions.
    uint64_t* const slots = bp + ip[1];
    const int32_t counter = s32(slots[0]), end = s32(slots[1]), step = s32(slots[2]);
    const bool go = step > 0 ? counter < end : (step < 0 && end < counter);
    if (go) {
      ROOM();
      *sp++ = word_s32(counter);
      int32_t next;
      // A step past the 32-bit range lands on the end, so the next test leaves the loop.
      if (__builtin_add_overflow(counter, step, &next)) next = end;
      slots[0] = word_s32(next);
      ip += 4;
    } else {
      // The exit offset counts from the end of the four-byte instruction, as for the jumps.
      ip += 4 + rd_i16(ip + 2);
    }
    DISPATCH();
  }
  CASE(op_port) {
    const uint8_t o = ip[0];
    const uint16_t index = rd16(ip + 1);
    const VvmPort& port = c->ports[index];
    const uint8_t op_code = o == op::PORT_READ ? vvm_port_op::kRead
                            : o == op::PORT_WRITE ? vvm_port_op::kWrite
                                                  : vvm_port_op::kCall;
    const uint8_t nargs = o == op::PORT_READ ? 0 : o == op::PORT_WRITE ? 1 : port.argc;
    const bool pushes = o == op::PORT_READ || (o == op::PORT_CALL && port.type != 0);
    NEED(nargs);
    // With arguments present, the result reuses a slot that they free, so only a push without
    // arguments needs room.
    if (pushes && nargs == 0) ROOM();
    uint64_t out = 0;
    // The core's state must be current before host code runs. The pc is that of the port
    // instruction and the arguments are still on the stack, since the callback reads them in
    // place.
    SYNC(ins);
    const uint32_t code_ =
        port.host->access(port.host->user, op_code, nargs ? sp - nargs : nullptr, nargs, &out);
    if (code_ != 0) {
      fault_port = static_cast<int16_t>(index);
      host_code = code_;
      FAULT(vvm_fault::kPort);
    }
    // The fault is already recorded, so this exit skips record_fault, which out_fault would call
    // on top of it.
    if (c->fault.fault) goto out_fault_recorded;  // vvm_abort from the callback
    sp -= nargs;
    if (pushes) {
      // Host values for a bool port are reduced to 0 or 1: 7 becomes 1.
      if (port.type == vvm_type::kBool) out = static_cast<uint32_t>(out) != 0;
      *sp++ = out;
    }
    ip += 3;
    // A pause requested during the callback would otherwise wait until the slice ends. The pc is
    // already past the port instruction, so the access is not repeated on resume.
    if (c->pause_request) {
      SYNC(ip);
      return Exit::Reschedule;
    }
    DISPATCH();
  }
  // Gives the same result as case 48 of op_int without the second switch. The two must stay in
  // step, as must the other single-opcode rows and their cases there.
  CASE(op_add_int) {
    NEED(2);
    int32_t r;
    if (__builtin_add_overflow(s32(sp[-2]), s32(sp[-1]), &r)) FAULT(vvm_fault::kOverflow);
    sp[-2] = word_s32(r);
    --sp;
    ip += 1;
    DISPATCH();
  }
  CASE(op_mul_int) {
    NEED(2);
    int32_t r;
    if (__builtin_mul_overflow(s32(sp[-2]), s32(sp[-1]), &r)) FAULT(vvm_fault::kOverflow);
    sp[-2] = word_s32(r);
    --sp;
    ip += 1;
    DISPATCH();
  }
  CASE(op_mod_int) {
    NEED(2);
    const int32_t b = s32(sp[-1]);
    if (b == 0) FAULT(vvm_fault::kZeroDiv);
    sp[-2] = word_s32(py_mod(s32(sp[-2]), b));
    --sp;
    ip += 1;
    DISPATCH();
  }
  CASE(op_add_i32) {
    NEED(2);
    // Unsigned addition wraps: 2147483647 + 1 becomes -2147483648 when read as signed. The outer
    // cast keeps the upper half zero.
    sp[-2] = static_cast<uint32_t>(static_cast<uint32_t>(sp[-2]) + static_cast<uint32_t>(sp[-1]));
    --sp;
    ip += 1;
    DISPATCH();
  }
  CASE(op_lt) {
    NEED(2);
    sp[-2] = s32(sp[-2]) < s32(sp[-1]);
    --sp;
    ip += 1;
    DISPATCH();
  }
  CASE(op_int) {
    // The integer, i32 and signed-comparison groups; unary rows use one operand.
    const uint8_t o = ip[0];
    // The unary opcodes of the three groups. One left out of this list would demand a second
    // operand and pop it.
    const bool unary = o == 53 || o == 54 || o == 69 || o == 70 || o == 75 || o == 88;
    NEED(unary ? 1 : 2);
    const int32_t a = s32(sp[unary ? -1 : -2]);
    const int32_t b = unary ? 0 : s32(sp[-1]);
    const uint32_t ua = static_cast<uint32_t>(a), ub = static_cast<uint32_t>(b);
    int32_t r = 0;
    switch (o) {
      case 48:
        if (__builtin_add_overflow(a, b, &r)) FAULT(vvm_fault::kOverflow);
        break;
      case 49:
        if (__builtin_sub_overflow(a, b, &r)) FAULT(vvm_fault::kOverflow);
        break;
      case 50:
        if (__builtin_mul_overflow(a, b, &r)) FAULT(vvm_fault::kOverflow);
        break;
      case 51:
        if (b == 0) FAULT(vvm_fault::kZeroDiv);
        // The quotient would be 2147483648, one above the largest int32_t.
        if (a == INT32_MIN && b == -1) FAULT(vvm_fault::kOverflow);
        r = py_floordiv(a, b);
        break;
      case 52:
      case 68:
        if (b == 0) FAULT(vvm_fault::kZeroDiv);
        // The remainder is smaller in size than the divisor, so it cannot overflow and the checked
        // and wrapping opcodes can share this code.
        r = py_mod(a, b);
        break;
      case 53:
        if (a == INT32_MIN) FAULT(vvm_fault::kOverflow);
        r = -a;
        break;
      case 54:
        if (a == INT32_MIN) FAULT(vvm_fault::kOverflow);
        r = a < 0 ? -a : a;
        break;
      case 55: {
        if (b < 0) FAULT(vvm_fault::kValue);
        // Zero stays zero for any count, so this comes before the limit on b, which is an overflow
        // only for other values.
        if (a == 0) break;
        if (b > 31) FAULT(vvm_fault::kOverflow);
        // The product is at most 2^62 in size and fits 64 bits. -1 shifted by 31 gives -2147483648
        // and passes; 1 shifted by 31 gives 2147483648 and faults.
        const int64_t wide = int64_t{a} * (int64_t{1} << b);
        if (wide < INT32_MIN || wide > INT32_MAX) FAULT(vvm_fault::kOverflow);
        r = static_cast<int32_t>(wide);
        break;
      }
      case 56:
        if (b < 0) FAULT(vvm_fault::kValue);
        // C++ leaves shifts by 32 or more undefined, so the result of shifting everything out, -1
        // or 0 by sign, is written out.
        r = b > 31 ? (a < 0 ? -1 : 0) : (a >> b);
        break;
      // This group wraps instead of faulting. It computes on the unsigned copies because signed
      // overflow is undefined.
      case 64: r = static_cast<int32_t>(ua + ub); break;
      case 65: r = static_cast<int32_t>(ua - ub); break;
      case 66: r = static_cast<int32_t>(ua * ub); break;
      case 67:
        if (b == 0) FAULT(vvm_fault::kZeroDiv);
        // The wrapped quotient of INT32_MIN by -1 is INT32_MIN again; py_floordiv must not see
        // that pair.
        r = (a == INT32_MIN && b == -1) ? INT32_MIN : py_floordiv(a, b);
        break;
      case 69: r = static_cast<int32_t>(0u - ua); break;
      case 70: r = a == INT32_MIN ? a : (a < 0 ? -a : a); break;
      case 71:
        if (b < 0) FAULT(vvm_fault::kValue);
        r = b > 31 ? 0 : static_cast<int32_t>(ua << b);
        break;
      case 72: r = static_cast<int32_t>(ua & ub); break;
      case 73: r = static_cast<int32_t>(ua | ub); break;
      case 74: r = static_cast<int32_t>(ua ^ ub); break;
      case 75: r = static_cast<int32_t>(~ua); break;
      case 80: r = a == b; break;
      case 81: r = a != b; break;
      case 82: r = a < b; break;
      case 83: r = a <= b; break;
      case 84: r = a > b; break;
      case 85: r = a >= b; break;
      case 86: r = a > b ? b : a; break;
      case 87: r = a < b ? b : a; break;
      case 88: r = ua == 0; break;
      default: FAULT(vvm_fault::kBadCode);
    }
    // A binary row gives up one slot first, so the result replaces the left operand; a unary row
    // overwrites its only one.
    if (!unary) --sp;
    sp[-1] = word_s32(r);
    ip += 1;
    DISPATCH();
  }
  CASE(op_f32) {
    const uint8_t d = static_cast<uint8_t>(ip[0] - op::F32_FIRST);
    // NEG, ABS and TRUTH, which ignore the second operand of float_row.
    const bool unary = d == 6 || d == 7 || d == 16;
    NEED(unary ? 1 : 2);
    uint64_t r = 0;
    if (!float_row(d, f32_of(sp[unary ? -1 : -2]), unary ? 0.0f : f32_of(sp[-1]), word_f32, r))
      FAULT(vvm_fault::kZeroDiv);
    if (!unary) --sp;
    sp[-1] = r;
    ip += 1;
    DISPATCH();
  }
  CASE(op_f64) {
    const uint8_t d = static_cast<uint8_t>(ip[0] - op::F64_FIRST);
    const bool unary = d == 6 || d == 7 || d == 16;
    NEED(unary ? 1 : 2);
    uint64_t r = 0;
    if (!float_row(d, f64_of(sp[unary ? -1 : -2]), unary ? 0.0 : f64_of(sp[-1]), word_f64, r))
      FAULT(vvm_fault::kZeroDiv);
    if (!unary) --sp;
    sp[-1] = r;
    ip += 1;
    DISPATCH();
  }
  CASE(op_convert) {
    NEED(1);
    const uint64_t w = sp[-1];
    int32_t i = 0;
    uint8_t f = 0;
    switch (ip[0]) {
      // A float holds 24 significant bits, so large integers are rounded: 16777217 becomes
      // 16777216.
      case 160: sp[-1] = word_f32(static_cast<float>(s32(w))); break;
      case 161: sp[-1] = word_f64(static_cast<double>(s32(w))); break;
      case 162:
        if ((f = float_to_int(f32_of(w), &i)) != 0) FAULT(f);
        sp[-1] = word_s32(i);
        break;
      case 163:
        if ((f = float_to_int(f64_of(w), &i)) != 0) FAULT(f);
        sp[-1] = word_s32(i);
        break;
      case 164: sp[-1] = word_f64(static_cast<double>(f32_of(w))); break;
      default: sp[-1] = word_f32(static_cast<float>(f64_of(w))); break;
    }
    ip += 1;
    DISPATCH();
  }
  CASE(op_delay) {
    NEED(1);
    const int32_t ms = s32(sp[-1]);
    if (ms < 0) FAULT(vvm_fault::kValue);
    --sp;
    // The pc saved is the one after the delay, so the task continues there when the time is up. A
    // delay of 0 also leaves the loop, but the next vvm_run lets it pass at once.
    ip += 1;
    VvmDelay& delay = active_delay(c);
    delay = VvmDelay{c->clock_ms + static_cast<uint32_t>(ms), c->frame_depth, 1};
    SYNC(ip);
    return Exit::Delay;
  }
  CASE(op_bad) { FAULT(vvm_fault::kBadCode); }

out_budget:
  SYNC(ip);
  return Exit::Budget;

out_fault:
  SYNC(ins);
  record_fault(c, fault, frame->func, frame->pc, fault_port, host_code);
  return Exit::Fault;

out_fault_recorded:
  SYNC(ins);
  return Exit::Fault;

#undef SYNC
#undef FAULT
#undef NEED
#undef ROOM
#undef ENTER_FRAME
#undef DISPATCH
#undef CASE
}

// Evaluated by vvm_run before each slice. A true result limits the slice to one instruction.
bool debug_requested(const VvmCore* c) {
  return c->breakpoint_count != 0 || c->step_active || c->pause_request;
}

// The breakpoint and step test before an instruction; true when the core stopped.
bool debug_stop(VvmCore* c) {
  const VvmFrame& fr = c->frames[c->frame_depth - 1];
  uint8_t reason = 0;
  // A request outranks a step, and a step outranks a breakpoint, when several apply to the same
  // instruction.
  if (c->pause_request) {
    reason = vvm_pause::kRequest;
  } else if (c->step_active) {
    const VvmStepRequest& s = c->step;
    // The step covers pc_start up to but not including pc_end in one function. For a step at depth
    // 2 over 10 to 20, mode 1 stops in a callee at depth 3; mode 2 runs through it and stops at
    // depth 2 on pc 20, or at depth 1; any other mode stops only at depth 1 or less.
    const bool outside = fr.func != s.func || fr.pc < s.pc_start || fr.pc >= s.pc_end;
    const uint16_t depth = c->frame_depth;
    bool stop;
    if (s.mode == 1) stop = depth != s.depth || outside;
    else if (s.mode == 2) stop = depth < s.depth || (depth == s.depth && outside);
    else stop = depth < s.depth;
    if (stop) reason = vvm_pause::kStep;
  }
  if (!reason) {
    for (uint8_t i = 0; i < c->breakpoint_count; ++i)
      if (c->breakpoints[i].func == fr.func && c->breakpoints[i].pc == fr.pc) reason = vvm_pause::kBreakpoint;
  }
  if (!reason) return false;
  // Any stop ends the pending request and step, so a breakpoint hit during a step cancels the
  // step. pause_reason then keeps vvm_run returning kPaused while it is set.
  c->pause_request = 0;
  c->step_active = 0;
  c->pause_reason = reason;
  c->current_func = fr.func;
  c->current_pc = fr.pc;
  return true;
}

// Takes the head of the ring: -1 nothing to take, 0 taken (or dropped), else a fault.
int serve_ring(VvmCore* c) {
  if (!c->started || ring_empty(c)) return -1;
  const uint8_t places = static_cast<uint8_t>(c->profile.max_events + 1);
  VvmRingEntry& e = c->ring[c->ring_head];
  const auto pop = [&] { c->ring_head = static_cast<uint8_t>((c->ring_head + 1) % places); };
  uint16_t func;
  uint8_t nargs;
  if (e.port == kCancelledEntry) {
    pop();
    return 0;
  }
  if (e.port == kCallEntry) {
    // An entry whose call is no longer pending is dropped, and 0 sends the scheduler on to the
    // next entry.
    if (!c->call_pending) {
      pop();
      return 0;
    }
    func = c->queued_func;
    nargs = c->queued_nargs;
    // The depth is taken before push_frame, because op_ret recognises the end of the call by
    // coming back to it. The handler branch does the same.
    c->call_depth = c->frame_depth;
    c->call_pending = 0;
    c->in_call = 1;
  } else {
    func = static_cast<uint16_t>(c->handlers[e.port]);
    nargs = c->ports[e.port].argc;
    c->handler_depth = c->frame_depth;
    c->in_handler = 1;
  }
  // Operands of an interrupted main task lie below this mark. It is passed to push_frame and
  // restored if the push fails.
  const uint16_t floor = c->stack_depth;
  if (uint32_t{c->stack_depth} + nargs > c->profile.max_stack) {
    pop();
    record_fault(c, vvm_fault::kStack, func, 0);
    return vvm_fault::kStack;
  }
  // The first argument goes to the lowest slot. The entry is read before pop gives its place back
  // to the ring.
  for (uint8_t i = 0; i < nargs; ++i) c->stack[c->stack_depth++] = e.args[i];
  pop();
  const uint8_t r = push_frame(c, func, floor);
  if (r) {
    c->stack_depth = floor;
    record_fault(c, r, func, 0);
    return r;
  }
  c->current_func = func;
  c->current_pc = 0;
  return 0;
}

}  // namespace

int vvm_run(VvmCore* c, uint32_t budget) {
  if (!c) return vvm_status::kIdle;
  if (c->fault.fault) return vvm_status::kFaulted;
  if (c->pause_reason) return vvm_status::kPaused;
  for (;;) {
    // With no frame left, entries are taken until one starts a frame, the ring gives nothing, or a
    // fault occurs.
    if (c->frame_depth == 0) {
      const int r = serve_ring(c);
      if (r < 0) return vvm_status::kIdle;
      if (r > 0) return vvm_status::kFaulted;
      continue;
    }
    const bool debug = debug_requested(c);
    // skip_once lets a resumed core run the instruction it stopped at; without it the same
    // breakpoint would stop it again at once. It is cleared only just before execution, so a
    // return because of a delay leaves it set.
    if (debug && !c->skip_once && debug_stop(c)) return vvm_status::kPaused;
    // Events and queued calls preempt a main task that waits in a delay.
    if (!c->in_handler && !c->in_call && c->main_delay.active && !ring_empty(c)) {
      const int r = serve_ring(c);
      if (r > 0) return vvm_status::kFaulted;
      // The innermost frame may be new, so the debug test and the delay choice must be made
      // afresh.
      if (r == 0) continue;
    }
    VvmDelay& delay = active_delay(c);
    if (delay.active) {
      // The signed difference stays right when the clock wraps: at clock 4294967290 with deadline
      // 5 it is -11, so the task still waits.
      if (static_cast<int32_t>(c->clock_ms - delay.deadline) < 0) return vvm_status::kDelayed;
      delay.active = 0;
    }
    c->skip_once = 0;
    // Tested after the delay, so a waiting task reports kDelayed even with no budget left.
    if (budget == 0) return vvm_status::kBudget;
    uint32_t slice = debug ? 1 : budget;
    const uint32_t before = slice;
    const Exit exit = execute(c, slice);
    // execute leaves the unused part in slice. Only the instructions dispatched are charged, the
    // one that faulted included.
    const uint32_t used = before - slice;
    budget -= used;
    c->instruction_count += used;
    switch (exit) {
      case Exit::Fault: return vvm_status::kFaulted;
      case Exit::Delay: return vvm_status::kDelayed;
      // Returns even if budget remains or an interrupted main task still has frames; the finished
      // call's result is in call_result.
      case Exit::CallDone: return vvm_status::kIdle;
      // A spent one-instruction slice and a spent budget both come here. The next round repeats
      // the debug and delay tests before kBudget can be returned.
      case Exit::Budget:
      case Exit::Reschedule: break;
    }
  }
}

}  // namespace veskvm_sys
