// The 2D rigid-body world of the game views: static, dynamic and kinematic bodies with one
// shape each, gravity, damping, continuous collision for fast bodies, sensors, sleeping,
// per-step warnings and the "Physics2DSnapshot:" text; and the kinematic character mover.
//
// The world is plain data stepped by a few functions: bodies live in a slot arena (read and
// change them through `bodies.get`/`get_mut` between steps), one tree leaf each. Nothing
// fails: a step with a dt that is not a positive finite number does nothing, stale handles
// are skipped, degenerate directions and zero masses skip their computation, and numerical
// trouble shows only as warnings. Contact order, and so every result, is independent of the
// tree's layout, and the arithmetic is f32 in a fixed order, so the snapshot text is the same
// on every machine.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "veskgeom/body.h"
#include "veskgeom/bvh.h"
#include "veskgeom/handle.h"
#include "veskphy2d/narrowphase.h"
#include "veskphy2d/shape.h"

namespace veskphy2d {

using veskgeom::BodyHandle;

using veskgeom::body_kind_name;
using veskgeom::BodyKind;
using veskgeom::PhysicsWarning;

struct BodyDesc2D {
  std::string name;
  Shape2D shape;
  Vec2 position;
  Vec2 velocity;
  uint32_t layer = 1;
  uint32_t mask = 0xFFFFFFFFu;
  float angle = 0;
  float angular_velocity = 0;
  float linear_damping = 0.05f;
  float angular_damping = 0.05f;
  float gravity_scale = 1;
  float density = 1;
  float friction = 0.4f;
  float restitution = 0;
  bool fixed_rotation = false;
  bool ccd = false;
  bool is_trigger = false;
  BodyKind kind = BodyKind::Dynamic;
};

struct Body2D {
  std::string name;
  Shape2D shape;
  Vec2 position;
  Vec2 velocity;
  Vec2 force;  // accumulated, cleared after every step
  uint32_t layer = 1;
  uint32_t mask = 0xFFFFFFFFu;
  float angle = 0;
  float angular_velocity = 0;
  float torque = 0;  // accumulated, cleared after every step
  float inv_mass = 0;
  float inv_inertia = 0;
  float linear_damping = 0;
  float angular_damping = 0;
  float gravity_scale = 1;
  float sleep_time = 0;  // seconds of stillness
  float density = 1;
  float friction = 0;
  float restitution = 0;
  int32_t proxy = -1;  // the body's tree leaf
  bool fixed_rotation = false;
  bool ccd = false;
  bool is_trigger = false;
  bool sleeping = false;
  BodyKind kind = BodyKind::Dynamic;

  veskgeom::Transform2D transform() const { return {position, angle}; }
};

struct Contact2D {
  ContactPoints points;
  BodyHandle body_a, body_b;
  Vec2 normal;  // from A to B
  float friction = 0;
  float restitution = 0;
  bool is_sensor = false;  // always false in the contact list
};

class PhysicsWorld2D {
 public:
  // An empty world: frame 0, time 0, 4 sub-steps of 6 velocity iterations.
  explicit PhysicsWorld2D(Vec2 gravity);

  BodyHandle add_body(const BodyDesc2D& desc);
  // Dynamic bodies only: velocity += impulse·inv_mass, and the body wakes.
  void apply_impulse(BodyHandle body, Vec2 impulse);
  void step(float dt);

  // The contacts and sensor pairs of the last sub-step, the warnings of the last step.
  const std::vector<Contact2D>& contacts() const { return contacts_; }
  // Every contact of the last step's sub-steps, in the order they were found: a pair that
  // touched and parted within one step shows here though not in the last sub-step.
  const std::vector<Contact2D>& step_contacts() const { return step_contacts_; }
  const std::vector<std::pair<BodyHandle, BodyHandle>>& trigger_pairs() const {
    return trigger_pairs_;
  }
  const std::vector<PhysicsWarning>& warnings() const { return warnings_; }
  uint64_t frame() const { return frame_; }
  double time() const { return time_; }

  std::string physics2d_snapshot_text() const;

  // A body's name as texts show it: its own, or "body_" and its slot index when empty.
  static std::string display_name(const Body2D& body, BodyHandle handle);

  veskgeom::SlotArena<Body2D> bodies;
  veskgeom::Bvh2 tree;  // one leaf per body, user value = slot index
  Vec2 gravity;
  uint32_t substeps = 4;
  uint32_t iterations = 6;

 private:
  struct Pair {
    BodyHandle a, b;
  };

  void integrate_velocities(float h);
  void continuous_collision(float h);
  void find_pairs();
  void narrow_phase();
  void solve(float h);
  void integrate_positions(float h);
  void add_warnings();

  std::vector<Contact2D> contacts_;
  std::vector<Contact2D> step_contacts_;
  std::vector<std::pair<BodyHandle, BodyHandle>> trigger_pairs_;
  std::vector<PhysicsWarning> warnings_;
  uint64_t frame_ = 0;
  double time_ = 0;
  // Reused between sub-steps so that a steady world allocates nothing.
  std::vector<BodyHandle> handles_;
  std::vector<Pair> pairs_;
  std::vector<std::pair<uint32_t, uint32_t>> overlaps_;
  std::vector<Vec2> turns_;  // (cos, sin) of each box's angle in this sub-step, by slot
  std::vector<uint32_t> buckets_;
  std::vector<std::pair<uint32_t, uint32_t>> sorted_;

  // The solver's working lists, reused between sub-steps (see solve). Eight contacts that
  // share no body are solved side by side, one in each lane of the vector arithmetic; the
  // velocities are packed four floats a body (x, y, angular, unused), with one spare slot that
  // the free lanes of a group name.
  struct alignas(16) SolverVelocity {
    float x = 0, y = 0, angular = 0, unused = 0;
  };
  static constexpr uint32_t kSolverLanes = 8;
  struct alignas(16) SolverLanes {
    struct Point {
      float rax[kSolverLanes], ray[kSolverLanes], rbx[kSolverLanes], rby[kSolverLanes];
      float bias[kSolverLanes], inverse_k[kSolverLanes], inverse_kt[kSolverLanes];
      float normal_impulse[kSolverLanes], tangent_impulse[kSolverLanes];
      // All bits set where the impulse is solved.
      int32_t normal_on[kSolverLanes], tangent_on[kSolverLanes];
    };
    float nx[kSolverLanes], ny[kSolverLanes], friction[kSolverLanes], restitution[kSolverLanes];
    float ima[kSolverLanes], iia[kSolverLanes], imb[kSolverLanes], iib[kSolverLanes];
    Point points[2];
    uint32_t a[kSolverLanes], b[kSolverLanes];  // velocity slots
    uint32_t contact[kSolverLanes];             // index in the contact list
    uint32_t count = 0;                         // lanes in use, from the first
  };
  std::vector<SolverVelocity> solver_velocities_;
  std::vector<uint8_t> solver_used_;
  std::vector<SolverLanes> solver_groups_;
  // By slot: the first group that a body's next contact may join.
  std::vector<uint32_t> solver_next_group_;
  // By group: itself while it has a free lane, else a later group.
  std::vector<uint32_t> solver_open_;
};

struct CharacterMove2D {
  std::vector<BodyHandle> touched;  // each body that pushed back, once, in order first touched
  Vec2 position;
  Vec2 velocity;
  std::optional<Vec2> ground_normal;  // from the ground towards the character
  bool on_ground = false;
  bool on_ceiling = false;
  bool on_wall = false;
};

// Moves the body by `velocity` over dt, sliding along what it runs into and pushing dynamic
// bodies out of its way; nothing (and no change) when the handle does not resolve. Slopes up
// to max_slope_deg count as ground.
std::optional<CharacterMove2D> move_character(PhysicsWorld2D& world, BodyHandle handle,
                                              Vec2 velocity, float dt, float max_slope_deg);

}  // namespace veskphy2d
