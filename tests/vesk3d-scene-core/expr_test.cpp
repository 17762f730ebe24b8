// The expression language: lexing, grammar, call check and evaluation as one table; scoped
// lookup; environments; and hostile input (deep nesting, long chains).
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <string>

#include "vesk3d/expr/expr.h"

namespace {

using namespace vesk3d;

// Puts the kind before the value so that a case can tell a boolean true from the number 1, which
// compare as equal in the language itself.
std::string shown(const ExprValue& v) {
  std::string out = expr_kind_name(v);
  out += " ";
  switch (v.kind()) {
    case ExprKind::Number: {
      char buf[32];
      // to_chars gives the shortest text that reads back as the same number, whatever the locale.
      // It writes no closing zero byte, hence the string built from the start and end pointers.
      auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v.as_number_unchecked());
      return out + std::string(buf, end);
    }
    case ExprKind::Bool: return out + (v.as_bool_unchecked() ? "true" : "false");
    case ExprKind::Text: return out + "'" + v.as_text_unchecked() + "'";
    case ExprKind::Color: {
      const Vec4& c = v.as_color_unchecked();
      char buf[64];
      // %g keeps six significant digits, so an alpha of 80 in hex, 128 / 255, shows as 0.501961.
      std::snprintf(buf, sizeof buf, "%g %g %g %g", c[0], c[1], c[2], c[3]);
      return out + buf;
    }
  }
  return out;
}

// The outcome as one line: "数 2", a parse error "第 N 个字符：…", or an evaluation error.
std::string run(const std::string& text, const ExprEnv& env) {
  // Parsing and the call check come first, so a text that fails there is never evaluated. Parse
  // errors carry a column; evaluation errors are returned as they are.
  auto parsed = parse_scene_expr_plain(text);
  if (!parsed) return expr_parse_error_text(parsed.error());
  auto value = eval_scene_expr(**parsed, env);
  if (!value) return value.error();
  return shown(*value);
}

// The names are flat keys: tank1 and tank1.level are two separate entries, not an object and its
// member. This lets the table show that dots at the end are dropped, with "tank1." reading 4 and
// "tank1.level.." reading 42.
ExprVars table_vars() {
  ExprVars v;
  v.set("a", ExprValue::number(1));
  v.set("b", ExprValue::number(2));
  v.set("c", ExprValue::number(3));
  v.set("t", ExprValue::number(0.25));
  v.set("on", ExprValue::boolean(true));
  v.set("tank1.level", ExprValue::number(42));
  v.set("tank1", ExprValue::number(4));
  v.set("nan", ExprValue::number(std::nan("")));
  v.set("label", ExprValue::text("P-1"));
  return v;
}

TEST(Expr, Table) {
  struct Case {
    const char* text;
    const char* outcome;
  };
  // Comparisons don't chain: in "a < b < c" the parser is done after b, and the second < in column
  // 7 is left over. The word not binds looser than ==, so "not a == b" negates the comparison,
  // while ! is refused after ==. Columns count characters, not bytes: in the case with 水, which
  // takes three bytes, the ¤ is still in column 9. The call check instead gives column 1 wherever
  // the call stands.
  const Case cases[] = {
      // grammar
      {"a < b < c", "第 7 个字符：表达式后面多了内容"},
      {"(a < b) == true", "布尔 true"},
      {"not a == b", "布尔 true"},
      {"a == not b", "第 10 个字符：表达式后面多了内容"},
      {"-a * b", "数 -2"},
      {"+a", "数 1"},
      {"a ? b : c ? 7 : 8", "数 2"},
      {"0 ? b : 0 ? 7 : 8", "数 8"},
      {"a == !b", "第 6 个字符：这里不该出现 !"},
      {"(a + b", "第 7 个字符：这里应该是 )"},
      {"a ? b", "第 6 个字符：这里应该是 :"},
      {"max(a b)", "第 7 个字符：这里应该是 ,"},
      {"max(a,", "第 7 个字符：表达式不完整"},
      {"    ", "第 5 个字符：表达式不完整"},
      {"* a", "第 1 个字符：这里不该出现 *"},
      {"a and or", "没有叫 or 的参数或状态"},  // an operand: or is a plain name there
      {"tank1.", "数 4"},
      {"tank1.level..", "数 42"},
      // lexer
      {"'abc", "第 1 个字符：字符串的引号没有结束"},
      {"\"it's\"", "字符串 'it's'"},
      {"#fff", "第 1 个字符：颜色 #fff 要写成 #RRGGBB、#RRGGBBAA，或者状态色 #running、#stopped、#fault、#alarm"},
      {"#FF8800 == #ff8800", "布尔 true"},
      {"#Running", "颜色 0.133333 0.772549 0.368627 1"},
      {"#00000080", "颜色 0 0 0 0.501961"},
      {"1.2.3", "第 1 个字符：数 1.2.3 写得不对"},
      {"1e+", "第 1 个字符：数 1e+ 写得不对"},
      {"2e3 + .5", "数 2000.5"},
      {"5px", "第 2 个字符：表达式后面多了内容"},
      {"a = b", "第 3 个字符：不认识的符号 ="},
      {"温度 > 3", "没有叫 温度 的参数或状态"},
      {"'水' + 1 ¤", "第 9 个字符：不认识的符号 ¤"},
      // call check
      {"min()", "第 1 个字符：函数 min 至少要一个参数"},
      {"abs(1, 2)", "第 1 个字符：函数 abs 要 1 个参数，写了 2"},
      {"foo(1)", "第 1 个字符：没有函数 foo"},
      {"1 + clamp(1, 2)", "第 1 个字符：函数 clamp 要 3 个参数，写了 2"},
      // evaluation
      {"1 + 'x'", "需要数，得到字符串"},
      {"'a' == 'a'", "布尔 true"},
      {"'a' == 1", "不能拿字符串和数比较"},
      {"#000000 != 1", "不能拿颜色和数比较"},
      {"true + 1", "数 2"},
      {"true == 1", "布尔 true"},
      {"0.1 + 0.2 == 0.3", "布尔 true"},
      {"nan != nan", "布尔 true"},
      {"nan < 1 or nan >= 1", "布尔 false"},
      {"-7 % 3", "数 2"},
      {"7 % -3", "数 1"},
      {"1 / 0", "除数是 0"},
      {"1 % -0", "除数是 0"},
      {"'a' / 0", "除数是 0"},
      {"'a' / 2", "需要数，得到字符串"},
      {"5 % nan", "数 nan"},
      {"false and missing", "布尔 false"},
      {"true or 1 / 0", "布尔 true"},
      {"a and 2", "布尔 true"},
      {"missing or true", "没有叫 missing 的参数或状态"},
      {"on ? 1 : missing", "数 1"},
      {"not label", "需要布尔，得到字符串"},
      {"-label", "需要数，得到字符串"},
      {"mix(#000000, #ffffff, 2)", "颜色 1 1 1 1"},
      {"mix(0, 10, t)", "数 2.5"},
      {"mix(0, #ffffff, 0.5)", "mix 要两个数或两个颜色，得到数和颜色"},
      {"mix(0, 10, nan)", "数 nan"},
      {"sin(90)", "数 1"},
      {"cos(0) + tan(0)", "数 1"},
      {"atan2(1, 0)", "数 90"},
      {"round(-0.5)", "数 -1"},
      {"round(2.5)", "数 3"},
      {"floor(-1.5) + ceil(1.2)", "数 0"},
      {"sqrt(-1)", "sqrt 的参数是负数"},
      {"sqrt(nan)", "数 nan"},
      {"sign(-3) + sign(0) + sign(9)", "数 0"},
      {"degrees(1) > 57.29 and radians(180) > 3.14", "布尔 true"},
      {"pow(2, 10)", "数 1024"},
      {"step(1, 2) + step(3, 2)", "数 1"},
      {"clamp(5, 10, 0)", "数 5"},
      {"clamp(15, 10, 0)", "数 10"},
      {"clamp(15, nan, 10)", "数 10"},
      {"clamp(15, nan, nan)", "数 15"},  // no range at all: x unchanged
      {"clamp(nan, 0, 1)", "数 nan"},
      {"min(3, nan, 1)", "数 1"},
      {"min(nan)", "数 inf"},
      {"max(nan, nan)", "数 -inf"},
      {"max(1, 'x', missing)", "没有叫 missing 的参数或状态"},
      {"max(1, 'x', #000000)", "需要数，得到字符串"},
      {"abs(true) + max(false)", "数 1"},
  };
  // Several results differ from plain C++. The remainder is not negative for either sign of
  // divisor: -7 % 3 is 2 and 7 % -3 is 1. Equality allows a small error, so 0.1 + 0.2 equals 0.3.
  // min and max skip nan and start from the infinities, which is what remains when all arguments
  // are nan. clamp accepts its limits in either order, and mix limits its third argument, so 2
  // gives the second colour.
  ExprVars vars = table_vars();
  // The order of evaluation is part of the outcome. A zero divisor is reported before the type of
  // the left side, so 'a' / 0 complains about the zero. The operators and, or and ?: skip what
  // they don't need, so a missing name there does no harm, whereas max evaluates all its arguments
  // before it checks their types.
  for (const Case& c : cases) EXPECT_EQ(run(c.text, vars), c.outcome) << c.text;
}

TEST(Expr, ScopedLookupAndEnvironments) {
  ExprVars vars;
  vars.set("line1.rpm", ExprValue::number(5));
  vars.set("rpm", ExprValue::number(1));
  vars.set("tank1.level", ExprValue::number(7));
  // The lookup goes outwards one level at a time: line1.pump1.rpm, then line1.rpm, then rpm. Only
  // the last two exist at first, so the result is 5.
  ScopedEnv scoped(vars, "line1.pump1.");
  EXPECT_EQ(run("rpm", scoped), "数 5");
  EXPECT_EQ(run("tank1.level", scoped), "数 7");
  EXPECT_EQ(run("rpm", ScopedEnv(vars, "")), "数 1");
  // The value is added after the scoped environment was made and is still found, so that
  // environment reads through to vars instead of copying it. vars therefore has to outlive it.
  vars.set("line1.pump1.rpm", ExprValue::number(9));
  EXPECT_EQ(run("rpm", scoped), "数 9");

  // A scoped environment answers no call, even when its inner one would.
  struct Calls final : ExprEnv {
    std::optional<ExprValue> lookup(std::string_view) const override { return std::nullopt; }
    // The answer has three forms: nullopt means the name is not a function of this environment, a
    // failed result means it is but could not be computed, and a value is the result.
    std::optional<vesk_pal::Result<ExprValue>> call(std::string_view name,
                                                    std::span<const ExprValue> args) const override {
      if (name == "overlap") return vesk_pal::Result<ExprValue>(ExprValue::number(static_cast<double>(args.size())));
      if (name == "inside") return vesk_pal::Result<ExprValue>(vesk_pal::fail("没有这个设备"));
      return std::nullopt;
    }
  } calls;
  // Names that the parser lets through besides the builtins. Their argument count isn't checked
  // while parsing: overlap passes with nine arguments and distance with none.
  static constexpr std::string_view kExtra[] = {"overlap", "inside", "distance"};
  auto parse = [&](const char* text) { return parse_scene_expr(text, kExtra); };
  EXPECT_EQ(*eval_scene_expr(**parse("overlap(1, 2, 3, 4, 5, 6, 7, 8, 9)"), calls), ExprValue::number(9));
  EXPECT_EQ(eval_scene_expr(**parse("inside(1)"), calls).error(), "没有这个设备");
  // The parser accepts distance, but the environment doesn't answer it, so the error comes from
  // evaluation and has no column, unlike the one for foo in the table.
  EXPECT_EQ(eval_scene_expr(**parse("distance()"), calls).error(), "没有函数 distance");
  EXPECT_EQ(eval_scene_expr(**parse("overlap(1)"), ScopedEnv(calls, "")).error(), "没有函数 overlap");
  // Builtins come first: an environment cannot replace abs.
  EXPECT_EQ(*eval_scene_expr(**parse("abs(-2)"), calls), ExprValue::number(2));
}

// Each kind of nesting has its own case, since brackets, minus signs and negations may recurse on
// different paths of the parser, and a limit on one would not cover the others.
TEST(Expr, HostileInputIsRefusedNotCrashed) {
  ExprVars vars;
  std::string deep(100000, '(');
  // The message starts with a column, so the test looks for the phrase inside it rather than
  // comparing the whole text.
  EXPECT_NE(run(deep + "1" + std::string(100000, ')'), vars).find("表达式嵌套太深"), std::string::npos);
  EXPECT_NE(run(std::string(100000, '-') + "1", vars).find("表达式嵌套太深"), std::string::npos);
  EXPECT_NE(run(std::string(50000, '!') + "true", vars).find("表达式嵌套太深"), std::string::npos);
  // A long flat chain makes a deep tree: refused too, so evaluation cannot overflow.
  std::string chain = "1";
  for (int i = 0; i < 50000; ++i) chain += "+1";
  EXPECT_NE(run(chain, vars).find("表达式嵌套太深"), std::string::npos);
  std::string args = "max(1";
  for (int i = 0; i < 50000; ++i) args += ",1";
  EXPECT_EQ(run(args + ")", vars), "数 1");  // many arguments are wide, not deep
  chain = "1";
  // Ninety additions stay below the depth limit, so an ordinary long sum still works: 1 + 90 = 91.
  for (int i = 0; i < 90; ++i) chain += "+1";
  EXPECT_EQ(run(chain, vars), "数 91");
  // Bytes that are not UTF-8 lex as single replacement characters, with their columns.
  EXPECT_EQ(run("a \xff", vars), "第 3 个字符：不认识的符号 \xEF\xBF\xBD");
  // The length 5 is given because a string made from the bare literal would stop at the zero byte.
  // That byte has to come through as an ordinary character of the text.
  EXPECT_EQ(run(std::string("'a\0b'", 5), vars), "字符串 '" + std::string("a\0b", 3) + "'");
}

TEST(Expr, ArityTable) {
  // A positive number is the exact count of arguments. -1 means a free count, though the table
  // shows that min() with none is refused. nullopt means the name is not a builtin, as with
  // overlap, which only an environment can supply.
  EXPECT_EQ(builtin_arity("abs"), 1);
  EXPECT_EQ(builtin_arity("atan2"), 2);
  EXPECT_EQ(builtin_arity("mix"), 3);
  EXPECT_EQ(builtin_arity("min"), -1);
  EXPECT_EQ(builtin_arity("overlap"), std::nullopt);
}

}  // namespace
