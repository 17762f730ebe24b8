// The ground grid of a box.
#include "vesk3d/world/scene_settings.h"

#include <cmath>

namespace vesk3d {

std::vector<LineSegment> grid_lines_for_bounds(const Aabb& box) {
  std::vector<LineSegment> out;
  if (box.empty()) return out;
  // NaN spans are passed over, so a NaN z span leaves the x span.
  float span = 1.0f;
  float sz = box.max[2] - box.min[2], sx = box.max[0] - box.min[0];
  if (sz > span) span = sz;
  if (sx > span) span = sx;
  // 0.5, 1, 2, 5, 10, 20, 50, …: the first step that leaves at most 24 cells. Past 200 the
  // sequence goes on, so a huge span still gets a few dozen lines rather than millions.
  float g = 0.5f;
  for (int k = 0; span / g > 24.0f && std::isfinite(g); ++k) g *= k % 3 == 2 ? 2.5f : 2.0f;
  float x0 = std::floor(box.min[0] / g) * g, x1 = std::ceil(box.max[0] / g) * g;
  float z0 = std::floor(box.min[2] / g) * g, z1 = std::ceil(box.max[2] / g) * g;
  if (!std::isfinite(x0) || !std::isfinite(x1) || !std::isfinite(z0) || !std::isfinite(z1)) {
    return out;
  }
  const Vec4 color{1, 1, 1, 0.21f};
  // Positions are x0 + i·g rather than a running sum, so a step too small to change a huge
  // coordinate cannot loop for ever.
  for (size_t i = 0; i < kMaxGridLines; ++i) {
    float x = x0 + static_cast<float>(i) * g;
    if (!(x <= x1 + 0.001f)) break;
    out.push_back({{x, 0, z0}, {x, 0, z1}, color, false});
  }
  for (size_t i = 0; i < kMaxGridLines; ++i) {
    float z = z0 + static_cast<float>(i) * g;
    if (!(z <= z1 + 0.001f)) break;
    out.push_back({{x0, 0, z}, {x1, 0, z}, color, false});
  }
  return out;
}

}  // namespace vesk3d
