// The verifier: image-level checks, decoding, operand ranges and the typed stack pass.
#include <gtest/gtest.h>

#include "vbc_test_util.h"
#include "vorara/verify.h"

namespace {

using namespace vbc_test;

// Writes and reads back the image, as every producer does, then verifies it.
std::string verdict(const std::string& text) {
  // If the text does not assemble, write() records a test failure and carries on with an empty
  // image, so a typo in a case shows up as an assembler error besides the wrong verdict.
  const Bytes bytes = write(text);
  auto image = vorara::read_vbc(bytes);
  // The prefix keeps a refusal by the reader apart from one by the verifier, so a row that expects
  // a verifier message cannot pass because of read_vbc.
  if (!image) return "read: " + image.error().display();
  auto v = vorara::verify_vbc(*image);
  return v ? "ok" : v.error().display();
}

// Goes in front of the function under test when that function must not be function 0, the module
// initialisation. Messages count functions from 0, so the code after kInit is reported as function
// 1.
const std::string kInit = "func\n RET\nend\n";

// `expected` is the entire verdict, "ok" or the full message, so a change to the wording, the
// function number or the offset of an error breaks the row.
struct Case {
  std::string name;
  std::string text;
  std::string expected;
};

// The trace puts the row's name into a failure message. EXPECT rather than ASSERT lets the
// remaining rows run after a mismatch.
void run(const std::vector<Case>& cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(verdict(c.text), c.expected);
  }
}

// Stack effects are followed along the control flow only: a POP on an empty stack after RET
// passes, while an operand out of range in the same place is still refused. RET wants the stack to
// hold exactly the declared result, so a value left over is as wrong as a missing one. Each value
// counts as one entry of max_stack, an F64 too.
TEST(vbc_verify, StackPass) {
  // Offsets in the messages are hexadecimal and give the start of the instruction. CONST_I32 takes
  // 5 bytes and a jump 3, and a jump distance counts from the end of the jump. So JUMP -3 lands on
  // itself, and JUMP_IF_TRUE -6 at offset 5 lands on 8 - 6 = 2, inside the operand of CONST_I32.
  // In "join mismatch" the label join is at 5 + 3 + 5 + 3 + 5 = 21, printed as 0015.
  run({
      {"ret none", kInit, "ok"},
      {"ret int from empty", kInit + "func result=int\n RET\nend\n",
       "BAD_CODE：函数 1 偏移 0000：RET 时栈应为 [S32]，实际 []"},
      {"ret none with value", "func max_stack=1\n CONST_I32 7\n RET\nend\n",
       "BAD_CODE：函数 0 偏移 0005：RET 时栈应为 []，实际 [S32]"},
      {"ret wrong kind", "caps F32\n" + kInit + "func result=int max_stack=1\n CONST_F32 1\n RET\nend\n",
       "BAD_CODE：函数 1 偏移 0005：RET 时栈应为 [S32]，实际 [F32]"},
      {"endless loop", "func\n JUMP -3\nend\n", "ok"},
      {"jump to end", "func\n JUMP 0\nend\n", "BAD_CODE：函数 0 偏移 0000：跳转目标不是本函数中的指令起点"},
      {"jump into operand", "func max_stack=1\n CONST_I32 1\n JUMP_IF_TRUE -6\n RET\nend\n",
       "BAD_CODE：函数 0 偏移 0005：跳转目标不是本函数中的指令起点"},
      {"jump before start", "func\n JUMP -4\nend\n", "BAD_CODE：函数 0 偏移 0000：跳转目标不是本函数中的指令起点"},
      {"join mismatch", R"(caps F32
func max_stack=1
  CONST_I32 0
  JUMP_IF_FALSE other
  CONST_I32 1
  JUMP join
other:
  CONST_F32 1
join:
  POP
  RET
end
)",
       "BAD_CODE：函数 0 偏移 0015：控制流汇合处栈形状不一致：[S32] 与 [F32]"},
      {"kind mismatch", "caps F32\nfunc max_stack=2\n CONST_F32 1\n CONST_I32 2\n ADD_F32\n POP\n RET\nend\n",
       "BAD_CODE：函数 0 偏移 000a：ADD_F32：需要 F32，栈顶是 S32"},
      {"deeper pop mismatch", "caps F32\nfunc max_stack=2\n CONST_I32 2\n CONST_F32 1\n ADD_F32\n POP\n RET\nend\n",
       "BAD_CODE：函数 0 偏移 000a：ADD_F32：需要 F32，栈顶是 S32"},
      {"pop empty", "func\n POP\n RET\nend\n", "BAD_CODE：函数 0 偏移 0000：POP：栈为空"},
      {"dup any kind", "caps OBJ\nfunc max_stack=2\n LOAD_NONE\n DUP\n POP\n POP\n RET\nend\n", "ok"},
      {"max_stack exceeded", "func max_stack=1\n CONST_I32 1\n CONST_I32 2\n POP\n POP\n RET\nend\n",
       "BAD_CODE：函数 0 偏移 0005：栈深 2 超过声明的 max_stack 1"},
      {"dup exceeds", "func max_stack=1\n CONST_I32 1\n DUP\n POP\n POP\n RET\nend\n",
       "BAD_CODE：函数 0 偏移 0005：栈深 2 超过声明的 max_stack 1"},
      {"unreachable effects unchecked", "func\n RET\n POP\n RET\nend\n", "ok"},
      {"unreachable operands checked", "func\n RET\n LOAD_LOCAL 5\n RET\nend\n",
       "BAD_CODE：函数 0 偏移 0001：LOAD_LOCAL 的操作数 5 越界"},
      {"locals typed", "caps F64\nfunc locals=int,f64 max_stack=1\n LOAD_LOCAL 1\n STORE_LOCAL 0\n RET\nend\n",
       "BAD_CODE：函数 0 偏移 0002：STORE_LOCAL：需要 S32，栈顶是 F64"},
      {"globals typed", "caps CSTR\nglobal str\nstring \"a\"\nfunc max_stack=1\n CONST_STR 0\n STORE_GLOBAL 0\n LOAD_GLOBAL 0\n "
                        "CONST_I32 0\n STORE_GLOBAL 0\n RET\nend\n",
       "BAD_CODE：函数 0 偏移 0009：栈深 2 超过声明的 max_stack 1"},
      {"call pops last parameter first",
       "caps F64\n" + kInit +
           "func params=2 result=int locals=int,f64 max_stack=1\n CONST_I32 0\n RET\nend\n"
           "func max_stack=2\n CONST_F64 1\n CONST_I32 1\n CALL 1\n POP\n RET\nend\n",
       "BAD_CODE：函数 2 偏移 000e：CALL：需要 F64，栈顶是 S32"},
      {"call result pushed",
       kInit + "func params=1 result=int locals=int max_stack=1\n LOAD_LOCAL 0\n RET\nend\n"
               "func result=int max_stack=1\n CONST_I32 1\n CALL 1\n RET\nend\n",
       "ok"},
  });
}

TEST(vbc_verify, HandlerOfTryBeginNeedsRoomForTheException) {
  // The handler starts with the exception on the stack, so its slot must fit max_stack even
  // when the handler pops it at once.
  const std::string text = "caps OBJ EXC\nfunc max_stack=%\n TRY_BEGIN handler\n TRY_END\n RET\nhandler:\n POP\n RET\nend\n";
  // Puts one digit in place of the % in the text, so the two verdicts differ in max_stack alone.
  auto with = [&](char depth) {
    std::string t = text;
    t[t.find('%')] = depth;
    return verdict(t);
  };
  // The error is placed at TRY_BEGIN, offset 0, and not at the handler. The normal path pushes
  // nothing, so it is the exception alone that needs the one entry.
  EXPECT_EQ(with('0'), "BAD_CODE：函数 0 偏移 0000：栈深 1 超过声明的 max_stack 0");
  EXPECT_EQ(with('1'), "ok");
}

// `.bytes` places raw bytes in the code, which is how cut and undefined instructions get into an
// image. The last instruction must be RET or JUMP, so that control cannot run off the end;
// TRY_END, CALL and even RAISE are refused there, with the offset of that last instruction.
TEST(vbc_verify, Decoding) {
  // The byte ff starts an extended instruction and is followed by a two-byte number, low byte
  // first: ff 99 09 is number 0x0999, and ff 00 ends one byte too early. When the operand is what
  // is cut, the offset is still that of the instruction, as with CONST_I32 at 1, which has two of
  // its four operand bytes.
  run({
      {"ext number cut", "func\n .bytes ff 00\nend\n", "BAD_CODE：函数 0 偏移 0000：EXT 的编号被截断"},
      {"ext alone", "func\n RET\n .bytes ff\nend\n", "BAD_CODE：函数 0 偏移 0001：EXT 的编号被截断"},
      {"undefined ext", "func\n .bytes ff 99 09 1c\nend\n", "BAD_CODE：函数 0 偏移 0000：未定义的扩展指令 0x0999"},
      {"ext beyond table", "func\n .bytes ff 06 06 1c\nend\n", "BAD_CODE：函数 0 偏移 0000：未定义的扩展指令 0x0606"},
      {"undefined opcode", "func\n .bytes 03 1c\nend\n", "BAD_CODE：函数 0 偏移 0000：未定义的操作码 0x03"},
      {"undefined opcode 3f", "func\n RET\n .bytes 3f\nend\n", "BAD_CODE：函数 0 偏移 0001：未定义的操作码 0x3f"},
      {"operand cut", "func\n .bytes 1c 08 01 00\nend\n", "BAD_CODE：函数 0 偏移 0001：CONST_I32 的操作数被截断"},
      {"ext operand cut", "caps OBJ\nfunc\n .bytes 1c ff 32 02 00 00\nend\n",
       "BAD_CODE：函数 0 偏移 0001：CALL_METHOD 的操作数被截断"},
      {"no code", "func\nend\n", "BAD_CODE：函数 0 偏移 0000：函数没有代码"},
      {"ends in TRY_END", "caps EXC\nfunc\n TRY_END\nend\n", "BAD_CODE：函数 0 偏移 0000：函数必须以 RET 或 JUMP 结尾"},
      {"ends in CALL", kInit + "func\n RET\n CALL 1\nend\n", "BAD_CODE：函数 1 偏移 0001：函数必须以 RET 或 JUMP 结尾"},
      {"ends in RAISE", "caps EXC OBJ\nfunc max_stack=1\n LOAD_NONE\n RAISE\nend\n",
       "BAD_CODE：函数 0 偏移 0003：函数必须以 RET 或 JUMP 结尾"},
  });
}

TEST(vbc_verify, OperandRanges) {
  // Each table holds exactly one entry, so index 0 is the valid operand and 1 the first one out of
  // range. Adding an entry here would turn many of the refused rows into accepted ones.
  const std::string head = R"(caps OBJ CSTR NATIVE GEN CONT
port id=4 kind=value mode=r type=int
global int
string "s"
native n result=none
const text "c"
name a
)";
  // Functions 0 (init), 1 (obj → obj), 2 (int → none) come after the code under test.
  auto with = [&](const std::string& locals, const std::string& code) {
    // The code under test becomes function 0 and gets its RET here, so a row must leave the stack
    // empty to pass. A max_stack of 8 is more than any row needs, which keeps depth errors out of
    // this table.
    return head + "func locals=" + locals + " max_stack=8\n" + code + "\n RET\nend\n" +
           "func params=1 result=obj locals=obj max_stack=1\n LOAD_LOCAL 0\n RET\nend\n"
           "func params=1 locals=int\n RET\nend\n";
  };
  // Fits rows whose first instruction is the bad one. Rows that must push operands first spell out
  // their own offset: LOAD_NONE takes 3 bytes, so one of them gives 0003 and two give 0006.
  const std::string r = "BAD_CODE：函数 0 偏移 0000：";
  // BINARY checks its low seven bits against 13 and leaves bit 7 free: 140 = 128 + 12 passes, 141
  // = 128 + 13 does not. A bad name in LOAD_LOCAL_CHECKED 1, 2 is reported as both operands
  // packed, 2 * 65536 + 1 = 131073, while a bad slot is reported by itself. FOR_PREP n needs the
  // three locals n to n + 2, all of type int, so FOR_PREP 1 with three locals fails. CALL and
  // LOAD_FUNC refuse function 0, and LOAD_FUNC also refuses a function whose signature is not made
  // of obj.
  run({
      {"string ok", with("", " CONST_STR 0\n POP"), "ok"},
      {"string", with("", " CONST_STR 1\n POP"), r + "CONST_STR 的操作数 1 越界"},
      {"local", with("int", " LOAD_LOCAL 1\n POP"), r + "LOAD_LOCAL 的操作数 1 越界"},
      {"global", with("", " LOAD_GLOBAL 1\n POP"), r + "LOAD_GLOBAL 的操作数 1 越界"},
      {"store global", with("", " CONST_I32 0\n STORE_GLOBAL 9"), "BAD_CODE：函数 0 偏移 0005：STORE_GLOBAL 的操作数 9 越界"},
      {"call 0", with("", " CALL 0"), r + "CALL 的操作数 0 越界"},
      {"call beyond", with("", " CALL 3"), r + "CALL 的操作数 3 越界"},
      {"port", with("", " PORT_READ 1\n POP"), r + "PORT_READ 的操作数 1 越界"},
      {"port ok", with("", " PORT_READ 0\n POP"), "ok"},
      {"native", with("", " NATIVE_CALL 1"), r + "NATIVE_CALL 的操作数 1 越界"},
      {"native ok", with("", " NATIVE_CALL 0"), "ok"},
      {"constant", with("", " LOAD_CONST_OBJ 1\n POP"), r + "LOAD_CONST_OBJ 的操作数 1 越界"},
      {"binary", with("", " LOAD_NONE\n LOAD_NONE\n BINARY 13\n POP"), "BAD_CODE：函数 0 偏移 0006：BINARY 的操作数 13 越界"},
      {"binary bit 7 free", with("", " LOAD_NONE\n LOAD_NONE\n BINARY 140\n POP"), "ok"},
      {"binary 141", with("", " LOAD_NONE\n LOAD_NONE\n BINARY 141\n POP"), "BAD_CODE：函数 0 偏移 0006：BINARY 的操作数 141 越界"},
      {"unary", with("", " LOAD_NONE\n UNARY 4\n POP"), "BAD_CODE：函数 0 偏移 0003：UNARY 的操作数 4 越界"},
      {"compare", with("", " LOAD_NONE\n LOAD_NONE\n COMPARE 10\n POP"), "BAD_CODE：函数 0 偏移 0006：COMPARE 的操作数 10 越界"},
      {"name", with("", " LOAD_NONE\n GETATTR 1\n POP"), "BAD_CODE：函数 0 偏移 0003：GETATTR 的操作数 1 越界"},
      {"import", with("", " IMPORT 1\n POP"), r + "IMPORT 的操作数 1 越界"},
      {"call_method name", with("", " LOAD_NONE\n CALL_METHOD 1, 0\n POP"), "BAD_CODE：函数 0 偏移 0003：CALL_METHOD 的操作数 1 越界"},
      {"checked name", with("obj", " LOAD_LOCAL_CHECKED 1, 2\n POP"), r + "LOAD_LOCAL_CHECKED 的操作数 131073 越界"},
      {"checked slot", with("obj", " LOAD_LOCAL_CHECKED 0, 3\n POP"), r + "LOAD_LOCAL_CHECKED 的操作数 3 越界"},
      {"checked slot type", with("int", " LOAD_LOCAL_CHECKED 0, 0\n POP"), r + "LOAD_LOCAL_CHECKED 的操作数 0 越界"},
      {"checked ok", with("obj", " LOAD_LOCAL_CHECKED 0, 0\n POP"), "ok"},
      {"deref slot", with("obj", " LOAD_DEREF 0, 1\n POP"), r + "LOAD_DEREF 的操作数 1 越界"},
      {"make cell", with("int", " MAKE_CELL 0"), r + "MAKE_CELL 的操作数 0 越界"},
      {"store deref", with("obj", " LOAD_NONE\n STORE_DEREF 1"), "BAD_CODE：函数 0 偏移 0003：STORE_DEREF 的操作数 1 越界"},
      {"cells ok", with("obj", " MAKE_CELL 0\n LOAD_NONE\n STORE_DEREF 0\n LOAD_DEREF 0, 0\n POP"), "ok"},
      {"load func ok", with("", " LOAD_FUNC 1\n POP"), "ok"},
      {"load func int", with("", " LOAD_FUNC 2\n POP"), r + "LOAD_FUNC 的操作数 2 越界"},
      {"load func 0", with("", " LOAD_FUNC 0\n POP"), r + "LOAD_FUNC 的操作数 0 越界"},
      {"for_prep ok", with("int,int,int", " FOR_PREP 0"), "ok"},
      {"for_prep i32", with("int,int,i32", " FOR_PREP 0"), r + "FOR_PREP 的操作数 0 越界"},
      {"for_prep short", with("obj,int,int", " FOR_PREP 1"), r + "FOR_PREP 的操作数 1 越界"},
      {"for_iter slot", with("int", " LOAD_NONE\n GET_ITER\n FOR_ITER 0, 0\n POP"),
       "BAD_CODE：函数 0 偏移 0006：FOR_ITER 的操作数 0 越界"},
  });
}

// Types named in the image's tables and in locals are checked against the header as a whole and
// give MALFORMED without a position. An instruction that needs an undeclared capability gives
// BAD_CODE with its function and offset.
TEST(vbc_verify, CapabilitiesAndPorts) {
  // One instruction may need several capabilities: with F64 alone, CONST_F64 passes and F64_TO_F32
  // at offset 9 is refused for want of F32. Port instructions name the port by its place in the
  // import table, but the message shows its id, hence PORT_READ 0 and port 8 in one row. In the
  // last row both int and bool parameters are fed by CONST_I32, as they share the stack kind S32.
  run({
      {"row needs F32", "func max_stack=1\n CONST_F32 1\n POP\n RET\nend\n",
       "BAD_CODE：函数 0 偏移 0000：CONST_F32 需要头部没有声明的能力"},
      {"row needs F32 and F64", "caps F64\nfunc max_stack=1\n CONST_F64 1\n F64_TO_F32\n POP\n RET\nend\n",
       "BAD_CODE：函数 0 偏移 0009：F64_TO_F32 需要头部没有声明的能力"},
      {"global type", "global f32\n" + kInit, "MALFORMED：用到的类型超出头部声明的能力位"},
      {"local type", "func locals=str\n RET\nend\n", "MALFORMED：用到的类型超出头部声明的能力位"},
      {"port param type", "port id=1 kind=call params=obj\n" + kInit, "MALFORMED：用到的类型超出头部声明的能力位"},
      {"native result type", "native n result=f64\n" + kInit, "MALFORMED：用到的类型超出头部声明的能力位"},
      {"types declared", "caps F32 F64 CSTR OBJ\nglobal f32 f64 str obj\n" + kInit, "ok"},
      {"port twice", "port id=3 kind=event\nport id=3 kind=event\n" + kInit, "MALFORMED：端口 3 导入了两次"},
      {"read a write-only port",
       "port id=8 kind=value mode=w type=int\nfunc max_stack=1\n PORT_READ 0\n POP\n RET\nend\n",
       "BAD_CODE：函数 0 偏移 0000：PORT_READ 用在了种类或访问方式不符的端口 8"},
      {"write a read-only port",
       "port id=8 kind=value mode=r type=int\nfunc max_stack=1\n CONST_I32 1\n PORT_WRITE 0\n RET\nend\n",
       "BAD_CODE：函数 0 偏移 0005：PORT_WRITE 用在了种类或访问方式不符的端口 8"},
      {"call a value port",
       "port id=9 kind=value mode=rw type=int\nfunc max_stack=1\n PORT_CALL 0\n RET\nend\n",
       "BAD_CODE：函数 0 偏移 0000：PORT_CALL 用在了种类或访问方式不符的端口 9"},
      {"port value kinds",
       "caps F32\nport id=8 kind=value mode=rw type=f32\nfunc max_stack=1\n PORT_READ 0\n PORT_WRITE 0\n CONST_I32 1\n PORT_WRITE 0\n RET\nend\n",
       "BAD_CODE：函数 0 偏移 000b：PORT_WRITE：需要 F32，栈顶是 S32"},
      {"port call signature",
       "caps CSTR\nport id=2 kind=call type=str params=int,bool\nfunc max_stack=2\n CONST_I32 1\n CONST_I32 0\n PORT_CALL 0\n POP\n RET\nend\n",
       "ok"},
  });
}

TEST(vbc_verify, ExportsAndEvents) {
  // The signature an export may have besides the plain one: obj parameters and an obj result. It
  // needs OBJ in the header, so the same export without `caps OBJ` fails on the type and not on
  // the export.
  const std::string obj_fn = "func params=1 result=obj locals=obj max_stack=1\n LOAD_LOCAL 0\n RET\nend\n";
  // Serves both halves of the table: refused as an export because of its int parameter, accepted
  // as the handler of an event whose payload is one int.
  const std::string int_fn = "func params=1 locals=int\n RET\nend\n";
  const std::string plain_fn = "func\n RET\nend\n";
  // `event P F` binds the port at import index P to function F. The port must be of kind event and
  // bound once, and F must exist and not be 0. The handler's parameters must equal the payload by
  // declared type, so int against bool is refused although both are S32 on the stack, and it may
  // return nothing. The number in "事件表第 N 项" is P: the single entry `event 1 1` is reported as
  // item 1.
  run({
      {"export plain", "export go 1\n" + kInit + plain_fn, "ok"},
      {"export init", "export go 0\n" + kInit, "MALFORMED：导出 go 不合法"},
      {"export missing", "export go 2\n" + kInit + plain_fn, "MALFORMED：导出 go 不合法"},
      {"export int param", "caps OBJ\nexport f 1\n" + kInit + int_fn, "MALFORMED：导出 f 不合法"},
      {"export obj function", "caps OBJ\nexport f 1\n" + kInit + obj_fn, "ok"},
      {"export obj without OBJ", "export f 1\n" + kInit + obj_fn, "MALFORMED：用到的类型超出头部声明的能力位"},
      {"export twice", "export go 1\nexport go 1\n" + kInit + plain_fn, "MALFORMED：导出 go 不合法"},
      {"event ok", "port id=5 kind=event params=int\nevent 0 1\n" + kInit + int_fn, "ok"},
      {"event port missing", "event 0 1\n" + kInit + plain_fn, "MALFORMED：事件表引用了不存在的导入"},
      {"event on value port",
       "port id=5 kind=event\nport id=6 kind=value mode=r type=int\nevent 1 1\n" + kInit + plain_fn,
       "MALFORMED：事件表第 1 项不合法"},
      {"event bound twice", "port id=5 kind=event\nevent 0 1\nevent 0 1\n" + kInit + plain_fn,
       "MALFORMED：事件表第 0 项不合法"},
      {"event handler 0", "port id=5 kind=event\nevent 0 0\n" + kInit, "MALFORMED：事件处理函数不存在"},
      {"event handler missing", "port id=5 kind=event\nevent 0 2\n" + kInit + plain_fn, "MALFORMED：事件处理函数不存在"},
      {"event handler params", "port id=5 kind=event\nevent 0 1\n" + kInit + int_fn,
       "MALFORMED：端口 5 的处理函数签名与事件载荷不符"},
      {"event handler types", "port id=5 kind=event params=bool\nevent 0 1\n" + kInit + int_fn,
       "MALFORMED：端口 5 的处理函数签名与事件载荷不符"},
      {"event handler result", "port id=5 kind=event\nevent 0 1\n" + kInit + "func result=int max_stack=1\n CONST_I32 0\n RET\nend\n",
       "MALFORMED：端口 5 的处理函数签名与事件载荷不符"},
  });
}

// A program that uses every kind of instruction shape the verifier models, all well-typed.
TEST(vbc_verify, WellTypedProgramPasses) {
  // The three constants are stored in reverse, so locals 0, 1 and 2 hold 0, 10 and 1 when FOR_PREP
  // 0 takes them. The iterator stays on the stack under each item, which is why `finished` has to
  // pop it before going on. With the iterator, the receiver and one argument, CALL_METHOD needs
  // exactly the declared max_stack of 3. Both ways out, the normal one and the handler, must reach
  // RET with an empty stack.
  const std::string program = R"(
caps F32 F64 CSTR NATIVE WAIT OBJ STR CONT EXC GEN
port id=1 kind=event params=int
port id=2 kind=value mode=rw type=f64
port id=3 kind=call type=int params=str
global int obj
string "温度"
native log params=str
name append
name len
const int 123456789012345678901234567890
event 0 1
func max_stack=3 locals=int,int,int,obj
  CONST_I32 0
  CONST_I32 10
  CONST_I32 1
  STORE_LOCAL 2
  STORE_LOCAL 1
  STORE_LOCAL 0
  FOR_PREP 0
loop:
  FOR_NEXT 0, done
  STORE_GLOBAL 0
  JUMP loop
done:
  CONST_I32 100
  DELAY
  PORT_READ 1
  CONST_F64 0.5
  MUL_F64
  PORT_WRITE 1
  CONST_STR 0
  DUP
  NATIVE_CALL 0
  PORT_CALL 2
  INT_TO_STR
  STR_LEN
  POP
  LOAD_NONE
  LOAD_CONST_OBJ 0
  BUILD_DICT 1
  STORE_LOCAL 3
  TRY_BEGIN handler
  LOAD_LOCAL 3
  GET_ITER
iter:
  FOR_ITER 3, finished
  STORE_LOCAL 3
  LOAD_LOCAL 3
  LOAD_NONE
  CALL_METHOD 0, 1
  POP
  JUMP iter
finished:
  POP
  TRY_END
  LOAD_NONE
  UNPACK 2
  BUILD_TUPLE 2
  STORE_GLOBAL 1
  RET
handler:
  LOAD_BUILTIN 1
  EXC_MATCH
  UNBOX_TRUTH
  POP
  RET
end
func params=1 locals=int
  RET
end
)";
  EXPECT_EQ(verdict(program), "ok");
}

}  // namespace

namespace {

// Images that never went through read_vbc are not trusted with what the reader guarantees.
TEST(vbc_verify, RefusesHandBuiltFunctionHeaders) {
  // Goes straight to verify_vbc, without the write and read that verdict() does, so that the edit
  // below reaches the verifier and is not caught earlier.
  auto image = assemble(kInit);
  image.functions[0].param_count = 2;  // more parameters than locals
  auto v = vorara::verify_vbc(image);
  // ASSERT, because the error read on the next line exists only if the check failed.
  ASSERT_FALSE(v);
  EXPECT_EQ(v.error().display(), "MALFORMED：函数头不合法");
}

}  // namespace
