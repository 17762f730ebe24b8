// Drawing helpers of the form: ellipses in paths, the frame around a Trend chart, where an image
// shows inside a box, and the form's accent colour.
#include <algorithm>
#include <cmath>

#include "vesk-render/canvas.h"
#include "vesk-ui/helpers.h"

namespace vesk_ui {

vesk_render::PathBuilder& path_push_oval(vesk_render::PathBuilder& b, float left, float top, float right, float bottom) {
  const auto r = vesk_render::rect_from_ltrb(left, top, right, bottom);
  if (!r) return b;
  const float cx = (r->left + r->right) / 2, cy = (r->top + r->bottom) / 2;
  // Each quarter is the conic of weight √2/2 through the corner between two side middles, which
  // is a quarter of the ellipse; as a cubic its handles reach 4/3 · w / (1 + w) of the way.
  constexpr float w = 0.70710677f;
  constexpr float k = 4.0f / 3.0f * w / (1 + w);
  auto quarter = [&](float x0, float y0, float corner_x, float corner_y, float x1, float y1) {
    b.cubic_to(x0 + k * (corner_x - x0), y0 + k * (corner_y - y0), x1 + k * (corner_x - x1),
               y1 + k * (corner_y - y1), x1, y1);
  };
  b.move_to(r->right, cy);
  quarter(r->right, cy, r->right, r->bottom, cx, r->bottom);
  quarter(cx, r->bottom, r->left, r->bottom, r->left, cy);
  quarter(r->left, cy, r->left, r->top, cx, r->top);
  quarter(cx, r->top, r->right, r->top, r->right, cy);
  b.close();
  return b;
}

TrendState trend_state_new() { return TrendState{}; }

void trend_state_drop(TrendState&& state) { TrendState released = std::move(state); }

void draw_trend_control(DrawContext& ctx, const ChildRect& r, TrendState& state, const TrendView& view, double now,
                        double tz_offset) {
  // The previous layout stays until this drawing replaces it: draw_trend places the series in the
  // plot it had, which saves a second walk over every sample of the window.
  if (!(r.width >= 40) || !(r.height >= 30)) {
    state.last_layout.reset();
    return;
  }
  if (view.background && (*view.background >> 24) != 0)
    ctx.fill_rrect({r.left, r.top, r.left + r.width, r.top + r.height, 6, 6}, *view.background);
  ctx.save();
  ctx.clip_rect({r.left, r.top, r.left + r.width, r.top + r.height}, true);
  state.last_layout = draw_trend(ctx, r, state, view, now, tz_offset);
  ctx.restore();
}

ChildRect image_fit_rect(const ChildRect& box, float iw, float ih, bool stretch, bool keep_aspect) {
  // std::min keeps its first argument against a NaN second: a box side that is not a number
  // gives way to the image's.
  if (!stretch) return {box.left, box.top, std::min(iw, box.width), std::min(ih, box.height)};
  if (keep_aspect && iw > 0 && ih > 0) {
    float s = std::min(box.height / ih, box.width / iw);
    if (std::isnan(box.height / ih)) s = box.width / iw;
    return {box.left + (box.width - iw * s) / 2, box.top + (box.height - s * ih) / 2, iw * s, s * ih};
  }
  return box;
}

ArgbColor form_accent_color(const FormState& form) {
  if (form.palette) return form.palette->accent;
  return theme_kind(form) == 2 ? 0xFF2F5BEA : form.theme->accent;
}

}  // namespace vesk_ui
