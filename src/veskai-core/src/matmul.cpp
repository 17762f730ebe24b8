// The matrix products. A·B and A·Bᵀ cut the result into chunks of whole rows, run by the
// calling thread and its pool's workers; they share the inputs read-only and write disjoint
// rows, and the call returns once every chunk is done.
#include <vector>

#include "chunk_pool.h"
#include "kernels_impl.h"
#include "tensor_access.h"
#include "vesk-pal/text.h"
#include "veskai-core/kernels.h"
#include "veskai-core/tensor.h"

namespace veskai_core {

using vesk_pal::cat;
using vesk_pal::fail;

namespace {

using RowKernel = void (*)(const float* a, const float* b, float* out, size_t rows, size_t n,
                           size_t k);

Result<Tensor> zeros_2d(uint64_t m, uint64_t n) {
  Shape shape{m, n};
  uint64_t count = VESK_TRY(numel(shape));
  std::vector<float> data = VESK_TRY(alloc_floats(shape, count));
  return TensorAccess::make(std::move(shape), std::move(data));
}

// Runs `kernel` over the rows of the result, in chunks of whole rows shared out among the
// calling thread and its pool's workers when the product is large enough.
void run_rows(RowKernel kernel, const Tensor& a, const Tensor& b, Tensor& out, uint64_t m,
              uint64_t n, uint64_t k, unsigned threads) {
  const float* pa = a.data().data();
  const float* pb = b.data().data();
  float* po = out.data().data();
  std::vector<uint64_t> chunks =
      matmul_row_chunks(m, n, k, threads != 0 ? threads : available_threads());
  if (chunks.size() <= 1) {
    if (m > 0) kernel(pa, pb, po, m, n, k);
    return;
  }
  const uint64_t per = chunks.front();  // every chunk but the last has this many rows
  detail::run_chunks(chunks.size(), [&](size_t i) {
    uint64_t start = i * per;
    kernel(pa + start * k, pb, po + start * n, chunks[i], n, k);
  });
}

}  // namespace

Result<Tensor> matmul_2d(const Tensor& a, const Tensor& b, unsigned threads) {
  Dims2d da = VESK_TRY(dims_2d(a));
  Dims2d db = VESK_TRY(dims_2d(b));
  if (da.cols != db.rows)
    return fail(
        cat("matmul_2d mismatch: [", da.rows, ", ", da.cols, "] @ [", db.rows, ", ", db.cols, "]"));
  Tensor out = VESK_TRY(zeros_2d(da.rows, db.cols));
  RowKernel kernel = kernel_lanes() == 8 ? detail::matmul_rows_avx2 : detail::matmul_rows_sse;
  run_rows(kernel, a, b, out, da.rows, db.cols, da.cols, threads);
  return out;
}

Result<Tensor> matmul_2d_nt(const Tensor& a, const Tensor& b, unsigned threads) {
  Dims2d da = VESK_TRY(dims_2d(a));
  Dims2d db = VESK_TRY(dims_2d(b));
  if (da.cols != db.cols)
    return fail(cat("matmul_2d_nt mismatch: [", da.rows, ", ", da.cols, "] @ [", db.rows, ", ",
                    db.cols, "]^T"));
  Tensor out = VESK_TRY(zeros_2d(da.rows, db.rows));
  RowKernel kernel = kernel_lanes() == 8 ? detail::matmul_nt_rows_avx2 : detail::matmul_nt_rows_sse;
  run_rows(kernel, a, b, out, da.rows, db.rows, da.cols, threads);
  return out;
}

// Aᵀ·B: for each shared row r in order, every output row i gets A[r, i]·(row r of B) added.
// Always on the calling thread.
Result<Tensor> matmul_2d_tn(const Tensor& a, const Tensor& b) {
  Dims2d da = VESK_TRY(dims_2d(a));
  Dims2d db = VESK_TRY(dims_2d(b));
  if (da.rows != db.rows)
    return fail(cat("matmul_2d_tn mismatch: [", da.rows, ", ", da.cols, "]^T @ [", db.rows, ", ",
                    db.cols, "]"));
  uint64_t m = da.cols, n = db.cols;
  Tensor out = VESK_TRY(zeros_2d(m, n));
  bool wide = kernel_lanes() == 8;
  const float* pa = a.data().data();
  const float* pb = b.data().data();
  float* po = out.data().data();
  for (uint64_t r = 0; r < da.rows; ++r)
    for (uint64_t i = 0; i < m; ++i) {
      if (wide) {
        detail::axpy_avx2(po + i * n, pa[r * m + i], pb + r * n, n);
      } else {
        detail::axpy_sse(po + i * n, pa[r * m + i], pb + r * n, n);
      }
    }
  return out;
}

}  // namespace veskai_core
