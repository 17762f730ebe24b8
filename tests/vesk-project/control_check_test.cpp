// The extension control check over small folders: names, the bounded walk, links, file limits,
// the form's root and members, the script's syntax errors, imports and class members.
#include "vesk-project/control_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "temp_dir.h"

using namespace vesk_project;
namespace fs = std::filesystem;

namespace {

const std::string kPy = "class C:\n    pass\n";

ControlReport check(const fs::path& folder, const ControlOverlay& overlay = {}) {
  return check_extension_control(folder, ControlSource::Project, CheckLimits{}, overlay);
}

// A control folder N with N.fm and N.py.
fs::path make_control(const TempDir& dir, const std::string& name, const std::string& fm,
                      const std::string& py = kPy) {
  dir.write(name + "/" + name + ".fm", fm);
  dir.write(name + "/" + name + ".py", py);
  return dir.path() / name;
}

const ControlDiagnostic* find(const ControlReport& r, DiagnosticCategory c) {
  for (const auto& d : r.diagnostics)
    if (d.category == c) return &d;
  return nullptr;
}

}  // namespace

TEST(ControlCheck, FolderNames) {
  struct Case {
    std::string name;
    bool valid;
  } cases[] = {{"_gauge", true},
               {"仪表1", true},
               {"Tank-2", true},
               {"1tank", false},
               {".cache", false},
               {"a.b", false},
               {"a b", false},
               {std::string(65, 'a'), false},
               {std::string(64, 'a'), true}};
  for (const auto& c : cases) {
    TempDir dir;
    auto folder = make_control(dir, c.name, "Form " + c.name + ":\n");
    auto report = check(folder);
    const auto* d = find(report, DiagnosticCategory::Structure);
    EXPECT_EQ(d == nullptr, c.valid) << c.name;
    if (d) {
      EXPECT_EQ(d->message, "控件目录名称不合法：" + c.name);
      EXPECT_EQ(d->hint, "控件名须以字母、汉字或下划线开头，不含空格或特殊符号");
      EXPECT_TRUE(report.definition.has_value()) << "the check goes on";
    }
  }
}

TEST(ControlCheck, MissingFilesGiveTwoStructureErrors) {
  TempDir dir;
  fs::create_directories(dir.path() / "Gauge");
  auto report = check(dir.path() / "Gauge");
  ASSERT_EQ(report.diagnostics.size(), 2u);
  EXPECT_EQ(report.diagnostics[0].message, "缺少控件界面文件：Gauge.fm");
  EXPECT_EQ(report.diagnostics[0].hint, "在控件目录中创建同名文件 Gauge.fm");
  EXPECT_EQ(report.diagnostics[1].message, "缺少控件脚本文件：Gauge.py");
  EXPECT_EQ(report.diagnostics[0].category, DiagnosticCategory::Structure);
  EXPECT_EQ(report.status, ControlStatus::LoadFailed);
  EXPECT_EQ(control_status_text(report.status), "加载失败");
  EXPECT_FALSE(report.definition);
}

TEST(ControlCheck, DepthLimitStopsBeforeFilesAreRead) {
  for (int levels : {8, 9}) {
    TempDir dir;
    auto folder = make_control(dir, "G", "Form G:\n");
    std::string rel = "G";
    for (int i = 0; i < levels; ++i) rel += "/d";
    fs::create_directories(dir.path() / rel);
    auto report = check(folder);
    if (levels == 8) {
      EXPECT_EQ(report.status, ControlStatus::Ok) << levels;
    } else {
      ASSERT_EQ(report.diagnostics.size(), 1u);
      EXPECT_EQ(report.diagnostics[0].message, "控件目录深度超过上限（最大允许 8 层）");
      EXPECT_EQ(report.diagnostics[0].category, DiagnosticCategory::PathSafety);
      EXPECT_FALSE(report.definition) << "no file is read after a path-safety error";
    }
  }
}

TEST(ControlCheck, EntryLimitCountsTheWholeWalk) {
  for (int extra : {509, 510}) {  // N.fm, N.py and sub are three entries
    TempDir dir;
    auto folder = make_control(dir, "G", "Form G:\n");
    for (int i = 0; i < extra; ++i) dir.write("G/sub/f" + std::to_string(i), "");
    auto report = check(folder);
    const auto* d = find(report, DiagnosticCategory::FileLimit);
    if (extra == 509) {
      EXPECT_EQ(d, nullptr);
    } else {
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(d->message, "控件目录文件数超过上限（最大允许 512 项）");
      EXPECT_TRUE(report.definition) << "the files are still checked";
    }
  }
}

TEST(ControlCheck, SymbolicLinks) {
  TempDir outside;
  outside.write("secret.txt", "x");
  {
    TempDir dir;
    auto folder = make_control(dir, "G", "Form G:\n");
    fs::create_symlink(outside.path() / "secret.txt", folder / "leak.txt");
    auto report = check(folder);
    ASSERT_EQ(report.diagnostics.size(), 1u);
    EXPECT_EQ(report.diagnostics[0].message,
              "符号链接 " + (folder / "leak.txt").string() + " 指向控件目录外部，已拒绝加载");
    EXPECT_EQ(report.diagnostics[0].category, DiagnosticCategory::PathSafety);
    EXPECT_FALSE(report.definition);
  }
  {
    TempDir dir;
    auto folder = make_control(dir, "G", "Form G:\n");
    fs::create_symlink(folder / "G.py", folder / "alias.py");
    EXPECT_EQ(check(folder).status, ControlStatus::Ok);
  }
  {
    TempDir dir;
    auto folder = make_control(dir, "G", "Form G:\n");
    fs::create_directories(folder / "sub");
    fs::create_directory_symlink(folder, folder / "sub" / "self");
    auto report = check(folder);
    ASSERT_EQ(report.diagnostics.size(), 1u);
    EXPECT_EQ(report.diagnostics[0].message,
              "检测到符号链接循环：" + (folder / "sub" / "self").string());
  }
}

TEST(ControlCheck, FileLimitsAndEncoding) {
  TempDir dir;
  const std::string big(4194305, ' ');
  auto folder = make_control(dir, "G", "Form G:\n" + big);
  auto report = check(folder);
  const auto* d = find(report, DiagnosticCategory::FileLimit);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->message, "文件过大（4194313 字节，超过限制 4194304 字节）");
  EXPECT_EQ(d->hint, "检查 .fm 文件大小、编码及访问权限");

  TempDir other;
  auto gbk = make_control(other, "G", "Form G:\n    title = \"\xC4\xE3\"\n");
  const auto gbk_report = check(gbk);
  const auto* e = find(gbk_report, DiagnosticCategory::FileLimit);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->message, "文件不是有效的 UTF-8 文本：invalid utf-8 sequence of 1 bytes from index 21");

  // The overlay stands in for the file and has the same limit.
  ControlOverlay overlay{{folder / "G.fm", "Form G:\n" + big}};
  auto r = read_text_limited(folder / "G.fm", 4194304, overlay);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message, "文件体积超过限制（4194313 字节 > 4194304 字节）");
}

TEST(ControlCheck, FmParseErrorAndRoot) {
  TempDir dir;
  auto bad = make_control(dir, "G", "Form G:\n    width = 1\n   x = 2\n");
  auto r = check(bad);
  const auto* d = find(r, DiagnosticCategory::FmParse);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->message.rfind("FM 解析失败：", 0), 0u);
  EXPECT_EQ(d->line, 3u);
  EXPECT_EQ(d->column, 1u);

  TempDir other;
  auto part = make_control(other, "Gauge", "Part Gauge:\n");
  auto p = check(part);
  ASSERT_EQ(p.diagnostics.size(), 1u);
  EXPECT_EQ(p.diagnostics[0].message,
            "无效的控件 FM 根声明 “Part Gauge”，应为 `Form Gauge:`（或 Component/Control）");
  EXPECT_EQ(p.diagnostics[0].hint, "将第一行修改为 `Form Gauge:`");
  EXPECT_EQ(p.diagnostics[0].line, 1u);
  EXPECT_FALSE(p.definition);
}

TEST(ControlCheck, DefinitionFields) {
  struct Case {
    std::string width;
    float expected;
  } widths[] = {{"0", 180}, {"-3", 180}, {"wide", 180}, {"1e3", 1000}, {"64.5", 64.5f}};
  for (const auto& c : widths) {
    TempDir dir;
    auto folder = make_control(dir, "Gauge", "Form Other:\n    width = " + c.width + "\n");
    auto r = check(folder);
    ASSERT_TRUE(r.definition) << c.width;
    EXPECT_EQ(r.definition->width, c.expected) << c.width;
    EXPECT_EQ(r.definition->title, "Gauge") << "no title: the folder name";
    EXPECT_EQ(r.definition->name, "Other");
  }
}

TEST(ControlCheck, Icons) {
  {
    TempDir dir;
    auto r = check(make_control(dir, "G", "Form G:\n    icon = Button\n"));
    EXPECT_EQ(r.definition->icon_type, "Button");
    EXPECT_EQ(r.status, ControlStatus::Ok);
  }
  {
    TempDir dir;
    auto r = check(make_control(dir, "G", "Form G:\n    icon = \"btn.png\"\n"));
    ASSERT_EQ(r.diagnostics.size(), 1u);
    EXPECT_EQ(r.diagnostics[0].message, "控件图标缺失：btn.png（将使用默认继承图标）");
    EXPECT_EQ(r.diagnostics[0].category, DiagnosticCategory::MissingResource);
    EXPECT_EQ(r.diagnostics[0].line, 1u);
    EXPECT_FALSE(r.diagnostics[0].column) << "the icon names no column";
    EXPECT_EQ(r.status, ControlStatus::Warning);
    EXPECT_EQ(r.definition->icon_path, "btn.png");
  }
  {
    TempDir dir;
    auto r = check(make_control(dir, "G", "Form G:\n    icon = \"../x.png\"\n"));
    ASSERT_EQ(r.diagnostics.size(), 1u);
    EXPECT_EQ(r.diagnostics[0].category, DiagnosticCategory::PathSafety);
    EXPECT_EQ(r.diagnostics[0].hint, "将图标复制到控件目录内并使用相对路径");
    EXPECT_EQ(r.status, ControlStatus::LoadFailed);
  }
  {
    TempDir dir;
    auto r =
        check(make_control(dir, "G", "Form G:\n    CustomControl c:\n        component = \"X\"\n"));
    EXPECT_EQ(r.definition->icon_type, "Component");
  }
}

TEST(ControlCheck, ChildNodes) {
  TempDir dir;
  auto folder = make_control(dir, "G",
                             "Form G:\n"
                             "    Button ok:\n"
                             "        text = \"a\"\n"
                             "    Button ok:\n"
                             "        text = \"b\"\n"
                             "    CustomControl inner:\n"
                             "        source = \"global\"\n"
                             "    Label l:\n"
                             "        Property p:\n"
                             "            type = Integer\n"
                             "    Image pic:\n"
                             "        image = \"../../etc/passwd\"\n");
  auto r = check(folder);
  ASSERT_EQ(r.diagnostics.size(), 4u);
  EXPECT_EQ(r.diagnostics[0].message, "控件内部存在重复子控件名称：ok");
  EXPECT_EQ(r.diagnostics[0].category, DiagnosticCategory::Conflict);
  EXPECT_EQ(r.diagnostics[0].line, 4u);
  EXPECT_EQ(r.diagnostics[1].message, "嵌套扩展控件 inner 缺少 component 属性");
  EXPECT_EQ(r.diagnostics[1].hint, "为 CustomControl 指定 component = \"目标控件名\"");
  EXPECT_EQ(r.diagnostics[1].category, DiagnosticCategory::Dependency);
  EXPECT_EQ(r.diagnostics[2].message, "子控件 p 使用了不存在的控件类型 “Property”");
  EXPECT_EQ(r.diagnostics[3].category, DiagnosticCategory::PathSafety);
  EXPECT_EQ(r.diagnostics[3].line, 12u);
  EXPECT_EQ(r.definition->icon_type, "Button");
}

TEST(ControlCheck, ScriptImportsAndSyntax) {
  struct Case {
    std::string py;
    size_t warnings;
  } cases[] = {{"import ctypes\n", 1},
               {"from cffi import FFI\n", 1},
               {"import ctypes.wintypes\nimport os\n", 0},
               {"def f():\n    import ctypes\n", 0}};
  for (const auto& c : cases) {
    TempDir dir;
    auto r = check(make_control(dir, "G", "Form G:\n", c.py));
    EXPECT_EQ(r.diagnostics.size(), c.warnings) << c.py;
    if (c.warnings) {
      EXPECT_EQ(r.diagnostics[0].category, DiagnosticCategory::NativeExtension);
      EXPECT_EQ(r.status, ControlStatus::Warning);
    }
  }
  TempDir dir;
  auto r =
      check(make_control(dir, "G", "Form G:\n", "import ctypes\nx = (\nclass G:\n    a = 1\n"));
  ASSERT_FALSE(r.diagnostics.empty());
  for (const auto& d : r.diagnostics) EXPECT_EQ(d.category, DiagnosticCategory::VoraRaSyntax);
  EXPECT_EQ(r.diagnostics[0].message.rfind("语法解析失败：", 0), 0u);
  EXPECT_EQ(r.diagnostics[0].hint, "打开 .py 文件定位到报错行并修复语法错误");
  EXPECT_TRUE(r.definition->properties.empty()) << "no class merge after a syntax error";
}

TEST(ControlCheck, HelperTables) {
  EXPECT_EQ(line_col_of_offset("ab\n仪表x", 3 + 3), (std::pair<uint32_t, uint32_t>{2, 2}));
  EXPECT_EQ(line_col_of_offset("ab\n仪表x", 4), (std::pair<uint32_t, uint32_t>{2, 1}));
  EXPECT_EQ(line_col_of_offset("ab", 99), (std::pair<uint32_t, uint32_t>{1, 3}));
  EXPECT_EQ(parse_control_source(std::nullopt), ControlSource::Unspecified);
  EXPECT_EQ(parse_control_source(" Project "), ControlSource::Project);
  EXPECT_EQ(parse_control_source("工程"), ControlSource::Project);
  EXPECT_EQ(parse_control_source("GLOBAL"), ControlSource::Global);
  EXPECT_EQ(parse_control_source("全局"), ControlSource::Global);
  EXPECT_EQ(parse_control_source("both"), ControlSource::Unspecified);
  EXPECT_EQ(diagnostic_category_text(DiagnosticCategory::VoraRaSyntax), "VoraRa 语法错误");
  EXPECT_EQ(diagnostic_category_text(DiagnosticCategory::NeedsRunCheck), "待运行验证");
  ControlDiagnostic warning;
  warning.severity = DiagnosticSeverity::Warning;
  EXPECT_EQ(control_status_of({}, false), ControlStatus::Ok);
  EXPECT_EQ(control_status_of({}, true), ControlStatus::RuntimeError);
  EXPECT_EQ(control_status_of({warning}, false), ControlStatus::Warning);
  EXPECT_EQ(control_status_of({warning, ControlDiagnostic{}}, true), ControlStatus::LoadFailed);
}
