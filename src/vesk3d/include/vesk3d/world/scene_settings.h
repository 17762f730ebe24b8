// The small value records a world keeps as scene settings and copies into every frame: single
// lines, point and spot lights, post-processing and fog; and the ground grid of a box.
#pragma once

#include <cstdint>
#include <vector>

#include "vesk3d/geom/math.h"

namespace vesk3d {

struct LineSegment {
  Vec3 from{0, 0, 0};
  Vec3 to{0, 0, 0};
  Vec4 color{1, 1, 1, 1};
  bool on_top = false;  // drawn without depth test
  bool operator==(const LineSegment&) const = default;
};

struct PointLight {
  Vec3 position{0, 0, 0};
  Vec3 color{1, 1, 1};
  float intensity = 1;
  float range = 10;  // world units
  bool operator==(const PointLight&) const = default;
};

struct SpotLight {
  Vec3 position{0, 0, 0};
  Vec3 direction{0, -1, 0};
  Vec3 color{1, 1, 1};
  float intensity = 1;
  float range = 10;
  float inner_angle_deg = 20;
  float outer_angle_deg = 35;
  bool operator==(const SpotLight&) const = default;
};

enum class ToneMapping : uint8_t { None = 0, Aces = 1, Reinhard = 2 };

struct PostSettings {
  float exposure = 1;
  float bloom_threshold = 1;
  float bloom_intensity = 0;
  ToneMapping tone_mapping = ToneMapping::None;
  bool hdr = false;
  bool fxaa = false;
  bool operator==(const PostSettings&) const = default;
};

enum class FogMode : uint8_t { Off = 0, Linear = 1, Exponential = 2, ExponentialSquared = 3 };

struct FogSettings {
  Vec3 color{0.65f, 0.72f, 0.8f};
  float near = 10;
  float far = 80;
  float density = 0.04f;
  FogMode mode = FogMode::Off;
  bool operator==(const FogSettings&) const = default;
};

// Ground lines at y = 0 covering the box's x and z extent with a round step (0.5, 1, 2, 5, 10,
// … in the 1-2-5 sequence) chosen for at most 24 cells across the larger span, so a grid has at
// most 2 × 25 lines whatever its size; colour (1, 1, 1, 0.21). An empty or non-finite box gives
// no lines, and each direction stops after kMaxGridLines lines.
constexpr size_t kMaxGridLines = 4096;
std::vector<LineSegment> grid_lines_for_bounds(const Aabb& box);

}  // namespace vesk3d
