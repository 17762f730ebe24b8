// The assistant on the form, in a body without windows: proposals validated, described and
// ended (cards, time-outs, stops), AI write requests checked, the AIChat runtime and stream
// feedback, the AI controls' script methods with the key store, the AIModel's view snapshot and
// the VeskSkill control.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform-window/event_loop.h"
#include "skill-defs/skill_defs.h"
#include "vesk-core/equipment/loader.h"
#include "vesk-fm/document.h"
#include "vesk-runtime/ai.h"
#include "vesk-runtime/ai_form.h"
#include "vesk-runtime/control_messages.h"
#include "vesk-runtime/desktop_body.h"
#include "vesk-runtime/object_model.h"
#include "vesk-ui/form.h"
#include "vesk-ui/props.h"

namespace vesk_runtime {
namespace {

namespace fs = std::filesystem;

// Sample plant behind all Body tests. plc.level starts at 3.2, so pump2's rule "plc.level >= 5"
// refuses its start, while pump1 has no rule and can run. Only pump1 carries a description, an
// impact and a risk, which lets the title test show both the described and the bare form. The
// flag, count and label points exist for the per-type value checks, and level is the one point
// without writable.
const char* const kObjects = R"(Objects:
    Simulator plc:
        points:
            "run1":
                type = bool
                writable = true
            "run2":
                type = bool
                writable = true
            "level":
                unit = "m"
                initial = 3.2
            "setpoint":
                unit = "℃"
                writable = true
                initial = 20
            "flag":
                type = bool
                writable = true
            "count":
                type = int
                writable = true
            "label":
                type = text
                writable = true
    Equipment pump1:
        description = "1号泵"
        running_point = "plc.run1"
        actions:
            "start":
                write = "plc.run1 = true"
                impact = "开始进水"
                risk = "medium"
    Equipment pump2:
        running_point = "plc.run2"
        actions:
            "start":
                write = "plc.run2 = true"
        rules:
            "液位":
                require = "plc.level >= 5"
)";

// The order of the controls matters: chat is the second child, and the stream test reaches its
// messages through root.children[1]. The empty ai_client makes the skill return its prompt as the
// call's value instead of handing it to another control.
const char* const kForm = R"(Form station:
    title = "泵站"
    AIClient assistant:
        model = "m"
    AIChat chat:
        client = "assistant"
    VeskSkill skill:
        ai_client = ""
)";

// Builds a new shared model on each call, so a write in one test, such as plc.run1 becoming true,
// can't show up in another Body.
std::shared_ptr<SharedObjectModel> objects() {
  auto document = vesk_fm::fm_parse_document(kObjects);
  EXPECT_TRUE(document) << document.error();
  auto shared = std::make_shared<SharedObjectModel>();
  shared->model = vesk_core::load_object_model(&*document, false, {});
  return shared;
}

// A windowless desktop body with one form and the sample plant. Calls go straight into the runtime
// functions, and what the body sends out is collected in vectors for the test to read. The sinks
// capture `this`, so a Body has to stay at the address where it was built.
struct Body {
  // Declared before body because members are initialised in declaration order and body_create
  // needs the queue. Both the body and pump_until work on this same queue.
  std::shared_ptr<platform_window::UserEventQueue> queue = std::make_shared<platform_window::UserEventQueue>();
  std::unique_ptr<DesktopBody> body = body_create(queue);
  // Messages in the order they were sent: control events and script answers in script, audit
  // records and write replies in studio. Nothing empties them on its own, so a test that uses
  // fixed indexes clears the vector first.
  std::vector<Json> script, studio;

  Body() {
    auto document = vesk_fm::fm_parse_document(kForm);
    auto form = vesk_ui::load_form_layers(vesk_ui::Catalog::builtin(), "station", *document);
    EXPECT_TRUE(form) << form.error();
    // The form lands at index 0, which is the form index the helpers and the tests pass
    // everywhere.
    body->forms.push_back(OpenForm{std::make_shared<vesk_ui::FormState>(std::move(*form)), std::nullopt, false});
    body->objects = objects();
    body->script_sink = [this](const Json& m) { script.push_back(m); };
    body->studio_sink = [this](const Json& m) { studio.push_back(m); };
  }
  // A property that can't be read comes back as JSON null, so a misspelt name fails in the
  // comparison rather than here.
  Json get(const std::string& object, const std::string& prop) {
    return vesk_ui::form_get_object_prop(*body->forms[0].state, *body->catalogue, object, prop).value_or(Json());
  }
  Json messages() { return get("chat", "messages"); }
  // Offers the call to the skill control first and then to the other AI controls, and gives the
  // string "unhandled" when neither takes it. With ai_call set the call counts as made from inside
  // an AI tool, which the key and ask methods refuse.
  Json call(const std::string& object, const std::string& method, Json args = Json::array(), bool ai_call = false) {
    MethodCall c{0, object, method, std::move(args), Json(7), ai_call};
    if (auto r = veskskill_method(*body, c)) return *r;
    return ai_control_method(*body, nullptr, c).value_or(Json("unhandled"));
  }
  // Runs posted events until `done` holds; the deadline only bounds a failing test.
  bool pump_until(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(20)) {
    // The steady clock keeps the limit right even if the system time is changed during the test.
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The condition is checked before the first wait, so one that already holds returns at once.
    // After each wake-up the inner loop empties the queue before the condition is looked at again,
    // since one wait may stand for several posts.
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      queue->wait_for_post(deadline);
      while (auto e = body_event_take(*queue)) body_user_event(*body, nullptr, std::move(*e));
    }
    return true;
  }
  // A device proposal on the chat, answered on `replies`.
  PendingAiAction card_proposal(std::string device, std::string action, std::vector<std::string>* replies) {
    PendingAiAction p;
    p.device = std::move(device);
    p.action = std::move(action);
    // Uses the label of the assistant's own session, so that withdraw_ai_actions for "assistant"
    // matches this proposal. A test that wants a foreign proposal overwrites the field afterwards.
    p.session = ai_session_get_or_create(*body, 0, "assistant").label;
    p.source = "AI（station.assistant）";
    p.chat = std::make_pair(size_t{0}, std::string("chat"));
    // The answer is appended to the caller's vector through a plain pointer, so the vector has to
    // outlive the proposal. The number of entries then shows how many answers were given, which is
    // how the tests prove that a proposal ends once.
    p.to_worker = [replies](std::string text) {
      replies->push_back(std::move(text));
      return true;
    };
    return p;
  }
};

TEST(AiFormProposals, ValidationAndDescription) {
  Body b;
  // The rows fail one step later each time: unknown device, unknown action on a known device, then
  // a known action whose rule isn't met (level is 3.2, the rule wants at least 5). The last row
  // passes all three.
  struct Case {
    const char* device;
    const char* action;
    const char* error;  // empty: valid
  } cases[] = {
      {"pump9", "start", "没有设备对象 pump9（有：pump1、pump2）"},
      {"pump1", "stop", "pump1 没有操作 stop（有：start）"},
      {"pump2", "start", "液位：要满足 plc.level >= 5"},
      {"pump1", "start", ""},
  };
  for (const Case& c : cases) {
    PendingAiAction p;
    p.device = c.device;
    p.action = c.action;
    EXPECT_EQ(validate_ai_action(*b.body, p).value_or(""), c.error) << c.device << "." << c.action;
  }
  PendingAiAction start;
  start.device = "pump1";
  start.action = "start";
  // The title joins a readable verb with the device's description and adds the exact name in
  // brackets. pump1.start thus becomes 启动 plus 1号泵.
  const AiActionDescription d = describe_ai_action(*b.body, start);
  EXPECT_EQ(d.title, "启动1号泵（pump1.start）");
  EXPECT_EQ(d.impact, "开始进水");
  EXPECT_EQ(d.risk, "medium");
  // pump2 has no description and flush has no readable verb, so both raw names are joined. flush
  // isn't an action of pump2 either: describing works without a prior successful validation.
  start.device = "pump2";
  start.action = "flush";
  EXPECT_EQ(describe_ai_action(*b.body, start).title, "flushpump2（pump2.flush）");

  PendingAiAction tool;
  tool.script_tool = true;
  tool.tool = "dose";
  // The arguments are listed in the order they are written here, strings without quotes and nested
  // values as JSON text. Arguments that aren't an object, like the array below, give an empty
  // summary.
  tool.args = Json::parse(R"({"device":"pump1","amount":2.5,"mode":{"a":1}})");
  EXPECT_EQ(describe_ai_action(*b.body, tool).title, R"(调用 dose（device=pump1，amount=2.5，mode={"a":1}）)");
  EXPECT_EQ(describe_ai_action(*b.body, tool).object, "python:station.dose");
  EXPECT_EQ(summarize_tool_args(Json::array({1})), "");
  // A script tool is checked against the tools that exist now, and this body has none named dose.
  // The description above still works, because it is made from the proposal alone.
  EXPECT_EQ(validate_ai_action(*b.body, tool).value_or(""), "工具 dose 已经不存在");

  // The wait is held between 5 and 90 seconds: 3 becomes 5, 300 becomes 90, and 30 stays. Zero
  // also gives 5, so it doesn't mean "no wait".
  for (auto [in, out] : {std::pair<uint64_t, uint32_t>{0, 5}, {3, 5}, {5, 5}, {30, 30}, {90, 90}, {300, 90}})
    EXPECT_EQ(ai_confirm_wait(in), out) << in;
}

// Follows proposals through each way they can end: failed validation, refusal, permission,
// withdrawal and time-out. The replies vector runs through the whole test, so each expected size
// counts all answers given so far.
TEST(AiFormProposals, CardsEndOnceWithARecord) {
  Body b;
  std::vector<std::string> replies;
  // A failed validation: a refused card, the answer and the audit message at once.
  confirm_ai_action_dialog(*b.body, nullptr, b.card_proposal("pump9", "start", &replies), 5);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0], "拒绝（没有执行）：没有设备对象 pump9（有：pump1、pump2）");
  ASSERT_EQ(b.studio.size(), 1u);
  EXPECT_EQ(b.studio[0]["record"]["result"], "拒绝：没有设备对象 pump9（有：pump1、pump2）");
  // There is no device pump9 to read, so the state before the action is recorded as null rather
  // than left out.
  EXPECT_EQ(b.studio[0]["record"]["before"], Json::parse(R"({"state":null})"));
  EXPECT_EQ(b.messages().back()["state"], "refused");

  // Refused on its card: the card says so and a second answer finds nothing.
  confirm_ai_action_dialog(*b.body, nullptr, b.card_proposal("pump1", "start", &replies), 5);
  const Json card = b.messages().back();
  EXPECT_EQ(card["title"], "启动1号泵（pump1.start）");
  EXPECT_EQ(card["state"], "waiting");
  // The card shows the risk in the user's language: "medium" from the object model becomes 中.
  EXPECT_EQ(card["risk"], "中");
  EXPECT_EQ(b.get("chat", "suggestion_device"), "pump1");
  // A click on a card reaches the chat as "chat_card:<id>:yes" or "chat_card:<id>:no". The id is
  // the proposal's own number, the same one ai_action_timeout takes.
  const std::string id = std::to_string(card["id"].get<uint64_t>());
  EXPECT_TRUE(aichat_handle_event(*b.body, 0, "chat", "chat_card:" + id + ":no"));
  // The late "yes" still counts as a handled event and returns true, but it neither runs the
  // action nor answers again. The reply count of 2 (one from pump9, one from this card) proves it.
  EXPECT_TRUE(aichat_handle_event(*b.body, 0, "chat", "chat_card:" + id + ":yes"));
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[1], "用户拒绝了这个操作（没有执行）");
  EXPECT_EQ(b.messages().back()["state"], "refused");
  // A timer can fire after the user has answered. It must find nothing to end, so the count stays
  // at 2.
  ai_action_timeout(*b.body, card["id"].get<uint64_t>());
  EXPECT_EQ(replies.size(), 2u);

  // Allowed: the action runs through the gate and the card reports the new state.
  confirm_ai_action_dialog(*b.body, nullptr, b.card_proposal("pump1", "start", &replies), 5);
  const std::string allowed = std::to_string(b.messages().back()["id"].get<uint64_t>());
  aichat_handle_event(*b.body, 0, "chat", "chat_card:" + allowed + ":yes");
  // Permission doesn't answer within the event call: the action finishes through posted events, so
  // the queue has to be pumped before the third reply is there.
  ASSERT_TRUE(b.pump_until([&] { return replies.size() == 3; }));
  // The action writes plc.run1 = true, and plc.run1 is also pump1's running point, so the state
  // read back is 运行.
  EXPECT_EQ(replies[2], "已执行：pump1.start，设备现在是运行");
  EXPECT_EQ(b.messages().back()["state"], "allowed");

  // Stop withdraws this conversation's cards only; a time-out ends the other one.
  confirm_ai_action_dialog(*b.body, nullptr, b.card_proposal("pump1", "start", &replies), 5);
  PendingAiAction other = b.card_proposal("pump1", "start", &replies);
  // Same form and same chat, but another session: only the session label separates this proposal
  // from the one that is withdrawn next.
  other.session = "other-session";
  confirm_ai_action_dialog(*b.body, nullptr, std::move(other), 5);
  const uint64_t other_seq = b.messages().back()["id"].get<uint64_t>();
  withdraw_ai_actions(*b.body, 0, "assistant");
  ASSERT_EQ(replies.size(), 4u);
  EXPECT_EQ(replies[3], "这一轮停下了，这个操作没有执行");
  // The foreign proposal survived the withdrawal and can still time out, which brings the fifth
  // reply. Its card was pushed last, so messages().back() is the card that now says expired.
  ai_action_timeout(*b.body, other_seq);
  ASSERT_EQ(replies.size(), 5u);
  EXPECT_EQ(replies[4], "用户没有及时确认，这个操作已取消（没有执行）");
  EXPECT_EQ(b.messages().back()["state"], "expired");
}

TEST(AiFormWrites, ValueRulesAndDialogText) {
  Body b;
  // Values are fitted to the point's type only where nothing is lost: 1 becomes true for a bool
  // but 2 is refused, 3.0 counts as an int but 3.5 is refused, and 5 isn't turned into text.
  // Numbers are shown with two decimals and the unit, as in 20.00 → 12.50 ℃.
  struct Case {
    const char* point;
    Json value;
    const char* refusal;  // empty: the dialog opens
    const char* shown;
  } cases[] = {
      {"setpoint", 12.5, "", "plc.setpoint：20.00 → 12.50 ℃"},
      {"flag", 1, "", "plc.flag：false → true"},
      {"flag", 2, "值 2 不是布尔值", ""},
      {"count", 3.0, "", "plc.count："},
      {"count", 3.5, "值 3.5 不是整数", ""},
      {"label", 5, "值 5 不是文字", ""},
      {"label", "abc", "", "→ abc"},
      {"level", 1, "点位 plc.level 只读", ""},
  };
  for (const Case& c : cases) {
    // Leaves only this row's messages, so that indexes 0 and 1 below are its audit record and its
    // reply.
    b.studio.clear();
    // Dialogs of accepted rows stay open, so the count is taken anew for each row and compared
    // with one more.
    const size_t forms = b.body->forms.size();
    Json m{{"kind", "ai_write"}, {"seq", 1}, {"object", "plc"}, {"point", c.point}, {"value", c.value}, {"session", "s1"}};
    body_request_ai_write(*b.body, nullptr, m);
    if (*c.refusal) {
      // A refusal sends exactly two messages, first the audit record and then the reply. The reply
      // repeats the seq, by which the asking side can match it to its request.
      ASSERT_EQ(b.studio.size(), 2u) << c.point;
      EXPECT_EQ(b.studio[1], (Json{{"kind", "ai_write_reply"}, {"seq", 1}, {"ok", false}, {"error", c.refusal}}));
      continue;
    }
    ASSERT_EQ(b.body->forms.size(), forms + 1) << c.point;
    // The dialog form holds the request; its message text says what would change.
    const OpenForm& dialog = b.body->forms.back();
    ASSERT_TRUE(dialog.pending_ai_write);
    // Joins the text of all the dialog's controls, so the check doesn't depend on which control
    // holds the message or what it is called.
    std::string text;
    for (const auto& [name, type] : vesk_ui::form_list_controls(*dialog.state))
      text += vesk_ui::prop_text(vesk_ui::control_at_path(*dialog.state, *vesk_ui::find_control_path(*dialog.state, name)), "text");
    EXPECT_NE(text.find("AI 会话 s1 请求写入设备："), std::string::npos) << text;
    EXPECT_NE(text.find(c.shown), std::string::npos) << text;
  }
  b.studio.clear();
  body_request_ai_write(*b.body, nullptr, Json{{"kind", "ai_write"}, {"seq", "x"}});
  // Without object and point both names are empty and only the dot between them remains. The
  // request is still answered and recorded, not dropped.
  EXPECT_EQ(b.studio[1]["error"], "没有点位 .");
  EXPECT_EQ(b.studio[0]["record"]["result"], "拒绝：没有点位 .");
  // The time-out finds its request by the seq in the same representation, nested values included.
  for (const Json& seq : {Json(7), Json::array({7}), Json{{"n", 7}}}) {
    b.studio.clear();
    body_request_ai_write(*b.body, nullptr,
                          Json{{"kind", "ai_write"}, {"seq", seq}, {"object", "plc"}, {"point", "setpoint"}, {"value", 12.5}});
    OpenForm& dialog = b.body->forms.back();
    ASSERT_TRUE(dialog.pending_ai_write) << seq;
    if (!dialog.window_slot) dialog.window_slot.emplace();  // the time-out only looks at shown dialogs
    // The same number as a float instead of an integer. JSON comparison treats 7 and 7.0 as equal,
    // so a plain == would end the wrong request. The time-out has to tell them apart, also inside
    // an array or an object.
    const Json other = seq.is_number() ? Json(7.0) : seq.is_array() ? Json::array({7.0}) : Json{{"n", 7.0}};
    ai_write_timeout(*b.body, other);
    EXPECT_TRUE(dialog.pending_ai_write) << other;
    EXPECT_TRUE(b.studio.empty()) << other;
    ai_write_timeout(*b.body, seq);
    EXPECT_FALSE(b.body->forms.back().pending_ai_write) << seq;
    // Ending by time-out sends the same pair as a refusal, record first, and the reply carries the
    // seq unchanged, whatever JSON type it has.
    ASSERT_EQ(b.studio.size(), 2u) << seq;
    EXPECT_EQ(b.studio[1]["seq"], seq);
    EXPECT_EQ(b.studio[1]["error"], "用户没有及时确认，这次写入已取消（没有执行）");
    EXPECT_EQ(b.studio[0]["record"]["result"], "拒绝：等待用户确认超时");
  }
  // Whole numbers from zero up are held between 5 and 90, so 3 gives 5 and 91 gives 90. Anything
  // that isn't such a number (-1, 2.5, the string "9") gives the full 90 seconds, not the minimum.
  for (auto [wait, seconds] : {std::pair<Json, uint32_t>{3, 5}, {0, 5}, {91, 90}, {300, 90}, {-1, 90}, {2.5, 90}, {"9", 90}})
    EXPECT_EQ(ai_write_wait_seconds(Json{{"wait", wait}}), seconds) << wait;
}

TEST(AiFormChat, StreamDeltasAndCards) {
  Body b;
  aichat_push_card(*b.body, 0, "chat", Json{{"role", "user"}, {"text", "hi"}});
  aichat_push_card(*b.body, 0, "chat", Json{{"role", "assistant"}, {"text", ""}});
  // The pieces are appended to the empty assistant message pushed just before, so three deltas end
  // as one message "Hello!" and not as three.
  for (const char* piece : {"Hel", "lo", "!"}) stream_delta_feedback(*b.body, 0, "assistant", std::string("chat"), piece);
  EXPECT_EQ(b.messages(), Json::parse(R"([{"role":"user","text":"hi"},{"role":"assistant","text":"Hello!"}])"));
  // Each event carries its own piece and not the text so far, so a script has to join them itself.
  std::vector<std::string> deltas;
  for (const Json& m : b.script)
    if (m.value("event", "") == "on_delta") deltas.push_back(m["state"]["last_delta"]);
  EXPECT_EQ(deltas, (std::vector<std::string>{"Hel", "lo", "!"}));

  // A note before an empty placeholder moves it behind; a piece after a note starts a new message.
  aichat_push_card(*b.body, 0, "chat", Json{{"role", "assistant"}, {"text", ""}});
  aichat_push_card(*b.body, 0, "chat", Json{{"role", "note"}, {"text", "读了设备"}});
  const Json after_note = b.messages();
  EXPECT_EQ(after_note[after_note.size() - 2]["role"], "note");
  EXPECT_EQ(after_note.back(), Json::parse(R"({"role":"assistant","text":""})"));
  aichat_push_card(*b.body, 0, "chat", Json{{"role", "note"}, {"text", "n2"}});
  // Removes the text field from the waiting assistant message, which the note n2 has again left in
  // last place. A message without the field must take a piece just as one with an empty text does.
  b.body->forms[0].state->root.children[1].props["messages"].back().erase("text");
  stream_delta_feedback(*b.body, 0, "assistant", std::string("chat"), "x");
  EXPECT_EQ(b.messages().back()["text"], "x");
  // Without a chat only the client hears it.
  const Json before = b.messages();
  stream_delta_feedback(*b.body, 0, "assistant", std::nullopt, "y");
  EXPECT_EQ(b.messages(), before);
  EXPECT_EQ(b.get("assistant", "last_delta"), "y");

  // Sending: blank does nothing; a missing client gives the error card.
  const size_t events = b.script.size();
  // Blank input returns true although nothing is sent. The unchanged event count shows that no
  // event was raised either, while the missing client further down returns false.
  EXPECT_TRUE(aichat_send(*b.body, 0, "chat", "   "));
  EXPECT_EQ(b.script.size(), events);
  vesk_ui::form_set_object_prop(*b.body->forms[0].state, *b.body->catalogue, "chat", "client", "nobody");
  EXPECT_FALSE(aichat_send(*b.body, 0, "chat", "问"));
  EXPECT_EQ(b.messages().back()["text"], "窗体上没有叫 nobody 的 AIClient：client 要写成窗体上一个 AIClient 的名字");
}

TEST(AiFormMethods, ClientAndChatMethods) {
  Body b;
  // An accepted ask answers with a fresh wait ticket; the failed turn (nobody listens on port 9)
  // answers the waiting script through "modal_closed" with that ticket.
  ai_state(*b.body).env = [](std::string_view n) -> std::optional<std::string> {
    // Sends the turn to the local machine, so the test needs no outside service. Other variables
    // read as unset, which keeps the real environment out of the result.
    if (n == "TOLVA_AI_BASE_URL") return std::string("http://127.0.0.1:9/v1");
    return std::nullopt;
  };
  const uint64_t before = b.body->wait_ticket_counter;
  const Json asked = b.call("assistant", "ask", Json::array({"hi"}));
  ASSERT_TRUE(asked["value"].is_object()) << asked;
  EXPECT_EQ(asked["value"]["$wait"], before + 1);
  // The failed connection is reported through posted events, so the answer to the waiting script
  // appears only while the queue is being pumped.
  ASSERT_TRUE(b.pump_until([&] {
    return std::any_of(b.script.begin(), b.script.end(), [](const Json& m) { return m.value("type", "") == "modal_closed"; });
  }));
  EXPECT_EQ(b.get("assistant", "busy"), false);
  EXPECT_EQ(b.call("assistant", "ask", Json::array({"hi"}), true)["error"], "AI 工具里不能再问 AI");
  EXPECT_EQ(b.call("assistant", "send")["error"], "AIClient 没有方法 send");
  // send doesn't exist on the client, yet with ai_call set the answer is the AI refusal and not
  // "no method". The check on the caller therefore comes before the check on the name.
  EXPECT_EQ(b.call("assistant", "send", Json::array(), true)["error"], "AI 工具里不能再问 AI");
  // The failed turn left nothing behind: its question isn't kept in the history.
  EXPECT_EQ(b.call("assistant", "history")["value"], Json::array());
  EXPECT_EQ(b.call("assistant", "clear")["value"], nullptr);
  EXPECT_EQ(b.call("assistant", "set_history", Json::array({Json::object()}))["error"],
            "set_history(messages)：要给一个列表，每条是一个 dict");
  // A list whose entry is not a message is refused by the history check, which names the entry.
  EXPECT_EQ(b.call("assistant", "set_history", Json::array({Json::array({5})}))["error"],
            "set_history：第 1 条的 role 是“”，只认 user、assistant、tool（原来的历史没变）");
  // The role is a known one, but a history that consists of a lone assistant message is refused.
  // Only the two ends of the error are compared, because the middle explains the reason.
  const Json bad = b.call("assistant", "set_history", Json::array({Json::parse(R"([{"role":"assistant","content":"x"}])")}));
  EXPECT_TRUE(bad["error"].get<std::string>().starts_with("set_history：")) << bad;
  EXPECT_TRUE(bad["error"].get<std::string>().ends_with("（原来的历史没变）")) << bad;
  const Json good = Json::parse(R"([{"role":"user","content":"q"},{"role":"assistant","content":"a"}])");
  EXPECT_EQ(b.call("assistant", "set_history", Json::array({good}))["value"], nullptr);
  EXPECT_EQ(b.call("assistant", "history")["value"], good);
  EXPECT_EQ(b.call("chat", "cancel")["error"], "AIChat 没有方法 cancel");
  EXPECT_EQ(b.call("chat", "replace_messages", Json::array({1}))["error"], "messages 必须是消息数组");
  const Json list = Json::parse(R"([{"role":"user","text":"q"}])");
  // The second argument sets busy together with the messages. The next call leaves it out, which
  // puts busy back to false.
  EXPECT_EQ(b.call("chat", "replace_messages", Json::array({list, true}))["value"], nullptr);
  EXPECT_EQ(b.get("chat", "busy"), true);
  b.call("chat", "replace_messages", Json::array({list}));
  EXPECT_EQ(b.get("chat", "busy"), false);
  // Marks the session as answering without starting a turn. Both clear methods must then refuse,
  // each with its own hint, and the chat must keep its messages.
  ai_session_get_or_create(*b.body, 0, "assistant").busy = true;
  EXPECT_EQ(b.call("chat", "clear")["error"], "正在回答，先停下");
  EXPECT_EQ(b.messages(), list);
  EXPECT_EQ(b.call("assistant", "clear")["error"], "正在回答，先 cancel()");
  // The form itself is addressed by its name, station, through the same method call as its
  // controls.
  EXPECT_EQ(b.call("station", "form_source", Json::array({"nope"}))["error"], "没有窗体 nope");
  EXPECT_EQ(b.call("station", "toggle_fullscreen")["value"], false);  // no window
}

TEST(AiFormMethods, KeyStorePerProject) {
  const fs::path home = fs::temp_directory_path() / ("ai_form_keys_" + std::to_string(::getpid()));
  fs::remove_all(home);
  ::setenv("XDG_DATA_HOME", home.c_str(), 1);
  ::unsetenv("LOCALAPPDATA");
  Body one, two;
  // The project folder is the only difference between the two bodies, so a key saved by one and
  // not found by the other shows that keys are kept per project.
  one.body->project_dir = home / "p1";
  two.body->project_dir = home / "p2";
  fs::create_directories(one.body->project_dir);
  fs::create_directories(two.body->project_dir);
  // A key that was never saved reads as an empty string and not as an error. Only a bad name, a
  // forbidden caller or switched-off services give an error.
  EXPECT_EQ(one.call("assistant", "load_key", Json::array({"svc"}))["value"], "");
  // Blanks around the key are cut before it is stored, so " k1 " is read back as "k1".
  EXPECT_EQ(one.call("assistant", "save_key", Json::array({"svc", " k1 "}))["value"], true);
  EXPECT_EQ(one.call("assistant", "load_key", Json::array({"svc"}))["value"], "k1");
  EXPECT_EQ(two.call("assistant", "load_key", Json::array({"svc"}))["value"], "");
  // The name becomes part of a file name, as svc.dpapi below shows. A dot, a space, non-ASCII
  // letters and an empty name are refused.
  for (const char* name : {"a.b", "", "a b", "密钥"})
    EXPECT_EQ(one.call("assistant", "load_key", Json::array({name}))["error"], "密钥存储名称无效") << name;
  EXPECT_EQ(one.call("assistant", "save_key", Json::array({"svc", "   "}))["error"], "请输入有效 API Key");
  // Trimming only helps at the ends: a line break inside the key makes it invalid.
  EXPECT_EQ(one.call("assistant", "save_key", Json::array({"svc", "a\nb"}))["error"], "请输入有效 API Key");
  EXPECT_EQ(one.call("assistant", "load_key", Json::array({"svc"}), true)["error"], "AI 工具不能读取或修改本机密钥");
  const fs::path file = ai_key_folder(*one.body) / "svc.dpapi";
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The mask keeps only the permission bits. The file may be read and written by its owner alone,
  // and the folder below opened by the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(file.parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The key's text must not appear as it is anywhere in the stored bytes.
  EXPECT_EQ(bytes.find("k1"), std::string::npos);
  one.body->external_services = false;
  EXPECT_EQ(one.call("assistant", "load_key", Json::array({"svc"}))["error"], "普通预览已禁用外部设备和服务");
  fs::remove_all(home);
}

// Runs the skill with its defaults and then changes one property at a time. The settings add up:
// ai_client stays "nobody" from the point where it is set to the end of the test.
TEST(AiFormSkill, ComposesAndHandsOver) {
  Body b;
  const Json prompt = b.call("skill", "run");
  ASSERT_TRUE(prompt["value"].is_string()) << prompt;
  const std::string text = prompt["value"];
  EXPECT_TRUE(text.starts_with("# VeskSkill 执行任务：运行期工艺智能诊断 (`plant.runtime_diagnosis` v1.0.0)\n\n"));
  EXPECT_NE(text.find("- **目标控件**：`Form `\n"), std::string::npos);
  // The section on properties keeps its heading even when there is nothing to list, so the rules
  // follow directly. Gates and run input are different: without content their parts are left out
  // altogether, as the checks below show.
  EXPECT_NE(text.find("\n## 当前控件关键属性\n\n## 不可违背的红线规则（最高优先级）\n- 运行期诊断为只读建议"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("### Step 2. 生成根因诊断与处置建议 (`step_2_analyze`)\n"), std::string::npos);
  EXPECT_EQ(text.find("**验收门禁**"), std::string::npos);
  EXPECT_EQ(text.find("本次运行输入"), std::string::npos);
  EXPECT_EQ(b.get("skill", "last_result"), text);
  EXPECT_EQ(b.get("skill", "busy"), false);

  vesk_ui::FormState& form = *b.body->forms[0].state;
  auto set = [&](const char* prop, Json v) { vesk_ui::form_set_object_prop(form, *b.body->catalogue, "skill", prop, v); };
  const std::string with_input = b.call("skill", "run", Json::array({"  看看 pump1  "}))["value"];
  // The input is trimmed and placed last, after the steps, so the text ends with it.
  EXPECT_TRUE(with_input.ends_with("\n## 本次运行输入\n看看 pump1\n"));
  set("ai_client", "chat");
  b.script.clear();
  // Handing over means calling ask on the named control. An AIChat has no such method, and its
  // error becomes the result of run.
  EXPECT_EQ(b.call("skill", "run")["error"], "AIChat 没有方法 ask");
  ASSERT_FALSE(b.script.empty());
  EXPECT_EQ(b.script.back()["event"], "on_complete");
  // on_complete is raised after a failure too, so a listener always sees busy go back to false.
  // The state has no last_result in this case.
  EXPECT_EQ(b.script.back()["state"], Json::parse(R"({"busy":false,"ai_client":"chat"})"));
  set("ai_client", "nobody");
  // An ai_client that names no control isn't an error: run falls back to returning the prompt.
  EXPECT_TRUE(b.call("skill", "run")["value"].is_string());
  set("skill_id", "x.y");
  EXPECT_EQ(b.call("skill", "run")["error"], "未找到技能 x.y");
  set("enabled", false);
  // Being disabled gives the value false, and the reason goes into last_error. skill_id is still
  // the unknown "x.y" here, so the enabled check comes before the lookup of the skill.
  EXPECT_EQ(b.call("skill", "run")["value"], false);
  EXPECT_EQ(b.get("skill", "last_error"), "技能已禁用");
  EXPECT_EQ(b.call("skill", "jump")["error"], "VeskSkill skill 没有方法 jump");
  set("enabled", true);
  set("skill_id", "scene3d.blueprint_to_aaa_3d");
  // This built-in skill has an optional confirmation step and acceptance gates, the lines that are
  // missing from the default skill's prompt.
  const std::string blueprint = b.call("skill", "run")["value"];
  EXPECT_NE(blueprint.find("- **可选确认点**：若模式为 `confirm_blockout`"), std::string::npos);
  EXPECT_NE(blueprint.find("- **验收门禁**：调用 `/api/v1/scene/compare` 验证所有 Mark 偏差 `within == true`"),
            std::string::npos);
}

// A skill of the project's skills folder replaces the built-in one of its id; a target that names
// no control keeps the type "Form" but is still named; an input of blanks adds no section; a
// target that exists lends its type and its properties in the fixed key order.
TEST(AiFormSkill, ProjectSkillsAndTheTarget) {
  Body b;
  const fs::path root = fs::temp_directory_path() / ("tolva_skill_" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "skills" / "polish");
  b.body->project_dir = root;
  skill_defs::SkillDef own;
  own.id = "scene3d.aaa_lighting_polish";
  own.name = "项目自己的光影";
  own.version = "2.0.0";
  own.summary = "只调主光";
  // The step has no gate and isn't optional, and the skill has no rules. That is why the expected
  // text below holds neither a gate line nor a section of rules.
  own.steps = {skill_defs::SkillStep{"only", "唯一一步", "调主光。", std::nullopt, false}};
  // The stream is a temporary, so the file is written out and closed at the end of this statement,
  // before run looks for it.
  std::ofstream(root / "skills" / "polish" / "skill.json") << skill_defs::skill_def_to_json(own).dump();

  vesk_ui::FormState& form = *b.body->forms[0].state;
  auto set = [&](const char* prop, Json v) { vesk_ui::form_set_object_prop(form, *b.body->catalogue, "skill", prop, v); };
  set("skill_id", "scene3d.aaa_lighting_polish");
  set("target", "scene9");
  b.script.clear();
  const std::string text = b.call("skill", "run", Json::array({" \t "}))["value"];
  // Compares the whole prompt, so that an extra blank line or a section out of order is noticed as
  // well.
  EXPECT_EQ(text,
            "# VeskSkill 执行任务：项目自己的光影 (`scene3d.aaa_lighting_polish` v2.0.0)\n\n"
            "- **目标控件**：`Form scene9`\n- **技能说明**：只调主光\n"
            "\n## 当前控件关键属性\n"
            "\n## 固化执行步骤（必须严格按序完成每一步的验收门禁）\n"
            "\n### Step 1. 唯一一步 (`only`)\n调主光。\n");
  // Each event is joined with its state as text, which checks the order of the events, their
  // contents and the order of their keys in one comparison. There is one on_step because the skill
  // has one step.
  std::vector<std::string> events;
  for (const Json& m : b.script) events.push_back(m["event"].get<std::string>() + " " + m["state"].dump());
  EXPECT_EQ(events, (std::vector<std::string>{
                        R"(on_start {"busy":true,"skill_id":"scene3d.aaa_lighting_polish"})",
                        R"(on_step {"current_step":"only","title":"唯一一步"})",
                        "on_complete " + Json{{"busy", false}, {"last_result", text}}.dump()}));

  // A real target lends its type; params shows as JSON text.
  set("target", "chat");
  set("params", "模式A");
  const std::string aimed = b.call("skill", "run")["value"];
  EXPECT_NE(aimed.find("- **目标控件**：`AIChat chat`\n"), std::string::npos) << aimed;
  // The string is shown in JSON form, with its quotes. The other properties set in this test,
  // skill_id and target, aren't listed here.
  EXPECT_NE(aimed.find("\n## 当前控件关键属性\n- `params` = \"模式A\"\n\n## 固化执行步骤"), std::string::npos) << aimed;
  fs::remove_all(root);
}

// A body whose project folder is a fresh temporary one, with one AIModel on its form: the lab
// writes its model folders there.
struct ModelBody {
  fs::path root = fs::temp_directory_path() / ("tolva_ai_view_" + std::to_string(::getpid()));
  std::shared_ptr<platform_window::UserEventQueue> queue = std::make_shared<platform_window::UserEventQueue>();
  std::unique_ptr<DesktopBody> body;

  ModelBody() {
    // Clears what an earlier process with the same number may have left. The folder has to exist
    // before body_create is given its path.
    fs::remove_all(root);
    fs::create_directories(root);
    body = body_create(queue, root.string());
    auto document = vesk_fm::fm_parse_document(R"(Form lab:
    AIModel net:
        hidden_layers = "8,4"
        epochs = 1
)");
    auto form = vesk_ui::load_form_layers(vesk_ui::Catalog::builtin(), "lab", *document);
    EXPECT_TRUE(form) << form.error();
    body->forms.push_back(OpenForm{std::make_shared<vesk_ui::FormState>(std::move(*form)), std::nullopt, false});
  }
  // The body goes first, so that nothing in it still uses the model folders when they are deleted.
  ~ModelBody() {
    body.reset();
    fs::remove_all(root);
  }
  Json call(const std::string& method, Json args = Json::array()) {
    MethodCall c{0, "net", method, std::move(args), Json(1), false};
    return ai_control_method(*body, nullptr, c).value_or(Json("unhandled"));
  }
  // Throws when there is no snapshot yet, so bootstrap has to run first. Lab calls rebuild the
  // snapshot, which is why the tests fetch it again after a call instead of keeping an old
  // reference.
  const AIModelView& view() { return ai_state(*body).model_views.at({0, "net"}); }
};

// Collects one string field from the nodes in their order. The member pointer picks the field, so
// a whole column of the graph can be compared with one list.
std::vector<std::string> node_field(const AIModelView& v, std::string AIModelNode::*field) {
  std::vector<std::string> out;
  for (const AIModelNode& n : v.nodes) out.push_back(n.*field);
  return out;
}

TEST(AiModelView, BootstrappedGraphInOrder) {
  ModelBody b;
  const Json boot = b.call("bootstrap");
  ASSERT_TRUE(boot.contains("value")) << boot;
  const AIModelView& v = b.view();
  using L = std::vector<std::string>;
  // hidden_layers = "8,4" gives two pairs of linear layer and activation between the input and the
  // head. The sizes chain as 784→8→4→9, and an activation keeps the shape of the layer before it.
  EXPECT_EQ(node_field(v, &AIModelNode::id), (L{"input", "fc1", "act1", "fc2", "act2", "head", "output"}));
  EXPECT_EQ(node_field(v, &AIModelNode::label),
            (L{"Input (784)", "fc1 784→8", "act1 ReLU", "fc2 8→4", "act2 ReLU", "head 4→9", "Output (Logits)"}));
  EXPECT_EQ(node_field(v, &AIModelNode::category), (L{"input", "linear", "act", "linear", "act", "linear", "output"}));
  EXPECT_EQ(node_field(v, &AIModelNode::shape), (L{"[B, 784]", "[B, 8]", "[B, 8]", "[B, 4]", "[B, 4]", "[B, 9]", "[B, 9]"}));
  EXPECT_TRUE(std::none_of(v.nodes.begin(), v.nodes.end(), [](const AIModelNode& n) { return n.hooked; }));
  EXPECT_LT(v.nodes[0].x, v.nodes[1].x);  // the preset lays the layers out left to right
  // The edges chain the layers in the same order.
  ASSERT_EQ(v.edges.size(), v.nodes.size() - 1);
  for (size_t i = 0; i < v.edges.size(); ++i) {
    EXPECT_EQ(v.edges[i].from, v.nodes[i].id);
    EXPECT_EQ(v.edges[i].to, v.nodes[i + 1].id);
    EXPECT_FALSE(v.edges[i].id.empty());
  }
  ASSERT_EQ(v.node_states.size(), 7u);
  // node_states runs parallel to nodes, so index 1 is fc1 in both. Before any intervention or
  // grouping all its flags are off.
  EXPECT_EQ(v.node_states[1], (AIModelNodeState{"fc1", "Linear", std::nullopt, false, false, false}));
  EXPECT_TRUE(v.groups.empty() && v.cut_neurons.empty() && v.boosted_neurons.empty() && v.patched_weights.empty());
  EXPECT_FALSE(v.last_intervened_layer);

  // The faces draw the same graph from the form's state.
  vesk_ui::AiModelState& shown = b.body->forms[0].state->views.ai_models.at("net");
  ASSERT_EQ(shown.nodes.size(), 7u);
  EXPECT_EQ(shown.nodes[1].id, "fc1");
  EXPECT_EQ(shown.nodes[1].op, "linear");
  EXPECT_EQ(shown.nodes[1].title, "fc1 784→8");
  EXPECT_EQ(shown.edges.front(), (std::pair<std::string, std::string>{"input", "fc1"}));

  // A group counts its members and shows the fold; the node the user selected and the pad the
  // user painted on the form reach the rebuilt snapshot and the lab.
  shown.selected = "fc2";
  shown.pad.assign(784, 0.0f);
  // One pixel of 784, the width of the input layer. Reading 1.0 at the same index in the lab
  // proves that the painting arrived in its place.
  shown.pad[400] = 1.0f;
  ASSERT_TRUE(b.call("group_submodel", Json::array({"blk", "块", "fc1,act1"})).contains("value"));
  ASSERT_TRUE(b.call("toggle_submodel", Json::array({"blk"})).contains("value"));
  ASSERT_EQ(b.view().groups.size(), 1u);
  EXPECT_EQ(b.view().groups[0], (AIModelGroup{"blk", "块", 2, true}));
  EXPECT_EQ(b.view().nodes[1].group, "blk");
  // Folding marks the members of the group (fc1 at index 1) and leaves layers outside it, such as
  // fc2 at index 3, as they were.
  EXPECT_TRUE(b.view().node_states[1].folded);
  EXPECT_FALSE(b.view().node_states[3].folded);
  EXPECT_EQ(b.view().selection, "fc2");
  EXPECT_EQ(b.view().pad_pixels.size(), 784u);
  EXPECT_EQ(b.body->ai_model->digit_pads.at("net").pixels[400], 1.0f);
  EXPECT_EQ(b.body->forms[0].state->views.ai_models.at("net").groups.size(), 1u);
}

TEST(AiModelView, InterventionsMarkNeuronsAndLayer) {
  ModelBody b;
  ASSERT_TRUE(b.call("bootstrap").contains("value"));
  // act1 is node 2 in the graph and has 8 neurons, so 3 is a valid index.
  const Json cut = b.call("cut_neuron", Json::array({"act1", 3}));
  ASSERT_TRUE(cut.contains("value")) << cut;
  {
    const AIModelView& v = b.view();
    EXPECT_EQ(v.cut_neurons, (std::vector<std::pair<std::string, uint64_t>>{{"act1", 3}}));
    // The mark sits on the layer that was named and doesn't spread to fc1, which feeds it.
    EXPECT_TRUE(v.nodes[2].hooked);
    EXPECT_FALSE(v.nodes[1].hooked);
    EXPECT_TRUE(v.node_states[2].intervened && v.node_states[2].traced);
    EXPECT_EQ(v.last_intervened_layer, "act1");
  }
  ASSERT_TRUE(b.call("boost_neuron", Json::array({"fc2", 1, 2.0})).contains("value"));
  ASSERT_TRUE(b.call("patch_weight", Json::array({"head", 2, 1, 0.5})).contains("value"));
  {
    const AIModelView& v = b.view();
    // Interventions add up: the cut from the first call is still there after the boost and the
    // patch.
    EXPECT_EQ(v.cut_neurons.size(), 1u);
    EXPECT_EQ(v.boosted_neurons, (std::vector<std::pair<std::string, uint64_t>>{{"fc2", 1}}));
    ASSERT_EQ(v.patched_weights.size(), 1u);
    EXPECT_EQ(v.patched_weights[0].node, "head");
    EXPECT_TRUE(v.nodes[3].hooked && v.nodes[5].hooked);
    // The last layer in execution order that the pass changed: the patched head.
    ASSERT_TRUE(v.last_intervened_layer);
    EXPECT_EQ(*v.last_intervened_layer, "head");
  }
  // A failing lab call keeps the snapshot; clearing drops every mark.
  const size_t edges = b.view().edges.size();
  EXPECT_TRUE(b.call("toggle_submodel", Json::array({"none"})).contains("error"));
  EXPECT_EQ(b.view().boosted_neurons.size(), 1u);
  EXPECT_EQ(b.view().edges.size(), edges);
  ASSERT_TRUE(b.call("clear_interventions").contains("value"));
  const AIModelView& v = b.view();
  EXPECT_TRUE(v.cut_neurons.empty() && v.boosted_neurons.empty() && v.patched_weights.empty());
  EXPECT_TRUE(std::none_of(v.nodes.begin(), v.nodes.end(), [](const AIModelNode& n) { return n.hooked; }));
  EXPECT_FALSE(v.last_intervened_layer);
}

}  // namespace
}  // namespace vesk_runtime
