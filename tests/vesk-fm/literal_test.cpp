// Literal classification and its predicates.
#include <gtest/gtest.h>

#include "vesk-fm/literal.h"

using namespace vesk_fm;

namespace {

// One row of the table below: the input and flag go to the classifier, kind and text are what must
// come back. The expected text is the literal's stored form, so it loses the quotes of quoted text
// and gains the space of a normalised point, as "10,20" becomes "10, 20".
struct Case {
  const char* input;
  bool allow_word;
  FmLiteralKind kind;
  const char* text;
};

TEST(FmLiteral, ClassifiesEachKind) {
  // The row order is free, but some rows belong together. -9223372036854775808 is the lowest
  // signed 64-bit value and stays Integer, while 9223372036854775808 is one past the highest and
  // turns into Float. An unclosed "[a b" still classifies as List, so that kind alone does not
  // promise that the text parses as a collection.
  const Case cases[] = {
      {"NULL", false, FmLiteralKind::Null, "NULL"},
      {"True", false, FmLiteralKind::Bool, "True"},
      {"false", false, FmLiteralKind::Bool, "false"},
      {"\"a b\"", false, FmLiteralKind::Text, "a b"},
      {"-0x1F", false, FmLiteralKind::Integer, "-0x1F"},
      {"$FF56CCF2", false, FmLiteralKind::Integer, "$FF56CCF2"},
      {"42", false, FmLiteralKind::Integer, "42"},
      {"-9223372036854775808", false, FmLiteralKind::Integer, "-9223372036854775808"},
      {"9223372036854775808", false, FmLiteralKind::Float, "9223372036854775808"},
      {"0x+1f", false, FmLiteralKind::Integer, "0x+1f"},
      {"1e5", false, FmLiteralKind::Float, "1e5"},
      {".5", false, FmLiteralKind::Float, ".5"},
      {"5.", false, FmLiteralKind::Float, "5."},
      {"-2E-3", false, FmLiteralKind::Float, "-2E-3"},
      {"[a, b]", false, FmLiteralKind::List, "[a, b]"},
      {"[a b", false, FmLiteralKind::List, "[a b"},
      {"{k: v}", false, FmLiteralKind::Map, "{k: v}"},
      {"Motor1", false, FmLiteralKind::Word, "Motor1"},
      {"Motor1", true, FmLiteralKind::Text, "Motor1"},
      {"电机_1", false, FmLiteralKind::Word, "电机_1"},
      {"Pump at 10,20", false, FmLiteralKind::Placement, "Pump at 10, 20"},
      {"at 3, 4", false, FmLiteralKind::Placement, "at 3, 4"},
      {"Pump at Tank1", true, FmLiteralKind::Placement, "Pump at Tank1"},
  };
  for (const Case& c : cases) {
    // The flag turns a bare word into Text, as the two Motor1 rows show, but a placement wins over
    // it: "Pump at Tank1" with the flag set stays Placement.
    auto got = fm_classify_literal(c.input, c.allow_word);
    ASSERT_TRUE(got) << c.input << ": " << got.error();
    EXPECT_EQ(got->kind, c.kind) << c.input;
    EXPECT_EQ(got->text, c.text) << c.input;
  }
}

TEST(FmLiteral, RefusesWhatNoRuleAccepts) {
  // Near misses of accepted forms: "at Tank1" has neither a name nor a point, "1e" has no exponent
  // digits, and the 17-digit hex number passes 64 bits without falling back to Float as a decimal
  // would.
  for (const char* input : {"0x", "0x+", "$", "5 # note", "a-b", "at Tank1", "", "1e", ".",
                            "0x10000000000000000", "Pump at 1,2,3"}) {
    auto got = fm_classify_literal(input, false);
    ASSERT_FALSE(got) << input;
    EXPECT_EQ(got.error(), std::string("unsupported literal: ") + input);
  }
}

// The raw strings hold a backslash and a letter as two characters, not a control character. An
// unknown escape such as \t keeps its backslash.
TEST(FmLiteral, UnquoteDecodesFourEscapesOnly) {
  EXPECT_EQ(fm_unquote(R"("a\nb")"), "a\nb");
  EXPECT_EQ(fm_unquote(R"("a\rb")"), "a\rb");
  EXPECT_EQ(fm_unquote(R"("say \"hi\"")"), "say \"hi\"");
  EXPECT_EQ(fm_unquote(R"("c:\\x")"), "c:\\x");
  EXPECT_EQ(fm_unquote(R"("a\tb")"), "a\\tb");
  // The final quote closes the text even after a backslash, which then stays as a plain character.
  EXPECT_EQ(fm_unquote(R"("end\")"), "end\\");
  EXPECT_EQ(fm_unquote("\"open"), "\"open");
  EXPECT_EQ(fm_unquote("  \"x\"  "), "x");
  // One quote cannot both open and close, so the text comes back unchanged.
  EXPECT_EQ(fm_unquote("\""), "\"");
}

TEST(FmLiteral, Predicates) {
  EXPECT_TRUE(fm_is_identifier("_a1"));
  EXPECT_TRUE(fm_is_identifier("温度"));
  EXPECT_TRUE(fm_is_identifier("x²"));  // superscript two is numeric
  EXPECT_FALSE(fm_is_identifier("1a"));
  EXPECT_FALSE(fm_is_identifier("a b"));
  EXPECT_FALSE(fm_is_identifier(""));
  EXPECT_TRUE(fm_is_integer("+9223372036854775807"));
  EXPECT_FALSE(fm_is_integer("9223372036854775808"));
  EXPECT_TRUE(fm_is_integer("0xFFFFFFFFFFFFFFFF"));
  // Leading zeros do not count towards the 64-bit limit: 20 digits pass here because 16 are
  // significant, while the next line has 17 significant digits and fails.
  EXPECT_TRUE(fm_is_integer("0x0000FFFFFFFFFFFFFFFF"));
  EXPECT_FALSE(fm_is_integer("0x1FFFFFFFFFFFFFFFF"));
  EXPECT_FALSE(fm_is_integer("-"));
  EXPECT_FALSE(fm_is_float("e5"));
  EXPECT_FALSE(fm_is_float("1.2.3"));
  EXPECT_TRUE(fm_is_float("+.5e+7"));
  EXPECT_EQ(fm_parse_point(" 10 ,20 "), "10, 20");
  EXPECT_EQ(fm_parse_point("10"), std::nullopt);
  EXPECT_EQ(fm_parse_placement("Pump at x y"), std::nullopt);
  EXPECT_EQ(fm_trim(std::string_view("\x01 a\t\x1f", 5)), "a");
  EXPECT_EQ(fm_trim("\u3000a"), "\u3000a");  // only U+0000 to U+0020 are trimmed
}

}  // namespace
