// The value writer: bare or quoted scalars, and list and map literals that read back.
#include <gtest/gtest.h>

#include "vesk-fm/literal.h"
#include "vesk-fm/writer.h"

using namespace vesk_fm;

namespace {

TEST(FmWriter, Scalars) {
  // A scalar stays bare when its text reads back unchanged, whatever kind it then has: 42 returns
  // as Integer, not Text.
  for (const char* bare : {"Motor1", "42", "-0x1F", "1.5", "TRUE", "null", "温度"})
    EXPECT_EQ(fm_write_scalar(bare), bare);
  EXPECT_EQ(fm_write_scalar(""), "\"\"");
  EXPECT_EQ(fm_write_scalar("hello world"), "\"hello world\"");
  EXPECT_EQ(fm_write_scalar("a\nb"), "\"a\\nb\"");
  // A hyphen forces quotes here because the literal rules refuse a-b, while inside a collection
  // value the same text is written bare.
  EXPECT_EQ(fm_write_scalar("a-b"), "\"a-b\"");
  // Quote, backslash and carriage return are escaped; the tab is written raw, since unquoting does
  // not decode \t.
  EXPECT_EQ(fm_quote("q\"\\\r\t"), "\"q\\\"\\\\\\r\t\"");

  // Whatever the text, the written scalar reads back as the same text.
  for (const char* text : {"", "a b", "x -> y", "\"", "\\", "end\\", "a\r\nb", "\t", "5 # n",
                           "Pump at 1,2", "[a]", "{}", "null", "0x"}) {
    auto back = fm_classify_literal(fm_write_scalar(text), false);
    ASSERT_TRUE(back) << text;
    EXPECT_EQ(back->text, text);
  }
}

TEST(FmWriter, Collections) {
  // The empty item needs its quotes, or nothing would stand after the last comma.
  FmValue list = FmValue::list({FmValue::scalar("a"), FmValue::scalar("b c"), FmValue::scalar("")});
  EXPECT_EQ(fm_write_value(list), "[a, \"b c\", \"\"]");
  FmValue map = FmValue::map({{"x y", FmValue::scalar("1")}});
  EXPECT_EQ(fm_write_value(map), "{\"x y\": 1}");
  EXPECT_EQ(fm_write_value(FmValue::scalar("a-b")), "a-b");
  EXPECT_EQ(fm_write_value(FmValue::scalar("a\tb")), "\"a\tb\"");
  EXPECT_EQ(fm_write_value(FmValue::scalar("温度\u3000")), "\"温度\u3000\"");

  // Covers what nesting adds: item order is kept (z before a), empty collections stay distinct as
  // [] and {}, and a key such as # is quoted.
  FmValue nested = FmValue::list({FmValue::list({FmValue::scalar("z"), FmValue::scalar("a")}),
                                  FmValue::map({{"k", FmValue::list({})}, {"#", FmValue::map({})}}),
                                  FmValue::scalar("say \"hi\"")});
  std::string written = fm_write_value(nested);
  EXPECT_EQ(written, "[[z, a], {k: [], \"#\": {}}, \"say \\\"hi\\\"\"]");
  auto back = fm_parse_collection(written);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, nested);
}

}  // namespace
