// The cache blocking both instruction paths share. A path supplies its register blocks:
//   kRowBlock                the rows of A·B one register block holds;
//   row_block(r, …, j0, j1)  out += A·B for r ≤ kRowBlock rows over shared indices [j0, j1);
//   dot_2x2, dot             dot products of two rows of A with two rows of B, or of one pair.
// Blocking only decides where partial sums wait between steps (registers or the output row),
// never the order in which each output element is formed.
#pragma once

#include <algorithm>
#include <cstddef>

namespace veskai_core::detail {

// The slice of the shared dimension whose panel of B stays in the first-level cache, and the
// rows of B whose products with a pair of rows of A are formed before moving on (second-level
// cache).
inline constexpr size_t kDepthBlock = 256;
inline constexpr size_t kNtBlock = 64;

template <class Path>
void blocked_matmul_rows(const float* a, const float* b, float* out, size_t rows, size_t n,
                         size_t k) {
  for (size_t j0 = 0; j0 < k; j0 += kDepthBlock) {
    size_t j1 = std::min(j0 + kDepthBlock, k);
    for (size_t i = 0; i < rows; i += Path::kRowBlock)
      Path::row_block(std::min(Path::kRowBlock, rows - i), a + i * k, b, out + i * n, n, k, j0, j1);
  }
}

template <class Path>
void blocked_matmul_nt_rows(const float* a, const float* b, float* out, size_t rows, size_t n,
                            size_t k) {
  for (size_t jb = 0; jb < n; jb += kNtBlock) {
    size_t je = std::min(jb + kNtBlock, n);
    size_t i = 0;
    for (; i + 2 <= rows; i += 2) {
      const float* a0 = a + i * k;
      const float* a1 = a0 + k;
      size_t j = jb;
      for (; j + 2 <= je; j += 2)
        Path::dot_2x2(a0, a1, b + j * k, b + (j + 1) * k, k, out + i * n + j,
                      out + (i + 1) * n + j);
      if (j < je) {
        out[i * n + j] = Path::dot(a0, b + j * k, k);
        out[(i + 1) * n + j] = Path::dot(a1, b + j * k, k);
      }
    }
    if (i < rows)
      for (size_t j = jb; j < je; ++j) out[i * n + j] = Path::dot(a + i * k, b + j * k, k);
  }
}

}  // namespace veskai_core::detail
