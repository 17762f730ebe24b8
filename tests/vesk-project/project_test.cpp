// Loading projects: fixture folders (minimal, every setting, a form with a .debug file, broken
// ones), form order and the entry form, the project-file choice, the overlay, and the same
// project read back from a bundle.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "vesk-project/bundle.h"
#include "vesk-project/project.h"

using namespace vesk_project;
namespace fs = std::filesystem;

namespace {

const fs::path kFixtures = fs::path(TOLVA_SOURCE_DIR) / "tests/fixtures/projects";

Project load_ok(const fs::path& path, const ProjectOverlay* overlay = nullptr) {
  auto r = load_project(path, overlay);
  EXPECT_TRUE(r) << r.error();
  return r ? std::move(r).value() : Project{};
}

std::vector<std::string> form_names(const Project& p) {
  std::vector<std::string> names;
  for (const auto& f : p.forms) names.push_back(f.name.empty() ? "<" + f.folder_name + ">" : f.name);
  return names;
}

void write_file(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A throw-away project folder under the temporary folder.
class TempProject {
 public:
  explicit TempProject(const std::string& name)
      : root_(fs::temp_directory_path() / ("tolva-project-test-" + std::to_string(getpid()) + "-" + name)) {
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  ~TempProject() { fs::remove_all(root_); }
  const fs::path& root() const { return root_; }
  void file(const std::string& rel, std::string_view text) const { write_file(root_ / rel, text); }
  void form(const std::string& folder, std::string_view root_line) const {
    file("forms/" + folder + "/" + folder + ".fm", std::string(root_line) + "\n");
  }

 private:
  fs::path root_;
};

// Every file of a project folder as a bundle item, as a publisher would gather them.
std::vector<BundleFile> gather(const fs::path& root) {
  std::vector<BundleFile> files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string rel = fs::relative(e.path(), root).generic_string();
    files.push_back({rel, std::move(data), EntryKind::Text, rel.ends_with(".py")});
  }
  return files;
}

}  // namespace

TEST(project_load, MinimalFolder) {
  const fs::path root = kFixtures / "minimal";
  Project p = load_ok(root);
  EXPECT_EQ(p.root, root);
  EXPECT_EQ(p.project_file, root / "minimal.tv");
  EXPECT_EQ(p.entry_form, "Main");
  EXPECT_EQ(p.settings.title, "最小工程");
  EXPECT_EQ(p.format_version, 2u);
  EXPECT_FALSE(p.objects);
  EXPECT_FALSE(p.external_python);
  EXPECT_EQ(p.startup_script, root / "scripts" / "startup.py");
  ASSERT_EQ(p.forms.size(), 1u);
  const ProjectForm& f = p.forms[0];
  EXPECT_EQ(f.name, "Main");
  EXPECT_EQ(f.folder_name, "Main");
  EXPECT_EQ(f.dir, root / "forms" / "Main");
  EXPECT_EQ(f.fm_path, f.dir / "Main.fm");
  EXPECT_EQ(f.py_path, f.dir / "Main.py");
  EXPECT_EQ(f.rs_path, f.dir / "Main.rs");
  EXPECT_EQ(f.debug_path, f.dir / "Main.debug");
  EXPECT_EQ(f.document.root, "Form Main");
  EXPECT_TRUE(f.breakpoints.empty());

  // Naming the project file gives the same project.
  Project by_file = load_ok(root / "minimal.tv");
  EXPECT_EQ(by_file.root, root);
  EXPECT_EQ(form_names(by_file), form_names(p));
}

TEST(project_load, EverySettingFormsDebugAndObjects) {
  const fs::path root = kFixtures / "full";
  Project p = load_ok(root / "full.tv");
  const ProjectSettings& s = p.settings;
  EXPECT_EQ(s.entryForm, "Main");
  EXPECT_EQ(s.title, "泵站监控");
  EXPECT_EQ(s.version, "1.2.0");
  EXPECT_EQ(s.designForm, "Trend");
  EXPECT_EQ(s.icon, "assets/app.ico");
  EXPECT_EQ(s.style, ProjectStyle::Industrial);
  EXPECT_EQ(s.accentColor, "#0078D4");
  EXPECT_EQ(s.fontFamily, "Microsoft YaHei UI");
  EXPECT_EQ(s.cornerStyle, ProjectCornerStyle::Round);
  EXPECT_EQ(s.fontSize, 14.5f);
  EXPECT_EQ(s.pythonPath, "C:\\Python311\\python.exe");
  EXPECT_TRUE(s.pythonEngine);
  EXPECT_EQ(s.languageMode, ProjectLanguageMode::Mixed);
  EXPECT_EQ(s.windowMode, ProjectWindowMode::Fullscreen);
  EXPECT_EQ(s.scaleMode, ProjectScaleMode::Fit);
  EXPECT_TRUE(s.singleInstance);
  EXPECT_EQ(s.runtimeDataId, "pump-station_1");
  EXPECT_EQ(s.outputName, "PumpStation");
  EXPECT_EQ(s.author, "张工");
  EXPECT_EQ(s.description, "一号泵站的监控画面");

  EXPECT_EQ(p.format_version, 3u);
  EXPECT_TRUE(p.external_python);
  EXPECT_EQ(p.design_form, "Trend");
  EXPECT_EQ(p.icon, "assets/app.ico");
  EXPECT_EQ(p.runtime_data_id, "pump-station_1");
  EXPECT_EQ(p.language_mode, ProjectLanguageMode::Mixed);
  EXPECT_EQ(form_names(p), (std::vector<std::string>{"Main", "Alarms", "Trend"}));

  // BOM skipped, blanks around the number trimmed, a non-number and a line that begins with a
  // blank ignored, the watch text kept with its leading blank.
  EXPECT_EQ(p.forms[0].breakpoints, (std::vector<uint32_t>{12, 7}));
  EXPECT_EQ(p.forms[0].watches, (std::vector<std::string>{" level * 2"}));
  ASSERT_TRUE(p.objects);
  EXPECT_EQ(p.objects->path, root / "objects" / "objects.fm");
  EXPECT_EQ(p.objects->document.root, "Objects");
}

TEST(project_load, BrokenProjectsGiveTheirMessage) {
  const fs::path b = kFixtures / "broken";
  const std::vector<std::pair<fs::path, std::string>> cases = {
      {b / "no-project-file", (b / "no-project-file").string() + " 里没有 .tv 工程文件"},
      {b / "bad-root", (b / "bad-root" / "bad-root.tv").string() + "：根行应为 Project:"},
      {b / "bad-form",
       (b / "bad-form" / "forms" / "Main" / "Main.fm").string() + ": line 3: invalid nesting"},
      {b / "bad-icon", "Project.icon 要使用工程内的相对路径，例如 assets/app.ico"},
      {b / "bad-data-id", "runtimeDataId 必须为 1..64 个 ASCII 字母、数字、下划线或连字符"},
      {b / "missing.tv", (b / "missing.tv").string() + ": No such file or directory"},
      {b / "missing-folder", (b / "missing-folder").string() + ": No such file or directory"},
  };
  for (const auto& [path, message] : cases) {
    auto r = load_project(path);
    ASSERT_FALSE(r) << path;
    EXPECT_EQ(r.error(), message);
  }
}

// A form file far larger than any form fails at once with its size, before a byte of it is read:
// a sparse 1 GB form whose second line is broken, the project file and the object list alike.
TEST(project_load, FormFilesLargerThanTheLimitAreRefusedBeforeTheyAreRead) {
  TempProject t("huge");
  t.file("p.tv", "Project:\n");
  for (const std::string rel : {"forms/Main/Main.fm", "objects/objects.fm", "p.tv"}) {
    t.file(rel, "Form Main:\n  broken\n");
    fs::resize_file(t.root() / rel, uintmax_t{1} << 30);
    auto r = load_project(t.root());
    ASSERT_FALSE(r) << rel;
    EXPECT_EQ(r.error(), (t.root() / rel).string() + ": 文件过大（1073741824 字节，超过限制 67108864 字节）");
    t.file(rel, rel == "p.tv" ? "Project:\n" : "Form Main:\n");
  }
  EXPECT_TRUE(load_project(t.root())) << "the same files at their size load";
}

// Links in the project's structure stay inside it: a form folder or a form's file that links
// elsewhere is refused by name (it once loaded, ran and was published), a link within the
// project is followed; an entryForm written as a path is an error, not a silent first form.
TEST(project_load, LinksOutOfTheProjectAndPathEntryFormsAreRefused) {
  TempProject t("links");
  TempProject outside("links-outside");
  outside.form("Evil", "Form Evil:");
  outside.file("forms/Evil/Evil.py", "print('evil')\n");
  t.file("p.tv", "Project:\n");
  t.form("Main", "Form Main:");
  fs::create_directory_symlink(outside.root() / "forms" / "Evil", t.root() / "forms" / "Evil");
  auto evil = load_project(t.root());
  ASSERT_FALSE(evil);
  EXPECT_EQ(evil.error(), "窗体文件夹 " + (t.root() / "forms" / "Evil").string() + " 是指向工程外面的链接，已拒绝加载");
  fs::remove(t.root() / "forms" / "Evil");

  fs::create_symlink(outside.root() / "forms" / "Evil" / "Evil.py", t.root() / "forms" / "Main" / "Main.py");
  auto script = load_project(t.root());
  ASSERT_FALSE(script);
  EXPECT_EQ(script.error(), "窗体文件 " + (t.root() / "forms" / "Main" / "Main.py").string() + " 是指向工程外面的链接，已拒绝加载");
  fs::remove(t.root() / "forms" / "Main" / "Main.py");

  t.file("shared/Same/Same.fm", "Form Same:\n");
  fs::create_directory_symlink(t.root() / "shared" / "Same", t.root() / "forms" / "Same");
  EXPECT_EQ(form_names(load_ok(t.root())), (std::vector<std::string>{"Main", "Same"}));

  for (const std::string entry : {"../../outside/forms/Evil", "forms/Main", "C:Main", ".."}) {
    t.file("p.tv", "Project:\n    entryForm = \"" + entry + "\"\n");
    auto r = load_project(t.root());
    ASSERT_FALSE(r) << entry;
    EXPECT_EQ(r.error(), "Project.entryForm 要写窗体的名字，例如 Main，不能写路径（" + entry + "）");
  }
}

TEST(project_load, FormFolderWithoutFmIsNotAForm) {
  Project p = load_ok(kFixtures / "form-without-fm");
  EXPECT_EQ(form_names(p), (std::vector<std::string>{"Main"}));
}

TEST(project_load, FormOrderAndEntryForm) {
  TempProject t("order");
  t.file("p.tv", "Project:\n");
  t.form("Zeta", "Form Zeta:");
  t.form("alpha", "Form   alpha  :");
  t.form("Beta", "Form Beta:");
  t.form("Odd", "Part Odd:");
  Project p = load_ok(t.root());
  // Byte order; a root that is not a form has an empty name, which matches the empty entry form.
  EXPECT_EQ(form_names(p), (std::vector<std::string>{"<Odd>", "Beta", "Zeta", "alpha"}));

  t.file("p.tv", "Project:\n    entryForm = \"Zeta\"\n");
  t.form("Zeta2", "Form Zeta:");
  p = load_ok(t.root());
  EXPECT_EQ(form_names(p), (std::vector<std::string>{"Zeta", "Beta", "<Odd>", "Zeta", "alpha"}));
  EXPECT_EQ(p.forms[0].folder_name, "Zeta");
}

TEST(project_load, ProjectFileChoiceIsSortedAndCaseSensitive) {
  TempProject t("choice");
  t.file(".tv", "Project:\n    title = \"dot\"\n");
  t.file("upper.TV", "Project:\n    title = \"upper\"\n");
  auto none = load_project(t.root());
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), t.root().string() + " 里没有 .tv 工程文件");
  t.file("b.tv", "Project:\n    title = \"b\"\n");
  t.file("a.tv", "Project:\n    title = \"a\"\n");
  EXPECT_EQ(load_ok(t.root()).settings.title, "a");
}

TEST(project_load, FormatVersion) {
  TempProject t("format");
  const std::vector<std::pair<std::string, uint32_t>> cases = {
      {"3", 3}, {"+4", 4}, {"-1", 2}, {"3.0", 2}, {"0x10", 2}, {"\"3 \"", 2}, {"4294967296", 2}};
  for (const auto& [text, expected] : cases) {
    t.file("p.tv", "Project:\n    formatVersion = " + text + "\n");
    EXPECT_EQ(load_ok(t.root()).format_version, expected) << text;
  }
}

TEST(project_load, OverlayReplacesFilesButNotFolders) {
  TempProject t("overlay");
  TempProject o("overlay-files");
  t.file("p.tv", "Project:\n    title = \"disk\"\n");
  t.form("Main", "Form Main:");
  o.file("p.tv", "Project:\n    title = \"unsaved\"\n");
  o.file("forms/Main/Main.fm", "Form Changed:\n");
  o.file("forms/Main/Main.debug", "breakpoint=3\n");
  o.file("forms/Extra/Extra.fm", "Form Extra:\n");
  const ProjectOverlay overlay = make_project_overlay(t.root() / "p.tv", o.root());
  EXPECT_EQ(overlay.project_dir, t.root());
  Project p = load_ok(t.root(), &overlay);
  EXPECT_EQ(p.settings.title, "unsaved");
  EXPECT_EQ(form_names(p), (std::vector<std::string>{"Changed"}));
  EXPECT_EQ(p.forms[0].fm_path, t.root() / "forms" / "Main" / "Main.fm");
  EXPECT_EQ(p.forms[0].breakpoints, (std::vector<uint32_t>{3}));
  EXPECT_EQ(resolve_project_path(nullptr, t.root() / "p.tv"), t.root() / "p.tv");
  EXPECT_EQ(resolve_overlay_path(overlay, "/elsewhere/p.tv"), "/elsewhere/p.tv");
}

// Publishing a fixture and loading it back gives the same project, less the debugger settings
// that only a folder carries.
TEST(project_load, BundleRoundTrip) {
  const fs::path root = kFixtures / "full";
  Project disk = load_ok(root);
  auto bytes = build_bundle("full", gather(root));
  ASSERT_TRUE(bytes) << bytes.error();
  auto bundle = read_bundle_from_memory(*bytes);
  ASSERT_TRUE(bundle);
  auto loaded = load_project_from_bundle(*bundle, root);
  ASSERT_TRUE(loaded) << loaded.error();
  const Project& b = *loaded;
  EXPECT_EQ(b.root, disk.root);
  EXPECT_EQ(b.project_file, disk.project_file);
  EXPECT_EQ(b.entry_form, disk.entry_form);
  EXPECT_EQ(b.settings, disk.settings);
  EXPECT_EQ(b.startup_script, disk.startup_script);
  EXPECT_EQ(b.design_form, disk.design_form);
  EXPECT_EQ(b.icon, disk.icon);
  EXPECT_EQ(b.runtime_data_id, disk.runtime_data_id);
  EXPECT_EQ(b.format_version, disk.format_version);
  EXPECT_EQ(b.external_python, disk.external_python);
  EXPECT_EQ(b.language_mode, disk.language_mode);
  ASSERT_TRUE(b.objects);
  EXPECT_EQ(b.objects->path, disk.objects->path);
  EXPECT_EQ(b.objects->document.root, disk.objects->document.root);
  ASSERT_EQ(b.forms.size(), disk.forms.size());
  for (size_t i = 0; i < b.forms.size(); ++i) {
    const auto &x = b.forms[i], &y = disk.forms[i];
    EXPECT_EQ(x.name, y.name);
    EXPECT_EQ(x.folder_name, y.folder_name);
    EXPECT_EQ(x.dir, y.dir);
    EXPECT_EQ(x.fm_path, y.fm_path);
    EXPECT_EQ(x.py_path, y.py_path);
    EXPECT_EQ(x.rs_path, y.rs_path);
    EXPECT_EQ(x.debug_path, y.debug_path);
    EXPECT_EQ(x.document.root, y.document.root);
    EXPECT_EQ(x.document.lines.size(), y.document.lines.size());
    EXPECT_TRUE(x.breakpoints.empty());
    EXPECT_TRUE(x.watches.empty());
  }
  // The sealed script reads back as it was.
  auto py = bundle_read_entry(*bundle, "forms/Main/Main.py");
  ASSERT_TRUE(py);
  EXPECT_EQ(std::string(py->begin(), py->end()), "def start_click():\n    pass\n");
}

TEST(project_load, BundleRules) {
  auto load = [](std::vector<std::pair<std::string, std::string>> entries) {
    std::vector<BundleFile> files;
    for (auto& [path, text] : entries)
      files.push_back({path, std::vector<uint8_t>(text.begin(), text.end()), EntryKind::Text, false});
    auto bundle = read_bundle_from_memory(*build_bundle("p", std::move(files)));
    EXPECT_TRUE(bundle);
    return load_project_from_bundle(*bundle, "/data/app");
  };
  // The key ".tv" is a project file here; the root line is not tested.
  auto p = load({{".tv", "Form Main:\n"}, {"forms/Main/Main.fm", "Form Main:\n"},
                 {"forms/Main/Other.fm", "Form Other:\n"}, {"forms/Main.fm", "Form X:\n"},
                 {"forms/Main/sub/Main.fm", "Form Y:\n"}, {"sub/a.tv", "Project:\n"}});
  ASSERT_TRUE(p) << p.error();
  EXPECT_EQ(p->project_file, fs::path("/data/app/.tv"));
  EXPECT_EQ(form_names(*p), (std::vector<std::string>{"Main"}));
  EXPECT_EQ(p->forms[0].fm_path, fs::path("/data/app/forms/Main/Main.fm"));
  EXPECT_FALSE(p->objects);

  auto none = load({{"sub/a.tv", "Project:\n"}});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "发布数据里没有 .tv 工程文件");
  auto bad = load({{"a.tv", "Project:\n"}, {"forms/B/B.fm", "Form B:\n    a = 1\n        b = 2\n"}});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "forms/B/B.fm: line 3: invalid nesting");
  // An objects file that is not text fails the load after the forms were read; everything
  // built so far is released (the sanitizer's leak check watches this one).
  auto objects = load({{"a.tv", "Project:\n"}, {"forms/B/B.fm", "Form B:\n"}, {"objects/objects.fm", "\xff\xfe"}});
  ASSERT_FALSE(objects);
  EXPECT_NE(objects.error().find("objects/objects.fm"), std::string::npos) << objects.error();
}
