// tolva-scene: the scene language from a shell.
//   tolva-scene expr 'TEXT' [--var NAME=VALUE …] [--scope S] [--assert]
//   tolva-scene template 'TEXT'
//   tolva-scene compile FORM.fm [--control NAME] [--project DIR] [--nodes] [--devices] [--joints]
//                               [--settings] [--scenarios]
//   tolva-scene motion FORM.fm --dt S --steps N [--var NAME=VALUE …] [--control NAME] [--project DIR]
//   tolva-scene at FORM.fm X Y Z [--control NAME] [--project DIR]
// Exit 0 on success, 1 on a parse or evaluation error or a scene with errors, 2 on usage or an
// unreadable form.
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "scene_json.h"
#include "vesk-fm/document.h"
#include "vesk-pal/text.h"
#include "vesk3d/expr/expr.h"
#include "vesk3d/expr/template.h"
#include "vesk3d/motion/joints.h"
#include "vesk3d/motion/point_query.h"
#include "vesk3d/scene/compile.h"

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
    "       tolva-scene at FORM.fm X Y Z [--control NAME] [--project DIR]\n";

int usage() {
  std::cerr << kUsage;
  return 2;
}

void print(const OrderedJson& j) {
  std::cout << j.dump(-1, ' ', false, OrderedJson::error_handler_t::replace) << "\n";
}

// A number, true or false, a "#RRGGBB" colour, else the text itself.
ExprValue var_value(std::string_view text) {
  double x = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), x);
  if (!text.empty() && ec == std::errc() && end == text.data() + text.size()) return ExprValue::number(x);
  if (text == "true" || text == "false") return ExprValue::boolean(text == "true");
  if (text.starts_with("#")) {
    if (auto c = parse_color(text)) return ExprValue::color(*c);
  }
  return ExprValue::text(std::string(text));
}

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
  if (project.empty()) {
    std::filesystem::path folder = std::filesystem::path(form).parent_path();
    project = folder.empty() ? "." : folder.string();
  }
  auto files = project_file_source(project);
  return compile_scene(fm_node_to_def(*block), *files);
}

// --control and --project, taken out of the arguments that follow the form.
bool scene_option(int argc, char** argv, int& i, std::string& control, std::string& project) {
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

std::optional<double> number_arg(std::string_view text) {
  double x = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), x);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return x;
}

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
    errors |= p.severity == Severity::Error;
  }
  if (nodes) {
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

int motion_command(int argc, char** argv) {
  if (argc < 3) return usage();
  std::string form = argv[2];
  std::string control, project;
  std::optional<double> dt, steps;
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
  for (const auto& [name, value] : overrides) vars.set(name, value);
  JointMotion motion = joint_motion_new(scene->joints, vars);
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
  for (size_t i = 1; i < scene->nodes.size(); ++i) candidates.push_back(i);
  NodesAtPoint query(boxes, scene->nodes, point, std::move(candidates), boxes);
  std::vector<std::pair<float, size_t>> hits;
  while (auto hit = query.next()) hits.push_back(*hit);
  // The smallest box first: the most specific node holding the point.
  std::stable_sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [volume, node] : hits)
    print({{"volume", tolva3d::json_number(volume)}, {"path", scene->nodes[node].path}});
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string verb = argc > 1 ? argv[1] : "";
  if (verb == "expr") return expr_command(argc, argv);
  if (verb == "template") return template_command(argc, argv);
  if (verb == "compile") return compile_command(argc, argv);
  if (verb == "motion") return motion_command(argc, argv);
  if (verb == "at") return at_command(argc, argv);
  return usage();
}
