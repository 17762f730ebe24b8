// Regions: the rectangle of a Region registered to an Image, its outline from "shape", the
// light effects its container composes after the picture (tiles of screen layers, emit in plus
// and absorb in erase blending, blurred by the feather radius), and the design-mode outline.
#include "region.h"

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

void region_apply_props(FormState& form, const Catalog&, std::string_view name, const PropMap& props) {
  auto path = find_control_path(form, name);
  if (!path) return;
  ControlNode& node = control_at_path_mut(form, *path);
  for (const auto& [key, value] : props) node.props.insert_or_assign(key, value);
}

namespace {

// "x,y" items separated by ";" (local units); items that are not two numbers are skipped.
std::vector<vesk_render::Point> region_points(const ControlNode& n) {
  std::vector<vesk_render::Point> out;
  const std::string text = prop_text(n, "path");
  for (std::string_view item : vesk_pal::split(text, ';')) {
    const size_t comma = item.find(',');
    if (comma == std::string_view::npos) continue;
    auto x = detail::parse_f64(vesk_pal::trim(item.substr(0, comma)));
    auto y = detail::parse_f64(vesk_pal::trim(item.substr(comma + 1)));
    if (x && y) out.push_back({static_cast<float>(*x), static_cast<float>(*y)});
  }
  return out;
}

}  // namespace

std::optional<ChildRect> region_rect_at_path(const FormState& form, const Catalog& catalog, const ControlPath& path) {
  const ControlNode& region = control_at_path(form, path);
  const std::string target = prop_text(region, "target_image");
  if (target.empty()) return std::nullopt;
  const ChildRect zero{0, 0, 0, 0};
  auto image_path = find_control_path(form, target);
  if (!image_path || image_path->size() != path.size() ||
      !std::equal(path.begin(), path.end() - 1, image_path->begin()))
    return zero;
  const ControlNode& image = control_at_path(form, *image_path);
  if (image.type_name != "Image") return zero;
  SharedFormImage picture = form_image_get(form, prop_text(image, "source"));
  if (!picture || picture->width <= 0 || picture->height <= 0) return zero;
  const std::string size_text = std::to_string(picture->width) + ", " + std::to_string(picture->height);
  if (prop_text(region, "reference_size") != size_text) return zero;
  // The picture fills the Image control.
  const ChildRect d = control_abs_rect(form, catalog, *image_path);
  if (!(d.width > 0) || !(d.height > 0)) return zero;
  const float kx = d.width / static_cast<float>(picture->width), ky = d.height / static_cast<float>(picture->height);
  const Size rs = control_effective_size(region, catalog);
  return ChildRect{d.left + prop_number(region, catalog, "left") * kx, d.top + prop_number(region, catalog, "top") * ky,
                   rs.width * kx, rs.height * ky};
}

std::optional<Path> region_shape_path(const FormState& form, const Catalog& catalog, const ControlPath& path) {
  const ControlNode& n = control_at_path(form, path);
  const ChildRect r = control_rect_at_path(form, catalog, path);
  if (!(r.width > 0) || !(r.height > 0)) return std::nullopt;
  const std::string shape = prop_text_or_default(n, catalog, "shape");
  vesk_render::PathBuilder b;
  if (shape == "rect") {
    vesk_render::path_builder_push_rect(b, detail::ltrb(r));
    return b.finish();
  }
  if (shape == "ellipse") {
    vesk_render::path_builder_add_arc(b, detail::ltrb(r), 0, 360, true);
    b.close();
    return b.finish();
  }
  const Size rs = control_effective_size(n, catalog);
  if (!(rs.width > 0) || !(rs.height > 0)) return std::nullopt;
  const auto pts = region_points(n);
  if (pts.empty()) return std::nullopt;
  const float kx = r.width / rs.width, ky = r.height / rs.height;
  if (shape == "path") {
    b.move_to(pts[0].x, pts[0].y);
    for (size_t i = 1; i < pts.size(); ++i) b.line_to(pts[i].x, pts[i].y);
    auto open = b.finish();
    if (!open) return std::nullopt;
    vesk_render::CanvasPaint p = stroke_paint(0xFFFFFFFF, prop_number(n, catalog, "stroke_width"));
    p.line_cap = 1;
    p.line_join = 1;
    auto outline = vesk_render::stroke_outline(*open, p);
    if (!outline) return std::nullopt;
    return vesk_render::path_transform(*outline, kx, ky, r.left, r.top);
  }
  b.move_to(pts[0].x * kx + r.left, pts[0].y * ky + r.top);
  for (size_t i = 1; i < pts.size(); ++i) b.line_to(pts[i].x * kx + r.left, pts[i].y * ky + r.top);
  if (shape == "polygon") b.close();
  return b.finish();
}

float region_effect_value(const RegionEffectState& s) {
  const float p = s.period, t = s.elapsed, to = s.intensity;
  switch (s.effect) {
    case RegionEffect::Blink: return std::fmod(t, p) < p / 2 ? to : 0;
    case RegionEffect::Pulse: return (1 - std::cos(2 * std::numbers::pi_v<float> * t / p)) * to * 0.5f;
    case RegionEffect::Fade: return s.phase + (to - s.phase) * std::clamp(t / p, 0.0f, 1.0f);
    default: return to;
  }
}

std::vector<RegionEffectItem> region_effect_items(const FormState& form, const Catalog& catalog,
                                                  const ControlPath& container, std::string_view image) {
  std::vector<RegionEffectItem> items;
  const ControlNode& parent = container.empty() ? form.root : control_at_path(form, container);
  for (size_t i = 0; i < parent.children.size(); ++i) {
    const ControlNode& n = parent.children[i];
    if (n.type_name != "Region" || prop_text(n, "target_image") != image) continue;
    if (!form_layer_visible(form, n) || !prop_bool(n, catalog, "visible")) continue;
    float strength = prop_number(n, catalog, "intensity");
    if (!form.design_mode)
      if (auto it = form.region_effects.find(n.name); it != form.region_effects.end())
        strength = region_effect_value(it->second);
    if (!(strength > 0)) continue;
    ControlPath path = container;
    path.push_back(i);
    auto outline = region_shape_path(form, catalog, path);
    if (!outline) continue;
    RegionEffectItem item;
    item.mode = prop_text_or_default(n, catalog, "mode");
    item.order_key = n.name;
    item.region_path = path;
    item.strength = strength;
    const std::string radius = prop_text_or_default(n, catalog, "radius");
    const float feather = vesk_pal::ascii_iequals(vesk_pal::trim(radius), "auto") || radius.empty()
                              ? (item.mode == "absorb" ? 0.0f : 12.0f)
                              : prop_number(n, catalog, "radius");
    const ChildRect r = control_rect_at_path(form, catalog, path);
    const Size rs = control_effective_size(n, catalog);
    item.blur_x = rs.width > 0 ? feather * r.width / rs.width : feather;
    item.blur_y = rs.height > 0 ? feather * r.height / rs.height : feather;
    item.geometry = std::move(outline);
    if (form.layers) {
      const std::string_view layer = control_layer_name(n);
      item.layer_position = UINT64_MAX;
      for (size_t k = 0; k < form.layers->layers.size(); ++k)
        if (form.layers->layers[k].name == layer) item.layer_position = k;
    }
    item.layer_number = static_cast<int32_t>(std::clamp<int64_t>(
        detail::saturating_i64(prop_number(n, catalog, "layer")), INT32_MIN, INT32_MAX));
    items.push_back(std::move(item));
  }
  return items;
}

void draw_region_effects(DrawContext& ctx, const ControlPath& container, std::string_view image) {
  std::vector<RegionEffectItem> items = region_effect_items(ctx.form, ctx.catalog, container, image);
  if (items.empty()) return;
  std::stable_sort(items.begin(), items.end(), [](const RegionEffectItem& a, const RegionEffectItem& b) {
    if (a.layer_position != b.layer_position) return a.layer_position > b.layer_position;
    if (a.layer_number != b.layer_number) return a.layer_number < b.layer_number;
    if (a.mode != b.mode) return a.mode < b.mode;
    return a.order_key < b.order_key;
  });
  auto grown = [](const RegionEffectItem& it) {
    const float g = std::max(it.blur_x, it.blur_y) + 2;
    const Rect b = it.geometry ? it.geometry->bounds : Rect{0, 0, 0, 0};
    return Rect{b.left - g, b.top - g, b.right + g, b.bottom + g};
  };
  Rect bounds = grown(items[0]);
  for (const auto& it : items) {
    const Rect g = grown(it);
    bounds = {std::min(bounds.left, g.left), std::min(bounds.top, g.top), std::max(bounds.right, g.right),
              std::max(bounds.bottom, g.bottom)};
  }
  vesk_render::Canvas& canvas = ctx.canvas;
  if (!canvas.clip.device_rect) return;
  const vesk_render::Transform& t = canvas.transform;
  if (!t.axis_aligned() || t.sx == 0 || t.sy == 0) return;
  const vesk_render::IRect& c = *canvas.clip.device_rect;
  auto to_user = [&](float dx, float dy) { return vesk_render::Point{(dx - t.tx) / t.sx, (dy - t.ty) / t.sy}; };
  const auto p0 = to_user(static_cast<float>(c.x), static_cast<float>(c.y));
  const auto p1 = to_user(static_cast<float>(c.x + c.width), static_cast<float>(c.y + c.height));
  const Rect clip{std::min(p0.x, p1.x), std::min(p0.y, p1.y), std::max(p0.x, p1.x), std::max(p0.y, p1.y)};
  const Rect area{std::max(bounds.left, clip.left), std::max(bounds.top, clip.top), std::min(bounds.right, clip.right),
                  std::min(bounds.bottom, clip.bottom)};
  if (!(area.left < area.right) || !(area.top < area.bottom)) return;
  constexpr float kTile = 512;
  for (float top = std::floor(area.top); top < area.bottom; top += kTile)
    for (float left = std::floor(area.left); left < area.right; left += kTile) {
      const Rect tile{left, top, std::min(left + kTile, area.right), std::min(top + kTile, area.bottom)};
      vesk_render::canvas_save(canvas);
      vesk_render::PathBuilder tb;
      vesk_render::path_builder_push_rect(tb, tile);
      if (auto tp = tb.finish()) vesk_render::canvas_clip_path(canvas, &*tp, false);
      vesk_render::CanvasPaint screen = fill_paint(0xFFFFFFFF);
      screen.blend = 1;
      vesk_render::canvas_save_layer(canvas, tile, screen);
      for (const RegionEffectItem& it : items) {
        const Rect g = grown(it);
        if (!(g.left < tile.right && g.right > tile.left && g.top < tile.bottom && g.bottom > tile.top)) continue;
        const ControlNode& n = control_at_path(ctx.form, it.region_path);
        const float alpha = std::clamp(prop_number(n, ctx.catalog, "opacity") * it.strength, 0.0f, 1.0f);
        if (!(alpha > 0)) continue;
        const bool absorb = it.mode == "absorb";
        const ArgbColor color = absorb ? 0xFFFFFFFF : prop_color(n, ctx.catalog, "color").value_or(0);
        const uint8_t blend = absorb ? 3 : 2;
        if (std::fabs(it.blur_x - it.blur_y) < 0.01f) {
          vesk_render::CanvasPaint p = fill_paint(color);
          p.opacity = alpha * static_cast<float>(color >> 24) / 255;
          p.blend = blend;
          if (it.blur_x > 0) {
            p.blur = it.blur_x / 3;
            p.blur_mode = 1;
          }
          vesk_render::canvas_draw_path(canvas, &*it.geometry, p);
        } else {
          vesk_render::CanvasPaint lp = fill_paint(0xFFFFFFFF);
          lp.opacity = alpha;
          lp.blend = blend;
          const Rect lb{std::max(g.left, tile.left), std::max(g.top, tile.top), std::min(g.right, tile.right),
                        std::min(g.bottom, tile.bottom)};
          vesk_render::canvas_save_layer(canvas, lb, lp);
          vesk_render::CanvasPaint p = fill_paint(color);
          p.shadow = true;
          p.shadow_blur[0] = it.blur_x / 3;
          p.shadow_blur[1] = it.blur_y / 3;
          vesk_render::canvas_draw_path(canvas, &*it.geometry, p);
          vesk_render::canvas_restore(canvas);
        }
      }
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
  const ChildRect r = control_abs_rect(ctx.form, ctx.catalog, ctx.path);
  ctx.stroke_rrect({r.left, r.top, r.left + r.width, r.top + r.height, 0, 0}, 2, 0xFFE53935);
}

constexpr KindFace kFaces[] = {{"Region", &draw_region, true}};

}  // namespace

std::span<const KindFace> region_faces() { return kFaces; }

}  // namespace vesk_ui
