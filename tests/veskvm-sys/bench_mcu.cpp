// scripts/bench mcu: the MCU VM core's instruction rate on a counted int loop beside CPython
// running the same source, vvm_run(5000) on an idle core, and the host's frame reader on a
// 64 MiB stream with 1 % garbage.
//
// The loop is `s = (s + i*i) % 1000003` for 10^7 iterations, as ten thousand passes of
// range(1000): i*i stays within 32 bits, where the board's int is checked.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "veskvm-sys/vvm_core.h"
#include "vorara/compiler/pipeline.h"
#include "vorara/compiler/profile.h"
#include "vorara/debug/link.h"

namespace {

using namespace veskvm_sys;

// Times the VM on a counted loop and in two idle states, and times the link's frame reader on a
// generated byte stream. The benchmark bodies leave instruction count, loop result and frame count
// in globals, while the reporter collects nanoseconds by benchmark name. After the benchmarks have
// run, main times the same loop source in CPython, which also checks the VM's result, and prints
// rates and ratios. That order matters, because the CPython step compares against the result the
// loop benchmark stored.
constexpr VvmProfile kMini{16, 256, 8};

// The largest intermediate is 1000002 + 999 * 999 = 1998003, well inside 32 bits. The VM and
// CPython both run this one text, so a change here alters both sides of the ratio.
const char* kLoop =
    "s = 0\n"
    "for j in range(10000):\n"
    "    for i in range(1000):\n"
    "        s = (s + i * i) % 1000003\n";

// Compiled once on first use, which keeps compilation out of the later iterations. The static
// outlives each VM loaded from it.
const std::vector<uint8_t>& loop_image() {
  static const std::vector<uint8_t> image = [] {
    auto r = vorara::compile_program(kLoop, "loop.py", {}, vorara::mini_profile());
    if (!r) std::abort();
    return r->image;
  }();
  return image;
}

struct Loaded {
  std::vector<uint64_t> arena;
  VvmCore core;
  explicit Loaded(const std::vector<uint8_t>& image) {
    // The arena is made of 64-bit words for alignment. Dividing by 8 and adding 1 rounds up: 1001
    // bytes become 126 words, or 1008 bytes.
    arena.resize(vvm_memory_required(image.data(), image.size(), kMini) / 8 + 1);
    if (vvm_load(&core, image.data(), image.size(), nullptr, 0, arena.data(), arena.size() * 8, kMini) != 0)
      std::abort();
    vvm_start(&core);
  }
};

uint64_t g_loop_instructions = 0;
int32_t g_loop_result = 0;

void BM_loop(benchmark::State& state) {
  for (auto _ : state) {
    // The program runs to its end, so each iteration needs a fresh VM; loading it is part of the
    // measured time.
    Loaded vm(loop_image());
    // Only an exhausted budget continues the run. Any other status ends it, a fault included.
    while (vvm_run(&vm.core, 1u << 30) == vvm_status::kBudget) {
    }
    // The count belongs to one run of the program, not to the whole benchmark, and each iteration
    // overwrites it with its own.
    g_loop_instructions = vvm_instruction_count(&vm.core);
    // Global 0 is s, the first name the loop source assigns; its value is in the low 32 bits of
    // the word.
    uint64_t s = 0;
    vvm_get_global(&vm.core, 0, &s);
    g_loop_result = static_cast<int32_t>(s);
  }
  // The library multiplies an iteration-invariant rate by the iteration count and divides by the
  // time, so the count of one run is the right input.
  state.counters["instructions/s"] =
      benchmark::Counter(static_cast<double>(g_loop_instructions), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_loop)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The virtual board's common state: the module body waits in a delay, nothing is queued.
void BM_idle_in_delay(benchmark::State& state) {
  static const auto image = [] {
    auto r = vorara::compile_program("from vorara import delay\nwhile True:\n    delay(1000)\n", "idle.py", {},
                                     vorara::mini_profile());
    if (!r) std::abort();
    return r->image;
  }();
  Loaded vm(image);
  // This first run carries the program into its delay. The benchmark never advances the VM's time,
  // so the timed calls below find it still waiting.
  vvm_run(&vm.core, 5000);
  for (auto _ : state) benchmark::DoNotOptimize(vvm_run(&vm.core, 5000));
}
BENCHMARK(BM_idle_in_delay);

// The other idle case: the module body has returned, and no delay is pending.
void BM_idle_finished(benchmark::State& state) {
  static const auto image = [] {
    auto r = vorara::compile_program("x = 1\n", "done.py", {}, vorara::mini_profile());
    if (!r) std::abort();
    return r->image;
  }();
  Loaded vm(image);
  vvm_run(&vm.core, 5000);
  for (auto _ : state) benchmark::DoNotOptimize(vvm_run(&vm.core, 5000));
}
BENCHMARK(BM_idle_finished);

// Serves a prepared stream in reads of at most 512 bytes, as a serial line does.
struct Stream final : vorara::debug::BoardTransport {
  // Not owned. It must be set before the first read, and the bytes must outlive the transport.
  const std::vector<uint8_t>* bytes = nullptr;
  // Read position, which the benchmark also watches to know when the stream is used up.
  size_t at = 0;
  vesk_pal::Status write(std::span<const uint8_t>) override { return {}; }
  vesk_pal::Result<size_t> read(std::span<uint8_t> buffer, std::chrono::milliseconds) override {
    // The caller's buffer and the bytes left set the size, so a read at the end of the stream
    // returns 0 at once, whatever the timeout.
    const size_t n = std::min(buffer.size(), bytes->size() - at);
    std::copy(bytes->begin() + at, bytes->begin() + at + n, buffer.begin());
    at += n;
    return n;
  }
};

const std::vector<uint8_t>& garbage_stream() {
  static const std::vector<uint8_t> stream = [] {
    // The fixed seed yields the same stream on every run, which keeps timings and frame counts
    // comparable.
    std::mt19937 rng(7);
    std::vector<uint8_t> s;
    s.reserve(64u << 20);
    std::vector<uint8_t> payload;
    while (s.size() < (64u << 20)) {
      payload.resize(rng() % 257);
      for (auto& b : payload) b = static_cast<uint8_t>(rng());
      const uint8_t kind = rng() % 8 == 0 ? 0xC1 : 0x81;
      const auto frame = vorara::debug::build_link_frame(kind, payload);
      // The remainder decides by chance on one extra byte: a frame of 250 bytes gets 2, plus a
      // third half the time, which averages 1 %.
      s.insert(s.end(), frame.begin(), frame.end());
      // About 1 % of the bytes are garbage between frames, "V" and "VP" among them.
      for (size_t k = frame.size() / 100 + (rng() % 100 < frame.size() % 100); k > 0; --k)
        s.push_back(rng() % 4 == 0 ? 'V' : rng() % 4 == 0 ? 'P' : static_cast<uint8_t>(rng()));
    }
    return s;
  }();
  return stream;
}

size_t g_frames = 0;

void BM_frame_reader(benchmark::State& state) {
  const auto& stream = garbage_stream();
  for (auto _ : state) {
    vorara::debug::BoardLink link;
    // The link takes ownership through reset; the raw pointer is kept only to read the position,
    // and is valid while the link lives.
    auto* t = new Stream;
    t->bytes = &stream;
    link.transport.reset(t);
    size_t frames = 0;
    while (t->at < stream.size()) {
      (void)vorara::debug::poll_link(link, std::chrono::milliseconds(0));
      // Both lists are counted and then emptied after each poll, so no frame is counted twice and
      // the lists don't grow over the stream.
      frames += link.replies.size() + link.events.size();
      link.replies.clear();
      link.events.clear();
    }
    g_frames = frames;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_frame_reader)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// Takes the best of three runs in nanoseconds, or 0 if the script gave no time. exec receives
// source text, so each run includes compiling it, and a fresh dictionary keeps the runs apart.
double cpython_loop_ns() {
  const std::string script = std::string("import time\nsrc = '''") + kLoop +
                             "'''\nbest = None\nfor _ in range(3):\n    g = {}\n    t = time.perf_counter()\n"
                             "    exec(src, g)\n    d = time.perf_counter() - t\n    best = d if best is None or d < best else best\n"
                             "print('cpython', best * 1e9)\nprint('result', g['s'])\n";
  // mkstemp writes the chosen name into this array, so it can't be a string literal.
  char path[] = "/tmp/mcu-bench-XXXXXX";
  const int fd = mkstemp(path);
  FILE* f = fdopen(fd, "w");
  std::fputs(script.c_str(), f);
  // Closing flushes the script to disk, which has to happen before python3 opens it.
  std::fclose(f);
  const auto times = tolva_bench::reference_ns(std::string("python3 ") + path);
  std::remove(path);
  // The sum travels as a double like the times; below 1000003 it is exact. A difference is
  // reported but doesn't stop the output.
  if (times.count("result") && static_cast<int32_t>(times.at("result")) != g_loop_result)
    std::printf("mismatch: CPython s = %.0f, VM s = %d\n", times.at("result"), g_loop_result);
  return times.count("cpython") ? times.at("cpython") : 0;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  tolva_bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double vm_ns = reporter.ns["BM_loop"];
  const double py_ns = cpython_loop_ns();
  char load[128] = {};
  // Where the file can't be opened the text stays empty. The line read from it brings its own
  // newline.
  if (FILE* l = std::fopen("/proc/loadavg", "r")) {
    if (!std::fgets(load, sizeof load, l)) load[0] = 0;
    std::fclose(l);
  }
  std::printf("\nload average: %s", load);
  // Nanoseconds become seconds first: 100 million instructions in 5e8 ns are 200 million per
  // second.
  const double rate = vm_ns > 0 ? g_loop_instructions / (vm_ns * 1e-9) : 0;
  std::printf("counted loop: %.1f M instructions/s (target >= 150), %.0f ms; CPython %.0f ms: %.2fx (target >= 4)\n",
              rate / 1e6, vm_ns / 1e6, py_ns / 1e6, vm_ns > 0 ? py_ns / vm_ns : 0);
  std::printf("vvm_run(5000) idle: %.1f ns waiting in a delay, %.1f ns finished (target < 2000)\n",
              reporter.ns["BM_idle_in_delay"], reporter.ns["BM_idle_finished"]);
  // Decimal megabytes, so the 64 MiB stream shows as about 67 MB.
  const double mb = garbage_stream().size() / 1e6;
  std::printf("frame reader: %.0f MB/s over %.0f MB, %zu frames (target >= 100)\n",
              reporter.ns["BM_frame_reader"] > 0 ? mb / (reporter.ns["BM_frame_reader"] * 1e-9) : 0, mb, g_frames);
  return 0;
}
