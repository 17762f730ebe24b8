// The elementary rotations of the arm's kinematics (radians, column-major): Rx, Ry and Rz.
#pragma once

#include <cmath>

#include "vesk-ui/views.h"

namespace vesk_ui::robot_rotations {

inline Mat3 rot_x(float a) {
  const float c = std::cos(a), s = std::sin(a);
  return {{{1, 0, 0}, {0, c, s}, {0, -s, c}}};
}
inline Mat3 rot_y(float a) {
  const float c = std::cos(a), s = std::sin(a);
  return {{{c, 0, -s}, {0, 1, 0}, {s, 0, c}}};
}
inline Mat3 rot_z(float a) {
  const float c = std::cos(a), s = std::sin(a);
  return {{{c, s, 0}, {-s, c, 0}, {0, 0, 1}}};
}

}  // namespace vesk_ui::robot_rotations
