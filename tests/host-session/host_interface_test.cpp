// The session's Host as the machine uses it: printing, keyword calls on control methods,
// imports of project modules, form properties, and the report of a failing handler.
#include <gtest/gtest.h>

#include "session_fixture.h"
#include "vorara-max/host/events.h"
#include "vorara-max/host/form_modules.h"
#include "vorara-max/host/module_loading.h"

namespace {

using host_session_test::Json;
using host_session_test::SessionFixture;
using namespace vorara_max;

HostValue int_value(int64_t n) { return HostValue{BigInt(n)}; }
HostValue text_value(const char* s) { return HostValue{std::string(s)}; }

// The separator and the end string are applied before the text leaves the machine, so stdout gets
// one entry "a-b", not one per argument, and the empty end adds no newline.
TEST(HostOutput, PrintHandsOverTheFinishedText) {
  SessionFixture f;
  f.source("p/out.py", "print('a', 'b', sep='-', end='')\n");
  ASSERT_TRUE(load_module(*f.session, f.m, "out", "p/out.py"));
  EXPECT_EQ(f.output("stdout"), (std::vector<std::string>{"a-b"}));
}

// A form "main" with a control "dev1" whose method go is declared (a, x), a method-less
// control "plain" and a board "board".
struct ControlFixture : SessionFixture {
  ControlFixture() {
    auto record = std::make_shared<FormRecord>();
    record->instance = "main";
    record->controls = {{"dev1", "Thing"}, {"plain", "Thing"}, {"board", "VoraRaController"}};
    vorara::MemberInfo dev;
    dev.methods["go"] = vorara::MethodInfo{"go", {"a", "x"}};
    auto host = std::make_shared<vorara::HostInfo>();
    // dev1 and plain both have an entry here, but plain's is empty: a keyword call on it finds no
    // parameters and the error says so. The board has no entry at all, since its methods become
    // events.
    host->members["dev1"] = dev;
    host->members["plain"] = vorara::MemberInfo{};
    record->host_info = host;
    session->open_forms["main"] = record;
  }
  HostResult<HostValue> call(const HostPath& path, const std::string& method, std::vector<HostValue> args,
                             std::vector<HostKeyword> kwargs) {
    // Arguments are moved in, so each call needs its own vectors.
    return m.host->call_object_method_kw(m, path, method, std::move(args), std::move(kwargs));
  }
};

// The refusals depend on the path: a declared control lists its parameters, a missing control is
// reported as missing, and a bare form or a form that is not open gets "not supported yet". A
// keyword is needed to reach these checks.
TEST(HostKeywordCalls, KeywordsAreCheckedAgainstTheDeclaredParameters) {
  ControlFixture f;
  struct Case {
    HostPath path;
    const char* method;
    const char* keyword;
    std::string error;
  } cases[] = {
      {{"main", "dev1"}, "go", "y", "main.dev1.go() 没有参数 y（有：a、x）"},
      {{"main", "plain"}, "go", "y", "main.plain.go() 没有参数 y（有：无）"},
      {{"main", "nope"}, "go", "x", "窗体 main 没有控件 nope"},
      {{"main"}, "go", "x", "main.go() 的关键字参数还不支持"},
      {{"other", "dev1"}, "go", "x", "other.dev1.go() 的关键字参数还不支持"},
  };
  for (const Case& c : cases) {
    std::vector<HostKeyword> kwargs;
    kwargs.push_back(HostKeyword{c.keyword, int_value(2)});
    auto r = f.call(c.path, c.method, {int_value(1)}, std::move(kwargs));
    ASSERT_FALSE(r) << c.error;
    EXPECT_EQ(r.error(), c.error);
  }
  // Each refusal happens before anything is sent to the runtime.
  EXPECT_TRUE(f.peer.messages().empty());
}

TEST(HostKeywordCalls, BoardMethodsBecomeOnePostOfTheProgramEvent) {
  ControlFixture f;
  // The reply must be waiting before the call, which returns only with the reply's value. Its id
  // is 1 because this is the session's first request.
  f.peer.send(R"({"kind":"reply","id":1,"ok":true,"value":5})");
  std::vector<HostKeyword> kwargs;
  kwargs.push_back(HostKeyword{"level", int_value(3)});
  auto r = f.call({"main", "board"}, "alarm", {text_value("hi")}, std::move(kwargs));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(std::get<BigInt>(r->v).to_int64(), 5);
  // Posted arguments are the event name, the list of positional values and an object of the
  // keywords, in that order.
  EXPECT_EQ(f.calls(), (std::vector<std::string>{
                           R"({"form":"main","object":"board","method":"post","args":["alarm",["hi"],{"level":3}],"kind":"call","op":"method","id":1})"}));
}

TEST(HostImports, DottedNamesFindPackagesAndFormModulesAreRefused) {
  SessionFixture f;
  f.source("p/pkg/__init__.py", "print('pkg')\n");
  f.source("p/pkg/mod.py", "print('mod')\n");
  f.session->form_declarations["settings"] = {"settings_form", "Settings"};

  // Importing pkg.mod first runs mod alone: the output below has "mod" before "pkg", so the
  // package's __init__.py runs only when pkg itself is imported.
  auto mod = f.m.host->import_host_module(f.m, "pkg.mod");
  ASSERT_TRUE(mod) << mod.error();
  auto pkg = f.m.host->import_host_module(f.m, "pkg");
  ASSERT_TRUE(pkg) << pkg.error();
  EXPECT_NE(*mod, *pkg);
  // The key form of a path uses backslashes, whatever the source path was written with.
  EXPECT_EQ(normalize_path_key(f.session->debug_table.at(*pkg).source_path), "p\\pkg\\__init__.py");
  // A second import is the loaded module; its top-level code does not run again.
  EXPECT_EQ(*f.m.host->import_host_module(f.m, "pkg.mod"), *mod);
  EXPECT_EQ(f.output("stdout"), (std::vector<std::string>{"mod\n", "pkg\n"}));

  // The declaration maps instance "settings" to module "settings_form"; importing the module name
  // is what gets refused.
  EXPECT_EQ(f.m.host->import_host_module(f.m, "settings_form").error(),
            "No module named 'settings_form'（这是窗体的脚本；别的窗体直接用它的实例名，例如 settings_form.show()）");
  EXPECT_EQ(f.m.host->import_host_module(f.m, "pkg.none").error(), "No module named 'pkg.none'");
}

TEST(HostHandlers, AnErrorBelowTheHandlerNamesTheHandler) {
  SessionFixture f;
  f.source("p/h.py",
           "def inner():\n    raise KeyError('k')\n"
           "def middle():\n    inner()\n"
           "def handler():\n    middle()\n"
           "def direct():\n    raise ValueError('v')\n");
  auto id = load_module(*f.session, f.m, "h", "p/h.py");
  ASSERT_TRUE(id);
  // The returned error has only type and message; place and function go to stderr. The handler's
  // name is added there only when another function raised, so "direct" is not named twice.
  EXPECT_EQ(call_handler(*f.session, f.m, *id, "handler", {}).error(), "KeyError: 'k'");
  EXPECT_EQ(call_handler(*f.session, f.m, *id, "direct", {}).error(), "ValueError: v");
  EXPECT_EQ(f.output("stderr"), (std::vector<std::string>{"KeyError: 'k'（p/h.py：第 2 行，inner），在执行 handler 时\n",
                                                          "ValueError: v（p/h.py：第 8 行，direct）\n"}));
}

}  // namespace
