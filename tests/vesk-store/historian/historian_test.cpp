// The historian against real files: what the first record creates, the batches the writer
// forms while it is busy, a history.db that is no database, the bounded queue that drops the
// oldest samples and keeps alarms, closing, and tolva-store historian.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>

#include "run_program.h"
#include "sqlite_rows.h"
#include "vesk-store/historian.h"

namespace vesk_store {
namespace {

namespace fs = std::filesystem;

// Records are sent through a handle to a background writer, and the SQLite file it leaves is then
// queried. Closing the handle, or leaving its scope, comes before the query, because only then has
// the writer finished. Where the content of the queue matters, a Gate holds the writer inside its
// first batch report, so that the test can fill the queue undisturbed before releasing it. The
// remaining tests cover files that cannot be used as a database and the command line tool.
fs::path fresh_dir(const std::string& name) {
  fs::path dir = fs::path(std::getenv("TEST_TMPDIR")) / name;
  fs::remove_all(dir);
  return dir;
}

constexpr auto& rows = tolva_test::sqlite_rows;

HistorianSample sample(double time, std::optional<double> value = 1.0, std::string series = "s") {
  HistorianSample s;
  s.value = value;
  s.form = "Main";
  s.trend = "t1";
  s.series = std::move(series);
  s.time = time;
  return s;
}

HistorianAlarm alarm(std::string state) {
  return HistorianAlarm{"2026-12-19T15:29:25Z", "Main", "t1", "s", "high 80", "high", std::move(state), 80, 81};
}

// Holds the writer inside its first batch report until released.
struct Gate {
  std::mutex m;
  std::condition_variable cv;
  bool open = false;
  // One entry per reported batch: its number of records and whether it was committed. The mutex
  // guards it while the writer runs.
  std::vector<std::pair<size_t, bool>> batches;
  // The gate stays open once released, so later batches are recorded without waiting.
  void release() {
    std::lock_guard lock(m);
    open = true;
    cv.notify_all();
  }
  HistorianOptions options() {
    HistorianOptions o;
    // The callback keeps a pointer to this Gate, so the Gate must outlive the handle; the tests
    // declare it first for that reason.
    o.on_batch = [this](size_t n, bool committed) {
      std::unique_lock lock(m);
      batches.emplace_back(n, committed);
      cv.notify_all();
      // Waiting gives up the mutex, which lets the test wake, see the recorded batch and later
      // call release.
      cv.wait(lock, [&] { return open; });
    };
    return o;
  }
};

TEST(Historian, FirstRecordMakesFolderTablesAndIndex) {
  const fs::path db = fresh_dir("first") / ".runtime" / "history.db";
  {
    HistorianHandle h(db);
    // A sample without a value is still a row, stored as NULL rather than left out.
    historian_send(h, sample(1.5, std::nullopt));
    historian_send(h, alarm("raised"));
  }
  EXPECT_EQ(rows(db, "select time, form, trend, series, value from samples"),
            (std::vector<std::vector<std::string>>{{"1.5", "Main", "t1", "s", "NULL"}}));
  EXPECT_EQ(rows(db, "select time, limit_name, kind, limit_value, value, state from alarms"),
            (std::vector<std::vector<std::string>>{{"2026-12-19T15:29:25Z", "high 80", "high", "80.0", "81.0", "raised"}}));
  EXPECT_EQ(rows(db, "select name from sqlite_master where type = 'index'"),
            (std::vector<std::vector<std::string>>{{"samples_series"}}));
  // The two time columns differ in type: samples hold a number, alarms hold the text of the
  // timestamp.
  EXPECT_EQ(rows(db, "select typeof(time) from samples union all select typeof(time) from alarms"),
            (std::vector<std::vector<std::string>>{{"real"}, {"text"}}));
  // Pins the length of the schema text, so an edit that changes it has to be made here as well.
  EXPECT_EQ(kHistorianSchema.size(), 375u);
}

TEST(Historian, RecordsQueuedWhileBusyFormBatchesOfAtMost2000) {
  const fs::path db = fresh_dir("batches") / "history.db";
  Gate gate;
  HistorianHandle h(db, gate.options());
  // This single sample becomes the first batch, and reporting it is what brings the writer to the
  // gate.
  historian_send(h, sample(0));
  {
    // The writer reports its first batch and waits there; meanwhile 2,500 samples queue up.
    std::unique_lock lock(gate.m);
    gate.cv.wait_for(lock, std::chrono::seconds(20), [&] { return !gate.batches.empty(); });
  }
  for (int i = 1; i <= 2500; ++i) historian_send(h, sample(i));
  gate.release();
  h.close();
  // 2,501 records in all: the one that went ahead, then a full batch of 2,000 and the remaining
  // 500.
  EXPECT_EQ(gate.batches, (std::vector<std::pair<size_t, bool>>{{1, true}, {2000, true}, {500, true}}));
  EXPECT_EQ(rows(db, "select count(*), min(time), max(time) from samples"),
            (std::vector<std::vector<std::string>>{{"2501", "0.0", "2500.0"}}));
  // In the order queued.
  EXPECT_EQ(rows(db, "select count(*) from samples where id != time + 1"),
            (std::vector<std::vector<std::string>>{{"0"}}));
}

TEST(Historian, FileThatIsNoDatabaseEndsTheWriter) {
  const fs::path dir = fresh_dir("broken");
  fs::create_directories(dir);
  { std::ofstream(dir / "history.db") << std::string(4096, 'x'); }
  std::vector<std::string> logged;
  std::mutex m;
  HistorianOptions o;
  o.log = [&](std::string_view line) {
    std::lock_guard lock(m);
    logged.emplace_back(line);
  };
  HistorianHandle h(dir / "history.db", o);
  // A hundred samples must still give one log line: the writer stops at the first failure instead
  // of complaining per record.
  for (int i = 0; i < 100; ++i) historian_send(h, sample(i));
  h.close();
  // A second close must do no harm.
  h.close();
  historian_send(h, sample(1));  // after close: dropped
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_TRUE(logged[0].starts_with("historian: cannot create the tables of " + (dir / "history.db").string() + ": "))
      << logged[0];

  const fs::path blocked = dir / "history.db" / "inner.db";  // a file where the folder should be
  // The options still log into this same vector, so it is emptied before the second historian uses
  // them.
  logged.clear();
  HistorianHandle h2(blocked, o);
  historian_send(h2, sample(1));
  h2.close();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_TRUE(logged[0].starts_with("historian: cannot open " + blocked.string() + ": ")) << logged[0];
}

TEST(Historian, FullQueueDropsOldestSamplesKeepsAlarms) {
  const fs::path db = fresh_dir("full") / "history.db";
  Gate gate;
  HistorianOptions o = gate.options();
  std::vector<std::string> logged;
  o.log = [&](std::string_view line) { logged.emplace_back(line); };
  o.queue_limit = 10;
  HistorianHandle h(db, o);
  // The writer takes this sample out of the queue and is then held, so it does not count against
  // the limit of ten.
  historian_send(h, sample(-1));
  {
    std::unique_lock lock(gate.m);
    gate.cv.wait_for(lock, std::chrono::seconds(20), [&] { return !gate.batches.empty(); });
  }
  historian_send(h, alarm("raised"));
  // Samples 0 to 10 are dropped and 11 to 19 stay; these nine and the raised alarm make ten. The
  // alarm is the oldest entry, yet it survives.
  for (int i = 0; i < 20; ++i) historian_send(h, sample(i));
  historian_send(h, alarm("cleared"));
  gate.release();
  h.close();
  // The inner select fixes the order, which group_concat over the bare table would not promise.
  EXPECT_EQ(rows(db, "select group_concat(time) from (select time from samples order by id)"),
            (std::vector<std::vector<std::string>>{{"-1.0,11.0,12.0,13.0,14.0,15.0,16.0,17.0,18.0,19.0"}}));
  EXPECT_EQ(rows(db, "select group_concat(state) from (select state from alarms order by id)"),
            (std::vector<std::vector<std::string>>{{"raised,cleared"}}));
  // One line for the whole burst: the first drop; the rest fall within the minute.
  EXPECT_EQ(logged, (std::vector<std::string>{"historian: queue full, 1 samples dropped"}));
}

TEST(Historian, ToolSendsClosesAndReports) {
  const fs::path db = fresh_dir("tool") / "history.db";
  auto r = tolva_test::run_program("tolva-store", {"historian", db.string(), "--samples", "5000", "--alarms", "3"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // Only the start is compared, since the measured time that follows varies from run to run.
  EXPECT_TRUE(r.out.starts_with("{\"samples\":5000,\"alarms\":3,\"send_ns\":")) << r.out;
  EXPECT_EQ(rows(db, "select (select count(*) from samples), (select count(*) from alarms)"),
            (std::vector<std::vector<std::string>>{{"5000", "3"}}));
  EXPECT_EQ(tolva_test::run_program("tolva-store", {"historian", db.string()}).exit_code, 2);
}

}  // namespace
}  // namespace vesk_store
