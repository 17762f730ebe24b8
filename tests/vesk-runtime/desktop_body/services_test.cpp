// The services a shown form starts: Trend history requests and samplers, Query runs into
// DataGrids with the preview confinement, device components against a real broker, board
// program paths, cameras through a fake capture thread, the gesture heuristic, and every worker
// ending when the window closes.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "peers.h"
#include "services_fixture.h"
#include "vesk-comm/comm.h"
#include "vesk-fm/document.h"
#include "vesk-runtime/form_services.h"
#include "vesk-runtime/host_link.h"
#include "vesk-ui/form.h"
#include "vesk-ui/industrial.h"
#include "vesk-ui/layout.h"
#include "vesk-ui/media.h"
#include "vesk-ui/props.h"

namespace vesk_runtime {
namespace {

using namespace std::chrono_literals;
using body_services_test::next_event;
using body_services_test::Rig;
using comm_test::TempDir;

// The text must parse and load, since both results are dereferenced right after their checks. The
// shared pointer lets an open form in the body own the state.
std::shared_ptr<vesk_ui::FormState> form_of(const std::string& name, const std::string& text) {
  auto doc = vesk_fm::fm_parse_document(text);
  EXPECT_TRUE(doc) << doc.error();
  auto form = vesk_ui::load_form_layers(vesk_ui::Catalog::builtin(), name, *doc);
  EXPECT_TRUE(form) << form.error();
  return std::make_shared<vesk_ui::FormState>(std::move(*form));
}

// A form with a window stand-in (no native window), as the services see a shown form.
size_t add_shown_form(DesktopBody& body, const std::string& name, const std::string& text) {
  // The window number is the list size before the push plus one, so the form at index 0 gets
  // number 1. Embedded forms in the tests below have no slot at all and a false last field.
  body.forms.push_back(OpenForm{form_of(name, text), FormWindowSlot{static_cast<uint32_t>(body.forms.size() + 1), false, nullptr}, true});
  return body.forms.size() - 1;
}

// The shell's own lookup exits with zero when the program is found. The name is pasted into a
// command line, so pass only fixed program names.
bool have(const char* program) {
  return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// The two trends differ only in mode, so a request for one and not the other can have no other
// cause.
const char* kHistoryTrend = R"(Form f:
    Trend tr:
        mode = "history"
        time_span = 600
        series = "[{\"name\": \"温度\"}]"
    Trend live:
        mode = "realtime"
        time_span = 600
        series = "[{\"name\": \"温度\"}]"
)";

// The view ends at 1600 and spans 600, so it starts at 1000. One more window back gives 1000 - 600
// = 400 as the start, and the oldest sample held, 1300, is the end.
TEST(ServicesTrendHistory, RequestsOneMoreWindowOnceAndOnlyForHistoryViews) {
  auto form = form_of("f", kHistoryTrend);
  const vesk_ui::Catalog& catalog = vesk_ui::Catalog::builtin();
  for (const char* name : {"tr", "live"}) {
    vesk_ui::TrendState* st = vesk_ui::trend_state_get_or_create(*form, name);
    ASSERT_TRUE(st);
    ASSERT_TRUE(vesk_ui::trend_add_sample(*st, "温度", 1300, 1.0));
    ASSERT_TRUE(vesk_ui::trend_add_sample(*st, "温度", 1500, 2.0));
  }
  form->trend_states["tr"].view_end = 1600;  // showing [1000, 1600]
  auto needs = trend_history_needs(*form, catalog, 5000);
  ASSERT_EQ(needs.size(), 1u);
  EXPECT_EQ(needs[0].trend, "tr");
  EXPECT_DOUBLE_EQ(needs[0].from, 400);
  EXPECT_DOUBLE_EQ(needs[0].to, 1300);
  // The first call has to record its request in the form, otherwise each frame would ask for the
  // same range again.
  EXPECT_TRUE(trend_history_needs(*form, catalog, 5000).empty());  // the next frame asks nothing
  // Without samples the window is compared with now.
  auto empty = form_of("f", kHistoryTrend);
  vesk_ui::trend_state_get_or_create(*empty, "tr")->view_end = 1600;
  needs = trend_history_needs(*empty, catalog, 2000);
  ASSERT_EQ(needs.size(), 1u);
  // With no sample to stop at, the range runs up to the current time that was passed in, 2000.
  EXPECT_DOUBLE_EQ(needs[0].to, 2000);
}

TEST(ServicesTrendHistory, HistoryDatabaseFillsTheSeries) {
  if (!have("sqlite3")) GTEST_FAIL() << "sqlite3 is not installed (scripts/bootstrap installs it)";
  TempDir project;
  std::filesystem::create_directories(project.path() + "/.runtime");
  const std::string db = project.path() + "/.runtime/history.db";
  // Two rows are there to be left out: 1400 is newer than the oldest live sample at 1300, and the
  // row of form g shares the trend and series names but not the form.
  const std::string sql =
      "create table samples(form, trend, series, time, value);"
      "insert into samples values ('f','tr','温度',500,10),('f','tr','温度',900,11),('f','tr','温度',1250,12),"
      "('f','tr','温度',1400,13),('g','tr','温度',600,99);";
  ASSERT_EQ(std::system(("sqlite3 '" + db + "' \"" + sql + "\"").c_str()), 0);
  Rig rig;
  rig.body->project_dir = project.path();
  const size_t f = add_shown_form(*rig.body, "f", kHistoryTrend);
  vesk_ui::FormState& form = *rig.body->forms[f].state;
  vesk_ui::TrendState* st = vesk_ui::trend_state_get_or_create(form, "tr");
  ASSERT_TRUE(vesk_ui::trend_add_sample(*st, "温度", 1300, 1.0));
  st->view_end = 1600;
  form.trend_now = 5000;
  body_trend_history_check(*rig.body, f);
  // The check starts the read and marks the trend as loading; the result arrives through the
  // queue, so it must be pumped. If loading had never been set, this wait would end at once and
  // the size check below would fail.
  ASSERT_TRUE(rig.pump_until([&] { return !form.trend_states["tr"].loading; }));
  const vesk_ui::TrendSeries& series = form.trend_states["tr"].series.at(0);
  ASSERT_EQ(series.history.size(), 3u);  // 500, 900, 1250: from 400, older than 1300, this form only
  EXPECT_DOUBLE_EQ(series.history[0].time, 500);
  EXPECT_DOUBLE_EQ(*series.history[2].value, 12);
}

// Numbers are seconds. 0.01 is raised to 50 ms, 0.2 passes through as 200 ms and 5 is cut to 500
// ms. A null value or a missing property also gives 500 ms.
TEST(ServicesTrendSampler, IntervalIsClampedAndCappedAtHalfASecond) {
  const std::pair<Json, std::chrono::microseconds> cases[] = {
      {Json(0.01), 50ms}, {Json(5), 500ms}, {Json("2"), 500ms}, {Json(0.2), 200ms}, {Json(nullptr), 500ms}};
  for (const auto& [value, period] : cases) EXPECT_EQ(trend_sampler_period(&value), period) << value.dump();
  EXPECT_EQ(trend_sampler_period(nullptr), 500ms);
}

TEST(ServicesTrendSampler, OneSamplerPerTrendPostingAtItsPace) {
  Rig rig;
  const size_t f = add_shown_form(*rig.body, "f", R"(Form f:
    Trend tr:
        sample_interval = 0.01
)");
  // The clock is read before the sampler starts, so each lower bound below holds however late the
  // thread gets going. No upper bound is checked, which keeps a slow machine from failing the
  // test.
  const auto start = BodyClock::now();
  body_start_trend_samplers(*rig.body, f);
  body_start_trend_samplers(*rig.body, f);  // a second showing starts nothing more
  ASSERT_EQ(rig.body->trend_samplers.size(), 1u);
  EXPECT_TRUE(rig.body->forms[f].state->trend_states.count("tr"));
  for (int i = 1; i <= 4; ++i) {
    auto e = next_event(*rig.queue);
    ASSERT_TRUE(e);
    EXPECT_EQ(std::get<body_event::TrendSample>(*e).object, "tr");
    // Each sample follows a full period's sleep: the i-th never comes before i × 0.05 s.
    EXPECT_GE(BodyClock::now() - start, i * 50ms);
  }
}

// The grid finds its rows by name: data_source points to q1, whose database points to db1. Keep
// the order of the three objects, since the rig below reads the grid as the third child.
const char* kDbGrid = R"(Form db_grid:
    Database db1:
        file_name = "%FILE%"
    Query q1:
        database = "db1"
        sql = "%SQL%"
        active = true
    DataGrid grid:
        data_source = "q1"
)";

// The counts 6 and 5 are the lengths of the two placeholders. The texts land inside quoted form
// strings, so a caller has to escape backslashes for the form parser as well as for C++.
std::string grid_form(std::string file, std::string sql) {
  std::string text = kDbGrid;
  text.replace(text.find("%FILE%"), 6, file);
  text.replace(text.find("%SQL%"), 5, sql);
  return text;
}

struct QueryRig : Rig {
  TempDir data;
  std::string stderr_text;
  QueryRig() {
    body->data_dir = data.path();
    // The sink captures this object's address, so the rig has to stay where it was built. Only the
    // stderr stream is collected; other output is ignored.
    body->output_sink = [this](std::string_view stream, std::string_view text) {
      if (stream == "stderr") stderr_text += text;
    };
  }
  // This reads the live property of the first form, so each call sees the latest value. A missing
  // child or property throws and fails the test.
  const Json& grid(const char* prop) { return body->forms[0].state->root.children.at(2).props.at(prop); }
};

TEST(ServicesQuery, RowsOfASqliteDatabaseFillTheGrid) {
  if (!have("sqlite3")) GTEST_FAIL() << "sqlite3 is not installed (scripts/bootstrap installs it)";
  QueryRig rig;
  ASSERT_EQ(std::system(("sqlite3 '" + rig.data.path() +
                         "/data.db' \"create table r(a,b,c); insert into r values (1,'泵',x'00ff'),(2,null,1.5);\"")
                            .c_str()),
            0);
  // The file name is a single blank, yet the rows come from data.db in the data folder, so a blank
  // name counts as an empty one.
  add_shown_form(*rig.body, "db_grid", grid_form(" ", "select a, b, c from r"));
  // The id 7 asks for an answer: the same id must come back in a reply, which is sent once the
  // rows have arrived.
  body_run_query_control(*rig.body, 0, "q1", Json(7));
  ASSERT_TRUE(rig.pump_until([&] { return !rig.scripts.empty(); }));
  EXPECT_EQ(rig.scripts.back(), Json::parse(R"({"kind":"reply","id":7,"ok":true,"value":null})"));
  EXPECT_EQ(rig.grid("columns"), Json::parse(R"(["a","b","c"])"));
  // The grid receives text only: 1 becomes "1", null becomes an empty string and the blob is
  // replaced by a fixed marker instead of its bytes.
  EXPECT_EQ(rig.grid("rows"), Json::parse(R"([["1","泵","（二进制）"],["2","","1.5"]])"));
  // Set inactive with an id: answered at once, the grid emptied.
  vesk_ui::form_set_object_prop(*rig.body->forms[0].state, *rig.body->catalogue, "q1", "active", false);
  body_run_query_control(*rig.body, 0, "q1", Json("x"));
  EXPECT_EQ(rig.scripts.back()["ok"], true);
  EXPECT_EQ(rig.grid("rows"), Json::array());
  EXPECT_TRUE(rig.stderr_text.empty());
}

TEST(ServicesQuery, FailuresGoToStderrWithoutAnId) {
  QueryRig rig;
  add_shown_form(*rig.body, "db_grid", grid_form("", "select * from missing"));
  body_run_query_control(*rig.body, 0, "q1");
  // The error comes from running the statement, so it is delivered later and the queue has to be
  // pumped for it.
  ASSERT_TRUE(rig.pump_until([&] { return !rig.stderr_text.empty(); }));
  EXPECT_TRUE(rig.stderr_text.starts_with("Query “q1”：")) << rig.stderr_text;
  EXPECT_TRUE(std::filesystem::exists(rig.data.path() + "/data.db"));  // an empty name opens data.db
  EXPECT_EQ(rig.grid("rows"), Json::array());
  // An unknown Database name fails before anything is started, which is why the text is compared
  // below without pumping.
  vesk_ui::form_set_object_prop(*rig.body->forms[0].state, *rig.body->catalogue, "q1", "database", "nope");
  rig.stderr_text.clear();
  body_run_query_control(*rig.body, 0, "q1");
  EXPECT_EQ(rig.stderr_text, "Query “q1”：窗体上没有叫 nope 的 Database\n");
}

// A script's set runs the Query again only when what it asks for changed.
TEST(ServicesQuery, ASetRunsTheQueryOnlyForItsQuestion) {
  QueryRig rig;
  add_shown_form(*rig.body, "db_grid", grid_form("", "select 1"));
  // A run fails at once and says so: no Database of that name.
  vesk_ui::form_set_object_prop(*rig.body->forms[0].state, *rig.body->catalogue, "q1", "database", "nope");
  // What counts is which property is set, not whether its value differs: database is already
  // "nope" and active is already true, yet both rows run the Query again. Position and visibility
  // do not.
  const std::pair<const char*, Json> cases[] = {
      {"left", 5}, {"visible", true}, {"sql", "select 2"}, {"database", "nope"}, {"active", true}};
  for (const auto& [prop, value] : cases) {
    // The failure text serves as the probe for a run, so it must be empty before each message.
    rig.stderr_text.clear();
    HostMessageDispatcher{}(*rig.body, nullptr,
                            Json{{"kind", "set"}, {"form", "db_grid"}, {"object", "q1"}, {"prop", prop}, {"value", value}});
    const bool asks = std::string_view(prop) == "sql" || std::string_view(prop) == "database" ||
                      std::string_view(prop) == "active";
    EXPECT_EQ(rig.stderr_text, asks ? "Query “q1”：窗体上没有叫 nope 的 Database\n" : "") << prop;
  }
}

// Strings are shown without quotes and null as nothing. An object holding $bytes shows the binary
// marker, while an array falls back to its JSON text.
TEST(ServicesQuery, CellTexts) {
  const std::pair<Json, std::string> cases[] = {
      {Json(nullptr), ""},     {Json("阀"), "阀"},   {Json(1.5), "1.5"},  {Json(true), "true"},
      {Json{{"$bytes", "AA=="}}, "（二进制）"}, {Json(3), "3"}, {Json::array({1, 2}), "[1,2]"}};
  for (const auto& [value, text] : cases) EXPECT_EQ(query_cell_text(value), text) << value.dump();
}

TEST(ServicesQuery, PreviewPathsStayInTheSessionFolder) {
  TempDir data;
  // These cover steps to a parent, drive and absolute paths, wildcards, a trailing dot and the
  // Windows device names. Device names are matched in either case, with an extension, with a blank
  // before it and with a superscript digit. A path that steps up is refused even if it would end
  // inside the folder.
  for (const char* bad : {"..\\x.db", "C:\\x.db", "con.db", "LPT1.txt", "a?.db", "data.", "/etc/x.db", "sub/../x.db",
                          "com\xC2\xB9.db", "nul .txt"}) {
    auto r = preview_database_path(data.path(), bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error(), std::string("预览数据库须使用会话内的相对文件路径：") + bad);
  }
  // Both kinds of slash separate folders. The name com10 is allowed because only a single digit
  // after com makes a device name.
  for (const char* good : {"sub\\com10.db", "sub\\data.db", "a/b.db"}) EXPECT_TRUE(preview_database_path(data.path(), good)) << good;
  EXPECT_EQ(*preview_database_path(data.path(), "sub\\data.db"), std::filesystem::path(data.path()) / "sub" / "data.db");
  // The text of this path is acceptable, but the link leads out of the folder, so the check has to
  // look at the file system and not only at the characters.
  std::filesystem::create_directory_symlink("/tmp", data.path() + "/link");
  EXPECT_FALSE(preview_database_path(data.path(), "link\\x.db"));
}

TEST(ServicesQuery, PreviewRefusalIsWrittenAndNothingIsKept) {
  QueryRig rig;
  rig.body->external_services = false;
  // Four backslashes here are two in the form text and one in the file name, as the message below
  // shows.
  add_shown_form(*rig.body, "db_grid", grid_form("..\\\\x.db", "select 1"));
  body_run_query_control(*rig.body, 0, "q1");
  // Two messages come from one run: the path is refused first, then the Query finds no Database
  // because the refused one was not registered.
  EXPECT_EQ(rig.stderr_text,
            "预览数据库须使用会话内的相对文件路径：..\\x.db\nQuery “q1”：窗体上没有叫 db1 的 Database\n");
  EXPECT_TRUE(rig.body->databases.empty());
}

TEST(ServicesDevices, MqttMessageReachesTheScriptsWithItsState) {
  if (!have("mosquitto") || !have("mosquitto_pub")) GTEST_FAIL() << "mosquitto is not installed (scripts/bootstrap installs it)";
  comm_test::Mosquitto broker;
  Rig rig;
  // The published topic is plant/t, so the part after the blank in the topics text does not belong
  // to the topic name.
  add_shown_form(*rig.body, "mqtt", "Form mqtt:\n    MqttClient mq1:\n        host = \"127.0.0.1\"\n        port = " +
                                        std::to_string(broker.port()) + "\n        topics = \"plant/t 1\"\n");
  body_start_form_devices(*rig.body, 0);
  body_start_form_devices(*rig.body, 0);  // the second start finds the component
  ASSERT_EQ(rig.body->devices.size(), 1u);
  // This returns the first script message with the given event, or a null value while there is
  // none, which the waits below test for.
  auto find = [&](const char* event) {
    for (const Json& m : rig.scripts)
      if (m.value("event", "") == event) return m;
    return Json();
  };
  ASSERT_TRUE(rig.pump_until([&] { return !find("on_connect").is_null(); }));
  // The broker has taken the subscription once a retained message comes back to a fresh client.
  for (int i = 0; i < 100 && find("on_message").is_null(); ++i) {
    // The message is sent without the retain flag, so one published before the broker has taken
    // the subscription is lost. It is therefore sent again, up to 100 times, with a wait of up to
    // 200 ms after each.
    ASSERT_EQ(std::system(("mosquitto_pub -p " + std::to_string(broker.port()) + " -t plant/t -m 21.5").c_str()), 0);
    rig.pump_until([&] { return !find("on_message").is_null(); }, 200ms);
  }
  const Json message = find("on_message");
  ASSERT_FALSE(message.is_null());
  EXPECT_EQ(message["form"], "mqtt");
  EXPECT_EQ(message["object"], "mq1");
  EXPECT_EQ(message["state"]["last_topic"], "plant/t");
  EXPECT_EQ(message["state"]["last_payload"], "21.5");
  // The payload also arrives as base64 bytes, so a script can read data that is not text.
  EXPECT_EQ(message["state"]["last_bytes"], Json::parse(R"({"$bytes":"MjEuNQ=="})"));
  // The state goes to the control's own properties too, not only into the script message.
  EXPECT_EQ(vesk_ui::prop_text(rig.body->forms[0].state->root.children[0], "last_payload"), "21.5");
}

TEST(ServicesDevices, PreviewGivesStubsAndSerialTokensStayOffTheControl) {
  Rig rig;
  rig.body->external_services = false;
  add_shown_form(*rig.body, "f", "Form f:\n    ModbusTcp plc:\n        host = \"127.0.0.1\"\n    SerialPort sp:\n");
  body_start_form_devices(*rig.body, 0);
  // Components are keyed by form index and object name. In a preview the stub refuses to read with
  // a fixed message, but disconnecting still succeeds.
  auto& plc = *rig.body->devices.at({0, "plc"}).component;
  EXPECT_EQ(plc.call_method("read", {}).error(), "普通预览已禁用外部设备和服务");
  EXPECT_TRUE(plc.call_method("disconnect", {}));
  // The event is handed in directly, so no serial port is needed. The second text is the sender,
  // which becomes the token.
  body_device_event(*rig.body, {device::Received{"hi", "42"}, "sp", 0});
  ASSERT_FALSE(rig.scripts.empty());
  const Json& state = rig.scripts.back()["state"];
  EXPECT_EQ(state["_serial_token"], 42);
  EXPECT_EQ(state["last_data"], "hi");
  // The token and the raw bytes travel in the message only; storing them as properties would leave
  // them on the control.
  EXPECT_FALSE(rig.body->forms[0].state->root.children[1].props.count("_serial_token"));
  EXPECT_FALSE(rig.body->forms[0].state->root.children[1].props.count("last_bytes"));
  // The sender text read as an unsigned decimal number, 0 when it is not one.
  const std::pair<const char*, uint64_t> tokens[] = {
      {"18446744073709551615", UINT64_MAX}, {"18446744073709551616", 0}, {"7x", 0}, {"-1", 0}, {"", 0}};
  for (const auto& [sender, token] : tokens) {
    body_device_event(*rig.body, {device::Received{"hi", sender}, "sp", 0});
    EXPECT_EQ(rig.scripts.back()["state"]["_serial_token"], token) << sender;
  }
  body_device_event(*rig.body, {device::Error{"x"}, "gone", 0});  // no component: dropped
  EXPECT_EQ(rig.scripts.back()["object"], "sp");
}

TEST(ServicesBoard, ProgramPathsFindTheContractBesideTheScript) {
  TempDir project;
  std::filesystem::create_directories(project.path() + "/boards");
  std::ofstream(project.path() + "/boards/ports.json") << "{}";
  // The blanks around the program path are trimmed. The bind path is returned although no such
  // file was created, so a result here does not prove that the file exists.
  auto p = board_program_paths(project.path(), "forms", "Board1", " boards/a.vpy ");
  EXPECT_EQ(p.script, std::filesystem::path(project.path()) / "boards/a.vpy");
  EXPECT_EQ(p.ports, std::filesystem::path(project.path()) / "boards/ports.json");
  EXPECT_EQ(p.bind, std::filesystem::path(project.path()) / "boards/mcu.bind");
  // Without a program text the paths are built from the forms folder and the board's name, and the
  // project folder is not put in front.
  p = board_program_paths(project.path(), "forms", "Board1", "");
  EXPECT_EQ(p.script, std::filesystem::path("forms/Board1/main.vpy"));
  EXPECT_EQ(p.ports, std::filesystem::path("forms/Board1/ports.fm"));
}

// A capture thread the test feeds by hand: it hands its channel out and waits for its stop flag.
// Its threads outlive the test's objects, so what they touch is shared with them.
struct FakeCamera {
  struct State {
    // The mutex guards the channel map, which capture threads write and the test reads. The
    // running count is atomic, so it can be read without the lock.
    std::mutex mutex;
    std::map<uint64_t, std::shared_ptr<rizudurize::CameraChannel>> channels;
    std::atomic<int> running{0};
  };
  std::shared_ptr<State> state = std::make_shared<State>();

  CameraSource source() {
    return [state = state](uint64_t index, StopFlag stop, std::shared_ptr<rizudurize::CameraChannel> frames) {
      // The count goes up before the channel is published. Once a test has obtained the channel,
      // the running count is sure to include that thread.
      ++state->running;
      {
        std::lock_guard lock(state->mutex);
        state->channels[index] = frames;
      }
      while (!stop->load()) std::this_thread::sleep_for(2ms);
      --state->running;
    };
  }
  // The capture thread starts on its own schedule, so this polls for about two seconds and then
  // gives null. The lock is released before each sleep, or the thread could not store its channel.
  std::shared_ptr<rizudurize::CameraChannel> channel(uint64_t index) {
    for (int i = 0; i < 2000; ++i) {
      {
        std::lock_guard lock(state->mutex);
        if (auto it = state->channels.find(index); it != state->channels.end()) return it->second;
      }
      std::this_thread::sleep_for(1ms);
    }
    return nullptr;
  }
  int running() const { return state->running.load(); }
  // The frame is 4 by 2 pixels with four bytes each, all equal to n, so one byte is enough to
  // identify it.
  static rizudurize::CameraFrame frame(uint8_t n) { return {std::vector<uint8_t>(4 * 4 * 2, n), 4, 2}; }
};

// A body whose stations capture through the fake, without a hand-landmark model.
struct CameraRig : Rig {
  FakeCamera fake;
  CameraRig() {
    BodyVision& vision = body_vision(*body);
    // The source has to be in place before the first poll, because polling is what starts the
    // workers.
    vision.camera_source = fake.source();
    // An empty candidate list, as opposed to an unset one, means that no model can be found, so
    // gestures come from the skin heuristic.
    vision.hand_model_candidates = std::vector<std::filesystem::path>{};
  }
};

// The source has blanks and a suffix around number 2, and the view names no station, so the tests
// also cover a view that finds st1 by itself.
const char* kStation = R"fm(Form cam:
    VisionStation st1:
        source = " camera:2 (USB)"
    VisionView view1:
        station = ""
)fm";

// The prefix is matched with its case, and surrounding blanks and a suffix after a blank are
// ignored. A number that does not fit 64 bits gives no camera instead of wrapping to some other
// index.
TEST(ServicesCamera, SourceNamesTheCamera) {
  const std::pair<const char*, std::optional<uint64_t>> cases[] = {
      {"camera:0", 0}, {"  camera:12  ", 12}, {"camera:1 (USB)", 1}, {"camera:", std::nullopt},
      {"Camera:0", std::nullopt}, {"camera:x", std::nullopt}, {"camera:-1", std::nullopt},
      {"camera:99999999999999999999", std::nullopt}};
  for (const auto& [source, index] : cases) EXPECT_EQ(camera_index_from_source(source), index) << source;
}

TEST(ServicesCamera, NewestFrameReachesTheViewInOrder) {
  CameraRig rig;
  FakeCamera& fake = rig.fake;
  BodyVision& vision = body_vision(*rig.body);
  add_shown_form(*rig.body, "cam", kStation);
  EXPECT_TRUE(body_poll_cameras(*rig.body, BodyClock::now()));
  ASSERT_EQ(vision.camera_workers.size(), 1u);
  EXPECT_EQ(vision.camera_workers.begin()->second->thread_name, "rizudurize-cam-2");
  auto channel = fake.channel(2);
  ASSERT_TRUE(channel);
  // This gives the first byte of the view's picture, which is the frame's number, or -1 while the
  // view has no picture.
  auto shown = [&]() -> int {
    const auto& views = rig.body->forms[0].state->video_views;
    auto it = views.find("view1");
    return it == views.end() || it->second.pixels.empty() ? -1 : it->second.pixels[0];
  };
  for (uint8_t n : {1, 2, 3}) {
    ASSERT_TRUE(channel->try_send(FakeCamera::frame(n)));
    body_poll_cameras(*rig.body, BodyClock::now());
    EXPECT_EQ(shown(), n);
  }
  ASSERT_TRUE(channel->try_send(FakeCamera::frame(4)));
  ASSERT_TRUE(channel->try_send(FakeCamera::frame(5)));
  EXPECT_FALSE(channel->try_send(FakeCamera::frame(6)));  // the channel holds two
  // One poll empties the channel and shows only the newest frame, so 4 is passed over and 5
  // appears.
  body_poll_cameras(*rig.body, BodyClock::now());
  EXPECT_EQ(shown(), 5);
  // Five frames were accepted but the count is 4: three polls took one each, and the last took two
  // and counted once.
  EXPECT_EQ(vision.camera_workers.begin()->second->frame_count, 4u);
  EXPECT_EQ(vision.vision_stations.at({0, "st1"}).frame->rgba[0], 5);
  // Another number: the worker is replaced in the same call.
  vesk_ui::form_set_object_prop(*rig.body->forms[0].state, *rig.body->catalogue, "st1", "source", "camera:3");
  body_poll_cameras(*rig.body, BodyClock::now());
  ASSERT_EQ(vision.camera_workers.size(), 1u);
  EXPECT_EQ(vision.camera_workers.begin()->second->camera_index, 3u);
}

TEST(ServicesCamera, EmbeddedFormsRunNoCamera) {
  Rig rig;
  FakeCamera fake;
  body_vision(*rig.body).camera_source = fake.source();
  // The missing window slot marks the form as embedded. Its station names a valid camera, so only
  // the missing window can explain why polling finds nothing to run.
  rig.body->forms.push_back(OpenForm{form_of("cam", kStation), std::nullopt, false});
  EXPECT_FALSE(body_poll_cameras(*rig.body, BodyClock::now()));
}

// Paints the sampled cells of a 100 × 100 frame: skin where `on` (grid row, column) holds.
template <class On>
std::vector<uint8_t> skin_frame(On on) {
  // These numbers are the window that the heuristic samples, 58 by 54 pixels at (21, 23), and must
  // agree with its own grid. Otherwise the painted cells and the sampled ones would not line up.
  const uint32_t w = 100, h = 100, x0 = 21, y0 = 23, rw = 58, rh = 54;
  std::vector<uint8_t> rgba(w * h * 4, 0);
  for (uint32_t i = 0; i < 80; ++i)
    for (uint32_t j = 0; j < 80; ++j) {
      // Grid cell (40, 40) lands on pixel y = 23 + 27 = 50, x = 21 + 29 = 50. The grid is finer
      // than the pixels, so neighbouring cells can share one and the later cell decides its
      // colour.
      uint8_t* p = rgba.data() + 4 * ((y0 + i * rh / 80) * w + x0 + j * rw / 80);
      const bool skin = on(static_cast<int>(i), static_cast<int>(j));
      p[0] = skin ? 200 : 20, p[1] = skin ? 140 : 20, p[2] = skin ? 110 : 20, p[3] = 255;
    }
  return rgba;
}

TEST(ServicesGestures, SkinHeuristicReadsRingsFingersAndCrowds) {
  struct Case {
    const char* what;
    std::function<bool(int, int)> on;
    uint8_t kind, code;
  };
  // Sizes are counted in grid cells: the two blobs are 25 by 40 and 15 by 40. Code 255 goes with
  // kinds 0 and 2, where no single gesture is named.
  const Case cases[] = {
      {"ring", [](int i, int j) { return i >= 20 && i < 60 && j >= 20 && j < 60 && !(i >= 34 && i < 46 && j >= 34 && j < 46); }, 1, 0},
      {"three fingers",
       [](int i, int j) {
         // The palm starts at row 40, where the three bars end, so all four parts touch and count
         // as one blob.
         if (i >= 40 && i < 70 && j >= 10 && j < 60) return true;  // the palm
         return i >= 10 && i < 40 && ((j >= 12 && j < 18) || (j >= 30 && j < 36) || (j >= 48 && j < 54));
       },
       1, 3},
      {"two blobs 1000 / 600", [](int i, int j) { return (i < 25 && j < 40) || (i >= 50 && i < 65 && j < 40); }, 2, 255},
      {"a blob of 200 cells is too small", [](int i, int j) { return i >= 10 && i < 20 && j >= 10 && j < 30; }, 0, 255},
      {"a blob of 4900 cells is too large", [](int i, int j) { return i < 70 && j < 70; }, 0, 255},
  };
  for (const Case& c : cases) {
    const auto rgba = skin_frame(c.on);
    const RawGesture g = skin_gesture(rgba, 100, 100, 1, 0);
    EXPECT_EQ(g.kind, c.kind) << c.what;
    EXPECT_EQ(g.code, c.code) << c.what;
  }
  const auto skin = std::vector<uint8_t>(32 * 40 * 4, 0);
  EXPECT_EQ(skin_gesture(skin, 31, 40, 0, 0).confidence, 0);
  // A 32 by 32 frame needs 4,096 bytes and only 100 are given, so the size has to be checked
  // before the pixels are read.
  EXPECT_EQ(skin_gesture(std::span(skin).first(100), 32, 32, 0, 0).kind, 0);  // bytes short of the frame
}

TEST(ServicesGestures, DebounceFiresOnceAfterTheHold) {
  auto d = gesture_debounce_new();
  // Readings carry their time in nanoseconds, hence the factor of one million on the milliseconds.
  auto two = [](uint64_t ms) { return RawGesture{0, ms * 1'000'000, 0.89f, 1, 2, 0}; };
  std::vector<uint64_t> fired;
  for (uint64_t ms = 0; ms <= 300; ms += 50)
    if (gesture_debounce(d, two(ms))) fired.push_back(ms);
  // The gesture is first seen at 0 and fires at 250 ms; the reading at 300 does not fire again
  // while the same gesture is held.
  EXPECT_EQ(fired, std::vector<uint64_t>{250});
  EXPECT_FALSE(gesture_debounce(d, RawGesture{0, 350'000'000, 0.89f, 1, 3, 0}));  // straight to another: silent
  // A reading without a gesture arms the debounce again. The hold then starts afresh at 450, so
  // 700 is the first time at which 250 ms have passed.
  EXPECT_FALSE(gesture_debounce(d, RawGesture{0, 400'000'000, 0, 0, 255, 0}));
  EXPECT_FALSE(gesture_debounce(d, two(450)));
  EXPECT_EQ(gesture_debounce(d, two(700)), uint8_t{2});
}

TEST(ServicesEmbedded, FirstShowingStartsSamplersAndDevicesOfNestedFormsInOrder) {
  Rig rig;
  add_shown_form(*rig.body, "host", "Form host:\n    Panel p:\n");
  rig.body->forms.push_back(OpenForm{form_of("mid", "Form mid:\n    Panel q:\n    Trend t1:\n"), std::nullopt, false});
  // Automatic connection is off, so the component is created without reaching for a network peer.
  rig.body->forms.push_back(OpenForm{form_of("inner", "Form inner:\n    Trend t2:\n    TcpClient tcp:\n        auto_connect = false\n"), std::nullopt, false});
  // The map leads from an embedded form's index to its parent's index and panel: inner sits in
  // mid, and mid sits in host.
  rig.body->embedded_forms[1] = {0, "p"};
  rig.body->embedded_forms[2] = {1, "q"};
  body_embedded_form_shown(*rig.body, 1);
  body_embedded_form_shown(*rig.body, 1);  // already shown: nothing again
  body_embedded_form_shown(*rig.body, 0);  // not embedded: nothing
  std::vector<std::string> shown;
  for (const Json& m : rig.scripts) shown.push_back(m["form"].get<std::string>() + " " + m["event"].get<std::string>());
  // Showing mid also shows the form nested in it, parent before child, and the repeated call adds
  // no second event.
  EXPECT_EQ(shown, (std::vector<std::string>{"mid on_show", "inner on_show"}));
  EXPECT_TRUE(rig.body->trend_samplers.count({1, "t1"}) && rig.body->trend_samplers.count({2, "t2"}));
  EXPECT_TRUE(rig.body->devices.count({2, "tcp"}));
}

TEST(ServicesGestures, SteadyHandOnAStationWithoutModelRaisesOneResult) {
  CameraRig rig;
  FakeCamera& fake = rig.fake;
  add_shown_form(*rig.body, "cam", "Form cam:\n    VisionStation st1:\n        source = \"camera:0\"\n        recipe_path = \"gesture\"\n");
  auto t = BodyClock::now();
  body_poll_cameras(*rig.body, t);
  auto channel = fake.channel(0);
  ASSERT_TRUE(channel);
  const auto ring = skin_frame([](int i, int j) {
    return i >= 20 && i < 60 && j >= 20 && j < 60 && !(i >= 34 && i < 46 && j >= 34 && j < 46);
  });
  // The times are passed in and not slept through. Eight readings 50 ms apart span 350 ms, which
  // is longer than the 250 ms hold, so further readings follow the result and must not raise
  // another.
  for (int step = 1; step <= 8; ++step) {
    ASSERT_TRUE(channel->try_send(rizudurize::CameraFrame{ring, 100, 100}));
    body_poll_cameras(*rig.body, t + step * 50ms);
  }
  size_t results = 0;
  for (const Json& m : rig.scripts) results += m.value("event", "") == "on_result";
  EXPECT_EQ(results, 1u);
  const auto& props = rig.body->forms[0].state->root.children[0].props;
  EXPECT_EQ(props.at("last_gesture"), "OK");
  EXPECT_EQ(props.at("last_status"), "Pass");
}

TEST(ServicesClose, ClosingTheWindowEndsEveryWorkerWithinASecond) {
  CameraRig rig;
  FakeCamera& fake = rig.fake;
  // The added trend lines up with the station's indentation and so joins the same form. Its
  // interval of 5 is cut to half a second, short enough for the sampler to notice the close within
  // the limit.
  add_shown_form(*rig.body, "cam", std::string(kStation) + "    Trend tr:\n        sample_interval = 5\n");
  // Every thread that posts holds a clone of the proxy, and with it the loop state.
  const long holders = rig.body->loop_state.use_count();
  body_start_trend_samplers(*rig.body, 0);
  body_poll_cameras(*rig.body, BodyClock::now());
  ASSERT_TRUE(fake.channel(2));
  // Only the sampler adds a holder. The capture thread does not, so its end is followed through
  // the fake's running count.
  EXPECT_EQ(rig.body->loop_state.use_count(), holders + 1);
  EXPECT_EQ(fake.running(), 1);
  const auto closed = BodyClock::now();
  body_close_form(*rig.body, nullptr, 0, Json());
  // Polling after the close must neither find a camera nor start one again for the closed form.
  EXPECT_FALSE(body_poll_cameras(*rig.body, BodyClock::now()));  // the idle callback after it
  EXPECT_TRUE(comm_test::wait_until(
      [&] { return rig.body->loop_state.use_count() == holders && fake.running() == 0; }, 1s));
  // The time runs from before the close, so a close that blocked while waiting for a thread would
  // count against the second too.
  EXPECT_LT(BodyClock::now() - closed, 1s);
}

}  // namespace
}  // namespace vesk_runtime
