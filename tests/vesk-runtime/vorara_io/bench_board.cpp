// scripts/bench board: public reads on the in-process public program and over a public-access
// session on the virtual MCU, beside the same number of bare STATUS exchanges on that link,
// and the download of a 6 KiB image. Latencies are reported as p50 and p99 in ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "vesk-runtime/board_controller.h"
#include "vesk-runtime/public_program.h"
#include "veskvm-sys/transport.h"
#include "vorara/compiler/pipeline.h"
#include "vorara/compiler/profile.h"
#include "vorara/debug/access.h"
#include "vorara/debug/board.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace vorara::debug;

const std::string kBoards = std::string(TOLVA_SOURCE_DIR) + "/tests/fixtures/boards";
const std::string kCounter = kBoards + "/counter/main.vpy";

// Sorts the samples in place and picks by index, without interpolation: of 500 samples p50 is
// index 250 and p99 index 495. With no samples the counters are left out, since there would be
// nothing to index.
void report(benchmark::State& state, std::vector<double>& ms) {
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  state.counters["p50_ms"] = ms[ms.size() / 2];
  state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
}

// Times each call of f on its own, because percentiles need the single samples and not the mean
// that the library reports. f answers whether the request succeeded; the first failure ends the
// run with an error and no percentiles, so failed requests do not enter the figures.
template <class F>
void timed(benchmark::State& state, F&& f) {
  std::vector<double> ms;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    if (!f()) {
      state.SkipWithError("request failed");
      return;
    }
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  report(state, ms);
}

// Aborts when the source does not compile, since the benchmarks built on the image would have
// nothing to run.
std::vector<uint8_t> compile(const std::string& source) {
  auto r = vorara::compile_program(source, "bench.py", vorara::PortContract{}, vorara::mini_profile());
  if (!r) std::abort();
  return r->image;
}

// Compiled once and then shared by reference. The program publishes "counter" for reading and
// writing, which the session benchmark looks up by name.
const std::vector<uint8_t>& counter_image() {
  static const auto image = compile("counter = 0\ndef add(a: int, b: int) -> int:\n    return a + b\n"
                                    "pub = {\"counter\": \"rw\", \"add\": \"call\"}\n");
  return image;
}

// A program whose image is about 6 KiB.
const std::vector<uint8_t>& six_kib_image() {
  static const auto image = [] {
    std::string src = "x = 0\n";
    std::vector<uint8_t> img;
    // The size changes only when the program is compiled, after each 50 lines, so the loop can run
    // past the target of 6144 - 64 = 6080 bytes by up to one such batch.
    for (int i = 0; img.size() < 6144 - 64; ++i) {
      src += "x = x + " + std::to_string(i % 97) + "\n";
      if (i % 50 == 49) img = compile(src);
    }
    return img;
  }();
  return image;
}

// A virtual MCU that is already running the image once the constructor returns. The transport must
// be in the link before the download, and RUN is sent only if the download succeeded.
struct VirtualBoard {
  BoardLink link;
  explicit VirtualBoard(const std::vector<uint8_t>& image) {
    auto mcu = veskvm_sys::create_virtual_mcu(vorara::PortContract{});
    if (!mcu) std::abort();
    link.transport = std::move(*mcu);
    if (!board_download(link, image) || !link_transact(link, board_command::RUN, {})) std::abort();
  }
};

void BM_public_program_get(benchmark::State& state) {
  auto p = vesk_runtime::PublicProgram::start(kCounter, "mini");
  if (!p) {
    state.SkipWithError(p.error().c_str());
    return;
  }
  // Built before the loop so that making the arguments is not part of the measured time.
  const std::vector<nlohmann::ordered_json> args = {"counter"};
  timed(state, [&] { return (*p)->request("program_get", args).has_value(); });
}
// The fixed count gives the percentiles a known base of 500 samples, where the library would
// otherwise choose the count itself.
BENCHMARK(BM_public_program_get)->Iterations(500)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_session_read_virtual_mcu(benchmark::State& state) {
  VirtualBoard board(counter_image());
  // The session is opened with the same image that the board runs, and outside the loop, so the
  // samples hold the reads alone.
  auto session = open_public_session(board.link, counter_image());
  if (!session) {
    state.SkipWithError(session.error().c_str());
    return;
  }
  // Points into the session's own symbol list, so the session must stay alive and unchanged while
  // the loop runs.
  const PublicSymbol* counter = nullptr;
  for (const auto& s : session->symbols)
    if (s.name == "counter") counter = &s;
  timed(state, [&] { return read_public(board.link, *session, *counter).has_value(); });
}
BENCHMARK(BM_session_read_virtual_mcu)->Iterations(500)->Unit(benchmark::kMicrosecond)->UseRealTime();

// program_get through a board controller: the blink board (it has ports, so the virtual MCU
// serves it over the link and a public-access session), and the counter board (served by the
// in-process public program).
void controller_program_get(benchmark::State& state, const std::string& board, const char* name) {
  vesk_runtime::BoardControllerOptions o;
  o.files = vesk_runtime::make_project_files("", kBoards + "/" + board, "");
  auto c = vesk_runtime::create_board_controller({{"debug_mode", "simulate"}, {"profile", "mini"}}, std::move(o), {});
  const std::vector<nlohmann::ordered_json> args = {name};
  // The first request is made outside the timing. It shows early whether the name can be read, and
  // any work done once on first use stays out of the samples.
  if (auto first = c->call_method("program_get", args); !first) {
    state.SkipWithError(first.error().c_str());
    return;
  }
  timed(state, [&] { return c->call_method("program_get", args).has_value(); });
  c->shutdown();
}
void BM_controller_program_get_virtual_mcu(benchmark::State& state) { controller_program_get(state, "blink", "ticks"); }
BENCHMARK(BM_controller_program_get_virtual_mcu)->Iterations(500)->Unit(benchmark::kMicrosecond)->UseRealTime();
void BM_controller_program_get_public_program(benchmark::State& state) {
  controller_program_get(state, "counter", "counter");
}
BENCHMARK(BM_controller_program_get_public_program)->Iterations(500)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The reference: bare STATUS exchanges on the same kind of link.
void BM_link_status_virtual_mcu(benchmark::State& state) {
  VirtualBoard board(counter_image());
  // STATUS carries no payload, so this shows the cost of one exchange on the link. The difference
  // to the session read is what public access adds.
  timed(state, [&] { return link_transact(board.link, board_command::STATUS, {}).has_value(); });
}
BENCHMARK(BM_link_status_virtual_mcu)->Iterations(500)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_download_6kib_virtual_mcu(benchmark::State& state) {
  const auto& image = six_kib_image();
  state.counters["image_bytes"] = static_cast<double>(image.size());
  std::vector<double> ms;
  for (auto _ : state) {
    // Each iteration downloads to a new MCU. Creating it comes before t0, so the percentiles cover
    // the download alone, while the library's own time per iteration includes the creation.
    auto mcu = veskvm_sys::create_virtual_mcu(vorara::PortContract{});
    BoardLink link;
    link.transport = std::move(*mcu);
    const auto t0 = Clock::now();
    if (!board_download(link, image)) {
      state.SkipWithError("download failed");
      return;
    }
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  report(state, ms);
}
// With 30 samples p99 is index 30 × 99 / 100 = 29, the slowest download.
BENCHMARK(BM_download_6kib_virtual_mcu)->Iterations(30)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
