// tolva-vision task-list BUNDLE
//              tflite-info MODEL|BUNDLE:ENTRY
//              tflite-run MODEL|BUNDLE:ENTRY IN.f32 OUT.f32
//              hand BUNDLE FRAME.png [--frames N]
//              camera --device N --frames K OUT_DIR
//              yuyv-to-rgba IN.yuyv W H OUT.rgba
//              morph open|close IN.png OUT.png
//              teach IMG.png X,Y,W,H OUT.tpl
//              match IMG.png TPL... [--angles A,B] [--scales S1,S2,STEP] [--min-score M]
//              calib CALIB.json --check POINTS.json
//              backend [--request auto|cpu|d3d12|vulkan|cuda]
//              codes | measure | roi | calibrate | match --templates | teach --out | detect:
//                the vision station's inspections (station_commands.cpp)
// Errors go to standard error with exit status 1; a wrong command line exits with 2.
#include <sys/stat.h>

#include <thread>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "rizudurize/calibration.h"
#include "rizudurize/camera.h"
#include "rizudurize/frame.h"
#include "rizudurize/hand_landmark.h"
#include "rizudurize/matching.h"
#include "rizudurize/tflite.h"
#include "vesk2d/codec.h"
#include "station_commands.h"

namespace {

using namespace rizudurize;

// Offers each vision routine as one command that reads files, makes a library call and prints or
// writes what comes back. main gives the arguments to station_command first and compares them with
// its own command shapes only when that declines. The commands share little state: files come in
// through read_file or read_picture, and a Result is tested before its value is used. Library and
// file errors leave through failed with status 1, while a command line that fits no shape ends
// here, where the help text goes to standard error and 2 is returned.
int usage() {
  std::fputs(
      "usage: tolva-vision task-list BUNDLE\n"
      "       tolva-vision tflite-info MODEL|BUNDLE:ENTRY\n"
      "       tolva-vision tflite-run MODEL|BUNDLE:ENTRY IN.f32 OUT.f32\n"
      "       tolva-vision hand BUNDLE FRAME.png [--frames N]\n"
      "       tolva-vision camera --device N --frames K OUT_DIR\n"
      "       tolva-vision yuyv-to-rgba IN.yuyv W H OUT.rgba\n"
      "       tolva-vision morph open|close IN.png OUT.png\n"
      "       tolva-vision teach IMG.png X,Y,W,H OUT.tpl\n"
      "       tolva-vision match IMG.png TPL... [--angles A,B] [--scales S1,S2,STEP] [--min-score M]\n"
      "       tolva-vision calib CALIB.json --check POINTS.json\n"
      "       tolva-vision backend [--request auto|cpu|d3d12|vulkan|cuda]\n"
      "       tolva-vision codes IMAGE\n"
      "       tolva-vision measure IMAGE MODE [ROI_TEXT] [--calibration FILE]\n"
      "       tolva-vision roi TEXT W H\n"
      "       tolva-vision calibrate POINTS_JSON\n"
      "       tolva-vision match IMAGE --templates FILE [--min-score S] [--max-matches N]\n"
      "       tolva-vision teach IMAGE ROI_TEXT NAME --out FILE\n"
      "       tolva-vision detect MODEL.tflite IMAGE [--labels FILE] [--min-score S]\n",
      stderr);
  return 2;
}

// Prints the reason and gives back the exit status, so a command can report and leave in one
// statement: return failed(...).
int failed(const std::string& why) {
  std::fprintf(stderr, "%s\n", why.c_str());
  return 1;
}

// Reads the whole file as raw bytes. Binary mode matters because models, pictures and YUYV data
// would be altered by newline translation on platforms that do it.
Result<std::vector<uint8_t>> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return vesk_pal::fail("failed to read " + path + ": " + std::strerror(errno));
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// True for regular files only: a directory or a path that cannot be examined gives false.
// model_bytes relies on this to tell a path from BUNDLE:ENTRY.
bool is_file(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// MODEL, or BUNDLE:ENTRY when the text before the last colon names a file.
Result<std::vector<uint8_t>> model_bytes(const std::string& spec) {
  // The last colon is the separator, so a bundle path may hold colons itself but an entry name may
  // not.
  auto colon = spec.rfind(':');
  // A spec that is itself a file wins, even with a colon in its name. Otherwise
  // hand.task:palm.tflite reads entry palm.tflite from hand.task, provided hand.task is a file.
  if (!is_file(spec) && colon != std::string::npos && is_file(spec.substr(0, colon)))
    return read_task_bundle(spec.substr(0, colon), spec.substr(colon + 1));
  // Also reached when neither reading fits, so the error names the whole spec as typed.
  return read_file(spec);
}

// Prints at most 16 values, then the full count if some were left out: 20 values give 16 numbers
// and "(20 values)". Nine significant digits are enough to restore a 32-bit float exactly.
void print_floats(const std::vector<float>& v) {
  const size_t shown = std::min<size_t>(v.size(), 16);
  for (size_t i = 0; i < shown; ++i) std::printf(" %.9g", static_cast<double>(v[i]));
  if (shown < v.size()) std::printf(" … (%zu values)", v.size());
}


// Dumps the model as text without running it: the input and output tensor indices, then each
// tensor, then each op. The numbers on the op lines can be looked up in the tensor lines, which
// are numbered by position in model->tensors.
int tflite_info(const std::string& spec) {
  auto bytes = model_bytes(spec);
  if (!bytes) return failed(bytes.error());
  auto model = load_tflite_model(*bytes);
  if (!model) return failed(model.error());
  std::printf("inputs");
  for (auto i : model->inputs) std::printf(" %" PRId64, i);
  std::printf("\noutputs");
  for (auto o : model->outputs) std::printf(" %" PRId64, o);
  std::printf("\n");
  for (size_t i = 0; i < model->tensors.size(); ++i) {
    const auto& t = model->tensors[i];
    std::printf("tensor %zu [", i);
    for (size_t d = 0; d < t.shape.size(); ++d) std::printf(d ? ", %u" : "%u", t.shape[d]);
    std::printf("]");
    // Constant data is printed with its type. A tensor that holds neither kind of constant gets
    // the bare word float, with no values.
    if (t.const_floats) {
      std::printf(" float const");
      print_floats(*t.const_floats);
    } else if (t.const_ints) {
      std::printf(" int32 const");
      for (int32_t v : *t.const_ints) std::printf(" %d", v);
    } else {
      std::printf(" float");
    }
    std::printf("\n");
  }
  for (size_t i = 0; i < model->ops.size(); ++i) {
    const auto& op = model->ops[i];
    std::printf("op %zu %s in", i, tflite_op_name(op.kind));
    for (int32_t v : op.inputs) std::printf(" %d", v);
    std::printf(" out");
    for (int32_t v : op.outputs) std::printf(" %d", v);
    std::printf("\n");
  }
  return 0;
}

// Feeds a file of raw floats to the model and writes the first output in the same raw form, in the
// byte order of the machine. Further outputs are not written.
int tflite_run(const std::string& spec, const std::string& in_path, const std::string& out_path) {
  auto bytes = model_bytes(spec);
  if (!bytes) return failed(bytes.error());
  auto model = load_tflite_model(*bytes);
  if (!model) return failed(model.error());
  auto raw = read_file(in_path);
  if (!raw) return failed(raw.error());
  // Integer division keeps the copy below within both buffers: 10 bytes give 2 floats and 8 copied
  // bytes. The copy also avoids reading floats through a byte pointer that may not be aligned for
  // them.
  std::vector<float> input(raw->size() / 4);
  if (!input.empty()) std::memcpy(input.data(), raw->data(), input.size() * 4);
  auto ran = run_tflite_ops(*model, input);
  if (!ran) return failed(ran.error());
  if (model->outputs.empty()) return failed("model has no outputs");
  // The output buffer is read from the model itself, so this has to come after run_tflite_ops. The
  // emptiness check just above is what makes front() valid.
  auto out = model->buffer(model->outputs.front());
  std::ofstream f(out_path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size() * 4));
  if (!f) return failed("failed to write " + out_path);
  std::printf("%zu floats\n", out.size());
  return 0;
}

// Runs the tracker on the same picture `frames` times and prints one JSON line per pass, which
// shows how its answer develops once it has earlier frames to go on.
int hand(const std::string& bundle, const std::string& png, int frames) {
  auto models = load_hand_models(bundle);
  if (!models) return failed(models.error());
  auto bytes = read_file(png);
  if (!bytes) return failed(bytes.error());
  auto image = vesk2d::decode_image(*bytes);
  if (!image) return failed("cannot decode " + png);
  // Lives outside the loop because it carries tracking from one pass to the next; a new tracker
  // per pass would make every frame a first frame.
  HandTracker tracker(std::move(*models));
  for (int i = 0; i < frames; ++i) {
    // The pixels are passed without a move, since the next pass needs them again. Pass i is
    // numbered i and stamped i × 33, so the third pass has number 2 and time 66.
    HandJob job{image->frames.front().rgba, image->width, image->height, static_cast<uint64_t>(i),
                static_cast<uint64_t>(i) * 33};
    HandResult r = tracker.process(std::move(job));
    // The code is the gesture only when a hand was found, else kGestureNoHand. Presence is printed
    // as 0 in that case too, rather than the tracker's last value.
    int code = r.hand_found ? r.gesture : kGestureNoHand;
    std::printf("{\"frame\":%d,\"code\":%d,\"presence\":%.6g,\"gesture\":%d,\"confidence\":%.6g,"
                "\"tracking\":%s,\"landmarks\":[",
                i, code, static_cast<double>(r.hand_found ? tracker.last_presence() : 0.0f), r.gesture,
                static_cast<double>(r.confidence), tracker.tracking() ? "true" : "false");
    // The comma goes before every pair but the first, so a result without landmarks still prints a
    // valid empty array.
    for (size_t k = 0; k < r.landmarks.size(); ++k)
      std::printf(k ? ",[%.6g,%.6g]" : "[%.6g,%.6g]", static_cast<double>(r.landmarks[k].x),
                  static_cast<double>(r.landmarks[k].y));
    std::printf("]}\n");
  }
  return 0;
}


// Replaces the file's content with the bytes. A failed open leaves the stream in a failed state,
// which makes the write do nothing and the result false.
bool write_file(const std::string& path, std::span<const uint8_t> bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(f);
}

// Reads a comma-separated list of floats, all or nothing: one bad part empties the whole result.
// Callers therefore need only compare the size with the count they expect, and bad text fails the
// same test as a wrong count.
std::vector<float> numbers(const std::string& text) {
  std::vector<float> out;
  size_t at = 0;
  // The bound includes text.size() so that a trailing comma is seen: for "1," the second round
  // starts at 2, finds an empty part and rejects the list. Empty text is rejected in the same way
  // in the first round.
  while (at <= text.size()) {
    size_t comma = text.find(',', at);
    std::string part = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    char* end = nullptr;
    float v = std::strtof(part.c_str(), &end);
    // strtof stops at the first character it cannot use, so anything left over, as in "3px",
    // rejects the part.
    if (part.empty() || *end) return {};
    out.push_back(v);
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return out;
}

// A decoded picture with four bytes per pixel, rows packed without padding; grey_of indexes it on
// that basis.
struct Picture {
  std::vector<uint8_t> rgba;
  uint32_t width = 0, height = 0;
};
// Reads and decodes a picture file, keeping the first frame only. The pixels are moved out because
// the decoded image is dropped on return.
Result<Picture> read_picture(const std::string& path) {
  auto bytes = read_file(path);
  if (!bytes) return vesk_pal::fail(bytes.error());
  auto image = vesk2d::decode_image(*bytes);
  if (!image) return vesk_pal::fail("cannot decode " + path);
  return Picture{std::move(image->frames.front().rgba), image->width, image->height};
}
// One grey byte per pixel; alpha is ignored. The weights 77, 150 and 29 add up to 256, so the
// shift by 8 brings the sum back to 0–255: white gives 255, pure red 77 × 255 = 19635, which
// becomes 76.
std::vector<uint8_t> grey_of(const Picture& p) {
  std::vector<uint8_t> g(uint64_t{p.width} * p.height);
  for (size_t i = 0; i < g.size(); ++i)
    g[i] = static_cast<uint8_t>((77 * p.rgba[4 * i] + 150 * p.rgba[4 * i + 1] + 29 * p.rgba[4 * i + 2]) >> 8);
  return g;
}

// Captures on a second thread and saves frames on this one, as frame0.png, frame1.png and so on.
// The two sides share the channel and the stop flag through shared pointers, and out_dir must
// already exist, since nothing here creates it.
int camera(int device, int frames, const std::string& out_dir) {
  CameraConfig config;
  config.stop = std::make_shared<std::atomic<bool>>(false);
  config.device_index = static_cast<uint32_t>(device);
  config.frames = std::make_shared<CameraChannel>();
  auto channel = config.frames;
  auto stop = config.stop;
  vesk_pal::Status outcome;
  // The thread holds its own copy of config, which keeps the channel and flag alive for it.
  // outcome is captured by reference, so it may be read only after join and must outlive the
  // thread.
  std::thread capture([&outcome, config] { outcome = open_camera(config); });
  int got = 0;
  while (got < frames) {
    // Waits at most 5 seconds for each frame. Getting none ends the loop, and the cause is sorted
    // out after the join.
    auto frame = channel->receive(std::chrono::seconds(5));
    if (!frame) break;
    auto png = vesk2d::encode_png_rgba(frame->rgba, frame->width, frame->height);
    std::string path = out_dir + "/frame" + std::to_string(got) + ".png";
    if (!png || !write_file(path, *png)) {
      // The thread must be told to stop and joined before this early return too: destroying a
      // joinable std::thread terminates the program.
      stop->store(true);
      capture.join();
      return failed("failed to write " + path);
    }
    std::printf("%ux%u\n", frame->width, frame->height);
    ++got;
  }
  stop->store(true);
  capture.join();
  // An error from the camera itself is reported ahead of a short count, since it explains why
  // frames are missing.
  if (!outcome) return failed(outcome.error());
  return got == frames ? 0 : failed("camera gave " + std::to_string(got) + " of " + std::to_string(frames) + " frames");
}

// Converts raw YUYV, two bytes per pixel, to raw RGBA, four bytes per pixel. A 4 × 2 picture needs
// 16 input bytes and gives 32.
int yuyv(const std::string& in, const std::string& w_text, const std::string& h_text, const std::string& out) {
  uint32_t w = static_cast<uint32_t>(std::strtoul(w_text.c_str(), nullptr, 10));
  uint32_t h = static_cast<uint32_t>(std::strtoul(h_text.c_str(), nullptr, 10));
  auto bytes = read_file(in);
  if (!bytes) return failed(bytes.error());
  // Text that is not a number reads as 0 and is refused here. The product is taken in 64 bits
  // because 65536 × 65536 would wrap to 0 in 32 and let a short file pass. Extra input bytes are
  // allowed.
  if (w == 0 || h == 0 || bytes->size() < uint64_t{w} * h * 2) return failed("YUYV input shorter than W × H × 2");
  std::vector<uint8_t> rgba(uint64_t{w} * h * 4);
  yuyv_to_rgba(bytes->data(), w, h, rgba.data());
  return write_file(out, rgba) ? 0 : failed("failed to write " + out);
}

// Applies the operation to the grey form of the picture. main lets through only "open" and
// "close", so everything other than "close" can be treated as open here.
int morph(const std::string& op, const std::string& in, const std::string& out) {
  auto pic = read_picture(in);
  if (!pic) return failed(pic.error());
  auto g = grey_of(*pic);
  auto r = morphology(VisionFrame::borrow(g, pic->width, pic->height, pic->width, PixelFormat::Gray8),
                      op == "close" ? 3 : 2);
  if (!r) return failed(r.error().message());
  // The encoder takes RGBA, so each grey value is repeated in the three colour channels and alpha
  // is set to opaque.
  std::vector<uint8_t> rgba(uint64_t{r->width} * r->height * 4);
  for (size_t i = 0; i < r->pixels.size(); ++i) {
    rgba[4 * i] = rgba[4 * i + 1] = rgba[4 * i + 2] = r->pixels[i];
    rgba[4 * i + 3] = 255;
  }
  auto png = vesk2d::encode_png_rgba(rgba, r->width, r->height);
  return png && write_file(out, *png) ? 0 : failed("failed to write " + out);
}

// Trains one template from a rectangle of the picture and writes a library holding just that one,
// replacing the file. The station's teach, chosen by --out, adds to an existing library instead.
int teach(const std::string& img, const std::string& rect, const std::string& out) {
  auto pic = read_picture(img);
  if (!pic) return failed(pic.error());
  auto v = numbers(rect);
  // numbers returns an empty list for unreadable text, so this covers both bad numbers and a wrong
  // count.
  if (v.size() != 4) return usage();
  Roi roi{static_cast<uint32_t>(v[0]), static_cast<uint32_t>(v[1]), static_cast<uint32_t>(v[2]), static_cast<uint32_t>(v[3])};
  auto t = train_shape_template(grey_of(*pic), pic->width, pic->height, roi);
  if (!t) return failed(t.error().message());
  // The part is named after the output file: parts/bolt.v2.tpl gives bolt.v2. Without a slash npos
  // + 1 wraps to 0 and the whole path is kept; without a dot substr takes the name to its end.
  std::string name = out.substr(out.find_last_of('/') + 1);
  name = name.substr(0, name.rfind('.'));
  TemplateLibrary lib{{NamedPartTemplate{name, std::move(*t)}}};
  std::string json = template_library_to_json(lib);
  if (!write_file(out, std::span(reinterpret_cast<const uint8_t*>(json.data()), json.size()))) return failed("failed to write " + out);
  // Read back from lib, because the template was moved into it above.
  std::printf("%zu levels, features", lib.templates[0].shape.levels.size());
  for (const auto& l : lib.templates[0].shape.levels) std::printf(" %zu", l.features.size());
  std::printf("\n");
  return 0;
}

// Takes the whole argument list, with the command at 0 and the picture at 1. Options and template
// files may follow in any order; the templates of all files are gathered into one list before a
// single match_template call.
int match(const std::vector<std::string>& a) {
  auto pic = read_picture(a[1]);
  if (!pic) return failed(pic.error());
  std::vector<NamedPartTemplate> templates;
  MatchParams params;
  for (size_t i = 2; i < a.size(); ++i) {
    if (a[i] == "--angles" && i + 1 < a.size()) {
      auto v = numbers(a[++i]);
      if (v.size() != 2) return usage();
      params.angle_start = v[0];
      params.angle_end = v[1];
    } else if (a[i] == "--scales" && i + 1 < a.size()) {
      auto v = numbers(a[++i]);
      // The step is optional: "0.8,1.2" sets only the range and leaves scale_step at its default.
      if (v.size() < 2 || v.size() > 3) return usage();
      params.scale_min = v[0];
      params.scale_max = v[1];
      if (v.size() == 3) params.scale_step = v[2];
    } else if (a[i] == "--min-score" && i + 1 < a.size()) {
      auto v = numbers(a[++i]);
      if (v.size() != 1) return usage();
      params.min_score = v[0];
    } else {
      auto text = read_file(a[i]);
      if (!text) return failed(text.error());
      auto lib = template_library_from_json(std::string(text->begin(), text->end()));
      if (!lib) return failed(a[i] + ": " + lib.error());
      for (auto& t : lib->templates) templates.push_back(std::move(t));
    }
  }
  // The scales go to standard error so that standard output holds nothing but the JSON array.
  std::fprintf(stderr, "scales:");
  for (float s : match_scales(params)) std::fprintf(stderr, " %g", static_cast<double>(s));
  std::fprintf(stderr, "\n");
  auto found = match_template(pic->rgba, pic->width, pic->height, templates, params);
  if (!found) return failed(found.error().message());
  nlohmann::json out = nlohmann::json::array();
  for (const auto& m : *found)
    out.push_back({{"name", m.name}, {"x", m.x}, {"y", m.y}, {"angle", m.angle}, {"scale", m.scale}, {"score", m.score}});
  std::printf("%s\n", out.dump().c_str());
  return 0;
}

// CALIB.json: {"transform": {"affine": [6]} | {"homography": [9]}, "revision": "cal-1",
// "control": [[px, py, mx, my], ...]}; POINTS.json: the checkpoints, [[px, py, mx, my], ...].
int calib(const std::string& calib_path, const std::string& points_path) {
  using nlohmann::json;
  // Exceptions are switched off in the parser, so bad text comes back as a discarded value and
  // becomes an ordinary error with the path in it.
  auto parse = [&](const std::string& path) -> Result<json> {
    auto text = read_file(path);
    if (!text) return vesk_pal::fail(text.error());
    json j = json::parse(text->begin(), text->end(), nullptr, false);
    if (j.is_discarded()) return vesk_pal::fail(path + ": not JSON");
    return j;
  };
  // Accepts an array of rows with exactly four numbers each. An empty array passes. On failure
  // `out` may already hold the earlier rows, so callers must drop it, as both do by returning.
  auto points = [](const json& j, std::vector<CalibrationPoint>& out) {
    if (!j.is_array()) return false;
    for (const auto& p : j) {
      if (!p.is_array() || p.size() != 4) return false;
      for (const auto& v : p)
        if (!v.is_number()) return false;
      out.push_back({p[0].get<double>(), p[1].get<double>(), p[2].get<double>(), p[3].get<double>()});
    }
    return true;
  };
  auto c = parse(calib_path);
  if (!c) return failed(c.error());
  auto k = parse(points_path);
  if (!k) return failed(k.error());
  // If the object has no "transform", this inserts null and refers to it; the is_object test below
  // then turns that into the normal error message.
  const json& t = (*c)["transform"];
  PlaneTransform transform;
  // Copies exactly n numbers into m, or returns false. contains must come before t[key], because t
  // is const and indexing a const object with an absent key is undefined.
  auto coefficients = [&](const char* key, size_t n, double* m) {
    if (!t.is_object() || !t.contains(key) || !t[key].is_array() || t[key].size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
      if (!t[key][i].is_number()) return false;
      m[i] = t[key][i].get<double>();
    }
    return true;
  };
  AffineTransform af;
  HomographyTransform ho;
  // "affine" is tried first and wins if both forms are present and valid. A failed try may leave
  // af partly filled, which does no harm as it is then not assigned.
  if (coefficients("affine", 6, af.m.data())) transform = af;
  else if (coefficients("homography", 9, ho.m.data())) transform = ho;
  else return failed(calib_path + ": transform needs \"affine\" (6 numbers) or \"homography\" (9)");
  std::vector<CalibrationPoint> control, checks;
  if (!c->contains("control") || !points((*c)["control"], control)) return failed(calib_path + ": control points [[px, py, mx, my], ...]");
  if (!points(*k, checks)) return failed(points_path + ": checkpoints [[px, py, mx, my], ...]");
  // The revision is optional: a missing one, or one that is not a string, becomes "cal-1".
  std::string revision = c->contains("revision") && (*c)["revision"].is_string() ? (*c)["revision"].get<std::string>() : "cal-1";
  auto cal = build_plane_calibration(transform, revision, control, checks);
  if (!cal) return failed(cal.error().message());
  std::printf("{\"control_rms_mm\":%.4f,\"checkpoint_rms_mm\":%.4f,\"checkpoint_max_mm\":%.4f}\n", cal->control_rms_mm,
              cal->checkpoint_rms_mm, cal->checkpoint_max_mm);
  return 0;
}

// Prints the processor model, or "unknown" if the name is empty, then the summary for the
// requested backend setting.
int backend(const std::string& request) {
  auto info = vision_backend_name(backend_kind_from_setting(request));
  std::string model = cpu_model_name();
  std::printf("cpu: %s\n%s\n", model.empty() ? "unknown" : model.c_str(), info.summary.c_str());
  return 0;
}

}  // namespace

// The station commands must be tried first because match and teach exist in both sets: with
// --templates or --out they belong to the station, without it they fall through to the tests
// below. A status of 2 from the station carries no message of its own, so the usage text is
// printed for it here.
int main(int argc, char** argv) {
  std::vector<std::string> a(argv + 1, argv + argc);
  if (auto done = station_command(a)) return *done == 2 ? usage() : *done;
  if (a.size() == 2 && a[0] == "task-list") {
    auto bytes = read_file(a[1]);
    if (!bytes) return failed(bytes.error());
    auto names = list_task_entries(*bytes);
    if (!names) return failed(names.error());
    for (const auto& n : *names) std::printf("%s\n", n.c_str());
    return 0;
  }
  if (a.size() == 2 && a[0] == "tflite-info") return tflite_info(a[1]);
  if (a.size() == 4 && a[0] == "tflite-run") return tflite_run(a[1], a[2], a[3]);
  // Either no option at all, which means one frame, or --frames with its number. atoi gives 0 for
  // text that is not a number, so that is refused with the counts below 1.
  if ((a.size() == 3 || a.size() == 5) && a[0] == "hand") {
    int frames = 1;
    if (a.size() == 5) {
      if (a[3] != "--frames") return usage();
      frames = std::atoi(a[4].c_str());
      if (frames < 1) return usage();
    }
    return hand(a[1], a[2], frames);
  }
  // The options are recognised by position, so --device must come before --frames. A frame count
  // below 1, or one that is not a number, is raised to 1.
  if (a.size() == 6 && a[0] == "camera" && a[1] == "--device" && a[3] == "--frames")
    return camera(std::atoi(a[2].c_str()), std::max(1, std::atoi(a[4].c_str())), a[5]);
  if (a.size() == 5 && a[0] == "yuyv-to-rgba") return yuyv(a[1], a[2], a[3], a[4]);
  if (a.size() == 4 && a[0] == "morph" && (a[1] == "open" || a[1] == "close")) return morph(a[1], a[2], a[3]);
  if (a.size() == 4 && a[0] == "teach") return teach(a[1], a[2], a[3]);
  if (a.size() >= 3 && a[0] == "match") return match(a);
  if (a.size() == 4 && a[0] == "calib" && a[2] == "--check") return calib(a[1], a[3]);
  if (a.size() == 1 && a[0] == "backend") return backend("auto");
  if (a.size() == 3 && a[0] == "backend" && a[1] == "--request") return backend(a[2]);
  return usage();
}
