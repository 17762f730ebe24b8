// Drawing helpers shared by the view faces: segments, quadrilaterals, stars, dotted polylines,
// UI text at a point and the painter's list of the software 3D views.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vesk-ui/faces.h"
#include "vesk-ui/views.h"

namespace vesk_ui::views {

vesk_render::CanvasPaint fill_paint(ArgbColor color);
vesk_render::CanvasPaint stroke_paint(ArgbColor color, float width);

// A straight segment in the colour at the width; nothing when an end is not finite.
void stroke_segment(DrawContext& ctx, float x0, float y0, float x1, float y1, ArgbColor color,
                    float width);
// The same segment with butt ends filled as the rectangle it covers, in spans: cheaper than a
// stroke where a frame draws dozens (a ground grid). Slanted edges may differ from the stroke's by
// a fifteenth or so of coverage.
void fill_segment(DrawContext& ctx, float x0, float y0, float x1, float y1, ArgbColor color, float width);
// A closed polygon filled, then outlined at width 1 when an outline colour is given.
void fill_polygon(DrawContext& ctx, std::span<const ScreenPoint> points, ArgbColor fill,
                  std::optional<ArgbColor> outline, float outline_width = 1);
inline void fill_quad(DrawContext& ctx, const std::array<ScreenPoint, 4>& q, ArgbColor fill,
                      std::optional<ArgbColor> outline) {
  fill_polygon(ctx, q, fill, outline);
}
void fill_star(DrawContext& ctx, float cx, float cy, float outer, float inner, ArgbColor fill,
               std::optional<ArgbColor> outline, float outline_width);
// Each segment at width 2, then a dot of radius 2.8 at every point.
void polyline_with_dots(DrawContext& ctx, std::span<const ScreenPoint> points, ArgbColor color);
void fill_disc(DrawContext& ctx, float cx, float cy, float r, ArgbColor color);
void stroke_circle(DrawContext& ctx, float cx, float cy, float r, float width, ArgbColor color);

// A UI text buffer of the size with no width limit drawn with its top left at (x, y); returns
// its width. measure_ui_text gives the width alone.
float draw_ui_text(DrawContext& ctx, std::string_view text, float size, float x, float y,
                   ArgbColor color);
float measure_ui_text(DrawContext& ctx, std::string_view text, float size);

// Sorts far to near (stable) and fills every face, stroking outlined ones after the fill.
void draw_faces(DrawContext& ctx, std::vector<CameraFace>& faces, float outline_width = 1);

// A whole viewport image over the rectangle through the texture route (black fill paint,
// no anti-aliasing).
void draw_viewport_image(DrawContext& ctx, const ViewportImage& image,
                         const vesk_render::Rect& dest);

// The caption box of the game views: a rounded box at (x + 8, y + 8) with the text.
void draw_game_caption(DrawContext& ctx, const FaceBox& b, std::string_view text,
                       ArgbColor outline);
// The control's name at the bottom right in small grey text.
void draw_name_tag(DrawContext& ctx, const FaceBox& b, std::string_view name);

// A digest of every value a group of draws reads, for kept_raster_group.
class GroupKey {
 public:
  GroupKey& add(uint64_t v);
  GroupKey& add(float v);
  GroupKey& add(ScreenPoint p) { return add(p.x).add(p.y); }
  uint64_t value() const { return h_; }

 private:
  uint64_t h_ = 0x2545F4914F6CDD1Dull;
};

// Runs `draw` (raster draws only: polygons, paths, segments that are not batched), or places the
// pixels the same group left in an earlier frame when its key, the canvas transform and the clip
// are the same: a view's static content costs its pixels once. `name` names the group in the
// form (the view and its part); `key` must cover everything the draws read.
template <class Draw>
void kept_raster_group(DrawContext& ctx, const std::string& name, const GroupKey& key, Draw&& draw) {
  if (ctx.recording) {
    draw();
    return;
  }
  vesk_render::RasterKeep& keep = ctx.form.raster_keeps[name];
  if (vesk_render::canvas_begin_raster_group(ctx.canvas, keep, key.value())) return;
  draw();
  vesk_render::canvas_end_raster_group(ctx.canvas, keep);
}

// Numbers as the captions print them.
std::string fmt_fixed(double v, int decimals);
std::string fmt_shortest(float v);
// `fixed_hz` as the idle captions show it: rounded, saturated to 32 bits, NaN 0, below 2 as 1.
int32_t shown_hz(float hz);

}  // namespace vesk_ui::views

namespace vesk_ui {
// The view faces, one per kind (each in its family's file).
void draw_scene3d_face(FaceCall& call);
void draw_game_view_2d(FaceCall& call);
void draw_character_2d(FaceCall& call);
void draw_rigid_body_2d(FaceCall& call);
void draw_game_view_3d(FaceCall& call);
void draw_sound_player(FaceCall& call);
void draw_robot_arm(FaceCall& call);
void draw_ai_model_card(FaceCall& call);
void draw_ai_observer(FaceCall& call);

// The model an AIObserver observes: the target's entry, else the first of the table.
const AiModelState* observed_ai_model(const FormState& form, std::string_view target);

}  // namespace vesk_ui
