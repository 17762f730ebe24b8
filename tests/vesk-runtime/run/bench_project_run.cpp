// scripts/bench project_run: a run of TolvaRuntime from its start to "runtime host started (" for
// a five-form project, and the shutdown of a run whose child host stops promptly, each beside
// the whole run of `TolvaRuntime --veskrt-info` (start, one line, exit) measured the same way.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "bench_ratio.h"

namespace fs = std::filesystem;

namespace {

// The runtime as a hard link in a folder of its own, so its log holds only the bench's runs.
struct Runtime {
  fs::path dir = fs::temp_directory_path() / ("tolva-bench-run-" + std::to_string(::getpid()));
  fs::path exe = dir / "TolvaRuntime";
  Runtime() {
    fs::create_directories(dir);
    std::error_code ec;
    fs::create_hard_link(fs::path(TOLVA_BIN_DIR) / "TolvaRuntime", exe, ec);
    if (ec) fs::copy_file(fs::path(TOLVA_BIN_DIR) / "TolvaRuntime", exe, fs::copy_options::overwrite_existing);
  }
  ~Runtime() { fs::remove_all(dir); }
  fs::path log() const { return dir / "TolvaRuntime.log"; }
};

Runtime& runtime() {
  static Runtime r;
  return r;
}

struct Child {
  pid_t pid = -1;
  int input = -1;  // the write end of its standard input
};

Child start(const std::vector<std::string>& args) {
  int in[2];
  if (::pipe(in) != 0) std::abort();
  Child c;
  c.pid = ::fork();
  if (c.pid == 0) {
    ::dup2(in[0], 0);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::close(in[0]);
    ::close(in[1]);
    std::vector<char*> argv;
    std::string exe = runtime().exe.string();
    argv.push_back(exe.data());
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(exe.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(in[0]);
  c.input = in[1];
  return c;
}

void finish(Child& c) {
  if (c.input >= 0) ::close(c.input);
  int st = 0;
  if (c.pid > 0) ::waitpid(c.pid, &st, 0);
}

// Waits until the log, read from `offset`, holds `text`; returns the new end, or nothing when
// the child ended first (its line will never come, and waiting on would hang the whole run).
std::optional<size_t> wait_for_log(Child& c, const std::string& text, size_t offset) {
  for (;;) {
    std::ifstream in(runtime().log(), std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (all.size() > offset) {
      const size_t at = all.find(text, offset);
      if (at != std::string::npos) return at + text.size();
    }
    int st = 0;
    if (::waitpid(c.pid, &st, WNOHANG) == c.pid) {
      c.pid = -1;
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

size_t log_size() {
  std::error_code ec;
  auto n = fs::file_size(runtime().log(), ec);
  return ec ? 0 : static_cast<size_t>(n);
}

void BM_VeskrtInfo(benchmark::State& state) {
  for (auto _ : state) {
    Child c = start({"--veskrt-info"});
    finish(c);
  }
}
BENCHMARK(BM_VeskrtInfo)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_StartToHostStarted(benchmark::State& state) {
  ::setenv("TOLVA_SCRIPTED_INPUT", "1", 1);
  ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
  ::unsetenv("TOLVA_HOST_SUBPROCESS");
  const std::string project = std::string(TOLVA_SOURCE_DIR) + "/tests/fixtures/run/five";
  for (auto _ : state) {
    const size_t offset = log_size();
    const auto t0 = std::chrono::steady_clock::now();
    Child c = start({"--studio", project});
    if (!wait_for_log(c, "runtime host started (", offset)) {
      finish(c);
      state.SkipWithError("the runtime ended before its host started");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    state.PauseTiming();
    finish(c);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartToHostStarted)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

void BM_ShutdownWithPromptChildHost(benchmark::State& state) {
  ::setenv("TOLVA_SCRIPTED_INPUT", "1", 1);
  ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
  ::setenv("TOLVA_HOST_SUBPROCESS", "1", 1);
  const std::string project = std::string(TOLVA_SOURCE_DIR) + "/tests/fixtures/run/five";
  for (auto _ : state) {
    const size_t offset = log_size();
    Child c = start({"--studio", project});
    if (!wait_for_log(c, "runtime host ready (", offset)) {  // the child host is up and waiting
      finish(c);
      state.SkipWithError("the runtime ended before its child host was ready");
      break;
    }
    const auto t0 = std::chrono::steady_clock::now();
    finish(c);  // the end of input ends the run: quit, host stopped, status, exit
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  ::unsetenv("TOLVA_HOST_SUBPROCESS");
}
BENCHMARK(BM_ShutdownWithPromptChildHost)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  tolva_bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double info = reporter.at("BM_VeskrtInfo");
  if (info > 0) {
    std::printf("start to host started (five forms): %.1f ms, %.2f x the --veskrt-info run (target 300 ms)\n",
                reporter.at("BM_StartToHostStarted") / 1e6, reporter.at("BM_StartToHostStarted") / info);
    std::printf("shutdown with a prompt child host: %.1f ms, %.2f x the --veskrt-info run (target 50 ms)\n",
                reporter.at("BM_ShutdownWithPromptChildHost") / 1e6,
                reporter.at("BM_ShutdownWithPromptChildHost") / info);
  }
  benchmark::Shutdown();
  return 0;
}
