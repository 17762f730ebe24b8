// The MLP and CNN presets: fixed node names ("input", "fc1", "act1", …, "head", "output"),
// edges numbered e1, e2, … in connection order, nodes placed left to right on y = 120.
#include "veskai-core/presets.h"

#include "vesk-pal/text.h"
#include "veskai-core/validate.h"

namespace veskai_core {

using vesk_pal::cat;
using vesk_pal::fail;

namespace {

bool is_preset_activation(const OpKind& kind) {
  return std::holds_alternative<op::Relu>(kind) || std::holds_alternative<op::Sigmoid>(kind);
}

class PresetBuilder {
 public:
  explicit PresetBuilder(const std::string& model_id) { graph_.model_id = model_id; }

  // Places a node at x and connects the current node to it; it becomes the current node.
  void add(std::string id, OpKind kind, float x) {
    graph_.nodes.push_back(GraphNode{id, std::move(kind), {x, 120.0f}, std::nullopt});
    if (!current_.empty())
      graph_.edges.push_back(GraphEdge{cat("e", ++edges_), current_, "out", id, "in"});
    current_ = std::move(id);
  }

  Result<ModelGraph> finish() && {
    VESK_TRY(graph_validate(graph_));
    return std::move(graph_);
  }

 private:
  ModelGraph graph_;
  std::string current_;
  unsigned edges_ = 0;
};

}  // namespace

Result<ModelGraph> mlp_preset(const std::string& model_id, const std::vector<uint64_t>& hidden,
                              const OpKind& activation) {
  if (!is_preset_activation(activation))
    return fail("mlp_preset requires an activation OpKind (Relu or Sigmoid)");
  for (uint64_t h : hidden)
    if (h == 0) return fail("all layer dimensions must be > 0");
  PresetBuilder b(model_id);
  float x = 40;
  uint64_t width = 784;
  b.add("input", op::Input{784}, x);
  for (size_t j = 1; j <= hidden.size(); ++j) {
    b.add(cat("fc", j), op::Linear{width, hidden[j - 1]}, x += 160);
    b.add(cat("act", j), activation, x += 160);
    width = hidden[j - 1];
  }
  // Nine classes: the MLP serves the dataset of the digits 1 to 9.
  b.add("head", op::Linear{width, 9}, x += 160);
  b.add("output", op::Output{}, x += 160);
  return std::move(b).finish();
}

Result<ModelGraph> cnn_preset(const std::string& model_id, uint64_t channels, uint64_t height,
                              uint64_t width, const std::vector<uint64_t>& conv_channels,
                              uint64_t classes, const OpKind& activation) {
  if (!is_preset_activation(activation))
    return fail("cnn_preset requires an activation OpKind (Relu or Sigmoid)");
  if (conv_channels.empty() || channels == 0 || classes == 0 || height < 4 || width < 4)
    return fail("cnn_preset requires positive channels/classes, spatial >= 4, and >=1 conv layer");
  PresetBuilder b(model_id);
  float x = 40;
  uint64_t c_in = channels, h = height, w = width;
  b.add("input", op::InputImage{channels, height, width}, x);
  for (size_t j = 1; j <= conv_channels.size(); ++j) {
    uint64_t c = conv_channels[j - 1];
    if (c == 0) return fail("conv channel count must be > 0");
    b.add(cat("conv", j), op::Conv2d{c_in, c, 3, 1, 1}, x += 140);
    b.add(cat("act", j), activation, x += 140);
    if (h >= 4 && w >= 4) {
      b.add(cat("pool", j), op::MaxPool2d{2, 2}, x += 140);
      h /= 2;
      w /= 2;
    }
    c_in = c;
  }
  b.add("flatten", op::Flatten{}, x += 140);
  uint64_t features = 0;
  if (__builtin_mul_overflow(h, w, &features) || __builtin_mul_overflow(features, c_in, &features))
    features = UINT64_MAX;  // validation refuses the flatten before the head is looked at
  b.add("head", op::Linear{features, classes}, x += 140);
  b.add("output", op::Output{}, x += 140);
  return std::move(b).finish();
}

}  // namespace veskai_core
