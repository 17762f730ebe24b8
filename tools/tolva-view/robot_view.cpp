// tolva-view frame: the 3D viewport job of one control as JSON, after optional steps.
// tolva-view robot-mesh: the seven triangle counts of a robot model source.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

#include "robot_view.h"
#include "steps.h"
#include "vesk-render/canvas.h"
#include "vesk-ui/scene3d.h"
#include "vesk-ui/layout.h"
#include "vesk-ui/props.h"
#include "vesk-ui/robot.h"
#include "vesk-ui/view_frames.h"

namespace tolva_view {

namespace {

using vesk_ui::Json;

// At most four decimals, so 0.123456 is written 0.1235 and 2.0 becomes the integer 2.
Json num(double v) { return rounded_number(v); }
Json vec(const vesk3d::Vec3& v) { return Json::array({num(v[0]), num(v[1]), num(v[2])}); }

// A mode outside the three cases, no fog included, is written as "off".
const char* fog_mode(vesk3d::FogMode m) {
  switch (m) {
    case vesk3d::FogMode::Linear: return "linear";
    case vesk3d::FogMode::Exponential: return "exp";
    case vesk3d::FogMode::ExponentialSquared: return "exp2";
    default: return "off";
  }
}

// The count in "line_vertices" covers the whole frame, while `lines` limits just how many of those
// vertices are listed under "lines". Keys such as "objects", "layers" and "line_budget" are left
// out when the job has nothing for them, so a reader must treat a missing key as none.
Json job_json(const vesk_ui::ViewportJob& job, size_t lines) {
  const vesk3d::RenderFrame& f = job.frame;
  Json o = Json::object();
  o["control"] = job.name;
  o["type"] = job.type;
  o["draws"] = f.draws.size();
  if (!job.objects.empty()) o["objects"] = job.objects;
  o["eye"] = vec(f.camera.eye);
  o["target"] = vec(f.camera.target);
  // The vertical field of view from the projection's y scale.
  o["fov"] = num(2 * std::atan(1.0 / f.camera.proj[5]) * 180 / 3.14159265358979);
  o["fog"] = {{"mode", fog_mode(f.fog.mode)}, {"near", num(f.fog.near)}, {"far", num(f.fog.far)},
              {"density", num(f.fog.density)}};
  o["point_lights"] = f.point_lights.size();
  o["spot_lights"] = f.spot_lights.size();
  size_t vertices = 0;
  Json first = Json::array();
  for (const auto& batch : f.line_batches) {
    if (!batch.vertices) continue;
    vertices += batch.vertices->size();
    for (const auto& v : *batch.vertices) {
      // This leaves the inner loop only: later batches still add to `vertices`, then stop here at
      // once because the list is already full.
      if (first.size() >= lines) break;
      // One flat row of seven numbers: position x, y, z, then the four colour components.
      first.push_back({num(v.position[0]), num(v.position[1]), num(v.position[2]), num(v.color[0]), num(v.color[1]),
                       num(v.color[2]), num(v.color[3])});
    }
  }
  o["line_vertices"] = vertices;
  Json instanced = Json::array();
  for (const auto& d : f.instanced) instanced.push_back(d.instance_count());
  o["instanced"] = instanced;
  // A plain count at this point. For a Scene3D, add_scene_frame_fields below stores a list of
  // texts and names under the same key, so this line must stay ahead of that call or the count
  // would replace the list.
  o["labels"] = f.labels.size();
  if (!job.layers.empty()) {
    Json layers = Json::array();
    for (const auto& [name, count] : job.layers) layers.push_back(Json::array({name, count}));
    o["layers"] = layers;
  }
  if (job.line_budget) o["line_budget"] = *job.line_budget;
  if (lines > 0) o["lines"] = first;
  if (job.type == "Scene3D") {
    add_scene_frame_fields(o, f);
    // std::all_of is true for an empty range, so without this test a frame that draws nothing
    // would be reported as wireframe. A frame with draws but no instanced items still passes on
    // its draws alone.
    const bool items = !f.draws.empty() || !f.instanced.empty();
    if (items && std::all_of(f.draws.begin(), f.draws.end(), [](const auto& d) { return d.wireframe; }) &&
        std::all_of(f.instanced.begin(), f.instanced.end(), [](const auto& d) { return d.wireframe; }))
      o["wireframe"] = true;
  }
  return o;
}

int frame_usage() {
  std::cerr << "usage: tolva-view frame FORM.fm CONTROL [--size WxH] [--steps STEPS.json] [--lines N] [--stats]\n";
  return 2;
}

// "640x480" gives 640 and 480, and zero is accepted. The tests are written as !(w >= 0) so that
// NaN fails along with negative numbers. On failure `size` keeps its old value.
bool parse_size(const std::string& v, std::optional<std::pair<float, float>>& size) {
  float w = 0, h = 0;
  if (std::sscanf(v.c_str(), "%fx%f", &w, &h) != 2 || !(w >= 0) || !(h >= 0)) return false;
  size = {w, h};
  return true;
}

// The control's rectangle on the form, resized by --size.
std::optional<vesk_ui::ChildRect> control_rect(const vesk_ui::FormState& form, const vesk_ui::Catalog& catalog,
                                               const vesk_ui::ControlPath& path,
                                               const std::optional<std::pair<float, float>>& size) {
  // Only the extent is replaced; left and top stay where the layout put them. A value is returned
  // on every path, which is why the callers dereference the result directly.
  vesk_ui::ChildRect rect = vesk_ui::control_abs_rect(form, catalog, path);
  if (size) {
    rect.width = size->first;
    rect.height = size->second;
  }
  return rect;
}

}  // namespace

// args[0] is the subcommand, args[1] the form and args[2] the control, so options start at index 3
// and may come in any order. Output goes from the steps' own lines to the job's line to the stats
// line.
int run_frame(const std::vector<std::string>& args) {
  if (args.size() < 3) return frame_usage();
  std::optional<std::pair<float, float>> size;
  std::string steps_file;
  size_t lines = 0;
  bool stats = false;
  for (size_t i = 3; i < args.size(); ++i) {
    if (args[i] == "--stats") {
      stats = true;
      continue;
    }
    // Options other than --stats take a value, so one standing last is a usage error. After the
    // increment below, args[i - 1] is the option's name and `v` its value.
    if (i + 1 >= args.size()) return frame_usage();
    const std::string& v = args[++i];
    if (args[i - 1] == "--size") {
      if (!parse_size(v, size)) return frame_usage();
    } else if (args[i - 1] == "--steps") {
      steps_file = v;
    } else if (args[i - 1] == "--lines") {
      lines = static_cast<size_t>(std::strtoull(v.c_str(), nullptr, 10));
    } else {
      return frame_usage();
    }
  }
  // Starts as an empty list so that run_steps has something to walk when --steps is not given.
  std::optional<Json> steps = Json::array();
  // The assignment inside the condition runs only when a file was named. The list is read and
  // checked in full before the form is opened, so a malformed step stops the run before an earlier
  // one has taken effect.
  if (!steps_file.empty() && !(steps = read_steps(steps_file))) return 1;
  auto form = load_form(args[1]);
  if (!form) return 1;
  const vesk_ui::Catalog& catalog = vesk_ui::Catalog::builtin();
  run_steps(*form, catalog, *steps);
  // Stays empty when the control is not found or no job is built for it; the line printed is then
  // null and the exit code is still 0.
  std::optional<vesk_ui::ViewportJob> job;
  if (auto path = vesk_ui::find_control_path(*form, args[2]))
    job = vesk_ui::robot_view_frame(*form, catalog, args[2], vesk_ui::control_at_path(*form, *path).type_name,
                                    *control_rect(*form, catalog, *path, size));
  std::cout << (job ? job_json(*job, lines) : Json(nullptr)).dump() << "\n";
  // Printed last, so that compiles made while building the job are counted too.
  if (stats) print_stats(*form);
  return 0;
}

// The argument count alone tells the two forms apart: three without a size, five with one.
int run_labels(const std::vector<std::string>& args) {
  std::optional<std::pair<float, float>> size;
  if (args.size() == 5 && args[3] == "--size") {
    if (!parse_size(args[4], size)) return frame_usage();
  } else if (args.size() != 3) {
    std::cerr << "usage: tolva-view labels FORM.fm CONTROL [--size WxH]\n";
    return 2;
  }
  auto form = load_form(args[1]);
  if (!form) return 1;
  const vesk_ui::Catalog& catalog = vesk_ui::Catalog::builtin();
  const auto path = vesk_ui::find_control_path(*form, args[2]);
  if (!path || vesk_ui::control_at_path(*form, *path).type_name != "Scene3D") {
    std::cerr << args[2] << ": no Scene3D of that name\n";
    return 1;
  }
  const vesk_ui::ChildRect r = *control_rect(*form, catalog, *path, size);
  // The job itself is dropped here; what matters is whether one was built. Without one the answer
  // is an empty list and exit code 0, unlike a wrong control name, which exits 1.
  if (!vesk_ui::robot_view_frame(*form, catalog, args[2], "Scene3D", r)) {
    std::cout << "[]\n";
    return 0;
  }
  // The labels are laid out over the control's rectangle exactly as its drawing lays them out
  // over the rendered picture.
  const auto w = static_cast<uint32_t>(std::max(1.0f, std::ceil(r.left + r.width)));
  // The buffer reaches from the form's origin to the rectangle's far edges, because the labels are
  // placed in form coordinates. A top of 20.5 and a height of 100 give ceil(120.5) = 121 rows. The
  // lower bound of 1 keeps an empty rectangle from asking for a buffer with no pixels.
  const auto h = static_cast<uint32_t>(std::max(1.0f, std::ceil(r.top + r.height)));
  auto target = vesk_render::PixelBuffer::make(w, h);
  if (!target) return 1;
  vesk_render::Canvas canvas = vesk_render::canvas_new_segmented(*target);
  vesk_text::TextEngine engine;
  vesk_text::GlyphFontCache fonts;
  vesk_ui::DrawContext ctx(*form, canvas, {engine, fonts}, catalog);
  // Looked up after robot_view_frame has returned a job; the labels, the view projection and the
  // eye used below come from this entry, so keep that order.
  const vesk_ui::Scene3DRuntime& runtime = form->scene3d.controls.at(args[2]);
  const std::vector<vesk_ui::CalloutBox> boxes =
      vesk_ui::draw_scene_labels(ctx, runtime.labels->labels, runtime.labels->view_projection, runtime.eye,
                                 {r.left, r.top, r.left + r.width, r.top + r.height}, form->scene3d.clock);
  // The drawn pixels are not read back; the boxes returned by the drawing are the whole result.
  Json out = Json::array();
  for (const vesk_ui::CalloutBox& b : boxes)
    out.push_back({{"name", b.name}, {"x", num(b.x)}, {"y", num(b.y)}, {"w", num(b.w)}, {"h", num(b.h)}});
  std::cout << out.dump() << "\n";
  return 0;
}

int run_robot_mesh(const std::vector<std::string>& args) {
  if (args.size() != 2) {
    std::cerr << "usage: tolva-view robot-mesh VRM1-FILE|builtin:STEM|FOLDER\n";
    return 2;
  }
  const std::string& source = args[1];
  vesk_ui::SharedRobotModel model;
  // With an error code, is_directory returns false for a missing path instead of throwing, so such
  // a path reaches the file branch and is reported as unreadable.
  std::error_code ec;
  // rfind with position 0 matches at the start only, and substr(8) drops the prefix: "builtin:arm"
  // asks for "arm".
  if (source.rfind("builtin:", 0) == 0) {
    model = vesk_ui::builtin_robot_model(source.substr(8));
  } else if (std::filesystem::is_directory(source, ec)) {
    model = vesk_ui::load_robot_model_folder(source);
    // A folder that gives no model prints "none", kept apart from "empty", which is a model
    // without content. Both exit 0.
    if (!model) {
      std::cout << "none\n";
      return 0;
    }
  } else {
    std::ifstream in(source, std::ios::binary);
    if (!in) {
      std::cerr << source << ": cannot be read\n";
      return 1;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    model = std::make_shared<const vesk_ui::RobotModel>(
        vesk_ui::read_robot_mesh({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}));
  }
  if (model->empty()) {
    std::cout << "empty\n";
    return 0;
  }
  // One triangle count per part, in the order of model->parts.
  Json counts = Json::array();
  for (const auto& part : model->parts) counts.push_back(part.triangles.size());
  std::cout << counts.dump() << "\n";
  return 0;
}

}  // namespace tolva_view
