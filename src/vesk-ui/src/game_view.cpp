// The game faces: the 2D game view with its bodies, particles and physics overlay (or an idle
// viewport), the design figures of 2D characters and rigid bodies, the software-drawn 3D game
// view, and the sound player's card with the waveform of its preset.
#include <algorithm>
#include <cmath>

#include "vesk-ui/game.h"
#include "vesk-ui/props.h"
#include "veskgame/scene.h"
#include "vesksound/synth.h"
#include "view_draw.h"

namespace vesk_ui {

using namespace views;
using vesk_render::Rect;
using vesk_render::RoundedRect;
using veskgeom::BodyKind;
using veskgeom::dot;

namespace {

Rect ltrb(const FaceBox& b) {
  return {b.x, b.y, b.right, b.bottom};
}
RoundedRect rounded(const FaceBox& b, float r) {
  return {b.x, b.y, b.right, b.bottom, r, r};
}

template <class Map>
ArgbColor body_color(const Map& overrides, BodyHandle h, BodyKind kind,
                     const ArgbColor (&table)[3]) {
  // A colour set for this one body wins over its kind. The table is read in the order static,
  // dynamic, anything else, so both colour arrays must keep that order.
  if (auto it = overrides.find(h); it != overrides.end()) return it->second;
  switch (kind) {
    case BodyKind::Static:
      return table[0];
    case BodyKind::Dynamic:
      return table[1];
    default:
      return table[2];
  }
}

constexpr ArgbColor kBody2DColors[3] = {0xFF334155, 0xFF3B82F6, 0xFF10B981};
constexpr ArgbColor kBody3DColors[3] = {0xFF475569, 0xFF3B82F6, 0xFF10B981};

// The world-to-screen mapping of the 2D view.
struct Map2D {
  // World y points up and screen y down, hence the minus. With ox 200, oy 300 and s 40, the point
  // (1, 2) lands at (240, 220).
  float ox, oy, s;
  ScreenPoint at(Vec2 p) const { return {ox + s * p.x, oy - s * p.y}; }
};

// The name tag and the border of a game view, then the restore of its save.
void close_game_view(DrawContext& ctx, const FaceBox& b, std::string_view name, ArgbColor border) {
  // The tag and border come last so that they lie over the content. The callers leave their save
  // open for the restore here, so each save needs exactly one call of this.
  draw_name_tag(ctx, b, name);
  ctx.stroke_rrect(rounded(b, 6), 1.25f, border);
  ctx.restore();
}

std::string idle_settings(const ControlNode& node, const Catalog& catalog) {
  return std::to_string(shown_hz(prop_number(node, catalog, "fixed_hz"))) +
         "Hz · 重力=" + fmt_fixed(prop_number(node, catalog, "gravity_y"), 1);
}

// The tests run in a fixed order: a trigger is drawn as a star whatever its shape, then circles,
// then boxes with the hero singled out, and other shapes as their bounding box.
void draw_bodies_2d(DrawContext& ctx, const GameView2DState& st, const Map2D& m, const std::string& view) {
  // Swings between 0.88 and 1.12, one full swing in about 79 frames. It follows the frame count,
  // so it stands still while the frame does.
  const float pulse = 1 + 0.12f * std::sin(0.08f * static_cast<float>(st.frame));
  size_t still = 0;  // boxes of bodies that do not move, in drawing order
  for (auto [handle, body] : st.world.bodies.iter()) {
    const ArgbColor col = body_color(st.body_colors, handle, body.kind, kBody2DColors);
    const ScreenPoint p = m.at(body.position);
    const auto xf = body.transform();
    if (body.is_trigger) {
      const auto box = veskphy2d::shape2d_aabb(body.shape, xf);
      // Half the bounding box's width on screen, but at least 10 before the pulse, so a tiny
      // trigger never shrinks below 8.8.
      const float r = pulse * std::max(m.s * (box.max.x - box.min.x) * 0.5f, 10.0f);
      fill_disc(ctx, p.x, p.y, 1.45f * r, argb_with_alpha(col, 0x26));
      fill_star(ctx, p.x, p.y, r, 0.45f * r, col, std::nullopt, 0);
      continue;
    }
    if (const auto* circle = std::get_if<veskphy2d::Circle>(&body.shape)) {
      // Circles keep a radius of at least 4 on screen, so small ones stay visible when the scale
      // is low.
      const float r = std::max(m.s * circle->radius, 4.0f);
      fill_disc(ctx, p.x, p.y, r * 1.18f, argb_with_alpha(col, 0x28));
      fill_disc(ctx, p.x, p.y, r, argb_with_alpha(col, 0xDD));
      fill_disc(ctx, p.x - 0.28f * r, p.y - 0.28f * r, std::max(2.0f, 0.28f * r), 0xAAFFFFFF);
      stroke_circle(ctx, p.x, p.y, r, 1.6f, argb_scale_rgb(col, 1.35f));
    } else if (const auto* box = std::get_if<veskphy2d::Box>(&body.shape)) {
      const float hx = box->half_width, hy = box->half_height;
      if (st.hero && *st.hero == handle) {
        // The hero stays upright and squashes on landing.
        const float sx = std::clamp(1 - 0.5f * st.squash, 0.75f, 1.25f);
        const float sy = std::clamp(1 + 0.6f * st.squash, 0.75f, 1.3f);
        const float w = sx * m.s * 2 * hx, h = sy * m.s * 2 * hy;
        // One non-finite term makes the whole sum non-finite, so this single test covers them all
        // and leaves out this figure alone.
        if (!std::isfinite(p.x + p.y + w + h + st.facing)) continue;
        const RoundedRect r{p.x - w / 2, p.y - h / 2, p.x + w / 2,
                            p.y + h / 2, 0.42f * w,   0.42f * w};
        ctx.fill_rrect(r, argb_with_alpha(col, 0xE6));
        ctx.stroke_rrect(r, 1.8f, argb_scale_rgb(col, 1.35f));
        // The eyes shift by 0.16 of the width towards the facing side, and the pupils move by
        // facing once more within them.
        const float ey = p.y - 0.16f * h, ex = p.x + 0.16f * w * st.facing;
        fill_disc(ctx, ex - 4, ey, 3, 0xFFFFFFFF);
        fill_disc(ctx, ex + 4.5f, ey, 3, 0xFFFFFFFF);
        fill_disc(ctx, ex - 3.5f + st.facing, ey, 1.4f, 0xFF0F172A);
        fill_disc(ctx, ex + 5 + st.facing, ey, 1.4f, 0xFF0F172A);
      } else {
        std::array<ScreenPoint, 4> q;
        // At angle 0 the corners run lower left, lower right, upper right, upper left as seen on
        // screen. The edge and diagonal lines below rely on this order.
        const Vec2 local[4] = {{-hx, -hy}, {hx, -hy}, {hx, hy}, {-hx, hy}};
        for (int i = 0; i < 4; ++i) q[i] = m.at(rotate_point_2d(body.position, body.angle, local[i]));
        const ArgbColor fill = argb_with_alpha(col, 0xCC), outline = argb_scale_rgb(col, 1.3f);
        if (body.kind != BodyKind::Dynamic) {
          // The ground and the platforms stay where they are frame after frame.
          GroupKey key;
          // The key takes in everything the quad is drawn from: its four screen corners and both
          // colours. A moving kinematic body or a shaken view therefore gives a new key. Anything
          // added to the drawing must be added here too.
          for (const ScreenPoint& p : q) key.add(p);
          key.add(uint64_t{fill}).add(uint64_t{outline});
          // The view's name and a running number name the group. The number counts boxes that are
          // not dynamic, so it stays with the same body while the set and order of those boxes
          // stay the same.
          kept_raster_group(ctx, view + "\x1F" + std::to_string(still++), key,
                            [&] { fill_quad(ctx, q, fill, outline); });
        } else {
          fill_quad(ctx, q, fill, outline);
        }
        // Platforms get a green line along the corner 3 to corner 2 edge, which is the top at
        // angle 0. Dynamic boxes get both diagonals, which make their rotation easy to see.
        if (body.kind != BodyKind::Dynamic) {
          stroke_segment(ctx, q[3].x, q[3].y, q[2].x, q[2].y, 0xCC34D399, 2.2f);
        } else {
          const ArgbColor d = argb_with_alpha(argb_scale_rgb(col, 0.55f), 0xBB);
          stroke_segment(ctx, q[0].x, q[0].y, q[2].x, q[2].y, d, 1.4f);
          stroke_segment(ctx, q[1].x, q[1].y, q[3].x, q[3].y, d, 1.4f);
        }
      }
    } else {
      // A capsule, polygon or segment is filled as its axis-aligned bounds, at least 2 by 2 on
      // screen. The top comes from max.y because y is flipped.
      const auto bb = veskphy2d::shape2d_aabb(body.shape, xf);
      const float left = m.ox + m.s * bb.min.x, top = m.oy - m.s * bb.max.y;
      const float w = std::max(m.s * (bb.max.x - bb.min.x), 2.0f);
      const float h = std::max(m.s * (bb.max.y - bb.min.y), 2.0f);
      if (std::isfinite(left) && std::isfinite(top) && std::isfinite(w) && std::isfinite(h))
        ctx.fill_rrect(RoundedRect{left, top, left + w, top + h, 4, 4}, argb_with_alpha(col, 0xBB));
    }
  }
}

// Shapes and contacts are gathered first and drawn afterwards, so rings lie over lines and contact
// normals lie over body outlines.
void draw_physics_overlay_2d(DrawContext& ctx, const GameView2DState& st, const Map2D& m) {
  struct Seg {
    ScreenPoint a, b;
    ArgbColor c;
  };
  struct Ring {
    ScreenPoint p;
    float r;
    ArgbColor c;
  };
  std::vector<Seg> segs;
  std::vector<Ring> rings;
  for (auto entry : st.world.bodies.iter()) {
    const veskphy2d::Body2D& body = entry.value;  // a named reference: lambdas below capture it
    ArgbColor c = 0xFF3B82F6;
    // The first match decides the colour: a static trigger is yellow, and a sleeping static body
    // is green rather than grey.
    if (body.is_trigger)
      c = 0xFFEAB308;
    else if (body.kind == BodyKind::Static)
      c = 0xFF22C55E;
    else if (body.sleeping)
      c = 0xFF94A3B8;
    auto at = [&](Vec2 local) { return m.at(rotate_point_2d(body.position, body.angle, local)); };
    auto poly = [&](const std::vector<Vec2>& v) {
      // The index wraps, so the last vertex joins the first and closes the outline. An empty list
      // never reaches the modulo.
      for (size_t i = 0; i < v.size(); ++i)
        segs.push_back({at(v[i]), at(v[(i + 1) % v.size()]), c});
    };
    std::visit(
        [&](const auto& s) {
          using S = std::decay_t<decltype(s)>;
          if constexpr (std::is_same_v<S, veskphy2d::Circle>) {
            rings.push_back({m.at(body.position), m.s * s.radius, c});
          } else if constexpr (std::is_same_v<S, veskphy2d::Box>) {
            poly({{-s.half_width, -s.half_height},
                  {s.half_width, -s.half_height},
                  {s.half_width, s.half_height},
                  {-s.half_width, s.half_height}});
          } else if constexpr (std::is_same_v<S, veskphy2d::Capsule>) {
            // A capsule is shown by its two end circles, set half_length from the centre along the
            // body's local y axis.
            rings.push_back({at({0, -s.half_length}), m.s * s.radius, c});
            rings.push_back({at({0, s.half_length}), m.s * s.radius, c});
          } else if constexpr (std::is_same_v<S, veskphy2d::Polygon>) {
            poly(s.vertices);
          } else {
            // The remaining shape type must have members a and b; a new one without them needs its
            // own branch or this does not compile.
            segs.push_back({at(s.a), at(s.b), c});
          }
        },
        body.shape);
  }
  for (const auto& contact : st.world.contacts())
    for (const auto& point : contact.points) {
      const Vec2 p = point.point;
      // The normal is drawn 0.35 world units long, which is 14 on screen at a scale of 40.
      segs.push_back({m.at(p), m.at(p + contact.normal * 0.35f), 0xFFEF4444});
    }
  for (const Seg& s : segs)
    stroke_segment(ctx, s.a.x, s.a.y, s.b.x, s.b.y, argb_with_alpha(s.c, 0xAA), 1.2f);
  for (const Ring& r : rings)
    stroke_circle(ctx, r.p.x, r.p.y, r.r, 1.2f, argb_with_alpha(r.c, 0xAA));
}

}  // namespace

// The layers go down in order: background, grid, bodies, particles, physics overlay, caption, then
// tag and border. Without a live state the view still shows background and grid, with an idle
// caption in place of the running one.
void draw_game_view_2d(FaceCall& c) {
  DrawContext& ctx = c.ctx;
  const FaceBox& b = c.box;
  const ControlNode& node = c.node;
  const GameView2DState* st = live_game_view_2d(ctx.form, node.name);
  ctx.save();
  ctx.clip_rect(ltrb(b), true);
  ctx.fill_rrect(rounded(b, 6),
                 prop_color(node, ctx.catalog, "background_color").value_or(0xFF131824));
  const float s = std::clamp(prop_number(node, ctx.catalog, "pixels_per_meter"), 12.0f, 120.0f);
  // World origin on screen: centred, 78% of the way down. A 400 by 300 box at (0, 0) puts it at
  // (200, 234), leaving most of the height for what stands above the ground.
  float ox = b.x + 0.5f * b.w, oy = b.y + 0.78f * b.h;
  if (st && st->shake > 0) {
    // A shake of 0.5 moves the origin by up to 12 each way. The two axes swing at different rates,
    // so the path is not a plain circle. Grid, bodies and particles share this origin and move
    // together.
    const float a = 24 * st->shake, t = static_cast<float>(st->frame) * 1.9f;
    ox += a * std::sin(t);
    oy += a * std::cos(1.3f * t);
  }
  // The lines step outwards from the origin, so one grid line passes through it in each direction.
  // The second loop of each pair starts one step away to avoid drawing that line twice. The step
  // must be positive, or the loops would not end.
  if (prop_bool(node, ctx.catalog, "show_grid") && s > 0) {
    for (float gx = ox; gx < b.right; gx += s)
      stroke_segment(ctx, gx, b.y, gx, b.bottom, 0x1E94A3B8, 1);
    for (float gx = ox - s; gx > b.x; gx -= s)
      stroke_segment(ctx, gx, b.y, gx, b.bottom, 0x1E94A3B8, 1);
    for (float gy = oy; gy < b.bottom; gy += s)
      stroke_segment(ctx, b.x, gy, b.right, gy, 0x1E94A3B8, 1);
    for (float gy = oy - s; gy > b.y; gy -= s)
      stroke_segment(ctx, b.x, gy, b.right, gy, 0x1E94A3B8, 1);
    stroke_segment(ctx, b.x, oy, b.right, oy, 0x4438BDF8, 1.1f);
    stroke_segment(ctx, ox, b.y, ox, b.bottom, 0x4438BDF8, 1.1f);
  }
  const Map2D m{ox, oy, s};
  if (st) draw_bodies_2d(ctx, *st, m, node.name);
  if (st)
    for (const GameParticle2D& p : st->particles) {
      // The share of life left, which fades the particle: half gives an alpha of 117. A max_life
      // of zero gives 0 here instead of a division by zero, and the particle is fully transparent.
      const float k = p.max_life != 0 ? std::clamp(p.life / p.max_life, 0.0f, 1.0f) : 0.0f;
      const auto alpha = static_cast<uint8_t>(std::min(255.0f, 235 * k));
      const ScreenPoint at = m.at({p.x, p.y});
      fill_disc(ctx, at.x, at.y, p.size, argb_with_alpha(p.color, alpha));
    }
  if (st && prop_bool(node, ctx.catalog, "debug_wireframe")) draw_physics_overlay_2d(ctx, *st, m);
  if (st) {
    std::string text = "运行中 · 2D物理 · 第" + std::to_string(st->frame) + "帧 · " +
                       std::to_string(st->world.bodies.live_count()) + " 个刚体";
    if (st->caption_time > 0) text += " · " + st->caption;
    draw_game_caption(ctx, b, text, 0xAA10B981);
  } else {
    draw_game_caption(ctx, b,
                      "2D游戏视口 · " + idle_settings(node, ctx.catalog) + " · " +
                          std::to_string(node.children.size()) + " 个子对象",
                      0x6638BDF8);
  }
  close_game_view(ctx, b, node.name, 0xFF38BDF8);
}

void draw_character_2d(FaceCall& c) {
  DrawContext& ctx = c.ctx;
  const FaceBox& b = c.box;
  const ArgbColor col = prop_color(c.node, ctx.catalog, "color").value_or(0xFF10B981);
  // The floor of 4 keeps the figure drawable in a tiny box. A 44 by 84 box gives 40 by 80 and a
  // corner radius of 18, the smaller of 0.45 of the width and 0.35 of the height.
  const float bw = std::max(b.w - 4, 4.0f), bh = std::max(b.h - 4, 4.0f);
  const float r = std::min(0.45f * bw, 0.35f * bh);
  const RoundedRect box{b.x + 2, b.y + 2, b.x + 2 + bw, b.y + 2 + bh, r, r};
  ctx.save();
  ctx.fill_rrect(box, argb_with_alpha(col, 0x3D));
  ctx.stroke_rrect(box, 3, col);
  stroke_segment(ctx, b.x + 8, b.bottom - 4, b.right - 8, b.bottom - 4, 0xFFF59E0B, 2.5f);
  const float cx = b.x + 0.5f * b.w, cy = b.y + 0.48f * b.h;
  // Two short axes from a point just above the middle, one to the right and one upwards. They grow
  // with the box up to 16 and 14, so a box 100 wide gets 16 rather than 28.
  stroke_segment(ctx, cx, cy, cx + std::min(0.28f * b.w, 16.0f), cy, 0xFFE2E8F0, 1.6f);
  stroke_segment(ctx, cx, cy, cx, cy - std::min(0.18f * b.h, 14.0f), 0xFF38BDF8, 1.6f);
  const float tw = measure_ui_text(ctx, "角色", 9.5f);
  // The label is centred, but in a narrow box it starts no further left than 3 inside the edge.
  draw_ui_text(ctx, "角色", 9.5f, std::max(b.x + 3, cx - tw / 2), b.y + 5, 0xFFE2E8F0);
  ctx.restore();
}

void draw_rigid_body_2d(FaceCall& c) {
  DrawContext& ctx = c.ctx;
  const FaceBox& b = c.box;
  const ControlNode& node = c.node;
  const std::string type = prop_text(node, "body_type");
  ArgbColor col = 0;
  if (auto own = prop_color(node, ctx.catalog, "color"))
    col = *own;
  else
    col = type == "static" ? 0xFF64748B : type == "kinematic" ? 0xFF10B981 : 0xFF3B82F6;
  const float cx = b.x + b.w / 2, cy = b.y + b.h / 2;
  ctx.save();
  // A trigger is shown by the star alone: shape, cross and label are skipped. The early return
  // therefore needs its own restore.
  if (prop_bool(node, ctx.catalog, "is_trigger")) {
    const float outer = std::max(0.42f * std::min(b.w, b.h), 6.0f);
    fill_star(ctx, cx, cy, outer, 0.45f * outer, col, 0xFFFFFBEB, 1.4f);
    ctx.restore();
    return;
  }
  const float iw = std::max(b.w - 2, 4.0f), ih = std::max(b.h - 2, 4.0f);
  const ArgbColor t = argb_with_alpha(col, 0x44);
  const std::string shape = prop_text(node, "shape");
  if (shape == "circle") {
    const float r = std::max(std::min(iw, ih) / 2, 2.0f);
    fill_disc(ctx, cx, cy, r, t);
    stroke_circle(ctx, cx, cy, r, 2, col);
  } else {
    // For a capsule, half the shorter side as radius turns the ends into half circles: a 100 by 40
    // box gives 98 by 38 and a radius of 19. Any shape other than circle or capsule is a box with
    // corners of 3.
    const float r = shape == "capsule" ? std::max(std::min(iw, ih) / 2, 2.0f) : 3.0f;
    const RoundedRect box{b.x + 1, b.y + 1, b.x + 1 + iw, b.y + 1 + ih, r, r};
    ctx.fill_rrect(box, t);
    ctx.stroke_rrect(box, 2, col);
  }
  stroke_segment(ctx, cx - 5, cy, cx + 5, cy, col, 1.2f);
  stroke_segment(ctx, cx, cy - 5, cx, cy + 5, col, 1.2f);
  // The ccd setting is looked at for bodies that are neither static nor kinematic, so on those two
  // it does not change the label.
  const char* label = type == "static"                      ? "静态"
                      : type == "kinematic"                 ? "运动学"
                      : prop_bool(node, ctx.catalog, "ccd") ? "动态·防穿"
                                                            : "动态";
  draw_ui_text(ctx, label, 9.5f, b.x + 5, b.y + 4, 0xFFE2E8F0);
  ctx.restore();
}

// ---- 3D game view ------------------------------------------------------------------------------

void game_draw_faces(DrawContext& ctx, std::vector<GameFace>& faces) { draw_faces(ctx, faces, 1.1f); }

namespace {

struct Sprite {
  ScreenPoint p;
  float depth, r;
  ArgbColor color;
};

// Draws either the road ribbons or a grid with the three axes, not both. st is null while the view
// is synced to a 2D one, and so such a view gets the grid.
void draw_ground_3d(DrawContext& ctx, const Camera& cam, const GameView3DState* st, bool synced,
                    const std::string& view) {
  auto line = [&](Vec3 a, Vec3 b, ArgbColor color, float width) {
    // A line with an end that cannot be projected is left out whole rather than cut at the view's
    // limit.
    auto pa = game_project_point(cam, a), pb = game_project_point(cam, b);
    if (pa && pb) stroke_segment(ctx, pa->x, pa->y, pb->x, pb->y, color, width);
  };
  if (st && !st->ribbons.empty()) {
    for (const RibbonPath& road : st->ribbons) {
      const size_t n = road.points.size();
      if (n < 2) continue;
      for (size_t i = 0; i < n; ++i) {
        // The road is a closed loop, so indexes wrap: with 4 points, segment 3 runs from point 3
        // to point 0 and looks ahead to point 1. A path's x and y become world x and z.
        const Vec2 a = road.points[i], bpt = road.points[(i + 1) % n], c = road.points[(i + 2) % n];
        const Vec3 mid{(a.x + bpt.x) / 2, 0, (a.y + bpt.y) / 2};
        const float md = dot(cam.forward, mid - cam.eye);
        // Measured along the view direction from the segment's middle: from 14 behind the eye to
        // 220 ahead is kept. Written as a negated range, the test also drops a NaN distance.
        if (!(md >= -14 && md <= 220)) continue;
        auto normal = [](Vec2 from, Vec2 to) {
          const Vec2 d = veskgeom::vec2_normalize_or_zero(to - from);
          return Vec2{-d.y, d.x};
        };
        // The near end is spread along this segment's normal and the far end along the next one's.
        // That makes the far edge the same as the next quad's near edge, so the road has no gaps
        // in bends.
        const Vec2 na = normal(a, bpt), nb = normal(bpt, c);
        const float w = road.half_width;
        const Vec2 A = a - na * w, B = a + na * w, C = bpt + nb * w, D = bpt - nb * w;
        auto p3 = [](Vec2 p, float y) { return Vec3{p.x, y, p.y}; };
        std::array<ScreenPoint, 4> q;
        bool all = true;
        const Vec2 corners[4] = {A, B, C, D};
        // Stops at the first corner that does not project, and the segment is then skipped, since
        // q would be only partly filled.
        for (int k = 0; k < 4 && all; ++k) {
          auto p = game_project_point(cam, p3(corners[k], 0.02f));
          if (p)
            q[k] = *p;
          else
            all = false;
        }
        if (!all) continue;
        // Odd segments are lighter and change the edge colour; the centre line is drawn on even
        // ones, which makes it dashed.
        const bool odd = i % 2 == 1;
        fill_quad(ctx, q, odd ? argb_scale_rgb(road.surface, 1.12f) : road.surface, std::nullopt);
        const ArgbColor side = odd ? 0xFFE2E8F0 : road.edge;
        // Corners 0 and 3 lie on one side of the road, 1 and 2 on the other, so these are its two
        // long edges.
        stroke_segment(ctx, q[0].x, q[0].y, q[3].x, q[3].y, side, 2.2f);
        stroke_segment(ctx, q[1].x, q[1].y, q[2].x, q[2].y, side, 2.2f);
        if (!odd) line(p3(a, 0.04f), p3(bpt, 0.04f), 0xAAFBBF24, 1.6f);
      }
    }
    return;
  }
  // A synced view has its floor at -1.5 and a grid reaching 9 to each side in x; otherwise the
  // floor is at 0 and reaches 5.
  const float g = synced ? -1.5f : 0, e = synced ? 9 : 5;
  // The grid's few dozen lines are filled as thin rectangles, not stroked, and while the camera
  // stays they are not drawn again at all.
  auto grid_line = [&](Vec3 a, Vec3 b) {
    auto pa = game_project_point(cam, a), pb = game_project_point(cam, b);
    if (pa && pb) fill_segment(ctx, pa->x, pa->y, pb->x, pb->y, 0x2494A3B8, 1);
  };
  GroupKey key;
  // The lines depend on the camera's position, directions and projection values and on the floor's
  // height and extent, so all of them go into the key. A value left out could keep an outdated
  // grid on screen.
  for (const Vec3& v : {cam.eye, cam.forward, cam.right, cam.up}) key.add(v.x).add(v.y).add(v.z);
  key.add(cam.cx).add(cam.cy).add(cam.focal).add(cam.near_depth).add(g).add(e);
  struct Axis {
    Vec3 to;
    ArgbColor color;
  };
  const Axis axes[3] = {{{1.5f, g, 0}, 0xFFEF4444}, {{0, g + 1.5f, 0}, 0xFF22C55E}, {{0, g, 1.5f}, 0xFF3B82F6}};
  // The axes that follow the grid in raster join its group: up to the first that lies level or
  // upright on the screen, which the canvas batches as a rectangle and so ends the grid's tile.
  size_t joined = 0;
  // If the first axis is slanted and the second upright, joined is 1: the first is drawn inside
  // the group, the other two after it. An axis that does not project does not stop the count and
  // draws nothing either way.
  for (const Axis& axis : axes) {
    auto pa = game_project_point(cam, {0, g, 0}), pb = game_project_point(cam, axis.to);
    if (pa && pb && (std::fabs(pa->y - pb->y) <= 0.0001f || std::fabs(pa->x - pb->x) <= 0.0001f)) break;
    ++joined;
  }
  // The count decides what the group draws, so it is part of the key as well.
  key.add(uint64_t{joined});
  kept_raster_group(ctx, view + "\x1Fgrid", key, [&] {
    // Steps of 1 are exact in float, so both end lines are included: 11 lines each way for an
    // extent of 5, or 19 and 11 for an extent of 9.
    for (float gx = -e; gx <= e; gx += 1) grid_line({gx, g, -5}, {gx, g, 5});
    for (float gz = -5; gz <= 5; gz += 1) grid_line({-e, g, gz}, {e, g, gz});
    for (size_t i = 0; i < joined; ++i) line({0, g, 0}, axes[i].to, axes[i].color, 1.6f);
  });
  for (size_t i = joined; i < 3; ++i) line({0, g, 0}, axes[i].to, axes[i].color, 1.6f);
}

// Shows a 2D world as solids around the plane z = 0. Boxes are collected and drawn together first,
// then circles, then particles, so circles and particles lie over boxes whatever their depth.
void draw_synced_scene(DrawContext& ctx, const Camera& cam, Vec3 light, const GameView2DState& st,
                       bool wire) {
  std::vector<CameraFace> faces;
  std::vector<Sprite> sprites;
  for (auto [handle, body] : st.world.bodies.iter()) {
    const ArgbColor col = body_color(st.body_colors, handle, body.kind, kBody3DColors);
    if (const auto* circle = std::get_if<veskphy2d::Circle>(&body.shape)) {
      const Vec3 p{body.position.x, body.position.y, 0};
      if (auto sp = game_project_point(cam, p)) {
        // Distance along the view direction, held at 0.5 or more so that a circle close to the eye
        // does not grow without limit. A radius of 0.5 at distance 10 with a focal value of 600
        // gives 30 on screen.
        const float a = std::max(dot(cam.forward, p - cam.eye), 0.5f);
        sprites.push_back({*sp, a, circle->radius / a * cam.focal, col});
      }
      continue;
    }
    float hx = 0, hy = 0;
    if (const auto* box = std::get_if<veskphy2d::Box>(&body.shape)) {
      hx = box->half_width, hy = box->half_height;
    } else if (const auto* cap = std::get_if<veskphy2d::Capsule>(&body.shape)) {
      // A capsule becomes a box around it, its half height being the straight half plus the end's
      // radius.
      hx = cap->radius, hy = cap->radius + cap->half_length;
    } else {
      // The bounds are taken without position or rotation, because both are applied to the corners
      // below. Using the body's own transform here would apply them twice.
      const auto bb = veskphy2d::shape2d_aabb(body.shape, {{0, 0}, 0});
      hx = (bb.max.x - bb.min.x) / 2, hy = (bb.max.y - bb.min.y) / 2;
    }
    // Half the depth given to the flat body: static ones are 2.5 thick and the others 1.1, so
    // floors and walls reach out before and behind what moves on them.
    const float t = body.kind == BodyKind::Static ? 1.25f : 0.55f;
    const Vec2 local[4] = {{-hx, -hy}, {hx, -hy}, {hx, hy}, {-hx, hy}};
    std::array<Vec3, 8> k;
    for (int i = 0; i < 4; ++i) {
      const Vec2 w = rotate_point_2d(body.position, body.angle, local[i]);
      // Corners 0 to 3 form the face at +t and 4 to 7 repeat them in the same order at -t, which
      // pairs each corner i with i + 4.
      k[i] = {w.x, w.y, t};
      k[i + 4] = {w.x, w.y, -t};
    }
    game_box_faces(faces, k, col, wire, argb_with_alpha(argb_scale_rgb(col, 1.35f), 0xCC), cam, light);
  }
  game_draw_faces(ctx, faces);
  for (const Sprite& s : sprites) {
    const float r = std::max(s.r, 3.0f);
    fill_disc(ctx, s.p.x, s.p.y, r, argb_with_alpha(s.color, 0xE6));
    fill_disc(ctx, s.p.x - 0.28f * s.r, s.p.y - 0.28f * s.r, std::max(1.8f, 0.28f * s.r),
              0xAAFFFFFF);
    if (wire) stroke_circle(ctx, s.p.x, s.p.y, r, 1.2f, argb_scale_rgb(s.color, 1.35f));
  }
  for (const GameParticle2D& p : st.particles)
    if (auto sp = game_project_point(cam, {p.x, p.y, 0.1f})) {
      const float k = p.max_life != 0 ? std::clamp(p.life / p.max_life, 0.0f, 1.0f) : 0.0f;
      fill_disc(ctx, sp->x, sp->y, 0.85f * p.size,
                argb_with_alpha(p.color, static_cast<uint8_t>(std::min(255.0f, 220 * k))));
    }
}

// Gives full side lengths, not halves, for the box that stands in for a shape. A capsule of radius
// 0.3 and half_height 0.5 gives 0.6 by 1.6 by 0.6. Shapes not handled here become a unit cube.
Vec3 body_size_3d(const veskphy3d::Shape3D& shape) {
  if (const auto* s = std::get_if<veskphy3d::Sphere>(&shape))
    return {2 * s->radius, 2 * s->radius, 2 * s->radius};
  if (const auto* b = std::get_if<veskphy3d::Box>(&shape)) return b->half_extents * 2;
  if (const auto* c = std::get_if<veskphy3d::Capsule>(&shape))
    return {2 * c->radius, 2 * (c->radius + c->half_height), 2 * c->radius};
  return {1, 1, 1};
}

// Decor, bodies and vehicles add their faces to one list that is drawn in a single call. Particles
// come after it, then the minimap, and the followed vehicle's panel last, so the flat displays
// cover the scene.
void draw_game_scene_3d(DrawContext& ctx, const FaceBox& b, const Camera& cam, Vec3 light,
                        const GameView3DState& st, bool wire) {
  std::vector<CameraFace> faces;
  for (const DecorBox& prop : st.decor_boxes)
    game_box_corners(faces, prop.position, {}, prop.size, prop.fill, true, argb_with_alpha(prop.outline, 0x99), cam,
                     light);
  auto is_chassis = [&](BodyHandle h) {
    for (const auto& [name, v] : st.vehicles)
      if (v.chassis == h) return true;
    return false;
  };
  for (auto [handle, body] : st.world.bodies.iter()) {
    // The body named "ground" is left to the background and draw_ground_3d. A chassis is skipped
    // because its vehicle is drawn below from several boxes.
    if (body.name == "ground" || is_chassis(handle)) continue;
    const ArgbColor col = body_color(st.body_colors, handle, body.kind, kBody3DColors);
    game_box_corners(faces, body.position, body.rotation, body_size_3d(body.shape), col, wire,
                     argb_with_alpha(argb_scale_rgb(col, 1.35f), 0xCC), cam, light);
  }
  for (const auto& [name, v] : st.vehicles) {
    const veskphy3d::Body3D* chassis = st.world.bodies.get(v.chassis);
    // A vehicle whose chassis is no longer in the world is left out, wheels included.
    if (!chassis) continue;
    auto solid = [&](Vec3 center, Vec3 size, ArgbColor fill, ArgbColor outline) {
      game_box_corners(faces, center, chassis->rotation, size, fill, true, outline, cam, light);
    };
    const ArgbColor c = v.boost ? argb_scale_rgb(v.color, 1.35f) : v.color;
    const ArgbColor o = wire ? 0xFF38BDF8 : argb_scale_rgb(v.color, 0.6f);
    const Vec3 pos = chassis->position;
    solid(pos, {1.95f, 0.62f, 4.25f}, c, o);
    // These offsets are in the chassis's own axes, so they are turned by its rotation before being
    // added. Without that, the upper parts would stay put while the car turns or tilts.
    solid(pos + veskgeom::quat_rotate_vec3(chassis->rotation, {0, 0.5f, -0.25f}),
          {1.48f, 0.45f, 1.95f}, 0xFF0F172A, v.color);
    solid(pos + veskgeom::quat_rotate_vec3(chassis->rotation, {0, 0.6f, -1.9f}),
          {1.88f, 0.12f, 0.34f}, 0xFF1E293B, v.color);
    for (const Vec3& wheel : v.wheels)
      solid(wheel + Vec3{0, 0.25f, 0}, {0.32f, 0.56f, 0.56f}, 0xFF111827, 0xFF64748B);
  }
  game_draw_faces(ctx, faces);
  for (const GameParticle& p : st.particles)
    if (auto sp = game_project_point(cam, p.position)) {
      const float k = p.max_life != 0 ? std::clamp(p.life / p.max_life, 0.0f, 1.0f) : 0.0f;
      fill_disc(ctx, sp->x, sp->y, p.size,
                argb_with_alpha(p.color, static_cast<uint8_t>(std::min(255.0f, 225 * k))));
    }
  if (st.minimap)
    if (auto mm = game_minimap(st.ribbons, b.x, b.y, b.w, b.h)) {
      const RoundedRect box{mm->left, mm->top, mm->left + mm->side, mm->top + mm->side, 8, 8};
      ctx.fill_rrect(box, 0xBB090D1A);
      ctx.stroke_rrect(box, 1, 0x6638BDF8);
      for (const RibbonPath& r : st.ribbons) {
        const size_t n = r.points.size();
        if (n < 2) continue;
        for (size_t i = 0; i < n; ++i) {
          const ScreenPoint a = game_map_2d(*mm, r.points[i].x, r.points[i].y);
          // Wraps from the last point to the first, matching the closed road in the scene.
          const ScreenPoint e = game_map_2d(*mm, r.points[(i + 1) % n].x, r.points[(i + 1) % n].y);
          stroke_segment(ctx, a.x, a.y, e.x, e.y, 0xAA94A3B8, 2.2f);
        }
      }
      for (const auto& [name, v] : st.vehicles)
        if (const auto* ch = st.world.bodies.get(v.chassis)) {
          // The map looks down from above, so a vehicle's x and z match a ribbon point's x and y.
          const ScreenPoint p = game_map_2d(*mm, ch->position.x, ch->position.z);
          const bool followed = st.follow && *st.follow == name;
          fill_disc(ctx, p.x, p.y, followed ? 4.2f : 3.2f, followed ? 0xFF10B981 : v.color);
        }
    }
  if (st.follow)
    if (auto it = st.vehicles.find(*st.follow); it != st.vehicles.end()) {
      const GameVehicle3D& v = it->second;
      const RoundedRect panel{b.right - 168, b.bottom - 72, b.right - 12, b.bottom - 12, 8, 8};
      ctx.fill_rrect(panel, 0xCC090D1A);
      ctx.stroke_rrect(panel, 1.2f, v.boost ? 0xFF22D3EE : 0x66EF4444);
      char speed[32];
      // Pads the rounded speed to three digits, so 87.4 reads "087". snprintf cuts a longer result
      // to fit the buffer.
      std::snprintf(speed, sizeof speed, "%03.0f", static_cast<double>(v.speed_kmh));
      const std::string text = std::string(speed) + " km/h  G" + std::to_string(v.gear);
      const auto buffer =
          vesk_text::make_ui_semibold_text_buffer(ctx.text.engine, text, 17, std::nullopt);
      ctx.draw_text(buffer, b.right - 156, b.bottom - 64, v.boost ? 0xFF22D3EE : 0xFFF8FAFC);
      ctx.fill_rrect(RoundedRect{b.right - 156, b.bottom - 30, b.right - 24, b.bottom - 22, 4, 4},
                     0xFF1E293B);
      // Nitro runs from 0 to 100 across a bar 132 wide: 50 fills 66. An empty tank still shows a
      // sliver of 2.
      const float fw = std::max(2.0f, 132 * std::clamp(v.nitro / 100, 0.0f, 1.0f));
      if (std::isfinite(fw))
        ctx.fill_rrect(
            RoundedRect{b.right - 156, b.bottom - 30, b.right - 156 + fw, b.bottom - 22, 4, 4},
            v.boost ? 0xFF22D3EE : 0xFFF97316);
    }
}

}  // namespace

void draw_game_view_3d(FaceCall& c) {
  DrawContext& ctx = c.ctx;
  const FaceBox& b = c.box;
  const ControlNode& node = c.node;
  const std::string sync = prop_text(node, "sync_from");
  const GameView2DState* synced = sync.empty() ? nullptr : live_game_view_2d(ctx.form, sync);
  // A live 2D view named by sync_from takes the place of this view's own state. If that view is
  // not live, the own state is used, and with neither the view is idle.
  const GameView3DState* st = synced ? nullptr : live_game_view_3d(ctx.form, node.name);
  const bool wire = prop_bool(node, ctx.catalog, "debug_wireframe");
  ctx.save();
  ctx.clip_rect(ltrb(b), true);
  if (st && st->sky_mode == 1) {
    const float h0 = b.y + 0.4f * b.h;
    ctx.fill_rect(Rect{b.x, b.y, b.right, h0}, st->sky);
    ctx.fill_rect(Rect{b.x, h0 - 6, b.right, h0 + 8}, st->horizon);
    // The ground is painted after the horizon strip and covers its lower part when opaque. For a
    // 300 high box at y = 0 the strip runs from 114 to 128, and the part above 120 stays visible.
    ctx.fill_rect(Rect{b.x, h0, b.right, b.bottom}, st->ground);
  } else {
    ctx.fill_rrect(rounded(b, 6),
                   prop_color(node, ctx.catalog, "background_color").value_or(0xFF0F141F));
  }
  const Camera cam = game_camera(game_view_look(ctx.form, ctx.catalog, node), b.x, b.y, b.w, b.h);
  const Vec3 light = game_light();
  // Drawn before the scene, so bodies cover the grid or road; no depth is compared between them.
  draw_ground_3d(ctx, cam, st, synced != nullptr, node.name);
  if (synced) {
    draw_synced_scene(ctx, cam, light, *synced, wire);
    draw_game_caption(
        ctx, b, "运行中（同步 2D 场景）· 3D实体着色 · 第" + std::to_string(synced->frame) + "帧",
        0xAA10B981);
  } else if (st) {
    draw_game_scene_3d(ctx, b, cam, light, *st, wire);
    draw_game_caption(ctx, b,
                      "运行中 · 3D物理 · 第" + std::to_string(st->frame) + "帧 · " +
                          std::to_string(st->world.bodies.live_count()) + " 个刚体",
                      0xAA10B981);
  } else {
    draw_game_caption(ctx, b, "3D游戏视口 · " + idle_settings(node, ctx.catalog) + " · 双层BVH",
                      0x66A855F7);
  }
  close_game_view(ctx, b, node.name, 0xFFA855F7);
}

// ---- sound player ------------------------------------------------------------------------------

void draw_sound_player(FaceCall& c) {
  DrawContext& ctx = c.ctx;
  const FaceBox& b = c.box;
  const ControlNode& node = c.node;
  ctx.save();
  ctx.clip_rect(ltrb(b), true);
  ctx.fill_rrect(rounded(b, 7), 0xFF141B29);
  ctx.stroke_rrect(rounded(b, 7), 1.3f, 0xFFF59E0B);
  const std::string preset = prop_text_or_default(node, ctx.catalog, "synth_preset");
  // Synthesised on every draw: the waveform is the sound the player plays.
  const vesksound::SoundClip clip =
      vesksound::synthesize_sound(veskgame::sound_synth_preset(preset));
  // This refers into clip, which must stay in scope while the bars are drawn.
  const std::vector<float>& samples = clip.samples;
  const float v = std::clamp(prop_number(node, ctx.catalog, "volume"), 0.0f, 1.0f);
  const float w = std::max(b.w - 20, 16.0f);
  const float raw = w / 3.5f;
  // One bar for each 3.5 of width, held between 8 and 64: a box 160 wide leaves 140 and gets 40
  // bars. Capping at 64 before the conversion keeps a huge width from overflowing the integer.
  const uint64_t bars =
      std::clamp<uint64_t>(raw > 0 ? static_cast<uint64_t>(std::min(raw, 64.0f)) : 0, 8, 64);
  const float step = w / static_cast<float>(bars);
  const float cy = b.y + 0.62f * b.h, amplitude = std::max(0.24f * b.h, 6.0f);
  const uint64_t n = samples.size();
  for (uint64_t i = 0; i < bars; ++i) {
    // Each bar shows one sample at an even spacing, not the peak of its stretch: with 1000 samples
    // and 40 bars, bar 3 reads sample 75. An empty clip gives j = 0, which fails j < n, so the
    // bars lie flat.
    const uint64_t j = i * std::max<uint64_t>(n, 1) / bars;
    const float a = j < n ? std::min(std::fabs(samples[j]), 1.0f) : 0.0f;
    // Bars reach equally far above and below the centre line. At a height of 100 the amplitude is
    // 24, so volume 0.5 and a sample of 0.8 give 9.6. Silence still shows 1.5 each way.
    const float half = std::max(v * a * amplitude, 1.5f);
    const float bx = b.x + 10 + step * (static_cast<float>(i) + 0.5f);
    stroke_segment(ctx, bx, cy - half, bx, cy + half, 0xFFF59E0B, 2);
  }
  static constexpr std::pair<std::string_view, std::string_view> kPresets[] = {
      {"coin", "金币"},  {"laser", "激光"}, {"explosion", "爆炸"},
      {"click", "点击"}, {"alarm", "警报"}, {"none", "无"}};
  // This label stays for a preset that the table does not list; an unlisted bus likewise falls
  // through to the last wording.
  std::string_view preset_label = "跳跃";
  for (const auto& [key, label] : kPresets)
    if (preset == key) preset_label = label;
  const std::string bus = prop_text_or_default(node, ctx.catalog, "bus");
  const std::string_view bus_label = bus == "bgm"     ? "音乐"
                                     : bus == "voice" ? "语音"
                                     : bus == "ui"    ? "界面"
                                                      : "音效";
  std::string summary =
      "游戏音频 · " + std::string(preset_label) + " [" + std::string(bus_label) + "]";
  if (prop_bool(node, ctx.catalog, "spatial")) summary += " · 3D空间";
  draw_ui_text(ctx, summary, 10.5f, b.x + 10, b.y + 7, 0xFFE2E8F0);
  ctx.restore();
}

}  // namespace vesk_ui
