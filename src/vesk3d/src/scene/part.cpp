// Part and Device3D instances: the Part file (read once per compile, guarded against including
// itself), the declarations of parameters, states and ports, the instance's values checked
// against them, the device record, the body under the instance node, and its joints.
#include <algorithm>
#include <cmath>

#include "compiler.h"
#include "readers.h"
#include "vesk-fm/document.h"
#include "vesk-pal/text.h"

namespace vesk3d::scene {

namespace {

using vesk_pal::cat;

// Part files nest at most this deep, so a file that includes itself through others ends.
constexpr size_t kMaxPartNesting = 8;

// Names that read_instance_values passes over instead of matching with a declaration; they also
// feed its spelling suggestions. The skip comes before the lookup, so a Param declared under one
// of these names keeps its declared default whatever the instance writes.
constexpr std::string_view kSkippedNames[] = {
    "position", "rotation", "scale",  "yaw",  "visible", "pickable", "tag",     "public", "dimensions",
    "on",       "beside",   "align",  "snap", "follow",  "on_plan",  "source",  "object"};

// Blocks that make no scene node of their own. instantiate_part compiles everything else as body,
// and a device made of nothing but these gets default_body.
bool is_declaration(const SceneDefNode& def) {
  return def.type == "Param" || def.type == "State" || def.type == "Port" || def.type == "Joint";
}

// A problem of the instance block, labelled "Part {name}" whatever its kind.
SceneDefNode part_label(const SceneDefNode& def) {
  SceneDefNode label;
  label.type = "Part";
  label.name = def.name;
  label.line = def.line;
  return label;
}

// Failures come back as text and are not reported here: instantiate_part caches the result per
// source, and each instance that uses a broken file reports the error under its own name.
vesk_pal::Result<std::shared_ptr<const PartDef>> load_part(const SceneFileSource& files, const std::string& source) {
  auto text = files.read_part_text(source);
  if (!text) return vesk_pal::fail(text.error());
  auto doc = vesk_fm::fm_parse_document(*text);
  if (!doc) return vesk_pal::fail(cat("零件文件 ", source, " 读不了：", doc.error()));
  std::string_view first = vesk_pal::trim_unicode(doc->root);
  if (!first.starts_with("Part ")) return vesk_pal::fail(cat("零件文件 ", source, " 的第一行要写成 Part 名字:，现在是 ", first));
  auto part = std::make_shared<PartDef>();
  // 5 is the length of "Part ", which the test above has proved present; the trim then drops
  // further blanks before the name.
  part->name = std::string(vesk_pal::trim_unicode(first.substr(5)));
  for (const vesk_fm::FmNode& block : doc->body.children) part->blocks.push_back(fm_node_to_def(block));
  return std::shared_ptr<const PartDef>(std::move(part));
}

// Case and surrounding blanks do not matter, so " Glow " is Glow. The word none is a valid effect
// of its own; nullopt means the word is unknown.
std::optional<LookEffect> parse_look_effect(std::string_view text) {
  std::string word = vesk_pal::ascii_lower(vesk_pal::trim_unicode(text));
  static constexpr std::pair<std::string_view, LookEffect> kEffects[] = {
      {"tint", LookEffect::Tint}, {"glow", LookEffect::Glow}, {"badge", LookEffect::Badge}, {"none", LookEffect::None}};
  for (const auto& [name, effect] : kEffects)
    if (word == name) return effect;
  return std::nullopt;
}

// A value that is not text turns into an empty string, so a wrong kind of value for effect or
// blink ends in the same message as a wrong word.
std::string value_text(const SceneValue& v) { return v.text() ? *v.text() : std::string(); }

// Strips every quote at both ends, not just one pair. A name made only of quotes ends up empty,
// which read_looks treats as no name at all.
std::string unquoted(std::string_view text) {
  while (text.starts_with("\"")) text.remove_prefix(1);
  while (text.ends_with("\"")) text.remove_suffix(1);
  return std::string(text);
}

void read_looks(SceneCompiler& c, const PropertySite& at, SceneDevice& device) {
  // Set before anything can fail, so a device holds a list, perhaps an empty one, even when states
  // is absent or malformed. Plain Parts never come through here.
  device.looks.emplace();
  if (std::optional<std::string> effect = read_text(at, "effect")) {
    if (auto e = parse_look_effect(*effect)) {
      device.effect = *e;
    } else {
      report_value_problem(c.problems, at.def, "effect", "要写成 tint、glow、badge 或 none，得到 " + *effect);
    }
  }
  std::optional<SceneValue> states = find_property(at, "states");
  if (!states) return;
  static constexpr std::string_view kShape = "要写成 [{name: alarm, effect: glow, color: \"#FF0000\", blink: True}, ...]";
  auto report = [&](std::string message) { report_value_problem(c.problems, at.def, "states", message); };
  const SceneList* list = states->list();
  if (!list) return report(std::string(kShape));
  for (const SceneValue& element : *list) {
    const SceneMap* map = element.map();
    if (!map) return report(std::string(kShape));
    StateLook look;
    bool ok = true, named = false;
    // The keys are checked in a pass of their own before any value is read: one unknown key drops
    // the whole element, and only the first such key is reported. Later elements are still read.
    for (const SceneMapEntry& e : *map) {
      if (e.key != "name" && e.key != "effect" && e.key != "color" && e.key != "blink") {
        report(cat("里面没有 ", e.key, "，可以写 name、effect、color、blink"));
        ok = false;
        break;
      }
    }
    if (!ok) continue;
    // The name gets its own pass because the keys may stand in any order, and the messages of the
    // next pass begin with it.
    for (const SceneMapEntry& e : *map)
      if (e.key == "name" && e.value.text()) {
        look.name = unquoted(*e.value.text());
        named = !look.name.empty();
      }
    if (!named) {
      report(cat("每一项要有 name（状态名）；", kShape));
      continue;
    }
    // Stops at the first bad value, so an element gives at most one message from this pass.
    for (const SceneMapEntry& e : *map) {
      std::string text = value_text(e.value);
      if (e.key == "effect") {
        look.effect = parse_look_effect(text);
        if (!look.effect) report(cat(look.name, " 的 effect 要写成 tint、glow、badge 或 none，得到 ", text));
        ok = ok && look.effect.has_value();
      } else if (e.key == "color") {
        look.color = parse_color(text);
        if (!look.color) report(cat(look.name, " 的 color 要写成 \"#RRGGBB\" 或状态色，得到 ", text));
        ok = ok && look.color.has_value();
      } else if (e.key == "blink") {
        std::string word = vesk_pal::ascii_lower(text);
        if (word == "true" || word == "false") {
          look.blink = word == "true";
        } else {
          report(cat(look.name, " 的 blink 要写成 True 或 False，得到 ", text));
          ok = false;
        }
      }
      if (!ok) break;
    }
    // A look is stored whole or not at all: with a good effect but a bad color, neither takes
    // effect.
    if (ok) device.looks->push_back(std::move(look));
  }
}

// Matches case exactly, unlike the effect words: Float and float are found, FLOAT is not.
std::optional<ParamType> param_type_of(std::string_view word) {
  static constexpr std::pair<std::string_view, ParamType> kTypes[] = {
      {"Float", ParamType::Float},     {"float", ParamType::Float},     {"Integer", ParamType::Integer},
      {"integer", ParamType::Integer}, {"Int", ParamType::Integer},     {"int", ParamType::Integer},
      {"Boolean", ParamType::Boolean}, {"boolean", ParamType::Boolean}, {"Bool", ParamType::Boolean},
      {"bool", ParamType::Boolean},    {"String", ParamType::String},   {"string", ParamType::String},
      {"Color", ParamType::Color},     {"color", ParamType::Color}};
  for (const auto& [name, type] : kTypes)
    if (word == name) return type;
  return std::nullopt;
}

// Absence is tested first so that a missing bound stays empty instead of going through the
// fallback 0. "min = 0" and no min at all mean different things to the range check in
// read_instance_values.
std::optional<float> read_optional_number(const PropertySite& at, std::string_view name) {
  if (!at.props.count(name)) return std::nullopt;
  return read_shape_number(at, name, 0);
}

// Serves both Param and State blocks. A bad field is reported and a fallback stays in its place,
// so the declaration still exists and the instance's value for it is not rejected as an unknown
// name.
ParamDecl read_param(SceneCompiler& c, const SceneDefNode& def, const PropIndex& props) {
  PropertySite at{c.problems, def, props};
  ParamDecl d;
  d.name = def.name;
  d.line = def.line;
  if (std::optional<std::string> type = read_text(at, "type")) {
    if (auto t = param_type_of(*type)) {
      d.type = *t;
    } else {
      report_value_problem(c.problems, def, "type", "要写成 Float、Integer、Boolean、String 或 Color，得到 " + *type);
    }
  }
  // Must follow the type, since the default is read as that type. With no readable default, the
  // type's own default is used.
  d.default_value = read_typed_value(at, "default", d.type).value_or(scene_param_default(d.type));
  d.unit = read_text(at, "unit").value_or("");
  if (auto v = read_optional_number(at, "min")) d.min = *v;
  if (auto v = read_optional_number(at, "max")) d.max = *v;
  d.zh = read_text(at, "zh").value_or("");
  return d;
}

// Fields that are missing or wrong keep what PortDecl starts with; a direction that is read has
// unit length, thanks to read_direction.
PortDecl read_port(SceneCompiler& c, const SceneDefNode& def, const PropIndex& props) {
  PropertySite at{c.problems, def, props};
  PortDecl p;
  p.name = def.name;
  p.line = def.line;
  if (std::optional<SceneValue> v = find_property(at, "position")) {
    if (auto pos = read_vec3(*v)) {
      p.position = *pos;
    } else {
      report_value_problem(c.problems, def, "position", "要写成 [x, y, z]");
    }
  }
  if (auto d = read_direction(at, "direction")) p.direction = *d;
  p.medium = read_text(at, "medium").value_or("");
  if (props.count("diameter")) p.diameter = read_nonnegative_number(at, "diameter", 0);
  return p;
}

// Writes one side of the range message: a min of 0 without a max is shown as [0, ∞].
std::string bound_text(const std::optional<double>& bound, std::string_view none) {
  return bound ? format_number(static_cast<float>(*bound)) : std::string(none);
}

// Overwrites the declared defaults that instantiate_part has already put in device.values, so it
// must run after all declarations and built-in states are in. A property left by "continue" keeps
// its default.
void read_instance_values(SceneCompiler& c, const SceneDefNode& def, SceneDevice& device, bool is_device) {
  const SceneDefNode label = part_label(def);
  for (const auto& [written, value] : def.properties) {
    std::string name = canonical_prop_name(NodeKind::Part, written);
    bool skipped = std::find(std::begin(kSkippedNames), std::end(kSkippedNames), name) != std::end(kSkippedNames);
    // On a device, read_looks has already used states and effect. On a plain Part they get no such
    // pass and need a declaration like any other name.
    if (skipped || (is_device && (name == "states" || name == "effect"))) continue;
    const ParamDecl* decl = nullptr;
    // At most one declaration can match, because instantiate_part turns away repeated names and
    // adds a built-in state only when its name is free.
    for (const auto* list : {&device.params, &device.states})
      for (const ParamDecl& d : *list)
        if (!decl && d.name == name) decl = &d;
    if (!decl) {
      std::vector<std::string> names;
      for (const auto* list : {&device.params, &device.states})
        for (const ParamDecl& d : *list) names.push_back(d.name);
      for (std::string_view s : kSkippedNames) names.emplace_back(s);
      report_scene_error(c.problems, ProblemCode::Prop001, def,
                         cat("Part ", def.name, " 没有属性 ", name, "（零件里没有声明这个参数或状态）"),
                         did_you_mean(name, names));
      continue;
    }
    auto scene_value = json_to_scene_value(value);
    if (!scene_value) {
      report_value_problem(c.problems, label, name, scene_value.error());
      continue;
    }
    auto typed = typed_value_of(*scene_value, decl->type);
    if (!typed) report_value_problem(c.problems, label, name, typed.error());
    // A value of the wrong type is reported and replaced by the default of the type, not by the
    // declared default, and then goes through the range check like a written one.
    ExprValue v = typed ? std::move(*typed) : scene_param_default(decl->type);
    if (v.is_number()) {
      double x = v.as_number_unchecked();
      // Both bounds are inclusive and either may be absent. With min 0 and max 100, 100 is stored,
      // while 101 is reported and the declared default stays.
      if ((decl->min && x < *decl->min) || (decl->max && x > *decl->max)) {
        report_value_problem(c.problems, label, name,
                             cat(format_number(x), " 超出范围 [", bound_text(decl->min, "-∞"), ", ",
                                 bound_text(decl->max, "∞"), "]"));
        continue;
      }
    }
    device.values[decl->name] = std::move(v);
  }
}

// Runs after the instance's body is compiled, because the target is looked up among the finished
// node paths. The joint is stored only at the very end, so each early return leaves joints and
// joint_index untouched.
void compile_joint(SceneCompiler& c, const SceneDefNode& def, const std::string& instance, const std::string& scope) {
  PropIndex props = check_node_properties(c, def, NodeKind::Joint);
  PropertySite at{c.problems, def, props};
  const std::string label = "Joint " + def.name;
  std::optional<std::string> target = read_text(at, "target");
  if (!target) {
    // Only a target that was never written is reported here; one that is written but not readable
    // as text just ends the joint.
    if (!props.count("target"))
      report_scene_error(c.problems, ProblemCode::Value001, def, label + " 缺少 target", "target = 要动的零件的名字");
    return;
  }
  // Targets are relative to the instance: "rotor" in "hall/pump" is looked up as
  // "hall/pump/rotor".
  std::string target_path = cat(instance, "/", *target);
  auto it = c.path_index.find(target_path);
  if (it == c.path_index.end()) {
    std::vector<std::string> inside;
    // The closing slash keeps nodes of "hall/pump2" out of the suggestions for "hall/pump".
    // Cutting the prefix leaves the names in the form that target expects.
    std::string prefix = instance + "/";
    for (const SceneNode& n : c.nodes)
      if (n.path.starts_with(prefix)) inside.push_back(n.path.substr(prefix.size()));
    report_scene_error(c.problems, ProblemCode::Ref001, def,
                       cat(label, " 的 target ", *target, " 在 ", instance, " 里不存在"), did_you_mean(*target, inside));
    return;
  }
  SceneJoint joint;
  if (std::optional<std::string> kind = read_text(at, "kind")) {
    static constexpr std::pair<std::string_view, JointKind> kKinds[] = {
        {"spin", JointKind::Spin}, {"rotate", JointKind::Rotate}, {"slide", JointKind::Slide}};
    auto found = std::find_if(std::begin(kKinds), std::end(kKinds), [&](const auto& k) { return k.first == *kind; });
    if (found == std::end(kKinds)) {
      report_value_problem(c.problems, def, "kind", "要写成 spin、rotate 或 slide，得到 " + *kind);
      return;
    }
    joint.kind = found->second;
  } else if (props.count("kind")) {
    // A kind that is written but unreadable ends the joint; only an absent one falls back to the
    // kind SceneJoint starts with.
    return;
  }
  joint.axis = read_direction(at, "axis").value_or(Vec3{0, 1, 0});
  // Property and field names cross here: rate fills joint.speed, and the optional speed further
  // down fills joint.rate. A spin cannot do without rate, the other kinds cannot do without value.
  joint.speed = read_live_number(at, "rate");
  joint.value = read_live_number(at, "value");
  if (joint.kind == JointKind::Spin && !joint.speed) {
    report_scene_error(c.problems, ProblemCode::Value001, def, label + " 是 spin，缺少 rate（度/秒）");
    return;
  }
  if (joint.kind != JointKind::Spin && !joint.value) {
    report_scene_error(c.problems, ProblemCode::Value001, def, label + " 缺少 value");
    return;
  }
  joint.min = read_optional_number(at, "min");
  joint.max = read_optional_number(at, "max");
  joint.rate = read_optional_number(at, "speed");
  joint.name = cat(instance, "/", def.name);
  joint.scope = scope;
  joint.target = it->second;
  joint.line = def.line;
  // The size before the push is the index the joint is about to get, so this line must stay ahead
  // of the push. One node may collect several joints.
  c.joint_index[joint.target].push_back(c.joints.size());
  c.joints.push_back(std::move(joint));
}

// A unit cube raised by half its height, given to a device that would otherwise have no body. It
// carries the device's line, so that problems with it point at the device block.
SceneDefNode default_body(uint64_t line) {
  SceneDefNode body = def_node_new("Box", "body");
  body.line = line;
  body.properties["width"] = 1;
  body.properties["height"] = 1;
  body.properties["depth"] = 1;
  body.properties["position"] = "[0, 0.5, 0]";
  body.properties["color"] = "#9CA3AF";
  return body;
}

}  // namespace

// Gives a unit vector, or nullopt both for a missing property and for a bad one; only the bad one
// is reported. Callers choose the fallback: compile_joint takes +Y, read_port leaves the port's
// direction alone.
std::optional<Vec3> read_direction(const PropertySite& at, std::string_view name) {
  std::optional<SceneValue> v = find_property(at, name);
  if (!v) return std::nullopt;
  if (v->list()) {
    if (std::optional<Vec3> d = read_vec3(*v)) {
      float len2 = dot(*d, *d);
      // Scales to unit length: [0, 0, 2] has len2 4, is multiplied by 0.5 and becomes [0, 0, 1]. A
      // zero vector must not get here, as it would divide by zero.
      if (len2 > 0) return *d * (1.0f / std::sqrt(len2));
      report_value_problem(at.problems, at.def, name, "方向不能是零向量");
      return std::nullopt;
    }
  } else if (const std::string* text = v->text()) {
    static constexpr std::pair<std::string_view, Vec3> kNames[] = {
        {"up", {0, 1, 0}},    {"y", {0, 1, 0}},    {"down", {0, -1, 0}}, {"right", {1, 0, 0}}, {"x", {1, 0, 0}},
        {"left", {-1, 0, 0}}, {"front", {0, 0, 1}}, {"z", {0, 0, 1}},    {"back", {0, 0, -1}}};
    for (const auto& [word, dir] : kNames)
      if (*text == word) return dir;
    report_value_problem(at.problems, at.def, name, "要写成 up、down、right、left、front、back 或 [x, y, z]，得到 " + *text);
    return std::nullopt;
  }
  // Reached by a list that is not a vector of three numbers and by values that are neither list
  // nor text.
  report_value_problem(at.problems, at.def, name, "要写成 up、right、front 这样的名字或 [x, y, z]");
  return std::nullopt;
}

// Works in a fixed order: gather blocks, read declarations, add built-in states, apply the
// instance's values, store the device, compile the body, then the joints. Each step relies on the
// ones before it.
void instantiate_part(SceneCompiler& c, const SceneDefNode& def, const PropIndex& props, size_t node,
                      const NodeContext&) {
  PropertySite at{c.problems, def, props};
  const bool is_device = c.nodes[node].kind == NodeKind::Device3D;
  const std::string path = c.nodes[node].path;
  // The scope is the path with dots and a closing dot: "hall/pump" becomes "hall.pump.".
  std::string scope = path;
  std::replace(scope.begin(), scope.end(), '/', '.');
  scope += ".";

  std::optional<std::string> source = read_text(at, "source");
  std::vector<SceneDefNode> blocks;
  if (source) {
    // part_stack holds the sources being expanded right now, so A including B including A is
    // caught at the second A. Using the same file twice side by side is fine, since each use pops
    // its entry. With eight sources open, a ninth is refused.
    if (std::find(c.part_stack.begin(), c.part_stack.end(), *source) != c.part_stack.end() ||
        c.part_stack.size() >= kMaxPartNesting) {
      report_scene_error(c.problems, ProblemCode::Part002, def,
                         cat("Part ", def.name, " 的 ", *source, " 直接或间接地包含了它自己（或套得太深）"));
      return;
    }
    auto cached = c.part_cache.find(*source);
    // Failures are cached too, so a broken file is not read again for its next instance.
    if (cached == c.part_cache.end()) cached = c.part_cache.emplace(*source, load_part(c.file_source, *source)).first;
    if (cached->second) {
      blocks = (*cached->second)->blocks;
    } else {
      // No return here: the instance goes on with its own children, and a device without any body
      // block still gets the default one.
      report_scene_error(c.problems, ProblemCode::Part001, def, cat("Part ", def.name, "：", cached->second.error()));
    }
  }
  // The file's blocks come first. When the instance declares a name again, the file's declaration
  // therefore stands and the instance's is reported as the duplicate.
  blocks.insert(blocks.end(), def.children.begin(), def.children.end());
  // all_of is true for an empty list, so a device with no blocks at all gets the box as well.
  if (is_device && std::all_of(blocks.begin(), blocks.end(), is_declaration)) blocks.push_back(default_body(def.line));

  SceneDevice device;
  device.path = path;
  device.scope = scope;
  device.source = source;
  device.tag = c.nodes[node].tag;
  device.object = read_text(at, "object");
  device.node = node;
  device.line = def.line;
  device.is_public = c.nodes[node].is_public;
  if (is_device) read_looks(c, at, device);

  // Param, State and Port share one set of names: a Port may not reuse the name of a Param.
  std::vector<std::string> declared;
  for (const SceneDefNode& block : blocks) {
    if (block.type != "Param" && block.type != "State" && block.type != "Port") continue;
    NodeKind kind = block.type == "Param" ? NodeKind::Param : block.type == "State" ? NodeKind::State : NodeKind::Port;
    PropIndex decl_props = check_node_properties(c, block, kind);
    if (std::find(declared.begin(), declared.end(), block.name) != declared.end()) {
      report_scene_error(c.problems, ProblemCode::Name001, block,
                         cat(block.type, " ", block.name, " 的名字在 ", path, " 里重复了"));
      continue;
    }
    declared.push_back(block.name);
    if (kind == NodeKind::Port) {
      device.ports.push_back(read_port(c, block, decl_props));
    } else {
      ParamDecl d = read_param(c, block, decl_props);
      // The default has to be copied out before the next line moves d away.
      device.values[d.name] = d.default_value;
      (kind == NodeKind::Param ? device.params : device.states).push_back(std::move(d));
    }
  }
  if (is_device) {
    // Every device has these states. One that declares a param or state of the same name keeps its
    // own type and default. They are added before the instance's values are read, so that an
    // instance can set them.
    const std::pair<const char*, const char*> kBuiltIn[] = {
        {"state", "stopped"}, {"quality", "good"}, {"previous_state", ""}};
    for (const auto& [name, value] : kBuiltIn) {
      bool taken = false;
      for (const auto* list : {&device.params, &device.states})
        for (const ParamDecl& d : *list) taken |= d.name == name;
      if (taken) continue;
      ParamDecl d;
      d.name = name;
      d.type = ParamType::String;
      d.default_value = ExprValue::text(value);
      d.line = def.line;
      device.values[name] = d.default_value;
      device.states.push_back(std::move(d));
    }
  }
  read_instance_values(c, def, device, is_device);

  // The index is taken before the push and the device stored before its body is compiled, so
  // owner_device already refers to a real entry when the children are compiled. The local device
  // is moved from after this.
  const size_t device_index = c.devices.size();
  c.devices.push_back(std::move(device));

  NodeContext body;
  body.owner_device = device_index;
  body.path_prefix = path;
  body.scope = scope;
  body.in_scene_space = false;
  // Open only while the body and joints compile. There is no return between push and pop, and the
  // two must stay paired, or later uses of the file would look like self-inclusion.
  if (source) c.part_stack.push_back(*source);
  // Two passes, so that a Joint may be written above the node it moves.
  for (const SceneDefNode& block : blocks)
    if (!is_declaration(block)) compile_scene_node(c, block, node, body);
  for (const SceneDefNode& block : blocks)
    if (block.type == "Joint") compile_joint(c, block, path, scope);
  if (source) c.part_stack.pop_back();
}

}  // namespace vesk3d::scene
