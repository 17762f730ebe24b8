// Window input through the body (filters, routing, wheel, touch), key names and the clipboard
// shortcuts, Timer generations and in-flight flags, generated dialogs with the modal stack, and
// point bindings. Windows are stand-ins (a registered id without a native window) except where
// the clipboard needs the window system.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

#include "platform-window/event_loop.h"
#include "platform-window/window.h"
#include "vesk-comm/comm.h"
#include "vesk-fm/document.h"
#include "vesk-runtime/body_dialogs.h"
#include "vesk-runtime/body_input.h"
#include "vesk-runtime/body_timers.h"
#include "vesk-runtime/desktop_body.h"
#include "vesk-ui/form.h"
#include "vesk-ui/input.h"
#include "vesk-ui/props.h"
#include "vesk-ui/scene3d.h"
#include "vesk-ui/tick.h"

namespace vesk_runtime {
namespace {

using platform_window::WindowEvent;
using Kind = WindowEvent::Kind;

std::shared_ptr<vesk_ui::FormState> form_from(const std::string& name, const std::string& text) {
  auto doc = vesk_fm::fm_parse_document(text);
  EXPECT_TRUE(doc) << doc.error();
  auto form = vesk_ui::load_form_layers(vesk_ui::Catalog::builtin(), name, *doc);
  EXPECT_TRUE(form) << form.error();
  return std::make_shared<vesk_ui::FormState>(std::move(*form));
}

const char* kPanel = R"(Form main:
    width = 400
    height = 300
    Button btn:
        left = 20
        top = 20
        width = 100
        height = 30
    TextBox name:
        left = 20
        top = 80
        width = 200
        height = 30
    TextBox pwd:
        left = 20
        top = 130
        width = 200
        height = 30
        password = True
    Timer clock:
        interval = 10
        enabled = True
    Label value:
        left = 20
        top = 200
        width = 100
        height = 20
)";

// A body whose form `main` is shown in stand-in window 1.
// The form play, 400 x 300: a 2D game view over its top 200 pixels and the control `beside`
// (its lines, indented as the form's own) below it.
std::string game_form_with(std::string_view beside) {
  std::string text = R"(Form play:
    width = 400
    height = 300
    GameView2D game1:
        left = 0
        top = 0
        width = 400
        height = 200)";
  return text.append(beside);
}

struct Fixture {
  std::shared_ptr<platform_window::UserEventQueue> queue = std::make_shared<platform_window::UserEventQueue>();
  std::unique_ptr<DesktopBody> body = body_create(queue);
  std::vector<Json> sent;

  Fixture() {
    unsetenv("TOLVA_SCRIPTED_INPUT");
    body->script_sink = [this](const Json& j) { sent.push_back(j); };
    show(form_from("main", kPanel));
    body->main_form = 0;
  }
  size_t show(std::shared_ptr<vesk_ui::FormState> state) {
    const size_t i = body->forms.size();
    body->forms.push_back({std::move(state), FormWindowSlot{static_cast<uint32_t>(i + 1), false, nullptr}, true});
    body->window_forms[static_cast<uint32_t>(i + 1)] = i;
    return i;
  }
  void event(WindowEvent e, size_t form = 0) {
    e.window_id = static_cast<uint32_t>(form + 1);
    body_window_event(*body, nullptr, e);
  }
  void click(float x, float y, size_t form = 0) {
    WindowEvent move;
    move.kind = Kind::CursorMoved;
    move.x = x;
    move.y = y;
    event(move, form);
    WindowEvent b;
    b.kind = Kind::MouseInput;
    b.pressed = true;
    event(b, form);
    b.pressed = false;
    event(b, form);
  }
  void key(const std::string& name, uint32_t modifiers = 0, size_t form = 0) {
    WindowEvent m;
    m.kind = Kind::ModifiersChanged;
    m.modifiers = modifiers;
    event(m, form);
    WindowEvent k;
    k.kind = Kind::KeyboardInput;
    k.pressed = true;
    k.key = name.size() == 1 ? platform_window::LogicalKey{platform_window::LogicalKey::Kind::Character, name}
                             : platform_window::LogicalKey{platform_window::LogicalKey::Kind::Named, name};
    event(k, form);
  }
  // A press or release of the character key `name` alone, with no change of modifiers; a press
  // the key's own repeat sends when `repeat`.
  void character_key(const std::string& name, bool pressed, bool repeat, size_t form) {
    WindowEvent k;
    k.kind = Kind::KeyboardInput;
    k.pressed = pressed;
    k.repeat = repeat;
    k.key = {platform_window::LogicalKey::Kind::Character, name};
    event(k, form);
  }
  void type(const std::string& text, size_t form = 0) {
    WindowEvent t;
    t.kind = Kind::TextCommit;
    t.text = text;
    event(t, form);
  }
  bool sent_event(const std::string& object, const std::string& name) const {
    for (const Json& j : sent)
      if (j.value("object", "") == object && j.value("event", "") == name) return true;
    return false;
  }
  std::string text_of(const std::string& control, size_t form = 0) {
    auto& s = *body->forms[form].state;
    return vesk_ui::prop_text(vesk_ui::control_at_path(s, *vesk_ui::find_control_path(s, control)), "text");
  }
};

TEST(WindowInput, AClickRunsThroughToItsScriptEvent) {
  Fixture f;
  f.click(70, 35);
  EXPECT_TRUE(f.sent_event("btn", "on_click"));
  EXPECT_EQ(f.sent.back().dump(), R"({"kind":"event","type":"ui","form":"main","object":"btn","event":"on_click"})");
}

TEST(WindowInput, AModalDropsInputOfOtherWindowsAndItsCloseButton) {
  Fixture f;
  auto dialog = body_create_dialog(*f.body, Json{{"type", "information"}, {"text", "提示文字"}});
  ASSERT_TRUE(dialog) << dialog.error();
  f.body->forms[*dialog].window_slot = FormWindowSlot{9, false, nullptr};
  f.body->window_forms[9] = *dialog;
  body_push_modal(*f.body, *dialog);
  f.click(70, 35);
  f.key("Enter");
  WindowEvent close;
  close.kind = Kind::CloseRequested;
  f.event(close);
  EXPECT_FALSE(f.sent_event("btn", "on_click"));
  EXPECT_FALSE(f.sent_event("main", "on_close"));
  EXPECT_FALSE(f.body->exit_requested);
  // Closing the dialog's own window answers its cancel button ("ok", its only one).
  close.window_id = 9;
  body_window_event(*f.body, nullptr, close);
  ASSERT_FALSE(f.sent.empty());
  EXPECT_EQ(f.sent.back().dump(), R"({"kind":"event","type":"modal_closed","token":1,"result":"ok"})");
  EXPECT_TRUE(f.body->forms[0].enabled);
  f.click(70, 35);
  EXPECT_TRUE(f.sent_event("btn", "on_click"));
}

// A comm component that only counts its shut-downs.
class CountingComponent final : public vesk_comm::CommComponent {
 public:
  void start() override {}
  vesk_pal::Result<Json> call_method(std::string_view, std::span<const Json>) override { return Json(nullptr); }
  void shutdown() override { ++shutdowns; }
  int shutdowns = 0;
};

// The close button of a modal form ends its modal state as a script's close() does, and the form
// lets go of its devices; the form behind it takes clicks again.
TEST(WindowInput, TheCloseButtonOfAModalFormEndsItsModalStateAndReleasesTheForm) {
  Fixture f;
  const size_t sub = f.show(form_from("sub", kPanel));
  auto port = std::make_shared<CountingComponent>();
  f.body->devices[{sub, "port1"}] = DeviceComponent{"SerialPort", port};
  const uint64_t token = body_push_modal(*f.body, sub);
  f.click(70, 35);
  EXPECT_FALSE(f.sent_event("btn", "on_click"));  // behind the modal
  WindowEvent close;
  close.kind = Kind::CloseRequested;
  f.event(close, sub);
  EXPECT_TRUE(f.sent_event("sub", "on_close"));
  ASSERT_FALSE(f.sent.empty());
  EXPECT_EQ(f.sent.back(), (Json{{"kind", "event"}, {"type", "modal_closed"}, {"token", token}, {"result", nullptr}}));
  EXPECT_TRUE(f.body->modal_stack.empty());
  EXPECT_FALSE(f.body->forms[sub].window_slot.has_value());
  EXPECT_EQ(port->shutdowns, 1);
  EXPECT_TRUE(f.body->devices.empty());
  EXPECT_FALSE(f.body->exit_requested);
  f.click(70, 35);
  EXPECT_TRUE(f.sent_event("btn", "on_click"));
}

TEST(WindowInput, WheelPixelsTouchAndFocusLoss) {
  WindowEvent w;
  w.kind = Kind::MouseWheel;
  w.wheel_delta = 120;
  w.wheel_pixels = true;
  EXPECT_EQ(platform_window::wheel_lines(w), 3.0f);
  w.wheel_pixels = false;
  w.wheel_delta = 1.5f;
  EXPECT_EQ(platform_window::wheel_lines(w), 1.5f);

  Fixture f;
  WindowEvent t;
  t.kind = Kind::Touch;
  t.touch_id = 1;
  t.x = 70;
  t.y = 35;
  f.event(t);  // the first finger acts as the mouse
  t.touch_id = 2;
  f.event(t);  // a second finger while it is down is ignored
  t.touch_phase = platform_window::TouchPhase::Ended;
  f.event(t);
  EXPECT_FALSE(f.sent_event("btn", "on_click"));
  t.touch_id = 1;
  f.event(t);
  EXPECT_TRUE(f.sent_event("btn", "on_click"));
  EXPECT_FALSE(f.body->touch);

  // Losing focus in the middle of a press cancels it: the release clicks nothing.
  f.sent.clear();
  WindowEvent move;
  move.kind = Kind::CursorMoved;
  move.x = 70;
  move.y = 35;
  f.event(move);
  WindowEvent b;
  b.kind = Kind::MouseInput;
  b.pressed = true;
  f.event(b);
  WindowEvent lost;
  lost.kind = Kind::FocusLost;
  f.event(lost);
  b.pressed = false;
  f.event(b);
  EXPECT_FALSE(f.sent_event("btn", "on_click"));
}

TEST(Keys, NamesAndModifiers) {
  using platform_window::logical_key_from_keycode;
  struct Case {
    int32_t code;
    bool shift;
    const char* name;
  } cases[] = {{'\r', false, "Enter"},  {'\t', false, "Tab"},   {' ', false, " "},
               {'a', false, "a"},       {'a', true, "A"},       {0x4000003A, false, "F1"},
               {0x40000073, false, "F24"}, {0x40000050, false, "ArrowLeft"}, {0x40000200, false, "Unidentified"}};
  for (const Case& c : cases) EXPECT_EQ(key_name(logical_key_from_keycode(c.code, c.shift)), c.name) << c.code;
  EXPECT_EQ(modifier_names(platform_window::kModifierShift | platform_window::kModifierControl |
                           platform_window::kModifierAlt | platform_window::kModifierSuper),
            (std::vector<std::string>{"shift", "ctrl", "alt", "meta"}));
  EXPECT_TRUE(modifier_names(0).empty());
}

TEST(Keys, TypingEditKeysAndTheClipboardShortcuts) {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  auto video = platform_window::VideoSession::open();  // the clipboard needs the window system
  ASSERT_TRUE(video) << video.error();
  Fixture f;
  const uint32_t ctrl = platform_window::kModifierControl;
  f.click(60, 95);  // focus "name"
  f.type("ab");
  f.key("a");  // a key without control never types: text comes only from text input
  EXPECT_EQ(f.text_of("name"), "ab");
  f.key("a", ctrl | platform_window::kModifierShift);  // select all, shift or not
  f.key("c", ctrl);
  auto clip = clipboard_read_text();
  ASSERT_TRUE(clip) << clip.error();
  EXPECT_EQ(*clip, "ab");
  f.key("x", ctrl);
  EXPECT_EQ(f.text_of("name"), "");
  f.type("温度");
  f.key("v", ctrl);
  EXPECT_EQ(f.text_of("name"), "温度ab");

  // A password box gives nothing to copy or cut; select-all and paste still work.
  f.click(60, 145);
  f.type("secret");
  f.key("a", ctrl);
  f.key("c", ctrl);
  f.key("x", ctrl);
  EXPECT_EQ(*clipboard_read_text(), "ab");
  EXPECT_EQ(f.text_of("pwd"), "secret");
  f.key("v", ctrl);
  EXPECT_EQ(f.text_of("pwd"), "ab");
}

TEST(Keys, AVisibleGameViewTakesTableKeysUnlessATextBoxHasFocus) {
  Fixture f;
  const size_t g = f.show(form_from("play", game_form_with(R"(
    TextBox name:
        left = 20
        top = 240
        width = 200
        height = 30
)")));
  vesk_ui::FormState& s = *f.body->forms[g].state;
  auto release = [&](const std::string& name) { f.character_key(name, false, false, g); };
  f.key("w", 0, g);
  EXPECT_TRUE(s.game.input.held.contains("forward"));
  release("w");
  EXPECT_FALSE(s.game.input.held.contains("forward"));
  // R rebuilds the 2D game and tells the scripts.
  vesk_ui::tick_form(s, vesk_ui::Catalog::builtin(), 1.0f / 60);
  ASSERT_TRUE(s.game.contains("game1"));
  f.key("r", 0, g);
  EXPECT_FALSE(s.game.contains("game1"));
  ASSERT_TRUE(f.sent_event("game1", "on_trigger"));
  EXPECT_EQ(f.sent.back()["state"], (Json{{"last_trigger", "reset"}}));
  release("r");
  // A focused text box keeps its keys.
  f.click(60, 255, g);
  f.key("w", 0, g);
  EXPECT_FALSE(s.game.input.held.contains("forward"));
}

// A held R is one reset, however often the key repeats; a Device that took the last press keeps
// the keys beside a game view, and its release too.
TEST(Keys, AHeldKeyResetsAGameOnceAndADeviceKeepsItsKeys) {
  Fixture f;
  const size_t g = f.show(form_from("play", game_form_with(R"(
    Device pump:
        left = 20
        top = 220
        width = 60
        height = 60
)")));
  vesk_ui::FormState& s = *f.body->forms[g].state;
  auto key = [&](const std::string& name, bool pressed, bool repeat) { f.character_key(name, pressed, repeat, g); };
  auto resets = [&] {
    size_t n = 0;
    for (const Json& j : f.sent) n += j.value("event", "") == "on_trigger";
    return n;
  };
  vesk_ui::tick_form(s, vesk_ui::Catalog::builtin(), 1.0f / 60);
  key("r", true, false);
  ASSERT_EQ(resets(), 1u);
  vesk_ui::tick_form(s, vesk_ui::Catalog::builtin(), 1.0f / 60);
  ASSERT_TRUE(s.game.contains("game1"));
  for (int i = 0; i < 5; ++i) key("r", true, true);
  EXPECT_EQ(resets(), 1u);
  EXPECT_TRUE(s.game.contains("game1"));
  key("r", false, false);

  f.click(50, 250, g);  // the Device takes the keys
  ASSERT_EQ(s.key_target, std::optional<std::string>("pump"));
  f.sent.clear();
  key("w", true, false);
  key("w", true, true);
  EXPECT_FALSE(s.game.input.held.contains("forward"));
  key("w", false, false);
  std::vector<std::string> events;
  for (const Json& j : f.sent) events.push_back(j.value("object", "") + "." + j.value("event", ""));
  EXPECT_EQ(events, (std::vector<std::string>{"pump.key_down", "pump.key_up"}));
}

TEST(Timers, GenerationsAndTheInFlightFlag) {
  Fixture f;
  const ControlKey key{0, "clock"};
  body_restart_timer(*f.body, 0, "clock");
  ASSERT_EQ(f.body->timer_generations[key], 1u);
  ASSERT_TRUE(f.body->timers.count(key));
  // The first firing arrives and is in flight until acknowledged.
  std::unique_ptr<BodyEvent> e;
  while (!(e = body_event_take(*f.queue))) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  auto fired = std::get<body_event::TimerFired>(*e);
  EXPECT_EQ(fired.generation, 1u);
  body_timer_fired(*f.body, fired);
  EXPECT_EQ(f.sent.back().dump(), R"({"kind":"event","type":"ui","form":"main","object":"clock","event":"on_timer","timer_generation":1})");
  EXPECT_TRUE(f.body->timer_in_flight[key]->load());

  // A restart: the old firing and an old acknowledgement change nothing for the new timer
  // (which now sleeps far longer than this test runs).
  vesk_ui::set_control_property(*f.body->forms[0].state, *f.body->catalogue, "clock", "interval", 600000);
  body_restart_timer(*f.body, 0, "clock");
  auto in_flight = f.body->timer_in_flight[key];
  in_flight->store(true);  // as if the new thread had fired
  f.sent.clear();
  body_timer_fired(*f.body, fired);
  body_timer_ack(*f.body, Json{{"kind", "timer_ack"}, {"form", "main"}, {"object", "clock"}, {"generation", 1}});
  EXPECT_TRUE(f.sent.empty());
  EXPECT_TRUE(in_flight->load());
  body_timer_ack(*f.body, Json{{"kind", "timer_ack"}, {"form", "main"}, {"object", "clock"}, {"generation", 2}});
  EXPECT_FALSE(in_flight->load());

  // While paused a current firing sends nothing and re-arms the thread.
  f.body->paused = true;
  in_flight->store(true);
  body_timer_fired(*f.body, body_event::TimerFired{"clock", 0, 2});
  EXPECT_TRUE(f.sent.empty());
  EXPECT_FALSE(in_flight->load());

  // A control that is no Timer only raises its generation; after quit nothing starts.
  body_restart_timer(*f.body, 0, "btn");
  EXPECT_EQ(f.body->timer_generations[(ControlKey{0, "btn"})], 1u);
  EXPECT_FALSE(f.body->timers.count((ControlKey{0, "btn"})));
  body_request_quit(*f.body, nullptr);
  body_restart_timer(*f.body, 0, "clock");
  EXPECT_FALSE(f.body->timers.count(key));
}

TEST(Dialogs, RefusedDescriptionsAndTheGeneratedLayout) {
  struct Case {
    Json spec;
    const char* error;
  } refused[] = {
      {Json{{"type", "error"}, {"buttons", Json::array()}}, "对话框至少要一个按钮"},
      {Json{{"type", "nope"}, {"buttons", {"yes", "maybe"}}},
       "没有按钮 maybe；可用：yes、no、ok、cancel、abort、retry、ignore、all、no_to_all、yes_to_all、help、close"},
      {Json{{"type", "nope"}}, "没有对话框类型 nope；可用：information、warning、error、confirmation、custom"},
  };
  for (const Case& c : refused) {
    auto layout = dialog_layout(c.spec, "T", 20);
    ASSERT_FALSE(layout) << c.spec.dump();
    EXPECT_EQ(layout.error(), c.error);
  }
  // A number among the buttons reads as no list: the single button ok.
  auto numbers = dialog_layout(Json{{"type", "information"}, {"buttons", {1}}}, "T", 20);
  ASSERT_TRUE(numbers);
  EXPECT_EQ(numbers->buttons, (std::vector<std::string>{"ok"}));
  // An empty message still gets 22 + 4 units.
  EXPECT_NE(numbers->form_text.find("    Label message:\n        left = 64\n        top = 24\n        width = 352\n        height = 26\n"),
            std::string::npos);

  Fixture f;
  auto input = body_create_dialog(*f.body, Json{{"dialog", "input"}, {"text", "名称"}, {"default", "泵1"}});
  ASSERT_TRUE(input) << input.error();
  auto& s = *f.body->forms[*input].state;
  EXPECT_EQ(s.name, "_dialog1");
  EXPECT_EQ(vesk_ui::prop_text(s.root, "title"), "main");  // the main form's title
  auto message = vesk_ui::control_at_path(s, *vesk_ui::find_control_path(s, "message"));
  EXPECT_EQ(vesk_ui::prop_number(message, *f.body->catalogue, "left"), 24);
  EXPECT_EQ(vesk_ui::prop_number(message, *f.body->catalogue, "width"), 392);
  EXPECT_EQ(s.focus_path, vesk_ui::find_control_path(s, "input"));
  EXPECT_EQ(f.text_of("input", *input), "泵1");
  EXPECT_EQ(f.text_of("btn_ok", *input), "确定");
  EXPECT_EQ(f.text_of("btn_cancel", *input), "取消");
  EXPECT_FALSE(vesk_ui::find_control_path(s, "mark"));

  // "default_button" "no" of [yes, no]: no keeps the primary look, yes gets the white style.
  auto error = body_create_dialog(*f.body, Json{{"type", "error"}, {"buttons", {"yes", "no"}},
                                                 {"default_button", "no"}, {"captions", {{"yes", "好的"}}}});
  ASSERT_TRUE(error) << error.error();
  auto& e = *f.body->forms[*error].state;
  auto btn = [&](const char* n) { return vesk_ui::control_at_path(e, *vesk_ui::find_control_path(e, n)); };
  EXPECT_TRUE(btn("btn_yes").props.count("border_color"));
  EXPECT_FALSE(btn("btn_no").props.count("border_color"));
  EXPECT_EQ(f.text_of("btn_yes", *error), "好的");
  EXPECT_EQ(f.text_of("mark", *error), "×");
  EXPECT_EQ(f.body->forms[*error].dialog->cancel_button, "no");
  EXPECT_EQ(f.body->forms[*error].dialog->default_button, "no");
  EXPECT_EQ(dialog_button_caption("no_to_all"), std::optional<std::string_view>("全部否"));
  EXPECT_FALSE(dialog_button_caption("maybe"));
}

TEST(Dialogs, NestedModalsEnterEscapeAndTheDroppedState) {
  Fixture f;
  const size_t other = f.show(form_from("other", "Form other:\n    width = 100\n    height = 100\n"));
  auto open_dialog = [&](Json spec) {
    auto d = body_create_dialog(*f.body, spec);
    EXPECT_TRUE(d) << d.error();
    f.body->forms[*d].window_slot = FormWindowSlot{static_cast<uint32_t>(*d + 1), false, nullptr};
    f.body->window_forms[static_cast<uint32_t>(*d + 1)] = *d;
    return *d;
  };
  const size_t first = open_dialog(Json{{"type", "confirmation"}, {"buttons", {"yes", "no"}}});
  EXPECT_EQ(body_push_modal(*f.body, first), 1u);
  EXPECT_EQ(f.body->modal_stack.back().disabled, (std::vector<size_t>{0, other}));
  const size_t second = open_dialog(Json{{"dialog", "input"}, {"default", "x"}});
  EXPECT_EQ(f.body->forms[second].state->name, "_dialog2");
  EXPECT_EQ(body_push_modal(*f.body, second), 2u);
  // The second disables only the first modal's own window.
  EXPECT_EQ(f.body->modal_stack.back().disabled, (std::vector<size_t>{first}));
  EXPECT_EQ(body_next_active_form(*f.body), std::optional<size_t>(second));

  // Escape in the input dialog answers cancel: its default text.
  f.key("Escape", 0, second);
  EXPECT_EQ(f.sent.back().dump(), R"({"kind":"event","type":"modal_closed","token":2,"result":"x"})");
  EXPECT_TRUE(f.body->forms[first].enabled);
  EXPECT_FALSE(f.body->forms[0].enabled);
  EXPECT_EQ(body_next_active_form(*f.body), std::optional<size_t>(first));
  // Its window closed and its state is gone; the slot stays and its events are dropped.
  EXPECT_FALSE(f.body->forms[second].window_slot);
  EXPECT_FALSE(f.body->forms[second].state);
  EXPECT_FALSE(f.body->forms[second].dialog);
  EXPECT_EQ(f.body->forms.size(), second + 1);
  vesk_ui::InputOutcome late;
  late.events.emplace_back("btn_ok", "on_click");
  body_deliver_form_events(*f.body, second, std::move(late));

  // Enter in the message dialog answers its default button.
  f.key("Enter", 0, first);
  EXPECT_EQ(f.sent.back().dump(), R"({"kind":"event","type":"modal_closed","token":1,"result":"yes"})");
  EXPECT_TRUE(f.body->forms[0].enabled);
  EXPECT_TRUE(f.body->forms[other].enabled);
  EXPECT_EQ(body_next_active_form(*f.body), std::optional<size_t>(0));
  EXPECT_FALSE(f.body->forms[first].state);
  // A new dialog takes a new index.
  EXPECT_EQ(open_dialog(Json{{"type", "warning"}}), second + 1);
}

TEST(Dialogs, OnlyTheScriptsOwnModalsReportTheirEnd) {
  Fixture f;
  auto dialog = [&] {
    auto d = body_create_dialog(*f.body, Json{{"type", "confirmation"}, {"buttons", {"yes", "no"}}});
    EXPECT_TRUE(d) << d.error();
    return *d;
  };
  // The AI assistant's confirmations answer their own requester, never the scripts.
  const size_t write = dialog();
  f.body->forms[write].pending_ai_write = PendingAiWrite{};
  const size_t action = dialog();
  f.body->forms[action].pending_ai_action = PendingAiAction{};
  const size_t scripted = dialog();
  const size_t plain = f.show(form_from("other", "Form other:\n    width = 100\n    height = 100\n"));
  for (size_t form : {write, action, scripted, plain}) body_push_modal(*f.body, form);
  std::vector<bool> notify;
  for (const ModalEntry& m : f.body->modal_stack) notify.push_back(m.notify_scripts);
  EXPECT_EQ(notify, (std::vector<bool>{false, false, true, true}));

  f.sent.clear();
  body_end_modal(*f.body, write, nullptr);
  body_end_modal(*f.body, action, nullptr);
  EXPECT_TRUE(f.sent.empty());
  body_end_modal(*f.body, plain, "done");
  body_end_modal(*f.body, scripted, "yes");
  ASSERT_EQ(f.sent.size(), 2u);
  EXPECT_EQ(f.sent[0].dump(), R"({"kind":"event","type":"modal_closed","token":4,"result":"done"})");
  EXPECT_EQ(f.sent[1].dump(), R"({"kind":"event","type":"modal_closed","token":3,"result":"yes"})");
  EXPECT_TRUE(f.body->modal_stack.empty());
}

// A host with a panel partly under a button it draws above it, a hidden panel, a panel nested
// in another, and a panel whose padding leaves no content.
const char* kHost = R"(Form host:
    width = 400
    height = 300
    Panel pnl:
        left = 100
        top = 100
        width = 200
        height = 100
    Button over:
        left = 250
        top = 150
        width = 80
        height = 30
    Panel hidden:
        left = 0
        top = 250
        width = 100
        height = 50
        visible = False
    Panel outer:
        left = 0
        top = 0
        width = 90
        height = 90
        Panel inner:
            left = 0
            top = 0
            width = 50
            height = 50
    Panel padded:
        left = 320
        top = 0
        width = 40
        height = 40
        padding = 20
)";

TEST(WindowInput, EmbeddedFormsTakeThePointOnlyWhereTheyAreShown) {
  Fixture f;
  const size_t host = f.show(form_from("host", kHost));
  auto embed = [&](const std::string& name, const std::string& text, size_t in, const std::string& panel) {
    const size_t i = f.body->forms.size();
    f.body->forms.push_back({form_from(name, text), std::nullopt, true});
    f.body->embedded_forms[i] = {in, panel};
    return i;
  };
  const size_t sub = embed("sub",
                           "Form sub:\n    width = 200\n    height = 100\n"
                           "    CustomControl slot:\n        left = 10\n        top = 10\n        width = 40\n"
                           "        height = 40\n",
                           host, "pnl");
  const size_t leaf = embed("leaf", "Form leaf:\n    width = 40\n    height = 40\n", sub, "slot");
  embed("in_hidden", "Form in_hidden:\n    width = 10\n    height = 10\n", host, "hidden");
  embed("in_inner", "Form in_inner:\n    width = 10\n    height = 10\n", host, "inner");
  embed("in_padded", "Form in_padded:\n    width = 10\n    height = 10\n", host, "padded");
  using Hit = std::optional<std::tuple<size_t, float, float>>;
  struct Case {
    float x, y;
    Hit want;
  } cases[] = {
      {150, 150, std::make_tuple(sub, 50.0f, 50.0f)},
      {100, 100, std::make_tuple(sub, 0.0f, 0.0f)},  // left and top edges are inside
      {300, 120, std::nullopt},                      // the right edge is outside
      {150, 200, std::nullopt},                      // and so is the bottom one
      // The form in the panel is painted over the button the host draws there: it takes it.
      {260, 160, std::make_tuple(sub, 160.0f, 60.0f)},
      {125, 125, std::make_tuple(leaf, 15.0f, 15.0f)},  // the innermost form under the point
      {10, 260, std::nullopt},                       // a hidden panel shows nothing
      {10, 10, std::nullopt},                        // a Panel inside a container hosts nothing
      {340, 20, std::nullopt},                       // padding as wide as the panel: no content
  };
  for (const Case& c : cases)
    EXPECT_EQ(embedded_form_at(*f.body, host, c.x, c.y), c.want) << c.x << "," << c.y;

  // While the host keeps the pointer (an open drop-down, menu or popup) its panels take nothing.
  f.body->forms[host].state->capture_path = vesk_ui::ControlPath{0};
  EXPECT_EQ(embedded_form_at(*f.body, host, 150, 150), Hit{});
  f.body->forms[host].state->capture_path.reset();

  // A press in the innermost form sends that form the keys and the text of the host's window.
  WindowEvent move;
  move.kind = Kind::CursorMoved;
  move.x = 125;
  move.y = 125;
  f.event(move, host);
  WindowEvent press;
  press.kind = Kind::MouseInput;
  press.pressed = true;
  f.event(press, host);
  press.pressed = false;
  f.event(press, host);
  EXPECT_EQ(embedded_focus_form(*f.body, host), leaf);
  EXPECT_EQ(f.body->forms[leaf].last_pointer, (std::array<float, 2>{15, 15}));
  // A press in the host itself gives the keys back to it.
  move.x = 380;
  move.y = 280;
  f.event(move, host);
  press.pressed = true;
  f.event(press, host);
  EXPECT_EQ(embedded_focus_form(*f.body, host), host);
}

TEST(Bindings, ValuesAndFailuresReportedOnce) {
  EXPECT_EQ(point_display_text(Json(21.456)), "21.46");
  EXPECT_EQ(point_display_text(Json(2.0)), "2.00");
  EXPECT_EQ(point_display_text(Json(7)), "7");
  EXPECT_EQ(point_display_text(Json(true)), "true");
  EXPECT_EQ(point_display_text(Json("运行")), "运行");

  Fixture f;
  f.body->bindings.push_back({"value", "text", "泵1", "温度", 0, false});
  f.body->bindings.push_back({"value", "layer_name", "泵1", "层", 0, false});
  f.body->bindings.push_back({"missing", "text", "泵1", "温度", 0, false});
  body_apply_point_update(*f.body, {"泵1", "温度", Json(21.456)});
  EXPECT_EQ(f.text_of("value"), "21.46");
  body_apply_point_update(*f.body, {"泵1", "温度", Json(nullptr)});
  EXPECT_EQ(f.text_of("value"), "21.46");

  testing::internal::CaptureStderr();
  for (int i = 0; i < 3; ++i) body_apply_point_update(*f.body, {"泵1", "层", Json("甲")});
  const std::string once = testing::internal::GetCapturedStderr();
  EXPECT_EQ(once, "value.layer_name <- 泵1.层: 控件 layer_name 需要 Form.layers 图层列表\n");
  // A different message is reported anew.
  testing::internal::CaptureStderr();
  body_apply_point_update(*f.body, {"泵1", "层", Json(3)});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "value.layer_name <- 泵1.层: layer_name 必须是字符串\n");
}

// Points bound to the states of nodes inside a Scene3D: each value is converted to the kind the
// node declares, an alarm text becomes a flag, a state the node does not have is passed over
// without a word, and a value of the wrong kind is reported once. The form's own properties
// follow their points too.
TEST(Bindings, SceneNodeStatesAndTheFormItself) {
  Fixture f;
  const size_t form = f.show(form_from("plant", R"(Form plant:
    width = 400
    height = 300
    title = "车间"
    Scene3D view:
        width = 300
        height = 200
        Part pump:
            State alarm:
                type = "Boolean"
                default = False
            State running:
                type = "Boolean"
                default = False
            Param speed:
                type = "Float"
                default = 0
            Box casing:
                width = 1
                height = 1
                depth = 1
)"));
  for (const char* point : {"alarm", "running", "speed", "missing"})
    f.body->bindings.push_back({"pump", point, "P1", point, form, true});
  f.body->bindings.push_back({"plant", "title", "line", "name", form, false});
  auto prop = [&](const std::string& control, const std::string& property) {
    auto v = vesk_ui::form_get_object_prop(*f.body->forms[form].state, *f.body->catalogue, control, property);
    return v ? *v : Json();
  };
  struct Row {
    const char* point;
    Json value;
    Json shown;  // the node's state afterwards
  };
  const Row rows[] = {
      {"alarm", "E01", true},       {"alarm", "", false},          {"running", "", false},
      {"running", "true", true},    {"running", 1, true},          {"speed", 42, 42.0},
      {"speed", " 7.5 ", 7.5},
  };
  testing::internal::CaptureStderr();
  for (const Row& r : rows) {
    body_apply_point_update(*f.body, {"P1", r.point, r.value});
    EXPECT_EQ(prop("pump", r.point), r.shown) << r.point << " " << r.value.dump();
  }
  body_apply_point_update(*f.body, {"P1", "missing", Json(3)});
  EXPECT_EQ(prop("pump", "missing"), Json());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  testing::internal::CaptureStderr();
  for (int i = 0; i < 3; ++i) body_apply_point_update(*f.body, {"P1", "running", Json("运行中")});
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "pump.running <- P1.running: pump.running 是Boolean，设备对象给的是 \"运行中\"\n");
  EXPECT_EQ(prop("pump", "running"), Json(true));  // the last good value stays

  // The scene draws with the node's new value.
  const vesk_ui::FormState& state = *f.body->forms[form].state;
  auto path = vesk_ui::find_control_path(state, "view");
  ASSERT_TRUE(path);
  auto scene = vesk_ui::build_scene3d(state, *f.body->catalogue, vesk_ui::control_at_path(state, *path));
  ASSERT_TRUE(scene);
  const vesk3d::ExprVars vars = vesk_ui::build_scene_vars(state, scene->devices, 0);
  const vesk3d::ExprValue* speed = vars.find("pump.speed");
  ASSERT_TRUE(speed);
  EXPECT_EQ(speed->as_number_unchecked(), 7.5);

  body_apply_point_update(*f.body, {"line", "name", Json("二号线")});
  EXPECT_EQ(prop("plant", "title"), Json("二号线"));
  EXPECT_EQ(vesk_ui::form_window_title(state), "二号线");
}

// A bound point that is no current reading shows on the faces that have a look for it: a
// Gauge goes stale, a Device or Pipe takes the quality; a Label keeps its text; a good reading
// brings every face back.
TEST(Bindings, QualityReachesTheFacesOfBoundControls) {
  using vesk_comm::TagQuality;
  Fixture f;
  const size_t form = f.show(form_from("plant", R"(Form plant:
    width = 400
    height = 300
    Gauge g:
        width = 100
        height = 100
    Device d:
        left = 120
        width = 60
        height = 60
    Label l:
        top = 120
        width = 100
        height = 20
)"));
  f.body->bindings.push_back({"g", "value", "plc", "temp", form, false});
  f.body->bindings.push_back({"l", "text", "plc", "temp", form, false});
  f.body->bindings.push_back({"d", "state", "pump", "state", form, false});
  f.body->bindings.push_back({"d", "value", "pump", "value", form, false});
  auto prop = [&](const std::string& control, const std::string& property) {
    auto v = vesk_ui::form_get_object_prop(*f.body->forms[form].state, *f.body->catalogue, control, property);
    return v ? *v : Json();
  };
  body_apply_point_update(*f.body, {"plc", "temp", Json(21.3)});
  body_apply_point_update(*f.body, {"pump", "state", Json("running")});
  EXPECT_EQ(prop("g", "stale"), Json(false));
  EXPECT_EQ(prop("l", "text"), Json("21.30"));

  // Never read: no value and no reading.
  body_apply_point_update(*f.body, {"plc", "temp", Json(nullptr), TagQuality::Unknown});
  EXPECT_EQ(prop("g", "stale"), Json(true));
  // The device went away: the values stay, the faces say so.
  body_apply_point_update(*f.body, {"plc", "temp", Json(21.3), TagQuality::Stale});
  body_apply_point_update(*f.body, {"pump", "state", Json("running"), TagQuality::Stale});
  EXPECT_EQ(prop("g", "stale"), Json(true));
  EXPECT_NEAR(prop("g", "value").get<double>(), 21.3, 1e-5);
  EXPECT_EQ(prop("l", "text"), Json("21.30"));
  EXPECT_EQ(prop("d", "quality"), Json("uncertain"));
  EXPECT_EQ(prop("d", "state"), Json("running"));
  // One of the Device's two points is lost altogether: the worst counts.
  body_apply_point_update(*f.body, {"pump", "value", Json(nullptr), TagQuality::Bad});
  EXPECT_EQ(prop("d", "quality"), Json("bad"));
  body_apply_point_update(*f.body, {"pump", "state", Json("running"), TagQuality::Good});
  EXPECT_EQ(prop("d", "quality"), Json("bad"));
  body_apply_point_update(*f.body, {"pump", "value", Json(3), TagQuality::Good});
  EXPECT_EQ(prop("d", "quality"), Json("good"));
  body_apply_point_update(*f.body, {"plc", "temp", Json(22.0)});
  EXPECT_EQ(prop("g", "stale"), Json(false));
  EXPECT_EQ(prop("l", "text"), Json("22.00"));
  EXPECT_TRUE(f.body->binding_qualities.empty());
}

}  // namespace
}  // namespace vesk_runtime
