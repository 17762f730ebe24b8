// Tensors: a shape and a flat row-major buffer of f32, the ordered map of named tensors, and
// the dense two-dimensional operations the engine is built from. No broadcasting, strides or
// views: every operation checks the shapes it needs and returns an error text when they do
// not fit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "vesk-pal/result.h"

namespace veskai_core {

template <class T>
using Result = vesk_pal::Result<T>;
using Status = vesk_pal::Status;

using Shape = std::vector<uint64_t>;

// A shape with its data. Invariant: data().size() == the product of the dimensions (an empty
// shape holds one element). Only the constructors below make tensors, so the invariant
// always holds; the elements may be changed in place, the size never. Copies are deep.
class Tensor {
 public:
  Tensor() = default;  // shape [0], no elements

  const Shape& shape() const { return shape_; }
  std::span<const float> data() const { return data_; }
  std::span<float> data() { return data_; }
  size_t size() const { return data_.size(); }
  bool operator==(const Tensor& other) const = default;  // same shape, numerically equal data

 private:
  Tensor(Shape shape, std::vector<float> data) : shape_(std::move(shape)), data_(std::move(data)) {}
  friend struct TensorAccess;

  Shape shape_{0};
  std::vector<float> data_;
};

// Tensors by name, iterated in the byte order of the names (std::string compares bytes as
// unsigned), which makes every pass over a map deterministic.
using TensorMap = std::map<std::string, Tensor>;

// "[2, 3]"; the empty shape is "[]".
std::string shape_text(const Shape& shape);

// The product of the dimensions (1 for an empty shape), or "tensor shape " + shape +
// " is too large" when it does not fit 64 bits.
Result<uint64_t> numel(const Shape& shape);

// Takes both buffers over. Fails with "tensor shape [2, 3] expects 6 elements, got 5".
Result<Tensor> tensor_new(Shape shape, std::vector<float> data);
// A tensor of zeros; fails when the shape is too large to hold.
Result<Tensor> tensor_zeros(Shape shape);
Tensor tensor_zeros_1d(size_t n);
Tensor tensor_clone(const Tensor& t);

struct Dims2d {
  uint64_t rows = 0;
  uint64_t cols = 0;
};
// (rows, cols) of a two-dimensional tensor, else "expected 2D tensor, got shape [2, 3, 4]".
Result<Dims2d> dims_2d(const Tensor& t);

// Products of matrices. `threads` caps the worker threads (0: as many as the process may
// use); the result does not depend on it.
Result<Tensor> matmul_2d(const Tensor& a, const Tensor& b, unsigned threads = 0);     // A·B
Result<Tensor> matmul_2d_nt(const Tensor& a, const Tensor& b, unsigned threads = 0);  // A·Bᵀ
Result<Tensor> matmul_2d_tn(const Tensor& a, const Tensor& b);                        // Aᵀ·B

// X[i, j] += bias[j] for every row of X [m, n]; the bias must have shape [n].
Status add_bias(Tensor& x, const Tensor& bias);
// Column sums of X [m, n] as a tensor [n], rows added in order into zeros.
Result<Tensor> sum_rows(const Tensor& x);
// A[i] += B[i]; the shapes must be equal.
Status add_inplace(Tensor& a, const Tensor& b);
// Adds `t` into map[name], or inserts it when the name is absent; on a shape mismatch the
// map keeps its entry.
Status accumulate_grad(TensorMap& map, const std::string& name, Tensor t);

}  // namespace veskai_core
