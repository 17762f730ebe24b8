// The 8-lane path: AVX2 with fused multiply-add, compiled for those instructions function by
// function so that the rest of the program runs on any x86-64 processor.
//
// dot: two accumulators over blocks of 16 (the first 8 products into P, the next 8 into Q),
// S = Q + P, a remaining block of 8 fused into S, the lanes of S added in order 0..7 to -0.0,
// then the tail as multiply, then add. axpy: blocks of 8 fused (y = a·x + y), the tail as
// multiply, then add.
#include <immintrin.h>

#include "kernels_impl.h"
#include "row_drivers.h"

#define VESKAI_AVX2 __attribute__((target("avx2,fma")))

namespace veskai_core::detail {

namespace {

VESKAI_AVX2 inline float finish_dot(__m256 p, __m256 q, const float* x, const float* y,
                                    size_t len) {
  __m256 s = _mm256_add_ps(q, p);
  size_t i = len / 16 * 16;
  if (i + 8 <= len) {
    s = _mm256_fmadd_ps(_mm256_loadu_ps(x + i), _mm256_loadu_ps(y + i), s);
    i += 8;
  }
  alignas(32) float lanes[8];
  _mm256_store_ps(lanes, s);
  float sum = -0.0f;
  for (float lane : lanes) sum += lane;
  for (; i < len; ++i) sum += x[i] * y[i];
  return sum;
}

// A block of R rows by 8·V columns over the shared indices [j0, j1): out += A·B in place.
template <size_t R, size_t V>
VESKAI_AVX2 inline void panel(const float* a, size_t k, const float* b, size_t n, float* out,
                              size_t j0, size_t j1) {
  // Unrolled early, so that the accumulators live in registers, not in a stack array.
  __m256 acc[R][V];
#pragma GCC unroll 8
  for (size_t r = 0; r < R; ++r)
#pragma GCC unroll 8
    for (size_t v = 0; v < V; ++v) acc[r][v] = _mm256_loadu_ps(out + r * n + 8 * v);
  for (size_t j = j0; j < j1; ++j) {
    __m256 bv[V];
#pragma GCC unroll 8
    for (size_t v = 0; v < V; ++v) bv[v] = _mm256_loadu_ps(b + j * n + 8 * v);
#pragma GCC unroll 8
    for (size_t r = 0; r < R; ++r) {
      __m256 av = _mm256_broadcast_ss(a + r * k + j);
#pragma GCC unroll 8
      for (size_t v = 0; v < V; ++v) acc[r][v] = _mm256_fmadd_ps(av, bv[v], acc[r][v]);
    }
  }
#pragma GCC unroll 8
  for (size_t r = 0; r < R; ++r)
#pragma GCC unroll 8
    for (size_t v = 0; v < V; ++v) _mm256_storeu_ps(out + r * n + 8 * v, acc[r][v]);
}

// R rows of A·B over the shared indices [j0, j1): the 16-column panels, one 8-column panel,
// then the tail columns one by one.
template <size_t R>
VESKAI_AVX2 void panels(const float* a, const float* b, float* out, size_t n, size_t k, size_t j0,
                        size_t j1) {
  size_t n8 = n / 8 * 8;
  size_t c = 0;
  for (; c + 16 <= n8; c += 16) panel<R, 2>(a, k, b + c, n, out + c, j0, j1);
  if (c + 8 <= n8) {
    panel<R, 1>(a, k, b + c, n, out + c, j0, j1);
    c += 8;
  }
  for (size_t r = 0; r < R; ++r)
    for (size_t col = c; col < n; ++col) {
      float acc = out[r * n + col];
      for (size_t j = j0; j < j1; ++j) acc += a[r * k + j] * b[j * n + col];
      out[r * n + col] = acc;
    }
}

// Dot products of rows a0, a1 of A with rows b0, b1 of B, four at once.
VESKAI_AVX2 inline void dots_2x2(const float* a0, const float* a1, const float* b0, const float* b1,
                                 size_t len, float* o0, float* o1) {
  __m256 p00 = _mm256_setzero_ps(), q00 = p00, p01 = p00, q01 = p00;
  __m256 p10 = p00, q10 = p00, p11 = p00, q11 = p00;
  // The P halves, then the Q halves: four operands live at a time beside the eight sums.
  for (size_t i = 0; i + 16 <= len; i += 16) {
    __m256 x0 = _mm256_loadu_ps(a0 + i), x1 = _mm256_loadu_ps(a1 + i);
    __m256 y0 = _mm256_loadu_ps(b0 + i), y1 = _mm256_loadu_ps(b1 + i);
    p00 = _mm256_fmadd_ps(x0, y0, p00);
    p01 = _mm256_fmadd_ps(x0, y1, p01);
    p10 = _mm256_fmadd_ps(x1, y0, p10);
    p11 = _mm256_fmadd_ps(x1, y1, p11);
    x0 = _mm256_loadu_ps(a0 + i + 8);
    x1 = _mm256_loadu_ps(a1 + i + 8);
    y0 = _mm256_loadu_ps(b0 + i + 8);
    y1 = _mm256_loadu_ps(b1 + i + 8);
    q00 = _mm256_fmadd_ps(x0, y0, q00);
    q01 = _mm256_fmadd_ps(x0, y1, q01);
    q10 = _mm256_fmadd_ps(x1, y0, q10);
    q11 = _mm256_fmadd_ps(x1, y1, q11);
  }
  o0[0] = finish_dot(p00, q00, a0, b0, len);
  o0[1] = finish_dot(p01, q01, a0, b1, len);
  o1[0] = finish_dot(p10, q10, a1, b0, len);
  o1[1] = finish_dot(p11, q11, a1, b1, len);
}

}  // namespace

VESKAI_AVX2 float dot_avx2(const float* x, const float* y, size_t len) {
  __m256 p = _mm256_setzero_ps(), q = _mm256_setzero_ps();
  for (size_t i = 0; i + 16 <= len; i += 16) {
    p = _mm256_fmadd_ps(_mm256_loadu_ps(x + i), _mm256_loadu_ps(y + i), p);
    q = _mm256_fmadd_ps(_mm256_loadu_ps(x + i + 8), _mm256_loadu_ps(y + i + 8), q);
  }
  return finish_dot(p, q, x, y, len);
}

VESKAI_AVX2 void axpy_avx2(float* y, float a, const float* x, size_t len) {
  __m256 av = _mm256_set1_ps(a);
  size_t i = 0;
  for (; i + 8 <= len; i += 8)
    _mm256_storeu_ps(y + i, _mm256_fmadd_ps(av, _mm256_loadu_ps(x + i), _mm256_loadu_ps(y + i)));
  for (; i < len; ++i) y[i] += a * x[i];
}

// The register blocks of this path for the shared blocking of row_drivers.h.
struct Avx2Path {
  static constexpr size_t kRowBlock = 6;
  VESKAI_AVX2 static void row_block(size_t rows, const float* a, const float* b, float* out,
                                    size_t n, size_t k, size_t j0, size_t j1) {
    switch (rows) {
      case 6:
        panels<6>(a, b, out, n, k, j0, j1);
        break;
      case 5:
        panels<5>(a, b, out, n, k, j0, j1);
        break;
      case 4:
        panels<4>(a, b, out, n, k, j0, j1);
        break;
      case 3:
        panels<3>(a, b, out, n, k, j0, j1);
        break;
      case 2:
        panels<2>(a, b, out, n, k, j0, j1);
        break;
      case 1:
        panels<1>(a, b, out, n, k, j0, j1);
        break;
      default:
        break;
    }
  }
  VESKAI_AVX2 static void dot_2x2(const float* a0, const float* a1, const float* b0,
                                  const float* b1, size_t len, float* o0, float* o1) {
    dots_2x2(a0, a1, b0, b1, len, o0, o1);
  }
  static float dot(const float* x, const float* y, size_t len) { return dot_avx2(x, y, len); }
};

void matmul_rows_avx2(const float* a, const float* b, float* out, size_t rows, size_t n, size_t k) {
  blocked_matmul_rows<Avx2Path>(a, b, out, rows, n, k);
}

void matmul_nt_rows_avx2(const float* a, const float* b, float* out, size_t rows, size_t n,
                         size_t k) {
  blocked_matmul_nt_rows<Avx2Path>(a, b, out, rows, n, k);
}

}  // namespace veskai_core::detail
