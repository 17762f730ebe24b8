// The forward pass: each step turns its input activation into its output, then the step's
// interventions act on it, and what the backward pass needs (masks, pooling winners, unfolded
// convolution inputs) is recorded by step position.
#include <cmath>
#include <limits>

#include "engine_impl.h"
#include "overload.h"
#include "tensor_access.h"
#include "vesk-pal/text.h"
#include "veskai-core/random.h"

namespace veskai_core {

using vesk_pal::cat;
using vesk_pal::fail;

namespace detail {

namespace {

// Runs an engine's steps in order over one input tensor. ForwardPass::run() picks each step's
// input from the activations computed so far, dispatches on the operation to an apply() overload,
// lets intervene() alter the result and stores it under the step's position. run() sets index_ and
// node_ before each dispatch; apply() and intervene() read them to find parameters, seed random
// draws and file their records in out_. The detail functions look up weights and biases by node id
// and work out window geometry for convolution and pooling.
Result<const Tensor*> find_param(const TensorMap& params, const std::string& name,
                                 const char* what) {
  auto it = params.find(name);
  if (it == params.end()) return fail(cat("missing ", what, " '", name, "'"));
  return &it->second;
}

}  // namespace

// Node "fc1" looks up the key "fc1.weight". The pointer aims into the map, so it is good only
// while that entry stays in place.
Result<const Tensor*> find_weight(const TensorMap& params, const std::string& node_id) {
  return find_param(params, node_id + ".weight", "weight");
}

// Linear and Conv2d both call this without a fallback, so a node with no bias entry fails the
// pass.
Result<const Tensor*> find_bias(const TensorMap& params, const std::string& node_id) {
  return find_param(params, node_id + ".bias", "bias");
}

// Works on a copy, so the parameter map keeps its unpatched values. When two patches name the same
// cell, the later one in the list wins.
Tensor patched_weight(const Tensor& weight, const std::vector<WeightPatchEntry>& patches) {
  Tensor w = weight;
  // A weight that is not 2-D gives a width of 0, so no patch passes the column test and the copy
  // comes back unchanged.
  uint64_t in = w.shape().size() == 2 ? w.shape()[1] : 0;
  std::span<float> data = w.data();
  for (const WeightPatchEntry& patch : patches) {
    // Row-major position: with 4 inputs, row 2 and column 1 give 2 * 4 + 1 = 9.
    uint64_t at = patch.row * in + patch.col;
    // The column needs its own test, because column 5 of a matrix 4 wide would land in the next
    // row. Patches that do not fit are skipped without an error.
    if (patch.col < in && at < data.size()) data[at] = patch.value;
  }
  return w;
}

// Copies the values in their order and changes only the shape, so the caller must pass a shape
// with the same number of elements.
Tensor reshaped(Tensor t, Shape shape) {
  std::span<const float> data = t.data();
  return TensorAccess::make(std::move(shape), std::vector<float>(data.begin(), data.end()));
}

// Gives nothing when the input is not 4-D, the kernel or stride is zero, the padded size
// overflows, or the kernel is larger than the padded image.
std::optional<Window> window_of(const Shape& input, uint64_t k, uint64_t s, uint64_t p) {
  if (input.size() != 4 || k == 0 || s == 0) return std::nullopt;
  Window win{input[0], input[1], input[2], input[3], k, s, p, 0, 0};
  uint64_t ph, pw;
  // The doubled padding is overflow-checked first; short-circuiting means the plain p * 2 for the
  // width runs only after that passed. Rejecting sizes below k keeps the unsigned subtractions
  // below from wrapping.
  if (__builtin_mul_overflow(p, 2, &ph) || __builtin_add_overflow(ph, win.h, &ph) ||
      __builtin_add_overflow(p * 2, win.w, &pw) || ph < k || pw < k)
    return std::nullopt;
  // Height 28 with kernel 5, stride 2 and padding 1 gives (30 - 5) / 2 + 1 = 13; a last partial
  // stride is dropped.
  win.out_h = (ph - k) / s + 1;
  win.out_w = (pw - k) / s + 1;
  return win;
}

}  // namespace detail

namespace {

using detail::Window;

// One pass over the steps.
class ForwardPass {
 public:
  ForwardPass(const CpuEngine& engine, const TensorMap& params, uint64_t step, bool training)
      : engine_(engine), params_(params), step_(step), training_(training) {}

  // Moves out_ to the caller, so one ForwardPass serves one run.
  Result<EngineForward> run(const Tensor& input, TraceMode mode) {
    const size_t n = engine_.steps.size();
    // Also rejects an engine without steps, and makes the read of the output activation at the end
    // stay in range.
    if (engine_.output_index >= n) return fail("engine has no output step");
    // Sized once up front: the loop holds pointers to earlier elements, which growing the vector
    // would invalidate.
    out_.activations.assign(n, Tensor());
    // A trace exists for every mode but Off, yet its node traces are filled only for Inspect.
    if (mode != TraceMode::Off) out_.trace = Trace{{}, std::nullopt, step_};
    for (size_t i = 0; i < n; ++i) {
      const EngineStep& step = engine_.steps[i];
      const Tensor* in = &input;
      // Input steps read the caller's tensor, whatever their own input index says.
      bool is_input = std::holds_alternative<op::Input>(step.kind) ||
                      std::holds_alternative<op::InputImage>(step.kind);
      if (!is_input) {
        // An index at or past i would name an activation that is still the empty placeholder.
        if (!step.input || *step.input >= i)
          return fail(cat("step '", step.node_id, "' has no earlier input step"));
        in = &out_.activations[*step.input];
      }
      index_ = i;
      node_ = &step;
      Tensor y =
          VESK_TRY(std::visit([&](const auto& o) { return this->apply(o, *in); }, step.kind));
      // Interventions come before the statistics and the storing, so the trace and all later steps
      // see the altered activation.
      y = VESK_TRY(intervene(std::move(y)));
      if (mode == TraceMode::Inspect) {
        bool boundary = is_input || std::holds_alternative<op::Output>(step.kind);
        size_t k = boundary ? boundary_trace_sample(y.shape()) : kTraceSample;
        // The last field marks the node as modified, by interventions or by weight patches.
        out_.trace->node_traces.push_back(
            NodeTrace{step.node_id, tensor_stats(y, k), std::nullopt,
                      !step.interventions.empty() || !step.weight_patches.empty()});
      }
      out_.activations[i] = std::move(y);
    }
    // Copied, not moved, so that the list of activations stays complete.
    out_.output = out_.activations[engine_.output_index];
    return std::move(out_);
  }

 private:
  Result<Tensor> apply(const op::Input& o, const Tensor& x) {
    Dims2d d = VESK_TRY(dims_2d(x));
    if (d.cols != o.features)
      return fail(cat("input feature mismatch: expected ", o.features, ", got ", d.cols));
    return x;
  }

  // Only channels, height and width are compared; the batch size is free.
  Result<Tensor> apply(const op::InputImage& o, const Tensor& x) {
    const Shape& s = x.shape();
    if (s.size() != 4 || s[1] != o.channels || s[2] != o.height || s[3] != o.width)
      return fail(cat("input image shape mismatch: expected [B, ", o.channels, ", ", o.height, ", ",
                      o.width, "], got ", shape_text(s)));
    return x;
  }

  Result<Tensor> apply(const op::Output&, const Tensor& x) { return x; }

  Result<Tensor> apply(const op::Linear& o, const Tensor& x) {
    const Tensor* w = VESK_TRY(detail::find_weight(params_, node_->node_id));
    const Tensor* b = VESK_TRY(detail::find_bias(params_, node_->node_id));
    if (w->shape() != Shape{o.out_features, o.in_features})
      return fail(cat("weight '", node_->node_id, ".weight' shape ", shape_text(w->shape()),
                      " != [", o.out_features, ", ", o.in_features, "]"));
    Tensor y;
    // Without patches the stored weight is used directly, which spares copying the whole matrix.
    if (node_->weight_patches.empty()) {
      y = VESK_TRY(matmul_2d_nt(x, *w));
    } else {
      y = VESK_TRY(matmul_2d_nt(x, detail::patched_weight(*w, node_->weight_patches)));
    }
    VESK_TRY(add_bias(y, *b));
    return y;
  }

  // Convolution as one matrix product. Input [2, 3, 28, 28] with kernel 5, stride 1 and padding 2
  // unfolds to [1568, 75], since 2 * 28 * 28 = 1568 and 3 * 5 * 5 = 75; the product with the
  // flattened kernel has one row per output pixel and one column per output channel.
  Result<Tensor> apply(const op::Conv2d& o, const Tensor& x) {
    const std::string& id = node_->node_id;
    std::optional<Window> win = detail::window_of(x.shape(), o.kernel_size, o.stride, o.padding);
    // The rank test must stay first, since the channel test reads shape()[1].
    if (x.shape().size() != 4 || x.shape()[1] != o.in_channels || !win)
      return fail(cat("conv2d '", id, "' input shape mismatch: ", shape_text(x.shape())));
    const Tensor* w = VESK_TRY(detail::find_weight(params_, id));
    const Tensor* b = VESK_TRY(detail::find_bias(params_, id));
    uint64_t k = o.kernel_size;
    if (w->shape() != Shape{o.out_channels, o.in_channels, k, k})
      return fail(cat("weight '", id, ".weight' shape ", shape_text(w->shape()), " != [",
                      o.out_channels, ", ", o.in_channels, ", ", k, ", ", k, "]"));
    Tensor unfolded = VESK_TRY(unfold(x, *win));
    // Flattening keeps the order channel, kernel row, kernel column, which is the column order
    // unfold() writes; the two must change together.
    Tensor kernel = detail::reshaped(*w, {o.out_channels, o.in_channels * k * k});
    Tensor y = VESK_TRY(matmul_2d_nt(unfolded, kernel));
    VESK_TRY(add_bias(y, *b));
    // Moved only after the product is done. The record replaces any earlier one for this step.
    out_.saved_im2col.insert_or_assign(index_, std::move(unfolded));

    // Rows of y are output pixels, columns channels: out[n, o, pixel] = y[n·pixels + pixel, o].
    const uint64_t pixels = win->out_h * win->out_w, oc = o.out_channels;
    Tensor out = VESK_TRY(tensor_zeros({win->n, oc, win->out_h, win->out_w}));
    std::span<float> dst = out.data();
    std::span<const float> src = y.data();
    // With 2 channels and 4 pixels, n = 1, px = 1, c = 0 reads src[(4 + 1) * 2] = src[10] and
    // writes dst[(1 * 2 + 0) * 4 + 1] = dst[9].
    for (uint64_t n = 0; n < win->n; ++n)
      for (uint64_t px = 0; px < pixels; ++px)
        for (uint64_t c = 0; c < oc; ++c)
          dst[(n * oc + c) * pixels + px] = src[(n * pixels + px) * oc + c];
    return out;
  }

  // The window of a pool over an NCHW input; `name` is the pool's name in the rank message.
  Result<Window> pool_window(const Tensor& x, uint64_t k, uint64_t s, const char* name) const {
    if (x.shape().size() != 4)
      return fail(cat(name, " expects 4D NCHW tensor, got ", shape_text(x.shape())));
    // Pools have no padding, so the kernel must fit inside the image itself.
    std::optional<Window> win = detail::window_of(x.shape(), k, s, 0);
    if (!win)
      return fail(cat("pool2d node '", node_->node_id, "' kernel ", k, " invalid for input ",
                      shape_text(x.shape())));
    return *win;
  }

  Result<Tensor> apply(const op::MaxPool2d& o, const Tensor& x) {
    const Window win = VESK_TRY(pool_window(x, o.kernel_size, o.stride, "max_pool2d"));
    Tensor out = VESK_TRY(tensor_zeros({win.n, win.c, win.out_h, win.out_w}));
    // One flat input position per output value.
    std::vector<uint64_t> winners(out.size());
    std::span<const float> in = x.data();
    std::span<float> dst = out.data();
    detail::for_each_pool_window(win, [&](size_t at, uint64_t plane, uint64_t first) {
      // Only a strictly greater value replaces the maximum: ties keep the first position in
      // scan order and NaN never wins.
      float best = -std::numeric_limits<float>::infinity();
      // Stands when nothing in the window exceeds minus infinity, for example when all its values
      // are NaN; the output is then minus infinity.
      uint64_t best_at = plane;
      for (uint64_t r = 0; r < win.k; ++r)
        for (uint64_t c = 0; c < win.k; ++c) {
          uint64_t pos = first + r * win.w + c;
          if (in[pos] > best) {
            best = in[pos];
            best_at = pos;
          }
        }
      dst[at] = best;
      winners[at] = best_at;
    });
    out_.saved_argmax.insert_or_assign(index_, std::move(winners));
    return out;
  }

  Result<Tensor> apply(const op::AvgPool2d& o, const Tensor& x) {
    const Window win = VESK_TRY(pool_window(x, o.kernel_size, o.stride, "avg_pool2d"));
    Tensor out = VESK_TRY(tensor_zeros({win.n, win.c, win.out_h, win.out_w}));
    // The divisor is the full kernel area for every window, as no window reaches outside the
    // unpadded image.
    const float inv = 1.0f / static_cast<float>(win.k * win.k);
    std::span<const float> in = x.data();
    std::span<float> dst = out.data();
    detail::for_each_pool_window(win, [&](size_t at, uint64_t, uint64_t first) {
      float sum = 0.0f;
      for (uint64_t r = 0; r < win.k; ++r)
        for (uint64_t c = 0; c < win.k; ++c) sum += in[first + r * win.w + c];
      dst[at] = sum * inv;
    });
    return out;
  }

  // Keeps the first dimension and folds the rest: [32, 16, 5, 5] becomes [32, 400]. A tensor
  // without dimensions becomes [1, 1].
  Result<Tensor> apply(const op::Flatten&, const Tensor& x) {
    const Shape& s = x.shape();
    if (s.empty()) return detail::reshaped(x, {1, 1});
    uint64_t rest = VESK_TRY(numel(Shape(s.begin() + 1, s.end())));
    return detail::reshaped(x, {s[0], rest});
  }

  Result<Tensor> apply(const op::Dropout& o, const Tensor& x) {
    // Written as a negated comparison so that a NaN rate also turns dropout off. No mask is
    // recorded on this path.
    if (!training_ || !(o.p > 0.0f)) return x;
    // Survivors are scaled up to keep the expected value: p = 0.2 gives 1.25.
    const float scale = 1.0f / (1.0f - o.p);
    // The stream is derived from the operation's seed, the step number and the node id, so
    // repeating a step with the same inputs repeats its mask.
    SplitMix64 rng{layer_seed(o.seed, step_, node_->node_id)};
    Tensor out = x;
    std::vector<float> mask(out.size());
    std::span<float> data = out.data();
    for (size_t i = 0; i < data.size(); ++i) {
      // The mask holds the factor itself, 0 or scale, not a yes or no. One number is drawn per
      // element, in storage order.
      mask[i] = uniform(rng) < o.p ? 0.0f : scale;
      data[i] = mask[i] * data[i];
    }
    out_.saved_masks.insert_or_assign(index_, std::move(mask));
    return out;
  }

  Result<Tensor> apply(const op::Relu&, const Tensor& x) {
    Tensor out = x;
    for (float& v : out.data()) v = v > 0.0f ? v : 0.0f;  // NaN and -0.0 give 0
    return out;
  }

  Result<Tensor> apply(const op::Sigmoid&, const Tensor& x) {
    Tensor out = x;
    // For a strongly negative v the exponential overflows to infinity and the quotient becomes 0,
    // not NaN.
    for (float& v : out.data()) v = 1.0f / (std::exp(-v) + 1.0f);
    return out;
  }

  // Unlike dropout, this does not look at the training flag, and neither does NeuronMask.
  Result<Tensor> apply(const op::GaussianNoise& o, const Tensor& x) {
    return add_noise(x, o.std, layer_seed(o.seed, step_, node_->node_id));
  }

  Result<Tensor> apply(const op::NeuronMask& o, const Tensor& x) {
    std::vector<float> mask =
        build_neuron_mask(x.shape(), o.ratio, o.indices, o.seed, step_, node_->node_id);
    Tensor out = apply_channel_mask(x, mask);
    out_.saved_masks.insert_or_assign(index_, std::move(mask));
    return out;
  }

  Result<Tensor> apply(const op::ActivationScale& o, const Tensor& x) {
    return scale_activation(x, o.factor, o.neuron_index);
  }

  // The receptive field of every output pixel as one row: [n · out_h · out_w, c · k · k],
  // zero where the window reaches into the padding.
  static Result<Tensor> unfold(const Tensor& x, const Window& win) {
    const uint64_t k = win.k;
    // Called only for its failure: it tests the whole six-factor size before the plain products
    // below are formed.
    VESK_TRY(numel({win.n, win.out_h, win.out_w, win.c, k, k}));
    const uint64_t cols = win.c * k * k;
    // Starts as zeros, so the loops can simply skip positions that fall in the padding.
    Tensor u = VESK_TRY(tensor_zeros({win.n * win.out_h * win.out_w, cols}));
    std::span<const float> in = x.data();
    float* row = u.data().data();
    for (uint64_t n = 0; n < win.n; ++n)
      for (uint64_t oh = 0; oh < win.out_h; ++oh)
        for (uint64_t ow = 0; ow < win.out_w; ++ow, row += cols)
          for (uint64_t c = 0; c < win.c; ++c) {
            const float* plane = in.data() + (n * win.c + c) * win.h * win.w;
            for (uint64_t kh = 0; kh < k; ++kh) {
              uint64_t r = oh * win.s + kh;  // row in the padded image
              // The comparison with the padding comes before the subtraction, which would wrap for
              // smaller r. With padding 1 and height 3, rows 0 and 4 are skipped and rows 1 to 3
              // map to image rows 0 to 2.
              if (r < win.p || r - win.p >= win.h) continue;
              const float* src = plane + (r - win.p) * win.w;
              // With k = 3, channel 1 and kernel row 2 start at column (1 * 3 + 2) * 3 = 15.
              float* dst = row + (c * k + kh) * k;
              for (uint64_t kw = 0; kw < k; ++kw) {
                uint64_t col = ow * win.s + kw;
                if (col >= win.p && col - win.p < win.w) dst[kw] = src[col - win.p];
              }
            }
          }
    return u;
  }

  static Tensor add_noise(Tensor t, float std, uint64_t seed) {
    SplitMix64 rng{seed};
    for (float& v : t.data()) v = v + normal(rng) * std;
    return t;
  }

  // The step's interventions in list order; their neuron masks combine into one mask that is
  // merged into the step's recorded mask.
  Result<Tensor> intervene(Tensor y) {
    std::optional<std::vector<float>> hook_mask;
    for (size_t n = 0; n < node_->interventions.size(); ++n) {
      const Intervention& hook = node_->interventions[n];
      // The position in the list is part of the name, as in "fc1#hook0", and the name feeds the
      // seed. Reordering interventions therefore changes their seed input.
      std::string name = cat(node_->node_id, "#hook", n);
      std::visit(Overload{
                     [&](const hook::GaussianNoise& h) {
                       y = add_noise(std::move(y), h.std, layer_seed(h.seed, step_, name));
                     },
                     [&](const hook::NeuronMask& h) {
                       std::vector<float> m =
                           build_neuron_mask(y.shape(), h.ratio, h.indices, h.seed, step_, name);
                       y = apply_channel_mask(y, m);
                       if (!hook_mask) {
                         hook_mask = std::move(m);
                       } else {
                         // Factors multiply, so a neuron silenced by one mask stays silenced.
                         for (size_t i = 0; i < std::min(hook_mask->size(), m.size()); ++i)
                           (*hook_mask)[i] *= m[i];
                       }
                     },
                     [&](const hook::ActivationScale& h) {
                       y = scale_activation(y, h.factor, h.neuron_index);
                     },
                     [](const hook::WeightPatch&) {},  // acts through the step's weight patches
                 },
                 hook.kind);
    }
    // Done once after all hooks, and only when at least one of them was a neuron mask.
    if (hook_mask) VESK_TRY(merge_mask(std::move(*hook_mask), y.shape()));
    return y;
  }

  // Stores the mask when the step has none yet and multiplies element by element when the sizes
  // agree. Otherwise the recorded mask is taken as a full tensor of the output's shape, and the
  // hook mask is applied to it the way it was applied to the activation.
  Status merge_mask(std::vector<float> mask, const Shape& output_shape) {
    auto it = out_.saved_masks.find(index_);
    if (it == out_.saved_masks.end()) {
      out_.saved_masks.emplace(index_, std::move(mask));
    } else if (it->second.size() == mask.size()) {
      for (size_t i = 0; i < mask.size(); ++i) it->second[i] *= mask[i];
    } else {
      Tensor entry = VESK_TRY(tensor_new(output_shape, std::move(it->second)));
      Tensor merged = apply_channel_mask(entry, mask);
      std::span<const float> data = merged.data();
      it->second.assign(data.begin(), data.end());
    }
    return {};
  }

  // Held by reference, like the parameters: both must outlive the pass.
  const CpuEngine& engine_;
  const TensorMap& params_;
  uint64_t step_;
  bool training_;
  EngineForward out_;
  size_t index_ = 0;
  // Null until run() reaches its first step; apply(), pool_window() and intervene() rely on it
  // being set.
  const EngineStep* node_ = nullptr;
};

}  // namespace

// Builds a fresh pass for each call, so no masks or activations carry over between calls.
Result<EngineForward> engine_forward(const CpuEngine& engine, const Tensor& input,
                                     const TensorMap& params, uint64_t step, TraceMode mode,
                                     bool training) {
  return ForwardPass(engine, params, step, training).run(input, mode);
}

}  // namespace veskai_core
