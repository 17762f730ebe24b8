// libFuzzer target: any bytes as a TFLite model. Loading ends in a model or an error text; a
// model that loads also runs once on zeros, and neither reads or writes outside a buffer.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "rizudurize/tflite.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto model = rizudurize::load_tflite_model(std::span<const uint8_t>(data, size));
  if (!model) {
    if (model.error().empty()) __builtin_trap();
    return 0;
  }
  // Runs stay small: a fuzzed shape may ask for up to 1 GiB of buffers and long loops. The
  // kernels size their outputs from a shape's leading dimensions, so a shape whose element
  // count is 0 through a later zero still counts here by its other dimensions.
  uint64_t total = 0;
  for (const auto& t : model->tensors) {
    uint64_t n = 1;
    for (uint32_t d : t.shape)
      if (d != 0) n = std::min<uint64_t>(n * d, uint64_t{1} << 32);
    total += n;
  }
  if (total > (1u << 16)) return 0;
  std::vector<float> input(model->buffer(model->first_input().value_or(-1)).size());
  (void)rizudurize::run_tflite_ops(*model, input);
  return 0;
}
