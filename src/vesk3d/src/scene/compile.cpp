// The compile pipeline: root settings, the root node, the node walk, the blueprint plane, the
// passes over the whole tree, and the scenarios. Nothing stops it: every problem becomes a
// diagnostic and the setting or item it concerns keeps its default or is left out.
#include <algorithm>
#include <cmath>

#include "compiler.h"
#include "vesk-pal/text.h"
#include "vesk3d/geom/hash.h"

namespace vesk3d {

namespace scene {

namespace {

using vesk_pal::cat;

// The root block is the control's own: only these names are read from it, exactly as written.
constexpr std::string_view kRootNames[] = {
    "up",          "background",     "shading",         "shadow",         "environment",
    "quality",     "projection",     "fov",             "camera",         "yaw",
    "pitch",       "distance",       "target",          "grid",           "axes",
    "outline",     "scenario",       "hdr",             "tone_mapping",   "exposure",
    "bloom_threshold", "bloom_intensity", "fxaa",       "fog",            "skybox",
    "sky_zenith",  "sky_horizon",    "sky_ground",      "blueprint",      "blueprint_scale",
    "blueprint_visible", "style_preset", "skill_id",    "skill_status",   "color",
    "spin"};
// Adjacent string literals join silently in C++, so a dropped comma above would merge two names
// into one. The fixed count turns that slip into a build error; change the number together with
// the list.
static_assert(std::size(kRootNames) == 36);

// The index stores pointers into `root.properties`, not copies, so `root` must stay alive and
// unchanged while the index is in use. Names outside the list are dropped here without a report.
PropIndex root_index(const SceneDefNode& root) {
  PropIndex index;
  for (const auto& [name, value] : root.properties)
    if (std::find(std::begin(kRootNames), std::end(kRootNames), name) != std::end(kRootNames))
      index.emplace(name, &value);
  return index;
}

// Written as an array type so that the element type and the length are both deduced from the table
// passed in.
template <class T, size_t N>
using WordTable = std::pair<std::string_view, T>[N];

// The table is searched in order. For a table whose T is itself an optional, as with `quality`,
// the result is nested: the outer level tells whether the word was found, the inner one is the
// value.
template <class T, size_t N>
std::optional<T> word_value(std::string_view text, const WordTable<T, N>& words) {
  for (const auto& [word, value] : words)
    if (text == word) return value;
  return std::nullopt;
}

// One word of a fixed list, compared exactly; the message lists the words.
template <class T, size_t N>
void read_word(const PropertySite& at, std::string_view name, const WordTable<T, N>& words,
               std::string_view message, T& out) {
  std::optional<std::string> text = read_text(at, name);
  if (!text) return;
  // This tests only whether the word was found, not the value it maps to. With quality = "auto"
  // the lookup succeeds and assigns an empty optional; an unknown word fails, is reported, and
  // leaves `out` as it was.
  if (auto value = word_value(*text, words)) {
    out = *value;
  } else {
    report_value_problem(at.problems, at.def, name, cat(message, *text));
  }
}

// Accepts a preset name or a map. A preset replaces yaw and pitch and leaves distance and target
// alone. In a map each entry is applied separately, so one bad entry is reported while the others
// still take effect, and a repeated key ends with its last usable value.
void read_camera(const PropertySite& at, SceneSettings& s) {
  std::optional<SceneValue> v = find_property(at, "camera");
  if (!v) return;
  auto report = [&](std::string message) { report_value_problem(at.problems, at.def, "camera", message); };
  if (const std::string* text = v->text()) {
    if (auto preset = camera_preset(*text)) {
      s.camera_yaw = preset->first;
      s.camera_pitch = preset->second;
    } else {
      report("预设要写成 front、back、side、left、top 或 iso，得到 " + *text);
    }
    return;
  }
  const SceneMap* map = v->map();
  if (!map) {
    report("要写成预设名或 {target: [..], distance: .., yaw: .., pitch: ..}");
    return;
  }
  for (const SceneMapEntry& e : *map) {
    // Converted up front for all keys; a list such as the one under `target` simply gives no
    // number, and that branch doesn't look at it.
    std::optional<float> number = plain_number(e.value);
    if (e.key == "yaw" || e.key == "pitch") {
      if (number) {
        (e.key == "yaw" ? s.camera_yaw : s.camera_pitch) = *number;
      } else {
        report(cat("camera 里的 ", e.key, " 要写成数"));
      }
    } else if (e.key == "distance") {
      if (number && *number > 0) {
        s.camera_distance = *number;
      } else {
        report("camera 里的 distance 要写成大于 0 的数");
      }
    } else if (e.key == "target") {
      if (auto t = read_vec3(e.value)) {
        s.camera_target = *t;
      } else {
        report("target 要写成 [x, y, z]");
      }
    } else {
      report(cat("camera 里没有 ", e.key, "，可以写 target、distance、yaw、pitch"));
    }
  }
}

// Near, far and density are clamped instead of refused: near = -5 becomes 0 and far = 0 becomes
// 0.1. A value there that is no number is passed over without a report.
void read_fog(const PropertySite& at, SceneSettings& s) {
  std::optional<SceneValue> v = find_property(at, "fog");
  if (!v) return;
  auto report = [&](std::string message) { report_value_problem(at.problems, at.def, "fog", message); };
  const SceneMap* map = v->map();
  if (!map) {
    report("fog 要写成 {mode: \"linear\", color: \"#...\", near: 80, far: 450}");
    return;
  }
  // Set before the entries are read, so writing a fog map is enough to switch fog on: {color:
  // "#808080"} alone gives exponential squared fog. A `mode` entry then replaces this choice.
  s.fog_mode = FogMode::ExponentialSquared;
  for (const SceneMapEntry& e : *map) {
    std::optional<float> number = plain_number(e.value);
    if (e.key == "mode") {
      const std::string* text = e.value.text();
      if (!text) continue;
      static constexpr std::pair<std::string_view, FogMode> kModes[] = {
          {"none", FogMode::Off},        {"off", FogMode::Off},
          {"linear", FogMode::Linear},   {"exp", FogMode::Exponential},
          {"exp2", FogMode::ExponentialSquared}};
      std::string word = vesk_pal::ascii_lower(*text);
      // An unknown word turns fog off, rather than leaving the squared mode set above, and is
      // reported on the next line.
      s.fog_mode = word_value(word, kModes).value_or(FogMode::Off);
      if (!word_value(word, kModes)) report("mode 要写成 none、linear、exp 或 exp2，得到 " + word);
    } else if (e.key == "color") {
      auto c = color_of(e.value);
      // Only a constant colour will do here, since the setting holds plain numbers and can't
      // follow an expression. Alpha is dropped.
      if (c && c->fixed()) {
        const Vec4& rgba = *c->fixed();
        s.fog_color = {rgba[0], rgba[1], rgba[2]};
      } else {
        report("color 要写成 \"#RRGGBB\"");
      }
    } else if (e.key == "near") {
      if (number) s.fog_near = std::max(*number, 0.0f);
    } else if (e.key == "far") {
      if (number) s.fog_far = std::max(*number, 0.1f);
    } else if (e.key == "density") {
      if (number) s.fog_density = std::max(*number, 0.0f);
    } else {
      report(cat("fog 里没有 ", e.key, "，可以写 mode、color、near、far、density"));
    }
  }
}

// Metres, with any number of trailing "m"; anything not above 0.1 is the default, silently.
float blueprint_scale_of(const PropertySite& at) {
  std::optional<SceneValue> v = find_property(at, "blueprint_scale");
  if (!v || !v->text()) return 120;
  // Example: " 80 m " is trimmed to "80 m", loses the "m" to become "80 ", and is trimmed again to
  // "80", giving 80. A text of only "m" ends up empty, reads as no number, and gives 120.
  std::string_view text = vesk_pal::trim_unicode(*v->text());
  while (text.ends_with("m")) text.remove_suffix(1);
  SceneValue number{std::string(vesk_pal::trim_unicode(text))};
  std::optional<float> scale = plain_number(number);
  return scale && *scale > 0.1f ? *scale : 120;
}

// Fills `c.settings` and the compiler's up axis and blueprint path. Settings whose value can't be
// used keep what they had, so later ones are read regardless of earlier problems. The order
// matters for the camera, where several properties write the same fields.
void read_root_settings(SceneCompiler& c, const SceneDefNode& root, const PropIndex& index) {
  PropertySite at{c.problems, root, index};
  SceneSettings& s = c.settings;
  // Words are compared exactly, so both letter cases have to be listed.
  static constexpr std::pair<std::string_view, UpAxis> kUp[] = {
      {"y", UpAxis::Y}, {"Y", UpAxis::Y}, {"z", UpAxis::Z}, {"Z", UpAxis::Z}};
  read_word(at, "up", kUp, "要写成 y 或 z，得到 ", s.up);
  // An expression is refused as well as an unreadable colour: the background must be known at
  // compile time. The reader's own error text is replaced by one message that fits both cases.
  if (std::optional<SceneValue> v = find_property(at, "background")) {
    auto color = color_of(*v);
    if (color && color->fixed()) {
      s.background = *color->fixed();
    } else {
      report_value_problem(c.problems, root, "background", "背景色要写成固定的 \"#RRGGBB\"");
    }
  }
  static constexpr std::pair<std::string_view, SceneShading> kShading[] = {
      {"flat", SceneShading::Flat}, {"lit", SceneShading::Lit}, {"pbr", SceneShading::Pbr}};
  read_word(at, "shading", kShading, "要写成 flat、lit 或 pbr，得到 ", s.shading);
  static constexpr std::pair<std::string_view, ShadowMode> kShadow[] = {
      {"off", ShadowMode::Off}, {"contact", ShadowMode::Contact}, {"map", ShadowMode::Map}};
  read_word(at, "shadow", kShadow, "要写成 off、contact 或 map，得到 ", s.shadow);
  // "auto" maps to an empty optional, meaning no quality level was chosen.
  static constexpr std::pair<std::string_view, std::optional<SceneQuality>> kQuality[] = {
      {"auto", std::nullopt},
      {"low", SceneQuality::Low},
      {"medium", SceneQuality::Medium},
      {"high", SceneQuality::High}};
  read_word(at, "quality", kQuality, "要写成 auto、high、medium 或 low，得到 ", s.quality);
  static constexpr std::pair<std::string_view, SceneEnvironment> kEnvironment[] = {
      {"none", SceneEnvironment::None}, {"sky", SceneEnvironment::Sky}};
  read_word(at, "environment", kEnvironment, "要写成 none 或 sky，得到 ", s.environment);
  static constexpr std::pair<std::string_view, Projection> kProjection[] = {
      {"perspective", Projection::Perspective}, {"orthographic", Projection::Orthographic}};
  read_word(at, "projection", kProjection, "要写成 perspective 或 orthographic，得到 ", s.projection);
  // Both limits are accepted. The hint about radians suits values such as 0.785, which is 45
  // degrees in radians and falls below 1.
  if (std::optional<float> fov = read_fixed_number(at, "fov")) {
    if (*fov >= 1 && *fov <= 170) {
      s.fov = *fov;
    } else {
      report_value_problem(c.problems, root, "fov",
                           cat("垂直视场角要在 1 到 170 度之间，得到 ", format_number(*fov), "（是不是写成了弧度？）"));
    }
  }
  // Must come before the single properties below, which overwrite what it sets. With camera =
  // "top" and yaw = 30, the pitch comes from the preset and the yaw is 30.
  read_camera(at, s);
  if (std::optional<float> yaw = read_fixed_number(at, "yaw")) s.camera_yaw = *yaw;
  if (std::optional<float> pitch = read_fixed_number(at, "pitch")) s.camera_pitch = std::clamp(*pitch, -90.0f, 90.0f);
  if (std::optional<float> distance = read_fixed_number(at, "distance")) {
    if (*distance > 0) {
      s.camera_distance = *distance;
    } else {
      report_value_problem(c.problems, root, "distance", "要大于 0，得到 " + format_number(*distance));
    }
  }
  if (std::optional<SceneValue> v = find_property(at, "target")) {
    if (auto t = read_vec3(*v)) {
      s.camera_target = *t;
    } else {
      report_value_problem(c.problems, root, "target", "要写成 [x, y, z]");
    }
  }
  s.grid = read_fixed_bool(at, "grid", false);
  s.outline = read_fixed_bool(at, "outline", false);
  s.axes = read_fixed_bool(at, "axes", false);
  s.hdr = read_fixed_bool(at, "hdr", false);
  // Unlike the word lists above, this one ignores ASCII case, so "ACES" is accepted. The message
  // quotes the lowered word, not the written one.
  if (std::optional<std::string> text = read_text(at, "tone_mapping")) {
    static constexpr std::pair<std::string_view, ToneMapping> kTones[] = {
        {"none", ToneMapping::None}, {"off", ToneMapping::None}, {"aces", ToneMapping::Aces},
        {"reinhard", ToneMapping::Reinhard}};
    std::string word = vesk_pal::ascii_lower(*text);
    if (auto tone = word_value(word, kTones)) {
      s.tone_mapping = *tone;
    } else {
      report_value_problem(c.problems, root, "tone_mapping", "要写成 none、aces 或 reinhard，得到 " + word);
    }
  }
  // Out-of-range numbers are raised to the floor without a report: an exposure of -1 becomes 0.05.
  if (std::optional<float> v = read_fixed_number(at, "exposure")) s.exposure = std::max(*v, 0.05f);
  if (std::optional<float> v = read_fixed_number(at, "bloom_threshold")) s.bloom_threshold = std::max(*v, 0.0f);
  if (std::optional<float> v = read_fixed_number(at, "bloom_intensity")) s.bloom_intensity = std::max(*v, 0.0f);
  s.fxaa = read_fixed_bool(at, "fxaa", false);
  s.skybox = read_fixed_bool(at, "skybox", false);
  s.sky_zenith = read_fixed_rgb(at, "sky_zenith");
  s.sky_horizon = read_fixed_rgb(at, "sky_horizon");
  s.sky_ground = read_fixed_rgb(at, "sky_ground");
  read_fog(at, s);
  // A path that is blank after trimming counts as none, so `c.blueprint` stays empty and no plane
  // is added later.
  if (std::optional<std::string> text = read_text(at, "blueprint")) {
    std::string_view path = vesk_pal::trim_unicode(*text);
    if (!path.empty()) c.blueprint = std::string(path);
  }
  s.blueprint_scale = blueprint_scale_of(at);
  s.blueprint_visible = read_fixed_bool(at, "blueprint_visible", true);
  // Derived from `up`, so these two lines have to follow its reading; the compiler's copies would
  // otherwise keep the Y-up defaults or disagree with the settings.
  c.up_is_z = s.up == UpAxis::Z;
  c.up_matrix = axis_matrix(s.up);
}

// The floor plan laid under the scene: drawn in the internal frame (lifted 0.02 above the
// ground whatever the scene's up axis), never picked, not in the path index.
void add_blueprint_plane(SceneCompiler& c, const SceneDefNode& root) {
  // Needs the root to be at `c.nodes[0]` already, because the plane is attached to it. A picture
  // that can't be read adds no plane and, here, no report.
  if (!c.blueprint || !c.settings.blueprint_visible) return;
  auto bytes = c.file_source.read_picture_bytes(*c.blueprint);
  if (!bytes) return;
  // The ratio used when the picture's size can't be read or its first side is 0, which also avoids
  // dividing by zero. A 2000 by 1000 picture gives 0.5, so a scale of 120 makes a plane of 120 by
  // 60.
  float aspect = 0.65f;
  if (auto size = picture_size(*bytes); size && size->first != 0)
    aspect = static_cast<float>(size->second) / static_cast<float>(size->first);
  // A second, higher floor than the one in `blueprint_scale_of`: a scale of 0.5 passes there but
  // is laid out 1 wide.
  float width = std::max(c.settings.blueprint_scale, 1.0f);
  SceneNode plane;
  plane.kind = NodeKind::Floor;
  plane.name = plane.path = "__blueprint_plane";
  plane.parent = 0;
  plane.line = root.line;
  plane.in_scene_space = false;
  plane.position = fixed_vec3({0, 0.02f, 0});
  plane.shape = MeshKey(MeshKey::Floor{width, width * aspect});
  plane.color = LiveColor(Vec4{1, 1, 1, 1});
  plane.opacity = LiveNumber(0.85f);
  plane.transparent = true;
  plane.cast_shadow = plane.receive_shadow = false;
  plane.pickable = false;
  plane.shading = SceneShading::Flat;
  auto texture = std::make_shared<TextureRef>();
  texture->name = *c.blueprint;
  // The hash has to be taken before the next line moves the bytes away.
  texture->content_hash = siphash13(*bytes);
  texture->bytes = std::make_shared<const Bytes>(std::move(*bytes));
  plane.map = std::move(texture);
  // The size before the push is the index the plane is about to get. Swapping these two lines
  // would store an index one too high.
  c.nodes[0].children.push_back(c.nodes.size());
  c.nodes.push_back(std::move(plane));
}

// Only reports; nothing is stored and the scenario isn't selected here. It works from the compiled
// list, so it has to run after `compile_scenarios`. A value that isn't a string is ignored.
void check_root_scenario(SceneCompiler& c, const SceneDefNode& root, const std::vector<CompiledScenario>& scenarios) {
  auto it = root.properties.find("scenario");
  if (it == root.properties.end() || !it->second.is_string()) return;
  // Quotes that are part of the text itself are stripped at both ends, so a value holding "night"
  // with its quotes matches the scenario night. The view points into the property's string, so
  // nothing is copied.
  std::string_view name = it->second.get_ref<const std::string&>();
  while (name.starts_with("\"")) name.remove_prefix(1);
  while (name.ends_with("\"")) name.remove_suffix(1);
  if (name.empty()) return;
  std::vector<std::string> names;
  for (const CompiledScenario& s : scenarios) {
    if (s.name == name) return;
    names.push_back(s.name);
  }
  report_scene_error(c.problems, ProblemCode::Ref001, root,
                     cat("scenario = \"", name, "\"：场景里没有这个剧本（Scenario）"), did_you_mean(name, names));
}

// Parameters are searched before states, so a name declared in both resolves to the parameter. The
// pointer leads into `device` and is good only while its lists don't change.
const ParamDecl* find_decl(const SceneDevice& device, std::string_view name) {
  for (const auto* list : {&device.params, &device.states})
    for (const ParamDecl& d : *list)
      if (d.name == name) return &d;
  return nullptr;
}

// One Step of a scenario, or none when it is skipped (its problems reported).
std::optional<ScenarioStep> compile_step(SceneCompiler& c, const SceneDefNode& def) {
  PropIndex props = check_node_properties(c, def, NodeKind::Step);
  PropertySite at{c.problems, def, props};
  const std::string label = "Step " + def.name;
  ScenarioStep step;
  step.name = def.name;
  step.line = def.line;

  // The property readers treat an absent property as no problem, so without this test a step
  // lacking `at` would vanish with no message. The same holds for `set` and `value` below.
  if (!props.count("at")) {
    report_scene_error(c.problems, ProblemCode::Value001, def, label + " 缺少 at（第几秒）");
    return std::nullopt;
  }
  std::optional<SceneValue> at_value = find_property(at, "at");
  // Present but unusable: the reader has already reported it, so a second message here would be a
  // duplicate.
  if (!at_value) return std::nullopt;
  std::optional<float> seconds = plain_number(*at_value);
  if (!seconds || !(*seconds >= 0)) {
    report_value_problem(c.problems, def, "at", "要写成秒，0 或更大的数");
    return std::nullopt;
  }
  step.at = *seconds;

  if (!props.count("set")) {
    report_scene_error(c.problems, ProblemCode::Value001, def, label + " 缺少 set（改哪个设备的哪个状态）",
                       "set = \"pump1.running\"");
    return std::nullopt;
  }
  std::optional<std::string> set = read_text(at, "set");
  if (!set) return std::nullopt;
  // Split at the first dot, the rest belonging to the parameter: "pump1.motor.speed" means device
  // "pump1" and parameter "motor.speed".
  size_t dot = set->find('.');
  if (dot == std::string::npos) {
    report_value_problem(c.problems, def, "set",
                         cat("要写成 \"设备.状态\"，比如 \"pump1.running\"，得到 ", *set));
    return std::nullopt;
  }
  step.device = set->substr(0, dot);
  step.param = set->substr(dot + 1);
  const SceneDevice* device = scene_find_device(c.devices, step.device);
  if (!device) {
    std::vector<std::string> paths;
    // Only devices without a slash in their path are offered as suggestions, which keeps nested
    // ones out of the hint.
    for (const SceneDevice& d : c.devices)
      if (d.path.find('/') == std::string::npos) paths.push_back(d.path);
    report_scene_error(c.problems, ProblemCode::Ref001, def,
                       cat(label, " 的 set 指的设备 ", step.device, " 不在场景里"), did_you_mean(step.device, paths));
    return std::nullopt;
  }
  const ParamDecl* decl = find_decl(*device, step.param);
  if (!decl) {
    std::vector<std::string> names;
    for (const auto* list : {&device->params, &device->states})
      for (const ParamDecl& d : *list) names.push_back(d.name);
    report_scene_error(c.problems, ProblemCode::Ref001, def,
                       cat(label, "：设备 ", step.device, " 没有参数或状态 ", step.param, "（有：",
                           vesk_pal::join(names, "、"), "）"),
                       did_you_mean(step.param, names));
    return std::nullopt;
  }

  if (!props.count("value")) {
    report_scene_error(c.problems, ProblemCode::Value001, def, label + " 缺少 value");
    return std::nullopt;
  }
  // The declared type decides how the written value is read, which is why the declaration has to
  // be found first.
  std::optional<ExprValue> value = read_typed_value(at, "value", decl->type);
  if (!value) return std::nullopt;
  if (value->is_number()) {
    double x = value->as_number_unchecked();
    // Either limit may be missing, and both are inclusive. With min 0 and max 10, the value 10 is
    // kept and 10.5 drops the step instead of being clamped.
    if ((decl->min && x < *decl->min) || (decl->max && x > *decl->max)) {
      report_value_problem(c.problems, def, "value",
                           cat(step.device, ".", step.param, " 在 ", decl->min ? format_number(*decl->min) : "-∞",
                               " 到 ", decl->max ? format_number(*decl->max) : "∞", " 之间，得到 ", format_number(x)));
      return std::nullopt;
    }
  }
  step.value = std::move(*value);
  return step;
}

}  // namespace

// Appends to `out` and uses it to spot duplicates: the first scenario of a name wins, and a later
// one is reported and skipped whole, so its steps are never checked. A scenario left with no valid
// steps is still kept.
void compile_scenarios(SceneCompiler& c, std::vector<CompiledScenario>& out) {
  for (const SceneDefNode& def : c.scenario_defs) {
    if (std::any_of(out.begin(), out.end(), [&](const CompiledScenario& s) { return s.name == def.name; })) {
      report_scene_error(c.problems, ProblemCode::Name001, def, cat("剧本 ", def.name, " 写了两个"));
      continue;
    }
    CompiledScenario scenario;
    scenario.name = def.name;
    scenario.line = def.line;
    for (const SceneDefNode& child : def.children) {
      if (child.type != "Step") {
        report_scene_error(c.problems, ProblemCode::Type002, child,
                           cat("Scenario ", def.name, " 里只能写 Step，", child.type, " ", child.name, " 不行"));
        continue;
      }
      if (std::optional<ScenarioStep> step = compile_step(c, child)) scenario.steps.push_back(std::move(*step));
    }
    // Steps may be written in any order. Stability keeps those with equal times as written: times
    // 5, 2, 2 become 2, 2, 5 with the two at 2 in their original order.
    std::stable_sort(scenario.steps.begin(), scenario.steps.end(),
                     [](const ScenarioStep& a, const ScenarioStep& b) { return a.at < b.at; });
    out.push_back(std::move(scenario));
  }
}

// The order of the stages matters, since each one relies on state left in `c` by those before it.
// The results are moved out at the end, so the compiler can't be used for a second run.
CompiledScene compile_scene_in(SceneCompiler& c, const SceneDefNode& root) {
  PropIndex index = root_index(root);
  // Comes before any node is compiled, so that the up axis and the settings are already in the
  // compiler during the walk.
  read_root_settings(c, root, index);

  // The root has to be the first node: index 0 is written out as the parent of the top-level
  // blocks and of the blueprint plane, and as the root's entry in the path index.
  SceneNode top;
  top.kind = NodeKind::Root;
  top.name = top.path = root.name;
  top.line = root.line;
  c.nodes.push_back(std::move(top));
  c.path_index.emplace(root.name, 0);

  for (const SceneDefNode& child : root.children) compile_scene_node(c, child, 0, NodeContext{});
  add_blueprint_plane(c, root);
  // Built only now because the default values come from the devices, which the node walk collects;
  // the layout passes that follow evaluate with them.
  c.compile_vars = std::make_shared<const ExprVars>(scene_default_vars(c.devices));
  run_layout_passes(c);

  CompiledScene out;
  // Scenarios look up devices and add problems, so this and the root check must finish before both
  // lists are moved out below.
  compile_scenarios(c, out.scenarios);
  check_root_scenario(c, root, out.scenarios);

  out.nodes = std::move(c.nodes);
  out.problems = std::move(c.problems);
  out.devices = std::move(c.devices);
  out.asserts = std::move(c.asserts);
  out.blueprint = std::move(c.blueprint);
  out.path_index = std::move(c.path_index);
  out.joint_index = std::move(c.joint_index);
  out.joints = std::move(c.joints);
  out.up_matrix = c.up_matrix;
  out.settings = c.settings;
  return out;
}

}  // namespace scene

// A fresh compiler for each call means that nothing, the cache of loaded parts included, carries
// over from one compile to the next.
CompiledScene compile_scene(const SceneDefNode& root, const SceneFileSource& files) {
  scene::SceneCompiler c(files);
  return scene::compile_scene_in(c, root);
}

// The variables of a scene at time 0 with its devices at the values they hold. Scope and name are
// joined with nothing between them, so any separator must already be part of the scope.
ExprVars scene_default_vars(const std::vector<SceneDevice>& devices) {
  ExprVars vars;
  vars.set("time", ExprValue::number(0));
  for (const SceneDevice& d : devices)
    for (const auto& [name, value] : d.values) vars.set(d.scope + name, value);
  return vars;
}

}  // namespace vesk3d
