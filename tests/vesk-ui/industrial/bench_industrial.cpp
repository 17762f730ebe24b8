// Plant control benchmarks: a form of 200 flowing pipes in mixed styles and 50 blinking devices
// drawn at 1280 × 800 into a batched canvas (reference: the same frame's canvas calls replayed
// from a recording, without route or style resolution), the frame tick over it, and frames
// handed to video_show_frame: a 1280 × 720 "bgr" frame into a Video and into a VisionView in
// "edges" mode (reference: numpy doing the same BGR → RGBA and Sobel on the same bytes).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../bench_frame.h"
#include "bench_ratio.h"
#include "vesk-fm/document.h"
#include "vesk-pal/allocator.h"
#include "vesk-render/layers.h"
#include "vesk-ui/draw.h"
#include "vesk-ui/industrial.h"
#include "vesk-ui/tick.h"
#include "vesk-ui/plant.h"
#include "vesk-ui/props.h"
#include "vesk-ui/recording.h"
#include "vesk2d/batch.h"

namespace {

using namespace vesk_ui;

// The form size and the video frame size are separate. The frame size is repeated in the numpy
// script and in the printed labels, so the three have to change together.
constexpr uint32_t kW = 1280, kH = 800, kFrameW = 1280, kFrameH = 720;

// Builds the form as text, so loading goes through the same parser and layers as a form file. The
// indentation inside the strings is part of the syntax.
std::string plant_form() {
  std::string fm = "Form plant:\n    width = 1280\n    height = 800\n"
                   "    PipeNet steam:\n        medium = \"steam\"\n        style = \"steel\"\n        pipe_width = 10\n"
                   "        flow_enabled = true\n        flow_state = \"running\"\n";
  const char* media[] = {"water", "hot_water", "oil", "gas", "chemical"};
  for (int i = 0; i < 200; ++i) {
    // Ten pipes to a row and twenty rows. The last pipe starts at (1136, 590) and ends at (1246,
    // 610), inside the canvas and above the devices, which begin at 630.
    const int x = 20 + (i % 10) * 124, y = 20 + (i / 10) * 30;
    fm += "    Pipe pipe" + std::to_string(i) + ":\n";
    // A quarter of the pipes leave medium, width and flow to the net, so resolving them has to
    // look the net up. The others carry their own values.
    if (i % 4 == 0) fm += "        net = \"steam\"\n";
    else fm += "        medium = \"" + std::string(media[i % 5]) + "\"\n        flowing = true\n        pipe_width = 8\n";
    // The different strides mix alarm, quality and direction over the pipes. As 9 is a multiple of
    // 3, each uncertain pipe is also reversed, and pipe 0 gets the three together.
    if (i % 7 == 0) fm += "        alarm_state = \"warning\"\n";
    if (i % 9 == 0) fm += "        quality = \"uncertain\"\n";
    if (i % 3 == 0) fm += "        flow_direction = \"reverse\"\n";
    // Each route has two bends: right by 60, down by 20, then right by 50 to the end.
    fm += "        start = \"at " + std::to_string(x) + "," + std::to_string(y) + "\"\n        path = \"" +
          std::to_string(x + 60) + "," + std::to_string(y) + ";" + std::to_string(x + 60) + "," + std::to_string(y + 20) +
          "\"\n        end = \"at " + std::to_string(x + 110) + "," + std::to_string(y + 20) + "\"\n";
  }
  // Five rows of ten devices. The last row has its top at 630 + 4 × 34 = 766 and ends at 796, just
  // inside the 800 high canvas.
  for (int i = 0; i < 50; ++i)
    fm += "    Device dev" + std::to_string(i) + ":\n        image = \"plant19_valve.png\"\n        state = \"" +
          (i % 2 ? "alarm" : "starting") + "\"\n        left = " + std::to_string(20 + (i % 10) * 124) +
          "\n        top = " + std::to_string(630 + (i / 10) * 34) + "\n        width = 40\n        height = 30\n";
  // These two are invisible so that they do not add to the drawing benchmark. They exist to
  // receive frames, and the video benchmarks find them by the names cam and vision.
  fm += "    Video cam:\n        width = 640\n        height = 360\n        visible = false\n"
        "    VisionView vision:\n        view_mode = \"edges\"\n        width = 640\n        height = 360\n        visible = false\n";
  return fm;
}

// The shared state of the benchmarks: the loaded form, the text and batch caches and the target
// buffer live on between frames, so the timings are those of a running form and not of a first
// draw.
struct Bench {
  vesk_text::TextEngine engine;
  vesk_text::GlyphFontCache fonts;
  const Catalog& catalog = Catalog::builtin();
  FormState form;
  vesk_render::BatchCache cache = vesk2d::batch_cache_new();
  vesk_render::PixelBuffer buffer = *vesk_render::PixelBuffer::make(kW, kH);
  std::vector<uint8_t> bgr;

  Bench() {
    auto doc = vesk_fm::fm_parse_document(plant_form());
    // Aborts instead of going on, because timing an empty form would give a number that looks
    // valid.
    if (!doc) std::abort();
    auto f = load_form_layers(catalog, "plant", *doc);
    if (!f) std::abort();
    form = std::move(*f);
    form.size_override = Size{kW, kH};
    // The devices name their picture without a directory, so this must be set before the first
    // tick or draw looks for it.
    form.base_dir = TOLVA_SOURCE_DIR "/tests/fixtures/forms";
    tick_form(form, catalog, 0.1f);
    bgr.resize(size_t{kFrameW} * kFrameH * 3);
    uint32_t s = 12345;
    // A generator with a fixed seed whose top byte becomes the pixel byte; the first one is 211.
    // The numpy script repeats the same steps, with a mask where uint32_t wraps, so both sides
    // work on equal bytes. A change here needs the same change there.
    for (uint8_t& b : bgr) b = static_cast<uint8_t>((s = s * 1103515245u + 12345u) >> 24);
  }

  template <class Draw>
  void frame(Draw draw) {
    tolva_bench::batched_frame(buffer, cache, draw);
  }
};

// Built on first use and then shared, so main can set the font configuration before the text
// engine exists. The form is not reset between benchmarks: ticks and shown frames stay in it.
Bench& bench() {
  static Bench b;
  return b;
}

template <class Body>
void timed(benchmark::State& state, Body body) {
  tolva_bench::timed_median(state, body);
}

void BM_PipesAndDevicesDraw(benchmark::State& state) {
  Bench& b = bench();
  timed(state, [&] { b.frame([&](vesk_render::Canvas& c) { draw_form(b.form, c, {b.engine, b.fonts}, b.catalog); }); });
}
BENCHMARK(BM_PipesAndDevicesDraw)->Unit(benchmark::kMillisecond);

void BM_ReplayedStrokes(benchmark::State& state) {
  Bench& b = bench();
  static DrawRecording recording;
  // The library may call this function several times to settle on an iteration count. The static
  // recording is therefore filled once, outside the timed part; filling it again would append the
  // same calls and lengthen the replay.
  if (recording.ops.empty())
    b.frame([&](vesk_render::Canvas& c) { draw_form(b.form, c, {b.engine, b.fonts}, b.catalog, &recording); });
  timed(state, [&] { b.frame([&](vesk_render::Canvas& c) { replay_drawing(recording, c, {b.engine, b.fonts}); }); });
  state.counters["ops"] = static_cast<double>(recording.ops.size());
}
BENCHMARK(BM_ReplayedStrokes)->Unit(benchmark::kMillisecond);

// What the faces resolve before any stroke: every pipe's route and style, every device's look,
// frame and picture rectangle.
void BM_RouteAndStyleResolution(benchmark::State& state) {
  Bench& b = bench();
  timed(state, [&] {
    // The index is needed besides the node because a route is asked for by control path, and {i}
    // is the path of a direct child of the form. Nets and video controls fall through both
    // branches.
    for (size_t i = 0; i < b.form.root.children.size(); ++i) {
      const ControlNode& n = b.form.root.children[i];
      if (n.type_name == "Pipe") {
        benchmark::DoNotOptimize(pipe_route_points(b.form, b.catalog, {i}).points.data());
        benchmark::DoNotOptimize(pipe_style_resolve(b.form, b.catalog, n).width);
      } else if (n.type_name == "Device") {
        const DeviceAppearance look = device_state_appearance(prop_text(n, "state"), prop_own(n, "states"));
        // DoNotOptimize keeps the compiler from dropping the unused results together with the work
        // that made them.
        benchmark::DoNotOptimize(device_anim_frame(b.form, n, look).second);
        benchmark::DoNotOptimize(device_image_rect(b.form, b.catalog, n, {0, 0, 40, 30}).width);
      }
    }
  });
}
BENCHMARK(BM_RouteAndStyleResolution)->Unit(benchmark::kMillisecond);

void BM_FrameTick(benchmark::State& state) {
  Bench& b = bench();
  timed(state, [&] { tick_form(b.form, b.catalog, 1.0f / 60); });
}
BENCHMARK(BM_FrameTick)->Unit(benchmark::kMillisecond);

void BM_VideoFrameBgr(benchmark::State& state) {
  Bench& b = bench();
  timed(state, [&] {
    // A refused frame aborts the run; otherwise the early return would be reported as a very fast
    // conversion.
    if (!video_show_frame(b.form, b.catalog, "cam", kFrameW, kFrameH, 0, "bgr", b.bgr)) std::abort();
  });
}
BENCHMARK(BM_VideoFrameBgr)->Unit(benchmark::kMillisecond);

void BM_VisionEdges(benchmark::State& state) {
  Bench& b = bench();
  timed(state, [&] {
    // The same bytes and call as for the Video. The edge detection comes from the target's
    // view_mode, so the difference between the two timings is what that mode costs.
    if (!video_show_frame(b.form, b.catalog, "vision", kFrameW, kFrameH, 0, "bgr", b.bgr)) std::abort();
  });
}
BENCHMARK(BM_VisionEdges)->Unit(benchmark::kMillisecond);

// numpy on the same bytes: BGR → RGBA, and luma plus the Sobel magnitude.
constexpr const char* kNumpy = R"PY(
import time, numpy as np
w, h = 1280, 720
s, out = 12345, bytearray(w * h * 3)
for i in range(len(out)):
    s = (s * 1103515245 + 12345) & 0xFFFFFFFF
    out[i] = s >> 24
bgr = np.frombuffer(bytes(out), dtype=np.uint8).reshape(h, w, 3)
def rgba():
    o = np.empty((h, w, 4), np.uint8)
    o[..., 0] = bgr[..., 2]; o[..., 1] = bgr[..., 1]; o[..., 2] = bgr[..., 0]; o[..., 3] = 255
    return o
def edges():
    o = rgba()
    l = ((77 * o[..., 0].astype(np.int32) + 150 * o[..., 1] + 29 * o[..., 2]) >> 8)
    gx = (l[:-2, 2:] + 2 * l[1:-1, 2:] + l[2:, 2:]) - (l[:-2, :-2] + 2 * l[1:-1, :-2] + l[2:, :-2])
    gy = (l[2:, :-2] + 2 * l[2:, 1:-1] + l[2:, 2:]) - (l[:-2, :-2] + 2 * l[:-2, 1:-1] + l[:-2, 2:])
    m = np.minimum((np.abs(gx) + np.abs(gy)) // 3, 255)
    o[..., 0] = 12; o[..., 1] = 16; o[..., 2] = 24
    o[1:-1, 1:-1, 0] = m // 3; o[1:-1, 1:-1, 1] = m; o[1:-1, 1:-1, 2] = m
    return o
for name, f in (("numpy_bgr", rgba), ("numpy_edges", edges)):
    f()
    t = []
    for _ in range(30):
        t0 = time.perf_counter_ns(); f(); t.append(time.perf_counter_ns() - t0)
    t.sort()
    print(name, t[len(t) // 2])
)PY";

}  // namespace

int main(int argc, char** argv) {
  // Has to come before the benchmarks run, since the first one builds the text engine. The last
  // argument replaces a value already in the environment, so the timings do not depend on the
  // machine's fonts.
  setenv("FONTCONFIG_FILE", TOLVA_SOURCE_DIR "/tests/fonts/fonts.conf", 1);
  // As TolvaRuntime does at start: frames are measured as the runtime draws them.
  vesk_pal::keep_freed_blocks();
  benchmark::Initialize(&argc, argv);
  tolva_bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Turns the collected nanoseconds into milliseconds. A benchmark that did not run, for instance
  // because of a filter, reads as 0, and the ratios below test for that before dividing.
  auto at = [&](const char* name) {
    auto it = reporter.ns.find(name);
    return it == reporter.ns.end() ? 0.0 : it->second / 1e6;
  };
  const double draw = at("BM_PipesAndDevicesDraw"), replay = at("BM_ReplayedStrokes");
  const double video = at("BM_VideoFrameBgr"), edges = at("BM_VisionEdges");
  // Runs after the benchmarks, so the Python process does not compete with them for the processor.
  const auto py = tolva_bench::python_script_ns(kNumpy);
  auto ref = [&](const char* name) {
    auto it = py.find(name);
    return it == py.end() ? 0.0 : it->second / 1e6;
  };
  // The replay issues the same canvas calls without working them out, so the difference is what
  // resolving the form costs. With 6 ms drawn and 4 ms replayed, the ratio is 1.5 and the share 2
  // ms.
  std::printf("pipes and devices: draw %.2f ms, their canvas calls replayed %.2f ms, ratio %.2f, the model's share "
              "%.2f ms (target <= 4)\n",
              draw, replay, replay > 0 ? draw / replay : 0, draw - replay);
  std::printf("route, style and look resolution: %.3f ms\n", at("BM_RouteAndStyleResolution"));
  std::printf("frame tick: %.3f ms\n", at("BM_FrameTick"));
  std::printf("video bgr 1280x720: %.2f ms (target <= 3), numpy %.2f ms, ratio %.2f\n", video, ref("numpy_bgr"),
              ref("numpy_bgr") > 0 ? video / ref("numpy_bgr") : 0);
  std::printf("vision edges 1280x720: %.2f ms (target <= 12), numpy %.2f ms, ratio %.2f\n", edges, ref("numpy_edges"),
              ref("numpy_edges") > 0 ? edges / ref("numpy_edges") : 0);
  // The targets are printed for the reader and do not affect the exit code.
  return 0;
}
