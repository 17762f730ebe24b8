// The kind-specific records of compiled nodes that describe what a node shows: a Label3D's
// label, a wall's openings and an Opening's own data, a Reference's plan picture and a Mark.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vesk3d/expr/template.h"
#include "vesk3d/scene/live.h"
#include "vesk3d/world/material.h"

namespace vesk3d {

enum class LabelStyle : uint8_t { Plain = 0, Callout = 1 };

// A Label3D's label; its anchor is the node's position.
struct SceneLabel {
  std::string text_source;  // `text` as written (a number as its JSON text)
  TextTemplate text;
  std::optional<std::string> subtitle_source;
  std::optional<TextTemplate> subtitle;
  LiveColor color;
  std::optional<LiveColor> background, border_color, accent;  // none: not drawn
  LabelStyle style = LabelStyle::Plain;
  float size = 14;                     // 6 … 72
  bool avoid_overlap = false;
  std::optional<float> max_distance;   // only above 0
  int32_t priority = 0;
  float leader_height = 0;             // 0 … 240
};

// An Opening whose `at` was read: metres along the wall to its middle, its size, and the height
// of its bottom above the wall's foot.
struct OpeningSpec {
  float at = 0, width = 0.9f, height = 2.1f, sill = 0;
};

// One accepted opening of a wall.
struct WallOpening {
  std::string name;
  size_t segment = 0;  // from 0
  float at = 0, width = 0, height = 0, sill = 0;
};

// The openings a wall accepted, in the order of its children, and its length along the centre
// line.
struct WallOpenings {
  std::vector<WallOpening> openings;
  float length = 0;
};

// A Reference's plan: pixels run from the top-left corner, u right (+x), v down (+z).
struct ReferencePicture {
  std::string source;  // as written
  uint32_t width = 0, height = 0;
  float origin_u = 0, origin_v = 0;
  float scale = 0.01f;  // metres per pixel
  float tolerance = 0.1f;
  SharedTexture texture;  // the file as read, shared with the drawn picture node
};

enum class MarkKind : uint8_t { Pixel = 0, Box = 1 };

// A Mark: the device it stands for and where it is on the plan.
struct MarkSpec {
  std::string of;  // a device path
  float center_u = 0, center_v = 0;
  MarkKind kind = MarkKind::Pixel;
  float min_u = 0, min_v = 0, max_u = 0, max_v = 0;  // a box mark's corners
};

}  // namespace vesk3d
