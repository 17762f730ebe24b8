// binary_op on numbers, texts, byte strings and containers, with the size limits and the
// failure texts.
#include <cmath>

#include "fixture.h"
#include "vorara-max/ops/binary.h"

namespace vorara_max::testing {
namespace {

class BinaryTest : public OpsTest {
 protected:
  // Turns a result or a failure into one string, so a table row can expect either in the same
  // column.
  std::string op(int code, Value l, Value r) { return show(binary_op(heap(), code, l, r)); }
  // The position of each name is the code that binary_op receives, so the order must not change.
  // MATMUL is 12, the number that the unknown-operator message prints.
  enum { ADD = 0, SUB, MUL, DIV, FLOORDIV, MOD, POW, LSHIFT, RSHIFT, AND, OR, XOR, MATMUL };
};

// Floor division rounds towards minus infinity and the remainder takes the sign of the divisor, so
// that l == (l // r) * r + l % r holds: 7 // -2 is -4 and 7 % -2 is -1, and -4 * -2 - 1 gives 7.
TEST_F(BinaryTest, Numbers) {
  struct Case {
    int code;
    Value l, r;
    const char* expected;
  };
  // Bit operations treat negative ints as two's complement of unlimited width. -(10^21 + 1) is the
  // complement of 10^21, whose low 20 bits are zero, so masking with 0xFFFFF gives 1048575. For
  // the same reason -1 >> 1000 stays -1. True division of ints must not convert the operands
  // first: 10^400 and 10^399 are both beyond the range of a double, yet their quotient is 10.0.
  // Shifting 0 is exempt from the size limit, as no bits are produced.
  const Case cases[] = {
      {AND, b(true), b(false), "False"},
      {ADD, b(true), b(true), "2"},
      {OR, b(true), i(2), "3"},
      {FLOORDIV, i(7), i(-2), "-4"},
      {MOD, i(7), i(-2), "-1"},
      {FLOORDIV, f(-7.5), i(2), "-4.0"},
      {MOD, f(7.5), i(-2), "-0.5"},
      {MOD, f(0.0), f(-1.0), "-0.0"},
      {DIV, i(0), i(-5), "-0.0"},
      {DIV, i(1), i(0), "ZeroDivisionError: division by zero"},
      {FLOORDIV, i(1), i(0), "ZeroDivisionError: division by zero"},
      {MOD, i(1), i(0), "ZeroDivisionError: division by zero"},
      {DIV, f(1.0), f(0.0), "ZeroDivisionError: division by zero"},
      {MOD, pow2(70), i(0), "ZeroDivisionError: division by zero"},
      {POW, i(0), i(-1), "ZeroDivisionError: zero to a negative power"},
      {POW, f(0.0), i(-1), "ZeroDivisionError: zero to a negative power"},
      {POW, i(2), i(-2), "0.25"},
      {POW, f(-8.0), f(1.0 / 3), "ValueError: 负数的非整数次幂是复数，VoraRa 还不支持复数"},
      {POW, f(-8.0), f(3.0), "-512.0"},
      {POW, f(10.0), i(400), "inf"},
      {POW, i(5), i(0), "1"},
      {POW, i(2), i(100), "1267650600228229401496703205376"},
      {POW, i(-3), i(3), "-27"},
      {POW, i(2), pow2(32), "MemoryError: 指数太大"},
      {POW, i(1), pow2(32), "MemoryError: 指数太大"},
      // Results of more than 2^28 bits are refused before they are computed; 0, 1 and -1 and
      // results below the limit are not.
      {POW, i(6173), i(1103515245), "MemoryError: 指数太大"},
      {POW, i(2), i((int64_t{1} << 28) + 1), "MemoryError: 指数太大"},
      {POW, i(-1), i(4000000001), "-1"},
      {POW, i(0), i(4000000000), "0"},
      {LSHIFT, i(1), i(48), "281474976710656"},
      {LSHIFT, i(1), i(-1), "ValueError: negative shift count"},
      {LSHIFT, i(1), pow2(64), "OverflowError: shift count too large"},
      {RSHIFT, i(1), pow2(64), "OverflowError: shift count too large"},
      {LSHIFT, i(0), i(20000000), "0"},
      {LSHIFT, i(1), i(16777217), "MemoryError: 移位太多"},
      {RSHIFT, i(-1), i(1000), "-1"},
      {RSHIFT, big("-1000000000000000000000"), i(3), "-125000000000000000000"},
      {AND, big("-1000000000000000000001"), i(0xFFFFF), "1048575"},
      {XOR, pow2(80), i(-1), "-1208925819614629174706177"},
      {MUL, i(int64_t{1} << 40), i(int64_t{1} << 40), "1208925819614629174706176"},
      {ADD, i((int64_t{1} << 47) - 1), i(1), "140737488355328"},
      {LSHIFT, f(1.0), f(2.0), "TypeError: unsupported operand type(s) for <<: 'float' and 'float'"},
      {LSHIFT, i(1), f(2.0), "TypeError: unsupported operand type(s) for <<: 'float' and 'float'"},
      {MATMUL, i(3), i(4), "SystemError: 未知的二元运算 12"},
      {MUL, pow2(1330), f(0.5), "OverflowError: int too large to convert to float"},
      {DIV, pow2(1330), i(3), "OverflowError: integer division result too large for a float"},
      {DIV, pow2(1330), pow2(1327), "8.0"},
      {DIV, big("1" + std::string(400, '0')), big("1" + std::string(399, '0')), "10.0"},
      {DIV, i(1), i(3), "0.3333333333333333"},
      {DIV, pow2(60, 1), pow2(60), "1.0"},
      {SUB, f(INFINITY), f(INFINITY), "nan"},
  };
  // The row is printed with its operands, since all rows fail at this one line.
  for (const Case& c : cases)
    EXPECT_EQ(op(c.code, c.l, c.r), c.expected) << repr(c.l) << " op" << c.code << " " << repr(c.r);
}

// An int has one representation, chosen by its value: small from -2^47 to 2^47 - 1, heap integer
// outside. The cases step over both ends.
TEST_F(BinaryTest, NormalFormOfResults) {
  // 2^46 + 2^46 is 2^47, one past the largest small int, although both operands are small.
  EXPECT_EQ(heap_kind(heap(), keep(*binary_op(heap(), SUB, i(int64_t{1} << 46), i(-(int64_t{1} << 46))))),
            HeapKind::BigInt);
  // The way back: a heap integer minus 1 lands on 2^47 - 1 and must shrink to a small int.
  Value r = keep(*binary_op(heap(), SUB, pow2(47), i(1)));
  EXPECT_TRUE(r.is_small_int());
  Value neg = keep(*binary_op(heap(), SUB, i(-(int64_t{1} << 47)), i(1)));
  EXPECT_EQ(heap_kind(heap(), neg), HeapKind::BigInt);
  auto nan = binary_op(heap(), SUB, f(INFINITY), f(INFINITY));
  // The sign and payload of a computed NaN depend on the hardware, so the result is checked
  // against the one bit pattern the runtime uses.
  EXPECT_EQ(nan->bits, Value::kCanonicalNan);
}

// Neither numerator has an exact double: near 2^60 doubles are 256 apart, near 2^54 they are 4
// apart. Converting before dividing would therefore round twice. 2^54 + 1 over 1 rounds once, down
// to 2^54.
TEST_F(BinaryTest, IntTrueDivisionIsCorrectlyRounded) {
  // (2^60 + 3) / 3 against the exact quotient rounded once.
  std::string got = op(DIV, pow2(60, 3), i(3));
  EXPECT_EQ(got, "3.843071682022823e+17");
  EXPECT_EQ(op(DIV, pow2(54, 1), i(1)), "1.8014398509481984e+16");
}

// Repetition takes the count on either side, counts True as 1, and gives an empty sequence for a
// negative count. The limit applies to the length of the result, not to the count: two items times
// 33554433 make 67108866 and are refused, while an empty list may be repeated 2^64 times.
TEST_F(BinaryTest, Sequences) {
  EXPECT_EQ(op(MUL, list({i(1), i(2)}), i(-3)), "[]");
  EXPECT_EQ(op(MUL, i(2), tuple({s("a")})), "('a', 'a')");
  EXPECT_EQ(op(MUL, list({i(1)}), b(true)), "[1]");
  EXPECT_EQ(op(MUL, list({i(1)}), pow2(64)), "MemoryError: 序列太长");
  EXPECT_EQ(op(MUL, list({}), pow2(64)), "[]");
  EXPECT_EQ(op(MUL, list({i(0), i(0)}), i(33554433)), "MemoryError: 序列太长");
  EXPECT_EQ(op(ADD, list({i(1)}), list({i(2)})), "[1, 2]");
  EXPECT_EQ(op(ADD, list({i(1)}), tuple({i(2)})), "TypeError: unsupported operand type(s) for +: 'list' and 'tuple'");
  EXPECT_EQ(op(MATMUL, list({i(1)}), list({i(2)})), "TypeError: unsupported operand type(s) for @: 'list' and 'list'");
  EXPECT_EQ(op(MUL, list({i(1)}), f(2.0)), "TypeError: unsupported operand type(s) for *: 'list' and 'float'");
}

// 67108864 is 2^26, the longest list that repetition builds; one more item is refused.
TEST_F(BinaryTest, ListRepetitionAtTheLimit) {
  auto big_list = binary_op(heap(), MUL, list({i(0)}), i(67108864));
  // Ends the test on failure, because the next line dereferences the result.
  ASSERT_TRUE(big_list.has_value());
  EXPECT_EQ(heap_get<ListObject>(heap(), *big_list)->items.size(), 67108864u);
  // Released at once, so this very large list does not stay alive while the next case runs.
  value_decref(heap(), *big_list);
  EXPECT_EQ(op(MUL, list({i(0)}), i(67108865)), "MemoryError: 序列太长");
}

// The left operand picks the rule and the message: 'a' + 1 fails as a str concatenation, 1 + 'a'
// as an unsupported pair, and '%' after a str is formatting, not modulo. When bytes and bytearray
// are added, the result has the kind of the left one. Unlike an empty list, an empty str refuses a
// count of 2^64, though 1000 is fine.
TEST_F(BinaryTest, TextsAndBytes) {
  EXPECT_EQ(op(MUL, s("ab"), i(3)), "'ababab'");
  EXPECT_EQ(op(MUL, i(3), s("ab")), "'ababab'");
  EXPECT_EQ(op(MUL, s("a"), i(1073741824)), "MemoryError: 字符串太长");
  EXPECT_EQ(op(MUL, s(""), pow2(64)), "MemoryError: 字符串太长");
  EXPECT_EQ(op(MUL, s(""), i(1000)), "''");
  EXPECT_EQ(op(ADD, s("a"), s("b")), "'ab'");
  EXPECT_EQ(op(MOD, s("%d-%s"), tuple({i(7), s("x")})), "'7-x'");
  EXPECT_EQ(op(MOD, s("%(a"), i(1)), "ValueError: incomplete format key");
  EXPECT_EQ(op(ADD, s("a"), i(1)), "TypeError: can only concatenate str (not \"int\") to str");
  EXPECT_EQ(op(ADD, i(1), s("a")), "TypeError: unsupported operand type(s) for +: 'int' and 'str'");
  EXPECT_EQ(op(SUB, s("a"), s("b")), "TypeError: unsupported operand type(s) for -: 'str' and 'str'");
  EXPECT_EQ(op(ADD, bytes("a", true), bytes("b")), "bytearray(b'ab')");
  EXPECT_EQ(op(ADD, bytes("a"), bytes("b", true)), "b'ab'");
  EXPECT_EQ(op(ADD, bytes("a"), s("b")), "TypeError: can't concat str to bytes");
  EXPECT_EQ(op(ADD, bytes("a", true), i(1)), "TypeError: can't concat int to bytearray");
  EXPECT_EQ(op(MUL, i(3), bytes("a", true)), "bytearray(b'aaa')");
  EXPECT_EQ(op(MUL, bytes("x"), i(268435457)), "MemoryError: ");
  EXPECT_EQ(op(MUL, bytes("xy"), i(-2)), "b''");
  // 268435456 is 2^28, the longest byte string repetition allows; the refused case above asks for
  // one byte more.
  auto at_limit = binary_op(heap(), MUL, bytes("x"), i(268435456));
  ASSERT_TRUE(at_limit.has_value());
  EXPECT_EQ(heap_get<BytesObject>(heap(), *at_limit)->data.size(), 268435456u);
  value_decref(heap(), *at_limit);
}

// Elements match by value, so 2 and 2.0 are the same one. In a dict union the right side wins for
// a shared key, but the key keeps its place from the left: 'a' comes first with the value 2.
TEST_F(BinaryTest, SetsAndDicts) {
  EXPECT_EQ(op(OR, set({i(1), i(2)}), set({i(2), i(3)})), "{1, 2, 3}");
  EXPECT_EQ(op(XOR, set({i(1), i(2)}), set({i(2), i(3)})), "{1, 3}");
  EXPECT_EQ(op(SUB, set({i(1), i(2)}), set({i(2)})), "{1}");
  EXPECT_EQ(op(AND, set({i(1), i(2)}), set({f(2.0)})), "{2.0}");  // the smaller operand's element
  EXPECT_EQ(op(ADD, set({i(1), i(2)}), set({i(3)})), "TypeError: unsupported operand type(s) for +: 'set' and 'set'");
  EXPECT_EQ(op(OR, dict({{s("a"), i(1)}}), dict({{s("a"), i(2)}, {s("b"), i(3)}})), "{'a': 2, 'b': 3}");
}

// The instance is put together by hand, with no class statement run. Its built-in value sits in
// the attribute __vp_value__, and the operator works on that 5, so the error text says 'int' and
// not 'MyInt'.
TEST_F(BinaryTest, BuiltinSubclassOperandsUseTheirValue) {
  auto cls_rec = std::make_unique<ClassRecord>();
  cls_rec->name = "MyInt";
  Value cls = keep(heap_alloc(heap(), ClassObject{std::move(cls_rec)}));
  InstanceObject rec{Value{0}, {}, std::make_unique<InstanceRecord>()};
  rec.cls = cls;
  // The record holds its own reference to the class, besides the one passed to keep. The small int
  // stored below needs none.
  incref(heap(), cls);
  rec.attrs.push_back({intern_attr_name(heap(), "__vp_value__"), Value::small_int(5)});
  Value x = keep(heap_alloc(heap(), std::move(rec)));
  EXPECT_EQ(op(ADD, x, i(1)), "6");
  EXPECT_EQ(op(ADD, x, s("a")), "TypeError: unsupported operand type(s) for +: 'int' and 'str'");
}

}  // namespace
}  // namespace vorara_max::testing
