// The 3D viewport jobs of a form: for each RobotArm3D and AIObserver control that shows a 3D
// picture, the RenderFrame to render and the control's rectangle. The form's 3D pass renders
// each job and hands the picture back under the control's name. Every robot frame is built
// from a small World3D made and dropped within the call; only the GPU meshes of each robot model
// stay, in a process-wide cache keyed by the model's source.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vesk-ui/form.h"
#include "vesk-ui/robot.h"
#include "vesk3d/geom/mesh.h"
#include "vesk3d/world/frame.h"
#include "vesk3d/world/material.h"

namespace vesk_ui {

class Catalog;

struct ViewportJob {
  std::string name, type;
  vesk3d::RenderFrame frame;
  ChildRect rect;
  // What the frame was built from, for tools and tests: the world's root objects in order
  // (robot arms), the network's layers with their neuron counts and the line budget (observers).
  std::vector<std::string> objects;
  std::vector<std::pair<std::string, uint32_t>> layers;
  std::optional<uint32_t> line_budget;
};

// The job of one control of that type, or none: hidden (or on a hidden layer), a type without a
// 3D view, an AIObserver outside its network mode or with propagation off.
std::optional<ViewportJob> robot_view_frame(const FormState& form, const Catalog& catalog, std::string_view name,
                                            std::string_view type, const ChildRect& rect);

// The jobs of the form's controls in order, made one at a time as they are asked for.
class ViewFrames {
 public:
  ViewFrames(const FormState& form, const Catalog& catalog);
  std::optional<ViewportJob> next();

 private:
  const FormState& form_;
  const Catalog& catalog_;
  std::vector<std::pair<std::string, std::string>> controls_;
  size_t index_ = 0;
};
ViewFrames collect_view_frames(const FormState& form, const Catalog& catalog);

// A robot mesh part as a renderer mesh in view axes: corners welded on a 0.25 mm grid for
// smooth normals across creases gentler than about 42°, corners themselves not shared.
vesk3d::Mesh robot_part_mesh(const RobotPart& part);
// A standard-shaded opaque (alpha ≥ 0.999) or transparent material, metalness 0 … 1,
// roughness 0.04 … 1, no maps.
vesk3d::Material pbr_material(const vesk3d::Vec4& rgba, float metalness, float roughness);
// The 64 × 64 RGBA pixels of the workshop floor's "epoxy64" texture.
std::vector<uint8_t> epoxy64_pixels();

// ---- the AIObserver network view ---------------------------------------------------------------

// Hidden layer sizes from a text such as "128x64" or "64, 32 → 16": at most six whole numbers,
// "+" allowed; 16, 64, 16 when there are none.
std::vector<uint32_t> parse_layer_sizes(std::string_view text);
struct NetworkFrame {
  vesk3d::RenderFrame frame;
  std::vector<std::pair<std::string, uint32_t>> layers;
  uint32_t line_budget = 0;
  // Of each layer: centre, radius, name — the click picks the nearest one the ray enters.
  struct PickSphere {
    vesk3d::Vec3 centre;
    float radius = 0;
    std::string name;
  };
  std::vector<PickSphere> picks;
};
NetworkFrame ai_observer_network_frame(const FormState& form, const Catalog& catalog, const ControlNode& node,
                                       float width, float height);
// (ai_observer_animates, in vesk-ui/tick.h, says whether the network view animates.)
// false in design mode; else whether it animates, and its animation phase.
std::pair<bool, float> ai_observer_needs_tick(const FormState& form, const Catalog& catalog,
                                              const ControlNode& node);
// The layer a click at (px, py) inside the control's rectangle `r` picks through the frame's
// camera: the nearest pick sphere the ray enters in front of the eye; none when it meets none.
// The pointer handler writes it into `selected_node` and raises "on_select_node".
std::optional<std::string> ai_observer_pick(const FormState& form, const Catalog& catalog, const ControlNode& node,
                                            const ChildRect& r, float px, float py);

}  // namespace vesk_ui
