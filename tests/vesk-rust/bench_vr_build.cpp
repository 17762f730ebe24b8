// The build side's figures: a backend "status" round trip and a cached "build_preview" through
// a running `TolvaRuntime --vr-backend`, and the metadata check of the one-form fixture module
// beside the reference, `rustc --emit=metadata` of the same crate run by hand.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_vr_support.h"
#include "platform-process/captured_run.h"
#include "platform-process/child_process.h"
#include "vesk-project/project.h"
#include "vesk-rust/builds.h"
#include "vesk-rust/toolchain.h"

namespace {

namespace fs = std::filesystem;

using vr_bench::kProject;
using vr_bench::kSdk;
using vr_bench::project;
using vr_bench::scratch;

// One backend for the whole run, spoken to line by line.
struct Backend {
  platform_process::ChildProcess child;
  // Requests go into in and replies come out of out. Both stay -1 until the constructor has taken
  // the two pipe ends from the child.
  int in = -1, out = -1;
  // Bytes read but not yet returned. A read can end in the middle of a line or run past it, so the
  // rest is kept for the next ask().
  std::string pending;

  Backend() {
    // Runs before the spawn because scratch() sets LOCALAPPDATA in this process, and a change made
    // after a child has started cannot reach that child's environment.
    scratch();
    auto started = platform_process::spawn_child({TOLVA_RUNTIME, {"--vr-backend"}, {}, std::nullopt});
    if (!started) std::abort();
    child = std::move(*started);
    in = child.take_stdin();
    out = child.take_stdout();
  }
  // Sends one request and blocks until a whole line has come back. An empty string stands for a
  // short or failed write, a closed pipe or a read error; the callers then miss the text they
  // search for and report it.
  std::string ask(const std::string& line) {
    const std::string text = line + "\n";
    if (::write(in, text.data(), text.size()) != ssize_t(text.size())) return {};
    for (;;) {
      // The buffer is searched before reading, so a reply that is already complete is returned
      // without blocking. With "ab\ncd" pending, the reply is "ab" and "cd" stays.
      if (const size_t nl = pending.find('\n'); nl != std::string::npos) {
        std::string reply = pending.substr(0, nl);
        pending.erase(0, nl + 1);
        return reply;
      }
      char buf[4096];
      const ssize_t n = ::read(out, buf, sizeof buf);
      if (n <= 0) return {};
      pending.append(buf, size_t(n));
    }
  }
};

// The child starts on the first call and serves both backend benchmarks. They fetch it ahead of
// their loops, so its start is not timed.
Backend& backend() {
  static Backend b;
  return b;
}

void BM_BackendStatusRoundTrip(benchmark::State& state) {
  Backend& b = backend();
  for (auto _ : state) {
    const std::string reply = b.ask(R"({"cmd":"status"})");
    if (reply.find("status_ok") == std::string::npos) state.SkipWithError("no status_ok");
  }
}
BENCHMARK(BM_BackendStatusRoundTrip)->Unit(benchmark::kMillisecond);

void BM_PreviewCacheHit(benchmark::State& state) {
  Backend& b = backend();
  const std::string request = R"({"cmd":"build_preview","request_id":1,"doc_version":1,"project_path":")" +
                              kProject.string() + R"(","work_dir":")" + (scratch() / "preview").string() +
                              R"(","sdk_path":")" + kSdk.string() + R"("})";
  // This untimed build fills the cache. The loop then repeats the very same request; without the
  // first one, the opening iteration would time a real build and find no cache_hit.
  if (b.ask(request).find("\"ok\":true") == std::string::npos) {
    state.SkipWithError("the first preview build failed");
    return;
  }
  for (auto _ : state) {
    const std::string reply = b.ask(request);
    if (reply.find("\"cache_hit\":true") == std::string::npos) state.SkipWithError("no cache hit");
  }
}
BENCHMARK(BM_PreviewCacheHit)->Unit(benchmark::kMillisecond);

void BM_CheckOneFormModule(benchmark::State& state) {
  const fs::path work = scratch() / "check";
  if (!vesk_rust::rustc_check_module(project(), work, kSdk)) {  // SDK rlib and incremental state warm
    state.SkipWithError("check failed");
    return;
  }
  for (auto _ : state) {
    auto r = vesk_rust::rustc_check_module(project(), work, kSdk);
    if (!r) state.SkipWithError("check failed");
  }
}
BENCHMARK(BM_CheckOneFormModule)->Unit(benchmark::kMillisecond)->Iterations(5);

// Reference: the compiler alone on the crate the check wrote, without incremental state.
void BM_ReferenceRustcMetadata(benchmark::State& state) {
  const fs::path work = scratch() / "check";
  auto toolchain = vesk_rust::find_toolchain();
  // The check is run here for what it writes: crate/src/lib.rs under work is the input of the
  // reference compile. The benchmark therefore also works when a filter selects it alone.
  if (!toolchain || !vesk_rust::rustc_check_module(project(), work, kSdk)) {
    state.SkipWithError("no toolchain");
    return;
  }
  auto sdk = vesk_rust::sdk_rlib_cache(*toolchain, kSdk);
  if (!sdk) {
    state.SkipWithError("no SDK rlib");
    return;
  }
  // The crate finds the SDK through the --extern path, and -L dependency adds the rlib's folder to
  // the search for indirect dependencies.
  const std::vector<std::string> args = {"--edition=2024", "--crate-name", "veskrust_user_module", "--crate-type=lib",
                                         "--emit=metadata", "--extern", "vesk_rust_sdk=" + sdk->rlib.string(), "-L",
                                         "dependency=" + sdk->folder.string(), "--out-dir", (scratch() / "ref").string(),
                                         (work / "crate/src/lib.rs").string()};
  for (auto _ : state) {
    auto r = platform_process::run_captured(toolchain->rustc, args);
    if (!r || r->status != 0) state.SkipWithError("rustc failed");
  }
}
BENCHMARK(BM_ReferenceRustcMetadata)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
