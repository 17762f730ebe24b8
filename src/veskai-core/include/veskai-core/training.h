// Training in the background: one thread per run trains a model with mini-batches and Adam,
// validates after each epoch, reports into a shared status, offers traces and live weights
// while observed, and publishes the trained weights as a snapshot when it completes. The lab
// and the thread share only the run's handles and the read-only dataset.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "veskai-core/dataset.h"
#include "veskai-core/engine.h"
#include "veskai-core/trace.h"
#include "veskai-core/weights.h"

namespace veskai_core {

enum class TrainingState : uint8_t {
  Idle = 0,
  Running = 1,
  Completed = 2,
  Cancelled = 3,
  Failed = 4
};
// "idle", "running", "completed", "cancelled", "failed".
const char* training_state_text(TrainingState state);

struct EpochRecord {
  uint64_t epoch = 0;  // 1-based
  uint64_t step = 0;   // batches run by the end of the epoch
  double elapsed_ms = 0;
  float train_loss = 0;  // mean of the epoch's batch losses
  float val_loss = 0;
  float val_acc = 0;
};

struct TrainingStatus {
  std::string session_id;
  std::string model_id;
  std::vector<EpochRecord> history;
  std::optional<std::string> weights_sha256;  // set on completion
  std::optional<std::string> error;           // set on failure
  uint64_t epoch = 0;                         // the last finished epoch
  uint64_t total_epochs = 0;
  uint64_t step = 0;  // as of the last finished epoch
  TrainingState state = TrainingState::Idle;
};

// A value behind its own mutex, held only to copy a value in or out.
template <class T>
struct Guarded {
  mutable std::mutex mutex;
  T value{};

  T get() const {
    std::lock_guard lock(mutex);
    return value;
  }
  void set(T v) {
    std::lock_guard lock(mutex);
    value = std::move(v);
  }
};

// What the lab and one training thread share.
struct TrainingHandles {
  std::shared_ptr<std::atomic<bool>> cancel;   // stop request
  std::shared_ptr<std::atomic<bool>> observe;  // a view watches: traces and live weights
  std::shared_ptr<Guarded<TrainingStatus>> status;
  std::shared_ptr<Guarded<std::optional<Trace>>> trace_slot;             // every 4th step, observed
  std::shared_ptr<Guarded<std::optional<TensorMap>>> live_weights_slot;  // each epoch, observed
  std::shared_ptr<Guarded<std::optional<WeightsSnapshot>>> result_slot;  // once, on completion

  static TrainingHandles make();
};

struct TrainingJob {
  WorkingWeights weights;  // the loop trains a private copy
  CpuEngine engine;
  std::shared_ptr<const InMemoryDataset> dataset;
  TrainingHandles handles;
  uint64_t epochs = 1;
  uint64_t batch_size = 32;
  uint64_t seed = 0;
  float learning_rate = 0.001f;
  // Called on the training thread after every batch with the number of batches run so far.
  std::function<void(uint64_t)> after_batch;
};

// The body of a training thread: every result goes through the job's handles, and the status
// ends in exactly one of completed, cancelled or failed.
void run_training(TrainingJob job);

// A started run: its handles and its thread. Dropping it (or assigning over it) while the
// thread runs sets `cancel` and joins: the run ends after its current batch, as on a cancel.
struct TrainingRun : TrainingHandles {
  TrainingRun() = default;
  TrainingRun(TrainingRun&&) = default;
  TrainingRun& operator=(TrainingRun&& other);
  ~TrainingRun();

  // Waits for the thread to end by itself.
  void join();

  std::thread thread;
};

// Gives the job fresh handles when it lacks any, sets the status to running with the ids and the
// epoch count, and starts the thread.
Result<TrainingRun> start_training(TrainingJob job, std::string session_id, std::string model_id);

}  // namespace veskai_core
