// Vision-station cameras: one capture thread per station whose "source" names a camera while
// its form has a window, the newest frame of each taken in the idle callback and shown in the
// form's VisionViews, kept as the station's image, matched continuously for part recipes and
// handed to the gesture recognition.
#include <pthread.h>

#include <string_view>
#include <thread>

#include "platform-stdio/executable.h"
#include "vesk-pal/text.h"
#include "vesk-platform/log.h"
#include "vesk-runtime/form_services.h"
#include "vesk-ui/form.h"
#include "vesk-ui/plant.h"
#include "vesk-ui/props.h"

namespace vesk_runtime {

namespace {

constexpr size_t kCameraChannelCapacity = 2, kHandResultCapacity = 4;
constexpr auto kContinuousTriggerGap = std::chrono::milliseconds(90);

struct WantedCamera {
  size_t form = 0;
  std::string station;
  uint64_t index = 0;
};

struct StationUpdate {
  size_t form = 0;
  std::string station;
  std::optional<rizudurize::CameraFrame> display;
  std::optional<std::pair<int32_t, rizudurize::HandLandmarks>> hand;
  std::optional<uint8_t> gesture;
};

void v4l2_camera(uint64_t index, StopFlag stop, std::shared_ptr<rizudurize::CameraChannel> frames) {
  if (index > UINT32_MAX) {
    frames->close();
    return;
  }
  rizudurize::CameraConfig config;
  config.stop = std::move(stop);
  config.device_index = static_cast<uint32_t>(index);
  config.mirror = true;
  config.frames = frames;
  if (auto r = rizudurize::open_camera(std::move(config)); !r)
    vesk_platform::log_line("camera " + std::to_string(index) + ": " + r.error());
  frames->close();
}

std::string station_text(const vesk_ui::FormState& form, std::string_view station, std::string_view prop) {
  auto path = vesk_ui::find_control_path(form, station);
  if (!path || path->empty()) return {};
  return vesk_ui::prop_text(vesk_ui::control_at_path(form, *path), prop);
}

bool station_found(const DesktopBody& body, size_t form, std::string_view station) {
  if (form >= body.forms.size() || !body.forms[form].state) return false;
  auto path = vesk_ui::find_control_path(*body.forms[form].state, station);
  return path && !path->empty();
}

std::vector<std::filesystem::path> standard_hand_models() {
  std::vector<std::filesystem::path> out;
  const std::string exe = platform_stdio::executable_path();
  if (!exe.empty()) {
    const std::filesystem::path dir = std::filesystem::path(exe).parent_path();
    out.push_back(dir / "models" / "hand_landmarker.task");
    out.push_back(dir / "hand_landmarker.task");
  }
  out.emplace_back("models/hand_landmarker.task");
  out.emplace_back("D:\\Vision\\models\\hand_landmarker.task");
  return out;
}

std::optional<std::filesystem::path> find_hand_model(const BodyVision& vision) {
  for (const auto& p : vision.hand_model_candidates ? *vision.hand_model_candidates : standard_hand_models()) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(p, ec))) return p;
  }
  return std::nullopt;
}

std::unique_ptr<HandLandmarkWorker> start_hand_worker(const BodyVision& vision) {
  auto model = find_hand_model(vision);
  if (!model) return nullptr;
  auto hand = std::make_unique<HandLandmarkWorker>();
  hand->slot = std::make_shared<rizudurize::HandMailbox>();
  hand->hand_stop = std::make_shared<std::atomic<bool>>(false);
  hand->results = std::make_shared<rizudurize::HandResultChannel>(kHandResultCapacity);
  std::thread t = rizudurize::spawn_hand_tracker(model->string(), hand->slot, hand->hand_stop, hand->results);
  hand->thread_started = t.joinable();
  if (t.joinable()) t.detach();
  return hand;
}

std::unique_ptr<CameraWorker> start_camera(BodyVision& vision, uint64_t index, BodyClock::time_point now) {
  auto worker = std::make_unique<CameraWorker>();
  worker->camera_index = index;
  worker->frames = std::make_shared<rizudurize::CameraChannel>(kCameraChannelCapacity);
  worker->camera_stop = std::make_shared<std::atomic<bool>>(false);
  worker->thread_name = "rizudurize-cam-" + std::to_string(index);
  CameraSource source = vision.camera_source ? vision.camera_source : CameraSource(v4l2_camera);
  try {
    std::thread([source, index, stop = worker->camera_stop, frames = worker->frames, name = worker->thread_name] {
      pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
      source(index, stop, frames);
    }).detach();
  } catch (const std::system_error&) {
    return nullptr;  // tried again on the next idle call
  }
  worker->hand = start_hand_worker(vision);
  worker->created = now;
  return worker;
}

// The stations below `node` in tree order. The idle callback walks every windowed form on each
// call, so the walk reads the tree in place instead of listing its controls.
void collect_stations(const vesk_ui::FormState& form, const vesk_ui::ControlNode& node, size_t f,
                      std::vector<WantedCamera>& out) {
  using namespace std::string_view_literals;
  for (const vesk_ui::ControlNode& child : node.children) {
    // Lookups go by name (the first control of a name wins), as every other station rule does.
    // Compared as views: their lengths first, so that other types cost no byte comparison.
    if (std::string_view(child.type_name) == "VisionStation"sv)
      if (auto index = camera_index_from_source(station_text(form, child.name, "source")))
        out.push_back({f, child.name, *index});
    collect_stations(form, child, f, out);
  }
}

std::vector<WantedCamera> wanted_cameras(const DesktopBody& body) {
  std::vector<WantedCamera> wanted;
  for (size_t f = 0; f < body.forms.size(); ++f)
    if (body.forms[f].window_slot && body.forms[f].state)
      collect_stations(*body.forms[f].state, body.forms[f].state->root, f, wanted);
  return wanted;
}

// Frames, landmark results and gestures of one worker since the last idle call.
std::optional<StationUpdate> poll_worker(DesktopBody& body, const ControlKey& key, CameraWorker& w,
                                         BodyClock::time_point now) {
  const auto& [f, station] = key;
  bool gesture_mode = false;
  if (f < body.forms.size() && body.forms[f].state)
    gesture_mode = station_found(body, f, station) &&
                   station_text(*body.forms[f].state, station, "recipe_path").find("gesture") != std::string::npos;
  std::optional<rizudurize::CameraFrame> frame;
  while (auto next = w.frames->receive(std::chrono::milliseconds(0))) frame = std::move(next);
  StationUpdate u{f, station, std::nullopt, std::nullopt, std::nullopt};
  if (frame) {
    ++w.frame_count;
    if (!gesture_mode) {
      u.display = std::move(frame);
    } else {
      const uint64_t t_ns = static_cast<uint64_t>(
          std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::nanoseconds>(now - w.created).count()));
      if (w.hand) {
        if (!w.worker_frames) u.display = *frame;
        w.hand->slot->post(rizudurize::HandJob{std::move(frame->rgba), frame->width, frame->height, w.frame_count, t_ns});
      } else {
        const RawGesture g = skin_gesture(frame->rgba, frame->width, frame->height, w.frame_count, t_ns);
        u.gesture = gesture_debounce(w.debounce, g);
        u.display = std::move(frame);
      }
    }
  }
  if (gesture_mode && w.hand) {
    std::optional<rizudurize::HandResult> result;
    while (auto next = w.hand->results->receive(std::chrono::milliseconds(0))) result = std::move(next);
    if (result) {
      w.worker_frames = true;
      const int32_t kind = result->hand_found ? 1 : 0;
      u.hand = std::pair{kind, result->landmarks};
      const rizudurize::GestureEvent g = rizudurize::gesture_event_of(*result);
      if (auto fired = w.debounce.update(g)) u.gesture = fired->gesture;
      u.display = rizudurize::CameraFrame{std::move(result->rgba), result->width, result->height};
    }
  }
  if (!u.display && !u.hand && !u.gesture) return std::nullopt;
  return u;
}

void gesture_event(DesktopBody& body, size_t f, const std::string& station, uint8_t code) {
  static constexpr const char* kNames[] = {"OK", "1", "2", "3", "4", "5"};
  if (code > 5 || f >= body.forms.size() || !body.forms[f].state) return;
  vesk_ui::FormState& form = *body.forms[f].state;
  vesk_ui::form_set_object_prop(form, *body.catalogue, station, "last_gesture", kNames[code]);
  vesk_ui::form_set_object_prop(form, *body.catalogue, station, "last_status", "Pass");
  body_send_script_message(body, body_ui_event(form.name, station, "on_result"));
}

void apply_update(DesktopBody& body, BodyVision& vision, StationUpdate& u, BodyClock::time_point now) {
  const size_t f = u.form;
  const bool valid = f < body.forms.size() && body.forms[f].state;
  std::vector<std::string> views;
  if (valid)
    for (const auto& [name, type] : vesk_ui::form_list_controls(*body.forms[f].state)) {
      if (type != "VisionView") continue;
      const std::string station = station_text(*body.forms[f].state, name, "station");
      if (station.empty() || station == u.station) views.push_back(name);
    }
  bool changed = false;
  if (u.display) {
    const rizudurize::CameraFrame& frame = *u.display;
    for (const std::string& view : views)
      changed |= vesk_ui::video_show_frame(*body.forms[f].state, *body.catalogue, view, frame.width, frame.height,
                                           frame.width * 4, "rgba", frame.rgba);
    VisionStationState& st = vision_station_state_entry(body, {f, u.station});
    bool trigger = false;
    if (valid && station_found(body, f, u.station)) {
      const vesk_ui::FormState& form = *body.forms[f].state;
      trigger = station_text(form, u.station, "recipe_path").find("part") != std::string::npos &&
                vesk_pal::ascii_iequals(station_text(form, u.station, "trigger_mode"), "continuous") &&
                !st.templates.empty() &&
                (!st.last_continuous_trigger || now - *st.last_continuous_trigger >= kContinuousTriggerGap);
    }
    st.frame = std::move(u.display);
    if (trigger) {
      st.last_continuous_trigger = now;
      if (vision.match_templates) {
        vision.match_templates(body, f, u.station);
      } else if (!vision.match_missing_logged) {
        vision.match_missing_logged = true;
        vesk_platform::log_line("vision: shape-template matching is not part of this build; continuous inspection skipped");
      }
    }
  }
  if (u.hand && valid) {
    std::optional<std::array<std::pair<float, float>, 21>> points;
    if (u.hand->first == 1) {
      points.emplace();
      for (size_t i = 0; i < 21; ++i) (*points)[i] = {u.hand->second[i].x, u.hand->second[i].y};
    }
    for (const std::string& view : views) vesk_ui::video_set_hand(*body.forms[f].state, view, points);
    changed = true;
  }
  if (u.gesture) {
    gesture_event(body, f, u.station, *u.gesture);
    if (valid) body_request_form_redraw(body, f);
  } else if (changed) {
    body_request_form_redraw(body, f);
  }
}

}  // namespace

HandLandmarkWorker::~HandLandmarkWorker() {
  if (hand_stop) hand_stop->store(true);
  if (slot) slot->wake.notify_all();
  if (results) results->close();
}

CameraWorker::~CameraWorker() {
  if (camera_stop) camera_stop->store(true);
  if (frames) frames->close();
}

BodyVision& body_vision(DesktopBody& body) {
  if (!body.vision) {
    body.vision = std::make_shared<BodyVision>();
    body.vision->match_templates = [](DesktopBody& b, size_t form, const std::string& station) {
      (void)vision_match_templates(b, form, station);  // its results are on the station
    };
  }
  return *body.vision;
}

std::optional<uint64_t> camera_index_from_source(std::string_view source) {
  source = vesk_pal::trim_unicode(source);
  constexpr std::string_view kPrefix = "camera:";
  if (source.size() <= kPrefix.size() || !source.starts_with(kPrefix)) return std::nullopt;
  source.remove_prefix(kPrefix.size());
  uint64_t n = 0;
  size_t digits = 0;
  for (; digits < source.size() && source[digits] >= '0' && source[digits] <= '9'; ++digits) {
    const uint64_t d = static_cast<uint64_t>(source[digits] - '0');
    if (n > (UINT64_MAX - d) / 10) return std::nullopt;
    n = n * 10 + d;
  }
  if (digits == 0) return std::nullopt;
  return n;
}

bool body_poll_cameras(DesktopBody& body, BodyClock::time_point now) {
  const std::vector<WantedCamera> wanted = wanted_cameras(body);
  if (wanted.empty() && (!body.vision || body.vision->camera_workers.empty())) return false;
  BodyVision& vision = body_vision(body);
  std::erase_if(vision.camera_workers, [&](const auto& entry) {
    for (const WantedCamera& w : wanted)
      if (w.form == entry.first.first && w.station == entry.first.second && w.index == entry.second->camera_index)
        return false;
    return true;
  });
  for (const WantedCamera& w : wanted) {
    ControlKey key{w.form, w.station};
    if (vision.camera_workers.count(key)) continue;
    if (auto worker = start_camera(vision, w.index, now)) vision.camera_workers.emplace(std::move(key), std::move(worker));
  }
  std::vector<StationUpdate> updates;
  for (auto& [key, worker] : vision.camera_workers)
    if (auto u = poll_worker(body, key, *worker, now)) updates.push_back(std::move(*u));
  for (StationUpdate& u : updates) apply_update(body, vision, u, now);
  return !vision.camera_workers.empty();
}

}  // namespace vesk_runtime
