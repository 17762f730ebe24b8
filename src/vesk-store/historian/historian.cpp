// The historian's queue and its writer thread: batches of up to 2,000 records, each in one
// transaction on the writer's own connection to history.db.
#include "vesk-store/historian.h"

#include <sqlite3.h>

#include <algorithm>
#include <system_error>

namespace vesk_store {

// Producers put records into a bounded in-memory queue, and one thread drains it into SQLite batch
// by batch. historian_send passes a record to push, take hands the writer its next batch, and
// historian_writer stores that batch between BEGIN and COMMIT. Shutdown starts at the producers'
// end: close marks the senders gone, take gives out what is left and then an empty batch, and the
// writer returns and is joined. If the database cannot be opened or set up, the writer closes the
// receiving end instead.
const std::string_view kHistorianSchema =
    "create table if not exists samples(id integer primary key, time real, form text, trend text, series text, "
    "value real);\n"
    "create index if not exists samples_series on samples(form, trend, series, time);\n"
    "create table if not exists alarms(id integer primary key, time text, form text, trend text, series text, "
    "limit_name text, kind text, limit_value real, value real, state text);";

namespace {

constexpr auto kLogPause = std::chrono::minutes(1);

constexpr const char* kInsertSample =
    "insert into samples(time, form, trend, series, value) values (?1, ?2, ?3, ?4, ?5)";
constexpr const char* kInsertAlarm =
    "insert into alarms(time, form, trend, series, limit_name, kind, limit_value, value, state) "
    "values (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)";

// SQLITE_STATIC makes SQLite keep the pointer without copying, so the text must stay alive and
// unchanged until the statement has been stepped. The batch being written owns these strings.
void bind_text(sqlite3_stmt* stmt, int index, const std::string& text) {
  sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

// The writer's connection with its two inserts, prepared once.
class Connection {
 public:
  // The statements go first, because sqlite3_close refuses a connection that still has unfinalized
  // ones. Null pointers are accepted by all three calls.
  ~Connection() {
    sqlite3_finalize(sample_);
    sqlite3_finalize(alarm_);
    sqlite3_close(db_);
  }
  sqlite3* db_ = nullptr;

  std::string error() const { return db_ ? sqlite3_errmsg(db_) : "out of memory"; }

  bool exec(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

  // One record; a failure loses this record only.
  void insert(const HistorianRecord& record) {
    if (const auto* s = std::get_if<HistorianSample>(&record)) {
      if (!prepared(sample_, kInsertSample)) return;
      sqlite3_bind_double(sample_, 1, s->time);
      bind_text(sample_, 2, s->form);
      bind_text(sample_, 3, s->trend);
      bind_text(sample_, 4, s->series);
      if (s->value) sqlite3_bind_double(sample_, 5, *s->value);
      else sqlite3_bind_null(sample_, 5);
      run(sample_);
      return;
    }
    const auto& a = std::get<HistorianAlarm>(record);
    if (!prepared(alarm_, kInsertAlarm)) return;
    bind_text(alarm_, 1, a.time);
    bind_text(alarm_, 2, a.form);
    bind_text(alarm_, 3, a.trend);
    bind_text(alarm_, 4, a.series);
    bind_text(alarm_, 5, a.limit_name);
    bind_text(alarm_, 6, a.kind);
    sqlite3_bind_double(alarm_, 7, a.limit_value);
    sqlite3_bind_double(alarm_, 8, a.value);
    bind_text(alarm_, 9, a.state);
    run(alarm_);
  }

 private:
  // Compiles on first use. A failed compile leaves stmt null, so the next record of that kind
  // tries again.
  bool prepared(sqlite3_stmt*& stmt, const char* sql) {
    return stmt || sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) == SQLITE_OK;
  }
  static void run(sqlite3_stmt* stmt) {
    sqlite3_step(stmt);
    sqlite3_reset(stmt);  // every parameter is bound again for the next record
  }
  sqlite3_stmt* sample_ = nullptr;
  sqlite3_stmt* alarm_ = nullptr;
};

}  // namespace

HistorianQueue::HistorianQueue(HistorianOptions options) : options_(std::move(options)) {}

void HistorianQueue::push(HistorianRecord record) {
  std::optional<std::string> full_line;
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    if (receiver_gone_) return;
    // With a limit of 3 and alarm, sample, sample queued, a new sample erases the second entry and
    // the size stays 3. A new alarm skips this branch and makes it 4, so alarms can take the queue
    // past its limit.
    if (records_.size() >= options_.queue_limit && std::holds_alternative<HistorianSample>(record)) {
      // The oldest sample makes room; alarms are never dropped.
      auto oldest = std::find_if(records_.begin(), records_.end(),
                                 [](const HistorianRecord& r) { return std::holds_alternative<HistorianSample>(r); });
      if (oldest != records_.end()) records_.erase(oldest);
      ++samples_dropped_;
      // The count restarts only when a line goes out: a first drop reports 1, and after 500 more
      // within the minute the next one reports 501. log_due locks log_mutex_ while mutex_ is held,
      // so the two must not be taken in the opposite order.
      if (log_due("queue")) {
        full_line = "historian: queue full, " + std::to_string(std::exchange(samples_dropped_, 0)) +
                    " samples dropped";
      }
    }
    records_.push_back(std::move(record));
    // Read under the same mutex that take holds when it sets waiting_, so a writer about to sleep
    // is not missed and a busy one costs no notification.
    wake = waiting_;
  }
  if (wake) ready_.notify_one();
  if (full_line) options_.log(*full_line);
}

std::deque<HistorianRecord> HistorianQueue::take(size_t limit) {
  std::unique_lock lock(mutex_);
  waiting_ = true;
  ready_.wait(lock, [&] { return !records_.empty() || senders_gone_; });
  waiting_ = false;
  std::deque<HistorianRecord> batch;
  // With 4,500 records and a limit of 2,000, three calls give 2,000, 2,000 and, by the swap, 500.
  // An empty batch tells the writer to stop.
  if (records_.size() <= limit) {
    batch.swap(records_);
    return batch;
  }
  for (size_t i = 0; i < limit; ++i) {
    batch.push_back(std::move(records_.front()));
    records_.pop_front();
  }
  return batch;
}

void HistorianQueue::close_senders() {
  {
    std::lock_guard lock(mutex_);
    senders_gone_ = true;
  }
  ready_.notify_all();
}

void HistorianQueue::close_receiver() {
  std::lock_guard lock(mutex_);
  receiver_gone_ = true;
  records_.clear();
}

bool HistorianQueue::log_due(std::string_view kind) {
  if (!options_.log) return false;
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard lock(log_mutex_);
  auto it = std::find_if(last_logged_.begin(), last_logged_.end(), [&](const auto& e) { return e.first == kind; });
  if (it == last_logged_.end()) {
    last_logged_.emplace_back(std::string(kind), now);
    return true;
  }
  // A refused call leaves the stored time alone, so a steady run of failures still gets a line
  // about once a minute.
  if (now - it->second < kLogPause) return false;
  it->second = now;
  return true;
}

void HistorianQueue::log(std::string_view kind, std::string_view line) {
  if (log_due(kind)) options_.log(line);
}

void historian_writer(std::shared_ptr<HistorianQueue> queue, std::filesystem::path database) {
  std::error_code ec;
  std::filesystem::create_directories(database.parent_path(), ec);  // the open decides
  Connection c;
  const std::string path = database.string();
  if (sqlite3_open_v2(path.c_str(), &c.db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    queue->log("open", "historian: cannot open " + path + ": " + c.error());
    queue->close_receiver();
    return;
  }
  sqlite3_busy_timeout(c.db_, 5000);
  if (!c.exec(std::string(kHistorianSchema).c_str())) {
    queue->log("schema", "historian: cannot create the tables of " + path + ": " + c.error());
    queue->close_receiver();
    return;
  }
  const auto& on_batch = queue->options().on_batch;
  for (;;) {
    std::deque<HistorianRecord> batch = queue->take(kHistorianBatchLimit);
    if (batch.empty()) return;
    bool committed = false;
    if (!c.exec("BEGIN DEFERRED")) {
      queue->log("batch", "historian: batch of " + std::to_string(batch.size()) + " records lost: " + c.error());
    } else {
      for (const HistorianRecord& record : batch) c.insert(record);
      committed = c.exec("COMMIT");
      if (!committed) {
        queue->log("batch", "historian: batch of " + std::to_string(batch.size()) + " records lost: " + c.error());
        // A COMMIT that fails on a busy database leaves the transaction open, and the next BEGIN
        // would then fail. The error text is read before this, since ROLLBACK replaces it.
        if (!sqlite3_get_autocommit(c.db_)) c.exec("ROLLBACK");
      }
    }
    if (on_batch) on_batch(batch.size(), committed);
  }
}

HistorianHandle::HistorianHandle(std::filesystem::path database, HistorianOptions options)
    : queue_(std::make_shared<HistorianQueue>(std::move(options))) {
  // The thread holds its own shared_ptr, so the queue outlives the handle's pointer, which close
  // gives up before joining.
  writer_ = std::thread(historian_writer, queue_, std::move(database));
}

HistorianHandle::~HistorianHandle() { close(); }

void HistorianHandle::close() {
  // Held through the join, so on_batch and log must not send to or close this handle from the
  // writer thread: each side would wait for the other.
  std::lock_guard lock(mutex_);
  if (queue_) std::exchange(queue_, nullptr)->close_senders();
  if (writer_.joinable()) writer_.join();
}

void historian_send(HistorianHandle& handle, HistorianRecord record) {
  std::lock_guard lock(handle.mutex_);
  if (handle.queue_) handle.queue_->push(std::move(record));
}

}  // namespace vesk_store
