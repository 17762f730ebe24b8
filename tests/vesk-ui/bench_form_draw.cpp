// Form drawing benchmarks: the reference form (150 controls: 40 labels, 20 buttons, 10 text
// boxes, memos, check boxes, combo boxes, progress bars and 20 panels holding some of them) drawn
// at 1280 × 800 into a batched canvas, and one label write followed by a redraw. The reference is
// the same frame's canvas calls replayed from a recording, without the form model, so the
// ratio is the model's share (layout, property reads, shaping, face logic). Two standard-control
// loads are weighed against the reference form's draw in the same run: a DataGrid of 50 rows ×
// 8 columns whose numbers change every frame, and a TreeView of 500 nodes scrolled to the middle;
// and so is the plant overview (pipes, gauges, devices and a trend frame).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_frame.h"
#include "bench_ratio.h"
#include "vesk-fm/document.h"
#include "vesk-render/layers.h"
#include "vesk-ui/draw.h"
#include "vesk-ui/props.h"
#include "vesk-ui/recording.h"
#include "vesk2d/batch.h"

namespace {

using namespace vesk_ui;

// Writes two plant forms as fm source text, parses and loads them once, and times how long they
// take to draw into a batched canvas; two more benchmarks build a form around a single control.
// Text engine, glyph fonts, batch cache and pixel buffer are shared, so a benchmark finds them as
// the one before left them. The reference form is shared as well, and the label benchmark changes
// it. Loading stays outside the timed bodies. At the end main divides the figures by one another
// and prints the ratios.
constexpr uint32_t kW = 1280, kH = 800;

std::string reference_form() {
  std::string fm = "Form plant:\n    width = 1280\n    height = 800\n";
  // The eight spaces make these lines properties of a control directly below the form. Controls
  // inside a panel need twelve, as the labels show.
  auto at = [](int x, int y, int w, int h) {
    return "        left = " + std::to_string(x) + "\n        top = " + std::to_string(y) +
           "\n        width = " + std::to_string(w) + "\n        height = " + std::to_string(h) + "\n";
  };
  const char* names[] = {"反应釜温度", "Pump P-101", "进料阀 FV-2", "压力 1.25 MPa", "液位 68 %"};
  // 20 panels in a 5 × 4 grid, each with two labels (40) laid out in a column.
  for (int p = 0; p < 20; ++p) {
    // Panel 7 is in column 7 % 5 = 2 and row 7 / 5 = 1, so it gets x = 518 and y = 130. The steps
    // leave 10 between panels, and the last row ends at 480, above the buttons at 500.
    const int x = 10 + (p % 5) * 254, y = 10 + (p / 5) * 120;
    fm += "    Panel panel" + std::to_string(p) + ":\n" + at(x, y, 244, 110);
    fm += "        layout = column\n        gap = 4\n        padding = 6\n";
    for (int k = 0; k < 2; ++k) {
      // The numbers run on through the panels: panel 3 holds label6 and label7.
      // BM_LabelWriteAndRedraw finds label7 by this name, so it has to survive a change of the
      // numbering. Labels get no position because the panel's column layout places them.
      const int i = p * 2 + k;
      fm += "        Label label" + std::to_string(i) + ":\n            text = \"" + names[i % 5] + " " +
            std::to_string(i) + "\"\n";
    }
  }
  // The lower third: 20 buttons, 10 text boxes, 10 memos, and 50 controls of kinds without a
  // face yet (they still cost visibility, opacity and layout).
  for (int i = 0; i < 20; ++i)
    fm += "    Button button" + std::to_string(i) + ":\n        text = \"启动 " + std::to_string(i) + "\"\n" +
          at(10 + (i % 10) * 126, 500 + (i / 10) * 40, 116, 32);
  for (int i = 0; i < 10; ++i)
    fm += "    TextBox box" + std::to_string(i) + ":\n        text = \"设定值 " + std::to_string(i * 7) +
          "\"\n" + at(10 + i * 126, 590, 116, 30);
  // The doubled backslash puts an escape into the fm text; a real line break there would split the
  // property line.
  for (int i = 0; i < 10; ++i)
    fm += "    Memo memo" + std::to_string(i) + ":\n        text = \"报警记录\\n第 " + std::to_string(i) +
          " 行\\nline " + std::to_string(i) + "\"\n" + at(10 + i * 126, 630, 116, 70);
  const char* others[] = {"CheckBox", "ComboBox", "ProgressBar", "Switch", "Led"};
  // Five rows, 18 apart: the last starts at 710 + 4 × 18 = 782 and ends at 798, just inside the
  // form's 800.
  for (int i = 0; i < 50; ++i)
    fm += "    " + std::string(others[i % 5]) + " other" + std::to_string(i) + ":\n" +
          at(10 + (i % 10) * 126, 710 + (i / 10) * 18, 116, 16);
  return fm;
}

// The plant overview: 20 flowing pipes with bends, 10 gauges, 10 devices with a picture (five
// of them blinking in alarm) and a trend frame, at the same size.
std::string plant_form() {
  std::string fm = "Form overview:\n    width = 1280\n    height = 800\n";
  auto at = [](int x, int y, int w, int h) {
    return "        left = " + std::to_string(x) + "\n        top = " + std::to_string(y) +
           "\n        width = " + std::to_string(w) + "\n        height = " + std::to_string(h) + "\n";
  };
  // Two rows of five. The right edge is 10 + 4 × 170 + 160 = 850, which leaves the space from 870
  // on to the trend. Values run from 0 to 99 in steps of 11.
  for (int i = 0; i < 10; ++i)
    fm += "    Gauge gauge" + std::to_string(i) + ":\n        title = \"压力 " + std::to_string(i) +
          "\"\n        unit = \"MPa\"\n        value = " + std::to_string(i * 11) + "\n" +
          at(10 + (i % 5) * 170, 10 + (i / 5) * 170, 160, 160);
  for (int i = 0; i < 10; ++i)
    fm += "    Device dev" + std::to_string(i) + ":\n        image = \"plant_pump.png\"\n        state = \"" +
          (i % 2 ? "alarm" : "running") + "\"\n        tag = \"P-" + std::to_string(100 + i) + "\"\n" +
          at(40 + (i % 5) * 240, 380 + (i / 5) * 150, 96, 72);
  // Pipe 3 has y = 420: it runs from 20,420 to 600,420, down to 600,430 and on to 1240,430, so it
  // bends twice. Together the pipes span y = 360 to 750 and cross both rows of devices.
  for (int i = 0; i < 20; ++i) {
    const int y = 360 + i * 20;
    fm += "    Pipe pipe" + std::to_string(i) + ":\n        flowing = true\n        pipe_width = 8\n" +
          "        start = \"at 20," + std::to_string(y) + "\"\n        path = \"600," + std::to_string(y) + ";600," +
          std::to_string(y + 10) + "\"\n        end = \"at 1240," + std::to_string(y + 10) + "\"\n";
  }
  fm += "    Trend trend:\n        color = $FF0F172A\n" + at(870, 10, 400, 330);
  return fm;
}

struct Bench {
  vesk_text::TextEngine engine;
  vesk_text::GlyphFontCache fonts;
  const Catalog& catalog = Catalog::builtin();
  FormState form;
  vesk_render::BatchCache cache = vesk2d::batch_cache_new();
  vesk_render::PixelBuffer buffer = *vesk_render::PixelBuffer::make(kW, kH);

  Bench() {
    auto doc = vesk_fm::fm_parse_document(reference_form());
    // A form that does not parse or load ends the run, because drawing an empty form would give a
    // fast and meaningless figure.
    if (!doc) std::abort();
    auto f = load_form_layers(catalog, "plant", *doc);
    if (!f) std::abort();
    form = std::move(*f);
    form.size_override = Size{kW, kH};
  }

  template <class Draw>
  void frame(Draw draw) {
    // Makes a new canvas over the same buffer and cache for each frame. Collecting the frame's
    // layers happens in there too, so its cost is part of the measured times.
    tolva_bench::batched_frame(buffer, cache, draw);
  }
};

// Built on the first call, which comes from a running benchmark and so after main has set
// FONTCONFIG_FILE. A global object would create its text engine before that.
Bench& bench() {
  static Bench b;
  return b;
}

// Only the form is its own. Engine, fonts, cache and buffer come from the shared Bench, so the
// ratio to the reference form compares the forms and not two setups.
struct PlantBench {
  Bench& base = bench();
  FormState form;

  PlantBench() {
    auto doc = vesk_fm::fm_parse_document(plant_form());
    if (!doc) std::abort();
    auto f = load_form_layers(base.catalog, "overview", *doc);
    if (!f) std::abort();
    form = std::move(*f);
    form.size_override = Size{kW, kH};
    // The devices name their picture by file name alone, so the form needs the directory that goes
    // with it.
    form.base_dir = TOLVA_SOURCE_DIR "/tests/fixtures/forms";
    // The keys must match the names plant_form gives its pipes, pipe0 to pipe19. The value is set
    // once, before the timing starts.
    for (int i = 0; i < 20; ++i) form.device_anim["pipe" + std::to_string(i)] = 7.5f;
  }
};

template <class Body>
void timed(benchmark::State& state, Body body) {
  tolva_bench::timed_median(state, body);
}

void BM_FormDraw(benchmark::State& state) {
  Bench& b = bench();
  timed(state, [&] { b.frame([&](vesk_render::Canvas& c) { draw_form(b.form, c, {b.engine, b.fonts}, b.catalog); }); });
}
BENCHMARK(BM_FormDraw)->Unit(benchmark::kMillisecond);

void BM_PlantOverviewDraw(benchmark::State& state) {
  // The library may call this function several times with different iteration counts; static keeps
  // the loading to the first call and out of the timed loop.
  static PlantBench p;
  Bench& b = p.base;
  timed(state, [&] { b.frame([&](vesk_render::Canvas& c) { draw_form(p.form, c, {b.engine, b.fonts}, b.catalog); }); });
}
BENCHMARK(BM_PlantOverviewDraw)->Unit(benchmark::kMillisecond);

void BM_LabelWriteAndRedraw(benchmark::State& state) {
  Bench& b = bench();
  int n = 0;
  timed(state, [&] {
    // The number changes the text on each iteration, so the label never repeats what the frame
    // before showed. After 1000 writes the same texts come round again. The write is timed
    // together with the redraw.
    set_control_property(b.form, b.catalog, "label7", "text", "温度 " + std::to_string(n++ % 1000) + " ℃");
    b.frame([&](vesk_render::Canvas& c) { draw_form(b.form, c, {b.engine, b.fonts}, b.catalog); });
  });
}
BENCHMARK(BM_LabelWriteAndRedraw)->Unit(benchmark::kMillisecond);

void BM_ReplayedCanvasCalls(benchmark::State& state) {
  Bench& b = bench();
  static DrawRecording recording;
  // Records one ordinary draw, and only while there are no calls yet, so a repeated run of this
  // function replays the same list and does not record again. If the label benchmark ran earlier,
  // label7 is recorded with the last text written there.
  if (recording.ops.empty())
    b.frame([&](vesk_render::Canvas& c) { draw_form(b.form, c, {b.engine, b.fonts}, b.catalog, &recording); });
  timed(state, [&] { b.frame([&](vesk_render::Canvas& c) { replay_drawing(recording, c, {b.engine, b.fonts}); }); });
  state.counters["ops"] = static_cast<double>(recording.ops.size());
}
BENCHMARK(BM_ReplayedCanvasCalls)->Unit(benchmark::kMillisecond);

// A form holding only the control under test, 1280 × 800 like the reference.
FormState single_control_form(const std::string& block) {
  auto doc = vesk_fm::fm_parse_document("Form views:\n    width = 1280\n    height = 800\n" + block);
  if (!doc) std::abort();
  auto f = load_form_layers(Catalog::builtin(), "views", *doc);
  if (!f) std::abort();
  f->size_override = Size{kW, kH};
  return std::move(*f);
}

void BM_DataGridChangingNumbers(benchmark::State& state) {
  Bench& b = bench();
  static FormState form = single_control_form(
      "    DataGrid grid:\n        left = 10\n        top = 10\n        width = 1200\n        height = 760\n"
      "        columns:\n            \"位号\"\n            \"PV\"\n            \"SV\"\n            \"MV\"\n"
      "            \"上限\"\n            \"下限\"\n            \"状态\"\n            \"时间\"\n");
  uint64_t tick = 0;
  timed(state, [&] {
    // The rows are built inside the timed body, so the figure covers making the JSON and setting
    // the property as well as the draw.
    Json rows = Json::array();
    for (int r = 0; r < 50; ++r) {
      Json row = Json::array({"TT-" + std::to_string(100 + r)});
      // Row 2, column 1 at tick 3 gives (21 + 26 + 31) % 100000 / 100 = 0.78. A tick adds 0.07 to
      // a cell, so all 350 numbers differ from the frame before; the remainder keeps them below
      // 1000.
      for (int c = 1; c < 8; ++c) row.push_back(static_cast<double>((tick * 7 + r * 13 + c * 31) % 100000) / 100);
      rows.push_back(std::move(row));
    }
    ++tick;
    set_control_property(form, b.catalog, "grid", "rows", std::move(rows));
    b.frame([&](vesk_render::Canvas& c) { draw_form(form, c, {b.engine, b.fonts}, b.catalog); });
  });
  // Read after the loop: it shows how many text widths the form holds once numbers have kept
  // changing under it.
  state.counters["cached_widths"] = static_cast<double>(form.text_widths.size());
}
BENCHMARK(BM_DataGridChangingNumbers)->Unit(benchmark::kMillisecond);

void BM_TreeViewScrolledToMiddle(benchmark::State& state) {
  Bench& b = bench();
  // 50 areas of 9 devices each: 500 nodes, all expanded.
  static FormState form = [] {
    Json items = Json::array(), expanded = Json::array();
    for (int a = 0; a < 50; ++a) {
      Json children = Json::array();
      for (int d = 0; d < 9; ++d) children.push_back("设备 " + std::to_string(a) + "-" + std::to_string(d));
      items.push_back({{"title", "区域 " + std::to_string(a)}, {"children", std::move(children)}});
      // An area's path is its title, so this string has to stay equal to the one above or the
      // area's devices would not be expanded.
      expanded.push_back("区域 " + std::to_string(a));
    }
    FormState f = single_control_form(
        "    TreeView tree:\n        left = 10\n        top = 10\n        width = 400\n        height = 760\n");
    set_control_property(f, Catalog::builtin(), "tree", "items", std::move(items));
    set_control_property(f, Catalog::builtin(), "tree", "expanded_paths", std::move(expanded));
    // 500 × 29 / 2 = 7250, half of what 500 nodes take at 29 each. The tree is the form's only
    // control, hence children[0].
    f.root.children[0].scroll = 500 * 29 / 2;
    return f;
  }();
  timed(state, [&] { b.frame([&](vesk_render::Canvas& c) { draw_form(form, c, {b.engine, b.fonts}, b.catalog); }); });
}
BENCHMARK(BM_TreeViewScrolledToMiddle)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Has to come before the benchmarks run, since the first of them creates the text engine. The 1
  // replaces a value already in the environment.
  setenv("FONTCONFIG_FILE", TOLVA_SOURCE_DIR "/tests/fonts/fonts.conf", 1);
  benchmark::Initialize(&argc, argv);
  tolva_bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto at = [&](const char* name) { return reporter.at(name); };
  const double plant = at("BM_PlantOverviewDraw");
  const double draw = at("BM_FormDraw"), write = at("BM_LabelWriteAndRedraw"), replay = at("BM_ReplayedCanvasCalls");
  // A filtered run can lack a figure, so a ratio is printed only when its divisor is above zero.
  if (replay > 0) {
    // With 5 ms for the draw and 2 ms for the replay this prints 2.50 and a model share of 100 ×
    // (5 - 2) / 5 = 60 %.
    std::printf("form draw / replayed canvas calls: %.2f (model share %.0f %%)\n", draw / replay,
                100 * (draw - replay) / draw);
    std::printf("label write + redraw / replayed canvas calls: %.2f\n", write / replay);
  }
  if (draw > 0) {
    if (plant > 0) std::printf("plant overview / reference form draw: %.2f\n", plant / draw);
    std::printf("data grid 50 x 8 changing / reference form draw: %.2f\n", at("BM_DataGridChangingNumbers") / draw);
    std::printf("tree view 500 nodes mid-scroll / reference form draw: %.2f\n", at("BM_TreeViewScrolledToMiddle") / draw);
  }
  // Printed for the reader to compare; the exit code is 0 whatever the median was.
  std::printf("target: form draw median <= 6 ms\n");
  return 0;
}
