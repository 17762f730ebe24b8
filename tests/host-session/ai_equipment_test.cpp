// AI tool registration and its call context, and the equipment classes of the object script:
// class-to-object matching, actions and handlers, and the failures that stop the step.
#include <gtest/gtest.h>

#include "session_fixture.h"
#include "vorara-max/host/ai_tools.h"
#include "vorara-max/host/equipment_classes.h"
#include "vorara-max/host/module_loading.h"
#include "vorara-max/machine.h"
#include "vorara-max/machine/calls.h"
#include "vorara-max/machine/state.h"

namespace {

using host_session_test::Json;
using host_session_test::SessionFixture;
using namespace vorara_max;

TEST(SnakeCaseName, Examples) {
  // In these cases an underscore goes before a capital only if a lower-case letter or a digit
  // comes before it. Pump1A therefore splits before the A, while ABCPump and 泵Pump stay in one
  // piece.
  const std::pair<const char*, const char*> cases[] = {
      {"PumpStation", "pump_station"},
      {"Pump1", "pump1"},
      {"Pump1A", "pump1_a"},
      {"ABCPump", "abcpump"},
      {"pump", "pump"},
      {"ÄrgerPumpe", "ärger_pumpe"},
      // Full lower-casing: İ becomes i followed by a combining dot.
      {"Pumpİ", "pump_i\u0307"},
      {"泵Pump", "泵pump"},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(snake_case_name(name), expected) << name;
}

// Builds a tool whose definition holds just its function name, which makes the list sent to the
// peer short enough to compare as text.
AiToolSpec tool(const char* name) {
  AiToolSpec spec;
  spec.function = name;
  spec.export_name = std::string("MainForm.") + name;
  spec.definition = Json::object({{"function", name}});
  return spec;
}

TEST(RegisterAiTools, RepliesAreFollowedAsFarAsTheyMakeSense) {
  struct Case {
    const char* reply;
    std::vector<std::string> registered;
    std::vector<std::string> stderr_texts;
  };
  const Case cases[] = {
      {R"({"kind":"reply","id":1,"ok":true,"value":{"registered":[{"function":"a"},{"function":"zz"},3,{"function":7}],)"
       R"("errors":[{"line":-3,"function":"b","error":"E"},{"line":2.5},"x"]}})",
       {"a"},
       {"窗体 MainForm 第 0 行的 @ai_tool b：E，这个工具没有注册\n",
        "窗体 MainForm 第 0 行的 @ai_tool ：，这个工具没有注册\n",
        "窗体 MainForm 第 0 行的 @ai_tool ：，这个工具没有注册\n"}},
      {R"({"kind":"reply","id":1,"ok":true,"value":[{"function":"a"}]})", {}, {}},
      {R"({"kind":"reply","id":1,"ok":true,"value":{"registered":{"function":"a"},"errors":{"line":1}}})",
       {},
       {}},
      {R"({"kind":"reply","id":1,"ok":false,"error":"不行"})",
       {},
       {"窗体 MainForm 的 AI 工具没有登记：RuntimeError: 不行\n"}},
  };
  for (const Case& c : cases) {
    // A new session for each case restarts the call ids, so the canned reply with id 1 matches the
    // call made here.
    SessionFixture f;
    FormRecord form;
    form.instance = "main_form";
    form.class_name = "MainForm";
    // The reply has to be waiting before the registration starts, because the registration reads
    // it before it returns.
    f.peer.send(c.reply);
    register_ai_tools(*f.session, form, {tool("a"), tool("b")});
    std::vector<std::string> names;
    // The form keeps only the tools that the reply confirmed, although both were announced in the
    // one call checked below.
    for (const auto& [name, spec] : form.ai_tools) names.push_back(name);
    EXPECT_EQ(names, c.registered) << c.reply;
    EXPECT_EQ(f.output("stderr"), c.stderr_texts) << c.reply;
    ASSERT_EQ(f.calls().size(), 1u);
    EXPECT_EQ(
        f.calls()[0],
        R"({"form":"main_form","tools":[{"function":"a"},{"function":"b"}],"kind":"call","op":"ai_tools","id":1})");
  }
  // Nothing to announce: nothing is sent.
  SessionFixture f;
  FormRecord form;
  // With an empty list the function must return without a call, since no reply is waiting for it
  // here.
  register_ai_tools(*f.session, form, {});
  EXPECT_TRUE(f.calls().empty());
}

// A JSON string context prints with its quotes, so the bare word none can only mean that no
// context is set.
std::string context_of(const HostLink& link) {
  return link.ai_call ? compact_json(*link.ai_call) : "none";
}

TEST(CallContext, ScopesAndSlicesRestoreTheContextBefore) {
  SessionFixture f;
  HostLink& link = *f.session->link;
  auto outer = std::make_shared<const HostCallContext>(HostCallContext{Json("outer")});
  auto inner = std::make_shared<const HostCallContext>(HostCallContext{Json("inner")});
  {
    // While the scope lives, the context is visible in three places: the link's ai_call, the
    // machine's call_context and the host's in_ai_call(). The destructor puts back what was there
    // before, so scopes have to end in reverse order, as the nested blocks make them do.
    CallContextScope a(*f.session, f.m, outer);
    EXPECT_TRUE(f.m.host->in_ai_call());
    {
      CallContextScope b(*f.session, f.m, inner);
      EXPECT_EQ(context_of(link), "\"inner\"");
      EXPECT_EQ(f.m.call_context, inner);
    }
    // The returning inner call hands the outer context back.
    EXPECT_EQ(context_of(link), "\"outer\"");
    EXPECT_EQ(f.m.call_context, outer);
  }
  EXPECT_EQ(context_of(link), "none");
  EXPECT_FALSE(f.m.host->in_ai_call());

  // A slice installs its task's context, and the one in force before comes back after it.
  VmTask with_context;
  with_context.call_context = inner;
  VmTask without;
  {
    CallContextScope a(*f.session, f.m, outer);
    // true begins a task's slice and false ends it. A task without a context hides the one in
    // force, so the link shows none and not "outer". The slices are ended in reverse order, and
    // each end brings back the context from just before its start.
    f.m.host->switch_call_context(true, with_context);
    EXPECT_EQ(context_of(link), "\"inner\"");
    f.m.host->switch_call_context(true, without);
    EXPECT_EQ(context_of(link), "none");
    f.m.host->switch_call_context(false, without);
    EXPECT_EQ(context_of(link), "\"inner\"");
    f.m.host->switch_call_context(false, with_context);
    EXPECT_EQ(context_of(link), "\"outer\"");
    // Checked while the outer scope is still alive: the stack is empty once both slices have
    // ended, so the scope itself keeps no entry on it.
    EXPECT_TRUE(f.session->call_context_stack.empty());
  }
}

// A session whose project has a root "p" and the given object script in the overlay only.
struct EquipmentFixture : SessionFixture {
  // A null equipment_type leaves "types" out of the project, and null objects leaves the script
  // out. This lets the cases cover a missing declaration as well as a malformed one.
  EquipmentFixture(const char* objects, const char* equipment_type,
                   std::vector<std::pair<const char*, const char*>> objs) {
    Json project = Json::object();
    project["root"] = "p";
    if (equipment_type)
      project["types"] = Json::object({{"Equipment", Json::parse(equipment_type)}});
    session->project = project;
    for (const auto& [name, descriptor] : objs)
      session->object_descriptors[name] = Json::parse(descriptor);
    if (objects) source("p/objects/objects.py", objects);
  }
  // An object without an entry gives an empty list, the same as one with no actions. Using find
  // keeps the lookup from adding an entry to the session.
  std::vector<std::string> actions(const std::string& object) {
    std::vector<std::string> out;
    if (auto it = session->equipment_actions.find(object); it != session->equipment_actions.end())
      for (const auto& [name, f] : it->second) out.push_back(name);
    return out;
  }
  // Joins the two parts of each key, object and behaviour, as in "pump1/stopped".
  std::vector<std::string> behaviours() {
    std::vector<std::string> out;
    for (const auto& [key, f] : session->equipment_behaviours)
      out.push_back(key.first + "/" + key.second);
    return out;
  }
};

// A handler's event name is looked up in behaviors, if need be through an alias first: halt leads
// to on_stop, which leads to stopped.
constexpr const char* kPumpType =
    R"({"behaviors":{"on_alarm":"alarm_raised","on_stop":"stopped"},"behavior_aliases":{"halt":"on_stop"}})";
// The actions listed here count as declared, so a script method named start clashes with them. The
// 7 is no valid name and must be passed over.
constexpr const char* kPump = R"({"type_name":"Equipment","actions":["start",7]})";

TEST(EquipmentClasses, ClassesMatchObjectsAndTheirMethodsAreSorted) {
  // flush has no object prefix and becomes an action. Pump1_On_Alarm and pump1_halt carry the
  // prefix, matched in any letter case, and become handlers for alarm_raised and stopped. label is
  // no function and is skipped. PumpStation finds pump_station through its snake-case name. Ghost
  // fits no object and costs one message, without keeping the other classes from being registered.
  EquipmentFixture f(
      "class Pump1:\n"
      "    def flush(n):\n        return n * 2\n"
      "    def Pump1_On_Alarm():\n        print('alarm')\n"
      "    def pump1_halt():\n        print('halt')\n"
      "    label = 'not a function'\n"
      "class PumpStation:\n    def run():\n        return 'ran'\n"
      "class Ghost:\n    def run():\n        pass\n",
      kPumpType,
      {{"pump1", kPump},
       {"pump_station", R"({"type_name":"Equipment"})"},
       {"lamp", R"({"type_name":"Light"})"}});
  register_equipment_classes(*f.session, f.m);
  EXPECT_EQ(f.actions("pump1"), (std::vector<std::string>{"flush"}));
  EXPECT_EQ(f.actions("pump_station"), (std::vector<std::string>{"run"}));
  EXPECT_EQ(f.behaviours(), (std::vector<std::string>{"pump1/alarm_raised", "pump1/stopped"}));
  const std::vector<std::string> err = f.output("stderr");
  ASSERT_EQ(err.size(), 1u);
  // Both orders of the two names are accepted, so the check does not depend on how the descriptors
  // are iterated. lamp is not of type Equipment and must not be named.
  EXPECT_TRUE(
      err[0] ==
          "objects.py：Ghost 对应不上 objects.fm "
          "里的设备对象（有：pump1、pump_station），先略过。类名写设备名，或者 pump1 写成 "
          "Pump1\n" ||
      err[0] ==
          "objects.py：Ghost 对应不上 objects.fm "
          "里的设备对象（有：pump_station、pump1），先略过。类名写设备名，或者 pump1 写成 Pump1\n")
      << err[0];

  std::vector<HostValue> args;
  args.push_back(HostValue{BigInt(21)});
  // The result has two layers: the outer one tells whether the object has such an action, the
  // inner one holds the returned value or the error text. Here flush doubles 21 to 42.
  auto flushed = call_equipment_action(*f.session, f.m, "pump1", "flush", std::move(args));
  ASSERT_TRUE(flushed && *flushed);
  const BigInt* doubled = std::get_if<BigInt>(&(**flushed).v);
  ASSERT_TRUE(doubled);
  EXPECT_EQ(*doubled, BigInt(42));
  // flush takes one argument and gets two. The action exists, so the outer layer is set and the
  // failure shows up as an error in the inner one.
  auto wrong = call_equipment_action(*f.session, f.m, "pump1", "flush",
                                     {HostValue{std::string("x")}, HostValue{}});
  ASSERT_TRUE(wrong);
  ASSERT_FALSE(*wrong);
  EXPECT_TRUE(wrong->error().starts_with("TypeError: ")) << wrong->error();
  // start is declared for pump1 but has no script method, and lamp has no actions at all, so in
  // both calls even the outer layer is empty.
  EXPECT_FALSE(call_equipment_action(*f.session, f.m, "pump1", "start", {}));
  EXPECT_FALSE(call_equipment_action(*f.session, f.m, "lamp", "flush", {}));
}

TEST(EquipmentClasses, FailuresThatStopTheStep) {
  struct Case {
    const char* script;
    const char* type;
    std::vector<std::string> actions;
    const char* error;
  };
  // The first case shows where the step stops: a is registered, start clashes with the declared
  // action, and neither b nor the later class Pump2 is reached. What was registered before the
  // failure stays.
  const Case cases[] = {
      {"class Pump1:\n    def a():\n        pass\n    def start():\n        pass\n    def b():\n   "
       "     pass\n"
       "class Pump2:\n    def c():\n        pass\n",
       kPumpType,
       {"a"},
       "objects.py：Pump1.start：start 已经在 objects.fm "
       "里声明了，不能再写；操作前要检查的条件写在 rules 里\n"},
      {"class Pump2:\n    def describe():\n        pass\n",
       kPumpType,
       {},
       "objects.py：Pump2.describe：describe 已经在 objects.fm "
       "里声明了，不能再写；操作前要检查的条件写在 rules 里\n"},
      {"class Pump1:\n    def go():\n        pass\n",
       kPumpType,
       {},
       "objects.py：Pump1.go：go 已经在 objects.fm 里声明了，不能再写；操作前要检查的条件写在 "
       "rules 里\n"},
      {"class Pump1:\n    def pump1_():\n        pass\n",
       kPumpType,
       {},
       "objects.py：Pump1.pump1_：设备对象没有事件 \n"},
      {"class Pump1:\n    def PUMP1_Leak():\n        pass\n",
       kPumpType,
       {},
       "objects.py：Pump1.PUMP1_Leak：设备对象没有事件 leak\n"},
      {"class Pump1:\n    def pump1_on_alarm():\n        pass\n",
       nullptr,
       {},
       "objects.py：Pump1.pump1_on_alarm：设备对象没有事件 on_alarm\n"},
      {"class Pump1:\n    def pump1_on_alarm():\n        pass\n",
       R"({"behaviors":{"on_alarm":3}})",
       {},
       "objects.py：Pump1.pump1_on_alarm：设备对象没有事件 on_alarm\n"},
      {"class Pump1:\n    def broken(:\n        pass\n", kPumpType, {}, nullptr},
  };
  // Every case has both pumps, but only pump1 declares actions. describe is refused on pump2 all
  // the same, so that name is taken even without being listed.
  for (const Case& c : cases) {
    EquipmentFixture f(c.script, c.type,
                       {{"pump1", kPump}, {"pump2", R"({"type_name":"Equipment"})"}});
    // The alias makes go another name for start, so the method go clashes with the declared action
    // although its own name is not in the list. The message names go, as written in the script.
    f.session->method_aliases["go"] = "start";
    register_equipment_classes(*f.session, f.m);
    EXPECT_EQ(f.actions("pump1"), c.actions) << c.script;
    EXPECT_TRUE(f.actions("pump2").empty()) << c.script;
    // A handler whose event is unknown leaves no behaviour behind. The event in the message is
    // lower-cased, as in leak for PUMP1_Leak, while the method keeps its spelling.
    EXPECT_TRUE(f.behaviours().empty()) << c.script;
    const std::vector<std::string> err = f.output("stderr");
    // A null error marks the script that does not compile. It gives two messages, and only the
    // second has a fixed text.
    if (c.error) {
      EXPECT_EQ(err, (std::vector<std::string>{c.error})) << c.script;
    } else {
      // A script that does not compile: the loader's report, then its error text.
      ASSERT_EQ(err.size(), 2u) << c.script;
      EXPECT_EQ(err[1], "模块 objects 有编译错误（见上面）\n");
    }
  }
}

TEST(EquipmentClasses, WithoutEquipmentOrScript) {
  // No Equipment objects: every class is reported with "无".
  EquipmentFixture none("class A:\n    def x():\n        pass\nclass B:\n    pass\n", kPumpType,
                        {{"lamp", R"({"type_name":"Light"})"}});
  register_equipment_classes(*none.session, none.m);
  // An unmatched class is only a warning: B is still reported after A, even though its body is
  // empty.
  EXPECT_EQ(none.output("stderr"),
            (std::vector<std::string>{
                "objects.py：A 对应不上 objects.fm "
                "里的设备对象（有：无），先略过。类名写设备名，或者 pump1 写成 Pump1\n",
                "objects.py：B 对应不上 objects.fm "
                "里的设备对象（有：无），先略过。类名写设备名，或者 pump1 写成 Pump1\n"}));
  // No script, or no root: nothing is loaded and nothing said.
  EquipmentFixture absent(nullptr, kPumpType, {{"pump1", kPump}});
  register_equipment_classes(*absent.session, absent.m);
  EquipmentFixture rootless("class Pump1:\n    pass\n", kPumpType, {{"pump1", kPump}});
  // The script is still in the overlay, but without a root there is no project path to look it up
  // by.
  rootless.session->project.erase("root");
  register_equipment_classes(*rootless.session, rootless.m);
  // The check covers messages of any kind, not just error output, so the step must also make no
  // call to the peer.
  EXPECT_TRUE(absent.peer.messages().empty());
  EXPECT_TRUE(rootless.peer.messages().empty());
  EXPECT_FALSE(absent.session->modules.contains("objects"));
  EXPECT_FALSE(rootless.session->modules.contains("objects"));
}

}  // namespace
