// Number conversions between integers of any size and doubles (normal form: heap.h).
#pragma once

#include <optional>

#include "vorara-max/bigint.h"
#include "vorara-max/errors.h"

namespace vorara_max {

// The nearest double (ties to even); OverflowError "int too large to convert to float" when
// that is not finite. The smallest integer that fails is 2^1024 - 2^970.
VmResult<double> bigint_to_f64(const BigInt& n);
// The integer part of a finite double, truncated toward zero; none for infinities and NaN.
std::optional<BigInt> f64_to_bigint(double d);
// The same for a finite non-negative double.
std::optional<BigInt> f64_to_biguint(double d);

// Three-way results of number and sequence comparisons; Unordered only comes from NaN.
enum class Order : uint8_t { Less, Equal, Greater, Unordered };

// A number for comparison: a double, or an integer.
struct NumOperand {
  bool is_float = false;
  double f = 0;
  const BigInt* i = nullptr;
};
Order num_compare(const NumOperand& x, const NumOperand& y);
// An integer against a double, exactly.
Order bigint_cmp_f64(const BigInt& n, double x);

}  // namespace vorara_max
