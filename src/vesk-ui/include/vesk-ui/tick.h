// The time side of forms: `tick_form` advances every control that animates by itself (pipe
// flow, device blinks, Region effects, realtime trends, AIObserver propagation, Scene3D spins)
// and says whether the form must be redrawn. Time is always passed in, never read here, so the
// body's frame ticker and scripted tests drive the same code.
//
// The ray-cast vehicle is a pure function with no form state; the robot arm's kinematics live
// in vesk-ui/robot.h.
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
#include "vesk-ui/robot.h"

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
bool ai_observer_animates(const FormState& form, const Catalog& catalog, const ControlNode& node);

// A 32-bit xorshift step: a number in [0, 1); a zero state is replaced by 1 first.
float xorshift_next(uint32_t& state);
// The ground height of the game showcase at (x, z).
float terrain_height(float x, float z);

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
