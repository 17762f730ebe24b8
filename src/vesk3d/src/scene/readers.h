// The readers of what a node shows: its material, light and label, the dimensions of the shape
// kinds, polygons on the ground plane with their holes, walls with their openings, and plan
// pictures with their marks. The node compiler reaches them through its hooks.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compiler.h"
#include "vesk3d/geom/triangulate.h"

namespace vesk3d::scene {

// --- looks -----------------------------------------------------------------------------------

void read_node_material(SceneCompiler& c, const SceneDefNode& def, const PropIndex& props, SceneNode& node);
void read_node_light(SceneCompiler& c, const SceneDefNode& def, const PropIndex& props, SceneNode& node);
void read_label3d(SceneCompiler& c, const SceneDefNode& def, const PropIndex& props, SceneNode& node);
// A texture map of the file's bytes, named by its path.
SharedTexture texture_of_bytes(std::string name, Bytes bytes);

// --- shape dimensions ------------------------------------------------------------------------

// Fixed numbers above 0, at least 0, and whole numbers of at least 1; an unusable value is
// reported and gives the default.
float read_positive_number(const PropertySite& at, std::string_view name, float fallback);
float read_nonnegative_number(const PropertySite& at, std::string_view name, float fallback);
uint32_t read_count(const PropertySite& at, std::string_view name, uint32_t fallback);

// --- polygons on the ground plane ------------------------------------------------------------

// How a node's plane points are read: in the scene's own axes, or as written (Part bodies).
struct PlaneSite {
  const PropertySite& at;
  bool up_is_z = false;
  bool in_scene_space = true;
};

struct PlanePolygon {
  Ring2 outline;
  std::vector<Ring2> holes;
};

// [[a, b], …] as plane points (x, z); in a z-up scene [x, y] becomes (x, −y). None after one
// reported problem.
std::optional<Ring2> read_plane_points(const PlaneSite& site, const SceneValue& value, std::string_view property);
// `points`, which must be written.
std::optional<Ring2> read_points_property(const PlaneSite& site);
// `points` and `holes`, checked ring by ring and triangulated; none after one reported problem.
std::optional<PlanePolygon> read_plane_polygon(const PlaneSite& site);
// The first fault of a ring named `label` ("轮廓", "第 2 个孔"), or none.
std::optional<std::string> check_polygon_ring(std::span<const Vec2> ring, std::string_view label);

// --- walls -----------------------------------------------------------------------------------

void read_opening(SceneCompiler& c, const SceneDefNode& def, const PropIndex& props, SceneNode& node);

// --- references and marks --------------------------------------------------------------------

void read_reference(SceneCompiler& c, const SceneDefNode& def, const PropIndex& props, SceneNode& node);
// The picture node of a Reference with a picture record, first among its children.
void add_reference_picture(SceneCompiler& c, const SceneDefNode& def, const PropIndex& props, size_t node,
                           const NodeContext& ctx);
void read_mark(SceneCompiler& c, const SceneDefNode& def, const PropIndex& props, SceneNode& node);
// Every Mark must stand for equipment written in the scene (V3D_REF_001, in node order).
void check_reference_marks(SceneCompiler& c);

}  // namespace vesk3d::scene
