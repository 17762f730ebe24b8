// Core operator semantics as a table, compile-time folding with its warnings, and the text of
// a float checked against python3's repr.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>

#include "vorara/compiler/coerce.h"
#include "vorara/isa.h"
#include "vorara/num.h"

namespace {

using namespace vorara;

// Pins down the numeric rules of the core operators, of compile-time folding and of float
// printing. The operator tests walk tables of rows, pass raw operand words to eval_core_binary or
// eval_core_unary, and compare the error and the result word. The folding test calls the fold
// functions on one shared CompilerContext, so its diagnostics pile up from call to call and the
// newest is read with back(). Float text is checked first against a fixed table and then against a
// python3 process that receives the same bit patterns through a temporary file.
constexpr uint8_t op(Op o) { return static_cast<uint8_t>(o); }
// Operands and results travel as plain 64-bit words without a type. These helpers pack a value in
// the form an opcode reads, so a row must use the helper that matches its opcode.
uint64_t i(int32_t v) { return word_of_i32(v); }
uint64_t d(double v) { return word_of_f64(v); }
uint64_t f(float v) { return word_of_f32(v); }
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The result field counts only when error is None; rows that expect an error put 0 there and it is
// not compared.
struct Binary { Op opcode; uint64_t a, b; CoreOpError error; uint64_t result; };

// INT opcodes report overflow where I32 opcodes wrap: INT32_MAX + 1 is an Overflow for ADD_INT and
// INT32_MIN for ADD_I32. Division rounds down and the remainder takes the divisor's sign: -7 by 2
// gives -4 and 1, and 7 mod -2 is -1. A negative shift count is InvalidValue. A large one is
// judged by the value, so 0 shifted left by 100 is still 0, and a right shift by 40 leaves only
// the sign, -1 or 0.
TEST(CoreOperators, Binary) {
  using E = CoreOpError;
  // For floats, a divisor of 0.0 or -0.0 is an error, not an infinity. A zero remainder also takes
  // the divisor's sign, so 0.0 mod -3.0 is -0.0. MIN_F64 depends on operand order when NaN is
  // involved: NaN first gives NaN, NaN second gives the other number. Comparisons with NaN are
  // false except NE_F64.
  const Binary rows[] = {
      {Op::FLOORDIV_INT, i(INT32_MIN), i(-1), E::Overflow, 0},
      {Op::FLOORDIV_I32, i(INT32_MIN), i(-1), E::None, i(INT32_MIN)},
      {Op::FLOORDIV_INT, i(-7), i(2), E::None, i(-4)},
      {Op::FLOORDIV_INT, i(7), i(0), E::DivisionByZero, 0},
      {Op::MOD_INT, i(7), i(-2), E::None, i(-1)},
      {Op::MOD_INT, i(-7), i(2), E::None, i(1)},
      {Op::MOD_I32, i(INT32_MIN), i(-1), E::None, i(0)},
      {Op::MOD_I32, i(5), i(0), E::DivisionByZero, 0},
      {Op::ADD_INT, i(INT32_MAX), i(1), E::Overflow, 0},
      {Op::ADD_I32, i(INT32_MAX), i(1), E::None, i(INT32_MIN)},
      {Op::SUB_INT, i(INT32_MIN), i(1), E::Overflow, 0},
      {Op::MUL_INT, i(65536), i(32768), E::Overflow, 0},
      {Op::MUL_INT, i(-65536), i(32768), E::None, i(INT32_MIN)},
      {Op::MUL_I32, i(65536), i(65536), E::None, i(0)},
      {Op::SHL_INT, i(1), i(31), E::Overflow, 0},
      {Op::SHL_INT, i(1), i(30), E::None, i(1 << 30)},
      {Op::SHL_INT, i(-1), i(31), E::None, i(INT32_MIN)},
      {Op::SHL_INT, i(0), i(100), E::None, i(0)},
      {Op::SHL_INT, i(1), i(-1), E::InvalidValue, 0},
      {Op::SHL_INT, i(3), i(32), E::Overflow, 0},
      {Op::SHL_I32, i(3), i(31), E::None, i(INT32_MIN)},
      {Op::SHL_I32, i(3), i(32), E::None, i(0)},
      {Op::SHR, i(-8), i(40), E::None, i(-1)},
      {Op::SHR, i(8), i(40), E::None, i(0)},
      {Op::SHR, i(-8), i(1), E::None, i(-4)},
      {Op::SHR, i(8), i(-1), E::InvalidValue, 0},
      {Op::AND, i(12), i(10), E::None, i(8)},
      {Op::XOR, i(-1), i(1), E::None, i(-2)},
      {Op::LT_S32, i(-1), i(0), E::None, 1},
      {Op::GE_S32, i(-1), i(0), E::None, 0},
      {Op::MIN_S32, i(3), i(-3), E::None, i(-3)},
      {Op::MAX_S32, i(3), i(-3), E::None, i(3)},
      {Op::DIV_F64, d(1.0), d(0.0), E::DivisionByZero, 0},
      {Op::DIV_F64, d(1.0), d(-0.0), E::DivisionByZero, 0},
      {Op::FLOORDIV_F64, d(-7.5), d(2.0), E::None, d(-4.0)},
      {Op::FLOORDIV_F64, d(7.0), d(2.0), E::None, d(3.0)},
      {Op::FLOORDIV_F64, d(-0.0), d(5.0), E::None, d(-0.0)},
      {Op::FLOORDIV_F64, d(1.0), d(0.0), E::DivisionByZero, 0},
      {Op::MOD_F64, d(7.5), d(-2.0), E::None, d(-0.5)},
      {Op::MOD_F64, d(0.0), d(-3.0), E::None, d(-0.0)},
      {Op::MOD_F64, d(-1.0), d(3.0), E::None, d(2.0)},
      {Op::MOD_F64, d(1.0), d(0.0), E::DivisionByZero, 0},
      {Op::MIN_F64, d(kNaN), d(1.0), E::None, d(kNaN)},
      {Op::MIN_F64, d(1.0), d(kNaN), E::None, d(1.0)},
      {Op::MAX_F64, d(1.0), d(2.0), E::None, d(2.0)},
      {Op::NE_F64, d(kNaN), d(kNaN), E::None, 1},
      {Op::EQ_F64, d(kNaN), d(kNaN), E::None, 0},
      {Op::LE_F64, d(kNaN), d(1.0), E::None, 0},
      {Op::ADD_F32, f(0.5f), f(0.25f), E::None, f(0.75f)},
      {Op::DIV_F32, f(1.0f), f(0.0f), E::DivisionByZero, 0},
      {Op::FLOORDIV_F32, f(-7.5f), f(2.0f), E::None, f(-4.0f)},
      {Op::MOD_F32, f(7.5f), f(-2.0f), E::None, f(-0.5f)},
      {static_cast<Op>(0), 0, 0, E::BadCode, 0},
      {Op::NEG_INT, 0, 0, E::BadCode, 0},  // a one-operand opcode is no binary operation
  };
  for (const Binary& r : rows) {
    const CoreOpResult got = eval_core_binary(op(r.opcode), r.a, r.b);
    // Rows have no names, so a failure is identified by the opcode's mnemonic and the two operand
    // words in decimal.
    SCOPED_TRACE(std::string(mnemonic_of(op(r.opcode), 0)) + " " + std::to_string(r.a) + " " + std::to_string(r.b));
    EXPECT_EQ(got.ok, r.error == E::None);
    EXPECT_EQ(got.error, r.error);
    if (got.ok) {
      // NaN has many bit patterns, so a NaN result is matched by kind and not by word. The opcode
      // test keeps opcodes numbered below ADD_F64 out of this branch, since an integer's bits mean
      // nothing when read as a double.
      if (std::isnan(f64_of_word(r.result)) && r.opcode >= Op::ADD_F64) {
        EXPECT_TRUE(std::isnan(f64_of_word(got.word)));
      } else {
        // Comparing words instead of doubles tells -0.0 from 0.0, which == would treat as equal;
        // the FLOORDIV_F64 row for -0.0 by 5.0 relies on this.
        EXPECT_EQ(got.word, r.result);
      }
    }
  }
  // A NaN divisor divides.
  EXPECT_TRUE(std::isnan(f64_of_word(eval_core_binary(op(Op::DIV_F64), d(1.0), d(kNaN)).word)));
}

struct Unary { Op opcode; uint64_t a; CoreOpError error; uint64_t result; };

// INT32_MIN has no positive counterpart in 32 bits, so negating it or taking its absolute value is
// an Overflow for the INT opcodes, while the I32 ones return INT32_MIN itself.
TEST(CoreOperators, UnaryAndConversions) {
  using E = CoreOpError;
  // F64_TO_INT drops the fraction before it checks the range: 2147483647.9 becomes INT32_MAX,
  // while 2147483648.0 overflows. Infinity is an Overflow, but NaN is an InvalidValue. INT_TO_F32
  // may round: 16777217 is 2^24 + 1, which a float cannot hold, and becomes 16777216. NaN counts
  // as true, both zeros as false.
  const Unary rows[] = {
      {Op::NEG_INT, i(INT32_MIN), E::Overflow, 0},
      {Op::NEG_I32, i(INT32_MIN), E::None, i(INT32_MIN)},
      {Op::ABS_INT, i(INT32_MIN), E::Overflow, 0},
      {Op::ABS_I32, i(INT32_MIN), E::None, i(INT32_MIN)},
      {Op::ABS_INT, i(-5), E::None, i(5)},
      {Op::INVERT, i(0), E::None, i(-1)},
      {Op::NOT, i(0), E::None, 1},
      {Op::NOT, i(-3), E::None, 0},
      {Op::NEG_F64, d(0.0), E::None, d(-0.0)},
      {Op::ABS_F64, d(-kInf), E::None, d(kInf)},
      {Op::NEG_F32, f(1.5f), E::None, f(-1.5f)},
      {Op::TRUTH_F64, d(kNaN), E::None, 1},
      {Op::TRUTH_F64, d(-0.0), E::None, 0},
      {Op::TRUTH_F32, f(0.0f), E::None, 0},
      {Op::INT_TO_F64, i(-3), E::None, d(-3.0)},
      {Op::INT_TO_F32, i(16777217), E::None, f(16777216.0f)},
      {Op::F64_TO_INT, d(2147483647.9), E::None, i(INT32_MAX)},
      {Op::F64_TO_INT, d(-2147483648.9), E::None, i(INT32_MIN)},
      {Op::F64_TO_INT, d(-2.7), E::None, i(-2)},
      {Op::F64_TO_INT, d(2147483648.0), E::Overflow, 0},
      {Op::F64_TO_INT, d(kInf), E::Overflow, 0},
      {Op::F64_TO_INT, d(kNaN), E::InvalidValue, 0},
      {Op::F32_TO_INT, f(3.9f), E::None, i(3)},
      {Op::F32_TO_F64, f(0.1f), E::None, d(static_cast<double>(0.1f))},
      {Op::F64_TO_F32, d(0.1), E::None, f(0.1f)},
      {Op::ADD_INT, 0, E::BadCode, 0},
  };
  for (const Unary& r : rows) {
    const CoreOpResult got = eval_core_unary(op(r.opcode), r.a);
    SCOPED_TRACE(std::string(mnemonic_of(op(r.opcode), 0)) + " " + std::to_string(r.a));
    EXPECT_EQ(got.error, r.error);
    if (got.ok) {
      // A plain word comparison is enough here because no row expects a NaN.
      EXPECT_EQ(got.word, r.result);
    }
  }
}

TEST(Folding, WarnsAndKeepsTheOperation) {
  CompilerContext ctx;
  ctx.line_starts = {0};
  // The last argument marks the constant as a literal; the make_const calls below that leave it
  // out build constants that are not literals.
  auto lit = [](int32_t v) { return make_const(word_of_i32(v), StaticType::Int, {}, true); };
  // INT32_MIN divided by -1 would be 2147483648, one above INT32_MAX. The fold yields a warning
  // and an expression, not a failure, so the error is still raised if the code is reached.
  auto folded = fold_binary_op(ctx, op(Op::FLOORDIV_INT), lit(INT32_MIN), lit(-1), StaticType::Int, {});
  ASSERT_TRUE(folded);
  EXPECT_EQ(folded->kind(), ExprKind::Binary);  // left for run time
  ASSERT_EQ(ctx.diagnostics.size(), 1u);
  EXPECT_STREQ(ctx.diagnostics[0].code, "VP_CONST_001");
  EXPECT_EQ(ctx.diagnostics[0].severity, kSeverityWarning);
  EXPECT_EQ(ctx.diagnostics[0].message, "常量表达式溢出");
  EXPECT_EQ(*ctx.diagnostics[0].hint, "执行到这里一定会引发 OverflowError");

  auto shift = fold_binary_op(ctx, op(Op::SHL_INT), lit(1), lit(-1), StaticType::Int, {});
  EXPECT_EQ(ctx.diagnostics.back().message, "常量表达式值不合法");
  EXPECT_EQ(*ctx.diagnostics.back().hint, "执行到这里一定会引发 ValueError");
  auto zero = fold_binary_op(ctx, op(Op::DIV_F64), make_const(word_of_f64(1.0), StaticType::Float, {}),
                             make_const(word_of_f64(0.0), StaticType::Float, {}), StaticType::Float, {});
  EXPECT_EQ(ctx.diagnostics.back().message, "常量表达式除以零");

  // Literal only when both operands are literal.
  auto sum = fold_binary_op(ctx, op(Op::ADD_INT), lit(2), make_const(word_of_i32(3), StaticType::Int, {}),
                            StaticType::Int, {});
  ASSERT_TRUE(sum);
  ASSERT_EQ(sum->kind(), ExprKind::Const);
  EXPECT_EQ(sum->as<lowered::Const>()->word, word_of_i32(5));
  // 2 was a literal and 3 was not, so the sum 5 is folded but loses the literal mark.
  EXPECT_EQ(sum->constant, 0);
  auto neg = fold_unary_op(ctx, op(Op::NEG_INT), lit(4), StaticType::Int, {});
  EXPECT_EQ(neg->as<lowered::Const>()->word, word_of_i32(-4));
  // The negation of a literal stays a literal, so -4 keeps the mark that 4 had.
  EXPECT_EQ(neg->constant, 1);

  // A typed string operand is refused once.
  const size_t before = ctx.diagnostics.size();
  LoweredExpr str;
  str.node = lowered::ConstStr{0};
  str.type = StaticType::Str;
  // Both operands are strings, yet one diagnostic is expected, and the empty result tells the
  // caller that no expression was built.
  EXPECT_FALSE(fold_binary_op(ctx, op(Op::ADD_INT), str, str, StaticType::Int, {}));
  ASSERT_EQ(ctx.diagnostics.size(), before + 1);
  EXPECT_STREQ(ctx.diagnostics.back().code, "VP_TYPE_004");
}

TEST(PyFloatRepr, Table) {
  // The digits are the fewest that read back as the same double. Exponent form starts at 1e16 and
  // below 0.0001, so 1e15 is written out in full and 0.00001 becomes 1e-05, with at least two
  // exponent digits. Whole numbers in plain form end in ".0". NaN prints without a sign even when
  // its sign bit is set, while -0.0 and -inf keep theirs.
  const std::pair<double, const char*> rows[] = {
      {1e16, "1e+16"},
      {1e15, "1000000000000000.0"},
      {123456789012345678.0, "1.2345678901234568e+17"},
      {0.0001, "0.0001"},
      {0.00001, "1e-05"},
      {1.5e-7, "1.5e-07"},
      {1e100, "1e+100"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {0.1, "0.1"},
      {0.1 + 0.2, "0.30000000000000004"},
      {2.5, "2.5"},
      {100.0, "100.0"},
      {-3.0, "-3.0"},
      {-0.0, "-0.0"},
      {0.0, "0.0"},
      {kInf, "inf"},
      {-kInf, "-inf"},
      {std::copysign(kNaN, -1.0), "nan"},
      {static_cast<double>(0.1f), "0.10000000149011612"},
  };
  for (const auto& [value, text] : rows) EXPECT_EQ(py_float_repr(value), text);
}

// Thousands of doubles (random bit patterns, short decimals, powers of ten, integers around
// 2^53 and the exponent-form borders) against python3's repr.
TEST(PyFloatRepr, AgreesWithPython) {
  // A missing interpreter fails the test instead of skipping it, so the comparison cannot silently
  // drop out.
  if (std::system("python3 -c 'pass' >/dev/null 2>&1") != 0) GTEST_FAIL() << "no python3 (scripts/bootstrap installs it)";
  std::vector<double> values;
  // The fixed seed makes each run test the same values, so a mismatch can be reproduced.
  std::mt19937_64 rng(20261221);
  for (int k = 0; k < 3000; ++k) {
    uint64_t bits = rng();
    double v;
    std::memcpy(&v, &bits, 8);
    // Random patterns whose exponent bits are all ones are infinities or NaNs and are left out, so
    // this loop may add fewer than 3000 values.
    if (std::isfinite(v)) values.push_back(v);
  }
  // The range runs past both ends of double on purpose of coverage: 10^-330 underflows to 0.0 and
  // 10^310 becomes infinity, and both are compared too.
  for (int k = -330; k <= 310; ++k) values.push_back(std::pow(10.0, k));
  for (int k = 0; k < 1000; ++k) values.push_back(static_cast<double>(rng() % 100000) / std::pow(10.0, k % 12));
  // With k = 0 this gives the next double above each base, for example 9007199254740994 for 2^53,
  // where neighbouring doubles are 2 apart.
  for (double base : {9007199254740992.0, 1e16, 1e-4, 1e-5})
    for (int k = -3; k <= 3; ++k) values.push_back(std::nextafter(base, k < 0 ? 0.0 : kInf) + k);
  const std::string in_path = testing::TempDir() + "vorara_float_bits.txt";
  {
    // The inner block closes the stream, which flushes the file before python3 opens it.
    std::ofstream out(in_path);
    for (double v : values) {
      uint64_t bits;
      std::memcpy(&bits, &v, 8);
      char hex[17];
      // Sixteen hex digits, highest byte first, match the '>d' format that the script unpacks.
      // Sending bits avoids any rounding through decimal text.
      std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(bits));
      out << hex << "\n";
    }
  }
  const std::string cmd = "python3 -c \"import struct,sys\nfor l in open(sys.argv[1]):\n"
                          " print(repr(struct.unpack('>d', bytes.fromhex(l.strip()))[0]))\" " + in_path;
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string expected;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) expected.append(buf, n);
  // pclose comes after the pipe has been read to its end, and a nonzero status means the script
  // failed, in which case the output cannot be trusted as a reference.
  ASSERT_EQ(pclose(p), 0);
  std::istringstream lines(expected);
  std::string line;
  size_t index = 0, mismatches = 0;
  while (std::getline(lines, line) && index < values.size()) {
    const std::string ours = py_float_repr(values[index]);
    // The counter moves only when the texts differ, because && stops early. The first five
    // mismatches are printed and later ones are just counted.
    if (ours != line && ++mismatches <= 5) ADD_FAILURE() << "python " << line << ", ours " << ours;
    ++index;
  }
  // Catches output that is too short, which the loop alone would accept without a mismatch.
  EXPECT_EQ(index, values.size());
  EXPECT_EQ(mismatches, 0u);
}

}  // namespace
