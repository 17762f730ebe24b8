// Closures, lambdas, comprehensions and classes in the compiler: sources against fragments of
// their listing (in order) or the diagnostics they must produce.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vorara/compiler/pipeline.h"
#include "vorara/compiler/program.h"

namespace {

using namespace vorara;

struct Case {
  const char* source;
  bool ok;
  std::vector<const char*> in_order;  // each found after the one before
  std::vector<const char*> absent = {};
};

void check(const Case& c, const CompileProfile& profile = max_profile()) {
  static const PortContract contract;
  auto r = compile_program(c.source, "t.py", contract, profile);
  std::string text = r ? program_listing(*r) : std::string();
  for (const auto& d : r ? r->warnings : r.error()) text += diagnostic_render(d) + "\n";
  EXPECT_EQ(r.has_value(), c.ok) << c.source << "\n" << text;
  size_t at = 0;
  for (const char* f : c.in_order) {
    const size_t found = text.find(f, at);
    EXPECT_NE(found, std::string::npos) << "missing (in order): " << f << "\n" << text;
    if (found != std::string::npos) at = found + 1;
  }
  for (const char* f : c.absent) EXPECT_EQ(text.find(f), std::string::npos) << "present: " << f << "\n" << text;
}

TEST(Closures, CellsFreeNamesAndSlots) {
  const Case cases[] = {
      // Free names first, then cells, each in byte order; a captured parameter keeps its slot.
      {"def f(a):\n    b = 2\n    z = 3\n    def g():\n        return z + b + a\n    return g\n", true,
       {"func 1 f params=1", "locals: 0=a:object 1=b:object 2=z:object 3=g:object", "MAKE_CELL 0", "MAKE_CELL 1",
        "MAKE_CELL 2", "STORE_DEREF 1", "STORE_DEREF 2", "LOAD_BUILTIN", "__closure__", "LOAD_FUNC 2",
        "LOAD_LOCAL 0", "LOAD_LOCAL 1", "LOAD_LOCAL 2", "func 2 f.<locals>.g params=0",
        "locals: 0=a:object 1=b:object 2=z:object", "LOAD_DEREF"}},
      // Bound in f, read only two levels down: a cell of f, a free name of g and of h.
      {"def f():\n    v = 1\n    def g():\n        def h():\n            return v\n        return h\n    return g\n", true,
       {"func 1 f", "MAKE_CELL 0", "func 2 f.<locals>.g", "locals: 0=v:object", "__closure__",
        "func 3 f.<locals>.g.<locals>.h", "LOAD_DEREF 2, 0  ; v"}},
      // nonlocal stores through the cell.
      {"def f():\n    n = 0\n    def inc():\n        nonlocal n\n        n = n + 1\n    return inc\n", true,
       {"func 2 f.<locals>.inc", "LOAD_DEREF", "STORE_DEREF 0"}},
      // Decorators a then b on a nested def: a(b(closure)).
      {"def a(f):\n    return f\ndef b(f):\n    return f\ndef outer():\n    @a\n    @b\n    def g():\n        pass\n"
       "    return g\n",
       true, {"func 3 outer", "CALL_OBJ 2", "CALL_OBJ 1", "CALL_OBJ 1", "STORE_LOCAL"}},
      // A declaration of a captured variable whose type is an object leaves its cell as it is.
      {"def f():\n    y: int\n    y = 2\n    def h():\n        return y\n    return h\n", true,
       {"func 1 f", "MAKE_CELL 0", "STORE_DEREF 0", "func 2 f.<locals>.h", "LOAD_DEREF"}},
      // Lambdas are numbered by their place in the function table.
      {"f = lambda: 1\ng = lambda x, y=2: x\n", true, {"func 1 <lambda>1", "func 2 <lambda>2 params=2"}},
  };
  for (const Case& c : cases) check(c);
}

TEST(Closures, Errors) {
  const Case cases[] = {
      {"x = 1\ndef f():\n    nonlocal x\n    x = 2\n", false,
       {"error[VP_NAME_006]: nonlocal x：外层的函数里没有这个变量", "提示：nonlocal 指外层函数的局部变量；模块级的变量用 global"}},
      {"def f():\n    x = 1\n    def g():\n        global x\n        nonlocal x\n    return g\n", false,
       {"error[VP_NAME_006]: x 不能同时是 global 和 nonlocal"}},
      {"from vorara import i32\ndef f(n: i32):\n    return lambda: n\n", false,
       {"error[VP_TYPE_002]: 参数 n 被里面的函数用到，不能是 i32 定型值"}},
      // A captured local is a cell: a typed annotation on it is refused, with what to do instead.
      {"from vorara import i32\ndef f():\n    x: i32 = 5\n    return lambda: x\n", false,
       {"t.py:3:5: error[VP_TYPE_002]: 变量 x 被里面的函数用到，不能标注为 i32", "提示：去掉 i32/f32 标注（max 档没写类型就是对象）"}},
      // The same for a declaration without a value.
      {"from vorara import i32\ndef f():\n    x: i32\n    x = 5\n    return lambda: x\n", false,
       {"t.py:3:5: error[VP_TYPE_002]: 变量 x 被里面的函数用到，不能标注为 i32", "提示：去掉 i32/f32 标注（max 档没写类型就是对象）"},
       {"已经有类型"}},
      {"from vorara import i32\ndef f():\n    def g() -> i32:\n        return 1\n    return g\n", false,
       {"error[VP_TYPE_004]: 函数 g 写在函数里，返回值不能标注 i32/f32"}},
  };
  for (const Case& c : cases) check(c);
  check({"f = lambda: 1\n", false, {"error[VP_UNSUPPORTED_002]: v0 不支持 lambda"}}, mini_profile());
}

// A read of a function's own captured variable is checked like a read of a local: possibly
// unassigned is an error, reported once; a variable captured from outside is always assigned.
TEST(Closures, CellReadsAreCheckedForAssignment) {
  const Case cases[] = {
      {"def g():\n    def h():\n        return x\n    print(x)\n    print(x)\n    x = 1\n    return h\n", false,
       {"t.py:4:11: error[VP_NAME_004]: 局部变量 x 在这里可能还没有赋值",
        "提示：Python 在这里会引发 UnboundLocalError；请在所有分支上先给它赋值"},
       {"t.py:5:"}},
      {"def g(c):\n    if c:\n        x = 1\n    f = lambda: x\n    return x\n", false,
       {"t.py:5:12: error[VP_NAME_004]: 局部变量 x 在这里可能还没有赋值"}},
      {"def g(c):\n    x = c\n    f = lambda: x\n    return x, f\n", true, {"func 1 g", "STORE_DEREF", "LOAD_DEREF"}},
      {"def g():\n    def h():\n        y = x\n        return y\n    x = 1\n    return h\n", true,
       {"func 2 g.<locals>.h", "LOAD_DEREF"}},
  };
  for (const Case& c : cases) check(c);
  // The second read of the first case yields nothing and no second diagnostic.
  static const PortContract contract;
  auto r = compile_program(cases[0].source, "t.py", contract, max_profile());
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().size(), 1u);
}

// A nonlocal mistake in a module function is reported once, by the closure resolution.
TEST(Closures, NonlocalMistakeReportedOnce) {
  static const PortContract contract;
  for (const char* source : {"x = 1\ndef f():\n    nonlocal x\n", "x = 1\ndef f():\n    global x\n    nonlocal x\n"}) {
    auto r = compile_program(source, "t.py", contract, max_profile());
    ASSERT_FALSE(r.has_value()) << source;
    size_t n = 0;
    for (const auto& d : r.error()) n += d.code == std::string_view("VP_NAME_006");
    EXPECT_EQ(n, 1u) << source;
  }
}

TEST(Comprehensions, LoopsFiltersAndCells) {
  const Case cases[] = {
      // Tuple targets unpack into hidden slots; the filter wraps the update.
      {"def f(pairs):\n    return [x * y for x, y in pairs if x]\n", true,
       {"BUILD_LIST 0", "GET_ITER", "FOR_ITER", "UNPACK 2", "UNBOX_TRUTH", "JUMP_IF_FALSE", "CALL_METHOD", "; append",
        "JUMP"},
       {"=x:", "=y:"}},
      // A loop variable a lambda captures gets one cell for the comprehension.
      {"def f():\n    return [lambda: i for i in range(3)]\n", true,
       {"MAKE_CELL", "FOR_ITER", "STORE_DEREF", "__closure__", "func 2 <lambda>2", "LOAD_DEREF"}},
      {"s = {k: v for k, v in {}.items()}\nt = {c for c in 'ab'}\ng = (c for c in 'ab')\n", true,
       {"BUILD_DICT 0", "SETITEM", "BUILD_SET 0", "; add", "BUILD_LIST 0", "; append", "GET_ITER", "STORE_GLOBAL 2"}},
      // Loop variables do not leak into the enclosing scope.
      {"def f():\n    [i for i in range(3)]\n    return i\n", true, {"warning[VP_NAME_001]: 名字 i 没有定义"}},
      {"def f(o):\n    return [1 for o.a in []]\n", false,
       {"error[VP_UNSUPPORTED_006]: 推导式的循环变量只能是名字或名字的元组"}},
  };
  for (const Case& c : cases) check(c);
}

TEST(Classes, PairAndNamespaceModes) {
  const Case cases[] = {
      // Pair mode: one dict of the entries in source order, annotations, then properties.
      {"class P:\n    \"doc\"\n    x = 1\n    n: int = 2\n    def get(self):\n        return self\n"
       "    @property\n    def v(self):\n        return 1\n",
       true,
       {"LOAD_BUILTIN", "; __class__", "text \"P\"", "BUILD_TUPLE 0", "text \"x\"", "text \"n\"", "text \"get\"",
        "LOAD_FUNC 1", "text \"__annotations__\"", "text \"int\"", "BUILD_DICT 1", "; property", "LOAD_FUNC 2",
        "CALL_OBJ 1", "BUILD_DICT 5", "CALL_OBJ 3", "STORE_GLOBAL"},
       {"SETITEM", "text \"doc\""}},
      // A setter's decorator names the property, so the body runs in namespace mode; one property
      // call with the getter and the setter.
      {"class P:\n    @property\n    def v(self):\n        return 1\n    @v.setter\n    def v(self, value):\n"
       "        pass\n    @v.deleter\n    def v(self):\n        pass\n",
       true, {"BUILD_DICT 0", "; property", "LOAD_FUNC 1", "LOAD_FUNC 2", "CALL_OBJ 2", "SETITEM", "; __class__"},
       {"LOAD_FUNC 3"}},
      // Namespace mode: class-level names become items of the hidden dict.
      {"class A:\n    x = 1\n    if x:\n        y = x\n", true,
       {"BUILD_DICT 0", "STORE_LOCAL 0", "SETITEM", "LOAD_LOCAL 0", "GETITEM", "UNBOX_TRUTH", "SETITEM", "; __class__",
        "LOAD_LOCAL 0", "CALL_OBJ 3"}},
      {"class A:\n    @staticmethod\n    def s():\n        pass\n    @classmethod\n    def c(cls):\n        pass\n", true,
       {"; staticmethod", "CALL_OBJ 1", "; classmethod", "CALL_OBJ 1", "BUILD_DICT 2"}},
      {"class A:\n    @v.setter\n    def v(self, x):\n        pass\n", false,
       {"error[VP_NAME_001]: @v.setter 前面要先有 @property 的 v"}},
      // A class inside a block at module level: its methods are registered where it stands.
      {"if True:\n    class A:\n        def m(self):\n            return self\n", true,
       {"; __class__", "LOAD_FUNC 1", "func 1 A.m params=1"}},
      // A class inside a function: its methods are nested functions with closures.
      {"def f(k):\n    class C:\n        def m(self):\n            return k\n    return C\n", true,
       {"func 1 f", "MAKE_CELL 0", "; __class__", "__closure__", "func 2 f.<locals>.C.m params=1", "LOAD_DEREF"}},
  };
  for (const Case& c : cases) check(c);
}

}  // namespace

namespace {

TEST(Desugar, AsyncFormsBecomeGenerators) {
  const Case cases[] = {
      // Two items: two nested levels, each with names of its own; await is yield from.
      {"async def main(a, b):\n    async with a as x, b as y:\n        await x\n", true,
       {"func 1 main", "=__vpaw", "=__vpaw", "GEN_START", "YIELD_FROM"}},
      // The docstring stays first; the inserted `if False: yield` makes it a generator.
      {"async def f():\n    \"doc\"\n    return 1\n", true, {"func 1 f", "GEN_START"}},
      // Nested ones too: desugared before the nested def is compiled.
      {"def f():\n    async def g():\n        pass\n    return g\n", true, {"func 2 f.<locals>.g", "GEN_START"}},
      {"async def f(it):\n    async for v in it:\n        pass\n    else:\n        return 2\n", true,
       {"__aiter__", "__anext__", "YIELD_FROM", "StopAsyncIteration"}},
      // Positional-only parameters compile as ordinary ones.
      {"def f(a, /, b):\n    return a\ng = lambda x, /: x\n", true, {"func 1 f params=2"}, {"VP_UNSUPPORTED_005"}},
      // A hole name written by the user is an ordinary name.
      {"def f():\n    return __VP_E0__\n", true, {"warning[VP_NAME_001]: 名字 __VP_E0__ 没有定义"}},
  };
  for (const Case& c : cases) check(c);
  check({"async def f():\n    pass\n", false, {"error[VP_UNSUPPORTED_001]: 不支持 async 函数"}}, mini_profile());
}

TEST(Desugar, GeneratedNameShapesAreReserved) {
  for (const char* name : {"__vpm3__", "__vpaw12__", "__vpns__"}) {
    const std::string src = std::string(name) + " = 1\n";
    check({src.c_str(), false, {"error[VP_SYNTAX_001]: 名字 ", name, " 留给编译器生成的代码，请换一个名字"}});
  }
  check({"__vp__ = 1\n__vpm__ = 2\n__vp3__ = 3\n__vpm3x__ = 4\n", true, {}, {"VP_SYNTAX_001"}});
  check({"def f(__vpm1__):\n    pass\n", false, {"error[VP_SYNTAX_001]"}});
}

}  // namespace

namespace {

TEST(Del, NamesAttributesAndItems) {
  const Case cases[] = {
      // A deleted name is read with the unbound check afterwards.
      {"def f(o, d):\n    y = 1\n    del y, o.a, d[1:2]\n    return y\n", true,
       {"LOAD_LOCAL", "; __unbound__", "CALL_OBJ 0", "STORE_LOCAL", "; delattr", "text \"a\"", "CALL_OBJ 2", "POP",
        "BUILD_SLICE", "DELITEM", "LOAD_LOCAL_CHECKED"}},
      // In a namespace-mode class body the name is an item of the namespace.
      {"class A:\n    x = 1\n    del x\n", true, {"SETITEM", "DELITEM", "; __class__"}},
      {"def f():\n    del f()\n", false, {"error[VP_UNSUPPORTED_001]: del 的目标只能是名字、属性、下标"}},
  };
  for (const Case& c : cases) check(c);
}

}  // namespace

namespace {

// Many nested functions grow the function table while the body that defines them compiles.
TEST(Closures, ManyNestedFunctionsInOneBody) {
  std::string src = "def f():\n";
  for (int i = 0; i < 40; ++i) src += "    g" + std::to_string(i) + " = lambda: " + std::to_string(i) + "\n";
  src += "    def h():\n        return (lambda: 1)()\n    return h\n";
  check({src.c_str(), true, {"func 1 f", "func 41 <lambda>41", "func 42 f.<locals>.h", "func 43 <lambda>43"}});
}

}  // namespace
