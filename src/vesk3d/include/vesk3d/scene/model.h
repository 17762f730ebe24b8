// The compiled scene: a flat list of nodes (root first, every node before its children), the
// device instances, scenarios, lookup indexes, the scene-wide view settings and every diagnostic
// found while compiling. A compiled scene never changes; readers share it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "vesk3d/expr/expr.h"
#include "vesk3d/geom/math.h"
#include "vesk3d/geom/mesh_key.h"
#include "vesk3d/scene/live.h"
#include "vesk3d/scene/node_records.h"
#include "vesk3d/world/material.h"
#include "vesk3d/world/scene_settings.h"

namespace vesk3d {

// --- node kinds ------------------------------------------------------------------------------

// The stored byte of each kind. Root is only the root node and cannot be written.
enum class NodeKind : uint8_t {
  Root = 0, Group = 1, Part = 2, Device3D = 3, Param = 4, State = 5, Port = 6, Joint = 7,
  Box = 8, Cylinder = 9, Cone = 10, Sphere = 11, Plane = 12, Floor = 13, Torus = 14, Lathe = 15,
  Tube = 16, Extrude = 17, Wall = 18, Opening = 19, Pipe3D = 20, Path = 21, Reference = 22,
  Scenario = 23, Step = 24, Mark = 25, Model = 26, Label3D = 27, Assert = 28, AmbientLight = 29,
  DirectionalLight = 30, PointLight = 31, SpotLight = 32,
};

// "Box", "Label3D", … and "Root" for kind 0: the name used in messages and dumps.
const char* node_kind_name(NodeKind kind);
// The thirteen kinds that read the material properties (Box … Wall, Pipe3D, Model).
bool is_material_kind(NodeKind kind);

// --- diagnostics -----------------------------------------------------------------------------

enum class ProblemCode : uint8_t {
  Type001, Type002, Name001, Prop001, Prop002, Value001, Expr001, Expr002, Map001, Scale002,
  Poly001, Wall001, Part001, Part002, Model001, Model002, Model003, Rel001, Rel002, Rel003,
  Rel004, Rel005, Port001, Port002, Ref001, Place001, Place002, Place003, Scale001, Unit001,
  Pipe001, Pipe002, Pipe003, Mark001, Mark002, Assert001, Assert002,
};

// "V3D_TYPE_001", …
const char* problem_code_text(ProblemCode code);

enum class Severity : uint8_t { Error = 0, Warning = 1 };

struct SceneProblem {
  std::string node;  // the definition node's name (compile) or the node's path (checks)
  std::string message;
  std::optional<std::string> hint;
  ProblemCode code = ProblemCode::Value001;
  uint64_t line = 0;
  Severity severity = Severity::Error;
};

// --- joints, pipes and paths ------------------------------------------------------------------

enum class JointKind : uint8_t { Spin = 0, Rotate = 1, Slide = 2, Follow = 3, Flow = 4 };

// The course of a follower, in the space of the follower's parent; shared by its joint.
struct TravelPath {
  std::vector<Vec3> points;
  std::vector<float> lengths;  // cumulative: the first 0, the last the total
  bool loop = false;
  bool orient = true;  // turn the node's +x along the path
};

// One moving part: a Part's Joint, a pipe's flow or a path follower.
struct SceneJoint {
  std::string name;
  std::string scope;
  std::optional<LiveNumber> speed;  // spin °/s, follow m/s, flow pattern units/s
  std::optional<LiveNumber> value;  // rotate/slide target, follow start distance
  std::optional<float> min, max;    // target bounds; for flow, max is the pattern period
  std::optional<float> rate;        // highest speed of approach of rotate and slide
  size_t target = 0;
  std::shared_ptr<const TravelPath> path;
  Vec3 axis{0, 1, 0};
  JointKind kind = JointKind::Spin;
  uint64_t line = 0;
};

// A Pipe3D's ends and settings as read, and its course once routed.
struct PipeSpec {
  std::string start, end;
  std::vector<Vec3> via;     // world points of the compiled y-up frame
  std::optional<std::string> medium;
  std::vector<Vec3> route;   // filled by routing, in the frame of the pipe's parent
  std::optional<LiveNumber> flow;
  std::optional<float> radius;       // written
  std::optional<float> bend_radius;  // written
  float resolved_radius = 0;
  bool supports = true;
};

// A Path node's polyline in its own space.
struct PathSpec {
  std::vector<Vec3> points;
  bool closed = false;
  float smooth = 0;
};

// --- nodes -----------------------------------------------------------------------------------

enum class SceneShading : uint8_t { Flat = 0, Lit = 1, Pbr = 2 };

struct SceneNode {
  // identity and tree
  NodeKind kind = NodeKind::Root;
  std::string name;
  std::string path;  // unique in the scene
  std::optional<size_t> parent;
  std::vector<size_t> children;
  uint64_t line = 0;
  std::optional<size_t> owner_device;  // the Part instance whose body made the node
  std::string scope;                   // prefix of unqualified names in expressions
  bool in_scene_space = true;          // written in the scene itself, in the scene's up axis

  // placement: metres, degrees, factors, in the scene's axes as written
  LiveVec3 position{0.0f, 0.0f, 0.0f};
  LiveVec3 rotation{0.0f, 0.0f, 0.0f};
  LiveVec3 scale{1.0f, 1.0f, 1.0f};
  LiveBool visible{true};
  bool pickable = true;
  bool is_public = false;
  std::optional<std::string> tag;

  // material
  LiveColor color{Vec4{0.612f, 0.639f, 0.686f, 1.0f}};
  LiveNumber opacity{1.0f};
  bool transparent = false;
  float metalness = 0, roughness = 0.7f, emissive = 0, clearcoat = 0;
  std::optional<SceneShading> shading;  // none: the scene's
  Vec2 uv_scale{1, 1};
  bool cast_shadow = true, receive_shadow = true;
  SharedTexture map, normal_map, metal_rough_map, occlusion_map;

  // light
  Vec3 light_color{1, 1, 1};
  float intensity = 1.0f, range = 25.0f;
  Vec3 direction{0, -1, 0};
  float inner_angle = 20.0f, outer_angle = 35.0f;

  // the generated mesh, none for nodes without geometry
  std::optional<MeshKey> shape;

  // kind-specific records, each present only on its kind
  std::optional<SceneLabel> label;          // a Label3D whose text was read
  std::optional<OpeningSpec> opening;       // an Opening whose `at` was read
  std::optional<WallOpenings> wall;         // a Wall whose shape was compiled
  std::optional<ReferencePicture> picture;  // a Reference whose picture and scale were read
  std::optional<MarkSpec> mark;             // a Mark under such a Reference
  std::optional<PipeSpec> pipe;             // a Pipe3D whose ends were read
  std::optional<PathSpec> travel;           // a Path whose points were read
  // The whole local transform of a node made from a model file's node (after its placement).
  std::optional<Mat4> correction;
};

// --- devices ---------------------------------------------------------------------------------

enum class ParamType : uint8_t { Float, Integer, Boolean, String, Color };

// The type's name as a declaration writes it: "Float", "Integer", "Boolean", "String", "Color".
const char* param_type_name(ParamType type);

// One Param or State declaration of a Part.
struct ParamDecl {
  std::string name;
  ParamType type = ParamType::Float;
  ExprValue default_value;
  std::string unit;
  std::optional<double> min, max;
  std::string zh;  // Chinese label
  uint64_t line = 0;
};

struct PortDecl {
  std::string name;
  std::string medium;
  uint64_t line = 0;
  Vec3 position{0, 0, 0};
  Vec3 direction{1, 0, 0};
  float diameter = 0;
};

// Disabled is never written: only the built-in "disabled" state gives it.
enum class LookEffect : uint8_t { Tint = 0, Glow = 1, Badge = 2, None = 3, Disabled = 4 };

// How a Device3D shows one of its states; unset fields mean the device's own.
struct StateLook {
  std::string name;
  std::optional<Vec4> color;
  std::optional<bool> blink;
  std::optional<LookEffect> effect;
};

// The value a parameter or state takes when its declaration gives none that fits its type:
// 0 for numbers, false, the empty text, opaque white.
ExprValue scene_param_default(ParamType type);

// One Part or Device3D instance.
struct SceneDevice {
  std::string path;
  std::string scope;  // the path with "/" as "." and a final ".": the prefix of its variables
  std::vector<ParamDecl> params, states;
  std::vector<PortDecl> ports;
  std::optional<std::string> source, tag, object;
  std::map<std::string, ExprValue> values;  // parameter or state name → the instance's value
  std::optional<std::vector<StateLook>> looks;  // a Device3D's, possibly empty; none for a Part
  LookEffect effect = LookEffect::Tint;
  size_t node = 0;
  uint64_t line = 0;
  bool is_public = false;
};

// --- assertions and scenarios ----------------------------------------------------------------

struct CompiledAssert {
  std::string name;
  std::string check;
  std::string message;
  SharedExpr expr;
  uint64_t line = 0;
};

struct ScenarioStep {
  std::string name;    // the Step block's name
  std::string device;  // written in `set` as device.name
  std::string param;
  ExprValue value;
  uint64_t line = 0;
  float at = 0;  // seconds, ≥ 0
};

struct CompiledScenario {
  std::string name;
  std::vector<ScenarioStep> steps;  // by `at`, equal times in written order
  uint64_t line = 0;
};

// --- scene-wide settings ---------------------------------------------------------------------

enum class ShadowMode : uint8_t { Off = 0, Contact = 1, Map = 2 };
enum class SceneQuality : uint8_t { Low = 0, Medium = 1, High = 2 };
enum class SceneEnvironment : uint8_t { None = 0, Sky = 1 };
enum class Projection : uint8_t { Perspective = 0, Orthographic = 1 };

struct SceneSettings {
  UpAxis up = UpAxis::Y;
  Vec4 background{0.078f, 0.102f, 0.141f, 1.0f};
  SceneShading shading = SceneShading::Lit;
  ShadowMode shadow = ShadowMode::Contact;
  std::optional<SceneQuality> quality;  // none: auto
  SceneEnvironment environment = SceneEnvironment::None;
  Projection projection = Projection::Perspective;
  float fov = 45;
  float camera_yaw = 35, camera_pitch = 25;
  std::optional<float> camera_distance;
  std::optional<Vec3> camera_target;
  bool grid = false, axes = false, outline = false, hdr = false, fxaa = false, skybox = false;
  ToneMapping tone_mapping = ToneMapping::None;
  float exposure = 1, bloom_threshold = 1, bloom_intensity = 0;
  std::optional<Vec3> sky_zenith, sky_horizon, sky_ground;
  FogMode fog_mode = FogMode::Off;
  Vec3 fog_color{0.65f, 0.72f, 0.8f};
  float fog_near = 10, fog_far = 80, fog_density = 0.04f;
  float blueprint_scale = 120;
  bool blueprint_visible = true;
};

// --- the compiled scene ----------------------------------------------------------------------

struct CompiledScene {
  std::vector<SceneNode> nodes;  // index 0: the root
  std::vector<SceneProblem> problems;  // errors and warnings in the order raised
  std::vector<SceneDevice> devices;
  std::vector<CompiledAssert> asserts;
  std::vector<CompiledScenario> scenarios;
  std::vector<SceneJoint> joints;
  std::optional<std::string> blueprint;  // project-relative picture file
  std::unordered_map<std::string, size_t> path_index;
  std::map<size_t, std::vector<size_t>> joint_index;  // node → the joints that move it
  Mat4 up_matrix = kIdentity;
  SceneSettings settings;
};

// The first device whose path is exactly `path`.
const SceneDevice* scene_find_device(const std::vector<SceneDevice>& devices, std::string_view path);

// The Part or Device3D instance written in the scene that holds the node, with the node's path
// below it; none (and the full path) when no such instance holds it.
struct NodeDevice {
  const SceneDevice* device = nullptr;
  std::string relative_path;
};
NodeDevice device_of_node(const CompiledScene& scene, size_t node);

// A distinct opaque colour per index, packed red | green << 8 | blue << 16.
uint32_t palette_color(uint64_t n);

}  // namespace vesk3d
