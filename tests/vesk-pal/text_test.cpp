/*
 * Checks the text helpers on small inputs: UTF-8 validation, decoding and encoding, trimming,
 * splitting and joining, and conversion between numbers and text.
 */
#include "vesk-pal/text.h"

#include <gtest/gtest.h>

using namespace vesk_pal;

TEST(Utf8, ValidityTable) {
  struct Case {
    std::string bytes;
    std::optional<size_t> first_bad;
  } cases[] = {
      {"", std::nullopt},
      {"plain", std::nullopt},
      {"按钮", std::nullopt},
      {"\xF0\x9F\x98\x80", std::nullopt},          // U+1F600
      {"a\xFF", 1},                                // stray byte
      {"\xC0\xAF", 0},                             // overlong
      {"\xED\xA0\x80", 0},                         // surrogate
      {"\xF4\x90\x80\x80", 0},                     // above U+10FFFF
      {"ok\xE6\x8C", 2},                           // truncated at end
  };
  // The expected number is the byte offset where the bad sequence starts, so "ok" followed by a
  // cut-off character gives 2, not the end of the text.
  for (const auto& c : cases) {
    EXPECT_EQ(first_invalid_utf8(c.bytes), c.first_bad) << c.bytes;
  }
}

TEST(Utf8, DecodeEncodeRoundTrip) {
  const std::string text = "A按\xF0\x9F\x98\x80";
  std::string back;
  size_t pos = 0;
  while (pos < text.size()) utf8_append(back, utf8_next(text, pos));
  EXPECT_EQ(back, text);
  EXPECT_EQ(utf8_length(text), 3u);
  size_t p = 0;
  // An undecodable byte gives U+FFFD and still moves the position by one, which is what lets a
  // loop like the one above end on bad input.
  EXPECT_EQ(utf8_next("\xFF", p), U'\uFFFD');
  EXPECT_EQ(p, 1u);
}

TEST(Text, TrimSplitJoin) {
  EXPECT_EQ(trim("  a b \r\n"), "a b");
  EXPECT_EQ(trim_unicode("\u3000名称 "), "名称");
  auto parts = split("a,,b", ',');
  // The empty field between the two commas is kept as a part of its own.
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[1], "");
  EXPECT_EQ(join({"x", "y"}, ", "), "x, y");
  EXPECT_TRUE(ascii_iequals("Form", "FORM"));
}

TEST(Text, NumbersToAndFromText) {
  EXPECT_EQ(cat("line ", 3, ": ", -2, " ", true), "line 3: -2 true");
  EXPECT_EQ(double_to_text(1.5), "1.5");
  EXPECT_EQ(parse_i64("-42"), -42);
  EXPECT_EQ(parse_i64("+7"), 7);
  // The number does not fit in 64 bits; it is refused, not clamped.
  EXPECT_FALSE(parse_i64("99999999999999999999"));
  EXPECT_FALSE(parse_i64("12x"));
  EXPECT_FALSE(parse_i64(""));
}
