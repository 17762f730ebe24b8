// The forms of a run before any window: open-form records, point bindings, and the body built
// from a fixture project with its object model.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "events.h"
#include "vesk-core/equipment/loader.h"
#include "vesk-fm/document.h"
#include "vesk-project/bundle.h"
#include "vesk-project/project.h"
#include "vesk-runtime/body_start.h"
#include "vesk-ui/form.h"
#include "vesk-ui/props.h"

using namespace vesk_runtime;

namespace {

// A parse error records a non-fatal failure and yields an empty document, so the calling test goes
// on and its later checks run against no controls.
vesk_fm::FmDocument parse(std::string_view text) {
  auto doc = vesk_fm::fm_parse_document(text);
  EXPECT_TRUE(doc) << doc.error();
  return doc ? std::move(*doc) : vesk_fm::FmDocument{};
}

vesk_project::ProjectForm form_of(std::string name, std::string_view text) {
  vesk_project::ProjectForm f;
  // The assignments run right to left: folder_name takes over the string, then name is copied from
  // it. dir stays unset, and a test that looks up files beside the form has to fill it in.
  f.name = f.folder_name = std::move(name);
  f.document = parse(text);
  return f;
}

// The controls of the project's forms made as at start, and what was told on the error stream.
struct MadeControls {
  Json descriptions = Json::array();
  std::map<std::string, std::string> scripts;
  FaultMaps faults;
  std::string err;
};
// ASSERT_TRUE needs a void function and returns only from this one, so callers wrap the call in
// ASSERT_NO_FATAL_FAILURE to stop as well.
void make_controls(const vesk_project::Project& project, MadeControls& made) {
  const vesk_ui::Catalog& catalog = vesk_ui::Catalog::builtin();
  auto forms = open_project_forms(project, catalog, nullptr, nullptr);
  ASSERT_TRUE(forms) << forms.error();
  // Capturing starts after the forms are open, so err holds just what instantiate_controls prints
  // and can be compared as a whole.
  testing::internal::CaptureStderr();
  instantiate_controls(project, catalog, nullptr, *forms, made.faults, made.descriptions, made.scripts);
  made.err = testing::internal::GetCapturedStderr();
}

}  // namespace

TEST(StartupForms, PointBindings) {
  const vesk_ui::Catalog& catalog = vesk_ui::Catalog::builtin();
  // Each control covers one case: blanks around an object name are trimmed, an empty object gives
  // no rows, children of a Panel are reached, blanks around the dot of a binding are dropped, and
  // a source without a dot gives no row.
  auto doc = parse(R"(Form Main:
    Part pump:
        object = " Pump1 "
    Part idle:
        object = ""
    Panel box:
        Device motor:
            object = "M1"
        Label lbl:
            text <- Tank1 . level
            caption <- nodot
)");
  std::vector<PointBinding> rows;
  // The 3 is the form index, and it comes back in the form field of each row.
  collect_point_bindings(doc.body, 3, catalog, rows);
  auto row = [](std::string control, std::string property, std::string object, std::string point, bool part) {
    PointBinding b;
    b.control = std::move(control);
    b.property = std::move(property);
    b.object = std::move(object);
    b.point = std::move(point);
    b.form = 3;
    b.part = part;
    return b;
  };
  // An object on a Part expands to five rows with the part flag set, while one on a Device expands
  // to three with it clear. The order counts, because rows are compared index by index in document
  // order.
  const std::vector<PointBinding> expected = {
      row("pump", "state", "Pump1", "state", true),   row("pump", "value", "Pump1", "value", true),
      row("pump", "running", "Pump1", "running", true), row("pump", "fault", "Pump1", "fault", true),
      row("pump", "alarm", "Pump1", "alarm", true),   row("motor", "state", "M1", "state", false),
      row("motor", "value", "M1", "value", false),    row("motor", "unit", "M1", "unit", false),
      row("lbl", "text", "Tank1", "level", false),
  };
  // The sizes must match before the loop, which indexes expected by the length of rows.
  ASSERT_EQ(rows.size(), expected.size());
  for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], expected[i]) << i << " " << rows[i].control << "." << rows[i].property;

  // With the form's name its own entries come first; every row below a Scene3D is a scene
  // node's, its Part's object rows as well.
  auto scene = parse(R"(Form Main:
    title <- Line1.name
    Scene3D view:
        Part pump:
            object = "Pump1"
            speed <- Pump1.rpm
    Label lbl:
        text <- Tank1.level
)");
  // The vector is reused, so it is emptied to make the count and the indexes below speak of this
  // form alone.
  rows.clear();
  collect_point_bindings(scene.body, 0, catalog, rows, "Main");
  // Eight rows: one for the title, one for the Part's own speed binding, five from its object and
  // one for the label. The written binding comes before the object rows.
  ASSERT_EQ(rows.size(), 8u);
  EXPECT_EQ(rows[0], (PointBinding{"Main", "title", "Line1", "name", 0, false, false}));
  // The last two values are scene_node and then part. A binding written out on a scene Part sets
  // the first flag only; the rows derived from its object set both.
  EXPECT_EQ(rows[1], (PointBinding{"pump", "speed", "Pump1", "rpm", 0, true, false}));
  for (size_t i = 2; i < 7; ++i) EXPECT_TRUE(rows[i].scene_node && rows[i].part && rows[i].control == "pump") << i;
  EXPECT_EQ(rows[7], (PointBinding{"lbl", "text", "Tank1", "level", 0, false, false}));
}

TEST(StartupForms, ASecondFormWithBadLayersStopsTheStart) {
  vesk_project::Project project;
  project.root = ".";
  project.forms.push_back(form_of("Main", "Form Main:\n    Label a:\n        text = \"x\"\n"));
  // layer_name refers to a layer, but this form declares no layers, so opening it fails even
  // though Main before it is valid.
  project.forms.push_back(form_of("Other", "Form Other:\n    Label b:\n        layer_name = \"nope\"\n"));
  auto forms = open_project_forms(project, vesk_ui::Catalog::builtin(), nullptr, nullptr);
  ASSERT_FALSE(forms);
  EXPECT_EQ(forms.error(), "窗体 Other 图层配置无效：控件 layer_name 需要 Form.layers 图层列表");

  auto queue = std::make_shared<platform_window::UserEventQueue>();
  // The same project goes through the full build, which must stop with code 1 and wrap the very
  // message open_project_forms gave.
  auto built = build_desktop_body(project, nullptr, false, BodyOptions{}, queue);
  ASSERT_FALSE(built);
  EXPECT_EQ(built.error().code, 1u);
  EXPECT_EQ(built.error().message, "启动工程失败：" + forms.error());

  // With the bad form gone the same project opens, which shows that the failure came from that
  // form alone.
  project.forms.pop_back();
  auto one = open_project_forms(project, vesk_ui::Catalog::builtin(), nullptr, nullptr);
  ASSERT_TRUE(one) << one.error();
  ASSERT_EQ(one->size(), 1u);
  EXPECT_EQ((*one)[0].state->name, "Main");
  // Opening forms creates state only; no window is attached to them at this stage.
  EXPECT_FALSE((*one)[0].window_slot);
}

TEST(StartupForms, RustAndMixedProjectsNeedTheVeskRustModule) {
  ::unsetenv("TOLVA_RUST_SDK_DIR");  // no SDK anywhere: a preview cannot even be tried
  for (auto mode : {vesk_project::ProjectLanguageMode::Rust, vesk_project::ProjectLanguageMode::Mixed}) {
    vesk_project::Project project;
    project.root = ".";
    project.language_mode = mode;
    // The form is valid, so the refusal can only come from the language mode.
    project.forms.push_back(form_of("Main", "Form Main:\n    Label a:\n        text = \"x\"\n"));
    auto built = build_desktop_body(project, nullptr, false, BodyOptions{},
                                    std::make_shared<platform_window::UserEventQueue>());
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error().code, 1u);
    EXPECT_EQ(built.error().message, "VeskRust 未找到 vesk-rust-sdk（可设置 TOLVA_RUST_SDK_DIR），已中止运行");
  }
}

TEST(StartupForms, APreviewNeedsItsOwnDataFolder) {
  vesk_project::Project project;
  BodyOptions options;
  // A run that is not live is refused when no data_folder is given. The code is 2 here, unlike the
  // 1 of the failed starts above.
  options.live = false;
  auto built = build_desktop_body(project, nullptr, false, options, std::make_shared<platform_window::UserEventQueue>());
  ASSERT_FALSE(built);
  EXPECT_EQ(built.error().code, 2u);
  EXPECT_EQ(built.error().message, "预览需要独立的会话数据目录");
}

TEST(StartupForms, TheObjectsFixtureBuildsItsModelAndFirstValues) {
  // The fixture path is relative, so the tests must run from the directory that contains tests/.
  auto project = vesk_project::load_project("tests/fixtures/run/objects");
  ASSERT_TRUE(project) << project.error();
  auto queue = std::make_shared<platform_window::UserEventQueue>();
  const std::string data = testing::TempDir() + "objects-data";
  BodyOptions options;
  options.data_folder = data;
  testing::internal::CaptureStderr();
  auto built = build_desktop_body(*project, nullptr, false, options, queue);
  // The captured text is fetched before the first ASSERT, so an early return cannot leave stderr
  // redirected for later tests.
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(built) << built.error().message;
  // An object type without a driver and a duplicate object name are both reported on stderr, yet
  // the build still succeeds.
  EXPECT_NE(err.find("对象 Port1 的类型 SerialPort 在本阶段还没有驱动\n"), std::string::npos) << err;
  EXPECT_NE(err.find("设备对象 Sim1（objects.fm 第 22 行）：Sim1：已经有叫这个名字的对象\n"), std::string::npos) << err;
  DesktopBody& body = **built;
  ASSERT_TRUE(body.run);
  EXPECT_TRUE(std::filesystem::is_directory(data + "/.runtime"));
  ASSERT_TRUE(body.objects);
  {
    // The model is shared and read under its mutex. The block ends the lock before
    // object_model_snapshot is called on the same object.
    std::lock_guard lock(body.objects->mutex);
    EXPECT_EQ(body.objects->model.comm_objects.size(), 2u);
    EXPECT_EQ(body.objects->model.equipment.size(), 1u);
    EXPECT_TRUE(body.objects->model.equipment.count("Pump2"));
  }
  ASSERT_EQ(body.bindings.size(), 5u);
  EXPECT_EQ(body.bindings[0].object, "Pump2");
  // What the forms show before the first poll: every point, then every equipment's fields.
  auto snapshot = object_model_snapshot(*body.objects);
  // Checked first because indexing or calling back() on an empty vector is undefined.
  ASSERT_FALSE(snapshot.empty());
  EXPECT_EQ(snapshot[0].object, "Sim1");
  EXPECT_EQ(snapshot[0].point, "level");
  EXPECT_EQ(snapshot[0].value, Json(1.5));
  EXPECT_EQ(snapshot.back().object, "Pump2");
}

TEST(PointPoller, PostsChangedPointsUntilStopped) {
  auto queue = std::make_shared<platform_window::UserEventQueue>();
  auto state = std::make_shared<BodyLoopState>();
  auto objects = std::make_shared<SharedObjectModel>();
  auto doc = parse(R"(Objects:
    Simulator Wave:
        points:
            "v":
                type = float
                sim = sine
                min = 0
                max = 10
                period = 1
)");
  // The model is filled before the poller thread exists, so no lock is taken here. The sine
  // simulator keeps the value moving, which gives the 5 ms poll a change to post.
  objects->model = vesk_core::load_object_model(&doc, false, {});
  auto stop = std::make_shared<std::atomic<bool>>(false);
  std::thread poller = point_poller_thread(BodyEventProxy(state, queue), objects, stop, std::chrono::milliseconds(5));
  auto e = project_run_test::next_event(*queue);
  // The thread is stopped and joined before any ASSERT can return, since destroying a std::thread
  // that is still joinable terminates the process.
  stop->store(true);
  poller.join();
  ASSERT_TRUE(e);
  auto* changed = std::get_if<body_event::PointsChanged>(&*e);
  ASSERT_TRUE(changed);
  EXPECT_EQ(changed->updates[0].object, "Wave");
}

TEST(StartupForms, CustomControlInstancesGetFormsOfTheirOwn) {
  auto project = vesk_project::load_project("tests/fixtures/controls/published");
  ASSERT_TRUE(project) << project.error();
  const vesk_ui::Catalog& catalog = vesk_ui::Catalog::builtin();
  auto forms = open_project_forms(*project, catalog, nullptr, nullptr);
  ASSERT_TRUE(forms) << forms.error();
  // Taken before instantiate_controls, which appends the instance forms to the same vector.
  const size_t project_forms = forms->size();
  Json descriptions = Json::array();
  std::map<std::string, std::string> scripts;
  FaultMaps faults;
  instantiate_controls(*project, catalog, nullptr, *forms, faults, descriptions, scripts);
  // Two Gauges on Main and one on Trend, each with the Dial inside it (the inner one first).
  ASSERT_EQ(descriptions.size(), 6u) << descriptions.dump();
  EXPECT_EQ(forms->size(), project_forms + 6);
  // An instance id is the host form's name, two underscores and the control's name. Gauge g1 on
  // Main becomes Main__g1, and the Dial d inside it becomes Main__g1__d with Main__g1 as its host.
  EXPECT_EQ(descriptions[0]["instance_id"], "Main__g1__d");
  EXPECT_EQ(descriptions[0]["host_form"], "Main__g1");
  const Json& g1 = descriptions[1];
  EXPECT_EQ(g1["host_form"], "Main");
  EXPECT_EQ(g1["control_name"], "g1");
  EXPECT_EQ(g1["instance_id"], "Main__g1");
  EXPECT_EQ(g1["component"], "Gauge");
  EXPECT_EQ(g1["source"], "project");
  EXPECT_EQ(g1["init_props"].dump(), R"({"max":100})");
  std::vector<std::string> keys;
  for (auto it = g1.begin(); it != g1.end(); ++it) keys.push_back(it.key());
  // The order of the keys is checked as well as their names, so adding or moving a field in the
  // description breaks this test.
  EXPECT_EQ(keys, (std::vector<std::string>{"host_form", "control_name", "instance_id", "component", "source",
                                             "class_name", "py_path", "init_props"}));
  // The new forms follow the order of the descriptions: descriptions[1] belongs to the second form
  // appended.
  EXPECT_EQ((*forms)[project_forms + 1].state->name, "Main__g1");
  EXPECT_TRUE(faults.empty());
}

TEST(StartupForms, AControlThatCannotBeMadeIsIsolated) {
  vesk_project::Project project;
  project.root = "tests/fixtures/controls/published";
  project.forms.push_back(form_of("Main", "Form Main:\n    CustomControl c1:\n        component = \"Nope\"\n"));
  MadeControls made;
  ASSERT_NO_FATAL_FAILURE(make_controls(project, made));
  EXPECT_TRUE(made.descriptions.empty());
  // Faults are keyed by form name, then control name. Presence is asserted first because
  // operator[] would insert an empty entry for a missing key.
  ASSERT_EQ(made.faults.size(), 1u);
  ASSERT_TRUE(made.faults["Main"].count("c1"));
  EXPECT_EQ(made.err, "[控件故障隔离] Main.c1（CustomControl）：" + made.faults["Main"]["c1"] + "\n");
}

TEST(StartupForms, PanelsNestedTooDeeplyAreNamedAsPanels) {
  vesk_project::Project project;
  project.root = "tests/fixtures/controls/published";
  std::string text = "Form Main:\n";
  // Each panel is indented four spaces deeper than its parent, from 4 for p0 to 72 for p17, and
  // the label follows at 76.
  for (int i = 0; i < 18; ++i)
    text += std::string(4 * (i + 1), ' ') + "Panel p" + std::to_string(i) + ":\n";
  text += std::string(4 * 19, ' ') + "Label l:\n";
  project.forms.push_back(form_of("Main", text));
  MadeControls made;
  ASSERT_NO_FATAL_FAILURE(make_controls(project, made));
  // Counting p0 as level 1, p15 is level 16 and still allowed, so p16 is the first one over. The
  // exact match also shows that p17 and the label inside it get no messages of their own.
  EXPECT_EQ(made.err, "[控件故障隔离] Main.p16（Panel）：控件嵌套深度超过上限（16）\n");
}

// A project form's pictures come from the project alone: a relative path beside the form or in
// the project, from its files or its bundle; never an absolute host path, a path with "..", or
// a link to elsewhere (each of which once drew a host file).
TEST(StartupForms, PicturesStayInsideTheProject) {
  namespace fs = std::filesystem;
  // The process id keeps test processes running at the same time out of each other's folders;
  // leftovers under the same name are removed next.
  const fs::path dir = fs::temp_directory_path() / ("tolva-pictures-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  // The project sits one level below dir, so outside.png is a real file just beyond its root.
  const fs::path root = dir / "p";
  auto write = [](const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    // The temporary stream closes at the end of the statement, so the content is on disk before
    // anything reads it.
    std::ofstream(path, std::ios::binary) << text;
  };
  write(root / "forms/Main/Main.fm", "Form Main:\n");
  write(root / "forms/Main/beside.png", "beside");
  write(root / "res/x.png", "inside");
  write(dir / "outside.png", "outside");
  fs::create_directories(root / "images");
  // Both links lead to files that exist, so following them would yield "outside" rather than
  // nothing.
  fs::create_symlink(dir / "outside.png", root / "images/link.png");
  fs::create_directory_symlink(dir, root / "images/away");
  vesk_project::Project project;
  project.root = root;
  vesk_project::ProjectForm form = form_of("Main", "Form Main:\n");
  form.dir = root / "forms/Main";
  project.forms.push_back(form);
  const vesk_ui::Catalog& catalog = vesk_ui::Catalog::builtin();

  auto bytes = [](const vesk_ui::FormState& s, const std::string& source) {
    auto b = vesk_ui::image_source_resolve(s, source);
    // "-" stands for a source that gave no bytes; none of the files written here has that content.
    return b ? std::string(b->begin(), b->end()) : std::string("-");
  };
  auto forms = open_project_forms(project, catalog, nullptr, nullptr);
  ASSERT_TRUE(forms) << forms.error();
  const vesk_ui::FormState& s = *(*forms)[0].state;
  EXPECT_EQ(bytes(s, "res/x.png"), "inside");
  EXPECT_EQ(bytes(s, "beside.png"), "beside");
  for (const std::string& refused : {(dir / "outside.png").string(), std::string("../../outside.png"),
                                    std::string("res/../../outside.png"), std::string("images/link.png"),
                                    std::string("images/away/outside.png")})
    EXPECT_EQ(bytes(s, refused), "-") << refused;

  // From a bundle: the packed file, and still no host file.
  std::vector<vesk_project::BundleFile> files = {{"forms/Main/Main.fm", {'F'}, vesk_project::EntryKind::Text, false},
                                                 {"res/x.png", {'p', 'k'}, vesk_project::EntryKind::Binary, false}};
  auto raw = vesk_project::build_bundle("p", std::move(files));
  ASSERT_TRUE(raw) << raw.error();
  auto bundle = vesk_project::read_bundle_from_memory(*raw);
  ASSERT_TRUE(bundle);
  auto packed = open_project_forms(project, catalog, &*bundle, nullptr);
  ASSERT_TRUE(packed) << packed.error();
  // The packed copy holds "pk" while the file on disk holds "inside", so this result proves the
  // bytes came from the bundle.
  EXPECT_EQ(bytes(*(*packed)[0].state, "res/x.png"), "pk");
  EXPECT_EQ(bytes(*(*packed)[0].state, (dir / "outside.png").string()), "-");
  EXPECT_EQ(bytes(*(*packed)[0].state, "../outside.png"), "-");
  // remove_all deletes symbolic links without following them, so images/away, which points back at
  // dir, causes no loop.
  fs::remove_all(dir);
}
