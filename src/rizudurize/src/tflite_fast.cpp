// The 8-lane fused multiply-add kernels. Only this file is compiled for AVX2 and FMA (through
// target attributes); the run loop calls it after asking the processor.
#include <immintrin.h>

#include <algorithm>

#include "ops_internal.h"

namespace rizudurize::detail {
namespace {

// Computes convolutions eight floats at a time for three filter shapes: one-pixel, general and one
// filter per channel. Each kernel walks output pixels, sums input times weight, adds the bias if
// there is one and applies the activation last. Channel counts that don't fill a vector are
// finished by narrower loops. Nothing is kept between calls and no sizes are checked here, so the
// geometry must already match the buffers.
#define RIZU_FAST __attribute__((target("avx2,fma")))

// Folds eight lanes to four, two, then one. For 1 to 8: 6 8 10 12, then 16 20, then 36.
RIZU_FAST inline float hsum(__m256 v) {
  __m128 lo = _mm256_castps256_ps128(v);
  __m128 hi = _mm256_extractf128_ps(v, 1);
  lo = _mm_add_ps(lo, hi);
  lo = _mm_add_ps(lo, _mm_movehl_ps(lo, lo));
  lo = _mm_add_ss(lo, _mm_shuffle_ps(lo, lo, 1));
  return _mm_cvtss_f32(lo);
}

// For n = 19, two vector steps cover 0 to 15 and the scalar loop adds 16 to 18.
RIZU_FAST inline float dot(const float* a, const float* b, uint32_t n) {
  __m256 acc = _mm256_setzero_ps();
  uint32_t i = 0;
  for (; i + 8 <= n; i += 8) acc = _mm256_fmadd_ps(_mm256_loadu_ps(a + i), _mm256_loadu_ps(b + i), acc);
  float s = hsum(acc);
  for (; i < n; ++i) s += a[i] * b[i];
  return s;
}

}  // namespace

// Output pixel p reads only input pixel p; stride and padding are not consulted. Calls with
// disjoint pixel ranges write disjoint output, so the work can be split. The filter holds one row
// of c_in weights per output channel.
RIZU_FAST void pointwise_fast(const ConvGeom& g, const float* x, const float* f, const float* bias,
                              float* out, uint64_t p0, uint64_t p1) {
  const uint32_t n = g.c_in;
  for (uint64_t p = p0; p < p1; ++p) {
    const float* in = x + p * n;
    float* o = out + p * g.c_out;
    uint32_t oc = 0;
    // Four output channels share each input load. With 10 channels, two rounds cover eight and dot
    // does the last two.
    for (; oc + 4 <= g.c_out; oc += 4) {
      const float* f0 = f + uint64_t{oc} * n;
      const float* f1 = f0 + n;
      const float* f2 = f1 + n;
      const float* f3 = f2 + n;
      __m256 a0 = _mm256_setzero_ps(), a1 = a0, a2 = a0, a3 = a0;
      uint32_t i = 0;
      for (; i + 8 <= n; i += 8) {
        __m256 v = _mm256_loadu_ps(in + i);
        a0 = _mm256_fmadd_ps(v, _mm256_loadu_ps(f0 + i), a0);
        a1 = _mm256_fmadd_ps(v, _mm256_loadu_ps(f1 + i), a1);
        a2 = _mm256_fmadd_ps(v, _mm256_loadu_ps(f2 + i), a2);
        a3 = _mm256_fmadd_ps(v, _mm256_loadu_ps(f3 + i), a3);
      }
      float s0 = hsum(a0), s1 = hsum(a1), s2 = hsum(a2), s3 = hsum(a3);
      for (; i < n; ++i) {
        s0 += in[i] * f0[i];
        s1 += in[i] * f1[i];
        s2 += in[i] * f2[i];
        s3 += in[i] * f3[i];
      }
      float b0 = bias ? bias[oc] : 0, b1 = bias ? bias[oc + 1] : 0;
      float b2 = bias ? bias[oc + 2] : 0, b3 = bias ? bias[oc + 3] : 0;
      o[oc] = activate(b0 + s0, g.act);
      o[oc + 1] = activate(b1 + s1, g.act);
      o[oc + 2] = activate(b2 + s2, g.act);
      o[oc + 3] = activate(b3 + s3, g.act);
    }
    for (; oc < g.c_out; ++oc)
      o[oc] = activate((bias ? bias[oc] : 0) + dot(in, f + uint64_t{oc} * n, n), g.act);
  }
}

RIZU_FAST void conv_fast(const ConvGeom& g, const float* x, const float* ft, const float* bias,
                         float* out) {
  // ft is the filter laid out [KH][KW][C_in][C_out]: eight output channels side by side, so
  // a first layer with three input channels still fills every lane.
  const uint32_t co = g.c_out;
  for (uint32_t oy = 0; oy < g.oh; ++oy) {
    // Input row under the window's first tap; negative when the window starts in the top padding.
    int64_t iy0 = int64_t{oy} * g.stride_h - g.pad_top;
    // Taps ky0 to ky1 - 1 are those over real input. With h 5, kh 3, stride 2 and padding 1, row 0
    // has iy0 -1 and uses taps 1 and 2; row 2 has iy0 3 and uses taps 0 and 1. A window wholly
    // outside gives an empty range, leaving just the bias.
    uint32_t ky0 = static_cast<uint32_t>(std::max<int64_t>(0, -iy0));
    uint32_t ky1 = static_cast<uint32_t>(std::clamp<int64_t>(int64_t{g.h} - iy0, 0, g.kh));
    for (uint32_t ox = 0; ox < g.ow; ++ox) {
      int64_t ix0 = int64_t{ox} * g.stride_w - g.pad_left;
      uint32_t kx0 = static_cast<uint32_t>(std::max<int64_t>(0, -ix0));
      uint32_t kx1 = static_cast<uint32_t>(std::clamp<int64_t>(int64_t{g.w} - ix0, 0, g.kw));
      float* o = out + (uint64_t{oy} * g.ow + ox) * co;
      uint32_t oc = 0;
      // Sixteen channels, then eight, then single ones: 27 channels split as 16, 8 and 3. The sums
      // stay in registers across the whole window and are stored once.
      for (; oc + 16 <= co; oc += 16) {
        __m256 a0 = bias ? _mm256_loadu_ps(bias + oc) : _mm256_setzero_ps();
        __m256 a1 = bias ? _mm256_loadu_ps(bias + oc + 8) : _mm256_setzero_ps();
        for (uint32_t ky = ky0; ky < ky1; ++ky) {
          for (uint32_t kx = kx0; kx < kx1; ++kx) {
            // The casts can't wrap: ky starts at ky0 and kx at kx0, so both sums are at least
            // zero.
            const float* in = x + ((static_cast<uint64_t>(iy0 + ky)) * g.w + static_cast<uint64_t>(ix0 + kx)) * g.c_in;
            const float* w = ft + ((uint64_t{ky} * g.kw + kx) * g.c_in) * co + oc;
            // Stepping w by co moves to the next input channel while staying on the same block of
            // output channels.
            for (uint32_t ic = 0; ic < g.c_in; ++ic, w += co) {
              __m256 v = _mm256_broadcast_ss(in + ic);
              a0 = _mm256_fmadd_ps(v, _mm256_loadu_ps(w), a0);
              a1 = _mm256_fmadd_ps(v, _mm256_loadu_ps(w + 8), a1);
            }
          }
        }
        _mm256_storeu_ps(o + oc, a0);
        _mm256_storeu_ps(o + oc + 8, a1);
      }
      for (; oc + 8 <= co; oc += 8) {
        __m256 a0 = bias ? _mm256_loadu_ps(bias + oc) : _mm256_setzero_ps();
        for (uint32_t ky = ky0; ky < ky1; ++ky)
          for (uint32_t kx = kx0; kx < kx1; ++kx) {
            const float* in = x + ((static_cast<uint64_t>(iy0 + ky)) * g.w + static_cast<uint64_t>(ix0 + kx)) * g.c_in;
            const float* w = ft + ((uint64_t{ky} * g.kw + kx) * g.c_in) * co + oc;
            for (uint32_t ic = 0; ic < g.c_in; ++ic, w += co)
              a0 = _mm256_fmadd_ps(_mm256_broadcast_ss(in + ic), _mm256_loadu_ps(w), a0);
          }
        _mm256_storeu_ps(o + oc, a0);
      }
      for (; oc < co; ++oc) {
        float s = bias ? bias[oc] : 0;
        for (uint32_t ky = ky0; ky < ky1; ++ky)
          for (uint32_t kx = kx0; kx < kx1; ++kx) {
            const float* in = x + ((static_cast<uint64_t>(iy0 + ky)) * g.w + static_cast<uint64_t>(ix0 + kx)) * g.c_in;
            const float* w = ft + ((uint64_t{ky} * g.kw + kx) * g.c_in) * co + oc;
            for (uint32_t ic = 0; ic < g.c_in; ++ic) s += in[ic] * w[uint64_t{ic} * co];
          }
        o[oc] = s;
      }
      // Runs after all three loops, which store raw sums.
      for (uint32_t k = 0; k < co; ++k) o[k] = activate(o[k], g.act);
    }
  }
}

// Channel k of the input feeds channel k of the output, and g.multiplier is not read, so c_in must
// equal c_out. Rows outside r0 to r1 are left untouched, which lets callers split the work by
// rows.
RIZU_FAST void depthwise_fast(const ConvGeom& g, const float* x, const float* f, const float* bias,
                              float* out, uint32_t r0, uint32_t r1) {
  const uint32_t c = g.c_out;
  for (uint32_t oy = r0; oy < r1; ++oy) {
    for (uint32_t ox = 0; ox < g.ow; ++ox) {
      float* o = out + (uint64_t{oy} * g.ow + ox) * c;
      // The output pixel itself is the accumulator, so it must start from the bias, not from old
      // contents.
      for (uint32_t k = 0; k < c; ++k) o[k] = bias ? bias[k] : 0;
      for (uint32_t ky = 0; ky < g.kh; ++ky) {
        int64_t iy = int64_t{oy} * g.stride_h - g.pad_top + ky;
        // Taps over padding are skipped, which equals adding zero. iy is signed so that rows above
        // the input show up as negative.
        if (iy < 0 || iy >= g.h) continue;
        for (uint32_t kx = 0; kx < g.kw; ++kx) {
          int64_t ix = int64_t{ox} * g.stride_w - g.pad_left + kx;
          if (ix < 0 || ix >= g.w) continue;
          const float* in = x + (static_cast<uint64_t>(iy) * g.w + static_cast<uint64_t>(ix)) * g.c_in;
          const float* wt = f + (uint64_t{ky} * g.kw + kx) * c;
          uint32_t k = 0;
          // Each tap loads, updates and stores the running sums, eight channels at a time; the
          // loop below takes the remainder.
          for (; k + 8 <= c; k += 8)
            _mm256_storeu_ps(o + k, _mm256_fmadd_ps(_mm256_loadu_ps(in + k), _mm256_loadu_ps(wt + k),
                                                    _mm256_loadu_ps(o + k)));
          for (; k < c; ++k) o[k] += in[k] * wt[k];
        }
      }
      // Only once every tap is in: clamping a partial sum would change the result. With Relu, -2
      // then +3 must give 1, not 3.
      for (uint32_t k = 0; k < c; ++k) o[k] = activate(o[k], g.act);
    }
  }
}

}  // namespace rizudurize::detail
