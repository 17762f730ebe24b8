// The transformer's forward and backward passes. Products go through the tensor kernels; the
// attention, norms and GELU are plain loops in f32 in a fixed order, so a pass repeats bit for
// bit.
#include "veskai-core/transformer.h"

#include <cmath>
#include <limits>

#include "tensor_access.h"
#include "vesk-pal/text.h"
#include "veskai-core/init.h"

namespace veskai_core {

using vesk_pal::cat;
using vesk_pal::fail;

namespace {

// Used both by gelu and by its derivative in transformer_backward; the two must stay in step or
// the gradients no longer match the forward pass.
constexpr float kGeluC = 0.7978846f;
constexpr float kGeluA = 0.044715f;
// Three times kGeluA, from differentiating the cubic term, so the two change together.
constexpr float kGeluA3 = 0.13414499f;
// Keeps the norm finite on a row without spread: with var = 0, inv is 1 / sqrt(1e-5), about 316.
constexpr float kNormEps = 1e-5f;
// The products are at most 96 rows by a few hundred columns: handing them to worker threads
// costs more than it saves, so they run on the calling thread.
constexpr unsigned kOneThread = 1;

// Builds keys such as "b0.wq". Initialisation, both forward passes and the backward pass find a
// layer's parameters through it.
std::string layer_name(uint64_t i, const char* suffix) { return cat("b", i, suffix); }

// Does no size check, so the buffer must hold exactly as many values as the shape says.
Tensor make(Shape shape, std::vector<float> data) {
  return TensorAccess::make(std::move(shape), std::move(data));
}

// Draws one value per element in storage order, so the shape decides how far the generator
// advances.
Result<Tensor> normal_scaled(Shape shape, float scale, SplitMix64& rng) {
  Tensor t = VESK_TRY(tensor_zeros(std::move(shape)));
  for (float& v : t.data()) v = normal(rng) * scale;
  return t;
}

Result<Tensor> filled(Shape shape, float value) {
  Tensor t = VESK_TRY(tensor_zeros(std::move(shape)));
  for (float& v : t.data()) v = value;
  return t;
}

// The parameter, checked against the shape the configuration gives it, so that a loaded map
// of another size is refused instead of read out of range.
Result<const Tensor*> param(const TensorMap& params, const std::string& name, const Shape& shape) {
  const Tensor* t = VESK_TRY(get_param(params, name));
  if (t->shape() != shape)
    return fail(cat("transformer parameter '", name, "' has shape ", shape_text(t->shape()),
                    ", expected ", shape_text(shape)));
  return t;
}

// Normalises each row of width d. With a bias the row mean is removed first (layer norm); without
// one the mean stays 0 and var is the mean square (RMS norm). The row [3, 4] gives about [-1, 1]
// in the first case, and [0.85, 1.13] in the second with a gain of 1. The mean and inv of each row
// are kept because layer_norm_backward needs them.
Result<NormOutput> norm(const Tensor& x, const Tensor& gain, const Tensor* bias, uint64_t d) {
  const uint64_t rows = x.size() / d;
  NormOutput r{make(x.shape(), std::vector<float>(x.size())), std::vector<float>(rows, 0.0f),
               std::vector<float>(rows, 0.0f)};
  std::span<const float> in = x.data();
  std::span<float> out = r.out.data();
  const float fd = static_cast<float>(d);
  for (uint64_t i = 0; i < rows; ++i) {
    const float* row = in.data() + i * d;
    float mean = 0;
    if (bias) {
      float s = 0;
      for (uint64_t k = 0; k < d; ++k) s += row[k];
      mean = s / fd;
    }
    float var = 0;
    for (uint64_t k = 0; k < d; ++k) {
      float c = row[k] - mean;
      var += c * c;
    }
    var /= fd;
    const float inv = 1.0f / std::sqrt(var + kNormEps);
    for (uint64_t k = 0; k < d; ++k) {
      float v = (row[k] - mean) * inv * gain.data()[k];
      if (bias) v += bias->data()[k];
      out[i * d + k] = v;
    }
    r.mean[i] = mean;
    r.inv[i] = inv;
  }
  return r;
}

// The tanh form of GELU.
float gelu(float u) { return 0.5f * u * (1.0f + std::tanh(kGeluC * (u + kGeluA * u * u * u))); }

float frobenius(const Tensor& t) {
  float s = 0;
  for (float v : t.data()) s += v * v;
  return std::sqrt(s);
}

// One query of one head (columns [off, off + hd) of rows of width D): the causal softmax of
// its scores against keys 0..=t, kept in `p` when given, and the weighted values added to
// `ctx_row`.
void attend(const float* q_row, const float* K, const float* V, uint64_t D, uint64_t off, uint64_t hd,
            uint64_t t, float scale, std::vector<float>& e, float* p, float* ctx_row) {
  // The largest score is found first and subtracted before exp, so the largest term is exp(0) = 1
  // and cannot overflow. Scores 100 and 99 become 1 and 0.368, giving weights 0.731 and 0.269,
  // where exp(100) would not fit a float.
  float m = -std::numeric_limits<float>::infinity();
  for (uint64_t s = 0; s <= t; ++s) {
    float dot = 0;
    // q_row is already the query's own row, while K and V point to the start of their matrices and
    // are stepped by s.
    for (uint64_t j = 0; j < hd; ++j) dot += q_row[off + j] * K[s * D + off + j];
    e[s] = scale * dot;
    if (e[s] > m) m = e[s];
  }
  float sum = 0;
  for (uint64_t s = 0; s <= t; ++s) {
    e[s] = std::exp(e[s] - m);
    sum += e[s];
  }
  // The floor keeps the division finite should the sum come out near zero.
  const float inv = 1.0f / std::max(sum, 1e-12f);
  for (uint64_t s = 0; s <= t; ++s) {
    const float w = e[s] * inv;
    // Entries after t are not written, so the caller's buffer must start as zeros for them to read
    // as masked.
    if (p) p[s] = w;
    // Adds instead of assigning, so the context row must start at zero. Each head touches only its
    // own hd columns.
    for (uint64_t j = 0; j < hd; ++j) ctx_row[off + j] += w * V[s * D + off + j];
  }
}

// Adds a · w to `acc`, which must already have the product's shape; the backward pass uses it to
// sum gradients that meet at one tensor.
Status add_product(Tensor& acc, const Tensor& a, const Tensor& w) {
  Tensor p = VESK_TRY(matmul_2d(a, w, kOneThread));
  return add_inplace(acc, p);
}

}  // namespace

Result<TransformerConfig> validate_config(const TransformerConfig& c) {
  if (c.vocab_size < 2) return fail("vocab_size must be >= 2");
  if (c.max_seq_len < 2) return fail("max_seq_len must be >= 2");
  // The zero test on n_heads stands before the remainder, which would otherwise divide by zero.
  if (c.d_model == 0 || c.n_heads == 0 || c.d_model % c.n_heads != 0)
    return fail(cat("d_model (", c.d_model, ") must be > 0 and divisible by n_heads (", c.n_heads,
                    ")"));
  if (c.n_layers == 0 || c.d_ff == 0) return fail("n_layers and d_ff must be > 0");
  return c;
}

// The pointer refers into the map and holds only as long as that entry stays there.
Result<const Tensor*> get_param(const TensorMap& params, const std::string& name) {
  auto it = params.find(name);
  if (it == params.end()) return fail(cat("missing transformer parameter '", name, "'"));
  return &it->second;
}

// The order of the random draws is part of the result: moving a line changes the weights a given
// seed produces. `filled` draws nothing, so leaving out the norm biases does not shift the random
// values.
Result<TensorMap> init_transformer_params(const TransformerConfig& c, SplitMix64& rng) {
  const uint64_t v = c.vocab_size, s = c.max_seq_len, d = c.d_model, f = c.d_ff;
  const float emb = 0.08f;
  // Scales with the width: d = 64 gives 0.125.
  const float proj = std::sqrt(1.0f / static_cast<float>(d));
  TensorMap m;
  m["tok_emb"] = VESK_TRY(normal_scaled({v, d}, emb, rng));
  m["pos_emb"] = VESK_TRY(normal_scaled({s, d}, emb, rng));
  for (uint64_t i = 0; i < c.n_layers; ++i) {
    m[layer_name(i, ".ln1.g")] = VESK_TRY(filled({d}, 1.0f));
    // An RMS norm model has no bias entries at all, and the forward passes skip looking for them.
    if (!c.rms_norm) m[layer_name(i, ".ln1.b")] = VESK_TRY(filled({d}, 0.0f));
    for (const char* w : {".wq", ".wk", ".wv", ".wo"})
      m[layer_name(i, w)] = VESK_TRY(normal_scaled({d, d}, proj, rng));
    m[layer_name(i, ".ln2.g")] = VESK_TRY(filled({d}, 1.0f));
    if (!c.rms_norm) m[layer_name(i, ".ln2.b")] = VESK_TRY(filled({d}, 0.0f));
    // Weights are stored as [outputs, inputs], since the forward pass multiplies by their
    // transpose. The argument after the shape is the input width, d here and f for w2.
    m[layer_name(i, ".w1")] = VESK_TRY(he_normal_tensor({f, d}, d, rng));
    m[layer_name(i, ".b1")] = VESK_TRY(filled({f}, 0.0f));
    m[layer_name(i, ".w2")] = VESK_TRY(he_normal_tensor({d, f}, f, rng));
    m[layer_name(i, ".b2")] = VESK_TRY(filled({d}, 0.0f));
  }
  m["ln_f.g"] = VESK_TRY(filled({d}, 1.0f));
  if (!c.rms_norm) m["ln_f.b"] = VESK_TRY(filled({d}, 0.0f));
  m["lm_head.w"] = VESK_TRY(normal_scaled({v, d}, proj, rng));
  m["lm_head.b"] = VESK_TRY(filled({v}, 0.0f));
  return m;
}

// Computes logits for every position and keeps in `fw` each intermediate value that
// transformer_backward reads. Each layer adds its attention and then its feed-forward output to
// the running x, normalising before both.
Result<TransformerForward> transformer_forward(const TensorMap& params, const TransformerConfig& c,
                                               std::span<const uint64_t> ids, bool traces) {
  const uint64_t T = ids.size(), D = c.d_model, H = c.n_heads, F = c.d_ff;
  if (T == 0 || T > c.max_seq_len)
    return fail(cat("sequence length ", T, " out of bounds (1..=", c.max_seq_len, ")"));
  // One of these conditions makes validate_config fail, so the call serves to return its message
  // before D / H is computed.
  if (H == 0 || D % H != 0) VESK_TRY(validate_config(c));
  const Tensor* tok = VESK_TRY(param(params, "tok_emb", {c.vocab_size, D}));
  const Tensor* pos = VESK_TRY(param(params, "pos_emb", {c.max_seq_len, D}));
  TransformerForward fw;
  fw.ids.assign(ids.begin(), ids.end());
  std::vector<float> xs(T * D);
  for (uint64_t t = 0; t < T; ++t) {
    // Must come before the embedding row is read, as the id is used directly as a row number.
    if (ids[t] >= c.vocab_size)
      return fail(cat("token id ", ids[t], " >= vocab_size ", c.vocab_size));
    for (uint64_t k = 0; k < D; ++k)
      xs[t * D + k] = tok->data()[ids[t] * D + k] + pos->data()[t * D + k];
  }
  Tensor x = make({T, D}, std::move(xs));
  const uint64_t hd = D / H;
  // With D = 64 and H = 4 a head has 16 columns and the scale is 0.25, which keeps the scores from
  // growing with the head width.
  const float scale = 1.0f / std::sqrt(static_cast<float>(hd));
  // Score scratch shared by all calls to attend; T entries are enough for the longest row.
  std::vector<float> e(T);
  for (uint64_t i = 0; i < c.n_layers; ++i) {
    LayerCache lc;
    // Copied because x is replaced at the end of the layer, while the backward pass needs the
    // layer's input.
    lc.x_in = x;
    const Tensor* g1 = VESK_TRY(param(params, layer_name(i, ".ln1.g"), {D}));
    const Tensor* b1n = c.rms_norm ? nullptr : VESK_TRY(param(params, layer_name(i, ".ln1.b"), {D}));
    lc.norm1 = VESK_TRY(norm(x, *g1, b1n, D));
    const Tensor* wq = VESK_TRY(get_param(params, layer_name(i, ".wq")));
    const Tensor* wk = VESK_TRY(get_param(params, layer_name(i, ".wk")));
    const Tensor* wv = VESK_TRY(get_param(params, layer_name(i, ".wv")));
    const Tensor* wo = VESK_TRY(get_param(params, layer_name(i, ".wo")));
    lc.q = VESK_TRY(matmul_2d_nt(lc.norm1.out, *wq, kOneThread));
    lc.k = VESK_TRY(matmul_2d_nt(lc.norm1.out, *wk, kOneThread));
    lc.v = VESK_TRY(matmul_2d_nt(lc.norm1.out, *wv, kOneThread));
    // The projection weights were fetched without a shape check, so their products are checked
    // here, before attend walks them through raw pointers.
    if (lc.q.shape() != Shape{T, D} || lc.k.shape() != Shape{T, D} || lc.v.shape() != Shape{T, D})
      return fail(cat("attention projections of layer ", i, " must map ", D, " to ", D));
    // Row (h * T + t) * T holds the weights of query t in head h. With T = 4, h = 1 and t = 2 the
    // row starts at 24, and entry 27, a later position, stays 0.
    lc.probabilities.assign(H * T * T, 0.0f);
    std::vector<float> ctx(T * D, 0.0f);
    const float* Q = lc.q.data().data();
    const float* K = lc.k.data().data();
    const float* V = lc.v.data().data();
    for (uint64_t h = 0; h < H; ++h)
      for (uint64_t t = 0; t < T; ++t)
        attend(Q + t * D, K, V, D, h * hd, hd, t, scale, e, lc.probabilities.data() + (h * T + t) * T,
               ctx.data() + t * D);
    lc.context = make({T, D}, std::move(ctx));
    Tensor a = VESK_TRY(matmul_2d_nt(lc.context, *wo, kOneThread));
    // The trace takes a copy of the probabilities, as the cache keeps its own for the backward
    // pass.
    if (traces)
      fw.traces.push_back({lc.probabilities, i, H, T, frobenius(lc.q), frobenius(lc.k),
                           frobenius(lc.v)});
    // The residual path: the attention output is added to the layer's input before normalisation,
    // not to the normalised one.
    lc.x_mid = lc.x_in;
    VESK_TRY(add_inplace(lc.x_mid, a));
    const Tensor* g2 = VESK_TRY(param(params, layer_name(i, ".ln2.g"), {D}));
    const Tensor* b2n = c.rms_norm ? nullptr : VESK_TRY(param(params, layer_name(i, ".ln2.b"), {D}));
    lc.norm2 = VESK_TRY(norm(lc.x_mid, *g2, b2n, D));
    const Tensor* w1 = VESK_TRY(get_param(params, layer_name(i, ".w1")));
    const Tensor* b1 = VESK_TRY(get_param(params, layer_name(i, ".b1")));
    const Tensor* w2 = VESK_TRY(get_param(params, layer_name(i, ".w2")));
    const Tensor* b2 = VESK_TRY(get_param(params, layer_name(i, ".b2")));
    lc.pre = VESK_TRY(matmul_2d_nt(lc.norm2.out, *w1, kOneThread));
    VESK_TRY(add_bias(lc.pre, *b1));
    // Catches a w1 with another number of outputs, which the product and the bias would accept if
    // they agreed with each other.
    if (lc.pre.shape() != Shape{T, F})
      return fail(cat("feed-forward of layer ", i, " must be ", F, " wide"));
    // Both versions are kept: `pre` gives the GELU slope and `act` the gradient of w2.
    lc.act = lc.pre;
    for (float& u : lc.act.data()) u = gelu(u);
    Tensor f = VESK_TRY(matmul_2d_nt(lc.act, *w2, kOneThread));
    VESK_TRY(add_bias(f, *b2));
    x = lc.x_mid;
    VESK_TRY(add_inplace(x, f));
    fw.layers.push_back(std::move(lc));
  }
  const Tensor* gf = VESK_TRY(param(params, "ln_f.g", {D}));
  const Tensor* bf = c.rms_norm ? nullptr : VESK_TRY(param(params, "ln_f.b", {D}));
  // Has to run before x is moved into x_final on the next line.
  fw.final_norm = VESK_TRY(norm(x, *gf, bf, D));
  fw.x_final = std::move(x);
  const Tensor* head_w = VESK_TRY(param(params, "lm_head.w", {c.vocab_size, D}));
  const Tensor* head_b = VESK_TRY(param(params, "lm_head.b", {c.vocab_size}));
  fw.logits = VESK_TRY(matmul_2d_nt(fw.final_norm.out, *head_w, kOneThread));
  VESK_TRY(add_bias(fw.logits, *head_b));
  return fw;
}

// Looks up every parameter once and checks its shape, so that transformer_next needs no name
// lookups or shape checks of its own for each call. The result holds pointers into `params`, which
// must stay alive and unchanged in layout while it is used.
Result<TransformerWeights> transformer_weights(const TensorMap& params, const TransformerConfig& c) {
  VESK_TRY(validate_config(c));
  const uint64_t D = c.d_model, F = c.d_ff;
  // For RMS norm it returns a null pointer, which norm takes as the sign to skip centring and
  // bias. The cast gives the null the pointer type that Result needs.
  auto bias = [&](const std::string& name, const Shape& shape) -> Result<const Tensor*> {
    if (c.rms_norm) return static_cast<const Tensor*>(nullptr);
    return param(params, name, shape);
  };
  TransformerWeights w;
  w.tok_emb = VESK_TRY(param(params, "tok_emb", {c.vocab_size, D}));
  w.pos_emb = VESK_TRY(param(params, "pos_emb", {c.max_seq_len, D}));
  for (uint64_t i = 0; i < c.n_layers; ++i) {
    TransformerWeights::Layer l;
    l.ln1_g = VESK_TRY(param(params, layer_name(i, ".ln1.g"), {D}));
    l.ln1_b = VESK_TRY(bias(layer_name(i, ".ln1.b"), {D}));
    l.wq = VESK_TRY(param(params, layer_name(i, ".wq"), {D, D}));
    l.wk = VESK_TRY(param(params, layer_name(i, ".wk"), {D, D}));
    l.wv = VESK_TRY(param(params, layer_name(i, ".wv"), {D, D}));
    l.wo = VESK_TRY(param(params, layer_name(i, ".wo"), {D, D}));
    l.ln2_g = VESK_TRY(param(params, layer_name(i, ".ln2.g"), {D}));
    l.ln2_b = VESK_TRY(bias(layer_name(i, ".ln2.b"), {D}));
    l.w1 = VESK_TRY(param(params, layer_name(i, ".w1"), {F, D}));
    l.b1 = VESK_TRY(param(params, layer_name(i, ".b1"), {F}));
    l.w2 = VESK_TRY(param(params, layer_name(i, ".w2"), {D, F}));
    l.b2 = VESK_TRY(param(params, layer_name(i, ".b2"), {D}));
    w.layers.push_back(l);
  }
  w.ln_f_g = VESK_TRY(param(params, "ln_f.g", {D}));
  w.ln_f_b = VESK_TRY(bias("ln_f.b", {D}));
  w.head_w = VESK_TRY(param(params, "lm_head.w", {c.vocab_size, D}));
  w.head_b = VESK_TRY(param(params, "lm_head.b", {c.vocab_size}));
  return w;
}

// Every step below forms each value exactly as transformer_forward does (the products' rows
// are independent of one another), so dropping rows changes no bit of the rows kept.
Result<TransformerNext> transformer_next(const TransformerWeights& w, const TransformerConfig& c,
                                         std::span<const uint64_t> ids, bool traces) {
  // Returns logits for the last position only and keeps no caches, so it suits prediction but
  // cannot feed transformer_backward.
  const uint64_t T = ids.size(), D = c.d_model, H = c.n_heads;
  if (T == 0 || T > c.max_seq_len)
    return fail(cat("sequence length ", T, " out of bounds (1..=", c.max_seq_len, ")"));
  if (H == 0 || D % H != 0) VESK_TRY(validate_config(c));
  // A null tok_emb marks weights that were never filled by transformer_weights.
  if (w.layers.size() != c.n_layers || !w.tok_emb) return fail("transformer weights of another configuration");
  std::vector<float> xs(T * D);
  for (uint64_t t = 0; t < T; ++t) {
    if (ids[t] >= c.vocab_size)
      return fail(cat("token id ", ids[t], " >= vocab_size ", c.vocab_size));
    for (uint64_t k = 0; k < D; ++k)
      xs[t * D + k] = w.tok_emb->data()[ids[t] * D + k] + w.pos_emb->data()[t * D + k];
  }
  Tensor x = make({T, D}, std::move(xs));
  const uint64_t hd = D / H;
  const float scale = 1.0f / std::sqrt(static_cast<float>(hd));
  std::vector<float> e(T);
  TransformerNext out;
  for (uint64_t i = 0; i < c.n_layers; ++i) {
    const TransformerWeights::Layer& l = w.layers[i];
    // Rows [first, T) go on through this layer: all of them but in the last layer.
    const uint64_t first = !traces && i + 1 == c.n_layers ? T - 1 : 0;
    // With T = 5 and no traces, the last layer has first = 4 and R = 1. Earlier layers keep all
    // rows because the next layer builds keys and values from them, and traces need the attention
    // of every query.
    const uint64_t R = T - first;
    NormOutput n1 = VESK_TRY(norm(x, *l.ln1_g, l.ln1_b, D));
    Tensor kept = first == 0 ? n1.out
                             : make({R, D}, std::vector<float>(n1.out.data().begin() + static_cast<ptrdiff_t>(first * D),
                                                               n1.out.data().end()));
    // Queries are formed for the kept rows only, but keys and values below come from all rows,
    // since the last query looks at every position.
    Tensor q = VESK_TRY(matmul_2d_nt(kept, *l.wq, kOneThread));
    Tensor k = VESK_TRY(matmul_2d_nt(n1.out, *l.wk, kOneThread));
    Tensor v = VESK_TRY(matmul_2d_nt(n1.out, *l.wv, kOneThread));
    // Stays empty without traces, in which case attend is handed a null pointer and stores no
    // weights.
    std::vector<float> probabilities(traces ? H * T * T : 0, 0.0f);
    std::vector<float> ctx(R * D, 0.0f);
    const float* Q = q.data().data();
    const float* K = k.data().data();
    const float* V = v.data().data();
    // t remains the position in the sequence, which sets how many keys are visible, while rows of
    // Q and ctx are counted from `first`. For T = 5 and first = 4, the only query is row 0 of Q
    // and sees keys 0 to 4.
    for (uint64_t h = 0; h < H; ++h)
      for (uint64_t t = first; t < T; ++t)
        attend(Q + (t - first) * D, K, V, D, h * hd, hd, t, scale, e,
               traces ? probabilities.data() + (h * T + t) * T : nullptr, ctx.data() + (t - first) * D);
    Tensor a = VESK_TRY(matmul_2d_nt(make({R, D}, std::move(ctx)), *l.wo, kOneThread));
    if (traces)
      out.traces.push_back({std::move(probabilities), i, H, T, frobenius(q), frobenius(k), frobenius(v)});
    // The residual must lose the same rows as the attention output, or add_inplace would refuse
    // the shapes.
    Tensor x_mid = first == 0 ? std::move(x)
                              : make({R, D}, std::vector<float>(x.data().begin() + static_cast<ptrdiff_t>(first * D),
                                                                x.data().end()));
    VESK_TRY(add_inplace(x_mid, a));
    NormOutput n2 = VESK_TRY(norm(x_mid, *l.ln2_g, l.ln2_b, D));
    Tensor act = VESK_TRY(matmul_2d_nt(n2.out, *l.w1, kOneThread));
    VESK_TRY(add_bias(act, *l.b1));
    for (float& u : act.data()) u = gelu(u);
    Tensor f = VESK_TRY(matmul_2d_nt(act, *l.w2, kOneThread));
    VESK_TRY(add_bias(f, *l.b2));
    x = std::move(x_mid);
    VESK_TRY(add_inplace(x, f));
  }
  // One row is left when the last layer was trimmed or T is 1; with traces there are T rows and
  // the final one is cut out here.
  const uint64_t rows = x.size() / D;
  Tensor last = rows == 1 ? std::move(x)
                          : make({1, D}, std::vector<float>(x.data().end() - static_cast<ptrdiff_t>(D), x.data().end()));
  NormOutput nf = VESK_TRY(norm(last, *w.ln_f_g, w.ln_f_b, D));
  Tensor logits = VESK_TRY(matmul_2d_nt(nf.out, *w.head_w, kOneThread));
  VESK_TRY(add_bias(logits, *w.head_b));
  out.logits.assign(logits.data().begin(), logits.data().end());
  return out;
}

// Turns the gradient of a norm's output into those of its input, gain and bias. `x`, `mean` and
// `inv` must come from the same call of norm, and `rms_norm` must match the choice made there. The
// bias gradient is left unset for RMS norm.
Result<NormGrads> layer_norm_backward(const Tensor& dout, const Tensor& x, const Tensor& gain,
                                      std::span<const float> mean, std::span<const float> inv,
                                      bool rms_norm) {
  const Dims2d dims = VESK_TRY(dims_2d(x));
  const uint64_t n = dims.rows, d = dims.cols;
  if (dout.shape() != x.shape() || gain.size() != d || mean.size() != n || inv.size() != n)
    return fail(cat("norm gradient shapes do not fit ", shape_text(x.shape())));
  NormGrads g{make(x.shape(), std::vector<float>(x.size())), tensor_zeros_1d(d), std::nullopt};
  if (!rms_norm) g.dbias = tensor_zeros_1d(d);
  const float inv_d = 1.0f / static_cast<float>(d);
  std::vector<float> xh(d), dh(d);
  for (uint64_t i = 0; i < n; ++i) {
    float s1 = 0, s2 = 0;
    for (uint64_t j = 0; j < d; ++j) {
      const float go = dout.data()[i * d + j];
      // The normalised input is rebuilt from the saved mean and inv rather than stored in the
      // forward pass.
      xh[j] = (x.data()[i * d + j] - mean[i]) * inv[i];
      g.dgain.data()[j] += go * xh[j];
      if (g.dbias) g.dbias->data()[j] += go;
      dh[j] = go * gain.data()[j];
      s1 += dh[j];
      s2 += xh[j] * dh[j];
    }
    for (uint64_t j = 0; j < d; ++j) {
      // Every input also moves the row's mean and scale, so both effects are taken out; RMS norm
      // has no mean to correct for. With d = 2, xh = [-1, 1] and dh = [1, 0], centring gives [0.5,
      // -0.5] and the scale term removes the same, leaving 0: two centred values normalise to -1
      // and 1 whatever their size.
      const float centred = rms_norm ? dh[j] : dh[j] - s1 * inv_d;
      g.dx.data()[i * d + j] = (centred - xh[j] * (s2 * inv_d)) * inv[i];
    }
  }
  return g;
}

// Walks the forward pass in reverse and returns a gradient for each parameter under its own name.
// `params` must still hold the values used for `fw`, because the cached values and the weights are
// combined here.
Result<TensorMap> transformer_backward(const TensorMap& params, const TransformerConfig& c,
                                       const TransformerForward& fw, const Tensor& dlogits) {
  const uint64_t T = fw.ids.size(), D = c.d_model, H = c.n_heads;
  if (fw.layers.size() != c.n_layers || dlogits.shape() != Shape{T, c.vocab_size} || H == 0)
    return fail(cat("logit gradient ", shape_text(dlogits.shape()), " does not fit the pass"));
  TensorMap grads;
  const Tensor* head_w = VESK_TRY(get_param(params, "lm_head.w"));
  // The transposed product is [vocab, T] times [T, D], which gives the [vocab, D] shape of
  // lm_head.w.
  grads["lm_head.w"] = VESK_TRY(matmul_2d_tn(dlogits, fw.final_norm.out));
  grads["lm_head.b"] = VESK_TRY(sum_rows(dlogits));
  // The forward pass multiplied by the transposed weight, so the gradient goes back through the
  // weight as stored.
  Tensor dhf = VESK_TRY(matmul_2d(dlogits, *head_w, kOneThread));
  const Tensor* gf = VESK_TRY(get_param(params, "ln_f.g"));
  NormGrads nf = VESK_TRY(layer_norm_backward(dhf, fw.x_final, *gf, fw.final_norm.mean,
                                              fw.final_norm.inv, c.rms_norm));
  grads["ln_f.g"] = std::move(nf.dgain);
  if (nf.dbias) grads["ln_f.b"] = std::move(*nf.dbias);
  // From here on dy is the gradient of the output of the layer about to be handled.
  Tensor dy = std::move(nf.dx);
  const uint64_t hd = D / H;
  const float scale = 1.0f / std::sqrt(static_cast<float>(hd));
  std::vector<float> dp(T);
  // The test comes before the decrement takes effect, so the unsigned index ends at 0 without
  // wrapping: two layers are visited as 1, 0.
  for (uint64_t li = c.n_layers; li-- > 0;) {
    const LayerCache& lc = fw.layers[li];
    const Tensor* w2 = VESK_TRY(get_param(params, layer_name(li, ".w2")));
    const Tensor* w1 = VESK_TRY(get_param(params, layer_name(li, ".w1")));
    Tensor dw2 = VESK_TRY(matmul_2d_tn(dy, lc.act));
    Tensor db2 = VESK_TRY(sum_rows(dy));
    Tensor dpre = VESK_TRY(matmul_2d(dy, *w2, kOneThread));
    // The loop below indexes both tensors with one counter, so their sizes must agree.
    if (dpre.size() != lc.pre.size()) return fail("feed-forward gradient does not fit the pass");
    for (size_t k = 0; k < dpre.size(); ++k) {
      const float u = lc.pre.data()[k];
      // The same tanh argument as in gelu, taken from the values before activation.
      const float t = std::tanh(kGeluC * (u + kGeluA * u * u * u));
      // The slope of GELU by the product rule: the first part differentiates u, the second the
      // tanh. At u = 0 it is 0.5.
      dpre.data()[k] *=
          0.5f * (1.0f + t) + 0.5f * u * (1.0f - t * t) * kGeluC * (1.0f + kGeluA3 * u * u);
    }
    Tensor dw1 = VESK_TRY(matmul_2d_tn(dpre, lc.norm2.out));
    Tensor db1 = VESK_TRY(sum_rows(dpre));
    Tensor dh2 = VESK_TRY(matmul_2d(dpre, *w1, kOneThread));
    const Tensor* g2 = VESK_TRY(get_param(params, layer_name(li, ".ln2.g")));
    NormGrads n2 = VESK_TRY(
        layer_norm_backward(dh2, lc.x_mid, *g2, lc.norm2.mean, lc.norm2.inv, c.rms_norm));
    grads[layer_name(li, ".w2")] = std::move(dw2);
    grads[layer_name(li, ".b2")] = std::move(db2);
    grads[layer_name(li, ".w1")] = std::move(dw1);
    grads[layer_name(li, ".b1")] = std::move(db1);
    grads[layer_name(li, ".ln2.g")] = std::move(n2.dgain);
    if (n2.dbias) grads[layer_name(li, ".ln2.b")] = std::move(*n2.dbias);
    // x_mid reaches the layer's output directly and through the feed-forward block, so its
    // gradient is dy plus what comes back through that block.
    Tensor dx_mid = dy;
    VESK_TRY(add_inplace(dx_mid, n2.dx));
    const Tensor* wo = VESK_TRY(get_param(params, layer_name(li, ".wo")));
    // The attention output was added to x_in unchanged, so dx_mid is its gradient as well.
    Tensor dwo = VESK_TRY(matmul_2d_tn(dx_mid, lc.context));
    Tensor dc = VESK_TRY(matmul_2d(dx_mid, *wo, kOneThread));
    // Zeroed because every query adds to them; one key or value row collects from all queries at
    // or after its position.
    std::vector<float> dq(T * D, 0.0f), dk(T * D, 0.0f), dv(T * D, 0.0f);
    const float* Q = lc.q.data().data();
    const float* K = lc.k.data().data();
    const float* V = lc.v.data().data();
    const float* dC = dc.data().data();
    for (uint64_t h = 0; h < H; ++h) {
      const uint64_t off = h * hd;
      for (uint64_t t = 0; t < T; ++t) {
        const float* P = lc.probabilities.data() + (h * T + t) * T;
        // Later positions had no weight in the forward pass, so they receive no gradient. Only
        // dp[0..t] is filled and read for this query; the rest may hold values of an earlier one.
        for (uint64_t s = 0; s <= t; ++s) {
          // Here the sum is the gradient of attention weight P[s]: how much the context gradient
          // agrees with value row s.
          float acc = 0;
          for (uint64_t j = 0; j < hd; ++j) {
            acc += dC[t * D + off + j] * V[s * D + off + j];
            dv[s * D + off + j] += P[s] * dC[t * D + off + j];
          }
          dp[s] = acc;
        }
        // The mean of dp weighted by P, needed because raising one score lowers all the other
        // weights.
        float acc = 0;
        for (uint64_t s = 0; s <= t; ++s) acc += P[s] * dp[s];
        for (uint64_t s = 0; s <= t; ++s) {
          // The gradient of score s before it was scaled. With P = [0.75, 0.25] and dp = [1, 0]
          // the mean is 0.75, and the terms before `scale` are 0.1875 and -0.1875; they sum to
          // zero, as a shift of all scores changes nothing.
          const float ds = (dp[s] - acc) * P[s] * scale;
          for (uint64_t j = 0; j < hd; ++j) {
            dq[t * D + off + j] += ds * K[s * D + off + j];
            dk[s * D + off + j] += ds * Q[t * D + off + j];
          }
        }
      }
    }
    const Tensor* wq = VESK_TRY(get_param(params, layer_name(li, ".wq")));
    const Tensor* wk = VESK_TRY(get_param(params, layer_name(li, ".wk")));
    const Tensor* wv = VESK_TRY(get_param(params, layer_name(li, ".wv")));
    Tensor dQ = make({T, D}, std::move(dq)), dK = make({T, D}, std::move(dk)),
           dV = make({T, D}, std::move(dv));
    grads[layer_name(li, ".wo")] = std::move(dwo);
    grads[layer_name(li, ".wq")] = VESK_TRY(matmul_2d_tn(dQ, lc.norm1.out));
    grads[layer_name(li, ".wk")] = VESK_TRY(matmul_2d_tn(dK, lc.norm1.out));
    grads[layer_name(li, ".wv")] = VESK_TRY(matmul_2d_tn(dV, lc.norm1.out));
    // The normalised input fed queries, keys and values, so its gradient is the sum of three
    // products.
    Tensor dh1 = VESK_TRY(matmul_2d(dQ, *wq, kOneThread));
    VESK_TRY(add_product(dh1, dK, *wk));
    VESK_TRY(add_product(dh1, dV, *wv));
    const Tensor* g1 = VESK_TRY(get_param(params, layer_name(li, ".ln1.g")));
    NormGrads n1 = VESK_TRY(
        layer_norm_backward(dh1, lc.x_in, *g1, lc.norm1.mean, lc.norm1.inv, c.rms_norm));
    grads[layer_name(li, ".ln1.g")] = std::move(n1.dgain);
    if (n1.dbias) grads[layer_name(li, ".ln1.b")] = std::move(*n1.dbias);
    // Again a residual sum: x_in went straight to x_mid and through the attention block. dx_mid
    // can be moved because its last use is above. The result is the output gradient of the layer
    // before, or of the embeddings after layer 0.
    dy = std::move(dx_mid);
    VESK_TRY(add_inplace(dy, n1.dx));
  }
  std::vector<float> dtok(c.vocab_size * D, 0.0f), dpos(c.max_seq_len * D, 0.0f);
  for (uint64_t t = 0; t < T; ++t)
    for (uint64_t k = 0; k < D; ++k) {
      // Adds because a token may occur more than once: for ids 5, 2, 5, row 5 collects positions 0
      // and 2. Tokens that do not occur, and positions from T on, keep a zero gradient.
      dtok[fw.ids[t] * D + k] += dy.data()[t * D + k];
      dpos[t * D + k] += dy.data()[t * D + k];
    }
  // The gradients have the full size of the tables, so they match their parameters in shape
  // whatever the sequence length.
  grads["tok_emb"] = make({c.vocab_size, D}, std::move(dtok));
  grads["pos_emb"] = make({c.max_seq_len, D}, std::move(dpos));
  return grads;
}

}  // namespace veskai_core
