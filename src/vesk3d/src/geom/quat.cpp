// Quaternions from axes and angles, spherical interpolation, box margins.
#include "vesk3d/geom/quat.h"

#include <algorithm>
#include <cmath>

namespace vesk3d {

// Makes unit quaternions, stored x, y, z, w, from an axis and an angle in radians, blends two of
// them, and grows a box by a margin on each side.
Quat quat_from_axis_angle(const Vec3& axis, float angle) {
  Vec3 a = normalize(axis);
  float h = angle * 0.5f;
  float s = std::sin(h);
  return {a[0] * s, a[1] * s, a[2] * s, std::cos(h)};
}

Quat quat_slerp(const Quat& a, const Quat& b_in, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  Quat b = b_in;
  float d = quat_dot(a, b);
  // q and -q are the same rotation, so a negative dot is flipped to blend along the shorter arc.
  if (d < 0.0f) {
    b = {-b[0], -b[1], -b[2], -b[3]};
    d = -d;
  }
  // Near-equal inputs make sin(theta) almost zero, so a normalized linear blend avoids that
  // division.
  if (d > 0.9995f) {
    return quat_normalize({a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t,
                           a[2] + (b[2] - a[2]) * t, a[3] + (b[3] - a[3]) * t});
  }
  float theta = std::acos(std::max(d, -1.0f));
  float s = std::sin(theta);
  float wa = std::sin((1.0f - t) * theta) / s, wb = std::sin(t * theta) / s;
  return {a[0] * wa + b[0] * wb, a[1] * wa + b[1] * wb, a[2] * wa + b[2] * wb,
          a[3] * wa + b[3] * wb};
}

Aabb aabb_expand(const Aabb& box, float m) {
  Aabb out;
  for (size_t i = 0; i < 3; ++i) {
    out.min[i] = box.min[i] - m;
    out.max[i] = box.max[i] + m;
  }
  return out;
}

}  // namespace vesk3d
