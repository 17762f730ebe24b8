// The host link on the runtime's side, over a body whose host is a recording outbox: the project
// event, messages held before "ready", host calls, closing forms, debugger state and AI calls.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "platform-window/event_loop.h"
#include "platform-window/window.h"
#include "vesk-pal/text.h"
#include "vesk-runtime/form_window.h"
#include "vesk-fm/document.h"
#include "vesk-project/project.h"
#include "vesk-runtime/body_start.h"
#include "vesk-runtime/host_link.h"
#include "vesk-runtime/object_model.h"
#include "vesk-runtime/runtime_info.h"
#include "reference_image.h"
#include "test_fonts.h"
#include "vesk-render/canvas.h"
#include "vesk-text/text.h"
#include "vesk-ui/draw.h"
#include "vesk3d/scene/model.h"
#include "vesk-ui/form.h"
#include "vesk-ui/props.h"

namespace vesk_runtime {
namespace {

// Stands in for the host's end of the link and keeps what the body sends. It shares its mutex with
// Rig::take, so a message may be recorded on one thread while the test empties the list on
// another.
class RecordingOutbox final : public HostOutbox {
 public:
  bool send(Json message) override {
    std::lock_guard lock(mutex);
    sent.push_back(std::move(message));
    return true;
  }
  void close() override {}
  std::mutex mutex;
  std::vector<Json> sent;
};

// The name is the instance by which messages address the form, while the class comes from the
// text's first line. The two may differ, as with instance main of class MainForm.
std::shared_ptr<vesk_ui::FormState> form_from(const std::string& name, const std::string& text) {
  auto doc = vesk_fm::fm_parse_document(text);
  EXPECT_TRUE(doc) << doc.error();
  auto form = vesk_ui::load_form_layers(vesk_ui::Catalog::builtin(), name, *doc);
  EXPECT_TRUE(form) << form.error();
  return std::make_shared<vesk_ui::FormState>(std::move(*form));
}

// The Label serves the property reads and writes, and the Timer serves the timer and
// acknowledgement checks.
std::string form_text(const std::string& cls) {
  return "Form " + cls + ":\n    width = 200\n    height = 100\n    Label lbl:\n        text = \"a\"\n"
         "    Timer tmr:\n        interval = 100\n";
}

// A body with a run whose host records what it is sent; the Studio sink records too.
struct Rig {
  std::shared_ptr<platform_window::UserEventQueue> queue = std::make_shared<platform_window::UserEventQueue>();
  std::unique_ptr<DesktopBody> body = body_create(queue);
  std::shared_ptr<RecordingOutbox> outbox = std::make_shared<RecordingOutbox>();
  std::vector<Json> studio;
  std::vector<std::string> errors;

  // The host has an outbox but no running thread. The body starts as not ready and holds its
  // messages, so a test that expects them in the outbox first sets host_ready or dispatches
  // "ready". The sinks capture this, so a Rig must stay where it was built.
  Rig() {
    auto run = std::make_shared<BodyRun>();
    run->host = InProcessHost{outbox, std::make_shared<std::atomic<bool>>(false),
                              std::make_shared<std::atomic<bool>>(false), std::thread()};
    body->run = run;
    body->script_sink = [this](const Json& m) { host_link_send(*body, m); };
    body->host_dispatch = HostMessageDispatcher{};
    body->studio_sink = [this](const Json& m) { studio.push_back(m); };
    body->output_sink = [this](std::string_view stream, std::string_view text) {
      // Other streams are dropped, so the tests can count errors without ordinary output in
      // between.
      if (stream == "stderr") errors.emplace_back(text);
    };
  }
  // Returns the form's index, which is also its key in the body's maps of timers, tickers and
  // embedded forms. With window set, the form counts as shown although no real window exists.
  size_t add_form(const std::string& name, bool window) {
    OpenForm f;
    f.state = form_from(name, form_text(name == "main" ? "MainForm" : name));
    if (window) f.window_slot = FormWindowSlot{static_cast<uint32_t>(body->forms.size() + 1), false, nullptr};
    body->forms.push_back(std::move(f));
    return body->forms.size() - 1;
  }
  // Runs the dispatcher on the test's own thread, so a direct reply is already in the outbox when
  // this returns.
  void dispatch(const Json& m) { HostMessageDispatcher{}(*body, nullptr, m); }
  // Empties the outbox as it reads, so each call gives what was sent since the one before. Several
  // tests call it just to discard messages that do not matter to the next check.
  std::vector<Json> take() {
    std::lock_guard lock(outbox->mutex);
    return std::exchange(outbox->sent, {});
  }
};

Json parse(const char* text) { return Json::parse(text); }

// Gives the keys in iteration order. The tests compare them with lists that are not alphabetical,
// so they rely on Json keeping insertion order.
std::vector<std::string> keys_of(const Json& j) {
  std::vector<std::string> out;
  for (auto it = j.begin(); it != j.end(); ++it) out.push_back(it.key());
  return out;
}

// A message for an in-process host whose thread has ended is dropped, and each such message posts
// one host-ended event: the body then ends as for a host that has gone.
TEST(HostSend, EachMessageForAnEndedInProcessHostPostsHostEnded) {
  class EndedOutbox final : public HostOutbox {
   public:
    bool send(Json) override { return false; }
    void close() override {}
  };
  Rig rig;
  // Replaces the recording outbox with one that refuses. With host_ready set below, the messages
  // are tried at once and not held.
  std::get<InProcessHost>(rig.body->run->host).outbox = std::make_shared<EndedOutbox>();
  rig.body->host_ready = true;
  for (int i = 0; i < 2; ++i) host_link_send(*rig.body, Json{{"kind", "event"}, {"n", i}});
  // Drains the queue and counts the one event type; other events add 0. The two refused messages
  // must give 2, so the events are not merged into one.
  size_t ended = 0;
  while (auto e = body_event_take(*rig.queue)) ended += std::holds_alternative<body_event::HostEnded>(*e);
  EXPECT_EQ(ended, 2u);
}

// Key order is part of what is checked here, so adding or moving a key in build_project_event
// means updating these lists and dumps.
TEST(ProjectEvent, KeysInOrderAndWhatTheBuildOffers) {
  auto project = vesk_project::load_project(TOLVA_SOURCE_DIR "/tests/fixtures/run/hello");
  ASSERT_TRUE(project) << project.error();
  Rig rig;
  const Json e = build_project_event(*rig.body, *project);
  EXPECT_EQ(keys_of(e), (std::vector<std::string>{"root", "startup", "paths", "forms", "types", "methods_zh", "objects",
                                                  "breakpoints", "debug", "overlay", "kind", "type", "vorara", "vesk3d",
                                                  "veskrt"}));
  EXPECT_EQ(e["veskrt"].dump(),
            R"({"available_modules":14143,"available_features":["render-vesk2d-d3d12","vesk3d","veskai","veskai-infer",)"
            R"("ai-train","veskbus","veskstore","veskweb","veskllm","dev-tools"],"authoritative_host":true})");
  EXPECT_EQ(e["types"]["Form"]["form_behaviors"].dump(), R"({"key_down":0,"key_up":0,"tick":500})");
  EXPECT_EQ(e["types"]["Button"]["behaviors"]["click"], "on_click");
  EXPECT_EQ(keys_of(e["types"]["Button"]),
            (std::vector<std::string>{"checked_writes", "checked_write_properties", "properties", "writable", "behaviors",
                                      "form_behaviors", "methods", "aliases", "behavior_aliases", "method_aliases",
                                      "method_params"}));
  ASSERT_EQ(e["forms"].size(), 1u);
  EXPECT_EQ(e["forms"][0].dump(), R"({"instance":"Main","class_name":"Main","module":"Main","commands":[]})");
  // With nothing to overlay the key is still there with an empty object, whereas "bundle" is left
  // out altogether.
  EXPECT_EQ(e["overlay"], Json::object());
  EXPECT_FALSE(e.contains("bundle"));

  // The smallest project: a root and a startup script. The script's own folder comes first in the
  // paths and the root's objects folder second, and empty collections are written as [] or {} and
  // not as null.
  vesk_project::Project empty;
  empty.root = "/p";
  empty.startup_script = "/p/scripts/startup.py";
  const Json none = build_project_event(*rig.body, empty);
  EXPECT_EQ(none["paths"].dump(), R"(["/p/scripts","/p/objects"])");
  EXPECT_EQ(none["forms"], Json::array());
  EXPECT_EQ(none["breakpoints"], Json::array());
  EXPECT_EQ(none["vorara"], Json::object());
  EXPECT_EQ(none["vesk3d"], Json::object());
}

TEST(ProjectEvent, MenuCommandsControllerPortsAndSceneDevices) {
  auto project = vesk_project::load_project(TOLVA_SOURCE_DIR "/tests/fixtures/run/described");
  ASSERT_TRUE(project) << project.error();
  Rig rig;
  // The controller and scene sections are keyed by form instance first and by control name second,
  // so equal control names on two forms stay apart.
  const Json e = build_project_event(*rig.body, *project);
  // Each command once, where it first appears (file.open comes again under 帮助).
  EXPECT_EQ(e["forms"][0]["commands"].dump(), R"(["file.open","file.save","help","about"])");
  // board1's blank code_file means the program in the form's folder; board2's read-only state
  // is no output; board3's contract is missing, so it is left out.
  EXPECT_EQ(e["vorara"].dump(),
            R"({"Main":{"board1":{"events":{"button":["count"]},"outputs":{"io.led":["value"],"pump.start":["speed"]}},)"
            R"("board2":{"events":{"level":["v"]},"outputs":{}}}})");
  const Json& pump = e["vesk3d"]["Main"]["pump1"];
  EXPECT_EQ(pump["tag"], "P-101");
  // A value the device lacks is written as null under its key and not left out.
  EXPECT_EQ(pump["object"], nullptr);
  EXPECT_EQ(pump["source"], "parts/pump.fm");
  // Both entries carry the same five keys whatever their type. The colour has no unit or bounds,
  // so it shows an empty unit and null for min and max.
  EXPECT_EQ(pump["params"].dump(),
            R"({"speed":{"type":"Float","default":50.0,"unit":"rpm","min":0.0,"max":100.0},)"
            R"("colour":{"type":"Color","default":"#FF8000","unit":"","min":null,"max":null}})");
  EXPECT_EQ(pump["states"]["running"].dump(), R"({"type":"Boolean","default":false,"unit":"","min":null,"max":null})");
  EXPECT_EQ(pump["ports"].dump(), R"(["inlet"])");
}

// Builds the declarations directly, without a project, to reach values at the edges: a colour
// outside 0 to 1, a default that is not a number and a bound on one side alone.
TEST(ProjectEvent, ParameterSchemaWritesColoursAndBounds) {
  std::vector<vesk3d::ParamDecl> params(3);
  params[0].name = "c1";
  params[0].type = vesk3d::ParamType::Color;
  // Channels are scaled to 255 and rounded: 1.0 gives FF, 0.5 gives 127.5 and so 80, and 0.0 gives
  // 00. Alpha is not written.
  params[0].default_value = vesk3d::ExprValue::color({1.0f, 0.5f, 0.0f, 1.0f});
  params[1].name = "c2";
  params[1].type = vesk3d::ParamType::Color;
  // Channels are clamped before they are scaled: 1.2 becomes FF, -0.1 becomes 00, and 0.25 gives
  // 63.75, which rounds to 64 or hex 40.
  params[1].default_value = vesk3d::ExprValue::color({1.2f, -0.1f, 0.25f, 1.0f});
  params[2].name = "n";
  params[2].type = vesk3d::ParamType::Integer;
  // JSON has no NaN, so this default must come out as null. The bounds are written as
  // floating-point numbers even for an Integer, which is why -1 appears as -1.0.
  params[2].default_value = vesk3d::ExprValue::number(std::nan(""));
  params[2].min = -1;
  const Json schema = parameter_schema(params);
  EXPECT_EQ(schema["c1"]["default"], "#FF8000");
  EXPECT_EQ(schema["c2"]["default"], "#FF0040");
  EXPECT_EQ(schema["n"].dump(), R"({"type":"Integer","default":null,"unit":"","min":-1.0,"max":null})");
}

// The body holds at most 1,000 messages. Of the 1,001 sent here, numbered 0 to 1000, the last is
// dropped, so the earliest messages survive in order.
TEST(HostLink, MessagesHeldBeforeReadyFollowTheProjectEventAndTheSurplusIsLost) {
  Rig rig;
  rig.body->run->project = std::make_shared<vesk_project::Project>();
  for (int i = 0; i < 1001; ++i) body_send_script_message(*rig.body, Json{{"n", i}});
  EXPECT_TRUE(rig.take().empty());
  // One "ready" does three things: it sends the project event, then the held messages, and it
  // tells the Studio that the run has started.
  rig.dispatch(parse(R"({"kind":"ready","version":"3.11","implementation":"vorara","executable":"x"})"));
  const auto sent = rig.take();
  // One project event and 1,000 held messages. The project must come first, ahead of messages that
  // were queued before it.
  ASSERT_EQ(sent.size(), 1001u);
  EXPECT_EQ(sent[0]["type"], "project");
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(sent[static_cast<size_t>(i) + 1]["n"], i);
  // The status takes python from the message's version and engine from its implementation. This
  // "ready" carries no init_us, so the field is null.
  ASSERT_EQ(rig.studio.size(), 1u);
  EXPECT_EQ(rig.studio[0].dump(),
            R"({"kind":"status","state":"running","python":"3.11","engine":"vorara","executable":"x","init_us":null})");
  // Once the host is ready a message goes straight to the outbox and is no longer held.
  body_send_script_message(*rig.body, Json{{"n", "now"}});
  EXPECT_EQ(rig.take().at(0)["n"], "now");
}

// Each call must get exactly one reply, even when its operation is unknown, because a script waits
// for it. The id is copied back as it came, and is null when the call had none.
TEST(HostLink, CallsAnswerWithTheirErrors) {
  Rig rig;
  rig.body->host_ready = true;
  // The form counts as shown, which the last case needs: a form already on screen cannot be shown
  // as modal.
  rig.add_form("main", true);
  struct Case {
    const char* request;
    const char* reply;
  };
  // The cases run in order on one body, so the get with id 10 reads the "b" stored by id 9.
  // Instance names are case-sensitive: Main does not find main. A form is created by class name,
  // so giving just the instance fails. An ai_call key marks a request as coming from an AI tool
  // even when its value is null, and that refusal comes before the check for a form already shown.
  const Case cases[] = {
      {R"({"kind":"call","op":"frobnicate","id":3})", R"({"kind":"reply","id":3,"ok":false,"error":"未知请求 frobnicate"})"},
      {R"({"kind":"call","id":4})", R"({"kind":"reply","id":4,"ok":false,"error":"未知请求 "})"},
      {R"({"kind":"call","op":"show_form","form":"x","id":5})", R"({"kind":"reply","id":5,"ok":false,"error":"没有窗体 x"})"},
      {R"({"kind":"call","op":"get","form":"Main","object":"lbl","prop":"text"})",
       R"({"kind":"reply","id":null,"ok":false,"error":"没有窗体 Main"})"},
      {R"({"kind":"call","op":"create_form","class_name":"Other","id":6})",
       R"({"kind":"reply","id":6,"ok":false,"error":"工程里没有可用的窗体类 Other"})"},
      {R"({"kind":"call","op":"create_form","class_name":"MainForm","id":7})",
       R"({"kind":"reply","id":7,"ok":true,"value":{"instance":"main","controls":[{"name":"lbl","type_name":"Label"},{"name":"tmr","type_name":"Timer"}]}})"},
      {R"({"kind":"call","op":"create_form","instance":"main","id":8})",
       R"({"kind":"reply","id":8,"ok":false,"error":"工程里没有可用的窗体类 "})"},
      {R"({"kind":"call","op":"set","form":"main","object":"lbl","prop":"text","value":"b","id":9})",
       R"({"kind":"reply","id":9,"ok":true,"value":null})"},
      {R"({"kind":"call","op":"get","form":"main","object":"lbl","prop":"text","id":10})",
       R"({"kind":"reply","id":10,"ok":true,"value":"b"})"},
      {R"({"kind":"call","op":"describe","object":"pump9","id":11})",
       R"({"kind":"reply","id":11,"ok":false,"error":"没有设备对象 pump9"})"},
      {R"({"kind":"call","op":"show_modal","form":"main","ai_call":null,"id":12})",
       R"({"kind":"reply","id":12,"ok":false,"error":"AI 工具里不能打开对话框或模态窗体"})"},
      {R"({"kind":"call","op":"show_modal","form":"main","id":13})",
       R"({"kind":"reply","id":13,"ok":false,"error":"main 已经显示，不能再以模态方式显示"})"},
  };
  for (const Case& c : cases) {
    rig.dispatch(parse(c.request));
    const auto sent = rig.take();
    ASSERT_EQ(sent.size(), 1u) << c.request;
    EXPECT_EQ(sent[0].dump(), c.reply) << c.request;
  }
}

// A plain "set" has no reply: a failure is reported on stderr, and the script is not told. The
// empty outbox at the end confirms this for the whole test.
TEST(HostLink, SetMessagesStoreOrReportAndTimerAcksFollowTheGeneration) {
  Rig rig;
  rig.body->host_ready = true;
  rig.add_form("main", false);
  rig.dispatch(parse(R"({"kind":"set","form":"main","object":"lbl","prop":"text","value":"已启动"})"));
  EXPECT_EQ(vesk_ui::form_get_object_prop(*rig.body->forms[0].state, *rig.body->catalogue, "lbl", "text"), Json("已启动"));
  rig.dispatch(parse(R"({"kind":"set","form":"main","object":"nope","prop":"text","value":"x"})"));
  ASSERT_EQ(rig.errors.size(), 1u);
  EXPECT_TRUE(rig.errors[0].starts_with("nope.text: ")) << rig.errors[0];
  EXPECT_TRUE(rig.errors[0].ends_with("\n"));
  // A set for a form that does not exist is dropped without an error, so the count stays at 1. An
  // unknown object on a known form, as above, is reported.
  rig.dispatch(parse(R"({"kind":"set","form":"ghost","object":"lbl","prop":"text","value":"x"})"));
  EXPECT_EQ(rig.errors.size(), 1u);

  // Timers are keyed by form index and control name, since two forms may each have a control
  // called tmr.
  const ControlKey key{0, "tmr"};
  auto in_flight = std::make_shared<std::atomic<bool>>(true);
  // The timer is in its third generation with a tick under way. An acknowledgement from generation
  // 2 belongs to an earlier start and must not clear the flag of the current one; neither may a
  // negative number. Generation 3 clears it.
  rig.body->timer_generations[key] = 3;
  rig.body->timer_in_flight[key] = in_flight;
  rig.dispatch(parse(R"({"kind":"timer_ack","form":"main","object":"tmr","generation":2})"));
  EXPECT_TRUE(in_flight->load());
  rig.dispatch(parse(R"({"kind":"timer_ack","form":"main","object":"tmr","generation":-3})"));
  EXPECT_TRUE(in_flight->load());
  rig.dispatch(parse(R"({"kind":"timer_ack","form":"main","object":"tmr","generation":3})"));
  EXPECT_FALSE(in_flight->load());
  // A message without a kind is ignored: it brings no reply and no failure.
  rig.dispatch(parse(R"({"text":"no kind"})"));
  EXPECT_TRUE(rig.take().empty());
}

// Shortens messages to strings that can be compared: a UI event of form a becomes "a:on_show", and
// anything else becomes its type, or its kind if it has no type, such as "quit" or "reply".
std::vector<std::string> ui_events(const std::vector<Json>& sent) {
  std::vector<std::string> out;
  for (const Json& m : sent)
    if (m.value("type", "") == "ui") out.push_back(m["form"].get<std::string>() + ":" + m["event"].get<std::string>());
    else out.push_back(m.value("type", m.value("kind", "")));
  return out;
}

// A form with two root Panels, a Panel inside a GroupBox, a CustomControl and a few controls
// the built-in methods serve.
std::string host_form_text(const std::string& cls) {
  // The sizes matter to the checks: p1 is 100 by 80 with a padding of 4, which leaves 92 by 72 for
  // an embedded form. The nested Panel and the Label are there to be refused as targets.
  return "Form " + cls + ":\n    width = 400\n    height = 300\n"
         "    Panel p1:\n        left = 0\n        top = 0\n        width = 100\n        height = 80\n"
         "        padding = 4\n"
         "    Panel p2:\n        left = 100\n        top = 0\n        width = 100\n        height = 80\n"
         "    GroupBox g:\n        left = 0\n        top = 100\n        width = 150\n        height = 100\n"
         "        Panel inner:\n            width = 50\n            height = 50\n"
         "    CustomControl cc:\n        left = 200\n        top = 100\n        width = 80\n        height = 60\n"
         "    Label lbl:\n        text = \"a\"\n        left = 300\n"
         "    Memo memo:\n        left = 300\n        top = 40\n"
         "    ComboBox combo:\n        items = \"a\\nb\"\n        left = 300\n        top = 200\n"
         "    ListView lv:\n        left = 300\n        top = 250\n"
         "    SerialPort sp:\n        port = \"COM1\"\n"
         "    Timer tmr:\n        interval = 100\n";
}

// A form that is not claimed counts as not yet created and can be neither embedded nor a host.
// Claiming by default spares the tests a create_form call for each form.
size_t add_host_form(Rig& rig, const std::string& name, bool window, bool claimed = true) {
  OpenForm f;
  f.state = form_from(name, host_form_text(name));
  f.claimed = claimed;
  if (window) f.window_slot = FormWindowSlot{static_cast<uint32_t>(rig.body->forms.size() + 1), false, nullptr};
  rig.body->forms.push_back(std::move(f));
  return rig.body->forms.size() - 1;
}

// Turns the result into "ok" or the error text, so both outcomes can be compared as strings.
std::string show_in(Rig& rig, const std::string& form, const std::string& host, const std::string& panel) {
  auto shown = show_in_form(*rig.body, form, host, panel);
  return shown ? "ok" : shown.error();
}

TEST(Embedding, ShowInFormChecksInOrderAndDisplacesTheFormInThePanel) {
  Rig rig;
  rig.body->host_ready = true;
  // Two forms count as shown, a to e have no window, and late is left unclaimed. The order of
  // these calls fixes the indices, from main at 0 and dlg at 1.
  const size_t main = add_host_form(rig, "main", true);
  rig.body->main_form = main;
  const size_t dlg = add_host_form(rig, "dlg", true);
  const size_t a = add_host_form(rig, "a", false), b = add_host_form(rig, "b", false);
  add_host_form(rig, "c", false);
  add_host_form(rig, "d", false);
  add_host_form(rig, "e", false);
  add_host_form(rig, "late", false, false);
  (void)dlg;
  struct Case {
    const char *form, *host, *panel, *outcome;
  };
  // Where two reasons apply, the case fixes which is reported: main already has a window, yet it
  // is refused for being the main form, so that check comes before the one for a form already
  // shown.
  const Case refused[] = {
      {"x", "main", "p1", "没有窗体 x"},
      {"a", "y", "p1", "没有宿主窗体 y"},
      {"late", "main", "p1", "窗体 late 尚未创建"},
      {"main", "dlg", "p1", "主窗体不能作为嵌入页"},
      {"dlg", "main", "p1", "dlg 已经以独立或模态方式显示，不能嵌入"},
      {"a", "late", "p1", "宿主窗体 late 尚未创建"},
      {"a", "main", "nope", "宿主窗体里没有 Panel nope"},
      {"a", "main", "lbl", "目标 lbl 不是 Panel"},
      {"a", "main", "inner", "当前只支持宿主窗体根级 Panel，嵌套 Panel 需要独立裁剪范围"},
      {"a", "a", "p1", "窗体不能嵌入自身"},
  };
  for (const Case& c : refused) EXPECT_EQ(show_in(rig, c.form, c.host, c.panel), c.outcome) << c.form << "/" << c.panel;
  // A refused request must leave no trace, neither a recorded embedding nor a message to the host.
  EXPECT_TRUE(rig.body->embedded_forms.empty());
  EXPECT_TRUE(rig.take().empty());

  // a fills p1 and is shown at once: its host has a window. The panel's padding is inside.
  EXPECT_EQ(show_in(rig, "a", "main", "p1"), "ok");
  EXPECT_EQ(ui_events(rig.take()), (std::vector<std::string>{"a:on_show"}));
  // The panel's 100 by 80 less 4 on each side gives 92 by 72. The override replaces the form's own
  // 400 by 300 for as long as it sits in the panel.
  EXPECT_EQ(rig.body->forms[a].state->size_override, (vesk_ui::Size{92, 72}));
  EXPECT_TRUE(rig.body->timers.count({a, "tmr"}));
  // The embedded form has no window of its own; switching its Timer off still stops it.
  rig.dispatch(parse(R"({"kind":"set","form":"a","object":"tmr","prop":"enabled","value":false})"));
  EXPECT_FALSE(rig.body->timers.count({a, "tmr"}));
  rig.dispatch(parse(R"({"kind":"set","form":"a","object":"tmr","prop":"enabled","value":true})"));
  EXPECT_TRUE(rig.body->timers.count({a, "tmr"}));
  // Showing a form again where it already is succeeds but does nothing, so on_show does not run
  // twice.
  EXPECT_EQ(show_in(rig, "a", "main", "p1"), "ok");
  EXPECT_TRUE(rig.take().empty());

  // b takes p1: a keeps its host, loses its panel, and gets on_show again when shown again.
  rig.body->focus_embedded[main] = a;
  EXPECT_EQ(show_in(rig, "b", "main", "p1"), "ok");
  EXPECT_EQ(ui_events(rig.take()), (std::vector<std::string>{"b:on_show"}));
  // Two maps record an embedding. A displaced form leaves embedded_forms, which lists the forms
  // now in a panel, but stays in embedded_host_of, which ties it to its host. That tie is why
  // show_form and another host are refused below.
  EXPECT_FALSE(rig.body->embedded_forms.count(a));
  EXPECT_EQ(rig.body->embedded_host_of.at(a), main);
  EXPECT_FALSE(rig.body->forms[a].state->size_override);
  EXPECT_FALSE(rig.body->focus_embedded.count(main));
  rig.dispatch(parse(R"({"kind":"call","op":"show_form","form":"a","id":1})"));
  EXPECT_EQ(rig.take().at(0)["error"], "a 属于宿主 Panel，不能同时作为独立窗体显示");
  EXPECT_EQ(show_in(rig, "a", "main", "p2"), "ok");
  EXPECT_EQ(ui_events(rig.take()), (std::vector<std::string>{"a:on_show"}));
  // A form moves between panels of its host only after something has displaced it. Here a still
  // fills p2, so p1 is refused.
  EXPECT_EQ(show_in(rig, "a", "main", "p1"), "窗体当前显示在另一个 Panel 中");
  // This pushes a out of p2, so the next refusal is about its host and not about a panel it still
  // fills.
  EXPECT_EQ(show_in(rig, "c", "main", "p2"), "ok");
  EXPECT_EQ(show_in(rig, "a", "dlg", "p1"), "窗体已经属于其他宿主，不能跨宿主嵌入");
  // b sits in a panel itself, and panels nest one level deep. CustomControl targets follow a
  // different limit.
  EXPECT_EQ(show_in(rig, "c", "b", "p1"), "不支持把窗体嵌入另一个嵌入窗体（嵌套深度超过1）");

  // A form without a window holds e: no on_show yet, and it cannot be embedded itself; e's
  // CustomControl cannot take d (a loop).
  rig.take();
  EXPECT_EQ(show_in(rig, "e", "d", "p1"), "ok");
  EXPECT_TRUE(rig.take().empty());
  EXPECT_EQ(show_in(rig, "d", "main", "p1"), "含有嵌入页的窗体不能再作为子窗体");
  // e already sits inside d, so putting d into e would close a ring that no walk up the hosts
  // could leave.
  EXPECT_EQ(show_in(rig, "d", "e", "cc"), "检测到循环嵌入，已阻止");
  (void)b;
}

// Embedding k1 to k16, each in the form before it, makes 16 links. Adding k17 would make the 17th,
// so it is refused.
TEST(Embedding, CustomControlChainsStopAtSixteenHosts) {
  Rig rig;
  for (int i = 0; i <= 17; ++i) add_host_form(rig, vesk_pal::cat("k", i), false);
  for (int i = 1; i <= 16; ++i)
    ASSERT_EQ(show_in(rig, vesk_pal::cat("k", i), vesk_pal::cat("k", i - 1), "cc"), "ok") << i;
  EXPECT_EQ(show_in(rig, "k17", "k16", "cc"), "扩展控件嵌入深度超过上限（16）");
}

// The host's picture holds the embedded form inside the panel's padding, clipped to it.
TEST(Embedding, PanelsShowTheirFormsInTheHostsPicture) {
  (void)tolva_test::kTestFontsSet;
  Rig rig;
  // The forms are marked as claimed here because show_in_form refuses a form that has not been
  // created.
  auto add = [&](const std::string& name, const std::string& text) {
    OpenForm f;
    f.state = form_from(name, text);
    f.claimed = true;
    rig.body->forms.push_back(std::move(f));
  };
  add("main", "Form Main:\n    width = 240\n    height = 160\n    color = \"#E0E0E0\"\n"
              "    Panel p1:\n        left = 20\n        top = 30\n        width = 200\n        height = 110\n"
              "        padding = 6\n    Label title:\n        text = \"宿主\"\n        left = 20\n        top = 4\n");
  add("a", "Form A:\n    width = 400\n    height = 300\n    color = \"#3060C0\"\n"
           "    Label l:\n        text = \"嵌入页\"\n        left = 10\n        top = 10\n        width = 120\n"
           "        text_color = \"#FFFFFF\"\n    Button b:\n        text = \"按钮\"\n        left = 120\n        top = 60\n"
           "        width = 120\n        height = 32\n");
  ASSERT_EQ(show_in(rig, "a", "main", "p1"), "ok");
  // The panel's 200 by 110 less a padding of 6 on each side.
  EXPECT_EQ(rig.body->forms[1].state->size_override, (vesk_ui::Size{188, 98}));

  auto pixels = vesk_render::PixelBuffer::make(240, 160);
  ASSERT_TRUE(pixels);
  vesk_render::Canvas canvas = vesk_render::canvas_new(*pixels);
  // There is no window to give the host its size, so the size of the picture is set by hand.
  rig.body->forms[0].state->size_override = vesk_ui::Size{240, 160};
  vesk_text::TextEngine engine;
  vesk_text::GlyphFontCache fonts;
  // The host is painted first and the embedded form over it. In the other order the panel's
  // background would cover the form.
  vesk_ui::draw_form(*rig.body->forms[0].state, canvas, {engine, fonts}, *rig.body->catalogue);
  body_paint_embedded_forms(*rig.body, 0, canvas);
  // The buffer holds four bytes a pixel in rows of 240. The alpha byte is left out of the
  // comparison.
  auto at = [&](int x, int y) {
    const uint8_t* p = &pixels->pixels[(static_cast<size_t>(y) * 240 + static_cast<size_t>(x)) * 4];
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  // The padded area runs from 26 to 214 across and from 36 to 134 down, so (30, 130) is close to
  // its lower left corner. The second point is left of the panel and below it.
  EXPECT_EQ(at(30, 130), (std::array<int, 3>{0x30, 0x60, 0xC0}));  // inside the padding: the form
  EXPECT_EQ(at(5, 150), (std::array<int, 3>{0xE0, 0xE0, 0xE0}));   // outside the panel: the host

  const std::string out = tolva_test::test_output_dir(TOLVA_BIN_DIR "/..") + "/hostlink_embedded_forms.png";
  png_image img{};
  // libpng's simplified writer refuses an image whose version is not set. The row stride of 0 in
  // the call below means tightly packed rows.
  img.version = PNG_IMAGE_VERSION;
  img.width = 240;
  img.height = 160;
  img.format = PNG_FORMAT_RGBA;
  ASSERT_TRUE(png_image_write_to_file(&img, out.c_str(), 0, pixels->pixels.data(), 0, nullptr));
  auto compared = tolva_test::compare_reference(TOLVA_SOURCE_DIR, out, "hostlink_embedded_forms");
  EXPECT_TRUE(compared.ok) << compared.message;
}

// A real window: forms embedded before it opens get their on_show with it, its frame holds
// them, and a script's title reaches the window.
TEST(Embedding, OpeningTheHostWindowShowsItsFormsAndTheTitleFollows) {
  // SDL picks its video driver when it starts, so the variables are set before the event loop
  // opens.
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("TOLVA_SCRIPTED_INPUT", "1", 1);
  auto loop = platform_window::EventLoop::open();
  ASSERT_TRUE(loop) << loop.error();
  Rig rig;
  rig.body->host_ready = true;
  add_host_form(rig, "main", false);
  add_host_form(rig, "a", false);
  // Embedded while the host has no window, so the form is in place but its on_show must wait.
  ASSERT_EQ(show_in(rig, "a", "main", "p1"), "ok");
  EXPECT_TRUE(rig.take().empty());
  body_open_form_window(*rig.body, loop->get(), 0, false);
  ASSERT_TRUE(rig.body->forms[0].window_slot);
  // The host's on_show comes before that of the form inside it, so the host's handler runs first.
  EXPECT_EQ(ui_events(rig.take()), (std::vector<std::string>{"main:on_show", "a:on_show"}));
  body_draw_form_frame(*rig.body, loop->get(), 0);
  EXPECT_FALSE(rig.body->render_failed);
  EXPECT_TRUE(rig.body->forms[1].state->embedded);

  platform_window::Window& window = *rig.body->forms[0].window_slot->surface->window;
  EXPECT_EQ(window.title(), "main");
  // An object with the same name as the form means the form itself, so this sets the form's title
  // and the window must follow.
  rig.dispatch(parse(R"({"kind":"set","form":"main","object":"main","prop":"title","value":"一号线"})"));
  EXPECT_EQ(window.title(), "一号线");
  // The word title is the value here and not the property, so the window must keep its text.
  rig.dispatch(parse(R"({"kind":"set","form":"main","object":"lbl","prop":"text","value":"title"})"));
  EXPECT_EQ(window.title(), "一号线");
  // The workers stop first, and then the window is released while the event loop that it was
  // opened with still exists.
  body_stop_workers(*rig.body);
  rig.body->forms[0].window_slot.reset();
}

// The indices follow the order of creation: main 0, dlg 1, a 2, b 3, c 4 and d 5. The checks below
// use these numbers as keys.
TEST(HostLink, ClosingFormsReachesTheEmbeddedFormsFirst) {
  Rig rig;
  rig.body->host_ready = true;
  const size_t main = add_host_form(rig, "main", true);
  const size_t dlg = add_host_form(rig, "dlg", true);
  for (const char* name : {"a", "b", "c", "d"}) add_host_form(rig, name, false);
  rig.body->main_form = main;
  ASSERT_EQ(show_in(rig, "a", "dlg", "p1"), "ok");
  ASSERT_EQ(show_in(rig, "b", "dlg", "p2"), "ok");
  ASSERT_EQ(show_in(rig, "c", "main", "p1"), "ok");
  ASSERT_EQ(show_in(rig, "d", "main", "p2"), "ok");
  rig.take();

  // A form in a panel closes alone; its host loses its keyboard target.
  rig.body->focus_embedded[main] = 4;  // c
  // Closing d clears the host's keyboard target even though that target is c.
  rig.dispatch(parse(R"({"kind":"call","op":"close_form","form":"d","id":1})"));
  EXPECT_EQ(ui_events(rig.take()), (std::vector<std::string>{"d:on_close", "reply"}));
  // Closing also removes the tie to the host, unlike displacement, which keeps it.
  EXPECT_FALSE(rig.body->embedded_host_of.count(5));
  EXPECT_FALSE(rig.body->focus_embedded.count(main));
  ASSERT_EQ(show_in(rig, "d", "main", "p2"), "ok");
  rig.take();

  std::string tool_result;
  // The call belongs to form a, which is embedded in dlg, so closing dlg must end it as well. The
  // deadline is an hour away, so a timeout cannot be what completes it.
  AiCallContext call;
  call.form = 2;
  call.tool = "读温度";
  call.deadline = BodyClock::now() + std::chrono::hours(1);
  call.completion = [&](DesktopBody&, std::string_view r) { tool_result = r; };
  rig.body->ai_calls[5] = call;
  rig.dispatch(parse(R"({"kind":"call","op":"close_form","form":"dlg","id":2})"));
  // The embedded forms close in the order in which they were embedded, then the host, and the
  // reply comes last. A script that waits for the reply thus finds all of them closed.
  EXPECT_EQ(ui_events(rig.take()), (std::vector<std::string>{"a:on_close", "b:on_close", "dlg:on_close", "reply"}));
  EXPECT_FALSE(rig.body->forms[dlg].window_slot);
  EXPECT_EQ(tool_result, "工具 读温度 已经不存在（窗体关了）");
  EXPECT_TRUE(rig.body->ai_calls.empty());
  // Index 2 is form a: its Timer must stop with it, although the request named dlg.
  EXPECT_FALSE(rig.body->timers.count({2, "tmr"}));

  rig.dispatch(parse(R"({"kind":"call","op":"close_form","form":"main","id":3})"));
  // Closing the main form ends the program, so "quit" stands where the form's own on_close would
  // be. The call is still answered.
  EXPECT_EQ(ui_events(rig.take()), (std::vector<std::string>{"c:on_close", "d:on_close", "quit", "reply"}));
  EXPECT_TRUE(rig.body->embedded_forms.empty());
  EXPECT_TRUE(rig.body->embedded_host_of.empty());
  EXPECT_TRUE(rig.body->shown_embedded.empty());
  body_stop_workers(*rig.body);
}

TEST(HostLink, MethodsRouteToLayersMemosAndLists) {
  Rig rig;
  rig.body->host_ready = true;
  // The form has no window, which is why opening the serial port is refused in the table below.
  add_host_form(rig, "main", false);
  struct Case {
    const char *object, *method, *args, *outcome;
  };
  // The rows run in order and their effects add up, and the checks after the loop read the result.
  // A method called on the form's own name acts on its layers, while other names are looked up
  // among the controls.
  const Case cases[] = {
      {"main", "show_layer", "[]", "Form.show_layer 需要图层名称字符串"},
      {"main", "toggle", R"(["默认层"])", "Form 没有方法 toggle"},
      {"main", "show_layer", R"(["默认层"])", "null"},
      {"main", "hide_layer", R"(["背景"])", "未知图层：背景"},
      {"nope", "add", "[]", "没有组件 nope"},
      {"sp", "open", "[]", "sp 在窗体显示后才启动"},
      {"lbl", "add", "[]", "Label 没有方法 add"},
      {"memo", "add", R"(["x"])", "null"},
      {"memo", "add", "[3]", "null"},
      {"memo", "add", "[]", "null"},
      {"combo", "add", R"(["c"])", "null"},
      {"combo", "add", R"(["d"])", "null"},  // now onto the kept list itself
      {"lv", "add", R"([{"k":1}])", "null"},
  };
  int id = 0;
  for (const Case& c : cases) {
    Json request = parse(R"({"kind":"call","op":"method","form":"main"})");
    request["object"] = c.object;
    request["method"] = c.method;
    request["args"] = Json::parse(c.args);
    request["id"] = ++id;
    rig.dispatch(request);
    const auto sent = rig.take();
    ASSERT_EQ(sent.size(), 1u);
    // A success gives the value as JSON, so "null" means that the method worked and returned
    // nothing. A failure gives the error text without quotes.
    EXPECT_EQ(sent[0]["ok"] ? sent[0]["value"].dump() : sent[0]["error"].get<std::string>(), c.outcome)
        << c.object << "." << c.method;
  }
  const vesk_ui::FormState& form = *rig.body->forms[0].state;
  const auto& catalog = *rig.body->catalogue;
  // The refused hide_layer call must not have changed or added a layer.
  EXPECT_EQ(vesk_ui::form_get_object_prop(form, catalog, "main", "layers")->dump(),
            R"([{"name":"默认层","visible":true,"locked":false}])");
  // Each add ends its line with a newline. The string goes in as x, the number as 3, and the call
  // without arguments adds nothing, which makes four characters.
  EXPECT_EQ(vesk_ui::form_get_object_prop(form, catalog, "memo", "text"), Json("x\n3\n"));
  const vesk_ui::ControlNode& memo = vesk_ui::control_at_path(form, *vesk_ui::find_control_path(form, "memo"));
  // The caret and the selection's anchor both move to the end, position 4, so nothing is left
  // selected.
  EXPECT_EQ(memo.caret, 4u);
  EXPECT_EQ(memo.anchor, 4u);
  // The form gives the items as the text "a\nb", which is split into a list before c and d are
  // added.
  EXPECT_EQ(vesk_ui::form_get_object_prop(form, catalog, "combo", "items")->dump(), R"(["a","b","c","d"])");
  // List items are strings, so an object is kept as its JSON text.
  EXPECT_EQ(vesk_ui::form_get_object_prop(form, catalog, "lv", "items")->dump(), R"(["{\"k\":1}"])");

  // The two clear calls carry no args key, which counts as no arguments.
  rig.dispatch(parse(R"({"kind":"call","op":"method","form":"main","object":"combo","method":"clear","id":20})"));
  rig.dispatch(parse(R"({"kind":"call","op":"method","form":"main","object":"memo","method":"clear","id":21})"));
  rig.dispatch(parse(R"({"kind":"call","op":"bundle_file","path":"forms/Main/Main.fm","id":22})"));
  const auto sent = rig.take();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[2]["error"], "发布数据里没有 forms/Main/Main.fm");
  EXPECT_EQ(vesk_ui::form_get_object_prop(form, catalog, "combo", "items"), Json::array());
  // Clearing the items must also reset the selection, or the index would point into an empty list.
  EXPECT_EQ(vesk_ui::form_get_object_prop(form, catalog, "combo", "selected_index"), Json(-1));
  EXPECT_EQ(vesk_ui::form_get_object_prop(form, catalog, "memo", "text"), Json(""));
}

TEST(HostLink, DebuggerStateAndLateAiResultsGoToTheStudio) {
  Rig rig;
  rig.body->host_ready = true;
  rig.dispatch(parse(R"({"kind":"debug_event","event":"stopped","line":3})"));
  // The Studio first gets a paused status and then the debugger's event itself.
  ASSERT_EQ(rig.studio.size(), 2u);
  EXPECT_EQ(rig.studio[0].dump(), R"({"kind":"status","state":"paused"})");
  EXPECT_EQ(rig.studio[1]["line"], 3);
  EXPECT_TRUE(rig.body->paused);
  rig.studio.clear();

  // No call 7 is open, so the result has no one to go to. It is dropped with a line to the Studio.
  rig.dispatch(parse(R"({"kind":"ai_tool_result","call":7,"ok":true,"value":"x"})"));
  ASSERT_EQ(rig.studio.size(), 1u);
  EXPECT_EQ(rig.studio[0]["text"], "AI 工具的结果来晚了（调用 7，已经超时），丢弃\n");

  // The call ran out a second ago but is still in the map. It no longer gives a request the right
  // to act, yet its session can still be read.
  AiCallContext expired;
  expired.session = "s1";
  expired.deadline = BodyClock::now() - std::chrono::seconds(1);
  rig.body->ai_calls[9] = expired;
  auto origin = ai_call_origin(*rig.body, parse(R"({"ai_call":9})"));
  ASSERT_FALSE(origin);
  EXPECT_EQ(origin.error(), "AI 工具的调用已经结束或超时");
  EXPECT_EQ(ai_call_session(*rig.body, parse(R"({"ai_call":9})")), "s1");
  // The id here is a string and not a number, so it names no AI call and the request counts as the
  // script's own.
  auto plain = ai_call_origin(*rig.body, parse(R"({"ai_call":"9"})"));
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->origin, RequestOrigin::Script);

  std::string completed;
  AiCallContext live;
  live.deadline = BodyClock::now() + std::chrono::hours(1);
  live.completion = [&](DesktopBody&, std::string_view r) { completed = r; };
  // A live call gets its result through its completion, as plain text without JSON quotes.
  // Delivery also removes the call and clears current_tool_call.
  rig.body->ai_calls[10] = live;
  rig.body->current_tool_call = 10;
  rig.dispatch(parse(R"({"kind":"ai_tool_result","call":10,"value":"好"})"));
  EXPECT_EQ(completed, "好");
  EXPECT_FALSE(rig.body->current_tool_call);
  EXPECT_FALSE(rig.body->ai_calls.count(10));
}

// A refused write must leave the same record in two places: the audit file and the Studio.
TEST(HostLink, ARefusedAiWriteIsAuditedAndShownToTheStudio) {
  Rig rig;
  rig.body->objects = std::make_shared<SharedObjectModel>();
  const std::filesystem::path log = std::filesystem::path(std::getenv("TEST_TMPDIR")) / "refused_audit.jsonl";
  // Gives the model's audit sink a file, to which the record is written as one line of JSON.
  rig.body->objects->model.audit_sink.path = log;
  AiCallContext call;
  call.session = "会话1";
  call.deadline = BodyClock::now() + std::chrono::hours(1);
  rig.body->ai_calls[4] = call;
  // The object and property are joined as plc1.speed, the session comes from call 4, and the
  // reason for the refusal follows a fixed prefix in the result.
  audit_refused_ai_write(*rig.body, parse(R"({"ai_call":4})"), "plc1", "speed", Json(30), "需要用户确认");
  ASSERT_EQ(rig.studio.size(), 1u);
  const Json& record = rig.studio[0]["record"];
  EXPECT_EQ(rig.studio[0]["kind"], "audit");
  EXPECT_EQ(record["object"], "plc1.speed");
  EXPECT_EQ(record["ai_session"], "会话1");
  EXPECT_EQ(record["reason"], "AI 工具");
  EXPECT_EQ(record["result"], "拒绝：需要用户确认");
  EXPECT_EQ(record["source"], "ai");
  std::ifstream in(log);
  std::string line;
  ASSERT_TRUE(std::getline(in, line));
  EXPECT_EQ(Json::parse(line), record);
}

// A form has one ticker at a time. If the first kept running after the second call, the form would
// tick from both.
TEST(HostLink, ASecondEnableTickReplacesTheFirst) {
  Rig rig;
  rig.body->host_ready = true;
  rig.add_form("main", true);
  rig.dispatch(parse(R"({"kind":"call","op":"enable_tick","form":"main","interval":10,"id":1})"));
  // The flag is shared, and this copy keeps it alive after the second call has replaced the map's
  // entry, so the test can see that the first ticker was told to stop.
  const StopFlag first = rig.body->form_tickers.at(0);
  rig.dispatch(parse(R"({"kind":"call","op":"enable_tick","form":"main","interval":10,"id":2})"));
  EXPECT_TRUE(first->load());
  EXPECT_FALSE(rig.body->form_tickers.at(0)->load());
  EXPECT_EQ(rig.take().size(), 2u);
  // The second ticker is still running, so it is stopped before the body goes away.
  body_stop_workers(*rig.body);
}

}  // namespace
}  // namespace vesk_runtime
