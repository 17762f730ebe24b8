// The lexer and parser never fail: deep nesting, huge literals, bad bytes and a bounded,
// deterministic mutation run over a corpus of snippets.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "vorara-parser/ast_dump.h"
#include "vorara-parser/lexer.h"
#include "vorara-parser/parser.h"

using namespace vorara_parser;

namespace {

bool has_message(const ParsedModule& m, std::string_view part) {
  for (const ParseError& e : m.errors)
    if (e.message.find(part) != std::string::npos) return true;
  return false;
}

void check_well_formed(const ParsedModule& m, std::string_view source) {
  ASSERT_FALSE(m.tokens.empty());
  EXPECT_EQ(m.tokens.back().kind, TokenKind::EndOfInput);
  int depth = 0;
  for (const LexToken& t : m.tokens) {
    depth += t.kind == TokenKind::Indent ? 1 : t.kind == TokenKind::Dedent ? -1 : 0;
    ASSERT_LE(t.start, t.end);
    ASSERT_LE(t.end, source.size());
  }
  EXPECT_EQ(depth, 0);
  for (const ParseError& e : m.errors) {
    ASSERT_LE(e.span.start, e.span.end);
    ASSERT_LE(e.span.end, source.size());
  }
}

TEST(Robustness, DeepNestingIsAnErrorNotACrash) {
  const size_t n = 20000;
  // 1 MB of parentheses 100,000 deep (five such lines), then unclosed ones; the other shapes
  // need less.
  std::string deep_line = "x = " + std::string(100000, '(') + "1" + std::string(100000, ')') + "\n";
  std::vector<std::string> sources = {
      deep_line + deep_line + deep_line + deep_line + deep_line,
      "x = " + std::string(100000, '(') + "\n",
      std::string(n, '[') + std::string(n, ']'),
      "x = " + std::string(n, '-') + "1\n",
      "x = " + std::string(n, '{') + "\n",
  };
  std::string chain = "x = 1";
  for (size_t i = 0; i < n; ++i) chain += " + 1";
  sources.push_back(chain);
  std::string nots = "x = ";
  for (size_t i = 0; i < n / 4; ++i) nots += "not ";
  sources.push_back(nots + "y");
  std::string lambdas = "f = ";
  for (size_t i = 0; i < n / 4; ++i) lambdas += "lambda: ";
  sources.push_back(lambdas + "0");
  std::string attrs = "a";
  for (size_t i = 0; i < n; ++i) attrs += ".b";
  sources.push_back(attrs);
  std::string calls = "f";
  for (size_t i = 0; i < n; ++i) calls += "()";
  sources.push_back(calls);
  std::string fstr;
  for (int i = 0; i < 5000; ++i) fstr += "f'{";
  sources.push_back(fstr);
  std::string blocks;
  for (int i = 0; i < 300; ++i) blocks += std::string(static_cast<size_t>(i), ' ') + "if x:\n";
  blocks += std::string(300, ' ') + "pass\n";
  sources.push_back(blocks);
  std::string cases = "match x:\n    case ";
  cases += std::string(n, '[') + "\n";
  sources.push_back(cases);

  for (const std::string& s : sources) {
    ParsedModule m = parse_module(s);
    check_well_formed(m, s);
    EXPECT_TRUE(has_message(m, "嵌套层数过深")) << s.substr(0, 40);
    // Walking and copying the tree stays within the stack too.
    std::vector<AstStmt> copy = m.statements;
    for (AstStmt& st : copy) stmt_set_span(st, 0, 0);
    EXPECT_FALSE(dump_module(m, s).empty());
  }
  // Within the limit nothing is reported.
  std::string fine = "x = " + std::string(200, '(') + "1" + std::string(200, ')') + "\n";
  EXPECT_TRUE(parse_module(fine).errors.empty());
}

TEST(Robustness, HugeLiteralsAndUnterminatedText) {
  std::string digits(1 << 20, '7');
  auto big = parse_expression(digits);
  ASSERT_TRUE(big);
  EXPECT_EQ(big->as<expr::Number>()->value.kind, NumberValue::Kind::BigInt);
  auto flt = parse_expression(digits + ".5e" + digits);
  ASSERT_TRUE(flt);
  EXPECT_EQ(flt->as<expr::Number>()->value.kind, NumberValue::Kind::Float);

  const std::string nasty[] = {
      "'" + std::string(1 << 20, 'a'),
      "f'" + std::string(1 << 16, '{'),
      "f'''{x:{y:{z",
      "\"\"\"" + std::string(1 << 16, '\\'),
      std::string("a\0b\0'\0", 6),
      "\xff\xfe\xc0\xaf x = '\xed\xa0\x80'",
      "\\",
  };
  for (const std::string& s : nasty) {
    ParsedModule m = parse_module(s);
    check_well_formed(m, s);
    EXPECT_FALSE(m.errors.empty());
    for (const ParseError& e : m.errors) EXPECT_EQ(e.message.find('\0'), std::string::npos);
    // Error texts are always valid UTF-8, even for bad input bytes.
    std::string all = format_errors(m.errors, s);
    EXPECT_FALSE(all.empty());
  }
}

TEST(Robustness, JunkKeepsTheFirstErrorsOnly) {
  // Megabytes of characters the lexer refuses: only the first errors are kept, in source order,
  // and the parser stops building statements where the kept errors end, so memory follows the
  // size of the file, not the number of its faults.
  std::string bad_bytes;
  for (int i = 0; i < 500000; ++i) bad_bytes += i % 3 ? "\xff" : "$";
  const std::string junk[] = {
      std::string(1 << 20, '$'),
      std::string(1 << 20, '\0'),
      [] {
        std::string s;
        for (int i = 0; i < 300000; ++i) s += "$\n";
        return s;
      }(),
      bad_bytes,
      "x = 1\n" + std::string(1 << 20, '?'),
  };
  for (const std::string& s : junk) {
    LexResult lexed = lex(s);
    ASSERT_EQ(lexed.errors.size(), kMaxKeptErrors);
    for (size_t i = 1; i < lexed.errors.size(); ++i)
      EXPECT_LE(lexed.errors[i - 1].span.start, lexed.errors[i].span.start);
    EXPECT_LT(lexed.errors.back().span.start, lexed.errors_dropped_from);
    ParsedModule m = parse_module(s);
    check_well_formed(m, s);
    EXPECT_LE(m.errors.size(), 2 * kMaxKeptErrors);
    EXPECT_LT(m.statements.size(), 2 * kMaxKeptErrors);
    EXPECT_EQ(m.tokens.size(), lexed.tokens.size());  // the module still holds every token
  }
  // Bad bytes mixed with refused characters: the first hundred, whichever kind, in order.
  LexResult mixed = lex(bad_bytes);
  EXPECT_EQ(mixed.errors.front().message, "无法识别的字符“$”");
  EXPECT_EQ(mixed.errors[1].message, "源文本含有无效的 UTF-8 字节");
  EXPECT_EQ(mixed.errors[1].span.start, 1u);
  EXPECT_EQ(mixed.errors[1].span.end, 3u);
}

TEST(Robustness, ManySoftKeywordStatementsOnOneLine) {
  // Each `match` at a statement start looks ahead to the end of its line; the answers are
  // shared, so a line of 100,000 of them (200,000 statements) parses in one pass.
  std::string line;
  for (int i = 0; i < 100000; ++i) line += "match x ";
  ParsedModule m = parse_module(line + "\n");
  EXPECT_TRUE(m.errors.empty());
  EXPECT_EQ(m.statements.size(), 200000u);
}

// A deterministic generator (xorshift), so that every run mutates the same way.
struct Rng {
  uint64_t state;
  uint64_t next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
  size_t below(size_t n) { return n == 0 ? 0 : static_cast<size_t>(next() % n); }
};

TEST(Robustness, MutatedSnippetsNeverCrash) {
  const std::vector<std::string> corpus = {
      "def f(a, /, b=1, *c, d, **e) -> int:\n    return a if b else [x for x in c if x]\n",
      "class C(B, metaclass=M):\n    @property\n    def x(self): return self._x\n",
      "match p:\n    case [1, *r] | {'k': v, **o} as m if m:\n        pass\n    case P(x=0):\n        pass\n",
      "x = f'{a!r:>{w}} {{b}} {c=}' + rb'\\x00' 'y'\n",
      "try:\n    pass\nexcept* (E, F) as e:\n    raise\nelse:\n    pass\nfinally:\n    pass\n",
      "如果 x > 0：\n    返回 真\n否则：\n    略过\n",
      "async def g():\n    async with a as b, c:\n        await b\n    yield from z\n",
      "lambda *, k=1: (yield)\nx[1:2, ::3] = {**a, 'b': [*c]}\n",
      "from ..a import (b as c, d,)\nimport e.f as g\nglobal h; nonlocal i\n",
      "while (n := n - 1) >= 0:\n\tif n % 2: continue\n\telse: break\n",
  };
  const std::string_view inserts[] = {"(", ")", "[", "]", "{", "}", ":", "'", "\"", "f'", "\\",
                                      "\n", "\t", "    ", "#", "**", "如果", "：", "\xff",
                                      std::string_view("\0", 1), "lambda", "=", ",", "case", "@",
                                      "\r", "'''", "{{", "}}"};
  Rng rng{0x9E3779B97F4A7C15ull};
  for (int round = 0; round < 150; ++round) {
    for (const std::string& base : corpus) {
      std::string s = base;
      size_t edits = 1 + rng.below(4);
      for (size_t k = 0; k < edits; ++k) {
        size_t at = rng.below(s.size() + 1);
        switch (rng.below(4)) {
          case 0: s.erase(at, 1 + rng.below(3)); break;
          case 1: s.insert(at, inserts[rng.below(std::size(inserts))]); break;
          case 2: if (at < s.size()) s[at] = static_cast<char>(rng.below(256)); break;
          default: s.insert(at, s.substr(rng.below(s.size()), rng.below(16))); break;
        }
      }
      ParsedModule m = parse_module(s);
      check_well_formed(m, s);
      (void)parse_expression(s);
    }
  }
}

}  // namespace
