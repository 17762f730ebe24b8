// scripts/bench control_link: the query reply of a 200-control form and the offscreen screenshot
// of a 1280 × 800 form, each beside CPython's json.dumps of the same reply and zlib.compress of
// the same pixels, measured in the same run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

#include "bench_ratio.h"
#include "platform-window/event_loop.h"
#include "vesk-fm/document.h"
#include "vesk-pal/base64.h"
#include "vesk-runtime/control_messages.h"
#include "vesk-runtime/desktop_body.h"
#include "vesk-ui/form.h"
#include "vesk-ui/props.h"

namespace {

using vesk_runtime::Json;

// 1280 × 800 with `count` controls: labels, buttons, text boxes and check boxes in a grid.
std::string big_form(int count = 200) {
  // Ten controls to a row, 126 units apart across and 39 down. Control 37 is a Button at column 7,
  // row 3: left 10 + 7 * 126 = 892, top 10 + 3 * 39 = 127. With 200 controls the last row ends at
  // 751 + 30 = 781, inside the form; larger counts run on below its lower edge.
  std::string t = "Form Main:\n    width = 1280\n    height = 800\n";
  const char* kinds[] = {"Label", "Button", "TextBox", "CheckBox"};
  for (int i = 0; i < count; ++i) {
    const int col = i % 10, row = i / 10;
    t += "    " + std::string(kinds[i % 4]) + " c" + std::to_string(i) + ":\n";
    t += "        text = \"控件 " + std::to_string(i) + "\"\n";
    t += "        left = " + std::to_string(10 + col * 126) + "\n";
    t += "        top = " + std::to_string(10 + row * 39) + "\n";
    t += "        width = 116\n        height = 30\n";
  }
  return t;
}

// Holds one loaded form, Main, without a window slot, so it can only be drawn offscreen. The
// member initializer creates the body before the constructor pushes the form into it.
struct Body {
  std::unique_ptr<vesk_runtime::DesktopBody> body =
      vesk_runtime::body_create(std::make_shared<platform_window::UserEventQueue>());
  explicit Body(int count = 200) {
    auto doc = vesk_fm::fm_parse_document(big_form(count));
    auto form = vesk_ui::load_form_layers(vesk_ui::Catalog::builtin(), "Main", *doc);
    body->forms.push_back({std::make_shared<vesk_ui::FormState>(std::move(*form)), std::nullopt, true});
  }
};

// Built on the first call and kept for the whole run. The 200-control query, the screenshot
// benchmark and the reference section of main all use it, so both sides of each ratio see the same
// form.
Body& shared_body() {
  static Body b;
  return b;
}

void BM_Query200(benchmark::State& state) {
  Body& b = shared_body();
  const Json request{{"kind", "query"}, {"seq", 1}, {"form", "Main"}};
  for (auto _ : state) {
    // Both building the reply and serialising it are timed. The arguments give compact output with
    // non-ASCII text left as UTF-8, like the separators and ensure_ascii=False of the Python side;
    // invalid UTF-8 is replaced instead of throwing.
    std::string line = vesk_runtime::form_query_reply(*b.body, request).dump(-1, ' ', false, Json::error_handler_t::replace);
    benchmark::DoNotOptimize(line.data());
  }
}
BENCHMARK(BM_Query200)->Unit(benchmark::kMicrosecond);

// The reply grows with the controls, not with their square: 1,000, 5,000 and 10,000 controls.
void BM_QueryMany(benchmark::State& state) {
  // The library may call this function several times per argument while it settles the iteration
  // count. Keeping one body per size means that the 10,000-control form is parsed once.
  static std::map<int64_t, std::unique_ptr<Body>> bodies;
  auto& b = bodies[state.range(0)];
  if (!b) b = std::make_unique<Body>(static_cast<int>(state.range(0)));
  const Json request{{"kind", "query"}, {"seq", 1}, {"form", "Main"}};
  for (auto _ : state) {
    std::string line = vesk_runtime::form_query_reply(*b->body, request).dump(-1, ' ', false, Json::error_handler_t::replace);
    benchmark::DoNotOptimize(line.data());
  }
}
BENCHMARK(BM_QueryMany)->Arg(1000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_Screenshot1280x800(benchmark::State& state) {
  Body& b = shared_body();
  for (auto _ : state) {
    auto image = vesk_runtime::form_offscreen_png(*b.body, 0);
    // The base64 text is part of the measured time, on top of drawing and PNG encoding.
    std::string text = vesk_pal::base64_encode(image->png);
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(BM_Screenshot1280x800)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Must come before the first text is drawn, because fontconfig reads the variable when it
  // initialises.
  setenv("FONTCONFIG_FILE", TOLVA_SOURCE_DIR "/tests/fonts/fonts.conf", 1);
  benchmark::Initialize(&argc, argv);
  tolva_bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Filled by the run above: nanoseconds keyed by benchmark name.
  auto& ns = reporter.ns;

  // The same reply and the same pixels for CPython.
  Body& b = shared_body();
  // The process id in the three file names keeps runs at the same time apart.
  const auto dir = std::filesystem::temp_directory_path();
  const auto reply = dir / ("tolva-bench-query-" + std::to_string(::getpid()) + ".json");
  const auto pixels = dir / ("tolva-bench-pixels-" + std::to_string(::getpid()) + ".raw");
  // The temporary stream is closed at the end of the statement, so the file is complete before
  // Python opens it.
  std::ofstream(reply) << vesk_runtime::form_query_reply(*b.body, Json{{"kind", "query"}, {"seq", 1}, {"form", "Main"}}).dump();
  {
    auto pixmap = vesk_runtime::form_offscreen_pixels(*b.body, 0);
    auto image = vesk_runtime::form_offscreen_png(*b.body, 0);
    std::printf("screenshot PNG: %zu bytes\n", image ? image->png.size() : size_t{0});
    std::ofstream(pixels, std::ios::binary)
        .write(reinterpret_cast<const char*>(pixmap->pixels.data()), static_cast<std::streamsize>(pixmap->pixels.size()));
  }
  // Each line printed is a name and the best time of n runs in nanoseconds; the names are the keys
  // looked up in `ref` below.
  const std::string script =
      "import json, sys, time, zlib\n"
      "reply = json.load(open(sys.argv[1], encoding='utf-8'))\n"
      "data = open(sys.argv[2], 'rb').read()\n"
      "def best(f, n):\n"
      "    b = 1e18\n"
      "    for _ in range(n):\n"
      "        t = time.perf_counter_ns(); f(); b = min(b, time.perf_counter_ns() - t)\n"
      "    return b\n"
      "print('json_dumps', best(lambda: json.dumps(reply, ensure_ascii=False, separators=(',', ':')), 200))\n"
      "print('zlib_compress', best(lambda: zlib.compress(data), 20))\n";
  const std::string path = (dir / ("tolva-bench-ref-" + std::to_string(::getpid()) + ".py")).string();
  std::ofstream(path) << script;
  auto ref = tolva_bench::reference_ns("python3 " + path + " " + reply.string() + " " + pixels.string());
  std::filesystem::remove(path);
  std::filesystem::remove(reply);
  std::filesystem::remove(pixels);
  // A benchmark filter can leave a name out of `ns`, and then its ratio is skipped. A ratio below
  // 1 means faster than CPython.
  if (ns.count("BM_Query200") && ref.count("json_dumps"))
    std::printf("query of 200 controls: %.3f ms (CPython 3.11 json.dumps of the reply %.3f ms), ratio %.2f\n",
                ns["BM_Query200"] / 1e6, ref["json_dumps"] / 1e6, ns["BM_Query200"] / ref["json_dumps"]);
  if (ns.count("BM_Screenshot1280x800") && ref.count("zlib_compress"))
    std::printf("offscreen 1280x800 screenshot: %.1f ms (CPython zlib.compress of the pixels %.1f ms), ratio %.2f\n",
                ns["BM_Screenshot1280x800"] / 1e6, ref["zlib_compress"] / 1e6,
                ns["BM_Screenshot1280x800"] / ref["zlib_compress"]);
  // The targets are only printed: missing one does not change the exit code.
  std::printf("targets: query <= 10 ms, offscreen 1280x800 screenshot <= 150 ms\n");
  return 0;
}
