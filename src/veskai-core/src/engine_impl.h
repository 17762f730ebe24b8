// Inside the engine: parameter lookups and the geometry of convolutions and pools, shared by
// the forward and backward passes.
#pragma once

#include <optional>
#include <string>

#include "veskai-core/engine.h"

namespace veskai_core::detail {

// params[node id + ".weight"], or "missing weight '" + name + "'".
Result<const Tensor*> find_weight(const TensorMap& params, const std::string& node_id);
Result<const Tensor*> find_bias(const TensorMap& params, const std::string& node_id);

// A copy of a Linear weight [out, in] with the step's patches applied in list order.
Tensor patched_weight(const Tensor& weight, const std::vector<WeightPatchEntry>& patches);

// A tensor of the same data under another shape of the same size.
Tensor reshaped(Tensor t, Shape shape);

// An NCHW input [n, c, h, w] under a k × k window with stride s and padding p, giving
// out_h × out_w outputs per plane.
struct Window {
  uint64_t n = 0, c = 0, h = 0, w = 0;
  uint64_t k = 0, s = 0, p = 0;
  uint64_t out_h = 0, out_w = 0;
};
// None when the input is not rank 4 or the window does not fit (stride 0, kernel 0, or a
// kernel larger than the padded image), which validated graphs never produce.
std::optional<Window> window_of(const Shape& input, uint64_t k, uint64_t s, uint64_t p);

// Calls f(i, plane, first) for every output i of a pool without padding, in row-major order:
// `plane` is the flat input position of its (n, c) plane and `first` that of its window's
// top-left element; the window's rows follow every `w` elements.
template <class F>
void for_each_pool_window(const Window& win, F&& f) {
  const uint64_t plane = win.h * win.w;
  size_t at = 0;
  for (uint64_t nc = 0; nc < win.n * win.c; ++nc)
    for (uint64_t oh = 0; oh < win.out_h; ++oh)
      for (uint64_t ow = 0; ow < win.out_w; ++ow)
        f(at++, nc * plane, nc * plane + oh * win.s * win.w + ow * win.s);
}

}  // namespace veskai_core::detail
