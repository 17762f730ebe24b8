// The training loop: epochs of shuffled mini-batches, each a forward and backward pass and an
// Adam step on the private copy of the weights, then a validation pass and a status record.
#include "veskai-core/training.h"

#include <chrono>
#include <system_error>

#include "elapsed.h"
#include "vesk-pal/text.h"
#include "veskai-core/adam.h"
#include "veskai-core/loss.h"

namespace veskai_core {

using vesk_pal::cat;
using vesk_pal::fail;

const char* training_state_text(TrainingState state) {
  switch (state) {
    case TrainingState::Idle:
      return "idle";
    case TrainingState::Running:
      return "running";
    case TrainingState::Completed:
      return "completed";
    case TrainingState::Cancelled:
      return "cancelled";
    case TrainingState::Failed:
      return "failed";
  }
  return "idle";
}

// Every member is a shared pointer, so copies of the handles reach the same flags and slots; that
// is how the caller and the training thread talk. The arguments are positional, and the first two
// have the same type, so a swap would compile unnoticed.
TrainingHandles TrainingHandles::make() {
  return TrainingHandles{std::make_shared<std::atomic<bool>>(false),
                         std::make_shared<std::atomic<bool>>(false),
                         std::make_shared<Guarded<TrainingStatus>>(),
                         std::make_shared<Guarded<std::optional<Trace>>>(),
                         std::make_shared<Guarded<std::optional<TensorMap>>>(),
                         std::make_shared<Guarded<std::optional<WeightsSnapshot>>>()};
}

namespace {

using Clock = std::chrono::steady_clock;

// The epochs; none when the run was cancelled.
Result<std::optional<WeightsSnapshot>> train(TrainingJob& job) {
  const TrainingHandles& h = job.handles;
  const SplitData& train_split = job.dataset->train;
  const SplitData& val = job.dataset->validation;
  const size_t n = train_split.labels.size();
  if (n == 0) return fail("empty batch or zero classes");
  // Clamped to 1..n: with n = 10, a batch_size of 0 becomes 1 and 64 becomes 10. A zero would keep
  // the batch loop below from ever advancing.
  const size_t batch =
      static_cast<size_t>(std::min<uint64_t>(n, std::max<uint64_t>(job.batch_size, 1)));
  AdamState adam(job.learning_rate);
  std::vector<size_t> order = index_range(n);
  const Clock::time_point start = Clock::now();
  // Steps finished in earlier epochs. With k, the batches of this epoch, it forms a step number
  // that runs on across epochs.
  uint64_t g = 0;

  // With zero epochs the loop is skipped and the starting weights are returned as a completed run.
  for (uint64_t e = 1; e <= job.epochs; ++e) {
    if (h.cancel->load()) return std::nullopt;
    // Each epoch shuffles the previous epoch's order.
    shuffle_indices(order, e + job.seed);
    double loss_sum = 0;
    uint64_t k = 0;
    // The last batch may be short: n = 10 and batch = 4 gives 4, 4 and 2 examples, so k ends at 3
    // and the next epoch starts at step 3.
    for (size_t first = 0; first < n; first += batch, ++k) {
      if (h.cancel->load()) return std::nullopt;
      const uint64_t v = g + k;
      std::span<const size_t> indices(order.data() + first, std::min(batch, n - first));
      Batch b = VESK_TRY(make_batch(train_split, indices));
      // Traces are taken on every fourth step, and only while someone observes.
      TraceMode mode = v % 4 == 0 && h.observe->load() ? TraceMode::Inspect : TraceMode::Off;
      // This reference serves the forward and the backward pass and is not used after make_mut, so
      // both see the weights from before the update.
      const TensorMap& weights = job.weights.current();
      EngineForward f = VESK_TRY(forward_train(job.engine, b.inputs, weights, v, mode));
      EngineBackward back =
          VESK_TRY(loss_and_backward(job.engine, std::move(f), b.labels, weights));
      VESK_TRY(adam_step(adam, job.weights.make_mut(), back.grads));
      if (mode == TraceMode::Inspect && back.trace) h.trace_slot->set(std::move(back.trace));
      loss_sum += back.loss;
      // Runs on the training thread between steps and receives the number of steps done so far, so
      // a slow callback slows the training.
      if (job.after_batch) job.after_batch(v + 1);
    }

    if (h.observe->load()) h.live_weights_slot->set(job.weights.current());
    EngineForward f = VESK_TRY(
        forward_eval(job.engine, val.inputs, job.weights.current(), g + k, TraceMode::Off));
    BatchLoss val_loss = VESK_TRY(batch_loss(f.output, val.labels));
    float val_acc = VESK_TRY(batch_accuracy(f.output, val.labels));
    // The training loss is the plain mean of the batch losses, so a short last batch counts as
    // much as a full one.
    EpochRecord record{e,
                       g + k,
                       detail::elapsed_ms(start),
                       static_cast<float>(loss_sum / static_cast<double>(k)),
                       val_loss.loss,
                       val_acc};
    {
      // Epoch, step and history change under one lock, so a reader holding it sees the three in
      // agreement.
      std::lock_guard lock(h.status->mutex);
      h.status->value.epoch = e;
      h.status->value.step = g + k;
      h.status->value.history.push_back(record);
    }
    g += k;
  }
  return std::optional<WeightsSnapshot>(VESK_TRY(job.weights.to_snapshot()));
}

}  // namespace

// Maps the outcome of train to a final state: an error is Failed, an empty optional is Cancelled
// and a snapshot is Completed. The job is taken by value, so the thread owns all it works on.
void run_training(TrainingJob job) {
  Result<std::optional<WeightsSnapshot>> outcome = train(job);
  const TrainingHandles& h = job.handles;
  std::lock_guard lock(h.status->mutex);
  TrainingStatus& status = h.status->value;
  if (!outcome) {
    status.state = TrainingState::Failed;
    status.error = std::move(outcome).error();
  } else if (!*outcome) {
    status.state = TrainingState::Cancelled;
  } else {
    // The digest has to be read before the snapshot is moved into the result slot.
    status.weights_sha256 = (*outcome)->sha256;
    status.state = TrainingState::Completed;
    // Status first, then the result: the one place two of the locks are held together.
    h.result_slot->set(std::move(*outcome));
  }
}

TrainingRun& TrainingRun::operator=(TrainingRun&& other) {
  if (this != &other) {
    // Assigning over a joinable std::thread would end the program, so a run still held here is
    // cancelled and waited for first.
    if (thread.joinable()) {
      cancel->store(true);
      thread.join();
    }
    // This moves only the handles part of `other`; its thread is moved on the next line.
    static_cast<TrainingHandles&>(*this) = std::move(other);
    thread = std::move(other.thread);
  }
  return *this;
}

TrainingRun::~TrainingRun() {
  // A run that was joined or moved from has no thread, and returning here also avoids touching a
  // cancel flag that may be null.
  if (!thread.joinable()) return;
  cancel->store(true);
  thread.join();
}

// Waits for the run to end by itself, without cancelling it; calling it again does nothing.
void TrainingRun::join() {
  if (thread.joinable()) thread.join();
}

Result<TrainingRun> start_training(TrainingJob job, std::string session_id, std::string model_id) {
  TrainingRun run;
  // If a single handle is missing, the whole set is replaced, so a caller should use the handles
  // of the returned run rather than its own.
  if (!job.handles.cancel || !job.handles.observe || !job.handles.status ||
      !job.handles.trace_slot || !job.handles.live_weights_slot || !job.handles.result_slot)
    job.handles = TrainingHandles::make();
  static_cast<TrainingHandles&>(run) = job.handles;
  {
    // Running is set before the thread exists; set afterwards, it could overwrite the final state
    // of a run that had already ended.
    std::lock_guard lock(run.status->mutex);
    TrainingStatus& status = run.status->value;
    status.session_id = std::move(session_id);
    status.model_id = std::move(model_id);
    status.total_epochs = job.epochs;
    status.state = TrainingState::Running;
  }
  try {
    run.thread = std::thread(run_training, std::move(job));
  } catch (const std::system_error& e) {
    std::lock_guard lock(run.status->mutex);
    // The job has been moved away by now, but the handles copied into `run` still reach the shared
    // status, so its other holders learn of the failure too.
    run.status->value.state = TrainingState::Failed;
    run.status->value.error = cat("cannot start the training thread: ", e.what());
    return fail(*run.status->value.error);
  }
  return run;
}

}  // namespace veskai_core
