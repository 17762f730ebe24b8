// Tensor statistics shared by every trace, and the hook port texts.
#include "veskai-core/trace.h"

#include <algorithm>
#include <cmath>

namespace veskai_core {

const char* hook_port_text(HookPort port) {
  return port == HookPort::Output ? "output" : "param_weight";
}

TensorStats tensor_stats(const Tensor& t, size_t k) {
  TensorStats stats;
  stats.shape = t.shape();
  std::span<const float> data = t.data();
  size_t n = data.size();
  stats.sample.assign(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(std::min(k, n)));
  if (n == 0) return stats;
  double sum = 0, squares = 0;
  float lo = data[0], hi = data[0];
  size_t zeros = 0;
  for (float x : data) {
    sum += x;
    squares += static_cast<double>(x) * x;
    lo = std::fmin(lo, x);  // a NaN never becomes the minimum or maximum
    hi = std::fmax(hi, x);
    if (x == 0.0f) ++zeros;
  }
  double mean = sum / static_cast<double>(n);
  double variance = squares / static_cast<double>(n) - mean * mean;
  stats.mean = static_cast<float>(mean);
  stats.std = static_cast<float>(std::sqrt(std::max(0.0, variance)));
  stats.min = lo;
  stats.max = hi;
  stats.l2_norm = static_cast<float>(std::sqrt(squares));
  stats.zero_ratio = static_cast<float>(static_cast<double>(zeros) / static_cast<double>(n));
  return stats;
}

size_t boundary_trace_sample(const Shape& shape) {
  // One example: the dimensions after the first; a 1-D tensor's example is one value and a
  // scalar's is the whole (single-element) tensor.
  uint64_t per_example = 1;
  for (size_t i = 1; i < shape.size(); ++i) {
    if (__builtin_mul_overflow(per_example, shape[i], &per_example)) {
      per_example = UINT64_MAX;
      break;
    }
  }
  return static_cast<size_t>(std::clamp<uint64_t>(per_example, 64, 1024));
}

}  // namespace veskai_core
