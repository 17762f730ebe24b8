// The run loop and the plain kernels. Every operand is checked against its buffer before a
// kernel starts, so the kernels themselves (and the worker threads of the fast paths) never
// meet an error and never index outside a buffer.
#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "ops_internal.h"
#include "threads.h"

namespace rizudurize {
namespace detail {
namespace {

using vesk_pal::fail;


constexpr uint64_t kMaxFloats = kMaxTensorBufferBytes / sizeof(float);
// The largest 64-bit value, so a test such as "buffer size < count" fails by itself when the count
// is too large. Only code about to allocate has to compare with it explicitly.
constexpr uint64_t kTooMany = UINT64_MAX;

// A product of dimensions, or kTooMany once it passes what a buffer may hold: a tensor with
// constants keeps whatever shape the file gives it.
uint64_t count_of(std::initializer_list<uint64_t> dims) {
  uint64_t n = 1;
  // Zeros are looked for first, so an empty product is 0 even beside a huge dimension, and the
  // division below never meets d = 0.
  for (uint64_t d : dims) if (d == 0) return 0;
  for (uint64_t d : dims) {
    if (n > kMaxFloats / d) return kTooMany;
    n *= d;
  }
  return n;
}
// The same count for a stored shape. An empty shape gives 1, which run_concat needs when no
// dimension lies before or after its axis.
uint64_t product(const std::vector<uint32_t>& shape) {
  uint64_t n = 1;
  for (uint32_t d : shape) if (d == 0) return 0;
  for (uint32_t d : shape) {
    if (n > kMaxFloats / d) return kTooMany;
    n *= d;
  }
  return n;
}

// The operator being run, with checked access to its operands.
struct OpRun {
  // Both are references, so an OpRun must not outlive the model or the operator; run_op makes one
  // for each call.
  TfliteInterpreter& m;
  const TfliteOp& op;
  std::string why;

  Status error(const std::string& what) {
    return fail(std::string(tflite_op_name(op.kind)) + ": " + what);
  }
  // Operand i of the inputs: its tensor index, or -1 when absent.
  int64_t in_index(size_t i) const { return i < op.inputs.size() ? op.inputs[i] : -1; }
  bool valid(int64_t t) const { return t >= 0 && static_cast<uint64_t>(t) < m.tensors.size(); }
  // Neither this nor data() checks the index: call valid() first. The loader makes as many buffers
  // as tensors, so one test serves both.
  const TfliteTensor& tensor(int64_t t) const { return m.tensors[static_cast<size_t>(t)]; }
  const std::vector<float>& data(int64_t t) const { return m.buffers[static_cast<size_t>(t)]; }
};

// Same padding before the data along one axis.
int64_t same_pad(uint64_t in, uint64_t k, uint64_t s) {
  // The output length is in / s rounded up, and total is the padding it needs. For in = 224, k =
  // 3, s = 2 that is 3 + 2 × 111 - 224 = 1, so 0 goes before and the odd cell after; for in = 5, k
  // = 3, s = 1 it is 2, so 1 goes before. A stride longer than the kernel can make total negative,
  // which counts as 0.
  int64_t total = static_cast<int64_t>(k) + static_cast<int64_t>(s) *
                  (static_cast<int64_t>((in + s - 1) / s) - 1) - static_cast<int64_t>(in);
  return total >= 0 ? total / 2 : 0;
}

// ---- convolutions ----

Status conv_geometry(OpRun& r, bool depthwise, ConvGeom& g, int64_t& xi, int64_t& fi, int64_t& bi,
                     int64_t& oi) {
  // Fills the geometry and makes all the length checks that both convolutions depend on. The loops
  // that follow test only for padding cells, so a new way of indexing an operand needs its check
  // here.
  xi = r.in_index(0);
  fi = r.in_index(1);
  bi = r.op.inputs.size() >= 3 ? r.in_index(2) : -1;
  oi = r.op.outputs.empty() ? -1 : r.op.outputs[0];
  if (!r.valid(xi) || !r.valid(fi)) return r.error("input or filter tensor missing");
  if (!r.valid(oi)) return r.error("output tensor missing");
  if (bi >= 0 && !r.valid(bi)) return r.error("bias tensor missing");
  const auto& xs = r.tensor(xi).shape;
  const auto& fs = r.tensor(fi).shape;
  const auto& os = r.tensor(oi).shape;
  if (xs.size() != 4 || fs.size() != 4 || os.size() < 3)
    return r.error("input and filter need rank 4, the output rank 3 or more");
  g.h = xs[1];
  g.w = xs[2];
  g.c_in = xs[3];
  g.kh = fs[1];
  g.kw = fs[2];
  // A convolution filter is stored as {outputs, height, width, inputs}; a depthwise one has its
  // output channels last.
  g.c_out = depthwise ? fs[3] : fs[0];
  g.oh = os[1];
  g.ow = os[2];
  g.stride_h = r.op.stride_h;
  g.stride_w = r.op.stride_w;
  g.act = r.op.activation;
  g.multiplier = depthwise ? r.op.depth_multiplier : 1;
  // Only the padding before the data is kept. What lies beyond the far edge needs no number,
  // because the kernels skip cells outside the input. Valid padding leaves both fields at their
  // initial values.
  if (!r.op.valid_padding) {
    g.pad_top = same_pad(g.h, g.kh, g.stride_h);
    g.pad_left = same_pad(g.w, g.kw, g.stride_w);
  }
  if (r.data(xi).size() < count_of({g.h, g.w, g.c_in})) return r.error("input shorter than its shape");
  // The one count compared with kTooMany directly: the output will be sized from it, so there is
  // no buffer yet whose length could fail the test.
  if (count_of({g.oh, g.ow, g.c_out}) == kTooMany) return r.error("output too large");
  uint64_t need_f = depthwise ? count_of({g.kh, g.kw, g.c_out}) : count_of({g.c_out, g.kh, g.kw, g.c_in});
  if (r.data(fi).size() < need_f) return r.error("filter shorter than its shape");
  if (bi >= 0 && r.data(bi).size() < g.c_out) return r.error("bias shorter than the output channels");
  // The kernel reads input channel k / multiplier for each output channel k. With 8 input channels
  // and multiplier 2, 16 outputs end at 15 / 2 = 7 and pass, while 17 would reach channel 8.
  // Testing c_out > 0 keeps c_out - 1 from wrapping.
  if (depthwise && g.c_out > 0 && (g.c_out - 1) / g.multiplier >= g.c_in)
    return r.error("more output channels than input channels × depth multiplier");
  return {};
}

// The output buffer of a convolution, reused when it is not also an operand.
std::vector<float>& conv_output(OpRun& r, int64_t oi, std::vector<float>& scratch, uint64_t n) {
  // Writing into a tensor that is also read would destroy values still needed, so such an operator
  // works in scratch. The caller must then move scratch into the model once the kernel is done.
  bool aliased = std::find(r.op.inputs.begin(), r.op.inputs.end(), oi) != r.op.inputs.end();
  std::vector<float>& out = aliased ? scratch : r.m.buffers[static_cast<size_t>(oi)];
  // Old values survive the resize, so the kernel has to write every element and not add to what it
  // finds.
  out.resize(n);
  return out;
}

// Takes one of three routes: the split 1 × 1 kernel, the fast general kernel on a re-ordered
// filter, or plain loops when fast paths are off.
Status run_conv(OpRun& r, bool fast) {
  ConvGeom g;
  int64_t xi, fi, bi, oi;
  VESK_TRY(conv_geometry(r, false, g, xi, fi, bi, oi));
  std::vector<float> scratch;
  uint64_t pixels = uint64_t{g.oh} * g.ow;
  auto& out = conv_output(r, oi, scratch, pixels * g.c_out);
  const float* x = r.data(xi).data();
  const float* f = r.data(fi).data();
  const float* b = bi >= 0 ? r.data(bi).data() : nullptr;
  // Here each output pixel depends only on the input pixel of the same number, so the image can be
  // cut into any ranges of pixels.
  bool pointwise = g.stride_h == 1 && g.stride_w == 1 && g.kh == 1 && g.kw == 1 &&
                   g.pad_top == 0 && g.pad_left == 0;
  if (fast && pointwise) {
    // The pointwise kernel takes input pixels by output number with no edge test. Both shapes come
    // from the file and need not agree: an 8 × 8 output over a 7 × 7 input would read past the
    // checked length.
    if (uint64_t{g.h} * g.w < pixels) return r.error("pointwise output larger than its input");
    ChunkPlan plan = plan_pointwise(pixels, g.c_in, g.c_out);
    if (plan.chunks == 1) {
      pointwise_fast(g, x, f, b, out.data(), 0, pixels);
    } else {
      run_chunks(plan.chunks, [&](uint32_t i) {
        // Ranges do not overlap, so the chunks write separate parts of out and need no lock. The
        // last one is cut at the end of the image.
        uint64_t p0 = i * plan.per_chunk, p1 = std::min(pixels, p0 + plan.per_chunk);
        if (p0 < p1) pointwise_fast(g, x, f, b, out.data(), p0, p1);
      });
    }
  } else if (fast) {
    // The re-laid filter lives on with the thread, so steady runs allocate nothing for it.
    thread_local std::vector<float> by_channel;
    by_channel.resize(uint64_t{g.kh} * g.kw * g.c_in * g.c_out);
    // Puts the weights of all output channels for one tap and input channel side by side. With 9
    // taps, 2 inputs and 4 outputs, the weight for oc = 3, t = 1, ic = 0 moves from place 56 to
    // place 11. Every convolution on this thread shares the vector, so it is filled anew on each
    // call.
    for (uint64_t oc = 0; oc < g.c_out; ++oc)
      for (uint64_t t = 0; t < uint64_t{g.kh} * g.kw; ++t)
        for (uint64_t ic = 0; ic < g.c_in; ++ic)
          by_channel[(t * g.c_in + ic) * g.c_out + oc] = f[(oc * g.kh * g.kw + t) * g.c_in + ic];
    conv_fast(g, x, by_channel.data(), b, out.data());
  } else {
    for (uint32_t oy = 0; oy < g.oh; ++oy)
      for (uint32_t ox = 0; ox < g.ow; ++ox)
        for (uint32_t oc = 0; oc < g.c_out; ++oc) {
          float s = b ? b[oc] : 0;
          for (uint32_t ky = 0; ky < g.kh; ++ky) {
            // Signed, since the window may start before the image: with pad_top = 1, row 0 begins
            // at -1. Skipping such cells has the effect of padding with zeros.
            int64_t iy = int64_t{oy} * g.stride_h - g.pad_top + ky;
            if (iy < 0 || iy >= g.h) continue;
            for (uint32_t kx = 0; kx < g.kw; ++kx) {
              int64_t ix = int64_t{ox} * g.stride_w - g.pad_left + kx;
              if (ix < 0 || ix >= g.w) continue;
              const float* in = x + (static_cast<uint64_t>(iy) * g.w + static_cast<uint64_t>(ix)) * g.c_in;
              const float* wt = f + ((uint64_t{oc} * g.kh + ky) * g.kw + kx) * g.c_in;
              for (uint32_t ic = 0; ic < g.c_in; ++ic) s += in[ic] * wt[ic];
            }
          }
          // The activation applies to the finished sum, bias included, not to its parts.
          out[(uint64_t{oy} * g.ow + ox) * g.c_out + oc] = activate(s, g.act);
        }
  }
  // Until now the aliased operand kept its old contents; only here does the result replace them.
  if (&out == &scratch) r.m.buffers[static_cast<size_t>(oi)] = std::move(scratch);
  return {};
}

Status run_depthwise(OpRun& r, bool fast) {
  ConvGeom g;
  int64_t xi, fi, bi, oi;
  VESK_TRY(conv_geometry(r, true, g, xi, fi, bi, oi));
  std::vector<float> scratch;
  auto& out = conv_output(r, oi, scratch, uint64_t{g.oh} * g.ow * g.c_out);
  const float* x = r.data(xi).data();
  const float* f = r.data(fi).data();
  const float* b = bi >= 0 ? r.data(bi).data() : nullptr;
  // The fast kernel is used only when output channel k reads input channel k; other multipliers
  // take the loops below.
  if (fast && g.multiplier == 1) {
    ChunkPlan plan = plan_depthwise(g.oh, g.kh, g.ow, g.c_out, g.kw);
    if (plan.chunks == 1) {
      depthwise_fast(g, x, f, b, out.data(), 0, g.oh);
    } else {
      run_chunks(plan.chunks, [&](uint32_t i) {
        // Split by output rows. Neighbouring chunks may read the same input rows, but each writes
        // only its own.
        uint64_t r0 = i * plan.per_chunk, r1 = std::min<uint64_t>(g.oh, r0 + plan.per_chunk);
        if (r0 < r1) depthwise_fast(g, x, f, b, out.data(), static_cast<uint32_t>(r0), static_cast<uint32_t>(r1));
      });
    }
  } else {
    const uint32_t c = g.c_out;
    for (uint32_t oy = 0; oy < g.oh; ++oy)
      for (uint32_t ox = 0; ox < g.ow; ++ox) {
        float* o = out.data() + (uint64_t{oy} * g.ow + ox) * c;
        // Sums are built in the output itself, one value per channel, so the pixel must start from
        // the bias and the activation waits until every tap is added.
        for (uint32_t k = 0; k < c; ++k) o[k] = b ? b[k] : 0;
        for (uint32_t ky = 0; ky < g.kh; ++ky) {
          int64_t iy = int64_t{oy} * g.stride_h - g.pad_top + ky;
          if (iy < 0 || iy >= g.h) continue;
          for (uint32_t kx = 0; kx < g.kw; ++kx) {
            int64_t ix = int64_t{ox} * g.stride_w - g.pad_left + kx;
            if (ix < 0 || ix >= g.w) continue;
            const float* in = x + (static_cast<uint64_t>(iy) * g.w + static_cast<uint64_t>(ix)) * g.c_in;
            const float* wt = f + (uint64_t{ky} * g.kw + kx) * c;
            // With multiplier 2, output channels 0 and 1 read input channel 0, and 2 and 3 read
            // channel 1. The weights are indexed by output channel, so each still has its own.
            for (uint32_t k = 0; k < c; ++k) o[k] += in[k / g.multiplier] * wt[k];
          }
        }
        for (uint32_t k = 0; k < c; ++k) o[k] = activate(o[k], g.act);
      }
  }
  if (&out == &scratch) r.m.buffers[static_cast<size_t>(oi)] = std::move(scratch);
  return {};
}

// ---- the other kernels: each builds a new output buffer ----

struct Operands {
  int64_t x = -1, y = -1, o = -1;
};

// Checks indices only; buffer lengths are left to the kernel. With inputs = 1 the second operand
// stays -1 and must not be passed to tensor() or data().
Status need(OpRun& r, Operands& a, size_t inputs) {
  a.x = r.in_index(0);
  a.y = inputs > 1 ? r.in_index(1) : -1;
  a.o = r.op.outputs.empty() ? -1 : r.op.outputs[0];
  if (!r.valid(a.o)) return r.error("output tensor missing");
  if (!r.valid(a.x) || (inputs > 1 && !r.valid(a.y))) return r.error("input tensor missing");
  return {};
}

Status run_fully_connected(OpRun& r, std::vector<float>& out) {
  Operands a;
  VESK_TRY(need(r, a, 2));
  int64_t bi = r.op.inputs.size() >= 3 ? r.in_index(2) : -1;
  if (bi >= 0 && !r.valid(bi)) return r.error("bias tensor missing");
  const auto& ws = r.tensor(a.y).shape;
  if (ws.size() != 2) return r.error("weights need rank 2");
  uint64_t units = ws[0], n = ws[1];
  const auto& x = r.data(a.x);
  const auto& w = r.data(a.y);
  // The input is taken as a flat run of values, whatever its shape: {1, 7, 7, 64} holds the 3136
  // values that weights {10, 3136} ask for.
  if (x.size() < n) return r.error("input shorter than the weights' inputs");
  if (w.size() < count_of({units, n})) return r.error("weights shorter than their shape");
  const float* b = nullptr;
  if (bi >= 0) {
    if (r.data(bi).size() < units) return r.error("bias shorter than the units");
    b = r.data(bi).data();
  }
  out.resize(units);
  for (uint64_t i = 0; i < units; ++i) {
    float s = b ? b[i] : 0;
    // Weights are stored one unit after another, n values each, so the lengths checked above cover
    // every read of this loop.
    const float* wi = w.data() + i * n;
    for (uint64_t j = 0; j < n; ++j) s += x[j] * wi[j];
    out[i] = activate(s, r.op.activation);
  }
  return {};
}

Status run_elementwise(OpRun& r, std::vector<float>& out) {
  Operands a;
  VESK_TRY(need(r, a, 2));
  const auto& x = r.data(a.x);
  const auto& y = r.data(a.y);
  size_t n = std::max(x.size(), y.size());
  // The loop takes the index modulo each length, so an empty operand beside a full one would
  // divide by zero. Two empty operands give an empty result.
  if (n > 0 && (x.empty() || y.empty())) return r.error("an empty operand cannot broadcast");
  out.resize(n);
  FusedActivation act = r.op.kind == TfliteOpKind::Sub ? FusedActivation::None : r.op.activation;
  for (size_t i = 0; i < n; ++i) {
    // The shorter operand repeats along the flat index. With 12 values against 3, x[7] meets y[1],
    // which applies one value per channel when channels come last.
    float u = x[i % x.size()], v = y[i % y.size()];
    float z = r.op.kind == TfliteOpKind::Add ? u + v : r.op.kind == TfliteOpKind::Mul ? u * v : u - v;
    out[i] = activate(z, act);
  }
  return {};
}

Status run_softmax(OpRun& r, std::vector<float>& out) {
  Operands a;
  VESK_TRY(need(r, a, 1));
  const auto& x = r.data(a.x);
  const auto& os = r.tensor(a.o).shape;
  // Each run of this many values is normalized on its own. The length comes from the output's last
  // dimension, and without dimensions the whole input is one group.
  size_t g = os.empty() ? x.size() : os.back();
  // A step of 0 would keep the loop below from ever ending.
  if (g == 0) g = 1;
  out.resize(x.size());
  for (size_t start = 0; start < x.size(); start += g) {
    size_t end = std::min(x.size(), start + g);
    // The group's maximum is subtracted before exp, which leaves the ratios unchanged and keeps
    // large inputs from overflowing: {1000, 1000} becomes exp(0) twice, a sum of 2, and 0.5 each.
    float m = -std::numeric_limits<float>::infinity();
    for (size_t j = start; j < end; ++j)
      if (x[j] > m) m = x[j];
    float s = 0;
    for (size_t j = start; j < end; ++j) {
      out[j] = std::exp(x[j] - m);
      s += out[j];
    }
    float inv = 1.0f / std::max(s, 1e-12f);
    for (size_t j = start; j < end; ++j) out[j] *= inv;
  }
  return {};
}

Status run_mean(OpRun& r, std::vector<float>& out) {
  Operands a;
  VESK_TRY(need(r, a, 2));
  const auto& axes = r.tensor(a.y).const_ints;
  if (!axes) return fail("MEAN requires constant axes");
  const auto& xs = r.tensor(a.x).shape;
  const auto& x = r.data(a.x);
  const int64_t rank = static_cast<int64_t>(xs.size());
  // Negative axes count from the end, so -1 in rank 4 is 3. A set is used so that an axis given
  // twice, or once in each form, enters the divisor only once.
  std::set<int64_t> reduced;
  for (int32_t ax : *axes) {
    int64_t v = ax < 0 ? rank + ax : ax;
    if (v >= 0 && v < rank) reduced.insert(v);
  }
  if (x.size() < product(xs)) return r.error("input shorter than its shape");
  // The usual average over height and width, done without tracking coordinates. Its result has n ×
  // c values, taken from the input's shape and not from the output's.
  if (rank == 4 && reduced == std::set<int64_t>{1, 2}) {
    uint64_t n = xs[0], h = xs[1], w = xs[2], c = xs[3];
    out.assign(n * c, 0.0f);  // n·c ≤ the input's length, checked above
    float inv = 1.0f / static_cast<float>(std::max<uint64_t>(h * w, 1));
    for (uint64_t b = 0; b < n; ++b)
      for (uint64_t p = 0; p < h * w; ++p)
        for (uint64_t k = 0; k < c; ++k) out[b * c + k] += x[(b * h * w + p) * c + k];
    for (float& v : out) v *= inv;
    return {};
  }
  uint64_t out_n = product(r.tensor(a.o).shape);
  if (out_n == kTooMany) return r.error("output too large");
  out.assign(out_n, 0.0f);
  // Row-major strides over the kept dimensions.
  std::vector<uint64_t> stride(xs.size(), 0);
  uint64_t s = 1, d = 1;
  // A reduced dimension keeps stride 0, so moving along it stays on the same output value. For {2,
  // 3, 4} reduced over axis 1 the strides are {4, 0, 1}, the divisor d is 3, and the output needs
  // 8 values.
  for (int64_t i = rank - 1; i >= 0; --i) {
    if (reduced.count(i)) {
      d *= xs[static_cast<size_t>(i)];
    } else {
      stride[static_cast<size_t>(i)] = s;
      s *= xs[static_cast<size_t>(i)];
    }
  }
  // Cannot be kTooMany, because the input was found at least this long above.
  uint64_t total = product(xs);
  std::vector<uint64_t> coord(xs.size(), 0);
  for (uint64_t e = 0; e < total; ++e) {
    uint64_t pos = 0;
    for (size_t i = 0; i < xs.size(); ++i) pos += coord[i] * stride[i];
    // The output's length comes from its own stored shape, which need not match the kept
    // dimensions, so the position is tested before each write.
    if (pos >= out_n) return r.error("output smaller than the kept dimensions");
    out[pos] += x[e];
    // Counts the coordinates up like an odometer, the last one fastest, to follow the flat index
    // e: in {2, 3, 4}, {0, 2, 3} is followed by {1, 0, 0}.
    for (size_t i = xs.size(); i-- > 0;) {
      if (++coord[i] < xs[i]) break;
      coord[i] = 0;
    }
  }
  // d is 0 only when a reduced dimension is empty; nothing was summed then, and the output stays
  // zero.
  float inv = 1.0f / static_cast<float>(d == 0 ? 1 : d);
  for (float& v : out) v *= inv;
  return {};
}

Status run_prelu(OpRun& r, std::vector<float>& out) {
  Operands a;
  VESK_TRY(need(r, a, 2));
  const auto& x = r.data(a.x);
  const auto& y = r.data(a.y);
  if (!x.empty() && y.empty()) return r.error("empty slope operand");
  out.resize(x.size());
  // Slopes repeat along the flat index as in run_elementwise, so one slope per channel works when
  // channels come last, and a single slope serves all values.
  for (size_t i = 0; i < x.size(); ++i) out[i] = x[i] >= 0 ? x[i] : x[i] * y[i % y.size()];
  return {};
}

Status run_logistic(OpRun& r, std::vector<float>& out) {
  Operands a;
  VESK_TRY(need(r, a, 1));
  const auto& x = r.data(a.x);
  out.resize(x.size());
  // For a large negative input such as -1000 the exponential becomes infinite and the quotient 0,
  // which is the right limit.
  for (size_t i = 0; i < x.size(); ++i) out[i] = 1.0f / (std::exp(-x[i]) + 1.0f);
  return {};
}

// The common start of run_pool and run_resize. Output height and width come from the output's
// shape, but the channel count comes from the input, so both kernels size their result as oh × ow
// × c.
Status image_operands(OpRun& r, Operands& a, uint64_t& h, uint64_t& w, uint64_t& c, uint64_t& oh,
                      uint64_t& ow) {
  VESK_TRY(need(r, a, 1));
  const auto& xs = r.tensor(a.x).shape;
  const auto& os = r.tensor(a.o).shape;
  if (xs.size() != 4 || os.size() < 3) return r.error("input needs rank 4, the output rank 3 or more");
  h = xs[1], w = xs[2], c = xs[3], oh = os[1], ow = os[2];
  if (r.data(a.x).size() < count_of({h, w, c})) return r.error("input shorter than its shape");
  if (count_of({oh, ow, c}) == kTooMany) return r.error("output too large");
  return {};
}

Status run_pool(OpRun& r, std::vector<float>& out) {
  Operands a;
  uint64_t h, w, c, oh, ow;
  VESK_TRY(image_operands(r, a, h, w, c, oh, ow));
  // These two fields hold the window's width and height for pooling; read_options stores them so.
  const uint64_t fw = r.op.depth_multiplier, fh = r.op.filter_height;
  const uint64_t sh = r.op.stride_h, sw = r.op.stride_w;
  int64_t pt = r.op.valid_padding ? 0 : same_pad(h, fh, sh);
  int64_t pl = r.op.valid_padding ? 0 : same_pad(w, fw, sw);
  const bool is_max = r.op.kind == TfliteOpKind::MaxPool2d;
  const auto& x = r.data(a.x);
  out.resize(oh * ow * c);
  for (uint64_t oy = 0; oy < oh; ++oy)
    for (uint64_t ox = 0; ox < ow; ++ox)
      for (uint64_t k = 0; k < c; ++k) {
        float best = -std::numeric_limits<float>::infinity(), sum = 0;
        uint64_t count = 0;
        // Only the window's cells inside the input are visited (a filter may be huge).
        int64_t y0 = static_cast<int64_t>(oy * sh) - pt, x0 = static_cast<int64_t>(ox * sw) - pl;
        // Cuts the window to the image before looping. With y0 = -1, fh = 3 and h = 5 the rows are
        // 0 and 1. If nothing is left, the end is not above the start and the loop does not run.
        int64_t ya = std::max<int64_t>(y0, 0), yb = std::min<int64_t>(y0 + static_cast<int64_t>(fh), static_cast<int64_t>(h));
        int64_t xa = std::max<int64_t>(x0, 0), xb = std::min<int64_t>(x0 + static_cast<int64_t>(fw), static_cast<int64_t>(w));
        for (int64_t iy = ya; iy < yb; ++iy) {
          for (int64_t ix = xa; ix < xb; ++ix) {
            float v = x[(static_cast<uint64_t>(iy) * w + static_cast<uint64_t>(ix)) * c + k];
            if (v > best) best = v;
            sum += v;
            ++count;
          }
        }
        // An average divides by the cells visited, so padding does not pull it down, and a window
        // without cells gives 0 instead of 0 / 0.
        out[(oy * ow + ox) * c + k] = is_max ? best : (count ? sum / static_cast<float>(count) : 0.0f);
      }
  return {};
}

Status run_concat(OpRun& r, std::vector<float>& out) {
  int64_t oi = r.op.outputs.empty() ? -1 : r.op.outputs[0];
  if (!r.valid(oi)) return r.error("output tensor missing");
  const auto& os = r.tensor(oi).shape;
  int64_t ax = r.op.axis < 0 ? static_cast<int64_t>(os.size()) + r.op.axis : r.op.axis;
  if (ax < 0 || ax >= static_cast<int64_t>(os.size())) return r.error("axis outside the output's rank");
  uint64_t A = os[static_cast<size_t>(ax)];
  std::vector<uint32_t> before(os.begin(), os.begin() + ax), after(os.begin() + ax + 1, os.end());
  // The output is seen as outer blocks of A × inner values; each input fills a strip of k × inner
  // in every block.
  uint64_t outer = product(before), inner = product(after);
  if (product(os) == kTooMany) return r.error("output too large");
  std::vector<float>& result = out;
  // Cleared first, because the inputs may add up to less than the output's length along the axis;
  // what they do not cover stays 0.
  result.assign(outer * A * inner, 0.0f);
  uint64_t offset = 0;
  for (int32_t ti : r.op.inputs) {
    if (!r.valid(ti)) return r.error("input tensor missing");
    const auto& is = r.tensor(ti).shape;
    if (static_cast<int64_t>(is.size()) <= ax) return r.error("input of too low rank");
    uint64_t k = is[static_cast<size_t>(ax)];
    // offset never passes A, since every k is tested before it is added, so the subtraction cannot
    // wrap.
    if (k > A - offset) return r.error("inputs longer than the output along the axis");
    const auto& x = r.data(ti);
    if (x.size() < outer * k * inner) return r.error("input shorter than its part of the output");
    // Joining 2 and 3 channels into {1, 2, 2, 5} along axis 3 gives outer = 4, inner = 1 and A =
    // 5. The second input starts at offset 2, so its block 1 lands at 1 × 5 + 2 = 7.
    for (uint64_t o = 0; o < outer; ++o)
      std::copy_n(x.begin() + static_cast<ptrdiff_t>(o * k * inner), k * inner,
                  result.begin() + static_cast<ptrdiff_t>((o * A + offset) * inner));
    offset += k;
  }
  return {};
}

Status run_pad(OpRun& r, std::vector<float>& out) {
  Operands a;
  VESK_TRY(need(r, a, 2));
  const auto& pads = r.tensor(a.y).const_ints;
  if (!pads) return fail("PAD requires constant paddings");
  const auto& xs = r.tensor(a.x).shape;
  const auto& os = r.tensor(a.o).shape;
  const auto& x = r.data(a.x);
  if (product(os) == kTooMany) return r.error("output too large");
  if (x.size() < product(xs)) return r.error("input shorter than its shape");
  // The zeros are the padding itself; the code below only copies the input into its place.
  out.assign(product(os), 0.0f);
  // Paddings are stored as before and after pairs, so p(2), p(4) and p(6) are the amounts before
  // dimensions 1, 2 and 3. The amounts after are not used, as the output's shape already holds
  // that room. 128 bits keep a huge or negative padding from wrapping into a position that looks
  // valid.
  auto p = [&](size_t i) -> __int128 { return i < pads->size() ? (*pads)[i] : 0; };
  auto place = [&](uint64_t from, __int128 to, uint64_t n) -> Status {
    // The target is tested first, because the subtraction after it is right only when to lies
    // within the output. Comparing n with the room left avoids a sum that could overflow.
    if (to < 0 || to > static_cast<__int128>(out.size()) || n > out.size() - static_cast<uint64_t>(to) ||
        from > x.size() || n > x.size() - from)
      return r.error("paddings place the input outside the output");
    std::copy_n(x.begin() + static_cast<ptrdiff_t>(from), n, out.begin() + static_cast<ptrdiff_t>(to));
    return {};
  };
  if (product(xs) == 0) return {};
  if (xs.size() == 3) {
    if (os.size() < 3 || pads->size() < 6) return r.error("paddings or output of too low rank");
    // In rank 3 a whole row of the last dimension is copied at once.
    for (uint64_t row = 0; row < xs[1]; ++row)
      VESK_TRY(place(row * xs[2], (static_cast<__int128>(row) + p(2)) * os[2] + p(4), xs[2]));
  } else if (xs.size() == 4) {
    if (os.size() < 4 || pads->size() < 8) return r.error("paddings or output of too low rank");
    const uint64_t H = xs[1], W = xs[2], C = xs[3];
    // Goes pixel by pixel, C values each. An image {1, 2, 2, 3} with one cell around it in {1, 4,
    // 4, 3} has its first pixel placed at ((0 + 1) × 4 + 0 + 1) × 3 = 15.
    for (uint64_t y = 0; y < H; ++y)
      for (uint64_t xx = 0; xx < W; ++xx)
        VESK_TRY(place((y * W + xx) * C,
                       ((static_cast<__int128>(y) + p(2)) * os[2] + static_cast<__int128>(xx) + p(4)) * os[3] + p(6),
                       C));
  }
  return {};
}

Status run_resize(OpRun& r, std::vector<float>& out) {
  Operands a;
  uint64_t h, w, c, oh, ow;
  VESK_TRY(image_operands(r, a, h, w, c, oh, ow));
  // The code below uses in - 1 and h - 1, which would wrap for an image without rows or columns.
  if ((h == 0 || w == 0) && oh * ow * c > 0) return r.error("empty input image");
  const auto& x = r.data(a.x);
  // Input cells per output cell: from 4 to 8 it is 0.5, or 3 / 7 with aligned corners, which puts
  // the last output exactly on the last input. Testing o > 1 avoids dividing by zero there.
  auto scale = [&](uint64_t in, uint64_t o) {
    if (r.op.align_corners && o > 1) return static_cast<float>(in - 1) / static_cast<float>(o - 1);
    return static_cast<float>(in) / static_cast<float>(o);
  };
  // With half-pixel centers and s = 0.5, output 1 reads from 1.5 × 0.5 - 0.5 = 0.25. Output 0
  // would fall at -0.25 and is held at 0, and positions past the last cell are held there.
  auto source = [&](uint64_t i, float s, uint64_t in) {
    float v = r.op.half_pixel_centers ? std::max((static_cast<float>(i) + 0.5f) * s - 0.5f, 0.0f)
                                      : static_cast<float>(i) * s;
    return std::min(v, static_cast<float>(in - 1));
  };
  float sy = scale(h, oh), sx = scale(w, ow);
  out.resize(oh * ow * c);
  for (uint64_t oy = 0; oy < oh; ++oy) {
    float fy = source(oy, sy, h);
    // The second row is held at the last one, so a position on the bottom edge blends that row
    // with itself.
    uint64_t y0 = static_cast<uint64_t>(fy), y1 = std::min(y0 + 1, h - 1);
    float ty = fy - static_cast<float>(y0);
    for (uint64_t ox = 0; ox < ow; ++ox) {
      float fx = source(ox, sx, w);
      uint64_t x0 = static_cast<uint64_t>(fx), x1 = std::min(x0 + 1, w - 1);
      float tx = fx - static_cast<float>(x0);
      for (uint64_t k = 0; k < c; ++k) {
        auto at = [&](uint64_t yy, uint64_t xx) { return x[(yy * w + xx) * c + k]; };
        // First blends left and right in both rows, then the two rows. With tx = 0.25 the left
        // cell counts 0.75 and the right 0.25; the four weights add up to 1.
        out[(oy * ow + ox) * c + k] = (at(y1, x1) * tx + at(y1, x0) * (1 - tx)) * ty +
                                      (at(y0, x1) * tx + at(y0, x0) * (1 - tx)) * (1 - ty);
      }
    }
  }
  return {};
}

// Convolutions leave early because they choose their output buffer themselves, through
// conv_output. The other kernels get out from here and must size and fill it.
Status run_op(TfliteInterpreter& m, const TfliteOp& op, bool fast) {
  OpRun r{m, op, {}};
  if (op.outputs.empty()) return r.error("operator without an output");
  if (op.kind == TfliteOpKind::Conv2d) return run_conv(r, fast);
  if (op.kind == TfliteOpKind::DepthwiseConv2d) return run_depthwise(r, fast);
  // The output's own buffer is reused (its pages stay mapped from run to run) unless the operator
  // also reads that tensor; every kernel rewrites all of it.
  const int64_t oi = op.outputs[0];
  if (!r.valid(oi)) return r.error("output tensor missing");
  const bool aliased = std::find(op.inputs.begin(), op.inputs.end(), oi) != op.inputs.end();
  std::vector<float> out;
  // While the kernel runs, the tensor's own buffer is empty, so a kernel must reach its output
  // through out and not through data(). In the aliased case out starts empty and the operand stays
  // readable.
  if (!aliased) out = std::move(m.buffers[static_cast<size_t>(oi)]);
  // Also runs when the kernel failed, so the storage returns to the model, though its contents may
  // then be incomplete.
  auto put_back = [&](Status st) {
    m.buffers[static_cast<size_t>(oi)] = std::move(out);
    return st;
  };
  Status st;
  switch (op.kind) {
    case TfliteOpKind::FullyConnected: st = run_fully_connected(r, out); break;
    case TfliteOpKind::Add:
    case TfliteOpKind::Mul:
    case TfliteOpKind::Sub: st = run_elementwise(r, out); break;
    case TfliteOpKind::Softmax: st = run_softmax(r, out); break;
    case TfliteOpKind::Mean: st = run_mean(r, out); break;
    case TfliteOpKind::Prelu: st = run_prelu(r, out); break;
    case TfliteOpKind::Logistic: st = run_logistic(r, out); break;
    case TfliteOpKind::MaxPool2d:
    case TfliteOpKind::AveragePool2d: st = run_pool(r, out); break;
    case TfliteOpKind::Concatenation: st = run_concat(r, out); break;
    case TfliteOpKind::Pad: st = run_pad(r, out); break;
    case TfliteOpKind::ResizeBilinear: st = run_resize(r, out); break;
    // The values keep their flat order, so reshaping is a plain copy. The input may have other
    // readers and is not moved. The copy waits for need() to succeed, since a.x is not a usable
    // index before that.
    case TfliteOpKind::Reshape: {
      Operands a;
      st = need(r, a, 1);
      if (st) out = r.data(a.x);
      break;
    }
    default: st = r.error("unknown operator");
  }
  return put_back(std::move(st));
}

}  // namespace

// Asked of the processor once, at the first call, and remembered. The fast kernels may run only if
// both AVX2 and FMA are present.
bool cpu_has_fast_path() {
  static const bool has = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  return has;
}

// With allow_fast false the plain loops run on every machine.
Status run_ops(TfliteInterpreter& model, std::span<const float> input, bool allow_fast) {
  auto first = model.first_input();
  if (!first || *first < 0 || static_cast<uint64_t>(*first) >= model.buffers.size())
    return fail("model has no input tensor");
  auto& in = model.buffers[static_cast<size_t>(*first)];
  // The length must match exactly: a shorter input would leave values from the previous run in the
  // tensor, and a longer one would be written past its end.
  if (input.size() != in.size())
    return fail("input length mismatch: got " + std::to_string(input.size()) + ", expected " +
                std::to_string(in.size()));
  std::copy(input.begin(), input.end(), in.begin());
  const bool fast = allow_fast && cpu_has_fast_path();
  // Operators run in stored order, each reading what earlier ones left in the buffers. The first
  // error ends the run, and the outputs written up to then stay.
  for (const auto& op : model.ops) VESK_TRY(run_op(model, op, fast));
  return {};
}

}  // namespace detail

Status run_tflite_ops(TfliteInterpreter& model, std::span<const float> input) {
  return detail::run_ops(model, input, true);
}

const char* tflite_op_name(TfliteOpKind kind) {
  static constexpr const char* kNames[] = {
      "CONV_2D", "DEPTHWISE_CONV_2D", "FULLY_CONNECTED", "ADD",     "MUL",
      "SOFTMAX", "MEAN",              "SUB",             "PRELU",   "LOGISTIC",
      "MAX_POOL_2D", "AVERAGE_POOL_2D", "CONCATENATION", "PAD", "RESIZE_BILINEAR", "RESHAPE"};
  // The enumerator's value is the index, so the names must stand in the order of TfliteOpKind, and
  // a new kind needs its name at the matching place.
  return kNames[static_cast<size_t>(kind)];
}

ChunkPlan plan_pointwise(uint64_t pixels, uint64_t c_in, uint64_t c_out) {
  // Small jobs stay in one piece and run on the calling thread, where the cost of handing work out
  // would outweigh the gain. Both tests must pass before anything is split.
  if (pixels < 32 || pixels * c_in * c_out < 350000) return {1, pixels};
  // Rounding up gives at most four chunks, the last perhaps shorter: 33 pixels make 9, 9, 9 and 6.
  // run_conv relies on chunks × per_chunk covering every pixel.
  uint64_t per = (pixels + 3) / 4;
  return {static_cast<uint32_t>((pixels + per - 1) / per), per};
}

// The same plan by output rows, with the work estimated as taps times output values. 17 rows are
// split into 5, 5, 5 and 2.
ChunkPlan plan_depthwise(uint64_t out_h, uint64_t k_h, uint64_t out_w, uint64_t c_out, uint64_t k_w) {
  if (out_h < 16 || out_h * k_h * out_w * c_out * k_w < 400000) return {1, out_h};
  uint64_t per = (out_h + 3) / 4;
  return {static_cast<uint32_t>((out_h + per - 1) / per), per};
}

}  // namespace rizudurize
