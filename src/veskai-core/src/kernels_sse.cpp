// The 4-lane path: SSE, every product rounded before it is added (no fused multiply-add).
//
// dot: one accumulator over blocks of 4, its lanes added in order 0..3 to -0.0, then the
// tail element by element. axpy: y[i] + a·x[i] for every element, blocks of 4 and tail alike.
#include <immintrin.h>

#include "kernels_impl.h"
#include "row_drivers.h"

namespace veskai_core::detail {

namespace {

inline float finish_dot(__m128 s, const float* x, const float* y, size_t len) {
  alignas(16) float lanes[4];
  _mm_store_ps(lanes, s);
  float sum = -0.0f;
  for (float lane : lanes) sum += lane;
  for (size_t i = len / 4 * 4; i < len; ++i) sum += x[i] * y[i];
  return sum;
}

template <size_t R, size_t V>
inline void panel(const float* a, size_t k, const float* b, size_t n, float* out, size_t j0,
                  size_t j1) {
  // Unrolled early, so that the accumulators live in registers, not in a stack array.
  __m128 acc[R][V];
#pragma GCC unroll 8
  for (size_t r = 0; r < R; ++r)
#pragma GCC unroll 8
    for (size_t v = 0; v < V; ++v) acc[r][v] = _mm_loadu_ps(out + r * n + 4 * v);
  for (size_t j = j0; j < j1; ++j) {
    __m128 bv[V];
#pragma GCC unroll 8
    for (size_t v = 0; v < V; ++v) bv[v] = _mm_loadu_ps(b + j * n + 4 * v);
#pragma GCC unroll 8
    for (size_t r = 0; r < R; ++r) {
      __m128 av = _mm_set1_ps(a[r * k + j]);
#pragma GCC unroll 8
      for (size_t v = 0; v < V; ++v) acc[r][v] = _mm_add_ps(acc[r][v], _mm_mul_ps(av, bv[v]));
    }
  }
#pragma GCC unroll 8
  for (size_t r = 0; r < R; ++r)
#pragma GCC unroll 8
    for (size_t v = 0; v < V; ++v) _mm_storeu_ps(out + r * n + 4 * v, acc[r][v]);
}

// R rows of A·B over the shared indices [j0, j1): the 8-column panels, one 4-column panel,
// then the tail columns one by one.
template <size_t R>
void panels(const float* a, const float* b, float* out, size_t n, size_t k, size_t j0, size_t j1) {
  size_t n4 = n / 4 * 4;
  size_t c = 0;
  for (; c + 8 <= n4; c += 8) panel<R, 2>(a, k, b + c, n, out + c, j0, j1);
  if (c + 4 <= n4) {
    panel<R, 1>(a, k, b + c, n, out + c, j0, j1);
    c += 4;
  }
  for (size_t r = 0; r < R; ++r)
    for (size_t col = c; col < n; ++col) {
      float acc = out[r * n + col];
      for (size_t j = j0; j < j1; ++j) acc += a[r * k + j] * b[j * n + col];
      out[r * n + col] = acc;
    }
}

inline void dots_2x2(const float* a0, const float* a1, const float* b0, const float* b1, size_t len,
                     float* o0, float* o1) {
  __m128 s00 = _mm_setzero_ps(), s01 = s00, s10 = s00, s11 = s00;
  for (size_t i = 0; i + 4 <= len; i += 4) {
    __m128 x0 = _mm_loadu_ps(a0 + i), x1 = _mm_loadu_ps(a1 + i);
    __m128 y0 = _mm_loadu_ps(b0 + i), y1 = _mm_loadu_ps(b1 + i);
    s00 = _mm_add_ps(s00, _mm_mul_ps(x0, y0));
    s01 = _mm_add_ps(s01, _mm_mul_ps(x0, y1));
    s10 = _mm_add_ps(s10, _mm_mul_ps(x1, y0));
    s11 = _mm_add_ps(s11, _mm_mul_ps(x1, y1));
  }
  o0[0] = finish_dot(s00, a0, b0, len);
  o0[1] = finish_dot(s01, a0, b1, len);
  o1[0] = finish_dot(s10, a1, b0, len);
  o1[1] = finish_dot(s11, a1, b1, len);
}

}  // namespace

float dot_sse(const float* x, const float* y, size_t len) {
  __m128 s = _mm_setzero_ps();
  for (size_t i = 0; i + 4 <= len; i += 4)
    s = _mm_add_ps(s, _mm_mul_ps(_mm_loadu_ps(x + i), _mm_loadu_ps(y + i)));
  return finish_dot(s, x, y, len);
}

void axpy_sse(float* y, float a, const float* x, size_t len) {
  __m128 av = _mm_set1_ps(a);
  size_t i = 0;
  for (; i + 4 <= len; i += 4)
    _mm_storeu_ps(y + i, _mm_add_ps(_mm_loadu_ps(y + i), _mm_mul_ps(av, _mm_loadu_ps(x + i))));
  for (; i < len; ++i) y[i] += a * x[i];
}

// The register blocks of this path for the shared blocking of row_drivers.h.
struct SsePath {
  static constexpr size_t kRowBlock = 4;
  static void row_block(size_t rows, const float* a, const float* b, float* out, size_t n, size_t k,
                        size_t j0, size_t j1) {
    switch (rows) {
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
  static void dot_2x2(const float* a0, const float* a1, const float* b0, const float* b1,
                      size_t len, float* o0, float* o1) {
    dots_2x2(a0, a1, b0, b1, len, o0, o1);
  }
  static float dot(const float* x, const float* y, size_t len) { return dot_sse(x, y, len); }
};

void matmul_rows_sse(const float* a, const float* b, float* out, size_t rows, size_t n, size_t k) {
  blocked_matmul_rows<SsePath>(a, b, out, rows, n, k);
}

void matmul_nt_rows_sse(const float* a, const float* b, float* out, size_t rows, size_t n,
                        size_t k) {
  blocked_matmul_nt_rows<SsePath>(a, b, out, rows, n, k);
}

}  // namespace veskai_core::detail
