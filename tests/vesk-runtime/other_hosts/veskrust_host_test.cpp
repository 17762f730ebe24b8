// The runtime's side of a running VeskRust module: the host object's operations, the point
// store and its simulated sensor, the debugger's stops, the handler table built from a
// project's forms, and the dispatch of UI events to a module on a body with a real form.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "platform-window/event_loop.h"
#include "vesk-fm/document.h"
#include "vesk-pal/text.h"
#include "vesk-project/project.h"
#include "vesk-runtime/desktop_body.h"
#include "vesk-runtime/body_start.h"
#include "vesk-runtime/veskrust_host.h"
#include "vesk-ui/form.h"

namespace fs = std::filesystem;
using namespace vesk_runtime;
using vesk_rust::VrHostValue;

namespace {

using Queue = std::shared_ptr<platform_window::UserEventQueue>;

BodyEventProxy proxy_into(const Queue& queue) { return BodyEventProxy(std::make_shared<BodyLoopState>(), queue); }

// The host messages posted into `queue` until `count` have arrived or 30 s have passed.
std::vector<Json> posted(const Queue& queue, size_t count) {
  std::vector<Json> out;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (out.size() < count && std::chrono::steady_clock::now() < deadline) {
    queue->wait_for_post(deadline);
    while (auto e = body_event_take(*queue))
      if (auto* m = std::get_if<body_event::FromHost>(e.get())) out.push_back(m->message);
  }
  return out;
}

TEST(VeskRustHost, CallExportOfTheRecipe) {
  VeskRustHost host(VeskRustPointStore::seeded(), std::make_shared<VeskRustDebugger>());
  struct Case {
    std::vector<VrHostValue> args;
    std::string text;
  } cases[] = {
      {{VrHostValue::from_str("A"), VrHostValue::from_float(85)}, "[A] 高温降载: 85.00"},
      {{VrHostValue::from_int(80), VrHostValue::from_int(80)}, "[auto] 正常配方: 80.00"},
      {{VrHostValue::from_str("x"), VrHostValue::from_bool(true)}, "[x] 正常配方: 0.00"},
      {{VrHostValue::from_str("B"), VrHostValue::from_float(80.004)}, "[B] 高温降载: 80.00"},
  };
  for (const Case& c : cases) {
    auto r = host.call_export("recipe", "apply_recipe", c.args);
    ASSERT_TRUE(r) << c.text;
    EXPECT_EQ(*r, VrHostValue::from_str(c.text));
  }
  auto three = host.call_export("recipe", "apply_recipe", {VrHostValue(), VrHostValue(), VrHostValue()});
  ASSERT_FALSE(three);
  EXPECT_EQ(three.error().text(),
            "[E_EXPORT_NOT_FOUND] 未注册的跨语言导出: recipe::apply_recipe [chain: recipe::apply_recipe]");
  EXPECT_FALSE(host.call_export("Recipe", "apply_recipe", cases[0].args));
}

TEST(VeskRustHost, PointsPropertiesAndTheSensor) {
  auto points = VeskRustPointStore::seeded();
  VeskRustHost host(points, std::make_shared<VeskRustDebugger>());
  VrHostValue v;
  ASSERT_EQ(host.read_point("sim_plc", "pump_cmd", v), 0u);
  EXPECT_EQ(v, VrHostValue::from_float(0.0));
  EXPECT_EQ(host.read_point("sim_plc", "nothing", v), uint32_t{VR_STATUS_NOT_FOUND});
  EXPECT_EQ(host.write_point("sim_plc", "pump_cmd", VrHostValue::from_str("开"), "note"), 0u);
  ASSERT_EQ(host.read_point("sim_plc", "pump_cmd", v), 0u);
  EXPECT_EQ(v, VrHostValue::from_str("开"));
  EXPECT_EQ(host.get_property("Main", "lblMsg", "text", v), uint32_t{VR_STATUS_NOT_FOUND});

  // 25.4 climbs by 0.3 per event while below 35.0, then falls back to 24.5.
  for (int i = 0; i < 32; ++i) points->advance_sensor();
  EXPECT_EQ(points->read("sim_plc", "sensor_temp")->float_val, 34.999999999999986);
  points->advance_sensor();
  EXPECT_NEAR(points->read("sim_plc", "sensor_temp")->float_val, 35.3, 1e-9);
  points->advance_sensor();
  EXPECT_EQ(points->read("sim_plc", "sensor_temp")->float_val, 24.5);
  points->write("sim_plc", "sensor_temp", VrHostValue::from_float(NAN));
  points->advance_sensor();
  EXPECT_TRUE(std::isnan(points->read("sim_plc", "sensor_temp")->float_val));
}

TEST(VeskRustHost, QueuedOnTheMainThreadPostedFromAWorker) {
  const VrHostValue samples = VrHostValue::from_array({1.5, NAN, INFINITY});
  VeskRustHost queued(VeskRustPointStore::seeded(), std::make_shared<VeskRustDebugger>());
  queued.set_property("Main", "trend1", "values", samples);
  queued.print(3, "你好");
  queued.message_box("标题", "正文");
  auto actions = queued.take_actions();
  ASSERT_EQ(actions.size(), 3u);
  EXPECT_EQ(actions[0].kind, VeskRustAction::Kind::SetProperty);
  EXPECT_EQ(actions[0].value, Json::parse("[1.5,null,null]"));
  EXPECT_EQ(actions[1].kind, VeskRustAction::Kind::Print);
  EXPECT_EQ(actions[1].text, "你好");
  EXPECT_EQ(actions[2].kind, VeskRustAction::Kind::MessageBox);

  Queue queue = std::make_shared<platform_window::UserEventQueue>();
  VeskRustHost worker(VeskRustPointStore::seeded(), std::make_shared<VeskRustDebugger>(), proxy_into(queue));
  worker.set_property("Main", "trend1", "values", samples);
  worker.print(0, "你好");
  EXPECT_TRUE(worker.take_actions().empty());
  const auto messages = posted(queue, 2);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].dump(), R"({"kind":"set","form":"Main","object":"trend1","prop":"values","value":[1.5,null,null]})");
  EXPECT_EQ(messages[1].dump(), R"({"kind":"output","stream":"stdout","text":"[VeskRust] 你好\n"})");
}

TEST(VeskRustDispatch, EventKey) {
  const std::pair<const char*, const char*> cases[] = {
      {"on_click", "click"}, {"On_Click ", "click"}, {"click", "click"},     {"on_on_x", "on_x"},
      {"on change", "change"}, {"\u3000on_Show\t", "show"}, {"onClick", "onclick"}, {"", ""},
  };
  for (const auto& [event, key] : cases) EXPECT_EQ(handler_event_key(event), key) << event;
}

// ---- debugger ---------------------------------------------------------------------------------

struct StopWatch {
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<VeskRustStop> stops;
  void install(VeskRustDebugger& d) {
    d.set_stop_callback([this](const VeskRustStop& s) {
      std::lock_guard lock(mutex);
      stops.push_back(s);
      cv.notify_all();
    });
  }
  bool wait_for(size_t n) {
    std::unique_lock lock(mutex);
    return cv.wait_for(lock, std::chrono::seconds(30), [&] { return stops.size() >= n; });
  }
};

TEST(VeskRustDebugger, BreakpointsStepsAndOff) {
  VeskRustDebugger d;
  StopWatch watch;
  watch.install(d);
  d.set_breakpoints("Forms\\Main\\Logic.rs", {10});
  d.debug_line("forms/main/logic.rs", 9, "f", "{}");  // no breakpoint: runs on

  std::thread worker([&] {
    d.debug_line("forms/main/logic.rs", 10, "on_click", R"({"x":1})");
    d.debug_line("other.rs", 3, "g", "{}");   // stopped here after "next"
    d.debug_line("forms/main/logic.rs", 10, "on_click", "{}");  // a breakpoint, reached by stepping
  });
  ASSERT_TRUE(watch.wait_for(1));
  EXPECT_EQ(watch.stops[0].file, "forms/main/logic.rs");
  EXPECT_EQ(watch.stops[0].line, 10u);
  EXPECT_FALSE(watch.stops[0].step);
  EXPECT_EQ(d.mode(), VeskRustDebugger::Mode::Paused);
  ASSERT_TRUE(d.stop());
  EXPECT_EQ(d.stop()->variables, R"({"x":1})");
  d.resume(true);
  ASSERT_TRUE(watch.wait_for(2));
  EXPECT_EQ(watch.stops[1].file, "other.rs");
  EXPECT_TRUE(watch.stops[1].step);
  d.resume(true);
  ASSERT_TRUE(watch.wait_for(3));
  EXPECT_TRUE(watch.stops[2].step);  // also a breakpoint, still a step
  d.resume(false);
  worker.join();

  // Off: nothing stops, breakpoints included, and a resume keeps it off.
  d.set_mode(VeskRustDebugger::Mode::Off);
  d.debug_line("forms/main/logic.rs", 10, "on_click", "{}");
  d.resume(true);
  EXPECT_EQ(d.mode(), VeskRustDebugger::Mode::Off);
  EXPECT_EQ(watch.stops.size(), 3u);
  d.set_breakpoints("Forms\\Main\\Logic.rs", {});
  EXPECT_TRUE(d.breakpoints().empty());
}

TEST(VeskRustDebugger, WorkersShareOneStopAndOneResume) {
  VeskRustDebugger d;
  StopWatch watch;
  watch.install(d);
  d.set_breakpoints("a.rs", {1});
  d.set_breakpoints("b.rs", {5});
  std::thread first([&] { d.debug_line("a.rs", 1, "first", "{}"); });
  ASSERT_TRUE(watch.wait_for(1));
  // While the first is stopped a line without a breakpoint runs on.
  std::thread passer([&] { d.debug_line("b.rs", 4, "passer", "{}"); });
  passer.join();
  std::thread second([&] { d.debug_line("b.rs", 5, "second", "{}"); });
  ASSERT_TRUE(watch.wait_for(2));
  EXPECT_EQ(d.stop()->name, "second");
  d.resume(false);
  first.join();
  second.join();
  EXPECT_EQ(d.mode(), VeskRustDebugger::Mode::Running);

  // The shutdown lets a stopped worker run to its end and stops nothing after.
  std::thread last([&] { d.debug_line("a.rs", 1, "last", "{}"); });
  ASSERT_TRUE(watch.wait_for(3));
  d.shut_down();
  last.join();
  EXPECT_FALSE(d.stop());
  d.debug_line("a.rs", 1, "after", "{}");
  EXPECT_EQ(watch.stops.size(), 3u);
}

// ---- the body's VeskRust part -----------------------------------------------------------------

fs::path fresh_dir(const std::string& name) {
  fs::path d = fs::path(testing::TempDir()) / (name + "-" + std::to_string(::getpid()));
  fs::remove_all(d);
  fs::create_directories(d);
  return d;
}

VrModuleDescriptor linked_descriptor(uint32_t abi) {
  VrModuleDescriptor d;
  std::memset(&d, 0, sizeof d);
  d.abi_version = abi;
  return d;
}

TEST(VeskRustRuntimeBuild, HandlersBreakpointsAndTheStopEvent) {
  const fs::path project_dir = fresh_dir("vrrt") / "rs_hello";
  fs::copy(fs::path(TOLVA_SOURCE_DIR) / "tests/fixtures/veskrust/rs_hello", project_dir, fs::copy_options::recursive);
  std::ofstream(project_dir / "forms/Main/Main.rs.debug") << "12\n x \n40 \n";
  auto project = vesk_project::load_project(project_dir);
  ASSERT_TRUE(project) << project.error();

  Queue queue = std::make_shared<platform_window::UserEventQueue>();
  std::vector<StartupMessage> startup;
  const VrModuleDescriptor linked = linked_descriptor(1);
  auto rt = build_veskrust_runtime(*project, nullptr, project_dir, proxy_into(queue), &linked, false, startup);
  ASSERT_TRUE(rt) << rt.error();
  ASSERT_EQ(startup.size(), 1u);
  EXPECT_EQ(startup[0].text, "VeskRust 静态链接模块已就绪\n");
  const VeskRustRuntime& r = **rt;
  EXPECT_TRUE(r.enabled);
  ASSERT_TRUE(r.module);
  auto click = r.handlers.find(std::make_tuple(std::string("Main"), std::string("button1"), std::string("click")));
  ASSERT_NE(click, r.handlers.end());
  EXPECT_EQ(click->second.rust_handler, "button1_click");
  EXPECT_TRUE(click->second.rust_dispatch);
  auto timer = r.handlers.find(std::make_tuple(std::string("Main"), std::string("timer1"), std::string("timer")));
  ASSERT_NE(timer, r.handlers.end());
  ASSERT_TRUE(timer->second.missing_binding);  // onTimer -> timer1_on_timer, which Main.rs lacks
  EXPECT_EQ(timer->second.missing_binding->handler, "timer1_on_timer");

  // The breakpoint file makes a debug run; a stop is told with the source's own path.
  EXPECT_TRUE(r.debugging);
  const std::string source = fs::canonical(project_dir / "forms/Main/Main.rs").string();
  EXPECT_EQ(r.debugger->breakpoints().at(vesk_pal::ascii_lower(source)), (std::set<uint32_t>{12, 40}));
  std::thread worker([&] { r.debugger->debug_line(vesk_pal::ascii_lower(source), 40, "button1_click", "{}"); });
  const auto events = posted(queue, 1);
  ASSERT_EQ(events.size(), 1u);
  const Json frame = Json{{"file", source}, {"line", 40}, {"name", "button1_click"}};
  Json expected = Json::object();
  expected["kind"] = "debug_event";
  expected["event"] = "stopped";
  expected["reason"] = "breakpoint";
  expected["file"] = source;
  expected["line"] = 40;
  expected["name"] = "button1_click";
  expected["stack"] = Json::array({frame});
  EXPECT_EQ(events[0].dump(), expected.dump());
  r.debugger->shut_down();
  worker.join();

  // A linked module of another ABI is passed over; a folder run then needs the SDK.
  ::unsetenv("TOLVA_RUST_SDK_DIR");
  const VrModuleDescriptor wrong = linked_descriptor(2);
  startup.clear();
  auto refused = build_veskrust_runtime(*project, nullptr, project_dir, proxy_into(queue), &wrong, false, startup);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "VeskRust 未找到 vesk-rust-sdk（可设置 TOLVA_RUST_SDK_DIR），已中止运行");
  EXPECT_TRUE(startup.empty());
}

// A module whose handlers the dispatch tests choose by name.
VrStr vr(const char* text) { return vesk_rust::make_vr_str(text); }

VrCallResult test_dispatch(const VrHostVTable* host, VrStr form, VrStr object, VrStr event, VrStr handler) {
  VrCallResult r;
  std::memset(&r, 0, sizeof r);
  const std::string name = vesk_rust::vr_str_text(handler);
  VrValue text;
  std::memset(&text, 0, sizeof text);
  text.kind = VR_KIND_STR;
  text.str_val.ptr = const_cast<uint8_t*>(reinterpret_cast<const uint8_t*>("按下"));
  text.str_val.len = static_cast<uint32_t>(std::strlen("按下"));
  if (name == "on_press") {
    const std::string said = vesk_rust::vr_str_text(form) + "." + vesk_rust::vr_str_text(object) + "." +
                             vesk_rust::vr_str_text(event);
    host->print(host->host, 0, vesk_rust::make_vr_str(said));
    host->set_property(host->host, vr("Main"), vr("lblMsg"), vr("text"), &text);
    host->set_property(host->host, vr("Nowhere"), vr("lblMsg"), vr("text"), &text);
  } else if (name == "on_fail") {
    host->set_property(host->host, vr("Main"), vr("lblMsg"), vr("text"), &text);
    host->set_property(host->host, vr("Main"), vr("lblMsg"), vr("width"), &text);
    r.status = VR_STATUS_HANDLER_ERROR;
    r.message = vesk_rust::owned_str_from("坏了");
  } else if (name == "on_bad_prop") {
    host->set_property(host->host, vr("Main"), vr("lblNone"), vr("text"), &text);
    host->print(host->host, 0, vr("之后"));
  }
  return r;
}

constexpr const char* kForm =
    "Form Main:\n"
    "    Label lblMsg:\n"
    "        text = \"等待\"\n"
    "    Button btn1:\n"
    "        text = \"按\"\n";

// A body with the form Main open, its output and script messages recorded.
struct DispatchRig {
  Queue queue = std::make_shared<platform_window::UserEventQueue>();
  std::unique_ptr<DesktopBody> body = body_create(queue);
  std::vector<std::pair<std::string, std::string>> output;
  std::vector<Json> to_scripts;

  explicit DispatchRig(bool with_module = true) {
    auto doc = vesk_fm::fm_parse_document(kForm);
    EXPECT_TRUE(doc) << doc.error();
    auto state = vesk_ui::load_form_layers(*body->catalogue, "Main", *doc);
    EXPECT_TRUE(state) << state.error();
    OpenForm record;
    record.state = std::make_shared<vesk_ui::FormState>(std::move(*state));
    body->forms.push_back(std::move(record));
    body->output_sink = [this](std::string_view s, std::string_view t) { output.emplace_back(s, t); };
    body->script_sink = [this](const Json& m) { to_scripts.push_back(m); };
    auto rt = std::make_shared<VeskRustRuntime>();
    rt->enabled = true;
    rt->sink = body->proxy.clone();
    if (with_module) {
      auto module = std::make_shared<LoadedVeskRustModule>();
      module->descriptor = linked_descriptor(1);
      module->descriptor.dispatch_event = test_dispatch;
      rt->module = std::move(module);
    }
    body->veskrust = rt;
    bind("btn1", "click", "on_press");
  }
  void bind(const std::string& object, const std::string& key, const std::string& handler, bool dispatch = true) {
    VeskRustBinding b;
    b.rust_handler = handler;
    b.rust_dispatch = dispatch;
    runtime().handlers[std::make_tuple(std::string("Main"), object, key)] = b;
  }
  VeskRustRuntime& runtime() { return *body->veskrust; }
  std::string label() const {
    return vesk_ui::control_at_path(*body->forms[0].state, *vesk_ui::find_control_path(*body->forms[0].state, "lblMsg"))
        .props.at("text")
        .get<std::string>();
  }
  void click(const std::string& object, const std::string& event) {
    body_send_script_message(*body, body_ui_event("Main", object, event));
  }
};

TEST(VeskRustDispatch, MainThreadAppliesActionsAfterTheCall) {
  DispatchRig rig;
  rig.click("btn1", "On_Click ");
  EXPECT_TRUE(rig.to_scripts.empty());
  EXPECT_EQ(rig.label(), "按下");
  ASSERT_EQ(rig.output.size(), 1u);  // the set on a form that is not open says nothing
  EXPECT_EQ(rig.output[0], std::make_pair(std::string("stdout"), std::string("[VeskRust] Main.btn1.click\n")));
  // The sensor steps once per dispatched event.
  EXPECT_NEAR(rig.body->veskrust->points->read("sim_plc", "sensor_temp")->float_val, 25.7, 1e-9);

  // A failed handler applies none of what it asked for.
  rig.output.clear();
  rig.bind("lblMsg", "click", "on_fail");
  vesk_ui::control_at_path_mut(*rig.body->forms[0].state, *vesk_ui::find_control_path(*rig.body->forms[0].state, "lblMsg"))
      .props["text"] = "前";
  rig.click("lblMsg", "on_click");
  EXPECT_EQ(rig.label(), "前");
  ASSERT_EQ(rig.output.size(), 1u);
  EXPECT_EQ(rig.output[0].first, "stderr");
  EXPECT_EQ(rig.output[0].second,
            "VeskRust 事件执行失败: [E_VR_HandlerError] 坏了 (caller: Main.lblMsg.click) [chain: Main::on_fail]\n");
}

TEST(VeskRustDispatch, WhatTheTableDoesNotServe) {
  DispatchRig rig;
  // Unbound events, bindings the module does not take and other messages reach the scripts.
  rig.bind("lblMsg", "click", "lbl_click", false);
  rig.runtime().handlers[std::make_tuple(std::string("Main"), std::string("Main"), std::string("show"))] = {};
  rig.click("btn1", "on_change");
  rig.click("lblMsg", "on_click");
  rig.click("Main", "on_show");
  Json quit = Json::object();
  quit["kind"] = "event";
  quit["type"] = "quit";
  body_send_script_message(*rig.body, quit);
  EXPECT_EQ(rig.to_scripts.size(), 4u);
  EXPECT_TRUE(rig.output.empty());

  // A missing binding is reported once per event and reaches no script.
  VeskRustBinding missing;
  missing.missing_binding = VeskRustMissingBinding{"Main", "btn1", "on_btn", 12, 1};
  rig.runtime().handlers[std::make_tuple(std::string("Main"), std::string("btn1"), std::string("click"))] = missing;
  rig.click("btn1", "on_click");
  rig.click("btn1", "click");
  ASSERT_EQ(rig.output.size(), 2u);
  EXPECT_EQ(rig.output[0].second, "显式事件绑定缺失: Main.btn1 -> on_btn (VeskRust) (fm 第 12 行)\n");
  missing.missing_binding->engine = 2;
  rig.runtime().handlers[std::make_tuple(std::string("Main"), std::string("btn1"), std::string("click"))] = missing;
  rig.click("btn1", "click");
  EXPECT_EQ(rig.output[2].second, "显式事件绑定缺失: Main.btn1 -> on_btn (fm 第 12 行)\n");
  EXPECT_EQ(rig.to_scripts.size(), 4u);

  DispatchRig unloaded(false);
  unloaded.click("btn1", "on_click");
  ASSERT_EQ(unloaded.output.size(), 1u);
  EXPECT_EQ(unloaded.output[0].second, "VeskRust 模块未加载，无法执行事件处理器 Main::on_press\n");
  EXPECT_TRUE(unloaded.to_scripts.empty());
}

TEST(VeskRustDispatch, RefusedPropertyIsOneLineAndTheRestApplies) {
  DispatchRig rig;
  rig.bind("btn1", "click", "on_bad_prop");
  rig.click("btn1", "click");
  ASSERT_EQ(rig.output.size(), 2u);
  EXPECT_EQ(rig.output[0].first, "stderr");
  EXPECT_EQ(rig.output[0].second, "VeskRust lblNone.text: 没有组件 lblNone\n");
  EXPECT_EQ(rig.output[1].second, "[VeskRust] 之后\n");
}

TEST(VeskRustDispatch, DebugBuildRunsHandlersOnWorkers) {
  DispatchRig rig;
  rig.body->veskrust->debugging = true;
  rig.click("btn1", "on_click");
  rig.bind("lblMsg", "click", "on_fail");
  rig.click("lblMsg", "click");
  // The worker posts what the handler asks for; the main thread applies it as host messages.
  // on_press sets two properties and prints; on_fail sets two and fails.
  std::vector<Json> messages = posted(rig.queue, 6);
  ASSERT_EQ(messages.size(), 6u);
  size_t sets = 0, outputs = 0;
  for (const Json& m : messages) {
    if (m["kind"] == "set") ++sets;
    if (m["kind"] == "output") ++outputs;
  }
  EXPECT_EQ(outputs, 2u);  // the print and the failure of on_fail
  EXPECT_EQ(sets, 4u);
  bool failure = false;
  for (const Json& m : messages)
    if (m["kind"] == "output" && m["stream"] == "stderr")
      failure = m["text"].get<std::string>().starts_with("VeskRust 事件执行失败: [E_VR_HandlerError] 坏了");
  EXPECT_TRUE(failure);
  EXPECT_TRUE(rig.output.empty());
  EXPECT_TRUE(rig.to_scripts.empty());
}

TEST(VeskRustDispatch, DebugRequestsForRustCode) {
  DispatchRig rig;
  VeskRustDebugger& d = *rig.body->veskrust->debugger;
  auto request = [&](const std::string& json) {
    Json m = Json::parse(json);
    return veskrust_debug_request(*rig.body, m);
  };
  EXPECT_TRUE(request(R"({"kind":"debug","command":"setBreakpoints","arguments":{"path":"C:\\P\\Forms\\Main\\Main.RS","lines":[12,5,12,"x",-3]}})"));
  EXPECT_EQ(d.breakpoints().at("c:/p/forms/main/main.rs"), (std::set<uint32_t>{5, 12}));
  EXPECT_EQ(d.breakpoints().at("main/main.rs"), (std::set<uint32_t>{5, 12}));
  EXPECT_FALSE(request(R"({"kind":"debug","seq":2,"command":"setBreakpoints","arguments":{"path":"forms/Main/Main.py","lines":[1]}})"));
  EXPECT_FALSE(request(R"({"kind":"debug","seq":3,"command":"continue"})"));  // nothing stopped: relayed
  EXPECT_TRUE(request(R"({"kind":"debug","seq":4,"command":"setBreakpoints","arguments":{"file":"C:\\P\\Forms\\Main\\Main.rs"}})"));
  EXPECT_TRUE(d.breakpoints().empty());
  auto replies = posted(rig.queue, 2);
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0].dump(), R"({"kind":"debug_reply","seq":0,"ok":true})");
  EXPECT_EQ(replies[1].dump(), R"({"kind":"debug_reply","seq":4,"ok":true})");

  d.set_breakpoints("m.rs", {3});
  std::thread worker([&] { d.debug_line("m.rs", 3, "h", R"({"t":12.5,"s":"开"})"); });
  while (!d.stop()) std::this_thread::yield();
  EXPECT_TRUE(request(R"({"kind":"debug","seq":7,"command":"variables"})"));
  EXPECT_FALSE(request(R"({"kind":"debug","seq":8,"command":"stackTrace"})"));
  EXPECT_TRUE(request(R"({"kind":"debug","seq":9,"command":"continue"})"));
  worker.join();
  auto after = posted(rig.queue, 3);
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[0].dump(),
            R"({"kind":"debug_reply","seq":7,"ok":true,"variables":[{"name":"t","value":"12.5","type":"rust"},{"name":"s","value":"开","type":"rust"}]})");
  EXPECT_EQ(after[1].dump(), R"({"kind":"debug_event","event":"continued"})");
  EXPECT_EQ(after[2].dump(), R"({"kind":"debug_reply","seq":9,"ok":true})");
}

}  // namespace
