// Camera rigs that turn a few numbers into the world camera's eye and target: an orbit around a
// target point and a first-person walker. Angles are radians; yaw 0 and pitch 0 look along −Z.
#pragma once

#include "vesk3d/geom/math.h"

namespace vesk3d {

class World3D;

// normalise(−sin yaw · cos pitch, sin pitch, −cos yaw · cos pitch).
Vec3 forward_direction(float yaw, float pitch);

struct OrbitController {
  Vec3 target{0, 0, 0};
  float yaw = 0;
  float pitch = 0;
  float distance = 5;

  // target + distance × (sin yaw · cos pitch, sin pitch, cos yaw · cos pitch).
  Vec3 eye() const;
  // look_at (eye, target) on the world camera.
  void apply(World3D& world) const;
};

struct FirstPersonController {
  Vec3 position{0, 0, 0};
  float yaw = 0;
  float pitch = 0;
  float move_speed = 1;  // units per second

  // look_at (position, position + forward) on the world camera.
  void apply(World3D& world) const;
  // Moves by forward, right and up amounts over dt seconds (a negative dt does not move);
  // forward follows the pitch, so it climbs or sinks when looking up or down.
  void move(float forward, float right, float up, float dt);
};

}  // namespace vesk3d
