// Form modules: opening a form against the controls the runtime reports, its failures, and
// the lookups of forms and host objects by name.
#include <gtest/gtest.h>

#include "session_fixture.h"
#include "vorara-max/host/events.h"
#include "vorara-max/host/form_modules.h"
#include "vorara-max/host/module_calls.h"
#include "vorara-max/machine.h"
#include "vorara-max/machine/calls.h"
#include "vorara-max/ops/host_values.h"
#include "vesk-pal/text.h"

namespace {

using host_session_test::Json;
using host_session_test::SessionFixture;
using namespace vorara_max;

// The print at module level shows that the top-level code ran. The handler prints something else,
// so a click run by mistake would show up in the output.
constexpr const char* kForm =
    "class MainForm(Form):\n"
    "    def button1_click(self):\n"
    "        print('click')\n"
    "\n"
    "\n"
    "print('opened')\n";

// Gives every form test a project in which Button has the single behavior click. Tests that need
// other types replace the whole project after construction.
struct FormFixture : SessionFixture {
  FormFixture() { session->project = Json::parse(R"({"types":{"Button":{"behaviors":{"click":"click"}}}})"); }

  // The reply is queued first because open_form waits for the answer to its create_form request.
  // Its id must therefore be the number of the session's next request, 1 for a fresh fixture.
  vesk_pal::Result<FormRecordHandle> open(const char* reply, const std::string& path = "p/main_form.py",
                                          const Json* props = nullptr) {
    peer.send(reply);
    return open_form(*session, m, "MainForm", path, std::nullopt, props);
  }
};

// The control list mixes a complete entry, one without a type and a bare number. They become
// button1 with type Button, x with an empty type, and an entry with both parts empty, so positions
// are kept.
constexpr const char* kMainFormReply =
    R"({"kind":"reply","id":1,"ok":true,"value":{"instance":"main_form","controls":[{"name":"button1","type_name":"Button"},{"name":"x"},7]}})";

TEST(OpenForm, CompilesAgainstTheReportedControlsAndRuns) {
  FormFixture f;
  f.source("p/main_form.py", kForm);
  auto opened = f.open(kMainFormReply);
  ASSERT_TRUE(opened) << opened.error();
  // This refers into the record behind the handle in opened and is read again after the form has
  // been reopened, so opened must stay in scope until the end.
  const FormRecord& r = **opened;
  EXPECT_EQ(f.calls(), (std::vector<std::string>{R"({"class_name":"MainForm","kind":"call","op":"create_form","id":1})"}));
  EXPECT_EQ(f.output("stdout"), (std::vector<std::string>{"opened\n"}));
  EXPECT_EQ(r.instance, "main_form");
  EXPECT_EQ(r.controls, (std::vector<std::pair<std::string, std::string>>{{"button1", "Button"}, {"x", ""}, {"", ""}}));
  // Handlers are keyed by control and event, and lead to the function's qualified name within the
  // module.
  EXPECT_EQ(r.handlers.at({"button1", "click"}), "MainForm.button1_click");
  EXPECT_TRUE(r.function_names.contains("MainForm.button1_click"));
  ASSERT_TRUE(r.form_global);
  EXPECT_EQ(f.session->open_forms.at("main_form"), *opened);
  EXPECT_TRUE(r.host_info->known_globals.contains("tv"));

  // The form object is set by the top-level code, and found by name.
  auto object = form_object_by_name(*f.session, f.m, "main_form");
  // There are two levels to check: whether the lookup succeeded, and whether it found an object.
  // The object comes with a reference that has to be released.
  ASSERT_TRUE(object && *object);
  value_decref(f.m.heap, **object);
  EXPECT_EQ(host_object_type_name(*f.session, {"main_form"}), "Form");
  // A control reported without a type gives an empty text, while an unknown name or a path that
  // goes below a control gives nullopt. Callers can tell "no type known" from "no such object".
  EXPECT_EQ(host_object_type_name(*f.session, {"main_form", "x"}), "");
  EXPECT_EQ(host_object_type_name(*f.session, {"main_form", "nope"}), std::nullopt);
  EXPECT_EQ(host_object_type_name(*f.session, {"main_form", "button1", "z"}), std::nullopt);

  // The debugger's names in a frame of the form's module: its controls first, then forms,
  // declared forms, objects and "tv" as host objects; a declared form is not opened.
  f.session->form_declarations["settings"] = {"settings_form", "Settings"};
  f.session->object_descriptors["button1x"] = Json::object();
  // Turns a resolved name into a comparable text: the dotted path for a host reference, "object"
  // for another value, "none" when the name is unknown. The value is converted before its
  // reference is released, since the conversion still reads it.
  auto path_of = [&](const std::string& name) -> std::string {
    auto v = resolve_debug_name(*f.session, f.m, r.code_id, name);
    if (!v) return "none";
    HostValue hv = to_host_value(f.m, *v);
    value_decref(f.m.heap, *v);
    if (const auto* h = std::get_if<HostValue::Host>(&hv.v)) return vesk_pal::join(h->path, ".");
    return "object";
  };
  EXPECT_EQ(path_of("button1"), "main_form.button1");
  EXPECT_EQ(path_of("settings"), "settings");
  EXPECT_EQ(path_of("tv"), "tv");
  EXPECT_EQ(path_of("button1x"), "button1x");
  EXPECT_EQ(path_of("nothing"), "none");
  // Still the one request from opening the form: resolving "settings" gave a host reference and
  // did not create that form.
  EXPECT_EQ(f.calls().size(), 1u);
  // No module has the code id 999, so even the name of an existing control is not found.
  EXPECT_EQ(resolve_debug_name(*f.session, f.m, 999, "button1"), std::nullopt);

  // Opening the same instance again replaces the record.
  f.peer.send(R"({"kind":"reply","id":2,"ok":true,"value":{"instance":"main_form"}})");
  // Passing an instance name adds it to the request, unlike the first opening. The record is filed
  // under the same key, so the handle in the map must now be the new one.
  auto again = open_form(*f.session, f.m, "MainForm", "p/main_form.py", std::string("main_form"), nullptr);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(f.calls().back(), R"({"class_name":"MainForm","instance":"main_form","kind":"call","op":"create_form","id":2})");
  EXPECT_EQ(f.session->open_forms.at("main_form"), *again);
  // Reopening loads a separate module with its own code id, so an id kept from the earlier opening
  // does not lead to the new code.
  EXPECT_NE((*again)->code_id, r.code_id);
}

// What the dispatcher fills itself: `self` is the form object, so it can be handed on, closed
// over and looked into by name; a sender parameter is the control; the event's data follows.
TEST(FormMethods, SelfIsTheFormAndTheSenderTheControl) {
  FormFixture f;
  f.session->project = Json::parse(R"({"types":{"Button":{"behaviors":{"click":"click"}},
                                                "Timer":{"behaviors":{"tick":"tick"}}}})");
  // The handlers cover the parameter shapes: self alone, sender alone, and self with sender
  // followed by the event's data. They write to t1 or to the sender so that each binding leaves a
  // visible set message.
  f.source("p/main_form.py",
           "def helper(form, text):\n"
           "    form.t1.text = text\n"
           "\n"
           "\n"
           "class MainForm(Form):\n"
           "    def button1_click(self):\n"
           "        getattr(self, 't1').text = 'getattr'\n"
           "        show = lambda: self.t1\n"
           "        show().text = 'lambda'\n"
           "        helper(self, 'helper')\n"
           "        print(self is main_form)\n"
           "\n"
           "    def button2_click(sender):\n"
           "        sender.text = 'sender'\n"
           "\n"
           "    def pump1_click(self, sender, part, point):\n"
           "        helper(self, part + str(point))\n"
           "        print((lambda s: s is self.pump1)(sender))\n"
           "\n"
           "    def timer1_tick(self):\n"
           "        helper(self, 'tick')\n"
           "\n"
           "    @ai_tool\n"
           "    def put(self, text):\n"
           "        \"\"\"写入文本\"\"\"\n"
           "        helper(self, text)\n"
           "        return str(self is main_form)\n");
  // Device is not among the project's types, and pump1_click is wired all the same. The second
  // reply answers the registration of the tool put, which is request 2.
  f.peer.send(R"({"kind":"reply","id":1,"ok":true,"value":{"instance":"main_form","controls":[
      {"name":"button1","type_name":"Button"},{"name":"button2","type_name":"Button"},
      {"name":"t1","type_name":"TextBox"},{"name":"pump1","type_name":"Device"},
      {"name":"timer1","type_name":"Timer"}]}})");
  f.peer.send(R"({"kind":"reply","id":2,"ok":true,"value":{"registered":[{"function":"put"}]}})");
  auto opened = open_form(*f.session, f.m, "MainForm", "p/main_form.py", std::nullopt, nullptr);
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ((*opened)->implicit_params.at("MainForm.pump1_click").sender, "pump1");
  EXPECT_TRUE((*opened)->implicit_params.at("MainForm.pump1_click").self);
  // button2_click declares a sender but no self, so its first parameter must be given the control
  // and not the form.
  EXPECT_FALSE((*opened)->implicit_params.at("MainForm.button2_click").self);

  for (const char* event : {
           R"({"type":"ui","form":"main_form","object":"button1","event":"click"})",
           R"({"type":"ui","form":"main_form","object":"button2","event":"click"})",
           R"({"type":"ui","form":"main_form","object":"pump1","event":"click","args":["阀",3]})",
           R"({"type":"ui","form":"main_form","object":"timer1","event":"tick","timer_generation":1})",
           R"({"type":"ai_tool","form":"main_form","function":"put","tool":"Put","call":"c1","args":{"text":"ai"}})"}) {
    // Each event has to add at least one message and leave stderr empty, so a handler that was
    // silently skipped fails here, with the event printed.
    const size_t before = f.peer.messages().size();
    dispatch_host_message(*f.session, f.m, Json::parse(event));
    EXPECT_EQ(f.output("stderr"), std::vector<std::string>{}) << event;
    EXPECT_GT(f.peer.messages().size(), before) << event;
  }
  // Collects the property writes as "object=value", with the value as JSON text so that strings
  // keep their quotes.
  std::vector<std::string> sets;
  for (const Json& message : f.peer.messages())
    if (message.value("kind", "") == "set")
      sets.push_back(vesk_pal::cat(message.value("object", ""), "=", message.value("value", Json()).dump()));
  // The first three writes come from the single click on button1: through getattr, through the
  // lambda, and through the helper. For pump1 the data "阀" and 3 become part + str(point), which
  // is "阀3".
  EXPECT_EQ(sets, (std::vector<std::string>{"t1=\"getattr\"", "t1=\"lambda\"", "t1=\"helper\"", "button2=\"sender\"",
                                            "t1=\"阀3\"", "t1=\"tick\"", "t1=\"ai\""}));
  // The two lines come from button1 and pump1. The tool returns its comparison instead of printing
  // it, so that "True" appears in the last message.
  EXPECT_EQ(f.output("stdout"), (std::vector<std::string>{"True\n", "True\n"}));
  const Json result = f.peer.messages().back();
  EXPECT_EQ(result.value("kind", ""), "ai_tool_result");
  EXPECT_EQ(result.value("value", ""), "True");
}

// A host started again in the same process (a restart) opens its forms again: each opening
// gets the program of its own source and controls, whatever was opened before.
TEST(OpenForm, EachOpeningCompilesForItsOwnSourceAndControls) {
  // The handler uses self.label1, so this source compiles for a form that has that control and is
  // refused for one that does not.
  constexpr const char* kLabelForm =
      "class MainForm(Form):\n"
      "    def button1_click(self):\n"
      "        self.label1.text = '开'\n"
      "\n"
      "\n"
      "print('opened')\n";
  constexpr const char* kWithLabel =
      R"({"kind":"reply","id":1,"ok":true,"value":{"instance":"main_form","controls":[{"name":"button1","type_name":"Button"},{"name":"label1","type_name":"Label"}]}})";
  constexpr const char* kOtherInstance =
      R"({"kind":"reply","id":1,"ok":true,"value":{"instance":"second","controls":[{"name":"button1","type_name":"Button"},{"name":"label1","type_name":"Label"}]}})";
  const std::string changed = std::string(kLabelForm) + "print('changed')\n";
  struct Case {
    std::string source;
    const char* reply;
    std::vector<std::string> printed;  // empty: the compile fails
  };
  // Good and bad openings of the same source alternate, so a program or an error carried over from
  // an earlier opening would give the wrong result in the next one. The later cases vary the
  // source and then the instance name.
  const Case cases[] = {
      {kLabelForm, kWithLabel, {"opened\n"}},
      {kLabelForm, kMainFormReply, {}},  // no label1 on this form
      {kLabelForm, kWithLabel, {"opened\n"}},
      {changed, kWithLabel, {"opened\n", "changed\n"}},
      {kLabelForm, kOtherInstance, {"opened\n"}},
      {kLabelForm, kMainFormReply, {}},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    // Each case gets a new session while the process stays the same, which matches a host that is
    // started again.
    FormFixture f;
    f.source("p/main_form.py", cases[i].source);
    auto opened = f.open(cases[i].reply);
    if (cases[i].printed.empty()) {
      ASSERT_FALSE(opened);
      EXPECT_TRUE(opened.error().starts_with("VoraRa Dez 编译 p/main_form.py 失败：")) << opened.error();
      continue;
    }
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ(f.output("stdout"), cases[i].printed);
    EXPECT_EQ((*opened)->host_info->members.count("label1"), 1u);
  }
}

// The reply is a success but its value is a list. The form still opens, with an empty instance
// name and no controls, instead of failing.
TEST(OpenForm, NonObjectReplyGivesAnEmptyInstance) {
  FormFixture f;
  f.source("p/plain.py", "class MainForm(Form):\n    pass\n");
  auto opened = f.open(R"({"kind":"reply","id":1,"ok":true,"value":[1]})", "p/plain.py");
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ((*opened)->instance, "");
  EXPECT_TRUE((*opened)->controls.empty());
}

TEST(OpenForm, Failures) {
  {
    FormFixture f;
    f.source("p/main_form.py", "class MainForm(Form):\n    def f(self:\n");
    // A compile error is returned to the caller and not also written to stderr, and no record is
    // left among the open forms.
    auto r = f.open(kMainFormReply);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("VoraRa Dez 编译 p/main_form.py 失败：\np/main_form.py:")) << r.error();
    EXPECT_TRUE(f.output("stderr").empty());
    EXPECT_TRUE(f.session->open_forms.empty());
  }
  {
    FormFixture f;
    f.source("p/main_form.py", "class MainForm(Form):\n    pass\n\n\nraise ValueError('坏')\n");
    auto r = f.open(kMainFormReply);
    // An error raised while the module runs is told twice: in full with its origin on stderr, and
    // in short to the caller. The record is taken away again, so the form can't be found half
    // initialized.
    EXPECT_EQ(r.error(), "窗体 main_form 没有打开：模块初始化出错（ValueError: 坏）");
    ASSERT_EQ(f.output("stderr").size(), 1u);
    EXPECT_EQ(f.output("stderr")[0], "ValueError: 坏（p/main_form.py：第 5 行，<module>），在执行 模块初始化 时\n");
    EXPECT_FALSE(f.session->open_forms.contains("main_form"));
  }
  {
    FormFixture f;
    // The control exists but its type has no behavior jump, and that refuses the whole form. A
    // name that matches no control, as in the next case, gives just a warning.
    f.source("p/main_form.py", "class MainForm(Form):\n    def button1_jump(self):\n        pass\n");
    auto r = f.open(kMainFormReply);
    // The wiring's message, prefixed with where the function stands.
    EXPECT_EQ(r.error(), "p/main_form.py：第 2 行：MainForm.button1_jump：Button 没有行为 jump（有：click）");
  }
  {
    // A handler of a control the form does not have is no handler: the form opens, and the
    // author hears where the misspelt name is and what it likely meant.
    FormFixture f;
    f.source("p/main_form.py",
             "class MainForm(Form):\n    def helper(self):\n        pass\n\n    def buton1_click(self):\n        pass\n\n"
             "    def gauge9_click(self):\n        pass\n");
    auto r = f.open(kMainFormReply);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(f.output("stderr"),
              (std::vector<std::string>{
                  "p/main_form.py：第 5 行：MainForm.buton1_click 不会被调用：窗体 main_form 上没有叫 buton1 的控件；"
                  "是不是 button1_click？\n",
                  "p/main_form.py：第 8 行：MainForm.gauge9_click 不会被调用：窗体 main_form 上没有叫 gauge9 的控件\n"}));
  }
  {
    FormFixture f;
    f.source("p/main_form.py", kForm);
    // The runtime's own text follows the PermissionError label when the refusal brings one.
    auto r = f.open(R"({"kind":"reply","id":1,"ok":false,"denied":true,"error":"不许"})");
    EXPECT_EQ(r.error(), "PermissionError: 不许");
    // No reply is queued for this second opening, so the unreadable source has to end it before a
    // request would wait for an answer.
    EXPECT_EQ(open_form(*f.session, f.m, "MainForm", "p/none.py", std::nullopt, nullptr).error(),
              "读不了 p/none.py：No such file or directory");
  }
}

TEST(OpenForm, InitialPropertiesAreAssigned) {
  FormFixture f;
  f.source("p/main_form.py", kForm);
  const Json props = Json::parse(R"({"speed":3,"label":"泵"})");
  auto opened = f.open(kMainFormReply, "p/main_form.py", &props);
  ASSERT_TRUE(opened) << opened.error();
  // Unlike reading the slot directly, this hands out a reference, which is released after the
  // loop.
  auto object = module_global_get(f.m, (*opened)->code_id, *(*opened)->form_global);
  ASSERT_TRUE(object);
  for (const char* name : {"speed", "label"}) {
    auto v = get_attr(f.m, *object, name);
    // One property is a number and the other a text. The check is that both exist on the form
    // object once the opening is done, and each value read must be released.
    ASSERT_TRUE(v) << name;
    value_decref(f.m.heap, *v);
  }
  value_decref(f.m.heap, *object);
}

TEST(FormsByName, DeclaredFormsOpenOnFirstUse) {
  FormFixture f;
  f.session->form_declarations["settings"] = {"settings_form", "Settings"};
  // "lost" is declared but no script is provided for it, which separates the two failures below: a
  // name the project does not know, and a known form whose file is missing.
  f.session->form_declarations["lost"] = {"lost_form", "Lost"};
  f.source("p/settings_form.py", "class Settings(Form):\n    pass\n");

  EXPECT_EQ(form_record_by_name(*f.session, f.m, "nope").error(), "工程里没有窗体 nope");
  EXPECT_EQ(form_record_by_name(*f.session, f.m, "lost").error(), "找不到窗体 lost 的脚本（lost_form.py）");
  auto none = form_object_by_name(*f.session, f.m, "nope");
  ASSERT_TRUE(none);
  // For the object lookup an unknown name is a success with nothing in it, while the record lookup
  // above treats the same name as an error.
  EXPECT_FALSE(*none);
  // None of the failed lookups reached the runtime.
  EXPECT_TRUE(f.calls().empty());

  f.peer.send(R"({"kind":"reply","id":1,"ok":true,"value":{"instance":"settings"}})");
  auto opened = form_record_by_name(*f.session, f.m, "settings");
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_EQ(f.calls(), (std::vector<std::string>{R"({"class_name":"Settings","kind":"call","op":"create_form","id":1})"}));
  // Open now: no second request.
  EXPECT_EQ(*form_record_by_name(*f.session, f.m, "settings"), *opened);
  EXPECT_EQ(f.calls().size(), 1u);
}

TEST(FormsByName, ProjectSelections) {
  SessionFixture f;
  // The list names instance a twice and contains a number among the commands and a text among the
  // forms. The commands of both entries for a are joined in order, and what has the wrong kind is
  // skipped.
  f.session->project = Json::parse(R"({"forms":[{"instance":"a","commands":["保存",1,"退出"]},{"instance":"b"},
                                                {"instance":"a","commands":["帮助"]},"x"]})");
  f.session->form_declarations["a"] = {"a", ""};
  f.session->form_declarations["b"] = {"b", ""};
  f.session->object_descriptors["pump"] = Json::parse(R"({"name":"pump","type_name":"Equipment"})");
  f.session->object_descriptors["tank"] = Json::parse(R"({"name":"tank","type_name":""})");

  EXPECT_EQ(instance_commands(&f.session->project["forms"], "a"), (std::vector<std::string>{"保存", "退出", "帮助"}));
  auto names = form_host_names(*f.session, "a", {"tank"});
  // The result leaves out the form's own name, a, and tank, which was passed in. It is compared as
  // a set, so just the last place, held by tv, is fixed.
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), (std::set<std::string>{"pump", "b", "tv"}));
  EXPECT_EQ(names.back(), "tv");
  EXPECT_EQ(host_object_type_name(*f.session, {"pump"}), "Equipment");
  // A project object with an empty type counts as unknown here, whereas a control on an open form
  // with no type gives an empty text.
  EXPECT_EQ(host_object_type_name(*f.session, {"tank"}), std::nullopt);
  EXPECT_EQ(host_object_type_name(*f.session, {"b"}), "Form");

  // The placements are added as b and then a, and must come back sorted by control name.
  for (const char* control : {"b", "a"}) {
    CustomControlBinding binding;
    binding.host_form = "main";
    binding.control_name = control;
    binding.instance_id = std::string("id_") + control;
    f.session->custom_by_placement[{"main", control}] = binding;
  }
  auto placed = controls_on_form(*f.session, "main");
  ASSERT_EQ(placed.size(), 2u);
  EXPECT_EQ(placed[0].control_name, "a");
  EXPECT_TRUE(controls_on_form(*f.session, "other").empty());
}

TEST(SessionHost, OutputAndTheOperationsStillToCome) {
  SessionFixture f;
  // The text has no line end, and it has to arrive unchanged, as one piece, without one being
  // added.
  f.m.host->write_output("a-b");
  EXPECT_EQ(f.output("stdout"), (std::vector<std::string>{"a-b"}));
  // With no arguments the name is refused as unknown, the same answer that a wrong argument count
  // gets elsewhere.
  EXPECT_EQ(f.m.host->call_function(f.m, "_call", {}).error(), "宿主没有原生函数 _call");
  EXPECT_FALSE(f.m.host->in_ai_call());
}

}  // namespace
