// The backward pass: gradients flow from the output step to the input in reverse step order,
// through the masks, scales, pooling winners and unfolded inputs the forward pass recorded;
// each Linear and Conv2d step adds the gradients of its weight and bias.
#include <cmath>

#include "engine_impl.h"
#include "overload.h"
#include "tensor_access.h"
#include "vesk-pal/text.h"
#include "veskai-core/loss.h"

namespace veskai_core {

using vesk_pal::cat;
using vesk_pal::fail;

namespace {

using detail::Window;

// Runs the backward rule of one step per call. step() sets index_, node_ and x_, and the apply
// overloads read them, so they hold only for the call in progress. grads is the one thing that
// builds up across calls. Engine, forward result and parameters are held by reference and must
// outlive the object.
class BackwardPass {
 public:
  BackwardPass(const CpuEngine& engine, const EngineForward& forward, const TensorMap& params)
      : engine_(engine), forward_(forward), params_(params) {}

  // The input gradient dx of step `i` for its output gradient g, or none (input steps).
  Result<std::optional<Tensor>> step(size_t i, Tensor g) {
    index_ = i;
    node_ = &engine_.steps[i];
    // Only a source with a smaller index counts as input. Otherwise x_ is null, and the overloads
    // that go through input() return an error instead of reading a wrong activation.
    if (node_->input && *node_->input < i)
      x_ = &forward_.activations[*node_->input];
    else
      x_ = nullptr;
    return std::visit([&](const auto& o) { return this->apply(o, std::move(g)); }, node_->kind);
  }

  // Keyed by node id plus ".weight" or ".bias"; engine_backward moves the map out after the last
  // step.
  TensorMap grads;

 private:
  using Dx = Result<std::optional<Tensor>>;

  Result<const Tensor*> input() const {
    if (!x_) return fail(cat("step '", node_->node_id, "' has no earlier input step"));
    return x_;
  }

  Dx apply(const op::Input&, Tensor) { return std::optional<Tensor>(); }
  Dx apply(const op::InputImage&, Tensor) { return std::optional<Tensor>(); }
  Dx apply(const op::Output&, Tensor g) { return std::optional<Tensor>(std::move(g)); }
  // Dropout and NeuronMask need no factor here: engine_backward has already applied the mask
  // recorded for the step, and applying it again would count it twice. Added noise does not depend
  // on the input, so its derivative is 1.
  Dx apply(const op::Dropout&, Tensor g) { return std::optional<Tensor>(std::move(g)); }
  Dx apply(const op::GaussianNoise&, Tensor g) { return std::optional<Tensor>(std::move(g)); }
  Dx apply(const op::NeuronMask&, Tensor g) { return std::optional<Tensor>(std::move(g)); }

  Dx apply(const op::Linear&, Tensor g) {
    const Tensor* x = VESK_TRY(input());
    const Tensor* w = VESK_TRY(detail::find_weight(params_, node_->node_id));
    const std::vector<WeightPatchEntry>& patches = node_->weight_patches;
    // With the weight stored as [out, in], the input gradient is g · W. Patches are put into the
    // weight first, so that the gradient belongs to the patched values.
    Tensor dx = patches.empty() ? VESK_TRY(matmul_2d(g, *w))
                                : VESK_TRY(matmul_2d(g, detail::patched_weight(*w, patches)));
    // gᵀ · x has the weight's own layout [out, in], which the flat index below relies on.
    Tensor dw = VESK_TRY(matmul_2d_tn(g, *x));
    // A patched weight is a constant of the pass: it receives no gradient.
    uint64_t in = dw.shape()[1];
    for (const WeightPatchEntry& patch : patches) {
      uint64_t at = patch.row * in + patch.col;
      // The column is checked by itself because a flat index alone would hide an overrun: with in
      // = 4, row 0 and column 5 give 5, which is row 1, column 1, and the wrong gradient would be
      // cleared.
      if (patch.col < in && at < dw.size()) dw.data()[at] = 0.0f;
    }
    Tensor db = VESK_TRY(sum_rows(g));
    VESK_TRY(accumulate_grad(grads, node_->node_id + ".weight", std::move(dw)));
    VESK_TRY(accumulate_grad(grads, node_->node_id + ".bias", std::move(db)));
    return std::optional<Tensor>(std::move(dx));
  }

  Dx apply(const op::Conv2d& o, Tensor g) {
    const std::string& id = node_->node_id;
    const Tensor* x = VESK_TRY(input());
    const Tensor* w = VESK_TRY(detail::find_weight(params_, id));
    auto saved = forward_.saved_im2col.find(index_);
    if (saved == forward_.saved_im2col.end())
      return fail(cat("missing saved im2col for conv2d '", id, "'"));
    const Tensor& u = saved->second;
    std::optional<Window> win = detail::window_of(x->shape(), o.kernel_size, o.stride, o.padding);
    const uint64_t oc = o.out_channels, k = o.kernel_size;
    // The loops below index raw spans without further checks, so the shapes of gradient, kernel
    // and unfolded input must all agree with the window here.
    if (!win || g.shape() != Shape{win->n, oc, win->out_h, win->out_w} ||
        w->shape() != Shape{oc, win->c, k, k} ||
        u.shape() != Shape{win->n * win->out_h * win->out_w, win->c * k * k})
      return fail(cat("conv2d '", id, "' gradient shape mismatch: ", shape_text(g.shape())));

    // G [n · pixels, oc]: the output gradient with pixels as rows, like the unfolded input.
    const uint64_t pixels = win->out_h * win->out_w;
    Tensor gm = VESK_TRY(tensor_zeros({win->n * pixels, oc}));
    {
      std::span<const float> src = g.data();
      std::span<float> dst = gm.data();
      // Moves the channel from before the pixels to after them. With oc = 4 and 9 pixels, image 1,
      // channel 2, pixel 3 is read from (1·4 + 2)·9 + 3 = 57 and written to (1·9 + 3)·4 + 2 = 50.
      for (uint64_t n = 0; n < win->n; ++n)
        for (uint64_t c = 0; c < oc; ++c)
          for (uint64_t px = 0; px < pixels; ++px)
            dst[(n * pixels + px) * oc + c] = src[(n * oc + c) * pixels + px];
    }
    // The bias is added at every output pixel, so its gradient sums over all images and pixels.
    Tensor db = VESK_TRY(sum_rows(gm));
    Tensor dw = VESK_TRY(matmul_2d_tn(gm, u));
    Tensor kernel = detail::reshaped(*w, {oc, win->c * k * k});
    // One row per output pixel: the gradient of the unfolded input patch which that pixel was
    // computed from.
    Tensor du = VESK_TRY(matmul_2d(gm, kernel));

    Tensor dx = VESK_TRY(tensor_zeros(x->shape()));
    {
      std::span<float> out = dx.data();
      const float* row = du.data().data();
      const uint64_t cols = win->c * k * k;
      // Folds the patch gradients back into the image. The loops must run in the order image,
      // output row, output column, because row simply advances by one patch each time and has to
      // stay in step with the rows of gm.
      for (uint64_t n = 0; n < win->n; ++n)
        for (uint64_t oh = 0; oh < win->out_h; ++oh)
          for (uint64_t ow = 0; ow < win->out_w; ++ow, row += cols)
            for (uint64_t c = 0; c < win->c; ++c) {
              float* plane = out.data() + (n * win->c + c) * win->h * win->w;
              for (uint64_t kh = 0; kh < k; ++kh) {
                uint64_t r = oh * win->s + kh;
                // r counts from the top of the padded image. Testing r < p first keeps the
                // unsigned subtraction from wrapping. With h = 28, p = 1 and stride 1, r = 0 is
                // top padding, and r = 29 gives 28, which is bottom padding; both are dropped.
                if (r < win->p || r - win->p >= win->h) continue;
                float* dst = plane + (r - win->p) * win->w;
                // A patch is laid out by channel, kernel row, kernel column, as the reshaped
                // kernel is: with k = 3, channel 1, row 2 starts at (3 + 2)·3 = 15.
                const float* src = row + (c * k + kh) * k;
                for (uint64_t kw = 0; kw < k; ++kw) {
                  uint64_t col = ow * win->s + kw;
                  // Adds rather than assigns, since overlapping windows read the same input pixel
                  // and each contributes to its gradient.
                  if (col >= win->p && col - win->p < win->w) dst[col - win->p] += src[kw];
                }
              }
            }
    }
    VESK_TRY(accumulate_grad(grads, id + ".weight",
                             detail::reshaped(std::move(dw), {oc, win->c, k, k})));
    VESK_TRY(accumulate_grad(grads, id + ".bias", std::move(db)));
    return std::optional<Tensor>(std::move(dx));
  }

  Dx apply(const op::MaxPool2d&, Tensor g) {
    const Tensor* x = VESK_TRY(input());
    auto saved = forward_.saved_argmax.find(index_);
    if (saved == forward_.saved_argmax.end())
      return fail(cat("missing saved argmax for max_pool2d '", node_->node_id, "'"));
    Tensor dx = VESK_TRY(tensor_zeros(x->shape()));
    std::span<float> out = dx.data();
    std::span<const float> in = g.data();
    const std::vector<uint64_t>& winners = saved->second;
    for (size_t i = 0; i < std::min(winners.size(), in.size()); ++i) {
      if (winners[i] >= out.size())
        return fail(cat("saved argmax out of bounds for max_pool2d '", node_->node_id, "'"));
      // A winner is a flat index into the input. Overlapping windows can share one, so gradients
      // 0.2 and 0.3 for the same winner must add up to 0.5; inputs that won nowhere stay zero.
      out[winners[i]] += in[i];
    }
    return std::optional<Tensor>(std::move(dx));
  }

  Dx apply(const op::AvgPool2d& o, Tensor g) {
    const Tensor* x = VESK_TRY(input());
    std::optional<Window> win = detail::window_of(x->shape(), o.kernel_size, o.stride, 0);
    if (!win || g.size() != win->n * win->c * win->out_h * win->out_w)
      return fail(cat("avg_pool2d '", node_->node_id,
                      "' gradient shape mismatch: ", shape_text(g.shape())));
    Tensor dx = VESK_TRY(tensor_zeros(x->shape()));
    // Each of the k·k inputs has an equal share in the average: with k = 2, an output gradient of
    // 0.8 gives 0.2 to each of four inputs.
    const float inv = 1.0f / static_cast<float>(win->k * win->k);
    std::span<float> out = dx.data();
    std::span<const float> in = g.data();
    detail::for_each_pool_window(*win, [&](size_t at, uint64_t, uint64_t first) {
      float v = in[at] * inv;
      for (uint64_t r = 0; r < win->k; ++r)
        for (uint64_t c = 0; c < win->k; ++c) out[first + r * win->w + c] += v;
    });
    return std::optional<Tensor>(std::move(dx));
  }

  Dx apply(const op::Flatten&, Tensor g) {
    const Tensor* x = VESK_TRY(input());
    std::span<const float> data = g.data();
    // Flattening changes only the shape, so the values return in the same order under the input's
    // shape.
    return std::optional<Tensor>(
        VESK_TRY(tensor_new(x->shape(), std::vector<float>(data.begin(), data.end()))));
  }

  Dx apply(const op::Relu&, Tensor g) {
    const Tensor* x = VESK_TRY(input());
    Tensor dx = VESK_TRY(tensor_zeros(x->shape()));
    std::span<const float> in = x->data(), grad = g.data();
    std::span<float> out = dx.data();
    for (size_t i = 0; i < std::min(in.size(), grad.size()); ++i)
      out[i] = in[i] > 0.0f ? grad[i] : 0.0f;
    return std::optional<Tensor>(std::move(dx));
  }

  Dx apply(const op::Sigmoid&, Tensor g) {
    const Tensor* x = VESK_TRY(input());
    // The stored output includes the effects of interventions; with any, s is recomputed.
    bool recompute = !node_->interventions.empty();
    std::span<const float> s_from = recompute ? x->data() : forward_.activations[index_].data();
    Tensor dx = VESK_TRY(tensor_zeros(x->shape()));
    std::span<const float> grad = g.data();
    std::span<float> out = dx.data();
    size_t n = std::min(std::min(s_from.size(), grad.size()), out.size());
    for (size_t i = 0; i < n; ++i) {
      float s = recompute ? 1.0f / (std::exp(-s_from[i]) + 1.0f) : s_from[i];
      // The derivative of the sigmoid is s·(1 − s): for input 0, s = 0.5 and a gradient of 2
      // becomes 0.5.
      out[i] = (grad[i] * s) * (1.0f - s);
    }
    return std::optional<Tensor>(std::move(dx));
  }

  Dx apply(const op::ActivationScale& o, Tensor g) {
    // Scaling is linear, so its backward rule is the same scaling applied to the gradient, and the
    // input is not needed.
    return std::optional<Tensor>(scale_activation(g, o.factor, o.neuron_index));
  }

  const CpuEngine& engine_;
  const EngineForward& forward_;
  const TensorMap& params_;
  size_t index_ = 0;
  const EngineStep* node_ = nullptr;
  const Tensor* x_ = nullptr;
};

}  // namespace

// Keeps one optional gradient per step, seeded at the output step and walked backwards. Takes the
// forward result by value because the trace is moved out of it into the result.
Result<EngineBackward> engine_backward(const CpuEngine& engine, EngineForward forward,
                                       const Tensor& output_grad, float loss,
                                       const TensorMap& params) {
  const size_t n = engine.steps.size();
  if (forward.activations.size() != n || engine.output_index >= n)
    return fail("forward result does not belong to this engine");
  std::vector<std::optional<Tensor>> slots(n);
  slots[engine.output_index] = output_grad;
  const bool keep_stats = forward.trace && !forward.trace->node_traces.empty();
  std::map<std::string, TensorStats> kept;
  BackwardPass pass(engine, forward, params);

  // Counts down to 0 inclusive without unsigned wrap. With sources placed before their consumers,
  // a step's slot already holds the sum from all its consumers when it is reached; an empty slot
  // means the step does not affect the output.
  for (size_t i = n; i-- > 0;) {
    if (!slots[i]) continue;
    const EngineStep& step = engine.steps[i];
    Tensor g = std::move(*slots[i]);
    // A moved-from optional still counts as set. Without the reset, slot 0 would pass the test for
    // the input gradient below even when step 0 is no input step.
    slots[i].reset();
    // Taken before the mask and scales, so the statistics describe the gradient of the step's
    // output as later steps saw it.
    if (keep_stats) kept.try_emplace(step.node_id, tensor_stats(g, kGradientSample));
    if (auto mask = forward.saved_masks.find(i); mask != forward.saved_masks.end())
      g = apply_channel_mask(g, mask->second);
    // Interventions are undone last to first, before the step's own rule, since they acted on its
    // output.
    for (size_t h = step.interventions.size(); h-- > 0;)
      if (const auto* scale = std::get_if<hook::ActivationScale>(&step.interventions[h].kind))
        g = scale_activation(g, scale->factor, scale->neuron_index);

    bool is_input = std::holds_alternative<op::Input>(step.kind) ||
                    std::holds_alternative<op::InputImage>(step.kind);
    if (is_input) {
      slots[i] = std::move(g);  // stays: it is the input gradient
      continue;
    }
    std::optional<Tensor> dx = VESK_TRY(pass.step(i, std::move(g)));
    if (!dx || !step.input) continue;
    std::optional<Tensor>& into = slots[*step.input];
    // The first consumer's gradient is moved in and later ones are added, so a source feeding two
    // steps receives the sum of both.
    if (!into) {
      into = std::move(*dx);
    } else {
      VESK_TRY(add_inplace(*into, *dx));
    }
  }

  EngineBackward out;
  out.input_grad = slots[0] ? std::move(*slots[0]) : Tensor();
  out.grads = std::move(pass.grads);
  out.loss = loss;
  if (forward.trace) {
    out.trace = std::move(forward.trace);
    for (NodeTrace& node : out.trace->node_traces) {
      auto it = kept.find(node.node_id);
      // Nodes that no gradient reached keep their trace entry as it was.
      if (it == kept.end()) continue;
      node.gradient = std::move(it->second);
      kept.erase(it);
    }
    out.trace->loss = loss;
  }
  return out;
}

Result<EngineBackward> loss_and_backward(const CpuEngine& engine, EngineForward forward,
                                         std::span<const uint64_t> targets,
                                         const TensorMap& params) {
  // Must come before the call below, which moves the forward result away.
  BatchLoss loss = VESK_TRY(batch_loss(forward.output, targets));
  return engine_backward(engine, std::move(forward), loss.grad, loss.loss, params);
}

}  // namespace veskai_core
