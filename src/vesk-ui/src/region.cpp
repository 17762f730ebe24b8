// Regions: the rectangle of a Region registered to an Image, its outline from "shape", the
// light effects its container composes after the picture (tiles of screen layers, emit in plus
// and absorb in erase blending, blurred by the feather radius), and the design-mode outline.
#include "region.h"

#include "vesk-ui/regions.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "plant_util.h"
#include "util.h"
#include "vesk-pal/text.h"
#include "vesk-render/layers.h"
#include "vesk-ui/faces.h"
#include "vesk-ui/layout.h"
#include "vesk-ui/props.h"

namespace vesk_ui {

using namespace plant;
using vesk_render::Path;
using vesk_render::Rect;

// Region effects are gathered for one container and image, put in order, and composed straight
// onto the canvas over the part of their joint bounds that the clip leaves visible. That area is
// worked through in tiles, each with its own clip and layer, and every effect that reaches a tile
// is drawn into its layer. Apart from this, draw_region is the face of the Region control and
// draws an outline in design mode only; region_faces hands it out in a table.
void draw_region_effects(DrawContext& ctx, const ControlPath& container, std::string_view image) {
  std::vector<RegionEffectItem> items = region_effect_items(ctx.form, ctx.catalog, container, image);
  if (items.empty()) return;
  std::stable_sort(items.begin(), items.end(), [](const RegionEffectItem& a, const RegionEffectItem& b) {
    // Higher layer positions are drawn first, then lower layer numbers. Within a layer "absorb"
    // sorts before "emit", so an absorbing region cannot erase light from its own layer that is
    // drawn after it. The stable sort keeps full ties in collection order.
    if (a.layer_position != b.layer_position) return a.layer_position > b.layer_position;
    if (a.layer_number != b.layer_number) return a.layer_number < b.layer_number;
    if (a.mode != b.mode) return a.mode < b.mode;
    return a.order_key < b.order_key;
  });
  auto grown = [](const RegionEffectItem& it) {
    // The larger blur plus 2 is added on all four sides: blurs of 6 and 3 widen the bounds by 8.
    // Too small a margin would cut the soft edge off at tile borders.
    const float g = std::max(it.blur_x, it.blur_y) + 2;
    const Rect b = it.geometry ? it.geometry->bounds : Rect{0, 0, 0, 0};
    return Rect{b.left - g, b.top - g, b.right + g, b.bottom + g};
  };
  // The early return for an empty list is what makes items[0] valid here.
  Rect bounds = grown(items[0]);
  for (const auto& it : items) {
    const Rect g = grown(it);
    bounds = {std::min(bounds.left, g.left), std::min(bounds.top, g.top), std::max(bounds.right, g.right),
              std::max(bounds.bottom, g.bottom)};
  }
  vesk_render::Canvas& canvas = ctx.canvas;
  if (!canvas.clip.device_rect) return;
  const vesk_render::Transform& t = canvas.transform;
  // The clip is mapped back to user space one axis at a time, which needs a transform without
  // rotation or skew, and the division needs scales other than zero.
  if (!t.axis_aligned() || t.sx == 0 || t.sy == 0) return;
  const vesk_render::IRect& c = *canvas.clip.device_rect;
  // Undoes scale and offset: with sx 2 and tx 10, device x 30 is user x 10.
  auto to_user = [&](float dx, float dy) { return vesk_render::Point{(dx - t.tx) / t.sx, (dy - t.ty) / t.sy}; };
  const auto p0 = to_user(static_cast<float>(c.x), static_cast<float>(c.y));
  const auto p1 = to_user(static_cast<float>(c.x + c.width), static_cast<float>(c.y + c.height));
  // A negative scale swaps the corners, so each side is picked with min or max.
  const Rect clip{std::min(p0.x, p1.x), std::min(p0.y, p1.y), std::max(p0.x, p1.x), std::max(p0.y, p1.y)};
  const Rect area{std::max(bounds.left, clip.left), std::max(bounds.top, clip.top), std::min(bounds.right, clip.right),
                  std::min(bounds.bottom, clip.bottom)};
  // Written as negated comparisons so that NaN bounds also end here, before they reach the loops.
  if (!(area.left < area.right) || !(area.top < area.bottom)) return;
  constexpr float kTile = 512;
  // Tiles start on whole units and the last one is cut to the area: a width of 1200 from 0 gives
  // tiles at 0, 512 and 1024, the last 176 wide.
  for (float top = std::floor(area.top); top < area.bottom; top += kTile)
    for (float left = std::floor(area.left); left < area.right; left += kTile) {
      const Rect tile{left, top, std::min(left + kTile, area.right), std::min(top + kTile, area.bottom)};
      vesk_render::canvas_save(canvas);
      // Without anti-aliasing, neighbouring tiles do not both cover their shared edge partly,
      // which would show as a seam.
      vesk_render::portable_push_clip(canvas, tile, false);
      vesk_render::CanvasPaint screen = fill_paint(0xFFFFFFFF);
      screen.blend = 1;
      // The effects first combine with each other inside this layer; the canvas below gets the
      // result as a whole when the layer is restored.
      vesk_render::canvas_save_layer(canvas, tile, screen);
      for (const RegionEffectItem& it : items) {
        const Rect g = grown(it);
        if (!(g.left < tile.right && g.right > tile.left && g.top < tile.bottom && g.bottom > tile.top)) continue;
        const ControlNode& n = control_at_path(ctx.form, it.region_path);
        const float alpha = std::clamp(prop_number(n, ctx.catalog, "opacity") * it.strength, 0.0f, 1.0f);
        // With opacity 0.8 and strength 0.5 alpha is 0.4. The negated test also drops NaN, which
        // the clamp lets through.
        if (!(alpha > 0)) continue;
        const bool absorb = it.mode == "absorb";
        // Absorbing ignores the region's colour and uses opaque white, so opacity and strength
        // alone set how much is removed.
        const ArgbColor color = absorb ? 0xFFFFFFFF : prop_color(n, ctx.catalog, "color").value_or(0);
        const uint8_t blend = absorb ? 3 : 2;
        // Nearly equal blurs take a single path draw; the other branch needs an extra layer to
        // blur each axis by its own amount.
        if (std::fabs(it.blur_x - it.blur_y) < 0.01f) {
          vesk_render::CanvasPaint p = fill_paint(color);
          p.opacity = alpha * static_cast<float>(color >> 24) / 255;
          p.blend = blend;
          if (it.blur_x > 0) {
            p.blur = it.blur_x / 3;
            p.blur_mode = 1;
          }
          vesk_render::canvas_draw_path(canvas, it.geometry ? &*it.geometry : nullptr, p);
        } else {
          vesk_render::CanvasPaint lp = fill_paint(0xFFFFFFFF);
          lp.opacity = alpha;
          lp.blend = blend;
          // The layer is limited to the part of the grown bounds inside this tile.
          const Rect lb{std::max(g.left, tile.left), std::max(g.top, tile.top), std::min(g.right, tile.right),
                        std::min(g.bottom, tile.bottom)};
          vesk_render::canvas_save_layer(canvas, lb, lp);
          vesk_render::CanvasPaint p = fill_paint(color);
          p.shadow = true;
          p.shadow_blur[0] = it.blur_x / 3;
          p.shadow_blur[1] = it.blur_y / 3;
          vesk_render::canvas_draw_path(canvas, it.geometry ? &*it.geometry : nullptr, p);
          vesk_render::canvas_restore(canvas);
        }
      }
      // The first restore closes the tile's layer and the second undoes the save before the clip;
      // both are needed for the next tile to start clean.
      vesk_render::canvas_restore(canvas);
      vesk_render::canvas_restore(canvas);
    }
}

namespace {

void draw_region(FaceCall& call) {
  DrawContext& ctx = call.ctx;
  if (!ctx.form.design_mode) return;
  const ControlNode& n = call.node;
  if (auto outline = region_shape_path(ctx.form, ctx.catalog, ctx.path)) {
    const bool is_path = prop_text_or_default(n, ctx.catalog, "shape") == "path";
    const bool absorb = prop_text_or_default(n, ctx.catalog, "mode") == "absorb";
    ctx.draw_path(*outline, stroke_paint(absorb ? 0xFFAC4CCB : 0xFF2F80ED, is_path ? 1.5f : 1));
    return;
  }
  // A region without an outline still shows in design mode, as a red box around its layout
  // rectangle.
  const ChildRect r = control_abs_rect(ctx.form, ctx.catalog, ctx.path);
  ctx.stroke_rrect({r.left, r.top, r.left + r.width, r.top + r.height, 0, 0}, 2, 0xFFE53935);
}

constexpr KindFace kFaces[] = {{"Region", &draw_region, true}};

}  // namespace

// The table has static storage, so the returned span stays valid for the whole run.
std::span<const KindFace> region_faces() { return kFaces; }

}  // namespace vesk_ui
