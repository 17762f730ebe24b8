// The two instruction paths of the kernels. Each path fixes its order of operations, which
// the row kernels keep while they block rows and columns for the caches: every output element
// still sees exactly the additions, multiplications and fused multiply-adds, in the order,
// that the plain loops over dot_kernel and axpy_kernel would give it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace veskai_core::detail {

// 8 lanes, AVX2 with FMA. Only called when the processor has both.
float dot_avx2(const float* x, const float* y, size_t len);
void axpy_avx2(float* y, float a, const float* x, size_t len);
// 4 lanes, SSE: multiply, then add.
float dot_sse(const float* x, const float* y, size_t len);
void axpy_sse(float* y, float a, const float* x, size_t len);

// `rows` rows of A·B into `out` (those rows of the result, zeroed): a is the first of those
// rows of A [·, k], b is all of B [k, n].
void matmul_rows_avx2(const float* a, const float* b, float* out, size_t rows, size_t n, size_t k);
void matmul_rows_sse(const float* a, const float* b, float* out, size_t rows, size_t n, size_t k);
// `rows` rows of A·Bᵀ: b is all of B [n, k].
void matmul_nt_rows_avx2(const float* a, const float* b, float* out, size_t rows, size_t n,
                         size_t k);
void matmul_nt_rows_sse(const float* a, const float* b, float* out, size_t rows, size_t n,
                        size_t k);

}  // namespace veskai_core::detail
