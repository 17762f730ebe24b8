// The Scene3D face: the viewport the 3D renderer left for the control, or, until one exists,
// a preview of a wire-frame unit cube seen from the control's yaw and pitch.
#include "vesk-ui/props.h"
#include "view_draw.h"

namespace vesk_ui {

using vesk_render::Rect;

void draw_scene3d_face(FaceCall& c) {
  DrawContext& ctx = c.ctx;
  const FaceBox& b = c.box;
  const auto& images = ctx.form.views.viewport_images;
  if (auto it = images.find(c.node.name); it != images.end()) {
    // The overlay labels are drawn over the image once the 3D service hands them over.
    views::draw_viewport_image(ctx, it->second, Rect{b.x, b.y, b.right, b.bottom});
    return;
  }
  ctx.save();
  ctx.clip_rect(Rect{b.x, b.y, b.right, b.bottom}, true);
  ctx.fill_rect(Rect{b.x, b.y, b.right, b.bottom},
                prop_color(c.node, ctx.catalog, "background").value_or(0xFF141A24));
  const float yaw = prop_number(c.node, ctx.catalog, "yaw") * 0.017453292f;
  const float pitch = prop_number(c.node, ctx.catalog, "pitch") * 0.017453292f;
  const ArgbColor edge = prop_color(c.node, ctx.catalog, "color").value_or(0xFFF29E40);
  views::ScreenPoint corner[8];
  for (int i = 0; i < 8; ++i) {
    const Vec3 p{i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f};
    corner[i] = views::project_preview_point(p, yaw, pitch, b.x, b.y, b.w, b.h);
  }
  for (int i = 0; i < 8; ++i)
    for (int bit : {1, 2, 4}) {
      const int j = i | bit;
      if (j != i)
        views::stroke_segment(ctx, corner[i].x, corner[i].y, corner[j].x, corner[j].y, edge, 1.5f);
    }
  views::draw_ui_text(ctx, "三维视图", 12, b.x + 8, b.y + 6, 0xFF9CA3AF);
  ctx.restore();
}

}  // namespace vesk_ui
