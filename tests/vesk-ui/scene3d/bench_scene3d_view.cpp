// What the Scene3D cache saves: build_scene3d of an unchanged 1,000-node scene (target at most
// 2 µs: one lookup and one counter comparison), the same after a write elsewhere on the form
// (the structural comparison, target at most 200 µs), and draw_scene_labels with 60 callouts
// (the placement's evaluations are reported beside the time). Reference in the same run:
// compile_scene of the same definition, which every frame would pay without the cache.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "vesk-fm/document.h"
#include "vesk-ui/props.h"
#include "vesk-ui/scene3d.h"

namespace {

using namespace vesk_ui;

// 1,000 nodes below the scene: 40 groups of 23 boxes and a device each, and a label outside.
std::string thousand_node_form() {
  std::string s = "Form bench:\n    width = 800\n    height = 600\n    Scene3D s1:\n        width = 800\n"
                  "        height = 600\n";
  for (int g = 0; g < 40; ++g) {
    s += "        Group g" + std::to_string(g) + ":\n";
    for (int b = 0; b < 23; ++b) {
      s += "            Box b" + std::to_string(g) + "_" + std::to_string(b) + ":\n";
      s += "                position = [" + std::to_string(b) + ", 0, " + std::to_string(g) + "]\n";
      s += "                color = \"$FF3B82F6\"\n";
    }
    s += "            Device3D d" + std::to_string(g) + ":\n                position = [0, 1, " + std::to_string(g) +
         "]\n                level = 3\n";
  }
  s += "    Label lbl:\n        text = \"x\"\n";
  return s;
}

struct Bench {
  const Catalog& catalog = Catalog::builtin();
  FormState form;
  Bench() {
    auto doc = vesk_fm::fm_parse_document(thousand_node_form());
    if (!doc) std::abort();
    auto f = load_form_layers(catalog, "bench", *doc);
    if (!f) std::abort();
    form = std::move(*f);
    form.scene3d.clock = [] { return uint64_t{0}; };
  }
  const ControlNode& scene() const { return control_at_path(form, *find_control_path(form, "s1")); }
};
Bench& bench() {
  static Bench b;
  return b;
}

void BM_CompileScene(benchmark::State& state) {
  Bench& b = bench();
  const vesk3d::SceneDefNode def = scene3d_definition(b.scene(), b.catalog);
  const auto files = form_scene_file_source(b.form);
  for (auto _ : state) benchmark::DoNotOptimize(vesk3d::compile_scene(def, *files).nodes.size());
}
BENCHMARK(BM_CompileScene)->Unit(benchmark::kMicrosecond);

void BM_BuildUnchanged(benchmark::State& state) {
  Bench& b = bench();
  build_scene3d(b.form, b.catalog, b.scene());
  const uint64_t before = b.form.scene3d.compiles;
  for (auto _ : state) benchmark::DoNotOptimize(build_scene3d(b.form, b.catalog, b.scene()).get());
  if (b.form.scene3d.compiles != before) state.SkipWithError("recompiled");
}
BENCHMARK(BM_BuildUnchanged)->Unit(benchmark::kMicrosecond);

void BM_BuildAfterUnrelatedWrite(benchmark::State& state) {
  Bench& b = bench();
  build_scene3d(b.form, b.catalog, b.scene());
  const uint64_t before = b.form.scene3d.compiles;
  // Each write moves the generation on, so every call compares the control structurally.
  for (auto _ : state) {
    state.PauseTiming();
    set_control_property(b.form, b.catalog, "lbl", "text", "y");
    state.ResumeTiming();
    benchmark::DoNotOptimize(build_scene3d(b.form, b.catalog, b.scene()).get());
  }
  if (b.form.scene3d.compiles != before) state.SkipWithError("recompiled");
}
BENCHMARK(BM_BuildAfterUnrelatedWrite)->Unit(benchmark::kMicrosecond);

void BM_SixtyCallouts(benchmark::State& state) {
  vesk_text::TextEngine engine;
  vesk_text::GlyphFontCache fonts;
  auto target = vesk_render::PixelBuffer::make(1280, 720);
  FormState form;
  std::vector<vesk3d::FrameLabel> labels;
  for (int i = 0; i < 60; ++i) {
    vesk3d::FrameLabel l;
    l.text = "TAG-" + std::to_string(100 + i);
    l.subtitle = std::to_string(i * 7 % 100) + " %";
    l.name = l.text;
    // Spread over the middle of the view in clip space, ten to a row.
    l.anchor = {-0.8f + 1.6f * static_cast<float>(i % 10) / 9, -0.6f + 1.2f * static_cast<float>(i / 10) / 5, 0};
    l.size = 13;
    l.options = {1, 1};
    l.layout = {44, 0};
    l.priority = i % 3;
    labels.push_back(std::move(l));
  }
  const vesk3d::Mat4 m = vesk3d::kIdentity;
  SceneLabelStats stats;
  size_t drawn = 0;
  for (auto _ : state) {
    vesk_render::Canvas canvas = vesk_render::canvas_new(*target);
    DrawContext ctx(form, canvas, {engine, fonts}, Catalog::builtin());
    drawn = draw_scene_labels(ctx, labels, m, std::nullopt, {0, 0, 1280, 720}, MicrosClock{}, &stats).size();
  }
  state.counters["evaluations"] = static_cast<double>(stats.evaluations);
  state.counters["budget_spent"] = stats.budget_spent ? 1 : 0;
  state.counters["cards"] = static_cast<double>(drawn);
}
BENCHMARK(BM_SixtyCallouts)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
