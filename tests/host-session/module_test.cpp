// Module loading on a session (diagnostics on the link, registration, failed top-level code,
// imports through the session's host, breakpoints) and host calls into a loaded module.
#include <gtest/gtest.h>

#include "session_fixture.h"
#include "vorara-max/host/host_value_json.h"
#include "vorara-max/host/module_calls.h"
#include "vorara-max/host/module_loading.h"
#include "vorara-max/machine/load.h"

namespace {

using host_session_test::SessionFixture;
using namespace vorara_max;

TEST(LoadModule, CompileErrorsMakeOneMessage) {
  SessionFixture f;
  f.source("p/bad.py", "x = (1\ny = ]\n");
  auto r = load_module(*f.session, f.m, "bad", "p/bad.py");
  EXPECT_EQ(r.error(), "模块 bad 有编译错误（见上面）");
  const auto err = f.output("stderr");
  ASSERT_EQ(err.size(), 1u);
  EXPECT_TRUE(err[0].starts_with("VoraRa Dez 编译 p/bad.py 失败：\np/bad.py:")) << err[0];
  // Two rendered diagnostics, one per line after the heading.
  EXPECT_GE(std::count(err[0].begin(), err[0].end(), '\n'), 3) << err[0];
  EXPECT_FALSE(f.session->modules.contains("bad"));

  EXPECT_EQ(load_module(*f.session, f.m, "gone", "p/gone.py").error(),
            "读不了 p/gone.py：No such file or directory");
}

TEST(LoadModule, FailedTopLevelUnregistersAndRunsAgainNextTime) {
  SessionFixture f;
  f.source("p/boom.py", "print('run')\nraise ValueError('x')\n");
  for (int attempt = 1; attempt <= 2; ++attempt) {
    auto r = load_module(*f.session, f.m, "boom", "p/boom.py");
    EXPECT_EQ(r.error(), "导入模块 boom 时出错：ValueError: x");
    EXPECT_FALSE(f.session->modules.contains("boom"));
    EXPECT_EQ(f.output("stdout").size(), static_cast<size_t>(attempt));
  }
  const auto err = f.output("stderr");
  ASSERT_EQ(err.size(), 2u);
  EXPECT_EQ(err[0], "ValueError: x（p/boom.py：第 2 行，<module>），在执行 模块初始化 时\n");
}

TEST(LoadModule, ImportsGoThroughTheSessionRegistry) {
  SessionFixture f;
  f.source("p/selfish.py", "import selfish\nprint('once')\nvalue = 41\n");
  f.source("p/user.py", "import selfish\nimport selfish\nprint(selfish.value + 1)\n");
  f.source("p/pkg/__init__.py", "name = 'pkg'\n");
  f.source("p/pkg/mod.py", "name = 'mod'\n");
  f.source("p/pkgs.py", "import pkg\nimport pkg.mod\nprint(pkg.name, pkg.mod.name)\n");
  f.session->form_declarations["settings"] = {"settings_form", "Settings"};
  f.source("p/formuser.py", "import settings_form\n");

  ASSERT_TRUE(load_module(*f.session, f.m, "user", "p/user.py"));
  EXPECT_EQ(f.output("stdout"), (std::vector<std::string>{"once\n", "42\n"}));
  const uint16_t selfish = f.session->modules.at("selfish");
  EXPECT_EQ(*f.m.host->import_host_module(f.m, "selfish"), selfish);

  ASSERT_TRUE(load_module(*f.session, f.m, "pkgs", "p/pkgs.py")) << f.output("stderr").back();
  EXPECT_EQ(f.output("stdout").back(), "pkg mod\n");

  EXPECT_EQ(f.m.host->import_host_module(f.m, "settings_form").error(),
            "No module named 'settings_form'（这是窗体的脚本；别的窗体直接用它的实例名，例如 settings_form.show()）");
  EXPECT_EQ(f.m.host->import_host_module(f.m, "nowhere").error(), "No module named 'nowhere'");
}

TEST(LoadModule, BreakpointsFollowNormalizedPaths) {
  SessionFixture f;
  f.session->breakpoints[normalize_path_key("Src/Form1.py")] = {2};
  f.source("src/form1.py", "a = 1\nb = 2\n");
  f.source("src/other.py", "a = 1\nb = 2\n");
  ASSERT_TRUE(load_module(*f.session, f.m, "other", "src/other.py"));
  EXPECT_TRUE(f.m.breakpoints.empty());
  // The breakpoint stops the module's top-level code; the runtime lets it go on.
  f.peer.send(R"({"kind":"debug","seq":1,"command":"continue"})");
  auto id = load_module(*f.session, f.m, "form1", "src\\form1.py");
  ASSERT_TRUE(id);
  EXPECT_EQ(f.peer.messages().front().value("event", ""), "stopped");
  ASSERT_EQ(f.m.breakpoints.size(), 1u);
  const CodeLocation at = *f.m.breakpoints.begin();
  EXPECT_EQ(at.module, *id);
  EXPECT_TRUE(f.m.debugger_involved);
  EXPECT_EQ(f.session->debug_table.at(*id).source_path, "src\\form1.py");
}

HostValue int_value(int64_t n) { return HostValue{BigInt(n)}; }

TEST(ModuleExports, PadWithNoneDropExtrasRefuseTypedParameters) {
  SessionFixture f;
  f.source("p/calls.py",
           "from vorara import i32\n"
           "def pair(a, b):\n    return [a, b]\n"
           "def typed(a, b: i32):\n    print('ran')\n"
           "def nothing():\n    pass\n"
           "def fails(x):\n    raise KeyError(x)\n"
           "late = None\n");
  auto id = load_module(*f.session, f.m, "calls", "p/calls.py");
  ASSERT_TRUE(id);

  auto padded = call_module_export(f.m, *id, "pair", {int_value(1)});
  ASSERT_TRUE(padded);
  ASSERT_TRUE(*padded);
  ASSERT_EQ((*padded)->v.index(), 5u) << compact_json(*host_value_to_json(**padded));
  const HostList& items = std::get<HostList>((*padded)->v);
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(std::get<BigInt>(items[0].v).to_int64(), 1);
  EXPECT_TRUE(std::holds_alternative<HostValue::None>(items[1].v));

  auto extra = call_module_export(f.m, *id, "pair", {int_value(1), int_value(2), int_value(3)});
  ASSERT_TRUE(extra);
  ASSERT_TRUE(*extra);
  ASSERT_EQ((*extra)->v.index(), 5u) << compact_json(*host_value_to_json(**extra));
  EXPECT_EQ(std::get<HostList>((*extra)->v).size(), 2u);

  auto typed = call_module_export(f.m, *id, "typed", {int_value(1), int_value(2)});
  ASSERT_FALSE(typed);
  EXPECT_EQ(typed.error().kind, "TypeError");
  EXPECT_EQ(typed.error().message, "typed 的参数要是对象（不写类型）才能由宿主传值");
  EXPECT_TRUE(f.output("stdout").empty());

  for (auto [code, name] : {std::pair<uint16_t, const char*>{*id, "Pair"}, {999, "pair"}}) {
    auto missing = call_module_export(f.m, code, name, {});
    ASSERT_FALSE(missing) << name;
    EXPECT_EQ(missing.error().kind, "RuntimeError");
    EXPECT_EQ(missing.error().message, std::string("程序没有导出 ") + name);
  }

  auto none = call_module_export(f.m, *id, "nothing", {});
  ASSERT_TRUE(none);
  EXPECT_TRUE(!*none || std::holds_alternative<HostValue::None>((*none)->v));

  auto raised = call_module_export(f.m, *id, "fails", {HostValue{std::string("k")}});
  ASSERT_FALSE(raised);
  EXPECT_EQ(raised.error().kind, "KeyError");
  EXPECT_EQ(report_script_error(*f.session, raised.error(), "fails"), "KeyError: 'k'");
  EXPECT_EQ(f.output("stderr").back(), "KeyError: 'k'（p/calls.py：第 9 行，fails）\n");
}

TEST(ModuleGlobals, OnlySetSlotsAnswer) {
  SessionFixture f;
  f.source("p/g.py", "x = [1]\nif False:\n    y = 2\n");
  auto id = load_module(*f.session, f.m, "g", "p/g.py");
  ASSERT_TRUE(id);
  const auto& names = f.m.code_objects[*id]->global_names;
  auto slot = [&](const std::string& n) { return static_cast<size_t>(std::find(names.begin(), names.end(), n) - names.begin()); };
  auto x = module_global_get(f.m, *id, slot("x"));
  ASSERT_TRUE(x);
  value_decref(f.m.heap, *x);
  EXPECT_FALSE(module_global_get(f.m, *id, slot("y")));
  EXPECT_FALSE(module_global_get(f.m, *id, names.size() + 5));
  EXPECT_FALSE(module_global_get(f.m, 999, 0));
}

}  // namespace
