// The station's record in the body, its bound views, its status, the AI assistant's vision
// tools, and the inspections published on the station's properties and views.
#include <fstream>
#include <iterator>

#include "station_internal.h"
#include "vesk-pal/text.h"
#include "vesk-runtime/form_services.h"
#include "vesk-ui/media.h"
#include "vesk-ui/plant.h"
#include "vesk-ui/props.h"

namespace vesk_runtime {

namespace vision_detail {

// The result may be null, because the index can be past the end or the slot can hold no state.
// Callers must test it before use.
vesk_ui::FormState* form_of(DesktopBody& body, size_t form) {
  return form < body.forms.size() ? body.forms[form].state.get() : nullptr;
}

bool station_exists(DesktopBody& body, size_t form, std::string_view station) {
  const vesk_ui::FormState* f = form_of(body, form);
  if (!f) return false;
  // A path that is found but empty doesn't count as a control.
  auto path = vesk_ui::find_control_path(*f, station);
  return path && !path->empty();
}

std::optional<Json> station_prop(DesktopBody& body, size_t form, std::string_view station, std::string_view prop) {
  // The check also proves that the form exists, so the dereference of form_of below can't meet
  // null.
  if (!station_exists(body, form, station)) return std::nullopt;
  return vesk_ui::form_get_object_prop(*form_of(body, form), *body.catalogue, station, prop);
}

// A missing station and a property of another type both come back empty, so callers treat "" as
// not set. A number 0.5 gives "0.5", true gives "true".
std::string station_text(DesktopBody& body, size_t form, std::string_view station, std::string_view prop) {
  auto v = station_prop(body, form, station, prop);
  if (!v) return {};
  if (v->is_string()) return v->get<std::string>();
  if (v->is_number() || v->is_boolean()) return v->dump();
  return {};
}

// Without a form the value is dropped silently, so an inspection can still return its result when
// there is nothing to publish it on.
void set_prop(DesktopBody& body, size_t form, std::string_view object, std::string_view prop, Json value) {
  if (vesk_ui::FormState* f = form_of(body, form)) vesk_ui::form_set_object_prop(*f, *body.catalogue, object, prop, std::move(value));
}

// Sent by template matching and by a trigger that passes without inspecting. Measuring, code
// reading and AI detection don't send it.
void send_result_event(DesktopBody& body, size_t form, const std::string& station) {
  if (vesk_ui::FormState* f = form_of(body, form)) body_send_script_message(body, body_ui_event(f->name, station, "on_result"));
}

// The views' listing order decides: if two bound views have a region, the first one's is used.
std::string views_region(DesktopBody& body, size_t form, const std::string& station) {
  vesk_ui::FormState* f = form_of(body, form);
  if (!f) return {};
  for (const std::string& view : vision_station_views(body, form, station)) {
    auto path = vesk_ui::find_control_path(*f, view);
    if (!path) continue;
    std::string text = vesk_ui::prop_text(vesk_ui::control_at_path(*f, *path), "roi_text");
    if (!text.empty()) return text;
  }
  return {};
}

// The meaning of a to d depends on the kind: rectangles and lines use all four, a circle the first
// three, and points use their own list instead.
vesk_ui::VisionOverlay ui_overlay(const InspectOverlay& o) {
  vesk_ui::VisionOverlay v;
  switch (o.kind) {
    case InspectOverlay::Rect: v.shape = vesk_ui::vision_shape::Rect{o.a, o.b, o.c, o.d}; break;
    case InspectOverlay::Line: v.shape = vesk_ui::vision_shape::Line{o.a, o.b, o.c, o.d}; break;
    case InspectOverlay::Circle: v.shape = vesk_ui::vision_shape::Circle{o.a, o.b, o.c}; break;
    case InspectOverlay::Points: v.shape = vesk_ui::vision_shape::Points{o.points}; break;
  }
  v.color = o.argb;
  v.label = o.label;
  return v;
}

void views_set_overlays(DesktopBody& body, size_t form, const std::string& station,
                        const std::vector<InspectOverlay>& overlays) {
  vesk_ui::FormState* f = form_of(body, form);
  if (!f) return;
  std::vector<vesk_ui::VisionOverlay> ui;
  for (const InspectOverlay& o : overlays) ui.push_back(ui_overlay(o));
  // Each bound view gets the same list. An empty list is sent as well, so a run with no marks
  // doesn't leave the old ones standing.
  for (const std::string& view : vision_station_views(body, form, station)) vesk_ui::video_set_vision_overlays(*f, view, ui);
}

rizudurize::VisionBackendInfo station_backend(std::string_view backend_text) {
  // No DXGI here: no hardware adapter is ever reported, so D3D12 and Auto say so.
  const bool fast = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  // The setting is lowercased first, so its case doesn't matter. The fast flag needs both AVX2 and
  // FMA; a processor with just one of them counts as not fast.
  return rizudurize::vision_backend_name(rizudurize::backend_kind_from_setting(vesk_pal::ascii_lower(backend_text)),
                                         std::nullopt, fast);
}

// One line of JSON with non-ASCII text kept readable. Bytes that aren't valid UTF-8 are replaced;
// by default dump would throw on them, and a label or a decoded code may hold such bytes.
std::string compact(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace vision_detail

using namespace vision_detail;

namespace {

// None for a file that can't be opened, breaks off while being read or isn't valid UTF-8. The
// callers treat all three as having no file.
std::optional<std::string> read_text_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad() || !vesk_pal::is_valid_utf8(text)) return std::nullopt;
  return text;
}

// The gate in front of each inspection. On success the pointer isn't null and its frame is set, so
// callers dereference both without a test. On failure error holds the text to return; on success
// it is left alone.
std::optional<VisionStationState*> inspect_inputs(DesktopBody& body, size_t form, const std::string& station,
                                                  std::string& error) {
  VisionStationState* st = vision_station_state_get(body, {form, station});
  if (!st) {
    error = "尚未加载图像或打开摄像头";
    return std::nullopt;
  }
  if (!st->frame) {
    error = "当前工位没有可用图像帧";
    return std::nullopt;
  }
  return st;
}

// An empty or broken text gives the fallback, as when an inspection has not run yet. Valid JSON of
// another type is passed through: with an array as fallback, "5" still gives 5.
Json parsed_or(const std::string& text, Json fallback) {
  Json j = Json::parse(text, nullptr, false);
  return j.is_discarded() ? fallback : j;
}

}  // namespace

// Looks up without creating, so asking about a station leaves no empty record behind. Null means
// that nothing has been stored for it yet.
VisionStationState* vision_station_state_get(DesktopBody& body, const ControlKey& key) {
  if (!body.vision) return nullptr;
  auto it = body.vision->vision_stations.find(key);
  return it == body.vision->vision_stations.end() ? nullptr : &it->second;
}

// Creates an empty record when there is none. Use it to store something; for reading,
// vision_station_state_get leaves the records unchanged.
VisionStationState& vision_station_state_entry(DesktopBody& body, const ControlKey& key) {
  return body_vision(body).vision_stations[key];
}

std::vector<std::string> vision_station_views(const DesktopBody& body, size_t form, std::string_view station) {
  std::vector<std::string> out;
  if (form >= body.forms.size() || !body.forms[form].state) return out;
  const vesk_ui::FormState& f = *body.forms[form].state;
  for (const auto& [name, type] : vesk_ui::form_list_controls(f)) {
    if (type != "VisionView") continue;
    auto path = vesk_ui::find_control_path(f, name);
    if (!path) continue;
    const std::string bound = vesk_ui::prop_text(vesk_ui::control_at_path(f, *path), "station");
    // A view with no station set belongs to every station on its form: with stations A and B, an
    // unbound view shows the results of both, the later run over the earlier. A view bound to A is
    // listed for A alone.
    if (bound.empty() || bound == station) out.push_back(name);
  }
  return out;
}

// Blanks around the text are trimmed, so " img/a.png " becomes img/a.png under the project folder.
// An absolute path is used as given. An empty text would name the project folder itself, so
// callers with an optional path test for empty first.
std::filesystem::path project_file_path(const DesktopBody& body, std::string_view text) {
  const std::filesystem::path p{std::string(vesk_pal::trim_unicode(text))};
  if (p.is_absolute()) return p;
  return body.project_dir / p;
}

// Reads without running an inspection or loading a file. The calibrated_mm flag therefore tells
// whether a calibration is in memory: one that is only named by calibration_path shows as false
// until a call loads it.
Json vision_station_status(DesktopBody& body, size_t form, const std::string& station) {
  const VisionStationState* st = vision_station_state_get(body, {form, station});
  const bool found = station_exists(body, form, station);
  auto text = [&](const char* prop) { return found ? station_text(body, form, station, prop) : std::string(); };
  Json names = Json::array();
  if (st)
    for (const auto& t : st->templates) names.push_back(t.name);
  int64_t count = 0;
  // Template matching stores this as an integer. A missing property or another type counts as 0.
  if (auto mc = station_prop(body, form, station, "match_count"); mc && mc->is_number_integer()) count = mc->get<int64_t>();
  // The inspections publish their results as JSON text in properties. They are parsed back here so
  // that the reply holds real arrays, not strings with JSON inside.
  Json matches = parsed_or(text("last_matches"), Json::array());
  Json codes = parsed_or(text("last_codes"), Json::array());
  Json detections = parsed_or(text("last_detections"), Json::array());
  return Json{{"station", station},
              {"recipe", text("recipe_path")},
              {"source", text("source")},
              {"status", text("last_status")},
              {"backend", station_backend(text("backend")).summary},
              {"calibrated_mm", st && st->calibration.has_value()},
              {"trained_templates", std::move(names)},
              {"ai_model", st && st->ai_model ? Json(st->ai_model->model_path) : Json(nullptr)},
              {"match_count", count},
              {"matches", std::move(matches)},
              {"measurements", parsed_or(text("last_measurements"), nullptr)},
              {"codes", std::move(codes)},
              {"detections", std::move(detections)}};
}

// Uses the station named in args, else the first VisionStation listed on the form. A given name
// isn't checked against the form: an unknown one yields a status with empty texts. Each tool ends
// in the status; vision_trigger runs the recipe's inspection first, so its reply shows the new
// results.
std::string vision_tool_job(DesktopBody& body, size_t form, std::string_view tool, const Json& args) {
  std::string station;
  if (args.is_object())
    if (auto it = args.find("station"); it != args.end() && it->is_string()) station = it->get<std::string>();
  if (station.empty())
    if (vesk_ui::FormState* f = form_of(body, form))
      for (const auto& [name, type] : vesk_ui::form_list_controls(*f))
        if (type == "VisionStation") {
          station = name;
          break;
        }
  if (station.empty()) return "当前窗体上没有 VisionStation 视觉工位";
  if (tool == "vision_trigger") {
    // The inspection's own result and error are dropped: its effects on the station stay.
    switch (recipe_kind(station_text(body, form, station, "recipe_path"))) {
      case RecipeKind::Codes: (void)vision_read_codes(body, form, station); break;
      case RecipeKind::Ai: (void)vision_ai_detect(body, form, station); break;
      case RecipeKind::Measure: (void)vision_measure(body, form, station, "edge_distance", ""); break;
      // Goes straight to matching, without the pass that the trigger method gives when there are
      // no templates.
      case RecipeKind::Templates: (void)vision_match_templates(body, form, station); break;
    }
  }
  return compact(vision_station_status(body, form, station));
}

// Fills the calibration from calibration_path when none is in memory; one already there wins, so
// later changes to the file aren't picked up. Failures are silent, so callers must still test for
// a calibration. As nothing is stored on failure, the next call tries the file again.
void vision_calibration_fields(DesktopBody& body, size_t form, const std::string& station) {
  if (const VisionStationState* st = vision_station_state_get(body, {form, station}); st && st->calibration) return;
  const std::string path = station_text(body, form, station, "calibration_path");
  if (path.empty()) return;
  auto text = read_text_file(project_file_path(body, path));
  if (!text) return;
  auto cal = calibration_parse(*text);
  if (!cal) return;
  vision_station_state_entry(body, {form, station}).calibration = std::move(*cal);
}

// An error means that matching could not run. Zero matches is a normal result: it returns 0, sets
// "Fail" and sends the event like any other count.
vesk_pal::Result<size_t> vision_match_templates(DesktopBody& body, size_t form, const std::string& station) {
  // The file is read only while the station has no templates, so parts taught or loaded earlier
  // are never overwritten from disk here.
  if (const VisionStationState* st = vision_station_state_get(body, {form, station}); !st || st->templates.empty()) {
    const std::string path = station_text(body, form, station, "template_path");
    if (!path.empty())
      if (auto text = read_text_file(project_file_path(body, path)))
        if (auto list = template_file_parse(*text)) {
          VisionStationState& entry = vision_station_state_entry(body, {form, station});
          entry.templates = std::move(*list);
          // Backup and staged lists don't belong to the list from the file. Without the resets, a
          // rollback or publish could replace it with an unrelated one.
          entry.backup_templates.reset();
          entry.staged_templates.reset();
        }
  }
  // Runs before inspect_inputs because it may create or change the station's record, and the
  // pointer taken below should see the final one.
  vision_calibration_fields(body, form, station);
  std::string error;
  auto got = inspect_inputs(body, form, station, error);
  if (!got) return vesk_pal::fail(error);
  VisionStationState& st = **got;
  if (st.templates.empty()) return vesk_pal::fail("尚未训练零件模板，请先框选零件并点击示教");
  auto prop = [&](const char* name) { return station_prop(body, form, station, name); };
  const auto min_score = prop("min_score"), max_matches = prop("max_matches"), scale_min = prop("scale_min"),
             scale_max = prop("scale_max");
  // A missing property is passed as a null pointer. The pointers lead into the locals above, which
  // outlive the call.
  const rizudurize::MatchParams params =
      station_match_params(min_score ? &*min_score : nullptr, max_matches ? &*max_matches : nullptr,
                           scale_min ? &*scale_min : nullptr, scale_max ? &*scale_max : nullptr);
  const CameraFrame& frame = *st.frame;
  // Matching takes the RGBA pixels directly, while code reading converts to gray first.
  auto found = rizudurize::match_template(frame.rgba, frame.width, frame.height, st.templates, params);
  if (!found) return vesk_pal::fail("匹配失败: " + found.error().message());
  MatchPublish pub = match_publish(*found, st.templates.size(), st.calibration, st.glue_path);
  if (vesk_ui::FormState* f = form_of(body, form)) {
    // The markers are built once, and each bound view gets the same list.
    std::vector<vesk_ui::VisionMatch> markers;
    for (const PartMarker& m : pub.markers)
      markers.push_back({m.label, m.x_mm, m.y_mm, m.number, m.x, m.y, m.angle_deg, m.width, m.height});
    for (const std::string& view : vision_station_views(body, form, station)) vesk_ui::video_set_matches(*f, view, markers);
    views_set_overlays(body, form, station, pub.glue);
  }
  const size_t n = found->size();
  // Count, matches and status are set before the event, so a script handler that reads them finds
  // this run's values.
  set_prop(body, form, station, "match_count", Json(int64_t(n)));
  set_prop(body, form, station, "last_matches", compact(pub.matches));
  set_prop(body, form, station, "last_status", n > 0 ? "Pass" : "Fail");
  send_result_event(body, form, station);
  body_request_form_redraw(body, form);
  return n;
}

// The calibration is loaded first so that the measurement can use it; without one it still runs
// and gets an empty optional. The status becomes "Pass" whenever the measurement succeeds, as no
// tolerance is compared here. A failure leaves the last status, results and overlays in place.
vesk_pal::Result<Json> vision_measure(DesktopBody& body, size_t form, const std::string& station, std::string_view mode,
                                      std::string_view region) {
  vision_calibration_fields(body, form, station);
  std::string error;
  auto got = inspect_inputs(body, form, station, error);
  if (!got) return vesk_pal::fail(error);
  auto m = measure_frame(*(*got)->frame, (*got)->calibration, mode, region);
  if (!m) return vesk_pal::fail(m.error());
  views_set_overlays(body, form, station, m->overlays);
  set_prop(body, form, station, "last_measurements", compact(m->value));
  set_prop(body, form, station, "last_status", "Pass");
  body_request_form_redraw(body, form);
  // A member of a local isn't moved implicitly on return, so std::move saves a copy of the JSON.
  // It must come after the value has been published above.
  return std::move(m->value);
}

// Finding no code is a success with an empty array, which sets the status to "Fail". An error
// comes back when there is no record or frame, and then the properties stay unchanged.
vesk_pal::Result<Json> vision_read_codes(DesktopBody& body, size_t form, const std::string& station) {
  std::string error;
  auto got = inspect_inputs(body, form, station, error);
  if (!got) return vesk_pal::fail(error);
  const CameraFrame& frame = *(*got)->frame;
  Inspection found = codes_inspection(read_codes_gray(frame_gray(frame), frame.width, frame.height));
  views_set_overlays(body, form, station, found.overlays);
  set_prop(body, form, station, "last_codes", compact(found.value));
  set_prop(body, form, station, "last_status", found.value.empty() ? "Fail" : "Pass");
  body_request_form_redraw(body, form);
  return std::move(found.value);
}

// Needs both a frame and a model, and tests for the frame first, so with neither the error is
// about the picture. An empty detection list sets "Fail" but is still returned as a result.
vesk_pal::Result<Json> vision_ai_detect(DesktopBody& body, size_t form, const std::string& station) {
  float threshold = 0.4f;
  // Shares the min_score property with template matching, so changing it affects both. The 0.4
  // above applies when the property is missing or isn't a number.
  if (auto v = station_prop(body, form, station, "min_score"); v && v->is_number()) threshold = float(v->get<double>());
  std::string error;
  auto got = inspect_inputs(body, form, station, error);
  if (!got) return vesk_pal::fail(error);
  VisionStationState& st = **got;
  if (!st.ai_model) return vesk_pal::fail("尚未加载 AI 模型，请先调用 load_model(path)");
  const CameraFrame frame = *st.frame;  // one copy a run
  auto found = ai_detect_frame(*st.ai_model, frame, threshold);
  if (!found) return vesk_pal::fail(found.error());
  Inspection pub = ai_inspection(*found);
  set_prop(body, form, station, "last_detections", compact(pub.value));
  set_prop(body, form, station, "last_status", pub.value.empty() ? "Fail" : "Pass");
  views_set_overlays(body, form, station, pub.overlays);
  body_request_form_redraw(body, form);
  return std::move(pub.value);
}

}  // namespace vesk_runtime
