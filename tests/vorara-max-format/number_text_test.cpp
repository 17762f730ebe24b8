// Integer and float grammars: accepted and refused texts, bases, prefixes, underscores,
// Unicode white space, range ends, and the quoting of texts in messages.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "vorara-max/format/number_text.h"

namespace vorara_max {
namespace {

// Reduces an optional parse result to text, so that one table of strings can hold both accepted
// numbers and refusals: a number becomes its decimal digits, whatever base it was read in, and an
// empty optional becomes "fail". The integer tests compare through it, which also lets a row
// expect a value far beyond 64 bits. The float tests look at the optional itself, because
// infinity, NaN and the sign of zero need checks of their own.
std::string show(const std::optional<BigInt>& n) { return n ? n->to_decimal() : "fail"; }

TEST(NumberText, DecimalInt) {
  // White space around the number is trimmed even when it is Unicode, but digits must be ASCII. An
  // underscore must stand between two digits, so "1_000" passes while "_1", "1_", "1__0" and "+_1"
  // are refused.
  const std::pair<const char*, const char*> cases[] = {
      {" -1_000 ", "-1000"}, {"007", "7"},      {"+5", "5"},        {"0", "0"},
      {"\u3000 42\t\n", "42"}, {"\u00a012\u2029", "12"},
      {"123456789012345678901234567890", "123456789012345678901234567890"},
      {"-999999999999999999", "-999999999999999999"},
      {"1__0", "fail"},      {"_1", "fail"},      {"1_", "fail"},     {"+_1", "fail"},
      {"", "fail"},          {"  ", "fail"},      {"+", "fail"},      {"-", "fail"},
      {"١٢", "fail"},        {"1 2", "fail"},     {"+-1", "fail"},    {"0x10", "fail"},
      {"1.0", "fail"},       {"１", "fail"},
  };
  for (auto [text, want] : cases) EXPECT_EQ(show(parse_decimal_int(text)), want) << text;
  // The loader's constants: the same grammar, no white space.
  EXPECT_EQ(show(parse_decimal_digits("-12_3")), "-123");
  EXPECT_EQ(show(parse_decimal_digits(" 1")), "fail");
  EXPECT_EQ(show(parse_decimal_digits("1 ")), "fail");
}

TEST(NumberText, IntLiteralWithBase) {
  struct Case {
    const char* text;
    int base;
    const char* want;
  };
  // A prefix counts only when it fits the base; otherwise its letter is an ordinary digit. "0x10"
  // in base 36 is 33*1296 + 1*36 + 0 = 42804, and "0b1" in base 16 is 11*16 + 1 = 177. Base 0
  // refuses a leading zero as in "012", yet takes zeros alone.
  const Case cases[] = {
      {"0x1F", 16, "31"},   {"0X1f", 0, "31"},    {"0b_101", 0, "5"},  {"0o17", 8, "15"},
      {"0o17", 16, "fail"}, {"z", 36, "35"},      {"Z", 36, "35"},     {"012", 0, "fail"},
      {"000", 0, "0"},      {"0_0", 0, "0"},      {"00", 0, "0"},      {"0x", 16, "fail"},
      {"0x", 0, "fail"},    {"0x0", 0, "0"},      {"0x10", 36, "42804"},
      {"0b1", 16, "177"},   {"0x_ff", 16, "255"}, {"0x__ff", 16, "fail"}, {"0x_", 0, "fail"},
      {" -0xff ", 0, "-255"}, {"12", 10, "12"},   {"12", 2, "fail"},   {"1_0", 2, "2"},
      {"8", 8, "fail"},     {"g", 16, "fail"},    {"ff ff", 16, "fail"}, {"--1", 10, "fail"},
      {"0B11", 2, "3"},     {"1_", 0, "fail"},    {"12", 1, "fail"},   {"12", 37, "fail"},
      {"ffffffffffffffffffffffff", 16, "79228162514264337593543950335"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(show(parse_int_literal(c.text, c.base)), c.want) << c.text << " base " << c.base;
}

TEST(NumberText, FloatFromText) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  const std::pair<const char*, double> ok[] = {
      {"1_000", 1000.0},     {"1_000.000_5", 1000.0005}, {"1e1_0", 1e10},  {"  -2.5\t", -2.5},
      {"\u30001.5\u3000", 1.5}, {"+1", 1.0},            {"1e-5", 1e-5},   {"1e+5", 1e5},
      {"inf", kInf},         {"-Infinity", -kInf},       {"iNF", kInf},    {"1e400", kInf},
      {"-1e400", -kInf},     {"5.", 5.0},                {".5", 0.5},      {"0.1", 0.1},
      {"2.2250738585072014e-308", 2.2250738585072014e-308}, {"4.9e-324", 5e-324},
      {"1.7976931348623157e308", 1.7976931348623157e308},
      {"0e99999999999999999999", 0.0}, {"1e-99999999999999999999", 0.0},
      {"000000000000000000000000000000001.5", 1.5},
      {"0.000000000000000000000000000000000000000000001e45", 1.0},
  };
  for (auto [text, want] : ok) {
    // The assertion must come before the dereference, since a refused text leaves the optional
    // empty.
    auto d = float_from_text(text);
    ASSERT_TRUE(d.has_value()) << text;
    EXPECT_EQ(*d, want) << text;
  }
  auto neg_zero = float_from_text("-1e-400");
  ASSERT_TRUE(neg_zero.has_value());
  // -0.0 compares equal to 0.0, so only the sign bit shows that the minus survived the underflow.
  EXPECT_TRUE(*neg_zero == 0 && std::signbit(*neg_zero));
  auto nan = float_from_text("-NaN");
  ASSERT_TRUE(nan.has_value());
  EXPECT_TRUE(std::isnan(*nan));

  for (const char* bad : {"_1", "1_", "1__0", "1_.5", "1._5", "-_1", "1_e5", "1 000", "", "   ",
                          "+", "-", "+-1", "--1", "infin", ".", "e5", "0x10", "1,5", "1e",
                          "1e+", "nan1", "١", "1.5.", "in f", "1e5.0", "+inf_"})
    EXPECT_FALSE(float_from_text(bad).has_value()) << bad;
}

TEST(NumberText, QuoteForMessage) {
  EXPECT_EQ(quote_for_message("abc"), "'abc'");
  EXPECT_EQ(quote_for_message("it's"), "\"it's\"");
  // With both kinds of quote in the text, single quotes enclose it and the inner single quote gets
  // a backslash.
  EXPECT_EQ(quote_for_message("it's \"x\""), "'it\\'s \"x\"'");
  EXPECT_EQ(quote_for_message("a\nb"), "'a\nb'");
  EXPECT_EQ(quote_for_message(" 中 "), "' 中 '");
}

}  // namespace
}  // namespace vorara_max
