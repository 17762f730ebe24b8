// The time side of forms: `tick_form` advances every control that animates by itself (pipe
// flow, device blinks, Region effects, realtime trends, AIObserver propagation, Scene3D spins)
// and says whether the form must be redrawn. Time is always passed in, never read here, so the
// body's frame ticker and scripted tests drive the same code.
//
// The robot-arm kinematics and the ray-cast vehicle are pure functions with no form state.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vesk-ui/form.h"

namespace vesk_ui {

class Catalog;

// ---- the frame tick ----------------------------------------------------------------------------

// Advances the form by `dt` seconds (non-finite or negative steps count as 0; the body caps a
// frame at 0.2 s); true when something changed that must be redrawn.
bool tick_form(FormState& form, const Catalog& catalog, float dt);
// A realtime Trend that is redrawn as its time axis moves.
bool trend_animates(const FormState& form, const Catalog& catalog, const ControlNode& node);
// A shown Region whose light effect changes with time.
bool region_animates(const FormState& form, const Catalog& catalog, const ControlPath& path);
// A Scene3D whose view turns by itself ("spin" not 0, shown).
bool scene3d_animates(const FormState& form, const Catalog& catalog, const ControlPath& path);
// An AIObserver network view with animated propagation.
bool aiobserver_animates(const FormState& form, const Catalog& catalog, const ControlNode& node);

// A 32-bit xorshift step: a number in [0, 1); a zero state is replaced by 1 first.
float xorshift_next(uint32_t& state);
// The ground height of the game showcase at (x, z).
float terrain_height(float x, float z);

// ---- robot-arm kinematics ----------------------------------------------------------------------

// The preset of a brand name (exact): fanuc, abb, yaskawa; any other name the kuka arm.
KinematicPreset robot_kinematic_preset(std::string_view brand);

// Robot poses: millimetres with z up, angles in degrees, R = Rz(rz) · Ry(ry) · Rx(rx).
struct RobotPose {
  Vec3 position;
  Vec3 euler_deg;  // rx, ry, rz
};
struct RobotFrames {
  std::array<Vec3, 5> points{};  // base top, shoulder, elbow, wrist centre, flange
  Vec3 tcp;
  Mat3 rotation;  // of the tool; its first axis is the tool axis
  RobotPose pose;
};

Mat3 euler_deg_to_matrix(float rx, float ry, float rz);
Vec3 matrix_to_euler_deg(const Mat3& m);
// x brought into −180 ..= 180 by whole turns.
float wrap_deg(float x);
RobotFrames robot_forward_kinematics(const KinematicPreset& k, const std::array<float, 6>& joints);
// The joints (degrees) that put the tool at `target`, nearest to `current` among the eight
// closed-form solutions inside the limits; none when the pose is out of reach.
std::optional<std::array<float, 6>> robot_inverse_kinematics(const KinematicPreset& k,
                                                             const std::array<float, 6>& current,
                                                             const RobotPose& target);

// ---- the ray-cast vehicle ----------------------------------------------------------------------

// The vehicle's body as the world holds it.
struct VehicleBody {
  Vec3 position;
  Quat rotation;
  Vec3 linear_velocity, angular_velocity;
  float inverse_mass = 0;
};
// The nearest hit along a ray (origin, unit direction, length): its distance and whether it is
// the vehicle's own body. None: nothing within the length.
struct WheelHit {
  float distance = 0;
  bool own_body = false;
};
using WheelRayCast = std::function<std::optional<WheelHit>(Vec3 origin, Vec3 direction, float length)>;
// One fixed step `s` of a vehicle: wheels, suspension, drive, grip, gear and the upright
// correction; writes the body's velocities and rotation. A body that is not dynamic is left.
void vehicle_step(VehicleState& vehicle, VehicleBody& body, float s, const WheelRayCast& cast);

// The nearest body the ray (origin, unit direction, length) meets in the world's two body trees:
// its distance and handle; none when nothing lies within the length or the direction is zero.
std::optional<std::pair<float, BodyHandle>> wheel_ray_cast(const veskphy3d::PhysicsWorld3D& world, Vec3 origin,
                                                           Vec3 direction, float length);

}  // namespace vesk_ui
