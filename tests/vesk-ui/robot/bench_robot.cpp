// The robot arm's costs: converting the largest built-in model into renderer meshes (target at
// most 30 ms, once per process; reference: a plain copy of the same triangles into a vertex
// array), the software picture of the arm at 800 × 600 (target at most 4 ms; reference: filling
// the same number of screen triangles, unsorted and unshaded) and the 3D view frame with warm
// mesh caches (target at most 0.5 ms).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "../bench_frame.h"
#include "bench_ratio.h"
#include "vesk-fm/document.h"
#include "vesk-render/draw.h"
#include "vesk-render/path.h"
#include "vesk-ui/draw.h"
#include "vesk-ui/props.h"
#include "vesk-ui/view_frames.h"

namespace {

using namespace vesk_ui;

// Times five routines and prints how they stand to their targets and references. largest_model
// supplies the input of the mesh conversion and of the plain copy, while the drawing and view
// benchmarks share one Arm, built on first use, with its form, pixel buffer and batch cache. The
// bodies hand their work to timed_median, and main then fetches the times from the reporter by
// benchmark name, so a renamed function needs the same change in main.
SharedRobotModel largest_model() {
  SharedRobotModel best;
  size_t most = 0;
  for (const char* stem : {"fanuc", "abb", "yaskawa", "kuka"}) {
    SharedRobotModel m = builtin_robot_model(stem);
    size_t n = 0;
    for (const RobotPart& p : m->parts) n += p.triangles.size();
    // The strict comparison keeps the earlier model when two have equally many triangles.
    if (n > most) most = n, best = m;
  }
  return best;
}

// Everything one drawn frame needs lives here together, so that setting it up stays outside the
// timed part and the cache carries over between frames.
struct Arm {
  vesk_text::TextEngine engine;
  vesk_text::GlyphFontCache fonts;
  const Catalog& catalog = Catalog::builtin();
  FormState form;
  vesk_render::BatchCache cache = vesk2d::batch_cache_new();
  vesk_render::PixelBuffer buffer = *vesk_render::PixelBuffer::make(800, 600);
  Arm() {
    auto doc = vesk_fm::fm_parse_document(
        "Form arm:\n    width = 800\n    height = 600\n    RobotArm3D arm:\n        width = 800\n        height = 600\n"
        "        brand = fanuc\n        show_workspace = true\n");
    // Without a form there is nothing to measure, so a failed parse or load ends the process.
    if (!doc) std::abort();
    auto f = load_form_layers(catalog, "arm", *doc);
    if (!f) std::abort();
    form = std::move(*f);
    // The form is laid out at the same 800 by 600 as the pixel buffer.
    form.size_override = Size{800, 600};
  }
};
Arm& arm() {
  // A function-local static is built on the first call, so a run limited to the mesh benchmarks
  // never pays for it.
  static Arm a;
  return a;
}

void BM_RobotPartMesh(benchmark::State& state) {
  const SharedRobotModel m = largest_model();
  tolva_bench::timed_median(state, [&] {
    // Handing the mesh to DoNotOptimize keeps the compiler from dropping work whose result nobody
    // reads.
    for (const RobotPart& p : m->parts) benchmark::DoNotOptimize(robot_part_mesh(p));
  });
}
BENCHMARK(BM_RobotPartMesh)->Unit(benchmark::kMillisecond);

void BM_CopyTriangles(benchmark::State& state) {
  const SharedRobotModel m = largest_model();
  tolva_bench::timed_median(state, [&] {
    for (const RobotPart& p : m->parts) {
      std::vector<Vec3> vertices;
      // Reserving first keeps regrowth out of the reference, leaving one allocation and the
      // copying for each part.
      vertices.reserve(3 * p.triangles.size());
      for (const auto& t : p.triangles) vertices.insert(vertices.end(), t.begin(), t.end());
      benchmark::DoNotOptimize(vertices.data());
    }
  });
}
BENCHMARK(BM_CopyTriangles)->Unit(benchmark::kMillisecond);

void BM_SoftwarePicture(benchmark::State& state) {
  Arm& a = arm();
  tolva_bench::timed_median(state, [&] {
    tolva_bench::batched_frame(a.buffer, a.cache,
                               [&](vesk_render::Canvas& c) { draw_form(a.form, c, {a.engine, a.fonts}, a.catalog); });
  });
}
BENCHMARK(BM_SoftwarePicture)->Unit(benchmark::kMillisecond);

void BM_FillTriangles(benchmark::State& state) {
  Arm& a = arm();
  size_t n = 0;
  // The count comes from the fanuc model because the form draws that brand, and it is taken before
  // timing starts.
  for (const RobotPart& p : builtin_robot_model("fanuc")->parts) n += p.triangles.size();
  vesk_render::CanvasPaint paint;
  paint.color = 0xFFFACC15;
  tolva_bench::timed_median(state, [&] {
    tolva_bench::batched_frame(a.buffer, a.cache, [&](vesk_render::Canvas& c) {
      for (size_t i = 0; i < n; ++i) {
        // Sixty triangles go in a row, 10 pixels apart, with rows 12 pixels apart. Triangle 125 is
        // sixth in the third row: x = 100 + 5 × 10 = 150 and y = 80 + 2 × 12 = 104.
        const float x = 100 + static_cast<float>(i % 60) * 10, y = 80 + static_cast<float>(i / 60) * 12;
        vesk_render::PathBuilder b;
        b.move_to(x, y);
        b.line_to(x + 9, y + 2);
        b.line_to(x + 3, y + 11);
        b.close();
        // finish may give no path, and only an existing one is drawn.
        if (auto path = b.finish()) vesk_render::canvas_draw_path(c, &*path, paint);
      }
    });
  });
}
BENCHMARK(BM_FillTriangles)->Unit(benchmark::kMillisecond);

void BM_RobotViewFrame(benchmark::State& state) {
  Arm& a = arm();
  // This untimed call fills the mesh caches, so their cost does not enter the measurement.
  benchmark::DoNotOptimize(robot_view_frame(a.form, a.catalog, "arm", "RobotArm3D", {0, 0, 800, 600}));  // warm
  tolva_bench::timed_median(state, [&] {
    benchmark::DoNotOptimize(robot_view_frame(a.form, a.catalog, "arm", "RobotArm3D", {0, 0, 800, 600}));
  });
}
BENCHMARK(BM_RobotViewFrame)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Initialize takes the library's own flags out of the arguments before any benchmark runs.
  benchmark::Initialize(&argc, argv);
  tolva_bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double mesh = reporter.at("BM_RobotPartMesh"), copy = reporter.at("BM_CopyTriangles");
  const double soft = reporter.at("BM_SoftwarePicture"), fill = reporter.at("BM_FillTriangles");
  const double frame = reporter.at("BM_RobotViewFrame");
  // Times are in nanoseconds, so dividing by 1e6 gives milliseconds. A line is printed only for a
  // positive time, and the ratio shows 0 when its reference has none, which avoids a division by
  // zero.
  if (mesh > 0) std::printf("robot_part_mesh, largest model: %.3f ms (target <= 30 ms), %.2f x a plain copy\n", mesh / 1e6, copy > 0 ? mesh / copy : 0);
  if (soft > 0) std::printf("software picture 800 x 600: %.3f ms (target <= 4 ms), %.2f x unsorted fills\n", soft / 1e6, fill > 0 ? soft / fill : 0);
  if (frame > 0) std::printf("robot_view_frame, warm caches: %.4f ms (target <= 0.5 ms)\n", frame / 1e6);
  return 0;
}
