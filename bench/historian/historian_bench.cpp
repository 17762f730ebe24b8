// The historian's figures: `tolva-store historian` with 1,000,000 samples (records written per
// second, the producer's time per record) beside a bare loop of the same inserts in
// transactions of 2,000 on one SQLite connection, run in the same process; and a Trend "add"
// through trend_limit_alarms with 10 limits on a body whose historian is running.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "figures.h"
#include "platform-window/event_loop.h"
#include "vesk-fm/document.h"
#include "vesk-runtime/control_services.h"
#include "vesk-store/historian.h"
#include "vesk-ui/form.h"
#include "vesk-ui/props.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using vesk_runtime::Json;

// Compares writing samples through the tolva-store program with a plain SQLite loop of the same
// size, and times adding points to a Trend that has limits. The Trend benchmark runs first inside
// the benchmark library; main then runs the bare loop and the tool one after the other. All of
// them write below g_dir, a temporary folder that main creates before the first benchmark and
// removes after the last run.
constexpr int kSamples = 1000000;

fs::path g_dir;

// The reference: the historian's schema and sample insert, prepared once, 2,000 rows per
// transaction. Seconds for kSamples rows.
double bare_loop_seconds(const fs::path& file) {
  // The clock starts before the file is opened, so creating the schema and preparing the statement
  // count as well.
  const auto t0 = Clock::now();
  sqlite3* db = nullptr;
  sqlite3_open_v2(file.string().c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  sqlite3_busy_timeout(db, 5000);
  sqlite3_exec(db, std::string(vesk_store::kHistorianSchema).c_str(), nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "insert into samples(time, form, trend, series, value) values (?1, ?2, ?3, ?4, ?5)", -1,
                     &insert, nullptr);
  for (int i = 0; i < kSamples;) {
    sqlite3_exec(db, "BEGIN DEFERRED", nullptr, nullptr, nullptr);
    // The outer loop has no increment of its own: i advances here, and both limits are tested so
    // the last transaction cannot run past the total. One million rows make 500 transactions.
    for (int n = 0; n < 2000 && i < kSamples; ++n, ++i) {
      // The times lie 10 ms apart: row 250 gets 1.7e9 + 2.5 seconds.
      sqlite3_bind_double(insert, 1, 1.7e9 + i / 100.0);
      // SQLITE_STATIC tells SQLite not to copy the text, which holds because string literals live
      // as long as the program.
      sqlite3_bind_text(insert, 2, "Main", -1, SQLITE_STATIC);
      sqlite3_bind_text(insert, 3, "t1", -1, SQLITE_STATIC);
      sqlite3_bind_text(insert, 4, i % 2 ? "温度" : "压力", -1, SQLITE_STATIC);
      sqlite3_bind_double(insert, 5, (i % 1000) / 10.0);
      sqlite3_step(insert);
      // A statement that has been stepped must be reset before new values can be bound to it.
      sqlite3_reset(insert);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  }
  // The statement goes first, since sqlite3_close refuses to close a connection that still has an
  // open statement.
  sqlite3_finalize(insert);
  sqlite3_close(db);
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

struct ToolFigures {
  double elapsed_s = 0, send_ns = 0;
};

// Returns zeros when the tool cannot be started or prints something other than a JSON object.
// Parsing is told not to throw, so bad output gives a discarded value that fails the is_object
// test.
ToolFigures tool_run(const fs::path& file) {
  ToolFigures out;
  const std::string command = std::string(TOLVA_BIN_DIR) + "/tolva-store historian '" + file.string() +
                              "' --samples " + std::to_string(kSamples);
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char line[512] = {};
  std::string text;
  while (std::fgets(line, sizeof line, p)) text += line;
  pclose(p);
  Json j = Json::parse(text, nullptr, false);
  if (j.is_object()) {
    out.elapsed_s = j.value("elapsed_s", 0.0);
    out.send_ns = j.value("send_ns", 0.0);
  }
  return out;
}

// A body with one Trend of 10 high limits on its series, its historian writing under g_dir.
struct TrendBody {
  std::shared_ptr<platform_window::UserEventQueue> queue = std::make_shared<platform_window::UserEventQueue>();
  std::unique_ptr<vesk_runtime::DesktopBody> body;
  TrendBody() {
    body = vesk_runtime::body_create(queue, (g_dir / "project").string());
    body->script_sink = [](const Json&) {};
    // Indentation carries the structure of this text: the ten limits "L0" to "L9", with the values
    // 900 to 909, are nested under the Trend's `limits`.
    std::string fm = "Form Main:\n    Trend t1:\n        capacity = 100000\n        limits:\n";
    for (int i = 0; i < 10; ++i) fm += "            \"L" + std::to_string(i) + "\":\n                value = " +
                                       std::to_string(900 + i) + "\n";
    auto doc = vesk_fm::fm_parse_document(fm);
    auto form = vesk_ui::load_form_layers(vesk_ui::Catalog::builtin(), "Main", *doc);
    vesk_runtime::OpenForm open;
    open.state = std::make_shared<vesk_ui::FormState>(std::move(*form));
    body->forms.push_back(std::move(open));
  }
  // Closes the historian while the folder it writes to still exists; main deletes that folder
  // after the benchmarks.
  ~TrendBody() { vesk_runtime::body_close_historian(*body); }
};

void BM_TrendAdd10Limits(benchmark::State& state) {
  TrendBody t;
  const Json id = 1;
  double v = 0;
  for (auto _ : state) {
    Json args = Json::array({"温度", v});
    // The value climbs from 0 to 1000 and falls back to 0, a cycle of 1001 adds. In each cycle it
    // passes all ten limits once on the way up and drops below them in one step.
    v = v < 1000 ? v + 1 : 0;  // crosses the limits now and then
    auto out = vesk_runtime::control_method_call(*t.body, 0, "t1", "add", args, id);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_TrendAdd10Limits)->Iterations(200000);

}  // namespace

int main(int argc, char** argv) {
  // mkdtemp writes the final name over the X characters, so this must be a writable array and not
  // a pointer to a literal.
  char pattern[] = "/tmp/tolva-bench-historian-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  g_dir = pattern;
  benchmark::Initialize(&argc, argv);
  bench_support::Figures figures;
  benchmark::RunSpecifiedBenchmarks(&figures);
  benchmark::Shutdown();

  const double reference = bare_loop_seconds(g_dir / "reference.db");
  const ToolFigures tool = tool_run(g_dir / "history.db");
  std::error_code ec;
  // The overload with an error code does not throw, so a folder that cannot be removed does not
  // cost the report.
  fs::remove_all(g_dir, ec);
  // A run that failed has 0 seconds and is shown as a rate of 0 instead of dividing by zero.
  const double written = tool.elapsed_s > 0 ? kSamples / tool.elapsed_s : 0;
  const double bare = reference > 0 ? kSamples / reference : 0;
  std::printf("\nHistorian (reference from the same run)\n");
  std::printf("  samples written/s            %9.0f  bare loop %9.0f  ratio %5.2f  (target >= 100000/s, ratio >= 0.8)\n",
              written, bare, bare > 0 ? written / bare : 0.0);
  std::printf("  historian_send, ns/record    %9.1f  (target <= 2000)\n", tool.send_ns);
  std::printf("  Trend add, 10 limits, ns     %9.1f  (target <= 10000)\n",
              figures.ns.count("BM_TrendAdd10Limits") ? figures.ns["BM_TrendAdd10Limits"] : 0.0);
  return 0;
}
