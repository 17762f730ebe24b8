// The 3D world's bodies and its step: velocities, broad phase over the two trees, narrow
// phase, the sequential-impulse solver, positions and sleeping, then the warnings.
#include "veskphy3d/world.h"

#include <algorithm>
#include <cmath>

namespace veskphy3d {

using veskgeom::Mat3;
using veskgeom::quat_mul;
using veskgeom::quat_normalize;
using veskgeom::quat_to_mat3;

namespace {

constexpr float kTreeMargin = 0.1f;
// A squared speed, so the limit is about 0.045; it serves for both linear and angular velocity.
constexpr float kSleepSpeedSquared = 0.002f;
constexpr float kTimeToSleep = 0.6f;
constexpr float kSpikeSpeed = 150;
constexpr float kHighPenetration = 0.1f;
// Penetration up to this depth is left alone, so that resting contacts persist instead of being
// pushed apart and found again.
constexpr float kSlop = 0.005f;
// The share of the remaining penetration that one sub-step tries to remove.
constexpr float kBaumgarte = 0.25f;
constexpr float kBounceSpeed = 1;  // m/s of approach below which nothing bounces
constexpr std::size_t kInsertionSortPairs = 20;

Aabb enlarged(const Aabb& b, float by) {
  return {b.min - Vec3{by, by, by}, b.max + Vec3{by, by, by}};
}

float clamp_unit(float v) { return v > 0 ? (v < 1 ? v : 1) : 0; }  // NaN → 0
float positive_part(float v) { return v > 0 ? v : 0; }              // NaN → 0

// The bodies that forces act on, and of which a pair needs at least one to be tested for contact.
bool awake_dynamic(const Body3D& b) { return b.kind == BodyKind::Dynamic && !b.sleeping; }

// Both sides must agree. Group 1 with mask 2 meets group 2 with mask 1; if either mask is 0,
// nothing matches.
bool collides_with(const Body3D& a, const Body3D& b) {
  return (b.group & a.mask) != 0 && (b.mask & a.group) != 0;
}

// R·diag(inverse inertia)·Rᵀ, the inverse inertia in world axes; zero for a body without
// inverse mass.
Mat3 world_inverse_inertia(const Body3D& b) {
  Mat3 out{};
  if (b.inverse_mass == 0) return out;
  const Mat3 r = quat_to_mat3(b.rotation);
  const Vec3 d = b.inverse_inertia;
  for (int j = 0; j < 3; ++j) {
    // Column j of R·D·Rᵀ is Σ_k column k of R · d_k · R[j][k].
    float r0 = j == 0 ? r.col[0].x : (j == 1 ? r.col[0].y : r.col[0].z);
    float r1 = j == 0 ? r.col[1].x : (j == 1 ? r.col[1].y : r.col[1].z);
    float r2 = j == 0 ? r.col[2].x : (j == 1 ? r.col[2].y : r.col[2].z);
    out.col[j] = r.col[0] * (d.x * r0) + r.col[1] * (d.y * r1) + r.col[2] * (d.z * r2);
  }
  return out;
}

Vec3 mul(const Mat3& m, Vec3 v) { return veskgeom::mat3_mul_vec3(m, v); }

// Orders by the first handle, then by the second, which puts equal pairs next to each other.
bool pair_less(const BodyHandle& a1, const BodyHandle& b1, const BodyHandle& a2,
               const BodyHandle& b2) {
  if (a1 != a2) return a1 < a2;
  return b1 < b2;
}

}  // namespace

PhysicsWorld3D::PhysicsWorld3D(Vec3 gravity) : gravity(gravity) {}

std::string PhysicsWorld3D::display_name(const Body3D& body, BodyHandle handle) {
  return veskgeom::body_display_name(body.name, handle.index);
}

// Copies the description, works out the inverse mass for a dynamic body and registers it in one of
// the two trees. A body of another kind keeps the default inverse mass and inertia of Body3D.
BodyHandle PhysicsWorld3D::add_body(const BodyDesc3D& desc) {
  Body3D b;
  b.name = desc.name;
  b.shape = desc.shape;
  b.rotation = quat_normalize(desc.rotation);
  b.group = desc.group;
  b.mask = desc.mask;
  b.position = desc.position;
  b.linear_velocity = desc.linear_velocity;
  b.angular_velocity = desc.angular_velocity;
  b.linear_damping = desc.linear_damping;
  b.angular_damping = desc.angular_damping;
  b.gravity_scale = desc.gravity_scale;
  b.density = desc.density;
  b.friction = desc.friction;
  b.restitution = desc.restitution;
  b.lock_rotation_x = desc.lock_rotation_x;
  b.lock_rotation_y = desc.lock_rotation_y;
  b.lock_rotation_z = desc.lock_rotation_z;
  b.sensor = desc.sensor;
  b.kind = desc.kind;
  if (b.kind == BodyKind::Dynamic) {
    MassProperties3D m = shape3d_mass_properties(b.shape, b.density);
    // A mass of 1e-6 or less gets an inverse of zero, so forces and impulses do not change the
    // body's linear velocity.
    b.inverse_mass = m.mass > 1e-6f ? 1 / m.mass : 0;
    // Locking an axis means a zero inverse moment, so no torque or impulse can turn the body about
    // it. These are the body's own axes; world_inverse_inertia turns them into the world.
    auto inverse = [](bool locked, float i) { return !locked && i > 1e-6f ? 1 / i : 0.0f; };
    b.inverse_inertia = {inverse(b.lock_rotation_x, m.inertia.x),
                         inverse(b.lock_rotation_y, m.inertia.y),
                         inverse(b.lock_rotation_z, m.inertia.z)};
  }
  // The box and the kind must be read before the insert, which moves b away.
  const Aabb box = enlarged(shape3d_aabb(b.shape, b.pose()), kTreeMargin);
  const bool is_static = b.kind == BodyKind::Static;
  const BodyHandle handle = bodies.insert(std::move(b));
  // The dynamic tree holds all that is not static, kinematic bodies included.
  veskgeom::Bvh3& tree = is_static ? static_tree : dynamic_tree;
  // The leaf stores the slot index, which find_pairs turns back into a handle.
  bodies.get_mut(handle)->proxy = tree.create_proxy(box, static_cast<int32_t>(handle.index));
  return handle;
}

// Advances by dt in equal sub-steps. A dt that is zero, negative or not finite changes nothing,
// not even the frame count or the old warnings.
void PhysicsWorld3D::step(float dt) {
  if (!std::isfinite(dt) || !(dt > 0)) return;
  frame_ += 1;
  time_ += static_cast<double>(dt);
  warnings_.clear();
  // Zero sub-steps count as one, which also avoids dividing by zero.
  const uint32_t n = std::max(substeps, 1u);
  const float h = dt / static_cast<float>(n);
  for (uint32_t s = 0; s < n; ++s) {
    bodies.handles_into(handles_);
    // The order matters: forces change the velocities, contacts are found at the current
    // positions, the solver corrects the velocities, and the bodies then move with the corrected
    // ones. Moving earlier would carry them into each other before the contacts had acted.
    integrate_velocities(h);
    find_pairs();
    // Cleared for each sub-step, so after step both lists describe the last one.
    contacts_.clear();
    trigger_pairs_.clear();
    narrow_phase();
    solve(h);
    integrate_positions(h);
  }
  // Forces and torques act through all the sub-steps and are cleared once, so a caller must apply
  // them again for the next step.
  for (auto entry : bodies.iter()) {
    entry.value.force = {0, 0, 0};
    entry.value.torque = {0, 0, 0};
  }
  add_warnings();
}

void PhysicsWorld3D::integrate_velocities(float h) {
  for (BodyHandle handle : handles_) {
    Body3D* b = bodies.get_mut(handle);
    if (!b || !awake_dynamic(*b)) continue;
    // Gravity is an acceleration and skips the inverse mass, while the force is divided by the
    // mass.
    b->linear_velocity += (b->force * b->inverse_mass + gravity * b->gravity_scale) * h;
    b->angular_velocity += mul(world_inverse_inertia(*b), b->torque) * h;
    // Implicit damping: with 0.5 and h = 0.01 the factor is 1 / 1.005 = 0.995. However large the
    // damping, the velocity does not change sign, and the clamp keeps a negative damping from
    // adding speed.
    b->linear_velocity = b->linear_velocity * clamp_unit(1 / (1 + b->linear_damping * h));
    b->angular_velocity = b->angular_velocity * clamp_unit(1 / (1 + b->angular_damping * h));
  }
}

// Every body that can move asks the static tree, and the dynamic tree for bodies of higher
// slot index, with the stored box of its own leaf. The sorted list makes every later result
// independent of the trees' layout.
void PhysicsWorld3D::find_pairs() {
  pairs_.clear();
  auto add = [&](BodyHandle self, int32_t user) {
    if (user < 0) return;
    auto other = bodies.handle_at(static_cast<uint32_t>(user));
    if (!other || *other == self) return;
    // The smaller handle goes first, so two moving bodies give the same pair whichever of them
    // asked.
    pairs_.push_back(*other < self ? Pair{*other, self} : Pair{self, *other});
  };
  for (BodyHandle handle : handles_) {
    const Body3D* b = bodies.get(handle);
    if (!b || b->kind == BodyKind::Static) continue;
    if (b->proxy < 0 || static_cast<std::size_t>(b->proxy) >= dynamic_tree.nodes.size()) continue;
    // A copy, so the queries do not depend on a reference into the node array.
    const Aabb q = dynamic_tree.nodes[static_cast<std::size_t>(b->proxy)].bounds;
    static_tree.query(q, [&](int32_t user) { add(handle, user); });
    dynamic_tree.query(q, [&](int32_t user) {
      // Of two moving bodies the one in the lower slot reports the pair, which also leaves out the
      // body itself.
      if (user >= 0 && static_cast<uint32_t>(user) > handle.index) add(handle, user);
    });
  }
  auto less = [](const Pair& x, const Pair& y) { return pair_less(x.a, x.b, y.a, y.b); };
  // Short lists are sorted in place. Both branches are stable and use the same order, so the limit
  // affects speed and not the result.
  if (pairs_.size() <= kInsertionSortPairs) {
    for (std::size_t i = 1; i < pairs_.size(); ++i) {
      Pair p = pairs_[i];
      std::size_t j = i;
      for (; j > 0 && less(p, pairs_[j - 1]); --j) pairs_[j] = pairs_[j - 1];
      pairs_[j] = p;
    }
  } else {
    std::stable_sort(pairs_.begin(), pairs_.end(), less);
  }
  // Relies on the sort, since std::unique compares neighbours only.
  pairs_.erase(std::unique(pairs_.begin(), pairs_.end(),
                           [](const Pair& x, const Pair& y) { return x.a == y.a && x.b == y.b; }),
               pairs_.end());
}

// Turns the candidate pairs into contacts or trigger pairs. The cheap tests of sleep and groups
// run before the geometry.
void PhysicsWorld3D::narrow_phase() {
  for (const Pair& pair : pairs_) {
    auto both = bodies.get_pair_mut(pair.a, pair.b);
    if (!both) continue;
    Body3D& a = both->first;
    Body3D& b = both->second;
    // Two sleepers, or a sleeper on a static body, are skipped without a collision test.
    if (!awake_dynamic(a) && !awake_dynamic(b)) continue;
    if (!collides_with(a, b)) continue;
    auto m = collide3d(a.shape, a.pose(), b.shape, b.pose());
    if (!m) continue;
    // A sensor pair is recorded and goes no further, so it neither wakes the bodies nor reaches
    // the solver.
    if (a.sensor || b.sensor) {
      trigger_pairs_.emplace_back(pair.a, pair.b);
      continue;
    }
    for (Body3D* body : {&a, &b}) {
      body->sleeping = false;
      body->sleep_timer = 0;
    }
    Contact3D c;
    c.points = m->points;
    c.body_a = pair.a;
    c.body_b = pair.b;
    c.normal = m->normal;
    // The geometric mean: 0.4 and 0.9 give 0.6, and a body with zero friction makes the pair slide
    // freely. For restitution the bouncier body decides.
    c.friction = std::sqrt(a.friction * b.friction);
    c.restitution = std::max(a.restitution, b.restitution);
    contacts_.push_back(c);
  }
}

// Sequential impulses over the contacts in order, and within a contact over its points.
// What stays fixed through the iterations (the lever arms, the world inverse inertias, the
// effective masses, the tangents and the bias of each point) is worked out once per sub-step;
// the iterations then do the same arithmetic as if it were worked out each time.
void PhysicsWorld3D::solve(float h) {
  // The solver's working copy of one body, found by slot index. Contacts that share a body share
  // this entry, which is how an impulse at one contact is felt at the next.
  struct Velocity {
    Vec3 linear, angular;
    Mat3 inverse_inertia;
    float inverse_mass = 0;
    bool used = false;
  };
  struct Point {
    Vec3 ra, rb, t1, t2;
    float k, k1, k2, bias, bounce;
  };
  struct Constraint {
    uint32_t a = 0, b = 0;
    bool live = false;
    // One entry per manifold point under the same index, so a manifold must not hold more than
    // four.
    Point points[4];
  };
  std::vector<Velocity> velocities(bodies.len());
  std::vector<Constraint> constraints(contacts_.size());
  const float bias_rate = kBaumgarte / h;
  // Returns how much the relative velocity along n changes per unit of impulse, the inverse of a
  // mass. It is zero when neither body can move, which the tests against 1e-8 below rely on.
  auto effective_mass = [](const Velocity& a, const Velocity& b, Vec3 ra, Vec3 rb, Vec3 n) {
    Vec3 ran = cross(ra, n), rbn = cross(rb, n);
    return a.inverse_mass + b.inverse_mass + dot(ran, mul(a.inverse_inertia, ran)) +
           dot(rbn, mul(b.inverse_inertia, rbn));
  };
  for (std::size_t ci = 0; ci < contacts_.size(); ++ci) {
    Contact3D& c = contacts_[ci];
    auto both = bodies.get_pair_mut(c.body_a, c.body_b);
    Constraint& k = constraints[ci];
    // The constraint stays not live, and the iterations pass over it.
    if (!both) continue;
    k.live = true;
    k.a = c.body_a.index;
    k.b = c.body_b.index;
    for (auto [index, body] : {std::pair<uint32_t, Body3D*>{k.a, &both->first},
                               std::pair<uint32_t, Body3D*>{k.b, &both->second}}) {
      Velocity& v = velocities[index];
      // A body in several contacts is loaded once. Nothing here changes velocities, so each bounce
      // is taken from the speeds before the solver.
      if (v.used) continue;
      v = {body->linear_velocity, body->angular_velocity, world_inverse_inertia(*body),
           body->inverse_mass, true};
    }
    const Velocity& va = velocities[k.a];
    const Velocity& vb = velocities[k.b];
    const Vec3 n = c.normal;
    const veskgeom::Basis basis = veskgeom::orthonormal_basis(n);
    const Vec3 pa = both->first.position, pb = both->second.position;
    for (std::size_t i = 0; i < c.points.size(); ++i) {
      Point& p = k.points[i];
      p.ra = c.points[i].point - pa;
      p.rb = c.points[i].point - pb;
      p.t1 = basis.t;
      p.t2 = basis.b;
      p.k = effective_mass(va, vb, p.ra, p.rb, n);
      p.k1 = effective_mass(va, vb, p.ra, p.rb, p.t1);
      p.k2 = effective_mass(va, vb, p.ra, p.rb, p.t2);
      // The separating speed that removes part of the overlap. With h = 0.01 the rate is 25, so a
      // depth of 0.055 gives 0.05 * 25 = 1.25.
      p.bias = positive_part(c.points[i].depth - kSlop) * bias_rate;
      // The bounce is set by the approach speed before the iterations: taken afresh in each
      // iteration, the first pass would make the point separate and the next would cancel
      // the bounce again, so that nothing ever bounced.
      const Vec3 vrel = (vb.linear + cross(vb.angular, p.rb)) - (va.linear + cross(va.angular, p.ra));
      const float vn = dot(vrel, n);
      // Negative vn means approach. With vn = -4 and restitution 0.5 the bounce is -2, and the
      // iterations then aim for vn = +2; an approach at 0.8 gets none.
      p.bounce = vn < -kBounceSpeed ? c.restitution * vn : 0;
    }
  }

  for (uint32_t it = 0; it < iterations; ++it) {
    for (std::size_t ci = 0; ci < contacts_.size(); ++ci) {
      const Constraint& k = constraints[ci];
      if (!k.live) continue;
      Contact3D& c = contacts_[ci];
      Velocity& a = velocities[k.a];
      Velocity& b = velocities[k.b];
      const Vec3 n = c.normal;
      for (std::size_t i = 0; i < c.points.size(); ++i) {
        ContactPoint3D& cp = c.points[i];
        const Point& p = k.points[i];
        auto relative = [&] {
          return (b.linear + cross(b.angular, p.rb)) - (a.linear + cross(a.angular, p.ra));
        };
        // An impulse that is not finite (from NaN or infinite inputs of one body) is
        // dropped, so that it cannot spread to the other body.
        auto apply = [&](Vec3 impulse) {
          a.linear -= impulse * a.inverse_mass;
          a.angular -= mul(a.inverse_inertia, cross(p.ra, impulse));
          b.linear += impulse * b.inverse_mass;
          b.angular += mul(b.inverse_inertia, cross(p.rb, impulse));
        };
        if (p.k > 1e-8f) {
          float vn = dot(relative(), n);
          // The clamp holds for the total impulse and not for the change, so a later pass may take
          // back part of an earlier push while contacts still never pull. With a total of 3, vn =
          // 1, k = 2 and no bounce or bias, the new total is 2.5.
          float lambda = positive_part(cp.normal_impulse - (vn + p.bounce - p.bias) / p.k);
          if (std::isfinite(lambda)) {
            // Applies just the change, as the earlier total is already in the velocities.
            apply(n * (lambda - cp.normal_impulse));
            cp.normal_impulse = lambda;
          }
        }
        // Friction is bounded by the normal impulse just found, which is why the normal comes
        // first. Friction 0.5 with an impulse of 4 allows 2 either way on each tangent.
        const float limit = c.friction * cp.normal_impulse;
        auto friction = [&](Vec3 t, float kt, float& accumulated) {
          if (!(kt > 1e-8f)) return;
          float lambda = accumulated - dot(relative(), t) / kt;
          lambda = lambda < -limit ? -limit : (lambda > limit ? limit : lambda);
          // Tested after the clamp, because NaN fails both comparisons and passes through it.
          if (!std::isfinite(lambda)) return;
          apply(t * (lambda - accumulated));
          accumulated = lambda;
        };
        friction(p.t1, p.k1, cp.tangent_impulse1);
        friction(p.t2, p.k2, cp.tangent_impulse2);
      }
    }
  }

  // Writes back the bodies that had a contact; the others keep the velocities they have. A used
  // slot had a live body at the start of solve and nothing here removes bodies, so the lookups
  // hold.
  for (uint32_t i = 0; i < velocities.size(); ++i) {
    if (!velocities[i].used) continue;
    Body3D& body = *bodies.get_mut(*bodies.handle_at(i));
    body.linear_velocity = velocities[i].linear;
    body.angular_velocity = velocities[i].angular;
  }
}

// Moves dynamic and kinematic bodies with the solved velocities, refits their leaves, and lets
// slow dynamic ones fall asleep.
void PhysicsWorld3D::integrate_positions(float h) {
  for (BodyHandle handle : handles_) {
    Body3D* b = bodies.get_mut(handle);
    if (!b || b->kind == BodyKind::Static || b->sleeping) continue;
    const Vec3 motion = b->linear_velocity * h;
    b->position += motion;
    const Vec3 w = b->angular_velocity;
    // The rate of change of the rotation is half of this product. From identity with w = (0, 0, 2)
    // and h = 0.01 the result is (0, 0, 0.01, 1), a turn of about 0.02 radians; the sum is
    // slightly too long, hence the normalisation.
    const Quat spin = quat_mul({w.x, w.y, w.z, 0}, b->rotation);
    const float half_h = 0.5f * h;
    const Quat q = b->rotation;
    b->rotation = quat_normalize({q.x + half_h * spin.x, q.y + half_h * spin.y,
                                  q.z + half_h * spin.z, q.w + half_h * spin.w});
    // Static bodies were skipped above, so the proxy belongs to the dynamic tree. This comes
    // before the test for kinematic bodies, whose leaves must follow them too.
    dynamic_tree.move_proxy(b->proxy, shape3d_aabb(b->shape, b->pose()), motion);
    if (b->kind != BodyKind::Dynamic) continue;
    if (length_squared(b->linear_velocity) < kSleepSpeedSquared &&
        length_squared(b->angular_velocity) < kSleepSpeedSquared) {
      b->sleep_timer += h;
      if (b->sleep_timer > kTimeToSleep) {
        b->sleeping = true;
        // Clears the remaining drift, so a body that is woken starts from rest.
        b->linear_velocity = {0, 0, 0};
        b->angular_velocity = {0, 0, 0};
      }
    } else {
      b->sleep_timer = 0;
    }
  }
}

// Checks each body's state, then the contacts of the last sub-step, so the body warnings come
// first in the list.
void PhysicsWorld3D::add_warnings() {
  for (auto entry : bodies.iter()) {
    const Body3D& b = entry.value;
    // The finite test comes first because a NaN speed would fail the comparison with the limit and
    // go unreported.
    if (veskgeom::is_finite(b.position) && veskgeom::is_finite(b.linear_velocity)) {
      float speed = length(b.linear_velocity);
      if (speed > kSpikeSpeed) warnings_.push_back({b.name, std::nullopt, "velocity_spike", speed});
    } else {
      warnings_.push_back({b.name, std::nullopt, "nan_state", 0});
    }
  }
  for (const Contact3D& c : contacts_) {
    float depth = 0;
    bool any = false;
    for (const ContactPoint3D& p : c.points) {
      if (std::isnan(p.depth)) continue;
      // The first depth that is not NaN is taken as it is, and later ones must be larger; a
      // contact with NaN depths alone gives no warning.
      if (!any || p.depth > depth) depth = p.depth;
      any = true;
    }
    if (!any || !(depth > kHighPenetration)) continue;
    const Body3D* a = bodies.get(c.body_a);
    const Body3D* b = bodies.get(c.body_b);
    // A body that can no longer be found is reported with an empty name.
    warnings_.push_back(
        {a ? a->name : std::string(), b ? b->name : std::string(), "high_penetration", depth});
  }
}

}  // namespace veskphy3d
