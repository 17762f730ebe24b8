// The numeric and conversion builtins on builtin values.
#include <gtest/gtest.h>

#include <cmath>

#include "builtins_fixture.h"

namespace vorara_max::testing {
namespace {

// Called without arguments, each type gives its zero value: 0, 0.0 and False.
TEST_F(BuiltinsTest, IntFloatBool) {
  EXPECT_EQ(call("int", {}), "0");
  EXPECT_EQ(call("int", {i(1), i(2), i(3)}), "TypeError: int() takes 0 to 1 arguments (3 given)");
  EXPECT_EQ(call("int", {s("ff"), i(16)}), "255");
  // Blanks around the number are dropped, and an underscore between digits is skipped.
  EXPECT_EQ(call("int", {s(" -12_3 ")}), "-123");
  // Conversion cuts toward zero; rounding down would give -3.
  EXPECT_EQ(call("int", {f(-2.9)}), "-2");
  EXPECT_EQ(call("int", {b(true)}), "1");
  // The text is 12 in Arabic-Indic digits, which are refused although they are decimal digits in
  // Unicode.
  EXPECT_EQ(call("int", {s("١٢")}), "ValueError: invalid literal for int() with base 10: '١٢'");
  EXPECT_EQ(call("float", {}), "0.0");
  EXPECT_EQ(call("float", {s(" 1e3 ")}), "1000.0");
  EXPECT_EQ(call("float", {i(1), i(2)}), "TypeError: float() takes 0 to 1 arguments (2 given)");
  EXPECT_EQ(call("bool", {}), "False");
  EXPECT_EQ(call("bool", {list({})}), "False");
  // Truth of a str depends on its length and not on what it spells, so "0" is true. NaN is true
  // because it does not equal zero.
  EXPECT_EQ(call("bool", {s("0")}), "True");
  EXPECT_EQ(call("bool", {f(NAN)}), "True");
}

// Division rounds down and the remainder takes the divisor's sign: 7 by -2 gives -4, since -4 * -2
// = 8, and leaves 7 - 8 = -1. The three-argument pow follows the same rule: 3 squared is 9, which
// modulo -5 is -1, and -3 cubed is -27, which modulo 5 is 3.
TEST_F(BuiltinsTest, AbsRoundDivmodPow) {
  // kSmallIntMin is -2^47, so its abs and its quotient by -1 must both come out as +2^47 without
  // wrapping back to a negative. The double written 2.675 lies slightly below that decimal, so it
  // rounds to 2.67, while 2.5 is an exact tie and goes to the even 2. A None as second argument of
  // round acts as if it were absent, but a float or an integer as large as 2^64 is refused.
  const struct {
    const char* name;
    std::vector<Value> args;
    const char* expected;
  } cases[] = {
      {"abs", {i(-3)}, "3"},
      {"abs", {i(Value::kSmallIntMin)}, "140737488355328"},
      {"abs", {big("-1000000000000000000000")}, "1000000000000000000000"},
      {"abs", {b(true)}, "1"},
      {"abs", {f(-0.0)}, "0.0"},
      {"abs", {f(-NAN)}, "nan"},
      {"abs", {s("a")}, "TypeError: bad operand type for abs(): 'str'"},
      {"abs", {}, "TypeError: abs() takes exactly 1 argument (0 given)"},
      {"round", {f(2.675), i(2)}, "2.67"},
      {"round", {f(2.5)}, "2"},
      {"round", {f(2.5), none()}, "2"},
      {"round", {i(1234), i(-2)}, "1200"},
      {"round", {f(1.5), f(1.0)}, "TypeError: round() 的第二个参数要是整数"},
      {"round", {f(1.5), pow2(64)}, "TypeError: round() 的第二个参数要是整数"},
      {"round", {}, "TypeError: round() takes 1 to 2 arguments (0 given)"},
      {"divmod", {i(7), i(-2)}, "(-4, -1)"},
      {"divmod", {i(-7), i(2)}, "(-4, 1)"},
      {"divmod", {f(7.5), i(2)}, "(3.0, 1.5)"},
      {"divmod", {i(Value::kSmallIntMin), i(-1)}, "(140737488355328, 0)"},
      {"divmod", {pow2(70), i(3)}, "(393530540239137101141, 1)"},
      {"divmod", {i(1), i(0)}, "ZeroDivisionError: division by zero"},
      {"divmod", {i(1)}, "TypeError: divmod() takes exactly 2 arguments (1 given)"},
      {"pow", {i(2), i(10)}, "1024"},
      {"pow", {i(2), i(10), i(1000)}, "24"},
      {"pow", {i(3), i(2), i(-5)}, "-1"},
      {"pow", {i(-3), i(3), i(5)}, "3"},
      {"pow", {b(true), b(true), i(7)}, "1"},
      {"pow", {i(2), i(-1), i(7)}, "TypeError: pow() 3rd argument 只支持非负整数指数与非零整数模"},
      {"pow", {i(2), i(3), i(0)}, "TypeError: pow() 3rd argument 只支持非负整数指数与非零整数模"},
      {"pow", {f(2.0), i(3), i(5)}, "TypeError: pow() 3rd argument 只支持非负整数指数与非零整数模"},
      {"pow", {i(2)}, "TypeError: pow() takes 2 to 3 arguments (1 given)"},
  };
  // EXPECT lets the remaining rows run after a mismatch. The argument count is printed because
  // many rows share a name.
  for (const auto& c : cases)
    EXPECT_EQ(call(c.name, c.args), c.expected) << c.name << " " << c.args.size();
}

TEST_F(BuiltinsTest, CharactersAndIntegerTexts) {
  // One message serves each refused chr argument: a surrogate, a number past 0x10FFFF, a negative,
  // an integer too large for a machine word, and even a str, which gets no TypeError.
  const char* const range_error = "ValueError: chr() arg not in range(0x110000)";
  // Negative integers are written as a sign before the prefix and the magnitude, so -5 is -0b101
  // and not a two's complement pattern. A bool counts as its integer, 1 for True, in both chr and
  // hex.
  const struct {
    const char* name;
    std::vector<Value> args;
    const char* expected;
  } cases[] = {
      {"chr", {i(0x10FFFF)}, "'\U0010FFFF'"},
      {"chr", {i(0x4E2D)}, "'中'"},
      {"chr", {b(true)}, "'\\x01'"},
      {"chr", {i(0xD800)}, range_error},
      {"chr", {i(0x110000)}, range_error},
      {"chr", {i(-1)}, range_error},
      {"chr", {s("a")}, range_error},
      {"chr", {pow2(80)}, range_error},
      {"ord", {s("中")}, "20013"},
      {"ord", {s("")}, "TypeError: ord() expected a character, but string of length 0 found"},
      {"ord", {s("ab")}, "TypeError: ord() expected a character, but string of length 2 found"},
      {"ord", {i(65)}, "TypeError: ord() expected string of length 1, but int found"},
      // Bytes have no characters: a one-byte bytes or bytearray is refused as well.
      {"ord", {bytes("a")}, "TypeError: ord() expected string of length 1, but bytes found"},
      {"ord", {bytes("z", true)}, "TypeError: ord() expected string of length 1, but bytearray found"},
      {"hex", {i(-255)}, "'-0xff'"},
      {"hex", {b(true)}, "'0x1'"},
      {"hex", {pow2(64)}, "'0x10000000000000000'"},
      {"bin", {i(0)}, "'0b0'"},
      {"bin", {i(-5)}, "'-0b101'"},
      {"oct", {i(8)}, "'0o10'"},
      {"oct", {f(8.0)}, "TypeError: 'float' object cannot be interpreted as an integer"},
      {"hex", {}, "TypeError: hex() takes exactly 1 argument (0 given)"},
      {"id", {}, "TypeError: id() takes exactly one argument (0 given)"},
      {"hash", {i(1), i(2)}, "TypeError: hash() takes exactly one argument (2 given)"},
      {"hash", {}, "TypeError: hash() takes exactly one argument (0 given)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(call(c.name, c.args), c.expected) << c.name << " " << c.args.size();
}

TEST_F(BuiltinsTest, IdsFollowTheValueWord) {
  // In IEEE 754 these two numbers differ only in the sign bit, so equal ids mean that this bit
  // does not reach the id. Two different floats can therefore share an id.
  EXPECT_EQ(call("id", {f(-1.5)}), call("id", {f(1.5)}));
  EXPECT_EQ(call("id", {i(3)}), call("id", {i(3)}));
  EXPECT_EQ(call("id", {none()}), call("id", {none()}));
  const Value text = s("x");
  EXPECT_EQ(call("id", {text}), call("id", {text}));
  // A second str with the same text is another object, and its id differs: for strings the id
  // follows the object and not the content.
  EXPECT_NE(call("id", {text}), call("id", {s("x")}));
  // An id never shows a minus sign here, even though it comes from a full value word.
  EXPECT_EQ(call("id", {f(1.0)}).find('-'), std::string::npos);
}

TEST_F(BuiltinsTest, FromHexAndFromBytes) {
  // The number after the builtin picks the result type: 0 for bytes, 1 for bytearray.
  const BuiltinId from_hex = BuiltinId{Builtin::FromHex, 0, 0, 0};
  const BuiltinId from_hex_array = BuiltinId{Builtin::FromHex, 1, 0, 0};
  const BuiltinId from_bytes = BuiltinId::of(Builtin::IntFromBytes);
  const char* const odd = "ValueError: fromhex() arg must contain an even number of hexadecimal digits";
  EXPECT_EQ(call_id(from_hex, {s("de ad be ef")}), "b'\\xde\\xad\\xbe\\xef'");
  // Tabs and line breaks are skipped like spaces, and digits may be of either case.
  EXPECT_EQ(call_id(from_hex, {s(" 0A\t0b\n")}), "b'\\n\\x0b'");
  EXPECT_EQ(call_id(from_hex_array, {s("41")}), "bytearray(b'A')");
  EXPECT_EQ(call_id(from_hex, {s("abc")}), odd);
  // Three digits are left once the blank is skipped, so this is reported as an odd count and not
  // as a bad character at the blank.
  EXPECT_EQ(call_id(from_hex, {s("a bc")}), odd);
  EXPECT_EQ(call_id(from_hex, {s("zz")}),
            "ValueError: non-hexadecimal number found in fromhex() arg at position 0");
  // Positions count from 0 and name the first bad character itself, not the start of its pair.
  EXPECT_EQ(call_id(from_hex, {s("az")}),
            "ValueError: non-hexadecimal number found in fromhex() arg at position 1");
  EXPECT_EQ(call_id(from_hex, {s("中中 zz")}),
            "ValueError: non-hexadecimal number found in fromhex() arg at position 0");
  // The blank counts toward the position: two digits and a space come before the bad character,
  // hence 3.
  EXPECT_EQ(call_id(from_hex, {s("00 中")}),
            "ValueError: non-hexadecimal number found in fromhex() arg at position 3");
  EXPECT_EQ(call_id(from_hex, {i(1)}), "TypeError: fromhex() argument must be str, not int");
  EXPECT_EQ(call_id(from_hex, {}, {{"string", s("00")}}),
            "TypeError: fromhex() got some positional-only arguments passed as keyword arguments: 'string'");

  // Little-endian, these bytes are 0xFEFF = 65279. The top bit is set, so the signed reading
  // subtracts 65536 and gives -257. Read big-endian and unsigned, the same bytes are 0xFFFE =
  // 65534.
  EXPECT_EQ(call_id(from_bytes, {bytes("\xff\xfe"), s("little")}, {{"signed", b(true)}}), "-257");
  EXPECT_EQ(call_id(from_bytes, {bytes("\xff\xfe"), s("big")}), "65534");
  // The signed flag is taken by truth, so an integer 1 works like True: 128 - 256 = -128.
  EXPECT_EQ(call_id(from_bytes, {bytes("\x80"), s("big")}, {{"signed", i(1)}}), "-128");
  // With no bytes there is no sign bit to test, and the result is 0.
  EXPECT_EQ(call_id(from_bytes, {bytes(""), s("big")}, {{"signed", b(true)}}), "0");
  // A list of integers serves as the bytes, and without a byte order the first is the highest: 1 *
  // 256 + 0 = 256.
  EXPECT_EQ(call_id(from_bytes, {list({i(1), i(0)})}), "256");
  EXPECT_EQ(call_id(from_bytes, {bytes("\x01\x00", true)}, {{"byteorder", s("little")}}), "1");
  // An explicit None is a type error; it does not fall back to the default order.
  EXPECT_EQ(call_id(from_bytes, {bytes("\x01"), none()}),
            "TypeError: from_bytes() argument 'byteorder' must be str, not NoneType");
  // The order's name is matched with its case, so "Big" is refused.
  EXPECT_EQ(call_id(from_bytes, {bytes("\x01"), s("Big")}),
            "ValueError: byteorder must be either 'little' or 'big'");
  EXPECT_EQ(call_id(from_bytes, {s("ab")}), "TypeError: cannot convert 'str' object to bytes");
  EXPECT_EQ(call_id(from_bytes, {list({i(300)})}), "ValueError: byte must be in range(0, 256)");
  EXPECT_EQ(call_id(from_bytes, {}),
            "TypeError: from_bytes() missing 1 required positional argument: 'bytes'");
}

}  // namespace
}  // namespace vorara_max::testing
