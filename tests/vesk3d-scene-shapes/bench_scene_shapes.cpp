// Building compile speed: 50 closed rooms (200 wall segments) with 400 openings and 50 floor
// polygons of 100 points with 3 holes each (target ≤ 50 ms), beside generating the meshes of
// the same keys, which is what the mesh cache does on the first request of each key; the
// ratio is the share of the checking.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "bench_ratio.h"
#include "scene_files.h"
#include "vesk-fm/document.h"
#include "vesk3d/scene/compile.h"

namespace {

using namespace vesk3d;

// Three decimals keep the text to whole millimetres; the buffer is ample for coordinates of a few
// hundred metres.
std::string number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", v);
  return buf;
}

// A ring of `n` points on a circle, counter-clockwise.
std::string circle(double cx, double cz, double r, int n) {
  std::string t = "[";
  for (int i = 0; i < n; ++i) {
    // Stops one step short of the full turn, so the first point is not repeated at the end.
    double a = 2 * M_PI * i / n;
    t += (i ? ", [" : "[") + number(cx + r * std::cos(a)) + ", " + number(cz + r * std::sin(a)) + "]";
  }
  return t + "]";
}

const std::string& building_text() {
  static const std::string text = [] {
    std::string t = "Form Plant:\n    Scene3D scene:\n";
    for (int r = 0; r < 50; ++r) {
      // Ten rooms to a row: room 23 starts at x = 36, z = 20. Rooms are 10 by 8 m on a 12 by 10 m
      // pitch, so 2 m gaps keep them apart.
      double x = (r % 10) * 12.0, z = (r / 10) * 10.0;
      // Four points and `closed` make four segments, which over 50 rooms gives the 200.
      std::string ri = std::to_string(r);
      t += "        Wall room" + ri + ":\n            closed = True\n            points = [[" + number(x) + ", " + number(z) +
           "], [" + number(x + 10) + ", " + number(z) + "], [" + number(x + 10) + ", " + number(z + 8) + "], [" +
           number(x) + ", " + number(z + 8) + "]]\n";
      // two openings on each side: sides start at 0, 10, 18 and 28 m
      const double at[] = {3, 7, 12.5, 15.5, 21, 25, 30.5, 33.5};
      // Positions run along the whole ring: 12.5 lies 2.5 m into the second side. Odd openings get
      // a sill and their own size, even ones keep the defaults.
      for (int o = 0; o < 8; ++o) {
        t += "            Opening d" + ri + "_" + std::to_string(o) + ":\n                at = " + number(at[o]) + "\n";
        if (o % 2) t += "                sill = 0.9\n                height = 1.2\n                width = 1.5\n";
      }
    }
    for (int f = 0; f < 50; ++f) {
      // The rooms end at z = 48, so slabs from z = 200 are clear of them. A 25 m pitch leaves 5 m
      // between circles of radius 10.
      double x = (f % 10) * 25.0, z = 200 + (f / 10) * 25.0;
      t += "        Floor slab" + std::to_string(f) + ":\n            points = " + circle(x, z, 10, 100) + "\n";
      // Each hole reaches 7 m from the centre, inside the 10 m rim. The closest hole centres are
      // about 7.07 m apart, more than the 4 m at which they would touch.
      t += "            holes = [" + circle(x - 5, z, 2, 12) + ", " + circle(x + 5, z, 2, 12) + ", " + circle(x, z + 5, 2, 12) +
           "]\n";
    }
    return t;
  }();
  return text;
}

const SceneDefNode& building_def() {
  // The scene is the first child of the form. The static keeps one parsed definition for both
  // benchmarks.
  static const SceneDefNode def = fm_node_to_def(vesk_fm::fm_parse_document(building_text())->body.children[0]);
  return def;
}

void BM_CompileBuilding(benchmark::State& state) {
  tolva_test::MemoryFiles files;
  size_t cuts = 0, problems = 0;
  for (auto _ : state) {
    CompiledScene scene = compile_scene(building_def(), files);
    problems = scene.problems.size();
    // Reset on each pass, so the check after the loop sees the count of one compile, 50 * 8 = 400.
    cuts = 0;
    for (const SceneNode& n : scene.nodes)
      if (n.wall) cuts += n.wall->openings.size();
    benchmark::DoNotOptimize(scene);
  }
  // A compile that gave up early would look fast; this marks its time as invalid.
  if (problems != 0 || cuts != 400) state.SkipWithError("the building did not compile as written");
}
BENCHMARK(BM_CompileBuilding)->Unit(benchmark::kMillisecond);

void BM_GenerateMeshes(benchmark::State& state) {
  tolva_test::MemoryFiles files;
  // Compiled before the loop, so only mesh generation is timed.
  CompiledScene scene = compile_scene(building_def(), files);
  for (auto _ : state) {
    for (const SceneNode& n : scene.nodes) {
      // Nodes without geometry of their own have no shape to build.
      if (!n.shape) continue;
      Mesh mesh = generate_mesh(*n.shape);
      benchmark::DoNotOptimize(mesh);
    }
  }
}
BENCHMARK(BM_GenerateMeshes)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  tolva_bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The keys must match the benchmark function names, and the times exist only after the run. They
  // are in nanoseconds, hence the division by 1e6.
  double compile = reporter.ns["BM_CompileBuilding"], meshes = reporter.ns["BM_GenerateMeshes"];
  std::printf("\nscene_shapes: compile %.2f ms (target <= 50), mesh generation of the same keys %.2f ms, compile/meshes %.2f\n",
              compile / 1e6, meshes / 1e6, meshes > 0 ? compile / meshes : 0.0);
  // The target is printed, not enforced: a slow result still exits with 0.
  return 0;
}
