// The historian: every Trend sample and every limit alarm transition as one row of the SQLite
// file history.db. Producers queue records and never wait for the database; one writer thread
// owns the only writing connection and stores what is queued in transactions of up to 2,000.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

namespace vesk_store {

// One sample of a Trend series, at the time the chart adopted (seconds since 1970).
struct HistorianSample {
  std::optional<double> value;  // none: stored as NULL
  std::string form, trend, series;
  double time = 0;
};

// One limit transition; `time` is UTC text "YYYY-MM-DDTHH:MM:SSZ".
struct HistorianAlarm {
  std::string time, form, trend, series, limit_name, kind, state;  // kind "low"/"high", state "raised"/"cleared"
  double limit_value = 0, value = 0;
};

using HistorianRecord = std::variant<HistorianSample, HistorianAlarm>;

// The first statements the writer runs on its connection (375 bytes).
extern const std::string_view kHistorianSchema;
inline constexpr size_t kHistorianBatchLimit = 2000;
// The queue's bound: a writer stuck on a locked file must not let the producers' memory grow
// without end. When it is full the oldest queued samples go first; alarms are kept.
inline constexpr size_t kHistorianQueueLimit = 1000000;

struct HistorianOptions {
  size_t queue_limit = kHistorianQueueLimit;
  // Where failures are told (at most one line a minute per kind); none: not told.
  std::function<void(std::string_view line)> log;
  // Called on the writer thread after each batch, with its size and whether it was committed.
  std::function<void(size_t records, bool committed)> on_batch;
};

// The channel between the producers and the writer.
class HistorianQueue {
 public:
  explicit HistorianQueue(HistorianOptions options);

  // Queues the record, or drops it when the writer has ended. Never blocks on the database.
  void push(HistorianRecord record);
  // Up to `limit` records in queue order; waits while the queue is empty and senders remain.
  // Empty once every sender is gone and nothing is left.
  std::deque<HistorianRecord> take(size_t limit);
  void close_senders();   // the producers' end is gone
  void close_receiver();  // the writer has ended: later pushes are dropped
  // Tells `line` unless a line of this kind was told less than a minute ago.
  void log(std::string_view kind, std::string_view line);
  const HistorianOptions& options() const { return options_; }

 private:
  bool log_due(std::string_view kind);
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<HistorianRecord> records_;
  size_t samples_dropped_ = 0;  // since the last line that told of them
  bool senders_gone_ = false;
  bool receiver_gone_ = false;
  bool waiting_ = false;
  std::mutex log_mutex_;
  std::vector<std::pair<std::string, std::chrono::steady_clock::time_point>> last_logged_;
  HistorianOptions options_;
};

// The writer's body: opens `database` (folders made, created when missing, busy time-out
// 5000 ms), runs the schema, then writes batches until the senders are gone and the queue is
// empty. An open or schema failure ends it at once (the queue then drops what comes).
void historian_writer(std::shared_ptr<HistorianQueue> queue, std::filesystem::path database);

// One per desktop body. The writer thread starts with the handle.
class HistorianHandle {
 public:
  explicit HistorianHandle(std::filesystem::path database, HistorianOptions options = {});
  ~HistorianHandle();  // closes
  HistorianHandle(const HistorianHandle&) = delete;
  HistorianHandle& operator=(const HistorianHandle&) = delete;

  // Drops the sender and waits for the writer: every record queued before is written. Later
  // sends are dropped; a second close does nothing.
  void close();

 private:
  friend void historian_send(HistorianHandle& handle, HistorianRecord record);
  std::mutex mutex_;
  std::shared_ptr<HistorianQueue> queue_;  // none once closed
  std::thread writer_;
};

// Queues one record (dropped once the handle is closed). Never reports anything.
void historian_send(HistorianHandle& handle, HistorianRecord record);

}  // namespace vesk_store
