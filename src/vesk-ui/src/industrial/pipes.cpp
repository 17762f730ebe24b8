// Pipes and their junctions: anchor texts, the route from anchors and bend points, the style a
// pipe inherits from its PipeNet, and the faces — halo, body, quality veil, flow dashes and
// broken-end rings of a Pipe, the discs of a PipeJunction.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>

#include "../plant_util.h"
#include "../region.h"
#include "../util.h"
#include "vesk-pal/text.h"
#include "vesk-render/draw.h"
#include "vesk-ui/input.h"
#include "vesk-ui/faces.h"
#include "vesk-ui/layout.h"
#include "vesk-ui/plant.h"
#include "vesk-ui/props.h"

namespace vesk_ui {

using namespace plant;
using vesk_render::Point;

namespace {

std::optional<float> parse_float(std::string_view text) {
  // Empty optional means the text is not a number. A value that did parse may still be NaN or
  // infinite, which is why callers that need a finite number test for it.
  auto v = detail::parse_f64(vesk_pal::trim(text));
  if (!v) return std::nullopt;
  return static_cast<float>(*v);
}

ArgbColor darken_trunc(ArgbColor c) {
  // Each channel is scaled to 65 percent and the fraction cut off: 237 becomes 154.05, then 154.
  // The alpha byte is carried over unchanged.
  auto ch = [&](int shift) { return static_cast<ArgbColor>(static_cast<float>((c >> shift) & 0xFF) * 0.65f) << shift; };
  return (c & 0xFF000000u) | ch(16) | ch(8) | ch(0);
}

ArgbColor lighten(ArgbColor c) {
  auto ch = [&](int shift) {
    const float v = static_cast<float>((c >> shift) & 0xFF);
    // Moves the channel 65 percent of the way to 255: 47 becomes 47 + 208 * 0.65 = 182.2, stored
    // as 182. The result is made opaque whatever alpha came in.
    return static_cast<ArgbColor>(v + (255 - v) * 0.65f) << shift;
  };
  return 0xFF000000u | ch(16) | ch(8) | ch(0);
}

vesk_render::CanvasPaint pipe_paint(const PipeDrawStyle& s, ArgbColor color, float width) {
  // All strokes of a pipe go through this paint, so its stacked layers share cap and join and line
  // up at the ends and corners.
  vesk_render::CanvasPaint p = stroke_paint(color, width);
  p.line_cap = 0;
  p.line_join = s.miter ? 0 : 1;
  return p;
}

void pipe_end_marker(DrawContext& ctx, float width, Point p) {
  // The floor of 4 keeps the ring visible on thin pipes: width 12 gives radius 6, width 2 still
  // gives 4.
  ring(ctx, p.x, p.y, std::max(width * 0.5f, 4.0f), 2, 0xFFE53935);
}

float fmod_pos(float a, float m) {
  // Written as a negation so that a NaN period is caught along with zero and negative ones.
  if (!(m > 0)) return 0;
  float r = std::fmod(a, m);
  // fmod keeps the sign of its first argument, so a negative remainder is lifted by one period:
  // -10 with period 36 becomes 26.
  if (r < 0) r += m;
  return std::isfinite(r) ? r : 0;
}

std::optional<vesk_render::Path> route_path(const std::vector<Point>& pts, float corner) {
  vesk_render::PathBuilder b;
  // Needs at least one point; draw_pipe calls this only with two or more.
  b.move_to(pts[0].x, pts[0].y);
  auto dist = [](Point a, Point c) { return std::hypot(c.x - a.x, c.y - a.y); };
  for (size_t i = 1; i + 1 < pts.size(); ++i) {
    const Point p = pts[i], prev = pts[i - 1], next = pts[i + 1];
    const float din = dist(prev, p), dout = dist(p, next);
    // The radius is limited to half of each adjoining segment, so the curves at both ends of a
    // segment cannot overlap. With corner 12 and a segment of length 10, each end gets at most 5.
    float r = corner;
    if (!std::isnan(din)) r = std::min(r, din / 2);
    if (!std::isnan(dout)) r = std::min(r, dout / 2);
    // Tiny, zero, negative and NaN radii give a plain sharp corner. Miter style relies on this by
    // setting the radius to 0.
    if (!(r >= 0.5f)) {
      b.line_to(p.x, p.y);
      continue;
    }
    const float li = std::max(din, 0.001f), lo = std::max(dout, 0.001f);
    const Point di{(p.x - prev.x) / li, (p.y - prev.y) / li}, dv{(next.x - p.x) / lo, (next.y - p.y) / lo};
    // The line stops r before the corner, and the curve uses the corner as its control point and
    // ends r beyond it. For (0,0), (100,0), (100,50) with r = 12 the line ends at (88,0) and the
    // curve at (100,12).
    b.line_to(p.x - di.x * r, p.y - di.y * r);
    b.quad_to(p.x, p.y, p.x + dv.x * r, p.y + dv.y * r);
  }
  b.line_to(pts.back().x, pts.back().y);
  return b.finish();
}

void draw_pipe(FaceCall& call) {
  DrawContext& ctx = call.ctx;
  const PipeRoute route = pipe_route_points(ctx.form, ctx.catalog, ctx.path);
  const PipeDrawStyle s = pipe_style_resolve(ctx.form, ctx.catalog, call.node);
  const float w = s.width;
  // A single point cannot be stroked, but if an anchor failed, the ring still shows where the
  // remaining end is.
  if (route.points.size() < 2) {
    if (route.points.size() == 1 && (route.start_broken || route.end_broken))
      pipe_end_marker(ctx, w, route.points[0]);
    return;
  }
  auto path = route_path(route.points, s.corner_radius);
  if (path) {
    auto stroke = [&](ArgbColor c, float width) { ctx.draw_path(*path, pipe_paint(s, c, width)); };
    // Layers go from wide to narrow, because each covers the middle of the one before. The halo is
    // 4 wider than the body on each side and the dark rim 1 wider, so 3 of the halo stays visible.
    if (s.alarm_state == "warning") stroke(0x80F2A900, w + 8);
    else if (s.alarm_state == "alarm") stroke(0x90E53935, w + 8);
    // Bad quality is tested first and so replaces both the steel look and the pipe's own colour
    // with grey.
    if (s.quality == "bad") {
      stroke(0xFF5F6368, w + 2);
      stroke(0xFF9AA0A6, w);
    } else if (s.steel) {
      // Narrowing, ever lighter bands imitate a round metal tube. At width 12 they are 14, 12,
      // 8.64, 5.28 and 2.16 wide.
      stroke(0xFF4A5058, w + 2);
      stroke(0xFF7D858E, w);
      stroke(0xFFA9B0B8, w * 0.72f);
      stroke(0xFFCFD5DB, w * 0.44f);
      stroke(0xFFF1F4F7, w * 0.18f);
    } else {
      stroke(darken_trunc(s.color), w + 2);
      stroke(s.color, w);
    }
    // The veil is drawn over the body but before the dashes, so the flow is not dimmed by it.
    if (s.quality == "uncertain") stroke(0x80FFFFFF, w);
    if (s.flowing) {
      // One dash of 2w plus one gap of w. pipe_flow_phase_step wraps at the same 3 * width; if the
      // two differed, the dashes would jump at each wrap.
      const float period = 3 * w;
      const float phase = pipe_flow_offset(ctx.form, call.node.name);
      vesk_render::CanvasPaint p = pipe_paint(s, s.flow_color, std::max(w * 0.35f, 2.0f));
      // The dash offset runs opposite to the phase: at width 12 the period is 36 and phase 10
      // gives 26. The outer wrap turns the 36 that phase 0 would give into 0.
      vesk_render::stroke_set_dash(p, 2 * w, w, fmod_pos(period - fmod_pos(phase, period), period));
      ctx.draw_path(*path, p);
    }
  }
  // Rings come last so that the pipe does not cover them. With a broken start, front() is the
  // first point that did resolve, such as the first bend.
  if (route.start_broken) pipe_end_marker(ctx, w, route.points.front());
  if (route.end_broken) pipe_end_marker(ctx, w, route.points.back());
}

void draw_junction(FaceCall& call) {
  DrawContext& ctx = call.ctx;
  const FaceBox& b = call.box;
  const float cx = b.x + b.w / 2, cy = b.y + b.h / 2;
  std::vector<PipeDrawStyle> pipes;
  auto names_me = [&](const ControlNode& pipe, std::string_view key) {
    auto a = pipe_anchor_parse(prop_text(pipe, key));
    // Only an anchor that names a target can match; one in plain coordinates has an empty target.
    return a && a->target == call.node.name;
  };
  // Depth first, in document order.
  std::function<void(const ControlNode&)> walk = [&](const ControlNode& n) {
    for (const ControlNode& child : n.children) {
      // A pipe with both ends on this junction is added once.
      if (child.type_name == "Pipe" && (names_me(child, "start") || names_me(child, "end")))
        pipes.push_back(pipe_style_resolve(ctx.form, ctx.catalog, child));
      walk(child);
    }
  };
  walk(ctx.form.root);
  if (pipes.empty()) {
    // With no pipe attached, the junction is a hollow ring sized from its own box, at least 2 in
    // radius.
    ring(ctx, cx, cy, std::max(std::min(b.w, b.h) / 2 - 1, 2.0f), 1.5f, 0xFF8A93A0);
    return;
  }
  float widest = 0;
  bool steel = false;
  // The discs are sized by the widest attached pipe, not by the control's box, and one steel pipe
  // is enough to make the junction steel. Width 12 gives r = 8 and an edge disc of 9, just beyond
  // the pipe's rim at 7.
  for (const PipeDrawStyle& s : pipes) widest = std::max(widest, s.width), steel |= s.steel;
  const float r = widest / 2 + 2;
  if (steel) {
    disc(ctx, cx, cy, r + 1, 0xFF4A5058);
    disc(ctx, cx, cy, r, 0xFF7D858E);
    disc(ctx, cx, cy, 0.7f * r, 0xFFA9B0B8);
    disc(ctx, cx, cy, 0.4f * r, 0xFFE6EAEE);
  } else {
    // Where pipes of different colours meet, the first in document order decides.
    disc(ctx, cx, cy, r + 1, darken_trunc(pipes[0].color));
    disc(ctx, cx, cy, r, pipes[0].color);
  }
}

constexpr KindFace kFaces[] = {
    {"Pipe", &draw_pipe, true},
    {"PipeJunction", &draw_junction},
};

}  // namespace

std::span<const KindFace> pipe_faces() { return kFaces; }

ArgbColor pipe_medium_color(std::string_view medium) {
  const std::string m = detail::trim_lower(medium);
  // A blank medium counts as water, while an unrecognised one gets the neutral colour at the end.
  if (m.empty() || m == "water") return 0xFF2F80ED;
  if (m == "hot_water") return 0xFFE0605A;
  if (m == "steam") return 0xFFB8C2CC;
  if (m == "air") return 0xFF56CCF2;
  if (m == "gas") return 0xFFF2C94C;
  if (m == "oil") return 0xFF8B5A2B;
  if (m == "chemical") return 0xFF9B51E0;
  if (m == "sewage") return 0xFF6D7B3A;
  return 0xFF607D8B;
}

std::optional<ArgbColor> pipe_color_or_auto(std::string_view text) {
  // An empty result means there is no explicit colour; pipe_style_resolve then puts in one derived
  // from the medium.
  if (vesk_pal::ascii_iequals(vesk_pal::trim(text), "auto")) return std::nullopt;
  return vesk_render::parse_color(Json(std::string(text)));
}

const ControlNode* pipe_net_find(const FormState& form, const ControlNode& pipe) {
  // The text stays in a local because name is only a view into it.
  const std::string text = prop_text(pipe, "net");
  const std::string_view name = vesk_pal::trim(text);
  if (name.empty()) return nullptr;
  auto path = find_control_path(form, name);
  if (!path) return nullptr;
  const ControlNode& net = control_at_path(form, *path);
  // A control that has the right name but another type does not count as a net. The pointer refers
  // into the form's tree, so it must not be kept across changes to that tree.
  return net.type_name == "PipeNet" ? &net : nullptr;
}

std::string pipe_net_prop_text(const FormState& form, const Catalog& catalog, const ControlNode& pipe,
                               std::string_view name) {
  // Lookup order: the pipe's own text, the net's text, the catalog default of PipeNet, then empty.
  // Blank text and "net default" on the pipe both mean inherit. The catalog step also serves pipes
  // without a net. Texts come back untrimmed, so callers trim them.
  std::string own = prop_text(pipe, name);
  if (const std::string_view t = vesk_pal::trim(own); !t.empty() && !vesk_pal::ascii_iequals(t, "net default"))
    return own;
  if (const ControlNode* net = pipe_net_find(form, pipe)) {
    std::string text = prop_text(*net, name);
    if (!vesk_pal::trim(text).empty()) return text;
  }
  if (const Json* d = catalog.property_default("PipeNet", name)) return json_value_text(*d);
  return {};
}

PipeDrawStyle pipe_style_resolve(const FormState& form, const Catalog& catalog, const ControlNode& pipe) {
  auto text = [&](std::string_view name) { return pipe_net_prop_text(form, catalog, pipe, name); };
  PipeDrawStyle s;
  s.alarm_state = detail::trim_lower(text("alarm_state"));
  s.quality = detail::trim_lower(text("quality"));
  auto width = parse_float(text("pipe_width"));
  // Missing or unreadable text gives 12, NaN gives 1, and smaller numbers are raised to 1. The
  // dash period and fmod_pos depend on the width being positive.
  s.width = !width ? 12 : std::isnan(*width) ? 1 : std::max(*width, 1.0f);
  s.steel = vesk_pal::ascii_iequals(vesk_pal::trim(text("style")), "steel");
  s.miter = vesk_pal::ascii_iequals(vesk_pal::trim(text("corner_style")), "miter");
  if (s.miter) {
    s.corner_radius = 0;
  } else {
    // The radius is read from the pipe alone, not through the net. Blank, "auto", unreadable or
    // non-finite text makes it equal to the pipe width.
    const std::string own{vesk_pal::trim(prop_text(pipe, "corner_radius"))};
    auto r = own.empty() || vesk_pal::ascii_iequals(own, "auto") ? std::nullopt : parse_float(own);
    s.corner_radius = r && std::isfinite(*r) ? *r : s.width;
  }
  const ArgbColor medium = pipe_medium_color(text("medium"));
  s.color = pipe_color_or_auto(text("color")).value_or(medium);
  // On a steel pipe the body does not show the medium, so the dashes carry its full colour.
  // Otherwise they are lightened to stand out from a body of the same colour.
  s.flow_color = pipe_color_or_auto(text("flow_color")).value_or(s.steel ? medium : lighten(medium));
  auto speed = parse_float(text("flow_visual_speed"));
  s.flow_speed = speed && std::isfinite(*speed) ? *speed : 40;
  const std::string direction = detail::trim_lower(prop_text(pipe, "flow_direction"));
  s.reverse = direction == "reverse";
  // Flow has two sources. A true "flowing" on the pipe or its net is enough by itself, and a false
  // on the pipe does not override a true on the net. Failing that, flow must be enabled and
  // running, with quality not bad and direction not none.
  bool flowing = prop_bool(pipe, catalog, "flowing");
  if (!flowing)
    if (const ControlNode* net = pipe_net_find(form, pipe)) flowing = prop_bool(*net, catalog, "flowing");
  s.flowing = flowing || (vesk_pal::ascii_iequals(vesk_pal::trim(text("flow_enabled")), "true") &&
                          vesk_pal::ascii_iequals(vesk_pal::trim(text("flow_state")), "running") &&
                          s.quality != "bad" && direction != "none");
  return s;
}

std::optional<PipeAnchor> pipe_anchor_parse(std::string_view text) {
  text = vesk_pal::trim(text);
  if (text.empty()) return std::nullopt;
  PipeAnchor a;
  std::string_view rest;
  // Three forms are accepted: "at 10, 20" with no target, "Tank1 at inlet" with a port, and "Tank1
  // at 0.5, 1" with a position on the target.
  if (text.starts_with("at ")) {
    rest = text.substr(3);
  } else {
    const size_t at = text.find(" at ");
    if (at == std::string_view::npos) return std::nullopt;
    a.target = std::string(vesk_pal::trim(text.substr(0, at)));
    rest = text.substr(at + 4);
  }
  rest = vesk_pal::trim(rest);
  if (!a.target.empty() && rest.find(',') == std::string_view::npos && !rest.empty()) {
    // A port name starts with a letter, an underscore or a non-ASCII byte. The unsigned cast
    // matters because isalpha is undefined for negative char values. Anything else falls through
    // and must parse as two numbers.
    const unsigned char c0 = static_cast<unsigned char>(rest[0]);
    if (std::isalpha(c0) || c0 == '_' || c0 >= 0x80) {
      a.port = std::string(rest);
      return a;
    }
  }
  const size_t comma = rest.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  auto x = parse_float(rest.substr(0, comma)), y = parse_float(rest.substr(comma + 1));
  if (!x || !y) return std::nullopt;
  a.x = *x;
  a.y = *y;
  // With a target, x and y are fractions of its box and are held to 0..1. Without one they are
  // plain offsets and stay as written.
  if (!a.target.empty()) a.x = clamp01(a.x), a.y = clamp01(a.y);
  return a;
}

std::optional<Point> pipe_anchor_resolve(const FormState& form, const Catalog& catalog, const PipeAnchor& a,
                                         Point origin) {
  // A free anchor is relative to the origin passed in, which pipe_route_points sets to the
  // parent's corner.
  if (a.target.empty()) return Point{origin.x + a.x, origin.y + a.y};
  auto path = find_control_path(form, a.target);
  if (!path || path->empty()) return std::nullopt;
  // Pipes cannot serve as anchor targets; the caller treats this empty result as a broken end.
  if (control_at_path(form, *path).type_name == "Pipe") return std::nullopt;
  if (!a.port.empty()) return device_port_point(form, catalog, *path, a.port);
  const ChildRect r = control_rect_at_path(form, catalog, *path);
  // For a target at left 100 with width 40, x = 0.5 lands on 120.
  return Point{r.left + a.x * r.width, r.top + a.y * r.height};
}

std::optional<Point> pipe_path_next_point(std::string_view& rest) {
  while (!rest.empty()) {
    const size_t semi = rest.find(';');
    const std::string_view item = rest.substr(0, semi);
    // The view is advanced before the item is examined, so a malformed item cannot stall the loop.
    // "10,20;;x;30,40" yields (10,20), then (30,40), then nothing.
    rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
    const size_t comma = item.find(',');
    if (comma == std::string_view::npos) continue;
    auto x = parse_float(item.substr(0, comma)), y = parse_float(item.substr(comma + 1));
    if (x && y) return Point{*x, *y};
  }
  return std::nullopt;
}

PipeRoute pipe_route_points(const FormState& form, const Catalog& catalog, const ControlPath& path) {
  PipeRoute route;
  if (path.empty()) return route;
  const ControlNode& pipe = control_at_path(form, path);
  Point origin{0, 0};
  // Pipes directly on the form use origin (0,0); nested ones add the corner of the parent, whose
  // path is this one without its last index.
  if (path.size() > 1) {
    const ChildRect parent = control_rect_at_path(form, catalog, ControlPath(path.begin(), path.end() - 1));
    origin = {parent.left, parent.top};
  }
  auto keep = [&](Point p) {
    // Consecutive points closer than 0.01 on both axes are merged, since a segment of almost no
    // length has no usable direction for rounding corners.
    if (!route.points.empty() && std::fabs(p.x - route.points.back().x) < 0.01f &&
        std::fabs(p.y - route.points.back().y) < 0.01f)
      return;
    route.points.push_back(p);
  };
  auto anchor = [&](std::string_view key, bool& broken) {
    const std::string t = prop_text(pipe, key);
    // A blank anchor is simply absent. Only text that fails to parse or resolve marks the end as
    // broken.
    if (vesk_pal::trim(t).empty()) return;
    auto a = pipe_anchor_parse(t);
    auto p = a ? pipe_anchor_resolve(form, catalog, *a, origin) : std::nullopt;
    if (p) keep(*p);
    else broken = true;
  };
  anchor("start", route.start_broken);
  const std::string bends = prop_text(pipe, "path");
  // The view points into bends, which must therefore outlive the loop. Start, bends and end are
  // added in this order because it becomes the direction of the route.
  std::string_view rest = bends;
  while (auto p = pipe_path_next_point(rest)) keep({origin.x + p->x, origin.y + p->y});
  anchor("end", route.end_broken);
  return route;
}

float pipe_flow_phase_step(const PipeDrawStyle& style, float phase, float seconds) {
  const float delta = style.flow_speed * seconds;
  // Returns the new phase without storing it. At width 12 and speed 40, a step of 0.1 s takes 34
  // to 38, which wraps to 2; in reverse, 1 becomes -3 and wraps to 33.
  return fmod_pos(phase + (style.reverse ? -delta : delta), 3 * style.width);
}

float pipe_flow_offset(const FormState& form, std::string_view name) {
  auto it = form.pipe_flow_offsets.find(std::string(name));
  // A pipe with no stored offset is drawn at phase 0.
  return it == form.pipe_flow_offsets.end() ? 0 : it->second;
}

float pipe_route_distance(const PipeRoute& route, Point p) {
  // Measures to the straight segments, ignoring the rounding that route_path gives the corners.
  return point_polyline_distance(p.x, p.y, route.points);
}

bool pipe_hit(const FormState& form, const Catalog& catalog, const ControlPath& path, Point p) {
  const float w = pipe_style_resolve(form, catalog, control_at_path(form, path)).width;
  // The tolerance is half the width plus 4, but at least 6 so that thin pipes stay easy to hit:
  // width 12 gives 10, width 1 gives 6 instead of 4.5.
  return pipe_route_distance(pipe_route_points(form, catalog, path), p) <= std::max(w / 2 + 4, 6.0f);
}

std::optional<ChildRect> pipe_route_box(const FormState& form, const Catalog& catalog, const ControlPath& path) {
  const PipeRoute route = pipe_route_points(form, catalog, path);
  if (route.points.empty()) return ChildRect{0, 0, 1, 1};
  // The padding must cover what is drawn beyond the centre line. The alarm halo reaches w / 2 + 4,
  // so 8 leaves some margin.
  const float pad = pipe_style_resolve(form, catalog, control_at_path(form, path)).width * 0.5f + 8;
  float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (const Point& p : route.points) {
    if (!std::isnan(p.x)) x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
    if (!std::isnan(p.y)) y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
  }
  // If no point had a usable x or y, the bounds are still at their infinite starting values and
  // fail this test, giving the same 1 by 1 box as an empty route.
  if (!(x0 <= x1) || !(y0 <= y1)) return ChildRect{0, 0, 1, 1};
  // A pipe from (0,0) to (100,0) with width 12 has pad 14 and gives left -14, top -14, width 128,
  // height 28.
  return ChildRect{x0 - pad, y0 - pad, std::max(x1 - x0 + 2 * pad, 1.0f), std::max(y1 - y0 + 2 * pad, 1.0f)};
}

}  // namespace vesk_ui
