/*
 * Turns a laid-out neural network into one render frame of sphere instances, line segments and
 * labels with fixed lighting. neural_frame_build sets the camera and reduces the propagation time
 * to a phase, then computes the softmax that both neuron styles and labels read. Neurons go first
 * into a shared instance list, the connection pass appends its pulses, and only then is the list
 * handed to the draw. Connections come from the given links or, when there are none, from sampled
 * pairs of neighbouring layers. Layers, nodes and ranges are matched by index, so the layout must
 * belong to the same layers.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "vesk3d/geom/procedural.h"
#include "vesk3d/neural/neural.h"

namespace vesk3d {

namespace {

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

Vec3 lerp(const Vec3& a, const Vec3& b, float t) {
  return {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t};
}

// Stops at the largest value instead of wrapping, because a wrapped pair count would give a far
// too small stride. The zero test also guards the division.
uint64_t sat_mul(uint64_t a, uint64_t b) {
  if (a != 0 && b > std::numeric_limits<uint64_t>::max() / a) return std::numeric_limits<uint64_t>::max();
  return a * b;
}

uint64_t sat_add(uint64_t a, uint64_t b) {
  return b > std::numeric_limits<uint64_t>::max() - a ? std::numeric_limits<uint64_t>::max() : a + b;
}

// The sphere every neuron and pulse is an instance of, built once for the process.
const SharedMesh& neuron_sphere() {
  static const SharedMesh mesh{make_sphere(1.0f, 8, 6)};
  return mesh;
}

struct Style {
  Vec3 color;
  float scale;
  float emissive;
};

bool contains(const std::vector<uint32_t>& list, uint32_t j) {
  return std::find(list.begin(), list.end(), j) != list.end();
}

// Softmax of an output layer's values, and the index of the largest (the last on ties).
struct Probabilities {
  std::vector<float> p;
  size_t winner = 0;
};

// The result stays empty for a layer that is not of kind 2, has no values or has no finite
// maximum; callers test j against p.size() before reading.
Probabilities probabilities(const NeuralLayer& layer) {
  Probabilities out;
  if (layer.kind != 2 || layer.values.empty()) return out;
  float m = *std::max_element(layer.values.begin(), layer.values.end());
  if (!std::isfinite(m)) return out;
  out.p.resize(layer.values.size());
  float sum = 0;
  // Subtracting the maximum leaves the distribution unchanged and keeps each exponential at 1 or
  // below, so large values cannot overflow. Values 1 and 3 give 0.135 and 1, which become about
  // 0.12 and 0.88.
  for (size_t i = 0; i < layer.values.size(); ++i) sum += out.p[i] = std::exp(layer.values[i] - m);
  sum = std::max(sum, 1e-9f);
  for (size_t i = 0; i < out.p.size(); ++i) {
    out.p[i] /= sum;
    if (out.p[i] >= out.p[out.winner]) out.winner = i;
  }
  return out;
}

// The order of the tests is the priority: dimmed beats highlighted, then come the marks of the
// whole layer, and only then the colours that depend on kind and value.
Style neuron_style(const NeuralLayer& layer, uint32_t j, const Probabilities& probs) {
  const bool has_value = j < layer.values.size();
  const float v = has_value ? layer.values[j] : 0.0f;
  if (contains(layer.dimmed, j)) return {{0.75f, 0.14f, 0.18f}, 0.68f, 0.12f};
  if (contains(layer.highlighted, j)) return {{1.0f, 0.24f, 0.82f}, 1.55f, 0.85f};
  // The green part grows with the size of the value, whatever its sign, from 0.42 towards 0.77; a
  // neuron without a value gets the middle, 0.595.
  if (layer.marked) return {{0.98f, has_value ? 0.42f + 0.35f * std::tanh(std::fabs(v)) : 0.595f, 0.18f}, 1.18f, 0.45f};
  if (layer.selected) return {{0.28f, 0.92f, 0.72f}, 1.18f, 0.35f};
  if (layer.kind == 2) {
    if (j >= probs.p.size()) return {{0.32f, 0.38f, 0.5f}, 0.92f, 0.06f};
    // The exponent below 1 lifts small probabilities so that they remain visible: 0.1 becomes
    // about 0.28.
    const float c = clamp01(probs.p[j]), k = std::pow(c, 0.55f);
    // The largest output stands out only from 15% up, so ten equal outputs at 10% show no winner.
    const bool winner = j == probs.winner && c >= 0.15f;
    return {{0.18f + 0.82f * k, 0.24f + 0.62f * k * (1 - 0.12f * k), 0.24f * c * c + 0.38f * (1 - 0.82f * k)},
            winner ? 0.92f + 0.54f * k : 0.82f + 0.42f * k,
            0.04f + 0.94f * k};
  }
  // The same test by which neural_layout treats a layer as an input image; the values are then
  // read as brightness from 0 to 1.
  if (layer.kind == 0 && layer.count > 16) {
    if (!has_value) return {{0.18f, 0.22f, 0.32f}, 0.65f, 0.03f};
    const float c = clamp01(v);
    if (c < 0.08f) return {{0.13f, 0.17f, 0.25f}, 0.52f, 0.02f};
    return {{0.36f + 0.64f * c, 0.74f + 0.26f * c, 0.94f + 0.06f * c}, 0.88f + 0.44f * c, 0.32f + 0.68f * c};
  }
  if (!has_value) return {{0.45f, 0.52f, 0.64f}, 1.0f, 0.08f};
  // tanh squeezes a value of any size into 0..1, with 0 in the middle, so colours run from blue
  // for negative values to orange for positive ones.
  const float t = clamp01(0.5f + 0.5f * std::tanh(v));
  return {{0.16f + 0.82f * t, 0.32f + 0.48f * (1 - std::fabs(t - 0.5f)), 0.92f - 0.74f * t}, 1.0f, 0.28f * t};
}

void label_output(RenderFrame& frame, const NeuralLayer& layer, const NeuralNode& node, const Probabilities& probs) {
  FrameLabel label;
  const uint32_t j = node.index;
  // Without a label of its own an output shows its number counted from 1, so index 0 reads "1".
  std::string text = j < layer.labels.size() && layer.labels[j] ? *layer.labels[j] : std::to_string(j + 1);
  if (j < probs.p.size()) {
    const float c = clamp01(probs.p[j]);
    text += "  " + std::to_string(static_cast<long>(std::lround(100.0f * c))) + "%";
    // Three tiers follow the probability: the winner from 15%, other outputs from 8%, and the
    // rest, which get no border colour here. The 15% limit matches neuron_style, so the bright
    // label and the enlarged sphere go together.
    if (j == probs.winner && c >= 0.15f) {
      label.color = {1.0f, 0.95f, 0.74f, 1.0f};
      label.background = Vec4{0.22f, 0.13f, 0.04f, 0.9f};
      label.border = Vec4{1.0f, 0.76f, 0.24f, 0.96f};
      label.size = 12.5f;
    } else if (c >= 0.08f) {
      label.color = {0.98f, 0.8f, 0.46f, 0.96f};
      label.background = Vec4{0.08f, 0.11f, 0.18f, 0.78f};
      label.border = Vec4{0.85f, 0.55f, 0.2f, 0.65f};
      label.size = 11.0f;
    } else {
      label.color = {0.64f, 0.72f, 0.84f, 0.88f};
      label.background = Vec4{0.06f, 0.09f, 0.14f, 0.62f};
      label.size = 10.5f;
    }
  } else {
    label.color = {0.72f, 0.8f, 0.9f, 0.9f};
    label.background = Vec4{0.06f, 0.09f, 0.14f, 0.62f};
    label.size = 11.0f;
  }
  label.text = std::move(text);
  label.anchor = {node.position[0] + 0.62f, node.position[1], node.position[2]};
  label.node_index = j;
  frame.labels.push_back(std::move(label));
}

void add_line(RenderFrame& frame, const Vec3& a, const Vec3& b, const Vec4& color, bool on_top) {
  frame.line_segments.push_back({a, b, color, on_top});
}

}  // namespace

RenderFrame neural_frame_build(const NeuralLayout& layout, const std::vector<NeuralLayer>& layers,
                               const std::vector<NeuralLink>& links,
                               const std::vector<NeuralLink>& highlights, float aspect, float yaw_deg,
                               float pitch_deg, float distance, uint32_t max_lines,
                               const Propagation& propagation) {
  RenderFrame frame;
  const size_t L = layers.size();

  // Camera on a sphere around the origin.
  constexpr float kDeg = 0.017453292f;
  const float d = std::clamp(distance, 2.5f, 40.0f);
  // The pitch stays short of 90 degrees, where the view direction would be parallel to the up
  // vector and the view matrix undefined.
  const float pitch = std::clamp(pitch_deg, -80.0f, 80.0f) * kDeg, yaw = yaw_deg * kDeg;
  // With yaw and pitch 0 the eye is at (0, 0, d), looking along -Z.
  const Vec3 eye{d * std::sin(yaw) * std::cos(pitch), d * std::sin(pitch), d * std::cos(yaw) * std::cos(pitch)};
  frame.camera.view = look_at_rh(eye, {0, 0, 0}, {0, 1, 0});
  frame.camera.proj = perspective_rh(3.14159265f / 4, std::max(aspect, 0.1f), 0.1f, 100.0f);
  frame.camera.eye = eye;
  frame.camera.target = {0, 0, 0};
  frame.camera.distance = d;

  // The propagation phase p in 0..1, and its direction.
  std::optional<float> phase;
  bool backward = false;
  if (propagation.t) {
    // fmod keeps the sign, so negative times are moved up by one: -0.25 becomes 0.75.
    float p = std::fmod(*propagation.t, 1.0f);
    if (p < 0) p += 1.0f;
    if (propagation.round_trip) {
      // The first half of a round trip runs from 0 to 1 and the second back to 0: 0.25 gives 0.5
      // forward, 0.75 gives 0.5 backward.
      if (p < 0.5f) {
        p = 2 * p;
      } else {
        p = 2 - 2 * p;
        backward = true;
      }
    }
    phase = p;
  }

  std::vector<Probabilities> probs(L);
  for (size_t i = 0; i < L; ++i) probs[i] = probabilities(layers[i]);

  auto instances = std::make_shared<std::vector<InstanceRecord>>();
  instances->reserve(layout.nodes.size());
  for (const NeuralNode& node : layout.nodes) {
    // Skips nodes whose layer is not in the list, as layers and probs are indexed by it.
    if (node.layer >= L) continue;
    const NeuralLayer& layer = layers[node.layer];
    Style s = neuron_style(layer, node.index, probs[node.layer]);
    if (phase) {
      // Places the layers evenly on 0..1, and a bell curve around the phase lights those near it.
      // With three layers and phase 0.5 the middle one gets g = 1 and the outer ones almost
      // nothing.
      const float lambda = L <= 1 ? 0.0f : static_cast<float>(node.layer) / static_cast<float>(L - 1);
      const float q = (*phase - lambda) / 0.14f;
      const float g = std::exp(-q * q);
      const Vec3 gain = backward ? Vec3{0.48f, 0.18f, 0.42f} : Vec3{0.32f, 0.42f, 0.25f};
      for (int k = 0; k < 3; ++k) s.color[k] = std::min(s.color[k] + g * gain[k], 1.0f);
      s.emissive = std::min(s.emissive + 0.55f * g, 1.0f);
      s.scale *= 1 + 0.24f * g;
    }
    instances->push_back({node.position, s.scale * node.size, s.color, s.emissive});
    if (layer.kind == 2 && layer.count <= 16) label_output(frame, layer, node, probs[node.layer]);
  }

  // The number of neurons drawn for a layer, which may be below its count because the layout caps
  // it; 0 for a layer without a range.
  auto drawn = [&](uint32_t layer) -> size_t {
    return layer < layout.ranges.size() ? layout.ranges[layer].second : 0;
  };
  // Does no range checks: the indices must have passed valid or come from loops bounded by drawn.
  auto position = [&](uint32_t layer, uint32_t index) -> const Vec3& {
    return layout.nodes[layout.ranges[layer].first + index].position;
  };
  // Tests against the drawn counts, so a link to a neuron that the layout left out is skipped
  // instead of landing on a node of another layer.
  auto valid = [&](const NeuralLink& link) {
    return link.from_layer < L && link.to_layer < L && link.from_layer < layout.ranges.size() &&
           link.to_layer < layout.ranges.size() && link.from_index < drawn(link.from_layer) &&
           link.to_index < drawn(link.to_layer);
  };

  if (max_lines > 0) {
    // The gap the pulse is crossing, and where in it.
    std::optional<size_t> active;
    float u = 0;
    if (phase && L >= 2) {
      const float pos = *phase * static_cast<float>(L - 1);
      // With four layers and phase 0.5 the position is 1.5: gap 1, halfway across. Phase 1, the
      // turning point of a round trip, would name a gap after the last one, so it is held at the
      // last gap with u = 1.
      active = std::min(static_cast<size_t>(std::floor(pos)), L - 2);
      u = clamp01(pos - static_cast<float>(*active));
    }
    size_t lines = 0;
    if (links.empty()) {
      uint64_t total = 0;
      for (size_t i = 0; i + 1 < L; ++i) total = sat_add(total, sat_mul(drawn(static_cast<uint32_t>(i)), drawn(static_cast<uint32_t>(i + 1))));
      // Spreads the line budget over the pairs of all gaps. The division rounds down, so more
      // pairs than max_lines can match; the running count of lines enforces the limit.
      const uint64_t stride = std::max<uint64_t>(1, total / max_lines);
      size_t pulses = 0;
      for (size_t i = 0; i + 1 < L; ++i) {
        const NeuralLayer& from = layers[i];
        const auto n_from = static_cast<uint32_t>(drawn(static_cast<uint32_t>(i)));
        const auto n_to = static_cast<uint32_t>(drawn(static_cast<uint32_t>(i + 1)));
        std::vector<uint32_t> sources;
        if (from.kind == 0 && from.count > 16) {
          // From a large input layer only the lit neurons send lines.
          for (uint32_t j = 0; j < n_from; ++j)
            if (j < from.values.size() && from.values[j] > 0.12f) sources.push_back(j);
        }
        // Other layers, and an input with nothing lit, use all their drawn neurons.
        if (sources.empty()) {
          sources.resize(n_from);
          for (uint32_t j = 0; j < n_from; ++j) sources[j] = j;
        }
        const uint64_t P = sat_mul(sources.size(), n_to);
        uint64_t gap_stride = stride;
        // The first gap gets its own stride from an equal share of the budget, at least 64 lines.
        // With 6400 pairs, 600 lines and four layers the share is 200 and the stride 32.
        if (i == 0 && from.kind == 0)
          gap_stride = std::max<uint64_t>(1, P / std::max<uint64_t>(max_lines / std::max<uint64_t>(L - 1, 1), 64));
        const bool is_active = active && *active == i;
        // Aims at 48 evenly spread pulses. Rounding down can give one more, as 6400 pairs with
        // stride 133 have 49 multiples, hence the separate limit below.
        const uint64_t pulse_stride = std::max<uint64_t>(1, P / 48);
        Vec4 color = i == 0 && from.kind == 0 ? Vec4{0.46f, 0.82f, 1.0f, 0.28f} : Vec4{0.42f, 0.68f, 0.95f, 0.2f};
        if (is_active) color = {0.24f + 0.72f * u, 0.88f, 1 - 0.58f * u, 0.68f};
        // Pair k of the gap (sources × targets, in order) gets a line when k is a multiple of
        // the gap's stride and a pulse when it is one of the pulse stride. The walk goes from one
        // such pair to the next instead of testing every pair: an input layer of 784 neurons
        // makes some 100,000 pairs a frame, and only a few hundred of them are drawn.
        auto next_multiple = [](uint64_t k, uint64_t m, uint64_t end) {
          const uint64_t r = k % m;
          if (r == 0) return k;
          // Compares distances before adding, so the sum cannot pass end or overflow. For k = 7
          // and m = 5 the remainder is 2 and the result 10, if end is larger.
          return m - r >= end - k ? end : k + (m - r);
        };
        uint64_t k = 0;
        for (uint32_t s : sources) {
          // Ends the gap once neither a line nor a pulse can still be added.
          if (lines >= max_lines && (!is_active || pulses >= 48)) break;
          const uint64_t first = k, end = k + n_to;
          for (;;) {
            // Starting from end means that a source with nothing left to draw leaves the loop at
            // once.
            uint64_t next = end;
            if (lines < max_lines) next = std::min(next, next_multiple(k, gap_stride, end));
            if (is_active && pulses < 48) next = std::min(next, next_multiple(k, pulse_stride, end));
            if (next >= end) break;
            k = next;
            const auto t = static_cast<uint32_t>(k - first);
            const bool line = k % gap_stride == 0 && lines < max_lines;
            const bool pulse = is_active && pulses < 48 && k % pulse_stride == 0;
            // Steps past this pair only after t is taken from k; without the step the search would
            // find the same pair for ever.
            ++k;
            const Vec3& a = position(static_cast<uint32_t>(i), s);
            const Vec3& b = position(static_cast<uint32_t>(i + 1), t);
            if (line) {
              add_line(frame, a, b, color, false);
              ++lines;
            }
            if (pulse) {
              instances->push_back({lerp(a, b, u), 0.055f, {0.98f, 0.86f, 0.28f}, 0.96f});
              ++pulses;
            }
          }
          // Pairs are numbered through the whole gap, so the strides carry on from one source to
          // the next instead of restarting at its first target.
          k = end;
        }
      }
    } else {
      size_t pulses = 0;
      // Takes the links from the front of the list; invalid ones among them use up the budget too.
      const size_t n = std::min<size_t>(max_lines, links.size());
      for (size_t e = 0; e < n; ++e) {
        const NeuralLink& link = links[e];
        if (!valid(link)) continue;
        const float s = clamp01(link.strength);
        const bool is_active = active && *active == link.from_layer;
        const float b = is_active ? 0.26f : 0.0f;
        Vec4 color;
        // The sign of the weight picks the colour family, while the strength and the active gap
        // make it brighter and more opaque.
        if (link.weight < 0) {
          color = {std::min(0.56f + 0.4f * s + 0.4f * b, 1.0f), std::min(0.18f + 0.16f * s, 1.0f),
                   std::clamp(0.88f - 0.4f * s + 0.2f * b, 0.25f, 1.0f), std::min(0.12f + 0.56f * s + b, 0.9f)};
        } else {
          color = {std::min(0.2f + 0.8f * s + 0.4f * b, 1.0f), std::min(0.68f + 0.26f * s + 0.2f * b, 1.0f),
                   std::clamp(0.92f - 0.68f * s, 0.15f, 1.0f), std::min(0.14f + 0.68f * s + b, 0.96f)};
        }
        const Vec3& from = position(link.from_layer, link.from_index);
        const Vec3& to = position(link.to_layer, link.to_index);
        add_line(frame, from, to, color, false);
        // Weak links carry no pulse, and 64 pulses are the limit for the frame.
        if (is_active && s >= 0.22f && pulses < 64) {
          Vec3 c{1.0f, 0.88f, 0.32f};
          float em = 0.98f;
          // The backward direction takes precedence over the sign of the weight in the pulse
          // colour.
          if (backward) {
            c = {1.0f, 0.34f, 0.78f}, em = 0.96f;
          } else if (link.weight < 0) {
            c = {0.86f, 0.38f, 1.0f}, em = 0.92f;
          }
          instances->push_back({lerp(from, to, u), 0.042f + 0.032f * s, c, em});
          ++pulses;
        }
      }
    }
  }

  // Highlights are drawn on top, do not count against max_lines and appear even when it is 0.
  for (const NeuralLink& h : highlights) {
    if (!valid(h)) continue;
    const Vec4 color = std::fabs(h.weight) >= 1e-6f ? Vec4{1.0f, 0.22f, 0.84f, 0.98f} : Vec4{0.98f, 0.24f, 0.36f, 0.98f};
    add_line(frame, position(h.from_layer, h.from_index), position(h.to_layer, h.to_index), color, true);
  }

  InstancedDraw draw;
  // Moves the pointer away, so neurons and pulses must all have been added before this.
  draw.instances = std::move(instances);
  draw.mesh = neuron_sphere();
  draw.mesh_key = kNeuralSphereKey;
  frame.instanced.push_back(std::move(draw));

  frame.background = {0.07f, 0.09f, 0.13f, 1};
  // A fixed box that is not measured from the layout.
  frame.bounds = {{-6, -3.5f, -3.5f}, {6, 3.5f, 3.5f}};
  frame.fog = FogSettings{{0.65f, 0.72f, 0.8f}, 10, 80, 0.04f, FogMode::Off};
  frame.key_light_dir = normalize(Vec3{0.4f, 0.8f, 0.5f});
  frame.key_light_color = {1, 1, 1};
  frame.ambient = 0.36f;
  frame.time_sec = 0;
  frame.post = PostSettings{1.0f, 1.0f, 0.0f, ToneMapping::None, false, false};
  frame.bypass_post = false;
  frame.shadows = false;
  frame.sky_ambient = false;
  frame.skybox = false;
  frame.quality = 2;
  return frame;
}

RenderFrame neural_frame_build_plain(const NeuralLayout& layout, const std::vector<NeuralLayer>& layers,
                                     float aspect, float yaw_deg, float pitch_deg, float distance,
                                     uint32_t max_lines, std::optional<float> t) {
  // With no links given, the lines are sampled from all pairs of neighbouring layers.
  return neural_frame_build(layout, layers, {}, {}, aspect, yaw_deg, pitch_deg, distance, max_lines,
                            Propagation{t, false});
}

}  // namespace vesk3d
