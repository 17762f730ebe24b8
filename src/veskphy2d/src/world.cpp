// The 2D world's bodies and its step: velocities, continuous collision, broad and narrow
// phase, the sequential-impulse solver, positions and sleeping, then the warnings.
#include "veskphy2d/world.h"

#include <algorithm>
#include <cmath>

#include "broad_phase.h"
#include "shape_sizes.h"

namespace veskphy2d {

using veskgeom::ray_aabb2_hit;
using veskgeom::rotate2;
using veskgeom::rotate2_inverse;
using veskgeom::transform2_inverse_point;
using veskgeom::vec2_normalize_or_zero;

namespace {

constexpr float kTreeMargin = 0.1f;
constexpr float kCcdMinTravel = 0.15f;
constexpr float kCcdBackoff = 0.02f;
constexpr float kSleepSpeedSquared = 0.002f;
constexpr float kSleepAngularSpeed = 0.02f;
constexpr float kTimeToSleep = 0.6f;
constexpr float kSpikeSpeed = 120;
constexpr float kHighPenetration = 0.08f;
constexpr float kSlop = 0.004f;
constexpr float kBaumgarte = 0.25f;

Aabb2 enlarged(Aabb2 b, float by) {
  return {{b.min.x - by, b.min.y - by}, {b.max.x + by, b.max.y + by}};
}

float clamp_unit(float v) { return v > 0 ? (v < 1 ? v : 1) : 0; }  // NaN → 0
float positive_part(float v) { return v > 0 ? v : 0; }              // max(v, 0); NaN → 0

bool collides_with(const Body2D& a, const Body2D& b) {
  return (b.layer & a.mask) != 0 && (a.layer & b.mask) != 0;
}

bool awake_dynamic(const Body2D& b) { return b.kind == BodyKind::Dynamic && !b.sleeping; }

// ω × r in the plane.
Vec2 cross_sv(float w, Vec2 r) { return {-w * r.y, w * r.x}; }

struct RayHit {
  float t = 0;
  Vec2 normal;
};

// The ray from `origin` along the unit `dir` against one body's shape, within `limit`.
std::optional<RayHit> ray_against(Vec2 origin, Vec2 dir, const Body2D& other, float limit) {
  switch (shape_kind(other.shape)) {
    case ShapeKind::Circle: {
      float r = size_of(std::get<Circle>(other.shape).radius);
      Vec2 m = origin - other.position;
      float b = dot(m, dir);
      float c = dot(m, m) - r * r;
      float disc = b * b - c;
      if ((c > 0 && b > 0) || disc < 0) return std::nullopt;
      float t = std::fmax(-b - std::sqrt(disc), 0.0f);
      if (!(t <= limit)) return std::nullopt;
      return RayHit{t, vec2_normalize_or_zero(origin + dir * t - other.position)};
    }
    case ShapeKind::Box: {
      const Box& box = std::get<Box>(other.shape);
      Vec2 h{size_of(box.half_width), size_of(box.half_height)};
      const veskgeom::Transform2D xf = other.transform();
      auto hit = ray_aabb2_hit(transform2_inverse_point(xf, origin), rotate2_inverse(xf.angle, dir),
                               {-h, h}, limit);
      if (!hit.hit) return std::nullopt;
      return RayHit{hit.t, vec2_normalize_or_zero(rotate2(xf.angle, hit.normal))};
    }
    default: {
      auto hit = ray_aabb2_hit(origin, dir, shape2d_aabb(other.shape, other.transform()), limit);
      if (!hit.hit) return std::nullopt;
      return RayHit{hit.t, hit.normal};
    }
  }
}

}  // namespace

PhysicsWorld2D::PhysicsWorld2D(Vec2 gravity) : gravity(gravity) {}

std::string PhysicsWorld2D::display_name(const Body2D& body, BodyHandle handle) {
  return veskgeom::body_display_name(body.name, handle.index);
}

BodyHandle PhysicsWorld2D::add_body(const BodyDesc2D& desc) {
  Body2D b;
  b.name = desc.name;
  b.shape = desc.shape;
  b.position = desc.position;
  b.velocity = desc.velocity;
  b.layer = desc.layer;
  b.mask = desc.mask;
  b.angle = desc.angle;
  b.angular_velocity = desc.angular_velocity;
  b.linear_damping = desc.linear_damping;
  b.angular_damping = desc.angular_damping;
  b.gravity_scale = desc.gravity_scale;
  b.density = desc.density;
  b.friction = desc.friction;
  b.restitution = desc.restitution;
  b.fixed_rotation = desc.fixed_rotation;
  b.ccd = desc.ccd;
  b.is_trigger = desc.is_trigger;
  b.kind = desc.kind;
  if (b.kind == BodyKind::Dynamic) {
    ShapeMass m = shape_mass(b.shape, b.density);
    b.inv_mass = m.mass > 1e-6f ? 1 / m.mass : 0;
    b.inv_inertia = m.inertia > 1e-6f && !b.fixed_rotation ? 1 / m.inertia : 0;
  }
  const Aabb2 box = enlarged(shape2d_aabb(b.shape, b.transform()), kTreeMargin);
  const BodyHandle handle = bodies.insert(std::move(b));
  bodies.get_mut(handle)->proxy = tree.create_proxy(box, static_cast<int32_t>(handle.index));
  return handle;
}

void PhysicsWorld2D::apply_impulse(BodyHandle handle, Vec2 impulse) {
  Body2D* b = bodies.get_mut(handle);
  if (!b || b->kind != BodyKind::Dynamic) return;
  b->velocity += impulse * b->inv_mass;
  b->sleeping = false;
  b->sleep_time = 0;
}

void PhysicsWorld2D::step(float dt) {
  if (!std::isfinite(dt) || !(dt > 0)) return;
  frame_ += 1;
  time_ += static_cast<double>(dt);
  warnings_.clear();
  step_contacts_.clear();
  const uint32_t n = std::max(substeps, 1u);
  const float h = dt / static_cast<float>(n);
  for (uint32_t s = 0; s < n; ++s) {
    bodies.handles_into(handles_);
    integrate_velocities(h);
    continuous_collision(h);
    find_pairs();
    contacts_.clear();
    trigger_pairs_.clear();
    narrow_phase();
    solve(h);
    step_contacts_.insert(step_contacts_.end(), contacts_.begin(), contacts_.end());
    integrate_positions(h);
  }
  for (auto entry : bodies.iter()) {
    entry.value.force = {0, 0};
    entry.value.torque = 0;
  }
  add_warnings();
}

void PhysicsWorld2D::integrate_velocities(float h) {
  for (BodyHandle handle : handles_) {
    Body2D* b = bodies.get_mut(handle);
    if (!b || !awake_dynamic(*b)) continue;
    float k_lin = clamp_unit(1 / (1 + h * b->linear_damping));
    float k_ang = clamp_unit(1 / (1 + h * b->angular_damping));
    b->velocity = (b->velocity + h * (b->force * b->inv_mass + gravity * b->gravity_scale)) * k_lin;
    b->angular_velocity = (b->angular_velocity + h * b->torque * b->inv_inertia) * k_ang;
  }
}

// A fast body is moved up to what lies in its path this sub-step, so that it cannot tunnel
// through thin bodies. Sensors neither stop a body nor are stopped, and a body is stopped
// only by what it would collide with.
void PhysicsWorld2D::continuous_collision(float h) {
  if (tree.root < 0) return;
  for (BodyHandle handle : handles_) {
    Body2D* b = bodies.get_mut(handle);
    if (!b || !awake_dynamic(*b) || !b->ccd || b->is_trigger) continue;
    const float travel = length(b->velocity) * h;
    if (!(travel > kCcdMinTravel) || !veskgeom::is_finite(b->position)) continue;
    const Vec2 dir = vec2_normalize_or_zero(b->velocity);
    if (dir == Vec2{0, 0} || !veskgeom::is_finite(dir)) continue;

    const Vec2 origin = b->position;
    std::optional<RayHit> best;
    tree.ray_cast(origin, dir, travel, [&](int32_t user) -> std::optional<float> {
      if (user < 0 || static_cast<uint32_t>(user) == handle.index) return std::nullopt;
      auto other_handle = bodies.handle_at(static_cast<uint32_t>(user));
      const Body2D* other = other_handle ? bodies.get(*other_handle) : nullptr;
      if (!other || other->is_trigger || !collides_with(*b, *other)) return std::nullopt;
      auto hit = ray_against(origin, dir, *other, best ? best->t : travel);
      if (!hit || !std::isfinite(hit->t) || !veskgeom::is_finite(hit->normal)) return std::nullopt;
      if (!best || hit->t < best->t) best = hit;
      return hit->t;
    });
    if (!best) continue;

    b->position += dir * std::fmax(best->t - kCcdBackoff, 0.0f);
    float vn = dot(best->normal, b->velocity);
    if (vn < 0) b->velocity -= best->normal * vn * (1 + b->restitution);
    tree.move_proxy(b->proxy, shape2d_aabb(b->shape, b->transform()), b->position - origin);
  }
}

// The candidate pairs are every two bodies whose leaves' stored boxes overlap, the lower slot
// index first: exactly what querying the tree with each body's stored box gives (a leaf is
// found precisely when its box overlaps the query box), found by a sweep that costs a fraction
// of one tree walk per body. The pairs are then sorted, so nothing depends on how they were
// found.
void PhysicsWorld2D::find_pairs() {
  std::vector<BroadBox> boxes;
  boxes.reserve(handles_.size());
  for (BodyHandle handle : handles_) {
    const Body2D* b = bodies.get(handle);
    if (!b || b->proxy < 0 || static_cast<std::size_t>(b->proxy) >= tree.nodes.size()) continue;
    boxes.push_back({tree.nodes[static_cast<std::size_t>(b->proxy)].bounds, handle.index});
  }
  overlaps_.clear();
  overlapping_pairs(boxes, overlaps_);
  // Sorted by the lower slot index by counting, then each (short) run by the higher one.
  buckets_.assign(bodies.len() + 1, 0);
  for (const auto& [i, j] : overlaps_) ++buckets_[i + 1];
  for (std::size_t k = 1; k < buckets_.size(); ++k) buckets_[k] += buckets_[k - 1];
  sorted_.resize(overlaps_.size());
  for (const auto& pair : overlaps_) sorted_[buckets_[pair.first]++] = pair;
  for (std::size_t start = 0; start < sorted_.size();) {
    std::size_t end = start + 1;
    while (end < sorted_.size() && sorted_[end].first == sorted_[start].first) ++end;
    std::sort(sorted_.begin() + static_cast<std::ptrdiff_t>(start), sorted_.begin() + static_cast<std::ptrdiff_t>(end));
    start = end;
  }
  sorted_.erase(std::unique(sorted_.begin(), sorted_.end()), sorted_.end());
  pairs_.clear();
  for (const auto& [i, j] : sorted_) {
    auto a = bodies.handle_at(i), b = bodies.handle_at(j);
    if (a && b) pairs_.push_back({*a, *b});
  }
}

void PhysicsWorld2D::narrow_phase() {
  // Each box's rotation once per sub-step: a body meets several others.
  turns_.resize(bodies.len());
  for (auto entry : bodies.iter())
    if (shape_kind(entry.value.shape) == ShapeKind::Box)
      turns_[entry.handle.index] = {veskgeom::cos_f32(entry.value.angle), veskgeom::sin_f32(entry.value.angle)};
  for (const Pair& pair : pairs_) {
    auto both = bodies.get_pair_mut(pair.a, pair.b);
    if (!both) continue;
    Body2D& a = both->first;
    Body2D& b = both->second;
    if (!awake_dynamic(a) && !awake_dynamic(b)) continue;
    if (!collides_with(a, b)) continue;
    auto m = collide_turned(a.shape, a.transform(), turns_[pair.a.index], b.shape, b.transform(), turns_[pair.b.index]);
    if (!m) continue;
    if (a.is_trigger || b.is_trigger) {
      trigger_pairs_.emplace_back(pair.a, pair.b);
      continue;
    }
    // A contact wakes a sleeping body only when the other one is an awake dynamic body that
    // moved in the last sub-step; it never resets the stillness of an awake body, so resting
    // bodies and stacks still fall asleep.
    auto wake_by = [](Body2D& sleeper, const Body2D& other) {
      if (sleeper.sleeping && awake_dynamic(other) && other.sleep_time == 0) {
        sleeper.sleeping = false;
        sleeper.sleep_time = 0;
      }
    };
    wake_by(a, b);
    wake_by(b, a);
    float friction = std::sqrt(a.friction * b.friction);
    Contact2D c;
    c.points = m->points;
    c.body_a = pair.a;
    c.body_b = pair.b;
    c.normal = m->normal;
    c.friction = friction;
    c.restitution = std::max(a.restitution, b.restitution);
    contacts_.push_back(c);
  }
}

// Sequential impulses over the contacts in order. A sleeping body takes part as an immovable
// one: it does not move until something wakes it, so it must not gather velocity either.
//
// What does not change during the iterations (the two bodies, their lever arms, the effective
// masses with their reciprocals, and the bias of each point) is worked out once per sub-step;
// the iterations multiply by the reciprocal masses, which keeps the divisions off the chain of
// dependent impulses that bounds the solver's speed.
void PhysicsWorld2D::solve(float h) {
  // The velocities of the bodies in contact, packed by slot index while the iterations run.
  struct Velocity {
    Vec2 linear;
    float angular = 0;
    bool used = false;
  };
  struct Point {
    Vec2 ra, rb;
    float k, kt, bias;
    float inverse_k, inverse_kt;  // the iterations multiply by these instead of dividing
  };
  struct Constraint {
    uint32_t a, b;
    bool live;
    float ima, iia, imb, iib;
    Point points[2];
  };
  std::vector<Velocity> velocities(bodies.len());
  std::vector<Constraint> constraints;
  constraints.reserve(contacts_.size());
  const float bias_rate = kBaumgarte / h;
  for (Contact2D& c : contacts_) {
    auto both = bodies.get_pair_mut(c.body_a, c.body_b);
    Constraint k{};
    k.live = both.has_value();
    if (k.live) {
      const Body2D& a = both->first;
      const Body2D& b = both->second;
      k.a = c.body_a.index;
      k.b = c.body_b.index;
      velocities[k.a] = {a.velocity, a.angular_velocity, true};
      velocities[k.b] = {b.velocity, b.angular_velocity, true};
      k.ima = a.sleeping ? 0 : a.inv_mass;
      k.iia = a.sleeping ? 0 : a.inv_inertia;
      k.imb = b.sleeping ? 0 : b.inv_mass;
      k.iib = b.sleeping ? 0 : b.inv_inertia;
      const Vec2 n = c.normal, t{-n.y, n.x};
      for (std::size_t i = 0; i < c.points.size(); ++i) {
        Point& p = k.points[i];
        p.ra = c.points[i].point - a.position;
        p.rb = c.points[i].point - b.position;
        float ran = cross(p.ra, n), rbn = cross(p.rb, n);
        p.k = k.ima + k.imb + k.iia * ran * ran + k.iib * rbn * rbn;
        float rat = cross(p.ra, t), rbt = cross(p.rb, t);
        p.kt = k.ima + k.imb + k.iia * rat * rat + k.iib * rbt * rbt;
        p.inverse_k = 1 / p.k;
        p.inverse_kt = 1 / p.kt;
        p.bias = bias_rate * positive_part(c.points[i].depth - kSlop);
      }
    }
    constraints.push_back(k);
  }

  // The two bodies of a contact are distinct slots, so their velocities and the contact's
  // impulses are held in locals while its points are solved: the same arithmetic in the same
  // order, without reloading what the compiler cannot prove unchanged.
  for (uint32_t it = 0; it < iterations; ++it) {
    for (std::size_t ci = 0; ci < contacts_.size(); ++ci) {
      const Constraint& k = constraints[ci];
      if (!k.live) continue;
      Contact2D& c = contacts_[ci];
      Velocity& va = velocities[k.a];
      Velocity& vb = velocities[k.b];
      Vec2 a_linear = va.linear, b_linear = vb.linear;
      float a_angular = va.angular, b_angular = vb.angular;
      const Vec2 n = c.normal;
      const Vec2 t{-n.y, n.x};
      const float friction = c.friction, restitution = c.restitution;
      const std::size_t count = c.points.size();
      for (std::size_t i = 0; i < count; ++i) {
        ContactPoint2D& cp = c.points[i];
        const Point& p = k.points[i];
        float normal_impulse = cp.normal_impulse, tangent_impulse = cp.tangent_impulse;
        auto relative = [&] {
          return (b_linear + cross_sv(b_angular, p.rb)) - (a_linear + cross_sv(a_angular, p.ra));
        };
        auto apply = [&](Vec2 impulse) {
          a_linear -= impulse * k.ima;
          a_angular -= k.iia * cross(p.ra, impulse);
          b_linear += impulse * k.imb;
          b_angular += k.iib * cross(p.rb, impulse);
        };
        // An impulse that is not finite (from NaN or infinite inputs of one body) is dropped,
        // so that it cannot spread to the other body.
        if (p.k > 1e-8f) {
          float vn = dot(relative(), n);
          float bounce = vn < -1 ? restitution * vn : 0;
          float lambda = positive_part(normal_impulse - (vn + bounce - p.bias) * p.inverse_k);
          if (std::isfinite(lambda)) {
            apply(n * (lambda - normal_impulse));
            normal_impulse = lambda;
          }
        }
        if (p.kt > 1e-8f) {
          float limit = friction * normal_impulse;
          float lambda = tangent_impulse - dot(relative(), t) * p.inverse_kt;
          lambda = lambda < -limit ? -limit : (lambda > limit ? limit : lambda);
          if (std::isfinite(lambda)) {
            apply(t * (lambda - tangent_impulse));
            tangent_impulse = lambda;
          }
        }
        cp.normal_impulse = normal_impulse;
        cp.tangent_impulse = tangent_impulse;
      }
      va.linear = a_linear;
      va.angular = a_angular;
      vb.linear = b_linear;
      vb.angular = b_angular;
    }
  }

  for (uint32_t i = 0; i < velocities.size(); ++i) {
    if (!velocities[i].used) continue;
    Body2D& body = *bodies.get_mut(*bodies.handle_at(i));
    body.velocity = velocities[i].linear;
    body.angular_velocity = velocities[i].angular;
  }
}

void PhysicsWorld2D::integrate_positions(float h) {
  for (BodyHandle handle : handles_) {
    Body2D* b = bodies.get_mut(handle);
    if (!b || b->kind == BodyKind::Static || b->sleeping) continue;
    const Vec2 motion = b->velocity * h;
    b->position += motion;
    b->angle += b->angular_velocity * h;
    tree.move_proxy(b->proxy, shape2d_aabb(b->shape, b->transform()), motion);
    if (b->kind != BodyKind::Dynamic) continue;
    if (length_squared(b->velocity) < kSleepSpeedSquared &&
        std::fabs(b->angular_velocity) < kSleepAngularSpeed) {
      b->sleep_time += h;
      if (b->sleep_time > kTimeToSleep) {
        b->sleeping = true;
        b->velocity = {0, 0};
        b->angular_velocity = 0;
      }
    } else {
      b->sleep_time = 0;
    }
  }
}

void PhysicsWorld2D::add_warnings() {
  for (auto entry : bodies.iter()) {
    const Body2D& b = entry.value;
    if (!veskgeom::is_finite(b.position) || !veskgeom::is_finite(b.velocity)) continue;
    float speed = length(b.velocity);
    if (speed > kSpikeSpeed) warnings_.push_back({b.name, std::nullopt, "velocity_spike", speed});
  }
  for (auto entry : bodies.iter()) {
    const Body2D& b = entry.value;
    if (!veskgeom::is_finite(b.position) || !veskgeom::is_finite(b.velocity))
      warnings_.push_back({b.name, std::nullopt, "nan_state", 0});
  }
  for (const Contact2D& c : contacts_) {
    float depth = deepest_depth(c.points);
    if (!(depth > kHighPenetration)) continue;
    const Body2D* a = bodies.get(c.body_a);
    const Body2D* b = bodies.get(c.body_b);
    warnings_.push_back(
        {a ? a->name : std::string(), b ? b->name : std::string(), "high_penetration", depth});
  }
}

}  // namespace veskphy2d
