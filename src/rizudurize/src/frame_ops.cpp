// Frames, their errors and the small operations.
#include <algorithm>
#include <cmath>
#include <cstdio>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "rizudurize/frame.h"

namespace rizudurize {

// Holds frame geometry checks, frame ownership rules and small image and numeric helpers. A
// VisionFrame is a view of pixels that may point into its own `owned` vector or at somebody else's
// memory, and the assignment operators keep that view pointing at the right storage. validate()
// and check_roi() do their sums in 64 bits and report a FrameError, whose message() turns the
// stored numbers into text. morphology() relies on validate() before it touches a row, then runs
// two separable 3 × 3 passes. The remaining functions halve an image, locate an edge in a line of
// samples and solve three linear equations; they keep no state.
const char* pixel_format_name(PixelFormat f) {
  switch (f) {
    case PixelFormat::Gray8: return "Gray8";
    case PixelFormat::Rgb8: return "Rgb8";
    case PixelFormat::Bgra8: return "Bgra8";
  }
  return "Gray8";
}

uint32_t bytes_per_pixel(PixelFormat f) {
  return f == PixelFormat::Rgb8 ? 3 : f == PixelFormat::Bgra8 ? 4 : 1;
}

// The meaning of `a` to `f` depends on the kind, so code that builds an error must fill them in
// the order read here, as validate() and check_roi() do. For StrideTooSmall, `a` is the stride and
// `b` the row bytes.
std::string FrameError::message() const {
  auto n = [](uint64_t v) { return std::to_string(v); };
  switch (kind) {
    case ZeroDimension: return "invalid zero frame dimension: " + n(a) + "x" + n(b);
    case Overflow: return "frame dimension or stride overflow";
    case StrideTooSmall: return "stride " + n(a) + " is smaller than row bytes " + n(b);
    case BufferTooSmall: return "buffer length " + n(a) + " is smaller than required " + n(b);
    case EmptyRegion: return "ROI width or height is zero";
    case RegionOutside:
      return "ROI (" + n(a) + "," + n(b) + "," + n(c) + "x" + n(d) + ") exceeds frame " + n(e) + "x" + n(f);
    case WrongFormat:
      return std::string("expected pixel format ") + pixel_format_name(expected) + ", got " + pixel_format_name(got);
    case Decode: return "frame decode error: " + text;
    case InvalidParameter: return "invalid match parameter: " + text;
  }
  return {};
}

// Copies no pixels: the caller's bytes must outlive the frame and its copies. `owned` stays empty,
// which is how the assignments recognise a borrowed frame. Nothing is checked here; validate()
// does that.
VisionFrame VisionFrame::borrow(std::span<const uint8_t> bytes, uint32_t width, uint32_t height,
                                uint32_t stride, PixelFormat format) {
  VisionFrame f;
  f.pixels = bytes;
  f.width = width;
  f.height = height;
  f.stride = stride;
  f.format = format;
  return f;
}

VisionFrame VisionFrame::gray(std::vector<uint8_t> bytes, uint32_t width, uint32_t height) {
  VisionFrame f;
  f.owned = std::move(bytes);
  // Set after the move, because the view has to point at the storage that `owned` now holds.
  f.pixels = f.owned;
  f.width = width;
  f.height = height;
  f.stride = width;
  return f;
}

VisionFrame& VisionFrame::operator=(const VisionFrame& o) {
  if (this == &o) return *this;
  stride = o.stride, width = o.width, height = o.height, format = o.format;
  owned = o.owned;
  // A copy of an owning frame must view its own copy of the bytes; keeping o's view would leave it
  // dangling once o is gone. A borrowed frame shares the outside bytes.
  pixels = o.owned.empty() ? o.pixels : std::span<const uint8_t>(owned);
  return *this;
}

VisionFrame& VisionFrame::operator=(VisionFrame&& o) noexcept {
  if (this == &o) return *this;
  stride = o.stride, width = o.width, height = o.height, format = o.format;
  // Ownership and view are read before the move, which empties o.owned. The source's view is
  // cleared at the end so that it does not keep pointing into a buffer it gave away.
  bool own = !o.owned.empty();
  auto view = o.pixels;
  owned = std::move(o.owned);
  pixels = own ? std::span<const uint8_t>(owned) : view;
  o.pixels = {};
  return *this;
}

// Zero sizes are refused first, so `height - 1` below cannot wrap. The last row needs its pixels
// but no stride padding: 10 Rgb8 pixels by 4 rows at stride 32 need 32 * 3 + 30 = 126 bytes.
vesk_pal::Result<void, FrameError> VisionFrame::validate() const {
  if (width == 0 || height == 0) return vesk_pal::fail(FrameError{FrameError::ZeroDimension, width, height});
  uint64_t row_bytes = uint64_t{width} * bytes_per_pixel(format);
  if (row_bytes > UINT32_MAX) return vesk_pal::fail(FrameError{FrameError::Overflow});
  if (stride < row_bytes) return vesk_pal::fail(FrameError{FrameError::StrideTooSmall, stride, row_bytes});
  uint64_t need = uint64_t{stride} * (height - 1) + row_bytes;
  if (pixels.size() < need) return vesk_pal::fail(FrameError{FrameError::BufferTooSmall, pixels.size(), need});
  return {};
}

vesk_pal::Result<void, FrameError> check_roi(const Roi& r, uint32_t fw, uint32_t fh) {
  if (r.width == 0 || r.height == 0) return vesk_pal::fail(FrameError{FrameError::EmptyRegion});
  // The 64-bit sums keep a huge offset from wrapping back into the frame: x = 4294967295 with
  // width 1 gives 4294967296 and is an Overflow. The edges are exclusive, so x = 600 with width 40
  // fits a frame 640 wide, and width 41 does not.
  uint64_t right = uint64_t{r.x} + r.width, bottom = uint64_t{r.y} + r.height;
  if (right > UINT32_MAX || bottom > UINT32_MAX) return vesk_pal::fail(FrameError{FrameError::Overflow});
  if (right > fw || bottom > fh)
    return vesk_pal::fail(FrameError{FrameError::RegionOutside, r.x, r.y, r.width, r.height, fw, fh});
  return {};
}

namespace {

// One 3 × 3 pass, the window clipped to the frame: minimum (erode) or maximum (dilate). The
// window is separable: each row's three-wide extreme first, then the extreme of three such rows.
// SSE2 (every x86-64 processor) takes sixteen pixels at a time.
template <bool kMax>
inline uint8_t pick(uint8_t a, uint8_t b) {
  return kMax ? std::max(a, b) : std::min(a, b);
}
#if defined(__SSE2__)
template <bool kMax>
inline __m128i pick16(__m128i a, __m128i b) {
  return kMax ? _mm_max_epu8(a, b) : _mm_min_epu8(a, b);
}
#endif

// The first and last pixels have a two-wide window, and a single pixel is its own extreme. `out`
// must not overlap `r`, since later pixels still read their left neighbour from the input.
template <bool kMax>
void row_extreme(const uint8_t* r, uint32_t w, uint8_t* out) {
  if (w == 1) {
    out[0] = r[0];
    return;
  }
  out[0] = pick<kMax>(r[0], r[1]);
  uint32_t x = 1;
#if defined(__SSE2__)
  // The `right` load reads up to r[x + 16], hence 17 and not 16. With w = 18 one block reads r[0]
  // to r[17] and writes out[1] to out[16]; the last pixel is left to the line after the loops.
  for (; x + 17 <= w; x += 16) {
    __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + x - 1));
    __m128i mid = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + x));
    __m128i right = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + x + 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), pick16<kMax>(pick16<kMax>(left, mid), right));
  }
#endif
  for (; x + 1 < w; ++x) out[x] = pick<kMax>(pick<kMax>(r[x - 1], r[x]), r[x + 1]);
  out[w - 1] = pick<kMax>(r[w - 2], r[w - 1]);
}

template <bool kMax>
void three_rows(const uint8_t* a, const uint8_t* b, const uint8_t* c, uint32_t w, uint8_t* out) {
  uint32_t x = 0;
#if defined(__SSE2__)
  for (; x + 16 <= w; x += 16) {
    __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
    __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
    __m128i vc = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + x));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), pick16<kMax>(pick16<kMax>(va, vb), vc));
  }
#endif
  for (; x < w; ++x) out[x] = pick<kMax>(pick<kMax>(a[x], b[x]), c[x]);
}

// The result is packed w by h whatever the source stride. Both sizes must be at least 1, because
// row 0 is read unconditionally.
template <bool kMax>
std::vector<uint8_t> pass(const uint8_t* src, uint32_t stride, uint32_t w, uint32_t h) {
  std::vector<uint8_t> out(uint64_t{w} * h, 0);
  // The row extremes of three neighbouring rows, reused as the window moves down.
  std::vector<uint8_t> ring(uint64_t{w} * 3);
  // Three slots are enough: computing row y + 1 overwrites row y - 2, which the window has already
  // left.
  auto row = [&](uint32_t y) { return ring.data() + uint64_t{y % 3} * w; };
  row_extreme<kMax>(src, w, row(0));
  if (h > 1) row_extreme<kMax>(src + stride, w, row(1));
  for (uint32_t y = 0; y < h; ++y) {
    if (y + 1 < h && y >= 1) row_extreme<kMax>(src + uint64_t{y + 1} * stride, w, row(y + 1));
    // At the top and bottom the row itself stands in for the missing neighbour. Repeating a value
    // does not change an extreme, so this equals clipping the window.
    const uint8_t* above = row(y > 0 ? y - 1 : y);
    const uint8_t* below = row(y + 1 < h ? y + 1 : y);
    three_rows<kMax>(above, row(y), below, w, out.data() + uint64_t{y} * w);
  }
  return out;
}

}  // namespace

// Operation 3 dilates and then erodes, which closes small dark gaps; other values erode and then
// dilate, which removes small bright specks. A lone 255 among zeros vanishes in the first erosion
// and does not return.
FrameResult<VisionFrame> morphology(const VisionFrame& frame, int operation) {
  if (frame.format != PixelFormat::Gray8) {
    FrameError e{FrameError::WrongFormat};
    e.expected = PixelFormat::Gray8;
    e.got = frame.format;
    return vesk_pal::fail(e);
  }
  if (frame.width == 0 || frame.height == 0)
    return vesk_pal::fail(FrameError{FrameError::ZeroDimension, frame.width, frame.height});
  auto valid = frame.validate();
  if (!valid) return vesk_pal::fail(valid.error());
  const uint32_t w = frame.width, h = frame.height;
  std::vector<uint8_t> first = operation == 3 ? pass<true>(frame.pixels.data(), frame.stride, w, h)
                                              : pass<false>(frame.pixels.data(), frame.stride, w, h);
  std::vector<uint8_t> second = operation == 3 ? pass<false>(first.data(), w, w, h) : pass<true>(first.data(), w, w, h);
  return VisionFrame::gray(std::move(second), w, h);
}

// Averages 2 × 2 blocks of a packed image. An odd last column or row is dropped, so width 5
// becomes 2, while a size of 1 stays 1. Empty or short input gives a black image of at least one
// pixel, not an error.
Halved downsample_half(std::span<const uint8_t> gray, uint32_t width, uint32_t height) {
  Halved out;
  out.width = width < 2 ? 1 : width / 2;
  out.height = height < 2 ? 1 : height / 2;
  out.pixels.assign(uint64_t{out.width} * out.height, 0);
  if (width == 0 || height == 0 || gray.size() < uint64_t{width} * height) return out;
  for (uint32_t y = 0; y < out.height; ++y) {
    // The clamps matter when a side is 1 pixel long: both rows are then row 0, and its pixels
    // simply count twice.
    uint32_t y0 = std::min(2 * y, height - 1), y1 = std::min(y0 + 1, height - 1);
    const uint8_t* r0 = gray.data() + uint64_t{y0} * width;
    const uint8_t* r1 = gray.data() + uint64_t{y1} * width;
    uint8_t* o = out.pixels.data() + uint64_t{y} * out.width;
    for (uint32_t x = 0; x < out.width; ++x) {
      uint32_t x0 = std::min(2 * x, width - 1), x1 = std::min(x0 + 1, width - 1);
      o[x] = static_cast<uint8_t>((r0[x0] + r0[x1] + r1[x0] + r1[x1]) >> 2);
    }
  }
  return out;
}

// g[i] is the slope around sample i + 1, hence the `+ 1` in the result. For 0, 0, 0, 100, 100, 100
// the slopes are 0, 50, 50, 0; the first 50 wins the tie at k = 1, the parabola adds 0.5, and the
// edge lies at 2.5. The returned slope keeps its sign: positive means dark to bright.
std::optional<ProfileEdge> find_profile_edge(std::span<const uint8_t> p) {
  const size_t n = p.size();
  if (n <= 4) return std::nullopt;
  std::vector<double> g(n - 2);
  for (size_t i = 0; i + 2 < n; ++i) g[i] = (double(p[i + 2]) - double(p[i])) * 0.5;
  size_t k = 0;
  for (size_t i = 1; i < g.size(); ++i)
    if (std::fabs(g[i]) > std::fabs(g[k])) k = i;
  if (std::fabs(g[k]) < 15) return std::nullopt;
  double offset = 0;
  // The parabola needs a slope on both sides; the last index of g is n - 3, so a peak at either
  // end keeps its whole position.
  if (k >= 1 && k < n - 3) {
    double a = std::fabs(g[k - 1]), b = std::fabs(g[k]), c = std::fabs(g[k + 1]);
    double d = a - 2 * b + c;
    if (std::fabs(d) > 1e-9) offset = std::clamp((a - c) * 0.5 / d, -0.5, 0.5);
  }
  return ProfileEdge{double(k) + 1 + offset, g[k]};
}

// Gaussian elimination on copies, so the caller's arrays stay as they were. Picking the largest
// remaining pivot limits rounding error; a pivot below 1e-12 means no usable solution. The limit
// is absolute, so it depends on the scale of the equations.
std::optional<std::array<double, 3>> solve3(const std::array<std::array<double, 3>, 3>& m0,
                                            const std::array<double, 3>& rhs0) {
  auto m = m0;
  auto r = rhs0;
  for (int col = 0; col < 2; ++col) {
    int best = col;
    for (int row = col + 1; row < 3; ++row)
      if (std::fabs(m[row][col]) > std::fabs(m[best][col])) best = row;
    if (std::fabs(m[best][col]) < 1e-12) return std::nullopt;
    std::swap(m[col], m[best]);
    std::swap(r[col], r[best]);
    for (int row = col + 1; row < 3; ++row) {
      double f = m[row][col] / m[col][col];
      for (int k = col; k < 3; ++k) m[row][k] -= f * m[col][k];
      r[row] -= f * r[col];
    }
  }
  // Elimination stops after column 1, so the last pivot is tested here, before back substitution
  // divides by it.
  if (std::fabs(m[2][2]) < 1e-12) return std::nullopt;
  std::array<double, 3> x{};
  for (int row = 2; row >= 0; --row) {
    double s = r[row];
    for (int k = row + 1; k < 3; ++k) s -= m[row][k] * x[k];
    x[row] = s / m[row][row];
  }
  return x;
}

}  // namespace rizudurize
