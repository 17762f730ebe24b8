// The chat face: its layout, scrolling and hit targets, and its reference image.
#include <cmath>
#include <filesystem>
#include <map>

#include "plant_draw.h"
#include "run_program.h"
#include "vesk-ui/plant.h"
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
