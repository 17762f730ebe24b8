// The scene at one moment: a compiled scene, the variables, the joint values and an optional
// camera override turned into one RenderFrame. Expression failures never stop a frame; each is
// reported once into the frame's texts and a fixed fallback is used.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vesk3d/expr/expr.h"
#include "vesk3d/expr/template.h"
#include "vesk3d/motion/joints.h"
#include "vesk3d/scene/model.h"
#include "vesk3d/world/frame.h"

namespace vesk3d {

// Absent fields leave the scene's own setting; projection 2 keeps the scene's projection.
struct CameraOverride {
  std::optional<float> yaw, pitch, distance, fov;  // degrees, metres
  std::optional<Vec3> target;
  uint8_t projection = 2;  // 0 perspective, 1 orthographic, 2 the scene's
};

struct DeviceLook {
  Vec4 color{0.612f, 0.639f, 0.686f, 1};
  LookEffect effect = LookEffect::None;
  bool blink = false;
  std::string quality;  // lower case
};

// At most this many distinct runtime problem texts are kept per frame.
inline constexpr size_t kMaxRuntimeProblems = 20;

// Appends "{path}：表达式 `{source}`：{error}" unless the list is full or already holds it.
void report_expr_problem(std::vector<std::string>& problems, std::string_view path, std::string_view source,
                         std::string_view error);

// The template's pieces joined; a failing piece shows "?" and is reported.
std::string render_text_template(const TextTemplate& text, const ExprEnv& env, std::string_view path,
                                 std::vector<std::string>& problems);

// The device's variable `name` as text: its dotted prefix, then the prefix without its last
// component…, then the device's own value; "" when absent or not text.
std::string device_var_text(const ExprEnv& vars, const SceneDevice& device, std::string_view name);

// The state look of devices[index]; none out of range or for a device without a look table.
std::optional<DeviceLook> device_look(const std::vector<SceneDevice>& devices, size_t index, const ExprEnv& vars);

Vec3 aabb_center(const Aabb& box);
// max(0.15 × max(x extent, z extent, 1), 0.5); 3 for an empty box.
float axis_length_for_bounds(const Aabb& box);

// The node's own placement for this frame (position, rotation in degrees, scale, correction,
// the up axis), failures reported.
Mat4 node_local_transform(const CompiledScene& scene, size_t node, const ExprEnv& vars,
                          std::vector<std::string>& problems);

RenderFrame evaluate_scene_frame(const CompiledScene& scene, const ExprEnv& vars, const JointMotion& motion,
                                 float aspect, const CameraOverride& override_camera);
// With the scene's own camera and an aspect of 1.
RenderFrame frame_with_default_camera(const CompiledScene& scene, const ExprEnv& vars, const JointMotion& motion);
// With every joint at its start.
RenderFrame frame_at_rest(const CompiledScene& scene, const ExprEnv& vars);

// Per node: the world box of its own draw items and its descendants' (empty when none).
std::vector<Aabb> scene_node_bounds(const CompiledScene& scene, const RenderFrame& frame);
std::vector<Aabb> node_bounds_at_rest(const CompiledScene& scene, const ExprEnv& vars);

// --- outlines --------------------------------------------------------------------------------

struct OutlineEdge {
  std::vector<Vec3> normals;  // unit normals of the faces sharing the edge
  Vec3 a, b;                  // mesh space
};

// The edge list of a mesh, built once per mesh key and shared. The cache is emptied when it
// holds more than kMaxOutlineCacheEntries before a new entry goes in.
inline constexpr size_t kMaxOutlineCacheEntries = 4096;
std::shared_ptr<const std::vector<OutlineEdge>> outline_edges(uint64_t mesh_key, const Mesh& mesh);
std::vector<OutlineEdge> build_outline_edges(const Mesh& mesh);
size_t outline_cache_size();

}  // namespace vesk3d
