// The interpreter's kernels as the run loop and the tests see them.
#pragma once

#include <cstdint>
#include <span>

#include "rizudurize/tflite.h"

namespace rizudurize::detail {

// run_tflite_ops with the AVX2+FMA kernels allowed or not (the tests compare both paths).
Status run_ops(TfliteInterpreter& model, std::span<const float> input, bool allow_fast);
// AVX2 and FMA both present (read once): the fast paths of the kernels and the matcher.
bool cpu_has_fast_path();

inline float activate(float v, FusedActivation act) {
  switch (act) {
    case FusedActivation::Relu: return v > 0 ? v : 0;
    case FusedActivation::Relu6: return v > 0 ? (v < 6 ? v : 6) : 0;
    default: return v;
  }
}

// Geometry of one convolution, checked against the buffers before any kernel runs.
struct ConvGeom {
  uint32_t h = 0, w = 0, c_in = 0;     // input [1, h, w, c_in]
  uint32_t kh = 0, kw = 0, c_out = 0;  // filter taps and output channels
  uint32_t oh = 0, ow = 0;             // output rows and columns
  uint32_t stride_h = 1, stride_w = 1;
  int64_t pad_top = 0, pad_left = 0;
  uint32_t multiplier = 1;  // depthwise: input channel of output channel oc is oc / multiplier
  FusedActivation act = FusedActivation::None;
};

// AVX2+FMA kernels (callers check cpu_has_fast_path first). Each writes the output pixels
// [p0, p1) (pointwise) or the output rows [r0, r1) (the others).
void pointwise_fast(const ConvGeom& g, const float* x, const float* f, const float* bias,
                    float* out, uint64_t p0, uint64_t p1);
// `ft`: the filter re-laid [KH][KW][C_in][C_out] (conv_filter_by_channel).
void conv_fast(const ConvGeom& g, const float* x, const float* ft, const float* bias, float* out);
void depthwise_fast(const ConvGeom& g, const float* x, const float* f, const float* bias,
                    float* out, uint32_t r0, uint32_t r1);

}  // namespace rizudurize::detail
