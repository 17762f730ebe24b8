// The inverse kinematics of the six-axis arm, closed-form: two base angles × two elbows × two
// wrist flips, the nearest one inside the limits wins.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "vesk-ui/robot.h"
#include "../robot/rotations.h"

namespace vesk_ui {


namespace {

using namespace robot_rotations;

constexpr float kDeg = 0.017453292f;
constexpr float kPi = std::numbers::pi_v<float>;

// Row i, column j of a column-major matrix.
float at(const Mat3& m, int i, int j) {
  const Vec3& c = m.col[j];
  return i == 0 ? c.x : i == 1 ? c.y : c.z;
}

// For a rotation the transpose is the inverse, so the solver uses this to undo the first three
// joints.
Mat3 transpose(const Mat3& m) {
  return {{{m.col[0].x, m.col[1].x, m.col[2].x},
           {m.col[0].y, m.col[1].y, m.col[2].y},
           {m.col[0].z, m.col[1].z, m.col[2].z}}};
}


// Weights on squared degrees: 10° of travel costs 140 at joint 1 but 35 at joint 6, so ties
// between poses go to moving the wrist.
constexpr std::array<float, 6> kCostWeights{1.4f, 1.3f, 1.1f, 0.55f, 0.65f, 0.35f};

}  // namespace

std::optional<std::array<float, 6>> robot_inverse_kinematics(const KinematicPreset& k,
                                                             const std::array<float, 6>& current,
                                                             const RobotTarget& target) {
  const Mat3 r = rotation_from_rpy_deg(target.euler_deg.x, target.euler_deg.y, target.euler_deg.z);
  // Stepping back d6 + tool_z along the target's x axis gives the wrist centre, which depends on
  // the first three joints only.
  const Vec3 c = target.position - mat3_mul_vec3(r, {k.d6 + k.tool_z, 0, 0});
  // On the base axis atan2 has no useful direction, so joint 1 keeps its present angle.
  const float base = std::fabs(c.x) + std::fabs(c.y) < 0.0001f ? current[0] * kDeg : std::atan2(c.y, c.x);
  const float l3 = std::sqrt(k.a3 * k.a3 + k.d4 * k.d4), phi = std::atan2(k.a3, k.d4);

  std::optional<std::array<float, 6>> best;
  float best_cost = 0;
  for (float t1 : {base, wrap_deg(base / kDeg + 180) * kDeg}) {
    const float rho = std::cos(t1) * c.x + std::sin(t1) * c.y - k.a1, z = c.z - k.d1;
    const float d = std::sqrt(rho * rho + z * z);
    // The negated test also drops a NaN distance. Half a unit of overreach is let through, and the
    // clamp before acos absorbs it.
    if (!(d >= 0.0001f) || d > k.a2 + l3 + 0.5f || d < std::fabs(k.a2 - l3) - 0.5f) continue;
    const float beta = std::acos(std::clamp((d * d + k.a2 * k.a2 - l3 * l3) / (2 * d * k.a2), -1.0f, 1.0f));
    for (float sigma : {-1.0f, 1.0f}) {
      const float t2 = sigma * beta + std::atan2(rho, z);
      const float t3 = wrap_deg((std::atan2(rho - k.a2 * std::sin(t2), z - k.a2 * std::cos(t2)) - t2 -
                                 (kPi / 2 - phi)) / kDeg) * kDeg;
      const Mat3 r03 = mat3_mul(rot_z(t1), mat3_mul(rot_y(t2), rot_y(t3)));
      // What is left for the wrist is Rx(t4)·Ry(t5)·Rx(t6): element (0,0) is cos t5, and the rest
      // of the first column and row yield t4 and t6.
      const Mat3 m = mat3_mul(transpose(r03), r);
      const float t5 = std::acos(std::clamp(at(m, 0, 0), -1.0f, 1.0f));
      for (float tau : {1.0f, -1.0f}) {
        const float t5s = tau * t5, s5 = std::sin(t5s);
        float t4, t6;
        if (s5 > 0.0001f) {
          t4 = std::atan2(at(m, 1, 0), -at(m, 2, 0));
          t6 = std::atan2(at(m, 0, 1), at(m, 0, 2));
        } else if (s5 < -0.0001f) {
          t4 = std::atan2(-at(m, 1, 0), at(m, 2, 0));
          t6 = std::atan2(-at(m, 0, 1), -at(m, 0, 2));
        } else {
          // With sin t5 near zero, joints 4 and 6 turn about parallel axes, so joint 4 stays where
          // it is.
          t4 = current[3] * kDeg;
          const Mat3 n = mat3_mul(transpose(rot_x(t4)), m);
          t6 = std::atan2(at(n, 2, 1), at(n, 1, 1));
        }
        std::array<float, 6> q{t1, t2, t3, t4, t5s, t6};
        for (float& a : q) a = wrap_deg(a / kDeg);
        // Of the equivalent angles a turn apart, the nearest within limits is taken: -170 with the
        // joint at 175 and a maximum of 200 becomes 190.
        for (size_t i : {size_t{3}, size_t{5}})
          for (float shift : {-360.0f, 360.0f}) {
            const float s = q[i] + shift;
            if (s >= k.min_deg[i] && s <= k.max_deg[i] && std::fabs(s - current[i]) < std::fabs(q[i] - current[i]))
              q[i] = s;
          }
        bool valid = true;
        float cost = 0;
        for (size_t i = 0; i < 6; ++i) {
          valid = valid && q[i] >= k.min_deg[i] - 0.1f && q[i] <= k.max_deg[i] + 0.1f;
          cost += kCostWeights[i] * (q[i] - current[i]) * (q[i] - current[i]);
        }
        // On equal cost the earlier candidate stays; with no valid one the result is empty.
        if (valid && (!best || cost < best_cost)) {
          best = q;
          best_cost = cost;
        }
      }
    }
  }
  return best;
}

}  // namespace vesk_ui
