// The % operator on str: conversions, flags, mapping keys, argument counting, error texts and
// the deliberate choices ('%a' as '%r', no precision on x/X/o, no '*', a dict gives no
// positional argument, '%05a' zero-padded).
#include "format_fixture.h"
#include "vorara-max/format/percent.h"

namespace vorara_max::testing {
namespace {

// Runs tables of rows through percent_format_text and compares the outcome as text, so results and
// errors share one column. Each test fills a table and hands it to check; the last test instead
// calls percent_format, which yields a value on the heap. Argument values come from the fixture's
// helpers.
class PercentTest : public FormatTest {
 protected:
  struct Case {
    std::string format;
    Value args;
    std::string want;  // the text, or "Kind: message"
  };
  void check(const std::vector<Case>& cases) {
    // EXPECT_EQ lets the remaining rows run after a mismatch, and the format and arguments are
    // streamed only for a row that fails.
    for (const auto& c : cases)
      EXPECT_EQ(text_of(percent_format_text(heap(), c.format, c.args)), c.want)
          << "'" << c.format << "' % " << value_repr(heap(), c.args);
  }
  Value none() { return Value::none(); }
};

TEST_F(PercentTest, TextAndArguments) {
  // A tuple is spread over the conversions, while any other value is one argument; that is why a
  // tuple to be printed whole sits inside another tuple. Zero padding shows up for '%05a' but not
  // for '%05s', '%05r' or '%03c'. A precision on '%c' is ignored for a str and refused for an int.
  check({
      {"%s and %r", tuple({s("a"), s("a")}), "a and 'a'"},
      {"100%%", tuple({}), "100%"},
      {"abc", tuple({}), "abc"},
      {"%s", list({i(1), i(2)}), "[1, 2]"},
      {"%s", tuple({tuple({i(1)})}), "(1,)"},
      {"%s|%s", tuple({none(), b(true)}), "None|True"},
      {"中%s文", s("é"), "中é文"},
      {"abc", i(5), "TypeError: not all arguments converted during string formatting"},
      {"%s %s", tuple({i(1)}), "TypeError: not enough arguments for format string"},
      {"%s", tuple({i(1), i(2)}), "TypeError: not all arguments converted during string formatting"},
      {"%5s|%-5s", tuple({s("ab"), s("cd")}), "   ab|cd   "},
      {"%.2s", s("abcdef"), "ab"},
      {"%.s", s("abc"), ""},
      {"%.1s", s("中文"), "中"},
      {"%05s", s("ab"), "   ab"},
      {"%05r", s("ab"), " 'ab'"},
      {"%05a", s("ab"), "0'ab'"},
      {"%a", s("é"), "'é'"},
      {"%-6r|", i(1), "1     |"},
      {"%3c", s("x"), "  x"},
      {"%-3c|", s("x"), "x  |"},
      {"%c", i(65), "A"},
      {"%c", s("é"), "é"},
      {"%03c", s("x"), "  x"},
      {"%.0c", s("x"), "x"},
      {"%c", s("ab"), "TypeError: %c format: an integer is required, not str"},
      {"%c", f(65.0), "TypeError: %c format: an integer is required, not float"},
      {"%c", i(0x110000), "OverflowError: %c arg not in range(0x110000)"},
      {"%.1c", i(65), "ValueError: Precision not allowed in integer format specifier"},
  });
}

TEST_F(PercentTest, Mappings) {
  // The text in parentheses is looked up as a str, so '%(1)s' raises KeyError although the int key
  // 1 is present. Unlike a bare 5, a dict left unused by the format is no error.
  Value d = dict({{s("a"), s("x")}, {s("b"), i(2)}, {i(1), s("int key")}});
  check({
      {"%(a)s-%(b)d", d, "x-2"},
      {"%(b)05d", d, "00002"},
      {"%(a)s", tuple({s("x")}), "TypeError: format requires a mapping"},
      {"%(c)s", d, "KeyError: 'c'"},
      {"%(1)s", d, "KeyError: '1'"},
      {"%(a", dict({}), "ValueError: incomplete format key"},
      {"%s", d, "TypeError: not enough arguments for format string"},
      {"%(a)s %%", d, "x %"},
      {"no conversions", d, "no conversions"},
  });
}

TEST_F(PercentTest, Integers) {
  // Precision sets a minimum count of digits, and the width is filled afterwards: -5 under '%5.3d'
  // becomes -005 and then gets one space. With the 0 flag the filling is zeros after the sign, so
  // '%08.3d' gives -0000005. '-' overrides '0' and '+' overrides the space, in either order. A
  // float is cut toward zero by %d but refused by %x.
  check({
      {"%d", i(42), "42"},
      {"%i|%u", tuple({i(-7), b(true)}), "-7|1"},
      {"%d", f(3.9), "3"},
      {"%d", f(-3.9), "-3"},
      {"%d", f(1e20), "100000000000000000000"},
      {"%d", b(true), "1"},
      {"%5d|%-5d|", tuple({i(42), i(42)}), "   42|42   |"},
      {"%+05d", i(3), "+0003"},
      {"%+d % d", tuple({i(3), i(3)}), "+3  3"},
      {"%+ d|% +d", tuple({i(3), i(3)}), "+3|+3"},
      {"%-05d", i(3), "3    "},
      {"%0-5d", i(3), "3    "},
      {"%05d", i(-3), "-0003"},
      {"%.3d", i(5), "005"},
      {"%5.3d", i(-5), " -005"},
      {"%-6.2d", i(7), "07    "},
      {"%08.3d", i(-5), "-0000005"},
      {"%+.2d", i(5), "+05"},
      {"%x", i(255), "ff"},
      {"%#X", i(255), "0XFF"},
      {"%#o", i(8), "0o10"},
      {"%#x", i(-255), "-0xff"},
      {"%08x", i(255), "000000ff"},
      {"%# x", i(255), " 0xff"},
      {"%x", big("123456789abcdef0123", 16), "123456789abcdef0123"},
      {"%d", big("-123456789012345678901234567890"), "-123456789012345678901234567890"},
      {"%.3x", i(5), "ValueError: Precision not allowed in integer format specifier"},
      {"%x", f(3.0), "TypeError: %x format: an integer is required, not float"},
      {"%o", s("1"), "TypeError: %o format: an integer is required, not str"},
      {"%d", s("1"), "TypeError: %d format: a real number is required, not str"},
      {"%d", f(1.0 / 0.0), "OverflowError: cannot convert float infinity to integer"},
      {"%d", f(0.0 / 0.0), "ValueError: cannot convert float NaN to integer"},
  });
}

TEST_F(PercentTest, Floats) {
  // Rounding works on the exact binary value: 2.675 is stored slightly below its decimal text, so
  // two places give 2.67, while 2.5 is a true tie and goes to the even 2. At its default precision
  // of 6, %g changes to exponent form at 1000000, not at 100000.
  check({
      {"%08.3f", f(-3.14159), "-003.142"},
      {"%-8.3f|", f(3.14159), "3.142   |"},
      {"%e", f(12345.678), "1.234568e+04"},
      {"%E", f(12345.678), "1.234568E+04"},
      {"%g", f(0.00001), "1e-05"},
      {"%G", f(1e-10), "1E-10"},
      {"%g", f(100000.0), "100000"},
      {"%g", f(1000000.0), "1e+06"},
      {"%.0f", f(2.5), "2"},
      {"%.2f", f(2.675), "2.67"},
      {"%f", i(3), "3.000000"},
      {"%.1f", b(true), "1.0"},
      {"%+.1e", f(0.0), "+0.0e+00"},
      {"%f", f(-0.0), "-0.000000"},
      {"%f", f(1.0 / 0.0), "inf"},
      {"%F", f(1.0 / 0.0), "INF"},
      {"%5.1f%%", f(99.44), " 99.4%"},
      {"%#.0f", f(1.0), "1."},
      {"%.f", f(2.5), "2"},
      {"%f", s("x"), "TypeError: must be real number, not str"},
      {"%f", big("1" + std::string(400, '0')), "OverflowError: int too large to convert to float"},
      {"%.70000f", f(1.0), "ValueError: 格式精度太大（最多 65535）"},
  });
}

TEST_F(PercentTest, IncompleteAndUnsupported) {
  // These rows fix the order of the checks. '%5%' without arguments complains about the arguments,
  // and with one about the character. '%(a)' looks up its key before noticing that the conversion
  // character is absent. In '%s %y %s' the bad character is reported before the third conversion
  // can run out of arguments.
  check({
      {"%*d", tuple({i(5), i(1)}), "ValueError: unsupported format character '*'"},
      {"%5%", tuple({i(1)}), "ValueError: unsupported format character '%'"},
      {"%5%", tuple({}), "TypeError: not enough arguments for format string"},
      {"%", tuple({}), "ValueError: incomplete format"},
      {"%5", tuple({i(1)}), "ValueError: incomplete format"},
      {"%-", tuple({i(1)}), "ValueError: incomplete format"},
      {"%.", tuple({i(1)}), "ValueError: incomplete format"},
      {"%(a)", dict({}), "KeyError: 'a'"},
      {"%(a)", dict({{s("a"), i(1)}}), "ValueError: incomplete format"},
      {"%y", i(1), "ValueError: unsupported format character 'y'"},
      {"%中", i(1), "ValueError: unsupported format character '中'"},
      {"%s %y %s", tuple({i(1), i(2)}), "ValueError: unsupported format character 'y'"},
      {"%999999999999s", s("x"), "MemoryError: 字符串太长"},
      {"%.999999999999d", i(1), "MemoryError: 字符串太长"},
  });
}

TEST_F(PercentTest, NewStrValue) {
  Value fmt = s("%d:%s:%.3f");
  auto r = percent_format(heap(), fmt, tuple({i(7), s("a"), f(0.5)}));
  // The outer single quotes come from the repr and show that the result is a str value.
  EXPECT_EQ(repr_of(std::move(r)), "'7:a:0.500'");
}

}  // namespace
}  // namespace vorara_max::testing
