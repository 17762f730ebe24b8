// Integer normal form and the conversions between integers and doubles.
#include <cmath>

#include "fixture.h"
#include "vorara-max/ops/num.h"

namespace vorara_max::testing {
namespace {

// Checks when an integer is stored as a small int or as a BigInt, how BigInt and double convert
// into each other, and how the two compare. Most inputs sit right at an edge, where a wrong
// rounding step or an early conversion to double would change the answer.
class NumTest : public OpsTest {};

TEST_F(NumTest, NormalFormAtThe48BitEdges) {
  // Small ints run from -2^47 to 2^47 - 1. pow2 starts from a BigInt, so this also shows that a
  // value that fits is reduced.
  EXPECT_TRUE(pow2(47, -1).is_small_int());
  EXPECT_FALSE(pow2(47).is_small_int());
  EXPECT_EQ(heap_kind(heap(), pow2(47)), HeapKind::BigInt);
  EXPECT_TRUE(i(-(int64_t{1} << 47)).is_small_int());
  EXPECT_FALSE(i(-(int64_t{1} << 47) - 1).is_small_int());
  EXPECT_EQ(value_to_bigint(heap(), b(true))->sign(), BigIntSign::Plus);
  EXPECT_EQ(value_to_bigint(heap(), b(false))->sign(), BigIntSign::Zero);
}

TEST_F(NumTest, BigintToF64RoundsHalfToEven) {
  struct Case {
    unsigned pow;
    int64_t add;
    double expected;
  };
  // Above 2^53 doubles lie 2 apart. 2^53 + 1 is a tie between +0 and +2 and goes to the even +0;
  // 2^53 + 3 ties between +2 and +4 and goes to +4. At 2^64 the gap is 4096, so +1 vanishes.
  const Case cases[] = {
      {53, 1, 9007199254740992.0},
      {53, 3, 9007199254740996.0},
      {64, 0, 18446744073709551616.0},
      {64, 1, 18446744073709551616.0},
  };
  for (const Case& c : cases) {
    auto d = bigint_to_f64(*value_to_bigint(heap(), pow2(c.pow, c.add)));
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(*d, c.expected) << "2^" << c.pow << " + " << c.add;
  }
  EXPECT_EQ(std::bit_cast<uint64_t>(*bigint_to_f64(BigInt(-3))), std::bit_cast<uint64_t>(-3.0));
  EXPECT_EQ(str(f(*bigint_to_f64(*value_to_bigint(heap(), pow2(53, 3))))), "9007199254740996.0");
}

TEST_F(NumTest, BigintToF64AtTheTopOfTheRange) {
  // 2^1024 - 2^971 is the largest finite double; 2^1024 - 2^970 rounds up to 2^1024.
  BigInt top, step;
  mpz_ui_pow_ui(top.raw(), 2, 1024);
  mpz_ui_pow_ui(step.raw(), 2, 971);
  BigInt largest;
  mpz_sub(largest.raw(), top.raw(), step.raw());
  EXPECT_EQ(*bigint_to_f64(largest), std::numeric_limits<double>::max());
  // Doubles at the top lie 2^971 apart, so subtracting half of that lands exactly midway between
  // the largest double and 2^1024.
  mpz_ui_pow_ui(step.raw(), 2, 970);
  BigInt first_bad;
  mpz_sub(first_bad.raw(), top.raw(), step.raw());
  auto r = bigint_to_f64(first_bad);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind, "OverflowError");
  EXPECT_EQ(r.error().message, "int too large to convert to float");
  // Just below the tie: rounds down to the largest double.
  mpz_sub_ui(first_bad.raw(), first_bad.raw(), 1);
  EXPECT_EQ(*bigint_to_f64(first_bad), std::numeric_limits<double>::max());
}

TEST_F(NumTest, F64ToBigintTruncates) {
  // Truncation goes towards zero; rounding down would give -3.
  EXPECT_EQ(f64_to_bigint(-2.9)->to_int64(), -2);
  EXPECT_EQ(f64_to_bigint(0.5)->sign(), BigIntSign::Zero);
  EXPECT_FALSE(f64_to_bigint(INFINITY).has_value());
  EXPECT_FALSE(f64_to_bigint(NAN).has_value());
  auto e300 = f64_to_bigint(1e300);
  // 1e300 takes 997 bits, which fill 16 digits of 64 bits.
  EXPECT_EQ(e300->digits().size(), 16u);
  EXPECT_EQ(*bigint_to_f64(*e300), 1e300);
}

TEST_F(NumTest, MixedComparisonIsExact) {
  BigInt two53p1;
  mpz_ui_pow_ui(two53p1.raw(), 2, 53);
  EXPECT_EQ(bigint_cmp_f64(two53p1, 9007199254740992.0), Order::Equal);
  // Converting 2^53 + 1 to a double first would round it to 2^53 and wrongly report Equal.
  mpz_add_ui(two53p1.raw(), two53p1.raw(), 1);
  EXPECT_EQ(bigint_cmp_f64(two53p1, 9007199254740992.0), Order::Greater);
  BigInt e30;
  mpz_ui_pow_ui(e30.raw(), 10, 30);
  EXPECT_EQ(bigint_cmp_f64(e30, 1e30), Order::Less);  // 1e30 is 1000000000000000019884624838656
  // The whole parts are equal, so the fraction has to decide.
  EXPECT_EQ(bigint_cmp_f64(BigInt(2), 2.5), Order::Less);
  EXPECT_EQ(bigint_cmp_f64(BigInt(-3), -2.5), Order::Less);
  // NaN and the infinities have no BigInt form, so the comparison must settle them before any
  // conversion.
  EXPECT_EQ(bigint_cmp_f64(BigInt(0), NAN), Order::Unordered);
  EXPECT_EQ(bigint_cmp_f64(BigInt(0), -INFINITY), Order::Greater);
}

}  // namespace
}  // namespace vorara_max::testing
