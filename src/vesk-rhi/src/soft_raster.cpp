// The soft rasteriser. Blending is done per channel as round(src + dst × (1 − src_a / 255)) on
// premultiplied values, the same whichever path a pixel takes.
#include "soft_raster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace vesk_rhi::soft {

namespace {

inline uint8_t to_u8(float v) {
  if (!(v > 0)) return 0;
  if (v >= 255) return 255;
  return static_cast<uint8_t>(v + 0.5f);
}

// `s` holds premultiplied channels in 0..255.
inline void blend_float(uint8_t* d, const float s[4]) {
  const float k = 1.0f - s[3] / 255.0f;
  for (int c = 0; c < 4; ++c) d[c] = to_u8(s[c] + static_cast<float>(d[c]) * k);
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
inline void sample(const Source& s, const Tap& tx, const Tap& ty, float out[4]) {
  const uint8_t* a = texel(s, tx.i0, ty.i0);
  if (tx.f == 0 && ty.f == 0) {
    for (int c = 0; c < 4; ++c) out[c] = a[c];
    return;
  }
  const uint8_t* b = texel(s, tx.i1, ty.i0);
  const uint8_t* c0 = texel(s, tx.i0, ty.i1);
  const uint8_t* d = texel(s, tx.i1, ty.i1);
  const float fx = tx.f, fy = ty.f;
  for (int c = 0; c < 4; ++c) {
    const float top = a[c] + (b[c] - a[c]) * fx;
    const float bottom = c0[c] + (d[c] - c0[c]) * fx;
    out[c] = top + (bottom - top) * fy;
  }
}

PixelRect clamp_to(const PixelRect& r, const Surface& s) {
  return {std::max(r.left, 0), std::max(r.top, 0),
          std::min<int32_t>(r.right, static_cast<int32_t>(s.width)),
          std::min<int32_t>(r.bottom, static_cast<int32_t>(s.height))};
}

}  // namespace

void clear(Surface& dst, const uint8_t rgba[4]) {
  uint32_t v;
  std::memcpy(&v, rgba, 4);
  for (uint32_t y = 0; y < dst.height; ++y) {
    uint8_t* row = dst.pixels + size_t{y} * dst.stride;
    for (uint32_t x = 0; x < dst.width; ++x) std::memcpy(row + size_t{x} * 4, &v, 4);
  }
}

// ---- quads ------------------------------------------------------------------------------------

void draw_quad(Surface& dst, const Source& src, const QuadConstants& q, const Mask* mask) {
  const PixelRect v{q.mask_bounds[0], q.mask_bounds[1], q.mask_bounds[2], q.mask_bounds[3]};
  const PixelRect r = clamp_to(v, dst);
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
      float s[4];
      sample(src, tx, ty, s);
      if (cover) {
        const float k = static_cast<float>(cover[size_t(x - mask->x) * 4 + 3]) / 255.0f;
        for (float& c : s) c *= k;
      }
      blend_float(d, s);
    }
  }
}

// ---- triangles --------------------------------------------------------------------------------

namespace {

// Vertex positions beyond a million pixels are not drawn (their fixed-point products would
// not fit 64 bits).
constexpr double kMaxCoordinate = 1 << 20;

int64_t floor_div(int64_t a, int64_t b) {  // b > 0
  int64_t q = a / b;
  if ((a % b != 0) && (a < 0)) --q;
  return q;
}
int64_t ceil_div(int64_t a, int64_t b) { return -floor_div(-a, b); }

// An attribute as a plane over the triangle: value at pixel (x, y) = base + dx·x + dy·y.
struct Plane {
  double base = 0, dx = 0, dy = 0;
  double at(int32_t x, int32_t y) const { return base + dx * x + dy * y; }
};

struct Setup {
  double x[3], y[3], det;
  Plane plane(float a0, float a1, float a2) const {
    const double da1 = double{a1} - a0, da2 = double{a2} - a0;
    Plane p;
    p.dx = (da1 * (y[2] - y[0]) - da2 * (y[1] - y[0])) / det;
    p.dy = (da2 * (x[1] - x[0]) - da1 * (x[2] - x[0])) / det;
    // At the pixel centre (x + 0.5, y + 0.5).
    p.base = a0 + p.dx * (0.5 - x[0]) + p.dy * (0.5 - y[0]);
    return p;
  }
};

void raster_triangle(Surface& dst, const Source& src, const vesk2d::BatchVertex* v0,
                     const vesk2d::BatchVertex* v1, const vesk2d::BatchVertex* v2,
                     const PixelRect& scissor) {
  const vesk2d::BatchVertex* v[3] = {v0, v1, v2};
  int64_t X[3], Y[3];
  for (int k = 0; k < 3; ++k) {
    const double x = v[k]->x, y = v[k]->y;
    if (!(std::fabs(x) <= kMaxCoordinate) || !(std::fabs(y) <= kMaxCoordinate)) return;
    X[k] = std::llround(x * 256);
    Y[k] = std::llround(y * 256);
  }
  int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (Y[1] - Y[0]) * (X[2] - X[0]);
  if (area == 0) return;
  if (area < 0) {
    std::swap(v[1], v[2]);
    std::swap(X[1], X[2]);
    std::swap(Y[1], Y[2]);
    area = -area;
  }
  // Edge i lies opposite vertex i; w_i(P) = K_i − ey_i·Px ≥ t_i inside, where t_i is 0 on top
  // and left edges (a pixel centre exactly on them is drawn) and 1 elsewhere.
  int64_t ex[3], ey[3], ax[3], ay[3], t[3];
  for (int i = 0; i < 3; ++i) {
    const int a = (i + 1) % 3, b = (i + 2) % 3;
    ex[i] = X[b] - X[a];
    ey[i] = Y[b] - Y[a];
    ax[i] = X[a];
    ay[i] = Y[a];
    const bool top_left = (ey[i] == 0 && ex[i] > 0) || ey[i] < 0;
    t[i] = top_left ? 0 : 1;
  }
  const int64_t min_x = std::min({X[0], X[1], X[2]}), max_x = std::max({X[0], X[1], X[2]});
  const int64_t min_y = std::min({Y[0], Y[1], Y[2]}), max_y = std::max({Y[0], Y[1], Y[2]});
  const int64_t row0 = std::max<int64_t>(ceil_div(min_y - 128, 256), scissor.top);
  const int64_t row1 = std::min<int64_t>(floor_div(max_y - 128, 256), int64_t{scissor.bottom} - 1);
  if (row0 > row1) return;

  Setup st;
  for (int k = 0; k < 3; ++k) {
    st.x[k] = static_cast<double>(X[k]) / 256;
    st.y[k] = static_cast<double>(Y[k]) / 256;
  }
  st.det = static_cast<double>(area) / 65536;
  const bool same_uv = v[0]->u == v[1]->u && v[0]->u == v[2]->u && v[0]->v == v[1]->v && v[0]->v == v[2]->v;
  const bool same_color = v[0]->r == v[1]->r && v[0]->r == v[2]->r && v[0]->g == v[1]->g &&
                          v[0]->g == v[2]->g && v[0]->b == v[1]->b && v[0]->b == v[2]->b &&
                          v[0]->a == v[1]->a && v[0]->a == v[2]->a;
  const double tw = src.width, th = src.height;
  // Texel coordinates (u·w − 0.5) and colours as planes.
  const Plane ps = st.plane(static_cast<float>(v[0]->u * tw - 0.5), static_cast<float>(v[1]->u * tw - 0.5),
                            static_cast<float>(v[2]->u * tw - 0.5));
  const Plane pt = st.plane(static_cast<float>(v[0]->v * th - 0.5), static_cast<float>(v[1]->v * th - 0.5),
                            static_cast<float>(v[2]->v * th - 0.5));
  Plane pc[4];
  const float* c0 = &v[0]->r;
  const float* c1 = &v[1]->r;
  const float* c2 = &v[2]->r;
  for (int c = 0; c < 4; ++c) pc[c] = st.plane(c0[c], c1[c], c2[c]);

  // Texels that line up with the pixels are read directly.
  constexpr double kAlign = 1.0 / 512;
  const bool unit_map = !same_uv && std::fabs(ps.dx - 1) < 1e-4 && std::fabs(ps.dy) < 1e-4 &&
                        std::fabs(pt.dx) < 1e-4 && std::fabs(pt.dy - 1) < 1e-4;
  int64_t off_s = 0, off_t = 0;
  bool direct = false;
  if (unit_map) {
    const double s0 = ps.at(0, 0), t0 = pt.at(0, 0);
    if (std::fabs(s0 - std::round(s0)) < kAlign && std::fabs(t0 - std::round(t0)) < kAlign) {
      direct = true;
      off_s = std::llround(s0);
      off_t = std::llround(t0);
    }
  }

  float flat[4] = {0, 0, 0, 0};
  uint32_t flat_pixel = 0;
  bool flat_opaque = false;
  if (same_uv) {
    float tex[4];
    sample(src, tap(ps.at(0, 0), src.width), tap(pt.at(0, 0), src.height), tex);
    if (same_color) {
      for (int c = 0; c < 4; ++c) flat[c] = tex[c] * c0[c];
      if (flat[3] == 255.0f) {
        flat_opaque = true;
        const uint8_t px[4] = {to_u8(flat[0]), to_u8(flat[1]), to_u8(flat[2]), 255};
        std::memcpy(&flat_pixel, px, 4);
      }
    } else {
      for (int c = 0; c < 4; ++c) flat[c] = tex[c];  // times the interpolated colour below
    }
  }

  const int64_t w_max = static_cast<int64_t>(src.width) - 1, h_max = static_cast<int64_t>(src.height) - 1;
  for (int64_t y = row0; y <= row1; ++y) {
    const int64_t py = 256 * y + 128;
    int64_t lo = min_x, hi = max_x;
    bool empty = false;
    for (int i = 0; i < 3 && !empty; ++i) {
      const int64_t k = ex[i] * (py - ay[i]) + ey[i] * ax[i];
      if (ey[i] == 0) {
        empty = k < t[i];
      } else if (ey[i] < 0) {
        lo = std::max(lo, ceil_div(t[i] - k, -ey[i]));
      } else {
        hi = std::min(hi, floor_div(k - t[i], ey[i]));
      }
    }
    if (empty) continue;
    const int64_t x0 = std::max<int64_t>(ceil_div(lo - 128, 256), scissor.left);
    const int64_t x1 = std::min<int64_t>(floor_div(hi - 128, 256), int64_t{scissor.right} - 1);
    if (x0 > x1) continue;
    uint8_t* row = dst.pixels + size_t(y) * dst.stride;
    const int32_t iy = static_cast<int32_t>(y);
    if (same_uv && same_color) {
      if (flat_opaque) {
        for (int64_t x = x0; x <= x1; ++x) std::memcpy(row + size_t(x) * 4, &flat_pixel, 4);
      } else {
        for (int64_t x = x0; x <= x1; ++x) blend_float(row + size_t(x) * 4, flat);
      }
      continue;
    }
    for (int64_t x = x0; x <= x1; ++x) {
      const int32_t ix = static_cast<int32_t>(x);
      float s[4];
      if (same_uv) {
        std::memcpy(s, flat, sizeof s);
      } else if (direct) {
        const uint8_t* tx = texel(src, static_cast<uint32_t>(std::clamp<int64_t>(x + off_s, 0, w_max)),
                                  static_cast<uint32_t>(std::clamp<int64_t>(y + off_t, 0, h_max)));
        for (int c = 0; c < 4; ++c) s[c] = tx[c];
      } else {
        sample(src, tap(ps.at(ix, iy), src.width), tap(pt.at(ix, iy), src.height), s);
      }
      if (same_color) {
        for (int c = 0; c < 4; ++c) s[c] *= c0[c];
      } else {
        for (int c = 0; c < 4; ++c) s[c] *= static_cast<float>(pc[c].at(ix, iy));
      }
      blend_float(row + size_t(x) * 4, s);
    }
  }
}

}  // namespace

void draw_triangles(Surface& dst, const Source& src, std::span<const vesk2d::BatchVertex> vertices,
                    const PixelRect& scissor) {
  const PixelRect r = clamp_to(scissor, dst);
  if (r.empty() || src.width == 0 || src.height == 0) return;
  for (size_t i = 0; i + 2 < vertices.size(); i += 3)
    raster_triangle(dst, src, &vertices[i], &vertices[i + 1], &vertices[i + 2], r);
}

}  // namespace vesk_rhi::soft
