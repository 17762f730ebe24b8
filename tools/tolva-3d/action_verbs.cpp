// The JSON actions on a world from a shell, and the neural-network view's layout, frame and
// picture from a JSON description of the layers.
#include "action_verbs.h"

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "render_verbs.h"
#include "vesk3d/neural/neural.h"
#include "vesk3d/world/action.h"
#include "vesk3d/world/inspect.h"

namespace tolva3d {

namespace {

using nlohmann::json;
using Ordered = nlohmann::ordered_json;

// Two verbs live here. action_command hands JSON text to dispatch_action_text on a World3D and
// prints the replies. neural_command turns a description into layers, a layout, a frame and a
// picture, and stops after the last stage that was asked for. Both return the exit code: 0 for
// success, 1 for failing input or output, 2 for usage. Error texts go to stdout like the results.
// print writes one compact line and replaces invalid UTF-8, on which dump would otherwise throw.
void print(const Ordered& j) { std::cout << j.dump(-1, ' ', false, json::error_handler_t::replace) << "\n"; }

Ordered refused(std::string text) {
  Ordered r = Ordered::object();
  r["ok"] = false;
  r["error"] = std::move(text);
  return r;
}

// A missing key and a value that is not a number both give the fallback; integers are accepted and
// converted.
float num(const json& j, const char* key, float fallback) {
  auto it = j.find(key);
  return it != j.end() && it->is_number() ? it->get<float>() : fallback;
}

// Accepts integers from 0 to UINT32_MAX. -1, 4294967296, 3.0 (a float to the JSON library) and "3"
// all give the fallback, so the cast below cannot wrap.
uint32_t whole(const json& j, const char* key, uint32_t fallback) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_number_integer() || it->get<int64_t>() < 0 || it->get<int64_t>() > UINT32_MAX)
    return fallback;
  return static_cast<uint32_t>(it->get<int64_t>());
}

// Unusable entries are dropped, not replaced: [3, -1, "x", 7] gives 3 and 7.
std::vector<uint32_t> indices(const json& j, const char* key) {
  std::vector<uint32_t> out;
  auto it = j.find(key);
  if (it == j.end() || !it->is_array()) return out;
  for (const json& v : *it)
    if (v.is_number_integer() && v.get<int64_t>() >= 0 && v.get<int64_t>() <= UINT32_MAX)
      out.push_back(static_cast<uint32_t>(v.get<int64_t>()));
  return out;
}

// Messages are printed here, so the caller just returns 1. On failure, layers may already hold the
// entries before the bad one.
bool read_layers(const json& in, std::vector<vesk3d::NeuralLayer>& layers) {
  auto it = in.find("layers");
  if (it == in.end() || !it->is_array()) return std::cout << "要有 \"layers\" 列表\n", false;
  for (const json& l : *it) {
    if (!l.is_object()) return std::cout << "每一层要写成对象\n", false;
    vesk3d::NeuralLayer layer;
    if (auto n = l.find("name"); n != l.end() && n->is_string()) layer.name = n->get<std::string>();
    // A non-number becomes 0 instead of being skipped, which keeps later values at their index:
    // [0.5, null, 1] stays three long. Labels below do the same with nullopt.
    if (auto v = l.find("values"); v != l.end() && v->is_array())
      for (const json& x : *v) layer.values.push_back(x.is_number() ? x.get<float>() : 0.0f);
    layer.dimmed = indices(l, "dimmed");
    layer.highlighted = indices(l, "highlighted");
    if (auto v = l.find("labels"); v != l.end() && v->is_array())
      for (const json& x : *v)
        layer.labels.push_back(x.is_string() ? std::optional<std::string>(x.get<std::string>()) : std::nullopt);
    layer.count = whole(l, "count", 0);
    // value() with a bool default throws when the key holds another type, so the first lookup
    // fetches plain JSON and tests it; the second runs just for a real boolean.
    layer.marked = l.value("marked", json(false)).is_boolean() && l.value("marked", false);
    layer.selected = l.value("selected", json(false)).is_boolean() && l.value("selected", false);
    // A missing, negative or non-integer kind falls back to 1; 3 and above are read as given and
    // refused on the next line.
    const uint32_t kind = whole(l, "kind", 1);
    if (kind > 2) return std::cout << "\"kind\" 要写成 0、1 或 2\n", false;
    layer.kind = static_cast<uint8_t>(kind);
    layers.push_back(std::move(layer));
  }
  return true;
}

// Entries that are not objects are skipped, and missing fields become 0. Serves both "links" and
// "highlights".
std::vector<vesk3d::NeuralLink> read_links(const json& in, const char* key) {
  std::vector<vesk3d::NeuralLink> out;
  auto it = in.find(key);
  if (it == in.end() || !it->is_array()) return out;
  for (const json& l : *it) {
    if (!l.is_object()) continue;
    out.push_back({whole(l, "from_layer", 0), whole(l, "from_index", 0), whole(l, "to_layer", 0),
                   whole(l, "to_index", 0), num(l, "weight", 0), num(l, "strength", 0)});
  }
  return out;
}

Ordered layout_json(const vesk3d::NeuralLayout& layout) {
  Ordered nodes = Ordered::array();
  for (const vesk3d::NeuralNode& n : layout.nodes) {
    Ordered node = Ordered::object();
    node["name"] = n.name;
    node["layer"] = n.layer;
    node["index"] = n.index;
    node["position"] = vesk3d::json_vec3(n.position);
    node["size"] = vesk3d::json_float(n.size);
    nodes.push_back(std::move(node));
  }
  Ordered ranges = Ordered::array();
  for (auto [first, count] : layout.ranges) ranges.push_back(Ordered::array({first, count}));
  Ordered out = Ordered::object();
  out["nodes"] = std::move(nodes);
  out["ranges"] = std::move(ranges);
  return out;
}

Ordered frame_json(const vesk3d::RenderFrame& frame) {
  Ordered labels = Ordered::array();
  for (const vesk3d::FrameLabel& l : frame.labels) {
    Ordered label = Ordered::object();
    label["text"] = l.text;
    label["node"] = l.node_index;
    labels.push_back(std::move(label));
  }
  size_t on_top = 0;
  // on_top counts as 0 or 1, so 10 segments with 3 on top give 7 "lines" and 3 "on_top_lines".
  for (const auto& s : frame.line_segments) on_top += s.on_top;
  Ordered camera = Ordered::object();
  camera["eye"] = vesk3d::json_vec3(frame.camera.eye);
  camera["target"] = vesk3d::json_vec3(frame.camera.target);
  camera["distance"] = vesk3d::json_float(frame.camera.distance);
  Ordered out = Ordered::object();
  // front() on an empty vector is undefined, hence the test. The count covers the first instanced
  // entry.
  out["instances"] = frame.instanced.empty() ? 0 : frame.instanced.front().instance_count();
  out["labels"] = std::move(labels);
  out["lines"] = frame.line_segments.size() - on_top;
  out["on_top_lines"] = on_top;
  out["camera"] = std::move(camera);
  return out;
}

}  // namespace

bool read_text(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  // On failure out keeps its old content. An empty file is a success with empty text.
  if (!in) return false;
  std::ostringstream s;
  s << in.rdbuf();
  out = s.str();
  return true;
}

int action_command(int argc, char** argv) {
  // One payload on a fresh world. Exit 1 means the text was not JSON; a payload that parses gives
  // 0, whatever its reply says.
  if (argc == 3) {
    vesk3d::World3D world;
    auto reply = vesk3d::dispatch_action_text(world, argv[2]);
    if (!reply) return print(refused("JSON 读不懂")), 1;
    std::cout << *reply << "\n";
    return 0;
  }
  if (argc == 4 && std::string_view(argv[2]) == "--lines") {
    std::string text;
    if (!read_text(argv[3], text)) return std::cout << "读不到 " << argv[3] << "\n", 1;
    install_decoder();
    // One world serves the whole file, so a line acts on what the earlier lines left behind.
    vesk3d::World3D world;
    std::istringstream lines(text);
    std::string line;
    size_t number = 0;
    while (std::getline(lines, line)) {
      // Counted before blank lines are skipped, so the number in a refusal is the line's place in
      // the file.
      ++number;
      // getline leaves the \r of a CRLF ending in place; counting it as blank keeps empty lines of
      // such files from being refused.
      if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
      auto reply = vesk3d::dispatch_action_text(world, line);
      if (!reply) {
        // A bad line gets its refusal as JSON and the loop goes on, so output stays one reply per
        // non-blank line and the exit code is still 0.
        print(refused("第 " + std::to_string(number) + " 行不是 JSON"));
        continue;
      }
      std::cout << *reply << "\n";
    }
    return 0;
  }
  return 2;
}

int neural_command(int argc, char** argv) {
  if (argc < 3) return 2;
  bool layout_out = false, frame_out = false;
  std::string png;
  uint32_t width = 640, height = 480;
  for (int i = 3; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--layout") {
      layout_out = true;
    } else if (a == "--frame") {
      frame_out = true;
    } else if (a == "--out" && i + 1 < argc) {
      png = argv[++i];
    } else if (a == "--size" && i + 1 < argc) {
      if (!parse_size(argv[++i], width, height)) return std::cout << "--size 要写成 宽x高\n", 2;
    } else {
      return 2;
    }
  }
  // With no output requested, the layout is printed; --size alone does not count as a request.
  if (!layout_out && !frame_out && png.empty()) layout_out = true;
  std::string text = argv[2];
  // Text starting with '{' is the JSON itself; anything else, even JSON after a leading space, is
  // taken as a path.
  if ((text.empty() || text[0] != '{') && !read_text(argv[2], text)) return std::cout << "读不到 " << argv[2] << "\n", 1;
  // With exceptions off, a syntax error comes back as a discarded value, which the next line tests
  // for.
  json in = json::parse(text, nullptr, false);
  if (in.is_discarded() || !in.is_object()) return std::cout << "JSON 读不懂：" << argv[2] << "\n", 1;
  std::vector<vesk3d::NeuralLayer> layers;
  if (!read_layers(in, layers)) return 1;
  vesk3d::NeuralLayout layout = vesk3d::neural_layout(layers);
  if (layout_out) print(layout_json(layout));
  if (!frame_out && png.empty()) return 0;
  vesk3d::Propagation propagation;
  if (auto t = in.find("t"); t != in.end() && t->is_number()) propagation.t = t->get<float>();
  propagation.round_trip = in.value("round_trip", json(false)).is_boolean() && in.value("round_trip", false);
  // An "aspect" in the input wins. Otherwise a picture uses its own shape, 640 by 480 giving about
  // 1.33, and a bare frame uses 1. Without the casts the integer division would give 1.
  const float aspect = num(in, "aspect", png.empty() ? 1.0f : static_cast<float>(width) / static_cast<float>(height));
  vesk3d::RenderFrame frame = vesk3d::neural_frame_build(
      layout, layers, read_links(in, "links"), read_links(in, "highlights"), aspect, num(in, "yaw", 0),
      num(in, "pitch", 0), num(in, "distance", 8), whole(in, "max_lines", 2000), propagation);
  // Printed before drawing, so the frame's JSON is out even when the renderer then fails.
  if (frame_out) print(frame_json(frame));
  if (png.empty()) return 0;
  auto view = software_view();
  if (!view) return std::cout << view.error() << "\n", 1;
  if (auto s = vesk3d::renderer_draw_frame(**view, width, height, frame); !s) return std::cout << s.error() << "\n", 1;
  auto image = vesk3d::renderer_read_last_frame(**view);
  if (!image) return std::cout << image.error() << "\n", 1;
  return write_png(*image, png) ? 0 : 1;
}

}  // namespace tolva3d
