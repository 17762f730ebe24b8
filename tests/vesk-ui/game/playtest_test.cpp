// The headless 2D play test on the game2d fixture: the report of the built-in timeline, the
// frame clamp, timeline entries, the error texts, and scene texts that stay whole whatever the
// control names and properties hold.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "../form_fixture.h"
#include "vesk-ui/game.h"

namespace {

using namespace vesk_ui;
using vesk_ui_test::catalog;
using vesk_ui_test::load;

FormState fixture_form() {
  std::ifstream in(TOLVA_SOURCE_DIR "/tests/fixtures/forms/game2d.fm", std::ios::binary);
  return load(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "game2d");
}

std::string report(const FormState& form, std::optional<std::string_view> timeline = std::nullopt,
                   uint64_t frames = 120, std::optional<std::string_view> view = std::nullopt) {
  auto r = run_headless_playtest(form, catalog(), view, timeline, frames);
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error());
  return r ? *r : std::string();
}

TEST(GamePlaytest, BuiltInTimelineJumpsOnceAndTakesTheCoinOnce) {
  const FormState form = fixture_form();
  const std::string r = report(form);
  EXPECT_TRUE(r.starts_with("SimulationReport:\n    scene = \"game1\"\n    mode = \"2d\"\n    frames = 120\n"
                            "    dt = 0.016667\n"))
      << r;
  EXPECT_NE(r.find("    event_count = 2\n    Event e0:\n        frame = 21\n        kind = \"jump\"\n"
                   "        target = \"hero\"\n    Event e1:\n"),
            std::string::npos)
      << r;
  EXPECT_NE(r.find("        kind = \"trigger_enter\"\n        target = \"coin\"\n"), std::string::npos) << r;
  EXPECT_NE(r.find("    character_grounded = true\n"), std::string::npos) << r;
  EXPECT_NE(r.find("    character_pos = ["), std::string::npos);
  EXPECT_NE(r.find("    Section physics:\n    Physics2DSnapshot:\n        frame = 120\n"), std::string::npos) << r;
  EXPECT_NE(r.find("    Section audio:\n    AudioSnapshot:\n"), std::string::npos) << r;
  // The form's own game state is left alone.
  EXPECT_TRUE(form.game.views_2d.empty() && form.game.views_3d.empty());
}

TEST(GamePlaytest, FrameCountIsClamped) {
  const FormState form = fixture_form();
  const std::pair<uint64_t, const char*> rows[] = {
      {0, "frames = 10\n"}, {5, "frames = 10\n"}, {10, "frames = 10\n"}, {5000, "frames = 600\n"}};
  for (auto [frames, want] : rows) EXPECT_NE(report(form, std::nullopt, frames).find(want), std::string::npos) << frames;
}

TEST(GamePlaytest, TimelineEntriesAxesAndBlockNames) {
  const FormState form = fixture_form();
  auto x_of = [](const std::string& r) {
    const size_t at = r.find("character_pos = [");
    return at == std::string::npos ? 0.0 : std::stod(r.substr(at + 17));
  };
  const std::string still = report(form, "InputTimeline T:\n    Action nothing:\n        start = 500\n", 60);
  // An axis beyond 1 counts as 1, as far as holding "right"; a block's name is its action.
  const std::string axis = report(form, "InputTimeline T:\n    Action a:\n        action = \"move_x\"\n        value = 3\n"
                                        "        end = 59\n", 60);
  const std::string held = report(form, "InputTimeline T:\n    Action right:\n        end = 59\n", 60);
  EXPECT_GT(x_of(axis), x_of(still) + 1);
  EXPECT_DOUBLE_EQ(x_of(axis), x_of(held));
  EXPECT_NE(still.find("event_count = 0\n"), std::string::npos);
  // Blank text means the built-in timeline.
  EXPECT_EQ(report(form, "  \n"), report(form));
}

TEST(GamePlaytest, ErrorTexts) {
  const FormState buttons = load("Form Main:\n    Button b:\n        text = \"x\"\n");
  const FormState form = fixture_form();
  struct Row {
    const FormState* form;
    std::optional<std::string_view> view, timeline;
    std::string want_prefix;
  };
  const Row rows[] = {
      {&buttons, std::nullopt, std::nullopt, "当前窗体没有可用于 2D 无头试玩的 GameView2D"},
      {&form, "nope", std::nullopt, "找不到视口 nope"},
      {&form, std::nullopt, "InputTimeline T:\n    Action a:\n   start = 1\n", "解析 InputTimeline 失败: "},
  };
  for (const Row& r : rows) {
    auto got = run_headless_playtest(*r.form, catalog(), r.view, r.timeline, 120);
    ASSERT_FALSE(got.has_value()) << r.want_prefix;
    EXPECT_TRUE(got.error().starts_with(r.want_prefix)) << got.error();
    if (r.want_prefix.back() != ' ') {
      EXPECT_EQ(got.error(), r.want_prefix);
    }
  }
}

TEST(GamePlaytest, SceneTextStaysWholeWhateverControlsHold) {
  FormState form = fixture_form();
  // A property text with a line break and a quote is one quoted value, not extra blocks.
  auto& view = form.root.children[0];
  view.children[0].props["body_type"] = "static\"\n    RigidBody2D evil:\n        kind = \"dynamic";
  const std::string r = report(form);
  EXPECT_EQ(r.find("evil"), std::string::npos);
  EXPECT_NE(r.find("        Body ground:\n            kind = dynamic\n"), std::string::npos) << r;

  // A name that cannot stand as a block name fails the scene.
  view.children[2].name = "coin: x";
  auto bad = run_headless_playtest(form, catalog(), std::nullopt, std::nullopt, 120);
  ASSERT_FALSE(bad.has_value());
  EXPECT_TRUE(bad.error().starts_with("构建无头试玩场景失败: ")) << bad.error();
}

}  // namespace
