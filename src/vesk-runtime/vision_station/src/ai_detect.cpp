// AI detection with the station's TFLite model: the NHWC input by nearest neighbour, then
// detector outputs (boxes, classes, scores, count) or classifier scores into detections.
#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <numeric>

#include "vesk-runtime-vision/inspect.h"

namespace vesk_runtime {

namespace {

// Turns one camera frame into ranked, labelled detections through a TFLite model.
// station_ai_model_load checks the model once and sizes the input buffer, and ai_detect_frame
// relies on those checks: it fills that buffer, runs the interpreter and hands the outputs to
// ai_decode, whose list ai_inspection turns into JSON and overlays. The buffer and the interpreter
// live in StationAiModel and are reused from frame to frame, so two calls on the same model must
// not overlap.
constexpr float kInv255 = 0.003921569f;
constexpr size_t kMaxDetections = 10;

std::string shape_text(const std::vector<uint32_t>& shape) {
  std::string s = "[";
  for (size_t i = 0; i < shape.size(); ++i) s += (i ? ", " : "") + std::to_string(shape[i]);
  return s + "]";
}

// Scores in the floats' total order (NaN sorts with its sign, as a total order puts it).
int32_t total_order_key(float f) {
  int32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  // For a negative float the shift yields 0x7FFFFFFF, which flips every bit but the sign, so
  // larger magnitudes sort lower; a positive float is left as it is. -0.0 becomes -1 and so ranks
  // just below +0.0. Plain comparison with NaN would not give the sorts below a valid ordering.
  return bits ^ int32_t(uint32_t(bits >> 31) >> 1);
}
bool score_above(float a, float b) { return total_order_key(a) > total_order_key(b); }
bool score_at_least(float a, float b) { return total_order_key(a) >= total_order_key(b); }

std::string label_of(const std::vector<std::string>& labels, uint32_t n) {
  // With two labels, class 7 reads "class_7".
  return n < labels.size() ? labels[n] : "class_" + std::to_string(n);
}

}  // namespace

vesk_pal::Result<StationAiModel> station_ai_model_load(std::span<const uint8_t> bytes, std::string path,
                                                       const std::optional<std::string>& labels_text) {
  auto parsed = rizudurize::load_tflite_model(bytes);
  if (!parsed) return vesk_pal::fail(parsed.error());
  StationAiModel m;
  m.interpreter = std::move(*parsed);
  const auto input = m.interpreter.first_input();
  // A missing or out-of-range input index becomes an empty shape, so the check below rejects it
  // with "[]" in its message.
  const std::vector<uint32_t> shape =
      input && *input >= 0 && size_t(*input) < m.interpreter.tensors.size() ? m.interpreter.tensors[size_t(*input)].shape
                                                                             : std::vector<uint32_t>{};
  if (shape.size() != 4) return vesk_pal::fail("expected 4D NHWC input, got " + shape_text(shape));
  // Detection reads the outputs by position; a model without them could only be read outside
  // its tensor list.
  if (m.interpreter.outputs.empty() ||
      std::any_of(m.interpreter.outputs.begin(), m.interpreter.outputs.end(),
                  [&](int64_t t) { return t < 0 || size_t(t) >= m.interpreter.tensors.size(); }))
    return vesk_pal::fail("model has no usable output tensors");
  if (labels_text) {
    std::string_view rest = *labels_text;
    while (!rest.empty()) {
      const size_t nl = rest.find('\n');
      std::string_view line = rest.substr(0, nl);
      rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
      while (!line.empty() && (line.back() == '\r' || std::isspace(static_cast<unsigned char>(line.back())))) line.remove_suffix(1);
      while (!line.empty() && std::isspace(static_cast<unsigned char>(line.front()))) line.remove_prefix(1);
      // Blank lines take no class number: "cat", an empty line and "dog" give dog the id 1.
      if (!line.empty()) m.labels.emplace_back(line);
    }
  }
  m.model_path = std::move(path);
  m.input_height = shape[1];
  m.input_width = shape[2];
  m.input_channels = shape[3];
  const uint64_t n = uint64_t{m.input_height} * m.input_width * m.input_channels;
  if (n * sizeof(float) > rizudurize::kMaxTensorBufferBytes) return vesk_pal::fail("input tensor too large: " + shape_text(shape));
  // Sized once here; ai_fill_input writes through a raw pointer and relies on this length being
  // height × width × channels.
  m.input.assign(size_t(n), 0.0f);
  return m;
}

void ai_fill_input(StationAiModel& m, const CameraFrame& f) {
  const uint32_t H = m.input_height, W = m.input_width, C = m.input_channels;
  // Only empty dimensions are caught here; that rgba holds width × height × 4 bytes is for the
  // caller to ensure, as ai_detect_frame does.
  if (H == 0 || W == 0 || C == 0 || f.width == 0 || f.height == 0) return;
  float* out = m.input.data();
  for (uint32_t r = 0; r < H; ++r) {
    // The product is taken in 64 bits. For a frame 480 high and a model 224 high, row 100 reads
    // frame row 100 × 480 / 224 = 214.
    const uint64_t sy = std::min<uint64_t>(f.height - 1, uint64_t{r} * f.height / H);
    for (uint32_t c = 0; c < W; ++c, out += C) {
      const uint64_t sx = std::min<uint64_t>(f.width - 1, uint64_t{c} * f.width / W);
      const uint8_t* p = f.rgba.data() + (sy * f.width + sx) * 4;
      if (C == 1) {
        // The weights add up to 256, so white stays 255 after the shift and becomes about 1.0.
        out[0] = float((77u * p[0] + 150u * p[1] + 29u * p[2]) >> 8) * kInv255;
      } else {
        // Alpha is not copied; a model with more than three channels gets no value written to the
        // rest.
        for (uint32_t k = 0; k < std::min<uint32_t>(C, 3); ++k) out[k] = float(p[k]) * kInv255;
      }
    }
  }
}

std::vector<AiDetection> ai_decode(const std::vector<std::span<const float>>& outputs,
                                   const std::vector<std::string>& labels, uint32_t fw, uint32_t fh, float threshold) {
  std::vector<AiDetection> out;
  if (outputs.size() > 3) {
    const auto boxes = outputs[0], classes = outputs[1], scores = outputs[2], count = outputs[3];
    size_t n = scores.size();
    if (!count.empty()) {
      const float c = count[0];
      // The negated test sends NaN as well as zero and negatives to 0. The upper bound lies just
      // under 2^64, because converting a float outside size_t's range is undefined.
      const size_t limit = !(c > 0) ? 0 : c >= 1.8e19f ? SIZE_MAX : size_t(c);
      n = std::min(n, limit);
    }
    // A box takes four floats, so a short box tensor limits the count too.
    n = std::min(n, boxes.size() / 4);
    for (size_t k = 0; k < n; ++k) {
      if (!score_at_least(scores[k], threshold)) continue;
      float cls = k < classes.size() ? classes[k] : 0.0f;
      // As a float the bound rounds to 2^32, so whatever passes below it fits uint32_t.
      const uint32_t id = !(cls > 0) ? 0 : cls >= 4294967295.0f ? UINT32_MAX : uint32_t(cls);
      // std::clamp would let NaN through, hence the separate test.
      auto unit = [](float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); };
      // Boxes come as ymin, xmin, ymax, xmax in fractions of the frame. On 640 × 480, {0.1, 0.2,
      // 0.5, 0.6} gives x 128, y 48, width 256 and height 192.
      const float ymin = unit(boxes[k * 4]), xmin = unit(boxes[k * 4 + 1]), ymax = unit(boxes[k * 4 + 2]),
                  xmax = unit(boxes[k * 4 + 3]);
      AiDetection d;
      d.class_id = id;
      d.label = label_of(labels, id);
      d.score = scores[k];
      d.x = xmin * float(fw);
      d.y = ymin * float(fh);
      // An empty or inverted box still gets a side of 4 pixels.
      d.width = std::max(4.0f, xmax * float(fw) - d.x);
      d.height = std::max(4.0f, ymax * float(fh) - d.y);
      out.push_back(std::move(d));
    }
  } else if (!outputs.empty()) {
    const auto scores = outputs[0];
    std::vector<uint32_t> order(scores.size());
    std::iota(order.begin(), order.end(), 0u);
    // Stable, so equal scores keep the lower class id first.
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return score_above(scores[a], scores[b]); });
    for (size_t i = 0; i < std::min(order.size(), kMaxDetections); ++i) {
      if (!score_at_least(scores[order[i]], threshold)) continue;
      AiDetection d;
      d.class_id = order[i];
      d.label = label_of(labels, order[i]);
      d.score = scores[order[i]];
      // A classifier has no position to report, so its box is the frame inset by 8 pixels: 640
      // wide gives x 8 and width 624.
      d.x = 8;
      d.y = 8;
      d.width = std::max(8.0f, float(fw) - 16);
      d.height = std::max(8.0f, float(fh) - 16);
      out.push_back(std::move(d));
    }
  }
  // Detector rows are collected in the model's own order, so the cut to ten must come after this
  // sort.
  std::stable_sort(out.begin(), out.end(), [](const AiDetection& a, const AiDetection& b) { return score_above(a.score, b.score); });
  if (out.size() > kMaxDetections) out.resize(kMaxDetections);
  return out;
}

vesk_pal::Result<std::vector<AiDetection>> ai_detect_frame(StationAiModel& m, const CameraFrame& f, float threshold) {
  if (f.width == 0 || f.height == 0 || f.rgba.size() < size_t{f.width} * f.height * 4)
    return vesk_pal::fail("invalid RGBA frame");
  ai_fill_input(m, f);
  if (auto ran = rizudurize::run_tflite_ops(m.interpreter, m.input); !ran) return vesk_pal::fail(ran.error());
  std::vector<std::span<const float>> outputs;
  // The indices were checked against the tensor list at load.
  for (int64_t t : m.interpreter.outputs) outputs.push_back(m.interpreter.buffer(t));
  return ai_decode(outputs, m.labels, f.width, f.height, threshold);
}

Inspection ai_inspection(const std::vector<AiDetection>& detections) {
  Inspection out;
  out.value = Json::array();
  for (const AiDetection& d : detections) {
    out.value.push_back(Json{{"class_id", d.class_id},
                             {"label", d.label},
                             {"score", double(d.score)},
                             {"x", double(d.x)},
                             {"y", double(d.y)},
                             {"width", double(d.width)},
                             {"height", double(d.height)}});
    char pct[32];
    // A score of 0.873 is shown as " 87%".
    std::snprintf(pct, sizeof pct, " %.0f%%", double(d.score) * 100);
    out.overlays.push_back({InspectOverlay::Rect, d.x, d.y, d.width, d.height, {}, 0xFFE879F9, d.label + pct});
  }
  return out;
}

}  // namespace vesk_runtime
