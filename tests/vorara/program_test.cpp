// The program pass: module functions and their event bindings, decorators, parameters and
// defaults, imports and annotations, the profile limits and the two gates.
#include <gtest/gtest.h>

#include "port_fixture.h"
#include "vorara/compiler/pipeline.h"
#include "vorara/verify.h"

namespace {

using namespace vorara;

// Small Python sources go through compile, or straight into compile_program, compile_module or
// check_profile_frames, and what comes back is compared as exact text, codes and positions. The
// ports built here are the shared contract behind compile: kind 1 is an event, 2 a state and 3 a
// command, as the refusals expected further down spell out. messages flattens a result into "code
// text" strings, so a test can compare a whole list at once. Tests that need another contract or a
// hand-built context make their own.
PortContract plc_contract() {
  PortContract c;
  auto add = [&](std::string name, uint16_t id, uint8_t kind, uint8_t access, StaticType value,
                 std::vector<StaticType> payload) { add_test_port(c, std::move(name), id, kind, access, value, std::move(payload)); };
  add("plc.scan", 1, 1, 0, StaticType::None, {});
  add("plc.start", 2, 1, 0, StaticType::None, {});
  add("speed", 3, 2, 3, StaticType::F32, {});
  add("motor.run", 4, 3, 0, StaticType::None, {StaticType::Bool});
  // Two payload values of different types let a handler fail by count (one parameter) and,
  // separately, by type (b as int against F32).
  add("pair", 5, 1, 0, StaticType::None, {StaticType::Int, StaticType::F32});
  return c;
}

// The contract is built on the first call and then shared as a const object, so one test cannot
// alter the ports another sees.
CompileResult compile(std::string_view source, const CompileProfile& profile) {
  static const PortContract contract = plc_contract();
  return compile_program(source, "p.py", contract, profile);
}

// Success yields the warnings and failure the errors. An empty list is what a compilation without
// warnings gives, and the strings do not tell warnings from errors, so a test that cares asserts
// the result too. Indexing with [0] in an assertion's message is evaluated just when that
// assertion fails.
std::vector<std::string> messages(const CompileResult& r) {
  std::vector<std::string> out;
  for (const auto& d : r ? r->warnings : r.error()) out.push_back(std::string(d.code) + " " + d.message);
  return out;
}

TEST(ProgramPass, EventBindingByNameAndDecorator) {
  const auto bound = compile("def on_scan():\n    pass\n", tiny_profile());
  ASSERT_TRUE(bound) << messages(bound)[0];
  auto image = read_vbc(bound->image);
  ASSERT_TRUE(image);
  // The contract has five ports; the image carries just the one that is bound.
  ASSERT_EQ(image->ports.size(), 1u);
  EXPECT_EQ(image->ports[0].id, 1);
  ASSERT_EQ(image->events.size(), 1u);
  // Handler 1 is on_scan's function index; function 0 is the module body, as the listing in
  // FormScriptPrologue shows.
  EXPECT_EQ(image->events[0].handler, 1);
  // The image entry is checked by id, the result's own port table by name; both must describe the
  // same port.
  ASSERT_EQ(bound->ports.size(), 1u);
  EXPECT_EQ(bound->ports[0].name, "plc.scan");
  EXPECT_TRUE(verify_vbc(*image));

  // on_scan has already taken plc.scan by its name, so the decorator on g is the duplicate,
  // although the first binding was implicit.
  const auto second = compile("def on_scan():\n    pass\n@event(\"plc.scan\")\ndef g():\n    pass\n", tiny_profile());
  EXPECT_EQ(messages(second), std::vector<std::string>{"VP_PORT_006 事件 plc.scan 已经有处理函数"});
  // Under max no function is bound by its name.
  const auto by_name_max = compile("def on_scan():\n    pass\n", max_profile());
  ASSERT_TRUE(by_name_max);
  EXPECT_TRUE(by_name_max->ports.empty());
}

// The lists are compared whole, so an extra, missing or reordered diagnostic fails a row. An empty
// expected list stands for a source that compiles without warnings.
TEST(ProgramPass, DecoratorAndSignatureErrors) {
  struct Row { const char* source; const CompileProfile* profile; std::vector<std::string> expected; };
  // Worked cases: pair carries (int, f32), so f(a: int) fails on 2 values against 1 parameter,
  // while f(a: int, b: int) passes the count and fails at b. The name motor is refused although no
  // port is called that: it is the part of motor.run before the dot. Under max, i32 without its
  // import is an unknown annotation; once imported it is recognised, and then refused because of
  // *a.
  const Row rows[] = {
      {"@event(\"speed\")\ndef f():\n    pass\n", &tiny_profile(), {"VP_PORT_002 speed 是 state，不是 event"}},
      {"@event(\"nope\")\ndef f():\n    pass\n", &tiny_profile(), {"VP_PORT_001 契约中没有端口 nope"}},
      {"@event(\"plc.scan\")\n@event(\"plc.start\")\ndef f():\n    pass\n", &tiny_profile(),
       {"VP_PORT_006 事件 plc.start 已经有处理函数"}},
      {"@event(\"pair\")\ndef f(a: int):\n    pass\n", &mini_profile(),
       {"VP_PORT_005 事件 pair 带 2 个值，处理函数有 1 个参数"}},
      {"@event(\"pair\")\ndef f(a: int, b: int):\n    pass\n", &mini_profile(),
       {"VP_PORT_005 参数 b 的类型与事件载荷不符"}},
      {"@event(\"plc.scan\")\ndef f() -> int:\n    pass\n", &mini_profile(),
       {"VP_PORT_005 事件处理函数不能有返回值", "VP_FLOW_003 函数 f 可能在没有 return 的情况下结束"}},
      {"@staticmethod\ndef f():\n    pass\n", &tiny_profile(), {"VP_UNSUPPORTED_004 v0 只支持 @event(\"端口名\") 装饰器"}},
      {"@event(\"plc.scan\")\n@cache\ndef f():\n    pass\n", &max_profile(),
       {"VP_UNSUPPORTED_004 @event 的处理函数不能再有别的装饰器"}},
      {"def f(*a):\n    pass\n", &tiny_profile(),
       {"VP_UNSUPPORTED_005 v0 只支持普通的位置参数（没有 /、*args、仅关键字参数、**kwargs）"}},
      {"def f(a, /):\n    pass\n", &max_profile(), {}},  // desugared into an ordinary positional parameter
      {"def f(x):\n    pass\n", &tiny_profile(), {"VP_TYPE_008 参数 x 需要类型标注"}},
      // A parameter without a type gets no second message about its default.
      {"def f(x=5):\n    pass\n", &mini_profile(), {"VP_TYPE_008 参数 x 需要类型标注"}},
      {"def f(x: str = 5):\n    pass\n", &mini_profile(), {"VP_TYPE_001 不认识的类型标注"}},
      {"def f(x: int = 1.5):\n    pass\n", &mini_profile(), {"VP_TYPE_002 参数 x 的默认值类型不符"}},
      {"def f(x: int = y):\n    pass\n", &mini_profile(), {"VP_UNSUPPORTED_005 参数默认值只能是数字或 True/False 字面量"}},
      {"def speed():\n    pass\n", &tiny_profile(), {"VP_PORT_004 函数名 speed 与端口名冲突"}},
      {"def motor():\n    pass\n", &tiny_profile(), {"VP_PORT_004 函数名 motor 与端口名冲突"}},
      {"def f(motor: int):\n    pass\n", &tiny_profile(), {"VP_PORT_004 参数名 motor 与端口名冲突"}},
      {"def f(x: i32):\n    pass\n", &max_profile(), {"VP_TYPE_001 不认识的类型标注"}},
      {"def f(x: str):\n    pass\n", &mini_profile(), {"VP_TYPE_001 不认识的类型标注"}},
      {"from vorara import i32\ndef f(*a, x: i32):\n    pass\n", &max_profile(),
       {"VP_TYPE_004 函数 f 有 *args、仅关键字参数或 **kwargs，参数和返回值不能标注 i32/f32"}},
      {"from os import path\n", &tiny_profile(), {"VP_UNSUPPORTED_003 v0 只能 `from vorara import ...`，不支持导入其他模块"}},
      {"from .vorara import delay\n", &tiny_profile(), {"VP_UNSUPPORTED_003 v0 只能 `from vorara import ...`，不支持导入其他模块"}},
      {"from vorara import *\n", &tiny_profile(), {"VP_UNSUPPORTED_003 不支持 `import *`，请写出要用的名字"}},
      {"from vorara import sleep\n", &tiny_profile(), {"VP_NAME_001 vorara 没有 sleep"}},
  };
  for (const Row& r : rows) {
    const auto got = compile(r.source, *r.profile);
    EXPECT_EQ(messages(got), r.expected) << r.source;
  }
}

TEST(ProgramPass, AcceptedSignatures) {
  // The first row mixes defaults: 1.5 for f32, True for float, and the lowest 32-bit integer,
  // written as a negated literal. In the third, a and b need no annotation under mini because f
  // handles an event, whereas a plain function there gets VP_TYPE_008.
  const char* accepted[] = {
      "from vorara import f32\ndef f(x: f32 = 1.5, y: float = True, z: int = -2147483648):\n    pass\n",
      "from vorara import i32 as I\ndef f(x: I = 3):\n    pass\n",
      "@event(\"pair\")\ndef f(a, b):\n    pass\n",
      "@event(\"motor.run\")\ndef f():\n    pass\n",  // a command: no, refused below
  };
  // The bound of 3 leaves out the last entry, which is checked separately below for its refusal; a
  // new accepted source must go before it and raise the bound.
  for (int k = 0; k < 3; ++k) {
    const auto r = compile(accepted[k], mini_profile());
    EXPECT_TRUE(r) << accepted[k] << (r ? "" : messages(r)[0]);
  }
  EXPECT_EQ(messages(compile(accepted[3], mini_profile())),
            std::vector<std::string>{"VP_PORT_002 motor.run 是 command，不是 event"});
  // The body is just pass, so control reaches the end of a function that promised an int.
  const auto falls_off = compile("def f() -> int:\n    pass\n", mini_profile());
  EXPECT_EQ(messages(falls_off), std::vector<std::string>{"VP_FLOW_003 函数 f 可能在没有 return 的情况下结束"});
  // Under max an unannotated parameter is an object.
  const auto objects = compile("def f(x, *rest, **named):\n    pass\n", max_profile());
  ASSERT_TRUE(objects) << messages(objects)[0];
  // Index 1 skips the module body. *rest and **named count as parameters too, hence 3, and each
  // takes one object slot.
  EXPECT_EQ(objects->program.functions[1].param_count, 3);
  EXPECT_EQ(objects->program.functions[1].slot_types,
            (std::vector<StaticType>{StaticType::Object, StaticType::Object, StaticType::Object}));
}

TEST(ProgramPass, TypeHintOfAnUnannotatedParameter) {
  const auto r = compile("def f(x):\n    pass\n", tiny_profile());
  // ASSERT leaves the test here; going on would read error() from a result that holds a value. The
  // hint is likewise checked before it is dereferenced.
  ASSERT_FALSE(r);
  ASSERT_TRUE(r.error()[0].hint);
  EXPECT_EQ(*r.error()[0].hint, "例如 `x: int`");
  const auto d = compile("def f(x: int = 1.5):\n    pass\n", mini_profile());
  ASSERT_FALSE(d);
  // The two types travel in fields of their own, beside the message: int from the annotation,
  // float from the default 1.5.
  EXPECT_EQ(*d.error()[0].expected, "int");
  EXPECT_EQ(*d.error()[0].actual, "float");
}

TEST(ProfileChecks, NumericFeaturesAtTheirFirstUse) {
  const auto r = compile("def f(a: int,\n      x: float):\n    pass\n", tiny_profile());
  ASSERT_FALSE(r);
  // The int parameter on the first line passes under tiny, so the float is the single complaint.
  ASSERT_EQ(r.error().size(), 1u);
  const CompileDiagnostic& d = r.error()[0];
  EXPECT_STREQ(d.code, "VP_PROFILE_001");
  EXPECT_EQ(d.message, "tiny 档不支持 float（binary64）");
  EXPECT_EQ(*d.hint, "改用 f32，或换用 mini/max 档");
  EXPECT_EQ(d.start_line, 2u);
  // Lines and columns count from 1. Six spaces precede x, which puts it in column 7; the
  // annotation itself would be column 10, so the position is that of the parameter.
  EXPECT_EQ(d.start_column, 7u);
  EXPECT_TRUE(compile("def f(a: int, x: float):\n    pass\n", mini_profile()));
}

// The limit on public points is the pub table's: more entries than the profile allows fail the
// compilation however the entries resolve; max has no pub table.
TEST(ProfileChecks, PublicPointLimit) {
  struct Row { const CompileProfile* profile; int points; bool fails; };
  const Row rows[] = {{&tiny_profile(), 16, false}, {&tiny_profile(), 17, true}, {&mini_profile(), 64, false},
                      {&mini_profile(), 65, true},  {&max_profile(), 65, false}};
  for (const Row& r : rows) {
    std::string source;
    // Two points would give p0 = 0, p1 = 0 and pub = {"p0": "r", "p1": "r", }. Python allows the
    // trailing comma, so the last entry needs no special case.
    for (int i = 0; i < r.points; ++i) source += "p" + std::to_string(i) + " = 0\n";
    source += "pub = {";
    for (int i = 0; i < r.points; ++i) source += "\"p" + std::to_string(i) + "\": \"r\", ";
    source += "}\n";
    const auto result = compile(source, *r.profile);
    // This must stop the test on a mismatch, since the lines below read the error of a failed
    // result.
    ASSERT_EQ(!result.has_value(), r.fails) << r.profile->name << " " << r.points;
    if (r.fails) {
      ASSERT_EQ(result.error().size(), 1u);
      EXPECT_STREQ(result.error()[0].code, "VP_PROFILE_002");
      // The failing rows have 17 or 65 points, so 17 identifies tiny's limit of 16 and the other
      // case is mini's 64.
      EXPECT_EQ(result.error()[0].message, std::string("public symbol limit is ") + (r.points == 17 ? "16" : "64"));
    }
  }
}

// check_profile_frames is called directly, with call depth first and value slots second, so the
// limits are tested without sources that reach them. Diagnostics pile up in ctx across the three
// calls, which is why the indexes and sizes below build on one another.
TEST(ProfileChecks, RecursionAndResources) {
  CompilerContext ctx;
  ctx.line_starts = {0};
  ctx.profile = &tiny_profile();
  // Unbounded use is reported as recursion, and the size of 1 shows that no resource error comes
  // on top of it.
  check_profile_frames(ctx, {kUnboundedFrames, kUnboundedFrames});
  ASSERT_EQ(ctx.diagnostics.size(), 1u);
  EXPECT_STREQ(ctx.diagnostics[0].code, "VP_PROFILE_003");
  EXPECT_EQ(ctx.diagnostics[0].message, "tiny 档不允许递归调用");
  EXPECT_EQ(*ctx.diagnostics[0].hint, "把递归改写成循环，栈用量才能在编译期确定");

  // Depth 9 is over the limit of 8 while 12 slots are well within 64. One excess is enough, and
  // the diagnostic still reports both figures.
  check_profile_frames(ctx, {9, 12});
  ASSERT_EQ(ctx.diagnostics.size(), 2u);
  EXPECT_STREQ(ctx.diagnostics[1].code, "VP_PROFILE_002");
  EXPECT_EQ(ctx.diagnostics[1].message, "超出 tiny 档的资源上限");
  EXPECT_EQ(*ctx.diagnostics[1].expected, "调用深度 ≤ 8，值槽 ≤ 64");
  EXPECT_EQ(*ctx.diagnostics[1].actual, "调用深度 9，值槽 12");
  // Exactly 8 and 64 add nothing: both limits are inclusive.
  check_profile_frames(ctx, {8, 64});
  EXPECT_EQ(ctx.diagnostics.size(), 2u);

  for (const CompileProfile* p : {&mini_profile(), &max_profile()}) {
    // A fresh context for each profile keeps one profile's diagnostics out of the other's check.
    CompilerContext other;
    other.line_starts = {0};
    other.profile = p;
    check_profile_frames(other, {kUnboundedFrames, kUnboundedFrames});
    EXPECT_TRUE(other.diagnostics.empty()) << p->name;
  }
}

TEST(ProgramPass, FormScriptPrologue) {
  HostInfo host;
  host.form_class_name = "MainForm";
  host.form_name = "main_form";
  const auto r = compile_module("", "main_form.py", PortContract{}, max_profile(), &host);
  ASSERT_TRUE(r) << messages(r)[0];
  // Angle brackets cannot occur in a Python identifier, so no name written in a script can collide
  // with this global.
  EXPECT_EQ(r->global_names, std::vector<std::string>{"<form>"});
  // The source is empty, so what is listed before RET is the prologue: load the builtin, push the
  // class name and then the form name, call with two arguments, store the result. The three values
  // on the stack at the call give max_stack=3. Changing an instruction's size shifts the offsets
  // after it.
  EXPECT_EQ(program_listing(*r),
            "func 0 <module> params=0 result=none max_stack=3\n"
            "  locals:\n"
            "  0000 LOAD_BUILTIN 0  ; __form__\n"
            "  0005 LOAD_CONST_OBJ 0  ; text \"MainForm\"\n"
            "  000a LOAD_CONST_OBJ 1  ; text \"main_form\"\n"
            "  000f CALL_OBJ 2\n"
            "  0013 STORE_GLOBAL 0  ; global obj\n"
            "  0016 RET\n");
  // Without a form class, and under the typed profiles, there is no prologue.
  host.form_class_name.clear();
  // form_name is still set here, so it is the class name that decides whether the prologue is
  // emitted.
  EXPECT_TRUE(compile_module("", "m.py", PortContract{}, max_profile(), &host)->global_names.empty());
}

TEST(ProgramPass, ImageRefusedOnReadBackIsAnInternalError) {
  // An event with more payload values than an image can carry: the pass reports its own image.
  PortContract contract;
  // The handler below takes five parameters for the five values, so the signature check has
  // nothing to refuse and the failure comes from reading the image back.
  add_test_port(contract, "wide", 9, 1, 0, StaticType::None, std::vector<StaticType>(5, StaticType::Int));
  const auto r = compile_program("@event(\"wide\")\ndef f(a, b, c, d, e):\n    pass\n", "w.py", contract, mini_profile());
  ASSERT_FALSE(r);
  ASSERT_EQ(r.error().size(), 1u);
  EXPECT_STREQ(r.error()[0].code, "VP_INTERNAL_001");
  // rfind with position 0 tests for a prefix; the reason after the colon is left open.
  EXPECT_EQ(r.error()[0].message.rfind("编译器生成了验证不通过的 VBC（这是编译器的错误）：", 0), 0u) << r.error()[0].message;
  EXPECT_EQ(r.error()[0].start_line, 1u);
  EXPECT_EQ(r.error()[0].start_column, 1u);
}

// The float stands on the first line and del on the second, yet del is what gets reported: the
// order comes from the passes, not from positions in the source. Alone under tiny, the float would
// give VP_PROFILE_001.
TEST(ProgramPass, FirstGateStopsBeforeProfileChecks) {
  // A refused statement and a float parameter under tiny: only the first error is reported.
  const auto r = compile("def f(x: float):\n    del y\n", tiny_profile());
  ASSERT_FALSE(r);
  ASSERT_EQ(r.error().size(), 1u);
  EXPECT_STREQ(r.error()[0].code, "VP_UNSUPPORTED_001");
}

}  // namespace
