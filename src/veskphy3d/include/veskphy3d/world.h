// The 3D rigid-body world of the game views: static, dynamic and kinematic bodies with one
// shape each, two AABB trees for the broad phase, a sequential-impulse contact solver with
// friction and restitution, sensors, sleeping, per-step warnings and the
// "Physics3DSnapshot:" text.
//
// Bodies live in a slot arena (read and change them through `bodies.get`/`get_mut` between
// steps); static bodies have their leaf in the static tree, the others in the dynamic tree.
// Nothing fails: a step with a dt that is not a positive finite number does nothing, stale
// handles are skipped, and non-finite states are reported as warnings, never repaired; an
// impulse that is not finite is dropped so that one broken body cannot spread NaN to the
// bodies it touches. A body in contact with another never falls asleep: every contact wakes
// both bodies and resets their stillness.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "veskgeom/body.h"
#include "veskgeom/bvh.h"
#include "veskgeom/handle.h"
#include "veskphy3d/shape.h"

namespace veskphy3d {

using veskgeom::BodyHandle;

using veskgeom::body_kind_name;
using veskgeom::BodyKind;

struct BodyDesc3D {
  std::string name;
  Shape3D shape = box_shape_from_size({1, 1, 1});
  Quat rotation;
  uint32_t group = 1;
  uint32_t mask = 0xFFFFFFFFu;
  Vec3 position;
  Vec3 linear_velocity;
  Vec3 angular_velocity;  // radians per second about the world axes
  float linear_damping = 0.05f;
  float angular_damping = 0.08f;
  float gravity_scale = 1;
  float density = 1;
  float friction = 0.5f;
  float restitution = 0;
  bool lock_rotation_x = false, lock_rotation_y = false, lock_rotation_z = false;
  bool sensor = false;
  BodyKind kind = BodyKind::Dynamic;
};

// The description's fields (rotation normalised) and the world's own state of the body.
struct Body3D {
  std::string name;
  Shape3D shape;
  Quat rotation;
  uint32_t group = 1;
  uint32_t mask = 0xFFFFFFFFu;
  Vec3 position;
  Vec3 linear_velocity;
  Vec3 angular_velocity;
  float linear_damping = 0;
  float angular_damping = 0;
  float gravity_scale = 1;
  float density = 1;
  float friction = 0;
  float restitution = 0;
  bool lock_rotation_x = false, lock_rotation_y = false, lock_rotation_z = false;
  bool sensor = false;
  BodyKind kind = BodyKind::Dynamic;

  Vec3 force, torque;  // accumulated, cleared after every step
  float inverse_mass = 0;
  Vec3 inverse_inertia;  // of the local diagonal; 0 on locked axes
  float sleep_timer = 0;
  bool sleeping = false;
  int32_t proxy = -1;  // the body's leaf in its tree

  Pose3D pose() const { return {rotation, position}; }
};

struct Contact3D {
  ContactPoints3D points;
  BodyHandle body_a, body_b;
  Vec3 normal;  // from A to B
  float friction = 0;
  float restitution = 0;
  bool sensor = false;  // always false in the contact list
};

// Kind ("velocity_spike", "nan_state" or "high_penetration"), body, other body and value.
using Warning3D = veskgeom::PhysicsWarning;

class PhysicsWorld3D {
 public:
  // An empty world: frame 0, time 0, 4 sub-steps of 6 solver iterations.
  explicit PhysicsWorld3D(Vec3 gravity);

  BodyHandle add_body(const BodyDesc3D& desc);
  void step(float dt);

  // The contacts and sensor pairs of the last sub-step, the warnings of the last step.
  const std::vector<Contact3D>& contacts() const { return contacts_; }
  const std::vector<std::pair<BodyHandle, BodyHandle>>& trigger_pairs() const {
    return trigger_pairs_;
  }
  const std::vector<Warning3D>& warnings() const { return warnings_; }
  uint64_t frame() const { return frame_; }
  double time() const { return time_; }

  std::string snapshot_text() const;

  // A body's name as texts show it: its own, or "body_" and its slot index when empty.
  static std::string display_name(const Body3D& body, BodyHandle handle);

  veskgeom::SlotArena<Body3D> bodies;
  veskgeom::Bvh3 static_tree;   // leaves of static bodies, user value = slot index
  veskgeom::Bvh3 dynamic_tree;  // leaves of dynamic and kinematic bodies
  Vec3 gravity;
  uint32_t substeps = 4;
  uint32_t iterations = 6;

 private:
  struct Pair {
    BodyHandle a, b;
  };

  void integrate_velocities(float h);
  void find_pairs();
  void narrow_phase();
  void solve(float h);
  void integrate_positions(float h);
  void add_warnings();

  std::vector<Contact3D> contacts_;
  std::vector<std::pair<BodyHandle, BodyHandle>> trigger_pairs_;
  std::vector<Warning3D> warnings_;
  uint64_t frame_ = 0;
  double time_ = 0;
  // Reused between sub-steps so that a steady world allocates little.
  std::vector<BodyHandle> handles_;
  std::vector<Pair> pairs_;
};

}  // namespace veskphy3d
