// The kinematic character mover: moves a body by a desired velocity over one tick, sliding
// along what it runs into and pushing dynamic bodies out of its way.
#include <algorithm>
#include <cmath>

#include "veskphy2d/world.h"

namespace veskphy2d {

namespace {

// Puts the body at its full displacement first, then pushes it back out of what it overlaps there,
// in up to four rounds of query, collide and push-out. Each round queries the tree again, because
// a push-out can bring the body against something the last query did not reach. Body and tree leaf
// are written once, after the last round, so an overlap that four rounds have not resolved stays.
constexpr int kPasses = 4;
constexpr float kProbeMargin = 0.05f;
constexpr float kMinDepth = 1e-4f;
constexpr float kCeilingUp = -0.7f;

}  // namespace

std::optional<CharacterMove2D> move_character(PhysicsWorld2D& world, BodyHandle handle,
                                              Vec2 velocity, float dt, float max_slope_deg) {
  const Body2D* self = world.bodies.get(handle);
  if (!self) return std::nullopt;
  const Vec2 start = self->position;
  const Shape2D shape = self->shape;
  const uint32_t layer = self->layer, mask = self->mask;
  const float angle = self->angle;
  const float cos_limit = veskgeom::cos_f32(max_slope_deg * 0.017453292f);
  Vec2 target = start + velocity * dt;

  CharacterMove2D out;
  std::vector<BodyHandle> candidates;
  for (int pass = 0; pass < kPasses; ++pass) {
    Aabb2 probe = shape2d_aabb(shape, {target, angle});
    probe = {{probe.min.x - kProbeMargin, probe.min.y - kProbeMargin},
             {probe.max.x + kProbeMargin, probe.max.y + kProbeMargin}};
    candidates.clear();
    world.tree.query(probe, [&](int32_t user) {
      if (user < 0) return;
      if (auto h = world.bodies.handle_at(static_cast<uint32_t>(user))) candidates.push_back(*h);
    });
    // Each push-out changes target and velocity for the bodies tested after it, so the order
    // counts; sorting by handle keeps the tree's layout out of the result.
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());

    bool handled = false;
    for (BodyHandle other_handle : candidates) {
      if (other_handle == handle) continue;
      const Body2D* other = world.bodies.get(other_handle);
      if (!other || other->is_trigger || (other->layer & mask) == 0 || (other->mask & layer) == 0)
        continue;
      auto m = collide(shape, {target, angle}, other->shape, other->transform());
      if (!m) continue;
      const float depth = deepest_depth(m->points);
      if (depth <= kMinDepth) continue;
      handled = true;

      const Vec2 n = m->normal;  // from the character towards the other body
      // Moving at (3, −2) onto a floor gives n = (0, −1) and vn = 2, which leaves (3, 0). If the
      // next round meets the same normal, vn is 0 and the other body gets no second impulse.
      float vn = dot(velocity, n);
      if (vn > 0) {
        if (other->kind == BodyKind::Dynamic) world.apply_impulse(other_handle, n * (0.5f * vn));
        velocity -= n * vn;
      }
      // n points into the other body, so a level floor gives up = 1 and a level ceiling −1.
      float up = -n.y;
      if (up >= cos_limit) {
        out.on_ground = true;
        out.ground_normal = -n;
      } else if (up <= kCeilingUp) {
        out.on_ceiling = true;
      } else {
        out.on_wall = true;
      }
      target -= n * depth;
      if (std::find(out.touched.begin(), out.touched.end(), other_handle) == out.touched.end())
        out.touched.push_back(other_handle);
    }
    if (!handled) break;
  }

  Body2D* body = world.bodies.get_mut(handle);
  body->position = target;
  world.tree.move_proxy(body->proxy, shape2d_aabb(shape, {target, angle}), target - start);
  body->velocity = velocity;
  out.position = target;
  out.velocity = velocity;
  return out;
}

}  // namespace veskphy2d
