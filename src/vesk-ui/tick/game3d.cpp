// The 3D game view per frame: the keyboard into the bound car, fixed steps of the ray-cast cars
// and the path followers, the road bounds, collision events, the smoke and nitro particles and
// the chase camera; and the wheel ray cast through the world's two body trees.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "steps.h"
#include "vesk-ui/game.h"
#include "vesk-ui/props.h"
#include "vesk-ui/tick.h"
#include "vesksound/shared.h"

namespace vesk_ui {

namespace {

using veskgeom::BodyKind;
using veskphy3d::Body3D;

constexpr size_t kMaxParticles = 240;
constexpr float kPi = std::numbers::pi_v<float>;

// Negating x, y and z gives the conjugate, which is the inverse only for a quaternion of unit
// length.
Vec3 inverse_rotate(Quat q, Vec3 v) { return quat_rotate_vec3(Quat{-q.x, -q.y, -q.z, q.w}, v); }

// The slab test of a ray in the box's frame against −h ..= h, within 0 ..= limit.
std::optional<float> ray_box_local(Vec3 o, Vec3 d, Vec3 h, float limit) {
  float t0 = 0, t1 = limit;
  const float os[3] = {o.x, o.y, o.z}, ds[3] = {d.x, d.y, d.z}, hs[3] = {h.x, h.y, h.z};
  for (int k = 0; k < 3; ++k) {
    // A ray almost parallel to this pair of faces would divide by nearly zero. It can hit only if
    // its origin already lies between them, and then this axis sets no bounds.
    if (std::fabs(ds[k]) < 1e-10f) {
      if (os[k] < -hs[k] || os[k] > hs[k]) return std::nullopt;
      continue;
    }
    float ta = (-hs[k] - os[k]) / ds[k], tb = (hs[k] - os[k]) / ds[k];
    // A negative direction meets the far face first: from 3 with direction -1 and h = 1, ta = 4
    // and tb = 2, which the swap puts in order.
    if (ta > tb) std::swap(ta, tb);
    t0 = std::max(t0, ta);
    t1 = std::min(t1, tb);
    if (t0 > t1) return std::nullopt;
  }
  // t0 started at 0, so an origin inside the box gives distance 0.
  return t0;
}

// This is the Möller-Trumbore test. It solves for the barycentric u and v and the distance t, and
// leaves as soon as one is out of range. Only the size of det is checked, so both faces of a
// triangle count as hits.
std::optional<float> ray_triangle(Vec3 o, Vec3 d, const veskgeom::Triangle& tri, float limit) {
  const Vec3 e1 = tri.b - tri.a, e2 = tri.c - tri.a, p = cross(d, e2);
  const float det = dot(e1, p);
  // A determinant near zero means that the ray runs parallel to the triangle or that the triangle
  // has no area.
  if (std::fabs(det) < 0.000001f) return std::nullopt;
  const float inv = 1 / det;
  const Vec3 s = o - tri.a;
  const float u = dot(s, p) * inv;
  if (u < 0 || u > 1) return std::nullopt;
  const Vec3 q = cross(s, e1);
  const float v = dot(d, q) * inv;
  if (v < 0 || u + v > 1) return std::nullopt;
  const float t = dot(e2, q) * inv;
  if (t < 0 || t > limit) return std::nullopt;
  return t;
}

// The distance at which the ray meets one body's shape, within `limit`.
std::optional<float> ray_against_body(const Body3D& b, Vec3 o, Vec3 d, float limit) {
  switch (veskphy3d::shape_kind(b.shape)) {
    case veskphy3d::ShapeKind3D::Sphere: {
      const float r = std::get<veskphy3d::Sphere>(b.shape).radius;
      const Vec3 oc = o - b.position;
      // This is t² + 2·bb·t + c = 0, which leaves out the factor d·d and so needs a direction of
      // unit length. From 5 units away straight at a sphere of radius 1, bb = -5 and c = 24, so t
      // = 5 - 1 = 4.
      const float bb = dot(oc, d), c = dot(oc, oc) - r * r;
      // c > 0 puts the origin outside and bb > 0 points the ray away from the centre, so together
      // they rule out a hit; a negative discriminant means the line passes beside the sphere.
      if ((c > 0 && bb > 0) || bb * bb - c < 0) return std::nullopt;
      // From inside the sphere the nearer root is negative and becomes 0.
      const float t = std::max(-bb - std::sqrt(bb * bb - c), 0.0f);
      if (t > limit) return std::nullopt;
      return t;
    }
    case veskphy3d::ShapeKind3D::Box:
      // Turning the ray into the body's frame keeps lengths, so the distance found there holds in
      // the world too.
      return ray_box_local(inverse_rotate(b.rotation, o - b.position), inverse_rotate(b.rotation, d),
                           std::get<veskphy3d::Box>(b.shape).half_extents, limit);
    case veskphy3d::ShapeKind3D::TriMesh: {
      const auto& mesh = std::get<veskphy3d::TriMesh>(b.shape).mesh;
      if (!mesh) return std::nullopt;
      const Vec3 lo = inverse_rotate(b.rotation, o - b.position), ld = inverse_rotate(b.rotation, d);
      std::optional<float> best;
      veskgeom::tri_mesh_query_ray(*mesh, lo, ld, limit, [&](uint32_t i) {
        // The best hit so far becomes the limit for the following triangles, so the result is the
        // nearest hit whatever order the query visits them in.
        if (auto t = ray_triangle(lo, ld, veskgeom::tri_mesh_triangle(*mesh, i), best.value_or(limit))) best = t;
      });
      return best;
    }
    default: {
      // Shapes without a case of their own are tested by their world-space bounding box, so a hit
      // may lie a little off the real surface.
      const veskgeom::RayHit3 hit = veskgeom::ray_aabb3_hit(o, d, veskphy3d::shape3d_aabb(b.shape, b.pose()), limit);
      if (!hit.hit) return std::nullopt;
      return hit.t;
    }
  }
}

// The search is linear and returns the first body with the name. `handle` is written only on
// success, so it keeps its old value when the result is null.
Body3D* body_named(veskphy3d::PhysicsWorld3D& world, std::string_view name, BodyHandle* handle = nullptr) {
  for (auto entry : world.bodies.iter())
    if (entry.value.name == name) {
      if (handle) *handle = entry.handle;
      return &entry.value;
    }
  return nullptr;
}

// A body's forward is its local +z axis; the heading, nitro and camera code all build on this.
Vec3 body_forward(const Body3D& b) { return vec3_normalize_or_zero(quat_rotate_vec3(b.rotation, {0, 0, 1})); }

// Road points are flat: their y holds the world's z.
float horizontal_distance_squared(Vec2 p, Vec3 b) {
  const float dx = b.x - p.x, dz = b.z - p.y;
  return dx * dx + dz * dz;
}

// Equal distances keep the earlier point. An empty road yields 0, which is no valid index, so both
// callers first require at least two points.
size_t nearest_point(const RibbonPath& road, Vec3 at) {
  size_t n = 0;
  float best = INFINITY;
  for (size_t i = 0; i < road.points.size(); ++i)
    if (const float d = horizontal_distance_squared(road.points[i], at); d < best) {
      best = d;
      n = i;
    }
  return n;
}

// Moves the body's x and z onto the circle of `limit` around p when it lies outside.
bool keep_within(Body3D& b, Vec2 p, float limit) {
  if (horizontal_distance_squared(p, b.position) <= limit * limit) return false;
  // Only x and z change; the height stays. Around (0, 0) with a limit of 5, a body at x 6, z 8 is
  // moved to x 3, z 4.
  const Vec2 dir = veskgeom::vec2_normalize_or_zero({b.position.x - p.x, b.position.z - p.y});
  b.position.x = p.x + dir.x * limit;
  b.position.z = p.y + dir.y * limit;
  return true;
}

float road_width(const RibbonPath& road) { return 2 * road.half_width; }

float random(GameView3DState& g) { return xorshift_next(g.rng); }

// Steers a body around a closed road by blending its velocities toward a goal ahead. k19 and k5
// are the shares of the gap closed per step, already scaled by the step length and capped at 1 by
// the caller.
void follower_step(GameView3DState& g, const PathFollow& f, float k19, float k5) {
  if (f.ribbon >= g.ribbons.size() || g.ribbons[f.ribbon].points.size() < 2) return;
  const RibbonPath& road = g.ribbons[f.ribbon];
  Body3D* b = body_named(g.world, f.body);
  if (!b) return;
  const size_t len = road.points.size(), n = nearest_point(road, b->position);
  // The goal lies 3.2% of the road's point count past the nearest point and wraps around. With 100
  // points and n = 98, 1.012 wraps to 0.012, so u = 1.2: a fifth of the way from point 1 to point
  // 2.
  const float u = std::fmod(static_cast<float>(n) / static_cast<float>(len) + 0.032f, 1.0f) * static_cast<float>(len);
  // The remainder guards against rounding that brings u up to len, and j returns to 0 to join the
  // last point to the first.
  const size_t i = static_cast<size_t>(std::floor(u)) % len, j = i + 1 == len ? 0 : i + 1;
  const float frac = u - std::floor(u);
  const Vec2 a = road.points[i], c = road.points[j];
  const Vec2 p = a + (c - a) * frac;
  // Two coincident points have no direction; zero then drops the lane offset instead of dividing
  // by zero.
  const Vec2 d = length(c - a) <= 0.000001f ? Vec2{0, 0} : veskgeom::vec2_normalize_or_zero(c - a);
  // The offset is at a right angle to the road: for a road along +z, a positive offset moves the
  // lane toward -x.
  const Vec2 lane{p.x - d.y * f.lane_offset, p.y + d.x * f.lane_offset};
  const Vec2 goal = veskgeom::vec2_normalize_or_zero({lane.x - b->position.x, lane.y - b->position.z});
  const Vec3 fwd = body_forward(*b);
  // Both angles are measured from +z toward +x. The loops below wrap the difference so that the
  // body takes the shorter turn: 170° against -170° gives 340°, which becomes -20°.
  float e = std::atan2(goal.x, goal.y) - std::atan2(fwd.x, fwd.z);
  while (e > kPi) e -= 2 * kPi;
  while (e < -kPi) e += 2 * kPi;
  keep_within(*b, road.points[n], road_width(road) + 1.5f);
  b->position.y = std::clamp(b->position.y, 0.45f, 2.2f);
  // Only x and z are steered, so vertical speed stays with the physics world.
  b->linear_velocity.x += (goal.x * f.speed - b->linear_velocity.x) * k19;
  b->linear_velocity.z += (goal.y * f.speed - b->linear_velocity.z) * k19;
  b->angular_velocity.x *= 0.85f;
  b->angular_velocity.y += (4.5f * e - b->angular_velocity.y) * k5;
  b->angular_velocity.z *= 0.85f;
  // A followed car skips car_step, so its wheel centres are placed here from the mounts, 0.35
  // lower along world y.
  if (auto it = g.vehicle_models.find(f.body); it != g.vehicle_models.end())
    for (size_t w = 0; w < 4; ++w)
      it->second.wheels[w].center =
          b->position + quat_rotate_vec3(b->rotation, it->second.wheel_defs[w].mount) - Vec3{0, 0.35f, 0};
}

void car_step(GameView3DState& g, const std::string& name, VehicleState& car, float s) {
  BodyHandle handle;
  Body3D* b = body_named(g.world, name, &handle);
  if (!b || b->kind != BodyKind::Dynamic) return;
  // The car model works on a copy of the body. Velocities and rotation are written back below, but
  // not the position, which the later world step advances from the new velocity.
  VehicleBody body{b->position, b->rotation, b->linear_velocity, b->angular_velocity, b->inverse_mass};
  const veskphy3d::PhysicsWorld3D& world = g.world;
  vehicle_step(car, body, s, [&](Vec3 o, Vec3 d, float len) -> std::optional<WheelHit> {
    auto hit = wheel_ray_cast(world, o, d, len);
    if (!hit) return std::nullopt;
    // The ray may hit the car's own body, and the flag passes that on to vehicle_step.
    return WheelHit{hit->first, hit->second == handle};
  });
  b->linear_velocity = body.linear_velocity;
  b->angular_velocity = body.angular_velocity;
  b->rotation = body.rotation;
}

// What the face draws of a car: its speed, tank, gear, boost and wheels.
void show_car(GameView3DState& g, const std::string& name, const VehicleState& car) {
  auto it = g.vehicles.find(name);
  if (it == g.vehicles.end()) return;
  GameVehicle3D& shown = it->second;
  shown.speed_kmh = car.speed_kmh;
  shown.nitro = car.nitro_tank;
  shown.gear = car.gear;
  shown.boost = car.nitro_active;
  for (size_t w = 0; w < 4; ++w) shown.wheels[w] = car.wheels[w].center;
}

}  // namespace

// Finds the nearest body below `length` along the ray. Sphere bodies need a unit direction, so
// pass one.
std::optional<std::pair<float, BodyHandle>> wheel_ray_cast(const veskphy3d::PhysicsWorld3D& world, Vec3 origin,
                                                           Vec3 direction, float length) {
  if (length_squared(direction) < 0.000001f) return std::nullopt;
  float best = length;
  std::optional<BodyHandle> found;
  // The trees hand over a body's slot number, which must be turned back into a handle. Negative
  // numbers, empty slots and bodies in group 0 give no hit.
  auto visit = [&](int32_t user) -> std::optional<float> {
    if (user < 0) return std::nullopt;
    const auto handle = world.bodies.handle_at(static_cast<uint32_t>(user));
    const Body3D* b = handle ? world.bodies.get(*handle) : nullptr;
    if (!b || b->group == 0) return std::nullopt;
    const std::optional<float> t = ray_against_body(*b, origin, direction, best);
    // The comparison is strict, so a surface exactly at `length` does not count, and the first of
    // two equally near bodies stays.
    if (!t || !(*t < best)) return std::nullopt;
    best = *t;
    found = *handle;
    return t;
  };
  world.static_tree.ray_cast(origin, direction, best, visit);
  // `best` now holds the nearest static hit, so a dynamic body is taken only if it is closer.
  world.dynamic_tree.ray_cast(origin, direction, best, visit);
  if (!found) return std::nullopt;
  return std::pair{best, *found};
}

GameView3DState game_view3d_build(float gravity_y, float hz, bool with_output) {
  GameView3DState g;
  g.world.gravity = {0, gravity_y, 0};
  veskphy3d::BodyDesc3D ground;
  ground.name = "ground";
  ground.kind = BodyKind::Static;
  ground.shape = veskphy3d::Box{{500, 0.5f, 500}};
  // Half the box's height is 0.5, so its top face lies at y = 0. The collision check skips this
  // body by its name, "ground".
  ground.position = {0, -0.5f, 0};
  g.world.add_body(ground);
  vesksound::Mixer mixer;
  mixer.output_sample_rate = 48000;
  g.audio = std::make_shared<vesksound::SharedMixer>(vesksound::shared_mixer_new(std::move(mixer)));
  if (with_output) g.engine = view_audio_engine(g.audio);
  g.eye = {6, 5, 9};
  g.target = {0, 0.8f, 0};
  g.fov = 58;
  g.clock = fixed_step_clock(hz);
  return g;
}

// The general build sets a default camera, which the node's own look then replaces.
GameView3DState game_view3d_for(const Catalog& catalog, const ControlNode& node) {
  GameView3DState g = game_view3d_build(prop_number(node, catalog, "gravity_y"), prop_number(node, catalog, "fixed_hz"));
  const GameViewLook look = game_view_idle_look(catalog, node);
  g.eye = look.eye;
  g.target = look.target;
  g.fov = look.fov_deg;
  return g;
}

bool game_view3d_step(GameView3DState& g, const veskgame::GameInput& input, const std::string& name, float dt) {
  if (!g.clock) g.clock = fixed_step_clock(60);  // the view sets it from "fixed_hz"
  // With no step due the call returns before it changes anything but the clock, and the caller
  // learns that there is nothing new to draw.
  const uint32_t n = g.clock->advance(dt);
  if (n == 0) return false;
  const float s = g.clock->step;
  // Each factor is a rate times the step length, the share of a gap closed in one step: at 60
  // steps per second 7.5 gives 0.125. The cap at 1 keeps a long step from overshooting.
  const float k19 = std::min(1.9f * s, 1.0f), k5 = std::min(5 * s, 1.0f), k6 = std::min(6 * s, 1.0f),
              k75 = std::min(7.5f * s, 1.0f), k10 = std::min(10 * s, 1.0f);
  for (uint32_t step = 0; step < n; ++step) {
    ++g.step_count;
    g.sim_time += s;
    ++g.frame;
    g.shake_timer = std::max(g.shake_timer - s, 0.0f);
    g.collision_cooldown = std::max(g.collision_cooldown - s, 0.0f);
    for (auto& [car, left] : g.boosts) left = std::max(left - s, 0.0f);

    VehicleState* bound = nullptr;
    if (g.input_binding)
      if (auto it = g.vehicle_models.find(*g.input_binding); it != g.vehicle_models.end()) bound = &it->second;
    if (bound) {
      auto boost = g.boosts.find(*g.input_binding);
      const bool boosted = boost != g.boosts.end() && boost->second > 0;
      // An active boost fills the tank to at least 40 each step, so the nitro does not run dry
      // while it lasts. It also presses the throttle and the nitro for the player.
      if (boosted) bound->nitro_tank = std::max(bound->nitro_tank, 40.0f);
      bound->throttle = boosted || input.held.contains("forward") ? 1.0f : 0.0f;
      bound->brake = input.held.contains("backward") ? 1.0f : 0.0f;
      bound->steer = veskgame::input_move_x(input);
      bound->handbrake = input.held.contains("jump");
      bound->nitro = input.held.contains("nitro") || boosted;
    }
    // Each car is driven either by its own model or by a path, never both. Both run before the
    // world's step, which then moves the bodies with the new velocities.
    for (auto& entry : g.vehicle_models) {
      const std::string& car_name = entry.first;
      const bool followed = std::any_of(g.path_follows.begin(), g.path_follows.end(),
                                        [&](const PathFollow& f) { return f.body == car_name; });
      if (!followed) car_step(g, car_name, entry.second, s);
    }
    for (const PathFollow& f : g.path_follows) follower_step(g, f, k19, k5);
    g.world.step(s);

    if (g.ribbon_bounds && g.ribbon_bounds->first < g.ribbons.size() &&
        g.ribbons[g.ribbon_bounds->first].points.size() >= 2) {
      const RibbonPath& road = g.ribbons[g.ribbon_bounds->first];
      // The limit is the margin plus the full width, measured from the nearest road point: a half
      // width of 4 and a margin of 1 allow 9. It is applied after the world's step, so it corrects
      // where the car ended up.
      const float limit = g.ribbon_bounds->second + road_width(road);
      for (auto& [car_name, car] : g.vehicle_models)
        if (Body3D* b = body_named(g.world, car_name); b && keep_within(*b, road.points[nearest_point(road, b->position)], limit)) {
          b->linear_velocity.x *= 0.85f;
          b->linear_velocity.z *= 0.85f;
        }
    }

    if (g.collision_cooldown <= 0)
      for (const veskphy3d::Contact3D& c : g.world.contacts()) {
        const Body3D* a = g.world.bodies.get(c.body_a);
        const Body3D* b = g.world.bodies.get(c.body_b);
        if (c.sensor || !a || !b || a->name == "ground" || b->name == "ground") continue;
        float depth = 0;
        for (const veskphy3d::ContactPoint3D& p : c.points) depth = std::max(depth, p.depth);
        // Either a deep overlap or a fast approach is enough, so a slow but hard press still
        // reports.
        if (!(depth > 0.15f || length(a->linear_velocity - b->linear_velocity) > 1.0f)) continue;
        if (a->kind != BodyKind::Dynamic && b->kind != BodyKind::Dynamic) continue;
        g.collision_cooldown = 0.25f;
        g.events.push_back({name, "on_collision", {{"last_collision", a->name + " <-> " + b->name}}});
        break;
      }

    if (bound) {
      if (const Body3D* b = body_named(g.world, *g.input_binding)) {
        // Smoke rises from wheels 2 and 3 only, and only while drifting above 22 km/h.
        if (bound->drifting && bound->speed_kmh > 22)
          for (size_t w = 2; w < 4; ++w) {
            const float r1 = random(g), r2 = random(g), r3 = random(g);
            g.particles.push_back({bound->wheels[w].center + Vec3{0, 0.15f, 0},
                                   {(r1 - 0.5f) * 1.4f, r2 + 1.3f, (r3 - 0.5f) * 1.4f}, 0.45f, 0.45f, 6.5f,
                                   0xFFCBD5E1});
          }
        if (bound->nitro_active) {
          const Vec3 fwd = body_forward(*b);
          for (int k = 0; k < 2; ++k) {
            const float r1 = random(g), r2 = random(g), r3 = random(g);
            // The flame starts 2.25 behind the body's centre and flies backward at 12, with random
            // spread in x and y.
            g.particles.push_back({b->position - fwd * 2.25f + Vec3{0, 0.3f, 0},
                                   {(r1 - 0.5f) * 1.8f - 12 * fwd.x, (r2 - 0.5f) * 0.8f - 12 * fwd.y, -12 * fwd.z},
                                   0.22f, 0.22f, 5.5f, r3 > 0.4f ? 0xFF22D3EE : 0xFFF97316});
          }
        }
        if (g.particles.size() > kMaxParticles)
          g.particles.erase(g.particles.begin(), g.particles.end() - static_cast<std::ptrdiff_t>(kMaxParticles));
      }
    }

    if (g.follow)
      if (const Body3D* b = body_named(g.world, *g.follow)) {
        Vec3 offset;
        // The shake fades with its timer: at 0.5 seconds left it reaches 0.7 sideways and 0.42 up
        // and down. Its phase comes from the step count, so it needs no random draws.
        if (g.shake_timer > 0) {
          const float a = static_cast<float>(g.step_count) * 2.3f, m = g.shake_timer * 1.4f;
          offset = {std::sin(a) * m, std::cos(1.4f * a) * m * 0.6f, 0};
        }
        const Vec3 fwd = body_forward(*b);
        const Vec3 eye = b->position - fwd * g.follow_distance + Vec3{0, g.follow_height, 0} + offset;
        // The eye closes less of its gap per step than the target does, so the view turns to the
        // car sooner than the camera catches up.
        g.eye += (eye - g.eye) * k75;
        const Vec3 look = b->position + fwd * 9 + Vec3{0, 1, 0};
        g.target += (look - g.target) * k10;
        float fov = g.follow_fov;
        // With nitro the angle widens by 14 up to 82; otherwise it grows with speed, by 8 at 260
        // km/h. A base of 58 gives 62 at 130 km/h and 72 with nitro.
        if (auto it = g.vehicle_models.find(*g.follow); it != g.vehicle_models.end())
          fov = it->second.nitro_active ? std::min(g.follow_fov + 14, 82.0f)
                                        : g.follow_fov + it->second.speed_kmh / 260 * 8;
        g.fov += (fov - g.fov) * k6;
      }

    for (GameParticle& p : g.particles) {
      // Particles fall at a fixed 9.5, whatever gravity the world has.
      p.velocity.y -= 9.5f * s;
      p.position += p.velocity * s;
      p.life -= s;
    }
    std::erase_if(g.particles, [](const GameParticle& p) { return !(p.life > 0); });
    advance_voices(g.audio, g.engine, s);
  }
  // The drawn values are copied once, after the last step, so the face sees only the final state
  // of the call.
  for (const auto& [car_name, car] : g.vehicle_models) show_car(g, car_name, car);
  return true;
}

}  // namespace vesk_ui
