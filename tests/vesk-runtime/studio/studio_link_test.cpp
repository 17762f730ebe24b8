// The Studio link: which control kinds are answered and how "seq" comes back, injected input
// with its modal, pause and AI-dialog rules, what the query and the state mirror leave out, the
// screenshot and wait rules, the AI write refusals, and the `--studio-tcp` start-up of the real
// program on loopback.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform-net/net.h"
#include "platform-window/event_loop.h"
#include "platform-window/window.h"
#include "run_program.h"
#include "vesk-fm/document.h"
#include "vesk-runtime/control_messages.h"
#include "vesk-runtime/desktop_body.h"
#include "vesk-runtime/form_window.h"
#include "vesk-runtime/object_model.h"
#include "vesk-runtime/studio_tcp.h"
#include "vesk-ui/form.h"
#include "vesk-ui/props.h"

namespace vesk_runtime {
namespace {

namespace fs = std::filesystem;

// Parses and loads a form from its text. The text has to be valid: a parse or load error fails the
// test with its message. The returned pointer is shared with the body's form entry, so a test can
// still change the state afterwards.
std::shared_ptr<vesk_ui::FormState> form_from(const std::string& name, const std::string& text) {
  auto doc = vesk_fm::fm_parse_document(text);
  EXPECT_TRUE(doc) << doc.error();
  auto form = vesk_ui::load_form_layers(vesk_ui::Catalog::builtin(), name, *doc);
  EXPECT_TRUE(form) << form.error();
  return std::make_shared<vesk_ui::FormState>(std::move(*form));
}

// Tests depend on this layout and order. Button1 has its centre at (20 + 100 / 2, 70 + 32 / 2) =
// (70, 86), the label inner carries two secret-looking properties, and the Browser is a control
// that the mirror does not support.
const char* kMain = R"(Form Main:
    width = 400
    height = 300
    Button button1:
        left = 20
        top = 70
        width = 100
        height = 32
    Panel box:
        left = 200
        top = 20
        width = 150
        height = 150
        Label inner:
            text = "里面"
            left = 5
            top = 5
            width = 100
            height = 20
            UserPassword = "x"
            accessToken = "y"
    Browser web:
        left = 0
        top = 200
        width = 100
        height = 50
)";

// A body whose two outlets, towards the scripts and towards the Studio, append to vectors in place
// of sending. Tests push a message in with `send` and then read what came out, in order.
struct Fixture {
  std::shared_ptr<platform_window::UserEventQueue> queue = std::make_shared<platform_window::UserEventQueue>();
  std::unique_ptr<DesktopBody> body = body_create(queue);
  std::vector<Json> to_scripts, to_studio;

  Fixture() {
    // The sinks capture `this`, so a fixture must stay where it was constructed.
    body->script_sink = [this](const Json& j) { to_scripts.push_back(j); };
    body->studio_sink = [this](const Json& j) { to_studio.push_back(j); };
    show(form_from("Main", kMain));
    // Main was the first form shown, so its index is 0; forms that a test adds later start at 1.
    body->main_form = 0;
  }
  // Adds the form as if its window were open, though without a surface. The window id is the form
  // index plus one, and `window_forms` maps it back: the second form has index 1 and window 2.
  size_t show(std::shared_ptr<vesk_ui::FormState> state) {
    const size_t i = body->forms.size();
    body->forms.push_back({std::move(state), FormWindowSlot{static_cast<uint32_t>(i + 1), false, nullptr}, true});
    body->window_forms[static_cast<uint32_t>(i + 1)] = i;
    return i;
  }
  void send(const Json& m) { handle_control_message(*body, nullptr, m); }
  // The body's plant: one simulator, Sim1, with the one point `name`.
  void plant_sim1(const std::string& name, vesk_core::ObjectPoint point) {
    // Replaces the whole object model of the body, so a second call would drop the first point.
    auto model = std::make_shared<SharedObjectModel>();
    vesk_core::CommObject sim;
    sim.name = "Sim1";
    sim.type = "Simulator";
    sim.points[name] = std::move(point);
    model->model.comm_objects.emplace("Sim1", std::move(sim));
    body->objects = model;
  }
  // Counts from the start of the fixture, so tests compare running totals. Messages without an
  // event or object field fall back to an empty text and do not count.
  size_t clicks() const {
    size_t n = 0;
    for (const Json& j : to_scripts)
      if (j.value("event", "") == "on_click" && j.value("object", "") == "button1") ++n;
    return n;
  }
};

// Each reply must start with kind, seq and ok in that order. The message's seq comes back with its
// type intact, be it text, nested array or fraction.
TEST(Dispatch, KindsAreExactAndSeqIsCopied) {
  struct Case {
    Json message;
    Json reply_kind;  // null: no reply at all
  };
  // A kind that differs only by a capital or a trailing space is ignored without an error reply,
  // and so are messages that are no object at all. A ui message gets no reply either, whether or
  // not its form exists.
  const std::vector<Case> cases = {
      {Json{{"kind", "query"}, {"seq", "abc"}, {"form", "Main"}}, "query_reply"},
      {Json{{"kind", "query"}, {"seq", Json::array({1, Json{{"a", nullptr}}})}, {"form", "Main"}}, "query_reply"},
      {Json{{"kind", "query"}, {"form", "Main"}}, "query_reply"},
      {Json{{"kind", "state_snapshot"}, {"seq", 3}}, "state_snapshot_reply"},
      {Json{{"kind", "devices"}, {"seq", 4}}, "devices_reply"},
      {Json{{"kind", "points"}, {"seq", 5.5}}, "points_reply"},
      {Json{{"kind", "Query"}, {"seq", 1}, {"form", "Main"}}, nullptr},
      {Json{{"kind", "query "}, {"seq", 1}, {"form", "Main"}}, nullptr},
      {Json{{"seq", 1}}, nullptr},
      {Json{{"kind", "raw"}, {"text", "not json"}}, nullptr},
      {Json{{"kind", "ui"}, {"seq", 2}, {"form", "Main"}, {"action", "click"}, {"object", "button1"}}, nullptr},
      {Json{{"kind", "ui"}, {"seq", 2}, {"form", "Nope"}, {"action", "click"}}, nullptr},
      {Json::array({1, 2}), nullptr},
      {Json("query"), nullptr},
  };
  for (const Case& c : cases) {
    // A new fixture for each case, so that `to_studio` holds nothing from the case before.
    Fixture f;
    f.send(c.message);
    if (c.reply_kind.is_null()) {
      EXPECT_TRUE(f.to_studio.empty()) << c.message.dump();
      continue;
    }
    ASSERT_EQ(f.to_studio.size(), 1u) << c.message.dump();
    const Json& r = f.to_studio[0];
    // Walking the iterator checks the order of the keys as well as their values, which a lookup by
    // name would not.
    auto it = r.begin();
    ASSERT_EQ(it.key(), "kind");
    EXPECT_EQ(*it, c.reply_kind);
    ASSERT_EQ((++it).key(), "seq");
    // A message without seq is answered with a null seq, not with the key left out.
    EXPECT_EQ(*it, c.message.contains("seq") ? c.message["seq"] : Json()) << c.message.dump();
    ASSERT_EQ((++it).key(), "ok");
    EXPECT_EQ(*it, true);
  }
}

TEST(Dispatch, StopQuitsOnceWithoutReply) {
  Fixture f;
  f.send(Json{{"kind", "stop"}});
  f.send(Json{{"kind", "stop"}, {"seq", 2}});
  EXPECT_TRUE(f.to_studio.empty());
  size_t quits = 0;
  // The comparison adds 1 for each message that equals the quit event exactly. The second stop,
  // though it carries a seq, must not add another.
  for (const Json& j : f.to_scripts) quits += j == Json{{"kind", "event"}, {"type", "quit"}};
  EXPECT_EQ(quits, 1u);
  EXPECT_TRUE(f.body->exit_requested);
}

TEST(Dispatch, DebugGoesToTheScriptsUnchanged) {
  Fixture f;
  // The scripts must receive the message whole, with seq and arguments, and the dispatcher itself
  // sends the Studio nothing.
  const Json debug{{"kind", "debug"}, {"seq", 41}, {"command", "stackTrace"}, {"arguments", Json::object()}};
  f.send(debug);
  ASSERT_EQ(f.to_scripts.size(), 1u);
  EXPECT_EQ(f.to_scripts[0], debug);
  EXPECT_TRUE(f.to_studio.empty());
}

TEST(Injection, ClickByNameHonoursModalAndPause) {
  Fixture f;
  const Json click{{"kind", "ui"}, {"form", "Main"}, {"action", "click"}, {"object", "button1"}};
  f.send(click);
  EXPECT_EQ(f.clicks(), 1u);
  // An unknown object and an unknown action are both dropped silently, leaving the count at 1.
  f.send(Json{{"kind", "ui"}, {"form", "Main"}, {"action", "click"}, {"object", "nothing"}});
  f.send(Json{{"kind", "ui"}, {"form", "Main"}, {"action", "fly"}});
  EXPECT_EQ(f.clicks(), 1u);
  // (70, 86) is the button's centre: a click there is the same click.
  f.send(Json{{"kind", "ui"}, {"form", "Main"}, {"action", "click_at"}, {"x", 70}, {"y", 86}});
  EXPECT_EQ(f.clicks(), 2u);
  // "x" given as a text reads as 0: the click lands outside the button.
  f.send(Json{{"kind", "ui"}, {"form", "Main"}, {"action", "click_at"}, {"x", "70"}, {"y", 86}});
  EXPECT_EQ(f.clicks(), 2u);
  // A click during a pause is lost, not stored: the total ends at 3, which leaves no room for this
  // click or for the one under the modal form to be delivered later.
  f.body->paused = true;
  f.send(click);
  EXPECT_EQ(f.clicks(), 2u);
  f.body->paused = false;
  const size_t other = f.show(form_from("Other", "Form Other:\n    width = 100\n    height = 100\n"));
  // Another form is now modal, so Main takes no injected input until the stack is empty again.
  f.body->modal_stack.push_back(ModalEntry{{}, other, 1, false});
  f.send(click);
  EXPECT_EQ(f.clicks(), 2u);
  f.body->modal_stack.clear();
  f.send(click);
  EXPECT_EQ(f.clicks(), 3u);
}

TEST(Injection, DragPassesEightEvenSteps) {
  // The steps leave out the start and include the end. Step i is the start plus (i + 1) / 8 of the
  // way, so the first is (10 + 40 / 8, 10 + 20 / 8) = (15, 12.5) and the last is (50, 30).
  const auto steps = drag_steps(10, 10, 50, 30);
  ASSERT_EQ(steps.size(), 8u);
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_FLOAT_EQ(steps[i][0], 15.0f + 5.0f * static_cast<float>(i));
    EXPECT_FLOAT_EQ(steps[i][1], 12.5f + 2.5f * static_cast<float>(i));
  }
}

// No injected click approves (or answers) an AI write's dialog; an injected Enter or Escape gives
// its default or cancel answer, which refuse the write.
TEST(Injection, AiWriteDialogIsOnlyRefusedByInjectedInput) {
  for (const char* key : {"Enter", "Escape"}) {
    Fixture f;
    // The `true` marks the point as writable. With `false`, as in the refusal test below, the
    // write would be turned down before a dialog opened.
    f.plant_sim1("setpoint", vesk_core::ObjectPoint{{"setpoint", "", 20.0, true, vesk_core::PointType::Float}, 20.0});
    f.send(Json{{"kind", "ai_write"}, {"seq", 7}, {"object", "Sim1"}, {"point", "setpoint"}, {"value", 25}});
    // The write waits for the dialog: neither an audit record nor a reply goes out until it is
    // decided.
    EXPECT_TRUE(f.to_studio.empty());
    ASSERT_FALSE(f.body->modal_stack.empty());
    // The dialog is an ordinary entry in `forms`, and the modal stack holds its index. Its
    // generated name is needed to address injected input to it.
    const size_t dialog = f.body->modal_stack.back().form;
    ASSERT_TRUE(f.body->forms[dialog].pending_ai_write);
    const std::string name = f.body->forms[dialog].state->name;
    // Neither button reacts, not even the one that refuses. The dialog must still be on top with
    // its write pending after both clicks.
    for (const char* button : {"btn_yes", "btn_no"}) {
      f.send(Json{{"kind", "ui"}, {"form", name}, {"action", "click"}, {"object", button}});
      ASSERT_FALSE(f.body->modal_stack.empty()) << button;
      EXPECT_EQ(f.body->modal_stack.back().form, dialog);
      EXPECT_TRUE(f.body->forms[dialog].pending_ai_write) << button;
    }
    EXPECT_TRUE(f.to_studio.empty());
    f.send(Json{{"kind", "ui"}, {"form", name}, {"action", "key"}, {"key", key}});
    EXPECT_TRUE(f.body->modal_stack.empty()) << key;
    ASSERT_EQ(f.to_studio.size(), 2u) << key;
    // The audit record comes first and the reply to the original seq second, as with the direct
    // refusals below.
    EXPECT_EQ(f.to_studio[0]["record"]["result"], "拒绝：用户拒绝");
    EXPECT_EQ(f.to_studio[1]["kind"], "ai_write_reply");
    EXPECT_EQ(f.to_studio[1]["seq"], 7);
    EXPECT_EQ(f.to_studio[1]["ok"], false);
    EXPECT_EQ(f.to_studio[1]["error"], "用户拒绝了这次写入");
    // The refused write must leave the point at its starting value of 20, not the requested 25.
    EXPECT_EQ(f.body->objects->model.comm_objects["Sim1"].points["setpoint"].value, 20.0);
  }
}

// These refusals are decided without asking anyone, so no dialog opens. The audit record carries
// the same error text as the reply, with a prefix that marks it as refused.
TEST(Equipment, RefusalsAreAuditedBeforeTheReply) {
  struct Case {
    const char* object;
    const char* point;
    const char* error;
  };
  // An unknown object and an unknown point give the same kind of message; only a point that exists
  // can be reported as read-only.
  for (const Case& c : {Case{"Sim1", "nope", "没有点位 Sim1.nope"}, Case{"Nobody", "x", "没有点位 Nobody.x"},
                        Case{"Sim1", "level", "点位 Sim1.level 只读"}}) {
    Fixture f;
    f.plant_sim1("level", vesk_core::ObjectPoint{{"level", "m", 1.5, false, vesk_core::PointType::Float}, 1.5});
    f.send(Json{{"kind", "ai_write"}, {"seq", "w"}, {"object", c.object}, {"point", c.point}, {"value", 2}});
    ASSERT_EQ(f.to_studio.size(), 2u) << c.error;
    EXPECT_EQ(f.to_studio[0]["kind"], "audit");
    EXPECT_EQ(f.to_studio[0]["record"]["result"], std::string("拒绝：") + c.error);
    EXPECT_EQ(f.to_studio[0]["record"]["source"], "ai");
    EXPECT_EQ(f.to_studio[1], (Json{{"kind", "ai_write_reply"}, {"seq", "w"}, {"ok", false}, {"error", c.error}}));
    EXPECT_TRUE(f.body->modal_stack.empty());
  }
}

// Whole numbers from 0 up are clamped, so 0 becomes 5 and 300 becomes 90. A missing, negative,
// fractional or text value counts as not given and yields 90, which is why -1 gives 90 and not 5.
TEST(Equipment, WaitIsClampedToFiveToNinety) {
  struct Case {
    Json wait;
    uint32_t seconds;
  };
  for (const Case& c : {Case{Json(), 90}, Case{0, 5}, Case{5, 5}, Case{6, 6}, Case{30, 30}, Case{90, 90},
                        Case{300, 90}, Case{-1, 90}, Case{2.5, 90}, Case{"10", 90}}) {
    Json m{{"kind", "ai_write"}};
    // The null case leaves the key out of the message altogether.
    if (!c.wait.is_null()) m["wait"] = c.wait;
    EXPECT_EQ(ai_write_wait_seconds(m), c.seconds) << m.dump();
  }
}

TEST(Masking, SecretLookingNamesAndPasswordTexts) {
  // The match ignores case and finds the word inside a longer name, as in openaiApiKey.
  for (const char* name : {"password", "UserPassword", "accessToken", "client_secret", "Credentials", "PassPhrase",
                           "api_key", "API_KEY", "apikey", "openaiApiKey"})
    EXPECT_TRUE(secret_property_name(name)) << name;
  // api_key_env counts as secret because it contains api_key. The short words key, pass and tok
  // are not enough by themselves.
  for (const char* name : {"text", "api_key_env", "key", "pass", "tok"})
    EXPECT_EQ(secret_property_name(name), std::string_view(name) == "api_key_env") << name;

  Fixture f;
  vesk_ui::FormState& s = *f.body->forms[0].state;
  // The two lengths sit on either side of the limit for a property text: 199 characters are
  // reported, 200 are left out. Children[0] of Main is button1.
  s.root.children[0].props["text"] = std::string(199, 'a');
  s.root.children[0].props["tag"] = std::string(200, 'b');
  const Json q = form_query_reply(*f.body, Json{{"kind", "query"}, {"form", "Main"}});
  EXPECT_EQ(q["props"]["button1"]["text"], std::string(199, 'a'));
  EXPECT_FALSE(q["props"]["button1"].contains("tag"));
  // The whole object is compared, so UserPassword and accessToken must be missing and not merely
  // blanked.
  EXPECT_EQ(q["props"]["inner"], (Json{{"height", 20}, {"left", 5}, {"text", "里面"}, {"top", 5}, {"width", 100}}));

  // Two separate rules are at work: the text of a box with password = true is hidden although its
  // property name is harmless, and api_key is hidden for its name.
  const auto pw = f.show(form_from("Login", "Form Login:\n    TextBox pwd:\n        text = \"hunter2\"\n"
                                            "        password = true\n    AIClient ai:\n        api_key = \"sk-1\"\n"));
  (void)pw;
  const Json login = form_query_reply(*f.body, Json{{"kind", "query"}, {"form", "Login"}});
  // Searching the dumped reply catches the secret under whatever key it might appear.
  EXPECT_EQ(login["texts"].dump().find("hunter2"), std::string::npos);
  EXPECT_EQ(login["props"].dump().find("sk-1"), std::string::npos);
  const Json snap = state_snapshot_reply(*f.body, Json{{"kind", "state_snapshot"}});
  EXPECT_EQ(snap.dump().find("hunter2"), std::string::npos);
  EXPECT_EQ(snap.dump().find("sk-1"), std::string::npos);
}

// The parts of a query are those of controls on screen: none inside a closed Popup.
TEST(Query, ControlsInAClosedPopupHaveNoParts) {
  Fixture f;
  f.show(form_from("Pop", R"(Form Pop:
    width = 300
    height = 300
    Popup menu:
        left = 10
        top = 10
        width = 200
        height = 200
        Expander more:
            left = 0
            top = 0
            width = 180
            height = 100
)"));
  // Flattens the parts of a fresh query into object/part texts, so the same call can be repeated
  // after the state changes.
  auto parts = [&] {
    std::vector<std::string> out;
    const Json reply = form_query_reply(*f.body, Json{{"kind", "query"}, {"form", "Pop"}});
    for (const Json& p : reply["parts"]) out.push_back(p["object"].get<std::string>() + "/" + p["part"].get<std::string>());
    return out;
  };
  EXPECT_EQ(parts(), std::vector<std::string>{});
  // Index 1 is Pop, as the fixture's Main holds index 0, and its first child is the popup. Opening
  // it is enough for the header of the Expander inside to appear.
  f.body->forms[1].state->root.children[0].props["open"] = true;
  EXPECT_EQ(parts(), std::vector<std::string>{"more/header"});
}

// A query names each control once, in tree order, by the first control of its name (a control
// named like the form answers for the form), however many controls the form has.
TEST(Query, EachNameOnceByItsFirstControl) {
  Fixture f;
  // Label a occurs twice, once inside the panel, and one label is named like the form itself. Both
  // clashes have to be settled by the first control in tree order.
  std::string text = "Form Dup:\n    title = \"t\"\n    Label a:\n        text = \"1\"\n    Panel p:\n"
                     "        Label a:\n            text = \"2\"\n    Label Dup:\n        text = \"3\"\n";
  for (int i = 0; i < 10000; ++i) text += "    Label l" + std::to_string(i) + ":\n        text = \"" + std::to_string(i) + "\"\n";
  f.show(form_from("Dup", text));
  const Json q = form_query_reply(*f.body, Json{{"kind", "query"}, {"form", "Dup"}});
  // The form has 10,004 controls, but the second a is not repeated: a, p and Dup plus the 10,000
  // numbered labels make 10,003.
  ASSERT_EQ(q["texts"].size(), 10003u);
  auto it = q["texts"].begin();
  EXPECT_EQ(it.key(), "a");
  EXPECT_EQ(*it, "1");
  EXPECT_EQ((++it).key(), "p");
  EXPECT_EQ((++it).key(), "Dup");
  // The empty text is the form's own answer; the label called Dup has the text 3, which must not
  // show up here.
  EXPECT_EQ(*it, "");
  EXPECT_EQ((++it).key(), "l0");
  EXPECT_EQ(q["texts"]["l9999"], "9999");
  EXPECT_EQ(q["rects"].size(), 10003u);
  EXPECT_EQ(q["props"]["a"]["text"], "1");
}

TEST(Mirror, TreeOrderParentsAndUnsupportedControls) {
  Fixture f;
  f.show(form_from("Second", "Form Second:\n    Browser web2:\n        width = 10\n"));
  // Without a window slot the form counts as closed. It still appears in the snapshot, with open
  // set to false, and its unsupported controls are still listed.
  f.body->forms[1].window_slot.reset();
  const Json snap = state_snapshot_reply(*f.body, Json{{"kind", "state_snapshot"}, {"seq", 1}});
  ASSERT_EQ(snap["forms"].size(), 2u);
  const Json& objects = snap["forms"][0]["objects"];
  std::vector<std::pair<std::string, Json>> order;
  for (const Json& o : objects) order.emplace_back(o["component_id"], o["parent"]);
  // The form itself comes first with a null parent, and each parent stands before its children, so
  // a reader can rebuild the tree in one pass.
  const std::vector<std::pair<std::string, Json>> want = {
      {"Main", nullptr}, {"button1", "Main"}, {"box", "Main"}, {"inner", "box"}, {"web", "Main"}};
  EXPECT_EQ(order, want);
  // Positions follow the order checked above: 4 is web, and 3 is inner with its secret-looking
  // properties.
  EXPECT_EQ(objects[4]["mirror_supported"], false);
  EXPECT_EQ(objects[3]["props"].contains("UserPassword"), false);
  EXPECT_EQ(snap["unsupported_widgets"], (Json::array({"web:Browser", "web2:Browser"})));
  EXPECT_EQ(snap["forms"][1]["open"], false);
  EXPECT_EQ(snap["forms"][0]["width"], 400.0);
}

TEST(Screenshot, ScaleRuleAndFormSize) {
  EXPECT_EQ(scaled_pixel_size(400, 300, 1.5), (std::array<uint32_t, 2>{600, 450}));
  EXPECT_EQ(scaled_pixel_size(400, 300, 1.0), (std::array<uint32_t, 2>{400, 300}));
  // Fractions are cut off, not rounded, so 100.9 gives 100, and a negative size becomes 0.
  EXPECT_EQ(scaled_pixel_size(100.9f, -5, 1.0), (std::array<uint32_t, 2>{100, 0}));
  // 3e9 * 2 = 6e9 does not fit into 32 bits, so the result stops at 4294967295 and does not wrap
  // round.
  EXPECT_EQ(scaled_pixel_size(3e9f, 1, 2.0), (std::array<uint32_t, 2>{4294967295u, 2}));
  Fixture f;
  // The stand-in window has no native window: the preview is drawn at scale 1.0.
  EXPECT_EQ(form_preview_scale(*f.body, 0), 1.0);
  auto image = form_offscreen_png(*f.body, 0);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 400u);
  EXPECT_EQ(image->height, 300u);
  f.send(Json{{"kind", "screenshot"}, {"seq", 1}, {"form", "Nope"}});
  ASSERT_EQ(f.to_studio.size(), 1u);
  EXPECT_EQ(f.to_studio[0], (Json{{"kind", "screenshot_reply"}, {"seq", 1}, {"ok", false},
                                  {"source", "offscreen_preview"}, {"error", "form not found"}}));
  // The fixture's slot has no surface, so a live request is refused here; the preview above needs
  // none.
  f.send(Json{{"kind", "screenshot"}, {"seq", 2}, {"form", "Main"}, {"live", true}});
  EXPECT_EQ(f.to_studio[1]["error"], "Window is not open");
}

TEST(Screenshot, ThePreviewShowsWhatTheWindowsRenderersDrewLast) {
  Fixture f;
  const size_t form = f.show(form_from("Scene", "Form Scene:\n    width = 120\n    height = 80\n"
                                                "    Scene3D s1:\n        left = 0\n        top = 0\n"
                                                "        width = 60\n        height = 80\n"));
  auto surface = create_form_window_surface(nullptr, 120, 80, {true, false});
  ASSERT_TRUE(surface) << surface.error();
  // The preview reaches the renderers through the surface in the form's window slot, so the
  // surface has to be in place before anything is drawn.
  f.body->forms[form].window_slot->surface = std::shared_ptr<FormWindow>(std::move(*surface));
  FormWindow& window = *f.body->forms[form].window_slot->surface;
  auto centre = [&] {
    auto pixels = form_offscreen_pixels(*f.body, form);
    EXPECT_TRUE(pixels);
    // Four bytes to a pixel in rows of 120: this is the pixel at x 54, y 74, inside the 60 by 80
    // view, at byte (74 * 120 + 54) * 4 = 35736. Without pixels the lambda returns black, which
    // fails the checks that follow.
    const uint8_t* p = pixels ? &pixels->pixels[(74 * 120 + 54) * 4] : nullptr;
    return p ? std::array<int, 3>{p[0], p[1], p[2]} : std::array<int, 3>{};
  };
  // Before a renderer drew the view, its placeholder background.
  EXPECT_EQ(centre(), (std::array<int, 3>{0x14, 0x1A, 0x24}));
  // A renderer of the view that drew an empty green scene: the preview shows its picture.
  vesk_ui::install_view_texture_decoder();
  // The key joins the form index with the control name. The preview only finds the picture if the
  // renderer was created under this same key.
  auto view = vesk_ui::view_renderer(window.renderers, vesk_ui::view_renderer_key(form, "s1"));
  ASSERT_TRUE(view) << view.error();
  vesk3d::RenderFrame frame;
  frame.background = {0, 1, 0, 1};
  frame.bypass_post = true;
  ASSERT_TRUE(vesk3d::renderer_draw_frame(**view, 60, 80, frame));
  const auto seen = centre();
  // Bounds in place of exact values: the pixel only has to be clearly green and clearly not the
  // placeholder.
  EXPECT_LT(seen[0], 40);
  EXPECT_GT(seen[1], 200);
  EXPECT_LT(seen[2], 40);
  // The preview leaves no picture behind in the form.
  EXPECT_TRUE(f.body->forms[form].state->views.viewport_images.empty());
}

// ---- the start-up ------------------------------------------------------------------------------

std::string read_file(const fs::path& p) {
  // A file that cannot be opened yields an empty text, so callers fail in their comparisons and
  // not here.
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(LaunchResult, EscapedOwnerOnlyAndReplaced) {
  EXPECT_EQ(launch_result_text("inst-1", "p", 1, 4242, "t"),
            "LaunchResult inst-1:\n    schema_version = 1\n    instance_id = \"inst-1\"\n    project_id = \"p\"\n"
            "    release_id = \"debug\"\n    pid = 1\n    debug_port = 4242\n    session_token = \"t\"\n"
            "    gui_session = \"win32-desktop\"\n    status = \"ready\"\n");
  // Quotes and backslashes in the values are escaped; unescaped, they would end the quoted text
  // early or change it.
  EXPECT_NE(launch_result_text("a\"b", "c\\d", 1, 1, "x").find("instance_id = \"a\\\"b\"\n    project_id = \"c\\\\d\""),
            std::string::npos);
  const fs::path dir = fs::path(testing::TempDir()) / ("lr-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  const fs::path file = dir / "deep" / "lr.fm";
  // The folder deep does not exist yet, so the writer has to create it. The second call has the
  // same process id and must replace the first result completely.
  write_launch_result(file, "inst-9", "p", 9, 1, "old");
  write_launch_result(file, "inst-9", "p", 9, 2, "new");
  EXPECT_NE(read_file(file).find("session_token = \"new\""), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The file holds the session token, so only its owner may read or write it.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The temporary name ends in the process id passed in, 9; after the rename nothing of it may
  // remain.
  EXPECT_FALSE(fs::exists(dir / "deep" / "lr.fm.tmp.9"));
  fs::remove_all(dir);
}

TEST(LaunchResult, AddressesAndTokens) {
  struct Case {
    const char* text;
    bool ok;
    const char* host;
    uint16_t port;
  };
  // Port 0 is valid and lets the system choose. The brackets of an IPv6 address are stripped, and
  // 65536 is refused because it is one above the highest port.
  for (const Case& c : {Case{"127.0.0.1:0", true, "127.0.0.1", 0}, Case{"[::1]:8080", true, "::1", 8080},
                        Case{"localhost:65535", true, "localhost", 65535}, Case{"127.0.0.1:65536", false, "", 0},
                        Case{"127.0.0.1", false, "", 0}, Case{"127.0.0.1:x", false, "", 0},
                        Case{"127.0.0.1:", false, "", 0}}) {
    std::string host;
    // Starts at 7, a port no case expects, so a successful split that forgot to set it would show.
    uint16_t port = 7;
    EXPECT_EQ(split_listen_address(c.text, host, port), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(host, c.host);
      EXPECT_EQ(port, c.port);
    }
  }
  const std::string a = new_session_token(), b = new_session_token();
  // 32 hex digits are 128 bits, the strength that the start-up check demands of a chosen token.
  EXPECT_TRUE(std::regex_match(a, std::regex("[0-9a-f]{32}"))) << a;
  EXPECT_NE(a, b);
}

// TolvaRuntime started with `args`, its standard streams on /dev/null: its process id.
pid_t start_quietly(std::vector<std::string> args) {
  // The argument pointers refer to `exe` and `args`, which live until this function returns, and
  // the list is built before the fork so that the child only has to redirect and exec. If exec
  // fails the child ends with 127. The caller has to kill and reap the returned process.
  const std::string exe = std::string(TOLVA_BIN_DIR) + "/TolvaRuntime";
  std::vector<char*> argv{const_cast<char*>(exe.c_str())};
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::execv(exe.c_str(), argv.data());
    ::_exit(127);
  }
  return pid;
}

// Prepares the environment that child processes inherit, so it must be constructed before one is
// started. The offscreen driver lets SDL run without a display. Nothing is restored afterwards, so
// the settings stay for later tests in this process.
struct Scripted {
  Scripted() {
    ::setenv("TOLVA_SCRIPTED_INPUT", "1", 1);
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ::unsetenv("TOLVA_HOST_SUBPROCESS");
    ::unsetenv("TOLVA_PYTHON");
  }
};

TEST(StudioTcp, RefusedStarts) {
  Scripted scripted;
  // With no project the program ends with 2 and prints nothing on either stream, unlike the
  // refusals below, which end with 1 and a message.
  auto alone = tolva_test::run_program("TolvaRuntime", {"--studio-tcp"});
  EXPECT_EQ(alone.exit_code, 2);
  EXPECT_EQ(alone.out, "");
  EXPECT_EQ(alone.err, "");
  auto remote = tolva_test::run_program("TolvaRuntime", {"--studio-tcp", "0.0.0.0:0", "tests/fixtures/run/inspect"});
  EXPECT_EQ(remote.exit_code, 1);
  EXPECT_EQ(remote.err, "远程调试端口 0.0.0.0:0 不是本机地址，需要 --session-token\n");
  // A port already taken by a listener of this process.
  auto listener = platform_net::open_socket(platform_net::kAfInet, platform_net::kSockStream);
  // Port 0 lets the system pick a free port, which is read back for the address. The socket stays
  // open until the run is over, otherwise the port would be free again.
  ASSERT_TRUE(listener);
  ASSERT_TRUE(platform_net::bind_to(*listener, *platform_net::parse_literal("127.0.0.1", 0)));
  ASSERT_TRUE(platform_net::listen_on(*listener, 1));
  const std::string address = "127.0.0.1:" + std::to_string(platform_net::local_address(*listener)->port);
  auto taken = tolva_test::run_program("TolvaRuntime", {"--studio-tcp", address, "tests/fixtures/run/inspect"});
  platform_net::close_socket(*listener);
  EXPECT_EQ(taken.exit_code, 1);
  EXPECT_TRUE(taken.err.starts_with("无法绑定远程调试端口 " + address + ": ")) << taken.err;
  auto missing = tolva_test::run_program("TolvaRuntime", {"--studio-tcp", "127.0.0.1:0", "/nonexistent/project"});
  EXPECT_EQ(missing.exit_code, 1);
  // Each refusal is also an output line for the Studio that started the process.
  for (const auto* r : {&remote, &taken, &missing}) {
    // Json escapes the error text, including its final newline, so the message stays on a single
    // output line.
    const std::string line = R"({"kind":"output","stream":"stderr","text":)" + Json(r->err).dump() + "}\n";
    EXPECT_EQ(r->out, line);
  }
  // A chosen token weaker than a generated one.
  auto weak = tolva_test::run_program("TolvaRuntime", {"--studio-tcp", "127.0.0.1:0", "tests/fixtures/run/inspect",
                                                       "--session-token", "1234"});
  EXPECT_EQ(weak.exit_code, 1);
  // Four decimal digits carry about 4 * 3.32 = 13.3 bits, reported as 13.
  EXPECT_EQ(weak.err,
            "--session-token 太弱：至少要和自动生成的令牌一样强（128 位，例如 32 个随机的十六进制字符），这个只有约 13 位\n");
}

TEST(LaunchResult, TokenStrength) {
  // At four bits to a hex digit, 32 of them reach 128 bits while 23 give only 92. A long phrase
  // passes on its length, a short password fails in spite of its mixed characters, and an empty
  // token is weak too.
  const std::pair<const char*, bool> cases[] = {
      {"1234", false},
      {"0123456789abcdef0123456789abcdef", true},  // as strong as a generated token
      {"0123456789abcdef0123456", false},
      {"Passw0rd!", false},
      {"correct horse battery staple!", true},
      {"", false},
  };
  for (const auto& [token, strong] : cases)
    EXPECT_EQ(session_token_bits(token) >= kMinTokenBits, strong) << token << ": " << session_token_bits(token);
  // A generated token has to pass the same check that is applied to a chosen one.
  EXPECT_GE(session_token_bits(new_session_token()), kMinTokenBits);
}

TEST(StudioTcp, WithoutTokenOptionTheFileHoldsARandomOne) {
  Scripted scripted;
  const fs::path dir = fs::path(testing::TempDir()) / ("tcp-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path lr = dir / "lr.fm";
  const pid_t pid =
      start_quietly({"--studio-tcp", "127.0.0.1:0", "tests/fixtures/run/inspect", "--launch-result", lr.string()});
  ASSERT_GT(pid, 0);
  // The file appears once the listener is bound (renamed into place whole).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // On a timeout the loop simply ends and the text read below is empty, so the test fails in its
  // checks and does not hang.
  while (!fs::exists(lr) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const std::string text = read_file(lr);
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  fs::remove_all(dir);
  EXPECT_TRUE(std::regex_search(text, std::regex("\n    session_token = \"[0-9a-f]{32}\"\n"))) << text;
  // The request was for port 0, so a number without a leading zero shows that the file holds the
  // port really bound.
  EXPECT_TRUE(std::regex_search(text, std::regex("\n    debug_port = [1-9][0-9]*\n"))) << text;
  // The instance id is made from the process id of the started program, which fork returned here.
  EXPECT_TRUE(text.starts_with("LaunchResult inst-" + std::to_string(pid) + ":\n")) << text;
}

// The address and the project each keep their place: an option in the address's place leaves
// the default address, and the project after it is still opened.
TEST(StudioTcp, ProjectAfterAnOptionInTheAddressPlace) {
  Scripted scripted;
  const fs::path dir = fs::path(testing::TempDir()) / ("place-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path lr = dir / "lr.fm";
  const pid_t pid =
      start_quietly({"--studio-tcp", "--wait-debugger", "tests/fixtures/run/inspect", "--launch-result", lr.string()});
  ASSERT_GT(pid, 0);
  int status = 0;
  pid_t ended = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Also notices an early exit: waitpid with WNOHANG returns 0 while the child runs and its id
  // once it has ended, so a refused start ends the wait at once.
  while (!fs::exists(lr) && (ended = ::waitpid(pid, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const std::string text = fs::exists(lr) ? read_file(lr) : std::string();
  // A child that was already reaped in the loop must not be signalled, because its process id may
  // belong to another process by then.
  if (ended == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  fs::remove_all(dir);
  EXPECT_EQ(ended, 0) << "exited with " << WEXITSTATUS(status);
  // The project id is the folder name, which proves that the path was taken as the project and not
  // as an address.
  EXPECT_TRUE(text.find("\n    project_id = \"inspect\"\n") != std::string::npos) << text;
  EXPECT_TRUE(std::regex_search(text, std::regex("\n    debug_port = [1-9][0-9]*\n"))) << text;
}

// Waiting for its first client (--wait-debugger), the runtime still ends on SIGTERM.
TEST(StudioTcp, WaitingForTheDebuggerEndsOnSigterm) {
  Scripted scripted;
  const fs::path dir = fs::path(testing::TempDir()) / ("wait-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const fs::path lr = dir / "lr.fm";
  const pid_t pid = start_quietly(
      {"--studio-tcp", "127.0.0.1:0", "tests/fixtures/run/inspect", "--launch-result", lr.string(), "--wait-debugger"});
  ASSERT_GT(pid, 0);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!fs::exists(lr) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The file is the sign that the listener is bound. Without it the signal could arrive before the
  // wait under test has begun.
  EXPECT_TRUE(fs::exists(lr));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // well inside the wait
  ::kill(pid, SIGTERM);
  int status = 0;
  pid_t ended = 0;
  deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Polling with a deadline keeps a runtime that ignores the signal from blocking the test; after
  // 20 seconds it is killed below.
  while ((ended = ::waitpid(pid, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (ended == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  fs::remove_all(dir);
  // Here `ended` is still 0 if the process had to be killed, so only an exit within the deadline
  // passes.
  EXPECT_EQ(ended, pid) << "still waiting for a client after SIGTERM";
}

}  // namespace
}  // namespace vesk_runtime
