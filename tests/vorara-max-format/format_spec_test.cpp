// format(value, spec): parsing, integers, floats, text, padding, and the deliberate choices
// (bool as text, grouping by three for every base, zero padding not grouped, '=' on text).
#include <cmath>
#include <limits>

#include "format_fixture.h"
#include "vorara-max/format/format_spec.h"

namespace vorara_max::testing {
namespace {

class FormatSpecTest : public FormatTest {
 protected:
  // Errors and formatted text share one expected string, so rows for success and failure can stand
  // in the same table.
  struct Case {
    Value value;
    std::string spec;
    std::string want;  // the text, or "Kind: message"
  };
  // Uses EXPECT, so one wrong row does not hide the rows after it; the message shows the value and
  // its spec.
  void check(const std::vector<Case>& cases) {
    for (const auto& c : cases)
      EXPECT_EQ(text_of(format_value(heap(), c.value, c.spec)), c.want)
          << value_repr(heap(), c.value) << " with '" << c.spec << "'";
  }
};

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// The fields must come in this order: fill, align, sign, '#', '0', width, grouping, precision,
// type. The fill é takes two bytes in UTF-8 but is read as one character, and the 0 before 12 is
// the zero flag, not part of the width.
TEST_F(FormatSpecTest, ParsesEveryField) {
  auto spec = parse_format_spec("é^+#012,.3f");
  ASSERT_TRUE(spec.has_value());
  EXPECT_EQ(spec->fill, U'é');
  EXPECT_EQ(spec->align, '^');
  EXPECT_EQ(spec->sign, '+');
  EXPECT_TRUE(spec->alternate);
  EXPECT_EQ(spec->width, 12u);
  EXPECT_EQ(spec->grouping, ',');
  EXPECT_EQ(spec->precision, 3u);
  EXPECT_EQ(spec->type, U'f');

  // An alignment character with nothing before it is the alignment itself, not a fill, and a lone
  // letter is the type.
  auto lone = parse_format_spec("<");
  ASSERT_TRUE(lone.has_value());
  EXPECT_EQ(lone->align, '<');
  EXPECT_FALSE(lone->type);
  EXPECT_EQ(parse_format_spec("x")->type, U'x');
  // A width with this many digits does not fail to parse; it is read as 0, which asks for no
  // padding.
  EXPECT_EQ(parse_format_spec("123456789012345678901234567890")->width, 0u);
  EXPECT_EQ(parse_format_spec("5")->grouping, std::nullopt);
}

// A dot must be followed by digits. Characters left over after the type spoil the whole spec, and
// the message is the same for a float and a string.
TEST_F(FormatSpecTest, ParseErrors) {
  check({
      {i(1), ".", "ValueError: Format specifier missing precision"},
      {i(1), "5.", "ValueError: Format specifier missing precision"},
      {f(1), "10.2fx", "ValueError: Invalid format specifier '10.2fx'"},
      {s("a"), "10.2fx", "ValueError: Invalid format specifier '10.2fx'"},
  });
}

// Zero padding goes in after grouping and gets no separators: 1234 with '010,' becomes 1,234 and
// then five zeros in front. The width counts the prefix, so '#010x' leaves eight places after 0x.
// For 'c', surrogates such as 0xD800 get the same range error as values past 0x10FFFF. Precision
// is refused before the type is looked at, as '.2z' shows.
TEST_F(FormatSpecTest, Integers) {
  check({
      {i(1234), "010,", "000001,234"},
      {i(1234567), ",", "1,234,567"},
      {i(0x1234567), "_x", "1_234_567"},
      {big("deadbeef", 16), "_x", "de_adb_eef"},
      {i(255), "#010x", "0x000000ff"},
      {i(255), "#X", "0XFF"},
      {i(5), "#b", "0b101"},
      {i(8), "#o", "0o10"},
      {i(-42), "=8", "-     42"},
      {i(-5), "+", "-5"},
      {i(5), " ", " 5"},
      {i(5), "+", "+5"},
      {i(-255), "#x", "-0xff"},
      {i(42), "^7", "  42   "},
      {i(42), "*<5d", "42***"},
      {i(42), "n", "42"},
      {big("-123456789012345678901234567890"), ",d",
       "-123,456,789,012,345,678,901,234,567,890"},
      {big("123456789012345678901234567890"), "X", "18EE90FF6C373E0EE4E3F0AD2"},
      {i(65), "c", "A"},
      {i(0x4E2D), "^5c", "  中  "},
      {i(0xD800), "c", "OverflowError: %c arg not in range(0x110000)"},
      {i(-1), "c", "OverflowError: %c arg not in range(0x110000)"},
      {i(0x110000), "c", "OverflowError: %c arg not in range(0x110000)"},
      {i(5), ".2", "ValueError: Precision not allowed in integer format specifier"},
      {i(5), ".2c", "ValueError: Precision not allowed in integer format specifier"},
      {i(5), ".2z", "ValueError: Precision not allowed in integer format specifier"},
      {i(5), "z", "ValueError: Unknown format code 'z' for object of type 'int'"},
      {i(5), "s", "ValueError: Unknown format code 's' for object of type 'int'"},
      {i(3), ".2f", "3.00"},
      {i(1), "%", "100.000000%"},
      {big("1" + std::string(400, '0')), "e",
       "OverflowError: int too large to convert to float"},
  });
}

// Without a type a bool is handled as the text True or False, so it aligns left and a precision
// cuts it. A type code makes it the number 1 or 0.
TEST_F(FormatSpecTest, BoolsAreTextWithoutAType) {
  check({
      {b(true), "", "True"},
      {b(true), "5", "True "},
      {b(true), ">6", "  True"},
      {b(true), ".2", "Tr"},
      {b(true), "d", "1"},
      {b(false), "x", "0"},
      {b(true), ".1f", "1.0"},
  });
}

// With a precision but no type, the result is like 'g' but keeps a decimal part: 12.0 at '.2'
// stays 12.0, while 123.0 needs three digits and becomes 1.2e+02. Infinity is written before the
// type is checked, so it accepts 'd', which 1.5 does not. Centring and ties follow fixed rules
// too: 2.5 and 3.5 at '.0f' give 2 and 4.
TEST_F(FormatSpecTest, Floats) {
  check({
      {f(-0.0), "", "-0.0"},
      {f(12.0), ".2", "12.0"},
      {f(123.0), ".2", "1.2e+02"},
      {f(0.0), ".3", "0.0"},
      {f(0.0001), "g", "0.0001"},
      {f(0.00001), "g", "1e-05"},
      {f(1e16), "<", "1e+16"},
      {f(2.5), ".0f", "2"},
      {f(3.5), ".0f", "4"},
      {f(1.0), ".0%", "100%"},
      {f(-0.0), "f", "-0.000000"},
      {f(kNan), "+", "+nan"},
      {f(-kNan), "", "nan"},
      {f(-kInf), "F", "-INF"},
      {f(kInf), "d", "inf"},
      {f(kInf), "%", "inf"},
      {f(kNan), "E", "NAN"},
      {f(kInf), ",", "inf"},
      {f(1.5), "d", "ValueError: Unknown format code 'd' for object of type 'float'"},
      {f(1.5), "e", "1.500000e+00"},
      {f(0.00001), ".0e", "1e-05"},
      {f(1e100), ".1e", "1.0e+100"},
      {f(1e100), ".1E", "1.0E+100"},
      {f(1234567.891), ",.2f", "1,234,567.89"},
      {f(1234567.891), "_", "1_234_567.891"},
      {f(1234.5), "012,.1f", "000001,234.5"},
      {f(-3.25), "=+10.1f", "-      3.2"},
      {f(0.1), ".20f", "0.10000000000000000555"},
      {f(1e22), "f", "10000000000000000000000.000000"},
      {f(5e-324), ".3g", "4.94e-324"},
      {f(0.5), "#.0f", "0."},
      {f(1.0), "#g", "1.00000"},
      {f(100.0), "g", "100"},
      {f(1e6), "g", "1e+06"},
      {f(1e6), "G", "1E+06"},
      {f(123456.0), "", "123456.0"},
      {f(0.125), "%", "12.500000%"},
  });
}

// The lengths follow from the layout: '0.' plus 65535 digits is 65537 characters, and one digit,
// the point, 65535 digits and 'e+308' make 65542.
TEST_F(FormatSpecTest, FloatPrecisionLimit) {
  std::string big_fixed = text_of(format_value(heap(), f(0.1), ".65535f"));
  EXPECT_EQ(big_fixed.size(), 65537u);
  EXPECT_EQ(big_fixed.substr(0, 22), "0.10000000000000000555");
  EXPECT_EQ(big_fixed.back(), '0');
  EXPECT_EQ(text_of(format_value(heap(), f(1e308), ".65535e")).size(), 65542u);
  // 'g' counts significant digits, one of which stands before the point, so its limit is one
  // higher than for 'f' and 'e'. The result is a single character because trailing zeros are
  // dropped.
  EXPECT_EQ(text_of(format_value(heap(), f(1.0), ".65536g")).size(), 1u);
  const char* too_big = "ValueError: 格式精度太大（最多 65535）";
  for (const char* spec : {".65536f", ".65536e", ".65536%", ".65537g", ".65537", ".99999999999F"})
    EXPECT_EQ(text_of(format_value(heap(), f(1.0), spec)), too_big) << spec;
  // An integer with a float type meets the same limit.
  EXPECT_EQ(text_of(format_value(heap(), i(1), ".70000f")), too_big);
}

// Width and precision count characters, not bytes, so '.2' keeps two Chinese characters whole. An
// odd amount of centring puts the extra fill on the right: five é around 'ab' split into two and
// three. '=' and the zero flag push text to the right, and a sign option has no effect on it.
TEST_F(FormatSpecTest, TextValues) {
  check({
      {s("abc"), ".1", "a"},
      {s("abc"), "=5", "  abc"},
      {s("abc"), "+5", "abc  "},
      {s("abc"), "05", "00abc"},
      {s("abc"), "^7", "  abc  "},
      {s("中文字"), ".2", "中文"},
      {s("ab"), "é^7", "ééabééé"},
      {s("中"), "*>3", "**中"},
      {s("abc"), "d", "ValueError: Unknown format code 'd' for object of type 'str'"},
      {s("abc"), "s", "abc"},
      {list({i(1), i(2)}), "^10", "  [1, 2]  "},
      {Value::none(), "s", "None"},
      {Value::none(), "", "None"},
      {Value::none(), ">6", "  None"},
      {tuple({}), "x", "ValueError: Unknown format code 'x' for object of type 'tuple'"},
  });
}

// The size must be checked before the padding is built. The second case shows why bytes count: é
// is two bytes, so filling to 2000000000 characters would take about 4 GB.
TEST_F(FormatSpecTest, HugeWidthIsRefusedNotAllocated) {
  EXPECT_EQ(text_of(format_value(heap(), i(1), "9999999999999")), "MemoryError: 字符串太长");
  EXPECT_EQ(text_of(format_value(heap(), s("x"), "é<2000000000")), "MemoryError: 字符串太长");
}

// Groups are counted from the right end of the digits, and an empty string stays empty.
TEST_F(FormatSpecTest, TextHelpers) {
  EXPECT_EQ(insert_group_separators("1234567", ','), "1,234,567");
  EXPECT_EQ(insert_group_separators("123", ','), "123");
  EXPECT_EQ(insert_group_separators("", ','), "");
  EXPECT_EQ(format_exponent_text(1.5, 6, false), "1.500000e+00");
  EXPECT_EQ(format_exponent_text(0.00001, 0, false), "1e-05");
  EXPECT_EQ(format_exponent_text(1e100, 1, true), "1.0E+100");
  FormatSpec spec;
  spec.width = 6;
  // The last argument is the alignment used when the spec has none. With '>' the fill goes before
  // the sign, while '=' puts it between the sign and the digits.
  EXPECT_EQ(text_of(pad_to_width(spec, "-", "12", '>')), "   -12");
  spec.align = '=';
  spec.fill = U'·';
  EXPECT_EQ(text_of(pad_to_width(spec, "-", "12", '>')), "-···12");
  // A width smaller than the text adds nothing and cuts nothing.
  spec.width = 2;
  EXPECT_EQ(text_of(pad_to_width(spec, "-", "123", '>')), "-123");
}

}  // namespace
}  // namespace vorara_max::testing
