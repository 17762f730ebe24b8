// Database control jobs over in-memory and file databases, and Trend history loaded from
// history files made here and merged into a chart.
#include <cmath>
#include <filesystem>
#include <fstream>

#include "services_fixture.h"
#include "vesk-fm/document.h"
#include "vesk-store/sql_store.h"
#include "vesk-ui/form.h"
#include "vesk-ui/props.h"

namespace vesk_runtime {
namespace {

using body_services_test::Rig;

// An empty folder under TEST_TMPDIR, or under /tmp when that is unset. Anything left by an earlier
// run is deleted first, and so is the folder of an earlier call with the same name, so each test
// needs a name of its own.
std::filesystem::path temp_dir(const char* name) {
  const char* base = std::getenv("TEST_TMPDIR");
  auto dir = std::filesystem::path(base ? base : "/tmp") / name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// Runs the method at once on the calling thread, with no job and no proxy. The fixed id "r" lets
// whole replies be compared as text.
Json call(vesk_store::SqlStore& store, const char* method, Json args) {
  return database_call(store, method, args, Json("r"));
}

// The cases share one in-memory store and run in order, each building on the rows the earlier ones
// left, so they cannot be reordered or run alone.
TEST(Database, MethodsAndTheirReplies) {
  vesk_store::SqlStore store(":memory:", true);
  struct Case {
    const char* method;
    Json args;
    std::string reply;
  };
  // The table holds 1 and 2 after the inserts, then 11 and 12 after the update. `execute` answers
  // with the number of changed rows: the select gives 0 although both rows match and the insert
  // before it had changed one. The closing count of 2 shows that the refused calls left the table
  // alone.
  const Case cases[] = {
      {"execute", Json::array({"create table t(a); insert into t values(1)"}),
       R"({"kind":"reply","id":"r","ok":true,"value":1})"},
      {"execute", Json::array({"insert into t values(?)", 2}), R"({"kind":"reply","id":"r","ok":true,"value":1})"},
      {"execute", Json::array({"select * from t where a > ?", 0}), R"({"kind":"reply","id":"r","ok":true,"value":0})"},
      {"execute", Json::array({"update t set a = a + 10"}), R"({"kind":"reply","id":"r","ok":true,"value":2})"},
      {"query", Json::array({"select a from t order by a"}),
       R"({"kind":"reply","id":"r","ok":true,"value":[{"a":11},{"a":12}]})"},
      {"query", Json::array({"select a from t where a = ?", 99}), R"({"kind":"reply","id":"r","ok":true,"value":[]})"},
      {"query_one", Json::array({"select a, 'x' as b from t order by a desc"}),
       R"({"kind":"reply","id":"r","ok":true,"value":{"a":12,"b":"x"}})"},
      {"query_one", Json::array({"select a from t where a = 99"}), R"({"kind":"reply","id":"r","ok":true,"value":null})"},
      {"drop", Json::array({"drop table t"}), R"({"kind":"reply","id":"r","ok":false,"error":"Database 没有方法 drop"})"},
      {"execute", Json::array({"insert into nowhere values(1)"}),
       R"({"kind":"reply","id":"r","ok":false,"error":"no such table: nowhere"})"},
      // The store's authorizer keeps a project's SQL in its own file.
      {"execute", Json::array({"attach database '/tmp/x.db' as x"}),
       R"({"kind":"reply","id":"r","ok":false,"error":"not authorized"})"},
      {"query", Json::array({42}), R"({"kind":"reply","id":"r","ok":true,"value":[]})"},  // no SQL text
      {"query", Json::array({"select count(*) as n from t"}), R"({"kind":"reply","id":"r","ok":true,"value":[{"n":2}]})"},
  };
  // Comparing the dumped text also fixes the order of the reply's members, and tells null from an
  // empty array.
  for (const Case& c : cases) EXPECT_EQ(call(store, c.method, c.args).dump(), c.reply) << c.method << c.args.dump();
}

// A failed open must not stick to the store: the same object fails twice and then works once the
// obstacle is gone.
TEST(Database, UnopenableFileAnswersAndIsTriedAgain) {
  const auto dir = temp_dir("db_retry");
  const auto blocker = dir / "blocker";
  { std::ofstream(blocker) << "a file where the folder should be"; }
  // The parent of the database path is a regular file, so neither the folder nor the database can
  // be made. The failure is expected in the reply to a call, not from building the store.
  vesk_store::SqlStore store(blocker / "t.db", false);
  for (int i = 0; i < 2; ++i) {
    Json reply = call(store, "execute", Json::array({"create table t(a)"}));
    // An assertion that stops the test, because the next line reads "error" as a string and a
    // successful reply has no such member.
    ASSERT_EQ(reply["ok"], false);
    EXPECT_TRUE(reply["error"].get<std::string>().starts_with("打不开数据库 " + (blocker / "t.db").string() + "："))
        << reply.dump();
  }
  // After this nothing exists at the parent path, so the next call has to make the folder as well
  // as the file.
  std::filesystem::remove(blocker);
  EXPECT_EQ(call(store, "execute", Json::array({"create table t(a)"}))["ok"], true);  // opened at last
}

// The file this suite leaves behind in the build tree for a look with sqlite3.
TEST(Database, JobsOnAProjectFileAnswerTheScripts) {
  const auto dir = std::filesystem::path(TOLVA_BUILD_DIR) / "test-output" / "database";
  std::filesystem::remove_all(dir);  // the job makes the folder with the file
  auto store = std::make_shared<vesk_store::SqlStore>(dir / "t.db", true);
  Rig rig;
  // Both jobs change one row, so both reply with 1: the script of two statements by its insert,
  // the second job by its bound parameter.
  const std::pair<Json, Json> calls[] = {
      {Json::array({"create table t(a); insert into t values(1)"}), Json(1)},
      {Json::array({"insert into t values(?)", 1}), Json(1)},
  };
  for (const auto& [args, value] : calls) {
    // Each round waits for its reply before the next job starts. That way the insert finds the
    // table already made, and the last script message is the reply to this round's job.
    database_job(args, "execute", Json(7), store, rig.body->proxy.clone());
    const size_t before = rig.scripts.size();
    ASSERT_TRUE(rig.pump_until([&] { return rig.scripts.size() > before; }));
    EXPECT_EQ(rig.scripts.back().dump(), reply_value(Json(7), value).dump());
  }
  // Read directly through the store the jobs used: one row from each of them.
  EXPECT_EQ(call(*store, "query_one", Json::array({"select count(*) as n from t"}))["value"]["n"], 2);
}

// --- Trend history ---

// A history file as the historian writes it, with `rows` samples of series "s" at times
// from `first` on, one second apart.
std::filesystem::path history_file(const char* name, int64_t rows, double first) {
  // With rows = 4 and first = 0 the file gets the times 0, 1, 2, 3 and the values 0, 0.5, 1, 1.5.
  // Form, trend and series names are fixed and must match what the tests ask for.
  const auto path = temp_dir(name) / "history.db";
  vesk_store::SqlStore store(path, false);
  auto made = vesk_store::sql_execute(store, "create table samples(form text, trend text, series text, time real, value real)", {});
  EXPECT_TRUE(made) << made.error();
  // Bound by number in the SQL: ?1 is the first time, ?2 the row count. The recursion adds i + 1
  // only while it is below ?2, so i runs from 0 to rows - 1. The starting row is always there, so
  // even rows = 0 would give one sample.
  const Json params[] = {Json(first), Json(rows)};
  auto filled = vesk_store::sql_execute(
      store,
      "insert into samples with recursive n(i) as (select 0 union all select i + 1 from n where i + 1 < ?2) "
      "select 'Main', 'trend1', 's', ?1 + i, i * 0.5 from n",
      params);
  EXPECT_TRUE(filled) << filled.error();
  return path;
}

// A body with one open form whose trend1 already shows live samples of series "s" at 100 and 110
// and is waiting for its history. The tests merge loaded history into this state.
struct Chart : Rig {
  Chart() {
    auto doc = vesk_fm::fm_parse_document("Form Main:\n    Trend trend1:\n        width = 300\n");
    EXPECT_TRUE(doc) << doc.error();
    auto form = vesk_ui::load_form_layers(vesk_ui::Catalog::builtin(), "Main", *doc);
    EXPECT_TRUE(form) << form.error();
    OpenForm open;
    open.state = std::make_shared<vesk_ui::FormState>(std::move(*form));
    // The slot marks the form as shown in a window. A merge leaves the chart of a form without one
    // untouched.
    open.window_slot = FormWindowSlot{};
    body->forms.push_back(std::move(open));
    vesk_ui::TrendState chart;
    // Set before any job starts, since load() takes the change to false as the sign that the
    // history has been merged.
    chart.loading = true;
    vesk_ui::TrendSeries s;
    s.name = "s";
    s.samples.push_back({100, 1.0});
    s.samples.push_back({110, 2.0});
    chart.series.push_back(std::move(s));
    state().trend_states["trend1"] = std::move(chart);
  }
  vesk_ui::FormState& state() { return *body->forms[0].state; }
  vesk_ui::TrendState& chart() { return state().trend_states.at("trend1"); }
  // Runs the real job and pumps the main thread until its result is merged. `loading` must be true
  // beforehand, or the wait ends at once with nothing merged. The assertion only leaves this
  // helper; the calling test goes on.
  void load(const std::filesystem::path& db, double t0, double t1) {
    trend_history_job(TrendHistoryRequest{db, "Main", "trend1", t0, t1, 0}, body->proxy.clone());
    ASSERT_TRUE(pump_until([&] { return !chart().loading || !body->forms[0].window_slot; }) ||
                !body->forms[0].window_slot);
  }
};

std::vector<double> times(const std::vector<vesk_ui::TrendSample>& samples) {
  std::vector<double> out;
  for (const auto& s : samples) out.push_back(s.time);
  return out;
}

TEST(TrendHistory, OnlyOlderSamplesGoInFront) {
  Chart c;
  const auto db = history_file("th_front", 4, 0);
  // Four samples at 90, 95, 100 and 105: the chart begins at 100.
  vesk_store::SqlStore store(db, false);
  // Turns the times 0, 1, 2, 3 into 90, 95, 100, 105, on both sides of the chart's first live
  // sample.
  ASSERT_TRUE(vesk_store::sql_execute(store, "update samples set time = 90 + 5 * (time - 0)", {}));
  c.load(db, 0, 200);
  EXPECT_FALSE(c.chart().loading);
  // All four samples fit under the limit, so the history counts as loaded from the requested
  // start, 0, and not from the oldest sample at 90.
  EXPECT_EQ(c.chart().history_from, 0.0);
  ASSERT_EQ(c.chart().series.size(), 1u);
  // The sample at 100 is dropped as well: only times strictly before the first live sample go in,
  // so no instant is drawn twice.
  EXPECT_EQ(times(c.chart().series[0].history), (std::vector<double>{90, 95}));
  EXPECT_EQ(c.chart().series[0].samples.size(), 2u);
}

// The file holds times 1000 to 250999. The newest 200000 begin at i = 50000, which is time 51000,
// and must come back in ascending order although it is the oldest that are cut. Only the load is
// tested here, without a chart.
TEST(TrendHistory, NewestTwoHundredThousandOfALongSeries) {
  const auto db = history_file("th_long", 250000, 1000);
  TrendHistoryResult r = trend_history_load({db, "Main", "trend1", 0, 1e9, 0});
  ASSERT_EQ(r.series.size(), 1u);
  const auto& samples = r.series[0].second;
  ASSERT_EQ(samples.size(), kTrendHistoryLimit);
  EXPECT_EQ(samples.front().time, 1000 + 50000);
  EXPECT_EQ(samples.back().time, 1000 + 249999);
  EXPECT_TRUE(std::is_sorted(samples.begin(), samples.end(),
                             [](const auto& a, const auto& b) { return a.time < b.time; }));
  // When the limit cuts the result, the start reported is the oldest sample kept and not the
  // requested 0, so the range is not taken for fully loaded.
  EXPECT_EQ(r.loaded_from, 1000 + 50000);  // older samples were left out
}

TEST(TrendHistory, EmptyMissingOrUnknownSeries) {
  {
    // No file: nothing is made, the chart keeps its data and counts as loaded from t0.
    Chart c;
    const auto missing = temp_dir("th_missing") / "history.db";
    c.load(missing, 40, 100);
    EXPECT_FALSE(std::filesystem::exists(missing));
    EXPECT_FALSE(c.chart().loading);
    EXPECT_EQ(c.chart().history_from, 40.0);
    EXPECT_EQ(c.chart().series[0].samples.size(), 2u);
    // An earlier start already loaded stays.
    c.chart().loading = true;
    // `loading` was set again above so that this load really waits. The later start of 70 must not
    // replace 40, because the stretch from 40 on is already covered.
    c.load(missing, 70, 100);
    EXPECT_EQ(c.chart().history_from, 40.0);
  }
  {
    // A series in the file but not yet in the chart is made with its samples.
    Chart c;
    const auto db = history_file("th_new", 3, 10);
    vesk_store::SqlStore store(db, false);
    // Renames every sample's series, so the file no longer has anything for the chart's own "s".
    ASSERT_TRUE(vesk_store::sql_execute(store, "update samples set series = 'pressure'", {}));
    c.load(db, 0, 100);
    // The new series is appended, so "s" keeps index 0. It has no live samples to be cut against,
    // so all three loaded ones become history.
    ASSERT_EQ(c.chart().series.size(), 2u);
    EXPECT_EQ(c.chart().series[1].name, "pressure");
    EXPECT_EQ(times(c.chart().series[1].history), (std::vector<double>{10, 11, 12}));
    EXPECT_NE(c.chart().series[1].color, c.chart().series[0].color);
  }
}

// Load and merge are called separately here, so that the form can change between them, as it can
// while a job is running.
TEST(TrendHistory, AFormClosedBeforeTheJobEndsIsLeftUntouched) {
  Chart c;
  const auto db = history_file("th_closed", 3, 10);
  TrendHistoryResult r = trend_history_load({db, "Main", "trend1", 0, 100, 0});
  // Makes sure there is something to merge; with an empty result the checks below would pass
  // without proving anything.
  ASSERT_EQ(r.series.size(), 1u);
  c.body->forms[0].window_slot.reset();  // the window closed meanwhile
  trend_history_merge(*c.body, std::move(r));
  // Still loading, with no start and no history: the result was dropped whole, not merged in part.
  EXPECT_TRUE(c.chart().loading);
  EXPECT_FALSE(c.chart().history_from);
  EXPECT_TRUE(c.chart().series[0].history.empty());
  // Its place now holds another form in a window: that form keeps its chart, and is only asked
  // for a frame.
  c.body->forms[0].window_slot = FormWindowSlot{};
  // The form keeps its place in the list and has a trend1 too, so only the name tells it from the
  // "Main" the history was loaded for.
  c.state().name = "Other";
  trend_history_merge(*c.body, trend_history_load({db, "Main", "trend1", 0, 100, 0}));
  EXPECT_TRUE(c.chart().loading);
  EXPECT_TRUE(c.chart().series[0].history.empty());
  EXPECT_TRUE(c.body->forms[0].window_slot->redraw_requested);
}

}  // namespace
}  // namespace vesk_runtime
