// Trees, spans and syntax errors of the VoraRa statement and expression parser.
#include "vorara-parser/parser.h"

#include <gtest/gtest.h>

#include <string>

#include "vorara-parser/ast_dump.h"

using namespace vorara_parser;

namespace {

// The dump holds no errors, so a case that must parse without any also has to check messages().
std::string tree(std::string_view source) {
  return dump_module(parse_module(source), source, DumpOptions{false});
}

std::string expr_tree(std::string_view source) {
  auto r = parse_expression(source);
  // Returning the first message makes a failed parse show its reason in the mismatch. front()
  // relies on a failure carrying at least one error.
  if (!r) return "error: " + r.error().front().message;
  return dump_expr(*r, source, DumpOptions{false});
}

std::string messages(std::string_view source) {
  std::string out;
  for (const ParseError& e : parse_module(source).errors) {
    if (!out.empty()) out += " | ";
    out += e.message;
  }
  return out;
}

struct TreeCase {
  const char* source;
  const char* tree;
};

TEST(ExpressionParser, PrecedenceAndShapes) {
  // The indentation shows the grouping. "-x ** 2" is -(x ** 2), while "2 ** -1" lets a unary
  // operator start the right side; "a ** b ** c" groups to the right and "a - b + c" to the left.
  // Comparison chains and repeated "or" stay one flat node. "await" binds tighter than "**". In
  // "f(a=1, *b, c)" the positional arguments are listed before the keyword, whatever their order
  // in the source. "x[]" yields a None index, and "匹配" and "情况" are plain names here.
  const TreeCase cases[] = {
      {"a, b", "Tuple Load\n  Name \"a\" Load\n  Name \"b\" Load\n"},
      {"(a,)", "Tuple Load parenthesized\n  Name \"a\" Load\n"},
      {"()", "Tuple Load parenthesized\n"},
      {"not a == b", "UnaryOp Not\n  Compare Eq\n    Name \"a\" Load\n    Name \"b\" Load\n"},
      {"a < b < c", "Compare Lt Lt\n  Name \"a\" Load\n  Name \"b\" Load\n  Name \"c\" Load\n"},
      {"a not in b is not c", "Compare NotIn IsNot\n  Name \"a\" Load\n  Name \"b\" Load\n  Name \"c\" Load\n"},
      {"-x ** 2", "UnaryOp USub\n  BinOp Pow\n    Name \"x\" Load\n    Number Int 2\n"},
      {"2 ** -1", "BinOp Pow\n  Number Int 2\n  UnaryOp USub\n    Number Int 1\n"},
      {"a ** b ** c", "BinOp Pow\n  Name \"a\" Load\n  BinOp Pow\n    Name \"b\" Load\n    Name \"c\" Load\n"},
      {"a - b + c", "BinOp Add\n  BinOp Sub\n    Name \"a\" Load\n    Name \"b\" Load\n  Name \"c\" Load\n"},
      {"a | b ^ c & d << e + f * g",
       "BinOp BitOr\n  Name \"a\" Load\n  BinOp BitXor\n    Name \"b\" Load\n    BinOp BitAnd\n"
       "      Name \"c\" Load\n      BinOp LShift\n        Name \"d\" Load\n        BinOp Add\n"
       "          Name \"e\" Load\n          BinOp Mult\n            Name \"f\" Load\n"
       "            Name \"g\" Load\n"},
      {"a or b or c", "BoolOp Or\n  Name \"a\" Load\n  Name \"b\" Load\n  Name \"c\" Load\n"},
      {"a and b or c", "BoolOp Or\n  BoolOp And\n    Name \"a\" Load\n    Name \"b\" Load\n  Name \"c\" Load\n"},
      {"await x ** 2", "BinOp Pow\n  Await\n    Name \"x\" Load\n  Number Int 2\n"},
      {"a if b else c", "IfExp\n  Name \"a\" Load\n  Name \"b\" Load\n  Name \"c\" Load\n"},
      {"(y := 1)", "NamedExpr\n  Name \"y\" Store\n  Number Int 1\n"},
      {"x[1:2, 3]", "Subscript Load\n  Name \"x\" Load\n  Tuple Load\n    Slice\n      lower:\n        Number Int 1\n"
                    "      upper:\n        Number Int 2\n    Number Int 3\n"},
      {"x[::2]", "Subscript Load\n  Name \"x\" Load\n  Slice\n    step:\n      Number Int 2\n"},
      {"x[]", "Subscript Load\n  Name \"x\" Load\n  None\n"},
      {"f(**k)", "Call\n  Name \"f\" Load\n  keyword **\n    Name \"k\" Load\n"},
      {"f(a=1, *b, c)", "Call\n  Name \"f\" Load\n  Starred Load\n    Name \"b\" Load\n  Name \"c\" Load\n"
                        "  keyword \"a\"\n    Number Int 1\n"},
      {"f(x for x in y)", "Call\n  Name \"f\" Load\n  GeneratorExp\n    Name \"x\" Load\n    for\n"
                          "      Name \"x\" Store\n      Name \"y\" Load\n"},
      {"a.b.c", "Attribute \"c\" Load\n  Attribute \"b\" Load\n    Name \"a\" Load\n"},
      {"lambda: 0", "Lambda\n  Number Int 0\n"},
      {"lambda *, k=1: k", "Lambda\n  arguments\n    kwonly \"k\"\n      default:\n        Number Int 1\n  Name \"k\" Load\n"},
      {"lambda a, /, b, *c, **d: 0", "Lambda\n  arguments\n    posonly \"a\"\n    arg \"b\"\n    vararg \"c\"\n"
                                     "    kwarg \"d\"\n  Number Int 0\n"},
      {"{**a, 'b': 1}", "Dict\n  entry **\n    Name \"a\" Load\n  entry\n    Str \"b\"\n    Number Int 1\n"},
      {"{1, 2}", "Set\n  Number Int 1\n  Number Int 2\n"},
      {"{k: v for k, v in x if k}", "DictComp\n  Name \"k\" Load\n  Name \"v\" Load\n  for\n    Tuple Store\n"
                                    "      Name \"k\" Store\n      Name \"v\" Store\n    Name \"x\" Load\n"
                                    "    if:\n      Name \"k\" Load\n"},
      {"[*a, *b]", "List Load\n  Starred Load\n    Name \"a\" Load\n  Starred Load\n    Name \"b\" Load\n"},
      {"(yield)", "Yield\n"},
      {"匹配 + 情况", "BinOp Add\n  Name \"匹配\" Load\n  Name \"情况\" Load\n"},
      {"a.如果", "Attribute \"如果\" Load\n  Name \"a\" Load\n"},
      {"真 且 非 假 或 空", "BoolOp Or\n  BoolOp And\n    Bool True\n    UnaryOp Not\n      Bool False\n  None\n"},
      {"...", "Ellipsis\n"},
  };
  for (const TreeCase& c : cases) EXPECT_EQ(expr_tree(c.source), c.tree) << c.source;
}

TEST(ExpressionParser, NumberValues) {
  // An Int ends at 2^63 - 1; one more becomes a BigInt that shows its digits. "0b102" and "0x"
  // have no valid value in their base, yet they give no error and end as BigInt with the source
  // text. "007" is decimal 7. Floats out of range give inf or 0 and not an error.
  const TreeCase cases[] = {
      {"9223372036854775807", "Number Int 9223372036854775807\n"},
      {"9223372036854775808", "Number BigInt 9223372036854775808\n"},
      {"0xFF", "Number Int 255\n"},
      {"0o17", "Number Int 15\n"},
      {"0b1_01", "Number Int 5\n"},
      {"0b102", "Number BigInt 0b102\n"},
      {"0x", "Number BigInt 0x\n"},
      {"1_000_000", "Number Int 1000000\n"},
      {"007", "Number Int 7\n"},
      {"1.5e3", "Number Float 1500\n"},
      {"1.", "Number Float 1\n"},
      {".5", "Number Float 0.5\n"},
      {"1e999", "Number Float inf\n"},
      {"1e-999", "Number Float 0\n"},
      {"2j", "Number Complex 2j\n"},
      {"1_0.5J", "Number Complex 10.5j\n"},
  };
  for (const TreeCase& c : cases) EXPECT_EQ(expr_tree(c.source), c.tree) << c.source;
  // Out of range is decided by the size of the number, not by the sign of its exponent.
  const std::string zeros(400, '0');
  // 10^400 * 10^-1 is 10^399, still too large although the exponent is negative.
  EXPECT_EQ(expr_tree("1" + zeros + "e-1"), "Number Float inf\n");
  // About 10^400 * 10^-50 = 10^350, which is too large as well.
  EXPECT_EQ(expr_tree("1" + zeros + ".5e-50j"), "Number Complex infj\n");
  // 10^-401 * 10^5 is 10^-396, below the smallest double of about 4.9e-324 although the exponent
  // is positive.
  EXPECT_EQ(expr_tree("0." + zeros + "1e5"), "Number Float 0\n");
  // When the digits are zero, the size of the exponent does not matter.
  EXPECT_EQ(expr_tree("0.0e99999"), "Number Float 0\n");
}

TEST(ExpressionParser, StringsBytesAndEscapes) {
  // The dump escapes text again, so a doubled backslash in a dumped tree is one in the value.
  // Unknown escapes keep their backslash. Octal depends on the type: in bytes \101 is 65, the
  // letter A, and \7 is the byte 7, but in a string \1 is left alone while \0 becomes NUL. A debug
  // field such as "{ x = !r}" stores the text up to the conversion with its spaces. Plain literals
  // next to an f-string become literal parts of it, in source order.
  const TreeCase cases[] = {
      {"'a' 'b'", "Str \"ab\"\n"},
      {"'a\\tb\\n'", "Str \"a\\tb\\n\"\n"},
      {"'\\x41\\u4e2d\\U0001F600'", "Str \"A中😀\"\n"},
      {"'\\xZZ|'", "Str \"|\"\n"},
      {"'\\ud800|'", "Str \"|\"\n"},
      {"'\\q\\N{x}\\1'", "Str \"\\\\q\\\\N{x}\\\\1\"\n"},
      {"'\\0'", "Str \"\\x00\"\n"},
      {"r'\\n'", "Str \"\\\\n\"\n"},
      {"'''a\nb'''", "Str \"a\\nb\"\n"},
      {"'a\\\nb'", "Str \"ab\"\n"},
      {"rb'\\n'", "Bytes b\"\\\\n\"\n"},
      {"b'\\xZZ'", "Bytes b\"\\\\xZZ\"\n"},
      {"b'\\x41\\101\\7\\q'", "Bytes b\"AA\\x07\\\\q\"\n"},
      {"b'a' b'b'", "Bytes b\"ab\"\n"},
      {"'中文'", "Str \"中文\"\n"},
      {"'a' f'{x}'", "JoinedStr\n  literal \"a\"\n  field\n    Name \"x\" Load\n"},
      {"f'{x=}'", "JoinedStr\n  field debug \"x=\"\n    Name \"x\" Load\n"},
      {"f'{ x = !r}'", "JoinedStr\n  field !r debug \" x = \"\n    Name \"x\" Load\n"},
      {"f'{x!r:>10}'", "JoinedStr\n  field !r\n    Name \"x\" Load\n    format_spec:\n      literal \">10\"\n"},
      {"f'{{a}}\\n'", "JoinedStr\n  literal \"{a}\\n\"\n"},
      {"rf'\\n{x}'", "JoinedStr\n  literal \"\\\\n\"\n  field\n    Name \"x\" Load\n"},
      {"f'{x:{w}.{p}f}'",
       "JoinedStr\n  field\n    Name \"x\" Load\n    format_spec:\n      field\n        Name \"w\" Load\n"
       "      literal \".\"\n      field\n        Name \"p\" Load\n      literal \"f\"\n"},
      {"f'a{f\"{b}\"}'", "JoinedStr\n  literal \"a\"\n  field\n    JoinedStr\n      field\n        Name \"b\" Load\n"},
      {"f'{x}' 'y'", "JoinedStr\n  field\n    Name \"x\" Load\n  literal \"y\"\n"},
  };
  for (const TreeCase& c : cases) EXPECT_EQ(expr_tree(c.source), c.tree) << c.source;
}

TEST(ExpressionParser, EntryErrors) {
  // Unlike parse_module, this entry point gives no tree when there are errors.
  auto empty = parse_expression("");
  ASSERT_FALSE(empty);
  ASSERT_EQ(empty.error().size(), 1u);
  // The message quotes the token that was found, and the end token has no text.
  EXPECT_EQ(empty.error()[0].message, "此处需要表达式，但遇到“”");

  auto blank = parse_expression(" 1");
  ASSERT_FALSE(blank);
  // The leading space counts as indentation and is not skipped. It fails as an expression, and the
  // 1 is then left over, which gives the second error.
  ASSERT_EQ(blank.error().size(), 2u);
  EXPECT_EQ(blank.error()[0].message, "此处需要表达式，但遇到“ ”");
  EXPECT_EQ(blank.error()[1].message, "表达式末尾存在多余内容");

  // A plain identifier check: the text parses to a Name that is the whole input.
  auto name = parse_expression("温度_1");
  ASSERT_TRUE(name);
  // as<>() gives null for another node type, so this guards the access below.
  ASSERT_NE(name->as<expr::Name>(), nullptr);
  EXPECT_EQ(name->as<expr::Name>()->id, "温度_1");
  // b is left over once a is read, and leftovers make the whole parse fail.
  EXPECT_FALSE(parse_expression("a b"));
}

TEST(ExpressionParser, Spans) {
  // The parentheses belong to the span, which is 0 to 3 and not just the name inside.
  auto paren = parse_expression("(a)");
  ASSERT_TRUE(paren);
  EXPECT_EQ(paren->span, (SourceSpan{0, 3}));
  auto call = parse_expression("f(x)[1].y");
  ASSERT_TRUE(call);
  // A postfix chain starts where its first operand starts, so the outermost node, the attribute y,
  // covers 9 bytes.
  EXPECT_EQ(call->span, (SourceSpan{0, 9}));
  auto tuple = parse_expression("a, b,");
  ASSERT_TRUE(tuple);
  // The trailing comma adds no element and lies outside the span: b ends at 4.
  EXPECT_EQ(tuple->span, (SourceSpan{0, 4}));
  auto strs = parse_expression("'a'  'b'");
  ASSERT_TRUE(strs);
  // Joined literals span from the first quote to the last, with the two spaces between them
  // included.
  EXPECT_EQ(strs->span, (SourceSpan{0, 8}));
}

TEST(StatementParser, Statements) {
  // "x = 1 y = 2" gives two statements and no error, so a separator is not required. "..." counts
  // as three levels of a relative import, and a dash stands for the absent module name. "match" is
  // an ordinary name when it is assigned to or called. In an assignment the targets come first and
  // the value last. An "elif" is a branch beside the first one and not an If nested in the else.
  // "except*" turns the whole try into a TryStar.
  const TreeCase cases[] = {
      {"", "Module\n"},
      {"# c\n\n", "Module\n"},
      {"x = 1 y = 2\n", "Module\n  Assign\n    Name \"x\" Store\n    Number Int 1\n  Assign\n    Name \"y\" Store\n    Number Int 2\n"},
      {"a = b = 1; c += 2\n", "Module\n  Assign\n    Name \"a\" Store\n    Name \"b\" Store\n    Number Int 1\n"
                              "  AugAssign Add\n    Name \"c\" Store\n    Number Int 2\n"},
      {"a, *b = c\n", "Module\n  Assign\n    Tuple Store\n      Name \"a\" Store\n      Starred Store\n"
                      "        Name \"b\" Store\n    Name \"c\" Load\n"},
      {"x: int = 1\n", "Module\n  AnnAssign simple\n    Name \"x\" Store\n    Name \"int\" Load\n    Number Int 1\n"},
      {"del a[0], b.c\n", "Module\n  Delete\n    Subscript Del\n      Name \"a\" Load\n      Number Int 0\n"
                          "    Attribute \"c\" Del\n      Name \"b\" Load\n"},
      {"if x: pass\nelse: pass\n", "Module\n  If\n    Name \"x\" Load\n    body:\n      Pass\n    else\n      body:\n        Pass\n"},
      {"from . import a\n", "Module\n  ImportFrom - level 1\n    alias \"a\"\n"},
      {"from ... import *\n", "Module\n  ImportFrom - level 3\n    alias \"*\"\n"},
      {"from .a.b import (c as d, e,)\n", "Module\n  ImportFrom \"a.b\" level 1\n    alias \"c\" as \"d\"\n    alias \"e\"\n"},
      {"import os.path as p, sys\n", "Module\n  Import\n    alias \"os.path\" as \"p\"\n    alias \"sys\"\n"},
      {"global a, b\nnonlocal c\n", "Module\n  Global \"a\" \"b\"\n  Nonlocal \"c\"\n"},
      {"raise E from e\nreturn\nassert x, 'm'\n",
       "Module\n  Raise\n    exc:\n      Name \"E\" Load\n    cause:\n      Name \"e\" Load\n  Return\n"
       "  Assert\n    Name \"x\" Load\n    Str \"m\"\n"},
      {"match = 3\nmatch(x)\n", "Module\n  Assign\n    Name \"match\" Store\n    Number Int 3\n"
                                "  Expr\n    Call\n      Name \"match\" Load\n      Name \"x\" Load\n"},
      {"@dec\n@a.b(1)\nclass C(B, m=M):\n    x = 1\n",
       "Module\n  ClassDef \"C\"\n    decorator\n      Name \"dec\" Load\n    decorator\n      Call\n"
       "        Attribute \"b\" Load\n          Name \"a\" Load\n        Number Int 1\n    bases\n"
       "      Name \"B\" Load\n      keyword \"m\"\n        Name \"M\" Load\n    body:\n      Assign\n"
       "        Name \"x\" Store\n        Number Int 1\n"},
      {"async def f(a: int = 1, *, b) -> None:\n    async for x in y: await x\n    async with a as (b, c): pass\n",
       "Module\n  AsyncFunctionDef \"f\"\n    arguments\n      arg \"a\"\n        annotation:\n"
       "          Name \"int\" Load\n        default:\n          Number Int 1\n      kwonly \"b\"\n"
       "    returns:\n      None\n    body:\n      AsyncFor\n        Name \"x\" Store\n        Name \"y\" Load\n"
       "        body:\n          Expr\n            Await\n              Name \"x\" Load\n      AsyncWith\n"
       "        item\n          Name \"a\" Load\n          as:\n            Tuple Store parenthesized\n"
       "              Name \"b\" Store\n              Name \"c\" Store\n        body:\n          Pass\n"},
      {"try:\n    a\nexcept* E as e:\n    b\nelse:\n    c\nfinally:\n    d\n",
       "Module\n  TryStar\n    body:\n      Expr\n        Name \"a\" Load\n    except as \"e\"\n      type:\n"
       "        Name \"E\" Load\n      body:\n        Expr\n          Name \"b\" Load\n    orelse:\n"
       "      Expr\n        Name \"c\" Load\n    finalbody:\n      Expr\n        Name \"d\" Load\n"},
      {"while x:\n    break\nelse:\n    continue\n",
       "Module\n  While\n    Name \"x\" Load\n    body:\n      Break\n    orelse:\n      Continue\n"},
      {"for i, j in a, b:\n    pass\n",
       "Module\n  For\n    Tuple Store\n      Name \"i\" Store\n      Name \"j\" Store\n    Tuple Load\n"
       "      Name \"a\" Load\n      Name \"b\" Load\n    body:\n      Pass\n"},
      {"if a:\n    pass\nelif b:\n    pass\nelif c: pass\nelse:\n    pass\n",
       "Module\n  If\n    Name \"a\" Load\n    body:\n      Pass\n    elif\n      Name \"b\" Load\n      body:\n"
       "        Pass\n    elif\n      Name \"c\" Load\n      body:\n        Pass\n    else\n      body:\n        Pass\n"},
      {"x = yield y\n", "Module\n  Assign\n    Name \"x\" Store\n    Yield\n      Name \"y\" Load\n"},
  };
  for (const TreeCase& c : cases) {
    EXPECT_EQ(tree(c.source), c.tree) << c.source;
    // Needed beside the tree, because a parse that recovered from an error can also give a
    // plausible tree.
    EXPECT_EQ(messages(c.source), "") << c.source;
  }
}

TEST(StatementParser, MatchStatements) {
  // A bare name captures (MatchAs), while a dotted name such as "a.B" is a value to compare with.
  // "_" is a MatchAs without a name and "*_" a MatchStar without one. "as" covers the whole "|"
  // pattern to its left. "(a)" is just a, whereas "(1,)" and the open "x, y" are sequences. "-1"
  // stays a UnaryOp inside the MatchValue, and adjacent strings are joined as in expressions.
  const TreeCase cases[] = {
      {"match p:\n    case [a, *rest] | {'k': v, **others} as m:\n        pass\n",
       "Module\n  Match\n    Name \"p\" Load\n    case\n      MatchAs \"m\"\n        MatchOr\n"
       "          MatchSequence\n            MatchAs \"a\"\n            MatchStar \"rest\"\n"
       "          MatchMapping rest \"others\"\n            entry\n              Str \"k\"\n              MatchAs \"v\"\n"
       "      body:\n        Pass\n"},
      {"match p:\n    case Point(x=0, y=_):\n        pass\n",
       "Module\n  Match\n    Name \"p\" Load\n    case\n      MatchClass\n        Name \"Point\" Load\n"
       "        keyword \"x\"\n          MatchValue\n            Number Int 0\n        keyword \"y\"\n"
       "          MatchAs\n      body:\n        Pass\n"},
      {"匹配 p:\n    情况 -1 | 'a' 'b' | a.B | None | (1,) | [*_]:\n        pass\n    case x, y if x > y:\n        pass\n",
       "Module\n  Match\n    Name \"p\" Load\n    case\n      MatchOr\n        MatchValue\n          UnaryOp USub\n"
       "            Number Int 1\n        MatchValue\n          Str \"ab\"\n        MatchValue\n"
       "          Attribute \"B\" Load\n            Name \"a\" Load\n        MatchSingleton None\n"
       "        MatchSequence\n          MatchValue\n            Number Int 1\n        MatchSequence\n"
       "          MatchStar\n      body:\n        Pass\n    case\n      MatchSequence\n        MatchAs \"x\"\n"
       "        MatchAs \"y\"\n      guard:\n        Compare Gt\n          Name \"x\" Load\n"
       "          Name \"y\" Load\n      body:\n        Pass\n"},
      {"match x:\n    case (a):\n        pass\n",
       "Module\n  Match\n    Name \"x\" Load\n    case\n      MatchAs \"a\"\n      body:\n        Pass\n"},
  };
  for (const TreeCase& c : cases) {
    EXPECT_EQ(tree(c.source), c.tree) << c.source;
    EXPECT_EQ(messages(c.source), "") << c.source;
  }
}

TEST(StatementParser, ChineseAndEnglishKeywordsGiveTheSameTree) {
  // The two sources match line by line, so a line added to one needs its counterpart in the other.
  const char* english =
      "from a import b as c\n"
      "def f(x, y=None):\n"
      "    global g\n"
      "    if x and not y or x is y:\n"
      "        return True\n"
      "    elif x in y:\n"
      "        pass\n"
      "    else:\n"
      "        raise E from None\n"
      "    while x:\n"
      "        break\n"
      "    for i in y:\n"
      "        continue\n"
      "    try:\n"
      "        del x\n"
      "    except E as e:\n"
      "        assert False\n"
      "    finally:\n"
      "        yield lambda: 0\n"
      "    with a as b:\n"
      "        await b\n"
      "class C:\n"
      "    async def m(self):\n"
      "        nonlocal z\n"
      "match v:\n"
      "    case 1:\n"
      "        pass\n";
  const char* chinese =
      "从 a 导入 b 作为 c\n"
      "定义 f(x, y=空):\n"
      "    全局 g\n"
      "    如果 x 且 非 y 或 x 是 y:\n"
      "        返回 真\n"
      "    否则如果 x 在 y:\n"
      "        略过\n"
      "    否则:\n"
      "        抛出 E 从 空\n"
      "    当 x:\n"
      "        跳出\n"
      "    遍历 i 在 y:\n"
      "        继续\n"
      "    尝试:\n"
      "        删除 x\n"
      "    捕获 E 作为 e:\n"
      "        断言 假\n"
      "    最后:\n"
      "        产出 匿名: 0\n"
      "    使用 a 作为 b:\n"
      "        等待 b\n"
      "类 C:\n"
      "    异步 定义 m(self):\n"
      "        非局部 z\n"
      "匹配 v:\n"
      "    情况 1:\n"
      "        略过\n";
  // There are no errors although "await" stands in a plain function and "nonlocal z" has no outer
  // z: the parser does not check scopes.
  EXPECT_EQ(messages(english), "");
  EXPECT_EQ(messages(chinese), "");
  // The dumps leave out spans, which differ between the sources because the Chinese characters
  // take three bytes each.
  EXPECT_EQ(tree(english), tree(chinese));

  // After a `.` a Chinese keyword is a name, except the import keyword of a relative import.
  EXPECT_EQ(tree("从 . 导入 a\n从 .. 导入 *\n从 .m 导入 b\n"),
            tree("from . import a\nfrom .. import *\nfrom .m import b\n"));
  EXPECT_EQ(messages("从 . 导入 a\n"), "");
  // Outside a relative import the keyword after the dot stays an attribute name.
  EXPECT_EQ(tree("x.导入\n"), "Module\n  Expr\n    Attribute \"导入\" Load\n      Name \"x\" Load\n");
}

struct ErrorCase {
  const char* source;
  const char* messages;
};

// The first errors of each source; later ones that follow from them are not pinned down.
TEST(StatementParser, SyntaxErrorsAndRecovery) {
  // Errors from the lexer precede those of the parser, as in "x = f'{a'" and "x = ？". The quoted
  // text is the token the parser met: the indentation itself for "  x = 1", the line break for "x
  // = 1 +". In "x = a.if" the "if" is refused as a name but not consumed, so a conditional
  // expression starts there and adds two more errors. A missing bracket is named after the
  // construct that opened it, such as tuple, list, call or subscript.
  const ErrorCase cases[] = {
      {"def f():\nx = 1\n", "冒号后缺少缩进代码块"},
      {"  x = 1\ny = 2\n", "此处需要表达式，但遇到“  ”"},
      {"(a + 1) = c\n", "无法给该表达式赋值"},
      {"f() += 1\n", "复合赋值目标必须是变量、属性或下标"},
      {"a + b: int\n", "类型标注目标必须是变量、属性或下标"},
      {"@dec\nx = 1\n", "装饰器 `@...` 后必须紧跟 `def` 或 `class` 定义"},
      {"if x\n    pass\n", "`if` 条件后缺少冒号 `:`"},
      {"while x\n    pass\n", "`while` 条件后缺少冒号 `:`"},
      {"for x y:\n    pass\n", "`for` 循环缺少 `in` / `在`"},
      {"from a b\n", "`from` 导入语句缺少 `import` / `导入`"},
      {"from a import (b, c\n", "导入列表缺少 `)`"},
      {"def f(:\n    pass\n", "缺少右括号 `)`"},
      {"class C\n    pass\n", "类定义末尾缺少冒号 `:`"},
      {"x = (1, 2\n", "元组缺少 `)`"},
      {"x = [1, 2\n", "列表缺少 `]`"},
      {"x = {1: 2\n", "字典缺少 `}`"},
      {"x = {1, 2\n", "集合缺少 `}`"},
      {"x = f(1\n", "函数调用缺少 `)`"},
      {"x = a[1\n", "下标访问缺少 `]`"},
      {"x = a if b\n", "条件表达式缺少 `else` / `否则`"},
      {"x = f'{a'\n", "字符串缺少结束引号 | f-string 表达式缺少 `}`"},
      {"x = f'{a\n", "f-string 表达式缺少 `}`"},
      {"x = lambda a 1\n", "`lambda` 参数后缺少冒号 `:`"},
      {"x = a.if\n", "此处需要标识符名称 | 此处需要表达式，但遇到“\n” | 条件表达式缺少 `else` / `否则`"},
      {"x = ？\n", "无法识别的字符“？” | 此处需要表达式，但遇到“？”"},
      {"match x:\n    foo\n    case 1:\n        pass\n", "`match` 块内需要 `case` / `情况` 分支"},
      {"match x:\n    case 1\n        pass\n", "`case` 后缺少冒号 `:`"},
      {"match x:\n    case [1, 2:\n        pass\n", "模式匹配序列缺少闭合括号"},
      {"match x:\n    case {1 2}:\n        pass\n", "映射模式缺少冒号 `:`"},
      {"match x:\n    case C(1:\n        pass\n", "类模式缺少 `)`"},
      {"match x:\n    case +1:\n        pass\n", "无法识别的 `case` 模式 | `case` 后缺少冒号 `:`"},
      {")\n", "此处需要表达式，但遇到“)”"},
      {"x = 1 +\ny = 2\n", "此处需要表达式，但遇到“\n”"},
  };
  for (const ErrorCase& c : cases) {
    std::string got = messages(c.source);
    // substr takes as many bytes as the expected text has and stops early if got is shorter, so a
    // missing message fails. An empty expectation would match anything.
    EXPECT_EQ(got.substr(0, std::string_view(c.messages).size()), c.messages) << c.source << "\ngot: " << got;
  }
}

// How recovery leaves the tree: what is kept, what is skipped, and where the next statement starts.
TEST(StatementParser, TreesAfterAnError) {
  const TreeCase cases[] = {
      // The definition keeps an empty body; the line after it is the next top-level statement.
      {"def f():\nx = 1\n", "Module\n  FunctionDef \"f\"\n    arguments\n    body:\n  Assign\n"
                            "    Name \"x\" Store\n    Number Int 1\n"},
      // The stray indentation becomes an expression holding None, the rest of the line is still
      // read, and its DEDENT is skipped.
      {"  x = 1\ny = 2\n", "Module\n  Expr\n    None\n  Assign\n    Name \"x\" Store\n    Number Int 1\n"
                           "  Assign\n    Name \"y\" Store\n    Number Int 2\n"},
      // The decorators are dropped; the assignment follows the Pass that stands in for them.
      {"@dec\nx = 1\n", "Module\n  Pass\n  Assign\n    Name \"x\" Store\n    Number Int 1\n"},
      // A match head without an indented block is reported like any other colon without one.
      {"match x:\ny = 1\n", "Module\n  Match\n    Name \"x\" Load\n  Assign\n    Name \"y\" Store\n"
                            "    Number Int 1\n"},
  };
  for (const TreeCase& c : cases) EXPECT_EQ(tree(c.source), c.tree) << c.source;
  // A following line without indentation and the end of the input lead to the same single error.
  EXPECT_EQ(messages("match x:\ny = 1\n"), "冒号后缺少缩进代码块");
  EXPECT_EQ(messages("match x:\n"), "冒号后缺少缩进代码块");

  // A compound statement whose last block is empty spans its keyword.
  std::string src = "match x:\n    foo\n";
  ParsedModule m = parse_module(src);
  ASSERT_EQ(m.statements.size(), 1u);
  // "foo" is no case, so the block adds no branch whose end could close the span, and the span
  // falls back to the five bytes of the keyword.
  EXPECT_EQ(span_text(m.statements[0].span, src), "match");
}

TEST(StatementParser, ErrorsKeepParsingTheRest) {
  // Every broken line is reported and the good statements around them are still there.
  ParsedModule m = parse_module("x = (\ny = 1\nif a\n    b = 2\nz = ]\nw = 3\n");
  // A lower bound, since the number of follow-up errors depends on how recovery proceeds through
  // the unclosed "(", the "if" without a colon and the lone "]".
  EXPECT_GE(m.errors.size(), 2u);
  std::string t = dump_module(m, "", DumpOptions{false});
  // The assignment to w comes after the last broken line, so finding it shows that parsing got
  // past them.
  EXPECT_NE(t.find("Name \"w\" Store"), std::string::npos) << t;

  // The full-width colon still acts as ":", so the error is recorded but the If is built.
  ParsedModule k = parse_module("如果 x：\n    pass\n");
  ASSERT_EQ(k.errors.size(), 1u);
  EXPECT_EQ(k.errors[0].kind, ParseErrorKind::FullWidthPunctuation);
  ASSERT_EQ(k.statements.size(), 1u);
  EXPECT_EQ(k.statements[0].tag(), StmtTag::If);
}

TEST(StatementParser, ModuleKeepsAllTokensAndSpans) {
  std::string src = "@d\ndef f():  # c\n    pass\n\nx = 1\n";
  ParsedModule m = parse_module(src);
  EXPECT_TRUE(m.errors.empty());
  // The module covers the source to its last byte, blank line and final newline included.
  EXPECT_EQ(m.span, (SourceSpan{0, static_cast<uint32_t>(src.size())}));
  bool has_comment = false;
  // A comment makes no node in the tree, so the token list is the place that keeps it.
  for (const LexToken& t : m.tokens) has_comment |= t.kind == TokenKind::Comment;
  EXPECT_TRUE(has_comment);
  ASSERT_EQ(m.statements.size(), 2u);
  // A decorated definition spans from `@` to the end of its last statement.
  EXPECT_EQ(span_text(m.statements[0].span, src), "@d\ndef f():  # c\n    pass");
  // Neither statement takes in the line break that follows it.
  EXPECT_EQ(span_text(m.statements[1].span, src), "x = 1");
  // Lexer errors come first, in source order, then the parser's.
  ParsedModule e = parse_module("x = )\ny = 'abc\n");
  ASSERT_EQ(e.errors.size(), 2u);
  // This error belongs to the second line, yet it comes before the one for the stray ")" in the
  // first.
  EXPECT_EQ(e.errors[0].message, "字符串缺少结束引号");
  EXPECT_EQ(e.errors[1].kind, ParseErrorKind::Syntax);
}

}  // namespace
