// Match patterns as generated test texts, and the match, := and except* statements compiled:
// sources against fragments of their listing (in order) or the diagnostics they must produce.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../src/vorara/src/compiler/scope/scope.h"
#include "vorara-parser/parser.h"
#include "vorara/compiler/pipeline.h"
#include "vorara/compiler/program.h"

namespace {

using namespace vorara;

// The test text of the first case of `match s:` with the given pattern.
std::optional<std::string> condition_of(const std::string& pattern, std::string* diagnostics = nullptr) {
  const std::string source = "match s:\n    case " + pattern + ":\n        pass\n";
  auto parsed = vorara_parser::parse_module(source);
  EXPECT_TRUE(parsed.errors.empty()) << pattern;
  if (parsed.statements.empty()) return std::nullopt;
  const auto* m = parsed.statements.front().as<vorara_parser::stmt::Match>();
  if (!m || m->cases.empty()) return std::nullopt;
  CompilerContext ctx;
  ctx.profile = &max_profile();
  ctx.source = source;
  auto text = pattern_condition(ctx, m->cases.front().pattern, "s");
  if (diagnostics)
    for (const auto& d : ctx.diagnostics) *diagnostics += std::string(d.code) + " " + d.message + "\n";
  return text;
}

TEST(PatternCondition, Texts) {
  const struct {
    const char* pattern;
    const char* text;
  } cases[] = {
      {"[1, *rest, 2]",
       "(isinstance(s, (list, tuple, range)) and len(s) >= 2 and (s[0] == (1)) and "
       "bool([rest := list(s[1:len(s) - 1])]) and (s[-1] == (2)))"},
      {"[*_]", "(isinstance(s, (list, tuple, range)) and len(s) >= 0)"},
      {"(a, [b, _])",
       "(isinstance(s, (list, tuple, range)) and len(s) == 2 and bool([a := s[0]]) and "
       "(isinstance(s[1], (list, tuple, range)) and len(s[1]) == 2 and bool([b := s[1][0]]) and True))"},
      {"Point(x=0)", "(isinstance(s, (Point)) and hasattr(s, \"x\") and (s.x == (0)))"},
      {"int(n)", "(isinstance(s, (int)) and bool([n := s]))"},
      {"Point(a, b)",
       "(isinstance(s, (Point)) and bool([a := getattr(s, (Point).__match_args__[0])]) and "
       "bool([b := getattr(s, (Point).__match_args__[1])]))"},
      {"_", "True"},
      {"1 | 2", "((s == (1)) or (s == (2)))"},
      {"None", "(s is None)"},
      {"-1", "(s == (-1))"},
      {"Color.RED", "(s == (Color.RED))"},
      {"{\"k\": v, **rest}",
       "(isinstance(s, dict) and (\"k\") in s and bool([v := s[(\"k\")]]) and "
       "bool([rest := {__vpk: __vpv for __vpk, __vpv in s.items() if __vpk not in ((\"k\"),)}]) )"},
      {"{**rest}",
       "(isinstance(s, dict) and bool([rest := {__vpk: __vpv for __vpk, __vpv in s.items() if __vpk not in ()}]) )"},
      {"[x, y] as p",
       "((isinstance(s, (list, tuple, range)) and len(s) == 2 and bool([x := s[0]]) and bool([y := s[1]])) and "
       "bool([p := s]))"},
  };
  for (const auto& c : cases) {
    auto text = condition_of(c.pattern);
    ASSERT_TRUE(text) << c.pattern;
    EXPECT_EQ(*text, c.text) << c.pattern;
    // Every text must read back as an expression.
    EXPECT_TRUE(vorara_parser::parse_expression(*text)) << *text;
  }
}

TEST(PatternCondition, StarOutsideASequenceIsRefused) {
  for (const char* pattern : {"[*a, *b]", "Point(*a)", "{\"k\": *a}"}) {
    std::string diagnostics;
    EXPECT_FALSE(condition_of(pattern, &diagnostics)) << pattern;
    EXPECT_NE(diagnostics.find("VP_UNSUPPORTED_001 `*名字` 只能写在序列模式里"), std::string::npos) << diagnostics;
  }
}

struct Case {
  const char* source;
  bool ok;
  std::vector<const char*> in_order;  // each found after the one before
  std::vector<const char*> absent = {};
};

void check(const Case& c) {
  static const PortContract contract;
  auto r = compile_program(c.source, "t.py", contract, max_profile());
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

TEST(Match, CasesBecomeAnIfChain) {
  check({"def f(v):\n"
         "    match v:\n"
         "        case 1:\n"
         "            return 'one'\n"
         "        case [x, *_] if x > 2:\n"
         "            return x\n"
         "        case _:\n"
         "            return None\n",
         true,
         // the subject is stored once; the guard is tested after the pattern bound x
         {"STORE_LOCAL 1", "LOAD_LOCAL 1", "; isinstance", "; len", "STORE_LOCAL 2", "COMPARE", "RET"}});
  // Diagnostics of a case test point at the pattern; a guard's at the guard; the other cases
  // are still compiled.
  check({"s = 1\n"
         "match s:\n"
         "    case q.r:\n"
         "        pass\n"
         "    case 2 if zz:\n"
         "        pass\n"
         "    case [*a, *b]:\n"
         "        pass\n",
         false,
         // the tests are all generated before the chain is compiled
         {"t.py:7:15: error[VP_UNSUPPORTED_001]: `*名字` 只能写在序列模式里", "t.py:3:10: error[VP_NAME_001]: 名字 q 没有定义",
          "t.py:5:15: error[VP_NAME_001]: 名字 zz 没有定义"}});
  // A subject that fails produces nothing more.
  check({"match nowhere:\n    case 1:\n        pass\n", false, {"名字 nowhere 没有定义"}, {"isinstance"}});
}

TEST(NamedExpr, BindsInTheEnclosingScope) {
  // In the module body a := inside a comprehension makes a module variable.
  // (y is declared before the comprehension runs: global 0, then ys global 1)
  check({"ys = [(y := x * 2) for x in range(3)]\nprint(y)\n", true,
         {"STORE_GLOBAL 0", "; append", "STORE_GLOBAL 1", "LOAD_GLOBAL 0"}});
  // Inside a function it is a local of the function, not of the comprehension.
  check({"def f(xs):\n    [last := x for x in xs]\n    return last\n", true, {"locals:", "last:object"}});
  check({"print((a.b := 1))\n", false, {"error[VP_UNSUPPORTED_006]: := 的目标只能是名字"}});
  check({"print([x for x in [1] if (x := 2)])\n", false,
         {"error[VP_SYNTAX_001]: 推导式的循环变量 x 不能再用 := 赋值"}});
}

TEST(ExceptStar, LoweredOntoTheGroupHelpers) {
  check({"def f():\n"
         "    try:\n"
         "        pass\n"
         "    except* ValueError as e:\n"
         "        print(e)\n"
         "    except* (TypeError, KeyError):\n"
         "        pass\n"
         "    else:\n"
         "        pass\n"
         "    finally:\n"
         "        pass\n"
         "    try:\n"
         "        pass\n"
         "    except* OSError:\n"
         "        pass\n",
         true,
         // two statements, two sets of hidden names; the matched part has a prefix of its own
         {"__vpeg13__", "__vpr13__", "__vpxm13__", "__vpeg178__", "text \"_vp_builtins\"", "; _eg_wrap", "; _eg_split",
          "; _eg_split", "; _eg_reraise", "; _eg_wrap", "; _eg_split", "; _eg_reraise"},
         {"__vpm13__"}});
  check({"try:\n    pass\nexcept*:\n    pass\n", false, {"t.py:3:1: error[VP_SYNTAX_001]: except* 要写异常类型"}});
  // Functions inside a clause are compiled after the statement; the rewritten tree outlives it
  // (as does a case test with a lambda in its guard).
  check({"def f(v):\n"
         "    try:\n"
         "        pass\n"
         "    except* ValueError:\n"
         "        def g():\n"
         "            return v\n"
         "        return g\n"
         "    match v:\n"
         "        case [x] if (lambda: x)():\n"
         "            return x\n",
         true,
         {"func 1 f", "MAKE_CELL", "f.<locals>.g", "LOAD_DEREF", "<lambda>", "LOAD_DEREF"}});
  // A diagnostic inside a clause body names the body's own line.
  check({"try:\n    pass\nexcept* ValueError:\n    nothing_here()\n", false,
         {"t.py:4:5: error[VP_NAME_001]"}});
}

}  // namespace
