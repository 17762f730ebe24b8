// BigInt: the VM's one arbitrary-precision integer, an owning wrapper over GMP's mpz_t.
//
// Its sign and its 64-bit digits (GMP's limbs, least significant first, no high zero digit)
// are the view that dict keys and hashes read; arithmetic works on raw() with mpz_* calls.
#pragma once

#include <gmp.h>

#include <cstdint>
#include <span>
#include <string>

namespace vorara_max {

static_assert(sizeof(mp_limb_t) == 8, "BigInt digits are 64-bit GMP limbs");

// Numbered as dict-key hashes feed them.
enum class BigIntSign : uint8_t { Minus = 0, Zero = 1, Plus = 2 };

class BigInt {
 public:
  BigInt() { mpz_init(z_); }
  explicit BigInt(int64_t v) { mpz_init_set_si(z_, v); }
  // Digits least significant first; the sign applies to the whole magnitude.
  BigInt(BigIntSign sign, std::span<const uint64_t> digits);
  // The integer part of a finite double, truncated toward zero.
  static BigInt from_double_trunc(double d);
  static BigInt from_uint64(uint64_t v);
  BigInt(const BigInt& o) { mpz_init_set(z_, o.z_); }
  BigInt(BigInt&& o) noexcept {
    mpz_init(z_);
    mpz_swap(z_, o.z_);
  }
  BigInt& operator=(const BigInt& o) {
    mpz_set(z_, o.z_);
    return *this;
  }
  BigInt& operator=(BigInt&& o) noexcept {
    mpz_swap(z_, o.z_);
    return *this;
  }
  ~BigInt() { mpz_clear(z_); }

  BigIntSign sign() const {
    int s = mpz_sgn(z_);
    return s < 0 ? BigIntSign::Minus : s == 0 ? BigIntSign::Zero : BigIntSign::Plus;
  }
  bool is_zero() const { return mpz_sgn(z_) == 0; }
  std::span<const uint64_t> digits() const {
    return {reinterpret_cast<const uint64_t*>(mpz_limbs_read(z_)), mpz_size(z_)};
  }
  bool fits_int64() const;
  int64_t to_int64() const;  // only when fits_int64()
  bool fits_small_int() const;
  std::string to_decimal() const;

  mpz_ptr raw() { return z_; }
  mpz_srcptr raw() const { return z_; }

  friend bool operator==(const BigInt& a, const BigInt& b) { return mpz_cmp(a.z_, b.z_) == 0; }

 private:
  mpz_t z_;
};

}  // namespace vorara_max
