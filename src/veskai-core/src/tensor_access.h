// Inside the component: tensors made from buffers whose size is already known to fit the
// shape, and buffers allocated for shapes that come from outside.
#pragma once

#include <vector>

#include "veskai-core/tensor.h"

namespace veskai_core {

struct TensorAccess {
  // The caller guarantees data.size() == numel(shape).
  static Tensor make(Shape shape, std::vector<float> data) {
    return Tensor(std::move(shape), std::move(data));
  }
};

// `count` zeros, or "tensor shape " + shape + " is too large" when the memory is not there.
Result<std::vector<float>> alloc_floats(const Shape& shape, uint64_t count);

// "tensor shape [..] is too large".
std::string shape_too_large(const Shape& shape);

}  // namespace veskai_core
