// Taste runs: the baseline and the variant pass over the same examples, the short private
// training of TrainTaste, the baseline invariant and the experiment file.
#include "veskai-core/taste.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>

#include "elapsed.h"
#include "file_io.h"
#include "fm_lines.h"
#include "number_text.h"
#include "overload.h"
#include "vesk-pal/text.h"
#include "veskai-core/adam.h"
#include "veskai-core/engine.h"
#include "veskai-core/loss.h"
#include "veskai-core/workspace.h"

namespace veskai_core {

using vesk_pal::cat;
using vesk_pal::fail;

namespace {

// The key that orders floats in IEEE total order (a positive NaN above everything).
int32_t total_order_key(float v) {
  // The bits are copied with memcpy because reading a float through an int32_t pointer would be
  // undefined behaviour.
  int32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  // Negative floats have the sign bit set and grow in bits as they fall in value, so their other
  // 31 bits are flipped. For example -0.0 (0x80000000) becomes -1, just below the key 0 of +0.0,
  // and a negative NaN lands below -inf.
  return bits < 0 ? bits ^ INT32_MAX : bits;
}

// Writes a double without an exponent, in the shortest digits that read back to the same value.
// The longest such text, a tiny value with over 300 zeros after the point, stays under 400
// characters, so the buffer cannot run out.
std::string f64_plain_text(double v) {
  if (!std::isfinite(v)) return std::isnan(v) ? "NaN" : (v < 0 ? "-inf" : "inf");
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

// The words go into the experiment file. The last return is reached only by a value outside the
// enumerators.
const char* split_file_text(DatasetSplit split) {
  switch (split) {
    case DatasetSplit::Train: return "train";
    case DatasetSplit::Validation: return "validation";
    case DatasetSplit::HoldoutTest: return "holdout_test";
  }
  return "validation";
}

// Writes one hook as a level 1 header with its fields at level 2. The fields common to every hook
// come first, then a "kind" line and the fields of that kind, so a reader knows the kind before
// its numbers.
void write_intervention(FmLines& w, const Intervention& iv) {
  w.header("Intervention", iv.id, 1);
  w.text("node_id", iv.node_id, 2);
  w.raw("port", hook_port_text(iv.port), 2);
  w.flag("enabled", iv.enabled, 2);
  // The visit picks the lambda by the variant's current alternative. A new hook kind needs a
  // lambda of its own here, or the code does not compile.
  std::visit(Overload{
                 [&](const hook::GaussianNoise& k) {
                   w.raw("kind", "gaussian_noise", 2);
                   w.real("std", k.std, 2);
                   w.number("seed", k.seed, 2);
                 },
                 [&](const hook::NeuronMask& k) {
                   w.raw("kind", "neuron_mask", 2);
                   w.real("ratio", k.ratio, 2);
                   w.numbers("indices", k.indices, 2);
                   w.number("seed", k.seed, 2);
                 },
                 [&](const hook::ActivationScale& k) {
                   w.raw("kind", "activation_scale", 2);
                   w.real("factor", k.factor, 2);
                   // An unset index leaves the line out, which keeps it distinct from index 0.
                   if (k.neuron_index) w.number("neuron_index", *k.neuron_index, 2);
                 },
                 [&](const hook::WeightPatch& k) {
                   w.raw("kind", "weight_patch", 2);
                   w.number("row", k.row, 2);
                   w.number("col", k.col, 2);
                   w.real("value", k.value, 2);
                 },
             },
             iv.kind);
}

// Serves both sides of the comparison, told apart by `name`. A loss or accuracy that was not
// measured has no line, so it cannot be taken for a measured 0.
void write_metrics_block(FmLines& w, std::string_view name, const Metrics& m) {
  w.header("Metrics", name, 1);
  if (m.loss) w.real("loss", *m.loss, 2);
  if (m.accuracy) w.real("accuracy", *m.accuracy, 2);
  w.numbers("top_predictions", m.top_predictions, 2);
}

// Nests three levels: the trace at 1, its step, loss and nodes at 2, and the statistics of each
// node's activation at 3.
void write_trace_block(FmLines& w, std::string_view name, const Trace& t) {
  w.header("Trace", name, 1);
  w.number("step", t.step, 2);
  if (t.loss) w.real("loss", *t.loss, 2);
  for (const NodeTrace& node : t.node_traces) {
    w.header("NodeTrace", node.node_id, 2);
    const TensorStats& s = node.activation;
    w.flag("intervened", node.intervened, 3);
    w.numbers("shape", s.shape, 3);
    w.real("mean", s.mean, 3);
    w.real("std", s.std, 3);
    w.real("min", s.min, 3);
    w.real("max", s.max, 3);
    w.real("l2_norm", s.l2_norm, 3);
    w.real("zero_ratio", s.zero_ratio, 3);
    w.reals("sample", s.sample, 3);
  }
}

struct PassOutcome {
  Metrics metrics;
  std::optional<Trace> trace;
};

// Both the baseline and the variant are measured here, on the same batch and at step 0, so their
// metrics and traces can be compared line by line. The first failing call ends the pass with its
// error.
Result<PassOutcome> evaluate(const CpuEngine& engine, const Batch& data, const TensorMap& params) {
  EngineForward f = VESK_TRY(forward_eval(engine, data.inputs, params, 0, TraceMode::Inspect));
  BatchLoss loss = VESK_TRY(batch_loss(f.output, data.labels));
  float accuracy = VESK_TRY(batch_accuracy(f.output, data.labels));
  PassOutcome out;
  out.metrics.top_predictions = top_predictions(f.output);
  out.metrics.loss = loss.loss;
  out.metrics.accuracy = accuracy;
  out.trace = std::move(f.trace);
  // The loss is already in the metrics, so the trace drops its own, and the step is pinned to 0
  // because no training step belongs to this pass.
  if (out.trace) {
    out.trace->loss.reset();
    out.trace->step = 0;
  }
  return out;
}

// Runs `steps` Adam updates on the working weights only. The order is shuffled once from `seed`
// and reused on every lap through the split.
Status train_variant(const CpuEngine& engine, const SplitData& train, WorkingWeights& weights,
                     uint64_t steps, uint64_t seed) {
  const size_t p = train.labels.size();
  if (p == 0) return fail("TrainTaste needs a non-empty train split");
  AdamState adam(0.01f);
  std::vector<size_t> order = index_range(p);
  shuffle_indices(order, seed);
  // At most 32 examples a step; a split of 20 is used whole each time.
  const size_t batch = std::min<size_t>(p, 32);
  for (uint64_t i = 0; i < steps; ++i) {
    // The window moves by one batch a step and is cut at the end of the split instead of wrapping.
    // With p = 100 and batch = 32 it starts at 0, 32, 64 and 96 (four examples), then at 128 % 100
    // = 28. As start < p, a batch is never empty.
    size_t start = static_cast<size_t>((i * batch) % p), end = std::min(p, start + batch);
    std::span<const size_t> indices(order.data() + start, end - start);
    Batch b = VESK_TRY(make_batch(train, indices));
    EngineForward f = VESK_TRY(forward_train(engine, b.inputs, weights.current(), i, TraceMode::Off));
    EngineBackward back = VESK_TRY(loss_and_backward(engine, std::move(f), b.labels, weights.current()));
    // The update comes last in the step, because the backward pass has to read the same weights as
    // the forward pass before it.
    VESK_TRY(adam_step(adam, weights.make_mut(), back.grads));
  }
  return {};
}

}  // namespace

const char* run_kind_text(RunKind kind) {
  switch (kind) {
    case RunKind::QuickTaste: return "quick_taste";
    case RunKind::BatchTaste: return "batch_taste";
    case RunKind::TrainTaste: return "train_taste";
    case RunKind::Train: return "train";
    case RunKind::FinalEvaluate: return "final_evaluate";
  }
  return "quick_taste";
}

// Takes the arg-max column of each of the first 16 rows. Logits that are not 2D give an empty list
// rather than an error.
std::vector<uint64_t> top_predictions(const Tensor& logits) {
  std::vector<uint64_t> out;
  Result<Dims2d> d = dims_2d(logits);
  if (!d) return out;
  std::span<const float> x = logits.data();
  for (uint64_t r = 0; r < std::min<uint64_t>(16, d->rows); ++r) {
    uint64_t best = 0;
    // With >= a tie goes to the later column: 0.2, 0.9, 0.9 gives 2. The total order keys also
    // give NaNs a fixed place, so a positive NaN wins its row.
    for (uint64_t c = 1; c < d->cols; ++c)
      if (total_order_key(x[r * d->cols + c]) >= total_order_key(x[r * d->cols + best])) best = c;
    out.push_back(best);
  }
  return out;
}

// Turns a result into the text of its .fm file. The sequence of calls is the sequence of lines:
// run data at level 1, then hooks, both metrics blocks and whichever traces exist.
std::string experiment_text(const TasteResult& r) {
  FmLines w;
  w.header("Experiment", r.experiment_id, 0);
  w.number("schema_version", r.schema_version, 1);
  w.raw("mode", run_kind_text(r.mode), 1);
  w.text("backend", r.backend, 1);
  w.text("model_id", r.model_id, 1);
  w.text("recipe_rev", r.recipe_rev, 1);
  w.text("baseline_weights_sha256", r.baseline_weights_sha256, 1);
  w.text("variant_weights_sha256", r.variant_weights_sha256, 1);
  w.raw("dataset_split", split_file_text(r.dataset_split), 1);
  w.number("sample_count", r.sample_count, 1);
  w.number("seed", r.seed, 1);
  w.flag("trace_available", r.trace_available, 1);
  w.raw("elapsed_ms", f64_plain_text(r.elapsed_ms), 1);
  w.list("uncontrolled_variables", r.uncontrolled_variables, 1);
  for (const Intervention& iv : r.interventions) write_intervention(w, iv);
  write_metrics_block(w, "baseline", r.baseline);
  write_metrics_block(w, "variant", r.variant);
  if (r.baseline_trace) write_trace_block(w, "baseline", *r.baseline_trace);
  if (r.variant_trace) write_trace_block(w, "variant", *r.variant_trace);
  return std::move(w).take();
}

// Runs both passes and records the outcome. Any error before the file is written leaves neither an
// experiment file nor an entry in the model's list.
Result<TasteResult> session_run_taste(Workspace& ws, const std::string& model_id, RunKind mode,
                                      std::vector<Intervention> interventions,
                                      uint64_t sample_index, uint64_t train_steps, uint64_t seed) {
  if (mode == RunKind::FinalEvaluate)
    return fail("use run_final_evaluate() with an explicit FinalEvaluateToken for HoldoutTest");
  if (!ws.dataset) return fail("no dataset loaded");
  // This shared pointer keeps the dataset alive for the whole run, even if the workspace is given
  // another one.
  std::shared_ptr<const InMemoryDataset> dataset = ws.dataset;
  VESK_TRY(guard_split(dataset->validation.split));
  auto start = std::chrono::steady_clock::now();
  ModelEntry* model = workspace_model_get(ws.models, model_id);
  if (!model) return fail(cat("model '", model_id, "' not found"));

  WeightsSnapshot baseline = weights_snapshot_clone(model->weights.base());
  // The digest is copied out now, to be held against one computed afresh after the variant has
  // run.
  const std::string baseline_digest = baseline.sha256;
  CpuEngine baseline_engine = VESK_TRY(engine_from_graph(model->graph, {}));
  // Same graph as the baseline engine, plus the hooks. The list is passed without a move because
  // the result still needs it below.
  CpuEngine variant_engine = VESK_TRY(engine_from_graph(model->graph, interventions));

  Batch data;
  // Only a quick taste uses sample_index; the other modes that get here run the whole validation
  // split.
  if (mode == RunKind::QuickTaste) {
    data = VESK_TRY(dataset_sample(dataset->validation, static_cast<size_t>(sample_index)));
  } else {
    data = Batch{tensor_clone(dataset->validation.inputs), dataset->validation.labels};
  }
  PassOutcome base_pass = VESK_TRY(evaluate(baseline_engine, data, *baseline.weights));

  WorkingWeights variant(weights_snapshot_clone(baseline));
  std::vector<std::string> uncontrolled;
  if (mode == RunKind::TrainTaste) {
    // Zero steps are raised to one, so a TrainTaste trains at least once.
    uint64_t steps = std::max<uint64_t>(train_steps, 1);
    VESK_TRY(train_variant(variant_engine, dataset->train, variant, steps, seed));
    // The note says that this was only a short training of the given number of steps and does not
    // stand for a full, fair retraining. It is stored with the result.
    uncontrolled.push_back(
        cat("TrainTaste 仅执行 ", steps, " 步有限短训，不代表完整公平重训结论"));
  }
  // Without training the working copy is still as cloned, so the variant pass then differs from
  // the baseline pass through the hooks alone.
  WeightsSnapshot variant_snapshot = VESK_TRY(variant.to_snapshot());
  PassOutcome variant_pass = VESK_TRY(evaluate(variant_engine, data, *variant_snapshot.weights));

  // Hashes the weights themselves instead of trusting the stored digest, so a write that reached
  // the baseline's buffers would show up. This happens before anything is saved.
  std::string recomputed = VESK_TRY(weights_digest(*baseline.weights));
  if (recomputed != baseline_digest)
    return fail("CRITICAL INVARIANT VIOLATION: Baseline weights changed during Taste");

  const std::string experiments = model_dir(ws.project_root, model_id) + "/experiments/";
  std::string id;
  // Moves past numbers whose file already exists: with the counter at 4 and files for 5 and 6 on
  // disk, the run gets 7. Earlier experiments are therefore not overwritten when the counter lags
  // behind the directory.
  do {
    id = numbered_id("exp_", ++ws.experiment_counter);
  } while (path_exists(experiments + id + ".fm"));

  TasteResult result;
  result.experiment_id = id;
  result.backend = model->manifest.backend;
  result.model_id = model_id;
  result.recipe_rev = model->manifest.current_rev;
  result.baseline_weights_sha256 = baseline_digest;
  result.variant_weights_sha256 = variant_snapshot.sha256;
  result.interventions = std::move(interventions);
  result.baseline = std::move(base_pass.metrics);
  result.variant = std::move(variant_pass.metrics);
  result.uncontrolled_variables = std::move(uncontrolled);
  result.baseline_trace = std::move(base_pass.trace);
  result.variant_trace = std::move(variant_pass.trace);
  result.sample_count = data.labels.size();
  result.seed = seed;
  result.mode = mode;
  // Taken before the file is written, so the time covers both passes, any training and the digest
  // check but not the save.
  result.elapsed_ms = detail::elapsed_ms(start);
  // The file comes before the list: if the write fails, the model does not list an experiment that
  // has no file.
  VESK_TRY(write_file_atomic(experiments + id + ".fm", experiment_text(result)));
  model->experiments.push_back(result);
  return result;
}

}  // namespace veskai_core
