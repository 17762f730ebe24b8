// What a vision station does with one picture, apart from the body that owns the station: the
// region rule, measurement, code reading, the decoding of AI model outputs, the parameters and
// published form of template matching, the template-library and calibration files with their
// fits, and the conveyor tracker. Every inspection is a function of a frame (plus parameters),
// so that tools and tests run it on a picture alone; the station wrappers in vesk-runtime add
// the station's state, its properties and its views.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "rizudurize/calibration.h"
#include "rizudurize/camera.h"
#include "rizudurize/frame.h"
#include "rizudurize/matching.h"
#include "rizudurize/tflite.h"
#include "vesk-pal/result.h"

namespace vesk_runtime {

using Json = nlohmann::ordered_json;
using rizudurize::CameraFrame;  // RGBA rows, 4 bytes a pixel, no padding
using rizudurize::NamedPartTemplate;
using rizudurize::PlaneCalibration;
using rizudurize::PyramidShapeTemplate;
using rizudurize::ShapeTemplate;
using rizudurize::TemplateLibrary;
using CalibrationTransform = rizudurize::PlaneTransform;

// value × 10ⁿ rounded half away from zero, then ÷ 10ⁿ.
double round_decimals(double value, int decimals);
// (77 R + 150 G + 29 B) >> 8 of every pixel.
std::vector<uint8_t> frame_gray(const CameraFrame& frame);

// x, y, width, height from a text of numbers split at ",", " " and ";"; at least 8 × 8 and
// inside the frame, else the centred third of the frame (at least 16 × 16). Frames smaller than
// that get the rectangle clamped to them.
rizudurize::Roi station_roi(std::string_view text, uint32_t frame_width, uint32_t frame_height);

// What an inspection draws on the station's views.
struct InspectOverlay {
  enum Kind : uint8_t { Rect, Line, Circle, Points };
  Kind kind = Rect;
  float a = 0, b = 0, c = 0, d = 0;  // rect x y w h; line x1 y1 x2 y2; circle cx cy r
  std::vector<std::pair<float, float>> points;
  uint32_t argb = 0xFF22C55E;
  std::string label;
};

struct Inspection {
  Json value;
  std::vector<InspectOverlay> overlays;
};

// ---- measurement --------------------------------------------------------------------------

// "color", "circle", anything else an edge distance; errors are the texts people see.
vesk_pal::Result<Inspection> measure_frame(const CameraFrame& frame, const std::optional<PlaneCalibration>& calibration,
                                           std::string_view mode, std::string_view roi_text);

// ---- codes ----------------------------------------------------------------------------------

enum class Symbology : uint8_t { Code39 = 0, Code128 = 1, Qr = 2, DataMatrix = 3 };
const char* symbology_name(Symbology s);
struct CodeRecord {
  std::string text;
  float x = 0, y = 0, width = 0, height = 0;
  Symbology symbology = Symbology::Code128;
};
// One gray row as alternating runs (dark first when it starts dark); none below contrast 40.
struct Runs {
  std::vector<uint32_t> length, start;
  bool first_dark = false;
  int threshold = 0;  // a pixel below it is dark
};
std::optional<Runs> binarize_row(std::span<const uint8_t> row);
std::optional<std::string> decode_code128_row(std::span<const uint8_t> row);
std::optional<std::string> decode_code39_row(std::span<const uint8_t> row);
std::vector<CodeRecord> read_codes_gray(std::span<const uint8_t> gray, uint32_t width, uint32_t height);
Inspection codes_inspection(const std::vector<CodeRecord>& codes);

// ---- AI detection ---------------------------------------------------------------------------

struct StationAiModel {
  std::string model_path;
  rizudurize::TfliteInterpreter interpreter;
  std::vector<std::string> labels;
  std::vector<float> input;
  uint32_t input_height = 0, input_width = 0, input_channels = 0;
};
struct AiDetection {
  uint32_t class_id = 0;
  std::string label;
  float score = 0, x = 0, y = 0, width = 0, height = 0;
};
// Model bytes and the labels file's text (none: no labels) into a model slot; the error is the
// detail that follows "加载 AI 模型失败: ".
vesk_pal::Result<StationAiModel> station_ai_model_load(std::span<const uint8_t> bytes, std::string path,
                                                       const std::optional<std::string>& labels_text);
// Nearest-neighbour resampling of the frame into the model's NHWC input buffer.
void ai_fill_input(StationAiModel& model, const CameraFrame& frame);
// Detector (more than three outputs: boxes, classes, scores, count) or classifier outputs into
// at most ten detections by descending score.
std::vector<AiDetection> ai_decode(const std::vector<std::span<const float>>& outputs,
                                   const std::vector<std::string>& labels, uint32_t frame_width,
                                   uint32_t frame_height, float threshold);
vesk_pal::Result<std::vector<AiDetection>> ai_detect_frame(StationAiModel& model, const CameraFrame& frame,
                                                           float threshold);
Inspection ai_inspection(const std::vector<AiDetection>& detections);

// ---- template matching ----------------------------------------------------------------------

// The station's "min_score", "max_matches", "scale_min" and "scale_max" (null: missing) with
// their defaults and clamps.
rizudurize::MatchParams station_match_params(const Json* min_score, const Json* max_matches, const Json* scale_min,
                                             const Json* scale_max);
struct PartMarker {
  std::string label;
  std::optional<float> x_mm, y_mm;
  uint32_t number = 0;
  float x = 0, y = 0, angle_deg = 0, width = 0, height = 0, score = 0;
};
struct MatchPublish {
  Json matches = Json::array();
  std::vector<PartMarker> markers;
  std::vector<InspectOverlay> glue;
};
MatchPublish match_publish(const std::vector<rizudurize::ShapeMatch>& found, size_t template_count,
                           const std::optional<PlaneCalibration>& calibration,
                           const std::vector<std::pair<double, double>>& glue_path);

void template_set_upsert(std::vector<NamedPartTemplate>& list, const std::string& name, PyramidShapeTemplate shape);
// The strict readers of a template file: object or positional form, every field required, a
// repeated key an error, nothing but white space after the value.
std::optional<TemplateLibrary> template_library_parse(std::string_view text);
std::optional<PyramidShapeTemplate> pyramid_template_parse(std::string_view text);
// A file's text as the active set: a library, else a bare template named "part".
std::optional<std::vector<NamedPartTemplate>> template_file_parse(std::string_view text);
std::string template_library_text(const std::vector<NamedPartTemplate>& list);

// ---- calibration ----------------------------------------------------------------------------

// "calibrate"'s argument (a list of [px, py, mm_x, mm_y] or its JSON text) → the point pairs;
// none when it is not a list.
std::optional<std::vector<rizudurize::CalibrationPoint>> calibration_points_arg(const Json& arg);
// Affine for three pairs, homography with h8 = 1 for more; the record with revision "cal-1".
rizudurize::CalibrationResult<PlaneCalibration> calibration_fit(const std::vector<rizudurize::CalibrationPoint>& pairs);
Json calibration_record_json(const PlaneCalibration& c);
std::optional<PlaneCalibration> calibration_parse(std::string_view text);

// ---- conveyor tracker -----------------------------------------------------------------------

struct TrackedPart {
  int64_t window_start = 0, window_end = 0;
  bool epoch_valid = false;
  std::optional<std::string> reason;
  uint8_t state = 0;  // 0, 1 waiting; 2 in the window; 3 done; 4 missed; 5 cancelled
};
struct EncoderTracker {
  uint8_t phase = 0;
  std::optional<int64_t> last_ticks;
  std::vector<TrackedPart> parts;
  // Travel per tick (mm), offset (mm), window margin (mm), pick window (mm); look-ahead and
  // time-out (ms), epoch span (ticks), epoch, queue size. Kept for the producers of parts.
  double mm_per_tick = 1.0, offset_mm = 0.0, margin_mm = 0.1, window_mm = 15.0;
  int64_t lookahead_ms = 500, timeout_ms = 3500, epoch_span = 10'000'000'000, epoch = 1, capacity = 32;
};
void encoder_update(EncoderTracker& tracker, int64_t ticks);

// A file's JSON text read whole (only white space after the value, no key given twice in one
// object); none when it is not such a text.
std::optional<Json> json_parse_file_text(std::string_view text);

// ---- files ----------------------------------------------------------------------------------

// Writes a temporary file beside `path`, flushes it and renames it over `path`, so that a
// crash or a full disk leaves the old file whole.
vesk_pal::Status write_file_replacing(const std::string& path, std::string_view text);

// "barcode"/"qr" → codes, "ai_" → AI, "measure" → measurement, else matching.
enum class RecipeKind : uint8_t { Codes, Ai, Measure, Templates };
RecipeKind recipe_kind(std::string_view recipe);

}  // namespace vesk_runtime
