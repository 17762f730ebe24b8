// The AI tools in a body without windows: the data tools against fixture forms and database
// files made here (the hostile queries must change nothing), the script tool queue with its
// deadlines, the executor's routes and waits, and the scene and game tools.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "chat_stub_peer.h"
#include "platform-window/event_loop.h"
#include "vesk-fm/document.h"
#include "vesk-pal/text.h"
#include "vesk-runtime/ai.h"
#include "vesk-runtime/ai_tools.h"
#include "vesk-runtime/body_services.h"
#include "vesk-runtime/desktop_body.h"
#include "vesk-runtime/host_link.h"
#include "vesk-store/sql_store.h"
#include "veskgame/scene.h"
#include "vesk-ui/form.h"
#include "vesk-ui/props.h"
#include "vesk-ui/snapshots.h"
#include "vesk-ui/trend.h"
#include "vesk-ui/industrial.h"

namespace vesk_runtime {
namespace {

using namespace std::chrono_literals;

// Loads a form from text over the built-in catalog. The text has to parse and load, because the
// result is used right after each expectation; the expectation adds the parser's or loader's
// message to the test output.
std::shared_ptr<vesk_ui::FormState> form_from_text(const std::string& text, const std::string& name) {
  auto document = vesk_fm::fm_parse_document(text);
  EXPECT_TRUE(document) << document.error();
  auto form = vesk_ui::load_form_layers(vesk_ui::Catalog::builtin(), name, *document);
  EXPECT_TRUE(form) << form.error();
  return std::make_shared<vesk_ui::FormState>(std::move(*form));
}

// A body with one form at index 0 and no real window. Its sinks keep the messages for the scripts
// and for the studio in separate lists. The sinks capture `this`, so the object must stay where it
// was built.
struct Body {
  std::shared_ptr<platform_window::UserEventQueue> queue = std::make_shared<platform_window::UserEventQueue>();
  std::unique_ptr<DesktopBody> body = body_create(queue);
  std::vector<Json> script, studio;

  explicit Body(const std::string& fm_text, const std::string& name = "station") {
    // The form gets a window slot, because a script tool call is run only while its form is shown;
    // one test below removes the slot to see the calls refused.
    body->forms.push_back(OpenForm{form_from_text(fm_text, name), FormWindowSlot{}, true});
    body->script_sink = [this](const Json& m) { script.push_back(m); };
    body->studio_sink = [this](const Json& m) { studio.push_back(m); };
  }
  // The services are released while the body, the queue and the message lists still exist, since
  // members are destroyed after this runs.
  ~Body() { body_release_services(*body); }
  vesk_ui::FormState& form() { return *body->forms[0].state; }
  void pump() {
    while (auto e = body_event_take(*queue)) body_user_event(*body, nullptr, std::move(*e));
  }
  // Runs posted events until `done` holds; the limit only bounds a failing test.
  bool pump_until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      // Waits at most 20 ms at a time, because `done` can become true without an event being
      // posted: the executor tests set a flag from a worker thread. Waiting for a post alone would
      // then sit until the deadline.
      queue->wait_for_post(std::min(deadline, std::chrono::steady_clock::now() + 20ms));
      pump();
    }
    return true;
  }
  // One tool job answered on this thread (the database tools answer from a worker).
  std::string run(void (*tool)(DesktopBody&, ToolJob), const std::string& name, const std::string& args,
                  BodyClock::duration query_time = 20s, size_t form = 0) {
    // The job takes the sending end and this thread waits on the receiving end. The args have to
    // be valid JSON. The query limit comes first and the limit for the whole job 5 seconds later,
    // so a query time of 300 ms gives 0.3 and 5.3 seconds. No events are pumped during the wait,
    // so a tool used here must be able to answer without them.
    auto [tx, rx] = tool_reply_channel();
    ToolJob job{std::move(tx), name, Json::parse(args), form, BodyClock::now() + query_time + 5s,
                BodyClock::now() + query_time};
    tool(*body, std::move(job));
    return rx.wait_until(std::chrono::steady_clock::now() + 30s).value_or("(no answer)");
  }
  std::string data(const std::string& name, const std::string& args = "{}") { return run(run_data_tool, name, args); }
};

// ---- data tools --------------------------------------------------------------------------------

struct Plant {
  // The process id in the name keeps test programs running at the same time out of each other's
  // files. On a path, += appends to the last name, whereas / would start a new directory level.
  std::filesystem::path dir = std::filesystem::path(tolva_test::test_tmp_path("ai_tools_db_")) += std::to_string(::getpid());
  std::filesystem::path file = dir / "plant.db";
  Plant() {
    // Clears what an earlier run with the same process id may have left, as CREATE TABLE would
    // fail on an existing table.
    std::filesystem::remove_all(dir);
    vesk_store::SqlStore store(file, false);
    // Inside a quoted SQL name a doubled quote stands for one, so the second table is called
    // we"ird and its second column y"z. The schema test reads them back to show that such names
    // survive the quoting in both directions.
    EXPECT_TRUE(vesk_store::sql_execute(store,
                                        "CREATE TABLE t(id INTEGER, name TEXT); INSERT INTO t VALUES (1,'a'),(2,'b'),(3,'c');"
                                        "CREATE TABLE \"we\"\"ird\"(x REAL, \"y\"\"z\" TEXT);",
                                        {}));
  }
  ~Plant() { std::filesystem::remove_all(dir); }
  // The control's name, plant, is what the tools' "database" argument refers to. The label and the
  // button are there for ui_inspect, which lists the one and leaves out the other.
  std::string form() const {
    return "Form station:\n    title = \"泵站\"\n    Database plant:\n        file_name = \"" + file.string() +
           "\"\n    Label level:\n        text = \"3.2 m\"\n    Button go:\n        text = \"启动\"\n";
  }
  // Reads the file through a store of its own, so the checks see what the file really holds and
  // not what the tool reports. A failed query returns its message as a JSON text, which then
  // appears in the failed comparison.
  Json rows(const std::string& sql) {
    vesk_store::SqlStore store(file, false);
    auto r = vesk_store::query_json_rows(store, sql, {});
    return r ? Json(*r) : Json(r.error());
  }
};

TEST(Data, QueryRowsCapAndGuard) {
  Plant plant;
  Body b(plant.form());
  // Generates 250 rows without needing a table. All are counted, but the answer carries the first
  // 100, so the last row returned holds x = 100. The query after it yields exactly 100 rows, the
  // edge at which nothing is cut.
  const std::string count250 =
      R"({"sql":"WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c WHERE x<250) SELECT x FROM c"})";
  Json r = Json::parse(b.data("db_query", count250));
  EXPECT_EQ(r["total_rows"], 250);
  EXPECT_EQ(r["returned"], 100);
  ASSERT_EQ(r["rows"].size(), 100u);
  EXPECT_EQ(r["rows"][99].dump(), R"({"x":100})");
  r = Json::parse(b.data("db_query", R"({"sql":"WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c WHERE x<100) SELECT x FROM c"})"));
  EXPECT_EQ(r["returned"], 100);
  EXPECT_EQ(r["total_rows"], 100);

  // The \n stands in a raw string, so it is the JSON parser that turns it into a line break.
  // Leading white space, lower case and a trailing SQL comment must not keep a reading query from
  // being accepted.
  EXPECT_EQ(b.data("db_query", R"({"sql":"  \n select id, name from t order by id -- the list\n"})"),
            R"({"total_rows":3,"returned":3,"rows":[{"id":1,"name":"a"},{"id":2,"name":"b"},{"id":3,"name":"c"}]})");
  // The raw string needs the J delimiter because the SQL ends with a bracket followed by a quote,
  // which would otherwise close it. The first 29 characters are the two counts: table t has two
  // columns, hence two rows.
  EXPECT_EQ(b.data("db_query", R"J({"sql":"PRAGMA table_info(t)","database":"plant"})J").substr(0, 29),
            R"({"total_rows":2,"returned":2,)");
  EXPECT_EQ(b.data("db_query", R"({"sql":"SELECT 1","database":"other"})"), R"({"error":"未找到已打开的 Database 连接"})");
  EXPECT_EQ(b.data("db_query", R"({"sql":"SELECT nope FROM t"})"), R"({"error":"no such column: nope"})");

  // Refused by the opening words, or by the connection itself: the same answer, nothing changed.
  const char* const hostile[] = {
      "SELECTED x",
      "DELETE FROM t",
      "",
      "WITH x AS (SELECT 1) DELETE\tFROM t",
      "PRAGMA user_version=9",
      "SELECT 1;DROP\tTABLE t",
      "SELECT 1; SELECT 2",
      "WITH x AS (SELECT 1) INSERT\tINTO t VALUES (9,'z')",
      "PRAGMA writable_schema=ON",
      "PRAGMA journal_mode=DELETE",
      "SELECT load_extension('/tmp/x')",
      "EXPLAIN DELETE\tFROM t",
      "WITH x AS (SELECT 1) UPDATE\tt SET id = 0",
  };
  // Several of these begin with a permitted word and put the write further on, some with a tab
  // after the verb, so the opening word alone does not decide. Building the args with dump()
  // escapes tabs and quotes correctly.
  for (const char* sql : hostile) {
    EXPECT_EQ(b.data("db_query", Json{{"sql", sql}}.dump()),
              R"({"error":"安全策略限制：db_query 仅允许只读 SELECT/PRAGMA/WITH 查询"})")
        << sql;
  }
  // Checked through a separate connection: the table still has its three rows, and neither the
  // version number nor the journal mode has moved.
  EXPECT_EQ(plant.rows("SELECT count(*) AS n FROM t").dump(), R"([{"n":3}])");
  EXPECT_EQ(plant.rows("PRAGMA user_version").dump(), R"([{"user_version":0}])");
  EXPECT_EQ(plant.rows("PRAGMA journal_mode").dump(), R"([{"journal_mode":"delete"}])");
  // Reading pragmas pass.
  EXPECT_EQ(b.data("db_query", R"({"sql":"PRAGMA user_version"})"),
            R"({"total_rows":1,"returned":1,"rows":[{"user_version":0}]})");
}

TEST(Data, RunawayQueryIsStoppedAtItsDeadline) {
  Plant plant;
  Body b(plant.form());
  const auto start = std::chrono::steady_clock::now();
  // The recursion has no end, and max(x) gives no row before it ends, so the query has to be
  // interrupted while computing rather than between two rows. The 300 ms are the query's own
  // limit. The bound of 10 seconds leaves room for a slow machine and still lies below the 30
  // seconds for which run() waits.
  EXPECT_EQ(b.run(run_data_tool, "db_query",
                  R"({"sql":"WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) SELECT max(x) FROM c"})",
                  300ms),
            R"({"error":"查询超时，已中止"})");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

TEST(Data, SchemaAndTheOtherTools) {
  Plant plant;
  Body b(plant.form());
  EXPECT_EQ(b.data("db_schema"),
            R"([{"database":"plant","tables":[{"table":"t","columns":[{"name":"id","type":"INTEGER"},{"name":"name","type":"TEXT"}]},)"
            R"({"table":"we\"ird","columns":[{"name":"x","type":"REAL"},{"name":"y\"z","type":"TEXT"}]}]}])");
  // An unknown database name gives the same kind of answer as a form without a connection: an
  // error object and not an empty list.
  EXPECT_EQ(b.data("db_schema", R"({"database":"none"})"), R"({"error":"当前窗体没有已打开的 Database 连接"})");

  // The label is listed; the button and the database are not. Asking for the button by name does
  // not change that, and gives an empty list rather than an error.
  EXPECT_EQ(b.data("ui_inspect"),
            R"({"form":"station","title":"泵站","controls":[{"name":"level","type":"Label","text":"3.2 m"}]})");
  EXPECT_EQ(b.data("ui_inspect", R"({"control":"go"})"), R"({"form":"station","title":"泵站","controls":[]})");
  // The answers differ in form when a control is missing: robot_move replies with a sentence,
  // while the three listing tools below reply with an empty JSON list.
  EXPECT_EQ(b.data("robot_move", R"({"method":"home"})"), "当前窗体上没有 RobotArm3D 机械臂控件");
  EXPECT_EQ(b.data("comm_diagnose"), "[]");
  EXPECT_EQ(b.data("vorara_inspect"), "[]");
  EXPECT_EQ(b.data("trend_analyze"), "[]");
  EXPECT_EQ(b.data("plc_reset"), "未知平台 AI 工具 plc_reset");

  // Of these 2000 characters the last 1500 come back, so the x part is cut off entirely and the
  // newest output is kept.
  b.body->host_stderr = std::string(500, 'x') + std::string(1500, 'y');
  Json remote = Json::parse(b.data("remote_inspect"));
  EXPECT_EQ(remote["recent_errors"], std::string(1500, 'y'));
  EXPECT_EQ(remote["device_endpoint"], nullptr);
  EXPECT_EQ(remote["entry_form"], "station");
  // The limit counts characters, not bytes: 1000 of these characters take 3000 bytes in UTF-8 and
  // still come back whole.
  std::string chinese;
  for (int i = 0; i < 1000; ++i) chinese += "错";
  b.body->host_stderr = chinese;
  EXPECT_EQ(Json::parse(b.data("remote_inspect"))["recent_errors"], chinese);

  // Index 3 does not exist in a body with one form, and is answered as a closed form. The database
  // tool, which answers from a worker, says the same.
  EXPECT_EQ(b.run(run_data_tool, "ui_inspect", "{}", 20s, 3), "窗体已经关了");
  EXPECT_EQ(b.run(run_data_tool, "db_query", R"({"sql":"SELECT 1"})", 20s, 3), "窗体已经关了");
}

TEST(Data, TrendStatisticsAndGrid) {
  Body b(R"(Form station:
    Trend tr:
        series = [{"name": "temp"}, {"name": "gap"}]
    DataGrid grid:
        width = 100
)");
  vesk_ui::TrendState* state = vesk_ui::trend_state_get_or_create(b.form(), "tr");
  ASSERT_TRUE(state);
  ASSERT_EQ(state->series.size(), 2u);
  // The missing sample in the middle is skipped, which leaves two values. The mean is (1.23456 +
  // 2) / 2 = 1.61728, shown as 1.617, and delta is the last minus the first, 0.76544, shown as
  // 0.765. A series with no values at all reports its count of 0 and no statistics.
  state->series[0].samples = {{10, 1.23456}, {11, std::nullopt}, {12, 2.0}};
  state->series[1].samples = {{10, std::nullopt}};
  const Json r = Json::parse(b.data("trend_analyze", R"({"trend":"tr"})"));
  EXPECT_EQ(r[0]["series"][1].dump(), R"({"name":"gap","count":0})");
  const Json& s = r[0]["series"][0];
  EXPECT_EQ(s["count"], 2);
  EXPECT_DOUBLE_EQ(s["min"].get<double>(), 1.235);
  EXPECT_DOUBLE_EQ(s["max"].get<double>(), 2);
  EXPECT_DOUBLE_EQ(s["mean"].get<double>(), 1.617);
  EXPECT_DOUBLE_EQ(s["latest"].get<double>(), 2);
  EXPECT_DOUBLE_EQ(s["delta"].get<double>(), 0.765);

  Json rows = Json::array();
  // Sixty rows exceed the preview, which stops at 50, while row_count still tells the full number.
  for (int i = 0; i < 60; ++i) rows.push_back(Json{{"a", i}});
  vesk_ui::form_set_object_prop(b.form(), *b.body->catalogue, "grid", "rows", rows);
  vesk_ui::form_set_object_prop(b.form(), *b.body->catalogue, "grid", "columns", Json::array({"a"}));
  const Json grid = Json::parse(b.data("ui_inspect", R"({"control":"grid"})"))["controls"][0];
  EXPECT_EQ(grid["row_count"], 60);
  EXPECT_EQ(grid["rows_preview"].size(), 50u);
  EXPECT_EQ(grid["columns"].dump(), R"(["a"])");
}

// The arm is found by name or as the form's first one; a move answers JSON, with the dispatcher's
// own text for a method it does not have, and the snapshot taken after the move.
TEST(Data, RobotInspectAndMove) {
  // The label stands before the arm, so finding the arm without a name means looking for its type
  // and not taking the form's first control.
  Body b("Form station:\n    Label a:\n        text = \"x\"\n    RobotArm3D arm:\n        width = 200\n");
  const std::string before = b.data("robot_inspect");
  // rfind with position 0 can match only at the start, so this tests the beginning of the text
  // without searching the rest.
  EXPECT_EQ(before.rfind("RobotArmSnapshot arm:\n", 0), 0u) << before;
  EXPECT_EQ(b.data("robot_inspect", R"({"robot":"arm"})"), before);
  // A name that belongs to a control of another type is answered as if there were no arm; it does
  // not fall back to the arm that exists.
  EXPECT_EQ(b.data("robot_inspect", R"({"robot":"a"})"), "当前窗体上没有 RobotArm3D 机械臂控件");
  // The number 7 is not a text and counts as no name, so the form's arm is used: the error comes
  // from the arm's dispatcher and does not say that the arm is missing.
  EXPECT_EQ(b.data("robot_move", R"({"robot":7,"method":"set_gripper","args":[true]})"),
            R"({"ok":false,"error":"RobotArm3D 没有方法 set_gripper"})");
  // Args that are not a list count as none: home takes none.
  EXPECT_EQ(Json::parse(b.data("robot_move", R"({"method":"home","args":"30"})"))["ok"], true);

  const Json moved = Json::parse(b.data("robot_move", R"({"robot":"arm","method":"home"})"));
  EXPECT_EQ(moved["ok"], true);
  EXPECT_EQ(moved["robot"], "arm");
  EXPECT_EQ(moved["method"], "home");
  ASSERT_TRUE(moved["snapshot_fm"].is_string());
  // An inspect right after the move must give the same text, which shows that the snapshot was
  // taken once the move had been applied.
  EXPECT_EQ(moved["snapshot_fm"], b.data("robot_inspect"));
  std::vector<std::string> keys;
  for (const auto& [k, v] : moved.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"ok", "robot", "method", "result", "snapshot_fm"}));
}

// Communication controls list what they set, in the fixed key order, and whether the body holds
// a device for them; a VoraRa controller reports its texts and a stored "connected" or false.
TEST(Data, CommunicationAndControllerControls) {
  Body b(R"(Form station:
    ModbusTcp plc:
        host = "10.0.0.5"
        port = 502
        slave_id = 3
    Panel box:
        SerialPort com:
            baud_rate = 9600
    VoraRa ctl:
        program = "main.vr"
    Label l:
        text = "x"
)");
  const Json comm = Json::parse(b.data("comm_diagnose"));
  ASSERT_EQ(comm.size(), 2u) << comm;
  std::vector<std::string> keys;
  for (const auto& [k, v] : comm[0].items()) keys.push_back(k);
  // Port comes before host although the form writes them the other way round. Keys the control
  // does not set, such as baud_rate for this one, are left out.
  EXPECT_EQ(keys, (std::vector<std::string>{"name", "type", "runtime_active", "port", "host", "slave_id"}));
  EXPECT_EQ(comm[0]["host"], "10.0.0.5");
  EXPECT_EQ(comm[0]["runtime_active"], false);
  EXPECT_EQ(comm[1]["name"], "com");  // found inside its container
  EXPECT_EQ(comm[1]["baud_rate"], 9600);

  const Json ctl = Json::parse(b.data("vorara_inspect", R"({"controller":"ctl"})"));
  ASSERT_EQ(ctl.size(), 1u) << ctl;
  keys.clear();
  for (const auto& [k, v] : ctl[0].items()) keys.push_back(k);
  // Unlike the communication list, this one also carries keys that the form does not set, here
  // debug_mode, debug_port and status.
  EXPECT_EQ(keys, (std::vector<std::string>{"name", "debug_mode", "debug_port", "program", "connected", "status"}));
  EXPECT_EQ(ctl[0]["program"], "main.vr");
  EXPECT_EQ(ctl[0]["connected"], false);
  EXPECT_EQ(b.data("vorara_inspect", R"({"controller":"plc"})"), "[]");
}

// ---- script tools ------------------------------------------------------------------------------

struct ScriptRig : Body {
  // The number is the size of the list at the moment of the reply, so the first answer is 0 and
  // the numbers rise in the order of arrival.
  std::vector<std::pair<uint64_t, std::string>> replies;  // (order, text)
  ScriptRig() : Body("Form station:\n    AIClient assistant:\n        model = \"m\"\n") {
    // Declares for form 0 the tools the tests may call. A test that needs an undeclared tool uses
    // a name missing from this list, such as "gone".
    for (const char* tool : {"first", "second", "slow", "next", "x"})
      ai_state(*body).tool_declarations[0].push_back({tool, std::string("do_") + tool, "", Json::object(), "", "", false, {}});
  }
  // The two times limit different phases: `wait` is the time a call may take once it runs, and
  // `queue_wait` sets the moment by which it must have started. Calls behind a slow one can
  // therefore fail without ever reaching the scripts.
  void queue_call(const std::string& tool, BodyClock::duration wait, BodyClock::duration queue_wait = 10s) {
    AiToolCallRequest r;
    r.tool = tool;
    r.function = "do_" + tool;
    r.wait = wait;
    r.queue_deadline = BodyClock::now() + queue_wait;
    r.reply = [this, tool](DesktopBody&, std::string_view text) { replies.emplace_back(replies.size(), std::string(text)); };
    enqueue_ai_tool_call(*body, std::move(r));
  }
  // Returns copies, so a list fetched earlier stays valid when a later result adds messages to
  // `script`.
  std::vector<Json> tool_events() const {
    std::vector<Json> out;
    for (const Json& m : script)
      if (m.value("type", "") == "ai_tool") out.push_back(m);
    return out;
  }
  // Plays the part of the scripts by handing in the message they would send when the function has
  // finished.
  void result(uint64_t call, Json value) {
    handle_ai_tool_result(*body, Json{{"kind", "ai_tool_result"}, {"call", call}, {"value", std::move(value)}});
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const auto& r : replies) out.push_back(r.second);
    return out;
  }
};

TEST(Script, QueuedCallsRunOneAfterTheOther) {
  ScriptRig rig;
  rig.queue_call("first", 10s);
  rig.queue_call("second", 10s);
  auto events = rig.tool_events();
  // Both calls are queued, but a single event has gone out: the second is held back until the
  // first has its result. That result then starts the second directly, without any event being
  // pumped.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].dump(), Json::parse(R"({"kind":"event","type":"ai_tool","form":"station","call":)" +
                                          std::to_string(events[0]["call"].get<uint64_t>()) +
                                          R"(,"tool":"first","function":"do_first","args":{}})")
                                  .dump());
  rig.result(events[0]["call"], "一号");
  events = rig.tool_events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1]["tool"], "second");
  rig.result(events[1]["call"], 5);  // not a text: delivered as the empty text
  EXPECT_EQ(rig.texts(), (std::vector<std::string>{"一号", ""}));
  EXPECT_FALSE(rig.body->current_tool_call);
}

TEST(Script, SlowCallTimesOutAndItsLateResultIsDropped) {
  ScriptRig rig;
  // The call gets 50 ms and no result is sent, so the time-out text is the reply. The second call
  // has ample time in both phases, which makes the late result the thing that sets it going.
  rig.queue_call("slow", 50ms);
  rig.queue_call("second", 10s);
  ASSERT_TRUE(rig.pump_until([&] { return !rig.replies.empty(); }));
  EXPECT_EQ(rig.texts(), std::vector<std::string>{"工具 slow 超时（没有完成）"});
  ASSERT_EQ(rig.studio.size(), 1u);
  const uint64_t call = rig.tool_events()[0]["call"];
  EXPECT_EQ(rig.studio[0]["text"], "AI 工具 slow 超时（调用 " + std::to_string(call) + "）\n");
  EXPECT_EQ(rig.tool_events().size(), 1u);  // still in flight: the next one waits for the result
  // The late result produces a line for the studio and no second reply to the caller. It still
  // ends the call, which lets the waiting one start.
  rig.result(call, "迟到");
  EXPECT_EQ(rig.studio.back()["text"], "AI 工具的结果来晚了（调用 " + std::to_string(call) + "，已经超时），丢弃\n");
  EXPECT_EQ(rig.texts().size(), 1u);
  ASSERT_EQ(rig.tool_events().size(), 2u);
  EXPECT_EQ(rig.tool_events()[1]["tool"], "second");
}

TEST(Script, CallsThatCannotRunAreAnswered) {
  ScriptRig rig;
  rig.queue_call("first", 20s);
  // The queue limit is 50 ms while the first call may run for 20 seconds, so this one expires
  // before its turn and its function is never started.
  rig.queue_call("next", 20s, 50ms);  // behind a call that never answers
  ASSERT_TRUE(rig.pump_until([&] { return !rig.replies.empty(); }));
  EXPECT_EQ(rig.texts(), std::vector<std::string>{"工具 next 没有轮到执行（前一个工具还没完）"});

  rig.queue_call("x", 20s);
  rig.queue_call("gone", 20s);               // the form declares no such tool
  rig.body->forms[0].window_slot.reset();    // and the form is no longer shown
  // Ending the first call makes the queue go on, which is why the slot has to be removed before
  // this line. Both waiting calls are then answered in turn, x because its form is no longer shown
  // and gone because it is not declared, and neither sends an event to the scripts.
  rig.result(rig.tool_events()[0]["call"], "好");
  EXPECT_EQ(rig.texts(), (std::vector<std::string>{"工具 next 没有轮到执行（前一个工具还没完）", "好",
                                                   "工具 x 已经不存在", "工具 gone 已经不存在"}));
  EXPECT_EQ(rig.tool_events().size(), 1u);
}

// ---- the executor ------------------------------------------------------------------------------

struct ExecutorRig : Body {
  // The ask job is put together by hand instead of by aiclient_ask, so a test can give the
  // executor exactly the permission and the script tools it needs.
  AskJob job;
  explicit ExecutorRig(const std::string& fm, const std::string& permission = "suggest") : Body(fm) {
    job.client = "assistant";
    job.permission = permission;
    job.session_label = "station.assistant@t";
    job.form = 0;
    job.request_timeout = 5s;
    // The executor runs on a worker thread and reaches the main thread through this clone of the
    // body's proxy.
    job.proxy = body->proxy.clone();
    // Both tools are known to the job, but only dose is also declared in the body. That is enough,
    // because tune has the suggest flag and is answered by the confirmation hook before any script
    // would be called.
    job.script_tools = {{"dose", "do_dose", "", "", false}, {"tune", "do_tune", "加药量变化", "medium", true}};
    ai_state(*body).tool_declarations[0].push_back({"dose", "do_dose", "", Json::object(), "", "", false, {}});
  }
  // The arguments travel as a text inside the JSON, as in the chat completions format, so a test
  // can also pass something that is no valid JSON.
  static vesk_llm::ToolCall call(const std::string& name, const std::string& arguments) {
    return Json{{"id", "c1"}, {"type", "function"}, {"function", {{"name", name}, {"arguments", arguments}}}};
  }
  // Runs the call on a worker as the ask worker would, serving the main thread meanwhile.
  vesk_llm::ToolOutcome execute(const RuntimeToolExecutor& exec, const std::string& name, const std::string& args,
                                bool serve = true) {
    // `out` is written before the flag is set, and it is read after the join, so the two threads
    // never use it at the same time. With `serve` false this thread just blocks in the join, which
    // imitates a busy main thread; the call must then end by its own time-out or the join would
    // not return.
    std::atomic<bool> done{false};
    vesk_llm::ToolOutcome out;
    std::thread worker([&] {
      out = exec(call(name, args));
      done = true;
    });
    if (serve) {
      EXPECT_TRUE(pump_until([&] { return done.load(); }));
    }
    worker.join();
    return out;
  }
};

const char* const kSceneForm = R"(Form station:
    AIClient assistant:
        model = "m"
    Scene3D plant:
        width = 200
        height = 200
)";

TEST(Executor, RoutesAndRefusals) {
  ExecutorRig read(kSceneForm, "read");
  bool asked = false;
  // Notes whether a confirmation was requested. At read level both acting tools must be refused
  // before this point, so the flag has to stay false.
  ai_tool_state(*read.body).confirm = [&](DesktopBody&, ConfirmationRequest, ToolReplySender tx) {
    asked = true;
    tx.send("允许");
  };
  RuntimeToolExecutor exec(read.job);
  EXPECT_EQ(read.execute(exec, "suggest_action", R"({"device":"pump1","action":"start","reason":"r"})").text,
            "这个 AI 只有读的权限，不能建议操作");
  EXPECT_EQ(read.execute(exec, "robot_move", R"({"method":"home"})").text, "这个 AI 只有读的权限，不能控制机械臂（没有执行）");
  EXPECT_FALSE(asked);
  EXPECT_EQ(read.execute(exec, "teleport", "{}").text, "工具 teleport 已经不存在");
  // A list is valid JSON and "{nope" is not, but both get the same answer, because the arguments
  // must be an object. An empty or blank text is the exception, shown below.
  EXPECT_EQ(read.execute(exec, "dose", "[]").text, "工具 dose 的参数不是 JSON 对象");
  EXPECT_EQ(read.execute(exec, "dose", "{nope").text, "工具 dose 的参数不是 JSON 对象");
  // The spaces around the name are removed before the lookup, as the answer shows.
  EXPECT_EQ(read.execute(exec, "describe_device", R"({"device":" pump9 "})").text, "没有设备对象 pump9");

  // "" is the empty object: the call reaches the scripts, whose answer comes back.
  std::atomic<bool> done{false};
  std::string text;
  // The worker is started by hand instead of through execute(), because this thread has to send
  // the script's result in the middle of the call, after the event has appeared.
  std::thread worker([&] {
    text = exec(ExecutorRig::call("dose", "  ")).text;
    done = true;
  });
  ASSERT_TRUE(read.pump_until([&] {
    for (const Json& m : read.script)
      if (m.value("type", "") == "ai_tool") return true;
    return false;
  }));
  const Json* event = nullptr;
  for (const Json& m : read.script)
    if (m.value("type", "") == "ai_tool") event = &m;
  // The pointer leads into the script list and is last used before events are pumped again, since
  // new messages could move the elements.
  EXPECT_EQ((*event)["args"], Json::object());
  handle_ai_tool_result(*read.body, Json{{"kind", "ai_tool_result"}, {"call", (*event)["call"]}, {"value", "加了"}});
  ASSERT_TRUE(read.pump_until([&] { return done.load(); }));
  worker.join();
  EXPECT_EQ(text, "加了");
  // The activity lines reached the client.
  EXPECT_EQ(read.body->forms[0].state ? vesk_ui::form_get_object_prop(read.form(), *read.body->catalogue,
                                                                      "assistant", "last_tool")
                                            .value_or(Json())
                                      : Json(),
            "调用了 dose");

  // A suggest-level tool goes to confirmation with "reason" taken out; the wait is excluded.
  ExecutorRig suggest(kSceneForm);
  ConfirmationRequest seen;
  ai_tool_state(*suggest.body).confirm = [&](DesktopBody&, ConfirmationRequest r, ToolReplySender tx) {
    seen = std::move(r);
    tx.send("用户同意了，已执行");
  };
  RuntimeToolExecutor exec2(suggest.job);
  const auto outcome = suggest.execute(exec2, "tune", R"({"a":1,"reason":"太低","b":2,"c":3})");
  EXPECT_EQ(outcome.text, "用户同意了，已执行");
  // The time spent waiting for the person's answer is reported separately, so the caller can leave
  // it out of the turn's own time.
  EXPECT_GT(outcome.excluded.count(), 0);
  EXPECT_EQ(seen.reason, "太低");
  // Taking out "reason" moves the last entry into its place: a, reason, b, c becomes a, c, b. The
  // comparison is on text, so it pins this order.
  EXPECT_EQ(seen.args.dump(), R"({"a":1,"c":3,"b":2})");
  EXPECT_TRUE(seen.script_tool);
  // A call without an activity text is announced all the same: on_tool with an empty last_tool.
  std::vector<Json> tools;
  for (const Json& m : suggest.script)
    if (m.value("event", "") == "on_tool") tools.push_back(m);
  ASSERT_EQ(tools.size(), 1u);
  EXPECT_EQ(tools[0]["object"], "assistant");
  EXPECT_EQ(tools[0]["state"], (Json{{"last_tool", ""}}));
}

TEST(Executor, BusyMainThreadGivesTheTimeOutTextAndTheTurnGoesOn) {
  ExecutorRig rig(kSceneForm);
  RuntimeToolExecutor exec(rig.job);
  // Shortens the wait for the main thread, which is blocked in both calls that follow, so each one
  // runs into the time-out after 200 ms.
  exec.waits.tool_job = 200ms;
  EXPECT_EQ(rig.execute(exec, "scene_devices", "{}", false).text, "三维视图没有回答");
  EXPECT_EQ(rig.execute(exec, "game_inspect", "{}", false).text, "游戏视口没有回答");
  rig.pump();  // the stale jobs run now; their answers find nobody waiting
  // Now the view answers: its built-in scene of one cube.
  EXPECT_EQ(rig.execute(exec, "scene_devices", "{}").text,
            R"({"devices":[{"view":"plant","name":"cube","tag":null,"at":[0.0,0.0,0.0],"size":[1,1,1],"values":null}]})");

  // Within a turn: the model gets the time-out text as the tool's result and answers after it.
  tolva_test::ChatStub stub("scene_then_answer.json");
  ASSERT_TRUE(stub.started());
  vesk_llm::ChatSession session;
  session.base_url = stub.base_url();
  session.model = "m";
  session.timeout_seconds = 5;
  // The chat runs on this thread, so nobody serves the queue while the tool waits, and the scene
  // call times out again. The first request brings the tool call; the second carries the time-out
  // text as its last message, and the turn ends normally with an answer.
  auto result = vesk_llm::chat_run(session, Json("哪台在报警？"), nullptr,
                                   [&](const vesk_llm::ToolCall& c) { return exec(c); }, [] { return false; });
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result, "三维视图暂时没有回答。");
  const auto requests = stub.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1]["body"]["messages"].back()["content"], "三维视图没有回答");
}

// ---- scene tools -------------------------------------------------------------------------------

struct SceneRig : Body {
  // One prepared dump per view, keyed by the view's name. The three devices differ on purpose in
  // tag, bounds and the kind of value under "fault".
  std::map<std::string, Json> dumps;
  std::vector<std::string> calls;  // "view method args"
  SceneRig()
      : Body(R"(Form station:
    Scene3D A:
        width = 100
    Scene3D B:
        width = 100
)") {
    dumps["A"] = Json::parse(R"({"items":[
      {"path":"pump1","tag":"P-101","min":[0,0,0],"max":[1,2,3.0005],"size":[1,2,3],"values":{"running":true,"fault":1}},
      {"path":"tank1","tag":"T-1","min":[2,0,0],"max":[4,4,4],"size":[2,4,4],"values":{"fault":false,"level":0.5}}]})");
    dumps["B"] = Json::parse(R"({"items":[
      {"path":"valve2","min":[0,0],"values":{"fault":""}}]})");
    // Stands in for the real 3D view. Reading a dump is answered from the map and not recorded, so
    // `calls` holds just the commands that change what a view shows.
    ai_tool_state(*body).scene = [this](DesktopBody&, size_t, std::string_view view, std::string_view method,
                                        const Json& args) -> vesk_pal::Result<Json> {
      if (method == "dump") return dumps[std::string(view)];
      calls.push_back(std::string(view) + " " + std::string(method) + " " + args.dump());
      return Json(nullptr);
    };
  }
  std::string scene(const std::string& tool, const std::string& args) { return run(run_scene_tool, tool, args); }
};

TEST(Scene, DevicesAndTheirPlaces) {
  Body none("Form station:\n    Label l:\n        text = \"x\"\n");
  // Without a 3D view there is nothing to list and nothing to reset, and both calls still give a
  // regular answer instead of an error.
  EXPECT_EQ(none.run(run_scene_tool, "scene_devices", "{}"), R"({"devices":[]})");
  EXPECT_EQ(none.run(run_scene_tool, "scene_highlight", R"({"devices":[]})"), "取消了高亮，镜头回到原来的位置");

  SceneRig rig;
  const Json all = Json::parse(rig.scene("scene_devices", "{}"))["devices"];
  ASSERT_EQ(all.size(), 3u);
  // The position is the middle of the box: (0 + 1) / 2 = 0.5, (0 + 2) / 2 = 1, and (0 + 3.0005) /
  // 2 = 1.50025, which is rounded to 1.5. Without usable bounds, as for valve2, it is the origin,
  // and a missing size or tag becomes null.
  EXPECT_EQ(all[0].dump(),
            R"({"view":"A","name":"pump1","tag":"P-101","at":[0.5,1.0,1.5],"size":[1,2,3],"values":{"running":true,"fault":1}})");
  EXPECT_EQ(all[2].dump(), R"({"view":"B","name":"valve2","tag":null,"at":[0.0,0.0,0.0],"size":null,"values":{"fault":""}})");
  // The value is judged as true or false and not by its mere presence: 1 counts as a fault, while
  // false and the empty text do not.
  const Json faulted = Json::parse(rig.scene("scene_devices", R"({"state":"fault"})"))["devices"];
  ASSERT_EQ(faulted.size(), 1u);
  EXPECT_EQ(faulted[0]["name"], "pump1");
  EXPECT_EQ(rig.scene("scene_devices", R"({"view":"C"})"), "窗体上没有三维视图 C（有：A、B）");
  EXPECT_EQ(Json::parse(rig.scene("scene_devices", R"({"view":"B"})"))["devices"].size(), 1u);
}

TEST(Scene, Highlight) {
  SceneRig rig;
  // A single unknown name refuses the whole request, so pump1 is not highlighted either. The
  // answer lists the devices of both views for the model to choose from.
  EXPECT_EQ(rig.scene("scene_highlight", R"({"devices":["pump1","tank9"]})"),
            "三维视图里没有设备 tank9（有：pump1、tank1、valve2）");
  EXPECT_TRUE(rig.calls.empty());

  // The request names valve2 first, but the devices are grouped by view and the views are taken in
  // the form's order, so A comes before B.
  EXPECT_EQ(rig.scene("scene_highlight", R"({"devices":["valve2","pump1"]})"),
            "已经高亮A 里的 pump1，B 里的 valve2，镜头对准了它们");
  // The outer list holds the method's arguments, and its single argument is the list of device
  // names. In each view the highlight precedes the focus.
  EXPECT_EQ(rig.calls, (std::vector<std::string>{R"(A highlight [["pump1"]])", R"(A focus [["pump1"]])",
                                                 R"(B highlight [["valve2"]])", R"(B focus [["valve2"]])"}));
  rig.calls.clear();
  EXPECT_EQ(rig.scene("scene_highlight", R"({"devices":["valve2","pump1"],"focus":false})"),
            "已经高亮A 里的 pump1，B 里的 valve2");
  EXPECT_EQ(rig.calls, (std::vector<std::string>{R"(A highlight [["pump1"]])", R"(B highlight [["valve2"]])"}));
  rig.calls.clear();
  EXPECT_EQ(rig.scene("scene_highlight", R"({"devices":[]})"), "取消了高亮，镜头回到原来的位置");
  // An empty list is sent to both views, which clears the highlight and moves the camera back in
  // each.
  EXPECT_EQ(rig.calls, (std::vector<std::string>{"A highlight [[]]", "A focus [[]]", "B highlight [[]]", "B focus [[]]"}));
  EXPECT_EQ(rig.run(run_scene_tool, "scene_devices", "{}", 20s, 5), "窗体已经关了");
}

// ---- game tools --------------------------------------------------------------------------------

struct GameRig : Body {
  GameRig()
      : Body(R"(Form station:
    GameView2D game:
        width = 400
        gravity_y = -9.5
        RigidBody2D crate:
            width = 40
    GameView3D race:
        width = 100
)") {
    // Gives the 2D view a live scene, while the 3D view is left without one and so reports that it
    // is initializing. The crate exists twice: as a body in the scene and as a control in the
    // form, which is what remains to be described after a reset.
    EXPECT_TRUE(vesk_ui::view_states_from_json(form(), Json::parse(R"({"game": {"kind": "game2d", "hero": "hero",
      "bodies": [{"name": "hero", "type": "dynamic", "shape": "box", "half": [0.3, 0.45], "pos": [-1, 0.45]},
                 {"name": "crate", "type": "dynamic", "shape": "box", "half": [0.35, 0.35], "pos": [1.4, 0.35]}]}})")));
  }
  std::string game(const std::string& tool, const std::string& args) { return run(run_game_tool, tool, args); }
};

TEST(Game, ActionsOnTheRunningScene) {
  GameRig rig;
  // Missing numbers take defaults, 0 for x and 6 for y. In the next call x is used as given, and y
  // falls back to 6 because it is not a number.
  EXPECT_EQ(rig.game("game_action", R"({"action":"apply_impulse","body":"crate"})"), "已对 crate 施加冲量 (0, 6)");
  EXPECT_EQ(rig.game("game_action", R"({"action":"apply_impulse","body":"crate","x":0.5,"y":"up"})"),
            "已对 crate 施加冲量 (0.5, 6)");
  // The mode is trimmed before it is compared, and a view name that does not exist falls back to
  // the form's game view.
  EXPECT_EQ(rig.game("game_action", R"({"action":"set_ai_mode","mode":" Chase ","view":"nope"})"),
            "已将 game 角色 AI 模式设为 Chase");
  EXPECT_EQ(rig.form().game.views_2d.at("game").ai_mode, static_cast<uint8_t>(veskgame::AiMode::Chase));
  // An unknown mode sets Manual rather than keeping Chase, and the target given with it is stored
  // all the same.
  EXPECT_EQ(rig.game("game_action", R"({"action":"set_ai_mode","mode":"dance","target":"goal"})"),
            "已将 game 角色 AI 模式设为 Manual");
  EXPECT_EQ(rig.form().game.views_2d.at("game").ai_target, "goal");
  EXPECT_EQ(rig.game("game_action", R"({"action":"jump","view":"race"})"), "已执行游戏指令 jump (race)");

  const Json live = Json::parse(rig.game("game_inspect", "{}"));
  EXPECT_EQ(live["kind"], "GameView2D");
  EXPECT_EQ(live["hero"]["ai_mode"], "Manual");
  EXPECT_EQ(live["body_count"], 2);
  EXPECT_TRUE(live["physics_fm"].get<std::string>().starts_with("Physics2DSnapshot:"));
  EXPECT_EQ(Json::parse(rig.game("game_inspect", R"({"view":"race"})")).dump(),
            R"({"view":"race","kind":"GameView3D","status":"initializing"})");

  EXPECT_EQ(rig.game("game_action", R"({"action":"reset"})"), "已重置 2D 游戏场景 game");
  // Resetting again, with the live scene already gone, gives the same answer, so the action can be
  // repeated.
  EXPECT_EQ(rig.game("game_action", R"({"action":"reset"})"), "已重置 2D 游戏场景 game");
  // With no live scene the tool describes the form instead: the properties that were set and the
  // child controls.
  EXPECT_EQ(rig.game("game_inspect", "{}"),
            R"({"view":"game","kind":"GameView2D","gravity_y":-9.5,"children":[{"name":"crate","type":"RigidBody2D"}]})");
  // There is no scene left whose mode could be set, so the call ends in the general answer also
  // given for jump.
  EXPECT_EQ(rig.game("game_action", R"({"action":"set_ai_mode"})"), "已执行游戏指令 set_ai_mode (game)");

  Body none("Form station:\n    Label l:\n        text = \"x\"\n");
  EXPECT_EQ(none.run(run_game_tool, "game_action", R"({"action":"reset"})"), "当前窗体上没有 GameView2D 或 GameView3D");
  EXPECT_EQ(none.run(run_game_tool, "game_inspect", "{}"),
            R"({"error":"当前窗体上没有 GameView2D 或 GameView3D 游戏视口"})");
}

TEST(Game, PlaytestFrames) {
  // A count that is missing, negative, fractional or a text gives 120. Zero is a valid count and
  // is kept, and large values stop at 3600, which bounds how long one call can run.
  const std::pair<const char*, uint64_t> cases[] = {
      {R"({})", 120},           {R"({"frames":-5})", 120}, {R"({"frames":2.5})", 120}, {R"({"frames":"60"})", 120},
      {R"({"frames":0})", 0}, {R"({"frames":30})", 30},  {R"({"frames":1000000000})", 3600},
  };
  for (const auto& [args, frames] : cases) EXPECT_EQ(playtest_frames(Json::parse(args)), frames) << args;
  GameRig rig;
  EXPECT_FALSE(rig.game("game_playtest", R"({"frames":30})").empty());
}

}  // namespace
}  // namespace vesk_runtime
