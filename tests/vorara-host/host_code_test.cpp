// Board programs and form scripts compiled against a port contract and host information:
// listing fragments and diagnostics, as tables per area.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_program.h"
#include "vorara-parser/ast.h"
#include "vorara-parser/parser.h"
#include "vorara/compiler/assign.h"
#include "vorara/compiler/host_objects.h"
#include "vorara/compiler/pipeline.h"
#include "vorara/compiler/program.h"

namespace {

using namespace vorara;

// mini with typed strings, the string instructions and natives: the string paths of the
// typed profiles, which no built-in profile has.
const CompileProfile& strings_profile() {
  // A function-local static gives one object for the whole run, so the reference returned here can
  // be kept in a Case row or put in a CompilerContext by address without its lifetime ending
  // first.
  static const CompileProfile p{"strs", 0x83 | 0x10 | 0x20 | 0x200, 16, 256, false};
  return p;
}

PortContract contract() {
  auto c = parse_port_contract_json(R"({"vorara_ports": 0, "ports": [
      {"id": 1, "name": "motor.speed", "kind": "state", "type": "f32", "access": "readwrite"},
      {"id": 2, "name": "motor.start", "kind": "command", "params": [{"name": "speed", "type": "int"}, {"name": "ramp", "type": "f32"}]},
      {"id": 3, "name": "alarm", "kind": "event"},
      {"id": 4, "name": "pump.flow", "kind": "state", "type": "int", "access": "write"},
      {"id": 5, "name": "pump.level", "kind": "state", "type": "int"},
      {"id": 6, "name": "pump.ok", "kind": "command", "result": "bool"}, 
      {"id": 7, "name": "tank.count", "kind": "state", "type": "int", "access": "readwrite"}]})");
  EXPECT_TRUE(c) << c.error();
  return std::move(*c);
}

// Both kinds of output share one string so that a row can look for an instruction and a warning
// with the same search. After a refused compile there is no listing, and the text consists of
// diagnostics alone.
struct Listing {
  bool ok = false;
  std::string text;  // the listing, then the diagnostics one a line
};

// Runs the whole pipeline on one source. The file name given here is what expected positions such
// as `t.py:2:5:` begin with, and lines and columns count from 1: in `x = motor` the bad name is at
// 1:5.
Listing compile(std::string_view source, const CompileProfile& profile, const HostInfo* host = nullptr) {
  // The contract is parsed on the first call and then shared by later compiles, so it is const and
  // a row cannot change what the next row sees.
  static const PortContract ports = contract();
  auto r = compile_module(source, "t.py", ports, profile, host);
  Listing out;
  out.ok = r.has_value();
  if (r) out.text = program_listing(*r);
  // A successful module carries warnings and a refused one carries errors, so one loop serves both
  // outcomes. A rendered diagnostic may itself span two lines, with its hint indented on the
  // second.
  for (const auto& d : r ? r->warnings : r.error()) out.text += diagnostic_render(d) + "\n";
  return out;
}

// One row of a table. The row owns neither its profile nor its source: the profile must be an
// object that outlives the table, and a source built at run time must stay alive until run_cases
// returns. `absent` has a default so that rows with nothing to exclude can leave it out.
struct Case {
  const CompileProfile& profile;
  const char* source;
  bool ok;
  std::vector<const char*> present;
  std::vector<const char*> absent = {};
};

// Compiles each row by itself and checks its outcome and its text. EXPECT is used so that a
// failing row does not hide the rows after it. Each fragment is searched for from the start of the
// text, so a list of fragments sets neither their order nor their count. Where two things must be
// adjacent, the fragment spans the line break, as in `; "abcd"\n  0003 NATIVE_CALL`.
void run_cases(const std::vector<Case>& cases, const HostInfo* host = nullptr) {
  for (const Case& c : cases) {
    const Listing l = compile(c.source, c.profile, host);
    // The outcome is compared in both directions, so a row that expects a refusal fails when the
    // source compiles. The message carries the full text because a fragment alone seldom shows
    // what went wrong.
    EXPECT_EQ(l.ok, c.ok) << c.source << "\n" << l.text;
    for (const char* p : c.present) EXPECT_NE(l.text.find(p), std::string::npos) << c.source << " lacks " << p << "\n" << l.text;
    for (const char* a : c.absent) EXPECT_EQ(l.text.find(a), std::string::npos) << c.source << " has " << a << "\n" << l.text;
  }
}

// Constant arguments are computed by the compiler, so those rows expect the result and list the
// instruction as absent: `min(4, 2)` leaves CONST_I32 2 and no MIN_S32, and `int(2.7)` leaves 2. A
// function parameter has a type but no known value, which is how the other rows force the
// instruction itself.
TEST(TypedBuiltins, FoldsAndInstructions) {
  // The operand type picks the instruction: abs gives ABS_INT for int and ABS_F32 for f32. A
  // literal adapts to the typed operand beside it, so `min(a, 2)` with an f32 `a` loads CONST_F32
  // 2. A bool counts as an int here, and `abs(True)` folds to 1.
  run_cases({
      {tiny_profile(), "abs(-3)", true, {"CONST_I32 3"}, {"ABS_INT"}},
      {tiny_profile(), "abs(True)", true, {"CONST_I32 1"}, {"ABS_INT"}},
      {mini_profile(), "from vorara import f32\ndef f(x: f32):\n    abs(x)\n", true, {"LOAD_LOCAL 0", "ABS_F32"}},
      {mini_profile(), "def f(x: int):\n    abs(x)\n", true, {"ABS_INT"}},
      {mini_profile(), "from vorara import f32\ndef f(a: f32):\n    min(a, 2)\n", true, {"CONST_F32 2", "MIN_F32"}},
      {mini_profile(), "def f(a: int):\n    max(a, 2, 7)\n", true, {"MAX_S32", "CONST_I32 7"}},
      {mini_profile(), "min(4, 2)", true, {"CONST_I32 2"}, {"MIN_S32"}},
      {mini_profile(), "def f(a: float):\n    max(a, 1.5)\n", true, {"MAX_F64"}},
      {mini_profile(), "int(2.7)", true, {"CONST_I32 2"}, {"F64_TO_INT"}},
      {mini_profile(), "from vorara import f32\ndef f(x: f32):\n    int(x)\n", true, {"F32_TO_INT"}},
      {mini_profile(), "from vorara import i32\ni32(5)", true, {"CONST_I32 5"}},
      {mini_profile(), "def f(n: int):\n    bool(n)\n", true, {"NOT\n", "NOT\n"}},
      {mini_profile(), "def f(n: float):\n    bool(n)\n", true, {"TRUTH_F64"}},
      {mini_profile(), "def f(n: int):\n    float(n)\n", true, {"INT_TO_F64"}},
      {mini_profile(), "from vorara import f32\ndef f(n: int):\n    f32(n)\n", true, {"INT_TO_F32"}},
      {tiny_profile(), "from vorara import delay\ndelay(5)", true, {"CONST_I32 5", "DELAY"}},
  });
}

// These rows hold the wording as well as the code, so a changed message must be changed here too.
// Two variables of different types are refused by min, unlike a variable and a literal, because
// only the literal can take on the other type without a conversion in the program.
TEST(TypedBuiltins, Refusals) {
  // Support depends on the profile: delay(1) is refused under the max profile, while the tiny
  // profile compiles delay(5) to DELAY and rejects only the float argument.
  run_cases({
      {tiny_profile(), "from vorara import delay\ndelay(0.5)", false, {"error[VP_TYPE_004]: delay() 的参数必须为 int"}},
      {max_profile(), "from vorara import delay\ndelay(1)", false, {"error[VP_PROFILE_001]: 此档位不支持 delay()"}},
      {mini_profile(), "abs(1, 2)", false, {"error[VP_TYPE_006]: abs() 需要一个参数"}},
      {mini_profile(), "int()", false, {"error[VP_TYPE_006]: int() 需要一个参数"}},
      {mini_profile(), "abs(x=1)", false, {"error[VP_UNSUPPORTED_005]: abs() 不支持关键字参数"}},
      {mini_profile(), "min(3)", false, {"error[VP_UNSUPPORTED_005]: v0 的 min() 需要至少两个参数（不支持可迭代对象）"}},
      {mini_profile(), "from vorara import f32\ndef f(a: int, b: f32):\n    min(a, b)\n", false,
       {"error[VP_TYPE_005]: min() 的参数类型不同：int 与 f32"}},
      {mini_profile(), "range(10)", false, {"error[VP_UNSUPPORTED_002]: range() 只能用在 for 循环里"}},
      {mini_profile(), "from vorara import const\nconst(1)", false, {"error[VP_CONST_002]: const() 只能用在模块级赋值 `NAME = const(...)`"}},
      {mini_profile(), "from vorara import event\nevent(1)", false, {"error[VP_UNSUPPORTED_004]: event 只能作为装饰器 @event(\"端口名\")"}},
      {strings_profile(), "len(1)", false, {"error[VP_TYPE_004]: int 没有 len()", "提示：现在 len() 只用于字符串"}},
      {strings_profile(), "abs(\"a\")", false, {"error[VP_TYPE_004]: 字符串目前只能赋值、传参"}},
  });
}

// Folding covers str() of constants, concatenation, comparison, truth and len(), but int("12") and
// float("1.5") keep their conversion for run time even though the argument is a literal. len()
// counts characters, not bytes: `len("日本")` is 2, though the text takes six bytes in UTF-8.
TEST(TypedStrings, FoldsAndInstructions) {
  // print() becomes one string argument for a native, its values joined by a space, so `print(1,
  // True)` folds to "1 True" with no STR_CONCAT. The names msg, show_message and 显示消息 resolve to
  // one native, hence a single index 0 and no NATIVE_CALL 1. An f32 has no direct conversion to
  // text and goes through f64 first. In the refused f-string both fields are reported in one
  // compile, each at its opening brace, columns 7 and 14.
  run_cases({
      {strings_profile(), "len(\"abc\")", true, {"CONST_I32 3"}, {"STR_LEN"}},
      {strings_profile(), "len(\"日本\")", true, {"CONST_I32 2"}},
      {strings_profile(), "bool(\"\")", true, {"CONST_I32 0"}, {"STR_TRUTH"}},
      {strings_profile(), "int(\"12\")", true, {"CONST_STR 0", "STR_TO_INT"}},
      {strings_profile(), "float(\"1.5\")", true, {"STR_TO_F64"}},
      {strings_profile(), "def f(s: str):\n    len(s)\n    bool(s)\n", true, {"STR_LEN", "STR_TRUTH"}},
      // A string as a condition: a literal is decided at compile time, a variable tested by STR_TRUTH.
      {strings_profile(), "def f(s: str):\n    if s and not \"\":\n        msg(s)\n    while \"\":\n        msg(s)\n", true,
       {"LOAD_LOCAL 0", "STR_TRUTH", "JUMP_IF_FALSE", "NATIVE_CALL 0  ; msg", "RET"}, {"CONST_STR"}},
      {strings_profile(), "msg(str(1.5))", true, {"CONST_STR 0  ; \"1.5\"", "NATIVE_CALL 0  ; msg"}},
      {strings_profile(), "msg(str(True) + str(-7))", true, {"; \"True-7\""}, {"STR_CONCAT", "BOOL_TO_STR"}},
      {strings_profile(), "from vorara import f32\ndef f(x: f32):\n    msg(str(x))\n", true, {"F32_TO_F64", "F64_TO_STR"}},
      {strings_profile(), "def f(n: int, b: bool):\n    msg(str(n))\n    msg(str(b))\n", true, {"INT_TO_STR", "BOOL_TO_STR"}},
      {strings_profile(), "print()", true, {"CONST_STR 0  ; \"\"", "NATIVE_CALL 0  ; print"}},
      {strings_profile(), "print(1, True)", true, {"; \"1 True\"", "NATIVE_CALL 0  ; print"}, {"STR_CONCAT"}},
      {strings_profile(), "def f(n: int):\n    print(n, 2)\n", true, {"INT_TO_STR", "STR_CONCAT", "\"2\""}},
      {strings_profile(), "show_message(\"hi\")\n显示消息(\"好\")", true, {"NATIVE_CALL 0  ; msg"}, {"NATIVE_CALL 1"}},
      {strings_profile(), "msg(text=\"hi\")", false, {"error[VP_UNSUPPORTED_005]: msg() 不支持关键字参数"}},
      {strings_profile(), "msg(\"ab\" + \"cd\")", true, {"; \"abcd\"\n  0003 NATIVE_CALL"}, {"STR_CONCAT"}},
      {strings_profile(), "def f(s: str):\n    msg(s + \"x\")\n", true, {"LOAD_LOCAL 0", "CONST_STR 0  ; \"x\"", "STR_CONCAT"}},
      {strings_profile(), "def f(n: int):\n    msg(f\"n={n}\")\n", true, {"; \"n=\"", "INT_TO_STR", "STR_CONCAT"}},
      {strings_profile(), "msg(f\"\")", true, {"CONST_STR 0  ; \"\""}},
      {strings_profile(), "msg(f\"{1:.2f}{2!r}\")", false,
       {"t.py:1:7: error[VP_UNSUPPORTED_002]: f-string 里的格式说明（:.2f 等）、!r、{x=} 还不支持", "t.py:1:14: error", "提示：现在只能写 {表达式}"}},
      {strings_profile(), "def f(s: str):\n    msg(s - s)\n", false, {"error[VP_UNSUPPORTED_002]: str - str：字符串的 - 运算还不支持"}},
      {strings_profile(), "def f(s: str, n: int):\n    msg(s + n)\n", false,
       {"error[VP_TYPE_004]: str + int：字符串只能和字符串相加", "提示：把数转成字符串：str(x)，或者写 f\"…{x}…\""}},
      // Comparisons of typed strings: folded for constants, STR_* otherwise; mixed and chained refused.
      {strings_profile(), "def f(s: str):\n    print(s == \"a\", s >= s, \"ab\" < \"b\", \"b\" <= \"ab\")\n", true,
       {"STR_EQ", "STR_GE", "; \"True\"", "; \"False\""}},
      {strings_profile(), "def f(s: str, n: int):\n    print(s == n)\n", false,
       {"error[VP_TYPE_004]: str 和 int 不能比较", "提示：先转换成同一种类型：str(x) 或 int(s)"}},
      {strings_profile(), "def f(s: str):\n    print(s < s < s)\n", false,
       {"error[VP_UNSUPPORTED_002]: 字符串的链式比较还不支持", "提示：拆开写：a < b and b < c"}},
      {strings_profile(), "msg(1)", false, {"error[VP_TYPE_002]: msg() 的参数 text需要 str，实际是 int"}},
      {strings_profile(), "msg()", false, {"error[VP_TYPE_006]: msg() 缺少参数 text"}},
      {strings_profile(), "print(motor.start(1, 2))", false, {"error[VP_TYPE_009]"}},
  });
}

// A port instruction holds an index into the ports this program uses, given out as the compiler
// meets them. In `motor.start(100, motor.speed)` the command is resolved before its arguments, so
// it takes index 0 and the port read inside takes 1, although their ids are 2 and 1.
TEST(PortsInCode, ReadsCallsAndTheirIndexes) {
  // Keyword arguments are evaluated in the order written but passed in the order declared. For
  // `ramp=..., speed=1` the values go to locals 0 and 1 as they are computed, then local 1 (speed)
  // is loaded before local 0 (ramp). Under the max profile a port value is boxed before it reaches
  // print.
  run_cases({
      {mini_profile(), "motor.start(100, motor.speed)", true,
       {"CONST_I32 100", "PORT_READ 1  ; port id 1", "PORT_CALL 0  ; port id 2"}},
      {mini_profile(), "motor.start(ramp=motor.speed, speed=1)", true,
       {"PORT_READ 1", "STORE_LOCAL 0", "STORE_LOCAL 1", "LOAD_LOCAL 1", "LOAD_LOCAL 0", "PORT_CALL 0"}},
      {mini_profile(), "motor.start(1, 2.5)", true, {"CONST_F32 2.5"}},
      {tiny_profile(), "def f() -> bool:\n    return pump.ok()\n", true, {"PORT_CALL 0  ; port id 6"}},
      {max_profile(), "motor.start(1, 2)", true, {"PORT_CALL 0"}},
      {max_profile(), "print(motor.speed)", true, {"PORT_READ 0", "BOX_F32"}},
  });
}

// A write and a read of the same port share one index: motor.speed is 0 in both PORT_WRITE and
// PORT_READ, and motor.start, met later, is 1.
TEST(PortsInCode, Writes) {
  // An int literal is accepted by an f32 port and emitted as CONST_F32, but a bool is not
  // converted. The type error points at the value, column 15 in `motor.speed = True`, not at the
  // port. The bare prefix `pump` cannot be assigned either, since it stands for the ports below
  // it.
  run_cases({
      {mini_profile(), "motor.speed = 1.5\nmotor.start(100, motor.speed)", true,
       {"CONST_F32 1.5", "PORT_WRITE 0", "PORT_READ 0", "PORT_CALL 1"}},
      {mini_profile(), "pump.flow = 3", true, {"PORT_WRITE 0  ; port id 4"}},
      {mini_profile(), "pump.level = 3", false, {"error[VP_PORT_003]: 端口 pump.level 不可写"}},
      {mini_profile(), "motor.speed = True", false,
       {"t.py:1:15: error[VP_TYPE_002]: 不能把 bool 写入 f32 类型的端口 motor.speed", "期望 f32，实际 bool"}},
      {mini_profile(), "motor.start = 1", false, {"error[VP_PORT_002]: motor.start 是命令，要调用：motor.start(...)"}},
      {mini_profile(), "pump = 1", false, {"VP_PORT_004"}},
      {mini_profile(), "x = motor", false, {"t.py:1:5: error[VP_PORT_002]: 端口 motor 不能单独作为值使用"}},
      {max_profile(), "motor.speed = 2", true, {"CONST_F32 2", "PORT_WRITE 0"}},
  });
}

// `port op= value`: the port read, the typed operator, the store back; each refusal of a port
// read or write applies, and the result must fit the port's type.
TEST(PortsInCode, AugmentedAssignment) {
  // The access checks follow the two halves of the operation: pump.flow fails at the read, while
  // pump.level passes the read and fails at the write. For `tank.count += 0.5` both accesses are
  // allowed, but int plus float gives float, which the int port does not take. The max profile
  // uses the port instructions as well, not GETATTR and SETATTR.
  run_cases({
      {mini_profile(), "motor.speed += 1.5", true, {"PORT_READ 0  ; port id 1", "CONST_F32 1.5", "PORT_WRITE 0  ; port id 1"}},
      {tiny_profile(), "tank.count += 2", true, {"PORT_READ 0  ; port id 7", "CONST_I32 2", "PORT_WRITE 0  ; port id 7"}},
      {max_profile(), "tank.count *= 3", true, {"PORT_READ 0", "PORT_WRITE 0"}, {"SETATTR", "GETATTR"}},
      {mini_profile(), "tank.count += 0.5", false, {"error[VP_TYPE_002]: 端口 tank.count需要 int，实际是 float"}, {"PORT_WRITE"}},
      {mini_profile(), "pump.flow += 1", false, {"error[VP_PORT_003]: 端口 pump.flow 不可读"}},
      {mini_profile(), "pump.level += 1", false, {"error[VP_PORT_003]: 端口 pump.level 不可写"}},
      {mini_profile(), "motor.start += 1", false, {"error[VP_PORT_002]: motor.start 是命令，要调用：motor.start(...)"}},
      {mini_profile(), "motor.x += 1", false, {"error[VP_PORT_001]: 契约中没有端口 motor.x"}},
      {mini_profile(), "x = [1]\nx[0] += 1", false, {"VP_"}},
      {mini_profile(), "def f(a: int):\n    a[0] += 1\n", false, {"error[VP_UNSUPPORTED_006]: 增量赋值的目标只能是变量或端口"}},
      {mini_profile(), "(motor.speed, tank.count) += 1", false, {"VP_"}},
  });
}

// Argument binding is checked against the command's declared parameters: too few, too many, an
// unknown name and a name given twice each have their own message. Conversion is one-way, as 2 is
// accepted for the f32 ramp but 1.5 is refused for the int speed.
TEST(PortsInCode, Refusals) {
  // A local name hides a port prefix: with a parameter called pump, `pump.level` is reported as an
  // attribute of a number and the contract is not consulted. Hints repeat the contract entry in
  // the form `state pump.flow: int (write)`, so they depend on the access modes set in contract().
  run_cases({
      {mini_profile(), "motor", false, {"error[VP_PORT_002]: 端口 motor 不能单独作为值使用"}},
      {mini_profile(), "pump.flow", false, {"error[VP_PORT_003]: 端口 pump.flow 不可读", "提示：state pump.flow: int (write)"}},
      {mini_profile(), "alarm.x", false, {"error[VP_PORT_001]: 契约中没有端口 alarm.x"}},
      {mini_profile(), "motor.start", false, {"error[VP_PORT_002]: motor.start 是命令，要调用：motor.start(...)"}},
      {mini_profile(), "def f(pump: int):\n    pump.level\n", false, {"error[VP_UNSUPPORTED_002]: pump 是数值，没有属性"}},
      {mini_profile(), "def f(x: int):\n    x.f()\n", false, {"error[VP_UNSUPPORTED_002]: x 是数值，没有方法"}},
      // A const() constant is a value like a variable: calling it names it.
      {tiny_profile(), "from vorara import const\nLIMIT = const(5)\nLIMIT()\n", false,
       {"t.py:3:1: error[VP_TYPE_004]: LIMIT 是数值，不能调用"}},
      {mini_profile(), "motor.speed()", false, {"error[VP_PORT_002]: motor.speed 是 state，不能调用", "提示：state motor.speed: f32 (readwrite)"}},
      {mini_profile(), "motor.stop()", false, {"error[VP_PORT_001]: 契约中没有端口 motor.stop"}},
      {mini_profile(), "motor.start(1)", false, {"error[VP_TYPE_006]: 命令 motor.start 缺少参数 ramp"}},
      {mini_profile(), "motor.start(1, 2, 3)", false, {"error[VP_TYPE_006]: 命令 motor.start 最多 2 个参数，给了 3"}},
      {mini_profile(), "motor.start(1, 2, rpm=3)", false, {"error[VP_TYPE_006]: 命令 motor.start 没有参数 rpm", "提示：参数：speed, ramp"}},
      {mini_profile(), "motor.start(1, speed=3)", false, {"error[VP_TYPE_006]: 参数 speed 给了两次"}},
      {mini_profile(), "motor.start(1.5, 2)", false, {"error[VP_TYPE_002]: 命令 motor.start 的参数 speed需要 int，实际是 float"}},
      {mini_profile(), "(1).x", false, {"error[VP_UNSUPPORTED_002]: v0 只支持端口属性 `名字.属性`"}},
  });
}

// Builds the host for a form of class Main named form1 with three controls. `app` is added
// afterwards as a host global that is not a control, which lets tests tell attribute access on a
// host object from a control's property. Each test gets its own copy.
HostInfo form_host() {
  HostInfo h = build_host_info("Main", "form1", {{"label1", "Label"}, {"serial1", "SerialPort"}, {"button1", "Button"}});
  h.known_globals.insert("app");
  return h;
}

// A known property of a control is not an attribute load. It becomes a "get" call whose arguments
// are the form name, the control name and the property name, as three constant strings. The
// spellings `label1.text`, `self.label1.文本` and the plain English name all end at the property
// "text".
TEST(HostObjects, ControlPropertiesInFormScripts) {
  // The table receives only a pointer, so the host must be a local that lives through run_cases,
  // not a temporary.
  const HostInfo host = form_host();
  run_cases({
      {max_profile(), "def f():\n    print(label1.text)\n", true,
       {"text \"form1\"\n", "text \"label1\"", "text \"text\"", "NATIVE_CALL 0  ; get"}},
      {max_profile(), "def f():\n    print(self.label1.文本)\n", true, {"text \"text\"", "NATIVE_CALL 0  ; get"}},
      {max_profile(), "def f():\n    print(self.label1, form1.button1)\n", true,
       {"LOAD_HOSTOBJ", "GETATTR", "; label1", "; button1"}, {"NATIVE_CALL"}},
      {max_profile(), "def f():\n    print(self)\n", true, {"LOAD_GLOBAL 0"}},
      {max_profile(), "def f():\n    print(app)\n", true, {"LOAD_HOSTOBJ 2  ; app"}},
      // Unknown attributes of host types stay dynamic; a Label's do not.
      {max_profile(), "def f():\n    print(serial1.speedy)\n", true, {"GETATTR", "; speedy"}, {"NATIVE_CALL"}},
      {max_profile(), "def f():\n    print(serial1.baud)\n", true, {"text \"baud\"", "NATIVE_CALL 0  ; get"}},
      {max_profile(), "def f():\n    print(serial1.send)\n", true, {"GETATTR", "; send"}},
      {max_profile(), "def f():\n    label1.txet\n", false, {"t.py:2:5: error[VP_NAME_001]: Label label1 没有属性 txet", "提示：是不是 text？"}},
      {max_profile(), "def f():\n    label1.zzzzzzzz\n", false, {"提示：Label 的属性：align、anchors、"}},
      // Module-level code is not form scope: the member is an ordinary undefined name there.
      {max_profile(), "print(label1.text)\n", false, {"VP_NAME_001"}, {"NATIVE_CALL"}},
      // A comprehension variable named like a control is that variable, not the control.
      {max_profile(), "def f(items):\n    return [label1.text for label1 in items], [label1 for label1 in items]\n", true,
       {"GETATTR", "; text"}, {"NATIVE_CALL", "LOAD_HOSTOBJ"}},
      // Form classes are bound when the runtime loads the forms: no undefined-name warning for
      // them in a function, while another unknown name still gets one.
      {max_profile(), "def f():\n    return Main, Application, Other\n", true,
       {"warning[VP_NAME_001]: 名字 Other 没有定义"}, {"名字 Main 没有定义", "名字 Application 没有定义"}},
  }, &host);
}

// A store is a "set" call that takes the new value first and then the same three names as "get",
// which is why "hi" heads the expected constants. Under the max profile the value is boxed and its
// type is left open, so `label1.text = 5` compiles, but a read-only property or a control used as
// the target is refused at compile time.
TEST(HostObjects, StoresInFormScripts) {
  const HostInfo host = form_host();
  run_cases({
      {max_profile(), "def f():\n    label1.text = \"hi\"\n", true,
       {"text \"hi\"\n", "text \"form1\"\n", "text \"label1\"\n", "text \"text\"\n", "NATIVE_CALL 0  ; set"}},
      {max_profile(), "def f():\n    label1.text = 5\n    serial1.speedy = 1\n", true, {"BOX_INT", "SETATTR", "; speedy"}},
      {max_profile(), "def f():\n    serial1.connected = True\n", false, {"t.py:2:5: error[VP_TYPE_002]: 属性 serial1.connected 是只读的"}},
      {max_profile(), "def f():\n    self.label1 = 3\n", false,
       {"error[VP_TYPE_004]: 控件 label1 不能当作值使用", "提示：读写它的属性，例如 label1.text"}},
      {max_profile(), "def f():\n    label1.text = \"hi\"\n    label1.txet = \"a\"\n", false,
       {"t.py:3:5: error[VP_NAME_001]: Label label1 没有属性 txet", "提示：是不是 text？"}},
  }, &host);
}

// `obj.attr op= value` in form code: a control's property is read through "get" and written
// back through "set"; an attribute of the form itself, of a host global (an equipment
// object) or of a host type's unknown member is the object's, GETATTR and SETATTR of one object.
TEST(HostObjects, AugmentedAssignmentInFormScripts) {
  // The two paths are told apart by their operator as well as their access: the control's property
  // expects BINARY 0 between "get" and "set", while the object attribute expects BINARY 128 for +=
  // and 129 for -=. The read is met first, so "get" is native 0 and "set" is native 1.
  // `serial1.connected` can be read, and it is the write back that is refused.
  const HostInfo host = form_host();
  run_cases({
      {max_profile(), "def f():\n    label1.text += \"!\"\n", true,
       {"NATIVE_CALL 0  ; get", "BINARY 0", "NATIVE_CALL 1  ; set"}, {"SETATTR", "VP_UNSUPPORTED"}},
      {max_profile(), "class Main(Form):\n    n = 0\n\n    def b(self):\n        self.n += 1\n        self.label1.text += \"!\"\n",
       true, {"; n\n", "BINARY 128", "SETATTR", "; get", "; set"}},
      {max_profile(), "def f():\n    app.pressure += 0.01\n", true,
       {"LOAD_HOSTOBJ", "GETATTR", "; pressure", "BINARY 128", "SETATTR"}, {"NATIVE_CALL"}},
      {max_profile(), "def f():\n    serial1.speedy -= 1\n", true, {"GETATTR", "; speedy", "BINARY 129", "SETATTR"}},
      {max_profile(), "def f():\n    serial1.connected += 1\n", false, {"error[VP_TYPE_002]: 属性 serial1.connected 是只读的"}},
      {max_profile(), "def f():\n    label1.txet += \"a\"\n", false,
       {"t.py:2:5: error[VP_NAME_001]: Label label1 没有属性 txet", "提示：是不是 text？"}},
      // A form attribute the methods assign (here only by +=) is the form object's.
      {max_profile(), "class Main(Form):\n    def b(self):\n        self.m += 1\n", true, {"GETATTR 1  ; m", "SETATTR 1  ; m"}},
  }, &host);
}

// The typed natives of a form method in a typed profile with natives and strings.
TEST(HostObjects, TypedPropertyNatives) {
  // The context below is filled in by hand to examine the lowered result directly, with no listing
  // in between. It keeps the address of this host, so the host is declared first and is destroyed
  // after it.
  const HostInfo host = form_host();
  CompilerContext ctx;
  ctx.host = &host;
  ctx.profile = &strings_profile();
  // These builder fields put the code inside a method of class Main. Without them `label1` would
  // not be in form scope and would not resolve to a control.
  ctx.builder.module_level = false;
  ctx.builder.class_prefix = "Main";
  ctx.builder.form_method = true;
  auto parsed = vorara_parser::parse_module("label1.text\nlabel1.word_wrap\nlabel1.margin\n");
  // ASSERT stops the test here because the lambdas below index the statements and dereference
  // their nodes. They return references into `parsed`, which must therefore stay alive and
  // unchanged.
  ASSERT_TRUE(parsed.errors.empty());
  auto attribute = [&](size_t i) -> const vorara_parser::AstExpr& { return *parsed.statements[i].as<vorara_parser::stmt::Expr>()->value; };
  auto object = [&](size_t i) -> const vorara_parser::AstExpr& { return *attribute(i).as<vorara_parser::expr::Attribute>()->value; };

  // The property is resolved first and then turned into a load or a store from the returned ref.
  // The last argument is false ahead of a load and true ahead of a store.
  const ControlPropLookup text = resolve_control_property(ctx, object(0), "text", attribute(0).span, false);
  ASSERT_EQ(text.outcome, ControlPropLookup::Outcome::Found);
  const auto load = host_property_load(ctx, text.ref, attribute(0).span);
  ASSERT_TRUE(load);
  EXPECT_EQ(load->type, StaticType::Str);
  // Natives are entered in the context when first used, so exactly one exists after this load. Its
  // name carries the property's type, "get_str", and its three string parameters match the
  // constants form1, label1 and text checked below.
  ASSERT_EQ(ctx.natives.size(), 1u);
  EXPECT_EQ(ctx.natives[0].name, "get_str");
  EXPECT_EQ(ctx.natives[0].params, std::vector<StaticType>(3, StaticType::Str));
  EXPECT_EQ(ctx.natives[0].result, StaticType::Str);
  ASSERT_EQ(load->as<lowered::Call>()->args.size(), 3u);
  EXPECT_EQ(ctx.const_strings.entries(), (std::vector<std::string>{"form1", "label1", "text"}));

  // This uses the same context, so the natives table already holds "get_str". The setter is looked
  // up through store->index for that reason.
  const ControlPropLookup wrap = resolve_control_property(ctx, object(1), "word_wrap", attribute(1).span, true);
  ASSERT_EQ(wrap.outcome, ControlPropLookup::Outcome::Found);
  const auto store = host_property_store(ctx, wrap.ref, attribute(1).span);
  ASSERT_TRUE(store);
  EXPECT_EQ(store->kind, StoreTarget::Kind::HostProperty);
  EXPECT_FALSE(store->object_constants);
  EXPECT_EQ(ctx.natives[store->index].name, "set_bool");
  // The value comes first and the three names after it, the same order that the "set" rows under
  // the max profile expect.
  EXPECT_EQ(ctx.natives[store->index].params,
            (std::vector<StaticType>{StaticType::Bool, StaticType::Str, StaticType::Str, StaticType::Str}));

  // A property without a static type is refused in the typed profiles.
  const ControlPropLookup margin = resolve_control_property(ctx, object(2), "margin", attribute(2).span, false);
  // A failed lookup reports through the context, and the caller must check the outcome before it
  // uses the ref. A count of one also shows that the two earlier lookups added no diagnostic.
  EXPECT_EQ(margin.outcome, ControlPropLookup::Outcome::Failed);
  ASSERT_EQ(ctx.diagnostics.size(), 1u);
  EXPECT_EQ(ctx.diagnostics[0].message, "属性 label1.margin 的类型是 Spacing，VoraRa Dez 还不支持");
}

// A typed property with += in a typed profile: "get_T" then "set_T"; the result must fit the
// property's own type (conversions allowed, as for a plain store).
TEST(HostObjects, TypedPropertyAugmentedAssignment) {
  const HostInfo host = form_host();
  CompilerContext ctx;
  ctx.host = &host;
  ctx.profile = &strings_profile();
  ctx.builder.module_level = false;
  ctx.builder.class_prefix = "Main";
  ctx.builder.form_method = true;
  auto parsed = vorara_parser::parse_module("label1.font_size += 2\nlabel1.word_wrap += 1\n");
  ASSERT_TRUE(parsed.errors.empty());
  // Returns a pointer into the parsed module, valid while `parsed` lives. Both statements in the
  // source are augmented assignments, so the cast fits either index.
  auto aug = [&](size_t i) { return parsed.statements[i].as<vorara_parser::stmt::AugAssign>(); };
  std::vector<LoweredStmt> out;
  compile_aug_assign(ctx, *aug(0)->target, static_cast<uint8_t>(aug(0)->op), *aug(0)->value, parsed.statements[0].span, out);
  // The whole `op=` becomes a single assignment statement, with the read inside its value. If none
  // was produced, the first diagnostic is printed as the reason.
  ASSERT_EQ(out.size(), 1u) << (ctx.diagnostics.empty() ? "" : ctx.diagnostics[0].message);
  const auto* assign = out[0].as<lowered::Assign>();
  ASSERT_TRUE(assign);
  EXPECT_EQ(assign->target.kind, StoreTarget::Kind::HostProperty);
  // With two natives in all and "get_float" at 0, the setter is at 1: the read is lowered before
  // the write. The int 2 causes no trouble, as float plus int stays float and fits font_size.
  EXPECT_EQ(ctx.natives[assign->target.index].name, "set_float");
  ASSERT_EQ(ctx.natives.size(), 2u);
  EXPECT_EQ(ctx.natives[0].name, "get_float");

  // The first statement's output has to be removed, or the check for an empty result would see it.
  // Here bool plus int gives int, which a bool property does not accept, so no statement is added
  // and one diagnostic is left.
  out.clear();
  compile_aug_assign(ctx, *aug(1)->target, static_cast<uint8_t>(aug(1)->op), *aug(1)->value, parsed.statements[1].span, out);
  EXPECT_TRUE(out.empty());
  ASSERT_EQ(ctx.diagnostics.size(), 1u);
  EXPECT_STREQ(ctx.diagnostics[0].code, "VP_TYPE_002");
  EXPECT_EQ(ctx.diagnostics[0].message, "属性 label1.word_wrap需要 bool，实际是 int");
}

// A name matches as the form class itself, as Application, or as the capitalised form of a known
// lower-case name: main_form gives MainForm and setup_form gives SetupForm. The comparison is
// exact in case, so Mainform and mainForm are refused, and the ending Form is not enough by
// itself.
TEST(HostObjects, FormClassNames) {
  HostInfo h;
  h.form_class_name = "Main";
  h.form_name = "main_form";
  h.known_globals.insert("setup_form");
  for (const char* yes : {"Main", "Application", "MainForm", "SetupForm"}) EXPECT_TRUE(is_form_class_name(yes, h)) << yes;
  for (const char* no : {"Mainform", "mainForm", "OtherForm", "Form"}) EXPECT_FALSE(is_form_class_name(no, h)) << no;
}

// Under the tiny profile `pub` is a reserved name whose value must be a literal dictionary of
// strings, declared once at module level. It cannot serve as a function name, an import alias or a
// value. The max profile does not reserve it, and there it is an ordinary undefined name.
TEST(PubTable, CollectionAndResolution) {
  // A published function needs "call", a declared return type and at most four parameters without
  // defaults, so five parameters or `a: int = 1` is refused. Errors about an entry point at its
  // key: in the duplicate row that is the second "a", column 18.
  run_cases({
      {tiny_profile(), "pub = {}", true, {}},
      {tiny_profile(), "def f(x: int) -> int:\n    return x\npub = {\"f\": \"call\"}\n", true, {}},
      {tiny_profile(), "def f(x: int):\n    pass\npub = {\"f\": \"call\"}\n", false,
       {"error[VP_PUB_003]: public functions need call permission, explicit signature and at most 4 plain parameters"}},
      {tiny_profile(), "def f(a: int, b: int, c: int, d: int, e: int) -> int:\n    return a\npub = {\"f\": \"call\"}\n", false,
       {"VP_PUB_003"}},
      {tiny_profile(), "def f(a: int = 1) -> int:\n    return a\npub = {\"f\": \"call\"}\n", false, {"VP_PUB_003"}},
      {tiny_profile(), "def f() -> int:\n    return 1\npub = {\"f\": \"r\"}\n", false, {"VP_PUB_003"}},
      {tiny_profile(), "def speed() -> int:\n    return 1\npub = {\"spede\": \"call\"}\n", false,
       {"t.py:3:8: error[VP_PUB_002]: unknown public name spede", "    提示：did you mean speed?"}},
      {tiny_profile(), "pub = {\"a\": \"Rw\", \"b\": \"CALL\"}", false, {"VP_PUB_003]: permission must be r, rw or call"}},
      {tiny_profile(), "pub = {\"pub\": \"r\"}", false, {"VP_PUB_002]: invalid or overlong public name"}},
      {tiny_profile(), "pub = {\"a\": \"r\", \"a\": \"rw\"}", false, {"t.py:1:18: error[VP_PUB_001]: duplicate pub name"}},
      {tiny_profile(), "pub = {}\npub = {}", false, {"t.py:2:1: error[VP_PUB_001]: pub may only be declared once"}},
      {tiny_profile(), "pub = [1]", false, {"VP_PUB_001]: pub must be a literal dictionary"}},
      {tiny_profile(), "pub = {\"a\": 1}", false, {"VP_PUB_001]: pub keys and permissions must be string literals"}},
      {tiny_profile(), "def f():\n    print(pub)\n", false, {"t.py:2:11: error[VP_PUB_001]: pub is reserved for a module-level point table"}},
      {tiny_profile(), "def pub():\n    pass\n", false, {"pub is reserved"}},
      {tiny_profile(), "from vorara import delay as pub\n", false, {"pub is reserved"}},
      {max_profile(), "print(pub)", false, {"名字 pub 没有定义"}, {"reserved"}},
  });
  // Variables take read or read-write permission and must be set before the module first calls or
  // waits. In the last row x is assigned ahead of delay(1) and y after it, so the error is at the
  // key "y", column 19, and the absent "5:8:" shows that x draws none.
  run_cases({
      {tiny_profile(), "speed = 0\ncount = 1\npub = {\"speed\": \"rw\", \"count\": \"只读\"}\n", true, {}},
      {tiny_profile(), "speed = 0\npub = {\"spede\": \"r\"}\n", false,
       {"t.py:2:8: error[VP_PUB_002]: unknown public name spede", "    提示：did you mean speed?"}},
      {tiny_profile(), "speed = 0\npub = {\"speed\": \"call\"}\n", false, {"VP_PUB_003]: variables require r or rw permission"}},
      {tiny_profile(), "from vorara import delay\nx = 1\ndelay(1)\ny = 2\npub = {\"x\": \"rw\", \"y\": \"r\"}\n", false,
       {"t.py:5:19: error[VP_NAME_005]: 公开变量必须在模块首次调用或等待点前确定初始化"}, {"5:8:"}},
  });
  // Makes 17 entries, p0 to p16, one above the limit of 16. The string must outlive the run_cases
  // call because the row keeps only its c_str() pointer. The limit is reported at 1:1, the start
  // of the statement, and not at the entry that exceeds it.
  std::string many = "pub = {";
  for (int i = 0; i < 17; ++i) many += "\"p" + std::to_string(i) + "\": \"r\", ";
  many += "}";
  run_cases({{tiny_profile(), many.c_str(), false, {"t.py:1:1: error[VP_PROFILE_002]: public symbol limit is 16"}}});
}

// Checks that the command line reaches the same compiler inputs as the tables above. The exit
// codes differ by cause: 0 for success, 1 for errors in the source, and 2 for a bad option or
// contract.
TEST(Vorarac, PortAndHostOptions) {
  // The fixture paths are relative, so the program has to run where `tests/fixtures` can be found.
  const auto dump = tolva_test::run_program(
      "vorarac", {"--profile", "mini", "--ports", "tests/fixtures/vorara/ports/motor.json", "--dump", "-c", "motor.start(1, motor.speed)"});
  EXPECT_EQ(dump.exit_code, 0) << dump.err;
  EXPECT_NE(dump.out.find("PORT_CALL 0"), std::string::npos) << dump.out;
  const auto bad = tolva_test::run_program("vorarac", {"--ports", "tests/fixtures/vorara/ports/bad-id.json", "-c", ""});
  EXPECT_EQ(bad.exit_code, 2);
  EXPECT_EQ(bad.err, "vorarac: tests/fixtures/vorara/ports/bad-id.json：ports[2]：id 0 不在 1–65535\n");
  // These options describe the same class, form and label as form_host(), and the same misspelled
  // property must give the same message and hint, now on the error stream.
  const auto form = tolva_test::run_program(
      "vorarac", {"--form", "Main:form1", "--controls", "label1:Label", "-c", "def f():\n    label1.txet\n"});
  EXPECT_EQ(form.exit_code, 1);
  EXPECT_NE(form.err.find("error[VP_NAME_001]: Label label1 没有属性 txet\n    提示：是不是 text？"), std::string::npos) << form.err;
  // A control is given as name and type joined by a colon, so a bare `label1` is rejected as an
  // option before the source matters.
  EXPECT_EQ(tolva_test::run_program("vorarac", {"--controls", "label1", "-c", ""}).exit_code, 2);
  const auto names = tolva_test::run_program("vorarac", {"--host-names", "app,db", "--dump", "-c", "def f():\n    print(db)\n"});
  // Two host names are given and `db` is the second, hence index 1.
  EXPECT_NE(names.out.find("LOAD_HOSTOBJ 1  ; db"), std::string::npos) << names.out << names.err;
}

}  // namespace
