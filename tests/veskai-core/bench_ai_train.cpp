// One training epoch of the two presets on Fashion-MNIST: the MLP (16, 64, 16) on the digits
// 1-9 set (3060 samples; target 0.5 s) and the CNN (8, 16) on the 0-9 set (2125 samples;
// target 5 s), batch 32 with the validation pass, beside python3-torch training the same model
// from the same weights in the same data order with the same Adam, on 8 threads and on 1
// (ratio target 3 against the faster of the two).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "bench_ratio.h"
#include "veskai-core/dataset.h"
#include "veskai-core/init.h"
#include "veskai-core/presets.h"
#include "veskai-core/training.h"

namespace veskai_core {
namespace {

// Times one epoch of training for two models and compares time and loss with a Python reference.
// setup builds each model's data, graph and initial weights once, and both the benchmarks and the
// reference's input files draw on it, so the two sides start from the same state. After the
// benchmarks, main writes those files to a temporary directory, runs the reference on them and
// prints one row per model. Seed and batch size are fixed here, and the names "mlp" and "cnn" link
// benchmarks, files and reference results.
constexpr uint64_t kSeed = 1;
constexpr uint64_t kBatch = 32;
const char* const kFashion = "/usr/share/datasets/fashion-mnist";

// When error is not empty, the data, graph and init were never filled in, so users must test it
// first.
struct Setup {
  std::string name;
  float learning_rate = 0;
  std::shared_ptr<const InMemoryDataset> data;
  ModelGraph graph;
  std::optional<WeightsSnapshot> init;
  std::string error;
};

Setup make_setup(bool cnn) {
  Setup s;
  s.name = cnn ? "cnn" : "mlp";
  s.learning_rate = cnn ? 0.005f : 0.015f;
  Result<InMemoryDataset> d =
      cnn ? load_mnist_0_9(kFashion, kSeed) : load_mnist_1_9(kFashion, kSeed);
  Result<ModelGraph> g = cnn ? cnn_preset("model", 1, 28, 28, {8, 16}, 10, op::Relu{})
                             : mlp_preset("model", {16, 64, 16}, op::Relu{});
  // Either load may fail, for example when the dataset isn't installed. The message is kept so
  // that the benchmark can report it instead of ending the program.
  if (!d || !g) {
    s.error = !d ? d.error() : g.error();
    return s;
  }
  // Shared and const, so each training job can hold the same dataset without loading it again.
  s.data = std::make_shared<const InMemoryDataset>(std::move(*d));
  s.graph = std::move(*g);
  s.init = *init_graph_weights(s.graph, kSeed);
  return s;
}

// The mean batch loss of each model's last epoch, beside the reference's.
std::map<std::string, float> last_loss;

const Setup& setup(bool cnn) {
  // The first call builds both models, even when only one is asked for.
  static const Setup mlp = make_setup(false), conv = make_setup(true);
  return cnn ? conv : mlp;
}

void run_epoch(benchmark::State& state, bool cnn) {
  const Setup& s = setup(cnn);
  if (!s.error.empty()) {
    state.SkipWithError(s.error.c_str());
    return;
  }
  float loss = 0;
  for (auto _ : state) {
    // Every iteration builds its working weights from the same snapshot, so each one times the
    // first epoch and not a continuation. Building the job is part of the measured time.
    TrainingJob job{WorkingWeights(*s.init),
                    *engine_from_graph(s.graph, {}),
                    s.data,
                    TrainingHandles::make(),
                    1,
                    kBatch,
                    kSeed,
                    s.learning_rate,
                    nullptr};
    // Taken before the job is moved away, since the handles are the only way left to read the
    // outcome.
    TrainingHandles h = job.handles;
    run_training(std::move(job));
    TrainingStatus status = h.status->get();
    // The result of run_training shows up in the status only, so a failed run would otherwise be
    // timed as if it were a full epoch.
    if (status.state != TrainingState::Completed) {
      state.SkipWithError(status.error.value_or("not completed").c_str());
      return;
    }
    loss = status.history[0].train_loss;
  }
  state.counters["train_loss"] = loss;
  // Kept outside the benchmark because main prints it after all runs are over.
  last_loss[s.name] = loss;
}

void BM_epoch_mlp(benchmark::State& state) {
  run_epoch(state, false);
}
void BM_epoch_cnn(benchmark::State& state) {
  run_epoch(state, true);
}
// The iteration counts, 5 here and 3 for the CNN, are part of the registered names and must match
// the ones main puts together.
BENCHMARK(BM_epoch_mlp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_epoch_cnn)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The reference's input: each model's initial weights, and its data with the epoch's order.
bool write_reference_inputs(const std::string& dir) {
  for (bool cnn : {false, true}) {
    const Setup& s = setup(cnn);
    if (!s.error.empty()) return false;
    std::vector<size_t> order = index_range(s.data->train.labels.size());
    // The shuffle starts from the plain index order with seed 1 + kSeed = 2. Another seed or
    // starting order would give the reference different batches, and the losses could no longer be
    // compared.
    shuffle_indices(order, 1 + kSeed);  // epoch 1
    // The weight file takes float tensors, so labels and indices are converted. f32 holds integers
    // exactly up to 2^24, far above the few thousand samples here.
    auto as_tensor = [](const auto& values) {
      std::vector<float> v(values.begin(), values.end());
      uint64_t n = v.size();
      return *tensor_new({n}, std::move(v));
    };
    TensorMap data{{"x_train", s.data->train.inputs},
                   {"y_train", as_tensor(s.data->train.labels)},
                   {"x_val", s.data->validation.inputs},
                   {"y_val", as_tensor(s.data->validation.labels)},
                   {"order", as_tensor(order)}};
    if (!save_weights_file(dir + "/" + s.name + "_data.st", data)) return false;
    if (!save_weights_file(dir + "/" + s.name + "_weights.st", *s.init->weights)) return false;
  }
  return true;
}

}  // namespace
}  // namespace veskai_core

int main(int argc, char** argv) {
  using namespace veskai_core;
  benchmark::Initialize(&argc, argv);
  tolva_bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::string dir =
      (std::filesystem::temp_directory_path() / ("bench_ai_train_" + std::to_string(::getpid())))
          .string();
  std::filesystem::create_directories(dir);
  std::map<std::string, double> torch;
  // If a setup failed or a file couldn't be written, the reference is not run, the map stays empty
  // and its columns print as 0.
  if (write_reference_inputs(dir))
    torch = tolva_bench::reference_ns("/usr/bin/python3 " AI_TRAIN_REF " " + dir);
  // Only after the reference has finished, as it reads its input from this directory.
  std::filesystem::remove_all(dir);

  std::printf("\n%-28s %10s %10s %10s %10s %10s %12s %12s\n", "one epoch, batch 32", "ours ms",
              "torch8 ms", "torch1 ms", "target ms", "ours/torch", "ours loss", "torch loss");
  for (bool cnn : {false, true}) {
    const Setup& s = setup(cnn);
    auto ours = reporter.ns_by_name.find("BM_epoch_" + s.name + "/iterations:" + (cnn ? "3" : "5") +
                                         "/real_time");
    if (ours == reporter.ns_by_name.end()) continue;
    // Tested with count first, so a missing result gives 0 and the ratio below is printed as 0
    // instead of dividing by it.
    double ref = torch.count(s.name + "_epoch") ? torch[s.name + "_epoch"] : 0;
    // Times are stored in nanoseconds, so dividing by 1e6 gives milliseconds. The operator[]
    // lookups add a 0 for an absent key. The loss travels in the same map but is printed as it is.
    std::printf("%-28s %10.1f %10.1f %10.1f %10s %10.2f %12.6f %12.6f\n",
                cnn ? "cnn (8, 16) on 0-9" : "mlp (16, 64, 16) on 1-9", ours->second / 1e6,
                torch[s.name + "_epoch_t8"] / 1e6, torch[s.name + "_epoch_t1"] / 1e6,
                cnn ? "<= 5000" : "<= 500", ref > 0 ? ours->second / ref : 0.0,
                static_cast<double>(last_loss[s.name]),
                torch.count(s.name + "_loss") ? torch[s.name + "_loss"] : 0.0);
  }
  benchmark::Shutdown();
  return 0;
}
