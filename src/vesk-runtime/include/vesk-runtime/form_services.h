// The services a shown form starts for its controls: Trend samplers and history requests,
// Query runs that fill DataGrids, device components with their events, board program paths,
// the start of an embedded form, vision-station cameras with hand gestures, and Browser views.
// Each worker reaches the main thread only through the body's proxy and ends when its window
// closes or the body quits.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rizudurize/camera.h"
#include "rizudurize/hand_landmark.h"
#include "vesk-pal/result.h"
#include "vesk-runtime/desktop_body.h"
#include "vesk-runtime/vision_station.h"

namespace vesk_runtime {

// --- Trend samplers and history --------------------------------------------------------------

// Starts one sampler thread per Trend of the form that has none yet, after making its state.
void body_start_trend_samplers(DesktopBody& body, size_t form);
// The pace of a sampler: "sample_interval" when a number (1.0 otherwise), clamped to
// 0.05 ..= 3600 s, then at most 0.5 s between ticks.
std::chrono::microseconds trend_sampler_period(const Json* sample_interval);
// The sampler's body: a TrendSample every period until the flag is raised or a post fails.
void trend_sampler_loop(std::string trend, size_t form, std::chrono::microseconds period, StopFlag stop,
                        BodyEventProxy proxy);
// Raises the stop flags of the form's samplers and forgets them.
void body_stop_trend_samplers(DesktopBody& body, size_t form);

// One request for older samples of a Trend.
struct TrendHistoryNeed {
  std::string trend;
  double from = 0, to = 0;
};
// The Trends of the form whose window starts before their oldest sample (paused or "history"
// ones only), each marked as requested; `now` is seconds since 1970.
std::vector<TrendHistoryNeed> trend_history_needs(vesk_ui::FormState& form, const vesk_ui::Catalog& catalog,
                                                  double now);
// After a frame of the form: the needs, each loaded from the project's .runtime/history.db on
// the body's worker pool.
void body_trend_history_check(DesktopBody& body, size_t form);

// --- Database, Query and DataGrid ------------------------------------------------------------

// The preview rule for a Database file: each component a plain name that is no device name,
// no link on the way. The text refused, or the path inside `data_dir`.
vesk_pal::Result<std::filesystem::path> preview_database_path(const std::filesystem::path& data_dir,
                                                              std::string_view file);
// The store of a Database control of the form, made on first use; none (a preview path
// refusal written to "stderr") when the control is missing, is no Database or its file is refused.
std::shared_ptr<vesk_store::SqlStore> database_open(DesktopBody& body, size_t form, std::string_view name);
// Runs an active Query on the worker pool (its rows reach the grids later), or empties the
// grids of an inactive one; with a request id the scripts get the reply.
void body_run_query_control(DesktopBody& body, size_t form, std::string_view query,
                            std::optional<Json> request_id = std::nullopt);
// A row value as a grid cell: null empty, text itself, a blob "（二进制）", else compact JSON.
std::string query_cell_text(const Json& value);
// Copies the Query's rows into every DataGrid whose "data_source" names it.
void datagrid_refresh_from_query(DesktopBody& body, size_t form, std::string_view query);

// --- Device components -----------------------------------------------------------------------

// Every catalogue property of the control's type with its own value or its default.
Json effective_property_object(const vesk_ui::FormState& form, const vesk_ui::Catalog& catalog,
                               std::string_view control, std::string_view type);
// Builds, starts and registers the component of each communication or VoraRa control of the
// form that has none yet; in an ordinary preview every device but VoraRa is a preview stub.
void body_start_form_devices(DesktopBody& body, size_t form);
// A device event of a control on the main thread: its properties written, then the UI event
// with "state" (or "args" for a port event) to the scripts.
void body_device_event(DesktopBody& body, body_event::DeviceEvent event);
// Handles the buffered device events, a bounded amount per call (kDeviceEventsPerPass events or
// kDeviceTimePerPass, and none while the scripts have kScriptBacklogForDevices messages still
// to take), so that a flood never keeps the main thread from its windows; logs the events
// dropped by the buffer at most once a minute. Returns when to come back while events are
// left: at once, or a little later when the scripts are behind; none when all were handled.
inline constexpr size_t kDeviceEventsPerPass = 256;
inline constexpr auto kDeviceTimePerPass = std::chrono::milliseconds(8);
inline constexpr size_t kScriptBacklogForDevices = 256;
std::optional<BodyClock::time_point> body_pump_device_events(DesktopBody& body);

// The program files of a VoraRa control: "code_file" under the project (an absolute path
// stands for itself), else `program_dir`/name/main.vpy; the contract and bindings beside it.
struct BoardProgramPaths {
  std::filesystem::path script, ports, bind;
};
BoardProgramPaths board_program_paths(const std::filesystem::path& project, const std::filesystem::path& program_dir,
                                      std::string_view name, std::string_view code_file);

// --- Vision stations -------------------------------------------------------------------------

// The camera number a station's "source" asks for ("camera:N…"), or none.
std::optional<uint64_t> camera_index_from_source(std::string_view source);

// What a station's gestures come from, per analysed frame.
struct RawGesture {
  uint64_t seq = 0, t_ns = 0;
  float confidence = 0;
  uint8_t kind = 0;    // 1 classified, 0 nothing, 2 several hand-sized regions
  uint8_t code = 255;  // 0 "OK", 1 to 5 fingers, 255 none
  uint8_t suppressed = 0;
};
// The skin-colour heuristic on an RGBA frame.
RawGesture skin_gesture(std::span<const uint8_t> rgba, uint32_t width, uint32_t height, uint64_t seq, uint64_t t_ns);
// A gesture held 220 ms with confidence ≥ 0.8 fires once until a frame without one.
rizudurize::GestureHoldFilter gesture_debounce_new();
std::optional<uint8_t> gesture_debounce(rizudurize::GestureHoldFilter& debounce, const RawGesture& gesture);

struct HandLandmarkWorker {
  std::shared_ptr<rizudurize::HandMailbox> slot;
  StopFlag hand_stop;
  std::shared_ptr<rizudurize::HandResultChannel> results;
  bool thread_started = false;
  ~HandLandmarkWorker();
};

struct CameraWorker {
  uint64_t camera_index = 0;
  std::shared_ptr<rizudurize::CameraChannel> frames;
  StopFlag camera_stop;
  std::string thread_name;  // "rizudurize-cam-" and the number (the system keeps 15 bytes)
  std::unique_ptr<HandLandmarkWorker> hand;
  BodyClock::time_point created;
  rizudurize::GestureHoldFilter debounce = gesture_debounce_new();
  uint64_t frame_count = 0;
  bool worker_frames = false;
  ~CameraWorker();  // raises the stop flag and disconnects the channel; the thread is not joined
};

// The camera thread's body: frames of camera `index` offered to `frames` until `stop`.
using CameraSource = std::function<void(uint64_t index, StopFlag stop, std::shared_ptr<rizudurize::CameraChannel> frames)>;

struct BodyVision {
  std::map<ControlKey, std::unique_ptr<CameraWorker>> camera_workers;
  std::map<ControlKey, VisionStationState> vision_stations;
  CameraSource camera_source;  // empty: V4L2 capture
  // The hand-landmark model files tried in order; empty: the standard places.
  std::optional<std::vector<std::filesystem::path>> hand_model_candidates;
  // Shape-template matching of a station (its own results and "on_result"); empty: not built.
  std::function<void(DesktopBody&, size_t form, const std::string& station)> match_templates;
  bool match_missing_logged = false;
};
BodyVision& body_vision(DesktopBody& body);

// The idle callback's camera work: start and stop workers for the stations of windowed forms,
// take the newest frame of each, feed gestures, show frames in the VisionViews. True while a
// worker runs (the idle callback then polls again within 33 ms).
bool body_poll_cameras(DesktopBody& body, BodyClock::time_point now);
inline constexpr auto kCameraPollPeriod = std::chrono::milliseconds(33);

}  // namespace vesk_runtime
