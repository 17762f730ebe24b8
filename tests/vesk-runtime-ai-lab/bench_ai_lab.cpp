// The lab's interactive actions: "bootstrap" of the default MLP (synthetic digits and the first
// revision's three files; target 50 ms), "predict" on the pad (target 1 ms) and "video_step"
// with 12 frames (target 20 ms), beside `tolva-ai forward` of the same model on one sample as
// a whole program (the ratio is reported).
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "bench_ratio.h"
#include "vesk-runtime-ai-lab/ai_lab.h"
#include "veskai-core/dataset.h"
#include "veskai-core/init.h"
#include "veskai-core/presets.h"
#include "veskai-core/weights.h"

namespace {

namespace fs = std::filesystem;
using namespace vesk_runtime::ai_lab;

// The process id in the name keeps two runs at once out of each other's files. The benchmarks'
// projects and the reference's tensor files lie below this folder, so main can delete them in one
// call.
const fs::path kRoot = fs::temp_directory_path() / ("bench_ai_lab_" + std::to_string(::getpid()));

// Sends one action for the control "m1" with an empty props object, so the model keeps its default
// shape. A failure comes back in the Result, for the caller to check.
Result<Json> run(AiModelState& state, const std::string& action, std::vector<Json> args = {}) {
  return dispatch(state, ai_model_call_from_props("m1", action, std::move(args), Json::object(), ""));
}

void BM_bootstrap(benchmark::State& s) {
  uint64_t n = 0;
  for (auto _ : s) {
    s.PauseTiming();
    // A new folder for each iteration (boot0, boot1, ...) makes bootstrap write a first revision
    // every time. Creating the state and deleting the folder happen while the timer is paused.
    fs::path project = kRoot / ("boot" + std::to_string(n++));
    AiModelState state(project.string(), "");
    s.ResumeTiming();
    Result<Json> reply = run(state, "bootstrap");
    if (!reply) s.SkipWithError(reply.error().c_str());
    s.PauseTiming();
    fs::remove_all(project);
    s.ResumeTiming();
  }
}

// One bootstrapped model shared by the predict and video benchmarks. Both fetch it before their
// timed loop, so the bootstrap is not part of their figures.
struct Ready {
  Ready() : state((kRoot / "ready").string(), "") { (void)run(state, "bootstrap"); }
  AiModelState state;
};
// The static is built on the first call, so no model is made when neither benchmark is selected.
Ready& ready() {
  static Ready r;
  return r;
}

void BM_predict(benchmark::State& s) {
  AiModelState& state = ready().state;
  for (auto _ : s) {
    Result<Json> reply = run(state, "predict");
    if (!reply) s.SkipWithError(reply.error().c_str());
  }
}

void BM_video_step_12(benchmark::State& s) {
  AiModelState& state = ready().state;
  for (auto _ : s) {
    // The second argument is the number of frames, so one iteration is the whole twelve-frame
    // action and not a single frame.
    Result<Json> reply = run(state, "video_step", {"", 12});
    if (!reply) s.SkipWithError(reply.error().c_str());
  }
}

// The count is fixed because the library chooses iterations from measured time, which leaves out
// the paused folder work done here in every iteration.
BENCHMARK(BM_bootstrap)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(40);
BENCHMARK(BM_predict)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_video_step_12)->Unit(benchmark::kMillisecond)->UseRealTime();

// Wall time of one `tolva-ai forward` of the default MLP on one sample, best of `runs`.
double forward_reference_ns(int runs) {
  using namespace veskai_core;
  fs::path dir = kRoot / "reference";
  fs::create_directories(dir);
  // These widths must agree with "mlp:16,64,16" on the command line below, or the saved weights
  // would not fit the model the program builds.
  veskai_core::Result<ModelGraph> graph = mlp_preset("model", {16, 64, 16}, op::Relu{});
  if (!graph) return 0;
  veskai_core::Result<WeightsSnapshot> weights = init_graph_weights(*graph, 42);
  InMemoryDataset digits = build_synthetic_digits_1_9(42);
  veskai_core::Result<Batch> sample = dataset_sample(digits.validation, 0);
  if (!weights || !sample) return 0;
  // The program takes its input from a tensor file: one row of 784 values under the name "x".
  TensorMap batch{{"x", *tensor_new({1, 784}, std::vector<float>(sample->inputs.data().begin(),
                                                                 sample->inputs.data().end()))}};
  if (!save_weights_file((dir / "w.st").string(), *weights->weights) ||
      !save_weights_file((dir / "b.st").string(), batch))
    return 0;
  const std::string program = std::string(TOLVA_BIN_DIR) + "/tolva-ai";
  double best = 0;
  for (int i = 0; i < runs; ++i) {
    // The clock starts before the fork, so the figure includes process start, loading both files
    // and writing the output.
    auto start = std::chrono::steady_clock::now();
    pid_t pid = ::fork();
    // If execl fails, _exit ends the child at once without running the parent's exit handlers, and
    // status 127 tells the parent that nothing was measured.
    if (pid == 0) {
      std::freopen("/dev/null", "w", stdout);
      ::execl(program.c_str(), program.c_str(), "forward", "--preset", "mlp:16,64,16",
              (dir / "w.st").c_str(), (dir / "b.st").c_str(), (dir / "out.st").c_str(),
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // One failed run discards the earlier ones too: 0 means "no reference", and main then prints a
    // ratio of 0.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 0;
    double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start)
                    .count();
    // A best of 0 means no run yet. Runs of 5.1, 4.8 and 5.0 ms leave 4.8.
    if (best == 0 || ns < best) best = ns;
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  tolva_bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double reference = forward_reference_ns(20);
  std::printf("\n%-28s %12s %12s %12s\n", "action", "ours ms", "target ms", "ours/forward");
  struct Row {
    const char* name;
    const char* function;
    const char* target;
  } rows[] = {{"bootstrap (default MLP)", "BM_bootstrap", "<= 50"},
              {"predict on the pad", "BM_predict", "<= 1"},
              {"video_step, 12 frames", "BM_video_step_12", "<= 20"}};
  for (const Row& r : rows) {
    // The value is taken as nanoseconds whatever unit the benchmark displays: 2,500,000 prints as
    // 2.500 ms.
    double ours = reporter.at(r.function);
    std::printf("%-28s %12.3f %12s %12.3f\n", r.name, ours / 1e6, r.target,
                reference > 0 ? ours / reference : 0.0);
  }
  std::printf("%-28s %12.3f\n", "tolva-ai forward (program)", reference / 1e6);
  benchmark::Shutdown();
  fs::remove_all(kRoot);
  return 0;
}
