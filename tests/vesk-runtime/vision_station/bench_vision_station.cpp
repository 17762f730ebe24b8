// scripts/bench vision_station: code reading of a 1280 × 720 picture with one Code 128 symbol
// beside `zbarimg -q` on the same picture (and tolva-vision codes as a whole program, so that
// the two programs compare alike); a station trigger with two templates on 640 × 480 beside a
// bare match_template call on the same frame; circle measurement in a 200 × 200 region.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform-window/event_loop.h"
#include "vesk-fm/document.h"
#include "vesk-runtime/body_services.h"
#include "vesk-runtime/vision_station.h"
#include "vesk-ui/form.h"
#include "vesk-ui/layout.h"
#include "vesk-ui/props.h"
#include "vesk2d/codec.h"

namespace {

using namespace vesk_runtime;
namespace fs = std::filesystem;

// The static's initialiser runs once, so all pictures and the rig's project share one folder per
// process. mkdtemp replaces the X's inside the string it is given, so the pattern must be a
// writable local and the path is built from it afterwards.
fs::path work_dir() {
  static fs::path dir = [] {
    std::string pattern = (fs::temp_directory_path() / "bench-vision-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    return fs::path(pattern);
  }();
  return dir;
}

std::optional<CameraFrame> picture(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto img = vesk2d::image_decode_rgba(bytes);
  if (!img || img->frames.empty()) return std::nullopt;
  return CameraFrame{img->frames[0].rgba, uint32_t(img->width), uint32_t(img->height)};
}

// The 1280 × 720 picture: zint's Code 128 symbol in the middle of a white page.
const fs::path& code_picture() {
  // The shell commands run on the first call only, and later calls reuse the file. An empty path
  // means that zint or convert failed, which callers must test before they use the path.
  static fs::path path = [] {
    const fs::path sym = work_dir() / "sym.png", page = work_dir() / "page.png";
    const std::string cmd = "zint -b 20 --notext --scale 3 -d 'TOLVA-0042' -o " + sym.string() + " >/dev/null && convert " +
                            sym.string() + " -background white -gravity center -extent 1280x720 " + page.string();
    if (std::system(cmd.c_str()) != 0) return fs::path();
    return page;
  }();
  return path;
}

// The PNG is decoded before the loop and stays out of the figure, while the grey conversion is
// inside it and counts.
void BM_ReadCodes1280x720(benchmark::State& state) {
  auto frame = code_picture().empty() ? std::nullopt : picture(code_picture());
  if (!frame) return state.SkipWithError("zint or ImageMagick missing");
  size_t found = 0;
  for (auto _ : state) {
    auto codes = read_codes_gray(frame_gray(*frame), frame->width, frame->height);
    found = codes.size();
    benchmark::DoNotOptimize(codes);
  }
  // A reader that is quick because it finds nothing must not report a time, so any count but one
  // turns the result into an error.
  if (found != 1) state.SkipWithError("the symbol was not read");
}
BENCHMARK(BM_ReadCodes1280x720)->Unit(benchmark::kMillisecond);

// The check also creates the picture, which keeps zint and convert out of the timed loop. Each
// pass then starts a shell and the program, and a non-zero exit ends the benchmark.
void run_program(benchmark::State& state, const std::string& command) {
  if (code_picture().empty()) return state.SkipWithError("zint or ImageMagick missing");
  for (auto _ : state)
    if (std::system((command + " " + code_picture().string() + " >/dev/null 2>&1").c_str()) != 0)
      return state.SkipWithError(("failed: " + command).c_str());
}
// Both programs decode the PNG and read the symbol; the figures include process start.
void BM_Reference_ZbarimgProgram(benchmark::State& state) { run_program(state, "zbarimg -q"); }
void BM_ToolCodesProgram(benchmark::State& state) { run_program(state, std::string(TOLVA_BIN_DIR) + "/tolva-vision codes"); }
// The work happens in a child process, whose CPU time is not counted as this process's own, so
// wall-clock time has to steer and report the run.
BENCHMARK(BM_Reference_ZbarimgProgram)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ToolCodesProgram)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 640 × 480 frame with two parts: a gear with a notch and a bracket with a hole.
CameraFrame two_parts() {
  CameraFrame f{std::vector<uint8_t>(640 * 480 * 4, 255), 640, 480};
  for (uint32_t y = 0; y < 480; ++y)
    for (uint32_t x = 0; x < 640; ++x) {
      uint8_t v = 200;
      const double dx = double(x) - 180, dy = double(y) - 220, r = std::hypot(dx, dy), a = std::atan2(dy, dx);
      // The full turn is cut into 24 sectors of 15 degrees and the even ones are teeth, which
      // makes 12. At angle 0 the value is 12, a tooth reaching radius 70; the next sector, 13, is
      // a gap ending at 56.
      const bool tooth = int(std::floor((a + M_PI) / (2 * M_PI) * 24)) % 2 == 0;
      // Without the notch above the hub the gear would look the same after each 30 degree turn,
      // and its angle would be ambiguous.
      if (r > 18 && r <= (tooth ? 70 : 56) && !(std::fabs(dx) < 10 && dy < -26)) v = 40;
      const bool bracket = (x >= 400 && x < 560 && y >= 150 && y < 190) || (x >= 400 && x < 440 && y >= 150 && y < 330);
      if (bracket && std::hypot(double(x) - 500, double(y) - 170) > 12) v = 60;
      uint8_t* p = f.rgba.data() + (size_t{y} * 640 + x) * 4;
      p[0] = p[1] = p[2] = v;
    }
  return f;
}

// Holds a body with one open form, a frame and two taught templates. The order matters: the form
// must be there for index 0 to mean it, and the frame must be set before the teach calls, whose
// regions lie on it. The gear spans 110 to 250 across, so its region from 100 to 260 leaves a 10
// pixel margin.
struct StationRig {
  std::unique_ptr<DesktopBody> body = body_create(std::make_shared<platform_window::UserEventQueue>());
  StationRig() {
    body->project_dir = work_dir();
    body->script_sink = [](const Json&) {};
    auto doc = vesk_fm::fm_parse_document(
        "Form f:\n    VisionStation st:\n        recipe_path = \"part\"\n        template_path = \"\"\n"
        "    VisionView v:\n        station = \"st\"\n");
    auto form = vesk_ui::load_form_layers(vesk_ui::Catalog::builtin(), "f", *doc);
    body->forms.push_back(OpenForm{std::make_shared<vesk_ui::FormState>(std::move(*form)), std::nullopt, true});
    vision_station_state_entry(*body, {0, "st"}).frame = two_parts();
    (void)vision_station_call(*body, 0, "st", "teach", Json::array({"100,140,160,160", "gear"}));
    (void)vision_station_call(*body, 0, "st", "teach", Json::array({"390,140,180,200", "bracket"}));
  }
  // A destructor's own code runs before its members are destroyed, so the services are released
  // while the body still exists.
  ~StationRig() { body_release_services(*body); }
};

void BM_StationTrigger2Templates640x480(benchmark::State& state) {
  StationRig rig;
  int64_t found = 0;
  for (auto _ : state) {
    auto r = vision_station_call(*rig.body, 0, "st", "trigger", Json::array());
    if (!r) return state.SkipWithError(r.error().c_str());
    found = (*r)["match_count"].get<int64_t>();
  }
  state.counters["matches"] = double(found);
}
BENCHMARK(BM_StationTrigger2Templates640x480)->Unit(benchmark::kMillisecond);

void BM_Reference_BareMatchTemplate640x480(benchmark::State& state) {
  StationRig rig;
  const VisionStationState& st = *vision_station_state_get(*rig.body, {0, "st"});
  // 0.6 and 20 are also what station_match_params gives for null pointers. Both values need names
  // because the function takes their addresses.
  const Json ms = 0.6, mm = 20;
  const auto params = station_match_params(&ms, &mm, nullptr, nullptr);
  size_t found = 0;
  for (auto _ : state) {
    // Same frame size, pixels and templates as the trigger benchmark, so the difference between
    // the two times is what the station adds around the matcher.
    auto r = rizudurize::match_template(st.frame->rgba, 640, 480, st.templates, params);
    found = r ? r->size() : 0;
    benchmark::DoNotOptimize(r);
  }
  state.counters["matches"] = double(found);
}
BENCHMARK(BM_Reference_BareMatchTemplate640x480)->Unit(benchmark::kMillisecond);

void BM_MeasureCircle200x200(benchmark::State& state) {
  // A dark disc of radius 70 about (200.5, 150.5) on a light ground. It reaches from about 131 to
  // 271 across, well inside the region's 100 to 300, so the whole edge can be sampled.
  CameraFrame f{std::vector<uint8_t>(400 * 300 * 4, 220), 400, 300};
  for (uint32_t y = 0; y < 300; ++y)
    for (uint32_t x = 0; x < 400; ++x)
      if (std::hypot(double(x) - 200.5, double(y) - 150.5) <= 70) {
        uint8_t* p = f.rgba.data() + (size_t{y} * 400 + x) * 4;
        p[0] = p[1] = p[2] = 30;
      }
  for (auto _ : state) {
    auto m = measure_frame(f, std::nullopt, "circle", "100,50,200,200");
    if (!m) return state.SkipWithError(m.error().c_str());
    benchmark::DoNotOptimize(m);
  }
}
BENCHMARK(BM_MeasureCircle200x200)->Unit(benchmark::kMillisecond);

}  // namespace

// This macro defines main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
