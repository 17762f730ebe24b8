// Packing the controls a project uses (the fixture project with Gauge, which embeds Dial, and an
// unused control), the refusals of broken references, escaping links and unreadable files, large
// resources packed whole, and instantiation from the bundle the packed files make.
#include "vesk-project/control_packing.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "temp_dir.h"
#include "vesk-project/bundle.h"
#include "vesk-project/project.h"

using namespace vesk_project;
namespace fs = std::filesystem;

namespace {

// Loads a project, checks its controls and hands the forms with that library to the packer, then
// compares the packed files, warnings or errors. The check and the packing read the disk
// separately, so a test can change a file between the two and see the packer's own refusal. Tests
// that change the project work on a copy in a temporary folder. The last one carries the packed
// files on into a bundle, reads it back and expands a form from the bundle alone.
const fs::path kProject = "tests/fixtures/controls/published";

// Sets a folder for the project source only, and the load is finished on return; whatever a test
// does to the files afterwards escapes the check.
ControlLibrary library_for(const fs::path& project) {
  ControlLibrary library;
  library.project_folder = project_control_folder(project);
  load_extension_controls(library, {});
  return library;
}

// Points into `p.files`, so it holds while that vector is unchanged; null says that no packed file
// has the path.
const BundleFile* file(const PackedControls& p, const std::string& path) {
  for (const auto& f : p.files)
    if (f.path == path) return &f;
  return nullptr;
}

// A copy of the fixture project that a test may change.
void copy_project(const TempDir& dir) {
  // The target already exists, so the contents of the fixture folder land directly in it, not in a
  // subfolder named after it.
  fs::copy(kProject, dir.path(), fs::copy_options::recursive);
}

}  // namespace

TEST(ControlPacking, PacksExactlyTheUsedControls) {
  auto project = load_project(kProject);
  ASSERT_TRUE(project) << project.error();
  auto lib = library_for(kProject);
  // Both rounds must pack the same files with the same kinds; `plain` only decides whether scripts
  // are sealed.
  for (bool plain : {false, true}) {
    auto packed = pack_extension_controls(project->forms, lib, plain);
    ASSERT_TRUE(packed) << packed.error().front();
    ASSERT_EQ(packed->used.size(), 2u);
    // Outer control first, then what it embeds: Gauge is used by the project's form, Dial by
    // Gauge's own. Instantiation lists them the other way round.
    EXPECT_EQ(packed->used[0], (ControlKey{"Gauge", ControlSource::Project}));
    EXPECT_EQ(packed->used[1], (ControlKey{"Dial", ControlSource::Project}));
    std::vector<std::string> paths;
    for (const auto& f : packed->files) paths.push_back(f.path);
    EXPECT_EQ(paths, (std::vector<std::string>{
                         "comp/project/Gauge/Gauge.fm", "comp/project/Gauge/Gauge.py",
                         "comp/project/Gauge/README.PY", "comp/project/Gauge/img/dial.png",
                         "comp/project/Dial/Dial.fm", "comp/project/Dial/Dial.py"}));
    EXPECT_EQ(file(*packed, "comp/project/Gauge/Gauge.py")->sealed, !plain);
    EXPECT_EQ(file(*packed, "comp/project/Gauge/Gauge.py")->kind, EntryKind::Text);
    EXPECT_FALSE(file(*packed, "comp/project/Gauge/Gauge.fm")->sealed);
    // The extension is compared with its case: `.PY` does not count as a script, so this file
    // stays Binary.
    EXPECT_EQ(file(*packed, "comp/project/Gauge/README.PY")->kind, EntryKind::Binary);
    EXPECT_EQ(file(*packed, "comp/project/Gauge/img/dial.png")->kind, EntryKind::Binary);
    EXPECT_EQ(packed->warnings,
              std::vector<std::string>{
                  "Gauge（工程）：检测到原生扩展模块导入 `ctypes`，无法在静态阶段保证进程隔离"});
  }
}

TEST(ControlPacking, BrokenReferencesFailWithEveryError) {
  TempDir dir;
  copy_project(dir);
  dir.write("forms/Main/Main.fm",
            "Form Main:\n    CustomControl g1:\n        component = \"Gauge2\"\n"
            "    CustomControl g2:\n");
  auto project = load_project(dir.path());
  ASSERT_TRUE(project);
  auto packed = pack_extension_controls(project->forms, library_for(dir.path()), false);
  ASSERT_FALSE(packed);
  // The packer goes on after the first broken reference and reports both, in the order of the
  // form.
  EXPECT_EQ(packed.error(),
            (std::vector<std::string>{
                "Main.g1：未找到依赖控件 `Gauge2`（全局和工程 comp 目录中均不存在）",
                "Main.g2 缺少 component 属性"}));
}

TEST(ControlPacking, EscapingLinksUnreadableAndLargeFiles) {
  TempDir outside;
  outside.write("secret", "x");
  {
    TempDir dir;
    copy_project(dir);
    auto project = load_project(dir.path());
    auto lib = library_for(dir.path());  // checked before the link appears
    const fs::path link = dir.path() / "comp/Gauge/leak";
    fs::create_symlink(outside.path() / "secret", link);
    auto packed = pack_extension_controls(project->forms, lib, false);
    ASSERT_FALSE(packed);
    EXPECT_EQ(packed.error(),
              std::vector<std::string>{"打包控件 Gauge（工程）失败：拒绝打包逃逸符号链接：" +
                                       link.string()});
  }
  {
    TempDir dir;
    copy_project(dir);
    // This link stays inside the control's folder, so packing succeeds and just leaves it out,
    // unlike the escaping one above, which fails the whole pack.
    fs::create_symlink(dir.path() / "comp/Gauge/img/dial.png", dir.path() / "comp/Gauge/same.png");
    auto project = load_project(dir.path());
    auto packed = pack_extension_controls(project->forms, library_for(dir.path()), false);
    ASSERT_TRUE(packed);
    EXPECT_EQ(file(*packed, "comp/project/Gauge/same.png"), nullptr) << "links are not packed";
  }
  {
    // Only the form and the script are bounded (by the check); a large resource travels whole.
    TempDir dir;
    copy_project(dir);
    // One byte more than 4 MiB (4 * 1024 * 1024 = 4194304).
    dir.write("comp/Gauge/img/huge.bin", std::string(4194305, 'x'));
    dir.write("comp/Gauge/img/.py", "not a script");
    auto project = load_project(dir.path());
    auto packed = pack_extension_controls(project->forms, library_for(dir.path()), false);
    ASSERT_TRUE(packed) << packed.error().front();
    const BundleFile* huge = file(*packed, "comp/project/Gauge/img/huge.bin");
    ASSERT_NE(huge, nullptr);
    EXPECT_EQ(huge->data.size(), 4194305u);
    // A name that only begins with a dot has no extension: stored as it is, not sealed.
    const BundleFile* dot = file(*packed, "comp/project/Gauge/img/.py");
    ASSERT_NE(dot, nullptr);
    EXPECT_EQ(dot->kind, EntryKind::Binary);
    EXPECT_FALSE(dot->sealed);
  }
  // Root can read files whatever their permission bits, so the failure cannot be produced there.
  if (::geteuid() != 0) {
    // A file that cannot be read names itself once, followed by the host's reason.
    TempDir dir;
    copy_project(dir);
    const fs::path locked = dir.path() / "comp/Gauge/img/locked.bin";
    dir.write("comp/Gauge/img/locked.bin", "x");
    auto project = load_project(dir.path());
    // The check has to come before the file is locked, so that the refusal surely comes from the
    // packer.
    auto lib = library_for(dir.path());
    fs::permissions(locked, fs::perms::none);
    auto packed = pack_extension_controls(project->forms, lib, false);
    // Given back before the ASSERT, so the file is readable again even when the test stops there.
    fs::permissions(locked, fs::perms::owner_all);
    ASSERT_FALSE(packed);
    EXPECT_EQ(packed.error(), std::vector<std::string>{"打包控件 Gauge（工程）失败：读取 " +
                                                       locked.string() + " 失败：" +
                                                       std::strerror(EACCES)});
  }
}

TEST(ControlPacking, PublishedLookupFromTheBundle) {
  auto project = load_project(kProject);
  auto packed = pack_extension_controls(project->forms, library_for(kProject), false);
  ASSERT_TRUE(packed);
  auto files = std::move(packed->files);
  // The global copy of Dial is found when the project copy lacks its script.
  files.erase(
      std::remove_if(files.begin(), files.end(),
                     [](const BundleFile& f) { return f.path == "comp/project/Dial/Dial.py"; }),
      files.end());
  // Without its script the project's Dial is incomplete and the lookup moves on to this one. Its
  // form is named D, so `root_name` below tells which copy was used.
  files.push_back({"comp/global/Dial/Dial.fm",
                   {'F', 'o', 'r', 'm', ' ', 'D', ':', '\n'},
                   EntryKind::Text,
                   false});
  files.push_back({"comp/global/Dial/Dial.py", {'#', '\n'}, EntryKind::Text, true});
  // A control that embeds itself is the shortest cycle.
  const std::string loop = "Form Loop:\n    CustomControl again:\n        component = \"Loop\"\n";
  files.push_back({"comp/project/Loop/Loop.fm", std::vector<uint8_t>(loop.begin(), loop.end()),
                   EntryKind::Text, false});
  files.push_back({"comp/project/Loop/Loop.py", {}, EntryKind::Text, true});
  // An entry larger than any control file the check accepts is not read.
  files.push_back(
      {"comp/project/Huge/Huge.fm", std::vector<uint8_t>(4194305, ' '), EntryKind::Text, false});
  files.push_back({"comp/project/Huge/Huge.py", {}, EntryKind::Text, false});
  files.push_back({"comp/project/Gbk/Gbk.fm", {'F', 'o', 'r', 'm', ' ', 'G', ':', '\n'},
                   EntryKind::Text, false});
  // 0xC4 opens a two-byte UTF-8 sequence and needs a byte from 0x80 to 0xBF next; 0xE3 is not one.
  // The bad byte follows `#` and a blank, hence index 2 in the expected message.
  files.push_back({"comp/project/Gbk/Gbk.py", {'#', ' ', 0xC4, 0xE3, '\n'}, EntryKind::Text, true});
  auto bytes = build_bundle("p", std::move(files));
  ASSERT_TRUE(bytes);
  auto bundle = read_bundle_from_memory(*bytes);
  ASSERT_TRUE(bundle);

  auto form = vesk_fm::fm_parse_document(
      "Form Main:\n    Panel p:\n        CustomControl g1:\n            component = \"Gauge\"\n"
      "    CustomControl l:\n        component = \"Loop\"\n"
      "    CustomControl x:\n        component = \"Gone\"\n"
      "    CustomControl h:\n        component = \"Huge\"\n"
      "    CustomControl gbk:\n        component = \"Gbk\"\n");
  std::vector<ControlInstance> instances;
  std::vector<InstanceError> errors;
  std::map<std::string, std::string> scripts;
  std::set<std::string> in_progress;
  instantiate_published_controls("Main", form->body, *bundle, in_progress, 0, instances, errors,
                                 scripts);
  std::vector<std::string> ids;
  for (const auto& i : instances) ids.push_back(i.instance_id);
  // Loop itself is instantiated as `Main__l`; only the `again` inside it is refused, which is why
  // the first error has that owner. Huge and Gbk give an error and no instance.
  EXPECT_EQ(ids, (std::vector<std::string>{"Main__g1__d", "Main__g1", "Main__l"}));
  EXPECT_EQ(instances[0].source, ControlSource::Global);
  EXPECT_EQ(instances[0].root_name, "D");
  EXPECT_EQ(instances[1].fm_path, fs::path("comp/project/Gauge/Gauge.fm"));
  EXPECT_EQ(scripts.at("comp/project/Gauge/Gauge.py").rfind("import ctypes", 0), 0u)
      << "sealed scripts come back as written";
  // Errors follow the form: the cycle in l, then x, h and gbk. A failure does not stop the blocks
  // after it.
  ASSERT_EQ(errors.size(), 4u);
  // An oversized form is treated like an absent one, so the message is that of a missing control.
  EXPECT_EQ(errors[2].message, "发布包中缺少扩展控件 `Huge`");
  EXPECT_EQ(errors[3].message,
            "发布包内控件脚本非 UTF-8：invalid utf-8 sequence of 1 bytes from index 2");
  EXPECT_EQ(errors[0].owner, "Main__l");
  EXPECT_EQ(errors[0].message, "发布包中检测到循环控件依赖");
  EXPECT_EQ(errors[1].message, "发布包中缺少扩展控件 `Gone`");
  EXPECT_TRUE(in_progress.empty());
}
