// Renderer speed on lavapipe: one frame of 300 draws and 50,000 triangles with shadows and two
// local lights at 800 × 600, at level 0 on the software profile (target ≤ 25 ms median) and
// at level 2 (reported), and renderer_create cold and warm (≤ 1 s and ≤ 150 ms). Reference in
// the same run: the same draws with every material basic and no lights, fog or post, at level 0
// (the fill-rate floor), so the ratio to it is the cost of shading.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "vesk-pal/allocator.h"
#include "vesk3d/geom/procedural.h"
#include "vesk3d/render/renderer.h"
#include "vesk3d/world/frame.h"

namespace {

using namespace vesk3d;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kWidth = 800, kHeight = 600;

// 20 × 15 spheres of 166 triangles (and a floor of 2 for the last one's place): 300 draws and
// 49,802 triangles, all in view, each casting and receiving shadows.
RenderFrame scene(bool shaded) {
  RenderFrame f;
  SharedMesh ball(make_sphere(0.35f, 12, 8));
  SharedMesh floor(make_floor(30, 24));
  const Mat4 look = look_at_rh({0, 9, 16}, {0, 0, 0}, {0, 1, 0});
  const Mat4 proj = perspective_rh(0.9f, static_cast<float>(kWidth) / kHeight, 0.1f, 100);
  f.camera = {look, proj, {0, 9, 16}, {0, 0, 0}, length(Vec3{0, 9, 16})};
  for (int i = 0; i < 300; ++i) {
    DrawItem d;
    bool is_floor = i == 299;
    d.mesh = is_floor ? floor : ball;
    d.mesh_key = is_floor ? 2 : 1;
    float x = static_cast<float>(i % 20) - 9.5f, z = static_cast<float>(i / 20) - 7;
    d.model_matrix = is_floor ? kIdentity : mat4_translation({x, 0.35f, z});
    d.color = {0.3f + 0.03f * static_cast<float>(i % 20), 0.5f, 0.7f, 1};
    d.metalness = (i % 3) * 0.4f;
    d.roughness = 0.4f;
    d.pbr = shaded && i % 2 == 0;
    d.unlit = !shaded;
    f.draws.push_back(std::move(d));
  }
  f.bounds = {{-15, 0, -12}, {15, 1, 12}};
  f.key_light_dir = normalize(Vec3{0.5f, 0.8f, 0.3f});
  f.ambient = 0.35f;
  f.background = {0.1f, 0.12f, 0.15f, 1};
  f.shadows = shaded;
  f.sky_ambient = shaded;
  if (shaded) {
    PointLight p;
    p.position = {-3, 2, 2};
    p.intensity = 4;
    p.range = 10;
    f.point_lights = {p};
    SpotLight s;
    s.position = {4, 5, 0};
    s.direction = {0, -1, 0};
    s.intensity = 6;
    s.range = 12;
    f.spot_lights = {s};
    f.fog.mode = FogMode::Linear;
    f.fog.near = 10;
    f.fog.far = 40;
  }
  return f;
}

RenderView& view() {
  static RenderViewPtr v = [] {
    auto device = vesk_rhi::gpu::create_device(true);
    if (!device) std::fprintf(stderr, "%s\n", device.error().c_str()), std::abort();
    auto made = renderer_create(*device);
    if (!made) std::fprintf(stderr, "%s\n", made.error().c_str()), std::abort();
    return std::move(*made);
  }();
  return *v;
}

void frames(benchmark::State& state, bool shaded, uint8_t level) {
  RenderView& v = view();
  renderer_set_quality_override(v, level);
  RenderFrame f = scene(shaded);
  for (int i = 0; i < 3; ++i) (void)renderer_draw_frame(v, kWidth, kHeight, f);  // caches warm
  for (auto _ : state) {
    // Each frame begins by waiting for the one before: the loop's pace is the GPU's.
    if (auto s = renderer_draw_frame(v, kWidth, kHeight, f); !s) state.SkipWithError(s.error().c_str());
  }
  (void)renderer_read_last_frame(v);
  const RenderStats& st = renderer_stats(v);
  state.counters["draw_calls"] = st.draw_calls;
  state.counters["triangles"] = static_cast<double>(st.triangles);
}

void BM_FillFloorBasicLevel0(benchmark::State& state) { frames(state, false, 0); }
void BM_ShadedLevel0(benchmark::State& state) { frames(state, true, 0); }
void BM_ShadedLevel2(benchmark::State& state) { frames(state, true, 2); }

// The first view of the process compiles the program and builds the pipelines; later ones
// find both in the process-wide caches.
void BM_RendererCreateCold(benchmark::State& state) {
  for (auto _ : state) {
    Clock::time_point t0 = Clock::now();
    view();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
  }
}

void BM_RendererCreateWarm(benchmark::State& state) {
  auto device = vesk_rhi::gpu::create_device(true);
  for (auto _ : state) {
    auto v = renderer_create(*device);
    if (!v) state.SkipWithError(v.error().c_str());
  }
}

}  // namespace

BENCHMARK(BM_RendererCreateCold)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RendererCreateWarm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillFloorBasicLevel0)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_ShadedLevel0)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK(BM_ShadedLevel2)->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(3)->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
  // As TolvaRuntime does at start: the driver's per-frame vertex and bin memory stays in the
  // heap instead of being faulted in again every frame.
  vesk_pal::keep_freed_blocks();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
