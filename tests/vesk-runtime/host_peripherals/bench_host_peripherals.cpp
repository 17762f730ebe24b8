// scripts/bench host_peripherals: a 640x480 "bgr" video frame from the host message to the
// Video control's pixels, beside CPython 3.11's base64.b64decode of the same text; and the same
// frame from the line a child or CPython host writes (read into a message, then dispatched).
#include <benchmark/benchmark.h>

#include <cstdio>

#include "bench_ratio.h"
#include "platform-window/event_loop.h"
#include "vesk-fm/document.h"
#include "vesk-pal/base64.h"
#include "vesk-protocol/json_line.h"
#include "vesk-runtime/body_start.h"
#include "vesk-runtime/host_link.h"
#include "vesk-ui/form.h"
#include "vesk-ui/media.h"
#include "vesk-ui/props.h"

namespace {

using vesk_runtime::Json;
// One bgr frame is 640 * 480 * 3 = 921600 bytes. That divides evenly by 3, so its base64 text is
// 1228800 characters with no padding.
constexpr uint32_t kW = 640, kH = 480;

// The generator starts from a fixed seed, so each call returns the same text: both benchmarks and
// the Python script decode identical input. The top byte of x is used because the low bits of such
// a generator repeat after short periods.
std::string frame_text() {
  std::vector<uint8_t> pixels(size_t{kW} * kH * 3);
  uint32_t x = 12345;
  for (uint8_t& b : pixels) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
  return vesk_pal::base64_encode(pixels);
}

Json video_message() {
  return Json{{"kind", "video"}, {"form", "Main"}, {"object", "cam1"}, {"w", kW},
              {"h", kH},         {"format", "bgr"}, {"data", frame_text()}};
}

// The member order matters: body is built from queue in its initializer, so queue must be declared
// first.
struct VideoBody {
  std::shared_ptr<platform_window::UserEventQueue> queue = std::make_shared<platform_window::UserEventQueue>();
  std::unique_ptr<vesk_runtime::DesktopBody> body = vesk_runtime::body_create(queue);
  VideoBody() {
    auto doc = vesk_fm::fm_parse_document("Form Main:\n    Video cam1:\n        width = 640\n        height = 480\n");
    auto form = vesk_ui::load_form_layers(vesk_ui::Catalog::builtin(), "Main", *doc);
    vesk_runtime::OpenForm open;
    open.state = std::make_shared<vesk_ui::FormState>(std::move(*form));
    open.window_slot = vesk_runtime::FormWindowSlot{};
    body->forms.push_back(std::move(open));
  }
};

void BM_VideoFrameFromHost(benchmark::State& state) {
  VideoBody b;
  const Json message = video_message();
  vesk_runtime::HostMessageDispatcher dispatch;
  for (auto _ : state) {
    dispatch(*b.body, nullptr, message);
    benchmark::DoNotOptimize(b.body->forms[0].state->video_views.at("cam1").pixels.data());
  }
  // A refused frame would cost almost nothing and look like a very good time, so the run is marked
  // as failed unless the view holds a 640 wide frame. The check sits after the loop to stay out of
  // the timing.
  if (b.body->forms[0].state->video_views.at("cam1").frame_width != kW) state.SkipWithError("frame refused");
}
BENCHMARK(BM_VideoFrameFromHost)->Unit(benchmark::kMillisecond);

void BM_VideoFrameFromHostLine(benchmark::State& state) {
  VideoBody b;
  const Json message = video_message();
  // Serialised once, outside the loop: the loop times reading the line and dispatching it, not
  // writing it.
  const std::string line = message.dump();
  vesk_runtime::HostMessageDispatcher dispatch;
  for (auto _ : state) {
    dispatch(*b.body, nullptr, vesk_protocol::frame_json_line(line));
    benchmark::DoNotOptimize(b.body->forms[0].state->video_views.at("cam1").pixels.data());
  }
  if (b.body->forms[0].state->video_views.at("cam1").frame_width != kW) state.SkipWithError("frame refused");
}
BENCHMARK(BM_VideoFrameFromHostLine)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  tolva_bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const std::string text = frame_text();
  // mkstemp replaces the X characters in place, so this has to be a writable array, and the script
  // below must be put together after the call.
  char path[] = "/tmp/tolva-bench-frame-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return 1;
  FILE* f = fdopen(fd, "w");
  std::fwrite(text.data(), 1, text.size(), f);
  // Closing flushes the buffered text, which must be on disk before Python opens the file, and
  // closes fd along with it.
  std::fclose(f);
  // The file is read before the clock starts, so only the decode is timed. The script prints the
  // best of 50 rounds in nanoseconds under the name that is looked up below.
  auto cpython = tolva_bench::python_script_ns(
      "import base64, sys, time\n"
      "text = open('" + std::string(path) + "').read()\n"
      "best = 1e18\n"
      "for _ in range(50):\n"
      "    t = time.perf_counter_ns()\n"
      "    base64.b64decode(text)\n"
      "    best = min(best, time.perf_counter_ns() - t)\n"
      "print('b64decode', best)\n",
      "python3");
  std::remove(path);
  const double ours = reporter.at("BM_VideoFrameFromHost"), from_line = reporter.at("BM_VideoFrameFromHostLine");
  // The comparison needs both figures. The targets are only printed: a slower result still exits
  // with 0.
  if (cpython.count("b64decode") && ours > 0)
    std::printf("640x480 bgr frame, host message to pixels: %.3f ms; CPython base64.b64decode of the same "
                "text: %.3f ms; ratio %.2f (targets: <= 2 ms, ratio <= 2)\n",
                ours / 1e6, cpython["b64decode"] / 1e6, ours / cpython["b64decode"]);
  if (from_line > 0) std::printf("the same frame from the host's line: %.3f ms\n", from_line / 1e6);
  return 0;
}
