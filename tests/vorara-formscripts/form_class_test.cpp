// The form pass over form classes: handler-signature rules, body rules, form attributes, and
// the AI tool reader with its docstring cleaning.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "../../src/vorara/src/compiler/formscripts/form_class.h"
#include "../../src/vorara/src/compiler/formscripts/handlers.h"
#include "vorara-parser/parser.h"
#include "vorara/compiler/profile.h"
#include "vorara/diag.h"
#include "vorara/hostinfo.h"

namespace {

using namespace vorara;

// Keeps the source text together with what was parsed from it. It lives on the heap and is not
// moved: a short std::string stores its characters inside the object, so moving it would
// invalidate views into the text.
struct Walk {
  std::string source;
  vorara_parser::ParsedModule parsed;
  CompilerContext ctx;
  std::vector<ModuleFunctionEntry> entries;
  // Code and message only, without severity, hint or position. The result is empty exactly when
  // nothing was reported, which tests use to assert silence.
  std::string messages() const {
    std::string out;
    for (const auto& d : ctx.diagnostics) out += d.code + std::string(" ") + d.message + "\n";
    return out;
  }
};

// Runs the form pass alone, with no later compile stage. host may be null; otherwise only its
// pointer is stored, so it must outlive the returned Walk.
std::unique_ptr<Walk> walk(std::string source, const HostInfo* host, const char* profile = "max") {
  auto w = std::make_unique<Walk>();
  w->source = std::move(source);
  // Parses the stored copy, since the parameter has been moved from.
  w->parsed = vorara_parser::parse_module(w->source);
  // EXPECT and not ASSERT, because gtest's fatal assertions return without a value and cannot be
  // used in a function that returns one.
  EXPECT_TRUE(w->parsed.errors.empty()) << w->source;
  w->ctx.profile = find_compile_profile(profile);
  w->ctx.host = host;
  w->ctx.source = w->source;
  w->ctx.line_starts = build_line_starts(w->source);
  w->entries = form_pass(w->ctx, w->parsed.statements);
  return w;
}

HostInfo host_with(const std::vector<std::pair<std::string, std::string>>& controls) {
  HostInfo h = build_host_info("Main", "form1", controls);
  // Each port is listed with its parameter names. On board2, a.b and a_b both turn into a_b in a
  // handler name, which sets up the ambiguous case in the table.
  h.board_ports["ports1"] = {{"pc.result", {"total", "mean"}}, {"speed", {"value"}}};
  h.board_ports["board2"] = {{"a.b", {"x"}}, {"a_b", {"y"}}};
  return h;
}

TEST(HandlerRules, Table) {
  const HostInfo host = host_with({{"btn", "Button"}, {"btn_ok", "Button"}, {"button1", "Button"}, {"pump1", "Device"},
                                   {"view1", "Device3D"}, {"web1", "Browser"}, {"scene1", "Scene3D"},
                                   {"ports1", "VoraRaController"}, {"board2", "VoraRa"}, {"prog1", "VoraRa"},
                                   {"cc1", "CustomControl"}});
  struct Case {
    const char* def;
    const char* sender;  // "param:control" or ""
    // Expected number of leading parameters that are not event data.
    int implicit;
    const char* diagnostic;  // a part of the message, or ""
  };
  // In accepted rows implicit counts self and sender only: pump1_click(self, sender, part, point)
  // gives 2. In rejected rows it counts every ordinary parameter but no starred one:
  // prog1_out(self, a, b, *c) gives 3. BTN_Click shows that control names match regardless of
  // case.
  const Case cases[] = {
      {"def btn_ok_click(self):", "", 1, ""},
      {"def BTN_Click(sender):", "sender:btn", 1, ""},
      {"def button1_click():", "", 0, ""},
      {"def button1_click(self, sender):", "", 2, "Main.button1_click：类里的处理函数只能写成 () 或 (sender)"},
      {"def button1_click(x: int):", "", 1, "类里的处理函数只能写成"},
      {"def pump1_click(part, point):", "", 0, ""},
      {"def pump1_click(self, sender, part, point):", "sender:pump1", 2, ""},
      {"def pump1_click(*a):", "", 0, "Main.pump1_click：带数据的事件处理函数只能写普通参数"},
      {"def view1_anything(self, a, b, c):", "", 1, ""},
      {"def web1_anything(self, a, b, c):", "", 1, ""},
      {"def scene1_click(self, x):", "", 2, "Main.scene1_click：类里的处理函数只能写成"},
      {"def ports1_pc_result(self, total, mean):", "", 1, ""},
      {"def ports1_pc_result(self, a):", "", 2,
       "Main.ports1_pc_result：ports1 的 pc.result 有 2 个参数（total、mean），处理函数写成  def ports1_pc_result(self, total, mean):"},
      {"def ports1_speed():", "", 0, "ports1 的 speed 是程序写的状态，值是一个参数，处理函数写成  def ports1_speed(value):"},
      {"def board2_a_b(x):", "", 1, "Main.board2_a_b：board2 的端口 a.b、a_b 都对应这个名字，改一个端口的名字"},
      {"def prog1_out(self, a, b):", "", 1, ""},
      {"def prog1_out(self, a, b, *c):", "", 3, "程序输出的处理函数只能写普通的参数"},
      {"def prog1_out(self, a, *c):", "", 2, "类里的处理函数只能写成"},
      {"def cc1_whatever(self, a=1, *b, **c):", "", 1, ""},
      {"def form1_load(self):", "", 1, ""},
      {"def stray(self, x, *y):", "", 1, ""},  // names no control: accepted as it stands
  };
  for (const Case& c : cases) {
    const auto w = walk(std::string("class Main(Form):\n    ") + c.def + "\n        pass\n", &host);
    // Fatal, because entries[0] is read next. A def with a rejected signature must still produce
    // its entry.
    ASSERT_EQ(w->entries.size(), 1u) << c.def;
    const ModuleFunctionEntry& e = w->entries[0];
    EXPECT_TRUE(e.host_callable) << c.def;
    EXPECT_EQ(e.name.substr(0, 5), "Main.") << c.def;
    const std::string sender = e.sender ? e.sender->first + ":" + e.sender->second : "";
    EXPECT_EQ(sender, c.sender) << c.def;
    EXPECT_EQ(e.implicit_params, c.implicit) << c.def;
    const std::string messages = w->messages();
    // An empty expectation means no diagnostic at all, not just the absence of a particular one.
    if (*c.diagnostic)
      EXPECT_NE(messages.find(c.diagnostic), std::string::npos) << c.def << "\n" << messages;
    else
      EXPECT_EQ(messages, "") << c.def;
  }
}

TEST(HandlerRules, EventsThatCarryData) {
  // The answer depends on the control type as well as the event: part_click carries data for
  // Scene3D but not for Device.
  EXPECT_TRUE(event_carries_data("Device", "state_change"));
  EXPECT_FALSE(event_carries_data("Device", "part_click"));
  EXPECT_TRUE(event_carries_data("Scene3D", "part_click"));
  EXPECT_FALSE(event_carries_data("Scene3D", "click"));
  EXPECT_TRUE(event_carries_data("Part", ""));
  EXPECT_FALSE(event_carries_data("Browser", "navigation"));
}

TEST(FormClass, BodyRulesAndAttributes) {
  const HostInfo host = build_host_info("Main", "form1", {{"button1", "Button"}});
  const auto w = walk(
      "class Main(Form):\n"
      "    \"\"\"doc\"\"\"\n"
      "    title = \"A\"\n"
      "    count: int = 0\n"
      "    bare: int\n"
      "    \"late\"\n"
      "    if True:\n        pass\n"
      "    def button1_click(self):\n"
      "        self.total = 1\n"
      "        other.skipped = 1\n"
      "        for (self.a, *self.b) in []:\n            form1.c = 2\n"
      "class Other(Form):\n"
      "    x = 1\n"
      "    def anything(self, a, b):\n        pass\n",
      &host);
  // Names appear in source order, class attributes first and then assignments inside methods,
  // including loop targets and starred ones. Both self and the instance name form1 count as the
  // form. bare has no value, other is not the form, and Other is not the host's class, so bare,
  // skipped and x are left out.
  EXPECT_EQ(w->ctx.form_attribute_names, (std::vector<std::string>{"title", "count", "total", "a", "b", "c"}));
  size_t body_errors = 0;
  // Other messages may share the code, so only those with the body-rule text are counted.
  for (const auto& d : w->ctx.diagnostics) {
    EXPECT_EQ(d.code, std::string("VP_UNSUPPORTED_001")) << d.message;
    body_errors += d.message == "窗体类里只能写函数和类属性（名字 = 值）";
  }
  EXPECT_EQ(body_errors, 4u);  // bare, the late string, the if, and Other's attribute
  ASSERT_EQ(w->entries.size(), 2u);
  EXPECT_EQ(w->entries[1].name, "Other.anything");
}

TEST(FormClass, DecoratedClassStillGivesEntries) {
  // Runs without a host. The decorator is reported, yet the methods still become entries.
  const auto w = walk("@deco\nclass Main(Form):\n    def f(self):\n        pass\n", nullptr);
  ASSERT_EQ(w->entries.size(), 1u);
  EXPECT_EQ(w->entries[0].name, "Main.f");
  ASSERT_EQ(w->ctx.diagnostics.size(), 1u);
  EXPECT_EQ(w->ctx.diagnostics[0].message, "窗体类不能有装饰器或类型参数");
}

TEST(AiTools, RecordAndDescription) {
  const HostInfo host = build_host_info("Main", "form1", {});
  // The first tool uses the Chinese spellings of the decorator, its options and the level; 建议
  // becomes suggest. The second gives its level by position, and "READ " is accepted after
  // trimming and lowercasing.
  const auto w = walk(
      "class Main(Form):\n"
      "    @AI工具(级别=\"建议\", 描述=\"查看温度\", clients=[\"ops\", 3, None], impact=2)\n"
      "    def look(self, n: int, tags: list = [], mode=\"fast\", p: \"list[str]\" = None, q: Path = 1):\n"
      "        pass\n"
      "    @ai_tool(\"READ \")\n"
      "    def read_it(self):\n"
      "        \"\"\"\n        Reads.\n          More.\n  \"\"\"\n",
      &host);
  EXPECT_EQ(w->messages(), "");
  const auto& tools = w->ctx.module_defs.ai_tools;
  ASSERT_EQ(tools.size(), 2u);
  EXPECT_EQ(tools[0].key, "Main.look");
  EXPECT_EQ(tools[0].params, (std::vector<std::string>{"n", "tags", "mode", "p", "q"}));
  // Defaults run parallel to params and hold source text, so a string default keeps its quotes; a
  // parameter without one has an empty slot.
  EXPECT_FALSE(tools[0].defaults[0]);
  EXPECT_EQ(*tools[0].defaults[1], "[]");
  EXPECT_EQ(*tools[0].defaults[2], "\"fast\"");
  const auto d = nlohmann::ordered_json::parse(tools[0].description_json);
  // ordered_json keeps insertion order, so this comparison fixes the key order too. An unannotated
  // parameter and an unknown type such as Path both become string, and a quoted annotation is read
  // like a plain one. The [] default of tags is left out of the schema but still makes tags
  // optional, so only n is required. Client entries and impact are turned into text, with None as
  // an empty string, and line is the decorator's, not the def's.
  EXPECT_EQ(d.dump(),
            R"({"function":"look","name":"","description":"查看温度","parameters":{"type":"object","properties":)"
            R"({"n":{"type":"integer"},"tags":{"type":"array"},"mode":{"type":"string","default":"fast"},)"
            R"("p":{"type":"array","default":null},"q":{"type":"string","default":1}},"required":["n"]},)"
            R"("level":"suggest","impact":"2","risk":"","clients":["ops","3",""],"line":2})");
  const auto r = nlohmann::ordered_json::parse(tools[1].description_json);
  EXPECT_EQ(r["level"], "read");
  // With no description option the docstring is used, cleaned: the common margin goes and the two
  // extra spaces before More stay.
  EXPECT_EQ(r["description"], "Reads.\n  More.");
  // Tool methods skip the handler checks: a stray name with a parameter is no error.
  EXPECT_EQ(w->entries.size(), 2u);
  // Only self is implicit; the other five parameters are the tool's own.
  EXPECT_EQ(w->entries[0].implicit_params, 1);
}

TEST(AiTools, RejectionsAreWarningsAndDropTheMethod) {
  const HostInfo host = build_host_info("Main", "form1", {});
  struct Case {
    const char* decorators;
    const char* params;
    const char* reason;
  };
  // Each row breaks one rule, so exactly one diagnostic is expected. A decorators string may span
  // lines, and then carries the indentation of its later lines itself.
  const Case cases[] = {
      {"@ai_tool(level=\"write\")", "self", "level 只能是 read 或 suggest，不是 write"},
      {"@ai_tool(colour=\"red\")", "self", "没有选项 colour（有：level、name、description、impact、risk、clients）"},
      {"@ai_tool(name=x)", "self", "选项 name 只能写字面量"},
      {"@ai_tool(1)", "self", "@ai_tool 的位置参数只能是级别（\"read\" 或 \"suggest\"）"},
      {"@ai_tool(**m)", "self", "选项不能用 ** 展开"},
      {"@ai_tool\n    @staticmethod", "self", "AI 工具只能有 @ai_tool 一个装饰器"},
      {"@ai_tool", "self, *a", "参数不能是 *args 或 **kwargs"},
      {"@ai_tool", "self, a, /", "参数不能只按位置传（AI 按名字给参数）"},
      {"@ai_tool", "self, *, k", "参数不能是仅关键字参数"},
      {"@ai_tool", "self, a=f()", "参数 a 的默认值只能是字面量"},
  };
  for (const Case& c : cases) {
    const auto w = walk(std::string("class Main(Form):\n    ") + c.decorators + "\n    def look(" + c.params +
                            "):\n        pass\n",
                        &host);
    // A rejected tool is dropped entirely and does not fall back to being an ordinary handler.
    EXPECT_TRUE(w->entries.empty()) << c.decorators;
    ASSERT_EQ(w->ctx.diagnostics.size(), 1u) << c.decorators;
    const CompileDiagnostic& d = w->ctx.diagnostics[0];
    EXPECT_EQ(d.severity, kSeverityWarning);
    // The reason is wrapped with the form, the line of the first decorator and the method name.
    EXPECT_EQ(d.message, std::string("窗体 Main 第 2 行的 @ai_tool look：") + c.reason + "，这个工具没有注册");
  }
}

// The first line is stripped by itself and the margin comes from the remaining non-blank lines. In
// the Summary case these are indented by 6 and 4, so 4 is removed and "indented" keeps 2. The
// margin is counted in characters: a tab is one, and so is a full-width space, although it takes
// three bytes in UTF-8.
TEST(AiTools, CleanDocstringAsInspectCleandoc) {
  // inspect.cleandoc's results, as Python 3.13 gives them (line ends trimmed), without its tab
  // expansion.
  const std::pair<const char*, const char*> cases[] = {
      {"\n    Line one.\n    Line two.\n  ", "Line one.\nLine two."},
      {"  Summary.  \n\n      indented\n    body\n", "Summary.\n\n  indented\nbody"},
      {"One line", "One line"},
      {"", ""},
      {"\n\n", ""},
      {"a\n\tb\n\t\tc", "a\nb\n\tc"},
      {"x\n 短\n  长", "x\n短\n 长"},
      {"first\n\u3000\u3000全角\n\u3000\u3000缩进", "first\n全角\n缩进"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(clean_docstring(in), out) << in;
}

}  // namespace
