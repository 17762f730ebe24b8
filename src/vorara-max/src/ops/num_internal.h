// Integer helpers over borrowed GMP integers, for the operators' hot paths.
#pragma once

#include <gmp.h>

#include <cstdint>

#include "vorara-max/errors.h"

namespace vorara_max {

// bigint_to_f64 of a borrowed integer.
VmResult<double> mpz_to_f64(mpz_srcptr z);

// A read-only GMP view of a 64-bit integer, made without allocating.
class SmallMpz {
 public:
  explicit SmallMpz(int64_t v) {
    limb_ = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    mpz_roinit_n(z_, &limb_, v < 0 ? -1 : v == 0 ? 0 : 1);
  }
  SmallMpz(const SmallMpz&) = delete;
  SmallMpz& operator=(const SmallMpz&) = delete;
  mpz_srcptr get() const { return z_; }

 private:
  mp_limb_t limb_;
  mpz_t z_;
};

}  // namespace vorara_max
