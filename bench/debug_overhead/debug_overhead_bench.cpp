// A loop of 10^7 additions run by a host session's machine: without any debugger state, in a
// debugging session with no breakpoints, and with one breakpoint in another module. The last
// two are compared with the first (targets 1.02x and 1.10x).
#include <benchmark/benchmark.h>

#include <memory>

#include "vorara-max/host/channel.h"
#include "vorara-max/host/debug_protocol.h"
#include "vorara-max/host/module_calls.h"
#include "vorara-max/host/module_loading.h"
#include "vorara-max/host/project_message.h"
#include "vorara-max/host/session.h"
#include "vorara-max/host/session_host.h"
#include "vorara-max/machine.h"

namespace {

using namespace vorara_max;

// Builds a host session and a machine for one of three setups, loads the loop module from text
// held in memory and times calls of its exported function. Session does all the preparation in its
// constructor, so run() measures execution without loading. The three benchmarks differ just in
// the Setup value they pass. In one call the loop makes 10^7 turns with two additions each and
// returns 49999995000000, which needs more than 32 bits.
const char* const kLoop =
    "def work():\n"
    "    t = 0\n"
    "    i = 0\n"
    "    while i < 10000000:\n"
    "        t = t + i\n"
    "        i = i + 1\n"
    "    return t\n";

const char* const kOther = "def elsewhere():\n    x = 1\n    return x\n";

enum class Setup { Reference, DebugNoBreakpoints, BreakpointElsewhere };

// The machine reaches the session through its SessionHost, while `to_host` keeps the sending end
// of the link's channel alive for as long as the benchmark runs.
struct Session {
  HostChannelSender to_host;
  HostSessionHandle session = std::make_shared<HostSession>();
  std::unique_ptr<Machine> machine = std::make_unique<Machine>();
  uint16_t loop = 0;

  explicit Session(Setup setup) {
    auto [tx, rx] = make_channel<Json>();
    to_host = std::move(tx);
    session->link = std::make_shared<HostLink>(HostCallback([](Json) { return true; }), std::move(rx));
    session->search_paths = {"p"};
    // The overlay and the breakpoints are keyed by normalized path, so both must go through
    // normalize_path_key to match.
    session->overlay[normalize_path_key("p/loop.py")] = kLoop;
    session->overlay[normalize_path_key("p/other.py")] = kOther;
    Machine& m = *machine;
    m.host = std::make_shared<SessionHost>(session);
    // Set before the module is loaded, so the breakpoint is already known when "other" is read.
    if (setup == Setup::BreakpointElsewhere) session->breakpoints[normalize_path_key("p/other.py")] = {2};
    if (setup != Setup::Reference) (void)load_module(*session, m, "other", "p/other.py");
    loop = *load_module(*session, m, "loop", "p/loop.py");
  }
};

void run(benchmark::State& state, Setup setup) {
  Session s(setup);
  for (auto _ : state) {
    auto r = call_module_export(*s.machine, s.loop, "work", {});
    if (!r) state.SkipWithError("the loop failed");
    benchmark::DoNotOptimize(r);
  }
}

void BM_LoopReference(benchmark::State& state) { run(state, Setup::Reference); }
void BM_LoopDebugNoBreakpoints(benchmark::State& state) { run(state, Setup::DebugNoBreakpoints); }
void BM_LoopBreakpointElsewhere(benchmark::State& state) { run(state, Setup::BreakpointElsewhere); }

BENCHMARK(BM_LoopReference)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LoopDebugNoBreakpoints)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LoopBreakpointElsewhere)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
