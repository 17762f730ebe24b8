// The compiled scene of a Scene3D control and its cache: the definition from the control's nodes
// (or the default cube), the camera properties that belong to the view, the reduced key of
// Part and Device3D nodes, the two comparisons, and the joint motion kept across a recompile.
#include <cmath>
#include <cstdio>

#include "vesk-pal/text.h"
#include "vesk-ui/props.h"
#include "vesk-ui/scene3d.h"
#include "vesk3d/scene/compile.h"

namespace vesk_ui {

using vesk3d::SceneDefNode;

namespace {

using PlainJson = nlohmann::json;

// Copies a value into plain nlohmann::json, whose objects sort their keys, so the order in which
// an object was written no longer matters. Signed, unsigned and float numbers keep their kind; a
// type not listed becomes null.
PlainJson to_plain(const Json& v) {
  switch (v.type()) {
    case Json::value_t::object: {
      PlainJson o = PlainJson::object();
      for (auto it = v.begin(); it != v.end(); ++it) o[it.key()] = to_plain(it.value());
      return o;
    }
    case Json::value_t::array: {
      PlainJson a = PlainJson::array();
      for (const Json& e : v) a.push_back(to_plain(e));
      return a;
    }
    case Json::value_t::string: return v.get_ref<const std::string&>();
    case Json::value_t::boolean: return v.get<bool>();
    case Json::value_t::number_integer: return v.get<int64_t>();
    case Json::value_t::number_unsigned: return v.get<uint64_t>();
    case Json::value_t::number_float: return v.get<double>();
    default: return nullptr;
  }
}

// Deep equality of a stored value with a live one: same type, numbers by their value.
bool same_json(const PlainJson& a, const Json& b) {
  if (a.is_number() && b.is_number()) {
    // With a float on either side both are compared as doubles, so 1 equals 1.0.
    if (a.is_number_float() || b.is_number_float()) return a.get<double>() == b.get<double>();
    if (a.is_number_unsigned() && b.is_number_unsigned()) return a.get<uint64_t>() == b.get<uint64_t>();
    if (a.is_number_unsigned() || b.is_number_unsigned()) {
      // One side may be negative: compare through the signed range when both fit.
      const bool a_neg = a.is_number_integer() && !a.is_number_unsigned() && a.get<int64_t>() < 0;
      const bool b_neg = b.is_number_integer() && !b.is_number_unsigned() && b.get<int64_t>() < 0;
      if (a_neg || b_neg) return false;
      return a.get<uint64_t>() == b.get<uint64_t>();
    }
    return a.get<int64_t>() == b.get<int64_t>();
  }
  if (a.is_string() && b.is_string()) return a.get_ref<const std::string&>() == b.get_ref<const std::string&>();
  if (a.is_boolean() && b.is_boolean()) return a.get<bool>() == b.get<bool>();
  if (a.is_null() && b.is_null()) return true;
  if (a.is_array() && b.is_array()) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (!same_json(a[i], b[i])) return false;
    return true;
  }
  if (a.is_object() && b.is_object()) {
    // Equal sizes and each key of `b` found in `a` together prove that the key sets are the same,
    // so one pass is enough.
    if (a.size() != b.size()) return false;
    for (auto it = b.begin(); it != b.end(); ++it) {
      auto f = a.find(it.key());
      if (f == a.end() || !same_json(*f, it.value())) return false;
    }
    return true;
  }
  return false;
}

bool is_device_type(std::string_view type) { return type == "Part" || type == "Device3D"; }

// The placement and relation properties, and a device's states and look effect: the only ones
// of a Part or Device3D node that shape the compiled scene.
bool structural_name(std::string_view name) {
  static constexpr std::string_view kNames[] = {"position", "rotation", "scale",  "yaw",     "visible",
                                                "pickable", "tag",      "public", "dimensions", "on",
                                                "beside",   "align",    "snap",   "follow",  "on_plan",
                                                "source",   "object",   "states", "effect"};
  for (std::string_view n : kNames)
    if (n == name) return true;
  return false;
}

// A property may be written under another accepted name, so the canonical one is tried as well.
// Every type except "Part" is looked up as Device3D; callers check is_device_type first.
bool structural_property(std::string_view type, std::string_view name) {
  if (structural_name(name)) return true;
  const vesk3d::NodeKind kind = type == "Part" ? vesk3d::NodeKind::Part : vesk3d::NodeKind::Device3D;
  return structural_name(vesk3d::canonical_prop_name(kind, name));
}

// yaw, pitch, projection and scenario always; a target text of three numbers; a numeric
// distance when the control has scene content.
template <class J>
bool camera_property(std::string_view name, const J& value, bool content) {
  // These names belong to the view whatever their value, so orbiting the camera does not recompile
  // the scene.
  if (name == "yaw" || name == "pitch" || name == "projection" || name == "scenario") return true;
  if (name == "target") {
    if (!value.is_string()) return false;
    // Only a target that parses as a point is a camera property; other text stays part of the
    // definition. J is either of the two JSON types, so the text is wrapped in a Json for the
    // shared parser.
    return scene_target_text_point(Json(value.template get<std::string>())).has_value();
  }
  // Without content the definition is the default cube, whose own distance of 2.6 has to survive
  // the stripping in scene3d_definition.
  if (name == "distance") return content && value.is_number();
  return false;
}

// 0xFF141A24 becomes "$FF141A24": nine characters and the terminator, within the 16-byte buffer.
std::string argb_text(ArgbColor c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "$%08X", static_cast<unsigned>(c));
  return buf;
}

// Copies the whole subtree, camera and device properties included; the callers strip what they
// don't want. The source line is copied too and takes part in the comparisons, so a node that
// moves to another line counts as changed.
SceneDefNode definition_from_control(const ControlNode& node) {
  SceneDefNode d;
  d.type = node.type_name;
  d.name = node.name;
  d.line = node.line;
  for (const auto& [k, v] : node.props) d.properties.emplace(k, to_plain(v));
  d.children.reserve(node.children.size());
  for (const ControlNode& c : node.children) d.children.push_back(definition_from_control(c));
  return d;
}

// Removes from Part and Device3D nodes, at any depth, the properties that don't shape the scene,
// so a changed live value leaves the key the same. erase returns the next iterator, which keeps
// the loop valid.
void reduce_devices(SceneDefNode& d) {
  if (is_device_type(d.type))
    for (auto it = d.properties.begin(); it != d.properties.end();)
      it = structural_property(d.type, it->first) ? std::next(it) : d.properties.erase(it);
  for (SceneDefNode& c : d.children) reduce_devices(c);
}

// Compares a stored key with the live control without building a definition first. It has to skip
// the very properties that scene3d_definition and scene3d_definition_key remove; a rule changed in
// only one place would make unchanged scenes look different, or changed ones look equal.
bool matches_below(const SceneDefNode& s, const ControlNode& c, bool root, bool content) {
  if (s.type != c.type_name || s.name != c.name || s.line != c.line || s.children.size() != c.children.size())
    return false;
  const bool device = is_device_type(c.type_name);
  size_t counted = 0;
  for (const auto& [k, v] : c.props) {
    if (root && camera_property(k, v, content)) continue;
    if (device && !structural_property(c.type_name, k)) continue;
    auto it = s.properties.find(k);
    if (it == s.properties.end() || !same_json(it->second, v)) return false;
    ++counted;
  }
  // Catches a property that was deleted from the control: with position and tag stored and only
  // position left, the loop finds no mismatch but counts 1 against 2.
  if (counted != s.properties.size()) return false;
  for (size_t i = 0; i < c.children.size(); ++i)
    if (!matches_below(s.children[i], c.children[i], false, content)) return false;
  return true;
}

// Joints that keep their name and kind keep their value across a recompile.
vesk3d::JointMotion carry_motion(const vesk3d::JointMotion& old, const vesk3d::CompiledScene& before,
                                 const vesk3d::CompiledScene& after, const vesk3d::ExprVars& vars) {
  // Starting from fresh motion gives new joints their initial values; the matching ones are
  // overwritten below. The clock is kept so that time does not jump back.
  vesk3d::JointMotion motion = vesk3d::joint_motion_new(after.joints, vars);
  motion.time = old.time;
  for (size_t i = 0; i < after.joints.size() && i < motion.values.size(); ++i) {
    const vesk3d::SceneJoint& j = after.joints[i];
    for (size_t k = 0; k < before.joints.size(); ++k) {
      if (before.joints[k].name != j.name || before.joints[k].kind != j.kind) continue;
      // The old values may be fewer than the old joints; a joint without one keeps its fresh
      // value. The first joint with the same name and kind wins.
      if (k < old.values.size()) motion.values[i] = old.values[k];
      break;
    }
  }
  // Worked out last, because the carried values may differ from the ones the fresh motion was
  // judged by.
  motion.moving = vesk3d::joints_moving(motion.values, after.joints, vars);
  return motion;
}

}  // namespace

// Accepts text such as "[0, 1.5, 2]". Text that is not JSON, a list of another length or an
// element that is not a number gives nothing.
std::optional<vesk3d::Vec3> scene_target_text_point(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  // The `false` turns parse exceptions off; bad text comes back as a discarded value, tested on
  // the next line.
  const Json list = Json::parse(value.get_ref<const std::string&>(), nullptr, false);
  if (list.is_discarded() || !list.is_array() || list.size() != 3) return std::nullopt;
  vesk3d::Vec3 p{};
  for (size_t i = 0; i < 3; ++i) {
    if (!list[i].is_number()) return std::nullopt;
    const double d = list[i].get<double>();
    const auto f = static_cast<float>(d);
    // Both widths are tested because a number such as 1e39 is finite as a double but too large for
    // a float.
    if (!std::isfinite(d) || !std::isfinite(f)) return std::nullopt;
    p[i] = f;
  }
  return p;
}

// Child nodes count as content whatever the blueprint properties say. Otherwise a blueprint counts
// if it is more than white space and blueprint_visible is not set to false on the control itself.
bool scene3d_has_content(const ControlNode& control) {
  if (!control.children.empty()) return true;
  if (const Json* v = prop_own(control, "blueprint_visible"); v && v->is_boolean() && !v->get<bool>()) return false;
  const Json* b = prop_own(control, "blueprint");
  return b && b->is_string() && !vesk_pal::trim(b->get_ref<const std::string&>()).empty();
}

// Of the control's properties only the two colours enter the cube scene. Changing either changes
// the definition and so causes a recompile.
SceneDefNode scene3d_default_definition(const ControlNode& control, const Catalog& catalog) {
  SceneDefNode root = vesk3d::def_node_new("Scene3D", control.name);
  root.line = control.line;
  root.properties["background"] = argb_text(prop_color(control, catalog, "background").value_or(0xFF141A24));
  root.properties["distance"] = 2.6;
  root.properties["fov"] = 51.6;
  SceneDefNode cube = vesk3d::def_node_new("Box", "cube");
  cube.properties["width"] = 1;
  cube.properties["height"] = 1;
  cube.properties["depth"] = 1;
  cube.properties["color"] = argb_text(prop_color(control, catalog, "color").value_or(0xFFF29E40));
  root.children.push_back(std::move(cube));
  return root;
}

// Camera properties are removed from the root alone; a child's property with the same name stays.
SceneDefNode scene3d_definition(const ControlNode& control, const Catalog& catalog) {
  const bool content = scene3d_has_content(control);
  SceneDefNode d = content ? definition_from_control(control) : scene3d_default_definition(control, catalog);
  for (auto it = d.properties.begin(); it != d.properties.end();)
    it = camera_property(it->first, it->second, content) ? d.properties.erase(it) : std::next(it);
  return d;
}

// Works on its own copy, since build_scene3d compiles the full definition and uses the reduced one
// only for comparing.
SceneDefNode scene3d_definition_key(SceneDefNode definition) {
  reduce_devices(definition);
  return definition;
}

// Useful only for controls with content: the default definition has a cube as child that the
// control lacks, so the child counts would never agree.
bool scene3d_source_matches(const SceneDefNode& source, const ControlNode& control) {
  return matches_below(source, control, true, scene3d_has_content(control));
}

// Walks both property maps in step, which relies on equal contents being iterated in the same
// order. The size check before it keeps `j` from running past its end.
bool scene_definitions_equal(const SceneDefNode& a, const SceneDefNode& b) {
  if (a.type != b.type || a.name != b.name || a.line != b.line || a.properties.size() != b.properties.size() ||
      a.children.size() != b.children.size())
    return false;
  for (auto i = a.properties.begin(), j = b.properties.begin(); i != a.properties.end(); ++i, ++j)
    if (i->first != j->first || i->second != j->second) return false;
  for (size_t k = 0; k < a.children.size(); ++k)
    if (!scene_definitions_equal(a.children[k], b.children[k])) return false;
  return true;
}

// Returns the cached scene when it still fits and compiles otherwise. Three tests run from cheap
// to costly: the property generation, the comparison with the live nodes, and the comparison of a
// newly built key. Though the form is const, its scene states are updated here.
SharedCompiledScene build_scene3d(const FormState& form, const Catalog& catalog, const ControlNode& control) {
  Scene3DStates& states = form.scene3d;
  const bool content = scene3d_has_content(control);
  auto cached = states.cache.find(control.name);
  if (content && cached != states.cache.end()) {
    // In design mode an equal generation is not taken as proof that nothing changed; the nodes are
    // compared instead.
    if (!form.design_mode && cached->second.generation == form.props_generation) return cached->second.scene;
    if (scene3d_source_matches(cached->second.source, control)) return cached->second.scene;
  }
  SceneDefNode definition = scene3d_definition(control, catalog);
  SceneDefNode key = scene3d_definition_key(definition);
  // The default cube gets its cache hits here, because the two quicker tests are for controls with
  // content.
  if (cached != states.cache.end() && scene_definitions_equal(cached->second.source, key))
    return cached->second.scene;

  const auto files = form_scene_file_source(form);
  // Compiles the full definition, so devices start with all their properties, including those the
  // key leaves out.
  auto scene = std::make_shared<const vesk3d::CompiledScene>(vesk3d::compile_scene(definition, *files));
  ++states.compiles;
  const vesk3d::ExprVars vars = build_scene_vars(form, scene->devices, 0);
  Scene3DRuntime& runtime = states.controls[control.name];
  // The previous scene is still needed to match joints by name, so this has to run before
  // insert_or_assign replaces the entry that `cached` points to. Without earlier motion or an
  // earlier scene the joints start fresh.
  if (runtime.motion && cached != states.cache.end() && cached->second.scene)
    runtime.motion = carry_motion(*runtime.motion, *cached->second.scene, *scene, vars);
  else
    runtime.motion = vesk3d::joint_motion_new(scene->joints, vars);
  // The reduced key is stored as the source, the form that scene3d_source_matches and the next key
  // comparison expect.
  states.cache.insert_or_assign(control.name, Scene3DCacheEntry{std::move(key), form.props_generation, scene});
  return scene;
}

// ---- the file source ------------------------------------------------------------------------------

namespace {

// Decodes data embedded in the path itself and passes real paths on to the project's source, which
// it owns. The wrapped source must not be null.
class FormSceneFiles final : public vesk3d::SceneFileSource {
 public:
  explicit FormSceneFiles(std::unique_ptr<vesk3d::SceneFileSource> project) : project_(std::move(project)) {}

  vesk_pal::Result<std::string> read_part_text(std::string_view path) const override {
    if (!inline_data(path)) return project_->read_part_text(path);
    auto bytes = base64_decode_lenient(path);
    if (!bytes) return vesk_pal::fail(vesk_pal::cat("找不到零件文件 ", path));
    std::string text(bytes->begin(), bytes->end());
    // Embedded bytes can be anything, and the caller expects text, so invalid UTF-8 is reported as
    // an error. read_asset_bytes has no such check because it returns raw bytes.
    if (!vesk_pal::is_valid_utf8(text)) return vesk_pal::fail(vesk_pal::cat("零件文件 ", path, " 不是 UTF-8 文本"));
    return text;
  }

  vesk_pal::Result<vesk3d::Bytes> read_asset_bytes(std::string_view path) const override {
    if (!inline_data(path)) return project_->read_asset_bytes(path);
    auto bytes = base64_decode_lenient(path);
    if (!bytes) return vesk_pal::fail(vesk_pal::cat("找不到 ", path));
    return vesk3d::Bytes(bytes->begin(), bytes->end());
  }

  vesk_pal::Result<vesk3d::Bytes> read_picture_bytes(std::string_view path) const override {
    if (!inline_data(path)) return project_->read_picture_bytes(path);
    // The qualified call runs the base class's version on this object instead of asking the
    // project source, which is meant for paths.
    return SceneFileSource::read_picture_bytes(path);
  }

 private:
  std::unique_ptr<vesk3d::SceneFileSource> project_;
};

// A form opened without a project folder reads no files.
class NoSceneFiles final : public vesk3d::SceneFileSource {
 public:
  vesk_pal::Result<std::string> read_part_text(std::string_view path) const override {
    return vesk_pal::fail(vesk_pal::cat("找不到零件文件 ", path));
  }
  vesk_pal::Result<vesk3d::Bytes> read_asset_bytes(std::string_view path) const override {
    return vesk_pal::fail(vesk_pal::cat("找不到 ", path));
  }
};

}  // namespace

// Never returns null. Even without a project folder the wrapper is there, so embedded parts and
// assets still load while real paths fail with a message.
std::unique_ptr<vesk3d::SceneFileSource> form_scene_file_source(const FormState& form) {
  std::unique_ptr<vesk3d::SceneFileSource> project;
  if (form.base_dir)
    project = vesk3d::project_file_source(*form.base_dir);
  else
    project = std::make_unique<NoSceneFiles>();
  return std::make_unique<FormSceneFiles>(std::move(project));
}

}  // namespace vesk_ui
