// Orbit and first-person camera rigs.
#include "vesk3d/world/rigs.h"

#include <algorithm>
#include <cmath>

#include "vesk3d/world/world.h"

namespace vesk3d {

// Turns yaw and pitch, in radians, into the eye and target points handed to World3D::look_at. With
// both angles at 0, forward is (0, 0, -1) and the orbit eye sits on the +z side of its target, so
// either rig looks down -z.
Vec3 forward_direction(float yaw, float pitch) {
  return normalize({-std::sin(yaw) * std::cos(pitch), std::sin(pitch), -std::cos(yaw) * std::cos(pitch)});
}

Vec3 OrbitController::eye() const {
  return target + Vec3{std::sin(yaw) * std::cos(pitch), std::sin(pitch), std::cos(yaw) * std::cos(pitch)} * distance;
}

void OrbitController::apply(World3D& world) const { world.look_at(eye(), target); }

void FirstPersonController::apply(World3D& world) const {
  world.look_at(position, position + forward_direction(yaw, pitch));
}

void FirstPersonController::move(float forward, float right, float up, float dt) {
  float s = (dt > 0 ? dt : 0.0f) * move_speed;  // NaN does not move either
  Vec3 f = forward_direction(yaw, pitch);
  // Right is horizontal, so strafing keeps the height: f = (0, 0, -1) gives r = (1, 0, 0).
  Vec3 r = normalize({-f[2], 0, f[0]});
  position[0] += f[0] * forward * s + r[0] * right * s;
  position[1] += f[1] * forward * s + r[1] * right * s + up * s;
  position[2] += f[2] * forward * s + r[2] * right * s;
}

}  // namespace vesk3d
