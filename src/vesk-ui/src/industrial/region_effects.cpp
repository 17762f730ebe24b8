// Region effects: the blink, pulse, fade and flow curves, the per-Region state that property
// changes start, retarget and end and the frame tick advances, the flow dash that runs along a
// path-shaped Region, and the preparation of the Regions over one picture into draw items.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "../region.h"
#include "../util.h"
#include "vesk-pal/text.h"
#include "vesk-ui/layout.h"
#include "vesk-ui/plant.h"
#include "vesk-ui/props.h"
#include "vesk-ui/regions.h"

namespace vesk_ui {

using vesk_render::Point;

// Turns a Region's effect properties into a running state, and that state into items to draw.
// region_effect_state_put keeps one entry per Region name in form.region_effects, and
// region_effect_value reads a strength from an entry without changing it. region_effect_items
// walks the children of one container, drops Regions whose strength is not above zero, cuts the
// flow dash with region_flow_pieces and takes other outlines from region_shape_path. The number
// returned here is cast straight to RegionEffect, so both numberings must stay in step; 0 means no
// effect and removes the entry.
uint8_t effect_kind(std::string_view text) {
  if (text == "blink") return 1;
  if (text == "pulse") return 2;
  if (text == "fade") return 3;
  if (text == "flow") return 4;
  return 0;
}

float region_effect_value(const RegionEffectState& s) {
  const float p = s.period, t = s.elapsed, to = s.intensity;
  switch (s.effect) {
    case RegionEffect::Blink: {
      // fmod keeps the sign of t, so a negative time is moved up by one period: with period 2,
      // -0.5 becomes 1.5, in the dark half.
      float r = std::fmod(t, p);
      if (r < 0) r += p;
      return r < p / 2 ? to : 0;
    }
    // A raised cosine that starts dark and peaks at half the period. With intensity 0.8 and period
    // 4 it gives 0 at t 0, 0.4 at t 1 and 0.8 at t 2.
    case RegionEffect::Pulse: return (1 - std::cos(2 * std::numbers::pi_v<float> * t / p)) * to / 2;
    // phase holds the strength the fade started from. From 0.2 to 1, half the period gives 0.6;
    // after a full period the clamp holds the target.
    case RegionEffect::Fade: return s.phase + (to - s.phase) * std::clamp(t / p, 0.0f, 1.0f);
    default: return to;
  }
}

// Compares the old and new properties and does the least that fits: no effect erases the entry, a
// new effect or period restarts it, and a new intensity alone retargets it. When none of these
// changed, the running entry keeps its elapsed time.
void region_effect_state_put(FormState& form, std::string_view region, const RegionEffectProps& old,
                             const RegionEffectProps& next) {
  const std::string name(region);
  const uint8_t kind = effect_kind(next.effect);
  if (kind == 0) {
    form.region_effects.erase(name);
    return;
  }
  const bool period_changed = !(old.period == next.period);  // NaN on either side counts
  if (old.effect != next.effect || period_changed) {
    RegionEffectState s;
    s.elapsed = 0;
    s.phase = 0;
    s.intensity = static_cast<float>(next.intensity);
    s.period = std::clamp(static_cast<float>(next.period), 0.1f, 60.0f);
    // std::clamp hands NaN back unchanged because its comparisons are all false, so NaN needs this
    // test of its own.
    if (std::isnan(s.period)) s.period = 0.1f;
    s.effect = static_cast<RegionEffect>(kind);
    form.region_effects[name] = s;
    return;
  }
  if (!(old.intensity == next.intensity)) {
    auto it = form.region_effects.find(name);
    if (it == form.region_effects.end()) return;
    RegionEffectState& s = it->second;
    // Must run before intensity and elapsed are overwritten, since the value depends on both. A
    // fade caught at 0.4 then continues from 0.4 instead of jumping.
    if (s.effect == RegionEffect::Fade) s.phase = region_effect_value(s);
    s.intensity = static_cast<float>(next.intensity);
    s.elapsed = 0;
  }
}

// ---- the flow dash -----------------------------------------------------------------------------

Point polyline_point_at(const std::vector<Point>& points, const std::vector<float>& lengths, float total, float d) {
  if (points.empty()) return {};
  float r = std::fmod(d, total);
  if (r < 0) r += total;
  // A positive whole number of laps wraps to 0 but means the end of the path, so d equal to total
  // gives the last point, while d of 0 gives the first.
  if (d > 0 && r < 0.00001f) return points.back();
  for (size_t i = 0; i < lengths.size(); ++i) {
    const float len = lengths[i];
    // The last segment takes whatever distance is left, so rounding in the subtractions cannot run
    // past the end.
    if (len >= r || i + 1 == lengths.size()) {
      const float f = len > 0 ? r / len : 0;
      const Point a = points[i], b = points[i + 1];
      return {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f};
    }
    r -= len;
  }
  return points.back();
}

// The dash is a quarter of the path long, and its head makes one lap per period. It is cut where
// it passes the end: length 100, period 2 and t 1.8 put it at 90 to 115, giving one piece over the
// last 10 units and another over the first 15.
std::vector<std::vector<Point>> region_flow_pieces(const std::vector<Point>& points, float t, float period) {
  std::vector<std::vector<Point>> pieces;
  if (points.size() < 2) return pieces;
  std::vector<float> lengths;
  std::vector<float> at{0};  // distance of each vertex
  float total = 0;
  for (size_t i = 1; i < points.size(); ++i) {
    lengths.push_back(std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y));
    total += lengths.back();
    at.push_back(total);
  }
  if (!(total > 0)) return pieces;
  const float head = t / period * total, dash = 0.25f * total;
  if (!std::isfinite(head) || !(dash > 0) || !std::isfinite(dash)) return pieces;
  float s = head;
  const float e = head + dash;
  // The piece limit, with the break below, ends the loop even when s is so large that rounding
  // stops it from advancing.
  while (e > s && pieces.size() < 2048) {
    const float k = std::floor(s / total);
    const float p = std::min(e, (k + 1) * total);
    std::vector<Point> piece;
    const float local_s = s - k * total;
    // The start of a lap has to be the first vertex; polyline_point_at would answer a whole number
    // of laps with the last one.
    piece.push_back(local_s < 0.00001f ? points.front() : polyline_point_at(points, lengths, total, s));
    const float local_p = p - k * total;
    for (size_t v = 0; v < points.size(); ++v)
      if (at[v] > local_s && at[v] < local_p) piece.push_back(points[v]);
    piece.push_back(polyline_point_at(points, lengths, total, p));
    pieces.push_back(std::move(piece));
    if (!(p > s)) break;
    s = p;
  }
  return pieces;
}

// ---- draw items --------------------------------------------------------------------------------

std::vector<RegionEffectItem> region_effect_items(const FormState& form, const Catalog& catalog,
                                                  const ControlPath& container, std::string_view image) {
  std::vector<RegionEffectItem> items;
  const ControlNode& parent = container.empty() ? form.root : control_at_path(form, container);
  for (size_t i = 0; i < parent.children.size(); ++i) {
    const ControlNode& n = parent.children[i];
    if (n.type_name != "Region" || prop_text(n, "target_image") != image) continue;
    if (!form_layer_visible(form, n) || !prop_bool(n, catalog, "visible")) continue;
    const RegionEffectState* state = nullptr;
    if (auto it = form.region_effects.find(n.name); it != form.region_effects.end()) state = &it->second;
    float strength = prop_number(n, catalog, "intensity");
    // Design mode shows the configured intensity at rest; a running form uses the animated value.
    if (!form.design_mode && state) strength = region_effect_value(*state);
    if (!(strength > 0)) continue;
    ControlPath path = container;
    path.push_back(i);
    const std::string mode = prop_text_or_default(n, catalog, "mode");
    const ChildRect r = region_rect(form, catalog, path);
    const Size rs = control_effective_size(n, catalog);
    std::optional<vesk_render::Path> outline;
    if (!form.design_mode && prop_text_or_default(n, catalog, "effect") == "flow") {
      // A flow Region that fails one of these tests is left out, not drawn as a still shape. The
      // registration check is needed here because this branch bypasses region_shape_path, which
      // makes its own.
      if (prop_text_or_default(n, catalog, "shape") != "path" || mode != "emit" || !state ||
          region_registration_error_cached(form, catalog, path))
        continue;
      auto points = parse_point_list(prop_text(n, "path"));
      if (!points || !(rs.width > 0) || !(rs.height > 0)) continue;
      const auto pieces = region_flow_pieces(*points, state->elapsed, state->period);
      if (pieces.empty()) continue;
      outline = region_stroked_polyline(pieces, prop_number(n, catalog, "stroke_width"), r, rs);
    } else {
      outline = region_shape_path(form, catalog, path);
    }
    if (!outline) continue;
    RegionEffectItem item;
    item.mode = mode;
    item.region_path = path;
    item.strength = strength;
    const Json* radius = prop_resolved(n, catalog, "radius");
    const bool automatic = !radius || (radius->is_string() && radius->get_ref<const std::string&>() == "Auto");
    const float feather = automatic ? (mode == "absorb" ? 0.0f : 12.0f) : prop_number(n, catalog, "radius");
    // The feather is in the Region's local units, so it scales with the box: 12 on a width of 100
    // shown 50 wide becomes 6.
    item.blur_x = rs.width > 0 ? feather * r.width / rs.width : feather;
    item.blur_y = rs.height > 0 ? feather * r.height / rs.height : feather;
    const vesk_render::Rect b = outline->bounds;
    item.order_key = mode + "|" + shortest_f32_text(b.left) + "," + shortest_f32_text(b.top) + "," +
                     shortest_f32_text(b.right) + "," + shortest_f32_text(b.bottom) + "|" + prop_text(n, "path") +
                     "|" + prop_text(n, "color") + "|" + prop_text(n, "intensity");
    item.geometry = std::move(outline);
    if (form.layers) {
      const std::string_view layer = control_layer_name(n);
      // Stays at the maximum when no layer has this name, which keeps it apart from every real
      // index.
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

}  // namespace vesk_ui
