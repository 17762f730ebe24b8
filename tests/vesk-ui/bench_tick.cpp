// The frame tick of a busy plant form: 20 flowing pipes, 10 blinking devices and one 2D game
// view whose world holds 200 bodies falling onto a floor (target: at most 1 ms per tick).
// Reference: the same form's draw into a batched 1280 × 800 frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_frame.h"
#include "bench_ratio.h"
#include "vesk-fm/document.h"
#include "vesk-ui/draw.h"
#include "vesk-ui/props.h"
#include "vesk-ui/tick.h"
#include "vesk2d/batch.h"

namespace {

using namespace vesk_ui;

// Goes through `.fm` text so that the form is built by the real parser and loader. Seven of the
// twenty pipes (i = 0, 3, ... 18) get the reverse flow_direction line; the others leave the
// property unset.
std::string tick_form_text() {
  std::string fm = "Form plant:\n    width = 1280\n    height = 800\n";
  for (int i = 0; i < 20; ++i) {
    // Five pipes to a row, rows 40 apart: i = 7 gives x = 20 + 2 * 240 = 500 and y = 20 + 1 * 40 =
    // 60, so that pipe runs from 500 to 700.
    const int x = 20 + (i % 5) * 240, y = 20 + (i / 5) * 40;
    fm += "    Pipe pipe" + std::to_string(i) + ":\n        flowing = true\n        pipe_width = 10\n" +
          (i % 3 == 0 ? "        flow_direction = \"reverse\"\n" : "") + "        start = \"at " + std::to_string(x) + "," +
          std::to_string(y) + "\"\n        end = \"at " + std::to_string(x + 200) + "," + std::to_string(y) + "\"\n";
  }
  for (int i = 0; i < 10; ++i)
    fm += "    Device dev" + std::to_string(i) + ":\n        state = \"alarm\"\n        left = " + std::to_string(20 + i * 80) +
          "\n        top = 200\n        width = 60\n        height = 40\n";
  // The name `game` is also the key under which Bench stores the physics world in views_2d; the
  // two must stay the same.
  fm += "    GameView2D game:\n        fixed_hz = 60\n        left = 20\n        top = 260\n        width = 800\n"
        "        height = 500\n";
  return fm;
}

struct Bench {
  vesk_text::TextEngine engine;
  vesk_text::GlyphFontCache fonts;
  const Catalog& catalog = Catalog::builtin();
  FormState form;
  vesk_render::BatchCache cache = vesk2d::batch_cache_new();
  vesk_render::PixelBuffer buffer = *vesk_render::PixelBuffer::make(1280, 800);

  Bench() {
    auto doc = vesk_fm::fm_parse_document(tick_form_text());
    if (!doc) std::abort();
    auto f = load_form_layers(catalog, "plant", *doc);
    if (!f) std::abort();
    form = std::move(*f);
    form.size_override = Size{1280, 800};
    GameView2DState game;
    veskphy2d::BodyDesc2D floor;
    floor.name = "floor";
    floor.kind = veskgeom::BodyKind::Static;
    floor.shape = veskphy2d::Box{40, 0.5f};
    game.world.add_body(floor);
    for (int i = 0; i < 200; ++i) {
      veskphy2d::BodyDesc2D box;
      box.name = "box" + std::to_string(i);
      box.shape = veskphy2d::Box{0.3f, 0.3f};
      // Twenty boxes to a row, 0.8 apart, from x = -8 to 7.2; i / 20 is a whole-number division
      // that gives the row. Box 25 is column 5 of row 1: x = -4, y = 1.8.
      box.position = {static_cast<float>(i % 20) * 0.8f - 8, 1 + static_cast<float>(i / 20) * 0.8f};
      game.world.add_body(box);
    }
    form.game.views_2d.emplace("game", std::move(game));
    // Let the stack settle so the figure is that of a running game, not of its first frames.
    for (int i = 0; i < 120; ++i) tick_form(form, catalog, 1.0f / 60);
  }
};

// Built on the first call and shared by both benchmarks. They call it before timed_median, so
// parsing and the settling ticks stay out of the measured time.
Bench& bench() {
  static Bench b;
  return b;
}

void BM_TickForm(benchmark::State& state) {
  Bench& b = bench();
  // The same form is advanced every time, so its state carries on from one tick to the next.
  tolva_bench::timed_median(state, [&] { benchmark::DoNotOptimize(tick_form(b.form, b.catalog, 1.0f / 60)); });
}
BENCHMARK(BM_TickForm)->Unit(benchmark::kMillisecond);

void BM_DrawSameForm(benchmark::State& state) {
  Bench& b = bench();
  tolva_bench::timed_median(state, [&] {
    tolva_bench::batched_frame(b.buffer, b.cache,
                               [&](vesk_render::Canvas& c) { draw_form(b.form, c, {b.engine, b.fonts}, b.catalog); });
  });
}
BENCHMARK(BM_DrawSameForm)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  tolva_bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // These names must match the benchmark functions. Figures are in nanoseconds, hence the 1e6; the
  // target is only printed and does not affect the exit code.
  const double tick = reporter.at("BM_TickForm"), draw = reporter.at("BM_DrawSameForm");
  if (tick > 0) std::printf("tick_form: %.4f ms (target <= 1 ms)\n", tick / 1e6);
  if (tick > 0 && draw > 0) std::printf("tick / draw of the same form: %.3f\n", tick / draw);
  return 0;
}
