// The geometry of the 3D game-view painter: the view's look and camera, the projection, the
// culled and shaded faces of oriented boxes and their far-to-near order, 2D body corners, the
// minimap mapping and the box-overlap query of the trigger bodies.
#include <algorithm>
#include <cmath>

#include "vesk-ui/game.h"
#include "vesk-ui/props.h"

namespace vesk_ui {

// Supplies the numbers the 3D view is painted from, in the order a painter needs them: a look
// (eye, target, field of view), a camera built from it, faces appended to one shared list, then a
// sort of that list. The look follows live game state when there is some and falls back to a fixed
// idle pose. The minimap and overlap helpers stand apart from that chain and use neither camera
// nor faces.
const GameView2DState* live_game_view_2d(const FormState& form, std::string_view name) {
  if (form.design_mode) return nullptr;
  auto it = form.game.views_2d.find(name);
  return it == form.game.views_2d.end() ? nullptr : &it->second;
}

// Null in design mode even if a state exists, so the designer shows the idle look. The pointer
// refers into the form's map and lasts only as long as that entry.
const GameView3DState* live_game_view_3d(const FormState& form, std::string_view name) {
  if (form.design_mode) return nullptr;
  auto it = form.game.views_3d.find(name);
  return it == form.game.views_3d.end() ? nullptr : &it->second;
}

// Three sources in order: the live 2D view named by sync_from, this view's own 3D state, then the
// idle look. The view's own state is used as stored, without the clamps applied to properties.
GameViewLook game_view_look(const FormState& form, const Catalog& catalog, const ControlNode& node) {
  const GameView2DState* synced = live_game_view_2d(form, prop_text(node, "sync_from"));
  if (!synced)
    if (const GameView3DState* own = live_game_view_3d(form, node.name)) return {own->eye, own->target, own->fov};
  if (!synced) return game_view_idle_look(catalog, node);
  GameViewLook look;
  look.fov_deg = std::clamp(prop_number(node, catalog, "fov_deg"), 30.0f, 110.0f);
  const float d = std::clamp(prop_number(node, catalog, "camera_distance"), 4.0f, 40.0f);
  // The camera follows a quarter of the hero's sideways movement: a hero at x = 8 moves the target
  // to x = 2. Without a live hero it stays at 0.
  float t = 0;
  if (synced->hero)
    if (const auto* hero = synced->world.bodies.get(*synced->hero)) t = 0.25f * hero->position.x;
  look.target = {t, 0.9f, 0};
  // The offset from target to eye has length exactly d, turned 0.3 rad sideways and raised 0.24
  // rad. For d = 10 it is about (2.87, 2.38, 9.28).
  look.eye = {t + d * std::sin(0.3f) * std::cos(0.24f), 0.9f + d * std::sin(0.24f),
              d * std::cos(0.3f) * std::cos(0.24f)};
  return look;
}

GameViewLook game_view_idle_look(const Catalog& catalog, const ControlNode& node) {
  GameViewLook look;
  look.fov_deg = std::clamp(prop_number(node, catalog, "fov_deg"), 30.0f, 110.0f);
  const float d = std::clamp(prop_number(node, catalog, "camera_distance"), 4.0f, 40.0f);
  look.target = {0, 0.8f, 0};
  look.eye = {d * std::sin(0.58f) * std::cos(0.38f), 0.8f + d * std::sin(0.38f),
              d * std::cos(0.58f) * std::cos(0.38f)};
  return look;
}

// The field of view is vertical and in degrees; the factor converts it to radians. A height of 400
// at 90 degrees gives a focal length of 200 pixels, and the view centre sits at 208, slightly
// below the middle.
GameCamera game_camera(const GameViewLook& look, float left, float top, float width, float height) {
  const float focal = 0.5f * height / std::tan(0.5f * look.fov_deg * 0.017453292f);
  return views::camera_look_at(look.eye, look.target, left + 0.5f * width, top + 0.52f * height, focal, 0.3f);
}

Vec3 game_light() { return veskgeom::vec3_normalize_or_zero({0.45f, 0.82f, 0.5f}); }

std::optional<views::ScreenPoint> game_project_point(const GameCamera& camera, Vec3 p) {
  return views::project_camera_point(camera, p);
}

void game_box_faces(std::vector<GameFace>& faces, const std::array<Vec3, 8>& corners, ArgbColor fill,
                    bool outlined, ArgbColor outline, const GameCamera& camera, Vec3 light) {
  views::SolidStyle style;
  style.fill = fill;
  style.outline = outlined;
  style.outline_color = outline;
  views::add_prism_faces(faces, corners, style, camera, light);
}

void game_box_corners(std::vector<GameFace>& faces, Vec3 centre, Quat rotation, Vec3 size, ArgbColor fill,
                      bool outlined, ArgbColor outline, const GameCamera& camera, Vec3 light) {
  views::SolidStyle style;
  style.fill = fill;
  style.outline = outlined;
  style.outline_color = outline;
  views::add_cuboid(faces, centre, rotation, size, style, camera, light);
}

// Farther faces come first, so nearer ones paint over them. The stable sort keeps faces of equal
// depth in the order they were added.
void game_sort_faces(std::vector<GameFace>& faces) {
  std::stable_sort(faces.begin(), faces.end(), [](const GameFace& a, const GameFace& b) { return a.depth > b.depth; });
}

Vec2 rotate_point_2d(Vec2 position, float angle, Vec2 local) { return veskgeom::rotate2(angle, local) + position; }

std::optional<GameMinimap> game_minimap(const std::vector<RibbonPath>& ribbons, float left, float top, float width,
                                        float height) {
  float x0 = INFINITY, z0 = INFINITY, x1 = -INFINITY, z1 = -INFINITY;
  for (const RibbonPath& r : ribbons)
    for (Vec2 p : r.points) {
      x0 = std::min(x0, p.x), z0 = std::min(z0, p.y);
      x1 = std::max(x1, p.x), z1 = std::max(z1, p.y);
    }
  // Without any points the bounds are still inverted infinities, so this test fails and there is
  // no map.
  if (!(x0 <= x1 && z0 <= z1)) return std::nullopt;
  GameMinimap m;
  m.side = std::min(0.35f * height, 100.0f);
  m.left = left + width - m.side - 12;
  m.top = top + 12;
  m.cx = (x0 + x1) / 2;
  m.cz = (z0 + z1) / 2;
  // The longer extent fills 78% of the square, leaving a margin. Side 100 and extent 50 give 1.56
  // pixels per unit; the floor of 20 keeps a single point from dividing by zero.
  m.scale = 0.78f * m.side / std::max(std::max(x1 - x0, z1 - z0), 20.0f);
  return m;
}

views::ScreenPoint game_map_2d(const GameMinimap& m, float x, float z) {
  return {m.left + m.side / 2 + (x - m.cx) * m.scale, m.top + m.side / 2 + (z - m.cz) * m.scale};
}

// Bodies that miss the query are returned too, with a false flag, while handles without a live
// body are skipped. The test uses the bounding box, so a rotated shape can count as overlapping
// where its outline does not.
std::vector<BodyOverlap> bodies_with_box_overlap(const std::set<BodyHandle>& handles,
                                                 const veskgeom::SlotArena<veskphy2d::Body2D>& bodies,
                                                 const veskgeom::Aabb2& query) {
  std::vector<BodyOverlap> out;
  for (BodyHandle h : handles) {
    const veskphy2d::Body2D* body = bodies.get(h);
    if (!body) continue;
    const veskgeom::Aabb2 box = veskphy2d::shape2d_aabb(body->shape, body->transform());
    out.push_back({body->name, h, body->position, veskgeom::aabb2_overlaps(box, query)});
  }
  return out;
}

}  // namespace vesk_ui
