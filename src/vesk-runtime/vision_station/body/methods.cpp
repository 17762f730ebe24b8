// The methods scripts call on a VisionStation: pictures, teaching and recipes, measurement,
// codes, AI models, folder replay, the back end, triggers, calibration, glue paths and the
// conveyor encoder.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>

#include "station_internal.h"
#include "vesk-pal/text.h"
#include "vesk-runtime/form_services.h"
#include "vesk2d/codec.h"
#include "vesk-ui/media.h"
#include "vesk-ui/plant.h"
#include "vesk-ui/props.h"

namespace vesk_runtime {

using namespace vision_detail;

namespace {

using vesk_pal::fail;
using Reply = vesk_pal::Result<Json>;

// One script call in flight: the body, the form index, the station's name and the raw argument
// list. The members are references, so a Call must not outlive the call of vision_station_call
// that builds it on its stack.
struct Call {
  DesktopBody& body;
  size_t form;
  const std::string& station;
  const Json& args;

  // Null for a missing argument. Arguments that don't come as a JSON array count as none given, so
  // the methods meet one case, "absent", instead of a type error.
  const Json* arg(size_t i) const { return args.is_array() && i < args.size() ? &args[i] : nullptr; }
  // A string argument's text; none for anything else.
  std::optional<std::string> string_arg(size_t i) const {
    const Json* a = arg(i);
    if (!a || !a->is_string()) return std::nullopt;
    return a->get<std::string>();
  }
  // An empty string counts as absent, so callers can fall back with value_or. Blanks are not
  // trimmed: "  " is still a value here, which is why teach and load_model trim for themselves.
  std::optional<std::string> nonempty_arg(size_t i) const {
    auto s = string_arg(i);
    return s && !s->empty() ? s : std::nullopt;
  }
  // The form index is part of the key, so stations of the same name on two forms keep separate
  // records.
  ControlKey key() const { return {form, station}; }
};

// Builds texts such as "No such file or directory (os error 2)" for ENOENT on Linux.
std::string system_error_text(int err) { return std::string(std::strerror(err)) + " (os error " + std::to_string(err) + ")"; }

// The file's bytes, or the system's error text.
vesk_pal::Result<std::vector<uint8_t>> read_bytes(const std::filesystem::path& path) {
  // Cleared first so that an old errno from an unrelated call can't be reported. If the open fails
  // without setting it, ENOENT stands in.
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail(system_error_text(errno ? errno : ENOENT));
  std::error_code ec;
  // On Linux a directory can be opened for reading, so the open above doesn't catch it. This check
  // turns it into a clear error before any read.
  if (std::filesystem::is_directory(path, ec)) return fail(system_error_text(EISDIR));
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return fail(system_error_text(EIO));
  return bytes;
}

// A picture's first frame; none when it does not decode or holds no frame.
std::optional<CameraFrame> decode_picture(std::span<const uint8_t> bytes, bool* no_frame = nullptr) {
  auto img = vesk2d::image_decode_rgba(bytes);
  if (!img) return std::nullopt;
  // Tells "decoded, but nothing to show" apart from "did not decode": only this branch sets
  // no_frame, and load_image picks its message by that flag.
  if (img->frames.empty() || img->width <= 0 || img->height <= 0) {
    if (no_frame) *no_frame = true;
    return std::nullopt;
  }
  CameraFrame f;
  f.width = uint32_t(img->width);
  f.height = uint32_t(img->height);
  f.rgba = std::move(img->frames[0].rgba);
  // Later code reads four bytes a pixel, so a short buffer is refused here: 640 x 480 needs
  // 1228800 bytes. The size_t factor widens the product; in 32 bits, 65536 x 65536 would wrap to 0
  // and let any buffer pass.
  if (f.rgba.size() < size_t{f.width} * f.height * 4) return std::nullopt;
  return f;
}

// Reads and decodes before it touches the station, so a bad path or picture leaves source, frame
// and views as they were. Only then does it set the source, drop the camera worker, show the
// picture and store the frame for later inspections.
Reply load_image(Call& c) {
  auto given = c.string_arg(0);
  if (!given) return fail("load_image 需要传入图片路径");
  const std::filesystem::path path = project_file_path(c.body, *given);
  auto bytes = read_bytes(path);
  if (!bytes) return fail("读取图片失败 " + path.string() + ": " + bytes.error());
  bool no_frame = false;
  auto frame = decode_picture(*bytes, &no_frame);
  if (!frame) return fail(no_frame ? std::string("图片不包含有效帧") : "无法解码图片 " + path.string());
  // Keeps the path as the script gave it, not the resolved one, so a relative path stays relative
  // to the project.
  set_prop(c.body, c.form, c.station, "source", "file:" + *given);
  if (c.body.vision) c.body.vision->camera_workers.erase(c.key());  // its thread stops
  if (vesk_ui::FormState* f = form_of(c.body, c.form))
    for (const std::string& view : vision_station_views(c.body, c.form, c.station)) {
      vesk_ui::video_show_frame(*f, *c.body.catalogue, view, frame->width, frame->height, frame->width * 4, "rgba",
                                frame->rgba);
      // Matches, overlays and the hand belong to the former picture and would lie in the wrong
      // places on this one.
      vesk_ui::video_set_matches(*f, view, {});
      vesk_ui::video_set_vision_overlays(*f, view, {});
      vesk_ui::video_set_hand(*f, view, std::nullopt);
    }
  const uint32_t w = frame->width, h = frame->height;
  // Creates the station's record on first use. The frame is moved in last, since the views above
  // still read its pixels.
  vision_station_state_entry(c.body, c.key()).frame = std::move(*frame);
  body_request_form_redraw(c.body, c.form);
  return Json{{"ok", true}, {"width", w}, {"height", h}};
}

// Active = the new list, backup = the old active list, staged = none.
void publish_staged(VisionStationState& st) {
  if (!st.staged_templates) return;
  // The old list must leave for the backup before the next line overwrites it. There is one
  // backup, so each publish drops the one before.
  st.backup_templates = std::move(st.templates);
  st.templates = std::move(*st.staged_templates);
  // A moved-from optional still holds a value. Without the reset the next publish would take that
  // leftover list as the active one.
  st.staged_templates.reset();
}

// Argument 0 is the region, argument 1 the part's name. Every check runs before the template lists
// change, so a failed lesson leaves the active and backup lists alone. On success the new list is
// staged and published at once.
Reply teach(Call& c) {
  VisionStationState* st = vision_station_state_get(c.body, c.key());
  if (!st || !st->frame) return fail("尚未加载图像或打开摄像头，无法示教零件");
  std::string name = "part";
  // A blank name falls back to "part". Otherwise the name is kept untrimmed: " A " and "A" are
  // different texts.
  if (auto n = c.string_arg(1); n && !vesk_pal::trim_unicode(*n).empty()) name = *n;
  // Without a region argument, the one drawn on a bound view is used.
  const std::string region = c.nonempty_arg(0).value_or(views_region(c.body, c.form, c.station));
  const CameraFrame& frame = *st->frame;
  const rizudurize::Roi r = station_roi(region, frame.width, frame.height);
  if (auto ok = rizudurize::check_roi(r, frame.width, frame.height); !ok) return fail("示教失败: " + ok.error().message());
  const std::vector<uint8_t> gray = frame_gray(frame);
  auto shape = rizudurize::train_shape_template(gray, frame.width, frame.height, r);
  if (!shape) return fail("示教失败: " + shape.error().message());
  // The finest level needs at least 8 edge features: 7 are refused, 8 pass.
  if (shape->levels.empty() || shape->levels[0].features.size() < 8)
    return fail("框选区域边缘特征太少，请把零件完整框入后再示教");
  // Sizes and counts are taken now because the shape is moved into the list below.
  const uint32_t tw = shape->width, th = shape->height;
  const size_t features = shape->levels[0].features.size(), levels = shape->levels.size();
  // Works on a copy so that the active list survives to become the backup. With [A] active,
  // teaching B leaves [A] as the backup, and rollback_recipe brings [A] back.
  std::vector<NamedPartTemplate> list = st->templates;
  template_set_upsert(list, name, std::move(*shape));
  st->staged_templates = std::move(list);
  publish_staged(*st);
  // Saves the list just published. A failed write is ignored: the part is taught in memory and the
  // call still succeeds.
  if (const std::string path = station_text(c.body, c.form, c.station, "template_path"); !path.empty())
    (void)write_file_replacing(project_file_path(c.body, path).string(), template_library_text(st->templates));
  if (vesk_ui::FormState* f = form_of(c.body, c.form)) {
    // Writes the region used back to the views as "x,y,width,height", for example "10,20,64,48".
    // views_region finds it there when teach, measure or trigger next runs without a region.
    const std::string roi_text = std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) + "," +
                                 std::to_string(r.height);
    for (const std::string& view : vision_station_views(c.body, c.form, c.station)) {
      vesk_ui::video_set_matches(*f, view, {});
      vesk_ui::video_set_vision_overlays(*f, view, {});
      vesk_ui::form_set_object_prop(*f, *c.body.catalogue, view, "roi_text", roi_text);
    }
  }
  set_prop(c.body, c.form, c.station, "last_status", "Taught");
  body_request_form_redraw(c.body, c.form);
  return Json{{"ok", true},          {"name", name},         {"total_templates", st->templates.size()},
              {"width", tw},         {"height", th},         {"features", features},
              {"levels", levels}};
}

// The labels file is optional: if it can't be opened, the model loads without labels. A model that
// can't be read or loaded fails the call and leaves the model loaded before in place.
Reply load_model(Call& c) {
  auto given = c.string_arg(0);
  if (!given) return fail("load_model 需要传入 .tflite 模型路径");
  std::optional<std::string> labels;
  if (auto l = c.string_arg(1); l && !vesk_pal::trim_unicode(*l).empty()) {
    std::ifstream in(project_file_path(c.body, *l), std::ios::binary);
    if (in) labels = std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Drops a text cut short by a read error instead of passing on half the labels.
    if (in.bad()) labels.reset();
  }
  const std::filesystem::path path = project_file_path(c.body, *given);
  auto bytes = read_bytes(path);
  if (!bytes) return fail("加载 AI 模型失败: failed to read " + path.string() + ": " + bytes.error());
  auto model = station_ai_model_load(*bytes, *given, labels);
  if (!model) return fail("加载 AI 模型失败: " + model.error());
  // The shape is copied out before the model is moved into the station's record.
  Json input{model->input_width, model->input_height, model->input_channels};
  vision_station_state_entry(c.body, c.key()).ai_model = std::move(*model);
  return Json{{"ok", true}, {"input", std::move(input)}};
}

// Runs the station's recipe over each picture in a folder and sums up the results. The pictures go
// through the same inspection functions as a trigger, so they also change the station's properties
// and views.
Reply replay_folder(Call& c) {
  auto given = c.string_arg(0);
  if (!given) return fail("replay_folder 需要传入图片目录路径");
  const std::filesystem::path dir = project_file_path(c.body, *given);
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  // The error_code overloads report failures through ec instead of throwing. A folder that can't
  // be opened fails the call; an error while listing ends the loop and keeps the files found so
  // far.
  std::filesystem::directory_iterator it(dir, ec), end;
  if (ec) return fail("打开目录失败 " + dir.string() + ": " + system_error_text(ec.value()));
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    // Lowercased so that "A.JPG" is taken too.
    std::string ext = vesk_pal::ascii_lower(it->path().extension().string());
    if (ext == ".png" || ext == ".jpg" || ext == ".jpeg" || ext == ".bmp" || ext == ".ppm") files.push_back(it->path());
  }
  // Directory order is unspecified, so sorting makes runs repeatable. The order is by text:
  // "10.png" comes before "2.png".
  std::sort(files.begin(), files.end());
  const RecipeKind kind = recipe_kind(station_text(c.body, c.form, c.station, "recipe_path"));
  Json list = Json::array();
  size_t pass = 0;
  double total_ms = 0;
  for (const auto& file : files) {
    auto bytes = read_bytes(file);
    // A file that can't be read or decoded is skipped and left out of the total, so it doesn't
    // count as a failure in the yield.
    if (!bytes) continue;
    auto frame = decode_picture(*bytes);
    if (!frame) continue;
    // The inspections read the station's frame, so each picture replaces it. After the run the
    // last decoded picture stays there.
    vision_station_state_entry(c.body, c.key()).frame = std::move(*frame);
    // The clock starts after reading and decoding, so the time covers the inspection and the
    // publishing of its results.
    const auto t0 = std::chrono::steady_clock::now();
    bool ok = false;
    if (kind == RecipeKind::Codes) {
      auto r = vision_read_codes(c.body, c.form, c.station);
      // An inspection error and an empty result both count as not passed; the run goes on with the
      // next file.
      ok = r && r->is_array() && !r->empty();
    } else if (kind == RecipeKind::Ai) {
      auto r = vision_ai_detect(c.body, c.form, c.station);
      ok = r && r->is_array() && !r->empty();
    } else {
      auto r = vision_match_templates(c.body, c.form, c.station);
      ok = r && *r > 0;
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    total_ms += ms;
    pass += ok;
    list.push_back(Json{{"file", file.filename().string()}, {"pass", ok}, {"ms", round_decimals(ms, 1)}});
  }
  const size_t total = list.size();
  // With no usable file, yield and average are 0 instead of a division by zero. With 2 of 3
  // passed, the yield is 66.7.
  const double yield = total ? round_decimals(double(pass) / double(total) * 100, 1) : 0.0;
  const double avg = total ? round_decimals(total_ms / double(total), 1) : 0.0;
  return Json{{"total", total}, {"pass", pass}, {"fail", total - pass}, {"yield_pct", yield}, {"avg_ms", avg},
              {"files", std::move(list)}};
}

Reply backend_info(Call& c) {
  const rizudurize::VisionBackendInfo info = station_backend(station_text(c.body, c.form, c.station, "backend"));
  Json gpu = nullptr;
  if (info.adapter)
    gpu = Json{{"name", *info.adapter}, {"dedicated_vram_mb", info.adapter_memory_mib}, {"d3d12_ready", true}};
  const auto active = info.gpu_active ? rizudurize::BackendKind::D3d12 : rizudurize::BackendKind::Cpu;
  return Json{{"requested", rizudurize::backend_kind_name(info.requested)},
              {"active", rizudurize::backend_kind_name(active)},
              {"summary", info.summary},
              {"gpu", std::move(gpu)}};
}

// Reports a pass without looking at the frame. The status is set before the event is sent, so a
// handler that reads it finds "Pass".
Reply passed_trigger(Call& c) {
  set_prop(c.body, c.form, c.station, "last_status", "Pass");
  send_result_event(c.body, c.form, c.station);
  body_request_form_redraw(c.body, c.form);
  return Json(true);
}

// A gesture argument is recorded and passes at once, with no inspection. Otherwise the recipe's
// kind picks the inspection, and the reply's shape follows from it: codes, AI and measure return
// their own value, template matching an object with match_count.
Reply trigger(Call& c) {
  if (auto gesture = c.nonempty_arg(0)) {
    set_prop(c.body, c.form, c.station, "last_gesture", *gesture);
    return passed_trigger(c);
  }
  const std::string recipe = station_text(c.body, c.form, c.station, "recipe_path");
  switch (recipe_kind(recipe)) {
    case RecipeKind::Codes: return vision_read_codes(c.body, c.form, c.station);
    case RecipeKind::Ai: return vision_ai_detect(c.body, c.form, c.station);
    case RecipeKind::Measure:
      return vision_measure(c.body, c.form, c.station, "edge_distance", views_region(c.body, c.form, c.station));
    case RecipeKind::Templates: break;
  }
  const VisionStationState* st = vision_station_state_get(c.body, c.key());
  // With no templates in memory, a recipe text without "part" passes without matching. One that
  // contains "part" goes on to vision_match_templates, which can load the templates from
  // template_path.
  if (recipe.find("part") == std::string::npos && (!st || st->templates.empty())) return passed_trigger(c);
  auto n = vision_match_templates(c.body, c.form, c.station);
  if (!n) return fail(n.error());
  return Json{{"ok", true}, {"match_count", *n}};
}

// A list argument given as it is or as its JSON text; none when it is no list.
std::optional<Json> list_arg(const Json* a) {
  if (!a) return std::nullopt;
  // Parses without exceptions: bad text gives a discarded value, which is no array and so ends as
  // none below.
  Json v = a->is_string() ? Json::parse(a->get<std::string>(), nullptr, false) : *a;
  if (!v.is_array()) return std::nullopt;
  return v;
}

// Fits first and stores last, so bad points or a failed fit leave the former calibration in use.
// Saving to calibration_path is an extra whose failure is ignored.
Reply calibrate(Call& c) {
  constexpr const char* kUsage = "calibrate 需要传入点对数组 [[px,py,mm_x,mm_y], ...]";
  const Json* a = c.arg(0);
  if (!a) return fail(kUsage);
  auto pairs = calibration_points_arg(*a);
  if (!pairs) return fail(kUsage);
  auto cal = calibration_fit(*pairs);
  if (!cal) return fail("标定失败: " + cal.error().message());
  if (const std::string path = station_text(c.body, c.form, c.station, "calibration_path"); !path.empty())
    (void)write_file_replacing(project_file_path(c.body, path).string(), compact(calibration_record_json(*cal)));
  // Read before the calibration is moved away.
  const double rms = round_decimals(cal->control_rms_mm, 3);
  vision_station_state_entry(c.body, c.key()).calibration = std::move(*cal);
  return Json{{"ok", true}, {"points", pairs->size()}, {"rms_mm", rms}};
}

Reply pixel_to_mm(Call& c) {
  // Loads the calibration from its file if none is in memory, so the conversion works without a
  // calibrate call in this session.
  vision_calibration_fields(c.body, c.form, c.station);
  const Json *x = c.arg(0), *y = c.arg(1);
  if (!x || !y || !x->is_number() || !y->is_number()) return fail("pixel_to_mm 需要参数 (x, y)");
  const VisionStationState* st = vision_station_state_get(c.body, c.key());
  if (!st || !st->calibration) return fail("尚未标定，请先调用 calibrate(...)");
  auto mm = rizudurize::plane_calibration_pixel_to_mm(*st->calibration, x->get<double>(), y->get<double>());
  if (!mm) return fail("坐标换算失败: " + mm.error().message());
  return Json{{"x_mm", round_decimals(mm->first, 3)}, {"y_mm", round_decimals(mm->second, 3)}};
}

// Replaces the whole path. Entries that aren't at least two numbers are skipped, and numbers after
// the second are ignored: [[1,2],[3],[5,6,7]] stores (1,2) and (5,6) and reports 2 points. An
// empty list clears the path.
Reply set_glue_path(Call& c) {
  auto list = list_arg(c.arg(0));
  if (!list) return fail("set_glue_path 需要点列表 [[dx, dy], ...]");
  std::vector<std::pair<double, double>> path;
  for (const Json& e : *list)
    if (e.is_array() && e.size() >= 2 && e[0].is_number() && e[1].is_number())
      path.emplace_back(e[0].get<double>(), e[1].get<double>());
  const size_t n = path.size();
  vision_station_state_entry(c.body, c.key()).glue_path = std::move(path);
  return Json{{"ok", true}, {"points", n}};
}

Reply update_encoder(Call& c) {
  const Json* a = c.arg(0);
  // is_number_integer also holds for unsigned values, so those above INT64_MAX need their own
  // test: 9223372036854775808 is refused instead of turning negative in the conversion. A float
  // such as 5.0 is refused too.
  const bool fits = a && (a->is_number_integer() && (!a->is_number_unsigned() || a->get<uint64_t>() <= uint64_t(INT64_MAX)));
  if (!fits) return fail("update_encoder 需要整数编码器脉冲值");
  const int64_t ticks = a->get<int64_t>();
  VisionStationState& st = vision_station_state_entry(c.body, c.key());
  // The encoder's record starts with the first reading.
  if (!st.encoder) st.encoder.emplace();
  encoder_update(*st.encoder, ticks);
  return Json{{"ok", true}, {"ticks", ticks}, {"active_parts", st.encoder->parts.size()}};
}

}  // namespace

// Picks the method by its exact name. An unknown name gives an error, not a null result.
vesk_pal::Result<Json> vision_station_call(DesktopBody& body, size_t form, const std::string& station,
                                           const std::string& method, const Json& args) {
  Call c{body, form, station, args};
  if (method == "load_image") return load_image(c);
  if (method == "teach") return teach(c);
  if (method == "measure") {
    const std::string mode = c.string_arg(0).value_or("edge_distance");
    // Here the mode is argument 0 and the region argument 1, while teach takes its region first. A
    // missing or empty region falls back to the views' one.
    return vision_measure(body, form, station, mode, c.nonempty_arg(1).value_or(views_region(body, form, station)));
  }
  if (method == "read_codes") return vision_read_codes(body, form, station);
  if (method == "load_model") return load_model(c);
  if (method == "replay_folder") return replay_folder(c);
  if (method == "ai_summary") return vision_station_status(body, form, station);
  if (method == "backend_info") return backend_info(c);
  if (method == "publish_recipe") {
    // Uses the lookup that doesn't create a record. The reply is true even when nothing was
    // staged.
    if (VisionStationState* st = vision_station_state_get(body, c.key())) publish_staged(*st);
    return Json(true);
  }
  if (method == "rollback_recipe") {
    VisionStationState* st = vision_station_state_get(body, c.key());
    if (!st || !st->backup_templates) return Json(false);
    // The list in use is dropped, not swapped into the backup, so a second rollback in a row
    // returns false.
    st->templates = std::move(*st->backup_templates);
    st->backup_templates.reset();
    return Json(true);
  }
  if (method == "trigger") return trigger(c);
  if (method == "calibrate") return calibrate(c);
  if (method == "pixel_to_mm") return pixel_to_mm(c);
  if (method == "set_glue_path") return set_glue_path(c);
  if (method == "update_encoder") return update_encoder(c);
  return fail("VisionStation 没有方法 " + method);
}

}  // namespace vesk_runtime
