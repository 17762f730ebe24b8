// The seeds of the random layers, neuron masks and activation scaling: the pieces the forward
// and backward passes share.
#include "veskai-core/engine.h"
#include "veskai-core/random.h"

namespace veskai_core {

// An FNV-1a hash over the bytes of seed, step and name. The integers are split by shifts, low byte
// first, so the result is the same on machines of either byte order.
uint64_t layer_seed(uint64_t seed, uint64_t step, std::string_view name) {
  uint64_t h = 0xCBF29CE484222325ull;
  auto mix = [&h](unsigned char byte) {
    h ^= byte;
    h *= 0x100000001B3ull;
  };
  for (int i = 0; i < 8; ++i) mix(static_cast<unsigned char>(seed >> (8 * i)));
  for (int i = 0; i < 8; ++i) mix(static_cast<unsigned char>(step >> (8 * i)));
  for (char c : name) mix(static_cast<unsigned char>(c));
  return h;
}

// Explicit indices take precedence: when any are given, ratio and seed are ignored. A shape below
// rank 2 gives an empty mask, which apply_channel_mask treats as no mask.
std::vector<float> build_neuron_mask(const Shape& shape, float ratio,
                                     const std::vector<uint64_t>& indices, uint64_t seed,
                                     uint64_t step, std::string_view name) {
  std::vector<float> mask(shape.size() >= 2 ? shape[1] : 0, 1.0f);
  if (!indices.empty()) {
    for (uint64_t index : indices)
      if (index < mask.size()) mask[index] = 0.0f;
    return mask;
  }
  if (ratio > 0.0f) {
    // One draw per channel in ascending order, so equal seed, step, name and width rebuild the
    // same mask.
    SplitMix64 rng{layer_seed(seed, step, name)};
    for (float& m : mask)
      if (ratio > uniform(rng)) m = 0.0f;
  }
  return mask;
}

namespace {

// The elements of one channel per example: the dimensions after the first two, 1 when there
// are none or when their product is 0.
uint64_t spatial_size(const Shape& shape) {
  uint64_t s = 1;
  for (size_t i = 2; i < shape.size(); ++i) s *= shape[i];
  // Callers divide by this value, so it must not be 0.
  return s == 0 ? 1 : s;
}

}  // namespace

Tensor apply_channel_mask(const Tensor& t, std::span<const float> mask) {
  Tensor out = t;
  std::span<float> data = out.data();
  if (mask.empty()) return out;
  if (mask.size() == data.size()) {
    for (size_t i = 0; i < data.size(); ++i) data[i] *= mask[i];
    return out;
  }
  uint64_t s = spatial_size(t.shape());
  uint64_t block = mask.size() * s;
  // For shape [2, 3, 2, 2], s is 4 and block is 12. Element 17 gives 17 % 12 = 5 and 5 / 4 = 1,
  // which is channel 1 of the second example.
  for (size_t i = 0; i < data.size(); ++i) data[i] *= mask[(i % block) / s];
  return out;
}

Tensor scale_activation(const Tensor& t, float factor, std::optional<uint64_t> neuron_index) {
  Tensor out = t;
  std::span<float> data = out.data();
  if (!neuron_index) {
    for (float& v : data) v *= factor;
    return out;
  }
  const Shape& shape = t.shape();
  // An index that doesn't fit the shape returns the copy unscaled.
  if (shape.size() < 2 || *neuron_index >= shape[1]) return out;
  uint64_t s = spatial_size(shape);
  uint64_t block = shape[1] * s;
  for (size_t i = 0; i < data.size(); ++i)
    if ((i % block) / s == *neuron_index) data[i] *= factor;
  return out;
}

}  // namespace veskai_core
