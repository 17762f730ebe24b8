// scripts/bench hostlink_runtime: the main thread's dispatch of one "set"; a script's sets and
// gets through the real in-process host and dispatcher; get round trips through a `--vp-host`
// child; and 10,000 host calls of a script on the in-process host beside the same loop under
// CPython talking the same JSON lines to a stdlib peer.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include "platform-window/event_loop.h"
#include "host_fixture_project.h"
#include "vesk-fm/document.h"
#include "vesk-project/project.h"
#include "vesk-runtime/body_start.h"
#include "vesk-runtime/host_link.h"
#include "vesk-runtime/script_host.h"
#include "vesk-ui/form.h"
#include "vesk-ui/props.h"
#include "vorara-max/host/starters.h"

namespace {

using namespace vesk_runtime;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The label's name lbl is fixed here and used again in the "set" message of BM_SetDispatch and in
// the script that write_project generates, so renaming it means changing all three.
constexpr const char* kForm = "Form MainForm:\n    width = 300\n    height = 200\n    Label lbl:\n        text = \"a\"\n";
// This count sizes the script's get loop and is passed to the CPython peer, so both sides do equal
// work. The summary line in main spells out 10,000 in its text and must change with it.
constexpr int kCalls = 10000;

// Takes each message and drops it, so BM_SetDispatch needs no host thread. It returns true because
// false would mean that the host has ended.
class NullOutbox final : public HostOutbox {
 public:
  bool send(Json) override { return true; }
  void close() override {}
};

// Parses the form again on each call, so the sets of one run never alter the state of another.
std::shared_ptr<vesk_ui::FormState> bench_form() {
  auto doc = vesk_fm::fm_parse_document(kForm);
  return std::make_shared<vesk_ui::FormState>(*vesk_ui::load_form_layers(vesk_ui::Catalog::builtin(), "main_form", *doc));
}

// The body is put together by hand, with host_ready set directly where a real host would send
// "ready". This setup runs before the loop and is not timed.
void BM_SetDispatch(benchmark::State& state) {
  auto queue = std::make_shared<platform_window::UserEventQueue>();
  auto body = body_create(queue);
  body->forms.push_back({bench_form(), std::nullopt, false});
  auto run = std::make_shared<BodyRun>();
  run->host = InProcessHost{std::make_shared<NullOutbox>(), nullptr, nullptr, std::thread()};
  body->run = run;
  body->host_ready = true;
  body->script_sink = [&](const Json& m) { host_link_send(*body, m); };
  Json message = Json::parse(R"({"kind":"set","form":"main_form","object":"lbl","prop":"text","value":""})");
  int64_t i = 0;
  for (auto _ : state) {
    // The text counts up as "1", "2", "3", so no set writes the value the label already holds.
    // Making the string is part of the measured time.
    message["value"] = std::to_string(++i);
    // The loop calls the dispatcher itself and not through body_user_event, so it raises this flag
    // around the call by hand.
    body->in_host_message = true;
    HostMessageDispatcher{}(*body, nullptr, message);
    body->in_host_message = false;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SetDispatch);

// A project of one form that, once shown, sets its label `sets` times, then reads it `gets`
// times, then prints "done".
fs::path write_project(int sets, int gets) {
  // The process id keeps two bench processes apart. Within one process the path stays the same, so
  // each benchmark writes its script before its runs and removes the folder after them.
  const fs::path root = fs::temp_directory_path() / ("tolva-bench-hostlink-" + std::to_string(::getpid()));
  fs::create_directories(root / "forms");
  // The stream is a temporary, closed at the end of the statement, so the file is complete before
  // a host reads it. A count of 0 gives range(0), which leaves that loop without a pass; one
  // template thus serves sets alone and gets alone.
  std::ofstream(root / "forms/main_form.py") << "class MainForm(Form):\n    def main_form_show(self):\n"
                                             << "        for i in range(" << sets << "):\n            self.lbl.text = str(i)\n"
                                             << "        for i in range(" << gets << "):\n            t = self.lbl.text\n"
                                             << "        print(\"done\")\n";
  std::ofstream(root / "startup.py")
      << "from main_form import MainForm\napp = Application()\nmain_form = MainForm()\napp.run(main_form)\n";
  return root;
}

// The body, the host and a record of when each set and get reached the main thread.
struct ScriptRun {
  std::shared_ptr<platform_window::UserEventQueue> queue = std::make_shared<platform_window::UserEventQueue>();
  std::unique_ptr<DesktopBody> body = body_create(queue);
  std::vector<Clock::time_point> sets, gets;
  bool done = false;
  std::string output;

  // Runs the whole script inside the constructor and returns at "done" or after 120 seconds. A
  // timeout is not reported here: callers see it from the number of recorded sets or gets.
  ScriptRun(const fs::path& root) {
    auto doc = vesk_fm::fm_parse_document(kForm);
    auto project = test::host_fixture_project(root, *doc);
    // A stand-in window: show_form opens nothing, and the bench sends the form's on_show.
    body->forms.push_back({bench_form(), FormWindowSlot{1, false, nullptr}, false});
    body->main_form = 0;
    auto run = std::make_shared<BodyRun>();
    run->project = project;
    run->options.live = true;
    body->run = run;
    body->script_sink = [this](const Json& m) { host_link_send(*body, m); };
    body->host_dispatch = [this](DesktopBody& b, platform_window::EventLoop* loop, const Json& m) {
      const std::string& kind = m["kind"].get_ref<const std::string&>();
      const std::string op = kind == "call" ? m.value("op", "") : "";
      // The time is taken before the message is handled, so n stamps enclose n - 1 complete steps.
      if (kind == "set") sets.push_back(Clock::now());
      else if (op == "get") gets.push_back(Clock::now());
      HostMessageDispatcher{}(b, loop, m);
      // The on_show event starts the script's loops. It goes out after the dispatcher has handled
      // show_form.
      if (op == "show_form") body_send_script_message(b, body_ui_event("main_form", "main_form", "on_show"));
    };
    body->output_sink = [this](std::string_view, std::string_view text) {
      // The flag latches, so later output cannot clear it. The match needs "done\n" to arrive as
      // one piece of text.
      done = done || text == "done\n";
      if (output.size() < 2000) output += text;
    };
    launch_script_host(*body);
    const auto deadline = Clock::now() + std::chrono::seconds(120);
    while (!done && Clock::now() < deadline) {
      queue->wait_for_post(deadline);
      while (auto e = body_event_take(*queue)) body_user_event(*body, nullptr, std::move(*e));
    }
  }
  // The sinks capture this, so the run is shut down before the members they use are destroyed.
  ~ScriptRun() { shutdown_run(*body); }
};

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// The best time in seconds over the iterations, with 0 for not measured. The comparison in main is
// printed when both are set, so a filter that picks one benchmark gives no such line.
double g_in_process_calls = 0, g_cpython_calls = 0;

// Measures from the first set's arrival to the last, which leaves out the host's start. The
// 100,000 stamps span 99,999 intervals, hence the size minus one in the rate.
void BM_InProcessSets(benchmark::State& state) {
  const fs::path root = write_project(100000, 0);
  for (auto _ : state) {
    ScriptRun run(root);
    if (run.sets.size() < 2) {
      state.SkipWithError(("the script's sets did not arrive: " + run.output).c_str());
      break;
    }
    state.SetIterationTime(seconds(run.sets.front(), run.sets.back()));
    state.counters["sets_per_s"] = static_cast<double>(run.sets.size() - 1) / seconds(run.sets.front(), run.sets.back());
  }
  fs::remove_all(root);
}
BENCHMARK(BM_InProcessSets)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_InProcessCalls(benchmark::State& state) {
  const fs::path root = write_project(0, kCalls);
  for (auto _ : state) {
    ScriptRun run(root);
    // The time is quoted for exactly kCalls calls, so a partial run is an error and not a smaller
    // sample.
    if (run.gets.size() != static_cast<size_t>(kCalls)) {
      state.SkipWithError(("the script's calls did not arrive: " + run.output).c_str());
      break;
    }
    // The end is read after the run has seen "done", so the answer to the last get is included.
    const double t = seconds(run.gets.front(), Clock::now());
    state.SetIterationTime(t);
    g_in_process_calls = g_in_process_calls == 0 ? t : std::min(g_in_process_calls, t);
  }
  fs::remove_all(root);
}
BENCHMARK(BM_InProcessCalls)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// The script waits for each answer before it asks again, so the gap between two arrivals is one
// full round trip.
void BM_ChildGetRoundTrip(benchmark::State& state) {
  const fs::path root = write_project(0, 2000);
  // Must be set before ScriptRun launches its host, and is unset after the loop so that later
  // benchmarks run in process again.
  setenv("TOLVA_HOST_SUBPROCESS", "1", 1);
  for (auto _ : state) {
    ScriptRun run(root);
    if (run.gets.size() < 2) {
      state.SkipWithError(("the child's calls did not arrive: " + run.output).c_str());
      break;
    }
    std::vector<double> gaps;
    for (size_t i = 1; i < run.gets.size(); ++i) gaps.push_back(seconds(run.gets[i - 1], run.gets[i]));
    // Finds the median without a full sort: 2,000 gets give 1,999 gaps, and index 999 is the
    // middle one. A few slow gaps hardly move it.
    std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
    state.SetIterationTime(gaps[gaps.size() / 2]);
  }
  unsetenv("TOLVA_HOST_SUBPROCESS");
  fs::remove_all(root);
}
BENCHMARK(BM_ChildGetRoundTrip)->UseManualTime()->Iterations(3)->Unit(benchmark::kMicrosecond);

// The reference: CPython makes the same 10,000 get calls as JSON lines over pipes to a peer
// written with the standard library, and reports the loop's time.
void BM_CPythonCalls(benchmark::State& state) {
  const std::string command = "python3 -X utf8 -B " TOLVA_SOURCE_DIR "/tests/vesk-runtime/hostlink/cpython_calls.py " +
                              std::to_string(kCalls);
  for (auto _ : state) {
    FILE* p = ::popen(command.c_str(), "r");
    double t = 0;
    if (!p || std::fscanf(p, "%lf", &t) != 1) {
      if (p) ::pclose(p);
      state.SkipWithError("python3 gave no time");
      break;
    }
    ::pclose(p);
    state.SetIterationTime(t);
    g_cpython_calls = g_cpython_calls == 0 ? t : std::min(g_cpython_calls, t);
  }
}
BENCHMARK(BM_CPythonCalls)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

// The child mode is checked before the benchmark library sees the arguments, so a child becomes a
// host and does not start the benchmarks again.
int main(int argc, char** argv) {
  // The child host of BM_ChildGetRoundTrip is this program started again.
  if (argc > 1 && std::string(argv[1]) == "--vp-host") return vorara_max::run_vp_host();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_in_process_calls > 0 && g_cpython_calls > 0)
    std::printf("10,000 host calls: in-process host %.1f ms, CPython over JSON lines %.1f ms, ratio %.2f (target <= 1)\n",
                g_in_process_calls * 1e3, g_cpython_calls * 1e3, g_in_process_calls / g_cpython_calls);
  return 0;
}
