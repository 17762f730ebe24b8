// The inside of one compile run: the compiler state every step appends to, the property index
// of a block, the readers of property values, and the node compiler with the hooks through which
// the appearance, shape, relation, device, pipe, model, reference, path and wall readers plug in.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "vesk-pal/result.h"
#include "vesk3d/scene/compile.h"

namespace vesk3d::scene {

// --- values as the readers see them ----------------------------------------------------------

struct SceneValue;
struct SceneMapEntry;
using SceneList = std::vector<SceneValue>;
using SceneMap = std::vector<SceneMapEntry>;  // written order

struct SceneValue {
  std::variant<std::string, SceneList, SceneMap> v;
  const std::string* text() const { return std::get_if<0>(&v); }
  const SceneList* list() const { return std::get_if<1>(&v); }
  const SceneMap* map() const { return std::get_if<2>(&v); }
};
struct SceneMapEntry {
  std::string key;
  SceneValue value;
};

// The value written under `key`, or none.
inline const SceneValue* map_entry(const SceneMap& map, std::string_view key) {
  for (const SceneMapEntry& e : map)
    if (e.key == key) return &e.value;
  return nullptr;
}

// null is "没有值"; numbers and booleans become their text; a string that begins with "[" or "{"
// is read as a `.fm` list or map literal.
vesk_pal::Result<SceneValue> json_to_scene_value(const nlohmann::json& j);

// Canonical property name → the written value of one block.
using PropIndex = std::map<std::string, const nlohmann::json*, std::less<>>;

// Where a property is read: the problem list, the block and its property index.
struct PropertySite {
  std::vector<SceneProblem>& problems;
  const SceneDefNode& def;
  const PropIndex& props;
};

// --- problems --------------------------------------------------------------------------------

void report_scene_problem(std::vector<SceneProblem>& problems, ProblemCode code, Severity severity,
                          const SceneDefNode& def, std::string message,
                          std::optional<std::string> hint = std::nullopt);
void report_scene_error(std::vector<SceneProblem>& problems, ProblemCode code,
                        const SceneDefNode& def, std::string message,
                        std::optional<std::string> hint = std::nullopt);
// "{type} {name} 的属性 {property}：{message}", V3D_EXPR_001 when the message begins "表达式".
void report_value_problem(std::vector<SceneProblem>& problems, const SceneDefNode& def,
                          std::string_view property, std::string_view message);
// "是不是 {}？" with the closest candidate, or none.
std::optional<std::string> did_you_mean(std::string_view written,
                                        std::span<const std::string> candidates);

// --- readers ---------------------------------------------------------------------------------

// The shortest decimal text of a float ("0.8", "120").
std::string format_number(float v);
// The shortest decimal text of a double.
std::string format_number(double v);
// A Text whose trimmed form reads as a finite f32.
std::optional<float> plain_number(const SceneValue& v);
// An expression of a property, or "表达式 `{text}` {parser message}".
vesk_pal::Result<SharedExpr> parse_live_expr(std::string_view text);

vesk_pal::Result<LiveNumber> live_number_of(const SceneValue& v);
vesk_pal::Result<LiveBool> live_bool_of(const SceneValue& v);
vesk_pal::Result<LiveColor> color_of(const SceneValue& v);
// Three plain numbers.
std::optional<Vec3> read_vec3(const SceneValue& v);
// The value of a typed declaration; the message on failure.
vesk_pal::Result<ExprValue> typed_value_of(const SceneValue& v, ParamType type);
// Each reader reports the unusable value (once) and then gives nothing, so the caller keeps
// its default. An absent property is never a problem.
std::optional<SceneValue> find_property(const PropertySite& at, std::string_view name);
std::optional<std::string> read_text(const PropertySite& at, std::string_view name);
std::optional<LiveNumber> read_live_number(const PropertySite& at, std::string_view name);
std::optional<float> read_fixed_number(const PropertySite& at, std::string_view name);
float read_shape_number(const PropertySite& at, std::string_view name, float fallback);
std::optional<LiveBool> read_live_bool(const PropertySite& at, std::string_view name);
bool read_fixed_bool(const PropertySite& at, std::string_view name, bool fallback);
// Not reported: the caller reports the error text or replaces it with its own.
std::optional<vesk_pal::Result<LiveColor>> read_color(const PropertySite& at, std::string_view name);
std::optional<Vec3> read_fixed_rgb(const PropertySite& at, std::string_view name);
// [x, y, z] of live numbers; with `single`, one number or expression for all three.
std::optional<LiveVec3> read_live_vec3(const PropertySite& at, std::string_view name, bool single);
std::optional<ExprValue> read_typed_value(const PropertySite& at, std::string_view name,
                                          ParamType type);

// Three fixed numbers.
LiveVec3 fixed_vec3(const Vec3& v);

// --- node kinds ------------------------------------------------------------------------------

struct KindRow {
  std::string_view name;
  NodeKind kind;
  std::vector<std::string_view> own;  // names accepted besides the common ones
};
const KindRow* find_node_kind(std::string_view name);
std::span<const KindRow> node_kind_table();  // the 32 writable kinds, in table order
// The names a kind accepts, in the order of the property tables.
const std::vector<std::string>& allowed_property_names(NodeKind kind);

// --- the compile run -------------------------------------------------------------------------

// Blocks nest at most this deep (the scene's own nesting and Part bodies together), so that a
// hostile definition cannot exhaust the stack.
constexpr size_t kMaxNodeDepth = 100;

// A placement relation of a node, resolved after the whole tree exists.
struct Relation {
  enum class Kind : uint8_t { On, Beside, Align, Snap, OnPlan } kind = Kind::On;
  std::string target;  // the node, the device of a snap, or the Reference
  float gap = 0;
  int side = 0;  // beside: 0 right, 1 left, 2 front, 3 back
  std::vector<int> axes;  // align
  int anchor = 1;  // align: 0 min, 1 center, 2 max
  std::string port, target_port;  // snap
};

// A node with `follow`, turned into a follow joint once its path exists.
struct Follower {
  std::string path;
  LiveNumber speed{1.0f};
  std::string scope, prefix;
  size_t node = 0;
  uint64_t line = 0;
  float start = 0;
  bool loop = true, orient = true;
};

// A loaded Part file: its blocks, or why it could not be had.
struct PartDef {
  std::string name;
  std::vector<SceneDefNode> blocks;
};

struct SceneCompiler {
  explicit SceneCompiler(const SceneFileSource& files) : file_source(files) {}

  std::vector<SceneNode> nodes;
  std::vector<SceneProblem> problems;
  std::vector<SceneDevice> devices;
  std::vector<CompiledAssert> asserts;
  std::unordered_map<std::string, size_t> path_index;
  std::map<size_t, std::vector<size_t>> joint_index;
  std::vector<std::string> part_stack;        // sources of the Part instances being expanded
  std::vector<SceneDefNode> scenario_defs;    // Scenario blocks under the root, written order
  std::vector<SceneJoint> joints;
  std::map<size_t, std::vector<Relation>> relations;  // node → its relations, in kind order
  std::vector<Follower> followers;
  std::map<std::string, vesk_pal::Result<std::shared_ptr<const PartDef>>, std::less<>> part_cache;
  const SceneFileSource& file_source;
  bool up_is_z = false;
  Mat4 up_matrix = kIdentity;
  SceneSettings settings;
  std::optional<std::string> blueprint;
  std::shared_ptr<const ExprVars> compile_vars;  // after the node walk, for the layout passes
  std::shared_ptr<const ExprVars> initial_vars;  // first built when a placement is evaluated
  size_t depth = 0;  // nesting of compile_scene_node
};

// What a block hands to its children.
struct NodeContext {
  std::optional<size_t> owner_device;
  std::string path_prefix;
  std::string scope;
  bool in_scene_space = true;
};

// The whole pipeline on a given compiler (tests may seed devices).
CompiledScene compile_scene_in(SceneCompiler& c, const SceneDefNode& root);
void compile_scene_node(SceneCompiler& c, const SceneDefNode& def, size_t parent,
                        const NodeContext& ctx);
PropIndex check_node_properties(SceneCompiler& c, const SceneDefNode& def, NodeKind kind);
void compile_scenarios(SceneCompiler& c, std::vector<CompiledScenario>& out);
// Fits the node's scale to a written `dimensions` (step 16 of a block).
void apply_dimensions(SceneCompiler& c, const SceneDefNode& def, const PropIndex& props, size_t node);

// The local transform of a node with its placement evaluated at `vars` (scene up-axis mapping
// included), and the box of its shape and descendants in its own frame.
Mat4 node_local_transform(const SceneCompiler& c, const SceneNode& node, const ExprEnv& vars);
// The same for node `index` of any node list (a compiled scene's included).
Mat4 placement_matrix(const std::vector<SceneNode>& nodes, size_t index, const ExprEnv& vars, bool up_is_z);
Aabb node_subtree_bounds(SceneCompiler& c, size_t node);
const ExprVars& initial_vars(SceneCompiler& c);
// The value of a live number of a node at `vars` in the node's scope; `fallback` on failure.
float live_number_or(const std::vector<SceneNode>& nodes, const ExprEnv& vars, size_t node,
                     const LiveNumber& value, float fallback);

// PNG or JPEG pixel size from the file header.
std::optional<std::pair<uint32_t, uint32_t>> picture_size(std::span<const uint8_t> bytes);

// --- hooks of the node compiler and the pipeline ---------------------------------------------
// Each hook belongs to the readers of one kind of content; a hook that reads nothing yet leaves
// the node at its defaults.

void read_node_appearance(SceneCompiler& c, const SceneDefNode& def, const PropIndex& props,
                          SceneNode& node);
std::optional<MeshKey> compile_shape(SceneCompiler& c, const SceneDefNode& def, NodeKind kind,
                                     const PropIndex& props, bool in_scene_space);
void read_node_relations(SceneCompiler& c, const SceneDefNode& def, const PropIndex& props,
                         SceneNode& node);
void read_kind_properties(SceneCompiler& c, const SceneDefNode& def, const PropIndex& props,
                          SceneNode& node);
// After the node is in the list: follow, the picture of a Reference, the spawns of a Path.
void after_node_added(SceneCompiler& c, const SceneDefNode& def, const PropIndex& props,
                      size_t node, const NodeContext& ctx);
void compile_part_instance(SceneCompiler& c, const SceneDefNode& def, const PropIndex& props,
                           size_t node, const NodeContext& ctx);
void compile_model_node(SceneCompiler& c, const SceneDefNode& def, const PropIndex& props,
                        size_t node, const NodeContext& ctx);
void apply_wall_openings(SceneCompiler& c, const SceneDefNode& def, size_t node);
// Whether a Mark may stand under this parent (a Reference whose picture and scale were read).
bool has_reference_data(const SceneCompiler& c, size_t node);
void compile_assert(SceneCompiler& c, const SceneDefNode& def, const PropIndex& props);
// A problem of a compiled node, found after the node walk.
void report_node_problem(SceneCompiler& c, size_t node, ProblemCode code, Severity severity, std::string message,
                         std::optional<std::string> hint = std::nullopt);
// The Part and Device3D instance compiler and the `Joint`/`Port` direction reader.
void instantiate_part(SceneCompiler& c, const SceneDefNode& def, const PropIndex& props, size_t node,
                      const NodeContext& ctx);
std::optional<Vec3> read_direction(const PropertySite& at, std::string_view name);
// Relations, pipes, models and travel items.
void parse_relations(SceneCompiler& c, const SceneDefNode& def, const PropIndex& props, size_t node);
void resolve_relations(SceneCompiler& c);
void compile_pipe(SceneCompiler& c, const SceneDefNode& def, const PropIndex& props, SceneNode& node);
void route_pipes(SceneCompiler& c);
void import_model_node(SceneCompiler& c, const SceneDefNode& def, const PropIndex& props, size_t node,
                       const NodeContext& ctx);
void compile_path(SceneCompiler& c, const SceneDefNode& def, const PropIndex& props, SceneNode& node);
void read_follow(SceneCompiler& c, const SceneDefNode& def, const PropIndex& props, size_t node,
                 const NodeContext& ctx);
void spawn_items(SceneCompiler& c, const SceneDefNode& def, const PropIndex& props, size_t node,
                 const NodeContext& ctx);
void resolve_followers(SceneCompiler& c);
// Compile-time transforms: the local matrix (with or without its position) at the compile-time
// variables, the product of the local matrices from the top-level ancestor down to the node.
Mat4 node_local_matrix(SceneCompiler& c, size_t node, bool with_position);
Mat4 node_world_matrix(SceneCompiler& c, size_t node);
const ExprVars& compile_vars(SceneCompiler& c);

// Steps 6 to 10 of the pipeline: compile-time variables, relations, pipe routes, followers,
// reference marks.
void run_layout_passes(SceneCompiler& c);

}  // namespace vesk3d::scene
