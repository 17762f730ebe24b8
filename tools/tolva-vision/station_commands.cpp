// The station's inspections on a picture: codes, measure, roi, calibrate, match with a
// template file, teach into a template file and detect with a model; each prints the JSON the
// station publishes, or the error text with exit status 1.
#include "station_commands.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include "vesk-runtime-vision/inspect.h"
#include "vesk2d/codec.h"

namespace {

using vesk_runtime::CameraFrame;
using vesk_runtime::Json;

// Runs the station's inspections from the command line and prints each result as one line of JSON.
// station_command picks the function by name, and most of them load a picture, call into
// vesk_runtime or rizudurize and hand the value to print. A function returns 0 after printing, 1
// after error has written the reason, and 2 for arguments that do not fit; an empty optional from
// station_command means the command is left to the caller. Invalid UTF-8 in a value is replaced
// rather than thrown on, so a result always prints.
int print(const Json& j) {
  std::printf("%s\n", j.dump(-1, ' ', false, Json::error_handler_t::replace).c_str());
  return 0;
}

int error(const std::string& why) {
  std::fprintf(stderr, "%s\n", why.c_str());
  return 1;
}

// Whole file as bytes in a string, used for pictures and models as well as text. No value means it
// could not be opened; an empty file gives an empty string.
std::optional<std::string> read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Loads a picture as the CameraFrame the inspections take. Having no frames is ruled out before
// frames[0] is touched, and sizes of zero or less before the casts to unsigned.
vesk_pal::Result<CameraFrame> picture(const std::string& path) {
  auto text = read_text(path);
  if (!text) return vesk_pal::fail("读取图片失败 " + path);
  auto img = vesk2d::image_decode_rgba({reinterpret_cast<const uint8_t*>(text->data()), text->size()});
  if (!img) return vesk_pal::fail("无法解码图片 " + path);
  if (img->frames.empty() || img->width <= 0 || img->height <= 0) return vesk_pal::fail("图片不包含有效帧");
  return CameraFrame{std::move(img->frames[0].rgba), uint32_t(img->width), uint32_t(img->height)};
}

// The value after `flag`, if the flag is there.
std::optional<std::string> option(const std::vector<std::string>& a, const char* flag) {
  // The bound leaves room for a value, so a flag in last place counts as absent. If a flag is
  // repeated, the first one wins.
  for (size_t i = 0; i + 1 < a.size(); ++i)
    if (a[i] == flag) return a[i + 1];
  return std::nullopt;
}

// The arguments that are not flags or flag values.
std::vector<std::string> positional(const std::vector<std::string>& a) {
  std::vector<std::string> out;
  for (size_t i = 0; i < a.size(); ++i) {
    // Skips the flag here and its value through the extra increment, so every flag is taken to
    // have one: match a.png --templates t.json leaves match and a.png. The command name stays at
    // index 0, which the callers' counts include.
    if (a[i].rfind("--", 0) == 0) {
      ++i;
      continue;
    }
    out.push_back(a[i]);
  }
  return out;
}

int codes(const std::string& path) {
  auto f = picture(path);
  if (!f) return error(f.error());
  return print(vesk_runtime::codes_inspection(vesk_runtime::read_codes_gray(vesk_runtime::frame_gray(*f), f->width, f->height)).value);
}

// The positionals are the command, the picture, the mode and an optional region, hence 3 or 4.
// Without --calibration `cal` stays empty.
int measure(const std::vector<std::string>& a) {
  const auto p = positional(a);
  if (p.size() < 3 || p.size() > 4) return 2;
  auto f = picture(p[1]);
  if (!f) return error(f.error());
  std::optional<vesk_runtime::PlaneCalibration> cal;
  if (auto file = option(a, "--calibration"))
    if (auto text = read_text(*file)) cal = vesk_runtime::calibration_parse(*text);
  auto m = vesk_runtime::measure_frame(*f, cal, p[2], p.size() == 4 ? p[3] : "");
  if (!m) return error(m.error());
  return print(m->value);
}

// Needs no picture, only the region text and a size. stoul throws on text that is not a number,
// which station_command turns into status 2.
int roi(const std::vector<std::string>& a) {
  const auto r = vesk_runtime::station_roi(a[1], uint32_t(std::stoul(a[2])), uint32_t(std::stoul(a[3])));
  return print(Json{{"x", r.x}, {"y", r.y}, {"width", r.width}, {"height", r.height}});
}

int calibrate(const std::string& points) {
  auto pairs = vesk_runtime::calibration_points_arg(Json(points));
  if (!pairs) return error("calibrate 需要传入点对数组 [[px,py,mm_x,mm_y], ...]");
  auto cal = vesk_runtime::calibration_fit(*pairs);
  if (!cal) return error("标定失败: " + cal.error().message());
  return print(vesk_runtime::calibration_record_json(*cal));
}

// Matches the picture against every template in the file. A file that cannot be read, does not
// parse or holds no templates gives the same message: nothing has been taught yet.
int match(const std::vector<std::string>& a) {
  const auto p = positional(a);
  const auto file = option(a, "--templates");
  if (p.size() != 2 || !file) return 2;
  auto f = picture(p[1]);
  if (!f) return error(f.error());
  std::optional<std::vector<vesk_runtime::NamedPartTemplate>> list;
  if (auto text = read_text(*file)) list = vesk_runtime::template_file_parse(*text);
  if (!list || list->empty()) return error("尚未训练零件模板，请先框选零件并点击示教");
  const auto min_score = option(a, "--min-score"), max_matches = option(a, "--max-matches");
  // Without options the score limit is 0.6 and the match limit 20. Both are passed as JSON values
  // because station_match_params takes them in that form.
  const Json ms = min_score ? Json(std::stod(*min_score)) : Json(0.6);
  const Json mm = max_matches ? Json::parse(*max_matches, nullptr, false) : Json(20);
  const auto params = vesk_runtime::station_match_params(&ms, &mm, nullptr, nullptr);
  auto found = rizudurize::match_template(f->rgba, f->width, f->height, *list, params);
  if (!found) return error("匹配失败: " + found.error().message());
  return print(vesk_runtime::match_publish(*found, list->size(), std::nullopt, {}).matches);
}

// Trains a template from a region and puts it under the given name into the library file, keeping
// the others already there. The positionals are the command, the picture, the region and the name.
int teach(const std::vector<std::string>& a) {
  const auto p = positional(a);
  const auto out = option(a, "--out");
  if (p.size() != 4 || !out) return 2;
  auto f = picture(p[1]);
  if (!f) return error(f.error());
  const auto r = vesk_runtime::station_roi(p[2], f->width, f->height);
  // The region is checked against the picture before training, so a bad one gets its own message.
  if (auto ok = rizudurize::check_roi(r, f->width, f->height); !ok) return error("示教失败: " + ok.error().message());
  auto shape = rizudurize::train_shape_template(vesk_runtime::frame_gray(*f), f->width, f->height, r);
  if (!shape) return error("示教失败: " + shape.error().message());
  // At least 8 features are required on the first level. The emptiness test has to come first, as
  // levels[0] needs a level to exist.
  if (shape->levels.empty() || shape->levels[0].features.size() < 8)
    return error("框选区域边缘特征太少，请把零件完整框入后再示教");
  // If the file does not exist yet the list stays empty, and the first teach creates it.
  std::vector<vesk_runtime::NamedPartTemplate> list;
  if (auto text = read_text(*out))
    if (auto old = vesk_runtime::template_file_parse(*text)) list = std::move(*old);
  // Built before the upsert because that call moves the shape away, and its sizes could not be
  // read afterwards. The total is a placeholder here and is filled in from the updated list once
  // the file is written.
  const Json reply{{"ok", true},
                   {"name", p[3]},
                   {"total_templates", 0},
                   {"width", shape->width},
                   {"height", shape->height},
                   {"features", shape->levels[0].features.size()},
                   {"levels", shape->levels.size()}};
  vesk_runtime::template_set_upsert(list, p[3], std::move(*shape));
  if (auto w = vesk_runtime::write_file_replacing(*out, vesk_runtime::template_library_text(list)); !w)
    return error(w.error());
  Json shown = reply;
  shown["total_templates"] = list.size();
  return print(shown);
}

// Loads the model, then the picture, so a model error is reported first. Labels are optional, and
// the score limit is 0.6 unless --min-score is given.
int detect(const std::vector<std::string>& a) {
  const auto p = positional(a);
  if (p.size() != 3) return 2;
  auto bytes = read_text(p[1]);
  if (!bytes) return error("加载 AI 模型失败: failed to read " + p[1]);
  std::optional<std::string> labels;
  if (auto file = option(a, "--labels")) labels = read_text(*file);
  auto model = vesk_runtime::station_ai_model_load({reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()}, p[1], labels);
  if (!model) return error("加载 AI 模型失败: " + model.error());
  auto f = picture(p[2]);
  if (!f) return error(f.error());
  const auto min_score = option(a, "--min-score");
  auto found = vesk_runtime::ai_detect_frame(*model, *f, min_score ? std::stof(*min_score) : 0.6f);
  if (!found) return error(found.error());
  return print(vesk_runtime::ai_inspection(*found).value);
}

}  // namespace

// Returns the exit status, or no value if the arguments are not for the station. codes, roi and
// calibrate are claimed only with the right count; measure and detect are claimed by name and
// check their own. match and teach need their flag with a value, which leaves the plain forms to
// the caller.
std::optional<int> station_command(const std::vector<std::string>& a) {
  if (a.empty()) return std::nullopt;
  const std::string& c = a[0];
  try {
    if (c == "codes" && a.size() == 2) return codes(a[1]);
    if (c == "measure") return measure(a);
    if (c == "roi" && a.size() == 4) return roi(a);
    if (c == "calibrate" && a.size() == 2) return calibrate(a[1]);
    if (c == "match" && option(a, "--templates")) return match(a);
    if (c == "teach" && option(a, "--out")) return teach(a);
    if (c == "detect") return detect(a);
  } catch (const std::exception&) {
    return 2;  // a number that does not read
  }
  return std::nullopt;
}
