// Parse speed of a large plant screen: a generated 10 MB form file with thousands of controls.
// The reference is 100 MB/s, so that such a form opens in about a tenth of a second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "vesk-fm/document.h"
#include "vesk-fm/writer.h"

namespace {

// Adds whole panels until the text reaches the target, so the result may exceed it by up to one
// panel. The indentation is written out by hand and must stay in steps of four spaces, or the
// parser refuses the form.
std::string plant_screen(size_t target_bytes) {
  std::string text = "Form 泵站总览:\n    text = \"泵站总览\"\n    width = 1920\n    height = 1080\n";
  for (size_t panel = 0; text.size() < target_bytes; ++panel) {
    std::string p = std::to_string(panel);
    // The x position wraps after 40 panels: panel 41 is placed at 1 * 48 = 48.
    text += "    Panel area" + p + ":\n        x = " + std::to_string(panel % 40 * 48) +
            "\n        y = 0\n        backColor = $FF1E1E1E\n";
    for (int c = 0; c < 8; ++c) {
      std::string id = p + "_" + std::to_string(c);
      // Eight controls over four cases give two of each kind per panel. Between them they cover
      // quoted text, decimals, bindings, events, a list literal, point lines and a nested value
      // block.
      switch (c % 4) {
        case 0:
          text += "        Label label" + id + ":\n            text = \"" + std::to_string(c + 1) +
                  " 号泵 出口压力\"\n            x = " + std::to_string(c * 120) +
                  "\n            y = 24\n            width = 110\n            height = 28\n"
                  "            fontSize = 14.5\n            visible = true\n";
          break;
        case 1:
          text += "        Button start" + id + ":\n            text = \"启动\"\n            x = 20\n"
                  "            y = 70\n            width = 100\n            height = 32\n"
                  "            enabled <- plc1.online\n            onClick -> start_click\n";
          break;
        case 2:
          text += "        Pipe pipe" + id + ":\n            flow <- plc1.flow" + id +
                  "\n            colors = [red, green, \"深 蓝\"]\n            path:\n"
                  "                10, 20\n                300, 20\n                300.5, -4e2\n";
          break;
        default:
          text += "        Device plc" + id + ":\n            protocol = ModbusTcp\n"
                  "            address = \"192.168.1.10:502\"\n            points:\n"
                  "                \"压力\":\n                    address = 40001\n"
                  "                    scale = 0.1\n                    unit = \"bar\"\n"
                  "            onConnect -> plc_connected\n";
      }
    }
  }
  return text;
}

// Built once, on the first call, and shared by the benchmarks. Each of them calls this before its
// timed loop, so generating the text is not measured.
const std::string& plant_screen_text() {
  static const std::string text = plant_screen(10 * 1024 * 1024);
  return text;
}

// Opening the form: the parse alone. Freeing the document is timed separately below.
void BM_ParsePlantScreen(benchmark::State& state) {
  const std::string& text = plant_screen_text();
  size_t controls = 0;
  for (auto _ : state) {
    auto doc = vesk_fm::fm_parse_document(text);
    if (!doc) {
      state.SkipWithError(doc.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(doc);
    // Counting and releasing the tree happen with the clock stopped.
    state.PauseTiming();
    controls = 0;
    // Each panel counts as itself plus its direct children, nine in this form. The count restarts
    // in each iteration, so the counter shows one document and not a sum.
    for (const auto& panel : doc->body.children) controls += 1 + panel.body.children.size();
    // Assigning an empty result frees the tree now. Left to the end of the loop body, the release
    // would run after timing resumes and be counted as parsing.
    doc = vesk_pal::Result<vesk_fm::FmDocument>();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  // Decimal megabytes: the 10 * 1024 * 1024 byte target shows as about 10.49.
  state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
  state.counters["controls"] = static_cast<double>(controls);
}
BENCHMARK(BM_ParsePlantScreen)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Opening and closing: the parse and the release of the whole tree.
void BM_ParseAndFreePlantScreen(benchmark::State& state) {
  const std::string& text = plant_screen_text();
  for (auto _ : state) {
    // The document is destroyed at the end of the loop body with the clock running, which adds the
    // release to the measured time.
    auto doc = vesk_fm::fm_parse_document(text);
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseAndFreePlantScreen)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_WritePlantScreen(benchmark::State& state) {
  // Parsed once, outside the loop, so that just the writing is timed.
  auto doc = vesk_fm::fm_parse_document(plant_screen_text());
  size_t bytes = 0;
  for (auto _ : state) {
    std::string out = vesk_fm::fm_write_document(*doc);
    bytes = out.size();
    benchmark::DoNotOptimize(out);
  }
  // The rate is based on the size of the written text, not of the parsed input.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_WritePlantScreen)->Unit(benchmark::kMillisecond);

}  // namespace

// A main of its own prints the reference speed ahead of the results. Initialize then takes the
// benchmark flags out of the arguments.
int main(int argc, char** argv) {
  std::printf("fm: parse of a generated 10 MB form file (BM_ParsePlantScreen); reference: at least "
              "100 MB/s\n");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
