// Form input: hit testing, presses, drags, releases, the wheel, text entry and named keys on
// forms built from `.fm` texts, and the scripted steps of tolva-render with their reference
// images.
#include <png.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "form_fixture.h"
#include "reference_image.h"
#include "run_program.h"
#include "test_fonts.h"
#include "vesk-ui/industrial.h"
#include "vesk-ui/input.h"
#include "vesk-ui/layout.h"
#include "vesk-ui/standard2.h"

using namespace vesk_ui;
using namespace vesk_ui_test;

namespace {

using Events = std::vector<std::pair<std::string, std::string>>;

// Holds what a real front end would keep between events: one form, the text engine with its font
// cache, and a clock that stands still until a test moves it. Presses, moves and releases act on
// the same FormState, so focus, capture, scroll offsets and the last press carry over from call to
// call. Two clicks at one spot without a clock change therefore count as 0 ms apart.
struct Rig {
  explicit Rig(std::string_view text) : form(load(text)) {}
  FormState form;
  vesk_text::TextEngine engine;
  vesk_text::GlyphFontCache fonts;
  uint64_t clock = 0;

  TextSystem text() { return {engine, fonts}; }
  InputTime now() const { return {clock, 0}; }
  InputOutcome down(float x, float y) { return on_mouse_down(form, catalog(), text(), x, y, now()); }
  InputOutcome move(float x, float y) { return on_mouse_move(form, catalog(), text(), x, y, now()); }
  InputOutcome up(float x, float y) { return on_mouse_up(form, catalog(), x, y, now()); }
  InputOutcome click(float x, float y) { return simulate_click(form, catalog(), text(), x, y, now()); }
  InputOutcome wheel(float x, float y, float d) { return on_mouse_wheel(form, catalog(), text(), x, y, d, now()); }
  InputOutcome key(KeyAction a, bool shift = false) { return on_key_action(form, catalog(), a, shift); }
  // Text carries no position and goes to the focused control, so a test has to click or tab into a
  // box first.
  InputOutcome type(std::string_view t) { return on_text_edit(form, catalog(), t); }
  std::string hit(float x, float y) {
    auto p = hit_test_form(form, catalog(), x, y);
    return p ? control_at_path(form, *p).name : "";
  }
  // The optional path is dereferenced unchecked, so the name must exist in the form. The path is
  // looked up again on each call, and the reference gives direct access to props, caret and
  // scroll, past the event handlers.
  ControlNode& node(std::string_view name) { return control_at_path_mut(form, *find_control_path(form, name)); }
};

// The rectangles do not overlap, and the point (380, 280) is left free as background. Tests below
// use literal points inside these boxes, for example (20, 60) for `chk` at y 50 to 74, so moving a
// control here means moving those points too. `b` must stay the first child, because
// DoubleClickLimits reaches it by index.
constexpr std::string_view kControls = R"(Form Main:
    width = 400
    height = 300
    Button b:
        left = 10
        top = 10
        width = 100
        height = 30
    CheckBox chk:
        left = 10
        top = 50
        width = 120
        height = 24
    Switch sw:
        left = 10
        top = 80
        width = 110
        height = 28
    RadioButton r1:
        group = "g"
        left = 10
        top = 120
        width = 100
        height = 24
    RadioButton r2:
        group = "g"
        checked = true
        left = 10
        top = 150
        width = 100
        height = 24
    TextBox txt:
        left = 150
        top = 10
        width = 200
        height = 32
    TextBox pwd:
        password = true
        text = "ab cd"
        left = 150
        top = 50
        width = 200
        height = 32
    Label lbl:
        text = "标签"
        left = 150
        top = 100
        width = 100
        height = 24
    Label hidden:
        visible = false
        left = 150
        top = 130
        width = 100
        height = 24
)";

}  // namespace

TEST(InputHit, EdgesOverlapAndVisibility) {
  Rig rig(kControls);
  // Half-open rectangles: the left and top edges belong to the control, the right and bottom
  // ones do not.
  EXPECT_EQ(rig.hit(10, 10), "b");
  // `b` spans x from 10 to 110 and y from 10 to 40. 109.99 and 39.99 are just inside, while x = 10
  // + 100 and y = 10 + 30 in the next two checks already miss.
  EXPECT_EQ(rig.hit(109.99f, 39.99f), "b");
  EXPECT_EQ(rig.hit(110, 20), "");
  EXPECT_EQ(rig.hit(50, 40), "");
  EXPECT_EQ(rig.hit(160, 140), "");  // invisible
  EXPECT_EQ(rig.hit(-1, -1), "");
  // Coordinates far outside the form and NaN must give no control. NaN compares false with
  // everything, so a test written as "not left of, not right of" would wrongly accept it.
  EXPECT_EQ(rig.hit(1e9f, 20), "");
  EXPECT_EQ(rig.hit(std::nanf(""), 20), "");
  // Hit testing ignores `enabled`. Refusing the press is the job of the mouse-down handler, which
  // CancelReleaseWithoutPressAndFocus checks.
  rig.node("b").props["enabled"] = false;
  EXPECT_EQ(rig.hit(20, 20), "b");  // a disabled control is still hit

  Rig overlap(R"(Form Main:
    width = 200
    height = 200
    Panel under:
        left = 0
        top = 0
        width = 100
        height = 100
    Panel over:
        left = 50
        top = 50
        width = 100
        height = 100
)");
  // `under` covers 0 to 100 and `over` covers 50 to 150 on both axes, so (75, 75) lies in both and
  // the later sibling wins. (25, 25) lies in `under` alone.
  EXPECT_EQ(overlap.hit(75, 75), "over");
  EXPECT_EQ(overlap.hit(25, 25), "under");
}

TEST(InputHit, OpenPopupWinsAndScrolledParentsClip) {
  Rig rig(R"(Form Main:
    width = 300
    height = 300
    Button b:
        left = 0
        top = 0
        width = 300
        height = 300
    Popup pop:
        open = true
        left = 50
        top = 50
        width = 100
        height = 100
        Label inner:
            left = 10
            top = 10
            width = 40
            height = 20
)");
  // The popup's place is taken from the layout rather than from its left and top, so the points
  // below stay relative to where it really stands. An offset of 80 is past `inner`, which ends at
  // 50 across and 30 down; an offset of 15 is inside it.
  const ChildRect pr = control_rect_at_path(rig.form, catalog(), *find_control_path(rig.form, "pop"));
  EXPECT_EQ(rig.hit(pr.left + 80, pr.top + 80), "pop");  // no child there: the popup itself
  EXPECT_EQ(rig.hit(pr.left + 15, pr.top + 15), "inner");
  EXPECT_EQ(rig.hit(5, 5), "b");
  // A closed popup keeps its node and size but takes no hits, so the same point now falls through
  // to the button behind it.
  rig.node("pop").props["open"] = false;
  EXPECT_EQ(rig.hit(pr.left + 80, pr.top + 80), "b");

  Rig scroll(R"(Form Main:
    width = 300
    height = 300
    Panel p:
        scrollable = "vertical"
        left = 0
        top = 0
        width = 100
        height = 100
        Button inside:
            left = 0
            top = 0
            width = 50
            height = 50
        Button below:
            left = 0
            top = 150
            width = 50
            height = 50
)");
  EXPECT_EQ(scroll.hit(10, 45), "inside");
  // Scrolled by 10, the child moves up with the content.
  scroll.form.scroll_offsets[*find_control_path(scroll.form, "p")] = {0, 10};
  // With the content moved up by 10, `inside` covers y from -10 to 40. At 45 there is just the
  // panel left, and at 35 the button is still found.
  EXPECT_EQ(scroll.hit(10, 45), "p");
  EXPECT_EQ(scroll.hit(10, 35), "inside");
  // `below` now stands at y 140 to 190, which contains 160, but the panel ends at 100.
  EXPECT_EQ(scroll.hit(10, 160), "");  // drawn clipped away, so never hit
}

TEST(InputHit, DeviceAlphaAndPipeDistance) {
  namespace fs = std::filesystem;
  // The image is written at run time into a directory of its own under the test output, so the two
  // alpha values stand next to the checks that depend on them.
  const fs::path dir = fs::path(tolva_test::test_output_dir(TOLVA_BIN_DIR "/..")) / "input_alpha";
  fs::create_directories(dir);
  // Two pixels: alpha 32 on the left, 33 on the right.
  const uint8_t px[8] = {255, 0, 0, 32, 255, 0, 0, 33};
  // libpng's simplified API needs the structure zeroed and the version field set before it is
  // used; otherwise the write call fails.
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  img.width = 2;
  img.height = 1;
  img.format = PNG_FORMAT_RGBA;
  // The zero stride tells libpng that the rows are packed, and there is no colour map because RGBA
  // is not a palette format. The assertion stops the test here, since the alpha checks mean
  // nothing without the file.
  ASSERT_TRUE(png_image_write_to_file(&img, (dir / "alpha.png").c_str(), 0, px, 0, nullptr));
  Rig rig(R"(Form Main:
    width = 300
    height = 300
    Device d:
        image = "alpha.png"
        keep_aspect = false
        left = 0
        top = 0
        width = 100
        height = 50
    Pipe thick:
        pipe_width = 12
        start = "at 0,200"
        end = "at 200,200"
    Pipe thin:
        pipe_width = 2
        start = "at 0,260"
        end = "at 200,260"
)");
  // The form names its image by a relative path, so the base directory has to be set before the
  // first hit test needs the pixels.
  rig.form.base_dir = dir.string();
  // Without keep_aspect the two pixels stretch over the 100-wide device, 50 units each. x = 25
  // reads the pixel with alpha 32 and x = 75 the one with 33, so 32 still counts as see-through
  // and 33 is the first value that is hit.
  EXPECT_EQ(rig.hit(25, 25), "");
  EXPECT_EQ(rig.hit(75, 25), "d");
  // The distance is measured from the pipe's centre line. The 12-wide pipe at y 200 is hit up to
  // 10 units away and the 2-wide pipe at y 260 up to 6, both limits included, so a thin pipe can
  // be hit well outside its drawn width.
  EXPECT_EQ(rig.hit(100, 210), "thick");
  EXPECT_EQ(rig.hit(100, 210.5f), "");
  EXPECT_EQ(rig.hit(100, 266), "thin");
  EXPECT_EQ(rig.hit(100, 266.5f), "");
  // A polyline of one point has no segment, so the result is the distance to that point: the root
  // of 9 + 16 is 5. With no points the distance is infinite, which no hit limit can reach.
  EXPECT_FLOAT_EQ(point_polyline_distance(3, 4, {{0, 0}}), 5);
  EXPECT_TRUE(std::isinf(point_polyline_distance(0, 0, {})));
}

TEST(InputClick, EventOrderPerKind) {
  struct Case {
    const char* name;
    float x, y;
    Events events;
  };
  // Focusable controls report `on_enter` before anything else, and a label takes no focus, so it
  // starts with its click. A switch raises no `on_click`. Checking r1 also clears r2, so r2
  // reports its own change between r1's change and r1's click; clicking the radio that is already
  // checked changes nothing.
  const Case cases[] = {
      {"button", 20, 20, {{"b", "on_enter"}, {"b", "on_mouse_down"}, {"b", "on_mouse_up"}, {"b", "on_click"}}},
      {"check box", 20, 60, {{"chk", "on_enter"}, {"chk", "on_change"}, {"chk", "on_click"}}},
      {"switch", 20, 90, {{"sw", "on_enter"}, {"sw", "on_change"}}},
      {"radio joining its group", 20, 130, {{"r1", "on_enter"}, {"r1", "on_change"}, {"r2", "on_change"}, {"r1", "on_click"}}},
      {"checked radio", 20, 160, {{"r2", "on_enter"}, {"r2", "on_click"}}},
      {"label", 160, 110, {{"lbl", "on_click"}}},
      {"background", 380, 280, {}},
  };
  for (const Case& c : cases) {
    // A new rig per case, because a click leaves focus and checked states behind. On a shared form
    // the later cases would begin with an `on_exit` from the control clicked before.
    Rig rig(kControls);
    const InputOutcome out = rig.click(c.x, c.y);
    EXPECT_EQ(out.events, c.events) << c.name;
  }
  // The event lists do not show values, so the properties are read here: checking r1 must also
  // have written false to r2, which starts out checked.
  Rig rig(kControls);
  rig.click(20, 60);
  EXPECT_EQ(rig.node("chk").props["checked"], true);
  rig.click(20, 130);
  EXPECT_EQ(rig.node("r1").props["checked"], true);
  EXPECT_EQ(rig.node("r2").props["checked"], false);
}

TEST(InputClick, CancelReleaseWithoutPressAndFocus) {
  Rig rig(kControls);
  rig.down(20, 20);
  rig.move(300, 280);
  // The press captures the pointer, so the release still belongs to `b` although it happens over
  // the background. `b` gets its mouse-up, then a cancel in place of the click.
  EXPECT_EQ(rig.up(300, 280).events, (Events{{"b", "on_mouse_up"}, {"b", "on_mouse_cancel"}}));
  // A release without a press raises nothing.
  const InputOutcome none = rig.up(20, 20);
  EXPECT_TRUE(none.events.empty());
  EXPECT_FALSE(none.redraw);

  // Focus moves from a text box to a button; a label keeps it.
  Rig focus(kControls);
  // The first click only puts the focus in the text box. The press that follows shows the order:
  // the old control's exit, the new one's enter, then the press itself.
  focus.click(160, 20);
  EXPECT_EQ(focus.down(20, 20).events, (Events{{"txt", "on_exit"}, {"b", "on_enter"}, {"b", "on_mouse_down"}}));
  focus.up(20, 20);
  focus.click(160, 20);
  focus.down(160, 110);
  // The label was pressed, yet the focus path still names the text box, so text typed now would
  // still go there.
  EXPECT_EQ(focus.form.focus_path, find_control_path(focus.form, "txt"));

  // A disabled control takes no press.
  Rig disabled(kControls);
  disabled.node("b").props["enabled"] = false;
  const InputOutcome d = disabled.down(20, 20);
  // The hit test does find this control, but the press gives no event, no redraw and no focus
  // change.
  EXPECT_TRUE(d.empty());
  EXPECT_FALSE(disabled.form.focus_path);

  // The pointer leaving while the button is held cancels it; the release then raises nothing.
  Rig leave(kControls);
  leave.down(20, 20);
  // Leaving the form raises the cancel alone, without the `on_mouse_up` that a release outside the
  // button gives. It also ends the press, so a second leave has nothing to report.
  const InputOutcome l = form_pointer_leave(leave.form);
  EXPECT_EQ(l.events, (Events{{"b", "on_mouse_cancel"}}));
  EXPECT_TRUE(l.redraw);
  EXPECT_TRUE(leave.up(20, 20).events.empty());
  EXPECT_TRUE(form_pointer_leave(leave.form).empty());

  Rig cancel(kControls);
  cancel.click(160, 20);
  // No button is held here, since the click has finished. Cancelling still takes the focus away
  // and reports the exit from the text box.
  EXPECT_EQ(form_cancel_pointer_capture(cancel.form).events, (Events{{"txt", "on_exit"}}));
  EXPECT_FALSE(cancel.form.focus_path);
}

TEST(InputPress, DoubleClickLimits) {
  struct Case {
    uint64_t gap_ms;
    float dx, dy;
    bool double_click;
  };
  // Both limits are exclusive: a gap below 400 ms and an offset below 4 units. The axes are
  // checked separately, as the first case shows: 3.9 on both is about 5.5 in a straight line and
  // still counts.
  const Case cases[] = {{399, 3.9f, 3.9f, true}, {400, 0, 0, false}, {0, 4.0f, 0, false}, {0, 0, 4.0f, false}};
  for (const Case& c : cases) {
    Rig rig(kControls);
    // Replacing the type name in place keeps the name and rectangle from kControls, so the same
    // point works for a kind that reports double clicks. Index 0 relies on `b` being declared
    // first.
    rig.form.root.children[0].type_name = "ListBox";  // b: a double click raises on_double_click
    rig.click(20, 20);
    rig.clock += c.gap_ms;
    // The largest offset gives 24, still well inside `b`, so a missing double click can come from
    // the time or distance limit but not from a missed control.
    const InputOutcome out = rig.click(20 + c.dx, 20 + c.dy);
    const bool raised = std::find(out.events.begin(), out.events.end(),
                                  std::pair<std::string, std::string>{"b", "on_double_click"}) != out.events.end();
    EXPECT_EQ(raised, c.double_click) << c.gap_ms << " ms, " << c.dx << ", " << c.dy;
  }
}

TEST(InputPress, WordAndPasswordSelection) {
  Rig rig(kControls);
  rig.node("txt").props["text"] = "ab cd";
  const ChildRect r = control_rect_at_path(rig.form, catalog(), *find_control_path(rig.form, "txt"));
  // The text starts 8 units inside the box, so 9 units in lies on the first letter and the second
  // click selects "ab", bytes 0 to 2, without the space.
  rig.click(r.left + 9, r.top + 16);
  rig.clock += 100;
  rig.click(r.left + 9, r.top + 16);
  EXPECT_EQ(rig.node("txt").anchor, 0u);
  EXPECT_EQ(rig.node("txt").caret, 2u);
  // In a password box a double click selects everything.
  rig.clock += 1000;
  rig.click(160, 66);
  rig.clock += 100;
  rig.click(160, 66);
  EXPECT_EQ(rig.node("pwd").anchor, 0u);
  EXPECT_EQ(rig.node("pwd").caret, 5u);
  // The offset may stand at the very end of the text: 5 in "ab cd" selects the word before it, 3
  // to 5. An offset past the end of an empty text gives the empty range 0 to 0 instead of reading
  // outside it.
  EXPECT_EQ(select_word_at("ab cd", 5), (std::pair<uint64_t, uint64_t>{3, 5}));
  EXPECT_EQ(select_word_at("", 3), (std::pair<uint64_t, uint64_t>{0, 0}));
}

TEST(InputPress, MenusTakeThePress) {
  Rig rig(R"(Form main:
    width = 400
    height = 300
    MenuBar mb:
        left = 0
        top = 0
        width = 400
        height = 32
        items:
            "文件":
                "保存":
                    command = "save"
                "关闭"
            "帮助"
    Button b:
        left = 10
        top = 100
        width = 100
        height = 30
)");
  rig.click(20, 16);
  ASSERT_TRUE(rig.form.open_menu);
  // The button under the open panel gets nothing: the press only uses or closes the menu.
  const InputOutcome closed = rig.click(20, 120);
  // (20, 120) lies inside `b`, which covers y 100 to 130. The closing press must swallow its
  // release too, or the button would act on half a click.
  EXPECT_TRUE(closed.events.empty());
  EXPECT_FALSE(rig.form.open_menu);
  rig.click(20, 16);
  // The panels are laid out from the open menu's state, so this has to come after the click that
  // opens it. With no submenu open there is a single panel.
  const std::vector<MenuPanel> panels = menubar_open_menu_layout(rig.form, catalog());
  ASSERT_EQ(panels.size(), 1u);
  // The 4 steps over the panel's top padding and the 15 lands within the first row.
  const InputOutcome save = rig.click(panels[0].x + 10, panels[0].y + 4 + 15);
  // The form's command comes first and carries the item's `command` value; the menu bar's own
  // event follows. The form is declared as `main` in the text, but the event names it "Main".
  EXPECT_EQ(save.events, (Events{{"Main", "command:save"}, {"mb", "on_command"}}));
  EXPECT_EQ(rig.node("mb").props["last_command"], "save");
  EXPECT_FALSE(rig.form.open_menu);
}

// The raw string needs the `fm` delimiter because captions such as "文件(F)" contain a closing
// bracket followed by a quote, which would end a plain raw string. Rows are counted with the
// disabled one and the separator: in the first menu "新建(N)" is 0, "停用" 1, the separator 2, "最近(R)"
// 3 and "&Quit" 4.
constexpr std::string_view kMenuForm = R"fm(Form main:
    width = 400
    height = 300
    MenuBar mb:
        left = 0
        top = 0
        width = 400
        height = 32
        items:
            "文件(F)":
                "新建(N)":
                    command = "new"
                "停用":
                    enabled = false
                "-"
                "最近(R)":
                    "a.fm":
                        command = "open_a"
                    "b.fm"
                "&Quit":
                    command = "quit"
            "帮助(H)":
                "关于":
                    command = "about"
            "Plain":
                command = "plain"
    TextBox t:
        left = 10
        top = 100
        width = 100
        height = 30
)fm";

// Where the open menu stands: the open path and the current (panel, row), or "closed".
std::string menu_state(const FormState& form) {
  // "0 3 @1,0" reads as: top-level item 0 is open, its row 3 has its submenu open, and the current
  // row is row 0 of panel 1, the submenu. With no current row the part from "@" on is missing and
  // the trailing space stays.
  if (!form.open_menu) return "closed";
  std::string out;
  for (uint64_t i : form.open_menu->open_path) out += std::to_string(i) + " ";
  if (form.open_menu->hover)
    out += "@" + std::to_string(form.open_menu->hover->first) + "," + std::to_string(form.open_menu->hover->second);
  return out;
}

TEST(InputKeys, MenusMoveWithTheKeyboard) {
  // `state` is the menu after this key and `events` are those of this key alone, not the sum so
  // far.
  struct Step {
    const char* key;  // a KeyAction name, or "alt+x"
    const char* state;
    Events events;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  // Down from row 0 lands on 3, past the disabled row 1 and the separator 2, and from 4 it wraps
  // to 0. Enter on row 3 opens the submenu instead of choosing it. Escape closes all levels at
  // once, while Left closes one. On the bar, Right from item 1 passes item 2, which has no menu,
  // and wraps to 0; Left from 0 does the same backwards.
  const Case cases[] = {
      {"arrows skip separators and disabled rows, and wrap",
       {{"alt+f", "0 @0,0", {}}, {"Down", "0 @0,3", {}}, {"Down", "0 @0,4", {}}, {"Down", "0 @0,0", {}},
        {"Up", "0 @0,4", {}}}},
      {"Right opens a submenu; Escape there closes the whole menu",
       {{"alt+f", "0 @0,0", {}}, {"Up", "0 @0,4", {}}, {"Up", "0 @0,3", {}}, {"Right", "0 3 @1,0", {}},
        {"Down", "0 3 @1,1", {}}, {"Escape", "closed", {}}, {"Escape", "closed", {}}}},
      {"Escape on the top panel closes the menu",
       {{"alt+f", "0 @0,0", {}}, {"Escape", "closed", {}}}},
      {"Enter chooses, Left closes a submenu",
       {{"alt+f", "0 @0,0", {}}, {"alt+r", "0 3 @1,0", {}}, {"Left", "0 @0,3", {}}, {"Enter", "0 3 @1,0", {}},
        {"Enter", "closed", {{"Main", "command:open_a"}, {"mb", "on_command"}}}}},
      {"access letters: & and (X), in the open panel only",
       {{"alt+h", "1 @0,0", {}}, {"alt+q", "1 @0,0", {}}, {"Left", "0 @0,0", {}},
        {"alt+q", "closed", {{"Main", "command:quit"}, {"mb", "on_command"}}}}},
      {"Right and Left on the top level move along the bar, past items without a menu",
       {{"alt+h", "1 @0,0", {}}, {"Right", "0 @0,0", {}}, {"Left", "1 @0,0", {}}}},
      {"a top-level item without a menu runs at once; unknown letters do nothing",
       {{"alt+z", "closed", {}}, {"alt+p", "closed", {{"Main", "command:plain"}, {"mb", "on_command"}}}}},
  };
  for (const Case& c : cases) {
    // The steps of one case share a rig, since each one starts from the menu state the last one
    // left. Cases do not share one.
    Rig rig(kMenuForm);
    for (const Step& step : c.steps) {
      InputOutcome out;
      const std::string key = step.key;
      if (key.starts_with("alt+")) {
        // An access key nobody takes gives no value, which is turned into an empty outcome here.
        // The steps can then expect no events in both situations; the checks after the loop tell
        // the two apart.
        out = menu_access_key(rig.form, catalog(), key.substr(4)).value_or(InputOutcome{});
      } else {
        const std::pair<const char*, KeyAction> actions[] = {{"Up", KeyAction::Up},       {"Down", KeyAction::Down},
                                                             {"Left", KeyAction::Left},   {"Right", KeyAction::Right},
                                                             {"Enter", KeyAction::Enter}, {"Escape", KeyAction::Escape}};
        for (const auto& [name, action] : actions)
          if (key == name) out = rig.key(action);
      }
      EXPECT_EQ(menu_state(rig.form), step.state) << c.name << ", after " << key;
      EXPECT_EQ(out.events, step.events) << c.name << ", after " << key;
    }
  }
  // With no menu open the keys are the focused control's; a letter no item has is not taken.
  Rig rig(kMenuForm);
  EXPECT_FALSE(menu_access_key(rig.form, catalog(), "z"));
  // The first character of a caption is not an access letter by itself; it has to be marked with &
  // or stand in brackets.
  EXPECT_FALSE(menu_access_key(rig.form, catalog(), "文"));
  rig.key(KeyAction::Down);
  EXPECT_FALSE(rig.form.open_menu);
}

TEST(InputPress, KindsStepToggleAndOpen) {
  Rig rig(R"(Form Main:
    width = 600
    height = 400
    ComboBox cb:
        items = "甲\n乙\n丙"
        selected_index = 0
        left = 0
        top = 0
        width = 150
        height = 30
    ScrollBar sb:
        minimum = 0
        maximum = 50
        value = 0
        left = 200
        top = 0
        width = 16
        height = 200
    Expander ex:
        expanded = true
        left = 250
        top = 0
        width = 200
        height = 120
    NumericInput num:
        value = 1
        maximum = 2
        left = 250
        top = 200
        width = 100
        height = 30
    ToolBar tb:
        items = "新建\n保存"
        left = 0
        top = 300
        width = 300
        height = 36
)");
  // A ComboBox press opens its list; the next press picks a row; the same row only closes it.
  EXPECT_EQ(rig.click(20, 15).events, (Events{{"cb", "on_enter"}, {"cb", "on_click"}}));
  // The capture path staying set after the release is what marks the drop-down list as open. It
  // must be checked before the next line dereferences it.
  ASSERT_TRUE(rig.form.capture_path);
  const ChildRect list = combobox_dropdown_rect(rig.form, catalog(), *rig.form.capture_path);
  const float row = list_row_height(catalog(), rig.node("cb"));
  // The list has 2 units of padding, so 1.5 rows further down is the middle of the second row,
  // index 1. The choice is made on the press, not on the release, and it closes the list by
  // clearing the capture.
  EXPECT_EQ(rig.down(list.left + 5, list.top + 2 + row * 1.5f).events, (Events{{"cb", "on_change"}}));
  EXPECT_FALSE(rig.form.capture_path);
  // The release still has to be sent, or the form would carry a held button into the next step.
  rig.up(list.left + 5, list.top + 2 + row * 1.5f);
  EXPECT_EQ(rig.node("cb").props["selected_index"], 1);

  // A page step below the thumb; at the minimum a step up changes nothing.
  EXPECT_TRUE(rig.click(205, 5).events.empty());
  const InputOutcome page = rig.click(205, 190);
  EXPECT_EQ(page.events, (Events{{"sb", "on_change"}}));
  // The bar sets no page_size, and one press in the track below the thumb moves the value from 0
  // to 5.
  EXPECT_EQ(rig.node("sb").props["value"], 5);

  // The Expander's header only: 31.9 below its top toggles, 32 does not.
  EXPECT_EQ(rig.click(260, 31.9f).events, (Events{{"ex", "on_change"}, {"ex", "on_collapse"}}));
  // The header spans 32 units from the top and is half-open like other rectangles, so 32 itself
  // belongs to the body.
  EXPECT_TRUE(rig.click(260, 32).events.empty());

  // NumericInput: 28-wide step zones; at the maximum a step up raises nothing.
  EXPECT_EQ(rig.click(250 + 100 - 27, 215).events, (Events{{"num", "on_change"}}));
  // The upper step zone starts at 250 + 100 - 28 = 322, so x = 323 is just inside it and takes the
  // value from 1 to its maximum of 2. The middle of the box, tried below, steps nothing.
  EXPECT_EQ(rig.node("num").props["value"], 2);
  EXPECT_TRUE(rig.click(250 + 100 - 27, 215).events.empty());
  EXPECT_TRUE(rig.click(250 + 50, 215).events.empty());

  // A tool-bar button raises its command on a release inside it, nothing outside.
  const std::vector<ChildRect> buttons = toolbar_item_rects(rig.form, catalog(), *find_control_path(rig.form, "tb"));
  ASSERT_EQ(buttons.size(), 2u);
  const ChildRect& save = buttons[1];
  EXPECT_EQ(rig.click(save.left + 3, save.top + 3).events, (Events{{"tb", "on_command"}}));
  // These items have no separate command, so the caption itself is stored. A menu item with a
  // `command` stores that instead.
  EXPECT_EQ(rig.node("tb").props["last_command"], "保存");
  // The press starts on the second button and ends 30 units left of its edge. The command belongs
  // to the button that was pressed, so letting go elsewhere must not run it, nor a neighbour's.
  rig.down(save.left + 3, save.top + 3);
  EXPECT_TRUE(rig.up(save.left - 30, save.top + 3).events.empty());
}

TEST(InputDrag, SliderFollowsAndTextDragThreshold) {
  // The slider's track is inset by 9 on both sides: 118 - 18 leaves 100 units for the range 0 to
  // 100, so x = 9 is value 0 and x = 59 is 50. The step of 10 rounds x = 61, value 52, back to 50,
  // and x = 113 is past the track's end and stays at 100.
  Rig rig(R"(Form Main:
    width = 300
    height = 200
    Slider sl:
        minimum = 0
        maximum = 100
        step = 10
        left = 0
        top = 0
        width = 118
        height = 30
    TextBox t:
        text = "abcdefgh"
        left = 0
        top = 100
        width = 200
        height = 32
)");
  EXPECT_EQ(rig.down(9, 15).events, (Events{{"sl", "on_enter"}}));  // value 0 already
  EXPECT_EQ(rig.move(59, 15).events, (Events{{"sl", "on_change"}}));
  EXPECT_EQ(rig.node("sl").props["value"], 50);
  EXPECT_TRUE(rig.move(61, 15).empty());  // still 50
  rig.move(113, 15);
  EXPECT_EQ(rig.node("sl").props["value"], 100);
  EXPECT_TRUE(rig.up(113, 15).events.empty());
  // The release has ended the capture, so moving back over the track is plain movement and must
  // not pull the value to 0.
  EXPECT_TRUE(rig.move(9, 15).events.empty());  // the drag ended

  rig.down(40, 116);
  // The caret index under x = 40 depends on the font, so it is read back and used as the reference
  // instead of a fixed number.
  const uint64_t caret = rig.node("t").caret;
  // A shift of 1.9 on each axis is treated as a shaky press and selects nothing.
  rig.move(41.9f, 117.9f);
  EXPECT_EQ(rig.node("t").caret, caret);
  rig.move(60, 116);
  EXPECT_GT(rig.node("t").caret, caret);
  // Once the drag counts, the caret follows the pointer while the anchor stays where the press
  // was, so the range between them is the selection.
  EXPECT_EQ(rig.node("t").anchor, caret);
}

TEST(InputDrag, ScrollDragThresholdAndSplitter) {
  constexpr std::string_view kForm = R"(Form Main:
    width = 400
    height = 300
    Panel p:
        scrollable = "vertical"
        left = 0
        top = 0
        width = 100
        height = 100
        Button b:
            left = 0
            top = 0
            width = 100
            height = 300
    Panel dock:
        left = 150
        top = 0
        width = 240
        height = 200
        Panel side:
            align = "left"
            width = 80
        Splitter sp:
            align = "Left"
            width = 6
)";
  // The same press either clicks the button or scrolls the panel, never both. 6 units is still a
  // click; just above 6 the drag scrolls and the button loses its click. The button is 300 tall in
  // a 100-tall panel, so there is something to scroll.
  for (const float d : {6.0f, 6.1f}) {
    Rig rig(kForm);
    rig.down(50, 50);
    rig.move(50, 50 - d);
    const InputOutcome up = rig.up(50, 50 - d);
    // The map has no entry for a panel that was never scrolled, so the presence of the key is
    // enough to tell.
    const bool scrolled = rig.form.scroll_offsets.count(*find_control_path(rig.form, "p")) > 0;
    EXPECT_EQ(scrolled, d > 6) << d;
    const bool clicked = std::find(up.events.begin(), up.events.end(),
                                   std::pair<std::string, std::string>{"b", "on_click"}) != up.events.end();
    EXPECT_EQ(clicked, d <= 6) << d;
  }
  Rig rig(kForm);
  // The splitter has no position of its own; alignment places it beside `side`, so its rectangle
  // comes from the layout.
  const ChildRect sp = control_rect_at_path(rig.form, catalog(), *find_control_path(rig.form, "sp"));
  rig.down(sp.left + 2, sp.top + 10);
  EXPECT_TRUE(rig.move(sp.left + 2.4f, sp.top + 10).empty());  // under half a unit
  EXPECT_TRUE(rig.move(sp.left + 32, sp.top + 10).redraw);
  // The press was at 2 units into the splitter and the pointer is now at 32, so `side` grows by 30
  // from 80. The shift is measured from the press, so the small move ignored before leaves no
  // error behind.
  EXPECT_EQ(rig.node("side").props["width"], 110);
  // Moves just redraw; the resize event comes once, on the release.
  EXPECT_EQ(rig.up(sp.left + 32, sp.top + 10).events, (Events{{"sp", "on_resize"}}));
}

TEST(InputText, FilterMaxLengthAndKeys) {
  Rig rig(R"(Form Main:
    width = 300
    height = 200
    TextBox t:
        left = 0
        top = 0
        width = 200
        height = 32
    Memo m:
        left = 0
        top = 50
        width = 200
        height = 80
)");
  EXPECT_TRUE(rig.type("x").empty());  // nothing focused
  rig.click(5, 16);
  // Control characters are filtered before the text goes in. If nothing is left, there is no event
  // and no redraw, the same as for empty text.
  EXPECT_TRUE(rig.type("\t").empty());
  EXPECT_TRUE(rig.type("").empty());
  EXPECT_EQ(rig.type("a\rb\n").events, (Events{{"t", "on_change"}}));
  // A single-line box drops the carriage return and the line feed but keeps the letters around
  // them.
  EXPECT_EQ(rig.node("t").props["text"], "ab");
  rig.node("t").props["max_length"] = 4;
  rig.node("t").props["text"] = "三个字";
  // Writing the text through props does not move the caret, so both ends are set by hand. Offsets
  // count UTF-8 bytes: three characters of 3 bytes make 9.
  rig.node("t").caret = rig.node("t").anchor = 9;
  EXPECT_EQ(rig.type("四五").events, (Events{{"t", "on_change"}}));
  // max_length counts characters, not bytes. Three of four are in use, so one of the two typed
  // characters fits and the rest is cut. With the box full, more typing changes nothing and raises
  // no event.
  EXPECT_EQ(rig.node("t").props["text"], "三个字四");
  EXPECT_TRUE(rig.type("五").empty());
  // Backspace at 0 still reports a change; Enter submits without a redraw.
  rig.key(KeyAction::Home);
  EXPECT_EQ(rig.key(KeyAction::Backspace).events, (Events{{"t", "on_change"}}));
  const InputOutcome submit = rig.key(KeyAction::Enter);
  EXPECT_EQ(submit.events, (Events{{"t", "on_submit"}}));
  EXPECT_FALSE(submit.redraw);
  rig.key(KeyAction::End);
  rig.key(KeyAction::Left, true);
  // Shift+Left moves the caret back by one whole character, from byte 12 to 9, and leaves the
  // anchor at 12. Delete then removes that selection instead of the character after the caret.
  EXPECT_EQ(rig.node("t").caret, 9u);
  EXPECT_EQ(rig.node("t").anchor, 12u);
  rig.key(KeyAction::Delete);
  EXPECT_EQ(rig.node("t").props["text"], "三个字");

  rig.click(5, 60);
  rig.type("ab\ncd");
  EXPECT_EQ(rig.node("m").props["text"], "ab\ncd");
  rig.key(KeyAction::Up);
  EXPECT_EQ(rig.node("m").caret, 2u);
  // In a memo Enter inserts a line break at the caret instead of submitting.
  EXPECT_EQ(rig.key(KeyAction::Enter).events, (Events{{"m", "on_change"}}));
  EXPECT_EQ(rig.node("m").props["text"], "ab\n\ncd");
  EXPECT_EQ(line_column_to_offset("ab\ncdé", 1, 10), 7u);
  EXPECT_EQ(line_column_to_offset("ab\ncd", 5, 0), 5u);
}

TEST(InputKeys, TabSkipsDisabledAndHidden) {
  // Two of the boxes can take focus: `a` and `z`. `off` is disabled, and `inner` has no setting of
  // its own but sits in a hidden panel, which rules it out too.
  Rig rig(R"(Form Main:
    width = 300
    height = 300
    TextBox a:
        left = 0
        top = 0
    TextBox off:
        enabled = false
        left = 0
        top = 40
    Panel p:
        visible = false
        left = 0
        top = 80
        TextBox inner:
            left = 0
            top = 0
    TextBox z:
        text = "末"
        left = 0
        top = 200
)");
  EXPECT_EQ(rig.key(KeyAction::Tab, true).events, (Events{{"a", "on_enter"}}));  // nothing focused: the first
  EXPECT_EQ(rig.key(KeyAction::Tab, true).events, (Events{{"a", "on_exit"}, {"z", "on_enter"}}));
  // Arriving by Tab selects the whole text, so typing would replace it. The caret is 3 because the
  // single character takes 3 bytes.
  EXPECT_EQ(rig.node("z").anchor, 0u);
  EXPECT_EQ(rig.node("z").caret, 3u);
  EXPECT_EQ(rig.key(KeyAction::Tab).events, (Events{{"z", "on_exit"}, {"a", "on_enter"}}));
  // Escape with nothing open does nothing; an unused action code does nothing.
  EXPECT_FALSE(rig.key(KeyAction::Escape).redraw);
  // A scoped enum can hold a value that has no name, so the key handler must fall through quietly
  // for codes it does not know.
  EXPECT_TRUE(rig.key(static_cast<KeyAction>(9)).empty());
}

TEST(InputWheel, ScrollStepsAndLimits) {
  Rig rig(R"(Form Main:
    width = 600
    height = 400
    ListView lv:
        left = 0
        top = 0
        width = 200
        height = 300
        items = "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n14\n15\n16\n17\n18\n19\n20"
    ScrollBar sb:
        minimum = 0
        maximum = 100
        value = 50
        left = 300
        top = 0
        width = 16
        height = 200
)");
  rig.wheel(50, 50, -1);
  // A negative wheel step scrolls down, and one step moves the list by 102 units.
  EXPECT_FLOAT_EQ(rig.node("lv").scroll, 102);
  rig.wheel(50, 50, -10);
  // Ten more steps would reach 1122; the offset stops at 384, the furthest this list of 20 rows
  // can scroll.
  EXPECT_FLOAT_EQ(rig.node("lv").scroll, 384);
  EXPECT_EQ(rig.wheel(305, 50, 1).events, (Events{{"sb", "on_change"}}));
  // One step up takes 2.5 off the value of 50. Once page_size is set to 2, a step is half of it,
  // so the next one gives 47.5 - 1 = 46.5.
  EXPECT_FLOAT_EQ(rig.node("sb").props["value"].get<float>(), 47.5f);
  rig.node("sb").props["page_size"] = 2;
  rig.wheel(305, 50, 1);
  EXPECT_FLOAT_EQ(rig.node("sb").props["value"].get<float>(), 46.5f);
  const InputOutcome nan = rig.wheel(std::nanf(""), 50, 1);
  EXPECT_TRUE(nan.empty());
  EXPECT_TRUE(rig.wheel(500, 350, 1).empty());  // the form does not scroll
}

// ---- tolva-render --input ------------------------------------------------------------------------

namespace {

// The directory macro has to expand to a string literal, because it is joined to the path text at
// compile time.
std::string input_fixture(const std::string& name) {
  return std::string(TOLVA_SOURCE_DIR "/tests/fixtures/input/") + name;
}
std::string form_fixture(const std::string& name) {
  return std::string(TOLVA_SOURCE_DIR "/tests/fixtures/forms/") + name;
}
std::string out_png(const std::string& name) {
  return tolva_test::test_output_dir(TOLVA_BIN_DIR "/..") + "/" + name + ".png";
}

}  // namespace

TEST(InputWheel, PausedTrendZoomsAndPansOverTheDrawnPlot) {
  Rig rig("Form Main:\n    width = 400\n    height = 200\n    Trend tr:\n        time_span = 600\n"
          "        width = 400\n        height = 200\n");
  // The state is looked up by the control's name. The test keeps the pointer and reads through it
  // after later wheel and drag calls, so those must not replace the state object.
  TrendState* state = trend_state_get_or_create(rig.form, "tr");
  ASSERT_TRUE(state);
  state->view_end = 10000;  // paused: the window ends here
  TrendDrawRecord drawn;
  // The wheel and the drag turn pointer positions into times through the plot area recorded at the
  // last draw. Nothing is drawn here, so the record is filled in by hand: the plot runs from x =
  // 100 to 300, which puts x = 200 in the middle.
  drawn.plot_left = 100;
  drawn.plot_width = 200;
  state->last_layout = drawn;
  // The pointer at the middle of the plot keeps its time (9700) while the window narrows to
  // 480 s: the window now ends 60 s earlier.
  EXPECT_TRUE(rig.wheel(200, 100, 1).redraw);
  ASSERT_TRUE(state->view_end);
  EXPECT_NEAR(*state->view_end, 9940, 1e-6);
  // A pan of 100 units over the 200-unit plot moves the window back by half its length.
  rig.down(150, 100);
  // The window is 480 s long after the zoom, so 100 of 200 units means 240 s. Dragging right
  // brings earlier times into view, so the end goes down.
  rig.move(250, 100);
  EXPECT_NEAR(*state->view_end, 9940 - 240, 1e-6);
  rig.up(250, 100);
}

TEST(InputTool, StepsPrintEventsAndDrawTheFinalState) {
  struct Case {
    const char* form;
    const char* steps;
    std::string printed;
    const char* reference;  // null: no reference image
    std::vector<std::string> extra;
  };
  // The printed text is one JSON array of control and event per line, in the order raised, and is
  // compared in full. An extra or reordered event fails the case. Opening a menu, scrolling and
  // panning raise none, so those cases expect empty output.
  const Case cases[] = {
      {"hello.fm", "click_check.json", "[\"chk\",\"on_enter\"]\n[\"chk\",\"on_change\"]\n[\"chk\",\"on_click\"]\n", "click_check", {}},
      {"hello.fm", "click_switch.json", "[\"sw\",\"on_enter\"]\n[\"sw\",\"on_change\"]\n", nullptr, {}},
      {"hello.fm", "button_cancel.json",
       "[\"btnStart\",\"on_enter\"]\n[\"btnStart\",\"on_mouse_down\"]\n[\"btnStart\",\"on_mouse_up\"]\n[\"btnStart\",\"on_mouse_cancel\"]\n", nullptr, {}},
      {"hello.fm", "button_click.json",
       "[\"btnStart\",\"on_enter\"]\n[\"btnStart\",\"on_mouse_down\"]\n[\"btnStart\",\"on_mouse_up\"]\n[\"btnStart\",\"on_click\"]\n", nullptr, {}},
      {"hello.fm", "type_backspace.json",
       "[\"txtName\",\"on_enter\"]\n[\"txtName\",\"on_change\"]\n[\"txtName\",\"on_change\"]\n[\"txtName\",\"on_submit\"]\n", nullptr, {}},
      {"hello.fm", "type_max_length.json", "[\"txtName\",\"on_enter\"]\n[\"txtName\",\"on_change\"]\n", nullptr,
       {"--set", "txtName.text=\"三个字\"", "--set", "txtName.max_length=4"}},
      {"standard_bars.fm", "menu_open.json", "", "input_menu_open", {}},
      {"standard_value.fm", "slider_drag.json", "[\"sl\",\"on_enter\"]\n[\"sl\",\"on_change\"]\n[\"sl\",\"on_change\"]\n[\"sl\",\"on_change\"]\n",
       "input_slider_drag", {}},
      {"hello.fm", "select_word.json", "[\"memo\",\"on_enter\"]\n", "input_select_word", {}},
      {"input_wheel.fm", "wheel.json", "", "input_wheel", {"--now", "1709791509", "--tz-offset", "28800"}},
  };
  for (const Case& c : cases) {
    // The name includes the steps file, so the cases do not overwrite each other's picture.
    const std::string png = out_png(std::string("input_") + c.steps);
    std::vector<std::string> args = {form_fixture(c.form), png, "--input", input_fixture(c.steps)};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const auto r = tolva_test::run_program("tolva-render", args);
    // Without a zero exit code neither the output nor the picture is worth checking, so this stops
    // and shows the program's error text.
    ASSERT_EQ(r.exit_code, 0) << c.steps << ": " << r.err;
    EXPECT_EQ(r.out, c.printed) << c.steps;
    if (c.reference) {
      const auto ref = tolva_test::compare_reference(TOLVA_SOURCE_DIR, png, c.reference);
      EXPECT_TRUE(ref.ok) << c.steps << ": " << ref.message;
    }
  }
}

TEST(InputTool, DumpStateShowsFocusCaretsAndScrolls) {
  // Runs the tool with `--dump-state` and returns the parsed state together with the whole output,
  // so a test can look at the events too.
  auto dump = [](const char* form, const char* steps, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {form_fixture(form), out_png("input_dump"), "--input", input_fixture(steps), "--dump-state"};
    args.insert(args.end(), extra.begin(), extra.end());
    const auto r = tolva_test::run_program("tolva-render", args);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // The state is the last line, after the events. Searching from size - 2 skips the final line
    // break: in "A\nB\n" it finds the break at 1 and the rest from 2 is "B\n". If the state is the
    // only line, nothing is found, npos + 1 is 0 and the whole output is taken.
    const std::string last = r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1);
    // Parsing runs with exceptions off, so text that is not JSON gives a discarded value, which is
    // not an object and skips the loop below.
    Json state = Json::parse(last, nullptr, false);
    // The dump lists controls as an array; the extra object lets the checks name a control instead
    // of relying on its index.
    Json by_name = Json::object();
    if (state.is_object())
      for (Json& c : state["controls"]) by_name[c["name"].get<std::string>()] = c;
    state["by_name"] = by_name;
    return std::pair{state, r.out};
  };
  {
    auto [s, out] = dump("hello.fm", "type_backspace.json");
    EXPECT_EQ(s["focus"], "txtName");
    EXPECT_TRUE(s["hover"].is_null());
    EXPECT_TRUE(s["pressed"].is_null());
    EXPECT_EQ(s["by_name"]["txtName"]["text"], "a");
    EXPECT_EQ(s["by_name"]["txtName"]["caret"], 1);
    EXPECT_EQ(s["by_name"]["txtName"]["anchor"], 1);
  }
  {
    auto [s, out] = dump("hello.fm", "type_max_length.json", {"--set", "txtName.text=\"三个字\"", "--set", "txtName.max_length=4"});
    EXPECT_EQ(s["by_name"]["txtName"]["text"], "三个字四");
  }
  {
    auto [s, out] = dump("input_tab.fm", "tab_wrap.json");
    // The same search as in the lambda, used the other way round: it keeps the event lines and
    // cuts off the state line.
    EXPECT_EQ(out.substr(0, out.rfind('\n', out.size() - 2) + 1),
              "[\"txtLast\",\"on_enter\"]\n"
              "[\"txtLast\",\"on_exit\"]\n[\"txtFirst\",\"on_enter\"]\n"   // Tab: last → first
              "[\"txtFirst\",\"on_exit\"]\n[\"txtLast\",\"on_enter\"]\n"   // Shift+Tab: first → last
              "[\"txtLast\",\"on_exit\"]\n[\"memoNote\",\"on_enter\"]\n"
              "[\"memoNote\",\"on_exit\"]\n[\"txtFirst\",\"on_enter\"]\n"  // skipping the disabled and hidden ones
              "[\"txtFirst\",\"on_exit\"]\n[\"txtLast\",\"on_enter\"]\n");
    EXPECT_EQ(s["focus"], "txtLast");
  }
  {
    auto [s, out] = dump("input_wheel.fm", "wheel.json");
    EXPECT_EQ(s["by_name"]["pnlScroll"]["scroll_offset"], Json::parse("[0,48]"));
    // 480 is 600 × 0.8 and 750 is 600 ÷ 0.8, so zooming in and out are inverse steps of the same
    // factor.
    EXPECT_EQ(s["by_name"]["trZoomIn"]["trend_window"]["seconds"], 480.0);
    EXPECT_EQ(s["by_name"]["trZoomOut"]["trend_window"]["seconds"], 750.0);
    EXPECT_EQ(s["by_name"]["lvTags"]["scroll"], 384);
  }
}

TEST(InputTool, RefusesMalformedSteps) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(tolva_test::test_output_dir(TOLVA_BIN_DIR "/..")) / "input_bad";
  fs::create_directories(dir);
  struct Case {
    const char* text;
    const char* reason;
  };
  // Step numbers in the messages count from 1, and a well-formed step before the bad one moves the
  // number on, as in the case that reports step 2. Errors about the file as a whole name no step.
  const Case cases[] = {
      {"{\"down\":[1,2]}", "expected a JSON array of steps"},
      {"[{\"down\":[1]}]", "step 1: \"down\" expects [x, y]"},
      {"[{\"wheel\":[1,2]}]", "step 1: \"wheel\" expects [x, y, delta]"},
      {"[{\"key\":1}]", "step 1: \"key\" expects a key name and an optional boolean \"shift\""},
      {"[{\"wait_ms\":-5}]", "step 1: \"wait_ms\" expects a whole number of milliseconds"},
      {"[{\"click\":[1,2]},{\"jump\":true}]", "step 2: unknown verb \"jump\""},
      {"[", "not valid JSON"},
  };
  for (const Case& c : cases) {
    // One file is rewritten for each case. The stream that writes it is a temporary that ends with
    // its statement, so the text is flushed and closed before the program opens it.
    const fs::path steps = dir / "steps.json";
    { std::ofstream(steps) << c.text; }
    const auto r = tolva_test::run_program("tolva-render", {form_fixture("hello.fm"), out_png("input_bad"), "--input", steps.string()});
    EXPECT_EQ(r.exit_code, 2) << c.text;
    // The full error text is compared, including the program name, the path and the final line
    // break, so a change in wording has to be made here as well.
    EXPECT_EQ(r.err, "tolva-render: " + steps.string() + ": " + c.reason + "\n") << c.text;
  }
  // An unknown key name and empty text are well formed and raise nothing.
  const fs::path steps = dir / "quiet.json";
  { std::ofstream(steps) << "[{\"click\":[60,126]},{\"key\":\"F13\"},{\"text\":\"\"}]"; }
  const auto r = tolva_test::run_program("tolva-render", {form_fixture("hello.fm"), out_png("input_quiet"), "--input", steps.string()});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "[\"txtName\",\"on_enter\"]\n");
}

TEST(InputIme, CaretBoxesAndWhenTheImeIsAllowed) {
  Rig rig(R"(Form Main:
    width = 400
    height = 300
    TextBox t:
        text = "abc"
        left = 20
        top = 10
        width = 200
        height = 32
    TextBox pwd:
        password = true
        text = "ab cd"
        left = 20
        top = 50
        width = 200
        height = 32
    Memo m:
        text = "一二三四五六七八九十一二三四五六七八九十"
        left = 20
        top = 90
        width = 100
        height = 80
    AIChat chat:
        left = 150
        top = 90
        width = 240
        height = 200
    Button b:
        left = 250
        top = 10
        width = 100
        height = 30
    ComboBox combo:
        left = 250
        top = 50
        width = 100
        height = 30
    Popup pop:
        left = 0
        top = 200
        width = 100
        height = 80
)");
  // Sets focus and caret directly, without events or a press, so the placement is tested apart
  // from mouse handling. Caret and anchor are equal, meaning no selection.
  auto focus = [&](std::string_view name, uint64_t caret) {
    rig.form.focus_path = find_control_path(rig.form, name);
    rig.node(name).caret = rig.node(name).anchor = caret;
  };
  // Measures a text with the control's own font and the rig's text engine, unwrapped. Expected
  // positions are built from this, so they hold whatever the font's glyph widths are.
  auto width_of = [&](std::string_view name, std::string_view s) {
    return vesk_text::text_buffer_width(
        font_text_buffer(control_font(rig.node(name), catalog()), rig.text(), s, std::nullopt, std::nullopt));
  };
  const float lh = std::round(control_font(rig.node("t"), catalog()).size * 1.45f);
  auto place = [&] { return ime_placement(rig.form, catalog(), rig.text()); };

  struct Case {
    std::string_view what, control;
    uint64_t caret;
    std::optional<Preedit> preedit;
    float x, y;
  };
  // A single-line box centres its line: the box height of 32 minus the line height, halved, below
  // the box's top. In the cases below 28 is the box's left edge, 20, plus 8 of padding.
  const float t_y = 10 + (32 - lh) / 2, pwd_y = 50 + (32 - lh) / 2;
  // Caret and composition cursor are byte offsets: cursor 3 in "中文" is after the first character.
  // Without a cursor the caret goes behind the whole composition. In the password box caret 2
  // means two dots, and the space gets a dot as well.
  const Case cases[] = {
      {"TextBox caret at 0", "t", 0, std::nullopt, 28, t_y},
      {"TextBox caret at the end", "t", 3, std::nullopt, 28 + width_of("t", "abc"), t_y},
      {"composition moves the caret past it", "t", 1, Preedit{"中文", std::nullopt}, 28 + width_of("t", "a中文"), t_y},
      {"composition cursor inside it", "t", 1, Preedit{"中文", 3}, 28 + width_of("t", "a中"), t_y},
      {"password box follows the dots", "pwd", 5, std::nullopt, 28 + width_of("pwd", "●●●●●"), pwd_y},
      {"password box mid-text", "pwd", 2, std::nullopt, 28 + width_of("pwd", "●●"), pwd_y},
      {"password box shows a composition as typed", "pwd", 0, Preedit{"中", std::nullopt}, 28 + width_of("pwd", "中"), pwd_y},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    focus(c.control, c.caret);
    rig.node(c.control).preedit = c.preedit;
    const ImePlacement p = place();
    EXPECT_TRUE(p.allowed);
    ASSERT_TRUE(p.caret);
    EXPECT_NEAR(p.caret->x, c.x, 0.01f);
    EXPECT_NEAR(p.caret->y, c.y, 0.01f);
    EXPECT_EQ(p.caret->height, lh);
    // Later checks use the same controls, so no composition may stay behind to shift their carets.
    rig.node(c.control).preedit.reset();
  }
  // The password cases prove something only if dots and letters differ in width; with equal
  // widths, measuring the real text would pass too.
  EXPECT_GT(width_of("pwd", "●●●●●"), width_of("pwd", "ab cd"));

  // A memo wraps at its width − 16: a caret far into the text sits on a lower line, at the left
  // part of it, and the memo's scroll lifts it.
  focus("m", 0);
  ImePlacement p = place();
  ASSERT_TRUE(p.caret);
  // A memo starts its text at the top instead of centring it: 20 + 8 across and 90 + 6 down.
  EXPECT_EQ(*p.caret, (ImeCaretBox{28, 96, lh}));
  focus("m", 3 * 7);  // after the 7th character: past what fits on one 84-unit line
  p = place();
  ASSERT_TRUE(p.caret);
  // The exact line depends on the font, so this asks for at least one line further down, with one
  // unit of slack. The x check then shows that the caret is not where an unwrapped line would put
  // it.
  EXPECT_GE(p.caret->y, 96 + lh - 1);
  EXPECT_LT(p.caret->x, 28 + width_of("m", "一二三四五六七"));
  const float wrapped_y = p.caret->y;
  rig.node("m").scroll = 10;
  EXPECT_NEAR(place().caret->y, wrapped_y - 10, 0.01f);
  rig.node("m").scroll = 0;

  // The chat composes in its input box, at the chat's own text size.
  focus("chat", 0);
  const AIChatLayout parts = aichat_layout(control_rect_at_path(rig.form, catalog(), *find_control_path(rig.form, "chat")));
  const float chat_lh = std::round(text_font_size(rig.node("chat"), catalog()) * 1.45f);
  p = place();
  ASSERT_TRUE(p.caret);
  EXPECT_EQ(*p.caret, (ImeCaretBox{parts.input.left + 8, parts.input.top + (parts.input.height - chat_lh) / 2, chat_lh}));
  // A long line scrolls so the caret stays inside the box.
  rig.node("chat").props["text"] = std::string(200, 'w');
  focus("chat", 200);
  p = place();
  ASSERT_TRUE(p.caret);
  // The caret stops at the right end of the inner width, which is the box less 8 on both sides and
  // at least 1, however long the text is.
  EXPECT_NEAR(p.caret->x, parts.input.left + 8 + std::max(parts.input.width - 16, 1.0f), 0.01f);

  // No IME for other controls, while a popup or a drop-down list is open, or on a stale focus.
  focus("t", 0);
  rig.node("pop").props["open"] = true;
  // The focus is still in the text box, so the open popup alone turns the IME off, and the caret
  // box goes with it.
  EXPECT_EQ(place().allowed, false);
  EXPECT_FALSE(place().caret);
  rig.node("pop").props["open"] = false;
  // A capture path naming a combo box stands for an open drop-down list, the same state that a
  // click on one leaves behind.
  rig.form.capture_path = find_control_path(rig.form, "combo");
  EXPECT_FALSE(place().allowed);
  rig.form.capture_path.reset();
  EXPECT_TRUE(place().allowed);
  focus("b", 0);
  EXPECT_FALSE(place().allowed);
  // The form has no child 99. A path can outlive its control, so it must be checked before the
  // node is looked up.
  rig.form.focus_path = ControlPath{99};
  EXPECT_FALSE(place().allowed);
  rig.form.focus_path.reset();
  EXPECT_FALSE(place().allowed);
}
