// The control library over the fixture folder (a good control, a script with a syntax error, a
// cycle, a chain nested too deep) and small made-up folders: resolution, case conflicts,
// failure spreading, runtime diagnostics over reloads, and instantiation of forms.
#include "vesk-project/control_library.h"
#include "vesk-project/control_packing.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "platform-pe/pe_resources.h"
#include "temp_dir.h"
#include "vesk-fm/document.h"

using namespace vesk_project;
namespace fs = std::filesystem;

namespace {

// Lays out control folders on disk, loads them into a library and compares the reports left in its
// registry, keyed by name and source. A control is a folder holding a form and a script of the
// same name. The registry keeps the verdicts of the last load, so a test that changes a file
// afterwards exercises the second reading, done by instantiation. Instantiation walks a parsed
// form, looks controls up in the library and appends to the lists of instances and errors that the
// test owns.
const fs::path kLibrary = "tests/fixtures/controls/library";

// A folder given as nullopt leaves that source out. Loading is finished before the return, so
// files changed later do not show in the registry until another load.
ControlLibrary library_of(std::optional<fs::path> global, std::optional<fs::path> project) {
  ControlLibrary library;
  library.global_folder = std::move(global);
  library.project_folder = std::move(project);
  load_extension_controls(library, {});
  return library;
}

// The result points into the registry of `l`, so the library must outlive it. An absent key makes
// `at` throw, which fails the test at the lookup.
const ControlReport& report(const ControlLibrary& l, const std::string& name,
                            ControlSource source = ControlSource::Project) {
  return l.registry.at(ControlKey{name, source});
}

std::vector<std::string> messages(const ControlReport& r) {
  std::vector<std::string> out;
  for (const auto& d : r.diagnostics) out.push_back(d.message);
  return out;
}

void control(const TempDir& dir, const std::string& rel, const std::string& fm_body = "") {
  const std::string name = fs::path(rel).filename().string();
  dir.write(rel + "/" + name + ".fm", "Form " + name + ":\n" + fm_body);
  dir.write(rel + "/" + name + ".py", "class " + name + ":\n    pass\n");
}

std::string embeds(const std::string& component, const std::string& source = "") {
  std::string text = "    CustomControl inner:\n        component = \"" + component + "\"\n";
  if (!source.empty()) text += "        source = \"" + source + "\"\n";
  return text;
}

}  // namespace

TEST(ControlLibrary, FixtureControlsGetTheirCategoriesAndMessages) {
  auto lib = library_of(std::nullopt, kLibrary);
  // The 21 are Good, BadScript, CycleA, CycleB and Deep01 to Deep17; the 17 that pass are Good and
  // Deep02 to Deep17. A control added to the fixture changes these counts.
  EXPECT_EQ(lib.summary.total, 21u);
  EXPECT_EQ(lib.summary.failed, 4u);  // BadScript, CycleA, CycleB, Deep01
  EXPECT_EQ(lib.summary.ok, 17u);

  const auto& good = report(lib, "Good");
  EXPECT_EQ(good.status, ControlStatus::Ok)
      << (good.diagnostics.empty() ? "" : good.diagnostics[0].message);
  ASSERT_TRUE(good.definition);
  const ControlDef& def = *good.definition;
  EXPECT_EQ(def.title, "好控件");
  EXPECT_EQ(def.width, 240);
  EXPECT_EQ(def.height, 100);
  EXPECT_EQ(def.icon_path, "img/dial.png");
  EXPECT_EQ(def.assets, std::vector<std::string>{"img/dial.png"});
  EXPECT_EQ(def.icon_type, "Button");
  ASSERT_EQ(def.properties.size(), 3u);
  EXPECT_EQ(def.properties[0].name, "max");
  EXPECT_EQ(def.properties[0].zh, "最大值");
  EXPECT_EQ(def.properties[1].name, "rate");
  EXPECT_EQ(def.properties[1].type, "Float");
  EXPECT_EQ(def.properties[1].default_value, "1");
  EXPECT_EQ(def.properties[2].type, "String");
  EXPECT_EQ(def.properties[2].default_value, "仪表");
  ASSERT_EQ(def.events.size(), 2u);
  EXPECT_EQ(def.events[0].name, "on_alarm");
  EXPECT_EQ(def.events[0].zh, "报警");
  EXPECT_EQ(def.events[1].name, "on_limit");
  ASSERT_EQ(def.methods.size(), 2u);
  EXPECT_EQ(def.methods[0].params, (std::vector<std::string>{"level", "force"}));
  EXPECT_EQ(def.methods[1].name, "refresh");
  EXPECT_EQ(def.methods[1].params, std::vector<std::string>{"speed"});

  const auto& bad = report(lib, "BadScript");
  EXPECT_EQ(bad.status, ControlStatus::LoadFailed);
  ASSERT_FALSE(bad.diagnostics.empty());
  EXPECT_EQ(diagnostic_category_text(bad.diagnostics[0].category), "VoraRa 语法错误");
  EXPECT_EQ(bad.diagnostics[0].message.rfind("语法解析失败：", 0), 0u);
  EXPECT_EQ(bad.diagnostics[0].line, 3u);  // "pass" where the annotation should be
  EXPECT_EQ(bad.diagnostics[0].column, 9u);
  EXPECT_EQ(bad.diagnostics[0].path, kLibrary / "BadScript" / "BadScript.py");

  const auto& a = report(lib, "CycleA");
  EXPECT_EQ(a.status, ControlStatus::LoadFailed);
  // Each member of the cycle describes it from its own side, beginning and ending with itself.
  // Comparing the whole list also shows that there is no second complaint about the failed
  // partner.
  EXPECT_EQ(messages(a),
            std::vector<std::string>{"检测到循环控件依赖：CycleA -> CycleB -> CycleA"});
  EXPECT_EQ(a.diagnostics[0].category, DiagnosticCategory::Dependency);
  EXPECT_EQ(a.diagnostics[0].hint, "打破控件之间的循环嵌套或减少嵌套层数");
  EXPECT_EQ(messages(report(lib, "CycleB")),
            std::vector<std::string>{"检测到循环控件依赖：CycleB -> CycleA -> CycleB"});

  // Spells the chain from Deep01 to Deep17, adding the zero for numbers below 10. That is 17
  // names, one more than the 16 allowed.
  std::string chain;
  for (int i = 1; i <= 17; ++i)
    chain += (i > 1 ? " -> " : "") + std::string(i < 10 ? "Deep0" : "Deep") + std::to_string(i);
  EXPECT_EQ(messages(report(lib, "Deep01")),
            std::vector<std::string>{"控件嵌套深度超过上限（>16）：" + chain});
  EXPECT_EQ(report(lib, "Deep02").status, ControlStatus::Ok) << "a chain of 16 passes";
}

TEST(ControlLibrary, ResolutionAcrossBothFolders) {
  TempDir global, project;
  control(global, "Gauge");
  control(project, "Gauge");
  control(project, "Uses", embeds("Gauge"));
  control(project, "UsesGlobal", embeds("Gauge", "global"));
  auto lib = library_of(global.path(), project.path());
  const auto& uses = report(lib, "Uses");
  ASSERT_EQ(uses.diagnostics.size(), 1u);
  EXPECT_EQ(uses.diagnostics[0].message,
            "工程与全局同时存在同名控件 `Gauge`，因未指定来源已默认选用工程控件");
  EXPECT_EQ(uses.diagnostics[0].hint,
            "在 CustomControl 中显式指定 source = \"project\" 或 \"global\"");
  EXPECT_EQ(uses.diagnostics[0].severity, DiagnosticSeverity::Warning);
  EXPECT_EQ(uses.diagnostics[0].line, 2u);
  EXPECT_EQ(uses.status, ControlStatus::Warning);
  EXPECT_TRUE(report(lib, "UsesGlobal").diagnostics.empty());

  EXPECT_EQ(resolve_control(lib.registry, "Gauge", ControlSource::Global).report->source,
            ControlSource::Global);
  // A lookup that finds nothing fills in `message`, worded after the request: asking for the
  // project source mentions that source, leaving it open mentions both folders.
  EXPECT_EQ(*resolve_control(lib.registry, "Nope", ControlSource::Project).message,
            "未找到工程控件 `Nope`");
  EXPECT_EQ(*resolve_control(lib.registry, "Nope", ControlSource::Unspecified).message,
            "未找到依赖控件 `Nope`（全局和工程 comp 目录中均不存在）");
}

TEST(ControlLibrary, CaseConflictsWithinOneSource) {
  TempDir global, project;
  // These are two folders only where file names are case-sensitive; elsewhere the second would
  // land in the first.
  control(project, "Gauge");
  control(project, "gauge");
  control(global, "GAUGE");
  auto lib = library_of(global.path(), project.path());
  for (auto name : {"Gauge", "gauge"}) {
    EXPECT_EQ(messages(report(lib, name)),
              std::vector<std::string>{"同来源下存在大小写冲突的控件名：Gauge / gauge"});
    EXPECT_EQ(report(lib, name).diagnostics[0].category, DiagnosticCategory::Conflict);
  }
  // This name also differs from the others by case alone, but conflicts are looked for within one
  // source, so the global control gets no diagnostic.
  EXPECT_TRUE(report(lib, "GAUGE", ControlSource::Global).diagnostics.empty());
}

TEST(ControlLibrary, FailureSpreadsToDependents) {
  TempDir project;
  project.write("A/A.fm", "Form A:\n");  // no A.py
  control(project, "B", embeds("A"));
  control(project, "C", embeds("B"));
  auto lib = library_of(std::nullopt, project.path());
  // Each dependent names the control it embeds directly: B blames A, and C blames B although the
  // missing script is A's.
  EXPECT_EQ(messages(report(lib, "B")),
            std::vector<std::string>{"依赖的控件 A（工程）处于不可用状态"});
  EXPECT_EQ(report(lib, "B").diagnostics[0].hint, "先修复依赖控件 A 后重新检查");
  EXPECT_EQ(messages(report(lib, "C")),
            std::vector<std::string>{"依赖的控件 B（工程）处于不可用状态"});
  EXPECT_EQ(report(lib, "C").status, ControlStatus::LoadFailed);
}

TEST(ControlLibrary, MissingDependencyAndRuntimeDiagnosticsOverReloads) {
  TempDir project;
  control(project, "B", embeds("Missing"));
  control(project, "Fine");
  ControlLibrary lib;
  lib.project_folder = project.path();
  load_extension_controls(lib, {});
  const auto& b = report(lib, "B");
  ASSERT_EQ(b.diagnostics.size(), 1u);
  EXPECT_EQ(b.diagnostics[0].message, "未找到依赖控件 `Missing`（全局和工程 comp 目录中均不存在）");
  EXPECT_EQ(b.diagnostics[0].hint, "安装或创建依赖控件 `Missing` 到全局或工程 comp 目录");

  ControlDiagnostic runtime;
  runtime.message = "运行时出错";
  runtime.category = DiagnosticCategory::Runtime;
  // Set by hand, since no control runs here. The reload has to carry this list over, because the
  // files on disk give no sign of the error.
  lib.registry.at(ControlKey{"Fine", ControlSource::Project}).runtime_diagnostics = {runtime};
  load_extension_controls(lib, {});
  const auto& fine = report(lib, "Fine");
  EXPECT_EQ(fine.status, ControlStatus::RuntimeError);
  EXPECT_EQ(primary_diagnostic(fine)->message, "运行时出错");
}

TEST(ControlLibrary, GlobalFolderFromTheEnvironment) {
  ::setenv("TOLVA_GLOBAL_COMP_DIR", "  /opt/comp  ", 1);
  // Blanks around the value are cut off; a value of blanks alone counts as unset and falls back to
  // `comp` beside the executable.
  EXPECT_EQ(global_control_folder(), fs::path("/opt/comp"));
  ::setenv("TOLVA_GLOBAL_COMP_DIR", "   ", 1);
  EXPECT_EQ(global_control_folder(), platform_pe::running_executable_path().parent_path() / "comp");
  ::unsetenv("TOLVA_GLOBAL_COMP_DIR");
  EXPECT_EQ(global_control_folder(), platform_pe::running_executable_path().parent_path() / "comp");
  EXPECT_EQ(project_control_folder("/p"), fs::path("/p/comp"));
}

TEST(ControlLibrary, InstantiatesTheBlocksOfAForm) {
  TempDir project;
  control(project, "Dial");
  control(project, "Gauge", "    CustomControl d:\n        component = \"Dial\"\n");
  auto lib = library_of(std::nullopt, project.path());
  // g1 sits inside a Panel and must still be found, g2 has properties that are not a JSON object,
  // g3 names an unknown control and g4 names none. `hidden` lies inside a custom control's own
  // block and must not become an instance.
  auto form = vesk_fm::fm_parse_document(
      "Form Main:\n"
      "    Panel p:\n"
      "        CustomControl g1:\n"
      "            component = \"Gauge\"\n"
      "            comp_props = \"{\\\"max\\\": 100}\"\n"
      "            CustomControl hidden:\n"
      "                component = \"Dial\"\n"
      "    CustomControl g2:\n"
      "        component = \"Gauge\"\n"
      "        comp_props = \"[1, 2]\"\n"
      "    CustomControl g3:\n"
      "        component = \"Nope\"\n"
      "    CustomControl g4:\n");
  ASSERT_TRUE(form) << form.error();
  std::vector<ControlInstance> instances;
  std::vector<InstanceError> errors;
  // Tracks the controls being expanded along the current chain. A key must be taken out when its
  // expansion ends, or the second Gauge on this form would look like a cycle.
  std::set<ControlKey> in_progress;
  instantiate_custom_control("Main", form->body, lib, in_progress, 0, instances, errors);
  std::vector<std::string> ids;
  for (const auto& i : instances) ids.push_back(i.instance_id);
  // The embedded control comes before the one that embeds it, and its id extends its owner's:
  // `Main__g1` plus `d` gives `Main__g1__d`. The Panel adds nothing to the id.
  EXPECT_EQ(ids, (std::vector<std::string>{"Main__g1__d", "Main__g1", "Main__g2__d", "Main__g2"}));
  EXPECT_EQ(instances[1].comp_props.at("max"), 100);
  // The JSON array is dropped without an entry in `errors`: the two errors counted below belong to
  // g3 and g4.
  EXPECT_TRUE(instances[3].comp_props.empty());
  EXPECT_EQ(instances[1].root_name, "Gauge");
  EXPECT_EQ(instances[0].owner, "Main__g1");
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0].object, "g3");
  EXPECT_EQ(errors[0].message, "未找到依赖控件 `Nope`（全局和工程 comp 目录中均不存在）");
  EXPECT_EQ(errors[1].message, "缺少 component 属性");
  EXPECT_TRUE(in_progress.empty());
}

TEST(ControlLibrary, InstantiationRereadsTheFormWithinTheSizeLimit) {
  TempDir project;
  control(project, "Gauge");
  // Loaded while the form is readable and small, so the registry says Gauge is usable and the
  // errors from `lib` below come from instantiation reading the file again.
  auto lib = library_of(std::nullopt, project.path());
  if (::geteuid() != 0) {
    // A form that cannot be read names its path once, then the host's reason.
    const fs::path fm = project.path() / "Gauge" / "Gauge.fm";
    fs::permissions(fm, fs::perms::none);
    std::vector<InstanceError> unreadable;
    std::vector<ControlInstance> none;
    std::set<ControlKey> chain;
    auto main = vesk_fm::fm_parse_document(
        "Form Main:\n    CustomControl g:\n        component = \"Gauge\"\n");
    instantiate_custom_control("Main", main->body, lib, chain, 0, none, unreadable);
    // Given back before the ASSERT, which leaves the test when it fails; the write further down
    // needs the file writable too.
    fs::permissions(fm, fs::perms::owner_all);
    ASSERT_EQ(unreadable.size(), 1u);
    EXPECT_EQ(unreadable[0].message, "读取 " + fm.string() + " 失败：" + std::strerror(EACCES));
  }

  // The file grows past the limit after the check: the instance is refused, not read whole.
  project.write("Gauge/Gauge.fm", "Form Gauge:\n" + std::string(4194304, ' '));
  auto form = vesk_fm::fm_parse_document(
      "Form Main:\n    CustomControl g:\n        component = \"Gauge\"\n");
  std::vector<ControlInstance> instances;
  std::vector<InstanceError> errors;
  std::set<ControlKey> in_progress;
  instantiate_custom_control("Main", form->body, lib, in_progress, 0, instances, errors);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].message.rfind(
                "读取 " + (project.path() / "Gauge" / "Gauge.fm").string() + " 失败：文件过大", 0),
            0u)
      << errors[0].message;

  std::vector<InstanceError> unusable;
  // A fresh load meets the large file itself, so the instance is refused on the control's status
  // and the message quotes the diagnostic of the check.
  auto failed = library_of(std::nullopt, project.path());  // now fails its check
  instantiate_custom_control("Main", form->body, failed, in_progress, 0, instances, unusable);
  ASSERT_EQ(unusable.size(), 1u);
  EXPECT_EQ(unusable[0].message.rfind("控件状态不可用（加载失败）：文件过大", 0), 0u)
      << unusable[0].message;
}

// Runs `work` on a thread of a small stack: a walk whose depth followed the document's nesting
// would overflow it.
void on_small_stack(const std::function<void()>& work) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, size_t{256} << 10);
  pthread_t thread;
  auto run = [](void* arg) -> void* {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&work)), 0);
  // The wait keeps `work`, borrowed from the caller, alive while the thread uses it, and lets the
  // caller read the results afterwards.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

TEST(ControlLibrary, BlocksNestedBeyondTheLimitAreRefusedNotWalked) {
  // 1,500 Panels inside each other, a custom control inside the third: the walks that look for
  // custom controls find it, and stop at the seventeenth Panel with the nesting limit's message
  // instead of following the blocks down (which overflowed the stack).
  TempDir project;
  control(project, "Dial");
  auto lib = library_of(std::nullopt, project.path());
  std::string text = "Form Main:\n";
  for (int i = 0; i < 1500; ++i) {
    // p0 is indented by 4, p1 by 8, p2 by 12. The custom control goes in at 16, beside p3, before
    // the nesting continues.
    const std::string indent(4 * (i + 1), ' ');
    text += indent + "Panel p" + std::to_string(i) + ":\n";
    if (i == 2) text += indent + "    CustomControl g:\n" + indent + "        component = \"Dial\"\n";
  }
  auto form = vesk_fm::fm_parse_document(text);
  ASSERT_TRUE(form) << form.error();
  std::vector<ControlInstance> instances;
  std::vector<InstanceError> errors;
  std::vector<ControlKey> used;
  std::vector<std::string> pack_errors;
  // Both walks run here, while the text was parsed on the normal stack. The second receives the
  // set the first has used, so it depends on that set being left empty.
  on_small_stack([&] {
    std::set<ControlKey> in_progress;
    instantiate_custom_control("Main", form->body, lib, in_progress, 0, instances, errors);
    std::set<ControlKey> seen;
    collect_used_controls("Main", form->body, lib, in_progress, 0, used, seen, pack_errors);
  });
  ASSERT_EQ(instances.size(), 1u);
  EXPECT_EQ(instances[0].instance_id, "Main__g");
  ASSERT_EQ(errors.size(), 1u);
  // Numbering starts at 0, so p0 to p15 fill the 16 levels allowed and p16 is the seventeenth.
  // Nothing below it is visited, hence the single error.
  EXPECT_EQ(errors[0].object, "p16");
  // An ordinary Panel is named as what it is, not as a custom control.
  EXPECT_EQ(errors[0].kind, "Panel");
  EXPECT_EQ(errors[0].message, "控件嵌套深度超过上限（16）");
  ASSERT_EQ(used.size(), 1u);
  EXPECT_EQ(used[0].name, "Dial");
  EXPECT_EQ(pack_errors, (std::vector<std::string>{"Main.p16 嵌套深度超过上限（16）"}));
}

TEST(ControlLibrary, JsonAccessors) {
  auto v = nlohmann::ordered_json::parse(R"({"kind": "call", "n": 1})");
  EXPECT_EQ(json_kind_field(v), "call");
  // A number is not turned into text, and a value that is not an object gives an empty string too,
  // without throwing.
  EXPECT_EQ(json_str_field_or_empty(v, "n"), "");
  EXPECT_EQ(json_str_field_or_empty(nlohmann::ordered_json::array(), "kind"), "");
}
