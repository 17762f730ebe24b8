// The hosts besides VoraRa. An external CPython running the embedded `tolva` package, from its
// launch to its "ready" line, beside `python3 -c pass` of the same interpreter; and a button
// click dispatched to a VeskRust module (its handler prints and sets a label, applied to a real
// form), beside the in-process VoraRa host answering the same click with its "set".
#include <benchmark/benchmark.h>

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform-process/child_process.h"
#include "platform-window/event_loop.h"
#include "vesk-fm/document.h"
#include "vesk-runtime/desktop_body.h"
#include "vesk-runtime/python_host.h"
#include "vesk-runtime/veskrust_host.h"
#include "vesk-ui/form.h"
#include "../support/click_session.h"
#include "../support/figures.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

fs::path g_data;  // where the package is written

// Reads the child's standard output until a line holding `needle`; false at its end.
bool read_until(int fd, std::string_view needle) {
  std::string buffer;
  char chunk[4096];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n <= 0) return false;
    buffer.append(chunk, static_cast<size_t>(n));
    if (buffer.find(needle) != std::string::npos) return true;
  }
}

void BM_CPythonHostReady(benchmark::State& state, std::string python) {
  auto spec = vesk_runtime::prepare_python_host(python, g_data.string(), std::getenv("PYTHONPATH"));
  if (!spec) return state.SkipWithError(spec.error().c_str());
  for (auto _ : state) {
    auto child = platform_process::spawn_child(*spec);
    if (!child) return state.SkipWithError(child.error().c_str());
    const int out = child->take_stdout();
    const bool ready = read_until(out, "\"kind\":\"ready\"");
    state.PauseTiming();
    ::close(child->take_stdin());  // the end of its input ends the host
    child->wait();
    ::close(out);
    state.ResumeTiming();
    if (!ready) return state.SkipWithError("the host ended before ready");
  }
}

void BM_PythonPass(benchmark::State& state, std::string python) {
  platform_process::SpawnSpec spec;
  spec.program = python;
  spec.args = {"-c", "pass"};
  for (auto _ : state) {
    auto child = platform_process::spawn_child(spec);
    if (!child) return state.SkipWithError(child.error().c_str());
    child->wait();
  }
}

// ---- event dispatch -------------------------------------------------------------------------

constexpr const char* kForm =
    "Form Main:\n"
    "    Label lblMsg:\n"
    "        text = \"等待\"\n"
    "    Button button1:\n"
    "        text = \"按我\"\n";

void BM_VeskRustDispatch(benchmark::State& state) {
  using namespace vesk_runtime;
  auto queue = std::make_shared<platform_window::UserEventQueue>();
  auto body = body_create(queue);
  auto doc = vesk_fm::fm_parse_document(kForm);
  auto form = vesk_ui::load_form_layers(*body->catalogue, "Main", *doc);
  if (!form) return state.SkipWithError(form.error().c_str());
  OpenForm record;
  record.state = std::make_shared<vesk_ui::FormState>(std::move(*form));
  body->forms.push_back(std::move(record));
  size_t printed = 0;
  body->output_sink = [&](std::string_view, std::string_view) { ++printed; };
  auto library = vesk_rust::load_module(STUB_MODULE, vesk_rust::ModuleOrigin::Embedded);
  if (!library) return state.SkipWithError(library.error().c_str());
  auto rt = std::make_shared<VeskRustRuntime>();
  rt->enabled = true;
  auto module = std::make_shared<LoadedVeskRustModule>();
  module->descriptor = library->descriptor();
  module->library = std::make_shared<vesk_rust::LoadedModule>(std::move(*library));
  rt->module = std::move(module);
  VeskRustBinding binding;
  binding.rust_handler = "button1_click";
  binding.rust_dispatch = true;
  rt->handlers[{"Main", "button1", "click"}] = binding;
  body->veskrust = rt;
  const Json click = body_ui_event("Main", "button1", "on_click");
  for (auto _ : state) body_send_script_message(*body, click);
  if (printed != static_cast<size_t>(state.iterations())) state.SkipWithError("the handler did not run");
}

// The in-process VoraRa host with the same form, its handler printing and setting the label;
// the time from the click event to the host's "set".
void BM_VoraRaDispatch(benchmark::State& state) {
  using bench_support::Json;
  bench_support::ClickForm form;
  form.button = "button1";
  form.label = "lblMsg";
  form.handler_body = "        print(\"按下\")\n        self.lblMsg.text = \"按下\"\n";
  bench_support::InProcessEnd host;
  if (!host.start(form)) return state.SkipWithError("the host did not start the form");
  const Json click = bench_support::click_event(form);
  for (auto _ : state) {
    host.send(click);
    std::optional<Json> m;
    while ((m = host.receive()) && (*m)["kind"] != "set") {
    }
    if (!m) {
      state.SkipWithError("the host ended");
      break;
    }
  }
  host.finish();
}

}  // namespace

BENCHMARK(BM_VeskRustDispatch)->UseRealTime()->MinTime(1.0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VoraRaDispatch)->UseRealTime()->MinTime(1.0)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The interpreter a project would find, and Debian's own when that is another one.
  std::vector<std::pair<std::string, std::string>> pythons;
  if (auto found = vesk_runtime::find_python_interpreter(vesk_runtime::PythonSearch::from_environment(std::nullopt)))
    pythons.emplace_back("found", *found);
  if (fs::exists("/usr/bin/python3") && (pythons.empty() || pythons[0].second != "/usr/bin/python3"))
    pythons.emplace_back("debian", "/usr/bin/python3");
  for (const auto& [label, path] : pythons) {
    benchmark::RegisterBenchmark(("BM_CPythonHostReady/" + label).c_str(), BM_CPythonHostReady, path)
        ->UseRealTime()->Iterations(20)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_PythonPass/" + label).c_str(), BM_PythonPass, path)
        ->UseRealTime()->Iterations(20)->Unit(benchmark::kMillisecond);
  }
  g_data = fs::temp_directory_path() / ("tolva_bench_other_hosts-" + std::to_string(::getpid()));
  bench_support::Figures figures;
  benchmark::RunSpecifiedBenchmarks(&figures);
  std::error_code ec;
  fs::remove_all(g_data, ec);
  auto ns = [&](const std::string& name) { return figures.ns.count(name) ? figures.ns[name] : 0.0; };
  std::printf("\n");
  for (const auto& [label, path] : pythons) {
    const double ready = ns("BM_CPythonHostReady/" + label), bare = ns("BM_PythonPass/" + label);
    if (bare > 0)
      std::printf("CPython host to ready (%s): %.1f ms (target <= 400 ms), python3 -c pass %.1f ms, ratio %.2f\n",
                  path.c_str(), ready / 1e6, bare / 1e6, ready / bare);
  }
  if (ns("BM_VoraRaDispatch") > 0)
    std::printf("VeskRust dispatch: %.2f us (target <= 20 us), VoraRa in-process %.2f us, ratio %.3f\n",
                ns("BM_VeskRustDispatch") / 1e3, ns("BM_VoraRaDispatch") / 1e3,
                ns("BM_VeskRustDispatch") / ns("BM_VoraRaDispatch"));
  benchmark::Shutdown();
  return 0;
}
