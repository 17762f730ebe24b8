// Tensors and their operations: construction, shape errors, the products on both instruction
// paths against a reference that spells out each path's order of operations, and the split
// of a product over worker threads.
#include "veskai-core/tensor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "veskai-core/kernels.h"
#include "veskai-core/random.h"

namespace veskai_core {
namespace {

Tensor make(Shape shape, std::vector<float> data) {
  return *tensor_new(std::move(shape), std::move(data));
}

Tensor random_matrix(uint64_t rows, uint64_t cols, uint64_t seed) {
  SplitMix64 rng{seed};
  std::vector<float> v(rows * cols);
  for (float& x : v) x = uniform(rng) * 2.0f - 1.0f;
  return make({rows, cols}, std::move(v));
}

bool same_bits(const Tensor& a, const Tensor& b) {
  return a.shape() == b.shape() &&
         std::memcmp(a.data().data(), b.data().data(), a.size() * sizeof(float)) == 0;
}

// Restores the processor's choice of path after each test.
class Lanes : public ::testing::Test {
 protected:
  void TearDown() override { force_kernel_lanes(0); }
  static bool has_8_lanes() {
    force_kernel_lanes(0);
    return kernel_lanes() == 8;
  }
};

TEST(Tensor, ConstructionAndShapeErrors) {
  Result<Tensor> bad = tensor_new({2, 3}, std::vector<float>(5));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "tensor shape [2, 3] expects 6 elements, got 5");
  EXPECT_TRUE(tensor_new({}, {1.5f}));
  EXPECT_TRUE(tensor_new({0, 4}, {}));
  // A product that wraps to a small count must not pass as that count.
  const uint64_t big = uint64_t{1} << 33;
  Result<Tensor> huge = tensor_new({big, big}, {});
  ASSERT_FALSE(huge);
  EXPECT_EQ(huge.error(), "tensor shape [8589934592, 8589934592] is too large");
  EXPECT_EQ(tensor_zeros({big, big}).error(), huge.error());
  EXPECT_EQ(*numel({}), 1u);

  Result<Dims2d> d = dims_2d(make({2, 3, 4}, std::vector<float>(24)));
  EXPECT_EQ(d.error(), "expected 2D tensor, got shape [2, 3, 4]");
  EXPECT_EQ(shape_text({}), "[]");
  EXPECT_EQ(Tensor().size(), 0u);
  EXPECT_EQ(Tensor().shape(), Shape{0});
}

TEST(Tensor, ProductMismatchMessages) {
  const Tensor a23 = make({2, 3}, std::vector<float>(6)), a32 = make({3, 2}, std::vector<float>(6));
  const Tensor b45 = make({4, 5}, std::vector<float>(20)),
               b54 = make({5, 4}, std::vector<float>(20));
  const Tensor v3 = make({3}, std::vector<float>(3));
  EXPECT_EQ(matmul_2d(a23, b45).error(), "matmul_2d mismatch: [2, 3] @ [4, 5]");
  EXPECT_EQ(matmul_2d_nt(a23, b54).error(), "matmul_2d_nt mismatch: [2, 3] @ [5, 4]^T");
  EXPECT_EQ(matmul_2d_tn(a32, b45).error(), "matmul_2d_tn mismatch: [3, 2]^T @ [4, 5]");
  // The left operand is checked first.
  EXPECT_EQ(matmul_2d(v3, v3).error(), "expected 2D tensor, got shape [3]");
  EXPECT_EQ(matmul_2d(a23, v3).error(), "expected 2D tensor, got shape [3]");
}

TEST(Tensor, RowAndElementOperations) {
  Tensor x = make({2, 3}, {1, 2, 3, 4, 5, 6});
  EXPECT_EQ(add_bias(x, make({1, 3}, {0, 0, 0})).error(),
            "bias shape [1, 3] incompatible with [2, 3]");
  ASSERT_TRUE(add_bias(x, make({3}, {10, 20, 30})));
  EXPECT_EQ(x, make({2, 3}, {11, 22, 33, 14, 25, 36}));
  EXPECT_EQ(*sum_rows(x), make({3}, {25, 47, 69}));

  EXPECT_EQ(add_inplace(x, make({3, 2}, std::vector<float>(6))).error(),
            "add_inplace shape mismatch: [2, 3] vs [3, 2]");
  TensorMap grads;
  ASSERT_TRUE(accumulate_grad(grads, "w", make({2}, {1, 2})));
  ASSERT_TRUE(accumulate_grad(grads, "w", make({2}, {3, 4})));
  EXPECT_EQ(grads.at("w"), make({2}, {4, 6}));
  EXPECT_FALSE(accumulate_grad(grads, "w", make({3}, {1, 1, 1})));
  EXPECT_EQ(grads.at("w"), make({2}, {4, 6}));
}

TEST(Tensor, EmptyProducts) {
  Tensor zero_k = *matmul_2d(make({2, 0}, {}), make({0, 3}, {}));
  EXPECT_EQ(zero_k, make({2, 3}, std::vector<float>(6, 0.0f)));
  EXPECT_EQ(matmul_2d(make({0, 4}, {}), random_matrix(4, 3, 1))->shape(), (Shape{0, 3}));
  EXPECT_EQ(matmul_2d_nt(random_matrix(3, 4, 1), make({0, 4}, {}))->shape(), (Shape{3, 0}));
  EXPECT_EQ(*matmul_2d_tn(make({0, 2}, {}), make({0, 3}, {})), make({2, 3}, std::vector<float>(6)));
}

// The reference: A·B element by element in the order of the i-k-j loop over axpy_kernel.
// On the 8-lane path the columns of complete blocks of 8 are fused, the tail is not.
Tensor reference_nn(const Tensor& a, const Tensor& b, int lanes) {
  uint64_t m = a.shape()[0], k = a.shape()[1], n = b.shape()[1];
  std::vector<float> out(m * n, 0.0f);
  uint64_t fused_cols = lanes == 8 ? n / 8 * 8 : 0;
  for (uint64_t i = 0; i < m; ++i)
    for (uint64_t j = 0; j < k; ++j)
      for (uint64_t c = 0; c < n; ++c) {
        float av = a.data()[i * k + j], bv = b.data()[j * n + c];
        float& y = out[i * n + c];
        y = c < fused_cols ? std::fma(av, bv, y) : y + av * bv;
      }
  return make({m, n}, std::move(out));
}

float reference_dot(const float* x, const float* y, uint64_t len, int lanes) {
  float sum = -0.0f;
  uint64_t i = 0;
  if (lanes == 8) {
    float p[8] = {}, q[8] = {}, s[8];
    for (; i + 16 <= len; i += 16)
      for (int l = 0; l < 8; ++l) {
        p[l] = std::fma(x[i + l], y[i + l], p[l]);
        q[l] = std::fma(x[i + 8 + l], y[i + 8 + l], q[l]);
      }
    for (int l = 0; l < 8; ++l) s[l] = q[l] + p[l];
    if (i + 8 <= len) {
      for (int l = 0; l < 8; ++l) s[l] = std::fma(x[i + l], y[i + l], s[l]);
      i += 8;
    }
    for (float v : s) sum += v;
  } else {
    float s[4] = {};
    for (; i + 4 <= len; i += 4)
      for (int l = 0; l < 4; ++l) s[l] = s[l] + x[i + l] * y[i + l];
    for (float v : s) sum += v;
  }
  for (; i < len; ++i) sum += x[i] * y[i];
  return sum;
}

Tensor reference_nt(const Tensor& a, const Tensor& b, int lanes) {
  uint64_t m = a.shape()[0], k = a.shape()[1], n = b.shape()[0];
  std::vector<float> out(m * n);
  for (uint64_t i = 0; i < m; ++i)
    for (uint64_t j = 0; j < n; ++j)
      out[i * n + j] = reference_dot(&a.data()[i * k], &b.data()[j * k], k, lanes);
  return make({m, n}, std::move(out));
}

TEST_F(Lanes, ProductsRepeatEachPathsOrderBitForBit) {
  std::vector<int> paths = {4};
  if (has_8_lanes()) paths.push_back(8);
  // Odd sizes reach every edge of the blocked kernels; the larger ones run on several
  // threads, the small ones on one.
  const uint64_t shapes[][3] = {{1, 1, 1},    {3, 5, 7},     {7, 17, 33},    {13, 31, 9},
                                {64, 64, 64}, {45, 100, 70}, {130, 37, 300}, {18, 512, 29}};
  for (int lanes : paths) {
    ASSERT_TRUE(force_kernel_lanes(lanes));
    for (const auto& s : shapes) {
      uint64_t m = s[0], k = s[1], n = s[2];
      SCOPED_TRACE(testing::Message() << lanes << " lanes, m=" << m << " k=" << k << " n=" << n);
      Tensor a = random_matrix(m, k, m * 31 + k), b = random_matrix(k, n, n * 7 + 1);
      Tensor bt = random_matrix(n, k, n * 5 + 3);
      Tensor expect_nn = reference_nn(a, b, lanes), expect_nt = reference_nt(a, bt, lanes);
      for (unsigned threads : {1u, 3u, 0u}) {
        EXPECT_TRUE(same_bits(*matmul_2d(a, b, threads), expect_nn));
        EXPECT_TRUE(same_bits(*matmul_2d_nt(a, bt, threads), expect_nt));
      }
      // Aᵀ·B with A given as [k, m]: its reference is the plain product of the transpose.
      std::vector<float> at(k * m);
      for (uint64_t i = 0; i < m; ++i)
        for (uint64_t j = 0; j < k; ++j) at[j * m + i] = a.data()[i * k + j];
      EXPECT_TRUE(same_bits(*matmul_2d_tn(make({k, m}, at), b), expect_nn));
    }
  }
}

TEST_F(Lanes, KernelsAndTheirHook) {
  EXPECT_FALSE(force_kernel_lanes(3));
  ASSERT_TRUE(force_kernel_lanes(4));
  EXPECT_EQ(kernel_lanes(), 4);
  std::vector<float> x(21), y(21);
  for (size_t i = 0; i < x.size(); ++i) {
    x[i] = 0.1f * static_cast<float>(i);
    y[i] = 1.0f - 0.05f * static_cast<float>(i);
  }
  std::vector<int> paths = {4};
  if (has_8_lanes()) paths.push_back(8);
  for (int lanes : paths) {
    ASSERT_TRUE(force_kernel_lanes(lanes));
    // The shorter operand decides the length.
    EXPECT_EQ(dot_kernel(x, std::span<const float>(y).first(19)),
              reference_dot(x.data(), y.data(), 19, lanes));
    std::vector<float> out = y;
    axpy_kernel(out, 2.5f, std::span<const float>(x).first(13));
    for (size_t i = 0; i < out.size(); ++i) {
      float expect =
          i >= 13 ? y[i] : (lanes == 8 && i < 8 ? std::fma(2.5f, x[i], y[i]) : y[i] + 2.5f * x[i]);
      EXPECT_EQ(out[i], expect) << i;
    }
  }
}

TEST(Tensor, WorkerSplit) {
  const uint64_t big_k = 100000;
  struct Case {
    uint64_t m, n, k;
    unsigned threads;
    std::vector<uint64_t> chunks;
  } cases[] = {
      {15, 1000, big_k, 8, {15}},                  // under 16 rows: one thread
      {64, 64, 64, 4, {16, 16, 16, 16}},           // exactly 2^18 multiply-adds
      {64, 64, 63, 4, {64}},                       // just under
      {20, 10, big_k, 16, {4, 4, 4, 4, 4}},        // at most m / 4 = 5 threads
      {18, 100, big_k, 4, {5, 5, 5, 3}},           // 4 workers, the last chunk shorter
      {42, 100, big_k, 8, {6, 6, 6, 6, 6, 6, 6}},  // 8 workers of 6 rows give only 7 chunks
      {4096, 4096, 4096, 64, std::vector<uint64_t>(8, 512)},  // never more than 8
      {100, 100, 100, 1, {100}},                              // one hardware thread
  };
  for (const Case& c : cases)
    EXPECT_EQ(matmul_row_chunks(c.m, c.n, c.k, c.threads), c.chunks)
        << c.m << "x" << c.k << "x" << c.n << " on " << c.threads;
  // m · n · k saturates instead of wrapping to a small amount of work.
  EXPECT_EQ(matmul_worker_count(1u << 20, UINT64_MAX, 8), 8u);
  std::vector<uint64_t> widest = matmul_row_chunks(UINT64_MAX, 1, 1, 8);
  ASSERT_EQ(widest.size(), 8u);
  EXPECT_EQ(widest.back(), UINT64_MAX - 7 * widest.front());
  EXPECT_GE(available_threads(), 1u);
}

}  // namespace
}  // namespace veskai_core
