// One event round trip into a generated, rustc-compiled module whose handler makes one
// set_property callback, against a bare dlsym-resolved C function called with the same
// arguments. The module is generated from tests/fixtures/veskrust/proj and compiled here.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <string>

#include "vesk-rust/codegen.h"
#include "vesk-rust/module_abi.h"

namespace {

namespace fs = std::filesystem;
using vesk_rust::VrHostValue;

// A host whose operations do the least: the figure is the interface's own cost.
struct QuietHost final : vesk_rust::ModuleHost {
  // Compared with the iteration count after the loop, which shows that the handler made one
  // callback per event and was not passed over.
  uint64_t sets = 0;
  uint32_t set_property(std::string_view, std::string_view, std::string_view,
                        const VrHostValue&) override {
    ++sets;
    return 0;
  }
  // The two readers return 1 and leave the output value as it was, while the writers, print and
  // message_box return 0.
  uint32_t get_property(std::string_view, std::string_view, std::string_view, VrHostValue&) override { return 1; }
  uint32_t read_point(std::string_view, std::string_view, VrHostValue&) override { return 1; }
  uint32_t write_point(std::string_view, std::string_view, const VrHostValue&, std::string_view) override { return 0; }
  vesk_pal::Result<VrHostValue, vesk_rust::ModuleCallError> call_export(
      std::string_view, std::string_view, const std::vector<VrHostValue>&) override {
    return VrHostValue::null();
  }
  uint32_t print(uint32_t, std::string_view) override { return 0; }
  uint32_t message_box(std::string_view, std::string_view) override { return 0; }
  void debug_line(std::string_view, uint32_t, std::string_view, std::string_view) override {}
};

// Tries the rustc on PATH first, then the one under HOME. Running it with --edition=2024 makes a
// compiler that does not know the edition exit with an error, so it is passed over. An empty
// result means neither candidate will do.
std::string find_rustc() {
  const char* home = std::getenv("HOME");
  for (std::string c : {std::string("rustc"), std::string(home ? home : "") + "/.cargo/bin/rustc"}) {
    if (std::system(("command -v " + c + " >/dev/null 2>&1 && " + c +
                     " --edition=2024 --version >/dev/null 2>&1").c_str()) == 0)
      return c;
  }
  return {};
}

// After built() either module is set and error is empty, or module is empty and error holds the
// reason.
struct Built {
  std::optional<vesk_rust::LoadedModule> module;
  std::string error;
};

// The static's initialiser runs once, so the repetitions of the benchmark share one compiled
// module. A failure is kept too and is reported again without a second attempt.
Built& built() {
  static Built b = [] {
    Built out;
    const std::string rustc = find_rustc();
    if (rustc.empty()) {
      out.error = "no rustc with edition 2024";
      return out;
    }
    const fs::path dir = fs::temp_directory_path() / ("tolva_bench_vr_" + std::to_string(getpid()));
    fs::create_directories(dir / "g");
    auto project = vesk_project::load_project(fs::path(TOLVA_SOURCE_DIR) / "tests/fixtures/veskrust/proj");
    // A load error is passed on in the result type of the generator, so the single check below
    // covers both steps.
    auto sources = project ? vesk_rust::generate_module_sources(project.value())
                           : vesk_pal::Result<vesk_rust::GeneratedModuleSources>(vesk_pal::fail(project.error()));
    if (!sources) {
      out.error = sources.error();
      return out;
    }
    // The stream is a temporary, closed at the end of its statement, so the text is on disk before
    // rustc reads it.
    std::ofstream(dir / "g/bindings.rs") << sources.value().bindings;
    std::ofstream(dir / "g/lib.rs") << sources.value().entry;
    const std::string d = dir.string();
    // The SDK comes first because the module links against its rlib, and && skips the module if
    // that fails. The redirection belongs to the second command alone, so errors from the SDK
    // compile are still shown.
    const std::string cmd =
        rustc + " --edition=2024 --crate-type=rlib --crate-name vesk_rust_sdk -C opt-level=3 " +
        TOLVA_SOURCE_DIR "/sdk/vesk-rust-sdk/src/lib.rs -o " + d + "/libvesk_rust_sdk.rlib && " +
        rustc + " --edition=2024 --crate-type=cdylib --crate-name veskrust_user_module -C opt-level=3 -L " +
        d + " --extern vesk_rust_sdk=" + d + "/libvesk_rust_sdk.rlib " + d + "/g/lib.rs -o " + d +
        "/m.so 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) {
      out.error = "rustc failed";
      return out;
    }
    auto m = vesk_rust::load_module(dir / "m.so", vesk_rust::ModuleOrigin::Preview);
    fs::remove_all(dir);  // the loaded library stays mapped
    if (!m) {
      out.error = m.error();
      return out;
    }
    out.module.emplace(std::move(m.value()));
    return out;
  }();
  return b;
}

void BM_CallModuleHandler(benchmark::State& state) {
  Built& b = built();
  if (!b.module) {
    state.SkipWithError(b.error.c_str());
    return;
  }
  QuietHost host;
  // Read once ahead of the loop. The pointer leads into the loaded library, which the static Built
  // keeps for the rest of the process.
  const VrDispatchEventFn dispatch = b.module->descriptor().dispatch_event;
  for (auto _ : state) {
    auto r = vesk_rust::call_module_handler(dispatch, host, "main", "btnBench", "click", "btnBench_click");
    // Keeps the optimiser from dropping a result that nothing else reads.
    benchmark::DoNotOptimize(r);
  }
  if (host.sets != uint64_t(state.iterations())) state.SkipWithError("set_property not called");
}

void BM_BareCCall(benchmark::State& state) {
  // RTLD_NOW binds the library's symbols at load, so no lazy binding falls into the timed loop. If
  // the load fails, fn is null as well and the check below handles both cases.
  void* lib = dlopen(ABI_FIXTURE, RTLD_NOW | RTLD_LOCAL);
  auto* fn = lib ? reinterpret_cast<VrDispatchEventFn>(dlsym(lib, "abi_fixture_bare_call")) : nullptr;
  if (fn == nullptr) {
    state.SkipWithError("abi_fixture_bare_call not found");
    return;
  }
  QuietHost host;
  const VrHostVTable table = vesk_rust::build_host_vtable(host);
  for (auto _ : state) {
    // The four strings are wrapped inside the loop, so their small cost is part of the bare
    // figure.
    VrCallResult r = fn(&table, vesk_rust::make_vr_str("main"), vesk_rust::make_vr_str("btnBench"),
                        vesk_rust::make_vr_str("click"), vesk_rust::make_vr_str("btnBench_click"));
    benchmark::DoNotOptimize(r);
  }
  // Must follow the last call, since fn points into this library.
  dlclose(lib);
}

// Each benchmark runs five times and the report shows only the aggregates, such as mean, median
// and standard deviation.
BENCHMARK(BM_BareCCall)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_CallModuleHandler)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
