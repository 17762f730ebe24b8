// The runtime's host link against the real in-process script host: the dispatcher answers the
// host's calls on a body whose forms match the host fixtures, and the host's side of the
// conversation is the one the scripted runtime of the host tests plays.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

#include "platform-window/event_loop.h"
#include "hostlink/host_fixture_project.h"
#include "vesk-fm/document.h"
#include "vesk-project/project.h"
#include "vesk-runtime/ai.h"
#include "vesk-runtime/body_start.h"
#include "vesk-runtime/host_link.h"
#include "vesk-runtime/script_host.h"
#include "vesk-ui/form.h"
#include "vesk-ui/props.h"

namespace vesk_runtime {
namespace {

namespace fs = std::filesystem;

// A body with the host fixture's one form (instance main_form of class MainForm), a stand-in
// window so show_form opens nothing, and the in-process host.
struct ReplayRig {
  std::shared_ptr<platform_window::UserEventQueue> queue = std::make_shared<platform_window::UserEventQueue>();
  std::unique_ptr<DesktopBody> body = body_create(queue);
  std::vector<Json> from_host, to_host;
  std::vector<std::string> output;

  ReplayRig(const fs::path& root, const std::string& fm_text) {
    auto doc = vesk_fm::fm_parse_document(fm_text);
    EXPECT_TRUE(doc) << doc.error();
    auto project = test::host_fixture_project(root, *doc);

    auto state = vesk_ui::load_form_layers(*body->catalogue, "main_form", *doc);
    EXPECT_TRUE(state) << state.error();
    OpenForm record;
    record.state = std::make_shared<vesk_ui::FormState>(std::move(*state));
    record.window_slot = FormWindowSlot{1, false, nullptr};
    body->forms.push_back(std::move(record));
    body->main_form = 0;

    auto run = std::make_shared<BodyRun>();
    run->project = project;
    run->project_folder = root;
    run->options.live = true;
    body->run = run;
    body->script_sink = [this](const Json& m) {
      to_host.push_back(m);
      host_link_send(*body, m);
    };
    body->host_dispatch = [this](DesktopBody& b, platform_window::EventLoop* loop, const Json& m) {
      from_host.push_back(m);
      HostMessageDispatcher{}(b, loop, m);
    };
    body->output_sink = [this](std::string_view, std::string_view text) { output.emplace_back(text); };
    launch_script_host(*body);
  }
  ~ReplayRig() { shutdown_run(*body); }

  // Handles posted events until `done` holds; false when the host stays silent too long.
  template <class Done>
  bool pump_until(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      queue->wait_for_post(deadline);
      while (auto e = body_event_take(*queue)) body_user_event(*body, nullptr, std::move(*e));
    }
    return true;
  }
  // What was said, for a failure message.
  std::string describe() const {
    std::string out;
    for (const Json& m : from_host) out += "host: " + m.dump() + "\n";
    for (const std::string& t : output) out += "output: " + t;
    return out;
  }
  bool has_output(const std::string& text) const {
    return std::find(output.begin(), output.end(), text) != output.end();
  }
  const Json* reply_to(uint64_t id) const {
    for (const Json& m : to_host)
      if (m.value("kind", "") == "reply" && m.value("id", Json()) == Json(id)) return &m;
    return nullptr;
  }
};

fs::path host_fixture(const std::string& name) { return fs::path(TOLVA_SOURCE_DIR) / "tests/fixtures/host" / name; }

// The click fixture without its form-click handler: the scripted runtime of the host tests lets
// a Form raise click, the catalogue's Form does not, and the host refuses a handler for a
// behaviour the type lacks when the form is created.
fs::path click_without_form_click() {
  const fs::path to = fs::path(std::getenv("TEST_TMPDIR") ? std::getenv("TEST_TMPDIR") : "/tmp") / "replay_click";
  fs::create_directories(to / "forms");
  fs::copy_file(host_fixture("click") / "startup.py", to / "startup.py", fs::copy_options::overwrite_existing);
  std::ifstream in(host_fixture("click") / "forms/main_form.py");
  std::ofstream out(to / "forms/main_form.py");
  bool skipping = false;
  for (std::string line; std::getline(in, line);) {
    if (line.find("def ") != std::string::npos) skipping = line.find("def main_form_click") != std::string::npos;
    if (!skipping) out << line << "\n";
  }
  return to;
}

// "kind" and, for calls, "kind:op" of each message from the host.
std::vector<std::string> shape(const std::vector<Json>& messages) {
  std::vector<std::string> out;
  for (const Json& m : messages) {
    std::string s = m.value("kind", "");
    if (s == "call") s += ":" + m.value("op", "");
    if (s == "set") s += ":" + m.value("object", "");
    out.push_back(s);
  }
  return out;
}

TEST(HostReplay, HelloCreatesItsFormPrintsAndShowsIt) {
  ReplayRig rig(host_fixture("hello"), "Form MainForm:\n    Button button1:\n        text = \"按我\"\n");
  ASSERT_TRUE(rig.pump_until([&] { return rig.reply_to(2) != nullptr; })) << rig.describe();
  EXPECT_EQ(shape(rig.from_host), (std::vector<std::string>{"ready", "call:create_form", "output", "call:show_form"}));
  EXPECT_EQ(rig.from_host[1]["class_name"], "MainForm");
  EXPECT_EQ(rig.to_host.at(0)["type"], "project");
  EXPECT_EQ(rig.reply_to(1)->dump(),
            R"({"kind":"reply","id":1,"ok":true,"value":{"instance":"main_form","controls":[{"name":"button1","type_name":"Button"}]}})");
  EXPECT_EQ(rig.reply_to(2)->dump(), R"({"kind":"reply","id":2,"ok":true,"value":null})");
  EXPECT_TRUE(rig.has_output("你好，窗体\n"));
}

TEST(HostReplay, ClickSetsTheStatusAndReadsTheButtonBack) {
  ReplayRig rig(click_without_form_click(),
                "Form MainForm:\n    Button btnStart:\n        text = \"开始\"\n    Button btnFail:\n"
                "        text = \"失败\"\n    Label lblStatus:\n        text = \"\"\n");
  ASSERT_TRUE(rig.pump_until([&] { return rig.reply_to(2) != nullptr; })) << rig.describe();
  body_send_script_message(*rig.body, body_ui_event("main_form", "btnStart", "on_click"));
  ASSERT_TRUE(rig.pump_until([&] { return rig.has_output("b\n"); })) << rig.describe();
  std::vector<std::string> expected{"ready", "call:create_form", "call:show_form", "set:lblStatus", "call:get",
                                    "output", "set:btnStart", "call:get", "output"};
  EXPECT_EQ(shape(rig.from_host), expected);
  const vesk_ui::FormState& form = *rig.body->forms[0].state;
  EXPECT_EQ(vesk_ui::form_get_object_prop(form, *rig.body->catalogue, "lblStatus", "text"), Json("已启动"));
  EXPECT_EQ(vesk_ui::form_get_object_prop(form, *rig.body->catalogue, "btnStart", "text"), Json("b"));
  EXPECT_TRUE(rig.has_output("开始\n"));
  EXPECT_EQ(rig.reply_to(2)->dump(), R"({"kind":"reply","id":2,"ok":true,"value":null})");
}

TEST(HostReplay, AiToolsAreRegisteredByTheRealDispatcher) {
  ReplayRig rig(host_fixture("ai_tools"),
                "Form MainForm:\n    Label lblStatus:\n        text = \"\"\n    SerialPort port1:\n"
                "        port = \"\"\n    Button btnRead:\n        text = \"读\"\n");
  const Json* call = nullptr;
  ASSERT_TRUE(rig.pump_until([&] {
    for (const Json& m : rig.from_host)
      if (m.value("op", "") == "ai_tools") call = &m;
    return call && rig.reply_to(call->value("id", uint64_t{0})) != nullptr;
  })) << rig.describe();
  std::vector<std::string> functions;
  for (const Json& tool : (*call)["tools"]) functions.push_back(tool.value("function", ""));
  EXPECT_EQ(functions, (std::vector<std::string>{"a", "b", "f", "listed", "boom", "watch", "outer", "inner"}));
  Json expected = Json::object();
  expected["registered"] = Json::array();
  for (const std::string& f : functions) expected["registered"].push_back(Json{{"function", f}, {"name", f}});
  expected["errors"] = Json::array();
  const Json& reply = *rig.reply_to(call->value("id", uint64_t{0}));
  EXPECT_EQ(reply["ok"], true) << reply;
  EXPECT_EQ(reply["value"], expected);
  // The host took every tool: it reports none as left out.
  for (const std::string& line : rig.output) EXPECT_EQ(line.find("这个工具没有注册"), std::string::npos) << line;
  ASSERT_TRUE(rig.body->ai);
  EXPECT_EQ(rig.body->ai->tool_declarations.at(0).size(), 8u);
}

}  // namespace
}  // namespace vesk_runtime
