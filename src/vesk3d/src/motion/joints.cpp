// Joint motion: values advanced by time steps, the test whether anything still moves, and the
// transform of each joint kind.
#include "vesk3d/motion/joints.h"

#include <algorithm>
#include <cmath>

#include "vesk3d/geom/quat.h"

namespace vesk3d {

namespace {

// Gives nullopt when the number is absent, has no expression, fails to evaluate, or evaluates to
// something that is not a finite number. The callers choose what that means: a missing speed
// counts as 0, a missing target leaves the joint where it is.
std::optional<float> eval_live(const std::optional<LiveNumber>& v, const SceneJoint& joint, const ExprEnv& vars) {
  if (!v) return std::nullopt;
  if (const float* f = v->fixed()) return *f;
  const LiveExpr* e = v->expr();
  if (!e || !e->expr) return std::nullopt;
  ScopedEnv env(vars, joint.scope);
  auto value = eval_scene_expr(*e->expr, env);
  if (!value) return std::nullopt;
  auto x = expr_as_number(*value);
  if (!x || !std::isfinite(*x)) return std::nullopt;
  return static_cast<float>(*x);
}

// fmod keeps the sign of v, so a negative remainder is moved up by one period: -30 with period 360
// gives 330. The period must not be zero; the callers pass 360, a positive path length or at least
// 0.001.
float wrap(float v, float period) {
  float r = std::fmod(v, period);
  return r < 0 ? r + period : r;
}

// The lengths are running distances from the first point, so the last one is the length of the
// whole path.
float path_total(const TravelPath& path) { return path.lengths.empty() ? 0 : path.lengths.back(); }

}  // namespace

std::optional<float> joint_speed(const SceneJoint& joint, const ExprEnv& vars) { return eval_live(joint.speed, joint, vars); }

std::optional<float> joint_target(const SceneJoint& joint, const ExprEnv& vars) {
  std::optional<float> t = eval_live(joint.value, joint, vars);
  if (!t) return std::nullopt;
  // A missing bound becomes infinite, so a joint may be limited on one side only or not at all.
  float lo = joint.min.value_or(-INFINITY), hi = joint.max.value_or(INFINITY);
  // Reversed bounds are taken in order, as `clamp` does.
  if (lo > hi) std::swap(lo, hi);
  return std::clamp(*t, lo, hi);
}

float path_distance(const TravelPath& path, float d) {
  float total = path_total(path);
  // Written as a negation so that a NaN length also ends here, before it can reach wrap or clamp.
  if (!(total > 0)) return 0;
  // On a path of length 10, distance 12 becomes 2 when looped and 10 when open.
  if (path.loop) return wrap(d, total);
  return std::clamp(d, 0.0f, total);
}

JointMotion joint_motion_new(std::span<const SceneJoint> joints, const ExprEnv& vars) {
  JointMotion m;
  m.values.assign(joints.size(), 0);
  for (size_t i = 0; i < joints.size(); ++i) {
    const SceneJoint& j = joints[i];
    if (j.kind == JointKind::Follow) {
      // Only a fixed value sets the starting distance; one given by an expression leaves the start
      // at 0.
      if (j.value && j.value->fixed()) m.values[i] = *j.value->fixed();
    } else if (j.kind == JointKind::Rotate || j.kind == JointKind::Slide) {
      // Starting at the target keeps a rate-limited joint from travelling there from 0 when the
      // motion is created. Spin and Flow joints start at 0.
      m.values[i] = joint_target(j, vars).value_or(0);
    }
  }
  m.moving = joints_moving(m.values, joints, vars);
  return m;
}

// The result tells whether this step changed a value, while motion.moving tells whether further
// steps are still needed. A joint list that has grown gets zeros for its new entries.
bool motions_advance(JointMotion& motion, std::span<const SceneJoint> joints, const ExprEnv& vars, float dt) {
  motion.values.resize(joints.size(), 0);
  // The negated comparison rejects NaN as well as negative steps. Time and values then stay as
  // they were, but moving is still worked out anew because the variables may have changed.
  if (!(dt >= 0) || !std::isfinite(dt)) {
    motion.moving = joints_moving(motion.values, joints, vars);
    return false;
  }
  motion.time += dt;
  bool changed = false;
  for (size_t i = 0; i < joints.size(); ++i) {
    const SceneJoint& j = joints[i];
    const float old = motion.values[i];
    float next = old;
    switch (j.kind) {
      case JointKind::Spin: next = wrap(old + joint_speed(j, vars).value_or(0) * dt, 360); break;
      case JointKind::Rotate:
      case JointKind::Slide: {
        std::optional<float> t = joint_target(j, vars);
        if (!t) continue;
        if (j.rate && *j.rate > 0) {
          float step = *j.rate * dt;
          // The step is limited in both directions and cannot overshoot. With rate 90 and dt 0.1 a
          // joint going from 0 to 30 passes 9, 18 and 27, then lands on 30.
          next = old + std::clamp(*t - old, -step, step);
        } else {
          next = *t;
        }
        break;
      }
      case JointKind::Follow:
        if (j.path) next = path_distance(*j.path, old + joint_speed(j, vars).value_or(0) * dt);
        break;
      case JointKind::Flow: {
        // For Flow joints max is the period, 1 when absent; the lower limit keeps fmod from
        // dividing by zero.
        float period = j.max ? std::max(*j.max, 0.001f) : 1.0f;
        next = wrap(old + joint_speed(j, vars).value_or(0) * dt, period);
        break;
      }
    }
    motion.values[i] = next;
    changed = changed || std::fabs(next - old) > 1e-6f;
  }
  motion.moving = joints_moving(motion.values, joints, vars);
  return changed;
}

bool joints_moving(std::span<const float> values, std::span<const SceneJoint> joints, const ExprEnv& vars) {
  for (size_t i = 0; i < joints.size(); ++i) {
    const SceneJoint& j = joints[i];
    const float v = i < values.size() ? values[i] : 0;
    switch (j.kind) {
      case JointKind::Spin:
      case JointKind::Flow: {
        std::optional<float> s = joint_speed(j, vars);
        if (s && std::fabs(*s) > 1e-6f) return true;
        break;
      }
      case JointKind::Follow: {
        std::optional<float> s = joint_speed(j, vars);
        if (!s || std::fabs(*s) <= 1e-6f || !j.path || !j.value) break;
        float total = path_total(*j.path);
        // A looped path never ends, while an open one comes to rest at the end its speed points
        // to: with length 10 and a positive speed, from about 9.9999 on.
        if (j.path->loop || (*s > 0 && v < total - 1e-4f) || (*s < 0 && v > 1e-4f)) return true;
        break;
      }
      case JointKind::Rotate:
      case JointKind::Slide: {
        std::optional<float> t = joint_target(j, vars);
        // The tolerance keeps rounding noise from holding a joint in motion after it has reached
        // its target.
        if (t && std::fabs(*t - v) > 1e-4f) return true;
        break;
      }
    }
  }
  return false;
}

Mat4 joint_transform(const SceneJoint& joint, float value) {
  switch (joint.kind) {
    case JointKind::Spin:
    case JointKind::Rotate: {
      Vec3 axis = normalize(joint.axis);
      // A unit quaternion takes the sine and cosine of half the rotation angle; value is in
      // degrees.
      float half = value * kDegToRad / 2;
      float s = std::sin(half);
      return quat_matrix(Quat{axis[0] * s, axis[1] * s, axis[2] * s, std::cos(half)});
    }
    case JointKind::Slide: return mat4_translation(joint.axis * value);
    case JointKind::Flow: return kIdentity;
    case JointKind::Follow: {
      if (!joint.path) return kIdentity;
      const TravelPath& path = *joint.path;
      Vec3 position{0, 0, 0}, direction{1, 0, 0};
      if (path.points.size() == 1) {
        position = path.points[0];
      } else if (path.points.size() >= 2 && path.lengths.size() == path.points.size()) {
        float e = path_distance(path, value);
        // Finds the first point farther along than e, which ends the segment holding e. With
        // lengths 0, 2, 5 and e = 3 this is g = 2 and t = 1/3. At e = 5 the search runs past the
        // end, and the limit on g brings it back to the last segment with t = 1.
        size_t k = static_cast<size_t>(std::upper_bound(path.lengths.begin(), path.lengths.end(), e) - path.lengths.begin());
        size_t g = std::max<size_t>(1, std::min(k, path.points.size() - 1));
        // Two coincident points make a segment of length zero; the lower limit avoids dividing by
        // it.
        float span = std::max(path.lengths[g] - path.lengths[g - 1], 1e-6f);
        float t = std::clamp((e - path.lengths[g - 1]) / span, 0.0f, 1.0f);
        position = path.points[g - 1] + (path.points[g] - path.points[g - 1]) * t;
        direction = normalize(path.points[g] - path.points[g - 1]);
      }
      Mat4 m = mat4_translation(position);
      // Only the heading around Y is followed, not the slope. A vertical segment has no heading,
      // so it gets the translation alone.
      if (path.orient && std::fabs(direction[2]) + std::fabs(direction[0]) >= 1e-6f) {
        // Turning +X around Y by yaw gives (cos, 0, -sin), hence the minus sign: direction (0, 0,
        // -1) gives a yaw of 90 degrees.
        float yaw = std::atan2(-direction[2], direction[0]);
        m = mat4_mul(m, quat_matrix(Quat{0, std::sin(yaw / 2), 0, std::cos(yaw / 2)}));
      }
      return m;
    }
  }
  return kIdentity;
}

}  // namespace vesk3d
