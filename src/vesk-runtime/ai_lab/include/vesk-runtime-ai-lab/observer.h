// The AIObserver control's drawing state: the lab's state (a language model's attention, or a
// graph model's layers, strongest weights and interventions) turned into the input of the 3D
// view's neural-network frame builder. It reads the lab and never changes it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "vesk-runtime-ai-lab/ai_lab.h"
#include "vesk3d/geom/math.h"
#include "vesk3d/neural/neural.h"
#include "vesk3d/world/frame.h"

namespace vesk_ui {
class Catalog;
struct ControlNode;
struct FormState;
struct ViewportJob;
}  // namespace vesk_ui

namespace vesk_runtime::ai_lab {

// The AIObserver properties this step reads, as the form holds them.
struct ObserverProps {
  std::string target;
  std::string view_mode = "network_3d";
  std::string propagation_mode = "full";
  std::string selected_node;
  bool animate_propagation = true;
  double max_lines = 2000;
  float yaw = 24, pitch = 18, distance = 10.5f;
};

// The properties of an AIObserver control: the texts "target", "propagation_mode" and
// "selected_node" as set (empty when not), the rest with the catalogue's defaults.
ObserverProps observer_props(const vesk_ui::ControlNode& node, const vesk_ui::Catalog& catalog);

// What the body knows of the view: its size and whether (and where) it animates.
struct ObserverViewport {
  float width = 0, height = 0;
  bool animate = false;  // form not hidden, control and layer visible, propagation animated
  float phase = 0;       // the control's animation value
};

// Everything handed to the frame builder for one draw.
struct ObserverPlan {
  bool language_model = false;
  std::string model;
  std::vector<vesk3d::NeuralLayer> layers;
  std::vector<vesk3d::NeuralLink> links;       // weight lines, strongest first per connection
  std::vector<vesk3d::NeuralLink> highlights;  // patched weights
  std::vector<float> attention;                // the first head of the first trace, T × T
  uint64_t attention_len = 0;                  // T
  uint32_t max_lines = 0;
  uint64_t per_pair = 0;  // lines per weight connection; 0 without weight lines
  float aspect = 1, yaw = 0, pitch = 0, distance = 0;
  bool animate = false;
  float phase = 0;
  bool live_training = false;
};

// The line budget of the properties: 0 for "nodes_only", else max_lines clamped to 100..=20000.
uint32_t observer_line_budget(const ObserverProps& props);

// The plan for the properties, or none when the view stays as it is ("off", no model, a graph
// that does not validate or has nothing to draw).
std::optional<ObserverPlan> observer_plan(const AiModelState& lab, const ObserverProps& props,
                                          const ObserverViewport& viewport);

// The neural-view builders of the 3D renderer; tests put a recording one in their place.
class NeuralFrameBuilder {
 public:
  virtual ~NeuralFrameBuilder() = default;
  virtual vesk3d::NeuralLayout layout(const std::vector<vesk3d::NeuralLayer>& layers) const;
  virtual vesk3d::RenderFrame build(const vesk3d::NeuralLayout& layout, const ObserverPlan& plan) const;
  virtual vesk3d::RenderFrame build_plain(const vesk3d::NeuralLayout& layout,
                                          const ObserverPlan& plan) const;
};

// A language model's attention between the positions of its first layer: one line for every
// probability above 0.15 of the first head of the first trace, drawn on top.
std::vector<vesk3d::LineSegment> observer_attention_lines(const ObserverPlan& plan,
                                                         const vesk3d::NeuralLayout& layout);

// What the form keeps per AIObserver for hit tests: the last frame's view-projection matrix
// and its labels.
struct NeuralViewCacheEntry {
  vesk3d::Mat4 view_proj = vesk3d::kIdentity;
  std::vector<vesk3d::FrameLabel> labels;
};
using NeuralViewCache = std::map<std::string, NeuralViewCacheEntry>;

// Replaces `frame` by the neural-network view of the control `control` and records its cache
// entry; leaves both alone when the plan is none. True when the frame was replaced.
bool ai_observer_state(const AiModelState& lab, const std::string& control,
                       const ObserverProps& props, const ObserverViewport& viewport,
                       const NeuralFrameBuilder& builder, NeuralViewCache& cache,
                       vesk3d::RenderFrame& frame);

// One 3D view entry of a form in the body's walk of its forms. When the entry's control is an
// AIObserver of `form`, its properties, the form's hidden mark and the control's animation
// value decide the plan, and the entry's frame (with its layers and line budget) is replaced
// by the network view and recorded in `cache`; any other entry is left alone. True when the
// frame was replaced.
bool ai_observer_state(const AiModelState& lab, const vesk_ui::FormState& form, const vesk_ui::Catalog& catalog,
                       bool form_hidden, vesk_ui::ViewportJob& entry, NeuralViewCache& cache,
                       const NeuralFrameBuilder& builder = NeuralFrameBuilder());

}  // namespace vesk_runtime::ai_lab
