// tolva-scene: the scene language from a shell.
//   tolva-scene expr 'TEXT' [--var NAME=VALUE …] [--scope S] [--assert]
//   tolva-scene template 'TEXT'
//   tolva-scene compile FORM.fm [--control NAME] [--project DIR] [--nodes] [--devices] [--joints]
//                               [--settings] [--scenarios]
//   tolva-scene motion FORM.fm --dt S --steps N [--var NAME=VALUE …] [--control NAME] [--project DIR]
//   tolva-scene at FORM.fm X Y Z [--control NAME] [--project DIR]
//   tolva-scene frame FORM.fm [--var NAME=VALUE …] [--time T] [--aspect A] [--yaw D] [--pitch D] [--distance M]
//   tolva-scene dump FORM.fm [--mode 0|1|2] [--node PATH] [--var NAME=VALUE …]
//   tolva-scene check FORM.fm [--var NAME=VALUE …] [--text]
//   tolva-scene scenario FORM.fm NAME [--at T]
//   tolva-scene render FORM.fm OUT.png [--size WxH] [--scenario NAME] [--at T] [--quality 0|1|2]
// Exit 0 on success, 1 on a parse or evaluation error or a scene with errors, 2 on usage or an
// unreadable form.
#include <algorithm>
#include <charconv>
#include <limits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "scene_json.h"
#include "vesk2d/codec.h"
#include "vesk3d/render/renderer.h"
#include "software_view.h"
#include "vesk-fm/document.h"
#include "vesk-pal/text.h"
#include "vesk3d/expr/expr.h"
#include "vesk3d/expr/template.h"
#include "vesk3d/motion/joints.h"
#include "vesk3d/motion/point_query.h"
#include "vesk3d/scene/check.h"
#include "vesk3d/scene/compile.h"
#include "vesk3d/scene/dump.h"
#include "vesk3d/scene/eval.h"
#include "vesk3d/scene/scenario.h"

namespace {

using namespace vesk3d;
using tolva_scene::OrderedJson;

constexpr const char* kUsage =
    "usage: tolva-scene expr TEXT [--var NAME=VALUE ...] [--scope S] [--assert]\n"
    "       tolva-scene template TEXT\n"
    "       tolva-scene compile FORM.fm [--control NAME] [--project DIR] [--nodes] [--devices]\n"
    "                           [--joints] [--settings] [--scenarios]\n"
    "       tolva-scene motion FORM.fm --dt S --steps N [--var NAME=VALUE ...] [--control NAME]\n"
    "                           [--project DIR]\n"
    "       tolva-scene at FORM.fm X Y Z [--control NAME] [--project DIR]\n"
    "       tolva-scene frame FORM.fm [--var NAME=VALUE ...] [--time T] [--aspect A] [--yaw D]\n"
    "                           [--pitch D] [--distance M]\n"
    "       tolva-scene dump FORM.fm [--mode 0|1|2] [--node PATH] [--var NAME=VALUE ...]\n"
    "       tolva-scene check FORM.fm [--var NAME=VALUE ...] [--text]\n"
    "       tolva-scene scenario FORM.fm NAME [--at T]\n"
    "       tolva-scene render FORM.fm OUT.png [--size WxH] [--scenario NAME] [--at T] [--quality 0|1|2]\n";

// Usage goes to stderr, which keeps stdout for results; the 2 is returned straight through by the
// commands.
int usage() {
  std::cerr << kUsage;
  return 2;
}

// Writes one compact JSON value per line, so output of several values can be read line by line.
// Non-ASCII text is kept as UTF-8 rather than escaped, and the replace handler turns invalid UTF-8
// into the replacement character where dump() would otherwise throw.
void print(const OrderedJson& j) {
  std::cout << j.dump(-1, ' ', false, OrderedJson::error_handler_t::replace) << "\n";
}

// A number, true or false, a "#RRGGBB" colour, else the text itself.
ExprValue var_value(std::string_view text) {
  // A number must use up the whole text: "12" and "1e3" are numbers, "12mm" stays text. from_chars
  // takes no leading plus sign, so "+5" is text too.
  double x = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), x);
  if (!text.empty() && ec == std::errc() && end == text.data() + text.size()) return ExprValue::number(x);
  if (text == "true" || text == "false") return ExprValue::boolean(text == "true");
  if (text.starts_with("#")) {
    // A "#" text that does not parse as a colour is not an error; it falls through and becomes
    // plain text.
    if (auto c = parse_color(text)) return ExprValue::color(*c);
  }
  return ExprValue::text(std::string(text));
}

// Numbers use the shortest form that reads back to the same double, which fits well within the 32
// bytes. Text is printed as a quoted JSON string, so a line break inside it is escaped and the
// result stays on one line.
std::string value_text(const ExprValue& v) {
  switch (v.kind()) {
    case ExprKind::Number: {
      char buf[32];
      auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v.as_number_unchecked());
      return std::string(buf, end);
    }
    case ExprKind::Bool: return v.as_bool_unchecked() ? "true" : "false";
    case ExprKind::Text: return OrderedJson(v.as_text_unchecked()).dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
    case ExprKind::Color: return tolva_scene::hex_color(v.as_color_unchecked(), true);
  }
  return "";
}

// Parses and evaluates one expression against the variables given on the command line, with no
// scene loaded. Parse and evaluation errors are results of the command: they go to stdout with
// exit code 1, while a malformed command line gives usage and 2.
int expr_command(int argc, char** argv) {
  if (argc < 3) return usage();
  std::string text = argv[2];
  ExprVars vars;
  std::string scope;
  bool with_checks = false;
  for (int i = 3; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--var" && i + 1 < argc) {
      std::string_view spec = argv[++i];
      // Splits at the first "=", so "a=b=c" sets a to the text "b=c". An empty value is allowed,
      // but a missing "=" is a usage error.
      size_t eq = spec.find('=');
      if (eq == std::string_view::npos) return usage();
      vars.set(std::string(spec.substr(0, eq)), var_value(spec.substr(eq + 1)));
    } else if (arg == "--scope" && i + 1 < argc) {
      scope = argv[++i];
    } else if (arg == "--assert") {
      with_checks = true;
    } else {
      return usage();
    }
  }
  // These names are passed to the parser only with --assert; without it the plain parser is used,
  // which gets no such list.
  static constexpr std::string_view kCheckFunctions[] = {"overlap", "distance", "connected", "inside"};
  auto parsed = with_checks ? parse_scene_expr(text, kCheckFunctions) : parse_scene_expr_plain(text);
  if (!parsed) {
    std::cout << expr_parse_error_text(parsed.error()) << "\n";
    return 1;
  }
  ScopedEnv env(vars, scope);
  auto value = eval_scene_expr(**parsed, env);
  if (!value) {
    std::cout << value.error() << "\n";
    return 1;
  }
  std::cout << expr_kind_name(*value) << " " << value_text(*value) << "\n";
  return 0;
}

// Prints the pieces in source order as one JSON list, each an object with either "literal" or
// "expr". Expressions appear as their source text and are not evaluated.
int template_command(int argc, char** argv) {
  if (argc != 3) return usage();
  auto parsed = parse_text_template(argv[2]);
  if (!parsed) {
    std::cout << parsed.error() << "\n";
    return 1;
  }
  OrderedJson out = OrderedJson::array();
  for (const TemplatePiece& piece : parsed->pieces) {
    if (auto* lit = std::get_if<TemplateLiteral>(&piece)) {
      out.push_back({{"literal", lit->text}});
    } else {
      out.push_back({{"expr", std::get<TemplateExpression>(piece).source}});
    }
  }
  print(out);
  return 0;
}

// Searches depth first, testing a block before its children, so an empty name picks the first
// Scene3D in document order. A Scene3D with another name is still searched inside. The pointer
// leads into the caller's tree and is valid only while that document lives.
const vesk_fm::FmNode* find_scene_block(const std::vector<vesk_fm::FmNode>& blocks, const std::string& name) {
  for (const vesk_fm::FmNode& block : blocks) {
    if (block.kind == "Scene3D" && (name.empty() || block.name == name)) return &block;
    if (const vesk_fm::FmNode* inner = find_scene_block(block.body.children, name)) return inner;
  }
  return nullptr;
}

// The scene of the form's Scene3D block; none after the reason went to stderr.
std::optional<CompiledScene> load_scene(const std::string& form, const std::string& control, std::string project) {
  std::ifstream in(form, std::ios::binary);
  if (!in) {
    std::cerr << "tolva-scene: 读不了 " << form << "\n";
    return std::nullopt;
  }
  std::ostringstream bytes;
  // Reads the form whole and unchanged; the stream was opened in binary mode, so line endings
  // reach the parser as they are in the file.
  bytes << in.rdbuf();
  auto doc = vesk_fm::fm_parse_document(bytes.str());
  if (!doc) {
    std::cerr << "tolva-scene: " << form << ": " << doc.error() << "\n";
    return std::nullopt;
  }
  const vesk_fm::FmNode* block = find_scene_block(doc->body.children, control);
  if (!block) {
    std::cerr << "tolva-scene: " << form << " 里没有 Scene3D" << (control.empty() ? "" : " " + control) << "\n";
    return std::nullopt;
  }
  // Without --project, files the scene refers to are looked up from the form's own folder:
  // "demo/a.fm" gives "demo". A bare "a.fm" has an empty parent path, which is replaced by ".".
  if (project.empty()) {
    std::filesystem::path folder = std::filesystem::path(form).parent_path();
    project = folder.empty() ? "." : folder.string();
  }
  auto files = project_file_source(project);
  // A scene is returned even when compiling found problems; they travel in its "problems" list,
  // and nullopt is kept for a form that could not be read, parsed or searched successfully. The
  // block points into doc, so this has to happen before doc goes out of scope.
  return compile_scene(fm_node_to_def(*block), *files);
}

// --control and --project, taken out of the arguments that follow the form.
bool scene_option(int argc, char** argv, int& i, std::string& control, std::string& project) {
  // On a match, i is left on the option's value and the caller's loop steps past it. Otherwise i
  // is untouched, so the caller can try its own options on the same argument. When an option is
  // repeated, the last one wins.
  std::string_view arg = argv[i];
  if (arg == "--control" && i + 1 < argc) {
    control = argv[++i];
  } else if (arg == "--project" && i + 1 < argc) {
    project = argv[++i];
  } else {
    return false;
  }
  return true;
}

// Succeeds only if the whole text is a number, so "1.5s" and an empty argument give nullopt, which
// callers turn into a usage error.
std::optional<double> number_arg(std::string_view text) {
  double x = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), x);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return x;
}

// Prints the scene's problems first, then the requested parts in a fixed order that does not
// depend on the order of the flags. The parts are printed even when there are errors.
int compile_command(int argc, char** argv) {
  if (argc < 3) return usage();
  std::string form = argv[2];
  std::string control, project;
  bool nodes = false, devices = false, joints = false, settings = false, scenarios = false;
  for (int i = 3; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (scene_option(argc, argv, i, control, project)) continue;
    if (arg == "--nodes") {
      nodes = true;
    } else if (arg == "--devices") {
      devices = true;
    } else if (arg == "--joints") {
      joints = true;
    } else if (arg == "--settings") {
      settings = true;
    } else if (arg == "--scenarios") {
      scenarios = true;
    } else {
      return usage();
    }
  }
  std::optional<CompiledScene> scene = load_scene(form, control, project);
  if (!scene) return 2;
  bool errors = false;
  for (const SceneProblem& p : scene->problems) {
    print(tolva_scene::problem_json(p));
    // Accumulates over all problems, so one error anywhere makes the exit code 1, while warnings
    // alone leave it at 0.
    errors |= p.severity == Severity::Error;
  }
  if (nodes) {
    // The boxes run parallel to scene->nodes: boxes[i] belongs to node i, which is why the loop
    // goes by index.
    std::vector<Aabb> boxes = scene_node_boxes(*scene);
    for (size_t i = 0; i < scene->nodes.size(); ++i) print(tolva_scene::node_json(*scene, i, &boxes[i]));
  }
  if (devices)
    for (const SceneDevice& d : scene->devices) print(tolva_scene::device_json(*scene, d));
  if (joints)
    for (const SceneJoint& j : scene->joints) print(tolva_scene::joint_json(*scene, j));
  if (settings) print(tolva_scene::settings_json(*scene));
  if (scenarios)
    for (const CompiledScenario& s : scene->scenarios) print(tolva_scene::scenario_json(s));
  return errors ? 1 : 0;
}

// Steps the scene's joints by a fixed time and prints one JSON line per step. Both --dt and
// --steps are required. The state in "motion" carries over from step to step, so each line
// continues from the one before.
int motion_command(int argc, char** argv) {
  if (argc < 3) return usage();
  std::string form = argv[2];
  std::string control, project;
  std::optional<double> dt, steps;
  // Kept aside while parsing because the defaults they override come from the scene, which is not
  // loaded until the options are known to be good.
  std::vector<std::pair<std::string, ExprValue>> overrides;
  for (int i = 3; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (scene_option(argc, argv, i, control, project)) continue;
    if (arg == "--dt" && i + 1 < argc) {
      dt = number_arg(argv[++i]);
      if (!dt) return usage();
    } else if (arg == "--steps" && i + 1 < argc) {
      steps = number_arg(argv[++i]);
      if (!steps || *steps < 0) return usage();
    } else if (arg == "--var" && i + 1 < argc) {
      std::string_view spec = argv[++i];
      size_t eq = spec.find('=');
      if (eq == std::string_view::npos) return usage();
      overrides.emplace_back(std::string(spec.substr(0, eq)), var_value(spec.substr(eq + 1)));
    } else {
      return usage();
    }
  }
  if (!dt || !steps) return usage();
  std::optional<CompiledScene> scene = load_scene(form, control, project);
  if (!scene) return 2;
  ExprVars vars = scene_default_vars(scene->devices);
  // Applied on top of the device defaults and before joint_motion_new, which takes the variables
  // as its input; an override set later would miss that starting state.
  for (const auto& [name, value] : overrides) vars.set(name, value);
  JointMotion motion = joint_motion_new(scene->joints, vars);
  // Counts from 1, so the first line already shows the state after one advance. A fractional count
  // is cut off, 2.7 giving 2 steps, and 0 prints nothing.
  for (uint64_t k = 1; k <= static_cast<uint64_t>(*steps); ++k) {
    bool changed = motions_advance(motion, scene->joints, vars, static_cast<float>(*dt));
    OrderedJson line = OrderedJson::object();
    line["step"] = k;
    line["time"] = tolva3d::json_number(motion.time);
    line["values"] = OrderedJson::array();
    for (float v : motion.values) line["values"].push_back(tolva3d::json_number(v));
    line["changed"] = changed;
    line["moving"] = motion.moving;
    print(line);
  }
  return 0;
}

// Lists the nodes whose boxes hold a point, one JSON line each. The coordinates are positional, at
// arguments 3 to 5, so the options can only start at 6. No hit prints nothing and still returns 0.
int at_command(int argc, char** argv) {
  if (argc < 6) return usage();
  std::string form = argv[2];
  Vec3 point;
  for (int i = 0; i < 3; ++i) {
    std::optional<double> x = number_arg(argv[3 + i]);
    if (!x) return usage();
    point[i] = static_cast<float>(*x);
  }
  std::string control, project;
  for (int i = 6; i < argc; ++i)
    if (!scene_option(argc, argv, i, control, project)) return usage();
  std::optional<CompiledScene> scene = load_scene(form, control, project);
  if (!scene) return 2;
  std::vector<Aabb> boxes = scene_node_boxes(*scene);
  std::vector<size_t> candidates;
  // Starts at 1, so node 0 is not a candidate and does not show up in the list, whatever its box
  // holds.
  for (size_t i = 1; i < scene->nodes.size(); ++i) candidates.push_back(i);
  NodesAtPoint query(boxes, scene->nodes, point, std::move(candidates), boxes);
  // The query hands out one hit per call, so all are collected before sorting. Nodes with equal
  // volumes keep the order in which the query gave them.
  std::vector<std::pair<float, size_t>> hits;
  while (auto hit = query.next()) hits.push_back(*hit);
  // The smallest box first: the most specific node holding the point.
  std::stable_sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [volume, node] : hits)
    print({{"volume", tolva3d::json_number(volume)}, {"path", scene->nodes[node].path}});
  return 0;
}


// --var NAME=VALUE pairs over the scene's default variables.
bool read_var(int argc, char** argv, int& i, std::vector<std::pair<std::string, ExprValue>>& out) {
  // False means either "not a --var" or "a --var without =". In the second case i has already
  // moved on, but the caller's copy of the argument still reads "--var", matches none of its other
  // options and ends in usage.
  if (std::string_view(argv[i]) != "--var" || i + 1 >= argc) return false;
  std::string_view spec = argv[++i];
  size_t eq = spec.find('=');
  if (eq == std::string_view::npos) return false;
  out.emplace_back(std::string(spec.substr(0, eq)), var_value(spec.substr(eq + 1)));
  return true;
}

// The overrides are applied last and in command-line order, so they replace the defaults.
ExprVars scene_vars(const CompiledScene& scene, const std::vector<std::pair<std::string, ExprValue>>& overrides) {
  ExprVars vars = scene_default_vars(scene.devices);
  for (const auto& [name, value] : overrides) vars.set(name, value);
  return vars;
}

OrderedJson vec_json(const Vec3& v) { return tolva3d::json_numbers(v); }

// Turns an evaluated frame into JSON that can be compared as text. Draws and labels keep the
// frame's order; line segments are reduced to their count.
OrderedJson frame_json(const RenderFrame& frame) {
  OrderedJson out = OrderedJson::object();
  OrderedJson draws = OrderedJson::array();
  for (const DrawItem& d : frame.draws) {
    // Starts as null so the key is present in every draw, with or without flow arrows.
    OrderedJson flow = nullptr;
    if (d.flow_arrows) flow = vec_json(*d.flow_arrows);
    draws.push_back({{"node", d.object_index}, {"color", tolva3d::json_numbers(d.color)}, {"transparent", d.transparent},
                     {"flow", flow}, {"glow_shell", d.glow_shell}});
  }
  out["draws"] = std::move(draws);
  OrderedJson labels = OrderedJson::array();
  for (const FrameLabel& l : frame.labels) labels.push_back({{"text", l.text}, {"name", l.name}, {"node", l.node_index}});
  out["labels"] = std::move(labels);
  out["lines"] = frame.line_segments.size();
  OrderedJson shadows = OrderedJson::array();
  for (const ContactShadow& s : frame.contact_shadows)
    shadows.push_back({{"center", vec_json(s.center)}, {"half_width", tolva3d::json_number(s.half_width)},
                       {"half_depth", tolva3d::json_number(s.half_depth)}, {"margin", tolva3d::json_number(s.margin)},
                       {"opacity", tolva3d::json_number(s.opacity)}});
  out["contact_shadows"] = std::move(shadows);
  out["camera"] = {{"eye", vec_json(frame.camera.eye)}, {"target", vec_json(frame.camera.target)},
                   {"distance", tolva3d::json_number(frame.camera.distance)},
                   {"near", tolva3d::json_number(frame.camera.near_plane)},
                   {"far", tolva3d::json_number(frame.camera.far_plane)}};
  out["texts"] = frame.texts;
  return out;
}

// Evaluates a single frame without drawing it and prints its contents.
int frame_command(int argc, char** argv) {
  if (argc < 3) return usage();
  std::string form = argv[2], control, project;
  std::vector<std::pair<std::string, ExprValue>> overrides;
  CameraOverride camera;
  std::optional<double> time, aspect;
  for (int i = 3; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (scene_option(argc, argv, i, control, project) || read_var(argc, argv, i, overrides)) continue;
    if (i + 1 >= argc) return usage();
    // Every option left at this point takes a number, so the value is parsed before the option's
    // name is looked at. An unknown option still ends in usage, through the last branch.
    std::optional<double> x = number_arg(argv[++i]);
    if (!x) return usage();
    if (arg == "--time") {
      time = x;
    } else if (arg == "--aspect") {
      aspect = x;
    } else if (arg == "--yaw") {
      camera.yaw = static_cast<float>(*x);
    } else if (arg == "--pitch") {
      camera.pitch = static_cast<float>(*x);
    } else if (arg == "--distance") {
      camera.distance = static_cast<float>(*x);
    } else {
      return usage();
    }
  }
  std::optional<CompiledScene> scene = load_scene(form, control, project);
  if (!scene) return 2;
  ExprVars vars = scene_vars(*scene, overrides);
  // Set after the overrides, so --time wins over "--var time=...", and before the joint motion is
  // created, so that also sees it.
  if (time) vars.set("time", ExprValue::number(*time));
  JointMotion motion = joint_motion_new(scene->joints, vars);
  // Without --aspect the frame is evaluated for a square view, 1.0. Camera angles and distance
  // that were not given stay as CameraOverride leaves them.
  print(frame_json(evaluate_scene_frame(*scene, vars, motion, static_cast<float>(aspect.value_or(1.0)), camera)));
  return 0;
}

// Prints either one node or a summary of the whole scene. The mode defaults to 1 and goes to the
// summary as it is; for a single node only the difference between 2 and the rest counts.
int dump_command(int argc, char** argv) {
  if (argc < 3) return usage();
  std::string form = argv[2], control, project;
  std::vector<std::pair<std::string, ExprValue>> overrides;
  int mode = 1;
  std::optional<std::string> node;
  for (int i = 3; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (scene_option(argc, argv, i, control, project) || read_var(argc, argv, i, overrides)) continue;
    if (arg == "--mode" && i + 1 < argc) {
      std::optional<double> m = number_arg(argv[++i]);
      // Compared as doubles before the cast, so 1.5 is refused instead of being cut down to 1.
      if (!m || (*m != 0 && *m != 1 && *m != 2)) return usage();
      mode = static_cast<int>(*m);
    } else if (arg == "--node" && i + 1 < argc) {
      node = argv[++i];
    } else {
      return usage();
    }
  }
  std::optional<CompiledScene> scene = load_scene(form, control, project);
  if (!scene) return 2;
  ExprVars vars = scene_vars(*scene, overrides);
  if (node) {
    auto it = scene->path_index.find(*node);
    // An unknown path is an error about the scene, not the command line: the message goes to
    // stdout and the exit code is 1.
    if (it == scene->path_index.end()) {
      std::cout << "场景里没有 " << *node << "\n";
      return 1;
    }
    // Uses bounds at rest for the given variables, so no joint motion is built on this path,
    // unlike the summary below.
    print(dump_scene_node_json(*scene, it->second, node_bounds_at_rest(*scene, vars), vars, mode == 2));
    return 0;
  }
  print(scene_summary_json(*scene, vars, joint_motion_new(scene->joints, vars), mode));
  return 0;
}

// Runs the scene checks with the overrides applied and returns 0 whatever they find; a caller has
// to read the severities in the output. With no problems, --text prints nothing and the JSON form
// prints an empty list.
int check_command(int argc, char** argv) {
  if (argc < 3) return usage();
  std::string form = argv[2], control, project;
  std::vector<std::pair<std::string, ExprValue>> overrides;
  bool text = false;
  for (int i = 3; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (scene_option(argc, argv, i, control, project) || read_var(argc, argv, i, overrides)) continue;
    if (arg == "--text") {
      text = true;
    } else {
      return usage();
    }
  }
  std::optional<CompiledScene> scene = load_scene(form, control, project);
  if (!scene) return 2;
  std::vector<SceneProblem> problems = run_scene_checks(*scene, scene_vars(*scene, overrides));
  if (text) {
    for (const SceneProblem& p : problems) std::cout << scene_problem_text(p) << "\n";
    return 0;
  }
  OrderedJson out = OrderedJson::array();
  for (const SceneProblem& p : problems)
    out.push_back({{"severity", p.severity == Severity::Error ? "error" : "warning"}, {"code", problem_code_text(p.code)},
                   {"node", p.node}, {"line", p.line}, {"message", p.message},
                   {"hint", p.hint ? OrderedJson(*p.hint) : OrderedJson(nullptr)}});
  print(out);
  return 0;
}

// Runs the named scenario to `at` (its last step without --at); none after the reason was shown.
std::optional<ScenarioRun> scenario_run(const CompiledScene& scene, const std::string& name, std::optional<double> at) {
  // The result points at the scenario inside scene.scenarios, so the scene must outlive its use
  // here.
  auto found = find_scenario(scene.scenarios, name);
  if (!found) {
    std::cout << found.error() << "\n";
    return std::nullopt;
  }
  const CompiledScenario* s = *found;
  // For steps at 0, 1.5 and 4 the run lasts 4 unless --at says otherwise. A scenario without steps
  // runs for 0, which also keeps back() from being called on an empty list.
  float duration = at ? static_cast<float>(*at) : (s->steps.empty() ? 0.0f : s->steps.back().at);
  // Starts from the device defaults; neither command that calls this accepts --var.
  return run_scenario(scene.joints, scene_default_vars(scene.devices), s, duration);
}

// Names the non-finite times outright. "+inf" could not come from number_arg, because from_chars
// rejects a leading plus sign.
std::optional<double> time_arg(std::string_view text) {
  if (text == "inf" || text == "+inf") return std::numeric_limits<double>::infinity();
  if (text == "-inf") return -std::numeric_limits<double>::infinity();
  if (text == "nan") return std::numeric_limits<double>::quiet_NaN();
  return number_arg(text);
}

// Runs a named scenario and prints the variables and joint values it ends with as one JSON object.
int scenario_command(int argc, char** argv) {
  if (argc < 4) return usage();
  std::string form = argv[2], name = argv[3], control, project;
  std::optional<double> at;
  for (int i = 4; i < argc; ++i) {
    if (scene_option(argc, argv, i, control, project)) continue;
    if (std::string_view(argv[i]) == "--at" && i + 1 < argc) {
      at = time_arg(argv[++i]);
      if (!at) return usage();
    } else {
      return usage();
    }
  }
  std::optional<CompiledScene> scene = load_scene(form, control, project);
  if (!scene) return 2;
  std::optional<ScenarioRun> run = scenario_run(*scene, name, at);
  if (!run) return 1;
  // Sorted by name so that the output does not depend on how the variables are stored. The values
  // are pointers into run->vars, which must therefore stay unchanged until the JSON is built.
  std::vector<std::pair<std::string, const ExprValue*>> sorted;
  for (const auto& [key, value] : run->vars.entries()) sorted.emplace_back(key, &value);
  std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  OrderedJson variables = OrderedJson::object();
  for (const auto& [key, value] : sorted) {
    if (value->is_color()) {
      variables[key] = tolva_scene::hex_color(value->as_color_unchecked(), false);
    } else if (value->is_number()) {
      // Numbers go through three_place, while joint values below use json_number, so the two lists
      // are not formatted by the same rule.
      variables[key] = three_place(value->as_number_unchecked());
    } else if (value->is_bool()) {
      variables[key] = value->as_bool_unchecked();
    } else {
      variables[key] = value->as_text_unchecked();
    }
  }
  OrderedJson joints = OrderedJson::array();
  for (float v : run->motion.values) joints.push_back(tolva3d::json_number(v));
  print({{"variables", std::move(variables)}, {"joints", std::move(joints)}});
  return 0;
}

// Takes "640x480" apart at the first "x"; each side must be a whole unsigned number from 1 to
// 16384. "640x", "-1x5" and "640x480x2" all fail, since from_chars must succeed and stop exactly
// at the end. w and h may already be changed when this returns false, so callers should not go on
// with them.
bool parse_size(std::string_view text, uint32_t& w, uint32_t& h) {
  size_t x = text.find('x');
  if (x == std::string_view::npos) return false;
  auto whole = [](std::string_view t, uint32_t& out) {
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
    return ec == std::errc() && end == t.data() + t.size();
  };
  return whole(text.substr(0, x), w) && whole(text.substr(x + 1), h) && w > 0 && h > 0 && w <= 16384 && h <= 16384;
}

// Draws a scene with the software view and writes it as a PNG. The path is: load the scene, settle
// variables and joints, evaluate a frame, draw it, read it back, encode it and write the file.
// Nothing is written to the output path unless all the earlier steps succeed.
int render_command(int argc, char** argv) {
  if (argc < 4) return usage();
  std::string form = argv[2], out_path = argv[3], control, project;
  uint32_t width = 640, height = 480;
  // -1 means no --quality was given, and the renderer's own choice is then left alone.
  int quality = -1;
  std::optional<std::string> scenario;
  std::optional<double> at;
  for (int i = 4; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (scene_option(argc, argv, i, control, project)) continue;
    if (i + 1 >= argc) return usage();
    // All remaining options take a value, so it is fetched once here; a last option without one
    // was caught by the line above.
    std::string_view value = argv[++i];
    if (arg == "--size") {
      if (!parse_size(value, width, height)) return usage();
    } else if (arg == "--scenario") {
      scenario = std::string(value);
    } else if (arg == "--at") {
      at = time_arg(value);
      if (!at) return usage();
    } else if (arg == "--quality") {
      if (value != "0" && value != "1" && value != "2") return usage();
      quality = value[0] - '0';
    } else {
      return usage();
    }
  }
  std::optional<CompiledScene> scene = load_scene(form, control, project);
  if (!scene) return 2;
  ExprVars vars = scene_default_vars(scene->devices);
  JointMotion motion = joint_motion_new(scene->joints, vars);
  // There are three starting states. A scenario replaces both variables and joints with the end of
  // its run. --at alone runs with a null scenario, so only time passes. With neither, the defaults
  // made above are drawn as they are.
  if (scenario) {
    std::optional<ScenarioRun> run = scenario_run(*scene, *scenario, at);
    if (!run) return 1;
    // Variables and motion come from the same run and have to be replaced together, or the frame
    // would mix two moments.
    vars = std::move(run->vars);
    motion = std::move(run->motion);
  } else if (at) {
    ScenarioRun run = run_scenario(scene->joints, vars, nullptr, static_cast<float>(*at));
    vars = std::move(run.vars);
    motion = std::move(run.motion);
  }
  // Taken from the output size, so the camera matches the picture: 640 by 480 gives about 1.333.
  // The division cannot be by zero, because parse_size refuses a zero height.
  float aspect = static_cast<float>(width) / static_cast<float>(height);
  RenderFrame frame = evaluate_scene_frame(*scene, vars, motion, aspect, CameraOverride{});
  // The frame's messages go to stderr and do not stop the rendering.
  for (const std::string& text : frame.texts) std::cerr << text << "\n";

  auto view = tolva3d::software_view();
  if (!view) return std::cout << view.error() << "\n", 1;
  // Set before drawing, as the picture read back below is that of the last frame drawn.
  if (quality >= 0) vesk3d::renderer_set_quality_override(**view, static_cast<uint8_t>(quality));
  if (auto s = vesk3d::renderer_draw_frame(**view, width, height, frame); !s) return std::cout << s.error() << "\n", 1;
  auto image = vesk3d::renderer_read_last_frame(**view);
  if (!image) return std::cout << image.error() << "\n", 1;
  auto png = vesk2d::encode_png_rgba(image->rgba, image->width, image->height);
  if (!png) return std::cout << "PNG 编码失败\n", 1;
  std::ofstream out(out_path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
  // The flush comes before the test because a small file may still sit in the stream's buffer,
  // where a full disk or similar failure would not have shown yet.
  if (!out.flush()) return std::cout << "写不了 " << out_path << "\n", 1;
  return 0;
}

}  // namespace

// Hands the full argv to the chosen command, so every command counts its own arguments from index
// 2. A missing or unknown verb ends in usage and exit code 2.
int main(int argc, char** argv) {
  std::string verb = argc > 1 ? argv[1] : "";
  if (verb == "expr") return expr_command(argc, argv);
  if (verb == "template") return template_command(argc, argv);
  if (verb == "compile") return compile_command(argc, argv);
  if (verb == "motion") return motion_command(argc, argv);
  if (verb == "at") return at_command(argc, argv);
  if (verb == "frame") return frame_command(argc, argv);
  if (verb == "dump") return dump_command(argc, argv);
  if (verb == "check") return check_command(argc, argv);
  if (verb == "scenario") return scenario_command(argc, argv);
  if (verb == "render") return render_command(argc, argv);
  return usage();
}
