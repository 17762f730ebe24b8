// The MCU VM core: instruction semantics (against CPython where Python means the same),
// faults, counted loops, delays and events, breakpoints and steps, the ring, host calls.
#include <cmath>
#include <limits>
#include <map>

#include "vm_fixture.h"
#include "vorara/num.h"

namespace {

using namespace vvm_test;

// Loads small programs into a VM, from assembly text or compiled Python, runs them until they
// finish, wait, pause or fault, and then inspects globals, fault records and recorded port
// accesses. Function 0 is the module body: tests that call another function first start the VM and
// run the body to its end, and the text here is the shortest such body. Values cross the interface
// as 64-bit words, which the helpers convert. Where Python defines the result, the same cases go
// through python3 and its answers are the expected values.
const std::string kInit = "func\n  RET\nend\n";

// Function 1 applies `op` to its two parameters of `type`.
std::string binary_image(const std::string& op, const std::string& type) {
  // The float types need their capability declared in the image; the integer types need none.
  const std::string caps = type == "f64" ? "caps F64\n" : type == "f32" ? "caps F32\n" : "";
  // Parameters occupy the first locals, so loading 0 and 1 pushes left then right operand. The
  // operation replaces both with its result, which is why a stack of 2 is enough.
  return caps + kInit + "func params=2 result=" + type + " max_stack=2 locals=" + type + "," + type +
         "\n  LOAD_LOCAL 0\n  LOAD_LOCAL 1\n  " + op + "\n  RET\nend\n";
}

// The result of one call, or the fault code it raised.
struct Outcome {
  bool ok = false;
  // Meaningful only when ok is set.
  uint64_t value = 0;
  uint8_t fault = 0;
};

// Calls function 1 with a budget of 1000 instructions. The VM must already have finished its
// module body.
Outcome call2(Vm& vm, uint64_t a, uint64_t b) {
  const uint64_t args[2] = {a, b};
  Outcome o;
  uint64_t out = 0;
  const int r = vvm_call(&vm.core, 1, args, 2, 1000, &out);
  o.ok = r == 0;
  o.value = out;
  // The fault is read before the reset below. The reset makes the VM accept calls again after a
  // fault, so a single VM can serve many cases.
  o.fault = vm.core.fault.fault;
  vvm_reset(&vm.core);
  return o;
}

// Answers one line per input line: "v" and the repr of the result, or "e" and the fault number the
// VM should raise. Python's integers are unbounded, so the _INT rows return the exact value and
// the C++ side decides whether it overflows. The _I32 rows wrap first: 2147483647 + 1 becomes
// 0x80000000, which wrap turns into -2147483648.
const char* kOracle = R"(import sys
def wrap(v):
    v &= 0xffffffff
    return v - (1 << 32) if v >= 1 << 31 else v
ops = {
    'ADD_INT': lambda a, b: a + b, 'SUB_INT': lambda a, b: a - b, 'MUL_INT': lambda a, b: a * b,
    'FLOORDIV_INT': lambda a, b: a // b, 'MOD_INT': lambda a, b: a % b,
    'SHL_INT': lambda a, b: a << b, 'SHR': lambda a, b: a >> b,
    'ADD_I32': lambda a, b: wrap(a + b), 'SUB_I32': lambda a, b: wrap(a - b),
    'MUL_I32': lambda a, b: wrap(a * b), 'FLOORDIV_I32': lambda a, b: wrap(a // b),
    'MOD_I32': lambda a, b: wrap(a % b), 'SHL_I32': lambda a, b: wrap(a << b),
    'DIV_F64': lambda a, b: a / b, 'FLOORDIV_F64': lambda a, b: a // b, 'MOD_F64': lambda a, b: a % b,
}
for line in sys.stdin:
    op, a, b = line.split()
    conv = float if op.endswith('F64') else int
    try:
        print('v', repr(ops[op](conv(a), conv(b))))
    except ZeroDivisionError:
        print('e 2')
    except ValueError:
        print('e 3')
    except OverflowError:
        print('e 1')
)";

TEST(core, ArithmeticAgreesWithCPython) {
  // 46341 is the smallest integer whose square, 2147488281, exceeds the 32-bit maximum. The two
  // limits at the end bring in cases such as -2147483648 // -1.
  const std::vector<int64_t> ints = {7, -7, 0, 1, -1, 2, -2, 13, -13, 46341, 2147483647, -2147483648};
  // Python refuses the negative shift with a ValueError. The counts 32 and 40 reach past the word:
  // 1 << 32 overflows as int and wraps to 0 as i32.
  const std::vector<int64_t> shifts = {-1, 0, 1, 5, 31, 32, 40};
  const std::vector<double> floats = {7.5, -7.5, 0.1, -0.0, 0.0, 3.0, -3.0, 1e300, 1e-300, INFINITY, -INFINITY, NAN};
  const std::vector<std::string> int_ops = {"ADD_INT", "SUB_INT", "MUL_INT", "FLOORDIV_INT", "MOD_INT",
                                            "ADD_I32", "SUB_I32", "MUL_I32", "FLOORDIV_I32", "MOD_I32"};
  struct Case {
    std::string op;
    std::string a, b;
    // The same operands as a and b, encoded as VM words; the strings go to Python.
    uint64_t wa, wb;
  };
  std::vector<Case> cases;
  for (const auto& op : int_ops)
    for (int64_t a : ints)
      for (int64_t b : ints)
        cases.push_back({op, std::to_string(a), std::to_string(b), i32_word(int32_t(a)), i32_word(int32_t(b))});
  for (const std::string op : {"SHL_INT", "SHR", "SHL_I32"})
    for (int64_t a : {int64_t{0}, int64_t{1}, int64_t{-1}, int64_t{3}, int64_t{-5}, int64_t{65535}, int64_t{-2147483648}})
      for (int64_t b : shifts)
        cases.push_back({op, std::to_string(a), std::to_string(b), i32_word(int32_t(a)), i32_word(int32_t(b))});
  // The repr text reads back in Python as the same double, so both sides start from equal
  // operands, infinities and NaN included.
  for (const std::string op : {"DIV_F64", "FLOORDIV_F64", "MOD_F64"})
    for (double a : floats)
      for (double b : floats)
        cases.push_back({op, vorara::py_float_repr(a), vorara::py_float_repr(b), f64_word(a), f64_word(b)});

  // All cases go through one python3 process, and the answer at index i belongs to case i. The
  // size check has to abort the test, since the loop below indexes by that rule.
  std::string input;
  for (const auto& c : cases) input += c.op + " " + c.a + " " + c.b + "\n";
  const auto expected = python_lines(kOracle, input);
  ASSERT_EQ(expected.size(), cases.size()) << "python3 did not answer every case";

  std::map<std::string, std::unique_ptr<Vm>> vms;
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const bool is_float = c.op.ends_with("F64");
    // One VM per operation, loaded when the operation first appears; the map hands out a null
    // pointer until then. That makes 16 loads instead of one per case.
    auto& vm = vms[c.op];
    if (!vm) {
      vm = std::make_unique<Vm>();
      ASSERT_EQ(vm->load(binary_image(c.op, is_float ? "f64" : c.op.find("I32") != std::string::npos ? "i32" : "int")), 0);
      ASSERT_EQ(vvm_start(&vm->core), 0);
      // The module body has to be finished before function 1 can be called.
      ASSERT_EQ(vm->run_all(), vvm_status::kIdle);
    }
    const Outcome got = call2(*vm, c.wa, c.wb);
    const std::string& want = expected[i];
    SCOPED_TRACE(c.op + " " + c.a + " " + c.b + " -> " + want);
    if (want.starts_with("e ")) {
      EXPECT_FALSE(got.ok);
      EXPECT_EQ(got.fault, std::stoi(want.substr(2)));
    } else if (is_float) {
      ASSERT_TRUE(got.ok) << "fault " << int(got.fault);
      // Comparing the text lets NaN match NaN and tells -0.0 from 0.0; comparing doubles with ==
      // would do neither.
      EXPECT_EQ("v " + vorara::py_float_repr(word_f64(got.value)), want);
    } else {
      // Python's exact result; anything longer than 12 characters is far outside 32 bits.
      const std::string digits = want.substr(2);
      // -2147483648 << 40 is -2^71, too long for std::stoll, which would throw. The sign of the
      // substitute doesn't matter, because it only has to fall outside 32 bits.
      const long long v = digits.size() > 12 ? INT64_MAX : std::stoll(digits);
      // The _I32 rows never get here, as the oracle has already wrapped their results into range.
      if (v < INT32_MIN || v > INT32_MAX) {
        // A checked int result outside 32 bits is an overflow fault.
        EXPECT_FALSE(got.ok);
        EXPECT_EQ(got.fault, vvm_fault::kOverflow);
      } else {
        ASSERT_TRUE(got.ok) << "fault " << int(got.fault);
        EXPECT_EQ(static_cast<int32_t>(static_cast<uint32_t>(got.value)), v);
      }
    }
  }
}

TEST(core, IntAndI32EdgesOfTheIssue) {
  Vm add_int, add_i32, div_int, div_i32, mod_int;
  for (auto [vm, op] : {std::pair{&add_int, "ADD_INT"}, {&add_i32, "ADD_I32"}, {&div_int, "FLOORDIV_INT"},
                        {&div_i32, "FLOORDIV_I32"}, {&mod_int, "MOD_INT"}}) {
    const bool i32 = std::string(op).ends_with("I32");
    ASSERT_EQ(vm->load(binary_image(op, i32 ? "i32" : "int")), 0);
    vvm_start(&vm->core);
    vm->run_all();
  }
  Outcome o = call2(add_int, i32_word(2147483647), 1);
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(o.fault, vvm_fault::kOverflow);
  o = call2(add_i32, i32_word(2147483647), 1);
  EXPECT_EQ(static_cast<int32_t>(o.value), INT32_MIN);
  // The exact quotient is 2147483648, one more than the maximum: int faults, while i32 wraps back
  // to the minimum.
  o = call2(div_int, i32_word(INT32_MIN), i32_word(-1));
  EXPECT_EQ(o.fault, vvm_fault::kOverflow);
  o = call2(div_i32, i32_word(INT32_MIN), i32_word(-1));
  EXPECT_EQ(static_cast<int32_t>(o.value), INT32_MIN);
  // The remainder takes the divisor's sign: 7 // -2 is -4, and 7 - (-4 * -2) is -1. Truncating
  // division would leave 1.
  o = call2(mod_int, 7, i32_word(-2));
  EXPECT_EQ(static_cast<int32_t>(o.value), -1);
}

// One-operand rows and the f32 group, which Python has no exact counterpart for.
TEST(core, UnaryConversionsAndFloatRows) {
  struct Case {
    std::string caps, type_in, type_out, op;
    uint64_t a;
    uint64_t b;  // used when `binary`
    bool binary;
    uint64_t want;
    // Zero means that no fault is expected and want is compared; otherwise want is ignored.
    uint8_t fault;
  };
  // One NaN word serves as both input and expected result, so the rows that return it check that
  // its bits pass through unchanged.
  const uint64_t qnan = f64_word(NAN);
  // Worked rows: -7.5 / 2 is -3.75, which floors to -4 and leaves -7.5 + 8 = 0.5. Converting to
  // int truncates instead, so -2.7 gives -2. 2147483648.0f is the first float above the int
  // maximum.
  const std::vector<Case> cases = {
      {"", "int", "int", "NEG_INT", i32_word(INT32_MIN), 0, false, 0, vvm_fault::kOverflow},
      {"", "int", "int", "ABS_INT", i32_word(-5), 0, false, 5, 0},
      {"", "i32", "i32", "ABS_I32", i32_word(INT32_MIN), 0, false, i32_word(INT32_MIN), 0},
      {"", "i32", "i32", "NEG_I32", i32_word(INT32_MIN), 0, false, i32_word(INT32_MIN), 0},
      {"", "i32", "i32", "INVERT", 0, 0, false, 0xFFFFFFFFu, 0},
      {"", "bool", "bool", "NOT", 0, 0, false, 1, 0},
      {"", "int", "int", "MIN_S32", i32_word(-3), 2, true, i32_word(-3), 0},
      {"", "int", "bool", "LE_S32", 2, 2, true, 1, 0},
      {"caps F64\n", "f64", "int", "F64_TO_INT", qnan, 0, false, 0, vvm_fault::kValue},
      {"caps F64\n", "f64", "int", "F64_TO_INT", f64_word(3e9), 0, false, 0, vvm_fault::kOverflow},
      {"caps F64\n", "f64", "int", "F64_TO_INT", f64_word(-2.7), 0, false, i32_word(-2), 0},
      {"caps F64\n", "f64", "bool", "TRUTH_F64", qnan, 0, false, 1, 0},
      {"caps F64\n", "f64", "f64", "NEG_F64", f64_word(0.0), 0, false, f64_word(-0.0), 0},
      {"caps F64\n", "f64", "bool", "NE_F64", qnan, qnan, true, 1, 0},
      {"caps F64\n", "f64", "bool", "EQ_F64", qnan, qnan, true, 0, 0},
      // MIN keeps the first operand unless it is greater: a NaN first stays.
      {"caps F64\n", "f64", "f64", "MIN_F64", qnan, f64_word(1.0), true, qnan, 0},
      {"caps F64\n", "f64", "f64", "MAX_F64", f64_word(1.0), qnan, true, f64_word(1.0), 0},
      {"caps F32\n", "f32", "f32", "ADD_F32", f32_word(0.1f), f32_word(0.2f), true, f32_word(0.1f + 0.2f), 0},
      {"caps F32\n", "f32", "f32", "DIV_F32", f32_word(1.0f), f32_word(-0.0f), true, 0, vvm_fault::kZeroDiv},
      {"caps F32\n", "f32", "f32", "MOD_F32", f32_word(-7.5f), f32_word(2.0f), true, f32_word(0.5f), 0},
      {"caps F32\n", "f32", "f32", "FLOORDIV_F32", f32_word(-7.5f), f32_word(2.0f), true, f32_word(-4.0f), 0},
      {"caps F32\n", "f32", "int", "F32_TO_INT", f32_word(2147483648.0f), 0, false, 0, vvm_fault::kOverflow},
      {"caps F32 F64\n", "f32", "f64", "F32_TO_F64", f32_word(0.5f), 0, false, f64_word(0.5), 0},
      {"caps F32\n", "int", "f32", "INT_TO_F32", i32_word(-3), 0, false, f32_word(-3.0f), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op);
    const std::string params = c.binary ? "2" : "1";
    const std::string locals = c.binary ? c.type_in + "," + c.type_in : c.type_in;
    const std::string body = c.binary ? "  LOAD_LOCAL 0\n  LOAD_LOCAL 1\n" : "  LOAD_LOCAL 0\n";
    Vm vm;
    ASSERT_EQ(vm.load(c.caps + kInit + "func params=" + params + " result=" + c.type_out + " max_stack=2 locals=" +
                      locals + "\n" + body + "  " + c.op + "\n  RET\nend\n"),
              0);
    vvm_start(&vm.core);
    vm.run_all();
    const uint64_t args[2] = {c.a, c.b};
    uint64_t out = 0;
    const int r = vvm_call(&vm.core, 1, args, c.binary ? 2 : 1, 100, &out);
    if (c.fault) {
      // A call that ends in a fault returns -2, and the reason is in the fault record.
      EXPECT_EQ(r, -2);
      EXPECT_EQ(vm.core.fault.fault, c.fault);
    } else {
      EXPECT_EQ(r, 0);
      // Whole words are compared, so the sign of a zero and the bits of a NaN count, as does
      // anything left in the upper half of a 32-bit result.
      EXPECT_EQ(out, c.want);
    }
  }
}

TEST(core, CountedLoopsStopAtTheEndInsteadOfWrapping) {
  // The body counts iterations in global 0 and keeps the last counter in global 1.
  const auto loop = [](int32_t start, int32_t end, int32_t step) {
    // Locals 0, 1 and 2 hold start, end and step, and the operand 0 of both loop instructions
    // names the first of the three. FOR_NEXT either leaves the counter on the stack, where
    // STORE_GLOBAL 1 takes it, or jumps to done.
    return "global int int\nfunc max_stack=2 locals=int,int,int\n  CONST_I32 " + std::to_string(start) +
           "\n  STORE_LOCAL 0\n  CONST_I32 " + std::to_string(end) + "\n  STORE_LOCAL 1\n  CONST_I32 " +
           std::to_string(step) +
           "\n  STORE_LOCAL 2\n  FOR_PREP 0\ntop:\n  FOR_NEXT 0 done\n  STORE_GLOBAL 1\n  LOAD_GLOBAL 0\n"
           "  CONST_I32 1\n  ADD_INT\n  STORE_GLOBAL 0\n  JUMP top\ndone:\n  RET\nend\n";
  };
  struct Case {
    int32_t start, end, step, count, last;
  };
  // The second case visits 2147483640 and 2147483645; the next value, 2147483650, doesn't fit in
  // 32 bits, so the loop must end there. The third mirrors it at the minimum. The empty range runs
  // no body, which leaves both globals at 0.
  for (const Case c : {Case{0, 10, 3, 4, 9}, Case{2147483640, 2147483647, 5, 2, 2147483645},
                       Case{-2147483640, INT32_MIN, -5, 2, -2147483645}, Case{5, 0, -2, 3, 1}, Case{3, 3, 1, 0, 0}}) {
    SCOPED_TRACE(std::to_string(c.start) + ".." + std::to_string(c.end) + " by " + std::to_string(c.step));
    Vm vm;
    ASSERT_EQ(vm.load(loop(c.start, c.end, c.step)), 0);
    vvm_start(&vm.core);
    EXPECT_EQ(vm.run_all(), vvm_status::kIdle);
    EXPECT_EQ(vm.global_i32(0), c.count);
    EXPECT_EQ(vm.global_i32(1), c.last);
  }
  // A step of 0 could never reach the end. It faults as a value error, as Python's range does.
  Vm zero;
  ASSERT_EQ(zero.load(loop(0, 10, 0)), 0);
  vvm_start(&zero.core);
  EXPECT_EQ(zero.run_all(), vvm_status::kFaulted);
  EXPECT_EQ(zero.core.fault.fault, vvm_fault::kValue);
}

// Event port 0 (one int) is bound to function 1, which appends its argument to global 0.
const std::string kEventProgram = R"(caps WAIT
port id=9 kind=event params=int
global int
event 0 1
func max_stack=2
  CONST_I32 1
  STORE_GLOBAL 0
  CONST_I32 100
  DELAY
  LOAD_GLOBAL 0
  CONST_I32 10
  MUL_INT
  CONST_I32 3
  ADD_INT
  STORE_GLOBAL 0
  RET
end
func params=1 max_stack=2 locals=int
  LOAD_GLOBAL 0
  CONST_I32 10
  MUL_INT
  LOAD_LOCAL 0
  ADD_INT
  STORE_GLOBAL 0
  RET
end
)";

TEST(core, EventsPreemptAMainTaskWaitingInADelay) {
  Vm vm;
  vm.offer(9, 0, false);
  ASSERT_EQ(vm.load(kEventProgram), 0);
  vvm_start(&vm.core);
  // The body has stored 1 in the global and started its 100 ms delay at time 0.
  EXPECT_EQ(vvm_run(&vm.core, 1000), vvm_status::kDelayed);
  EXPECT_EQ(vvm_is_idle(&vm.core), 1);
  const uint64_t five = 5;
  EXPECT_EQ(vvm_post_event(&vm.core, 0, &five, 1), 0);
  EXPECT_EQ(vvm_run(&vm.core, 1000), vvm_status::kDelayed);  // the handler ran, the delay goes on
  // The handler computed 1 * 10 + 5 while the body was still waiting.
  EXPECT_EQ(vm.global_i32(0), 15);
  // Time moves only when the test sets it; 100 is exactly when the delay runs out.
  vvm_set_time_ms(&vm.core, 100);
  EXPECT_EQ(vvm_run(&vm.core, 1000), vvm_status::kIdle);
  // 15 * 10 + 3. The digits record the order: had the handler run after the body, the result would
  // be 135.
  EXPECT_EQ(vm.global_i32(0), 153);

  // Arguments are checked; a full ring drops the event and counts it.
  EXPECT_EQ(vvm_post_event(&vm.core, 0, &five, 0), 3);
  // Index 1 has no event and id 8 no port, and both give code 1. The wrong argument count above
  // gives 3.
  EXPECT_EQ(vvm_post_event(&vm.core, 1, &five, 1), 1);
  EXPECT_EQ(vvm_post_event_by_id(&vm.core, 8, &five, 1), 1);
  // Nothing runs between these posts, so they fill the ring to its capacity and the next one gets
  // code 2.
  for (int i = 0; i < kMini.max_events; ++i) EXPECT_EQ(vvm_post_event_by_id(&vm.core, 9, &five, 1), 0);
  EXPECT_EQ(vvm_post_event_by_id(&vm.core, 9, &five, 1), 2);
  // Only the post that met a full ring is counted; the three refused for their arguments are not.
  EXPECT_EQ(vvm_dropped_events(&vm.core), 1u);
}

TEST(core, BreakpointsStepsAndPause) {
  // A loop of four instructions at 0000 … 000b that counts in global 0.
  Vm vm;
  ASSERT_EQ(vm.load("global int\nfunc max_stack=2\ntop:\n  LOAD_GLOBAL 0\n  CONST_I32 1\n  ADD_INT\n"
                    "  STORE_GLOBAL 0\n  JUMP top\nend\n"),
            0);
  vvm_start(&vm.core);
  // Function 0, pc 8 is the ADD_INT: LOAD_GLOBAL takes three bytes and CONST_I32 five.
  const VvmBreakpoint at_add{0, 8};
  ASSERT_EQ(vvm_set_breakpoints(&vm.core, &at_add, 1), 0);
  EXPECT_EQ(vvm_run(&vm.core, 1000), vvm_status::kPaused);
  EXPECT_EQ(vvm_pause_reason(&vm.core), vvm_pause::kBreakpoint);
  // The starting value differs from the expected 8, so the check below can't pass on a pc that was
  // never written.
  uint16_t func = 9, pc = 9;
  ASSERT_EQ(vvm_frame_at(&vm.core, 0, &func, &pc), 0);
  EXPECT_EQ(pc, 8);
  // The stop comes before the instruction at the breakpoint, so only the two loads have run.
  EXPECT_EQ(vvm_instruction_count(&vm.core), 2u);
  EXPECT_EQ(vvm_run(&vm.core, 1000), vvm_status::kPaused);  // stays paused until resumed
  // Resumed, the breakpoint under the pc does not stop again at once: one lap later it does.
  vvm_resume(&vm.core, nullptr);
  EXPECT_EQ(vvm_run(&vm.core, 1000), vvm_status::kPaused);
  // One lap is five instructions, the jump included: 2 + 5 = 7. The single finished addition
  // explains the 1 in the global.
  EXPECT_EQ(vvm_instruction_count(&vm.core), 7u);
  EXPECT_EQ(vm.global_i32(0), 1);

  // Mode 1 stops once the pc leaves [8, 9): after one instruction.
  VvmBreakpoint none{};
  // A count of 0 removes the breakpoints. Otherwise the one at pc 8 could stop later runs and hide
  // the reason being tested.
  ASSERT_EQ(vvm_set_breakpoints(&vm.core, &none, 0), 0);
  const VvmStepRequest step{1, 1, 0, 8, 9};
  vvm_resume(&vm.core, &step);
  EXPECT_EQ(vvm_run(&vm.core, 1000), vvm_status::kPaused);
  EXPECT_EQ(vvm_pause_reason(&vm.core), vvm_pause::kStep);
  vvm_frame_at(&vm.core, 0, &func, &pc);
  // ADD_INT is one byte long, so running it moves the pc from 8 to 9, the first address outside
  // the range.
  EXPECT_EQ(pc, 9);

  vvm_resume(&vm.core, nullptr);
  // The loop never ends by itself, so without a stop the budget is what returns control. The pause
  // request then takes effect in the next run.
  EXPECT_EQ(vvm_run(&vm.core, 50), vvm_status::kBudget);
  vvm_request_pause(&vm.core);
  EXPECT_EQ(vvm_run(&vm.core, 50), vvm_status::kPaused);
  EXPECT_EQ(vvm_pause_reason(&vm.core), vvm_pause::kRequest);
  // The pointer refers to a single entry, so a count of 17 has to be refused before the entries
  // are read.
  EXPECT_EQ(vvm_set_breakpoints(&vm.core, &none, 17), -1);
}

TEST(core, PortsCallHostCallbacks) {
  const std::string text = R"(caps F32
port id=1 kind=value mode=r type=bool sig=11
port id=2 kind=value mode=w type=f32 sig=22
port id=3 kind=call type=int params=int,int sig=33
global bool int
func max_stack=3
  PORT_READ 0
  STORE_GLOBAL 0
  CONST_F32 2.5
  PORT_WRITE 1
  CONST_I32 4
  CONST_I32 5
  PORT_CALL 2
  STORE_GLOBAL 1
  RET
end
)";
  Vm vm;
  // Ports are offered before loading, with the id and signature that the text declares.
  vm.offer(1, 11);
  vm.offer(2, 22);
  vm.offer(3, 33);
  vm.answer = 0x700000000ull;  // a bool answer with only high bits set reads as false
  ASSERT_EQ(vm.load(text), 0);
  vvm_start(&vm.core);
  EXPECT_EQ(vm.run_all(), vvm_status::kIdle);
  ASSERT_EQ(vm.accesses.size(), 3u);
  EXPECT_EQ(vm.accesses[0].op, vvm_port_op::kRead);
  // Only the low half of the answer counts here, and it is zero.
  EXPECT_EQ(vm.global(0), 0u);
  EXPECT_EQ(vm.accesses[1].op, vvm_port_op::kWrite);
  EXPECT_EQ(vm.accesses[1].args, std::vector<uint64_t>{f32_word(2.5f)});
  EXPECT_EQ(vm.accesses[2].op, vvm_port_op::kCall);
  // Arguments reach the host in the order they were pushed.
  EXPECT_EQ(vm.accesses[2].args, (std::vector<uint64_t>{4, 5}));

  // A host code faults the program with the port and the code.
  Vm failing;
  failing.offer(1, 11);
  failing.offer(2, 22);
  failing.offer(3, 33);
  // The host reports this code on the first access, the PORT_READ at the start of the function,
  // which is why pc is 0 below.
  failing.host_code = 77;
  ASSERT_EQ(failing.load(text), 0);
  vvm_start(&failing.core);
  EXPECT_EQ(failing.run_all(), vvm_status::kFaulted);
  const VvmFaultRecord& f = *vvm_fault_record(&failing.core);
  EXPECT_EQ(f.fault, vvm_fault::kPort);
  // The record holds the port's index in the program, not its id, which is 1.
  EXPECT_EQ(f.port, 0);
  EXPECT_EQ(f.host_code, 77u);
  EXPECT_EQ(f.pc, 0);
}

TEST(core, HostCallsQueuedAndSynchronous) {
  // Function 1 waits 10 ms, then returns its argument plus 1; function 2 loops forever.
  Vm vm;
  ASSERT_EQ(vm.load("caps WAIT\n" + kInit +
                    "func params=1 result=int max_stack=2 locals=int\n  CONST_I32 10\n  DELAY\n  LOAD_LOCAL 0\n"
                    "  CONST_I32 1\n  ADD_INT\n  RET\nend\nfunc\ntop:\n  JUMP top\nend\n"),
            0);
  const uint64_t arg = 41;
  uint64_t out = 0;
  // Calls are refused with -1 and without a fault when the VM hasn't been started, when the target
  // is the module body, or when the argument count is wrong.
  EXPECT_EQ(vvm_call(&vm.core, 1, &arg, 1, 100, &out), -1);  // not started
  vvm_start(&vm.core);
  vm.run_all();
  EXPECT_EQ(vvm_call(&vm.core, 0, nullptr, 0, 100, &out), -1);
  EXPECT_EQ(vvm_call(&vm.core, 1, &arg, 0, 100, &out), -1);
  // The function meets its delay, so the call hands back kDelayed instead of a result. It stays
  // open until the time is moved on and vvm_continue_call finishes it.
  EXPECT_EQ(vvm_call(&vm.core, 1, &arg, 1, 100, &out), vvm_status::kDelayed);
  vvm_set_time_ms(&vm.core, 10);
  EXPECT_EQ(vvm_continue_call(&vm.core, 100, &out), 0);
  EXPECT_EQ(out, 42u);
  // A budget that runs out is a timeout: fault 3.
  EXPECT_EQ(vvm_call(&vm.core, 2, nullptr, 0, 1000, &out), -2);
  EXPECT_EQ(vm.core.fault.fault, vvm_fault::kValue);
  EXPECT_EQ(vvm_queue_call(&vm.core, 1, &arg, 1), 3);  // faulted
  // Clears the fault; until then queueing is refused with 3.
  vvm_reset(&vm.core);

  EXPECT_EQ(vvm_queue_call(&vm.core, 1, &arg, 1), 0);
  EXPECT_EQ(vvm_queue_call(&vm.core, 1, &arg, 1), 3);  // one at a time
  // Queueing only stores the call. It is vvm_run that starts it and later resumes it, and in_call
  // stays set while it waits.
  EXPECT_EQ(vvm_run(&vm.core, 100), vvm_status::kDelayed);
  EXPECT_EQ(vm.core.in_call, 1);
  // The delay began at 10 ms and lasts 10 ms, so it is over by 30.
  vvm_set_time_ms(&vm.core, 30);
  EXPECT_EQ(vvm_run(&vm.core, 100), vvm_status::kIdle);
  EXPECT_EQ(vm.core.call_done, 1);
  EXPECT_EQ(vm.core.call_result, 42u);
  // A cancelled call never runs.
  EXPECT_EQ(vvm_queue_call(&vm.core, 1, &arg, 1), 0);
  // Cancelling before any run means that function 1 never starts. The completion flag left by the
  // previous call must be gone as well, as the last check shows.
  vvm_cancel_calls(&vm.core);
  EXPECT_EQ(vvm_run(&vm.core, 100), vvm_status::kIdle);
  EXPECT_EQ(vm.core.in_call, 0);
  EXPECT_EQ(vm.core.call_done, 0);
}

TEST(core, StackFaults) {
  // Unbounded recursion (frame need 0xFFFF skips the profile check) runs out of frames.
  Vm deep;
  // Function 1 calls itself without end, so only the frame limit stops it.
  ASSERT_EQ(deep.load("func\n  CALL 1\n  RET\nend\nfunc\n  CALL 1\n  RET\nend\n"), 0);
  vvm_start(&deep.core);
  EXPECT_EQ(deep.run_all(), vvm_status::kFaulted);
  EXPECT_EQ(deep.core.fault.fault, vvm_fault::kStack);
  // The frames are still there after the fault, so the call stack can be inspected.
  EXPECT_EQ(vvm_frame_count(&deep.core), kMini.max_frames);

  // Operand stack underflow is bad code at run time (the loader walks no stack).
  Vm under;
  ASSERT_EQ(under.load("func\n  POP\n  RET\nend\n"), 0);
  vvm_start(&under.core);
  EXPECT_EQ(under.run_all(), vvm_status::kFaulted);
  EXPECT_EQ(under.core.fault.fault, vvm_fault::kBadCode);

  Vm negative_delay;
  // CONST_I32 takes five bytes, which puts DELAY at pc 5, the address the fault has to name.
  ASSERT_EQ(negative_delay.load("caps WAIT\nfunc max_stack=1\n  CONST_I32 -1\n  DELAY\n  RET\nend\n"), 0);
  vvm_start(&negative_delay.core);
  EXPECT_EQ(negative_delay.run_all(), vvm_status::kFaulted);
  EXPECT_EQ(negative_delay.core.fault.fault, vvm_fault::kValue);
  EXPECT_EQ(negative_delay.core.fault.pc, 5);
}

// `port += value` compiled for a board reads the port, adds in f32 and writes the sum back.
TEST(core, CompiledAugmentedPortAssignment) {
  const vorara::PortContract ports =
      contract_fm("Ports:\n    State motor.speed:\n        id = 1\n        type = f32\n        access = readwrite\n");
  Vm vm;
  // The signature is computed from the same contract the program is compiled with, so the offer
  // matches what the image asks for.
  vm.offer(1, vorara::port_signature_hash(ports.ports[0]));
  // Every read gets this answer; the host doesn't store what is written. That gives 1.5 + 2 = 3.5,
  // then 1.5 * 3 = 4.5 rather than 10.5.
  vm.answer = f32_word(1.5f);
  ASSERT_EQ(vm.load_bytes(compile("motor.speed += 2\nmotor.speed *= 3\n", ports)), 0);
  vvm_start(&vm.core);
  EXPECT_EQ(vm.run_all(), vvm_status::kIdle);
  // Each assignment makes one read and one write, in that order.
  ASSERT_EQ(vm.accesses.size(), 4u);
  EXPECT_EQ(vm.accesses[0].op, vvm_port_op::kRead);
  EXPECT_EQ(vm.accesses[1].op, vvm_port_op::kWrite);
  EXPECT_EQ(vm.accesses[1].args, std::vector<uint64_t>{f32_word(3.5f)});
  EXPECT_EQ(vm.accesses[3].args, std::vector<uint64_t>{f32_word(4.5f)});  // the host still answers 1.5
}

TEST(core, CompiledLoopMatchesCPython) {
  Vm vm;
  ASSERT_EQ(vm.load_bytes(compile("s = 0\nfor i in range(1000):\n    s = s + i * i % 7\n")), 0);
  vvm_start(&vm.core);
  EXPECT_EQ(vm.run_all(), vvm_status::kIdle);
  // The same source with a print added, so both sides compute one sum. Global 0 is s, the first
  // name assigned.
  const auto py = python_lines("s = 0\nfor i in range(1000):\n    s = s + i * i % 7\nprint(s)\n", "");
  ASSERT_EQ(py.size(), 1u);
  EXPECT_EQ(std::to_string(vm.global_i32(0)), py[0]);
}

}  // namespace
