// The training loop: batches and steps, repeatability, the epoch order, cancellation,
// observation, failures, and a run dropped while it trains.
#include "veskai-core/training.h"

#include <gtest/gtest.h>

#include <condition_variable>

#include "engine_fixtures.h"
#include "veskai-core/adam.h"
#include "veskai-core/loss.h"

namespace veskai_core {
namespace {

using namespace veskai_test;

// n training and m validation samples of 4 features in 3 classes.
std::shared_ptr<const InMemoryDataset> small_dataset(uint64_t n, uint64_t m) {
  auto d = std::make_shared<InMemoryDataset>();
  d->id = "small";
  d->num_classes = 3;
  d->train = SplitData{"small_train", random_tensor({n, 4}, 1), {}, DatasetSplit::Train};
  d->validation = SplitData{"small_val", random_tensor({m, 4}, 2), {}, DatasetSplit::Validation};
  for (uint64_t i = 0; i < n; ++i) d->train.labels.push_back(i % 3);
  for (uint64_t i = 0; i < m; ++i) d->validation.labels.push_back(i % 3);
  d->train_count = n;
  d->val_count = m;
  return d;
}

const ModelGraph kModel = chain(op::Input{4}, {{"fc", op::Linear{4, 5}},
                                               {"drop", op::Dropout{0.2f, 1}},
                                               {"act", op::Relu{}},
                                               {"head", op::Linear{5, 3}}});

TrainingJob job_for(std::shared_ptr<const InMemoryDataset> data, uint64_t epochs, uint64_t batch) {
  return TrainingJob{WorkingWeights(*weights_snapshot_new(random_params(kModel, 3))),
                     engine_of(kModel),
                     std::move(data),
                     TrainingHandles::make(),
                     epochs,
                     batch,
                     4,
                     0.01f,
                     nullptr};
}

// Runs the job on this thread and returns its handles.
TrainingHandles run(TrainingJob job) {
  TrainingHandles h = job.handles;
  run_training(std::move(job));
  return h;
}

TEST(Training, BatchesStepsAndRepeats) {
  std::vector<uint64_t> sizes;
  TrainingJob job = job_for(small_dataset(100, 9), 3, 32);
  job.after_batch = [&](uint64_t batches) { sizes.push_back(batches); };
  TrainingHandles h = run(std::move(job));
  TrainingStatus s = h.status->get();
  EXPECT_EQ(s.state, TrainingState::Completed) << s.error.value_or("");
  EXPECT_EQ(s.step, 12u);
  EXPECT_EQ(s.epoch, 3u);
  ASSERT_EQ(s.history.size(), 3u);
  for (size_t e = 0; e < 3; ++e) {
    EXPECT_EQ(s.history[e].epoch, e + 1);
    EXPECT_EQ(s.history[e].step, 4 * (e + 1));
  }
  EXPECT_EQ(sizes.size(), 12u);
  ASSERT_TRUE(s.weights_sha256);
  std::optional<WeightsSnapshot> result = h.result_slot->get();
  ASSERT_TRUE(result);
  EXPECT_EQ(result->sha256, *s.weights_sha256);
  EXPECT_FALSE(h.trace_slot->get());

  // The same job again: the same numbers (only the times differ) and the same weights.
  TrainingStatus again = run(job_for(small_dataset(100, 9), 3, 32)).status->get();
  for (size_t e = 0; e < 3; ++e) {
    EXPECT_EQ(again.history[e].train_loss, s.history[e].train_loss);
    EXPECT_EQ(again.history[e].val_loss, s.history[e].val_loss);
    EXPECT_EQ(again.history[e].val_acc, s.history[e].val_acc);
  }
  EXPECT_EQ(again.weights_sha256, s.weights_sha256);

  // A batch larger than the split is one batch of all samples.
  TrainingStatus whole = run(job_for(small_dataset(10, 3), 2, 256)).status->get();
  EXPECT_EQ(whole.history[1].step, 2u);
  EXPECT_EQ(training_state_text(whole.state), std::string("completed"));
}

// The loop spelled out: epoch e shuffles the previous order with seed e + seed, batches run
// with the global step as the pass step, and Adam updates a copy of the weights.
TEST(Training, MatchesTheLoopByHand) {
  auto data = small_dataset(20, 6);
  TrainingJob job = job_for(data, 2, 8);
  CpuEngine engine = job.engine;
  TensorMap weights = *job.weights.base().weights;
  TrainingHandles h = run(std::move(job));

  AdamState adam(0.01f);
  std::vector<size_t> order = index_range(20);
  uint64_t step = 0;
  for (uint64_t e = 1; e <= 2; ++e) {
    shuffle_indices(order, e + 4);
    for (size_t first = 0; first < 20; first += 8, ++step) {
      std::vector<size_t> picks(order.begin() + long(first),
                                order.begin() + long(std::min<size_t>(first + 8, 20)));
      Batch b = *make_batch(data->train, picks);
      EngineForward f = *forward_train(engine, b.inputs, weights, step, TraceMode::Off);
      EngineBackward back = *loss_and_backward(engine, std::move(f), b.labels, weights);
      ASSERT_TRUE(adam_step(adam, weights, back.grads));
    }
  }
  EXPECT_EQ(h.status->get().weights_sha256, weights_snapshot_new(weights)->sha256);
}

TEST(Training, CancelObserveAndFail) {
  // A cancel during epoch 2 ends the run after the current batch.
  TrainingJob job = job_for(small_dataset(100, 9), 3, 32);
  std::shared_ptr<std::atomic<bool>> cancel = job.handles.cancel;
  job.after_batch = [cancel](uint64_t batches) {
    if (batches == 6) cancel->store(true);
  };
  TrainingHandles h = run(std::move(job));
  TrainingStatus s = h.status->get();
  EXPECT_EQ(s.state, TrainingState::Cancelled);
  EXPECT_EQ(s.history.size(), 1u);
  EXPECT_EQ(s.step, 4u);
  EXPECT_FALSE(s.weights_sha256);
  EXPECT_FALSE(h.result_slot->get());

  // Observed runs trace every fourth step and offer the weights after each epoch.
  TrainingJob watched = job_for(small_dataset(100, 9), 2, 32);
  watched.handles.observe->store(true);
  std::vector<uint64_t> traced;
  std::shared_ptr<Guarded<std::optional<Trace>>> slot = watched.handles.trace_slot;
  watched.after_batch = [&](uint64_t) {
    if (std::optional<Trace> t = slot->get()) {
      if (traced.empty() || traced.back() != t->step) traced.push_back(t->step);
    }
  };
  TrainingHandles w = run(std::move(watched));
  EXPECT_EQ(traced, (std::vector<uint64_t>{0, 4}));
  Trace last = *w.trace_slot->get();
  EXPECT_EQ(last.node_traces.size(), 6u);
  EXPECT_TRUE(last.loss);
  EXPECT_TRUE(last.node_traces[0].gradient);
  std::optional<TensorMap> live = w.live_weights_slot->get();
  ASSERT_TRUE(live);
  EXPECT_EQ(weights_snapshot_new(*live)->sha256, *w.status->get().weights_sha256);

  // A forward failure ends the run as failed with its message and publishes nothing.
  TrainingJob broken = job_for(small_dataset(10, 3), 2, 4);
  TensorMap missing = *broken.weights.base().weights;
  missing.erase("head.bias");
  broken.weights = WorkingWeights(*weights_snapshot_new(missing));
  TrainingHandles b = run(std::move(broken));
  EXPECT_EQ(b.status->get().state, TrainingState::Failed);
  EXPECT_EQ(b.status->get().error, "missing bias 'head.bias'");
  EXPECT_FALSE(b.result_slot->get());
  EXPECT_EQ(run(job_for(small_dataset(10, 0), 1, 4)).status->get().error,
            "empty batch or zero classes");

  // No epochs: the baseline itself is published, never copied.
  TrainingJob none = job_for(small_dataset(10, 3), 0, 4);
  std::string base = none.weights.base().sha256;
  EXPECT_EQ(run(std::move(none)).status->get().weights_sha256, base);
}

TEST(Training, DroppingARunningRunCancelsAndJoins) {
  std::mutex m;
  std::condition_variable cv;
  bool started = false;
  TrainingJob job = job_for(small_dataset(100, 9), 200, 4);
  job.after_batch = [&](uint64_t) {
    std::lock_guard lock(m);
    started = true;
    cv.notify_all();
  };
  std::shared_ptr<Guarded<TrainingStatus>> status;
  {
    Result<TrainingRun> r = start_training(std::move(job), "sess_0001", "m");
    ASSERT_TRUE(r);
    status = r->status;
    EXPECT_EQ(status->get().session_id, "sess_0001");
    EXPECT_EQ(status->get().total_epochs, 200u);
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return started; });
  }
  TrainingStatus s = status->get();
  EXPECT_EQ(s.state, TrainingState::Cancelled);
  EXPECT_LT(s.epoch, 200u);
}

}  // namespace
}  // namespace veskai_core
