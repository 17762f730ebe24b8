// Game input, behaviour modes and the ray test of the game views.
#include <cmath>

#include "vesk-pal/text.h"
#include "veskgame/scene.h"

namespace veskgame {

// Both keys held cancel out and leave the axis alone. The sum is clamped after the keys are added:
// an axis of 0.5 with "right" held makes 1.5 and returns 1.
float input_move_x(const GameInput& input) {
  auto axis = input.axes.find("move_x");
  float x = axis == input.axes.end() ? 0.0f : axis->second;
  if (input.held.contains("right")) x += 1;
  if (input.held.contains("left")) x -= 1;
  return x > -1 ? (x < 1 ? x : 1.0f) : -1.0f;  // NaN → −1
}

AiMode parse_ai_mode(std::string_view text) {
  const std::string mode = vesk_pal::ascii_lower(vesk_pal::trim(text));
  if (mode == "patrol") return AiMode::Patrol;
  if (mode == "chase") return AiMode::Chase;
  if (mode == "flee") return AiMode::Flee;
  if (mode == "goal_seek" || mode == "goalseek" || mode == "seek") return AiMode::GoalSeek;
  return AiMode::Manual;
}

const char* ai_mode_name(AiMode mode) {
  switch (mode) {
    case AiMode::Manual:
      return "Manual";
    case AiMode::Patrol:
      return "Patrol";
    case AiMode::Chase:
      return "Chase";
    case AiMode::Flee:
      return "Flee";
    case AiMode::GoalSeek:
      return "GoalSeek";
  }
  // Reached only by a value outside the enumerators, such as one cast from a number.
  return "Manual";
}

bool aabb3_ray_hit(const veskgeom::Aabb& box, veskgeom::Vec3 origin,
                   veskgeom::Vec3 inverse_direction, float max_distance) {
  using veskgeom::max_ignoring_nan;
  using veskgeom::min_ignoring_nan;
  const float lo[3] = {box.min.x, box.min.y, box.min.z};
  const float hi[3] = {box.max.x, box.max.y, box.max.z};
  const float o[3] = {origin.x, origin.y, origin.z};
  const float inv[3] = {inverse_direction.x, inverse_direction.y, inverse_direction.z};
  // Starting at 0 rules out boxes behind the origin, whose exit is negative, while an origin
  // inside the box still hits.
  float entry = 0, exit = max_distance;
  for (int a = 0; a < 3; ++a) {
    // A zero direction component has an infinite inverse: between the planes the distances are
    // opposite infinities and do not limit the ray, outside they share a sign and force a miss.
    // Exactly on a plane, zero times infinity is NaN, hence the special minima and maxima.
    float t1 = (lo[a] - o[a]) * inv[a];
    float t2 = (hi[a] - o[a]) * inv[a];
    entry = max_ignoring_nan(entry, min_ignoring_nan(t1, t2));
    exit = min_ignoring_nan(exit, max_ignoring_nan(t1, t2));
  }
  if (std::isnan(entry)) entry = 0;
  // Equality counts, so a ray that just touches an edge or starts at the far distance is a hit.
  return entry <= exit;
}

}  // namespace veskgame
