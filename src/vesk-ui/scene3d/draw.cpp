// The Scene3D face: the picture the 3D renderer left for the control with the frame's labels
// over it, or, until one exists (design mode, before the first frame), a placeholder: the
// control's background and a wire-frame unit cube seen from its yaw and pitch.
#include "vesk-ui/props.h"
#include "vesk-ui/scene3d.h"
#include "view_draw.h"

namespace vesk_ui {

using vesk_render::Rect;

namespace {

void draw_placeholder(DrawContext& ctx, const ControlNode& node, const Rect& r) {
  const float w = r.right - r.left, h = r.bottom - r.top;
  ctx.save();
  ctx.clip_rect(r, true);
  ctx.fill_rect(r, prop_color(node, ctx.catalog, "background").value_or(0xFF141A24));
  const float yaw = prop_number(node, ctx.catalog, "yaw") * 0.017453292f;
  const float pitch = prop_number(node, ctx.catalog, "pitch") * 0.017453292f;
  const ArgbColor edge = prop_color(node, ctx.catalog, "color").value_or(0xFFF29E40);
  views::ScreenPoint corner[8];
  for (int i = 0; i < 8; ++i) {
    const Vec3 p{i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f};
    corner[i] = views::project_preview_point(p, yaw, pitch, r.left, r.top, w, h);
  }
  for (int i = 0; i < 8; ++i)
    for (int bit : {1, 2, 4}) {
      const int j = i | bit;
      if (j != i) views::stroke_segment(ctx, corner[i].x, corner[i].y, corner[j].x, corner[j].y, edge, 1.5f);
    }
  views::draw_ui_text(ctx, "三维视图", 12, r.left + 8, r.top + 6, 0xFF9CA3AF);
  ctx.restore();
}

}  // namespace

void draw_scene3d_control(DrawContext& ctx, const ControlNode& node, const Rect& rect) {
  const auto& images = ctx.form.views.viewport_images;
  auto it = images.find(node.name);
  if (it == images.end()) {
    draw_placeholder(ctx, node, rect);
    return;
  }
  views::draw_viewport_image(ctx, it->second, rect);
  Scene3DStates& states = ctx.form.scene3d;
  auto runtime = states.controls.find(node.name);
  if (runtime == states.controls.end() || !runtime->second.labels) return;
  const SceneLabelData& data = *runtime->second.labels;
  runtime->second.callouts =
      draw_scene_labels(ctx, data.labels, data.view_projection, runtime->second.eye, rect, states.clock);
}

void draw_scene3d_face(FaceCall& c) { draw_scene3d_control(c.ctx, c.node, Rect{c.box.x, c.box.y, c.box.right, c.box.bottom}); }

}  // namespace vesk_ui
