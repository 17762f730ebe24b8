// The 2D world's bodies and its step: velocities, continuous collision, broad and narrow
// phase, the sequential-impulse solver, positions and sleeping, then the warnings.
#include "veskphy2d/world.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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

namespace {

// Four floats, one a lane. Each lane does one contact's arithmetic, operation by operation in
// single precision, so that it rounds exactly as that contact solved on its own would.
using F4 = float __attribute__((vector_size(16)));
using I4 = int32_t __attribute__((vector_size(16)));

F4 load4(const float* p) {
  F4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
I4 load4(const int32_t* p) {
  I4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
void store4(float* p, F4 v) {
  std::memcpy(p, &v, sizeof v);
}
F4 splat(float f) {
  return F4{f, f, f, f};
}
F4 select(I4 mask, F4 yes, F4 no) {
  I4 y, n;
  std::memcpy(&y, &yes, sizeof y);
  std::memcpy(&n, &no, sizeof n);
  const I4 r = (y & mask) | (n & ~mask);
  F4 out;
  std::memcpy(&out, &r, sizeof out);
  return out;
}
// All bits set in the lanes whose value is neither infinite nor NaN.
I4 finite4(F4 v) {
  I4 bits;
  std::memcpy(&bits, &v, sizeof bits);
  const I4 exponent = I4{0x7f800000, 0x7f800000, 0x7f800000, 0x7f800000};
  return (bits & exponent) != exponent;
}

// The velocities of four bodies as x, y and angular vectors, and back.
struct Velocity4 {
  F4 x, y, w;
};
// `v` holds four floats a slot.
Velocity4 gather(const unsigned char* v, const uint32_t* slot) {
  F4 r0, r1, r2, r3;
  std::memcpy(&r0, v + 16 * std::size_t{slot[0]}, sizeof r0);
  std::memcpy(&r1, v + 16 * std::size_t{slot[1]}, sizeof r1);
  std::memcpy(&r2, v + 16 * std::size_t{slot[2]}, sizeof r2);
  std::memcpy(&r3, v + 16 * std::size_t{slot[3]}, sizeof r3);
  const F4 xy01 = __builtin_shufflevector(r0, r1, 0, 4, 1, 5),
           xy23 = __builtin_shufflevector(r2, r3, 0, 4, 1, 5);
  const F4 w01 = __builtin_shufflevector(r0, r1, 2, 6, 3, 7),
           w23 = __builtin_shufflevector(r2, r3, 2, 6, 3, 7);
  return {__builtin_shufflevector(xy01, xy23, 0, 1, 4, 5),
          __builtin_shufflevector(xy01, xy23, 2, 3, 6, 7),
          __builtin_shufflevector(w01, w23, 0, 1, 4, 5)};
}
void scatter(unsigned char* v, const uint32_t* slot, const Velocity4& u) {
  const F4 zero{};
  const F4 xy01 = __builtin_shufflevector(u.x, u.y, 0, 4, 1, 5),
           xy23 = __builtin_shufflevector(u.x, u.y, 2, 6, 3, 7);
  const F4 w01 = __builtin_shufflevector(u.w, zero, 0, 4, 1, 5),
           w23 = __builtin_shufflevector(u.w, zero, 2, 6, 3, 7);
  const F4 r0 = __builtin_shufflevector(xy01, w01, 0, 1, 4, 5),
           r1 = __builtin_shufflevector(xy01, w01, 2, 3, 6, 7);
  const F4 r2 = __builtin_shufflevector(xy23, w23, 0, 1, 4, 5),
           r3 = __builtin_shufflevector(xy23, w23, 2, 3, 6, 7);
  std::memcpy(v + 16 * std::size_t{slot[0]}, &r0, sizeof r0);
  std::memcpy(v + 16 * std::size_t{slot[1]}, &r1, sizeof r1);
  std::memcpy(v + 16 * std::size_t{slot[2]}, &r2, sizeof r2);
  std::memcpy(v + 16 * std::size_t{slot[3]}, &r3, sizeof r3);
}

// Eight lanes as two vectors of four: each operation is two independent ones, so that the
// two halves' chains of dependent arithmetic are in flight side by side.
struct M8 {
  I4 l, h;
};
struct P8 {
  F4 l, h;
};
P8 operator+(P8 a, P8 b) {
  return {a.l + b.l, a.h + b.h};
}
P8 operator-(P8 a, P8 b) {
  return {a.l - b.l, a.h - b.h};
}
P8 operator*(P8 a, P8 b) {
  return {a.l * b.l, a.h * b.h};
}
P8 operator-(P8 a) {
  return {-a.l, -a.h};
}
M8 operator<(P8 a, P8 b) {
  return {a.l < b.l, a.h < b.h};
}
M8 operator>(P8 a, P8 b) {
  return {a.l > b.l, a.h > b.h};
}
M8 operator&(M8 a, M8 b) {
  return {a.l & b.l, a.h & b.h};
}
P8 load8(const float* p) {
  return {load4(p), load4(p + 4)};
}
M8 load8(const int32_t* p) {
  return {load4(p), load4(p + 4)};
}
void store8(float* p, P8 v) {
  store4(p, v.l);
  store4(p + 4, v.h);
}
P8 splat8(float f) {
  return {splat(f), splat(f)};
}
P8 select(M8 m, P8 yes, P8 no) {
  return {select(m.l, yes.l, no.l), select(m.h, yes.h, no.h)};
}
M8 finite8(P8 v) {
  return {finite4(v.l), finite4(v.h)};
}
struct Velocity8 {
  P8 x, y, w;
};
Velocity8 gather8(const unsigned char* v, const uint32_t* slot) {
  const Velocity4 l = gather(v, slot), h = gather(v, slot + 4);
  return {{l.x, h.x}, {l.y, h.y}, {l.w, h.w}};
}
void scatter8(unsigned char* v, const uint32_t* slot, const Velocity8& u) {
  scatter(v, slot, {u.x.l, u.y.l, u.w.l});
  scatter(v, slot + 4, {u.x.h, u.y.h, u.w.h});
}

// One velocity iteration over a group's contacts, point by point: the normal impulse, then
// the friction impulse with the relative velocity recomputed after it. An impulse that is not
// finite (from NaN or infinite inputs of one body) is dropped, so that it cannot spread to
// the other body; a point whose effective mass is (nearly) zero, or a free lane, is left alone.
template <class Lanes>
void solve_lanes(Lanes& g, unsigned char* velocities) {
  Velocity8 a = gather8(velocities, g.a), b = gather8(velocities, g.b);
  const P8 nx = load8(g.nx), ny = load8(g.ny), tx = -ny, ty = nx;
  const P8 friction = load8(g.friction), restitution = load8(g.restitution);
  const P8 ima = load8(g.ima), iia = load8(g.iia), imb = load8(g.imb), iib = load8(g.iib);
  const P8 zero = splat8(0), minus_one = splat8(-1);
  for (auto& p : g.points) {
    const P8 rax = load8(p.rax), ray = load8(p.ray), rbx = load8(p.rbx), rby = load8(p.rby);
    P8 normal_impulse = load8(p.normal_impulse), tangent_impulse = load8(p.tangent_impulse);
    // (b.linear + b.angular × rb) − (a.linear + a.angular × ra), with ω × r = (−ω·r.y, ω·r.x).
    auto relative_x = [&] { return (b.x + -b.w * rby) - (a.x + -a.w * ray); };
    auto relative_y = [&] { return (b.y + b.w * rbx) - (a.y + a.w * rax); };
    auto apply = [&](M8 on, P8 px, P8 py) {
      a.x = select(on, a.x - px * ima, a.x);
      a.y = select(on, a.y - py * ima, a.y);
      a.w = select(on, a.w - iia * (rax * py - ray * px), a.w);
      b.x = select(on, b.x + px * imb, b.x);
      b.y = select(on, b.y + py * imb, b.y);
      b.w = select(on, b.w + iib * (rbx * py - rby * px), b.w);
    };
    {
      const P8 vn = relative_x() * nx + relative_y() * ny;
      const P8 bounce = select(vn < minus_one, restitution * vn, zero);
      P8 lambda = normal_impulse - (vn + bounce - load8(p.bias)) * load8(p.inverse_k);
      lambda = select(lambda > zero, lambda, zero);
      const M8 on = load8(p.normal_on) & finite8(lambda);
      const P8 d = lambda - normal_impulse;
      apply(on, nx * d, ny * d);
      normal_impulse = select(on, lambda, normal_impulse);
    }
    {
      const P8 limit = friction * normal_impulse;
      const P8 vt = relative_x() * tx + relative_y() * ty;
      P8 lambda = tangent_impulse - vt * load8(p.inverse_kt);
      lambda = select(lambda < -limit, -limit, select(lambda > limit, limit, lambda));
      const M8 on = load8(p.tangent_on) & finite8(lambda);
      const P8 d = lambda - tangent_impulse;
      apply(on, tx * d, ty * d);
      tangent_impulse = select(on, lambda, tangent_impulse);
    }
    store8(p.normal_impulse, normal_impulse);
    store8(p.tangent_impulse, tangent_impulse);
  }
  scatter8(velocities, g.a, a);
  scatter8(velocities, g.b, b);
}

}  // namespace

// Sequential impulses over the contacts in order. A sleeping body takes part as an immovable
// one: it does not move until something wakes it, so it must not gather velocity either.
//
// Each body meets its contacts' impulses in list order, and two contacts that share no body
// change disjoint velocities, so their order between each other changes nothing. The contacts
// are therefore dealt into groups of up to eight that share no body, each contact into the first
// group after the last one holding an earlier contact of either of its bodies; solving the
// groups in order gives every body the list order, bit for bit, with eight contacts in flight.
//
// What does not change during the iterations (the two bodies, their lever arms, the effective
// masses with their reciprocals, and the bias of each point) is worked out once per sub-step;
// the iterations multiply by the reciprocal masses, which keeps the divisions off the chain of
// dependent impulses that bounds the solver's speed.
void PhysicsWorld2D::solve(float h) {
  const uint32_t spare = static_cast<uint32_t>(bodies.len());
  std::vector<SolverVelocity>& velocities = solver_velocities_;
  velocities.assign(spare + 1, SolverVelocity{});
  solver_used_.assign(spare, 0);
  solver_next_group_.assign(spare, 0);
  solver_groups_.clear();
  solver_open_.clear();
  // The first group from `g` on with a free lane (the group count when there is none).
  auto open_from = [&](uint32_t g) {
    const auto n = static_cast<uint32_t>(solver_open_.size());
    while (g < n && solver_open_[g] != g) {
      const uint32_t next = solver_open_[g];
      if (next < n) solver_open_[g] = solver_open_[next];
      g = next;
    }
    return g;
  };

  const float bias_rate = kBaumgarte / h;
  for (uint32_t ci = 0; ci < contacts_.size(); ++ci) {
    const Contact2D& c = contacts_[ci];
    auto both = bodies.get_pair_mut(c.body_a, c.body_b);
    if (!both) continue;
    const Body2D& a = both->first;
    const Body2D& b = both->second;
    const uint32_t ia = c.body_a.index, ib = c.body_b.index;
    velocities[ia] = {a.velocity.x, a.velocity.y, a.angular_velocity, 0};
    velocities[ib] = {b.velocity.x, b.velocity.y, b.angular_velocity, 0};
    solver_used_[ia] = solver_used_[ib] = 1;

    const uint32_t gi = open_from(std::max(solver_next_group_[ia], solver_next_group_[ib]));
    if (gi == solver_groups_.size()) {
      SolverLanes fresh{};
      std::fill(std::begin(fresh.a), std::end(fresh.a), spare);
      std::fill(std::begin(fresh.b), std::end(fresh.b), spare);
      solver_groups_.push_back(fresh);
      solver_open_.push_back(gi);
    }
    SolverLanes& g = solver_groups_[gi];
    const uint32_t lane = g.count++;
    if (g.count == kSolverLanes) solver_open_[gi] = gi + 1;
    solver_next_group_[ia] = solver_next_group_[ib] = gi + 1;

    g.a[lane] = ia;
    g.b[lane] = ib;
    g.contact[lane] = ci;
    const float ima = a.sleeping ? 0 : a.inv_mass, iia = a.sleeping ? 0 : a.inv_inertia;
    const float imb = b.sleeping ? 0 : b.inv_mass, iib = b.sleeping ? 0 : b.inv_inertia;
    g.ima[lane] = ima;
    g.iia[lane] = iia;
    g.imb[lane] = imb;
    g.iib[lane] = iib;
    const Vec2 n = c.normal, t{-n.y, n.x};
    g.nx[lane] = n.x;
    g.ny[lane] = n.y;
    g.friction[lane] = c.friction;
    g.restitution[lane] = c.restitution;
    for (std::size_t i = 0; i < c.points.size(); ++i) {
      SolverLanes::Point& p = g.points[i];
      const Vec2 ra = c.points[i].point - a.position, rb = c.points[i].point - b.position;
      float ran = cross(ra, n), rbn = cross(rb, n);
      const float k = ima + imb + iia * ran * ran + iib * rbn * rbn;
      float rat = cross(ra, t), rbt = cross(rb, t);
      const float kt = ima + imb + iia * rat * rat + iib * rbt * rbt;
      p.rax[lane] = ra.x;
      p.ray[lane] = ra.y;
      p.rbx[lane] = rb.x;
      p.rby[lane] = rb.y;
      p.inverse_k[lane] = 1 / k;
      p.inverse_kt[lane] = 1 / kt;
      p.bias[lane] = bias_rate * positive_part(c.points[i].depth - kSlop);
      p.normal_impulse[lane] = c.points[i].normal_impulse;
      p.tangent_impulse[lane] = c.points[i].tangent_impulse;
      p.normal_on[lane] = k > 1e-8f ? -1 : 0;
      p.tangent_on[lane] = kt > 1e-8f ? -1 : 0;
    }
  }

  for (uint32_t it = 0; it < iterations; ++it)
    for (SolverLanes& g : solver_groups_)
      solve_lanes(g, reinterpret_cast<unsigned char*>(velocities.data()));

  for (const SolverLanes& g : solver_groups_)
    for (uint32_t lane = 0; lane < g.count; ++lane) {
      Contact2D& c = contacts_[g.contact[lane]];
      for (std::size_t i = 0; i < c.points.size(); ++i) {
        c.points[i].normal_impulse = g.points[i].normal_impulse[lane];
        c.points[i].tangent_impulse = g.points[i].tangent_impulse[lane];
      }
    }
  for (uint32_t i = 0; i < spare; ++i) {
    if (!solver_used_[i]) continue;
    Body2D& body = *bodies.get_mut(*bodies.handle_at(i));
    body.velocity = {velocities[i].x, velocities[i].y};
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
