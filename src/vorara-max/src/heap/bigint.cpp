// BigInt construction from digits and doubles, range tests and decimal text.
#include "vorara-max/bigint.h"

#include <cmath>
#include <limits>

namespace vorara_max {

BigInt::BigInt(BigIntSign sign, std::span<const uint64_t> digits) {
  mpz_init(z_);
  if (sign == BigIntSign::Zero || digits.empty()) return;
  // Digits run least significant first; the import ignores sign, so negation follows.
  mpz_import(z_, digits.size(), -1, sizeof(uint64_t), 0, 0, digits.data());
  if (sign == BigIntSign::Minus) mpz_neg(z_, z_);
}

BigInt BigInt::from_double_trunc(double d) {
  BigInt r;
  // mpz_set_d cannot take infinities or NaN, so those leave the result zero.
  if (std::isfinite(d)) mpz_set_d(r.z_, d);
  return r;
}

BigInt BigInt::from_uint64(uint64_t v) {
  static_assert(sizeof(unsigned long) == sizeof(uint64_t));
  BigInt r;
  mpz_set_ui(r.z_, static_cast<unsigned long>(v));
  return r;
}

bool BigInt::fits_int64() const {
  size_t n = mpz_size(z_);
  if (n == 0) return true;
  if (n > 1) return false;
  uint64_t mag = mpz_getlimbn(z_, 0);
  if (mpz_sgn(z_) > 0) return mag <= uint64_t{std::numeric_limits<int64_t>::max()};
  // A negative value may reach magnitude 2^63, one past the positive limit.
  return mag <= uint64_t{1} << 63;
}

int64_t BigInt::to_int64() const {
  if (mpz_size(z_) == 0) return 0;
  uint64_t mag = mpz_getlimbn(z_, 0);
  // Only the lowest limb is read, so fits_int64 must hold. Negating as unsigned avoids signed
  // overflow at magnitude 2^63.
  return mpz_sgn(z_) < 0 ? static_cast<int64_t>(0 - mag) : static_cast<int64_t>(mag);
}

bool BigInt::fits_small_int() const {
  if (mpz_size(z_) > 1) return false;
  uint64_t mag = mpz_size(z_) == 0 ? 0 : mpz_getlimbn(z_, 0);
  // Accepts -2^47 through 2^47 - 1.
  return mpz_sgn(z_) < 0 ? mag <= uint64_t{1} << 47 : mag < uint64_t{1} << 47;
}

std::string BigInt::to_decimal() const {
  // Two extra bytes leave room for a minus sign and the terminator.
  std::string s(mpz_sizeinbase(z_, 10) + 2, '\0');
  mpz_get_str(s.data(), 10, z_);
  // The size can be overestimated by one digit, so the text is cut at its terminator.
  s.resize(std::char_traits<char>::length(s.c_str()));
  return s;
}

}  // namespace vorara_max
