// Faces of the choice and value controls: CheckBox and RadioButton (a box or ring with its
// caption), Switch (a pill track with a knob), ProgressBar (a track, a bar and an optional
// percentage) and Slider (a track, its filled part and a shadowed knob).
#include <algorithm>
#include <cmath>

#include "face_paint.h"
#include "util.h"
#include "vesk-ui/faces.h"
#include "vesk-ui/props.h"

namespace vesk_ui {

namespace {

using vesk_render::RoundedRect;
using detail::circle;
using detail::fill_paint;
using detail::segment;
using detail::stroke_paint;
using detail::ui_text;

constexpr ArgbColor kAccent = 0xFF2F5BEA;
constexpr ArgbColor kBoxGrey = 0xFF9AA0A6;
constexpr ArgbColor kWhite = 0xFFFFFFFF;

// Where value lies between minimum and maximum, 0 ..= 1; 0 for an empty or reversed range.
float value_fraction(const ControlNode& node, const Catalog& catalog) {
  // A reading may be NaN, so the checks below are written with NaN in mind.
  const float lo = prop_number(node, catalog, "minimum"), hi = prop_number(node, catalog, "maximum");
  // The negated test also catches a NaN bound, which lo >= hi would let through, and keeps a zero
  // span out of the division.
  if (!(lo < hi)) return 0;
  const float f = (prop_number(node, catalog, "value") - lo) / (hi - lo);
  // std::clamp hands a NaN back unchanged, so a NaN value has to become 0 here.
  if (std::isnan(f)) return 0;
  // With a range of 0 to 200, a value of 50 gives 0.25, and 250 gives 1.25, which is cut to 1.
  return std::clamp(f, 0.0f, 1.0f);
}

void draw_check(FaceCall& c) {
  DrawContext& ctx = c.ctx;
  const FaceBox& b = c.box;
  const bool checked = prop_bool(c.node, ctx.catalog, "checked");
  // The 16 px mark is centred in the height: a box 30 high puts it 7 px down.
  const float y0 = b.y + (b.h - 16) / 2;
  if (c.node.type_name == "RadioButton") {
    circle(ctx, b.x + 8, y0 + 8, 8, fill_paint(kWhite));
    // The ring follows the white disc, which would otherwise cover its inner half.
    circle(ctx, b.x + 8, y0 + 8, 7.5f, stroke_paint(checked ? kAccent : kBoxGrey, 1.2f));
    if (checked) circle(ctx, b.x + 8, y0 + 8, 4, fill_paint(kAccent));
  } else {
    const RoundedRect box{b.x, y0, b.x + 16, y0 + 16, 3, 3};
    ctx.fill_rrect(box, checked ? kAccent : kWhite);
    ctx.stroke_rrect(box, 1.2f, checked ? kAccent : kBoxGrey);
    if (checked) {
      // The two strokes of the tick share the point (6.8, 11.8), so they must be moved together.
      segment(ctx, b.x + 3.5f, y0 + 8.5f, b.x + 6.8f, y0 + 11.8f, 2, kWhite);
      segment(ctx, b.x + 6.8f, y0 + 11.8f, b.x + 12.8f, y0 + 4.8f, 2, kWhite);
    }
  }
  // The caption begins 8 px after the 16 px mark, whether or not it is checked.
  ui_text(ctx, prop_text(c.node, "text"), b.font, b.x + 24, b.text_top,
          control_text_color(ctx.form, ctx.catalog, c.node));
}

void draw_switch(FaceCall& c) {
  DrawContext& ctx = c.ctx;
  const FaceBox& b = c.box;
  const bool on = prop_bool(c.node, ctx.catalog, "checked");
  // The pill is at most 24 high and 1.8 times as long: a box 40 high gives t = 24, len = 43.2 and
  // a knob of radius 9.
  const float t = std::min(b.h, 24.0f);
  const float ty = b.y + (b.h - t) / 2;
  const float len = 1.8f * t;
  ctx.fill_rrect(RoundedRect{b.x, ty, b.x + len, ty + t, t / 2, t / 2}, on ? kAccent : 0xFFC4C9D2);
  // The knob's centre lies half the pill's height from its end, which leaves a 3 px rim around it.
  circle(ctx, on ? b.x + len - t / 2 : b.x + t / 2, b.y + b.h / 2, t / 2 - 3, fill_paint(kWhite));
  std::string caption = prop_text_or_default(c.node, ctx.catalog, on ? "on_text" : "off_text");
  if (caption.empty()) caption = on ? "On" : "Off";
  ui_text(ctx, caption, 13, b.x + len + 8, b.y + (b.h - 19) / 2, 0xFF6B7280);
}

void draw_progress(FaceCall& c) {
  DrawContext& ctx = c.ctx;
  const FaceBox& b = c.box;
  const float corner = prop_number(c.node, ctx.catalog, "corner_radius");
  // NaN is replaced first because std::max would return it. The radius is then at least half the
  // height or 4, whichever is less: a corner of 0 gives 4 in a bar 20 high and 3 in one 6 high.
  const float r = std::max(std::isnan(corner) ? 0.0f : corner, std::min(b.h, 8.0f) / 2);
  ctx.fill_rrect(RoundedRect{b.x, b.y, b.right, b.bottom, r, r}, 0xFFE5E7EB);
  const float f = value_fraction(c.node, ctx.catalog);
  if (f > 0) {
    const ArgbColor bar = prop_color(c.node, ctx.catalog, "color").value_or(kAccent);
    // The bar is at least 2 * r wide so that both rounded ends fit: 1% of 200 px would be 2 px,
    // but with r = 4 it is drawn 8 px wide.
    ctx.fill_rrect(RoundedRect{b.x, b.y, b.x + std::max(f * b.w, 2 * r), b.bottom, r, r}, bar);
  }
  if (prop_bool(c.node, ctx.catalog, "show_text")) {
    // The percentage is the place within the range, not the raw value: 75 between 50 and 150 shows
    // 25%.
    const std::string text = format_fixed(detail::round_half_away(f * 100), 0) + "%";
    ui_text(ctx, text, 12, b.x, b.y + (b.h - 17) / 2, 0xFF1B1F24, b.w, vesk_text::TextAlign::Center);
  }
}

void draw_slider(FaceCall& c) {
  DrawContext& ctx = c.ctx;
  const FaceBox& b = c.box;
  const float f = value_fraction(c.node, ctx.catalog);
  constexpr ArgbColor kTrack = 0xFFD3D7DE;
  float kx, ky;
  // Only the exact text "vertical" selects this branch; any other orientation is drawn
  // horizontally.
  if (prop_text_or_default(c.node, ctx.catalog, "orientation") == "vertical") {
    const float cx = b.x + b.w / 2;
    // The 9 px inset equals the knob's radius, so the knob stays within the box at both ends of
    // the track.
    ctx.fill_rrect(RoundedRect{cx - 2, b.y + 9, cx + 2, b.y + 9 + (b.h - 18), 2, 2}, kTrack);
    kx = cx;
    // y grows downwards, hence 1 - f: in a box 118 high the track is 100 long, and f = 0.25 puts
    // the knob 84 px from the top.
    ky = b.y + 9 + (b.h - 18) * (1 - f);
    ctx.fill_rrect(RoundedRect{cx - 2, ky, cx + 2, b.bottom - 9, 2, 2}, kAccent);
  } else {
    const float cy = b.y + b.h / 2;
    ctx.fill_rrect(RoundedRect{b.x + 9, cy - 2, b.x + 9 + (b.w - 18), cy + 2, 2, 2}, kTrack);
    kx = b.x + 9 + f * (b.w - 18);
    ky = cy;
    ctx.fill_rrect(RoundedRect{b.x + 9, cy - 2, kx, cy + 2, 2, 2}, kAccent);
  }
  // Both branches have set kx and ky by now. The shadow comes first, then the disc over it, then
  // the ring.
  vesk_render::CanvasPaint shadow = fill_paint(0x3C000000);
  shadow.blur = 2;
  shadow.blur_mode = 0;
  circle(ctx, kx, ky, 9, shadow);
  circle(ctx, kx, ky, 9, fill_paint(kWhite));
  circle(ctx, kx, ky, 8.5f, stroke_paint(kAccent, 1.5f));
}

// CheckBox and RadioButton share one function, which tells them apart by type_name.
constexpr KindFace kChoiceFaces[] = {
    {"CheckBox", &draw_check},
    {"RadioButton", &draw_check},
    {"Switch", &draw_switch},
    {"ProgressBar", &draw_progress},
    {"Slider", &draw_slider},
};

}  // namespace

// The span views a table of static storage, so it stays valid for the whole run.
std::span<const KindFace> choice_faces() { return kChoiceFaces; }

}  // namespace vesk_ui
