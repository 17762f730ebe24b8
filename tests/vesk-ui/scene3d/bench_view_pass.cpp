// The 3D pass of a 720 × 440 window holding one Scene3D of the demo's station (tank, pipe,
// pump) on the software Vulkan adapter, at the level a window's views draw at there (the
// adaptive level of the software profile, 0) and, for the tool, at the tool's level 2:
//   - ViewPassSameFrame: a frame in which nothing changed (its last picture is given again);
//   - ViewPassMovingCamera: the camera turns a little every frame;
//   - ToolOnePicture: what tolva-render pays for the same view (a renderer made for the picture).
// Targets: an unchanged frame at most 0.2 ms, a moving camera at most 16 ms, the window's pass
// at most 1.5 × the tool's.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "vesk-fm/document.h"
#include "vesk-rhi/device.h"
#include "vesk-ui/props.h"
#include "vesk-ui/view_render.h"

namespace {

using namespace vesk_ui;

constexpr const char* kStation = R"(Form bench:
    width = 720
    height = 440
    Scene3D station3d:
        left = 0
        top = 0
        width = 720
        height = 440
        yaw = 30
        pitch = 24
        distance = 6.5
        target = "[0.1, 0.5, 0]"
        Floor ground:
            width = 5
            depth = 3
            color = "$FF334155"
        Device3D tank3d:
            position = [-1, 0, 0]
            Param level:
                type = "Float"
                default = 80
            Cylinder water:
                radius = 0.6
                height = 1.6
                position = [0, "tank3d.level / 100", 0]
                scale = [1, "tank3d.level / 80", 1]
                color = "$FF38BDF8"
            Cylinder shell:
                radius = 0.66
                height = 1.72
                position = [0, 0.86, 0]
                color = "$FFE2E8F0"
                opacity = 0.25
        Tube pipe:
            points = [[-0.34, 0.25, 0], [0.85, 0.25, 0]]
            radius = 0.07
            color = "$FF94A3B8"
        Device3D pump3d:
            position = [1.2, 0, 0]
            Box body:
                width = 0.6
                height = 0.4
                depth = 0.45
                position = [0, 0.2, 0]
                color = "$FF3B82F6"
)";

struct Bench {
  FormState form;
  std::unique_ptr<vesk_rhi::RhiDevice> device;
  Bench() {
    install_view_texture_decoder();
    auto doc = vesk_fm::fm_parse_document(kStation);
    if (!doc) std::abort();
    auto f = load_form_layers(Catalog::builtin(), "bench", *doc);
    if (!f) std::abort();
    form = std::move(*f);
    form.scene3d.clock = [] { return uint64_t{0}; };
    auto d = vesk_rhi::create_d3d12_device(true);
    if (!d) std::abort();
    device = std::move(*d);
  }
};
Bench& bench() {
  static Bench b;
  return b;
}

// A window fixes no level; the tool fixes 2.
ViewRenderers window_renderers() { return {}; }
ViewRenderers tool_renderers() {
  ViewRenderers r;
  r.quality = 2;
  return r;
}

bool pass(Bench& b, ViewRenderers& renderers) {
  const ViewPassForm forms[] = {{0, &b.form}};
  return render_form_views(forms, Catalog::builtin(), 1.0f, renderers, *b.device).failures.empty();
}

void BM_ViewPassSameFrame(benchmark::State& state) {
  Bench& b = bench();
  ViewRenderers renderers = window_renderers();
  if (!pass(b, renderers)) state.SkipWithError("the view was not drawn");
  for (auto _ : state)
    if (!pass(b, renderers)) state.SkipWithError("the view was not drawn");
}
BENCHMARK(BM_ViewPassSameFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ViewPassMovingCamera(benchmark::State& state) {
  Bench& b = bench();
  ViewRenderers renderers = window_renderers();
  float yaw = 30;
  for (auto _ : state) {
    yaw += 1;
    set_control_property(b.form, Catalog::builtin(), "station3d", "yaw", yaw);
    if (!pass(b, renderers)) state.SkipWithError("the view was not drawn");
  }
}
BENCHMARK(BM_ViewPassMovingCamera)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ToolOnePicture(benchmark::State& state) {
  Bench& b = bench();
  for (auto _ : state) {
    ViewRenderers renderers = tool_renderers();
    if (!pass(b, renderers)) state.SkipWithError("the view was not drawn");
  }
}
BENCHMARK(BM_ToolOnePicture)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
