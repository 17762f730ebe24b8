// Token streams and lexical errors of the VoraRa lexer.
#include "vorara-parser/lexer.h"

#include <gtest/gtest.h>

#include <string>

using namespace vorara_parser;

namespace {

// Kind names joined by spaces, comments and NL included.
std::string kinds(std::string_view source) {
  std::string out;
  // The loop binds to a member of the temporary result, which keeps that result alive until the
  // loop ends.
  for (const LexToken& t : lex(source).tokens) {
    if (!out.empty()) out += ' ';
    out += token_kind_name(t.kind);
  }
  return out;
}

std::string errors(std::string_view source) {
  std::string out;
  for (const ParseError& e : lex(source).errors) {
    if (!out.empty()) out += " | ";
    // The kind is printed as its enum number, so reordering ParseErrorKind would change the
    // expected texts below.
    out += std::to_string(static_cast<int>(e.kind)) + ":" + e.message;
  }
  return out;
}

struct KindCase {
  const char* source;
  const char* kinds;
};

TEST(Lexer, TokenStreams) {
  // A keyword needs the whole word, so "如果x" is one NAME. After a dot "如果" is a NAME, but "if"
  // stays a keyword. "1e" is INT and NAME, as no digits follow the e, and "1..2" is INT, dot,
  // FLOAT, as a dot followed by another dot does not join the 1. Inside an f-string field "!=" is
  // one operator and not the start of a conversion. The byte order mark gives no token, and an
  // unmatched ")" passes through.
  const KindCase cases[] = {
      {"", "ENDMARKER"},
      {"x", "NAME NEWLINE ENDMARKER"},
      {"x = (1,\n 2)\n", "NAME = ( INT , NL INT ) NEWLINE ENDMARKER"},
      {"if x:\n    y\n", "if NAME : NEWLINE INDENT NAME NEWLINE DEDENT ENDMARKER"},
      {"if x:\n    y", "if NAME : NEWLINE INDENT NAME NEWLINE DEDENT ENDMARKER"},
      {"a\n   # note\nb\n", "NAME NEWLINE COMMENT NL NAME NEWLINE ENDMARKER"},
      {"a  # c\n", "NAME COMMENT NEWLINE ENDMARKER"},
      {"\n\n# only\n", "NL NL COMMENT NL ENDMARKER"},
      {"x = 1 + \\\n  2\n", "NAME = INT + INT NEWLINE ENDMARKER"},
      {"如果 x：", "if NAME : NEWLINE ENDMARKER"},
      {"a.如果", "NAME . NAME NEWLINE ENDMARKER"},
      {"a.if", "NAME . if NEWLINE ENDMARKER"},
      {"如果x", "NAME NEWLINE ENDMARKER"},
      {"匹配 情况 match case", "匹配 情况 NAME NAME NEWLINE ENDMARKER"},
      {"否则如果 否则 非局部 非", "elif else nonlocal not NEWLINE ENDMARKER"},
      {"f'{x!r:>{w}}'",
       "FSTRING_START { NAME ! NAME : FSTRING_TEXT { NAME } } FSTRING_END NEWLINE ENDMARKER"},
      {"f'{{a}}'", "FSTRING_START FSTRING_TEXT FSTRING_END NEWLINE ENDMARKER"},
      {"f'a{f\"b{c}\"}d'",
       "FSTRING_START FSTRING_TEXT { FSTRING_START FSTRING_TEXT { NAME } FSTRING_END } "
       "FSTRING_TEXT FSTRING_END NEWLINE ENDMARKER"},
      {"f'{a!=b}'", "FSTRING_START { NAME != NAME } FSTRING_END NEWLINE ENDMARKER"},
      {"f'{d[\"k\"]:{w}.{p}}'",
       "FSTRING_START { NAME [ STRING ] : { NAME } FSTRING_TEXT { NAME } } FSTRING_END NEWLINE "
       "ENDMARKER"},
      {"0b102", "INT NEWLINE ENDMARKER"},
      {"1..2", "INT . FLOAT NEWLINE ENDMARKER"},
      {"1...", "INT ... NEWLINE ENDMARKER"},
      {"1_000 0x_ff 1e5 1e 1.5j .5 1.e-3 10J 007", "INT INT FLOAT INT NAME IMAG FLOAT FLOAT IMAG INT NEWLINE ENDMARKER"},
      {"rb'x' Rb\"y\" u'z' bb'' f''", "BYTES BYTES STRING BYTES FSTRING_START FSTRING_END NEWLINE ENDMARKER"},
      {"'''a\n'b'\n''' ''", "STRING STRING NEWLINE ENDMARKER"},
      {"**= ** *= * //= // <<= << >>= >> -> := ... @= !", "**= ** *= * //= // <<= << >>= >> -> := ... @= ! NEWLINE ENDMARKER"},
      {"？", "UNKNOWN NEWLINE ENDMARKER"},
      {"\xEF\xBB\xBFx", "NAME NEWLINE ENDMARKER"},
      {"x)\n", "NAME ) NEWLINE ENDMARKER"},
  };
  for (const KindCase& c : cases) EXPECT_EQ(kinds(c.source), c.kinds) << c.source;
}

TEST(Lexer, IndentationWithTabsMatchesEightSpaces) {
  // Four spaces and a tab reach column 8, the same level as eight spaces.
  EXPECT_EQ(kinds("if a:\n    \tb\n        c\n"),
            "if NAME : NEWLINE INDENT NAME NEWLINE NAME NEWLINE DEDENT ENDMARKER");
  EXPECT_EQ(errors("if a:\n    \tb\n        c\n"), "");
  // The tabs give columns 8 and 16; returning to 8 closes one level and returning to 0 the other.
  EXPECT_EQ(kinds("if a:\n\tif b:\n\t\tc\n\td\ne\n"),
            "if NAME : NEWLINE INDENT if NAME : NEWLINE INDENT NAME NEWLINE DEDENT NAME NEWLINE "
            "DEDENT NAME NEWLINE ENDMARKER");
}

TEST(Lexer, DedentToUnknownLevelIsAnIndentationError) {
  // The open levels are 0 and 8, and the third line sits at 4. The first two lines take 6 and 10
  // bytes, so its four spaces are bytes 16 to 20, which is the reported span.
  LexResult r = lex("if a:\n        b\n    c\n");
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0].kind, ParseErrorKind::Indentation);
  EXPECT_EQ(r.errors[0].message, "缩进不对齐，未匹配任何外层缩进级别");
  EXPECT_EQ(r.errors[0].span, (SourceSpan{16, 20}));
}

TEST(Lexer, EmptySourceAndFinalTokensHaveEmptySpansAtTheEnd) {
  LexResult empty = lex("");
  ASSERT_EQ(empty.tokens.size(), 1u);
  EXPECT_EQ(empty.tokens[0].start, 0u);
  // With no final newline, NEWLINE, DEDENT and the end token stand for no text and sit at byte 9,
  // the length of the source.
  LexResult r = lex("if a:\n  b");
  // Guards the unsigned size() - 3 below, which would wrap for fewer tokens.
  ASSERT_GE(r.tokens.size(), 3u);
  for (size_t i = r.tokens.size() - 3; i < r.tokens.size(); ++i) {
    EXPECT_EQ(r.tokens[i].start, 9u);
    EXPECT_EQ(r.tokens[i].end, 9u);
  }
}

TEST(Lexer, FullWidthPunctuationBecomesAsciiWithHint) {
  LexResult r = lex("如果 x：");
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0].kind, ParseErrorKind::FullWidthPunctuation);
  EXPECT_EQ(r.errors[0].message, "使用了中文全角标点“：”，应改为英文半角“:”");
  ASSERT_TRUE(r.errors[0].hint.has_value());
  EXPECT_EQ(*r.errors[0].hint, "将“：”替换为“:”");
  // "如果" is 6 bytes, then come a space and x, so the three-byte colon starts at 8.
  EXPECT_EQ(r.errors[0].span, (SourceSpan{8, 11}));
  // Full-width brackets count as brackets: the line break inside is not a NEWLINE.
  EXPECT_EQ(kinds("f（a，\nb）"), "NAME ( NAME , NL NAME ) NEWLINE ENDMARKER");
}

struct ErrorCase {
  const char* source;
  const char* errors;
};

TEST(Lexer, LexicalErrorsAndRecovery) {
  // An unclosed one-line string does not run on into the next line, which adds no error of its
  // own. An unknown character does not stop the lexer, so a second one is found too; one without a
  // visible form is named by its code point. In the row with bad bytes, 0xFE and 0xFD stand side
  // by side and share one error, while 0xFF in the string and 0xC3 in the comment get their own:
  // three together. The last row shows that a backslash before the line break continues a string.
  const ErrorCase cases[] = {
      {"x = 'abc\ny = 1\n", "0:字符串缺少结束引号"},
      {"x = '''abc", "0:字符串缺少结束引号"},
      {"x = f'abc\ny\n", "0:f-string 缺少结束引号"},
      {"x = f'''abc", "0:f-string 未闭合"},
      {"x = f'", "0:f-string 未闭合"},
      {"x = f'{a}", "0:f-string 未闭合"},
      {"x = f'{a:>3}", "0:f-string 未闭合"},
      {"f'a}b'", "0:f-string 中出现单独的 `}`，如需字面量请写 `}}`"},
      {"x = 1 \\ 2", "0:反斜杠 `\\` 后面只能紧跟换行符用于续行"},
      {"a ？ b $ c", "0:无法识别的字符“？” | 0:无法识别的字符“$”"},
      {"a \v b", "0:无法识别的字符“U+000B”"},
      {"s = '\xff'\n\xfe\xfd = 1  # \xc3\n", "0:源文本含有无效的 UTF-8 字节 | 0:源文本含有无效的 UTF-8 字节 | 0:源文本含有无效的 UTF-8 字节"},
      {"'a\\\nb'", ""},
  };
  for (const ErrorCase& c : cases) EXPECT_EQ(errors(c.source), c.errors) << c.source;
  // The explicit length carries the NUL byte; a view made from a plain C string would end before
  // it.
  EXPECT_EQ(errors(std::string_view("a \0 b", 5)), "0:无法识别的字符“U+0000”");
}

TEST(Lexer, UnterminatedFieldAtEndIsLeftToTheParser) {
  // Here the field is still open, unlike in "f'{a}" above. The parser reports the missing brace,
  // and an error from the lexer would double it.
  LexResult r = lex("f'{x");
  EXPECT_TRUE(r.errors.empty());
  EXPECT_EQ(r.tokens.back().kind, TokenKind::EndOfInput);
}

TEST(Lexer, TokenVectorIsAlwaysWellFormed) {
  // INDENT and DEDENT balance and the vector ends with one end of input, whatever the input.
  const char* sources[] = {"if a:\n  b\n    c\n d\n", "(\n  a\n", "f'{\n  x\n", "\t\t\tx\n  y",
                           "x = '''", "\\"};
  for (const char* s : sources) {
    LexResult r = lex(s);
    int depth = 0;
    for (const LexToken& t : r.tokens) {
      if (t.kind == TokenKind::Indent) ++depth;
      if (t.kind == TokenKind::Dedent) --depth;
      // Checked at each token, since a DEDENT ahead of its INDENT could still sum to 0 at the end.
      EXPECT_GE(depth, 0) << s;
      EXPECT_LE(t.start, t.end);
    }
    EXPECT_EQ(depth, 0) << s;
    EXPECT_EQ(r.tokens.back().kind, TokenKind::EndOfInput) << s;
  }
}

}  // namespace
