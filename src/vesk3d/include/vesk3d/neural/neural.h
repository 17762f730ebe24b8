// The neural-network view: the layers of a small network as a RenderFrame of glowing neurons
// (one instanced draw on a shared sphere), links, propagation pulses and probability labels.
// It keeps no state between frames; everything comes from the arguments.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vesk3d/geom/math.h"
#include "vesk3d/world/frame.h"

namespace vesk3d {

struct NeuralLayer {
  std::string name;
  std::vector<float> values;  // per neuron; may be shorter than count
  std::vector<uint32_t> dimmed;
  std::vector<uint32_t> highlighted;
  std::vector<std::optional<std::string>> labels;  // of an output layer
  uint32_t count = 0;
  bool marked = false;
  bool selected = false;
  uint8_t kind = 1;  // 0 input, 1 hidden, 2 output
};

struct NeuralNode {
  std::string name;
  uint32_t layer = 0;
  uint32_t index = 0;
  Vec3 position{0, 0, 0};
  float size = 0;  // sphere radius before the style's scale factor
};

struct NeuralLayout {
  std::vector<NeuralNode> nodes;  // layer after layer
  std::vector<std::pair<size_t, size_t>> ranges;  // (first node, drawn count) per layer
};

// A weighted link, or with the same fields a highlighted one (weight = its value).
struct NeuralLink {
  uint32_t from_layer = 0, from_index = 0, to_layer = 0, to_index = 0;
  float weight = 0;
  float strength = 0;  // 0..1; not read for highlighted links
};

struct Propagation {
  std::optional<float> t;  // no pulse when absent
  bool round_trip = false;
};

// Neurons drawn per layer at most.
constexpr uint32_t kNeuralMaxDrawn = 1024;
// The mesh key of the shared neuron sphere in frames: a constant outside the mesh-cache hashes'
// use.
constexpr uint64_t kNeuralSphereKey = 0x4e657572616c5370ull;

// Layers 2 units apart along x, centred on 0; small output layers as a column, the rest as
// square grids (input images mirrored so that row 0 is on top).
NeuralLayout neural_layout(const std::vector<NeuralLayer>& layers);

RenderFrame neural_frame_build(const NeuralLayout& layout, const std::vector<NeuralLayer>& layers,
                               const std::vector<NeuralLink>& links,
                               const std::vector<NeuralLink>& highlights, float aspect, float yaw_deg,
                               float pitch_deg, float distance, uint32_t max_lines,
                               const Propagation& propagation);

RenderFrame neural_frame_build_plain(const NeuralLayout& layout, const std::vector<NeuralLayer>& layers,
                                     float aspect, float yaw_deg, float pitch_deg, float distance,
                                     uint32_t max_lines, std::optional<float> t);

}  // namespace vesk3d
