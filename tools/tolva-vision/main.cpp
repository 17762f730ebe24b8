// tolva-vision task-list BUNDLE
//              tflite-info MODEL|BUNDLE:ENTRY
//              tflite-run MODEL|BUNDLE:ENTRY IN.f32 OUT.f32
//              hand BUNDLE FRAME.png [--frames N]
// Errors go to standard error with exit status 1; a wrong command line exits with 2.
#include <sys/stat.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "rizudurize/hand_landmark.h"
#include "rizudurize/tflite.h"
#include "vesk2d/codec.h"

namespace {

using namespace rizudurize;

int usage() {
  std::fputs(
      "usage: tolva-vision task-list BUNDLE\n"
      "       tolva-vision tflite-info MODEL|BUNDLE:ENTRY\n"
      "       tolva-vision tflite-run MODEL|BUNDLE:ENTRY IN.f32 OUT.f32\n"
      "       tolva-vision hand BUNDLE FRAME.png [--frames N]\n",
      stderr);
  return 2;
}

int failed(const std::string& why) {
  std::fprintf(stderr, "%s\n", why.c_str());
  return 1;
}

Result<std::vector<uint8_t>> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return vesk_pal::fail("failed to read " + path + ": " + std::strerror(errno));
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool is_file(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// MODEL, or BUNDLE:ENTRY when the text before the last colon names a file.
Result<std::vector<uint8_t>> model_bytes(const std::string& spec) {
  auto colon = spec.rfind(':');
  if (!is_file(spec) && colon != std::string::npos && is_file(spec.substr(0, colon)))
    return read_task_bundle(spec.substr(0, colon), spec.substr(colon + 1));
  return read_file(spec);
}

void print_floats(const std::vector<float>& v) {
  const size_t shown = std::min<size_t>(v.size(), 16);
  for (size_t i = 0; i < shown; ++i) std::printf(" %.9g", static_cast<double>(v[i]));
  if (shown < v.size()) std::printf(" … (%zu values)", v.size());
}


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

int tflite_run(const std::string& spec, const std::string& in_path, const std::string& out_path) {
  auto bytes = model_bytes(spec);
  if (!bytes) return failed(bytes.error());
  auto model = load_tflite_model(*bytes);
  if (!model) return failed(model.error());
  auto raw = read_file(in_path);
  if (!raw) return failed(raw.error());
  std::vector<float> input(raw->size() / 4);
  if (!input.empty()) std::memcpy(input.data(), raw->data(), input.size() * 4);
  auto ran = run_tflite_ops(*model, input);
  if (!ran) return failed(ran.error());
  if (model->outputs.empty()) return failed("model has no outputs");
  auto out = model->buffer(model->outputs.front());
  std::ofstream f(out_path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size() * 4));
  if (!f) return failed("failed to write " + out_path);
  std::printf("%zu floats\n", out.size());
  return 0;
}

int hand(const std::string& bundle, const std::string& png, int frames) {
  auto models = load_hand_models(bundle);
  if (!models) return failed(models.error());
  auto bytes = read_file(png);
  if (!bytes) return failed(bytes.error());
  auto image = vesk2d::decode_image(*bytes);
  if (!image) return failed("cannot decode " + png);
  HandTracker tracker(std::move(*models));
  for (int i = 0; i < frames; ++i) {
    HandJob job{image->frames.front().rgba, image->width, image->height, static_cast<uint64_t>(i),
                static_cast<uint64_t>(i) * 33};
    HandResult r = tracker.process(std::move(job));
    int code = r.hand_found ? r.gesture : kGestureNoHand;
    std::printf("{\"frame\":%d,\"code\":%d,\"presence\":%.6g,\"gesture\":%d,\"confidence\":%.6g,"
                "\"tracking\":%s,\"landmarks\":[",
                i, code, static_cast<double>(r.hand_found ? tracker.last_presence() : 0.0f), r.gesture,
                static_cast<double>(r.confidence), tracker.tracking() ? "true" : "false");
    for (size_t k = 0; k < r.landmarks.size(); ++k)
      std::printf(k ? ",[%.6g,%.6g]" : "[%.6g,%.6g]", static_cast<double>(r.landmarks[k].x),
                  static_cast<double>(r.landmarks[k].y));
    std::printf("]}\n");
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> a(argv + 1, argv + argc);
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
  if ((a.size() == 3 || a.size() == 5) && a[0] == "hand") {
    int frames = 1;
    if (a.size() == 5) {
      if (a[3] != "--frames") return usage();
      frames = std::atoi(a[4].c_str());
      if (frames < 1) return usage();
    }
    return hand(a[1], a[2], frames);
  }
  return usage();
}
