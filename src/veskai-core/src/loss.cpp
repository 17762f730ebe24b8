// Mean softmax cross-entropy, batch accuracy and the Adam update, each with its operations in
// a fixed order and precision so that a run repeats bit for bit.
#include "veskai-core/loss.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "tensor_access.h"
#include "vesk-pal/text.h"
#include "veskai-core/adam.h"

namespace veskai_core {

using vesk_pal::cat;
using vesk_pal::fail;

// Loss and gradient come from one pass over each row. The gradient of a logit is (softmax −
// one-hot) / rows: for a single row [0, 0] with target 0 it is [-0.5, 0.5], and the loss is ln 2.
Result<BatchLoss> batch_loss(const Tensor& logits, std::span<const uint64_t> targets) {
  Dims2d d = VESK_TRY(dims_2d(logits));
  if (targets.size() != d.rows)
    return fail(cat("targets len ", targets.size(), " != batch size ", d.rows));
  if (d.rows == 0 || d.cols == 0) return fail("empty batch or zero classes");
  const float inv_b = 1.0f / static_cast<float>(d.rows);
  std::vector<float> grad(logits.size());
  std::vector<float> e(d.cols);
  std::span<const float> x = logits.data();
  double total = 0;
  for (uint64_t r = 0; r < d.rows; ++r) {
    const uint64_t t = targets[r];
    if (t >= d.cols)
      return fail(cat("target class ", t, " out of bounds for ", d.cols, " classes"));
    const float* row = x.data() + r * d.cols;
    // Subtracting the row's maximum keeps every exponent at or below 0, so large finite logits
    // such as [1000, 1001] do not overflow exp.
    float m = -std::numeric_limits<float>::infinity();
    for (uint64_t i = 0; i < d.cols; ++i)
      if (row[i] > m) m = row[i];  // NaN is passed over
    double sum = 0;
    for (uint64_t i = 0; i < d.cols; ++i) {
      e[i] = std::exp(row[i] - m);
      sum += e[i];
    }
    const float q = static_cast<float>(1.0 / sum);
    float* g = grad.data() + r * d.cols;
    for (uint64_t i = 0; i < d.cols; ++i) g[i] = (e[i] * q - (i == t ? 1.0f : 0.0f)) * inv_b;
    // This is −log of the target's softmax, taken without forming the probability, which could
    // underflow to 0 and make the logarithm infinite.
    total += std::log(sum) + static_cast<double>(m - row[t]);
  }
  return BatchLoss{static_cast<float>(total / static_cast<double>(d.rows)),
                   TensorAccess::make(logits.shape(), std::move(grad))};
}

namespace {

// A key whose integer order is the IEEE 754 total order of the float:
// -NaN < -inf < … < -0 < +0 < … < +inf < +NaN.
int32_t total_order_key(float v) {
  int32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  // For a negative float the mask is 0x7fffffff, which flips all bits but the sign, so larger
  // magnitudes sort lower; for the others it is 0. Thus -0 maps to -1 and +0 to 0.
  return bits ^ static_cast<int32_t>(static_cast<uint32_t>(bits >> 31) >> 1);
}

}  // namespace

Result<float> batch_accuracy(const Tensor& logits, std::span<const uint64_t> targets) {
  Dims2d d = VESK_TRY(dims_2d(logits));
  if (d.rows == 0 || d.rows != targets.size()) return fail("invalid batch/targets for accuracy");
  std::span<const float> x = logits.data();
  uint64_t correct = 0;
  for (uint64_t r = 0; r < d.rows; ++r) {
    uint64_t best = 0;
    // On equal keys the later class wins: [2, 5, 5] predicts class 2. A positive NaN outranks
    // every number.
    for (uint64_t i = 1; i < d.cols; ++i)
      if (total_order_key(x[r * d.cols + i]) >= total_order_key(x[r * d.cols + best])) best = i;
    if (best == targets[r]) ++correct;
  }
  return static_cast<float>(correct) / static_cast<float>(d.rows);
}

// Only parameters named in grads change. A failure returns at once, with step_count already raised
// and the names visited before it already updated.
Status adam_step(AdamState& state, TensorMap& params, const TensorMap& grads) {
  // Counted before the corrections, so the first step of a fresh state has t = 1; t = 0 would make
  // bc1 and bc2 zero, and both are divisors.
  state.step_count += 1;
  // The exponent goes through a 32-bit integer, as the bias corrections always have.
  const float t = static_cast<float>(static_cast<int32_t>(static_cast<uint32_t>(state.step_count)));
  const float bc1 = 1.0f - std::pow(state.beta1, t);
  const float bc2 = 1.0f - std::pow(state.beta2, t);
  const float b1 = state.beta1, b2 = state.beta2, lr = state.learning_rate, eps = state.epsilon;
  for (const auto& [name, g] : grads) {
    auto it = params.find(name);
    if (it == params.end()) return fail(cat("optimizer missing parameter '", name, "'"));
    Tensor& param = it->second;
    if (param.shape() != g.shape())
      return fail(cat("optimizer grad shape mismatch on '", name, "'"));
    std::vector<float>& m = state.first_moments[name];
    std::vector<float>& v = state.second_moments[name];
    // Both moments restart together even if only one has the wrong size. operator[] has just
    // created an empty vector for a name not seen before.
    if (m.size() != param.size() || v.size() != param.size()) {  // new, or re-created
      m.assign(param.size(), 0.0f);
      v.assign(param.size(), 0.0f);
    }
    std::span<float> p = param.data();
    std::span<const float> gd = g.data();
    for (size_t i = 0; i < p.size(); ++i) {
      m[i] = (1.0f - b1) * gd[i] + b1 * m[i];
      v[i] = (1.0f - b2) * gd[i] * gd[i] + b2 * v[i];
      // Dividing by bc1 and bc2 undoes the pull of the zero start: with beta1 = 0.9 the first m is
      // 0.1·g and bc1 is 0.1, giving back about g. eps keeps the divisor above zero where v is 0.
      p[i] = p[i] - ((m[i] / bc1) * lr) / (std::sqrt(v[i] / bc2) + eps);
    }
  }
  return {};
}

}  // namespace veskai_core
