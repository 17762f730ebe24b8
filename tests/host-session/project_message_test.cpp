// The project message: path keys and source reads, the readers of its lists, and the load as
// a whole (bundle, startup check, debug-only breakpoints, custom controls).
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "session_fixture.h"
#include "vorara-max/host/project_message.h"

namespace {

using host_session_test::Json;
using namespace vorara_max;

constexpr const char* kStartup = "from main_form import MainForm\napp = Application()\nf = MainForm()\napp.run(f)\n";

struct TempDir {
  std::filesystem::path path;
  TempDir() {
    char name[] = "/tmp/host-session-XXXXXX";
    path = ::mkdtemp(name);
  }
  ~TempDir() { std::filesystem::remove_all(path); }
  std::string file(const std::string& relative, const std::string& text) const {
    const auto p = path / relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
  }
};

TEST(PathKeys, SlashesAndFullLowerCasing) {
  EXPECT_EQ(normalize_path_key("Src/Main.PY"), "src\\main.py");
  EXPECT_EQ(normalize_path_key(""), "");
  // Full lower-casing: İ becomes i with a combining dot, not a plain i.
  EXPECT_EQ(normalize_path_key("C:/工程/İ.py"), "c:\\工程\\i\xCC\x87.py");
}

TEST(Sources, OverlayHidesTheDiskAndBomsGoOnlyFromFiles) {
  TempDir dir;
  const std::string on_disk = dir.file("src/main.py", "\xEF\xBB\xBF\xEF\xBB\xBFprint(1)\n");
  EXPECT_EQ(*read_source({}, on_disk), "print(1)\n");

  SourceOverlay overlay;
  overlay[normalize_path_key(dir.path.string() + "/Src/Main.PY")] = "\xEF\xBB\xBFheld";
  EXPECT_EQ(*read_source(overlay, on_disk), "\xEF\xBB\xBFheld");
  EXPECT_EQ(*read_source(overlay, dir.path.string() + "\\src\\main.py"), "\xEF\xBB\xBFheld");

  // The module lookup sees overlay texts that have no file, and files; directories never.
  SourceOverlay only_held;
  only_held[normalize_path_key("Lib/Held.py")] = "x = 1";
  EXPECT_EQ(find_module_file({"missing", "lib"}, only_held, "held"), "lib/held.py");
  std::filesystem::create_directories(dir.path / "pkg" / "dir.py");
  EXPECT_EQ(find_module_file({(dir.path / "pkg").string(), (dir.path / "src").string()}, {}, "main"),
            (dir.path / "src" / "main.py").string());
  EXPECT_EQ(find_module_file({(dir.path / "pkg").string()}, {}, "dir"), std::nullopt);

  const std::string missing = dir.path.string() + "/none.py";
  EXPECT_EQ(read_source({}, missing).error(), "读不了 " + missing + "：No such file or directory");
  const std::string latin1 = dir.file("bad.py", "caf\xE9");
  EXPECT_TRUE(read_source({}, latin1).error().starts_with("读不了 " + latin1 + "："));
}

TEST(StartupText, AssignedNamesAndRunLine) {
  struct Case {
    const char* line;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"app = Application()", {"app"}},
      {"\xEF\xBB\xBFmain_form = MainForm()", {"main_form"}},
      {"\tx = 1", {"x"}},
      {"窗体1 = 主窗体()", {"窗体1"}},
      {" x = 1", {}},
      {"a.b = 1", {}},
      {"a b = 1", {}},
      {"a == b", {}},
      {"x += 1", {}},
      {"f(x=1)", {}},
      {"= 1", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(collect_startup_names(c.line), c.names) << c.line;

  EXPECT_EQ(find_run_line(kStartup), 3u);
  EXPECT_EQ(find_run_line("a\r\nb.run(x)\r\n"), 1u);
  EXPECT_EQ(find_run_line("run(x)"), std::nullopt);
}

TEST(Collections, SkipWhatHasTheWrongShape) {
  const Json forms = Json::parse(R"([{"instance":"b","module":"","class_name":"B"},{"instance":"a"},5,
                                     {"instance":"b","module":"bm","class_name":7}])");
  auto declarations = collect_form_declarations(&forms);
  ASSERT_EQ(declarations.size(), 2u);
  EXPECT_EQ(declarations.begin()->first, "a");
  EXPECT_EQ(declarations["a"].module, "a");
  EXPECT_EQ(declarations["b"].module, "bm");
  EXPECT_EQ(declarations["b"].class_name, "");

  const Json breakpoints = Json::parse(R"([{"path":"Src/A.py","lines":[3,-1,2.5,"4",4294967301]},
                                           {"path":"x.py"},{"lines":[1]}])");
  auto lines = collect_breakpoints(&breakpoints);
  EXPECT_EQ(lines["src\\a.py"], (std::set<uint32_t>{3, 5}));
  EXPECT_TRUE(lines.contains("x.py") && lines["x.py"].empty());
  EXPECT_EQ(lines[""], (std::set<uint32_t>{1}));

  const Json objects = Json::parse(R"([{"name":"pump","type_name":"Equipment"},{"name":3},{"type_name":"X"}])");
  auto descriptors = collect_object_descriptors(&objects);
  EXPECT_EQ(descriptors.size(), 1u);
  EXPECT_EQ(descriptors["pump"]["type_name"], "Equipment");

  const Json controls = Json::parse(R"([{"host_form":"f","control_name":"c","instance_id":""},
    {"host_form":"f","control_name":"c","instance_id":"i1","init_props":[1]},
    {"host_form":"f","control_name":"c","instance_id":"i2","class_name":"K","init_props":{"v":1}}])");
  auto bindings = collect_custom_controls(&controls);
  ASSERT_EQ(bindings.size(), 2u);
  EXPECT_EQ(bindings[0].init_props, Json::object());
  EXPECT_EQ(bindings[1].class_name, "K");
}

// The project load, through the link.
struct Load {
  host_link_test::Peer peer;
  ProjectLoad result;
  std::vector<Json> sent;

  explicit Load(const Json& project, std::vector<const char*> replies = {}) {
    Json event = project;
    event["kind"] = "event";
    event["type"] = "project";
    peer.to_host.send(std::move(event));
    for (const char* r : replies) peer.send(r);
    peer.to_host.reset();
    result = read_project_message(peer.link);
    sent = peer.messages();
  }
  HostSession& session() { return *std::get<HostSessionHandle>(result); }
  std::string error() { return std::holds_alternative<std::string>(result) ? std::get<std::string>(result) : "(loaded)"; }
};

Json held_project() {
  Json p = Json::object();
  p["paths"] = Json::array({"p"});
  p["startup"] = "s.py";
  p["overlay"] = {{"s.py", kStartup}, {"p/main_form.py", "class MainForm(Form):\n    pass\n"}};
  return p;
}

TEST(ProjectLoad, SessionRecordFromTheMessage) {
  Json p = held_project();
  p["overlay"]["P/Main_Form.py"] = "# the later key of the same file wins";
  p["custom_controls"] = Json::parse(R"([{"host_form":"f","control_name":"c","instance_id":"i1"},
                                         {"host_form":"f","control_name":"c","instance_id":"i2","class_name":"K"}])");
  p["types"] = Json::parse(R"({"Equipment":{"aliases":{"温度":"temp","n":1},"method_aliases":{"启动":"start"}}})");
  Load load(p);
  HostSession& s = load.session();
  EXPECT_EQ(s.run_name, "MainForm");
  EXPECT_EQ(s.main_module_path, "p/main_form.py");
  EXPECT_EQ(s.run_line, 4u);
  EXPECT_EQ(s.startup_names, (std::vector<std::string>{"app", "f"}));
  EXPECT_EQ(s.overlay[normalize_path_key("p/main_form.py")], "# the later key of the same file wins");
  EXPECT_EQ(s.custom_by_placement.at({"f", "c"}).instance_id, "i2");
  EXPECT_EQ(s.custom_by_instance.size(), 2u);
  EXPECT_EQ(s.aliases.size(), 1u);
  EXPECT_EQ(s.aliases["温度"], "temp");
  EXPECT_EQ(s.method_aliases["启动"], "start");
}

TEST(ProjectLoad, BreakpointsCountOnlyWhenDebugging) {
  for (const char* debug : {"absent", "false", "\"true\"", "true"}) {
    Json p = held_project();
    p["breakpoints"] = Json::parse(R"([{"path":"Src/Form1.py","lines":[2]}])");
    if (std::string(debug) != "absent") p["debug"] = Json::parse(debug);
    Load load(p);
    EXPECT_EQ(load.session().breakpoints.size(), std::string(debug) == "true" ? 1u : 0u) << debug;
  }
}

TEST(ProjectLoad, RefusedProjectsGiveOneText) {
  constexpr const char* kPublished = "这个程序发布的是 RustPython 的字节码，VoraRa Dez 运行不了；请用 VoraRa 重新发布";
  struct Case {
    const char* change;  // merged into the held project
    std::string error;
  };
  const Case cases[] = {
      {R"({"bundle":{}})", kPublished},
      {R"({"bundle":{"source":false}})", kPublished},
      {R"({"bundle":[]})", kPublished},
      {R"({"paths":"p"})", "s.py：找不到模块 main_form（main_form.py）"},
      {R"({"paths":null})", "s.py：找不到模块 main_form（main_form.py）"},
      {R"({"startup":5})", "读不了 ：No such file or directory"},
      {R"({"overlay":{"s.py":"app = Application()\n"}})", "s.py：没有 app.run(主窗体)"},
  };
  for (const Case& c : cases) {
    Json p = held_project();
    p.update(Json::parse(c.change));
    Load load(p);
    EXPECT_EQ(load.error(), c.error) << c.change;
  }
  // A null bundle is no bundle.
  Json p = held_project();
  p["bundle"] = nullptr;
  EXPECT_EQ(Load(p).error(), "(loaded)");
}

TEST(ProjectLoad, BundleFilesFetchedInOrder) {
  Json p = held_project();
  p["root"] = "R";
  p["overlay"].erase("p/main_form.py");
  p["paths"] = Json::array({"R/forms"});
  p["bundle"] = Json::parse(R"({"source":true,"modules":{"a":"forms/main_form.py","n":5,"b":"lib/x.py"}})");
  Load load(p, {R"({"kind":"reply","id":1,"ok":true,"value":"class MainForm(Form):\n    pass\n"})",
                R"({"kind":"reply","id":2,"ok":true,"value":{"$bytes":"77u/eCA9IDE="}})"});
  ASSERT_EQ(load.error(), "(loaded)");
  ASSERT_EQ(load.sent.size(), 3u);
  EXPECT_EQ(compact_json(load.sent[1]), R"({"path":"forms/main_form.py","kind":"call","op":"bundle_file","id":1})");
  EXPECT_EQ(load.sent[2]["path"], "lib/x.py");
  EXPECT_EQ(load.session().overlay[normalize_path_key("R/lib/x.py")], "x = 1");
  EXPECT_EQ(load.session().main_module_path, "R/forms/main_form.py");

  struct Refusal {
    const char* reply;
    std::string error;
  };
  const Refusal refusals[] = {
      {R"({"kind":"reply","id":1,"ok":true,"value":5})", "发布数据里的 forms/main_form.py 读不出来"},
      {R"({"kind":"reply","id":1,"ok":true,"value":{"$bytes":"/w=="}})", "发布数据里的 forms/main_form.py 不是 UTF-8"},
      {R"({"kind":"reply","id":1,"ok":false,"error":"没有这个文件"})", "RuntimeError: 没有这个文件"},
  };
  for (const Refusal& r : refusals) EXPECT_EQ(Load(p, {r.reply}).error(), r.error) << r.reply;
}

}  // namespace
