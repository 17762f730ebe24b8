// Module functions in the compiler: sources against fragments of their listing (in order) or
// the diagnostics they must produce, in the max and the typed profiles.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "vorara/compiler/pipeline.h"
#include "vorara/compiler/program.h"

namespace {

using namespace vorara;

struct Listing {
  bool ok = false;
  std::string text;  // the listing, then the diagnostics one a line
};

Listing compile(std::string_view source, const CompileProfile& profile) {
  static const PortContract contract;
  auto r = compile_program(source, "t.py", contract, profile);
  Listing out;
  out.ok = r.has_value();
  if (r) out.text = program_listing(*r);
  for (const auto& d : r ? r->warnings : r.error()) out.text += diagnostic_render(d) + "\n";
  return out;
}

struct Case {
  const CompileProfile& profile;
  const char* source;
  bool ok;
  std::vector<const char*> in_order;  // each found after the one before
  std::vector<const char*> absent = {};
};

void check(const Case& c) {
  const Listing l = compile(c.source, c.profile);
  EXPECT_EQ(l.ok, c.ok) << l.text;
  size_t at = 0;
  for (const char* f : c.in_order) {
    const size_t found = l.text.find(f, at);
    EXPECT_NE(found, std::string::npos) << "missing (in order): " << f << "\n" << l.text;
    if (found != std::string::npos) at = found + 1;
  }
  for (const char* f : c.absent) EXPECT_EQ(l.text.find(f), std::string::npos) << "present: " << f << "\n" << l.text;
}

TEST(FunctionCalls, ArgumentsBoundAtCompileTime) {
  const char* f3 = "def f(a, b, c=5):\n    return a\n";
  const std::string k = std::string(f3) + "f(1, c=3, b=2)\n";
  const std::string plain = std::string(f3) + "f(1, b=2)\n";
  const std::string twice = std::string(f3) + "f(1, a=2)\n";
  const std::string many = std::string(f3) + "f(1, 2, 3, 4)\n";
  const std::string missing = std::string(f3) + "f(1)\n";
  const std::string unknown = std::string(f3) + "f(1, d=4)\n";
  const Case cases[] = {
      // Keywords out of order: evaluated as written into one temporary per parameter, passed in order.
      {max_profile(), k.c_str(), true,
       {"func 0", "locals: 0=$0:object 1=$1:object 2=$2:object", "CONST_I32 1", "STORE_LOCAL 0", "CONST_I32 3",
        "STORE_LOCAL 2", "CONST_I32 2", "STORE_LOCAL 1", "LOAD_LOCAL 0", "LOAD_LOCAL 1", "LOAD_LOCAL 2", "CALL 1",
        "func 1 f params=3"}},
      // In order: no temporaries, the default fills c.
      {max_profile(), plain.c_str(), true, {"CONST_I32 1", "CONST_I32 2", "CONST_I32 5", "CALL 1"}, {"STORE_LOCAL", "$0"}},
      {max_profile(), twice.c_str(), false, {"t.py:3:6: error[VP_TYPE_006]: 参数 a 给了两次"}},
      {max_profile(), many.c_str(), false, {"error[VP_TYPE_006]: 函数 f 最多 3 个参数，给了 4"}},
      {max_profile(), missing.c_str(), false, {"t.py:3:1: error[VP_TYPE_006]: 函数 f 缺少参数 b"}},
      {max_profile(), unknown.c_str(), false, {"error[VP_TYPE_006]: 函数 f 没有参数 d", "提示：参数：a, b, c"}},
      // Typed parameters convert their arguments: a literal at compile time, a variable by an instruction.
      {mini_profile(),
       "from vorara import f32\ndef g(x: f32, y: f32 = 1) -> f32:\n    return x\n"
       "def h(n: int) -> f32:\n    return g(n) + g(2, y=n)\n",
       true, {"func 2 h", "LOAD_LOCAL 0", "INT_TO_F32", "CONST_F32 1", "CALL 1", "CONST_F32 2", "INT_TO_F32", "CALL 1"}},
      {mini_profile(), "def f(a: int) -> int:\n    return a\nf(*f)\n", false, {"error[VP_UNSUPPORTED_005]: 不支持 *args 实参"}},
      // Two calls needing temporaries take different ones.
      {max_profile(), "def f(a, b, c):\n    return a\ndef m():\n    f(1, c=2, b=3)\n    return f(c=1, b=2, a=3)\n",
       true, {"func 2 m", "locals: 0=$0:object 1=$1:object 2=$2:object 3=$3:object 4=$4:object 5=$5:object"}},
      // A function that returns nothing is called for its effect only.
      {mini_profile(), "def f(a: int):\n    pass\nf(1)\n", true, {"CALL 1  ; function 1 (int)"}, {"POP"}},
      // Keyword-only parameters filled exactly bind like the others (the default fills k);
      // a call that does not fit them, *args or **kwargs go through the function object.
      {max_profile(), "def g(a, *, k=0):\n    return a\ng(1, k=2)\ng(3)\n", true,
       {"CONST_I32 1", "CONST_I32 2", "CALL 1", "CONST_I32 3", "CONST_I32 0", "CALL 1"}, {"__kwdefaults__", "CALL_OBJ"}},
      {max_profile(), "def g(a, *, k):\n    return a\ng(1)\n", true,
       {"__defaults__", "LOAD_FUNC 1", "CALL_OBJ 1"}, {"CALL 1"}},
      {max_profile(), "def g(a, *rest, k=0):\n    return a\ng(1, k=2)\n", true,
       {"__kwdefaults__", "LOAD_FUNC 1", "CALL_OBJ 129"}, {"CALL 1"}},
  };
  for (const Case& c : cases) check(c);
}

TEST(FunctionCalls, RecursionAndFloatsAgainstTheProfile) {
  const char* recursive = "def f(n: int) -> int:\n    return f(n)\nf(3)\n";
  const Listing tiny = compile(recursive, tiny_profile());
  EXPECT_FALSE(tiny.ok);
  EXPECT_EQ(tiny.text,
            "t.py:1:1: error[VP_PROFILE_003]: tiny 档不允许递归调用\n"
            "    提示：把递归改写成循环，栈用量才能在编译期确定\n");
  EXPECT_TRUE(compile(recursive, mini_profile()).ok);
  const Listing float_param = compile("def f(x: float) -> float:\n    return x\n", tiny_profile());
  EXPECT_NE(float_param.text.find("t.py:1:7: error[VP_PROFILE_001]: tiny 档不支持 float（binary64）"), std::string::npos)
      << float_param.text;
}

TEST(FunctionBodies, ScopeAndReturnChecks) {
  const Case cases[] = {
      {max_profile(), "def f(x):\n    global x\n", false, {"t.py:1:1: error[VP_NAME_006]: x 是参数，不能声明为 global"}},
      {max_profile(), "def f(x):\n    nonlocal x\n", false, {"t.py:2:14: error[VP_NAME_006]: x 是参数，不能声明为 nonlocal"}},
      // None of the function's checks stops it: the later diagnostics of the body and of its end follow.
      {mini_profile(), "x = 0\ndef f(x: int) -> int:\n    global x\n    y = q\n    if x:\n        return 1\n", false,
       {"t.py:2:1: error[VP_NAME_006]: x 是参数，不能声明为 global", "t.py:4:9: error[VP_NAME_001]: 名字 q 没有定义",
        "t.py:2:5: error[VP_FLOW_003]: 函数 f 可能在没有 return 的情况下结束"}},
      // The parameter declared global is read as an undefined global: every read says so.
      {max_profile(), "def f(x):\n    global x\n    y = x\n    return x\n", false,
       {"t.py:1:1: error[VP_NAME_006]: x 是参数，不能声明为 global", "t.py:3:9: warning[VP_NAME_001]: 名字 x 没有定义",
        "t.py:4:12: warning[VP_NAME_001]: 名字 x 没有定义"}},
      // Every read of a name nothing defines warns, in one function and in the next.
      {max_profile(), "def f():\n    return nope + nope\ndef g():\n    return nope\n", true,
       {"t.py:2:12: warning[VP_NAME_001]: 名字 nope 没有定义", "t.py:2:19: warning[VP_NAME_001]: 名字 nope 没有定义",
        "t.py:4:12: warning[VP_NAME_001]: 名字 nope 没有定义"}},
      {max_profile(), "from vorara import i32\ndef f(x) -> i32:\n    global x\n    yield q\n", false,
       {"t.py:2:1: error[VP_NAME_006]: x 是参数，不能声明为 global", "t.py:2:5: error[VP_TYPE_007]: 生成器函数 f",
        "t.py:4:11: warning[VP_NAME_001]: 名字 q 没有定义", "t.py:2:5: error[VP_FLOW_003]"}},
      {max_profile(), "g = 1\ndef f():\n    nonlocal g\n    g = 2\n", false,
       {"t.py:3:14: error[VP_NAME_006]: nonlocal g：外层的函数里没有这个变量",
        "提示：nonlocal 指外层函数的局部变量；模块级的变量用 global"}},
      {max_profile(), "g = 1\ndef f():\n    global g\n    nonlocal g\n", false,
       {"t.py:4:14: error[VP_NAME_006]: g 不能同时是 global 和 nonlocal"}},
      {mini_profile(), "def f(x: int) -> int:\n    if x:\n        return 1\n", false,
       {"t.py:1:5: error[VP_FLOW_003]: 函数 f 可能在没有 return 的情况下结束", "期望 int，实际 None",
        "提示：Python 在这里返回 None"}},
      {mini_profile(), "def f(x: int) -> int:\n    while True:\n        pass\n", true, {"func 1 f"}, {"VP_FLOW_003"}},
      {max_profile(), "def f(x):\n    if x:\n        return 1\n", true, {"func 1 f"}, {"VP_FLOW_003"}},
      // A global declared of a name the module never assigns: an error, and the name still counts as global.
      {max_profile(), "def f():\n    global y\n    return y\n", false,
       {"t.py:2:12: error[VP_NAME_006]: 全局变量 y 没有在模块级定义", "提示：先在模块级赋初值，例如 `count = 0`"},
       {"VP_NAME_004"}},
      // Names bound anywhere in the body are locals: read before assignment they are checked at run time.
      {max_profile(), "def f(x):\n    if x:\n        import os\n    return os\n", true,
       {"IMPORT", "STORE_LOCAL 1", "LOAD_LOCAL_CHECKED"}},
      {mini_profile(), "def f(x: int) -> int:\n    return y\n", false, {"error[VP_NAME_001]: 名字 y 没有定义"}},
  };
  for (const Case& c : cases) check(c);
}

TEST(FunctionValues, DefaultsAndParameterNames) {
  const Case cases[] = {
      {max_profile(), "def f(a, b=1, *args, c, d=2, **kw):\n    pass\nprint(f)\n", true,
       {"LOAD_BUILTIN", "__kwdefaults__", "__defaults__", "LOAD_FUNC 1", "text \"a\"", "text \"b\"", "text \"*args\"",
        "text \"c\"", "text \"d\"", "text \"**kw\"", "BUILD_TUPLE 6", "CONST_I32 1", "CALL_OBJ 3", "text \"d\"",
        "CONST_I32 2", "BUILD_DICT 1", "CALL_OBJ 2"}},
      {max_profile(), "def g(a, *, k=0):\n    pass\nprint(g)\n", true, {"text \"a\"", "text \"*\"", "text \"k\"", "BUILD_TUPLE 3"}},
      // Without defaults the names are still attached; nothing else.
      {max_profile(), "def h():\n    pass\nprint(h)\n", true, {"__defaults__", "LOAD_FUNC 1", "BUILD_TUPLE 0", "CALL_OBJ 2"},
       {"__kwdefaults__", "__closure__"}},
      {max_profile(), "from vorara import i32\ndef f(x: i32) -> i32:\n    return x\nprint(f)\n", false,
       {"t.py:4:7: error[VP_TYPE_004]: 函数 f 的参数或返回值写了 i32/f32 等定型类型，不能当值用",
        "提示：去掉类型标注（max 档没写类型就是对象），或者直接调用它"}},
      {mini_profile(), "def f(x: int) -> int:\n    return x\ndef g() -> int:\n    return f\n", false, {"error[VP_TYPE_004]: f 是函数，只能调用"}},
      // An evaluated default lives in a hidden global, stored when the def runs, read by calls.
      {max_profile(), "def f(a=print):\n    return a\nf()\n", true,
       {"LOAD_BUILTIN 0  ; print", "STORE_GLOBAL 0", "LOAD_GLOBAL 0", "CALL 1"}},
      {mini_profile(), "def f(x: int = 1.5):\n    pass\n", false,
       {"error[VP_TYPE_002]: 参数 x 的默认值类型不符", "期望 int，实际 float"}},
      {mini_profile(), "from vorara import f32\ndef f(x: f32 = 1.5, y: float = True):\n    pass\nf()\n", true,
       {"CONST_F32 1.5", "CONST_F64 1", "CALL 1"}},
      // A module function shadows the builtin of its name, as a value and under argument unpacking.
      {max_profile(), "def len(x):\n    return 0\nprint(len)\nlen(*[1])\n", true,
       {"LOAD_FUNC 1", "CALL_OBJ 1", "__apply__", "LOAD_FUNC 1"}, {"; len\n"}},
      {max_profile(), "from vorara import i32\ndef f(x: i32 = print):\n    pass\n", false,
       {"error[VP_UNSUPPORTED_005]: 定型参数（i32/f32）的默认值只能是字面量"}},
  };
  for (const Case& c : cases) check(c);
}

TEST(ModuleDefs, DecoratorsAndRepeatedDefinitions) {
  const Case cases[] = {
      // a(b(f)): decorators apply from the last to the first, and the result is the global f.
      {max_profile(), "def a(x):\n    return x\ndef b(x):\n    return x\n@a\n@b\ndef f():\n    pass\nf()\n", true,
       {"LOAD_FUNC 1", "LOAD_FUNC 2", "LOAD_FUNC 3", "CALL_OBJ 1", "CALL_OBJ 1", "STORE_GLOBAL 0", "LOAD_GLOBAL 0",
        "CALL_OBJ 0"},
       {"CALL 3"}},
      // Written twice: each def has its own function, the global holds the last.
      {max_profile(), "def tick():\n    return 1\ndef tick():\n    return 2\ntick()\n", true,
       {"LOAD_FUNC 1", "STORE_GLOBAL 0", "LOAD_FUNC 2", "STORE_GLOBAL 0", "LOAD_GLOBAL 0", "CALL_OBJ 0",
        "func 1 tick#0", "func 2 tick#1"},
       {"VP_NAME_002", "CALL 1", "CALL 2"}},
      {tiny_profile(), "def tick():\n    pass\ndef tick():\n    pass\n", false, {"t.py:3:5: error[VP_NAME_002]: 函数 tick 重复定义"}},
      // A plain def is no global: its defaults are stored, its value is dropped.
      {max_profile(), "def f(a=[]):\n    return a\n", true, {"BUILD_LIST 0", "STORE_GLOBAL 0"}, {"LOAD_FUNC"}},
      // A failing decorator stores nothing.
      {max_profile(), "@nowhere\ndef f():\n    pass\n", false, {"error[VP_NAME_001]: 名字 nowhere 没有定义"}},
      // As in Python: the decorator expression runs before the defaults, the decorator after them.
      {max_profile(),
       "def mk():\n    return ident\ndef ident(f):\n    return f\ndef dflt():\n    return 1\n"
       "@mk()\ndef g(x=dflt()):\n    return x\n",
       true,
       {"locals: 0=$0:object", "CALL 1", "STORE_LOCAL 0", "CALL 3", "STORE_GLOBAL 0", "LOAD_LOCAL 0", "LOAD_FUNC 4",
        "LOAD_GLOBAL 0", "CALL_OBJ 1", "STORE_GLOBAL 1"}},
      // A def inside a compound statement becomes a function value stored where it runs;
      // beside a top-level def of the same name, which calls bind to directly, it is refused.
      {max_profile(), "if True:\n    def f():\n        pass\n", true, {"LOAD_FUNC 1", "STORE_GLOBAL 0", "func 1 f"}},
      {max_profile(), "def f():\n    pass\nif True:\n    def f():\n        pass\n", false,
       {"t.py:4:5: error[VP_UNSUPPORTED_001]: 编译器还不能翻译这条语句"}},
      {tiny_profile(), "@deco\ndef f():\n    pass\n", false, {"error[VP_UNSUPPORTED_004]: v0 只支持 @event(\"端口名\") 装饰器"}},
  };
  for (const Case& c : cases) check(c);
}

TEST(Imports, ModulesAndNames) {
  const Case cases[] = {
      // Every package on the way is imported, outermost first; the first name is bound.
      {max_profile(), "import a.b.c\nprint(a)\n", true,
       {"IMPORT 0  ; a", "STORE_GLOBAL 0", "IMPORT 1  ; a.b", "POP", "IMPORT 2  ; a.b.c", "POP", "LOAD_GLOBAL 0"}},
      {max_profile(), "import a.b as m\nprint(m)\n", true, {"IMPORT 0  ; a.b", "STORE_GLOBAL 0"}},
      {max_profile(), "import vorara, tolva, __future__\n", true, {"func 0"}, {"IMPORT"}},
      {max_profile(), "from . import x\n", false,
       {"error[VP_UNSUPPORTED_003]: 相对导入（from . import …）还不支持", "提示：写模块的名字：from 模块名 import …"}},
      {max_profile(), "from .pkg import x\n", false, {"相对导入"}},
      {max_profile(), "from os import *\n", false, {"error[VP_UNSUPPORTED_003]: 不支持 `from … import *`，请写出要用的名字"}},
      {max_profile(), "from __future__ import annotations\n", true, {"func 0"}, {"IMPORT"}},
      // One import into a hidden temporary, then each name read from it.
      {max_profile(), "from typing import List, Dict as D\nprint(List, D)\n", true,
       {"locals: 0=$0:object", "IMPORT 0  ; typing", "STORE_LOCAL 0", "LOAD_LOCAL 0", "GETATTR 1  ; List", "STORE_GLOBAL 0",
        "LOAD_LOCAL 0", "GETATTR 2  ; Dict", "STORE_GLOBAL 1"}},
      {max_profile(), "def f():\n    from vorara import i32\n", false, {"error[VP_UNSUPPORTED_003]: import 只能写在模块级"}},
      {max_profile(), "nonlocal x\n", false,
       {"error[VP_NAME_006]: nonlocal 只能写在函数里的函数中", "提示：模块级的变量在函数里用 global"}},
      {mini_profile(), "import os\n", false, {"error[VP_UNSUPPORTED_003]: v0 只能 `from vorara import ...`，不支持导入其他模块"}},
      {mini_profile(), "from vorara import sleep\n", false, {"error[VP_NAME_001]: vorara 没有 sleep", "提示：Mini/Tiny 提供"}},
  };
  for (const Case& c : cases) check(c);
}

TEST(ModuleDefs, FieldsOfTheScriptsFormClass) {
  HostInfo host;
  host.form_class_name = "Main";
  host.form_name = "main";
  auto listing = [&](std::string_view source) {
    auto r = compile_module(source, "t.py", PortContract{}, max_profile(), &host);
    std::string text = r ? program_listing(*r) : std::string();
    for (const auto& d : r ? r->warnings : r.error()) text += diagnostic_render(d) + "\n";
    return text;
  };
  const std::string fields =
      listing("class Main(Form):\n    \"doc\"\n    title = \"A\"\n    count: int = 0\n    a = b = 1\n");
  size_t at = 0;
  for (const char* f : {"__form__", "STORE_GLOBAL 0", "text \"A\"", "STORE_LOCAL 0", "LOAD_GLOBAL 0", "LOAD_LOCAL 0",
                        "SETATTR", "; title", "POP", "CONST_I32 0", "STORE_LOCAL 1", "; count", "STORE_LOCAL 2",
                        "; a", "; b", "RET"}) {
    const size_t found = fields.find(f, at);
    ASSERT_NE(found, std::string::npos) << f << "\n" << fields;
    at = found + 1;
  }
  EXPECT_EQ(fields.find("doc"), std::string::npos) << fields;
  // Another class with the base Form sets nothing on the form.
  EXPECT_EQ(listing("class Other(Form):\n    title = \"A\"\n").find("SETATTR"), std::string::npos);
}

TEST(Declarations, AnnotatedAssignmentsAndGlobals) {
  const Case cases[] = {
      // The annotation fixes the type; later stores convert into it.
      {mini_profile(), "x: float = 1\nx = 2\n", true, {"CONST_F64 1", "STORE_GLOBAL 0  ; global f64", "CONST_F64 2"}},
      {mini_profile(), "def f() -> float:\n    z: float\n    z = 3\n    return z\n", true,
       {"locals: 0=z:float", "CONST_F64 3", "STORE_LOCAL 0"}},
      {mini_profile(), "x: int = 1\nx: int\n", false, {"t.py:2:1: error[VP_TYPE_002]: 全局变量 x 已经定义过"}},
      {mini_profile(), "def f():\n    z: int = 1\n    z: int\n", false, {"t.py:3:5: error[VP_TYPE_002]: 变量 z 已经有类型"}},
      {max_profile(), "g = 1\ndef f():\n    global g\n    g: int\n", false,
       {"t.py:4:5: error[VP_UNSUPPORTED_006]: global 变量不能在函数里重新标注类型"}},
      {max_profile(), "print.x: int = 1\n", false, {"t.py:1:1: error[VP_UNSUPPORTED_006]: 只能给变量名加类型标注"}},
      {mini_profile(), "from vorara import const, i32\nK: i32 = const(5)\ndef f() -> i32:\n    return K\n", true,
       {"func 1 f", "CONST_I32 5", "RET"}, {"STORE_GLOBAL"}},
      // An unknown annotation silences later reads of the name.
      {mini_profile(), "x: str = 1\ny: int = x\n", false, {"error[VP_TYPE_001]: 不认识的类型标注"},
       {"VP_NAME"}},
      // Functions read the globals assigned when module code first calls one (or at its end).
      {mini_profile(), "def f() -> int:\n    return g\nf()\ng = 1\n", false,
       {"t.py:2:12: error[VP_NAME_005]: 全局变量 g 在模块第 3 行调用函数时可能还没有赋值",
        "提示：函数可能在模块初始化时被调用；把它的定义移到第一次调用之前"}},
      {mini_profile(), "g: int\ndef f() -> int:\n    return g\n", false,
       {"t.py:3:12: error[VP_NAME_005]: 全局变量 g 在模块初始化结束时可能还没有赋值", "提示：在模块级的顶层给它赋初值"}},
      {mini_profile(), "g = 1\ndef f() -> int:\n    return g\nf()\n", true, {"LOAD_GLOBAL 0"}},
      {max_profile(), "def f():\n    return g\nf()\ng = 1\n", true, {"LOAD_GLOBAL 0"}},
      // A global declaration inside a function stores into the module's variable.
      {max_profile(), "n = 0\ndef f():\n    global n\n    n = 5\n", true, {"func 1 f", "STORE_GLOBAL 0"}, {"STORE_LOCAL"}},
  };
  for (const Case& c : cases) check(c);
}

TEST(Fixtures, DecoratedAndRepeatedFunctionsAreCalledThroughTheirGlobals) {
  const std::string path = std::string(TOLVA_SOURCE_DIR) + "/tests/fixtures/vorara/simple/deco.py";
  std::FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::string source;
  char buf[4096];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) source.append(buf, n);
  std::fclose(f);
  const Listing l = compile(source, max_profile());
  ASSERT_TRUE(l.ok) << l.text;
  const std::string module = l.text.substr(0, l.text.find("func 1 "));
  EXPECT_EQ(module.find("CALL "), std::string::npos) << module;
  for (const char* global : {"0", "1"}) {
    const std::regex call(std::string("LOAD_GLOBAL ") + global + "  ; global obj\n  [0-9a-f]{4} CALL_OBJ 0\n");
    EXPECT_TRUE(std::regex_search(module, call)) << global << "\n" << module;
  }
}

}  // namespace
