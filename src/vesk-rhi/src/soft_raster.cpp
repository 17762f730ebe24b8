// The soft rasteriser. Blending is done per channel as round(src + dst × (1 − src_a / 255)) on
// premultiplied values, the same whichever path a pixel takes.
#include "soft_raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vesk_rhi::soft {

namespace {

// Four channels of a pixel as floats in 0..255, on SSE2 where the target has it. Both forms do
// the same operations in the same order, so they give the same bytes.
#if defined(__SSE2__)
struct Px {
  __m128 v;
};
inline Px px(float r, float g, float b, float a) { return {_mm_setr_ps(r, g, b, a)}; }
inline Px px_load(const uint8_t* p) {
  uint32_t u;
  std::memcpy(&u, p, 4);
  const __m128i zero = _mm_setzero_si128();
  __m128i i = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(u)), zero);
  return {_mm_cvtepi32_ps(_mm_unpacklo_epi16(i, zero))};
}
inline Px operator*(Px a, Px b) { return {_mm_mul_ps(a.v, b.v)}; }
inline Px operator*(Px a, float k) { return {_mm_mul_ps(a.v, _mm_set1_ps(k))}; }
inline Px operator+(Px a, Px b) { return {_mm_add_ps(a.v, b.v)}; }
inline float alpha_of(Px a) { return _mm_cvtss_f32(_mm_shuffle_ps(a.v, a.v, 3)); }
// Clamped to 0..255 (NaN as 0), rounded half up.
inline void px_store(uint8_t* p, Px a) {
  __m128 v = _mm_min_ps(_mm_max_ps(a.v, _mm_setzero_ps()), _mm_set1_ps(255.0f));
  __m128i i = _mm_cvttps_epi32(_mm_add_ps(v, _mm_set1_ps(0.5f)));
  i = _mm_packs_epi32(i, i);
  i = _mm_packus_epi16(i, i);
  const uint32_t u = static_cast<uint32_t>(_mm_cvtsi128_si32(i));
  std::memcpy(p, &u, 4);
}
#else
struct Px {
  float v[4];
};
inline Px px(float r, float g, float b, float a) { return {{r, g, b, a}}; }
inline Px px_load(const uint8_t* p) {
  return {{static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]),
           static_cast<float>(p[3])}};
}
inline Px operator*(Px a, Px b) {
  for (int c = 0; c < 4; ++c) a.v[c] *= b.v[c];
  return a;
}
inline Px operator*(Px a, float k) {
  for (float& c : a.v) c *= k;
  return a;
}
inline Px operator+(Px a, Px b) {
  for (int c = 0; c < 4; ++c) a.v[c] += b.v[c];
  return a;
}
inline float alpha_of(Px a) { return a.v[3]; }
inline void px_store(uint8_t* p, Px a) {
  for (int c = 0; c < 4; ++c) {
    const float v = a.v[c];
    p[c] = !(v > 0) ? 0 : v >= 255 ? 255 : static_cast<uint8_t>(v + 0.5f);
  }
}
#endif

// `s` holds premultiplied channels in 0..255.
inline void blend_px(uint8_t* d, Px s) {
  const float k = 1.0f - alpha_of(s) * (1.0f / 255.0f);
  px_store(d, s + px_load(d) * k);
}

// The same formula on whole-byte sources, in integers (the results agree: the product never
// falls within float error of a half).
inline void blend_bytes(uint8_t* d, const uint8_t* s) {
  const uint32_t a = s[3];
  if (a == 255) {
    std::memcpy(d, s, 4);
    return;
  }
  const uint32_t k = 255 - a;
  for (int c = 0; c < 4; ++c) d[c] = static_cast<uint8_t>(std::min<uint32_t>(s[c] + (d[c] * k + 127) / 255, 255));
}

// One axis of a bilinear sample: the two texels and the weight of the second. Weights within
// 1/512 of a texel centre snap to it.
struct Tap {
  uint32_t i0 = 0, i1 = 0;
  float f = 0;
};

inline Tap tap(double s, uint32_t n) {
  double i = std::floor(s);
  double f = s - i;
  if (f < 1.0 / 512) {
    f = 0;
  } else if (f > 1 - 1.0 / 512) {
    f = 0;
    i += 1;
  }
  const double hi = static_cast<double>(n) - 1;
  Tap t;
  t.i0 = static_cast<uint32_t>(std::clamp(i, 0.0, hi));
  t.i1 = static_cast<uint32_t>(std::clamp(i + 1, 0.0, hi));
  t.f = static_cast<float>(f);
  return t;
}

inline const uint8_t* texel(const Source& s, uint32_t x, uint32_t y) {
  return s.pixels + size_t{y} * s.stride + size_t{x} * 4;
}

// A bilinear sample in 0..255 per channel.
inline Px sample(const Source& s, const Tap& tx, const Tap& ty) {
  const Px a = px_load(texel(s, tx.i0, ty.i0));
  if (tx.f == 0 && ty.f == 0) return a;
  const Px b = px_load(texel(s, tx.i1, ty.i0));
  const Px c = px_load(texel(s, tx.i0, ty.i1));
  const Px d = px_load(texel(s, tx.i1, ty.i1));
  const Px top = a * (1 - tx.f) + b * tx.f;
  const Px bottom = c * (1 - tx.f) + d * tx.f;
  return top * (1 - ty.f) + bottom * ty.f;
}

// n pixels of one value from p on, four at a time where SSE2 is there: a frame's backgrounds are
// spans of hundreds of pixels, which a pixel-at-a-time loop stores a word at a time.
inline void fill_pixels(uint8_t* p, size_t n, uint32_t value) {
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i v = _mm_set1_epi32(static_cast<int>(value));
  for (; i + 4 <= n; i += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(p + i * 4), v);
#endif
  for (; i < n; ++i) std::memcpy(p + i * 4, &value, 4);
}

PixelRect clamp_to(const PixelRect& r, const Surface& s) {
  return {std::max(r.left, 0), std::max(r.top, 0),
          std::min<int32_t>(r.right, static_cast<int32_t>(s.width)),
          std::min<int32_t>(r.bottom, static_cast<int32_t>(s.height))};
}

PixelRect intersect(const PixelRect& a, const PixelRect& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
          std::min(a.bottom, b.bottom)};
}

}  // namespace

void clear(Surface& dst, const uint8_t rgba[4], const PixelRect& limit) {
  const PixelRect r = clamp_to(limit, dst);
  if (r.empty()) return;
  // One row of the colour, copied to every row.
  const size_t n = size_t(r.right - r.left);
  uint8_t* first = dst.pixels + size_t(r.top) * dst.stride + size_t(r.left) * 4;
  uint32_t value;
  std::memcpy(&value, rgba, 4);
  fill_pixels(first, n, value);
  for (int32_t y = r.top + 1; y < r.bottom; ++y)
    std::memcpy(dst.pixels + size_t(y) * dst.stride + size_t(r.left) * 4, first, n * 4);
}

// ---- quads ------------------------------------------------------------------------------------

void draw_quad(Surface& dst, const Source& src, const QuadConstants& q, const Mask* mask,
               const PixelRect& limit) {
  const PixelRect v{q.mask_bounds[0], q.mask_bounds[1], q.mask_bounds[2], q.mask_bounds[3]};
  // Texture coordinates follow from the whole visible rectangle, however little of it is drawn.
  const PixelRect r = intersect(clamp_to(v, dst), limit);
  if (r.empty() || v.empty() || src.width == 0 || src.height == 0) return;
  const double vw = static_cast<double>(v.right) - v.left, vh = static_cast<double>(v.bottom) - v.top;
  // Texture coordinates at each pixel centre, clamped to the crop rectangle.
  auto axis = [](double lo, double hi, double t, float c0, float c1, uint32_t n) {
    double u = lo + (hi - lo) * t;
    u = std::clamp(u, double{c0}, double{std::max(c0, c1)});
    return tap(u * n - 0.5, n);
  };
  std::vector<Tap> cols(static_cast<size_t>(r.right - r.left));
  bool aligned = true;
  for (int32_t x = r.left; x < r.right; ++x) {
    Tap& t = cols[static_cast<size_t>(x - r.left)];
    t = axis(q.source[0], q.source[2], (x + 0.5 - v.left) / vw, q.crop[0], q.crop[2], src.width);
    aligned &= t.f == 0;
  }
  std::vector<Tap> rows(static_cast<size_t>(r.bottom - r.top));
  for (int32_t y = r.top; y < r.bottom; ++y) {
    Tap& t = rows[static_cast<size_t>(y - r.top)];
    t = axis(q.source[1], q.source[3], (y + 0.5 - v.top) / vh, q.crop[1], q.crop[3], src.height);
    aligned &= t.f == 0;
  }
  // One texel per pixel in order (a tile drawn at its own size): runs of opaque texels are
  // copied whole and transparent ones skipped, which is most of a frame's tiles.
  bool contiguous = aligned && !mask;
  for (size_t k = 1; contiguous && k < cols.size(); ++k) contiguous = cols[k].i0 == cols[0].i0 + k;
  if (contiguous) {
    const size_t n = cols.size();
    for (int32_t y = r.top; y < r.bottom; ++y) {
      const uint8_t* in = texel(src, cols[0].i0, rows[static_cast<size_t>(y - r.top)].i0);
      uint8_t* out = dst.pixels + size_t(y) * dst.stride + size_t(r.left) * 4;
      // 0: opaque, copied; 1: all zero, leaves the pixel as it is; 2: blended.
      auto kind = [&](size_t x) {
        const uint8_t* t = in + x * 4;
        if (t[3] == 255) return 0;
        uint32_t word;
        std::memcpy(&word, t, 4);
        return word == 0 ? 1 : 2;
      };
      for (size_t x = 0; x < n;) {
        const int k = kind(x);
        size_t end = x + 1;
        while (end < n && kind(end) == k) ++end;
        if (k == 0) {
          std::memcpy(out + x * 4, in + x * 4, (end - x) * 4);
        } else if (k == 2) {
          for (size_t i = x; i < end; ++i) blend_bytes(out + i * 4, in + i * 4);
        }
        x = end;
      }
    }
    return;
  }
  for (int32_t y = r.top; y < r.bottom; ++y) {
    const Tap& ty = rows[static_cast<size_t>(y - r.top)];
    uint8_t* out = dst.pixels + size_t(y) * dst.stride;
    const uint8_t* cover =
        mask ? mask->pixels + (size_t(y - mask->y) * mask->row_pixels) * 4 : nullptr;
    for (int32_t x = r.left; x < r.right; ++x) {
      const Tap& tx = cols[static_cast<size_t>(x - r.left)];
      uint8_t* d = out + size_t(x) * 4;
      if (!cover && aligned) {
        blend_bytes(d, texel(src, tx.i0, ty.i0));
        continue;
      }
      Px s = sample(src, tx, ty);
      if (cover) s = s * (static_cast<float>(cover[size_t(x - mask->x) * 4 + 3]) / 255.0f);
      blend_px(d, s);
    }
  }
}

// ---- triangles --------------------------------------------------------------------------------

namespace {

// Vertex positions beyond a million pixels are not drawn (their fixed-point products would
// not fit 64 bits).
constexpr double kMaxCoordinate = 1 << 20;

// floor(v) for |v| well inside the 64-bit range, without a library call.
inline int64_t floor_i64(double v) {
  const int64_t t = static_cast<int64_t>(v);
  return t > v ? t - 1 : t;
}

// floor(a / b) for b > 0, exactly. The quotient is first taken in f64 (cheaper than a 64-bit
// division) and then corrected; for the magnitudes here the estimate is off by at most one.
int64_t floor_div(int64_t a, int64_t b) {
  int64_t q = static_cast<int64_t>(static_cast<double>(a) / static_cast<double>(b));
  while (q * b > a) --q;
  while ((q + 1) * b <= a) ++q;
  return q;
}
int64_t ceil_div(int64_t a, int64_t b) { return -floor_div(-a, b); }

// An attribute as a plane over the triangle: value at pixel (x, y) = base + dx·x + dy·y.
struct Plane {
  double base = 0, dx = 0, dy = 0;
  double at(int64_t x, int64_t y) const { return base + dx * double(x) + dy * double(y); }
};

struct Setup {
  double x[3], y[3], inv_det;
  Plane plane(double a0, double a1, double a2) const {
    const double da1 = a1 - a0, da2 = a2 - a0;
    Plane p;
    p.dx = (da1 * (y[2] - y[0]) - da2 * (y[1] - y[0])) * inv_det;
    p.dy = (da2 * (x[1] - x[0]) - da1 * (x[2] - x[0])) * inv_det;
    // At the pixel centre (x + 0.5, y + 0.5).
    p.base = a0 + p.dx * (0.5 - x[0]) + p.dy * (0.5 - y[0]);
    return p;
  }
};

// floor(M / d) kept exactly while M grows by a fixed step each row: no division per row.
struct Stepper {
  int64_t q = 0, r = 0, d = 1, dq = 0, dr = 0;
  void init(int64_t m, int64_t den, int64_t step) {
    d = den;
    q = floor_div(m, den);
    r = m - q * den;
    dq = floor_div(step, den);
    dr = step - dq * den;
  }
  void next() {
    q += dq;
    r += dr;
    if (r >= d) {
      q += 1;
      r -= d;
    }
  }
  int64_t floor() const { return q; }
  int64_t ceil() const { return q + (r != 0); }
};

// The texel of the last triangle with one texture coordinate (most sample the white texel).
struct TexelCache {
  float u = NAN, v = NAN;
  Px texel = px(0, 0, 0, 0);
};

void raster_triangle(Surface& dst, const Source& src, const vesk2d::BatchVertex* v0,
                     const vesk2d::BatchVertex* v1, const vesk2d::BatchVertex* v2,
                     const PixelRect& scissor, std::span<const PixelRect> limits, const PixelRect& reach,
                     TexelCache& cache) {
  const vesk2d::BatchVertex* v[3] = {v0, v1, v2};
  int64_t X[3], Y[3];
  for (int k = 0; k < 3; ++k) {
    const double x = v[k]->x, y = v[k]->y;
    if (!(std::fabs(x) <= kMaxCoordinate) || !(std::fabs(y) <= kMaxCoordinate)) return;
    // To 1/256 pixel, halves up.
    X[k] = floor_i64(x * 256 + 0.5);
    Y[k] = floor_i64(y * 256 + 0.5);
  }
  int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (Y[1] - Y[0]) * (X[2] - X[0]);
  if (area == 0) return;
  if (area < 0) {
    std::swap(v[1], v[2]);
    std::swap(X[1], X[2]);
    std::swap(Y[1], Y[2]);
    area = -area;
  }
  const int64_t min_x = std::min({X[0], X[1], X[2]}), max_x = std::max({X[0], X[1], X[2]});
  const int64_t min_y = std::min({Y[0], Y[1], Y[2]}), max_y = std::max({Y[0], Y[1], Y[2]});
  int64_t row0 = std::max<int64_t>(ceil_div(min_y - 128, 256), scissor.top);
  int64_t row1 = std::min<int64_t>(floor_div(max_y - 128, 256), int64_t{scissor.bottom} - 1);
  if (row0 > row1) return;
  const int64_t col0 = std::max<int64_t>(ceil_div(min_x - 128, 256), scissor.left);
  const int64_t col1 = std::min<int64_t>(floor_div(max_x - 128, 256), int64_t{scissor.right} - 1);
  if (col0 > col1) return;
  // Only the pixels of the limits are written; rows and spans come out of exact integer steps and
  // colours are stepped from each span's first pixel, so each written pixel is what it is
  // without them. `reach` bounds the limits.
  if (row1 < reach.top || row0 >= reach.bottom || col1 < reach.left || col0 >= reach.right) return;
  // Of several limits far apart (a caption, a moving body), a triangle mostly meets one or none:
  // only those it meets are walked, over their own rows.
  PixelRect met[8];
  size_t n_met = 0;
  PixelRect met_reach{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  bool all = limits.size() > std::size(met);
  for (size_t i = 0; i < limits.size() && !all; ++i) {
    const PixelRect& l = limits[i];
    if (row1 < l.top || row0 >= l.bottom || col1 < l.left || col0 >= l.right) continue;
    met[n_met++] = l;
    met_reach = {std::min(met_reach.left, l.left), std::min(met_reach.top, l.top),
                 std::max(met_reach.right, l.right), std::max(met_reach.bottom, l.bottom)};
  }
  const PixelRect& rows = all ? reach : met_reach;
  if (!all) {
    if (n_met == 0) return;
    limits = std::span<const PixelRect>(met, n_met);
  }
  row0 = std::max<int64_t>(row0, rows.top);
  row1 = std::min<int64_t>(row1, int64_t{rows.bottom} - 1);
  if (row0 > row1) return;

  // Edge i lies opposite vertex i. With K(Py) = ex·(Py − ay) + ey·ax, a pixel centre P is inside
  // when K − ey·Px ≥ t for every edge, t being 0 on top and left edges (a centre exactly on them
  // is drawn) and 1 elsewhere. Solved for the pixel column, each edge bounds a row's span from
  // one side (a horizontal edge admits or refuses whole rows); the bounds are stepped from row to
  // row.
  Stepper lo[3], hi[3];
  int n_lo = 0, n_hi = 0;
  int64_t flat_k = 0, flat_dk = 0, flat_t = 0;
  bool has_flat = false;
  const int64_t py0 = 256 * row0 + 128;
  for (int i = 0; i < 3; ++i) {
    const int a = (i + 1) % 3, b = (i + 2) % 3;
    const int64_t ex = X[b] - X[a], ey = Y[b] - Y[a];
    const int64_t t = ((ey == 0 && ex > 0) || ey < 0) ? 0 : 1;
    const int64_t k0 = ex * (py0 - Y[a]) + ey * X[a];
    if (ey == 0) {
      has_flat = true;
      flat_k = k0;
      flat_dk = 256 * ex;
      flat_t = t;
    } else if (ey < 0) {
      // Px ≥ (t − K) / −ey, so column ≥ ceil((t − K − 128·(−ey)) / (256·(−ey))).
      lo[n_lo++].init(t - k0 + 128 * ey, -256 * ey, -256 * ex);
    } else {
      // Px ≤ (K − t) / ey, so column ≤ floor((K − t − 128·ey) / (256·ey)).
      hi[n_hi++].init(k0 - t - 128 * ey, 256 * ey, 256 * ex);
    }
  }

  const bool same_uv = v[0]->u == v[1]->u && v[0]->u == v[2]->u && v[0]->v == v[1]->v && v[0]->v == v[2]->v;
  const bool same_color = v[0]->r == v[1]->r && v[0]->r == v[2]->r && v[0]->g == v[1]->g &&
                          v[0]->g == v[2]->g && v[0]->b == v[1]->b && v[0]->b == v[2]->b &&
                          v[0]->a == v[1]->a && v[0]->a == v[2]->a;
  Setup st;
  if (!same_uv || !same_color) {
    for (int k = 0; k < 3; ++k) {
      st.x[k] = static_cast<double>(X[k]) / 256;
      st.y[k] = static_cast<double>(Y[k]) / 256;
    }
    st.inv_det = 65536 / static_cast<double>(area);
  }
  const double tw = src.width, th = src.height;
  // Texel coordinates (u·w − 0.5) and colours as planes, where they vary.
  Plane ps, pt, pc[4];
  if (same_uv) {
    ps.base = v[0]->u * tw - 0.5;
    pt.base = v[0]->v * th - 0.5;
  } else {
    ps = st.plane(v[0]->u * tw - 0.5, v[1]->u * tw - 0.5, v[2]->u * tw - 0.5);
    pt = st.plane(v[0]->v * th - 0.5, v[1]->v * th - 0.5, v[2]->v * th - 0.5);
  }
  const float* c0 = &v[0]->r;
  const float* c1 = &v[1]->r;
  const float* c2 = &v[2]->r;
  if (!same_color)
    for (int c = 0; c < 4; ++c) pc[c] = st.plane(c0[c], c1[c], c2[c]);
  const Px color = px(c0[0], c0[1], c0[2], c0[3]);

  // Texels that line up with the pixels are read directly.
  constexpr double kAlign = 1.0 / 512;
  bool direct = false;
  int64_t off_s = 0, off_t = 0;
  if (!same_uv && std::fabs(ps.dx - 1) < 1e-4 && std::fabs(ps.dy) < 1e-4 && std::fabs(pt.dx) < 1e-4 &&
      std::fabs(pt.dy - 1) < 1e-4) {
    const double s0 = ps.at(0, 0), t0 = pt.at(0, 0);
    if (std::fabs(s0 - std::round(s0)) < kAlign && std::fabs(t0 - std::round(t0)) < kAlign) {
      direct = true;
      off_s = std::llround(s0);
      off_t = std::llround(t0);
    }
  }

  Px texel_once = px(0, 0, 0, 0), flat = px(0, 0, 0, 0);
  uint32_t flat_pixel = 0;
  bool flat_opaque = false;
  if (same_uv) {
    if (cache.u != v[0]->u || cache.v != v[0]->v) {
      cache.u = v[0]->u;
      cache.v = v[0]->v;
      cache.texel = sample(src, tap(ps.at(0, 0), src.width), tap(pt.at(0, 0), src.height));
    }
    texel_once = cache.texel;
    flat = texel_once * color;
    if (same_color && alpha_of(flat) == 255.0f) {
      flat_opaque = true;
      uint8_t bytes[4];
      px_store(bytes, flat);
      std::memcpy(&flat_pixel, bytes, 4);
    }
  }

  const int64_t w_max = static_cast<int64_t>(src.width) - 1, h_max = static_cast<int64_t>(src.height) - 1;
  for (int64_t y = row0; y <= row1; ++y) {
    int64_t x0 = col0, x1 = col1;
    for (int i = 0; i < n_lo; ++i) {
      x0 = std::max(x0, lo[i].ceil());
      lo[i].next();
    }
    for (int i = 0; i < n_hi; ++i) {
      x1 = std::min(x1, hi[i].floor());
      hi[i].next();
    }
    bool empty = false;
    if (has_flat) {
      empty = flat_k < flat_t;
      flat_k += flat_dk;
    }
    if (empty || x0 > x1) continue;
    uint8_t* row = dst.pixels + size_t(y) * dst.stride;
    for (const PixelRect& limit : limits) {
      if (y < limit.top || y >= limit.bottom) continue;
      const int64_t w0 = std::max<int64_t>(x0, limit.left), w1 = std::min<int64_t>(x1, int64_t{limit.right} - 1);
      if (w0 > w1) continue;
      if (same_uv && same_color) {
        if (flat_opaque) {
          fill_pixels(row + size_t(w0) * 4, static_cast<size_t>(w1 - w0 + 1), flat_pixel);
        } else {
          for (int64_t x = w0; x <= w1; ++x) blend_px(row + size_t(x) * 4, flat);
        }
        continue;
      }
      // Colours step along the row in f32 from their exact value at its first pixel.
      Px col = color, col_step = px(0, 0, 0, 0);
      if (!same_color) {
        col = px(float(pc[0].at(x0, y)), float(pc[1].at(x0, y)), float(pc[2].at(x0, y)), float(pc[3].at(x0, y)));
        col_step = px(float(pc[0].dx), float(pc[1].dx), float(pc[2].dx), float(pc[3].dx));
        for (int64_t x = x0; x < w0; ++x) col = col + col_step;
      }
      const uint8_t* tex_row =
          direct ? src.pixels + size_t(std::clamp<int64_t>(y + off_t, 0, h_max)) * src.stride : nullptr;
      for (int64_t x = w0; x <= w1; ++x) {
        Px s;
        if (same_uv) {
          s = texel_once;
        } else if (direct) {
          s = px_load(tex_row + size_t(std::clamp<int64_t>(x + off_s, 0, w_max)) * 4);
        } else {
          s = sample(src, tap(ps.at(x, y), src.width), tap(pt.at(x, y), src.height));
        }
        blend_px(row + size_t(x) * 4, s * col);
        if (!same_color) col = col + col_step;
      }
    }
  }
}

// The pixels whose centres lie strictly inside the rectangle the two triangles from vertex `first`
// on make together, when they are an axis-aligned rectangle split along a diagonal in one texel and
// one colour that come out opaque: every such pixel ends as that colour whatever was under it (a
// centre on the diagonal is drawn by one of the two). Empty otherwise.
PixelRect opaque_rect(const Source& src, std::span<const vesk2d::BatchVertex> v, size_t first,
                      const PixelRect& scissor) {
  const PixelRect none{0, 0, 0, 0};
  if (first + 6 > v.size()) return none;
  const vesk2d::BatchVertex& a = v[first];
  int64_t X[6], Y[6];
  for (size_t k = 0; k < 6; ++k) {
    const vesk2d::BatchVertex& b = v[first + k];
    if (b.u != a.u || b.v != a.v || b.r != a.r || b.g != a.g || b.b != a.b || b.a != a.a) return none;
    if (!(std::fabs(b.x) <= kMaxCoordinate) || !(std::fabs(b.y) <= kMaxCoordinate)) return none;
    X[k] = floor_i64(double{b.x} * 256 + 0.5);
    Y[k] = floor_i64(double{b.y} * 256 + 0.5);
  }
  const int64_t x0 = *std::min_element(X, X + 6), x1 = *std::max_element(X, X + 6);
  const int64_t y0 = *std::min_element(Y, Y + 6), y1 = *std::max_element(Y, Y + 6);
  if (x0 == x1 || y0 == y1) return none;
  // Each triangle takes three of the four corners, and the two leave out opposite ones.
  int missing[2];
  for (int t = 0; t < 2; ++t) {
    int seen = 0;
    for (int k = 0; k < 3; ++k) {
      const int64_t x = X[t * 3 + k], y = Y[t * 3 + k];
      if ((x != x0 && x != x1) || (y != y0 && y != y1)) return none;
      seen |= 1 << ((x == x1 ? 1 : 0) + (y == y1 ? 2 : 0));
    }
    if (__builtin_popcount(static_cast<unsigned>(seen)) != 3) return none;
    missing[t] = __builtin_ctz(static_cast<unsigned>(~seen & 15));
  }
  if ((missing[0] ^ missing[1]) != 3) return none;
  const Px flat = sample(src, tap(double{a.u} * src.width - 0.5, src.width),
                         tap(double{a.v} * src.height - 0.5, src.height)) *
                  px(a.r, a.g, a.b, a.a);
  if (alpha_of(flat) != 255.0f) return none;
  // Centres 256·c + 128 strictly between the edges.
  const PixelRect inside{static_cast<int32_t>(std::clamp<int64_t>(floor_div(x0 - 128, 256) + 1, INT32_MIN, INT32_MAX)),
                         static_cast<int32_t>(std::clamp<int64_t>(floor_div(y0 - 128, 256) + 1, INT32_MIN, INT32_MAX)),
                         static_cast<int32_t>(std::clamp<int64_t>(ceil_div(x1 - 128, 256), INT32_MIN, INT32_MAX)),
                         static_cast<int32_t>(std::clamp<int64_t>(ceil_div(y1 - 128, 256), INT32_MIN, INT32_MAX))};
  const PixelRect r{std::max(inside.left, scissor.left), std::max(inside.top, scissor.top),
                    std::min(inside.right, scissor.right), std::min(inside.bottom, scissor.bottom)};
  return r.empty() ? none : r;
}

// The pixels a triangle may touch: its bounds' pixel centres, within the scissor.
PixelRect triangle_bounds(const vesk2d::BatchVertex* v, const PixelRect& scissor) {
  double x0 = v[0].x, x1 = v[0].x, y0 = v[0].y, y1 = v[0].y;
  for (int k = 1; k < 3; ++k) {
    x0 = std::min<double>(x0, v[k].x), x1 = std::max<double>(x1, v[k].x);
    y0 = std::min<double>(y0, v[k].y), y1 = std::max<double>(y1, v[k].y);
  }
  if (!(std::fabs(x0) <= kMaxCoordinate && std::fabs(x1) <= kMaxCoordinate && std::fabs(y0) <= kMaxCoordinate &&
        std::fabs(y1) <= kMaxCoordinate))
    return {0, 0, 0, 0};
  // One pixel wider on each side than the centres the rasteriser can reach.
  return {std::max<int32_t>(static_cast<int32_t>(std::floor(x0)) - 1, scissor.left),
          std::max<int32_t>(static_cast<int32_t>(std::floor(y0)) - 1, scissor.top),
          std::min<int32_t>(static_cast<int32_t>(std::ceil(x1)) + 1, scissor.right),
          std::min<int32_t>(static_cast<int32_t>(std::ceil(y1)) + 1, scissor.bottom)};
}

bool contains(const PixelRect& outer, const PixelRect& inner) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

// Opaque rectangles of at least this many pixels hide what the same draw put under them before.
constexpr int64_t kMinOccluderArea = 4096;

}  // namespace

bool covers_opaquely(const Surface& dst, const Source& src, std::span<const vesk2d::BatchVertex> vertices,
                     const PixelRect& scissor) {
  if (src.width == 0 || src.height == 0) return false;
  const PixelRect r = opaque_rect(src, vertices, 0, clamp_to(scissor, dst));
  return r.left <= 0 && r.top <= 0 && r.right >= static_cast<int32_t>(dst.width) &&
         r.bottom >= static_cast<int32_t>(dst.height);
}

void draw_triangles(Surface& dst, const Source& src, std::span<const vesk2d::BatchVertex> vertices,
                    const PixelRect& scissor, std::span<const PixelRect> limits) {
  const PixelRect r = clamp_to(scissor, dst);
  if (r.empty() || src.width == 0 || src.height == 0) return;
  // The limits that meet the scissor, and their bounds.
  thread_local std::vector<PixelRect> near;
  near.clear();
  PixelRect reach{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (const PixelRect& l : limits) {
    const PixelRect k = intersect(l, r);
    if (k.empty()) continue;
    near.push_back(k);
    reach = {std::min(reach.left, k.left), std::min(reach.top, k.top), std::max(reach.right, k.right),
             std::max(reach.bottom, k.bottom)};
  }
  if (near.empty()) return;
  // A window's background, then a view's that covers it: what a later opaque rectangle of the same
  // draw hides is not drawn (the view fills every pixel of it again).
  struct Occluder {
    size_t first;  // its first vertex
    PixelRect rect;
  };
  thread_local std::vector<Occluder> occluders;
  occluders.clear();
  for (size_t i = 0; i + 6 <= vertices.size(); i += 3) {
    const PixelRect o = opaque_rect(src, vertices, i, r);
    if (int64_t{o.right - o.left} * (o.bottom - o.top) < kMinOccluderArea) continue;
    occluders.push_back({i, o});
    i += 3;
  }
  TexelCache cache;
  size_t next = 0;  // the first occluder that may lie after the triangle
  for (size_t i = 0; i + 2 < vertices.size(); i += 3) {
    while (next < occluders.size() && occluders[next].first <= i) ++next;
    bool hidden = false;
    if (next < occluders.size()) {
      const PixelRect b = triangle_bounds(&vertices[i], r);
      for (size_t k = next; k < occluders.size() && !hidden; ++k) hidden = contains(occluders[k].rect, b);
    }
    if (!hidden) raster_triangle(dst, src, &vertices[i], &vertices[i + 1], &vertices[i + 2], r, near, reach, cache);
  }
}

}  // namespace vesk_rhi::soft
