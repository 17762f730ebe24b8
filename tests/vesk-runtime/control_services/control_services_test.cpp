// Control services on a body with one form: the dispatch and its replies, the Trend methods and
// the sample path with its limit alarms and on_limit events (history read back with SQLite),
// the Database and Query methods answering later from their workers, and the game and robot
// hand-over.

#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include "services_fixture.h"
#include "sqlite_rows.h"
#include "vesk-core/equipment/loader.h"
#include "vesk-fm/document.h"
#include "vesk-pal/text.h"
#include "vesk-runtime/control_services.h"
#include "vesk-runtime/object_model.h"
#include "vesk-store/historian.h"
#include "vesk-ui/form.h"
#include "vesk-ui/props.h"
#include "vesk-ui/trend.h"

namespace vesk_runtime {
namespace {

using body_services_test::Rig;
using Kind = ControlCallOutcome::Kind;

constexpr const char* kForm = R"(Form Main:
    Trend t1:
        width = 300
        capacity = 3
        series:
            "温度":
                unit = "C"
        limits:
            "":
                value = 80
            "低":
                kind = "low"
                value = 20
                series = "Temp"
            "坏":
                value = "abc"
    Trend t2:
        width = 300
    Label lbl:
        text = "x"
    Database db:
        file_name = "data.db"
    Query q:
        database = "db"
        sql = "select a from t order by a"
    GameView2D game:
        width = 100
    RobotArm3D arm:
        width = 100
)";

constexpr auto& rows = tolva_test::sqlite_rows;

// A plant of one simulated tank with a level.
constexpr const char* kTankLevel = R"(Objects:
    Simulator Tank1:
        points:
            "level":
                type = float
                initial = 91.5
)";

struct Body : Rig {
  std::filesystem::path project;

  Body() {
    project = std::filesystem::path(std::getenv("TEST_TMPDIR")) / vesk_pal::cat("p", serial()++);
    std::filesystem::create_directories(project);
    body->project_dir = project;
    body->data_dir = project;
    auto doc = vesk_fm::fm_parse_document(kForm);
    EXPECT_TRUE(doc) << doc.error();
    auto form = vesk_ui::load_form_layers(vesk_ui::Catalog::builtin(), "Main", *doc);
    EXPECT_TRUE(form) << form.error();
    OpenForm open;
    open.state = std::make_shared<vesk_ui::FormState>(std::move(*form));
    open.state->trend_now = 1000.0;
    open.window_slot = FormWindowSlot{};
    body->forms.push_back(std::move(open));
  }
  static int& serial() {
    static int n = 0;
    return n;
  }

  ControlCallOutcome call(const std::string& object, const std::string& method, Json args = Json::array(),
                          Json id = 7) {
    return control_method_call(*body, 0, object, method, args, id);
  }
  // The reply of a call answered at once.
  Json reply(const std::string& object, const std::string& method, Json args = Json::array()) {
    ControlCallOutcome out = call(object, method, std::move(args));
    EXPECT_EQ(out.kind, Kind::Reply) << object << "." << method;
    return out.reply;
  }
  std::string error(const std::string& object, const std::string& method, Json args = Json::array()) {
    Json r = reply(object, method, std::move(args));
    EXPECT_EQ(r["ok"], false) << r.dump();
    return r.value("error", "");
  }
  // The reply a worker sends later for the id.
  Json later(const Json& id) {
    Json got;
    EXPECT_TRUE(pump_until([&] {
      for (const Json& m : scripts)
        if (m.value("kind", "") == "reply" && m["id"] == id) got = m;
      return !got.is_null();
    }));
    return got;
  }
  // The objects file `text` as the plant's object model.
  void load_objects(const char* text) {
    auto objects = vesk_fm::fm_parse_document(text);
    ASSERT_TRUE(objects) << objects.error();
    body->objects = std::make_shared<SharedObjectModel>();
    body->objects->model = vesk_core::load_object_model(&*objects, false, {});
  }
  vesk_ui::FormState& form() { return *body->forms[0].state; }
  vesk_ui::TrendState& chart(const char* name = "t1") { return form().trend_states.at(name); }
  std::vector<Json> limit_events() {
    std::vector<Json> out;
    for (const Json& m : scripts)
      if (m.value("event", "") == "on_limit") out.push_back(m);
    return out;
  }
  std::filesystem::path history() {
    body_close_historian(*body);
    return project / ".runtime" / "history.db";
  }
};

TEST(Dispatch, OutcomesAndReplies) {
  Body b;
  EXPECT_EQ(b.call("nothing", "add").kind, Kind::NotHandled);
  EXPECT_EQ(b.call("lbl", "add").kind, Kind::NotHandled);
  EXPECT_EQ(b.call("Main", "add").kind, Kind::NotHandled);
  EXPECT_EQ(b.reply("t1", "refresh").dump(),
            R"({"kind":"reply","id":7,"ok":false,"error":"Trend 没有方法 refresh"})");
  EXPECT_EQ(b.error("t1", "Add", Json::array({1})), "Trend 没有方法 Add");
  EXPECT_EQ(b.error("q", "fetch"), "Query 没有方法 fetch");
  EXPECT_EQ(b.error("q", "rows"), "Query “q” 没有打开");
  // A request without an id is answered with a null one; arguments that are no list are none.
  ControlCallOutcome none = control_method_call(*b.body, 0, "t1", "pause", Json::object(), Json(nullptr));
  EXPECT_EQ(none.reply.dump(), R"({"kind":"reply","id":null,"ok":true,"value":null})");
  EXPECT_EQ(call_reply_ok("a", 1).dump(), R"({"kind":"reply","id":"a","ok":true,"value":1})");
  EXPECT_EQ(call_reply_error("a", "e").dump(), R"({"kind":"reply","id":"a","ok":false,"error":"e"})");

  const std::pair<Json, std::optional<double>> numbers[] = {
      {Json(2), 2.0}, {Json(2.5), 2.5}, {Json(true), 1.0}, {Json(false), 0.0}, {Json("2"), std::nullopt},
      {Json(nullptr), std::nullopt}, {Json::array({1}), std::nullopt}};
  for (const auto& [v, want] : numbers) EXPECT_EQ(json_value_number_or_bool(&v), want) << v.dump();
  EXPECT_EQ(json_value_number_or_bool(nullptr), std::nullopt);
}

TEST(TrendMethods, AddArgumentsAndTimes) {
  Body b;
  const std::string usage = "Trend.add(系列名, 值, 时间=None) 或 Trend.add(值, 时间=None)：参数无效";
  for (Json bad : {Json::array(), Json::array({true}), Json::array({"", 1}), Json::array({nullptr}),
                   Json::array({Json::array({1})})})
    EXPECT_EQ(b.error("t1", "add", bad), usage) << bad.dump();
  EXPECT_EQ(b.form().trend_states.count("t1"), 0u);  // nothing made, nothing stored

  EXPECT_EQ(b.reply("t1", "add", Json::array({72.4}))["value"], 1000.0);  // "Value" at now
  EXPECT_EQ(b.reply("t1", "add", Json::array({72.4, 1500}))["value"], 1500.0);
  EXPECT_EQ(b.reply("t1", "add", Json::array({72.4, 1200}))["value"], 1500.0);  // never back in time
  EXPECT_EQ(b.reply("t1", "add", Json::array({"温度", 50, 900}))["value"], 900.0);
  EXPECT_EQ(b.reply("t1", "add", Json::array({"温度"}))["value"], 1000.0);  // no value, still a sample
  // A value that is no number is the script's mistake, not a gap: refused, nothing stored.
  EXPECT_EQ(b.error("t1", "add", Json::array({"计数", "abc"})),
            "Trend.add：计数 的值要是数字，收到 \"abc\"（文字先用 float(…) 转成数字）");
  EXPECT_TRUE(b.error("t1", "add", Json::array({"计数", Json::array({1})})).starts_with("Trend.add：计数 的值要是数字"));
  const auto& value = b.chart().series.at(1);
  EXPECT_EQ(value.name, "Value");
  EXPECT_EQ(value.color, vesk_ui::trend_series_palette[1]);
  ASSERT_EQ(value.samples.size(), 3u);
  EXPECT_EQ(b.chart().series[0].samples.back().value, std::nullopt);

  const auto stored = rows(b.history(), "select time, series, value from samples order by id");
  EXPECT_EQ(stored, (std::vector<std::vector<std::string>>{{"1000.0", "Value", "72.4"},
                                                           {"1500.0", "Value", "72.4"},
                                                           {"1500.0", "Value", "72.4"},
                                                           {"900.0", "温度", "50.0"},
                                                           {"1000.0", "温度", "NULL"}}));
}

TEST(TrendMethods, AddPointsClearPauseAndRange) {
  Body b;
  EXPECT_EQ(b.error("t1", "add_points", Json::array({"p", {1, 2, 3}, {10, 20}})), "add_points：时间和值的个数要一样");
  EXPECT_EQ(b.form().trend_states.count("t1"), 0u);
  EXPECT_EQ(b.reply("t1", "add_points", Json::array({"p", {1, true}}))["value"], nullptr);
  const auto& p = b.chart().series.at(1).samples;
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[0].time, p[1].time);
  EXPECT_EQ(p[1].value, 1.0);
  b.reply("t1", "add_points", Json::array({"温度", {1, 2}, {5, 6}}));
  EXPECT_EQ(b.chart().series[0].samples.back().time, 6.0);

  b.reply("t1", "clear", Json::array({"温度"}));
  EXPECT_TRUE(b.chart().series[0].samples.empty());
  EXPECT_EQ(b.chart().series[1].samples.size(), 2u);
  b.reply("t1", "clear");
  EXPECT_TRUE(b.chart().series[1].samples.empty());

  b.reply("t1", "pause");
  EXPECT_EQ(b.form().trend_states.at("t1").view_end.has_value(), true);
  EXPECT_EQ(b.error("t1", "show_range", Json::array({10})),
            "Trend.show_range(开始, 结束)：开始和结束是 time.time() 那样的秒数");
  EXPECT_EQ(b.error("t1", "show_range", Json::array({10, 10})), "show_range：结束要晚于开始，收到 10 到 10");
  EXPECT_EQ(b.error("t1", "show_range", Json::array({20.5, 3})), "show_range：结束要晚于开始，收到 20.5 到 3");
  b.reply("t1", "resume");
  b.reply("t1", "show_range", Json::array({0, 1e9}));
  EXPECT_EQ(b.chart().view_end, 1e9);
  EXPECT_EQ(b.chart().zoom_span, 31536000.0);
  b.reply("t1", "show_range", Json::array({100, 100.5}));
  EXPECT_EQ(b.chart().zoom_span, 1.0);
  auto path = vesk_ui::find_control_path(b.form(), "t1");
  EXPECT_EQ(vesk_ui::control_at_path(b.form(), *path).props.at("paused"), true);
}

TEST(TrendSamples, HighLimitRaisesClearsAndRaisesAgain) {
  Body b;
  std::vector<Json> times;
  for (double v : {79, 80, 81, 85, 80, 81})
    times.push_back(b.reply("t1", "add", Json::array({"温度", v, 2000 + times.size()}))["value"]);
  EXPECT_EQ(times.back(), 2005.0);
  const auto events = b.limit_events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].dump(),
            R"({"kind":"event","type":"ui","form":"Main","object":"t1","event":"on_limit","state":{"last_limit":"high 80","last_series":"温度","last_value":81.0}})");
  auto path = vesk_ui::find_control_path(b.form(), "t1");
  const auto& props = vesk_ui::control_at_path(b.form(), *path).props;
  EXPECT_EQ(props.at("last_limit"), "high 80");
  EXPECT_EQ(props.at("last_value"), 81.0);
  // Capacity 3: three samples in memory, all six in history.
  EXPECT_EQ(b.chart().series[0].samples.size(), 3u);

  const auto db = b.history();
  EXPECT_EQ(rows(db, "select count(*) from samples"), (std::vector<std::vector<std::string>>{{"6"}}));
  const auto alarms = rows(db, "select form, trend, series, limit_name, kind, limit_value, value, state, time "
                               "from alarms order by id");
  ASSERT_EQ(alarms.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(alarms[1].begin(), alarms[1].end() - 1),
            (std::vector<std::string>{"Main", "t1", "温度", "high 80", "high", "80.0", "80.0", "cleared"}));
  EXPECT_EQ(alarms[2][7], "raised");
  EXPECT_EQ(alarms[0][8].size(), 20u);
  EXPECT_EQ(alarms[0][8][10], 'T');
  EXPECT_EQ(alarms[0][8].back(), 'Z');
}

TEST(TrendSamples, LimitSeriesCaseLowLimitsAndClear) {
  Body b;
  auto add = [&](const char* series, Json value) { b.reply("t1", "add", Json::array({series, value})); };
  add("temp", 19.5);   // "低" on Temp raises
  add("TEMP", 19);     // raises for this series too
  add("temp2", 5);     // not Temp
  add("temp", 20);     // at the limit: within, cleared
  add("temp", nullptr);  // no value: nothing changes
  std::vector<std::string> raised;
  for (const Json& e : b.limit_events()) raised.push_back(e["state"]["last_series"].get<std::string>());
  EXPECT_EQ(raised, (std::vector<std::string>{"temp", "TEMP"}));

  // Two transitions from one sample: the high limit raised, the low one cleared, in limit order.
  add("TEMP", 90);
  EXPECT_EQ(b.limit_events().size(), 3u);
  EXPECT_EQ(b.limit_events().back()["state"]["last_limit"], "high 80");

  // After a clear the series starts again as within every limit.
  b.reply("t1", "clear", Json::array({"TEMP"}));
  add("TEMP", 95);
  EXPECT_EQ(b.limit_events().size(), 4u);
  add("temp", 95);  // temp's state was kept
  EXPECT_EQ(b.limit_events().size(), 5u);

  // Limits are read anew: an edited list applies to the next sample.
  vesk_ui::form_set_object_prop(b.form(), *b.body->catalogue, "t1", "limits",
                                Json::parse(R"([{"name": "顶", "value": 99}])"));
  add("temp", 100);
  EXPECT_EQ(b.limit_events().back()["state"]["last_limit"], "顶");

  const auto db = b.history();
  EXPECT_EQ(rows(db, "select series, limit_name, state from alarms order by id"),
            (std::vector<std::vector<std::string>>{{"temp", "低", "raised"},
                                                   {"TEMP", "低", "raised"},
                                                   {"temp", "低", "cleared"},
                                                   {"TEMP", "high 80", "raised"},
                                                   {"TEMP", "低", "cleared"},
                                                   {"TEMP", "high 80", "raised"},
                                                   {"temp", "high 80", "raised"},
                                                   {"temp", "顶", "raised"}}));
  EXPECT_EQ(rows(db, "select count(*) from samples where value is null"),
            (std::vector<std::vector<std::string>>{{"1"}}));
}

TEST(TrendSamples, NotATrendStillReachesHistory) {
  Body b;
  EXPECT_EQ(trend_limit_alarms(*b.body, 0, "lbl", "s", 5.0, true, 99), 5.0);
  EXPECT_EQ(trend_limit_alarms(*b.body, 0, "missing", "s", 6.0, true, 99), 6.0);
  EXPECT_TRUE(b.limit_events().empty());
  EXPECT_EQ(rows(b.history(), "select trend, time from samples order by id"),
            (std::vector<std::vector<std::string>>{{"lbl", "5.0"}, {"missing", "6.0"}}));
  // Closed: later samples are dropped, nothing fails.
  EXPECT_EQ(trend_limit_alarms(*b.body, 0, "t1", "温度", 7.0, true, 1), 7.0);
}

// A history.db that is no database ends the writer; the run goes on and the chart still works.
TEST(TrendSamples, BrokenHistoryFileIsSurvived) {
  Body b;
  std::filesystem::create_directories(b.project / ".runtime");
  { std::ofstream(b.project / ".runtime" / "history.db") << std::string(4096, 'x'); }
  for (int i = 0; i < 3; ++i) b.reply("t1", "add", Json::array({"温度", 90 + i}));
  body_close_historian(*b.body);
  EXPECT_EQ(b.chart().series[0].samples.size(), 3u);
  EXPECT_EQ(b.limit_events().size(), 1u);
}

TEST(DatabaseMethods, AnsweredLaterByTheWorkers) {
  Body b;
  EXPECT_EQ(b.call("db", "execute", Json::array({"create table t(a integer, b text)"}), "c").kind, Kind::NoReplyNow);
  EXPECT_EQ(b.later("c")["value"], 0);
  b.call("db", "execute", Json::array({"insert into t(a, b) values (?, ?)", 1, "泵"}), "i");
  EXPECT_EQ(b.later("i")["value"], 1);
  b.call("db", "query", Json::array({"select a, b from t"}), "q");
  EXPECT_EQ(b.later("q")["value"].dump(), R"([{"a":1,"b":"泵"}])");
  b.call("db", "query_one", Json::array({"select a from t where a = 99"}), "o");
  EXPECT_EQ(b.later("o").dump(), R"({"kind":"reply","id":"o","ok":true,"value":null})");
  b.call("db", "fetch", Json::array(), "f");
  EXPECT_EQ(b.later("f")["error"], "Database 没有方法 fetch");
  b.call("db", "execute", Json::array({"attach database 'x.db' as x"}), "a");
  EXPECT_EQ(b.later("a")["error"], "not authorized");

  EXPECT_EQ(b.call("q", "open", Json::array(), "open").kind, Kind::NoReplyNow);
  EXPECT_EQ(b.later("open")["ok"], true);
  EXPECT_EQ(b.reply("q", "rows").dump(), R"({"kind":"reply","id":7,"ok":true,"value":[{"a":1}]})");
  b.call("q", "close", Json::array(), "close");
  EXPECT_EQ(b.later("close")["ok"], true);
  EXPECT_EQ(b.error("q", "rows"), "Query “q” 没有打开");

  // Many calls in a row queue on the few workers; every one is answered.
  for (int i = 0; i < 40; ++i) b.call("db", "execute", Json::array({"insert into t(a) values (?)", i}), i);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(b.later(i)["value"], 1);
}

TEST(CommandHandlers, HandOverAndRedraw) {
  Body b;
  b.body->in_host_message = true;  // redraws are recorded, not drawn
  std::vector<std::string> seen;
  set_game_command_handler(*b.body, [&](vesk_ui::FormState& form, const vesk_ui::Catalog&, std::string_view object,
                                        std::string_view method, const Json& args) -> vesk_pal::Result<Json> {
    seen.push_back(form.name + " " + std::string(object) + " " + std::string(method) + " " + args.dump());
    if (method == "bad") return vesk_pal::fail("GameView2D 没有方法 bad");
    return Json{{"x", 1}};
  });
  EXPECT_EQ(b.reply("game", "bad", Json::array({1})).value("error", ""), "GameView2D 没有方法 bad");
  EXPECT_TRUE(b.body->pending_redraws.empty());
  EXPECT_EQ(b.reply("game", "get_body_pos", Json::array({"ball", 2})).dump(),
            R"({"kind":"reply","id":7,"ok":true,"value":{"x":1}})");
  EXPECT_EQ(b.body->pending_redraws.count(0), 1u);
  control_method_call(*b.body, 0, "game", "reset", Json("no list"), 8);
  EXPECT_EQ(seen, (std::vector<std::string>{"Main game bad [1]", "Main game get_body_pos [\"ball\",2]",
                                            "Main game reset []"}));

  set_robot_command_handler(*b.body, nullptr);
  EXPECT_EQ(b.error("arm", "move_j"), "RobotArm3D 没有方法 move_j");
}

TEST(CommandHandlers, ViewHandlersAreInstalled) {
  Body b;
  // The robot view's own handler answers its unknown methods.
  EXPECT_EQ(b.error("arm", "fly"), "RobotArm3D 没有方法 fly");
  EXPECT_EQ(b.reply("arm", "get_joints")["ok"], true);
}

// The sampler's tick reads the series bound to object points at the Trend's interval.
TEST(TrendSampler, SeriesBoundToPointsAreRecorded) {
  Body b;
  ASSERT_NO_FATAL_FAILURE(b.load_objects(R"(Objects:
    Simulator Tank1:
        points:
            "level":
                type = float
                initial = 91.5
            "run":
                type = bool
                initial = true
            "name":
                type = string
                initial = "a"
)"));
  vesk_ui::form_set_object_prop(b.form(), *b.body->catalogue, "t2", "series",
                                Json::parse(R"([{"name": "L", "source": "Tank1.level"},
                                                {"name": "R", "source": " Tank1 . run "},
                                                {"name": "N", "source": "Tank1.name"},
                                                {"name": "X", "source": "Tank1.nothing"},
                                                {"name": "free"}])"));
  b.form().trend_states.erase("t2");
  // While the scripts are paused at a breakpoint the tick records nothing, nor for a form that is
  // neither in a window nor in a panel of one.
  b.body->paused = true;
  body_trend_sample(*b.body, 0, "t2");
  EXPECT_FALSE(b.form().trend_states.count("t2"));
  b.body->paused = false;
  b.body->forms[0].window_slot.reset();
  body_trend_sample(*b.body, 0, "t2");
  EXPECT_FALSE(b.form().trend_states.count("t2"));
  b.body->embedded_forms[0] = {1, "panel"};
  body_trend_sample(*b.body, 0, "t2");
  EXPECT_TRUE(b.form().trend_states.count("t2"));
  b.form().trend_states.erase("t2");
  b.body->embedded_forms.clear();
  b.body->forms[0].window_slot = FormWindowSlot{};
  body_trend_sample(*b.body, 0, "t2");
  body_trend_sample(*b.body, 0, "t2");  // within the interval: skipped
  const auto& series = b.chart("t2").series;
  ASSERT_EQ(series.size(), 5u);
  ASSERT_EQ(series[0].samples.size(), 1u);
  EXPECT_EQ(series[0].samples[0].value, 91.5);
  EXPECT_EQ(series[1].samples.at(0).value, 1.0);
  ASSERT_EQ(series[2].samples.size(), 1u);
  EXPECT_EQ(series[2].samples[0].value, std::nullopt);
  // A point that cannot be read leaves a gap: a sample without a value.
  ASSERT_EQ(series[3].samples.size(), 1u);
  EXPECT_EQ(series[3].samples[0].value, std::nullopt);
  EXPECT_TRUE(series[4].samples.empty());
  EXPECT_EQ(b.limit_events().size(), 0u);  // t2 has no limits
}

// A tick that finds the model busy records a gap in each due series, and a limit sees no value
// there; each series is due by its own newest sample, so one a script just fed waits its turn.
TEST(TrendSampler, ABusyModelGivesGapsAndEachSeriesIsDueByItsOwnSamples) {
  Body b;
  ASSERT_NO_FATAL_FAILURE(b.load_objects(kTankLevel));
  vesk_ui::form_set_object_prop(b.form(), *b.body->catalogue, "t1", "series",
                                Json::parse(R"([{"name": "温度", "source": "Tank1.level"},
                                                {"name": "B", "source": "Tank1.level"}])"));
  b.form().trend_states.erase("t1");
  {
    std::thread holder;
    auto& m = b.body->objects->mutex;
    std::atomic<bool> held{false}, release{false};
    holder = std::thread([&] {
      std::lock_guard lock(m);
      held = true;
      while (!release) std::this_thread::yield();
    });
    while (!held) std::this_thread::yield();
    body_trend_sample(*b.body, 0, "t1");
    release = true;
    holder.join();
  }
  {
    const auto& series = b.chart().series;
    ASSERT_EQ(series.size(), 2u);
    for (const auto& s : series) {
      ASSERT_EQ(s.samples.size(), 1u) << s.name;
      EXPECT_EQ(s.samples[0].value, std::nullopt) << s.name;
    }
  }
  EXPECT_TRUE(b.limit_events().empty());  // 91.5 is above the limit of 80, but no value was read
  // Half a second later a script adds to B; a second later only 温度 is due.
  b.form().trend_now = 1000.5;
  b.chart().series[1].samples.push_back({1000.5, 5.0});
  b.form().trend_now = 1001.0;
  body_trend_sample(*b.body, 0, "t1");
  EXPECT_EQ(b.chart().series[0].samples.size(), 2u);
  EXPECT_EQ(b.chart().series[0].samples.back().value, 91.5);
  EXPECT_EQ(b.chart().series[1].samples.size(), 2u);
  ASSERT_EQ(b.limit_events().size(), 1u);
  EXPECT_EQ(b.limit_events()[0]["state"]["last_series"], "温度");
  // A little less than the whole interval is enough for B.
  b.form().trend_now = 1001.46;
  body_trend_sample(*b.body, 0, "t1");
  EXPECT_EQ(b.chart().series[0].samples.size(), 2u);
  EXPECT_EQ(b.chart().series[1].samples.size(), 3u);
}

// A point whose device went away keeps its last value in the model, but the sampler records
// no value for it: the outage never reaches history as good readings.
TEST(TrendSampler, APointNotCurrentIsSampledWithoutValue) {
  Body b;
  ASSERT_NO_FATAL_FAILURE(b.load_objects(kTankLevel));
  b.body->objects->model.comm_objects.at("Tank1").points.at("level").quality = vesk_core::TagQuality::Stale;
  vesk_ui::form_set_object_prop(b.form(), *b.body->catalogue, "t2", "series",
                                Json::parse(R"([{"name": "L", "source": "Tank1.level"}])"));
  b.form().trend_states.erase("t2");
  body_trend_sample(*b.body, 0, "t2");
  const auto& series = b.chart("t2").series;
  ASSERT_EQ(series.size(), 1u);
  ASSERT_EQ(series[0].samples.size(), 1u);
  EXPECT_EQ(series[0].samples[0].value, std::nullopt);
}

}  // namespace
}  // namespace vesk_runtime
