// Vision stations inside the desktop body: the per-station state the body keeps, the views
// bound to a station, the station status, the AI assistant's vision tools, the inspections
// published on the station's properties and views, and the methods scripts call.
// Everything here runs on the main thread with the body in hand.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vesk-pal/result.h"
#include "vesk-runtime-vision/inspect.h"
#include "vesk-runtime/desktop_body.h"

namespace vesk_runtime {

// One station's record, keyed by (form index, station name); made on first use, never removed
// while the body lives.
struct VisionStationState {
  std::optional<PlaneCalibration> calibration;
  std::optional<EncoderTracker> encoder;
  std::vector<NamedPartTemplate> templates;  // the active set
  std::optional<std::vector<NamedPartTemplate>> backup_templates;  // active before the last publish
  std::optional<std::vector<NamedPartTemplate>> staged_templates;
  std::vector<std::pair<double, double>> glue_path;  // template pixels from the match origin
  std::optional<StationAiModel> ai_model;
  std::optional<CameraFrame> frame;  // the current image
  std::optional<BodyClock::time_point> last_continuous_trigger;
};

VisionStationState* vision_station_state_get(DesktopBody& body, const ControlKey& key);
VisionStationState& vision_station_state_entry(DesktopBody& body, const ControlKey& key);

// The VisionViews of the form whose "station" is the station's name or empty, in form order.
std::vector<std::string> vision_station_views(const DesktopBody& body, size_t form, std::string_view station);
// Trimmed; an absolute path as it is, anything else under the project folder.
std::filesystem::path project_file_path(const DesktopBody& body, std::string_view text);

// The status object of a station (also of one that does not exist).
Json vision_station_status(DesktopBody& body, size_t form, const std::string& station);
// vision_inspect and vision_trigger: the station's status as compact JSON text, after one
// inspection chosen by the recipe for vision_trigger.
std::string vision_tool_job(DesktopBody& body, size_t form, std::string_view tool, const Json& args);

// Loads the station's calibration file while it has no calibration; silent on every failure.
void vision_calibration_fields(DesktopBody& body, size_t form, const std::string& station);

// The inspections: each publishes its results on the station's properties and views.
vesk_pal::Result<size_t> vision_match_templates(DesktopBody& body, size_t form, const std::string& station);
vesk_pal::Result<Json> vision_measure(DesktopBody& body, size_t form, const std::string& station, std::string_view mode,
                                      std::string_view region);
vesk_pal::Result<Json> vision_read_codes(DesktopBody& body, size_t form, const std::string& station);
vesk_pal::Result<Json> vision_ai_detect(DesktopBody& body, size_t form, const std::string& station);

// A script's call of a station method: the reply value or the error text. A failed call
// leaves the station's properties, views and state as they were.
vesk_pal::Result<Json> vision_station_call(DesktopBody& body, size_t form, const std::string& station,
                                           const std::string& method, const Json& args);

}  // namespace vesk_runtime
