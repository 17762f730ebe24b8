// The 3D network view of an AIObserver: the observed AIModel's layer sizes laid out by the
// neural view of the 3D world, with the camera and line budget of the control, and the click
// that picks a layer through the same frame.
#include <algorithm>
#include <charconv>
#include <cmath>

#include "vesk-ui/layout.h"
#include "vesk-ui/observer.h"
#include "vesk-ui/props.h"
#include "vesk-ui/tick.h"
#include "vesk-ui/view_frames.h"
#include "vesk3d/neural/neural.h"

namespace vesk_ui {

// Turns a list of layer sizes and the recorded state of a model into a 3D frame, and turns a click
// back into a layer name. The frame builder puts an input layer, the parsed hidden layers and an
// output layer in order, adds recorded values and links, and derives a pick sphere for each layer
// that has nodes. Picking rebuilds that frame at the control's size and casts a ray from its
// camera, so the properties, model state and rectangle must match those used for drawing. The tick
// query reports the same animation phase that the builder reads.
std::vector<uint32_t> parse_layer_sizes(std::string_view text) {
  std::vector<uint32_t> sizes;
  std::string piece;
  auto flush = [&] {
    std::string_view p = piece;
    while (!p.empty() && std::isspace(static_cast<unsigned char>(p.front()))) p.remove_prefix(1);
    while (!p.empty() && std::isspace(static_cast<unsigned char>(p.back()))) p.remove_suffix(1);
    // std::from_chars accepts no leading plus, so "+32" needs it removed to be read as 32.
    if (!p.empty() && p.front() == '+') p.remove_prefix(1);
    uint32_t v = 0;
    // Pieces after the sixth accepted size are ignored.
    if (!p.empty() && sizes.size() < 6) {
      auto [end, ec] = std::from_chars(p.data(), p.data() + p.size(), v);
      // The whole piece must be a number that fits 32 bits; "12a" or an overflowing value is
      // dropped and the rest of the list still counts.
      if (ec == std::errc() && end == p.data() + p.size()) sizes.push_back(v);
    }
    piece.clear();
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    if (ch == ' ' || ch == ',' || ch == '>' || ch == 'x') {
      flush();
    } else if (text.substr(i, 3) == "→") {
      flush();
      i += 2;
    } else {
      piece += ch;
    }
  }
  // The last size has no separator behind it, so it needs its own flush.
  flush();
  if (sizes.empty()) return {16, 64, 16};
  return sizes;
}

// Builds the layers, links, camera frame and pick spheres from the control's properties and the
// form's model state. Nothing in the form is changed, so it can serve drawing and picking alike.
NetworkFrame ai_observer_network_frame(const FormState& form, const Catalog& catalog, const ControlNode& node,
                                       float width, float height) {
  const std::string target = prop_text_or_default(node, catalog, "target");
  const std::string selected = prop_text_or_default(node, catalog, "selected_node");
  std::string hidden;
  for (const auto& [name, type] : form_list_controls(form))
    if (type == "AIModel" && (target.empty() || name == target)) {
      if (auto path = find_control_path(form, name)) hidden = prop_text_or_default(control_at_path(form, *path), catalog, "hidden_layers");
      // The first matching model decides, even if its hidden_layers is empty; the default sizes
      // then apply.
      break;
    }
  if (hidden.empty()) hidden = "16,64,16";
  // The runtime state of the model named by `target`; with no target, or none under that name,
  // the first the form holds.
  const AiModelState* model = nullptr;
  if (!target.empty())
    if (auto it = form.views.ai_models.find(target); it != form.views.ai_models.end()) model = &it->second;
  if (!model && !form.views.ai_models.empty()) model = &form.views.ai_models.begin()->second;
  std::vector<vesk3d::NeuralLayer> layers;
  auto layer = [&](std::string name, uint32_t count, uint8_t kind) {
    vesk3d::NeuralLayer l;
    // Compared before `name` is moved from on the next line.
    l.selected = selected == name;
    l.name = std::move(name);
    l.count = count;
    l.kind = kind;
    layers.push_back(std::move(l));
  };
  layer("input", 784, 0);
  const std::vector<uint32_t> sizes = parse_layer_sizes(hidden);
  std::vector<vesk3d::NeuralLink> links;
  for (size_t i = 0; i < sizes.size(); ++i) {
    layer("act" + std::to_string(i + 1), sizes[i], 1);
    if (!model) continue;
    // This reference into `layers` holds because no layer is added until the next round of the
    // loop.
    vesk3d::NeuralLayer& hidden_layer = layers.back();
    auto a = model->activation_records.begin();
    while (auto v = find_record_by_name(a, model->activation_records.end(), hidden_layer.name)) hidden_layer.values.push_back(*v);
    const auto into = static_cast<uint32_t>(layers.size() - 1);
    auto l = model->link_records.begin();
    // Link records are looked up under the name of the receiving layer, and the sender is the
    // layer just before it: for act1, `into` is 1 and the links come from 0, the input. The output
    // layer gets no links here.
    while (auto r = find_record_by_name(l, model->link_records.end(), hidden_layer.name))
      links.push_back({into - 1, r->from, into, r->to, r->weight, r->strength});
  }
  layer("output", 9, 2);
  for (int d = 1; d <= 9; ++d) layers.back().labels.push_back(std::to_string(d));

  NetworkFrame out;
  for (const auto& l : layers) out.layers.emplace_back(l.name, l.count);
  const std::string mode = prop_text_or_default(node, catalog, "propagation_mode");
  const float max_lines = prop_number(node, catalog, "max_lines");
  // The negated comparison also sends NaN to 100, and both limits apply before the cast, which is
  // undefined for values out of range. So 50 gives 100, 1500.7 gives 1500 and 30000 gives 20000.
  out.line_budget = mode == "nodes_only" ? 0
                    : !(max_lines > 100) ? 100
                    : max_lines > 20000  ? 20000
                                         : static_cast<uint32_t>(max_lines);
  const vesk3d::NeuralLayout layout = vesk3d::neural_layout(layers);
  const float aspect = std::max(width / std::max(height, 1.0f), 0.2f);
  // Stays empty unless the control animates; an animating control with no stored phase yet starts
  // at 0.
  std::optional<float> phase;
  if (ai_observer_animates(form, catalog, node)) {
    auto it = form.device_anim.find(node.name);
    phase = it != form.device_anim.end() ? it->second : 0.0f;
  }
  out.frame = vesk3d::neural_frame_build(layout, layers, links, {}, aspect, prop_number(node, catalog, "yaw"),
                                         prop_number(node, catalog, "pitch"), prop_number(node, catalog, "distance"),
                                         out.line_budget, vesk3d::Propagation{phase, false});
  // A pick sphere per layer around the middle of its drawn neurons.
  for (size_t li = 0; li < layout.ranges.size() && li < layers.size(); ++li) {
    const auto [first, count] = layout.ranges[li];
    // An empty layer has no first node to read for the bounds below, so it gets no sphere and
    // cannot be picked.
    if (count == 0) continue;
    vesk3d::Vec3 lo = layout.nodes[first].position, hi = lo;
    for (size_t k = first; k < first + count; ++k)
      for (int a = 0; a < 3; ++a) {
        lo[a] = std::min(lo[a], layout.nodes[k].position[a]);
        hi[a] = std::max(hi[a], layout.nodes[k].position[a]);
      }
    const vesk3d::Vec3 c{(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
    // Layers stand 2 units apart along x: a radius under 1 keeps neighbouring spheres apart.
    const float extent = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
    // Half the largest extent, within limits: 1.2 gives 0.6, while a layer of a single neuron
    // still gets 0.3 to click on.
    const float r = std::clamp(0.5f * extent, 0.3f, 0.95f);
    out.picks.push_back({c, r, layers[li].name});
  }
  return out;
}

// The flag says whether ticking is needed, the number is the current phase. Design mode stops the
// ticking whatever the control's settings.
std::pair<bool, float> ai_observer_needs_tick(const FormState& form, const Catalog& catalog, const ControlNode& node) {
  if (form.design_mode || !ai_observer_animates(form, catalog, node)) return {false, 0};
  auto it = form.device_anim.find(node.name);
  return {true, it != form.device_anim.end() ? it->second : 0.0f};
}

// Returns the name of the layer whose sphere the click ray enters first, or nothing if it misses
// them all.
std::optional<std::string> ai_observer_pick(const FormState& form, const Catalog& catalog, const ControlNode& node,
                                            const ChildRect& r, float px, float py) {
  const NetworkFrame net = ai_observer_network_frame(form, catalog, node, r.width, r.height);
  // The pointer as a ray through the frame's camera: invert projection · view.
  const float nx = (px - r.left) / std::max(r.width, 1.0f) * 2 - 1;
  // Screen y grows downwards and clip y upwards, hence the flip: in a height of 200, a pointer 50
  // below the top gives 0.5.
  const float ny = 1 - (py - r.top) / std::max(r.height, 1.0f) * 2;
  const auto& cam = net.frame.camera;
  const std::optional<vesk3d::Mat4> inverse = vesk3d::mat4_inverse(vesk3d::mat4_mul(cam.proj, cam.view));
  if (!inverse) return std::nullopt;
  const vesk3d::Mat4& inv = *inverse;
  auto unproject = [&](float z) {
    const float v[4] = {nx, ny, z, 1};
    float o[4] = {0, 0, 0, 0};
    // The matrix is stored column by column, so the element at row and column c is at 4 * c + row.
    for (int row = 0; row < 4; ++row)
      for (int c = 0; c < 4; ++c) o[row] += inv[4 * c + row] * v[c];
    return vesk3d::Vec3{o[0] / o[3], o[1] / o[3], o[2] / o[3]};
  };
  // Two depths under the same pixel give the direction of the ray; its origin is the camera's eye.
  const vesk3d::Vec3 a = unproject(0), b = unproject(1);
  vesk3d::Vec3 d{b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  // Written so that a NaN length, as from a zero divisor in the unprojection, is turned away along
  // with zero.
  if (!(len > 0)) return std::nullopt;
  for (float& x : d) x /= len;
  const vesk3d::Vec3 eye = cam.eye;
  std::optional<std::pair<float, std::string>> best;
  for (const auto& s : net.picks) {
    const vesk3d::Vec3 m{eye[0] - s.centre[0], eye[1] - s.centre[1], eye[2] - s.centre[2]};
    const float bq = m[0] * d[0] + m[1] * d[1] + m[2] * d[2];
    const float cq = m[0] * m[0] + m[1] * m[1] + m[2] * m[2] - s.radius * s.radius;
    // This short form of the quadratic needs a unit direction, hence the division above. For a
    // sphere of radius 0.5 straight ahead at distance 5, bq is -5, cq 24.75 and disc 0.25, so the
    // ray enters at 4.5.
    const float disc = bq * bq - cq;
    if (disc < 0) continue;
    const float t = -bq - std::sqrt(disc);
    // An eye inside the sphere counts as entering at 0; a sphere wholly behind the eye gets -1 and
    // is skipped.
    const float enter = t >= 0 ? t : (-bq + std::sqrt(disc) >= 0 ? 0.0f : -1.0f);
    if (enter < 0) continue;
    // On equal distances the earlier layer wins.
    if (!best || enter < best->first) best = {{enter, s.name}};
  }
  if (!best) return std::nullopt;
  return best->second;
}

}  // namespace vesk_ui
