// Marks and sounds shared by several faces: segments, stars, quads, the preview projection,
// handle equality and the built-in game sounds.
#include <cmath>

#include "../plant_util.h"
#include "../view_draw.h"
#include "vesk-ui/industrial.h"

namespace vesk_ui {

void draw_line_segment(DrawContext& ctx, float x1, float y1, float x2, float y2, ArgbColor color, float width) {
  // The cap and anti-aliasing are set after stroke_paint has built the paint, so they hold
  // whatever values it chose.
  vesk_render::CanvasPaint p = plant::stroke_paint(color, width);
  p.line_cap = 0;
  p.anti_alias = true;
  ctx.stroke_line(x1, y1, x2, y2, p);
}

void draw_star(DrawContext& ctx, float cx, float cy, float outer, float inner, ArgbColor color) {
  // Callers choose only the main colour and the radii; the second colour and the 1.4 are fixed
  // here so that stars drawn through this function match.
  views::fill_star(ctx, cx, cy, outer, inner, color, 0xFFFFFBEB, 1.4f);
}

void draw_quad(DrawContext& ctx, const std::array<vesk_render::Point, 4>& c, ArgbColor fill, bool outline,
               ArgbColor outline_color) {
  // Corners are passed on in the order given, so the caller must list them around the edge.
  // Swapping two neighbours would make the shape cross itself.
  const std::array<views::ScreenPoint, 4> q{views::ScreenPoint{c[0].x, c[0].y}, views::ScreenPoint{c[1].x, c[1].y},
                                           views::ScreenPoint{c[2].x, c[2].y}, views::ScreenPoint{c[3].x, c[3].y}};
  // With outline false, outline_color is ignored.
  views::fill_polygon(ctx, q, fill, outline ? std::optional(outline_color) : std::nullopt, 1.1f);
}

vesk_render::Point project_point(const PreviewView& v, float x, float y, float z) {
  // Yaw and pitch are in radians.
  const float ca = std::cos(v.yaw), sa = std::sin(v.yaw), ce = std::cos(v.pitch), se = std::sin(v.pitch);
  const float o = ca * z + sa * y;
  // Perspective scale: the divisor is the point's depth after rotation, plus 2.6. Points closer
  // than 2.6 to the origin keep it positive. With both angles zero, z = 0 gives scale / 2.6 and z
  // = 0.6 gives scale / 2, so larger z looks bigger.
  const float r = v.scale / (se * x - ce * o + 2.6f);
  // The origin lands in the middle of the view, shifted by cx and cy. The vertical term is
  // subtracted because screen y grows downwards.
  return {(se * o + ce * x) * r + v.width / 2 + v.cx, v.height / 2 + v.cy - r * (ca * y - sa * z)};
}

bool option_u32_pair_eq(const std::optional<std::pair<uint32_t, uint32_t>>& a,
                        const std::optional<std::pair<uint32_t, uint32_t>>& b) {
  // Two empty options are equal, an empty one never equals a filled one, and order within the pair
  // counts: {1, 2} differs from {2, 1}.
  return a == b;
}

GameSoundPreset game_sound_preset(std::string_view name) {
  struct Row {
    const char* name;
    GameSoundPreset preset;
  };
  // Rows fill the preset by position, so reordering its fields would silently change the sounds.
  static constexpr Row kRows[] = {
      {"coin", {880, 1320, 0.18f, 0.005f, 0.175f, 0.45f, 3}},
      {"laser", {960, 180, 0.15f, 0.005f, 0.145f, 0.35f, 2}},
      {"explosion", {180, 40, 0.45f, 0.01f, 0.44f, 0.55f, 4}},
      {"crash", {180, 40, 0.45f, 0.01f, 0.44f, 0.55f, 4}},
      {"click", {700, 480, 0.04f, 0.003f, 0.037f, 0.35f, 0}},
      {"alarm", {800, 800, 0.25f, 0.01f, 0.24f, 0.3f, 1}},
      {"engine", {72, 72, 0.5f, 0, 0, 0.22f, 2}},
      {"screech", {1450, 1450, 0.4f, 0, 0, 0.28f, 4}},
      {"nitro", {320, 1800, 0.55f, 0.03f, 0.52f, 0.45f, 4}},
  };
  for (const Row& r : kRows)
    if (name == r.name) return r.preset;
  // Names match exactly, including case; an unknown name yields a default preset, not an error.
  return {};
}

}  // namespace vesk_ui
