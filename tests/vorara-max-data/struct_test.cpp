// struct: format parsing and layout, packing and unpacking every code, binary16 rounding, the
// offsets, the untouched bytearray of a failed pack_into, and the messages.
#include <cmath>

#include "data_run.h"
#include "modules/structs.h"

namespace data_test {
namespace {

using vorara_max::struct_module::binary16_bits;
using vorara_max::struct_module::binary16_value;

// The binary16 cases include exact ties, where only the round-half-to-even rule decides.
// Neighbours just above 1.0 are 2^-10 apart, so 1.00048828125 (1 + 2^-11) lies midway between
// 0x3C00 and 0x3C01 and takes the even 0x3C00, while 1.00146484375 (1 + 3 * 2^-11) lies midway
// between 0x3C01 and 0x3C02 and goes up.
TEST(StructBinary16, RoundsToNearestEven) {
  // At the bottom of the range the unit is 2^-24: 2^-25 is half a unit and ties down to 0, and 3 *
  // 2^-25 is one and a half units and ties up to 2. 2^-14 is the smallest normal value, hence
  // 0x0400.
  const struct {
    double x;
    uint16_t bits;
  } cases[] = {
      {1.0, 0x3C00},          {-0.0, 0x8000},          {65504.0, 0x7BFF},          {65519.0, 0x7BFF},
      {std::ldexp(1, -25), 0}, {3 * std::ldexp(1, -25), 2}, {std::ldexp(1, -24), 1}, {std::ldexp(1, -14), 0x0400},
      {1.0009765625, 0x3C01}, {1.00048828125, 0x3C00},  {1.00146484375, 0x3C02},   {HUGE_VAL, 0x7C00},
      {-HUGE_VAL, 0xFC00},    {std::nan(""), 0x7E00},
  };
  for (const auto& c : cases) {
    auto bits = binary16_bits(c.x);
    // The conversion can fail, so the assertion ends the test before a failed result is
    // dereferenced.
    ASSERT_TRUE(bits) << c.x;
    // Comparing bit patterns keeps the sign of -0.0 visible and lets the NaN row be checked, which
    // comparing doubles could not do.
    EXPECT_EQ(*bits, c.bits) << c.x;
  }
  // 65520 is midway between 65504, the largest finite binary16 value, and 65536. The tie would go
  // to 65536, which does not fit, so a finite input becomes an error here, whereas 65519 still
  // rounds down and a real infinity packs as 0x7C00.
  auto over = binary16_bits(65520.0);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().message, "float too large to pack with e format");
  // An exponent field of zero means a subnormal, so fraction 1 is one unit of 2^-24. The last
  // check uses 0x7C01 to show that a nonzero fraction other than the 0x7E00 produced by packing
  // also reads as NaN.
  EXPECT_EQ(binary16_value(0x0001), std::ldexp(1, -24));
  EXPECT_EQ(binary16_value(0xC000), -2.0);
  EXPECT_TRUE(std::isnan(binary16_value(0x7C01)));
}

// Layout depends on the prefix. Without one, an int is aligned to 4 bytes: 'ci' takes 1 + 3
// padding + 4 = 8, and '<ci' takes 5. Padding goes before an item and not at the end, so 'ic' is
// 5, and a zero count still aligns, so 'c0i' is 4.
TEST(Struct, PackUnpackAndLayout) {
  const struct {
    // Escapes are doubled because the text passes through two parsers: C++ turns \\x00 into \x00,
    // which Python then reads as one byte.
    const char* code;
    // The whole printed text, including the final newline.
    const char* out;
  } cases[] = {
      {"print(struct.calcsize('ci'), struct.calcsize('<ci'), struct.pack('<e', 1.0), struct.pack('bxi', 1, 2).hex(), "
       "struct.unpack('<f', struct.pack('<f', float('nan')))[0])",
       "8 5 b'\\x00<' 0100000002000000 nan\n"},
      {"print(struct.calcsize('ic'), struct.calcsize('=ci'), struct.calcsize('c0i'), struct.calcsize('l'), "
       "struct.calcsize('<l'), struct.calcsize('P'), struct.calcsize(' 3i '), struct.calcsize(''), struct.calcsize('>'))",
       "5 5 4 4 4 8 12 0 0\n"},
      {"print(struct.pack('i', 1).hex(), struct.pack('>i', 1).hex(), struct.pack('=h', -2).hex(), struct.pack('!Q', 2**64 - 1).hex())",
       "01000000 00000001 feff ffffffffffffffff\n"},
      {"print(struct.pack('3s', b'abcdef'), struct.pack('5s', b'ab'), struct.pack('0s', b'x'), struct.pack('5p', b'abcdefgh'))",
       "b'abc' b'ab\\x00\\x00\\x00' b'' b'\\x04abcd'\n"},
      {"p = struct.pack('300p', b'x' * 400); print(len(p), p[0], p[1:256] == b'x' * 255, struct.unpack('3p', b'\\x09ab'))",
       "300 255 True (b'ab',)\n"},
      {"print(struct.pack('b', True), struct.pack('<d', 3) == struct.pack('<d', 3.0), struct.unpack('?c', b'\\x02a'))",
       "b'\\x01' True (True, b'a')\n"},
      {"print(struct.unpack('<q', b'\\xff' * 8), struct.unpack('<Q', b'\\xff' * 8), struct.unpack('>h', b'\\x80\\x00'))",
       "(-1,) (18446744073709551615,) (-32768,)\n"},
      {"print(struct.pack('<e', 65504.0).hex(), struct.pack('<e', 2.0**-25), struct.pack('<e', 3 * 2.0**-25).hex(), "
       "struct.pack('<f', float('inf')).hex())",
       "ff7b b'\\x00\\x00' 0200 0000807f\n"},
      {"print(struct.pack(b'<hH', 1, 2) == struct.pack('<hH', 1, 2), struct.pack(b'>h', 1), struct.unpack('', b''))",
       "True b'\\x00\\x01' ()\n"},
      {"print(struct.unpack_from('h', b'\\x01\\x02\\x03', -2), struct.unpack_from('<b', b'\\x80xyz'), "
       "struct.unpack_from('<h', offset=1, buffer=b'\\x00\\x01\\x00'))",
       "(770,) (-128,) (1,)\n"},
      {"b = bytearray(b'\\xff' * 8); struct.pack_into('bxi', b, 0, 1, 2); c = bytearray(6); struct.pack_into('<h', c, -2, 7)\n"
       "print(b.hex(), c.hex())",
       "0100000002000000 000000000700\n"},
  };
  // The import line is added here, so a case holds just its own statements. In the 'p' cases the
  // first byte is a length: it stops at 255 even in a 300-byte field, and on unpacking a stored
  // length of 9 in a 3-byte field is cut to the 2 bytes present. A negative offset counts from the
  // end, so -2 in a 3-byte buffer reads bytes 02 03, or 770.
  for (const auto& c : cases) EXPECT_EQ(output(std::string("import struct\n") + c.code), c.out) << c.code;
}

// Packing into a bytearray is all or nothing. In the first three calls the leading item 1 is
// valid, so code that stored items as it converted them would leave 01 00 00 00 at the front
// before finding the bad value or the missing item.
TEST(Struct, FailedPackIntoLeavesTheBytearrayUnchanged) {
  // One bytearray filled with 0xff goes through all four failures and is printed once at the end,
  // so a stray write from any call would show, even a write of zeros. The last call fails on size:
  // offset 6 plus 8 packed bytes needs 14.
  EXPECT_EQ(output("import struct\nb = bytearray(b'\\xff' * 8)\n"
                   "for args in ((0, 1, 'x'), (0, 1, 2**40), (0, 1), (6, 1, 2)):\n"
                   "    try:\n"
                   "        struct.pack_into('<ii', b, *args)\n"
                   "    except struct.error as e:\n"
                   "        print(e)\n"
                   "print(b)"),
            "required argument is not an integer\n"
            "'i' format requires -2147483648 <= number <= 2147483647\n"
            "pack expected 2 items for packing (got 1)\n"
            "pack_into requires a buffer of at least 14 bytes for packing 8 bytes at offset 6 (actual buffer size is 8)\n"
            "bytearray(b'\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff')\n");
}

// The kind of exception matters as much as the message: a value of the wrong type or an integer
// out of range raises struct.error, while a number too large for a float code raises
// OverflowError.
TEST(Struct, BadFormatsAndValues) {
  // Some rows sit on an exact limit. 4611686018427387904 is 2^62, and at 2 bytes each the total is
  // 2^63, one more than a signed 64-bit size can hold. '2s3x' wants one item, because the count of
  // 's' is a length and 'x' takes no value. Whitespace may stand around an item, but not between a
  // count and its code.
  expect_failures("import struct\n",
                  {
                      {"struct.pack('b', 128)", "struct.error: 'b' format requires -128 <= number <= 127"},
                      {"struct.pack('B', -1)", "struct.error: 'B' format requires 0 <= number <= 255"},
                      {"struct.pack('Q', -1)", "struct.error: 'Q' format requires 0 <= number <= 18446744073709551615"},
                      {"struct.pack('q', 2**63)",
                       "struct.error: 'q' format requires -9223372036854775808 <= number <= 9223372036854775807"},
                      {"struct.pack('Q', 2**64)", "struct.error: 'Q' format requires 0 <= number <= 18446744073709551615"},
                      {"struct.pack('b', 1.0)", "struct.error: required argument is not an integer"},
                      {"struct.pack('d', 'x')", "struct.error: required argument is not a float"},
                      {"struct.pack('d', 2**1100)", "OverflowError: int too large to convert to float"},
                      {"struct.pack('f', 1e39)", "OverflowError: float too large to pack with f format"},
                      {"struct.pack('e', 65520.0)", "OverflowError: float too large to pack with e format"},
                      {"struct.pack('s', 'abc')", "struct.error: argument for 's' must be a bytes object"},
                      {"struct.pack('p', 1)", "struct.error: argument for 'p' must be a bytes object"},
                      {"struct.pack('c', b'ab')", "struct.error: char format requires a bytes object of length 1"},
                      {"struct.pack('ii', 1)", "struct.error: pack expected 2 items for packing (got 1)"},
                      {"struct.pack('2s3x', b'a', 1)", "struct.error: pack expected 1 items for packing (got 2)"},
                      {"struct.pack('3 i', 1, 2, 3)", "struct.error: bad char in struct format"},
                      {"struct.pack('3')", "struct.error: repeat count given without format specifier"},
                      {"struct.pack('i<', 1)", "struct.error: bad char in struct format"},
                      {"struct.pack('<P', 1)", "struct.error: bad char in struct format"},
                      {"struct.pack('\\vi', 1)", "struct.error: bad char in struct format"},
                      {"struct.pack(5)", "TypeError: Struct() argument 1 must be a str or bytes object, not int"},
                      {"struct.calcsize('99999999999999999999i')", "struct.error: total struct size too long"},
                      {"struct.calcsize('4611686018427387904h')", "struct.error: total struct size too long"},
                      {"struct.unpack('i', b'abc')", "struct.error: unpack requires a buffer of 4 bytes"},
                      {"struct.unpack('i', 'abcd')", "TypeError: a bytes-like object is required, not 'str'"},
                      {"struct.unpack_from('h', b'\\x01\\x02\\x03', -4)", "struct.error: offset -4 out of range for 3-byte buffer"},
                      {"struct.unpack_from('h', b'\\x01\\x02\\x03', 2)",
                       "struct.error: unpack_from requires a buffer of at least 4 bytes for unpacking 2 bytes at offset 2 "
                       "(actual buffer size is 3)"},
                      {"struct.unpack_from('h', b'abc', 2**70)", "TypeError: 'int' object cannot be interpreted as an integer"},
                      {"struct.unpack_from('h', b'abc', 1.0)", "TypeError: 'float' object cannot be interpreted as an integer"},
                      {"struct.pack_into('i', b'abcd', 0, 1)",
                       "TypeError: argument must be read-write bytes-like object, not bytes"},
                      // Beyond the VM's bytes limit no record buffer is made.
                      {"struct.pack('268435457x')", "MemoryError"},
                      {"struct.pack('9000000000000000000x')", "MemoryError"},
                  });
  // This is the accepted side of the size limit: 268435456 (2^28) bytes pack, and the row above
  // with one byte more raises MemoryError. The identity check matters because an except clause
  // matches only if each lookup of struct.error gives the same class.
  EXPECT_EQ(output("import struct\nprint(struct.error is struct.error, issubclass(struct.error, Exception), "
                   "len(struct.pack('268435456x')))"),
            "True True 268435456\n");
}

}  // namespace
}  // namespace data_test
