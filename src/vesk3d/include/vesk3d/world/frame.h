// RenderFrame: everything one 3D frame draws, as a plain value with no reference back to whoever
// built it. Meshes, custom shaders, texture bytes, instance lists and line buffers are shared
// through reference-counted handles, so a frame stays valid after its world changes or goes away.
// Producers: world_build_frame, the scene evaluator, the neural-network view. Consumer: the 3D
// renderer; the views read labels, camera and bounds for their overlay.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vesk3d/world/batch.h"
#include "vesk3d/world/material.h"
#include "vesk3d/world/scene_settings.h"

namespace vesk3d {

class World3D;
struct WorldCamera;

struct DrawItem {
  SharedTexture base_map;
  std::array<SharedTexture, 3> maps;  // normal, metal-rough, occlusion
  // Flow arrows on a pipe: distance travelled, arrow length (0 = none), direction ±1 along u.
  std::optional<Vec3> flow_arrows;
  SharedMesh mesh;
  uint64_t object_index = 0;  // the world object's slot, or the producer's node number
  uint64_t mesh_key = 0;
  Mat4 model_matrix = kIdentity;
  Vec4 color{1, 1, 1, 1};
  SharedShader custom_shader;
  uint64_t shader_value = 0;
  Vec2 uv_scale{1, 1};
  float metalness = 0;
  float roughness = 0.5f;
  float emissive = 0;
  float clearcoat = 0;
  bool unlit = false;  // basic shading
  bool pbr = true;  // standard shading
  bool transparent = false;  // drawn in the blended pass
  bool cast_shadow = true;
  bool receive_shadow = true;
  bool pickable = true;
  bool on_top = false;  // not acted on by the renderer; the world always clears it
  bool wireframe = false;
  bool glow_shell = false;  // a copy drawn as a glow around another item (the scene evaluator)
  bool operator==(const DrawItem&) const = default;
};

struct InstancedDraw {
  SharedInstances instances;  // never null in a built frame
  SharedMesh mesh;
  uint64_t mesh_key = 0;
  bool wireframe = false;
  size_t instance_count() const { return instances ? instances->size() : 0; }
  bool operator==(const InstancedDraw&) const = default;
};

struct LineBatchRef {
  SharedLineVertices vertices;  // consecutive pairs are segments
  bool on_top = false;
  bool operator==(const LineBatchRef&) const = default;
};

// A darkened ground patch, drawn only when the frame has no shadow map.
struct ContactShadow {
  float half_width = 0, half_depth = 0;  // along x and z
  Vec3 center{0, 0, 0};
  float margin = 0;
  float opacity = 0;
  bool operator==(const ContactShadow&) const = default;
};

// A text label placed in the scene; the fields past text, name and anchor are the scene
// evaluator's and the views' business.
struct FrameLabel {
  std::string text;
  std::string name;
  std::optional<std::string> subtitle;
  std::optional<float> value;
  Vec4 color{1, 1, 1, 1};
  uint64_t node_index = 0;
  std::optional<Vec4> background;
  std::optional<Vec4> border;
  std::optional<Vec4> accent;
  Vec3 anchor{0, 0, 0};
  float size = 12;  // points
  std::array<float, 2> layout{0, 0};
  std::array<uint8_t, 2> options{0, 0};
  int32_t priority = 0;  // callout cards of higher priority are placed first
  bool operator==(const FrameLabel&) const = default;
};

struct CameraBlock {
  Mat4 view = kIdentity;
  Mat4 proj = kIdentity;
  Vec3 eye{0, 0, 0};
  Vec3 target{0, 0, 0};
  float distance = 0.0001f;  // eye to target, at least 0.0001
  float near_plane = 0, far_plane = 0;  // of the projection; 0 when the producer leaves them
  bool operator==(const CameraBlock&) const = default;
};

struct RenderFrame {
  std::vector<DrawItem> draws;
  std::vector<InstancedDraw> instanced;  // instanced batches, point batches, particle systems
  std::vector<FrameLabel> labels;
  std::vector<std::string> texts;
  std::vector<ContactShadow> contact_shadows;
  std::vector<LineSegment> line_segments;
  std::vector<LineBatchRef> line_batches;
  std::vector<PointLight> point_lights;  // the renderer uses the first 8
  std::vector<SpotLight> spot_lights;  // the renderer uses the first 4
  std::optional<Vec3> sky_zenith, sky_horizon, sky_ground;  // none: the renderer's defaults
  PostSettings post;
  Vec4 background{0, 0, 0, 1};
  Aabb bounds{{-1, -1, -1}, {1, 1, 1}};  // of everything drawn; never empty
  std::array<Vec4, 4> user_uniforms{};
  FogSettings fog;
  CameraBlock camera;
  Vec3 key_light_dir{0, 1, 0};  // unit, towards the key light
  Vec3 key_light_color{1, 1, 1};  // times its intensity
  float ambient = 0;
  float time_sec = 0;
  bool bypass_post = false;
  bool shadows = true;
  bool sky_ambient = true;
  bool skybox = false;
  int8_t quality = -1;  // −1: the renderer chooses
  // Field by field; meshes, textures, shaders and shared lists are the same when they are the
  // same objects (a frame never changes what it shares).
  bool operator==(const RenderFrame&) const = default;
};

// View (look_at_rh from eye to target with up) and projection (perspective of fov_deg, or
// orthographic of ortho_size) of a world camera for an aspect of at least 0.0001.
CameraBlock camera_matrices(const WorldCamera& camera, float aspect);

// The frame of the world for a target of `aspect` = width / height. It brings the transforms up
// to date and refreshes the changed batches' shared lists, so it takes the world mutably.
RenderFrame world_build_frame(World3D& world, float aspect);

// --- shadow casters ------------------------------------------------------------------------------

// The renderer's GPU mesh cache as seen from here: mesh key → its entry, or none.
using GpuMeshLookup = std::function<std::optional<uint32_t>(uint64_t mesh_key)>;

struct ShadowCaster {
  uint32_t entry;
  Mat4 model_matrix;
};

// The items, in frame order, that cast shadows and whose mesh the GPU already holds; each one's
// world box is united into `box` (which the caller starts empty).
std::vector<ShadowCaster> shadow_casters(std::span<const DrawItem> items,
                                         const GpuMeshLookup& lookup, Aabb& box);

}  // namespace vesk3d
