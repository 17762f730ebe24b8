// The ray-cast car: one dynamic body with four wheels that are rays, not bodies. Each fixed
// step finds the ground under every wheel, pushes the body up on its springs, drives, brakes,
// grips sideways, picks a gear and keeps the car from rolling over.
#include <algorithm>
#include <cmath>

#include "vesk-ui/tick.h"

namespace vesk_ui {

using veskgeom::quat_from_axis_angle;

namespace {

constexpr float kDeg = 0.017453292f;
constexpr std::array<float, 7> kGearKmh{0, 42, 82, 125, 168, 212, 290};

}  // namespace

void vehicle_step(VehicleState& car, VehicleBody& body, float s, const WheelRayCast& cast) {
  if (!(body.inverse_mass > 0) || !(s > 0)) return;
  const float k10 = std::min(10 * s, 1.0f), k12 = std::min(12 * s, 1.0f), kroll = std::max(1 - 8 * s, 0.0f);
  const Quat q = body.rotation;
  const Vec3 forward = vec3_normalize_or_zero(quat_rotate_vec3(q, {0, 0, 1}));
  const Vec3 right = vec3_normalize_or_zero(quat_rotate_vec3(q, {1, 0, 0}));
  const Vec3 up = vec3_normalize_or_zero(quat_rotate_vec3(q, {0, 1, 0}));
  Vec3 v = body.linear_velocity, w = body.angular_velocity;
  const float inv_m = body.inverse_mass;
  const float v_fwd = dot(v, forward), v_lat = dot(v, right);

  // 1. Steering eases towards a goal that narrows with speed.
  const float goal = car.max_steer_deg * kDeg * std::clamp(car.steer, -1.0f, 1.0f) *
                     std::clamp(1 - std::fabs(v_fwd) * 0.55f / 65, 0.35f, 1.0f);
  car.steer_angle += (goal - car.steer_angle) * k10;

  // 2. Wheels and suspension.
  float spring_force = 0;
  int contacts = 0;
  for (size_t i = 0; i < 4; ++i) {
    const WheelDef& def = car.wheel_defs[i];
    WheelState& wheel = car.wheels[i];
    const Vec3 o = body.position + quat_rotate_vec3(q, def.mount);
    const float reach = def.rest + def.radius;
    const float before = wheel.compression;
    std::optional<WheelHit> hit;
    if (cast && length_squared(up) >= 0.000001f) hit = cast(o, -up, reach);
    float len;
    if (hit && !hit->own_body) {
      len = hit->distance - def.radius;
      wheel.compression = std::clamp(1 - len / def.rest, 0.0f, 1.0f);
      wheel.contact = true;
    } else if (o.y >= -0.3f && o.y <= reach) {
      len = std::max(o.y - def.radius, 0.0f);
      wheel.compression = std::clamp(1 - (o.y - def.radius) / def.rest, 0.0f, 1.0f);
      wheel.contact = true;
    } else {
      len = def.rest;
      wheel.compression = 0;
      wheel.contact = false;
    }
    wheel.center = o - up * len;
    wheel.steer = def.steered ? car.steer_angle : 0;
    wheel.spin += v_fwd / std::max(def.radius, 0.1f) * s;
    if (wheel.contact) {
      spring_force += std::max(wheel.compression * car.spring +
                                   (wheel.compression - before) / std::max(s, 0.0001f) * car.damping,
                               0.0f);
      ++contacts;
    }
  }

  // 3. Nitro burns its tank while the throttle is held.
  car.nitro_active = car.nitro_tank > 2 && car.throttle > 0.05f && car.nitro;
  if (car.nitro_active) car.nitro_tank = std::max(car.nitro_tank - 26 * s, 0.0f);

  // 4. Drive, suspension push, drag, yaw, grip and roll damping need the ground.
  if (contacts > 0) {
    float drive = 0;
    const float top = car.nitro_active ? car.max_speed * 1.25f : car.max_speed;
    if (car.throttle > 0 && v_fwd < top) drive = std::min(car.throttle, 1.0f) * car.engine_force;
    if (car.nitro_active) drive += car.nitro_force;
    if (car.brake > 0) {
      const float b = std::min(car.brake, 1.0f);
      if (v_fwd > 1) drive -= b * car.brake_force;
      else if (v_fwd > -16) drive -= b * car.engine_force * 0.55f;
    }
    v += up * (std::min(spring_force, 38 / inv_m) * inv_m * s);
    v += forward * ((drive - 0.42f * v_fwd * std::fabs(v_fwd)) * inv_m * s);
    float yaw = car.steer_angle * -3.1f * std::min(std::fabs(v_fwd) / 6.5f, 1.0f);
    if (v_fwd < -0.2f) yaw = -yaw;
    if (car.handbrake) yaw *= 1.48f;
    w.y += (yaw - w.y) * k12;
    v -= right * (std::min(car.grip[car.handbrake ? 1 : 0] * s, 0.92f) * v_lat);
    w.x *= kroll;
    w.z *= kroll;
  }

  // 5. Speed and drift angle.
  car.speed = std::sqrt(v.x * v.x + v.z * v.z);
  car.speed_kmh = car.speed * 3.6f;
  car.drift_deg = car.speed > 4 ? std::fabs(std::atan2(v_lat, std::max(std::fabs(v_fwd), 0.5f))) / kDeg : 0;

  // 6. Drifting refills the nitro tank fast, cruising slowly.
  if (contacts > 0 && car.speed > 8) {
    if (car.drift_deg > 11) {
      car.drifting = true;
      car.nitro_tank += 16 * s;
    } else {
      car.drifting = car.handbrake;
      if (car.handbrake) car.nitro_tank += 16 * s;
      else if (!car.nitro_active) car.nitro_tank += 2.5f * s;
    }
  } else {
    car.drifting = false;
    if (!car.nitro_active) car.nitro_tank += 2.5f * s;
  }
  car.nitro_tank = std::min(car.nitro_tank, 100.0f);

  // 7. Gear and engine speed.
  size_t gear = 6;
  for (size_t g = 1; g <= 6; ++g)
    if (car.speed_kmh <= kGearKmh[g]) {
      gear = g;
      break;
    }
  car.gear = static_cast<uint8_t>(gear);
  const float fraction = std::clamp((car.speed_kmh - kGearKmh[gear - 1]) /
                                        std::max(kGearKmh[gear] - kGearKmh[gear - 1], 1.0f),
                                    0.0f, 1.0f);
  const float rpm_goal = 1200 + 6800 * fraction + (car.nitro_active ? 650.0f : 0.0f);
  car.rpm += (rpm_goal - car.rpm) * k10;

  // 8. Velocities, then most of any pitch and roll taken out, the heading kept.
  body.linear_velocity = v;
  body.angular_velocity = w;
  const Vec3 e = quat_to_euler_deg(body.rotation);
  body.rotation = quat_normalize(quat_mul(quat_from_axis_angle({0, 1, 0}, e.y * kDeg),
                                          quat_mul(quat_from_axis_angle({1, 0, 0}, 0.85f * e.x * kDeg),
                                                   quat_from_axis_angle({0, 0, 1}, 0.85f * e.z * kDeg))));
}

}  // namespace vesk_ui
