// The instruction cycle and the core instructions: counted loops, typed arithmetic errors,
// globals, native calls, codes this machine refuses, budget and cancellation.
#include <atomic>

#include "machine_fixture.h"
#include "vorara-max/ops/text.h"
#include "vorara/isa.h"

namespace vm_machine_test {
namespace {

// Counts the iterations of FOR_NEXT over (start, stop, step) into global 0 and keeps the last
// pushed counter in global 1.
std::string counted_loop(int64_t start, int64_t stop, int64_t step) {
  return "global int int\nfunc max_stack=2 locals=int,int,int\n"
         " CONST_I32 " +
         std::to_string(start) +
         "\n STORE_LOCAL 0\n"
         " CONST_I32 " +
         std::to_string(stop) +
         "\n STORE_LOCAL 1\n"
         " CONST_I32 " +
         std::to_string(step) +
         "\n STORE_LOCAL 2\n"
         " FOR_PREP 0\n"
         "loop:\n FOR_NEXT 0, done\n STORE_GLOBAL 1\n"
         " LOAD_GLOBAL 0\n CONST_I32 1\n ADD_INT\n STORE_GLOBAL 0\n JUMP loop\n"
         "done:\n RET\nend\n";
}

TEST(VmLoop, ForNextCountsAndNeverWraps) {
  struct Case {
    int64_t start, stop, step;
    uint32_t iterations;
    int32_t last;
  };
  const Case cases[] = {
      {0, 5, 1, 5, 4},
      {3, 0, -1, 3, 1},
      {2147483645, 2147483647, 1, 2, 2147483646},
      {2147483645, 2147483647, 5, 1, 2147483645},
      {-2147483647, -2147483648, -7, 1, -2147483647},
      {5, 5, 1, 0, 0},
  };
  for (const Case& c : cases) {
    Machine m;
    const uint16_t mod = load(m, counted_loop(c.start, c.stop, c.step));
    ASSERT_EQ(run_text(m, mod), "ok");
    EXPECT_EQ(global(m, mod, 0).bits, c.iterations) << c.start << " " << c.stop << " " << c.step;
    EXPECT_EQ(static_cast<int32_t>(global(m, mod, 1).bits), c.last) << c.start;
  }
  Machine m;
  EXPECT_EQ(run_text(m, load(m, counted_loop(0, 5, 0))),
            "ValueError: range() arg 3 must not be zero");
}

// Runs `a OP b` on raw words and returns "ok <low 32 bits>" / "ok <f64>" or the error.
std::string core(std::string_view setup, std::string_view op, std::string_view result = "int") {
  Machine m;
  const std::string text =
      "caps F64\nfunc max_stack=0\n RET\nend\nfunc result=" + std::string(result) +
      " max_stack=2\n" + std::string(setup) + " " + std::string(op) + "\n RET\nend\n";
  const uint16_t mod = load(m, text);
  auto r = run_module_body(m, mod, 1, {});
  if (!r) return r.error().kind + ": " + r.error().message;
  if (result == "f64") return "ok " + std::to_string(std::bit_cast<double>((*r)->bits));
  return "ok " + std::to_string(static_cast<int32_t>((*r)->bits));
}

TEST(VmLoop, TypedArithmeticAndItsErrors) {
  EXPECT_EQ(core(" CONST_I32 -7\n CONST_I32 2\n", "MOD_INT"), "ok 1");
  EXPECT_EQ(core(" CONST_I32 -7\n CONST_I32 2\n", "FLOORDIV_INT"), "ok -4");
  EXPECT_EQ(core(" CONST_I32 -2147483648\n CONST_I32 -1\n", "FLOORDIV_INT"),
            "OverflowError: 整数溢出");
  EXPECT_EQ(core(" CONST_I32 2147483647\n CONST_I32 1\n", "ADD_INT"), "OverflowError: 整数溢出");
  EXPECT_EQ(core(" CONST_I32 -2147483648\n CONST_I32 1\n", "SUB_INT"), "OverflowError: 整数溢出");
  EXPECT_EQ(core(" CONST_I32 2147483647\n CONST_I32 1\n", "ADD_I32"), "ok -2147483648");
  EXPECT_EQ(core(" CONST_I32 3\n CONST_I32 0\n", "MOD_INT"), "ZeroDivisionError: division by zero");
  // The forms the loop answers inline, at their edges; what they leave to the shared
  // evaluator (a zero divisor, an overflow) keeps its error.
  struct Case {
    const char* setup;
    const char* op;
    const char* result;
  };
  const Case inline_cases[] = {
      {" CONST_I32 -2147483648\n CONST_I32 1\n", "SUB_I32", "ok 2147483647"},
      {" CONST_I32 65536\n CONST_I32 65536\n", "MUL_I32", "ok 0"},
      {" CONST_I32 -3\n CONST_I32 7\n", "MUL_I32", "ok -21"},
      {" CONST_I32 46341\n CONST_I32 46341\n", "MUL_INT", "OverflowError: 整数溢出"},
      {" CONST_I32 -46340\n CONST_I32 46340\n", "MUL_INT", "ok -2147395600"},
      {" CONST_I32 7\n CONST_I32 -2\n", "MOD_INT", "ok -1"},
      {" CONST_I32 -8\n CONST_I32 2\n", "MOD_INT", "ok 0"},
      {" CONST_I32 -7\n CONST_I32 2\n", "MOD_I32", "ok 1"},
      {" CONST_I32 -2147483648\n CONST_I32 -1\n", "MOD_I32", "ok 0"},
      {" CONST_I32 5\n CONST_I32 0\n", "MOD_I32", "ZeroDivisionError: division by zero"},
  };
  for (const Case& c : inline_cases) EXPECT_EQ(core(c.setup, c.op), c.result) << c.op;
  EXPECT_EQ(core(" CONST_F64 0.1\n CONST_F64 0.2\n", "ADD_F64", "f64"), "ok 0.300000");
  EXPECT_EQ(core(" CONST_F64 1.5\n CONST_F64 4.0\n", "SUB_F64", "f64"), "ok -2.500000");
  EXPECT_EQ(core(" CONST_F64 1e300\n CONST_F64 1e300\n", "MUL_F64", "f64"), "ok inf");
  EXPECT_EQ(core(" CONST_I32 -3\n CONST_I32 4\n", "LT_S32"), "ok 1");
  EXPECT_EQ(core(" CONST_I32 4\n CONST_I32 4\n", "GE_S32"), "ok 1");
  EXPECT_EQ(core(" CONST_F64 1.0\n CONST_F64 -0.0\n", "DIV_F64", "f64"),
            "ZeroDivisionError: division by zero");
  EXPECT_EQ(core(" CONST_F64 -0.0\n CONST_F64 5.0\n", "MOD_F64", "f64"), "ok 0.000000");
  EXPECT_EQ(core(" CONST_F64 2147483647.9\n", "F64_TO_INT"), "ok 2147483647");
  EXPECT_EQ(core(" CONST_F64 2147483648.0\n", "F64_TO_INT"), "OverflowError: 整数溢出");
  EXPECT_EQ(core(" CONST_F64 1e400\n CONST_F64 -1e400\n ADD_F64\n", "F64_TO_INT"),
            "ValueError: 值不合法");
}

TEST(VmLoop, UnboundGlobalsNameTheirGlobal) {
  const std::string text =
      "caps OBJ\nglobal obj obj obj obj obj obj obj obj\nfunc max_stack=1\n LOAD_GLOBAL 7\n POP\n "
      "RET\nend\n";
  Machine m;
  EXPECT_EQ(run_text(m, load(m, text)), "NameError: name '#7' is not defined");
  Machine named;
  EXPECT_EQ(run_text(named, load(named, text, {"a", "b", "c", "d", "e", "f", "g", "total"})),
            "NameError: name 'total' is not defined");
}

TEST(VmLoop, GlobalsAndLocalsKeepReferencesExact) {
  Machine m;
  const uint16_t mod = load(m,
                            "caps OBJ\nconst text \"t\"\nglobal obj\nfunc max_stack=2 locals=obj\n"
                            " LOAD_CONST_OBJ 0\n DUP\n STORE_LOCAL 0\n STORE_GLOBAL 0\n"
                            " LOAD_LOCAL 0\n STORE_GLOBAL 0\n LOAD_LOCAL 0\n POP\n RET\nend\n");
  const Value text = m.code_objects[mod]->constants[0];
  ASSERT_EQ(run_text(m, mod), "ok");
  EXPECT_EQ(global(m, mod, 0), text);
  // The constant table and the global hold it; the frame's copies are gone.
  EXPECT_EQ(heap_slot(m.heap, text)->refcount, 2u);
  EXPECT_EQ(m.top, 0u);
}

TEST(VmLoop, ListStoresKeepReferencesExact) {
  // A borrowed value (a local's) gains the list's reference, an owned one (a constant's load)
  // hands its own over, and each replaced item loses the list's; SETITEM without its POP
  // leaves None.
  Machine m;
  const uint16_t mod = load(m,
                            "caps OBJ CONT\nconst text \"a\"\nconst text \"b\"\nglobal obj obj\n"
                            "func max_stack=4 locals=obj,obj\n"
                            " LOAD_NONE\n LOAD_NONE\n BUILD_LIST 2\n STORE_LOCAL 0\n"
                            " LOAD_CONST_OBJ 1\n STORE_LOCAL 1\n"
                            " LOAD_LOCAL 0\n CONST_I32 0\n BOX_INT\n LOAD_CONST_OBJ 0\n SETITEM\n POP\n"
                            " LOAD_LOCAL 0\n CONST_I32 -1\n BOX_INT\n LOAD_LOCAL 1\n SETITEM\n POP\n"
                            " LOAD_LOCAL 0\n CONST_I32 0\n BOX_INT\n LOAD_LOCAL 1\n SETITEM\n"
                            " STORE_GLOBAL 1\n LOAD_LOCAL 0\n STORE_GLOBAL 0\n RET\nend\n");
  const Value a = m.code_objects[mod]->constants[0];
  const Value b = m.code_objects[mod]->constants[1];
  ASSERT_EQ(run_text(m, mod), "ok");
  EXPECT_TRUE(global(m, mod, 1).is_none());
  EXPECT_EQ(heap_slot(m.heap, global(m, mod, 0))->refcount, 1u);
  EXPECT_EQ(heap_slot(m.heap, a)->refcount, 1u);  // the constant table
  EXPECT_EQ(heap_slot(m.heap, b)->refcount, 3u);  // the table and the list's two items
}

// A code this machine refuses, executed as the body of a loaded function.
std::string refused(std::vector<uint8_t> code) {
  Machine m;
  const uint16_t mod = load(m, "func max_stack=0\n RET\nend\n");
  auto decoded = std::make_shared<DecodedCode>();
  decoded->at.resize(code.size() + 1);
  DecodedInstruction& d = decoded->at[0];
  d.opcode = code[0];
  d.length = static_cast<uint8_t>(code.size());
  for (size_t i = 1; i < code.size(); ++i) d.operand[i - 1] = code[i];
  if (std::optional<PyErr> err = prepare_loop_code(*decoded))
    return "refused before running: " + std::string(err->kind) + ": " + err->message;
  m.code_objects[mod]->functions[0].code = decoded;
  return run_text(m, mod);
}

// `code` decoded into whole instructions, the way the loader does, then prepared for the
// loop: "" when the loop accepts it, else the error it refuses it with.
std::string prepared(std::vector<uint8_t> code) {
  DecodedCode decoded;
  decoded.at.resize(code.size() + 1);
  for (size_t pos = 0; pos < code.size();) {
    const vorara::InstructionLength len = vorara::instruction_length(code, pos);
    if (!len.decodable || len.length == 0) break;
    DecodedInstruction& d = decoded.at[pos];
    d.opcode = code[pos];
    d.length = static_cast<uint8_t>(len.length);
    for (size_t i = 1; i < len.length && i <= 8; ++i) d.operand[i - 1] = code[pos + i];
    pos += len.length;
  }
  const std::optional<PyErr> err = prepare_loop_code(decoded);
  return err ? std::string(err->kind) + ": " + err->message : "";
}

TEST(VmLoop, RefusedCodesRaiseSystemError) {
  EXPECT_EQ(refused({0xFF, 0x00, 0x01}), "SystemError: Dez 解释器不认识扩展指令 0x100");
  EXPECT_EQ(refused({0xFF, 0x21, 0x01}), "SystemError: Dez 解释器不认识扩展指令 0x121");
  EXPECT_EQ(refused({0xFF, 0x0A, 0x01}), "SystemError: Dez 解释器不认识扩展指令 0x10a");
  EXPECT_EQ(refused({0xBC}), "SystemError: 未定义的指令 0xbc");
  EXPECT_EQ(refused({0x03}), "SystemError: 未定义的指令 0x3");
  EXPECT_EQ(refused({0x0B, 0x00, 0x00}), "SystemError: Dez 解释器不执行端口与 CSTR 指令");
  EXPECT_EQ(refused({0x20, 0x01, 0x00}), "SystemError: Dez 解释器不执行端口与 CSTR 指令");
  // A jump into the middle of an instruction, and one past the end: refused when the code is
  // prepared, before any of it runs.
  EXPECT_EQ(refused({0x18, 0xFE, 0xFF}), "refused before running: SystemError: 跳到了指令的中间");
  EXPECT_EQ(refused({0x18, 0x01, 0x00}), "refused before running: SystemError: 执行越过函数末尾");
}

// Every kind of jump has its target checked once, when the code is prepared, whether or not
// it would ever be taken; the loop's jumps then check no bounds.
TEST(VmLoop, JumpTargetsAreCheckedWhenCodeIsPrepared) {
  const std::string past = "SystemError: 执行越过函数末尾";
  const std::string middle = "SystemError: 跳到了指令的中间";
  const struct {
    std::vector<uint8_t> code;
    std::string expected;
  } cases[] = {
      // JUMP to the RET after it, to itself, and back to the start from the end.
      {{0x18, 0x00, 0x00, 0x1C}, ""},
      {{0x18, 0xFD, 0xFF}, ""},
      {{0x1C, 0x18, 0xFC, 0xFF}, ""},
      // Onto the end of the code (one past the last instruction), past it, before its start.
      {{0x18, 0x01, 0x00, 0x1C}, past},
      {{0x18, 0x00, 0x7F, 0x1C}, past},
      {{0x1C, 0x18, 0xFB, 0xFF}, past},
      {{0x18, 0x00, 0x80, 0x1C}, past},
      // Into JUMP's own operand.
      {{0x18, 0xFE, 0xFF}, middle},
      // Conditional jumps are refused even if never taken.
      {{0x19, 0x01, 0x00, 0x1C}, past},
      {{0x1A, 0xFF, 0xFF, 0x1C}, middle},
      {{0x19, 0x00, 0x00, 0x1C}, ""},
      // A counted loop's exit (FOR_NEXT slot, displacement).
      {{0x1E, 0x00, 0x01, 0x00, 0x1C}, past},
      {{0x1E, 0x00, 0xFE, 0xFF, 0x1C}, middle},
      {{0x1E, 0x00, 0x00, 0x00, 0x1C}, ""},
      // An iteration's exit (FOR_ITER slot, displacement) and a handler's start (TRY_BEGIN).
      {{0xFF, 0x11, 0x03, 0x00, 0x01, 0x00, 0x1C}, past},
      {{0xFF, 0x11, 0x03, 0x00, 0xFD, 0xFF, 0x1C}, middle},
      {{0xFF, 0x11, 0x03, 0x00, 0x00, 0x00, 0x1C}, ""},
      {{0xFF, 0x00, 0x04, 0x01, 0x00, 0x1C}, past},
      {{0xFF, 0x00, 0x04, 0xFF, 0xFF, 0x1C}, middle},
      {{0xFF, 0x00, 0x04, 0x00, 0x00, 0x1C}, ""},
      // Displacement bytes of an instruction that does not jump are no target.
      {{0x08, 0x7F, 0x7F, 0x7F, 0x7F, 0x1C}, ""},
  };
  for (const auto& c : cases) {
    std::string bytes;
    for (uint8_t b : c.code) bytes += std::to_string(b) + " ";
    EXPECT_EQ(prepared(c.code), c.expected) << bytes;
  }
}

struct NativeCase {
  const char* result_type;
  std::function<HostResult<HostValue>()> answer;
  std::string expected;
};

TEST(VmLoop, NativeCallResults) {
  const NativeCase cases[] = {
      {"int", [] { return HostResult<HostValue>(HostValue{BigInt(7)}); }, "ok 7"},
      {"i32", [] { return HostResult<HostValue>(HostValue{BigInt(-2147483648)}); },
       "ok -2147483648"},
      {"int", [] { return HostResult<HostValue>(HostValue{BigInt(int64_t{1} << 40)}); },
       "OverflowError: int 超出 32 位（range()、i32 等定型的地方要 32 位整数）"},
      {"i32", [] { return HostResult<HostValue>(HostValue{BigInt(2147483648)}); },
       "OverflowError: int 超出 32 位（range()、i32 等定型的地方要 32 位整数）"},
      {"int", [] { return HostResult<HostValue>(HostValue{std::string("7")}); },
       "TypeError: dev.read 的返回值类型不对"},
      {"bool", [] { return HostResult<HostValue>(HostValue{true}); }, "ok 1"},
      {"int",
       [] {
         return HostResult<HostValue>(vesk_pal::fail(std::string("ValueError: 通道 3 不存在")));
       },
       "ValueError: 通道 3 不存在"},
      {"int", [] { return HostResult<HostValue>(vesk_pal::fail(std::string("链路断了"))); },
       "RuntimeError: 链路断了"},
  };
  for (const NativeCase& c : cases) {
    Machine m;
    auto host = std::make_shared<ScriptedHost>();
    std::vector<HostValue> seen;
    host->on_call = [&](const std::string&, std::vector<HostValue>& args) {
      seen = args;
      return c.answer();
    };
    m.host = host;
    const uint16_t mod = load(
        m, std::string("caps NATIVE F64\nnative dev.read result=") + c.result_type +
               " params=int,f64,bool\nfunc max_stack=0\n RET\nend\nfunc result=" + c.result_type +
               " max_stack=3\n CONST_I32 -5\n CONST_F64 2.5\n CONST_I32 9\n NATIVE_CALL 0\n "
               "RET\nend\n");
    auto r = run_module_body(m, mod, 1, {});
    const std::string got = r ? "ok " + std::to_string(static_cast<int32_t>((*r)->bits))
                              : r.error().kind + ": " + r.error().message;
    EXPECT_EQ(got, c.expected);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(std::get<BigInt>(seen[0].v).to_int64(), -5);
    EXPECT_EQ(std::get<double>(seen[1].v), 2.5);
    EXPECT_EQ(std::get<bool>(seen[2].v), true);
    EXPECT_EQ(m.top, 0u);
  }
  Machine m;
  const uint16_t mod =
      load(m, "caps NATIVE\nnative beep\nfunc max_stack=0\n NATIVE_CALL 0\n RET\nend\n");
  EXPECT_EQ(run_text(m, mod), "RuntimeError: 没有宿主提供 beep");
}

TEST(VmLoop, ObjectOperatorsFastAndGeneral) {
  Machine m;
  // ((2^47 - 1) + 1) leaves the small-int range; "a" * 3 takes the general path.
  const uint16_t mod =
      load(m,
           "caps OBJ\nconst int 140737488355327\nconst int 1\nconst text \"a\"\nconst int 3\n"
           "global obj obj obj\nfunc max_stack=2\n"
           " LOAD_CONST_OBJ 0\n LOAD_CONST_OBJ 1\n BINARY 0\n STORE_GLOBAL 0\n"
           " LOAD_CONST_OBJ 2\n LOAD_CONST_OBJ 3\n BINARY 2\n STORE_GLOBAL 1\n"
           " LOAD_CONST_OBJ 1\n LOAD_CONST_OBJ 3\n COMPARE 2\n STORE_GLOBAL 2\n RET\nend\n");
  ASSERT_EQ(run_text(m, mod), "ok");
  const BigIntObject* big = heap_get<BigIntObject>(m.heap, global(m, mod, 0));
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(big->value.to_decimal(), "140737488355328");
  EXPECT_EQ(str_of(m, global(m, mod, 1)), "aaa");
  EXPECT_EQ(global(m, mod, 2), Value::from_bool(true));

  Machine e;
  EXPECT_EQ(run_text(e, load(e,
                             "caps OBJ\nconst int 1\nconst text \"a\"\nfunc max_stack=2\n"
                             " LOAD_CONST_OBJ 0\n LOAD_CONST_OBJ 1\n BINARY 0\n POP\n RET\nend\n")),
            "TypeError: unsupported operand type(s) for +: 'int' and 'str'");
  EXPECT_EQ(e.heap.live_count(), 1u);  // only the constant text
}

TEST(VmLoop, BoxingAndUnboxing) {
  struct Case {
    std::string code;
    std::string expected;
  };
  const Case cases[] = {
      {"caps OBJ\nconst int 2147483648\nfunc result=int max_stack=1\n LOAD_CONST_OBJ 0\n "
       "UNBOX_I32\n RET\nend\n",
       "OverflowError: int 超出 32 位（range()、i32 等定型的地方要 32 位整数）"},
      {"caps OBJ\nconst float 3.0\nfunc result=int max_stack=1\n LOAD_CONST_OBJ 0\n UNBOX_INT\n "
       "RET\nend\n",
       "TypeError: 'float' object cannot be interpreted as an integer"},
      {"caps OBJ F64\nconst text \"x\"\nfunc result=f64 max_stack=1\n LOAD_CONST_OBJ 0\n "
       "UNBOX_F64\n RET\nend\n",
       "TypeError: must be real number, not str"},
      {"caps OBJ F32\nconst int 1" + std::string(400, '0') +
           "\nfunc result=f32 max_stack=1\n LOAD_CONST_OBJ 0\n UNBOX_F32\n RET\nend\n",
       "OverflowError: int too large to convert to float"},
      {"caps OBJ\nconst int -2147483648\nfunc result=int max_stack=1\n LOAD_CONST_OBJ 0\n "
       "UNBOX_INT\n RET\nend\n",
       "ok -2147483648"},
      {"caps OBJ\nfunc result=int max_stack=1\n CONST_I32 -3\n BOX_I32\n UNBOX_INT\n RET\nend\n",
       "ok -3"},
      {"caps OBJ\nfunc result=int max_stack=1\n CONST_I32 0\n BOX_BOOL\n UNBOX_TRUTH\n RET\nend\n",
       "ok 0"},
      {"caps OBJ\nconst text \"\"\nfunc result=int max_stack=1\n LOAD_CONST_OBJ 0\n UNBOX_TRUTH\n "
       "RET\nend\n",
       "ok 0"},
      {"caps OBJ\nfunc result=int max_stack=1\n LOAD_TRUE\n UNBOX_TRUTH\n RET\nend\n", "ok 1"},
  };
  for (const Case& c : cases) {
    Machine m;
    auto r = run_module_body(m, load(m, "func max_stack=0\n RET\nend\n" + c.code), 1, {});
    const std::string got = r ? "ok " + std::to_string(static_cast<int32_t>((*r)->bits))
                              : r.error().kind + ": " + r.error().message;
    EXPECT_EQ(got, c.expected) << c.code;
  }
}

constexpr std::string_view kSpin =
    "caps EXC\nfunc max_stack=1\n TRY_BEGIN h\nloop:\n JUMP loop\nh:\n POP\n RET\nend\n";

TEST(VmLoop, BudgetEndsASliceAndCancellationPassesEveryHandler) {
  Machine m;
  const uint16_t mod = load(m, std::string(kSpin));
  ASSERT_TRUE(enter_frame(m, mod, 0));
  uint32_t budget = kSliceBudget;
  auto ended = run_cycle(m, 0, &budget, true);
  ASSERT_TRUE(ended);
  EXPECT_EQ(*ended, CycleEnd::BudgetUsed);
  EXPECT_EQ(budget, 0u);
  EXPECT_EQ(m.frames.size(), 1u);

  m.cancel_flag = std::make_shared<std::atomic<bool>>(true);
  const uint32_t before = m.instruction_counter;
  auto cancelled = run_cycle(m, 0, nullptr, false);
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error().kind, "SystemExit");
  EXPECT_EQ(cancelled.error().message, "host cancelled");
  EXPECT_LE(m.instruction_counter - before, 1024u);
  EXPECT_TRUE(m.frames.empty());
  EXPECT_EQ(m.top, 0u);

  Machine run;
  run.cancel_flag = std::make_shared<std::atomic<bool>>(true);
  EXPECT_EQ(run_text(run, load(run, std::string(kSpin))), "SystemExit: host cancelled");
}

}  // namespace
}  // namespace vm_machine_test

namespace vm_machine_test {
namespace {

// Function 1 of an image with the given constants and names; its object result as repr().
std::string ext_result(Machine& m, std::string_view header, std::string_view body) {
  const std::string text = "caps OBJ CONT GEN EXC\n" + std::string(header) +
                           "global obj\nfunc max_stack=0\n RET\nend\n"
                           "func result=obj max_stack=4 locals=obj,obj\n" +
                           std::string(body) +
                           " RET\nend\n"
                           "func params=1 result=obj max_stack=2 locals=obj\n LOAD_LOCAL 0\n "
                           "CONST_I32 1\n BOX_INT\n BINARY 0\n RET\nend\n";
  const uint16_t mod = load(m, text);
  if (mod == 0xFFFF) return "not loaded";
  auto r = run_module_body(m, mod, 1, {});
  if (!r) return r.error().kind + ": " + r.error().message;
  std::string out = value_repr(m.heap, **r);
  value_decref(m.heap, **r);
  return out;
}

TEST(VmLoop, ExtendedRows) {
  struct Case {
    const char* header;
    const char* body;
    const char* expected;
  };
  const Case cases[] = {
      {"const text \"a\"\n", " CONST_I32 1\n BOX_INT\n LOAD_CONST_OBJ 0\n BUILD_LIST 2\n",
       "[1, 'a']"},
      {"", " BUILD_TUPLE 0\n", "()"},
      {"const text \"k\"\n", " LOAD_CONST_OBJ 0\n CONST_I32 1\n BOX_INT\n BUILD_DICT 1\n",
       "{'k': 1}"},
      {"", " BUILD_LIST 0\n LOAD_NONE\n BUILD_DICT 1\n",
       "TypeError: cannot use 'list' as a dict key (unhashable type: 'list')"},
      {"", " CONST_I32 1\n BOX_INT\n CONST_I32 2\n BOX_INT\n CONST_I32 1\n BOX_INT\n BUILD_SET 3\n",
       "{1, 2}"},
      {"", " LOAD_NONE\n CONST_I32 3\n BOX_INT\n LOAD_NONE\n BUILD_SLICE\n",
       "slice(None, 3, None)"},
      {"",
       " CONST_I32 1\n BOX_INT\n CONST_I32 2\n BOX_INT\n BUILD_TUPLE 2\n UNPACK 2\n BUILD_LIST 2\n",
       "[2, 1]"},  // first item on top
      {"", " CONST_I32 1\n BOX_INT\n BUILD_LIST 1\n UNPACK 2\n BUILD_LIST 2\n",
       "ValueError: not enough values to unpack (expected 2, got 1)"},
      {"name x\n", " LOAD_LOCAL_CHECKED 0, 1\n",
       "UnboundLocalError: cannot access local variable 'x' where it is not associated with a "
       "value"},
      {"name nothing\n", " LOAD_BUILTIN 0\n", "NameError: name 'nothing' is not defined"},
      {"name v\n", " MAKE_CELL 1\n LOAD_DEREF 0, 1\n",
       "NameError: cannot access free variable 'v' where it is not associated with a value in "
       "enclosing scope"},
      {"name v\n", " MAKE_CELL 1\n CONST_I32 9\n BOX_INT\n STORE_DEREF 1\n LOAD_DEREF 0, 1\n", "9"},
      {"name v\n", " LOAD_DEREF 0, 1\n", "SystemError: LOAD_DEREF 的局部里不是单元（VBC 有错）"},
      {"", " CONST_I32 4\n BOX_INT\n STORE_DEREF 1\n LOAD_NONE\n",
       "SystemError: STORE_DEREF 的局部里不是单元（VBC 有错）"},
      {"", " CONST_I32 5\n BOX_INT\n UNARY 0\n", "-5"},
      {"", " CONST_I32 1\n BOX_INT\n CONST_I32 1\n BOX_INT\n BUILD_LIST 1\n COMPARE 8\n", "True"},
      {"", " CONST_I32 1\n BOX_INT\n BUILD_LIST 1\n DUP\n BINARY 128\n", "[1, 1]"},
      {"", " LOAD_TRUE\n LOAD_FALSE\n BUILD_TUPLE 2\n", "(True, False)"},
      {"", " CONST_I32 -1\n BOX_BOOL\n", "True"},
      {"", " LOAD_FUNC 2\n CONST_I32 41\n BOX_INT\n CALL_OBJ 1\n", "42"},
      {"", " LOAD_FUNC 2\n CALL_OBJ 0\n",
       "TypeError: function takes 1 positional argument but 0 were given"},
      {"name len\n", " LOAD_BUILTIN 0\n CALL_OBJ 0\n",
       "TypeError: len() takes exactly one argument (0 given)"},
      {"name getattr\n", " LOAD_BUILTIN 0\n CALL_OBJ 0\n", "TypeError: getattr() 的参数个数不对"},
      // Builtin callees with positional arguments.
      {"name print\n", " LOAD_BUILTIN 0\n CALL_OBJ 0\n", "None"},
      {"name str\n", " LOAD_BUILTIN 0\n CONST_I32 5\n BOX_INT\n CALL_OBJ 1\n", "'5'"},
      {"name str\n", " LOAD_BUILTIN 0\n CALL_OBJ 0\n", "''"},
      {"name repr\n", " LOAD_BUILTIN 0\n LOAD_NONE\n CALL_OBJ 1\n", "'None'"},
      {"name repr\n", " LOAD_BUILTIN 0\n CALL_OBJ 0\n",
       "TypeError: repr() takes exactly one argument"},
      {"name KeyError\n", " LOAD_BUILTIN 0\n CONST_I32 7\n BOX_INT\n CALL_OBJ 1\n",
       "KeyError(7)"},
      {"name ValueError\n", " LOAD_BUILTIN 0\n CALL_OBJ 0\n", "ValueError()"},
      {"name a\n", " LOAD_NONE\n GETATTR 0\n", "AttributeError: 'NoneType' object has no attribute 'a'"},
      {"", " LOAD_NONE\n LOAD_NONE\n GETITEM\n", "TypeError: 'NoneType' object is not subscriptable"},
      {"", " LOAD_NONE\n GET_ITER\n", "TypeError: 'NoneType' object is not iterable"},
  };
  for (const Case& c : cases) {
    Machine m;
    EXPECT_EQ(ext_result(m, c.header, c.body), c.expected) << c.body;
    EXPECT_EQ(m.top, 0u);
    EXPECT_TRUE(m.frames.empty());
  }
}

TEST(VmLoop, CallObjFillsMissingArgumentsFromDefaults) {
  Machine m;
  std::vector<FunctionMetadata> md = {
      FunctionMetadata{"inc", 2, {"x"}, {HostValue{BigInt(99)}}},
  };
  const uint16_t mod = load(m,
                            "caps OBJ\nglobal obj\nfunc max_stack=0\n RET\nend\n"
                            "func result=obj max_stack=2\n LOAD_GLOBAL 0\n CALL_OBJ 0\n RET\nend\n"
                            "func params=1 result=obj max_stack=2 locals=obj\n LOAD_LOCAL 0\n "
                            "CONST_I32 1\n BOX_INT\n BINARY 0\n RET\nend\n",
                            {}, md);
  const Value fn = m.code_objects[mod]->functions_by_name[0].second;
  incref(m.heap, fn);
  m.code_objects[mod]->globals[0] = fn;
  m.code_objects[mod]->global_owned[0] = 1;
  auto r = run_module_body(m, mod, 1, {});
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ((*r)->as_small_int(), 100);
  EXPECT_EQ(heap_slot(m.heap, fn)->refcount, 2u);  // functions_by_name and the global
}

}  // namespace
}  // namespace vm_machine_test

namespace vm_machine_test {
namespace {

TEST(VmLoop, FrameEntryRules) {
  Machine m;
  const uint16_t mod = load(m,
                            "caps OBJ\nfunc max_stack=0\n RET\nend\n"
                            "func result=obj max_stack=1\n CONST_I32 0\n BOX_INT\n RET\nend\n"
                            "func result=obj max_stack=1\n LOAD_NONE\n RET\nend\n"
                            "func params=1 max_stack=0 locals=obj\n RET\nend\n"
                            "func result=int max_stack=1 locals=int,obj\n LOAD_LOCAL 1\n "
                            "UNBOX_TRUTH\n POP\n LOAD_LOCAL 0\n RET\nend\n");
  // An __init__ frame must give None.
  ASSERT_TRUE(enter_frame(m, mod, 1));
  m.frames.back().is_init = 1;
  auto bad = run_cycle(m, 0, nullptr, false);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().kind, "TypeError");
  EXPECT_EQ(bad.error().message, "__init__() should return None");
  ASSERT_TRUE(enter_frame(m, mod, 2));
  m.frames.back().is_init = 1;
  ASSERT_TRUE(run_cycle(m, 0, nullptr, false));
  EXPECT_EQ(m.top, 0u);
  EXPECT_FALSE(m.final_result.has_value());

  // More closure cells than locals after the parameters.
  ASSERT_TRUE(push_value(m, Value::none().bits, false));
  const Value cell = heap_alloc(m.heap, CellObject{});
  const Value cells[] = {cell};
  auto refused = enter_with_cells(m, mod, 3, cells);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "闭包单元比函数的局部多（VBC 有错）");
  EXPECT_TRUE(m.frames.empty());
  truncate_stack(m, 0);

  // Fewer stack slots than parameters.
  auto short_args = enter_frame(m, mod, 3);
  ASSERT_FALSE(short_args);
  EXPECT_EQ(short_args.error().message, "参数不够");

  // Fresh locals: typed ones hold 0, object ones the unbound marker.
  ASSERT_TRUE(enter_frame(m, mod, 4));
  EXPECT_EQ(m.stack_words[0], 0u);
  EXPECT_EQ(m.stack_words[1], Value::kTagUnbound);
  value_decref(m.heap, cell);
}

TEST(VmLoop, ReturnFromTheOutermostFrameReplacesTheFinalResult) {
  Machine m;
  const uint16_t mod = load(m,
                            "caps OBJ\nconst text \"r\"\nfunc max_stack=0\n RET\nend\n"
                            "func result=obj max_stack=1\n LOAD_CONST_OBJ 0\n RET\nend\n");
  const Value text = m.code_objects[mod]->constants[0];
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(enter_frame(m, mod, 1));
    ASSERT_TRUE(run_cycle(m, 0, nullptr, false));
  }
  ASSERT_TRUE(m.final_result.has_value());
  EXPECT_EQ(*m.final_result, text);
  EXPECT_EQ(heap_slot(m.heap, text)->refcount, 2u);  // the constant table and final_result
}

TEST(VmLoop, HostObjectsByName) {
  const std::string text =
      "caps OBJ\nname Main\nfunc max_stack=0\n RET\nend\n"
      "func result=obj max_stack=1\n LOAD_HOSTOBJ 0\n RET\nend\n";
  Machine bare;
  auto r = run_module_body(bare, load(bare, text), 1, {});
  ASSERT_TRUE(r);
  const HostObjectData* h = heap_get<HostObjectData>(bare.heap, **r);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->path, (std::vector<std::string>{"Main"}));
  value_decref(bare.heap, **r);

  class Resolving : public ScriptedHost {
   public:
    HostResult<std::optional<Value>> resolve_global(Machine&, const std::string& name) override {
      if (name == "Main") return std::optional<Value>(Value::small_int(5));
      return vesk_pal::fail(std::string("PermissionError: 运行时拒绝了请求"));
    }
  };
  Machine m;
  m.host = std::make_shared<Resolving>();
  auto resolved = run_module_body(m, load(m, text), 1, {});
  ASSERT_TRUE(resolved);
  EXPECT_EQ(**resolved, Value::small_int(5));
  Machine d;
  d.host = std::make_shared<Resolving>();
  auto denied = run_module_body(d,
                                load(d,
                                     "caps OBJ\nname Other\nfunc max_stack=0\n RET\nend\n"
                                     "func result=obj max_stack=1\n LOAD_HOSTOBJ 0\n RET\nend\n"),
                                1, {});
  ASSERT_FALSE(denied);
  EXPECT_EQ(denied.error().kind + ": " + denied.error().message,
            "PermissionError: 运行时拒绝了请求");
}

}  // namespace
}  // namespace vm_machine_test

namespace vm_machine_test {
namespace {

int g_hook_calls = 0;

TEST(VmLoop, DebuggerHookRunsBeforeEveryInstructionWhileInvolved) {
  const std::string text = "func max_stack=1\n NOP\n CONST_I32 1\n POP\n RET\nend\n";
  Machine m;
  const uint16_t mod = load(m, text);
  m.debug_stop_hook = [](Machine&) { ++g_hook_calls; };
  m.step_mode = StepMode::Into;
  m.debugger_involved = true;
  g_hook_calls = 0;
  ASSERT_EQ(run_text(m, mod), "ok");
  EXPECT_EQ(g_hook_calls, 4);
  // The outermost run ends any stepping.
  EXPECT_EQ(m.step_mode, StepMode::None);
  EXPECT_FALSE(m.debugger_involved);

  Machine inside;
  const uint16_t again = load(inside, text);
  inside.debug_stop_hook = [](Machine&) { ++g_hook_calls; };
  inside.debugger_involved = true;
  inside.in_debug_hook = true;
  g_hook_calls = 0;
  ASSERT_EQ(run_text(inside, again), "ok");
  EXPECT_EQ(g_hook_calls, 0);
}

}  // namespace
}  // namespace vm_machine_test
