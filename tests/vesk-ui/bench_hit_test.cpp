// Input benchmarks on a form of 300 controls (20 panels of 9 controls each, 100 top-level
// buttons, labels and text boxes): one hit test per pointer move over a path that crosses the
// whole form, the whole pointer-move handler on that path, and a Button's press and release to
// its outcome. The reference is a plain loop over the same 300 absolute rectangles testing
// containment in reverse order, so the ratio is what the tree walk, layout and property reads
// cost.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "vesk-fm/document.h"
#include "vesk-ui/input.h"
#include "vesk-ui/layout.h"
#include "vesk-ui/props.h"

namespace {

using namespace vesk_ui;

std::string hit_form() {
  std::string fm = "Form hits:\n    width = 1280\n    height = 800\n";
  auto at = [](int x, int y, int w, int h, const char* indent) {
    const std::string i(indent);
    return i + "left = " + std::to_string(x) + "\n" + i + "top = " + std::to_string(y) + "\n" + i +
           "width = " + std::to_string(w) + "\n" + i + "height = " + std::to_string(h) + "\n";
  };
  for (int p = 0; p < 20; ++p) {
    const int x = 10 + (p % 5) * 254, y = 10 + (p / 5) * 120;
    fm += "    Panel panel" + std::to_string(p) + ":\n" + at(x, y, 244, 110, "        ");
    for (int k = 0; k < 9; ++k) {
      const int i = p * 9 + k;
      fm += std::string("        ") + (k % 2 ? "Label" : "Button") + " c" + std::to_string(i) + ":\n" +
            at(4 + (k % 5) * 48, 4 + (k / 5) * 52, 44, 48, "            ");
    }
  }
  const char* kinds[] = {"Button", "Label", "TextBox", "CheckBox"};
  for (int i = 0; i < 100; ++i)
    fm += std::string("    ") + kinds[i % 4] + " t" + std::to_string(i) + ":\n" +
          at(10 + (i % 10) * 126, 500 + (i / 10) * 29, 116, 26, "        ");
  return fm;
}

struct Bench {
  Bench() {
    auto doc = vesk_fm::fm_parse_document(hit_form());
    if (!doc) std::abort();
    auto f = load_form_layers(Catalog::builtin(), "hits", *doc);
    if (!f) std::abort();
    form = std::move(*f);
    form.size_override = Size{1280, 800};
    // The pointer path: a diagonal sweep and a raster over the lower block.
    for (int i = 0; i < 256; ++i) points.push_back({float(i * 5), float(i * 3.1)});
    for (int i = 0; i < 256; ++i) points.push_back({float((i * 37) % 1280), 500 + float((i * 11) % 290)});
    collect(form.root, {}, 0, 0);
  }
  void collect(const ControlNode& node, ControlPath path, float, float) {
    for (size_t i = 0; i < node.children.size(); ++i) {
      path.push_back(i);
      rects.push_back(control_rect_at_path(form, catalog, path));
      collect(node.children[i], path, 0, 0);
      path.pop_back();
    }
  }
  const Catalog& catalog = Catalog::builtin();
  FormState form;
  std::vector<std::pair<float, float>> points;
  std::vector<ChildRect> rects;
  vesk_text::TextEngine engine;
  vesk_text::GlyphFontCache fonts;
};

Bench& bench() {
  static Bench b;
  return b;
}

void BM_HitTestPerMove(benchmark::State& state) {
  Bench& b = bench();
  size_t i = 0;
  for (auto _ : state) {
    const auto& [x, y] = b.points[i++ % b.points.size()];
    benchmark::DoNotOptimize(hit_test_form(b.form, b.catalog, x, y));
  }
  state.counters["controls"] = double(b.rects.size());
}
BENCHMARK(BM_HitTestPerMove);

void BM_PointerMove(benchmark::State& state) {
  Bench& b = bench();
  size_t i = 0;
  for (auto _ : state) {
    const auto& [x, y] = b.points[i++ % b.points.size()];
    benchmark::DoNotOptimize(on_mouse_move(b.form, b.catalog, {b.engine, b.fonts}, x, y, {0, 0}));
  }
}
BENCHMARK(BM_PointerMove);

void BM_ButtonPressToOutcome(benchmark::State& state) {
  Bench& b = bench();
  const ChildRect r = control_rect_at_path(b.form, b.catalog, *find_control_path(b.form, "t40"));
  uint64_t t = 0;
  for (auto _ : state) {
    t += 1000;  // never a double click
    InputOutcome out = on_mouse_down(b.form, b.catalog, {b.engine, b.fonts}, r.left + 5, r.top + 5, {t, 0});
    outcome_merge(out, on_mouse_up(b.form, b.catalog, r.left + 5, r.top + 5, {t, 0}));
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_ButtonPressToOutcome);

void BM_ReferenceRectLoop(benchmark::State& state) {
  Bench& b = bench();
  size_t i = 0;
  for (auto _ : state) {
    const auto& [x, y] = b.points[i++ % b.points.size()];
    ptrdiff_t found = -1;
    for (size_t k = b.rects.size(); k-- > 0;) {
      const ChildRect& r = b.rects[k];
      if (r.left <= x && x < r.left + r.width && r.top <= y && y < r.top + r.height) {
        found = ptrdiff_t(k);
        break;
      }
    }
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_ReferenceRectLoop);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  tolva_bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto at = [&](const char* name) { return reporter.at(name); };
  const double hit = at("BM_HitTestPerMove"), ref = at("BM_ReferenceRectLoop");
  if (hit > 0) std::printf("hit test per move: %.4f ms (target <= 0.3 ms)\n", hit / 1e6);
  if (hit > 0 && ref > 0) std::printf("hit test / plain rectangle loop: %.1f\n", hit / ref);
  if (const double press = at("BM_ButtonPressToOutcome"); press > 0)
    std::printf("button press and release to outcome: %.4f ms\n", press / 1e6);
  return 0;
}
