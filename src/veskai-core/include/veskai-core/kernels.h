// The vector kernels under the matrix products, and how a product is split over threads.
//
// Each kernel runs on one of two instruction paths, chosen from the processor's features once
// and cached: 8 lanes with fused multiply-add when AVX2 and FMA are present, otherwise 4 lanes
// with a multiply followed by an add. The order of the operations is fixed on each path, so a
// result repeats bit for bit on the same path; the two paths may differ in the last bits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace veskai_core {

// Σ x[i]·y[i] over the shorter length.
float dot_kernel(std::span<const float> x, std::span<const float> y);
// y[i] += a·x[i] over the shorter length.
void axpy_kernel(std::span<float> y, float a, std::span<const float> x);

// The lane count in use: 8 or 4.
int kernel_lanes();
// Test hook: selects the 4- or 8-lane path (0 goes back to the processor's choice). False,
// with nothing changed, for 8 on a processor without AVX2 and FMA or for any other number.
bool force_kernel_lanes(int lanes);

// Hardware threads available to this process (its CPU affinity), at least 1.
unsigned available_threads();

// Workers for a product of m rows and `work` multiply-adds, given `threads` hardware threads:
// 1 below 16 rows or 2^18 multiply-adds, else min(threads, m / 4) within [1, 8].
unsigned matmul_worker_count(uint64_t m, uint64_t work, unsigned threads);

// Row counts of the chunks a product of [m, k] by [k, n] is cut into, one thread per chunk:
// ceil(m / workers) rows each, the last one shorter.
std::vector<uint64_t> matmul_row_chunks(uint64_t m, uint64_t n, uint64_t k, unsigned threads);

}  // namespace veskai_core
