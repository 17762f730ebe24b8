// Trend and Region benchmarks: a 480 × 240 Trend whose window holds 100,000 samples of each of
// 3 series drawn into a batched canvas (reference: stroking one 2,000-point polyline on the
// same canvas), and the checker plus the checked write of a Region rescale with a 2,048-point
// path (reference: parsing the same point list with strtof alone).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "../bench_frame.h"
#include "vesk-fm/document.h"
#include "vesk-ui/draw.h"
#include "vesk-ui/industrial.h"
#include "vesk-ui/props.h"
#include "vesk-ui/regions.h"
#include "vesk2d/batch.h"

namespace {

using namespace vesk_ui;

// Holds two independent forms, one per measured control, and the point text, which both the Region
// and its strtof reference read.
struct Bench {
  vesk_text::TextEngine engine;
  vesk_text::GlyphFontCache fonts;
  const Catalog& catalog = Catalog::builtin();
  FormState trend, region;
  vesk_render::BatchCache cache = vesk2d::batch_cache_new();
  vesk_render::PixelBuffer buffer = *vesk_render::PixelBuffer::make(480, 240);
  std::string points;

  static FormState load(const std::string& text) {
    auto doc = vesk_fm::fm_parse_document(text);
    if (!doc) std::abort();
    auto f = load_form_layers(Catalog::builtin(), "bench", *doc);
    if (!f) std::abort();
    return std::move(*f);
  }

  Bench() {
    // The capacity of 200,000 is above the 100,000 samples added per series, so none has to be
    // dropped. The span of 1000 matches the sample times below.
    trend = load("Form bench:\n    width = 480\n    height = 240\n    Trend t1:\n        width = 480\n"
                 "        height = 240\n        time_span = 1000\n        capacity = 200000\n        series:\n"
                 "            \"a\":\n                unit = \"°C\"\n            \"b\":\n                unit = \"bar\"\n"
                 "            \"c\":\n                unit = \"°C\"\n");
    // A fixed clock keeps the window in place: the samples run from 0 to 999.99, so a span of 1000
    // ending at 1000 holds them whatever time the machine has.
    trend.trend_now = 1000;
    trend.trend_tz_offset = 0;
    TrendState* s = trend_state_get_or_create(trend, "t1");
    // About 208 samples of each series fall on one of the 480 pixel columns. Series c swings once
    // in about 9 samples, so a single column holds many full swings, while a needs about 483
    // samples for one.
    for (int i = 0; i < 100000; ++i) {
      const double t = i / 100.0;
      trend_add_sample(*s, "a", t, 50 + 20 * std::sin(i * 0.013));
      trend_add_sample(*s, "b", t, 1 + 0.5 * std::cos(i * 0.021));
      trend_add_sample(*s, "c", t, 40 + 10 * std::sin(i * 0.7));
    }
    for (int i = 0; i < 2048; ++i) {
      if (i) points += "; ";
      // The text starts "0.5, 0.25; 1.5, 7.25". The remainders keep the points within 119.5 and
      // 79.25, inside the 120 × 80 region that is loaded next.
      points += std::to_string(i % 120) + ".5, " + std::to_string((i * 7) % 80) + ".25";
    }
    region = load("Form bench:\n    Region r:\n        shape = \"polygon\"\n        width = 120\n        height = 80\n"
                  "        path = \"" + points + "\"\n");
  }
};

Bench& bench() {
  static Bench b;
  return b;
}

void BM_TrendDraw3x100k(benchmark::State& state) {
  Bench& b = bench();
  tolva_bench::timed_median(state, [&] {
    tolva_bench::batched_frame(b.buffer, b.cache, [&](vesk_render::Canvas& c) {
      draw_form(b.trend, c, {b.engine, b.fonts}, b.catalog);
    });
  });
}
BENCHMARK(BM_TrendDraw3x100k)->Unit(benchmark::kMillisecond);

void BM_Stroke2000PointPolyline(benchmark::State& state) {
  Bench& b = bench();
  vesk_render::PathBuilder pb;
  // The curve spans x from 10 to about 470 and y from 40 to 200, so it lies within the buffer and
  // no part is saved by clipping. The path is finished before the timing starts.
  for (int i = 0; i < 2000; ++i) {
    const float x = 10 + i * 0.23f, y = 120 + 80 * std::sin(i * 0.05f);
    i ? pb.line_to(x, y) : pb.move_to(x, y);
  }
  const vesk_render::Path path = *pb.finish();
  vesk_render::CanvasPaint p;
  p.stroke = true;
  p.stroke_width = 1.6f;
  p.line_cap = p.line_join = 1;
  tolva_bench::timed_median(state, [&] {
    tolva_bench::batched_frame(b.buffer, b.cache, [&](vesk_render::Canvas& c) { vesk_render::canvas_draw_path(c, &path, p); });
  });
}
BENCHMARK(BM_Stroke2000PointPolyline)->Unit(benchmark::kMillisecond);

void BM_RegionRescale2048(benchmark::State& state) {
  Bench& b = bench();
  tolva_bench::timed_median(state, [&] {
    // Each round needs a fresh copy. On a form already widened to 240 the next write would change
    // nothing and there would be no path to rescale. The copy is part of the measured time.
    FormState form = b.region;
    // Doubles the width from 120 to 240 and leaves the height, so the points have to be scaled
    // along x.
    PropMap wider{{"width", 240}};
    auto checked = validate_region_props(b.catalog, form.root.children[0], wider);
    benchmark::DoNotOptimize(checked);
    if (!control_apply_props(form, b.catalog, "r", wider)) std::abort();
  });
}
BENCHMARK(BM_RegionRescale2048)->Unit(benchmark::kMillisecond);

void BM_StrtofPointList(benchmark::State& state) {
  Bench& b = bench();
  tolva_bench::timed_median(state, [&] {
    const char* p = b.points.c_str();
    float sum = 0;
    char* end = nullptr;
    // Relies on the text holding nothing but numbers, commas, semicolons and spaces: strtof then
    // moves forward in each round, and the loop stops at the closing zero byte.
    while (*p) {
      sum += std::strtof(p, &end);
      p = end;
      while (*p == ',' || *p == ';' || *p == ' ') ++p;
    }
    // Using the sum keeps the parsing from being optimised away.
    benchmark::DoNotOptimize(sum);
  });
}
BENCHMARK(BM_StrtofPointList)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
