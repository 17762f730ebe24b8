// The AIClient's question path in a body without windows: the tools a form offers, the settings
// read from properties and environment, the application context, and asks answered by the chat
// stub over HTTP with their outcomes applied on the main thread.
#include <gtest/gtest.h>
#include <pthread.h>

#include <fstream>
#include <sstream>

#include "chat_stub_peer.h"
#include "platform-window/event_loop.h"
#include "run_program.h"
#include "vesk-core/equipment/loader.h"
#include "vesk-fm/document.h"
#include "vesk-runtime/ai.h"
#include "vesk-runtime/desktop_body.h"
#include "vesk-runtime/object_model.h"
#include "vesk-ui/form.h"
#include "vesk-ui/props.h"
#include "vesk-pal/text.h"

namespace vesk_runtime {
namespace {

using namespace std::chrono_literals;

// Binary mode hands the fixture's bytes, Chinese text included, to the parser unchanged. A path
// that cannot be opened gives an empty string here, so a wrong path shows up later, in the parse
// or in the expectations.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Parses the text and loads it under `name` over the built-in catalog. The text has to parse and
// load: the expectations put the parser's or loader's own message into the test output, and the
// steps after them use the result.
std::shared_ptr<vesk_ui::FormState> form_from_text(const std::string& text, const std::string& name) {
  auto document = vesk_fm::fm_parse_document(text);
  EXPECT_TRUE(document) << document.error();
  auto form = vesk_ui::load_form_layers(vesk_ui::Catalog::builtin(), name, *document);
  EXPECT_TRUE(form) << form.error();
  return std::make_shared<vesk_ui::FormState>(std::move(*form));
}

// Builds the equipment model that a test assigns to body->objects. Tests rely on it holding pump1
// and pump2 in that order, since the order shows in the tool's device enum.
std::shared_ptr<SharedObjectModel> pumps() {
  auto document = vesk_fm::fm_parse_document(read_file(std::string(TOLVA_SOURCE_DIR) +
                                                       "/tests/fixtures/forms/ai_objects.fm"));
  auto shared = std::make_shared<SharedObjectModel>();
  shared->model = vesk_core::load_object_model(&*document, false, {});
  return shared;
}

// A body with one form at index 0, its environment and its script messages kept in memory. The
// queue is declared before the body because members are initialised in declaration order and
// body_create takes the queue. The hooks set in the constructor capture `this`, so a Body has to
// stay where it was built.
struct Body {
  std::shared_ptr<platform_window::UserEventQueue> queue = std::make_shared<platform_window::UserEventQueue>();
  std::unique_ptr<DesktopBody> body = body_create(queue);
  std::map<std::string, std::string> env;
  std::vector<Json> script;

  explicit Body(const std::string& fm_text, const std::string& name = "station") {
    // The form is opened with no window slot. That matters for the tool list: script tools are
    // offered once a slot exists, and the catalogue test adds one itself to show the difference.
    body->forms.push_back(OpenForm{form_from_text(fm_text, name), std::nullopt, false});
    // Settings look variables up in this map, so the environment of the process running the tests
    // cannot change a result. The map is searched at call time, so a later change to `env` is seen
    // at once. A name that is not in the map gives nullopt, which differs from a variable set to
    // an empty text.
    ai_state(*body).env = [this](std::string_view n) -> std::optional<std::string> {
      auto it = env.find(std::string(n));
      return it == env.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    body->script_sink = [this](const Json& m) { script.push_back(m); };
  }
  vesk_ui::FormState& form() { return *body->forms[0].state; }
  void set(const std::string& object, const std::string& prop, Json value) {
    vesk_ui::form_set_object_prop(form(), *body->catalogue, object, prop, std::move(value));
  }
  // The text "(none)" marks a property that has no value to give, which keeps it apart from a
  // property holding null. Expectations such as prompt_tokens being nullptr therefore fail if the
  // property is missing altogether.
  Json get(const std::string& object, const std::string& prop) {
    return vesk_ui::form_get_object_prop(form(), *body->catalogue, object, prop).value_or(Json("(none)"));
  }
  // Keeps the order of the schemas, so comparisons with these lists check the order of the tools
  // as well as their presence.
  std::vector<std::string> tool_names(const std::string& client, const std::string& permission) {
    std::vector<std::string> names;
    for (const auto& t : builtin_tool_schemas(*body, 0, client, permission).schemas) names.push_back(t.name);
    return names;
  }
  // Runs posted events until `done` holds; the deadline only bounds a failing test.
  bool pump_until(const std::function<bool()>& done) {
    // The condition is tested before the first wait, so something that already holds returns true
    // at once. After a wakeup the queue is drained completely on this thread before the condition
    // is tested again, so `done` runs between batches of events and not in the middle of one.
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      queue->wait_for_post(deadline);
      while (auto e = body_event_take(*queue)) body_user_event(*body, nullptr, std::move(*e));
    }
    return true;
  }
  // Finds the earliest matching message; an empty `event` matches whatever the message carries.
  // The pointer leads into the `script` vector, so it must not be used after further events have
  // been pumped, because a new message can move the elements.
  const Json* script_event(std::string_view type, std::string_view event = {}) const {
    for (const Json& m : script)
      if (m.value("type", "") == type && (event.empty() || m.value("event", "") == event)) return &m;
    return nullptr;
  }
};

// Tests append more controls to this text, so it has to end with a line break and keep its
// controls at an indent of four spaces. The model name "m" is read back in the settings test.
const char* const kClientForm = R"(Form station:
    title = "泵站"
    AIClient assistant:
        model = "m"
)";

TEST(AiAskTools, CatalogueByControlsAndPermission) {
  Body plain(read_file(std::string(TOLVA_SOURCE_DIR) + "/tests/fixtures/forms/ai_plain.fm"), "ai_plain");
  const std::vector<std::string> base{"describe_device", "read_point", "ui_inspect", "remote_inspect"};
  EXPECT_EQ(plain.tool_names("assistant", "read"), base);
  EXPECT_EQ(plain.tool_names("assistant", "suggest"), base);  // no equipment: no suggest_action
  const auto schemas = builtin_tool_schemas(*plain.body, 0, "assistant", "read").schemas;
  // Comparing the dumped text pins the order of the keys as well as their values. The device enum
  // is empty because this body has no equipment model; with pumps() it becomes pump1 and pump2
  // further down.
  EXPECT_EQ(schemas[0].parameters.dump(),
            R"({"type":"object","properties":{"device":{"type":"string","enum":[],"description":"设备对象的名字"}},"required":["device"]})");
  EXPECT_EQ(schemas[3].parameters.dump(), R"({"type":"object","properties":{}})");

  Body robot(read_file(std::string(TOLVA_SOURCE_DIR) + "/tests/fixtures/forms/ai_robot.fm"), "ai_robot");
  robot.body->objects = pumps();
  EXPECT_EQ(robot.tool_names("assistant", "suggest"),
            (std::vector<std::string>{"describe_device", "read_point", "robot_inspect", "robot_move", "ui_inspect",
                                      "remote_inspect", "suggest_action"}));
  // Going from suggest to read takes out robot_move and suggest_action, the two tools that act,
  // while robot_inspect stays.
  EXPECT_EQ(robot.tool_names("assistant", "read"),
            (std::vector<std::string>{"describe_device", "read_point", "robot_inspect", "ui_inspect", "remote_inspect"}));
  const auto with_devices = builtin_tool_schemas(*robot.body, 0, "assistant", "suggest").schemas;
  EXPECT_EQ(with_devices[0].parameters["properties"]["device"]["enum"], Json::array({"pump1", "pump2"}));
  EXPECT_EQ(with_devices[3].parameters.dump(),
            R"({"type":"object","properties":{"method":{"type":"string","enum":["home","move_j","move_l","set_gripper","estop"]},)"
            R"("args":{"type":"array","items":{}},"robot":{"type":"string"}},"required":["method"]})");

  // The comparison of type names is exact; a History offers trend_analyze like a Trend.
  auto& arm = vesk_ui::control_at_path_mut(robot.form(), *vesk_ui::find_control_path(robot.form(), "arm"));
  // Changing the type name in place shows that the list is computed from the form on every call.
  // The read list above has five tools; with the arm no longer recognised robot_inspect drops out
  // and four remain. As a History the same control brings trend_analyze into the third place.
  arm.type_name = "robotarm3d";
  EXPECT_EQ(robot.tool_names("assistant", "read").size(), 4u);
  arm.type_name = "History";
  EXPECT_EQ(robot.tool_names("assistant", "read")[2], "trend_analyze");

  // Script tools: only for a shown or embedded form, filtered by client list and level.
  auto& decls = ai_state(*robot.body).tool_declarations[0];
  // Three declarations for form 0, one for each filter: "dose" has the suggest flag set, "report"
  // is reserved for a client named "other", and "trend" has neither limit. For "assistant" this
  // leaves dose and trend at suggest level, and trend alone at read level.
  decls.push_back({"dose", "do_dose", "加药", Json::parse(R"({"type":"object","properties":{}})"), "加药量变化", "medium",
                   true, {}});
  decls.push_back({"report", "make_report", "报表", Json::parse(R"({"type":"object","properties":{}})"), "", "", false,
                   {"other"}});
  decls.push_back({"trend", "read_trend", "趋势", Json::parse(R"({"type":"object","properties":{}})"), "", "", false, {}});
  EXPECT_TRUE(builtin_tool_schemas(*robot.body, 0, "assistant", "suggest").script_tools.empty());
  // The declarations were already there when the previous call returned no script tools. Giving
  // the form a window slot is the one thing that changes before they are listed.
  robot.body->forms[0].window_slot = FormWindowSlot{};
  auto listed = builtin_tool_schemas(*robot.body, 0, "assistant", "suggest");
  ASSERT_EQ(listed.script_tools.size(), 2u);
  EXPECT_EQ(listed.script_tools[0].function, "do_dose");
  EXPECT_TRUE(listed.script_tools[0].suggest);
  EXPECT_EQ(listed.schemas.back().name, "trend");
  auto read = builtin_tool_schemas(*robot.body, 0, "assistant", "read");
  ASSERT_EQ(read.script_tools.size(), 1u);
  EXPECT_EQ(read.script_tools[0].tool, "trend");
}

TEST(AiAskTools, ToolCommandListsAFormsTools) {
  auto r = tolva_test::run_program("tolva-chat", {"tools", "tests/fixtures/forms/ai_plain.fm", "--permission", "read"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The command prints one name per line, in the same order that the catalogue test expects for
  // this form at read level.
  EXPECT_EQ(r.out, "describe_device\nread_point\nui_inspect\nremote_inspect\n");
}

TEST(AiAskSettings, PropertiesAndEnvironment) {
  struct Case {
    const char* prop;
    Json value;
    std::function<std::string(const AiClientSettings&)> read;
    std::string expected;
  };
  auto timeout = [](const AiClientSettings& s) { return std::to_string(s.timeout_seconds); };
  auto rounds = [](const AiClientSettings& s) { return std::to_string(s.max_tool_rounds); };
  auto messages = [](const AiClientSettings& s) { return std::to_string(s.max_messages); };
  auto permission = [](const AiClientSettings& s) { return s.permission; };
  auto context = [](const AiClientSettings& s) { return std::string(s.context ? "on" : "off"); };
  // Numbers are brought into a range: a timeout of 2 becomes 5, 1000 becomes 600 and 30.9 loses
  // its fraction, while a text gives the default of 90. Tool rounds stay between 1 and 50, and a
  // negative message count becomes 0. Permission ignores case, and a word other than read falls
  // back to suggest. The text "false" leaves the context on; the boolean false turns it off.
  const std::vector<Case> cases = {
      {"timeout", 2, timeout, "5"},          {"timeout", 1000, timeout, "600"},      {"timeout", 30.9, timeout, "30"},
      {"timeout", "abc", timeout, "90"},     {"max_tool_rounds", 0, rounds, "1"},    {"max_tool_rounds", 99, rounds, "50"},
      {"max_messages", -5, messages, "0"},   {"permission", "READ", permission, "read"},
      {"permission", "write", permission, "suggest"}, {"permission", "", permission, "suggest"},
      {"context", "false", context, "on"},   {"context", false, context, "off"},
  };
  for (const Case& c : cases) {
    // A new body for each case keeps a property set by one case from showing in the next.
    Body b(kClientForm);
    b.set("assistant", c.prop, c.value);
    EXPECT_EQ(c.read(aiclient_read_settings(*b.body, 0, "assistant", ai_state(*b.body).env)), c.expected)
        << c.prop << " = " << c.value.dump();
  }

  // The wait is raised to at least 5 seconds, and a leading plus sign is accepted. A value of 600,
  // a negative one and a text that is no number end at 90.
  const std::vector<std::pair<std::string, uint32_t>> waits = {{"3", 5}, {"+60", 60}, {"600", 90}, {"-1", 90}, {"x", 90}};
  for (const auto& [text, seconds] : waits) {
    Body b(kClientForm);
    b.env["TOLVA_AI_CONFIRM_WAIT"] = text;
    EXPECT_EQ(aiclient_read_settings(*b.body, 0, "assistant", ai_state(*b.body).env).confirm_wait_seconds, seconds) << text;
  }

  Body b(kClientForm);
  // This is a reference to the hook, and the hook searches b.env when called, so the changes made
  // to the map below reach the later reads without fetching it again.
  const EnvLookup& env = ai_state(*b.body).env;
  auto s = aiclient_read_settings(*b.body, 0, "assistant", env);
  EXPECT_FALSE(s.max_tool_calls);
  EXPECT_EQ(s.base_url, kDefaultChatEndpoint);
  EXPECT_EQ(s.model, "m");
  // Unset and zero differ: without the variable there is no limit on tool calls, while "0" is
  // raised to a limit of 1. The base_url property holds only spaces, which counts as not set, so
  // the variable is used, with its surrounding spaces removed.
  b.env["TOLVA_AI_MAX_TOOL_CALLS"] = "0";
  b.env["TOLVA_AI_BASE_URL"] = " https://llm.plant.example/v1 ";
  b.set("assistant", "base_url", "   ");
  s = aiclient_read_settings(*b.body, 0, "assistant", env);
  EXPECT_EQ(s.max_tool_calls, 1u);
  EXPECT_EQ(s.base_url, "https://llm.plant.example/v1");

  // Key variables: the default name, names made for keys, and a refused one.
  b.env = {{"TOLVA_AI_KEY", " sk-1 "}, {"OPENAI_API_KEY", "sk-2"}, {"AWS_SECRET_ACCESS_KEY", "aws"}};
  EXPECT_EQ(aiclient_read_settings(*b.body, 0, "assistant", env).api_key, "sk-1");
  b.set("assistant", "api_key_env", "OPENAI_API_KEY");
  EXPECT_EQ(aiclient_read_settings(*b.body, 0, "assistant", env).api_key, "sk-2");
  // A refused name yields an empty key and is reported in refused_key_env. Once the client has an
  // api_key of its own, that key wins and no refusal is reported, although api_key_env still holds
  // the refused name.
  b.set("assistant", "api_key_env", "AWS_SECRET_ACCESS_KEY");
  s = aiclient_read_settings(*b.body, 0, "assistant", env);
  EXPECT_EQ(s.api_key, "");
  EXPECT_EQ(s.refused_key_env, "AWS_SECRET_ACCESS_KEY");
  b.set("assistant", "api_key", "own-key");
  s = aiclient_read_settings(*b.body, 0, "assistant", env);
  EXPECT_EQ(s.api_key, "own-key");
  EXPECT_FALSE(s.refused_key_env);
}

TEST(AiAskContext, FormControlsThenEquipment) {
  std::string text = "Form station:\n    title = \"泵站\"\n";
  for (int i = 0; i < 70; ++i) text += "    Label l" + std::to_string(i) + ":\n        text = \"标签" + std::to_string(i) + "\"\n";
  text += "    Label hidden:\n        text = \"看不见\"\n        visible = false\n";
  text += "    AIChat chat:\n        text = \"聊天\"\n";
  text += "    AIClient assistant:\n        device = \"pump2\"\n";
  // The Device is listed first, before the 60-line limit is reached.
  text.insert(text.find("    Label l0"), "    Device dev:\n        state = \"running\"\n        value = 3.5\n");
  Body b(text);
  b.body->objects = pumps();
  const std::string context = ai_context_text(*b.body, 0, "assistant");
  auto lines = vesk_pal::split(context, '\n');
  EXPECT_EQ(lines[0], "【当前窗体】泵站（station）");
  EXPECT_EQ(lines[1], "- dev（Device）：running 3.5");
  EXPECT_EQ(lines[2], "- l0（Label）：标签0");
  EXPECT_EQ(lines[60], "- l58（Label）：标签58");
  // The client's device property names pump2, so it comes first under the heading for the current
  // device, ahead of pump1, which precedes it in the model.
  EXPECT_TRUE(lines[61].starts_with("【当前设备】pump2：{")) << lines[61];
  EXPECT_TRUE(lines[62].starts_with("【设备】pump1：{")) << lines[62];
  EXPECT_EQ(context.find("聊天"), std::string::npos);
  EXPECT_EQ(context.find("看不见"), std::string::npos);
}

TEST(AiAskOutcome, ScriptAskAnsweredOverHttp) {
  tolva_test::ChatStub stub("answer.json");
  ASSERT_TRUE(stub.started());
  Body b(kClientForm);
  b.set("assistant", "base_url", stub.base_url());
  auto ticket = aiclient_ask(*b.body, 0, "assistant", "泵怎么样");
  ASSERT_TRUE(ticket) << ticket.error();
  // No event has been pumped yet, and the outcome is applied by an event, so busy is still true
  // here however quickly the stub answers.
  EXPECT_EQ(b.get("assistant", "busy"), true);
  EXPECT_TRUE(b.get("assistant", "session").get<std::string>().starts_with("station.assistant@"));
  ASSERT_TRUE(b.pump_until([&] { return b.script_event("modal_closed") != nullptr; }));
  const Json& closed = *b.script_event("modal_closed");
  // The token links the answer to the ask: it is the ticket that aiclient_ask returned.
  EXPECT_EQ(closed["token"], *ticket);
  EXPECT_EQ(closed["result"], Json({{"reply", "好的，已经查过"}}));
  const Json* reply = b.script_event("ui", "on_reply");
  ASSERT_NE(reply, nullptr);
  EXPECT_EQ(reply->at("state"), Json({{"last_reply", "好的，已经查过"}}));
  EXPECT_EQ(b.get("assistant", "busy"), false);
  EXPECT_EQ(b.get("assistant", "prompt_tokens"), 12);
  EXPECT_EQ(b.get("assistant", "turn_tokens"), 18);
  // One finished exchange leaves two entries in the session's history.
  EXPECT_EQ(ai_session_get_or_create(*b.body, 0, "assistant").history.size(), 2u);
  // The request carried the application context and the rule text as the system prompt.
  auto requests = stub.requests();
  ASSERT_EQ(requests.size(), 1u);
  const std::string system = requests[0]["body"]["messages"][0]["content"];
  EXPECT_TRUE(system.starts_with("【当前窗体】泵站（station）")) << system;
  EXPECT_TRUE(system.ends_with("不要换个说法再试。")) << system;
}

TEST(AiAskOutcome, FailingScriptAskAnswersThroughTheReplyHook) {
  tolva_test::ChatStub stub("error_500.json");
  ASSERT_TRUE(stub.started());
  Body b(kClientForm);
  b.set("assistant", "base_url", stub.base_url());
  std::vector<std::pair<uint64_t, Json>> replies;
  // With this hook set, the result goes to it together with the ticket, and no modal_closed
  // message is sent to the scripts. The on_error event is sent in addition.
  ai_state(*b.body).script_reply = [&](DesktopBody&, uint64_t t, const Json& r) { replies.emplace_back(t, r); };
  auto ticket = aiclient_ask(*b.body, 0, "assistant", "泵怎么样");
  ASSERT_TRUE(ticket);
  ASSERT_TRUE(b.pump_until([&] { return !replies.empty(); }));
  EXPECT_EQ(replies[0].first, *ticket);
  EXPECT_EQ(replies[0].second, Json({{"error", "模型服务出错（HTTP 500）：boom"}}));
  EXPECT_EQ(b.get("assistant", "last_error"), "模型服务出错（HTTP 500）：boom");
  ASSERT_NE(b.script_event("ui", "on_error"), nullptr);
  EXPECT_EQ(b.script_event("modal_closed"), nullptr);
  // The failed request brought no token count, so the property is null rather than 0.
  EXPECT_EQ(b.get("assistant", "prompt_tokens"), nullptr);
}

TEST(AiAskOutcome, CancelledChatAskAddsTheStopNote) {
  tolva_test::ChatStub stub("slow_stream.json");
  ASSERT_TRUE(stub.started());
  Body b(std::string(kClientForm) + "    AIChat chat:\n        client = \"assistant\"\n");
  // The ask is made directly rather than from the chat control, so the test itself puts the chat
  // into the state of a running turn: busy, with a partly written assistant card at the end.
  b.set("assistant", "base_url", stub.base_url());
  b.set("chat", "busy", true);
  b.set("chat", "messages", Json::parse(R"([{"role":"user","text":"慢慢说"},{"role":"assistant","text":"开始"}])"));
  // The first streamed piece stops the turn, as the stop button would; it arrives on the worker.
  auto worker_name = std::make_shared<std::string>();
  ai_state(*b.body).make_delta_sink = [worker_name](const AskJob& job) {
    // Captures the cancel flag and the name by value, as shared pointers, because the sink runs on
    // the worker and should not depend on the job reference it was made from. The buffer has 16
    // bytes, the longest thread name Linux allows including its terminating zero.
    return [cancel = job.cancel, worker_name](std::string_view) {
      char name[16] = {};
      pthread_getname_np(pthread_self(), name, sizeof name);
      *worker_name = name;
      cancel->store(true);
    };
  };
  auto ticket = aiclient_ask(*b.body, 0, "assistant", "慢慢说", "chat");
  ASSERT_TRUE(ticket);
  // An ask tied to a chat sends no modal_closed, as checked below, so on_error is the sign that
  // the outcome has been applied.
  ASSERT_TRUE(b.pump_until([&] { return b.script_event("ui", "on_error") != nullptr; }));
  // The text received before the stop stays, and the note is added after it. The session's
  // history, in contrast, keeps nothing of the cancelled turn.
  EXPECT_EQ(b.get("chat", "messages"),
            Json::parse(R"([{"role":"user","text":"慢慢说"},{"role":"assistant","text":"开始"},{"role":"note","text":"已停止"}])"));
  EXPECT_EQ(b.get("chat", "busy"), false);
  EXPECT_EQ(b.get("assistant", "busy"), false);
  EXPECT_EQ(b.get("assistant", "last_error"), "已取消");
  EXPECT_EQ(*worker_name, "ai-ask");
  EXPECT_EQ(b.script_event("modal_closed"), nullptr);
  EXPECT_TRUE(ai_session_get_or_create(*b.body, 0, "assistant").history.empty());
}

TEST(AiAskOutcome, ChatCardsAfterAnAsk) {
  Body b(std::string(kClientForm) + "    AIChat chat:\n        client = \"assistant\"\n");
  // A trailing assistant card that is empty, or has no text at all, is removed when the ask ends.
  // An error then adds a card of its own, except that the cancel text becomes the stop note.
  // Messages that are not a list are replaced by a new one.
  b.set("chat", "messages", Json::parse(R"([{"role":"user","text":"问"},{"role":"assistant","text":""}])"));
  update_chat_after_ask(*b.body, 0, "chat", std::nullopt);
  EXPECT_EQ(b.get("chat", "messages"), Json::parse(R"([{"role":"user","text":"问"}])"));
  b.set("chat", "messages", Json::parse(R"([{"role":"user","text":"问"},{"role":"assistant"}])"));
  update_chat_after_ask(*b.body, 0, "chat", "模型服务出错（HTTP 500）：boom");
  EXPECT_EQ(b.get("chat", "messages"),
            Json::parse(R"([{"role":"user","text":"问"},{"role":"error","text":"模型服务出错（HTTP 500）：boom"}])"));
  b.set("chat", "messages", "不是列表");
  update_chat_after_ask(*b.body, 0, "chat", "已取消");
  EXPECT_EQ(b.get("chat", "messages"), Json::parse(R"([{"role":"note","text":"已停止"}])"));
}

TEST(AiAskOutcome, RoundWithoutUsageLeavesTurnTokensNull) {
  tolva_test::ChatStub stub("no_usage.json");
  ASSERT_TRUE(stub.started());
  Body b(kClientForm);
  b.set("assistant", "base_url", stub.base_url());
  ASSERT_TRUE(aiclient_ask(*b.body, 0, "assistant", "看看"));
  ASSERT_TRUE(b.pump_until([&] { return b.script_event("modal_closed") != nullptr; }));
  EXPECT_EQ(b.script_event("modal_closed")->at("result"), Json({{"reply", "没有用量"}}));
  EXPECT_EQ(b.get("assistant", "prompt_tokens"), 40);
  // The prompt count of 40 is known, but the total for the turn is left null rather than showing a
  // sum that lacks a round.
  EXPECT_EQ(b.get("assistant", "turn_tokens"), nullptr);
}

TEST(AiAskOutcome, TwoClientsSideBySideAndTheRefusals) {
  tolva_test::ChatStub stub("answer.json");
  ASSERT_TRUE(stub.started());
  Body b(std::string(kClientForm) + "    AIClient second:\n        model = \"m\"\n");
  b.set("assistant", "base_url", stub.base_url());
  b.set("second", "base_url", stub.base_url());
  auto t1 = aiclient_ask(*b.body, 0, "assistant", "一号泵");
  auto t2 = aiclient_ask(*b.body, 0, "second", "二号泵");
  ASSERT_TRUE(t1);
  ASSERT_TRUE(t2);
  EXPECT_NE(*t1, *t2);
  // Nothing has been pumped since the first ask, so the client is still busy for certain. The
  // refusal comes back directly as an error, with no ticket.
  auto busy = aiclient_ask(*b.body, 0, "assistant", "再问");
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error(), "正在回答上一个问题；要先停下就调用 cancel()");
  // The client is busy here as well, yet the answer is about the empty text, so the text is
  // checked before the busy state.
  auto empty = aiclient_ask(*b.body, 0, "assistant", "  ");
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error(), "ask(text)：要问的话不能是空的");
  std::set<uint64_t> answered;
  ASSERT_TRUE(b.pump_until([&] {
    // Rebuilt from the whole script list on every test of the condition. A set makes the order in
    // which the two answers arrive irrelevant.
    answered.clear();
    for (const Json& m : b.script)
      if (m.value("type", "") == "modal_closed") answered.insert(m["token"].get<uint64_t>());
    return answered.size() == 2;
  }));
  EXPECT_EQ(answered, (std::set<uint64_t>{*t1, *t2}));
  // Two requests for four asks: the refused ones never reached the model service.
  EXPECT_EQ(stub.requests().size(), 2u);

  b.body->external_services = false;
  auto preview = aiclient_ask(*b.body, 0, "assistant", "一号泵");
  ASSERT_FALSE(preview);
  EXPECT_EQ(preview.error(), "普通预览已禁用外部设备和服务");
}

}  // namespace
}  // namespace vesk_runtime
