// The expression and statement compiler: sources against fragments of their listing, and
// against the diagnostics they must produce, in the max and the typed profiles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vorara/compiler/names.h"
#include "vorara/compiler/pipeline.h"
#include "vorara/compiler/program.h"

namespace {

using namespace vorara;

// Holds success and failure in one text, so the tests can search for code fragments and
// diagnostics in the same way.
struct Listing {
  bool ok = false;
  std::string text;  // the listing, or the diagnostics one a line
};

Listing compile(std::string_view source, const CompileProfile& profile) {
  static const PortContract contract;
  auto r = compile_program(source, "t.py", contract, profile);
  Listing out;
  out.ok = r.has_value();
  if (r) out.text = program_listing(*r);
  // Warnings are appended to the listing of a program that compiled; a program that failed yields
  // its diagnostics alone. This is what lets a fragment table ask for DIV_F64 and
  // warning[VP_CONST_001] in one row.
  for (const auto& d : r ? r->warnings : r.error()) out.text += diagnostic_render(d) + "\n";
  return out;
}

// The fragments in present may occur anywhere and in any order. They are matched as substrings:
// "CONST_I32 5" would also be found in "CONST_I32 50", and "JUMP" in absent rules out JUMP_IF_TRUE
// as well.
struct Case {
  const CompileProfile& profile;
  const char* source;
  std::vector<const char*> present;
  std::vector<const char*> absent = {};
};

TEST(ExprCompiler, ListingFragments) {
  // Folding shows as a finished constant together with missing operators: 2 + 3 leaves CONST_I32 5
  // and no ADD_INT. Integers beyond 32 bits go to the constant table, as 0XFFFFFFFFFF does with
  // 1099511627775. For keywords, print(1, end='') has one positional argument, so its operand is 1
  // | 0x80 = 129. The chain 1 < 2 < 3 stays unfolded and keeps its middle operand in the hidden
  // local $0.
  const Case cases[] = {
      {max_profile(), "print(2 + 3)", {"LOAD_BUILTIN 0  ; print", "CONST_I32 5", "BOX_INT", "CALL_OBJ 1", "POP"},
       {"ADD_INT", "BINARY"}},
      {max_profile(), "print(0XFFFFFFFFFF, 10_000_000_000, 0b1_0000000000000000000000000000000000000000000000000000000000000000000)",
       {"LOAD_CONST_OBJ 0  ; int 1099511627775", "int 10000000000", "int 147573952589676412928"}},
      {max_profile(), "print(1 < 2 < 3)",
       {"locals: 0=$0:int", "DUP", "STORE_LOCAL 0", "LT_S32", "JUMP_IF_FALSE", "CONST_I32 0", "BOX_BOOL"}},
      // Mixed operands widen; an object operand takes the object form.
      {max_profile(), "print(1 + 2.5, -True, 7 // 2)", {"CONST_F64 3.5", "CONST_I32 -1", "CONST_I32 3"}, {"BINARY"}},
      {max_profile(), "print(2 ** 3, None + 1)", {"BINARY 6", "LOAD_NONE", "BINARY 0"}},
      {max_profile(), "print(-print)", {"UNARY 0"}},
      // A constant division by zero is not folded: the object form in max, the typed one with a warning else.
      {max_profile(), "print(1 / 0)", {"BINARY 3"}, {"VP_CONST_001"}},
      {mini_profile(), "1 / 0", {"DIV_F64", "warning[VP_CONST_001]"}},
      {max_profile(), "print(print < 1 < 2)", {"COMPARE 2", "UNBOX_TRUTH"}},
      {max_profile(), "print(print == 1, 1 in [1])", {"COMPARE 0", "COMPARE 8", "BUILD_LIST 1"}},
      {max_profile(), "print(not print, not 1)", {"UNBOX_TRUTH", "NOT", "LOAD_FALSE"}},
      {max_profile(), "print(1 if print else 2.5)", {"UNBOX_TRUTH", "BOX_INT", "BOX_F64"}},
      {max_profile(), "print(0 or 5, 1 and 0)", {"CONST_I32 5", "CONST_I32 0"}, {"JUMP"}},
      {max_profile(), "print(print or 0)", {"DUP", "UNBOX_TRUTH", "JUMP_IF_TRUE"}},
      // Each display counts its items, whatever order a compiler evaluates call arguments in.
      {max_profile(), "print({1: 2, 3: 4}, [5, 6, 7])", {"BUILD_DICT 2", "BUILD_LIST 3"}, {"BUILD_DICT 0", "BUILD_LIST 0"}},
      {max_profile(), "'docstring'\nprint((1, 'a'), {2})", {"BUILD_TUPLE 2", "BUILD_SET 1", "text \"a\""},
       {"docstring"}},
      {max_profile(), "while print:\n    if print:\n        break\n    continue\nelse:\n    print(1)",
       {"JUMP_IF_FALSE", "JUMP"}},
      {max_profile(), "assert print, 'm'", {"AssertionError", "RAISE"}},
      {max_profile(), "assert True", {}, {"AssertionError"}},
      {max_profile(), "raise ValueError('x') from print", {"__raise_from__", "CALL_OBJ 2", "RAISE"}},
      // Calls: unpacking through __apply__, keywords as a dict (count | 0x80), methods, items.
      {max_profile(), "print(*[1, 2], sep=\"-\")",
       {"; __apply__\n", "; print\n", "; list\n", "BUILD_LIST 2", "; __merge__\n", "BUILD_DICT 0", "BUILD_DICT 1",
        "CALL_OBJ 3"}},
      {max_profile(), "print(**print)", {"BUILD_LIST 0", "BUILD_DICT 0", "; __merge__\n"}},
      {max_profile(), "print(1, end='')", {"CALL_OBJ 129", "text \"end\""}},
      {max_profile(), "'a'.upper(2)\n[1][0]\nprint.x.y", {"CALL_METHOD 0, 1  ; upper", "GETITEM", "GETATTR 3  ; y"}},
      {max_profile(), "print({1: 2, **print, 3: 4}, {**print}, {})",
       {"BUILD_DICT 1", "CALL_OBJ 2", "BUILD_DICT 0"}},
      {max_profile(), "print(__name__, __file__, 2j, frozenset)",
       {"text \"t\"", "text \"t.py\"", "; __import__\n", "text \"_vp_builtins\"", "GETATTR", "; complex\n",
        "CONST_F64 2", "; frozenset\n"}},
      {max_profile(), "print(f'a{print!r:>8}b{print=}', f'{print:{print}.2f}', f'')",
       {"text \"a\"", "; repr\n", "text \">8\"", "; format\n", "CALL_OBJ 2", "BINARY 0", "text \"print=\"",
        "text \".2f\"", "text \"\""}},
      {max_profile(), "print([1, *print, 2], (*print,), {*print})",
       {"BUILD_LIST 1", "; list\n", "BINARY 0", "; tuple\n", "; set\n"}},
      {max_profile(), "print[1:2]\nprint[::3]", {"BUILD_SLICE", "LOAD_NONE", "GETITEM"}},
      // A pattern's literal is compiled from generated code that carries the whole pattern's
      // span: its value, not that text, is the constant.
      {max_profile(), "match print:\n    case [10000000000, {'k': 0x1_0000_0000}]:\n        pass",
       {"int 10000000000", "int 4294967296"}, {"VP_SYNTAX_001"}},
      {tiny_profile(), "(-2147483648)", {"CONST_I32 -2147483648"}},
      {tiny_profile(), "1 < 2.5\nTrue & False\n7 >> 1", {"POP"}, {"LT_F64", "AND", "SHR"}},
      {mini_profile(), "7 / 2", {"CONST_F64 3.5"}},
      {tiny_profile(), "while True:\n    break\nelse:\n    2\n3", {"CONST_I32 3"}, {"CONST_I32 2"}},
  };
  for (const Case& c : cases) {
    const Listing l = compile(c.source, c.profile);
    // Each row here must compile. The text is printed on failure, since it then holds the
    // diagnostics that explain why.
    EXPECT_TRUE(l.ok) << c.source << "\n" << l.text;
    for (const char* p : c.present) EXPECT_NE(l.text.find(p), std::string::npos) << c.source << " lacks " << p << "\n" << l.text;
    // The search covers the appended warnings too, so a diagnostic code in absent proves that the
    // warning was not given.
    for (const char* a : c.absent) EXPECT_EQ(l.text.find(a), std::string::npos) << c.source << " has " << a << "\n" << l.text;
  }
}

// ok states whether the program compiles in spite of its diagnostics: true for rows with warnings
// alone, false once an error is among them. A row with no lines and ok = true checks that the
// source is accepted.
struct DiagCase {
  const CompileProfile& profile;
  const char* source;
  std::vector<const char*> lines;  // rendered diagnostic lines, in order of appearance
  bool ok = false;
};

TEST(ExprCompiler, Diagnostics) {
  // The lines are parts of the rendered text and must match it to the character. The int range,
  // for instance, is written with the minus sign U+2212 and not with an ASCII hyphen. Positions
  // count characters from 1, so the delay in "x = delay" on the second line is at 2:5.
  const DiagCase cases[] = {
      {tiny_profile(), "2147483648",
       {"t.py:1:1: error[VP_CONST_001]: 整数常量超出 int 的范围", "    期望 −2147483648 … 2147483647，实际 2147483648",
        "    提示：Mini/Tiny 档的 int 是 32 位，越界不会被静默截断"}},
      {tiny_profile(), "0x8000_0000", {"实际 0x8000_0000"}},
      {max_profile(), "nope", {"error[VP_NAME_001]: 名字 nope 没有定义"}},
      {mini_profile(), "i32", {"名字 i32 没有定义", "提示：先 `from vorara import i32`"}},
      {mini_profile(), "abs", {"error[VP_TYPE_004]: abs 是函数，只能调用"}},
      // A builtin the compiler only calls is no value in max either, at module level and in a function.
      {max_profile(), "from vorara import delay\nx = delay\ndef f():\n    return delay\n",
       {"t.py:2:5: error[VP_TYPE_004]: delay 是函数，只能调用", "t.py:4:12: error[VP_TYPE_004]: delay 是函数，只能调用"}},
      {mini_profile(), "assert 1 < 2", {"error[VP_UNSUPPORTED_001]: v0 不支持 assert", "    提示：换用 max 档（VoraRa Dez）"}},
      {mini_profile(), "del x", {"error[VP_UNSUPPORTED_001]: v0 不支持 del", "    提示：换用 max 档（VoraRa Dez）"}},
      {tiny_profile(), "None\nnot 'x'\n2 ** 3\n1 is 2", {"v0 的值没有 None", "v0 不支持 字符串", "v0 不支持 **", "v0 不支持 is"}},
      {tiny_profile(), "1.5 << 2\n~1.5\n1.5 & 1",
       {"<< 只用于整数，实际是 float 与 int", "float 不支持一元 ~", "& 只用于整数和 bool，实际是 float 与 int"}},
      {tiny_profile(), "1 if True else 2.5", {"error[VP_TYPE_005]: 条件表达式的两个分支类型不同：int 与 float"}},
      {mini_profile(), "nope1 + nope2", {"名字 nope1 没有定义", "名字 nope2 没有定义"}},
      {max_profile(), "print({nope1: nope2, **nope3, 1: nope4})",
       {"名字 nope1 没有定义", "名字 nope2 没有定义", "名字 nope3 没有定义", "名字 nope4 没有定义"}},
      {max_profile(), "return 1\nprint(2)\nprint(3)",
       {"error[VP_FLOW_002]: return 只能写在函数里", "t.py:2:1: warning[VP_FLOW_004]: 这里的代码不会执行，已省略"}},
      {max_profile(), "break", {"error[VP_FLOW_001]: break 不在循环里"}},
      {max_profile(), "super()", {"error[VP_FLOW_005]: 不带参数的 super() 只能写在类的方法里"}},
      // A function nested in a method is no method; a method of a class made in a function is.
      {max_profile(), "class A:\n    def m(self):\n        def inner():\n            return super()\n        return inner\n",
       {"t.py:4:20: error[VP_FLOW_005]: 不带参数的 super() 只能写在类的方法里"}},
      {mini_profile(), "(1)(2)", {"error[VP_UNSUPPORTED_002]: 只能调用函数、内建函数或端口命令"}},
      {max_profile(), "raise", {"error[VP_FLOW_005]: 不带参数的 raise 只能写在 except 里"}},
      {max_profile(), "raise ValueError('x')\nprint(1)", {"t.py:2:1: warning[VP_FLOW_004]: 这里的代码不会执行，已省略"}, true},
      {max_profile(), "assert False\nprint(1)", {"warning[VP_FLOW_004]"}, true},
      {tiny_profile(), "while True:\n    pass\nelse:\n    1\n2",
       {"t.py:4:5: warning[VP_FLOW_004]: while True 没有 break，else 不会执行，已省略",
        "t.py:5:1: warning[VP_FLOW_004]: 这里的代码不会执行，已省略"}, true},
      {tiny_profile(), "def f() -> int:\n    return\n", {"error[VP_TYPE_007]: 这里需要返回一个值", "期望 int，实际 None"}},
      {tiny_profile(), "def f():\n    return 5\n", {"函数 f 没有声明返回类型，不能返回值", "提示：在 def 行加上 `-> 类型`"}},
      {tiny_profile(), "def f() -> int:\n    if True:\n        return 1\n", {}, true},
      // A never-taken branch is not compiled; a constant-true one ends the chain.
      {tiny_profile(), "if False:\n    nope\nelif True:\n    1\nelse:\n    nope2\nif -0.0:\n    nope3\n", {}, true},
      {tiny_profile(), "def f(n: int) -> int:\n    while n < 2:\n        return 1\n", {"error[VP_FLOW_003]"}},
  };
  for (const DiagCase& c : cases) {
    const Listing l = compile(c.source, c.profile);
    EXPECT_EQ(l.ok, c.ok) << c.source << "\n" << l.text;
    // The search for a fragment begins where the previous one was found, which enforces the order
    // of the diagnostics.
    size_t at = 0;
    for (const char* line : c.lines) {
      const size_t found = l.text.find(line, at);
      EXPECT_NE(found, std::string::npos) << c.source << " lacks (in order) " << line << "\n" << l.text;
      // The position moves to the start of the match, not past its end, so the next fragment may
      // come from the same rendered line. A fragment that is not found leaves it unchanged, and
      // the remaining ones are still checked from the last good place.
      if (found != std::string::npos) at = found;
    }
  }
}

// The deepest nesting the parser accepts compiles or ends in one limit diagnostic, never in a
// native stack overflow.
TEST(ExprCompiler, DeepNestingEndsInALimitDiagnostic) {
  // Four shapes of depth: 990 prefix operators, a sum of 991 operands that nests to the left, 190
  // lists inside each other, and 190 nested if statements. They put different recursive paths
  // under load, in expressions as well as in statements.
  std::string unary(990, '-');
  unary += "1";
  std::string sum = "1";
  // x is not defined, so each operand that is visited could report an error of its own. That makes
  // this chain suitable for counting diagnostics below.
  for (int i = 0; i < 990; ++i) sum += "+x";
  std::string lists(190, '[');
  lists += std::string(190, ']');
  std::string ifs;
  // Block i is indented by i spaces, so each if is the body of the one before it; the final pass
  // sits one level deeper, at 190.
  for (int i = 0; i < 190; ++i) ifs += std::string(static_cast<size_t>(i), ' ') + "if print:\n";
  ifs += std::string(190, ' ') + "pass\n";
  for (const std::string& source : {unary, sum, "print(" + lists + ")", ifs}) {
    const Listing l = compile(source, max_profile());
    // Three outcomes are accepted: success, the nesting limit, or a syntax error from the parser.
    // A stack overflow would end the test process before this check is reached.
    EXPECT_TRUE(l.ok || l.text.find("VP_LIMIT_001") != std::string::npos || l.text.find("VP_SYNTAX_001") != std::string::npos)
        << l.text.substr(0, 400);
  }
  // One diagnostic for the whole deep chain, not one per operand past the bound.
  const Listing deep = compile(sum, max_profile());
  const size_t first = deep.text.find("error[VP_LIMIT_001]: 表达式嵌套太深");
  EXPECT_NE(first, std::string::npos) << deep.text.substr(0, 400);
  // The second search starts 20 characters on. The text "error[VP_LIMIT_001]:" is exactly that
  // long, so the first occurrence of the code is not found again.
  EXPECT_EQ(deep.text.find("VP_LIMIT_001", first + 20), std::string::npos) << deep.text.substr(0, 400);
}

TEST(ExprCompiler, BuiltinTableHoldsSourceNamesAndHelpers) {
  const auto names = builtin_names();
  // The table also holds helpers that the compiler calls itself, such as __apply__ for unpacked
  // arguments and __merge__ for keyword dicts. Listings resolve LOAD_BUILTIN numbers to these
  // names.
  for (std::string_view n : {"print", "AssertionError", "super", "_call", "__apply__", "__merge__", "__raise_from__"})
    EXPECT_NE(std::find(names.begin(), names.end(), n), names.end()) << n;
  EXPECT_TRUE(is_builtin_name("ValueError"));
  // Being in the table does not make a name usable in source: __merge__ is present above, yet it
  // is not a builtin name for the program being compiled.
  EXPECT_FALSE(is_builtin_name("__merge__"));
}

}  // namespace

namespace {

TEST(ExprCompiler, PositionalArgumentLimit) {
  // Builds a call with n equal arguments: call(3) gives "print(1, 1, 1)".
  auto call = [](int n) {
    std::string s = "print(";
    for (int i = 0; i < n; ++i) s += i ? ", 1" : "1";
    return s + ")";
  };
  // 127 is the largest count that leaves bit 0x80 of the CALL_OBJ operand free to mark keywords;
  // 128 would be that bit itself.
  EXPECT_TRUE(compile(call(127), max_profile()).ok);
  const Listing over = compile(call(128), max_profile());
  EXPECT_FALSE(over.ok);
  EXPECT_NE(over.text.find("error[VP_LIMIT_001]: 实参超过 127 个"), std::string::npos) << over.text;
  // The limit counts the arguments that compiled; each failing one reports its own error.
  const Listing failing = compile("print(nope, " + call(127).substr(6), max_profile());
  EXPECT_FALSE(failing.ok);
  EXPECT_NE(failing.text.find("名字 nope 没有定义"), std::string::npos) << failing.text;
  EXPECT_EQ(failing.text.find("实参超过"), std::string::npos) << failing.text;
  // A failing argument does not stop the ones after it from being compiled: nope2 is reported
  // although nope1 has already failed.
  const Listing both = compile("print(nope1, 1, nope2)", max_profile());
  EXPECT_NE(both.text.find("名字 nope2 没有定义"), std::string::npos) << both.text;
}

}  // namespace
