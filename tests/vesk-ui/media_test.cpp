// The chat face: its layout, scrolling and hit targets, and its reference image.
#include <cmath>
#include <filesystem>
#include <map>

#include "plant_draw.h"
#include "run_program.h"
#include "vesk-ui/input.h"
#include "vesk-ui/plant.h"
#include "vesk-text/text.h"
#include "vesk-pal/text.h"
#include "vesk2d/codec.h"

using namespace vesk_ui;
using namespace vesk_ui_test;


TEST(Chat, LayoutScrollAndTargets) {
  auto chat = [](const std::string& messages, const std::string& extra = "") {
    return load("Form Main:\n    width = 400\n    height = 400\n    AIChat c:\n        width = 300\n        height = 344\n" +
                extra + (messages.empty() ? "" : "        messages:\n" + messages));
  };
  PlantDraw d;
  FormState empty = chat("");
  d.draw(empty);
  EXPECT_TRUE(d.has_text("你好，我是 AI 助手。可以问设备的状态，也可以让我建议操作（由你确认）。"));
  EXPECT_TRUE(d.has_text("问点什么……"));
  EXPECT_TRUE(d.has_text("发送"));
  const ChatHitLayout& hits = empty.chat_layouts.at("c");
  EXPECT_EQ(hits.max_scroll, 0);
  EXPECT_EQ(box(hits.send), (std::array<float, 4>{220, 307, 292, 337}));

  // One character from the user: 20 + its width wide, 10 from the right edge, 31 high.
  FormState one = chat("            \"1\":\n                role = \"user\"\n                text = \"好\"\n");
  d.draw(one);
  const auto rr = d.all<draw_ops::RRect>();
  auto bubble = std::find_if(rr.begin(), rr.end(), [](const auto& r) { return r.paint.color == 0xFF95E577u; });
  ASSERT_NE(bubble, rr.end());
  EXPECT_FLOAT_EQ(bubble->rrect.right, 290);
  EXPECT_FLOAT_EQ(bubble->rrect.bottom - bubble->rrect.top, 31);
  EXPECT_FLOAT_EQ(bubble->rrect.top, 10);

  const std::string card =
      "            \"1\":\n                role = \"card\"\n                id = \"s9\"\n                title = \"停泵\"\n"
      "                state = \"waiting\"\n";
  FormState waiting = chat(card);
  d.draw(waiting);
  const auto& targets = waiting.chat_layouts.at("c").targets;
  ASSERT_EQ(targets.size(), 2u);
  EXPECT_EQ(targets[0].first, "card:s9:yes");
  EXPECT_EQ(targets[1].first, "card:s9:no");
  EXPECT_EQ(targets[1].second.left, 116);
  EXPECT_TRUE(d.has_text("原因：（没有写）"));

  FormState allowed = chat(
      "            \"1\":\n                role = \"card\"\n                id = \"s9\"\n                state = \"allowed\"\n"
      "                result = \"已执行\"\n");
  d.draw(allowed);
  EXPECT_TRUE(allowed.chat_layouts.at("c").targets.empty());
  const auto texts = d.all<draw_ops::Text>();
  EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const auto& t) { return t.color == 0xFF17A673u; }));

  // Forty notes overflow the list; scrolled to the end the card's buttons are out of view.
  std::string many;
  for (int i = 0; i < 40; ++i) many += "            \"n" + std::to_string(i) + "\":\n                text = \"注\"\n";
  FormState scrolled = chat(card + many);
  d.draw(scrolled);
  const float max_scroll = scrolled.chat_layouts.at("c").max_scroll;
  // 20 + card (16 + 4 lines of round(1.45 × 12) + 38, + 8) + 40 notes (round(1.45 × 11) + 8)
  // − the list's 300.
  const float card_h = 16 + 4 * 17.0f + 38;
  EXPECT_FLOAT_EQ(max_scroll, 20 + card_h + 8 + 40 * (16 + 8) - 300);
  control_at_path_mut(scrolled, *find_control_path(scrolled, "c")).scroll = 5000;
  d.draw(scrolled);
  EXPECT_TRUE(scrolled.chat_layouts.at("c").targets.empty());

  struct Busy {
    const char* extra;
    const char* label;
    ArgbColor color;
  } busy[] = {
      {"        busy = true\n", "停止", 0xFFD93025},
      {"        busy = \"true\"\n", "发送", 0xFFB8C2D6},
      {"        text = \" 问 \"\n", "发送", 0xFF2F6FEB},
      {"        text = \"  \"\n        font_size = 3\n", "发送", 0xFFB8C2D6},
  };
  for (const Busy& b : busy) {
    FormState form = chat("", b.extra);
    d.draw(form);
    EXPECT_TRUE(d.has_text(b.label)) << b.extra;
    const auto r = d.all<draw_ops::RRect>();
    EXPECT_TRUE(std::any_of(r.begin(), r.end(), [&](const auto& x) { return x.paint.color == b.color && x.rrect.left == 220; }))
        << b.extra;
  }
}

TEST(Chat, ReferenceImage) { expect_fixture_reference("plant_chat.fm", "plant_chat"); }

// ---- selecting text in the transcript ---------------------------------------------------------

namespace {

// A chat of a user bubble, a card (nothing to select) and a two-paragraph assistant bubble,
// drawn once so that its transcript is laid out.
struct ChatRig {
  PlantDraw d;
  FormState form;
  uint64_t clock = 1000;
  explicit ChatRig(const std::string& more = "")
      : form(load("Form Main:\n    width = 400\n    height = 400\n    AIChat c:\n        width = 300\n"
                  "        height = 344\n        messages:\n"
                  "            \"1\":\n                role = \"user\"\n                text = \"hello world\"\n"
                  "            \"2\":\n                role = \"card\"\n                id = \"k\"\n"
                  "                title = \"停泵\"\n                state = \"allowed\"\n"
                  "            \"3\":\n                role = \"assistant\"\n                text = \"第一行\\nsecond line\"\n" +
                  more)) {
    d.draw(form);
  }
  TextSystem text() { return {d.engine, d.fonts}; }
  const ChatHitLayout& hits() const { return form.chat_layouts.at("c"); }
  const ChatMessageLayout& message(size_t i) const { return hits().texts.at(i); }
  InputOutcome down(float x, float y) { return on_mouse_down(form, catalog(), text(), x, y, {clock, 0}); }
  InputOutcome move(float x, float y) { return on_mouse_move(form, catalog(), text(), x, y, {clock, 0}); }
  InputOutcome up(float x, float y) { return on_mouse_up(form, catalog(), x, y, {clock, 0}); }
  InputOutcome key(KeyAction a, bool shift = false) { return on_key_action(form, catalog(), a, shift); }
  // A point on the first line of message text i, `dx` right of its left edge.
  std::pair<float, float> at(size_t i, float dx) const { return {message(i).left + dx, message(i).top + 4}; }
  ChatPosition anchor() const { return form.chat_selection->anchor; }
  ChatPosition focus() const { return form.chat_selection->focus; }
};

}  // namespace

TEST(ChatSelection, DrawingRecordsTheTranscriptAndPointsFindPositions) {
  ChatRig rig;
  const ChatHitLayout& hits = rig.hits();
  ASSERT_EQ(hits.texts.size(), 2u);  // the card has no text to select
  EXPECT_EQ(hits.texts[0].message, 0u);
  EXPECT_EQ(hits.texts[1].message, 2u);
  EXPECT_EQ(hits.texts[1].paragraphs, (std::vector<std::string>{"第一行", "second line"}));
  EXPECT_EQ(hits.view_top, 0);
  EXPECT_EQ(hits.view_height, 300);
  const std::vector<ChatLine> lines = chat_selectable_lines(hits);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2].text, "second line");

  const ChatMessageLayout& first = rig.message(0);
  const ChatMessageLayout& last = rig.message(1);
  const float first_bottom = first.top + vesk_text::text_buffer_height(*first.buffer);
  EXPECT_EQ(line_band_distance(first.top + 2, first), 0);
  EXPECT_EQ(line_band_distance(first.top - 5, first), 5);
  EXPECT_NEAR(line_band_distance(first_bottom + 7, first), 7, 1e-4);
  struct Case {
    const char* what;
    float x, y;
    ChatPosition expected;
  } cases[] = {
      {"the start of the user's text", first.left, first.top + 4, {0, 0, 0}},
      {"right of its end", first.left + 500, first.top + 4, {0, 0, 11}},
      {"just under it, nearer to it than to the next text", first.left, first_bottom + 2, {0, 0, 0}},
      {"just above the assistant's text", last.left, last.top - 2, {2, 0, 0}},
      {"far below the last message: its last paragraph", last.left + 500, 1000, {2, 1, 11}},
  };
  for (const Case& c : cases) EXPECT_EQ(chat_position_at_point(hits.texts, c.x, c.y), c.expected) << c.what;
  EXPECT_FALSE(chat_position_at_point({}, 10, 10));
}

TEST(ChatSelection, PressDragAndDoubleClickSelect) {
  ChatRig rig;
  rig.form.focus_path = find_control_path(rig.form, "c");
  control_at_path_mut(rig.form, *rig.form.focus_path).props["text"] = "问";
  control_at_path_mut(rig.form, *rig.form.focus_path).caret = 3;

  // A press in the messages: an empty selection there; typed text goes nowhere.
  auto [x0, y0] = rig.at(0, 0);
  EXPECT_TRUE(rig.down(x0, y0).redraw);
  ASSERT_TRUE(rig.form.chat_selection);
  EXPECT_EQ(rig.form.chat_selection->object, "c");
  EXPECT_EQ(rig.anchor(), (ChatPosition{0, 0, 0}));
  EXPECT_EQ(rig.focus(), rig.anchor());
  EXPECT_FALSE(focused_text_control(rig.form));
  EXPECT_TRUE(on_text_edit(rig.form, catalog(), "x").events.empty());
  EXPECT_EQ(prop_text(node(rig.form, "c"), "text"), "问");

  // A move under 2 units starts nothing; a drag to the right of the last paragraph selects
  // from the press to its end, and the release there keeps it.
  const auto [x1, y1] = rig.at(1, 500);
  const float y_last = y1 + rig.message(1).line_height;  // the second paragraph
  EXPECT_FALSE(rig.move(x0 + 1, y0).redraw);
  EXPECT_EQ(rig.focus(), (ChatPosition{0, 0, 0}));
  EXPECT_TRUE(rig.move(x1, y1).redraw);
  EXPECT_EQ(rig.focus(), (ChatPosition{2, 0, 9}));
  EXPECT_TRUE(rig.up(x1, y_last).events.empty());
  EXPECT_EQ(rig.focus(), (ChatPosition{2, 1, 11}));
  EXPECT_EQ(chat_selection_text(rig.form), "hello world\n第一行\nsecond line");
  EXPECT_FALSE(rig.form.text_drag);

  // The selection is drawn: the selected ranges filled, the input box not shown as focused.
  rig.d.draw(rig.form);
  const auto fills = rig.d.all<draw_ops::FillRect>();
  EXPECT_EQ(std::count_if(fills.begin(), fills.end(), [](const auto& f) { return f.paint.color == 0xFFADC7FFu; }), 3);
  const auto frames = rig.d.all<draw_ops::RRect>();
  EXPECT_TRUE(std::none_of(frames.begin(), frames.end(),
                           [](const auto& r) { return r.paint.color == 0xFF2F6FEBu && r.rrect.left == 8; }));

  // A press and a release without a move leave an empty selection.
  rig.clock += 1000;
  rig.down(x0 + 30, y0);
  rig.up(x0 + 30, y0);
  EXPECT_EQ(rig.anchor(), rig.focus());
  EXPECT_FALSE(chat_selection_text(rig.form));

  // A double click selects the word under it.
  rig.clock += 1000;
  const auto [xw, yw] = rig.at(0, vesk_text::text_caret_x(*rig.message(0).buffer, 7));
  rig.down(xw, yw);
  rig.up(xw, yw);
  rig.clock += 100;
  rig.down(xw, yw);
  EXPECT_EQ(rig.anchor(), (ChatPosition{0, 0, 6}));
  EXPECT_EQ(rig.focus(), (ChatPosition{0, 0, 11}));
  rig.up(xw, yw);
  EXPECT_EQ(chat_selection_text(rig.form), "world");

  // A press elsewhere (the input box) ends the selection and gives the box the keys again.
  rig.clock += 1000;
  const ChildRect input = aichat_layout(control_rect_at_path(rig.form, catalog(), *rig.form.focus_path)).input;
  rig.down(input.left + 10, input.top + 10);
  EXPECT_FALSE(rig.form.chat_selection);
  EXPECT_TRUE(focused_text_control(rig.form));
}

TEST(ChatSelection, KeysMoveTheFocusEnd) {
  ChatRig rig;
  rig.form.chat_selection = ChatSelection{"c", {0, 0, 6}, {0, 0, 11}};
  struct Step {
    const char* what;
    KeyAction key;
    bool shift;
    ChatPosition anchor, focus;
  } steps[] = {
      {"Left collapses to the start", KeyAction::Left, false, {0, 0, 6}, {0, 0, 6}},
      {"Shift+Right extends by a character", KeyAction::Right, true, {0, 0, 6}, {0, 0, 7}},
      {"Right collapses to the end", KeyAction::Right, false, {0, 0, 7}, {0, 0, 7}},
      {"End goes to the line's end", KeyAction::End, false, {0, 0, 11}, {0, 0, 11}},
      {"Right at a line's end goes to the next line", KeyAction::Right, false, {2, 0, 0}, {2, 0, 0}},
      {"Shift+Right steps over a Chinese character", KeyAction::Right, true, {2, 0, 0}, {2, 0, 3}},
      {"Shift+Down keeps the column in characters", KeyAction::Down, true, {2, 0, 0}, {2, 1, 1}},
      {"Down on the last line stays there", KeyAction::Down, false, {2, 1, 1}, {2, 1, 1}},
      {"Up keeps the column", KeyAction::Up, false, {2, 0, 3}, {2, 0, 3}},
      {"Home", KeyAction::Home, false, {2, 0, 0}, {2, 0, 0}},
      {"Left at a line's start goes to the previous line's end", KeyAction::Left, false, {0, 0, 11}, {0, 0, 11}},
      {"Up on the first line stays there", KeyAction::Up, false, {0, 0, 11}, {0, 0, 11}},
      {"select all", KeyAction::SelectAll, false, {0, 0, 0}, {2, 1, 11}},
      {"a key without a rule changes nothing", KeyAction::Backspace, false, {0, 0, 0}, {2, 1, 11}},
      {"Escape collapses the selection", KeyAction::Escape, false, {2, 1, 11}, {2, 1, 11}},
  };
  for (const Step& s : steps) {
    rig.key(s.key, s.shift);
    EXPECT_EQ(rig.anchor(), s.anchor) << s.what;
    EXPECT_EQ(rig.focus(), s.focus) << s.what;
  }
  // Keys never reach the focused text box while the selection exists.
  EXPECT_FALSE(rig.key(KeyAction::Backspace).redraw);
  // A chat that was never drawn has no lines for the keys.
  rig.form.chat_selection->object = "other";
  EXPECT_FALSE(rig.key(KeyAction::Left).redraw);
}

TEST(ChatSelection, KeysKeepTheFocusInView) {
  std::string notes;
  for (int i = 0; i < 30; ++i) notes += "            \"n" + std::to_string(i) + "\":\n                text = \"注" + std::to_string(i) + "\"\n";
  ChatRig rig(notes);
  const ChatHitLayout& hits = rig.hits();
  ASSERT_GT(hits.max_scroll, 0);
  ControlNode& chat = control_at_path_mut(rig.form, *find_control_path(rig.form, "c"));
  // Select all puts the focus on the last note: the list scrolls until it shows, and no further.
  rig.form.chat_selection = ChatSelection{"c", {0, 0, 0}, {0, 0, 0}};
  EXPECT_TRUE(rig.key(KeyAction::SelectAll).redraw);
  const ChatMessageLayout& last = hits.texts.back();
  const float last_y = last.top - hits.view_top + hits.scroll;  // transcript coordinates
  EXPECT_NEAR(chat.scroll, last_y + last.line_height - hits.view_height, 1e-3);
  EXPECT_LE(chat.scroll, hits.max_scroll);
  // Another key before the next draw measures from the offset just set: nothing moves.
  const float scrolled = chat.scroll;
  rig.key(KeyAction::End, true);
  EXPECT_EQ(chat.scroll, scrolled);
  // Drawn again and sent back to the first line, the list returns to show it.
  rig.d.draw(rig.form);
  rig.form.chat_selection = ChatSelection{"c", {0, 0, 3}, {0, 0, 3}};
  rig.key(KeyAction::Home);
  EXPECT_NEAR(chat.scroll, hits.texts.front().top - hits.view_top + hits.scroll, 1e-3);
}
