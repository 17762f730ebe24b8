// Tensor construction, the shape texts and the element-wise and row operations.
#include "veskai-core/tensor.h"

#include <new>

#include "tensor_access.h"
#include "vesk-pal/text.h"

namespace veskai_core {

using vesk_pal::cat;
using vesk_pal::fail;

// Gives "[2, 3]" for a matrix and "[]" for a scalar.
std::string shape_text(const Shape& shape) {
  std::string out = "[";
  for (size_t i = 0; i < shape.size(); ++i) {
    if (i > 0) out += ", ";
    out += std::to_string(shape[i]);
  }
  out += "]";
  return out;
}

std::string shape_too_large(const Shape& shape) {
  return cat("tensor shape ", shape_text(shape), " is too large");
}

// An empty shape is a scalar with one element, and a zero dimension gives 0. Dimensions multiply
// from left to right, so an overflow before a later zero is still an error.
Result<uint64_t> numel(const Shape& shape) {
  uint64_t n = 1;
  for (uint64_t d : shape)
    if (__builtin_mul_overflow(n, d, &n)) return fail(shape_too_large(shape));
  return n;
}

Result<std::vector<float>> alloc_floats(const Shape& shape, uint64_t count) {
  // Checked first because a vector asked for more than max_size throws length_error, which the
  // catch below would let through.
  if (count > std::vector<float>().max_size()) return fail(shape_too_large(shape));
  try {
    return std::vector<float>(count, 0.0f);
  } catch (const std::bad_alloc&) {
    return fail(shape_too_large(shape));
  }
}

// The checked way to build a tensor: shape [2, 3] needs exactly 6 values.
Result<Tensor> tensor_new(Shape shape, std::vector<float> data) {
  uint64_t n = VESK_TRY(numel(shape));
  if (n != data.size())
    return fail(
        cat("tensor shape ", shape_text(shape), " expects ", n, " elements, got ", data.size()));
  return TensorAccess::make(std::move(shape), std::move(data));
}

Result<Tensor> tensor_zeros(Shape shape) {
  uint64_t n = VESK_TRY(numel(shape));
  std::vector<float> data = VESK_TRY(alloc_floats(shape, n));
  return TensorAccess::make(std::move(shape), std::move(data));
}

Tensor tensor_zeros_1d(size_t n) {
  return TensorAccess::make({n}, std::vector<float>(n, 0.0f));
}

Tensor tensor_clone(const Tensor& t) {
  return t;
}

Result<Dims2d> dims_2d(const Tensor& t) {
  if (t.shape().size() != 2) return fail("expected 2D tensor, got shape " + shape_text(t.shape()));
  return Dims2d{t.shape()[0], t.shape()[1]};
}

// Adds the same bias to every row: x of [4, 3] needs a bias of [3]. The checks come first, so a
// failure leaves x as it was.
Status add_bias(Tensor& x, const Tensor& bias) {
  Dims2d d = VESK_TRY(dims_2d(x));
  if (bias.shape().size() != 1 || bias.shape()[0] != d.cols)
    return fail(cat("bias shape ", shape_text(bias.shape()), " incompatible with [", d.rows, ", ",
                    d.cols, "]"));
  std::span<float> out = x.data();
  std::span<const float> b = bias.data();
  for (uint64_t i = 0; i < d.rows; ++i)
    for (uint64_t j = 0; j < d.cols; ++j) out[i * d.cols + j] += b[j];
  return {};
}

// The backward partner of add_bias: a bias entry acts on every row, so its gradient is the sum
// down the column.
Result<Tensor> sum_rows(const Tensor& x) {
  Dims2d d = VESK_TRY(dims_2d(x));
  Tensor out = tensor_zeros_1d(d.cols);
  std::span<float> s = out.data();
  std::span<const float> in = x.data();
  for (uint64_t i = 0; i < d.rows; ++i)
    for (uint64_t j = 0; j < d.cols; ++j) s[j] += in[i * d.cols + j];
  return out;
}

// Shapes must be equal, not just the counts: [6] and [2, 3] are refused.
Status add_inplace(Tensor& a, const Tensor& b) {
  if (a.shape() != b.shape())
    return fail(
        cat("add_inplace shape mismatch: ", shape_text(a.shape()), " vs ", shape_text(b.shape())));
  std::span<float> out = a.data();
  std::span<const float> in = b.data();
  for (size_t i = 0; i < out.size(); ++i) out[i] += in[i];
  return {};
}

// The first gradient for a name is moved in and later ones are added to it, which sums the
// contributions of a parameter used more than once.
Status accumulate_grad(TensorMap& map, const std::string& name, Tensor t) {
  auto it = map.find(name);
  if (it == map.end()) {
    map.emplace(name, std::move(t));
    return {};
  }
  return add_inplace(it->second, t);
}

}  // namespace veskai_core
