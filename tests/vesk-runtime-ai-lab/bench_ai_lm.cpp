// The language model at its default size (d_model 48, 4 heads, 2 layers, windows of 36) on the
// GPL-3 text: one training epoch of 140 steps through "train" and "poll" (target 1 s; ratio to
// python3-torch training the same transformer from the same weights with the same Adam, target
// 3), "predict" of 140 characters (target 50 ms), and the AIObserver drawing state of the
// default MLP at a 20,000-line budget (target 4 ms).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "bench_ratio.h"
#include "vesk-runtime-ai-lab/ai_lab.h"
#include "vesk-fm/document.h"
#include "vesk-runtime-ai-lab/observer.h"
#include "vesk-ui/form.h"
#include "vesk-ui/props.h"
#include "vesk-ui/view_frames.h"
#include "veskai-core/weights.h"

namespace {

namespace fs = std::filesystem;
using namespace vesk_runtime::ai_lab;

// Holds both lab projects and the reference's inputs, under a name unique to this process. The
// last step of main removes it.
const fs::path kRoot = fs::temp_directory_path() / ("bench_ai_lm_" + std::to_string(::getpid()));
// Passed with every call for the control "lm", so bootstrap, train, poll and predict all describe
// the same shape: width 48, 4 heads, 2 layers, windows of 36.
const Json kLmProps = {{"model_type", "transformer"}, {"hidden_layers", "48,4,2,36"}};

Result<Json> run(AiModelState& state, const std::string& control, const std::string& action,
                 std::vector<Json> args, const Json& props) {
  return dispatch(state, ai_model_call_from_props(control, action, std::move(args), props, ""));
}

// Two separate projects, one with the language model and one with the default MLP, bootstrapped
// once for all benchmarks. A constructor cannot return a Result, so the first failure is kept in
// `error`, which each benchmark checks before it measures.
struct Lab {
  Lab() : lm(project().string(), ""), mlp((kRoot / "mlp").string(), "") {
    Result<Json> r = run(lm, "lm", "bootstrap", {}, kLmProps);
    if (!r) error = r.error();
    r = run(mlp, "m1", "bootstrap", {}, Json::object());
    if (!r && error.empty()) error = r.error();
  }
  // Called from the initializer of `lm`, so the book is already in its folder when the state is
  // built and bootstrapped. It is static because no member exists yet at that point. copy_file
  // throws if the system has no such licence file.
  static fs::path project() {
    fs::create_directories(kRoot / "lm/ai/datasets/books");
    fs::copy_file("/usr/share/common-licenses/GPL-3", kRoot / "lm/ai/datasets/books/gpl3.txt",
                  fs::copy_options::overwrite_existing);
    return kRoot / "lm";
  }
  AiModelState lm, mlp;
  // Empty when both bootstraps succeeded.
  std::string error;
};
Lab& lab() {
  static Lab l;
  return l;
}

// "train" only starts the run. The loop then polls until the state is no longer "running", so an
// iteration covers the start, the training and the polls.
void BM_lm_epoch(benchmark::State& s) {
  Lab& l = lab();
  if (!l.error.empty()) return s.SkipWithError(l.error.c_str());
  for (auto _ : s) {
    Result<Json> r = run(l.lm, "lm", "train", {1}, kLmProps);
    if (!r) return s.SkipWithError(r.error().c_str());
    for (;;) {
      r = run(l.lm, "lm", "poll", {}, kLmProps);
      if (!r) return s.SkipWithError(r.error().c_str());
      if ((*r)["state"] != "running") break;
      // The pause keeps polling from taking processor time from the training. It can add a little
      // over 200 microseconds to the measured time, which is small beside a target of one second.
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // Any other end, such as a cancelled or failed run, must not count as an epoch, so the whole
    // reply becomes the error text.
    if ((*r)["state"] != "completed") return s.SkipWithError(r->dump().c_str());
  }
}

void BM_lm_predict_140(benchmark::State& s) {
  Lab& l = lab();
  if (!l.error.empty()) return s.SkipWithError(l.error.c_str());
  for (auto _ : s) {
    Result<Json> r = run(l.lm, "lm", "predict", {"", 140}, kLmProps);
    if (!r) return s.SkipWithError(r.error().c_str());
  }
}

// The entry of an AIObserver with a 20,000-line budget on a form, as the body hands it over on
// each redraw.
void BM_observer_20000(benchmark::State& s) {
  Lab& l = lab();
  if (!l.error.empty()) return s.SkipWithError(l.error.c_str());
  const vesk_ui::Catalog& catalog = vesk_ui::Catalog::builtin();
  // The form is parsed and built once, outside the loop, so that only the making of the drawing
  // state is timed.
  auto doc = vesk_fm::fm_parse_document("Form Main:\n    AIObserver obs1:\n        max_lines = 20000\n");
  if (!doc) return s.SkipWithError(doc.error().c_str());
  const vesk_ui::FormState form = vesk_ui::form_from_definition(catalog, "Main", *doc, std::nullopt);
  // The cache outlives the iterations, as it would between redraws, so later passes can use what
  // the first one left in it.
  NeuralViewCache cache;
  for (auto _ : s) {
    // A fresh entry each time: between passes only the cache carries anything over.
    vesk_ui::ViewportJob entry;
    entry.name = "obs1";
    entry.rect = {0, 0, 800, 600};
    if (!ai_observer_state(l.mlp, form, catalog, false, entry, cache)) return s.SkipWithError("no network view");
    benchmark::DoNotOptimize(entry);
  }
}

// Five iterations are fixed because each one trains a full epoch.
BENCHMARK(BM_lm_epoch)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_lm_predict_140)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_observer_20000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The reference's input: the language model's initial weights, its training tokens and its
// configuration.
bool write_reference_inputs(const fs::path& dir) {
  // A new state on the same project, because lab().lm may have been trained by the time main gets
  // here and the reference has to start from the initial weights.
  AiModelState state((kRoot / "lm").string(), "");
  if (!run(state, "lm", "bootstrap", {}, kLmProps)) return false;
  const LmState& lm = state.lm_states.at("lm");
  // The tensor is made from floats. A float holds whole numbers exactly up to 16,777,216, so token
  // ids below that survive the conversion.
  std::vector<float> tokens(lm.tokens.begin(), lm.tokens.end());
  // Taken before the vector is moved into the tensor, after which its size can no longer be relied
  // on.
  const uint64_t n = tokens.size();
  veskai_core::TensorMap data{{"tokens", *veskai_core::tensor_new({n}, std::move(tokens))}};
  if (!veskai_core::save_weights_file((dir / "weights.st").string(), lm.params) ||
      !veskai_core::save_weights_file((dir / "tokens.st").string(), data))
    return false;
  std::ofstream config(dir / "config.json");
  config << Json{{"d_model", lm.config.d_model},
                 {"n_heads", lm.config.n_heads},
                 {"n_layers", lm.config.n_layers},
                 {"max_seq_len", lm.config.max_seq_len}}
                .dump();
  // False if the file could not be opened or a write failed; main then skips the reference run.
  return static_cast<bool>(config);
}

// Printed beside the results, so that a slow figure can be set against how busy the machine was.
std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  tolva_bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const fs::path dir = kRoot / "reference";
  fs::create_directories(dir);
  std::map<std::string, double> torch;
  if (write_reference_inputs(dir))
    torch = tolva_bench::reference_ns("/usr/bin/python3 " AI_LM_REF " " + dir.string());
  // Without a reference `torch` is empty and `ref` stays 0, which prints as a ratio of 0.00. The
  // 8-thread and 1-thread figures then print as 0.0, since operator[] adds missing names with 0.
  const double epoch = reporter.at("BM_lm_epoch"), ref = torch.count("lm_epoch") ? torch["lm_epoch"] : 0;
  std::printf("\n%-36s %10s %10s %12s\n", "", "ours ms", "target ms", "ours/torch");
  std::printf("%-36s %10.1f %10s %12.2f (torch %.1f ms: 8 threads %.1f, 1 thread %.1f; target <= 3)\n",
              "one epoch, 140 steps", epoch / 1e6, "<= 1000", ref > 0 ? epoch / ref : 0.0, ref / 1e6,
              torch["lm_epoch_t8"] / 1e6, torch["lm_epoch_t1"] / 1e6);
  std::printf("%-36s %10.2f %10s\n", "predict, 140 characters", reporter.at("BM_lm_predict_140") / 1e6, "<= 50");
  std::printf("%-36s %10.3f %10s\n", "observer drawing state, 20000 lines", reporter.at("BM_observer_20000") / 1e6,
              "<= 4");
  std::printf("load average %s\n", load_average().c_str());
  benchmark::Shutdown();
  // The language model's states are dropped before their folder is deleted. The Lab itself is
  // static and lives until the program exits.
  lab().lm.lm_states.clear();
  fs::remove_all(kRoot);
  return 0;
}
