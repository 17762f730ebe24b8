// The bridge to cairo: paths, paints (solid colours and pad gradients), strokes, clip masks and
// pixel draws. Cairo sees our R, G, B, A bytes as its B, G, R, A, so every colour it is given
// has R and B exchanged.
#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "internal.h"

namespace vesk_render::detail {

namespace {

// Owns one reference to a cairo surface, taken over from the functions below by brace
// initialisation. A null pointer is accepted and skipped on destruction. Keep it a local that is
// never copied, because each copy would destroy the same surface.
struct CairoSurface {
  cairo_surface_t* s = nullptr;
  ~CairoSurface() {
    if (s) cairo_surface_destroy(s);
  }
  // Cairo reports a failed creation through the status of the surface it returns, not through a
  // null pointer, so both are tested.
  bool ok() const { return s && cairo_surface_status(s) == CAIRO_STATUS_SUCCESS; }
};

// The draws declare it after their surfaces, so it is destroyed first, while the surfaces are
// still held.
struct CairoContext {
  cairo_t* cr = nullptr;
  explicit CairoContext(cairo_surface_t* s) : cr(cairo_create(s)) {}
  ~CairoContext() { cairo_destroy(cr); }
};

// The surface borrows the bytes, so the buffer must neither move nor be freed while the surface
// lives. Rows are packed at width * 4 bytes, and cairo takes ARGB32 values as premultiplied.
// Callers run size_ok first, which keeps the product and the casts within int.
cairo_surface_t* rgba_surface(uint8_t* data, uint32_t width, uint32_t height) {
  return cairo_image_surface_create_for_data(data, CAIRO_FORMAT_ARGB32, static_cast<int>(width),
                                             static_cast<int>(height),
                                             static_cast<int>(width * 4));
}

// An A8 stride must suit cairo's alignment; otherwise the surface comes back in an error state,
// which CairoSurface::ok catches. raster_fill_mask also draws through this surface, and it holds
// its mask by non-const reference.
cairo_surface_t* mask_surface(const ByteMask& m) {
  // Cairo only reads a mask surface; the bytes stay ours.
  return cairo_image_surface_create_for_data(const_cast<uint8_t*>(m.bytes.data()),
                                             CAIRO_FORMAT_A8, static_cast<int>(m.width),
                                             static_cast<int>(m.height),
                                             static_cast<int>(m.stride));
}

// Cairo image surfaces take at most 32767 pixels a side. The limit also keeps the largest stride
// small: 32767 * 4 = 131068.
bool size_ok(uint32_t w, uint32_t h) { return w > 0 && h > 0 && w <= 32767 && h <= 32767; }

// Cairo takes the matrix column by column, hence ky before kx: x' = sx * x + kx * y + tx. With sx
// 2, kx 1 and tx 5, the point (3, 4) lands at x' = 15. The call replaces the current matrix and
// does not multiply into it.
void set_matrix(cairo_t* cr, const Transform& t) {
  cairo_matrix_t m;
  cairo_matrix_init(&m, t.sx, t.ky, t.kx, t.sy, t.tx, t.ty);
  cairo_set_matrix(cr, &m);
}

// Replaces the current path with p. Move and Line consume one point, Quad two, Cubic three and
// Close none, so the points must match the verbs in number and order. Points are transformed as
// they are added, so the matrix has to be set beforehand.
void append_path(cairo_t* cr, const Path& p) {
  cairo_new_path(cr);
  size_t i = 0;
  Point last{0, 0};
  for (PathVerb v : p.verbs) {
    switch (v) {
      case PathVerb::Move:
        last = p.points[i++];
        cairo_move_to(cr, last.x, last.y);
        break;
      case PathVerb::Line:
        last = p.points[i++];
        cairo_line_to(cr, last.x, last.y);
        break;
      case PathVerb::Quad: {
        Point c = p.points[i], e = p.points[i + 1];
        i += 2;
        // Cairo has no quadratic curves, so the curve is raised to a cubic whose controls lie two
        // thirds of the way from each end to c. From (0, 0) with c (3, 3) and e (6, 0), they are
        // (2, 2) and (4, 2).
        cairo_curve_to(cr, last.x + 2.0 / 3.0 * (c.x - last.x), last.y + 2.0 / 3.0 * (c.y - last.y),
                       e.x + 2.0 / 3.0 * (c.x - e.x), e.y + 2.0 / 3.0 * (c.y - e.y), e.x, e.y);
        last = e;
        break;
      }
      case PathVerb::Cubic: {
        Point a = p.points[i], b = p.points[i + 1], e = p.points[i + 2];
        i += 3;
        cairo_curve_to(cr, a.x, a.y, b.x, b.y, e.x, e.y);
        last = e;
        break;
      }
      case PathVerb::Close:
        cairo_close_path(cr);
        break;
    }
  }
}

// The components go in unpremultiplied, as cairo multiplies by alpha itself. 0x80FF0000 becomes
// (0, 0, 1, 0.502): red sits in cairo's blue place.
void source_rgba(cairo_t* cr, ArgbColor c, double alpha_factor = 1.0) {
  double a = ((c >> 24) & 0xFF) / 255.0 * alpha_factor;
  double r = ((c >> 16) & 0xFF) / 255.0, g = ((c >> 8) & 0xFF) / 255.0, b = (c & 0xFF) / 255.0;
  cairo_set_source_rgba(cr, b, g, r, a);  // R and B exchanged, see above
}

void add_stop(cairo_pattern_t* p, double offset, ArgbColor c, double alpha_factor) {
  double a = ((c >> 24) & 0xFF) / 255.0 * alpha_factor;
  double r = ((c >> 16) & 0xFF) / 255.0, g = ((c >> 8) & 0xFF) / 255.0, b = (c & 0xFF) / 255.0;
  cairo_pattern_add_color_stop_rgba(p, offset, b, g, r, a);
}

// A value outside 1 to 3, 0 included, means plain source-over. DEST_OUT uses only the source's
// alpha, to erase what is already there.
cairo_operator_t blend_operator(uint8_t blend) {
  switch (blend) {
    case 1: return CAIRO_OPERATOR_SCREEN;
    case 2: return CAIRO_OPERATOR_ADD;
    case 3: return CAIRO_OPERATOR_DEST_OUT;
    default: return CAIRO_OPERATOR_OVER;
  }
}

// The paint's colour or gradient as the cairo source, in user space.
void set_paint_source(cairo_t* cr, const CanvasPaint& paint) {
  // Also the fallback below when the gradient's geometry is not finite.
  ArgbColor solid = paint_effective_color(paint);
  if (!paint.has_gradient()) {
    source_rgba(cr, solid);
    return;
  }
  const auto& colors = *paint.gradient_colors;
  const size_t n = colors.size();
  // An explicit opacity takes the place of the paint colour's alpha; the two are not multiplied.
  // Each stop still keeps its own alpha: with no opacity and a paint alpha of 0x80, a stop of
  // alpha 0xFF ends at about 0.502.
  double factor = paint.opacity ? *paint.opacity : ((paint.color >> 24) & 0xFF) / 255.0;
  // Written as a negation so that NaN also becomes 0.
  if (!(factor > 0)) factor = 0;
  factor = std::min(factor, 1.0);
  auto position = [&](size_t i) -> double {
    // Given positions count only when there is one for each colour. Otherwise the stops are spread
    // evenly: three colours get 0, 0.5 and 1.
    double v = (paint.gradient_positions && paint.gradient_positions->size() == n)
                   ? (*paint.gradient_positions)[i]
                   : (n > 1 ? double(i) / double(n - 1) : 0.0);
    if (!(v > 0)) return 0;  // NaN becomes 0
    return std::min(v, 1.0);
  };
  const float* g = paint.gradient_geometry;
  cairo_pattern_t* pattern = nullptr;
  if (paint.gradient_radial) {
    double cx = g[0], cy = g[1];
    // The floor keeps a zero or negative radius from making the matrix below singular.
    double rx = std::max<double>(g[2], 0.001), ry = std::max<double>(g[3], 0.001);
    // std::max returns its first argument when that is NaN, so NaN passes the floor above and is
    // replaced here.
    if (std::isnan(g[2])) rx = 0.001;
    if (std::isnan(g[3])) ry = 0.001;
    if (n == 1) {
      source_rgba(cr, colors[0], factor);
      return;
    }
    // The gradient is a unit circle stretched into an ellipse. A pattern matrix maps user space to
    // pattern space, so the stretch is inverted in place by the condition below. With cx 50 and rx
    // 10, user x 60 maps to 1, where the last stop lies.
    cairo_matrix_t m;
    cairo_matrix_init(&m, rx, 0, 0, ry, cx, cy);
    if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(rx) || !std::isfinite(ry) ||
        cairo_matrix_invert(&m) != CAIRO_STATUS_SUCCESS) {
      source_rgba(cr, solid);
      return;
    }
    pattern = cairo_pattern_create_radial(0, 0, 0, 0, 0, 1);
    cairo_pattern_set_matrix(pattern, &m);
  } else {
    double dist = std::hypot(double{g[2]} - g[0], double{g[3]} - g[1]);
    if (!std::isfinite(dist)) {
      source_rgba(cr, solid);
      return;
    }
    // The two ends practically coincide, so there is no direction to interpolate along and the
    // last colour fills everything.
    if (dist <= 1.0 / 32768.0) {
      source_rgba(cr, colors.back(), factor);
      return;
    }
    if (n == 1) {
      source_rgba(cr, colors[0], factor);
      return;
    }
    pattern = cairo_pattern_create_linear(g[0], g[1], g[2], g[3]);
  }
  // Stops are added in index order because cairo keeps that order for equal offsets, which gives a
  // hard edge between two colours.
  for (size_t i = 0; i < n; ++i) add_stop(pattern, position(i), colors[i], factor);
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  cairo_set_source(cr, pattern);
  // The context holds its own reference by now; this drops only ours.
  cairo_pattern_destroy(pattern);
}

// Cairo puts the context into an error state for a negative or all-zero dash, and nothing would be
// drawn after that. A dash that fails here is ignored and the line comes out solid. The negated
// comparison in the loop rejects NaN.
bool dash_valid(const CanvasPaint& paint) {
  if (!paint.dash) return false;
  const auto& d = *paint.dash;
  if (d.size() < 2 || d.size() % 2 != 0 || !std::isfinite(paint.dash_offset)) return false;
  double sum = 0;
  for (float v : d) {
    if (!(v >= 0) || !std::isfinite(v)) return false;
    sum += v;
  }
  return std::isfinite(sum) && sum > 0;
}

void set_stroke(cairo_t* cr, const CanvasPaint& paint) {
  cairo_set_line_width(cr, std::max(paint.stroke_width, 0.0f));
  // draw_general in shapes.cpp sizes a stroke's area from this same limit; change both together.
  cairo_set_miter_limit(cr, 4.0);
  cairo_set_line_cap(cr, paint.line_cap == 1   ? CAIRO_LINE_CAP_ROUND
                         : paint.line_cap == 2 ? CAIRO_LINE_CAP_SQUARE
                                               : CAIRO_LINE_CAP_BUTT);
  cairo_set_line_join(cr, paint.line_join == 1   ? CAIRO_LINE_JOIN_ROUND
                          : paint.line_join == 2 ? CAIRO_LINE_JOIN_BEVEL
                                                 : CAIRO_LINE_JOIN_MITER);
  if (dash_valid(paint)) {
    // Cairo wants doubles and copies them, so the vector may end with this block.
    std::vector<double> d(paint.dash->begin(), paint.dash->end());
    cairo_set_dash(cr, d.data(), static_cast<int>(d.size()), paint.dash_offset);
  }
}

// The rectangle is in device pixels, so the matrix is reset first, and it stays at identity for
// the caller. A cairo clip can only shrink, so a later clip intersects with this one.
void clip_to(cairo_t* cr, const IRect& b) {
  cairo_identity_matrix(cr);
  cairo_rectangle(cr, b.x, b.y, b.width, b.height);
  cairo_clip(cr);
}

// Draws what `draw` puts on the context, through the mask when there is one: the draw goes to a
// group (bounded by the clip rectangle), which is then composited with the blend through it.
template <class Draw>
void through_mask(cairo_t* cr, const ClipMask* mask, uint8_t blend, Draw draw) {
  if (!mask) {
    cairo_set_operator(cr, blend_operator(blend));
    draw(cr);
    return;
  }
  cairo_push_group(cr);
  // The blend must act once, against the real destination. Inside the empty group an operator such
  // as DEST_OUT would leave nothing to composite.
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  draw(cr);
  // Popping also restores the state saved by the push, so matrix and clip changes made by `draw`
  // end here.
  cairo_pop_group_to_source(cr);
  cairo_identity_matrix(cr);
  cairo_set_operator(cr, blend_operator(blend));
  CairoSurface m{mask_surface(mask->mask)};
  // The mask's pixel (0, 0) lies on the destination's pixel (0, 0). When the mask surface fails,
  // nothing is drawn, so a masked draw never comes out unmasked.
  if (m.ok()) cairo_mask_surface(cr, m.s, 0, 0);
}

}  // namespace

// Cairo refuses a matrix it cannot invert and puts the context into an error state, so the draws
// test this first. The determinant is taken in double to avoid float overflow. A scale of 2 by 3
// gives 6 and passes; sx, kx, ky and sy all 2 give 0 and fail.
bool transform_usable(const Transform& t) {
  for (float v : {t.sx, t.kx, t.ky, t.sy, t.tx, t.ty})
    if (!std::isfinite(v)) return false;
  double det = double{t.sx} * t.sy - double{t.kx} * t.ky;
  return det != 0 && std::isfinite(det);
}

// Four points serve five verbs, since Close takes none. The bounds are stored as given, and
// draw_general derives the drawn area from them.
Path rect_path(const Rect& r) {
  Path p;
  p.verbs = {PathVerb::Move, PathVerb::Line, PathVerb::Line, PathVerb::Line, PathVerb::Close};
  p.points = {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}};
  p.bounds = r;
  return p;
}

// `bounds` is in pixels of dst, and the `stroke` argument decides the mode, not paint.stroke.
// Unusable sizes or transforms leave dst untouched.
void raster_draw_path(PixelBuffer& dst, const Path& path, const CanvasPaint& paint, bool stroke,
                      const Transform& transform, const IRect& bounds, const ClipMask* mask,
                      uint8_t blend) {
  if (!size_ok(dst.width, dst.height) || !transform_usable(transform)) return;
  CairoSurface s{rgba_surface(dst.pixels.data(), dst.width, dst.height)};
  if (!s.ok()) return;
  CairoContext c(s.s);
  cairo_t* cr = c.cr;
  clip_to(cr, bounds);
  cairo_set_antialias(cr, paint.anti_alias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  through_mask(cr, mask, blend, [&](cairo_t* cr) {
    // The matrix comes first: cairo ties the source to the user space in force when it is set, and
    // the path and line width depend on it too.
    set_matrix(cr, transform);
    set_paint_source(cr, paint);
    append_path(cr, path);
    if (stroke) {
      set_stroke(cr, paint);
      cairo_stroke(cr);
    } else {
      cairo_set_fill_rule(cr, path.even_odd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
      cairo_fill(cr);
    }
  });
  // Completes any pending drawing, so that the bytes may be read directly afterwards.
  cairo_surface_flush(s.s);
}

// Adds the path's coverage to what the mask already holds; nothing is cleared here. The transform
// must lead to the mask's own pixels, so a caller with a mask for part of the device shifts it
// first, as build_coverage does.
void raster_fill_mask(ByteMask& mask, const Path& path, const Transform& transform,
                      bool anti_alias) {
  if (!size_ok(mask.width, mask.height) || !transform_usable(transform)) return;
  CairoSurface s{mask_surface(mask)};
  if (!s.ok()) return;
  CairoContext c(s.s);
  cairo_t* cr = c.cr;
  cairo_set_antialias(cr, anti_alias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  set_matrix(cr, transform);
  append_path(cr, path);
  cairo_set_fill_rule(cr, path.even_odd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  // An A8 surface keeps only alpha, so opaque black writes the plain coverage, 255 for a fully
  // covered pixel.
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  cairo_fill(cr);
  cairo_surface_flush(s.s);
}

namespace {

// Draws what `draw(cr, source)` puts on the context, `source` being the pixels as a cairo surface,
// into dst within `bounds`, through the mask and with the blend.
template <class Draw>
void with_image(PixelBuffer& dst, const uint8_t* pixels, uint32_t width, uint32_t height,
                const IRect& bounds, const ClipMask* mask, uint8_t blend, bool anti_alias, Draw draw) {
  if (!size_ok(dst.width, dst.height) || !size_ok(width, height)) return;
  CairoSurface s{rgba_surface(dst.pixels.data(), dst.width, dst.height)};
  // Cairo only reads a source surface.
  CairoSurface src{rgba_surface(const_cast<uint8_t*>(pixels), width, height)};
  if (!s.ok() || !src.ok()) return;
  CairoContext c(s.s);
  cairo_t* cr = c.cr;
  clip_to(cr, bounds);
  cairo_set_antialias(cr, anti_alias ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  // `draw` must use the context passed to it and set its own matrix, which is at identity on
  // entry.
  through_mask(cr, mask, blend, [&](cairo_t* cr) { draw(cr, src.s); });
  cairo_surface_flush(s.s);
}

// Opacity clamped to 0..1; none (nothing to draw) at 0 or for NaN.
std::optional<float> visible_opacity(float opacity) {
  if (!(opacity > 0)) return std::nullopt;
  return std::min(opacity, 1.0f);
}

void paint_with(cairo_t* cr, float opacity) {
  if (opacity >= 1)
    cairo_paint(cr);
  else
    cairo_paint_with_alpha(cr, opacity);
}

}  // namespace

void raster_draw_pixels(PixelBuffer& dst, const uint8_t* pixels, uint32_t width, uint32_t height,
                        const Transform& image_to_device, bool bilinear, float opacity,
                        uint8_t blend, const IRect& bounds, const ClipMask* mask) {
  auto alpha = visible_opacity(opacity);
  if (!alpha || !transform_usable(image_to_device)) return;
  with_image(dst, pixels, width, height, bounds, mask, blend, true, [&](cairo_t* cr, cairo_surface_t* src) {
    set_matrix(cr, image_to_device);
    // Set after the matrix, so one image pixel is one unit of the space that image_to_device maps
    // from.
    cairo_set_source_surface(cr, src, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr),
                             bilinear ? CAIRO_FILTER_BILINEAR : CAIRO_FILTER_NEAREST);
    // Paint covers the whole clip, so the clip is narrowed to the image. Clipping instead of
    // filling lets paint_with apply the opacity.
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_clip(cr);
    paint_with(cr, *alpha);
  });
}

void raster_fill_image(PixelBuffer& dst, const uint8_t* pixels, uint32_t width, uint32_t height,
                       const Transform& user_to_device, const ImageDrawRecord& record,
                       uint8_t blend, const IRect& bounds, const ClipMask* mask) {
  auto alpha = visible_opacity(record.opacity);
  const Transform& m = record.image_to_user;
  if (!alpha || !transform_usable(user_to_device) || !transform_usable(m)) return;
  with_image(dst, pixels, width, height, bounds, mask, blend, record.anti_alias,
             [&](cairo_t* cr, cairo_surface_t* src) {
    set_matrix(cr, user_to_device);
    // The pattern maps user space to image pixels: the inverse of image_to_user.
    cairo_matrix_t pm;
    cairo_matrix_init(&pm, m.sx, m.ky, m.kx, m.sy, m.tx, m.ty);
    // With sx 2 and tx 10 in image_to_user, user x 14 reads image x (14 - 10) / 2 = 2.
    if (cairo_matrix_invert(&pm) != CAIRO_STATUS_SUCCESS) return;
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(src);
    cairo_pattern_set_matrix(pattern, &pm);
    // Edge pixels repeat outwards, as the one-pixel border of a GPU atlas does.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pattern,
                             record.linear_filtering ? CAIRO_FILTER_BILINEAR : CAIRO_FILTER_NEAREST);
    cairo_set_source(cr, pattern);
    cairo_pattern_destroy(pattern);
    const Rect& d = record.dest;
    cairo_rectangle(cr, d.left, d.top, d.right - d.left, d.bottom - d.top);
    cairo_clip(cr);
    paint_with(cr, *alpha);
  });
}

}  // namespace vesk_render::detail
