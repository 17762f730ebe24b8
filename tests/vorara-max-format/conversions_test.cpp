// int(), float() and round() on builtin values with their error texts, and the checks on the
// results of __len__ and __index__.
#include <cmath>
#include <limits>

#include "format_fixture.h"
#include "vorara-max/format/conversions.h"

namespace vorara_max::testing {
namespace {

class ConversionsTest : public FormatTest {};

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// Text may have spaces around it and single underscores between digits, and floats are cut toward
// zero, so -3.99 gives -3. Digits outside ASCII are refused.
TEST_F(ConversionsTest, IntOfOneValue) {
  // The error quotes the input much as repr does: single quotes by default, double quotes if the
  // text holds only a single quote, and an escaped single quote if it holds both kinds. A newline
  // in the text stays a real newline in the message.
  const std::pair<Value, const char*> cases[] = {
      {s(" -1_000 "), "-1000"},
      {s("007"), "7"},
      {s("99999999999999999999"), "99999999999999999999"},
      {b(true), "1"},
      {i(-5), "-5"},
      {big("123456789012345678901234567890"), "123456789012345678901234567890"},
      {f(3.99), "3"},
      {f(-3.99), "-3"},
      {f(1e20), "100000000000000000000"},
      {s("1__0"), "ValueError: invalid literal for int() with base 10: '1__0'"},
      {s(""), "ValueError: invalid literal for int() with base 10: ''"},
      {s("١٢"), "ValueError: invalid literal for int() with base 10: '١٢'"},
      {s(" it's"), "ValueError: invalid literal for int() with base 10: \" it's\""},
      {s("a'\"\n"), "ValueError: invalid literal for int() with base 10: 'a\\'\"\n'"},
      {bytes("12"),
       "TypeError: int() argument must be a string, a bytes-like object or a real number, not 'bytes'"},
      {Value::none(),
       "TypeError: int() argument must be a string, a bytes-like object or a real number, not 'NoneType'"},
      {f(kNan), "ValueError: cannot convert float NaN to integer"},
      {f(-kInf), "OverflowError: cannot convert float infinity to integer"},
  };
  // repr_of turns either outcome into one string and hands a successful result to the fixture,
  // which releases it at the end of the test.
  for (auto [v, want] : cases) EXPECT_EQ(repr_of(int_from_value(heap(), v)), want) << value_repr(heap(), v);
}

// A bool is accepted as a base and counts as its integer, so True is base 1 and fails the range
// check, not the type check. Base 0 takes the base from the prefix, which makes 0X1f 31, and it
// refuses the leading zero of 012 that plain int() allows in 007.
TEST_F(ConversionsTest, IntWithBase) {
  struct Case {
    Value x, base;
    const char* want;
  };
  const Case cases[] = {
      {s("ff"), i(16), "255"},
      {s("0X1f"), i(0), "31"},
      {s("101"), b(true), "ValueError: int() base must be >= 2 and <= 36, or 0"},
      {s("12"), i(1), "ValueError: int() base must be >= 2 and <= 36, or 0"},
      {s("12"), i(-1), "ValueError: int() base must be >= 2 and <= 36, or 0"},
      {s("12"), f(2.0), "TypeError: 'float' object cannot be interpreted as an integer"},
      {s("12"), big("100000000000000000000"), "TypeError: 'int' object cannot be interpreted as an integer"},
      {i(12), i(10), "TypeError: int() can't convert non-string with explicit base"},
      {bytes("12"), i(10), "TypeError: int() can't convert non-string with explicit base"},
      {s("0o17"), i(16), "ValueError: invalid literal for int() with base 16: '0o17'"},
      {s("012"), i(0), "ValueError: invalid literal for int() with base 0: '012'"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(repr_of(int_from_text_with_base(heap(), c.x, c.base)), c.want) << value_repr(heap(), c.x);
}

// Overflow depends on the source: the text 1e400 becomes inf, but an integer of 401 digits raises
// OverflowError. 9007199254740993 is 2^53 + 1, midway between two doubles, and goes to the even
// one, 9007199254740992.0.
TEST_F(ConversionsTest, FloatOfOneValue) {
  const std::pair<Value, const char*> cases[] = {
      {s(" 1_000.5 "), "1000.5"},
      {s("Infinity"), "inf"},
      {s("-NaN"), "nan"},
      {s("1e400"), "inf"},
      {i(3), "3.0"},
      {b(false), "0.0"},
      {big("9007199254740993"), "9007199254740992.0"},
      {f(2.5), "2.5"},
      {s("1_000_"), "ValueError: could not convert string to float: '1_000_'"},
      {s("+-1"), "ValueError: could not convert string to float: '+-1'"},
      {s("0x10"), "ValueError: could not convert string to float: '0x10'"},
      {big("1" + std::string(400, '0')), "OverflowError: int too large to convert to float"},
      {bytes("1"), "TypeError: float() argument must be a string or a real number, not 'bytes'"},
  };
  for (auto [v, want] : cases) EXPECT_EQ(repr_of(float_from_value(heap(), v)), want) << value_repr(heap(), v);
  auto nan = float_from_value(heap(), f(-kNan));
  ASSERT_TRUE(nan.has_value());
  // The printed form of a NaN hides its sign and payload, so the bits are compared: a negative NaN
  // must come out as the one canonical pattern.
  EXPECT_EQ(nan->bits, Value::kCanonicalNan);
}

// Ties go to the even neighbour for floats and integers alike: 25 at -1 gives 20 and 35 gives 40.
// Floats are judged by the value actually stored, so 2.675, which is slightly below its decimal
// text, gives 2.67, while 0.125 is an exact tie and gives 0.12.
TEST_F(ConversionsTest, Round) {
  struct Case {
    Value v;
    // Tells round(x) from round(x, 0): without digits a float becomes an integer, with zero digits
    // it stays a float, so -0.4 gives -0.0.
    bool has_ndigits;
    // The extreme negative counts need an early answer, since a power of ten with 2^40 digits
    // cannot be built and INT64_MIN has no positive counterpart in 64 bits.
    int64_t ndigits;
    const char* want;
  };
  const Case cases[] = {
      {f(2.5), false, 0, "2"},
      {f(3.5), false, 0, "4"},
      {f(0.5), false, 0, "0"},
      {f(-0.5), false, 0, "0"},
      {f(-1.5), false, 0, "-2"},
      {f(1e20), false, 0, "100000000000000000000"},
      {f(2.675), true, 2, "2.67"},
      {f(0.125), true, 2, "0.12"},
      {f(0.375), true, 2, "0.38"},
      {f(-0.4), true, 0, "-0.0"},
      {f(1.5), true, 1000, "1.5"},
      {f(kInf), true, 2, "inf"},
      {f(kNan), true, -2, "nan"},
      {f(1234.5), true, -2, "1200.0"},
      {f(1250.0), true, -2, "1200.0"},
      {f(1350.0), true, -2, "1400.0"},
      {f(1234.5), true, -400, "0.0"},
      {f(-1.0), true, -400, "-0.0"},
      {f(-1.0), true, INT64_MIN, "-0.0"},
      {f(1.7e308), true, -308, "OverflowError: rounded value too large to represent"},
      {f(kInf), false, 0, "OverflowError: cannot convert float infinity to integer"},
      {f(kNan), false, 0, "ValueError: cannot convert float NaN to integer"},
      {b(true), false, 0, "1"},
      {i(25), true, -1, "20"},
      {i(35), true, -1, "40"},
      {i(-25), true, -1, "-20"},
      {i(-26), true, -1, "-30"},
      {i(12345), true, 3, "12345"},
      {i(5), true, -1000, "0"},
      {i(5), true, -(int64_t{1} << 40), "0"},
      {i(5), true, INT64_MIN, "0"},
      {i(50), true, -2, "0"},
      {i(150), true, -2, "200"},
      {big("123456789012345678901234567890"), true, -10, "123456789012345678900000000000"},
      {s("x"), false, 0, "TypeError: type str doesn't define __round__ method"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(repr_of(round_number(heap(), c.v, c.has_ndigits, c.ndigits)), c.want)
        << value_repr(heap(), c.v) << ", " << c.ndigits;
}

// Both functions take over a reference to the object they are given, so each heap value gets an
// extra incref before the call, and the fixture keeps its own.
TEST_F(ConversionsTest, LenAndIndexResults) {
  EXPECT_EQ(repr_of(len_result_check(heap(), b(true))), "True");
  EXPECT_EQ(repr_of(len_result_check(heap(), i(3))), "3");
  // This is 2^63 - 1, the largest length accepted. The check passes the same reference back, and
  // repr_of then keeps it for release.
  Value limit = big("9223372036854775807");
  incref(heap(), limit);
  EXPECT_EQ(repr_of(len_result_check(heap(), limit)), "9223372036854775807");
  const char* refused = "TypeError: __len__() should return an integer >= 0";
  EXPECT_EQ(repr_of(len_result_check(heap(), i(-1))), refused);
  EXPECT_EQ(repr_of(len_result_check(heap(), f(1.5))), refused);
  // Owned results are released on refusal: the fixture's reference is the last one left.
  Value too_big = big("9223372036854775808");
  incref(heap(), too_big);
  EXPECT_EQ(repr_of(len_result_check(heap(), too_big)), refused);
  // A count of 1 shows that the refusal released the extra reference; 2 would mean a leak.
  EXPECT_EQ(heap_slot(heap(), too_big)->refcount, 1u);

  // The conversion yields a plain double, so the integer's reference must be released on success
  // too, which the count below confirms.
  Value n = big("123456789012345678901234567890");
  incref(heap(), n);
  EXPECT_EQ(repr_of(index_result_to_float(heap(), n)), "1.2345678901234568e+29");
  EXPECT_EQ(heap_slot(heap(), n)->refcount, 1u);
  Value text = s("1");
  incref(heap(), text);
  EXPECT_EQ(repr_of(index_result_to_float(heap(), text)), "TypeError: __index__ returned non-int");
  EXPECT_EQ(heap_slot(heap(), text)->refcount, 1u);
  // The type is right here but the value is beyond the range of a double, so the error is the one
  // float() gives and not the non-int message.
  Value huge = big("1" + std::string(400, '0'));
  incref(heap(), huge);
  EXPECT_EQ(repr_of(index_result_to_float(heap(), huge)), "OverflowError: int too large to convert to float");
}

}  // namespace
}  // namespace vorara_max::testing
