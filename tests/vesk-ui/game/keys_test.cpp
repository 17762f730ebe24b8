// The game keys: the key table, when a form's keys go to its game, the key route into the game
// input with the R reset, the effects' random generator, the audio engine on SDL's disk driver,
// and the lenient argument readers.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <thread>

#include <unistd.h>

#include "../form_fixture.h"
#include "vesk-ui/game.h"
#include "vesk-ui/tick.h"

namespace {

using namespace vesk_ui;
using namespace std::chrono_literals;
using vesk_ui_test::catalog;
using vesk_ui_test::load;

TEST(GameKeys, TableIsExactAndFirstRowWins) {
  struct Row {
    const char* key;
    const char* action;  // nullptr: none
  };
  const Row rows[] = {
      {"ArrowUp", "forward"}, {"w", "forward"}, {"W", "forward"}, {"up", "forward"}, {"forward", "forward"},
      {"Up", nullptr},        {"q", nullptr},   {"KeyW", nullptr}, {"", nullptr},    {" ", "jump"},
      {"Space", "jump"},      {"n", "nitro"},   {"N", "nitro"},    {"ShiftLeft", "nitro"},
      {"a", "left"},          {"ArrowRight", "right"}, {"S", "backward"}, {"r", nullptr},
  };
  for (const Row& r : rows) {
    auto got = key_to_action(r.key);
    if (r.action == nullptr)
      EXPECT_FALSE(got.has_value()) << "\"" << r.key << "\"";
    else
      EXPECT_EQ(got.value_or("<none>"), r.action) << "\"" << r.key << "\"";
  }
}

TEST(GameKeys, DesignModeAndTextFocusKeepKeysFromTheGame) {
  FormState form = load(
      "Form Main:\n    width = 400\n    height = 300\n"
      "    GameView3D g3:\n        width = 200\n        height = 200\n"
      "    TextBox tb:\n        width = 80\n        height = 24\n"
      "    Button btn:\n        width = 80\n        height = 24\n");
  EXPECT_TRUE(form_has_visible_game_view(form, catalog()));
  EXPECT_TRUE(game_view_takes_keys(form, catalog()));
  form.focus_path = find_control_path(form, "tb");
  EXPECT_FALSE(game_view_takes_keys(form, catalog()));
  form.focus_path = find_control_path(form, "btn");
  EXPECT_TRUE(game_view_takes_keys(form, catalog()));
  form.design_mode = true;
  EXPECT_FALSE(form_has_visible_game_view(form, catalog()));
  EXPECT_FALSE(game_view_takes_keys(form, catalog()));

  FormState hidden = load(
      "Form Main:\n    GameView2D g2:\n        visible = false\n    Memo m:\n        width = 80\n");
  EXPECT_FALSE(form_has_visible_game_view(hidden, catalog()));
  for (const char* t : {"TextBox", "Memo", "AIChat"}) EXPECT_TRUE(is_text_input_type(t)) << t;
  for (const char* t : {"Button", "textbox", "GameView2D"}) EXPECT_FALSE(is_text_input_type(t)) << t;
}

TEST(GameKeys, KeysSetActionsAndRResetsThe2DViewsAfterTellingScripts) {
  FormState form = load("Form Main:\n    GameView2D game1:\n    GameView3D g3:\n");
  form.game.views_2d["game1"] = GameView2DState{};
  form.game.views_2d["game1"].events.push_back({"game1", "on_collision", {}});
  form.game.views_3d["g3"] = GameView3DState{};

  EXPECT_TRUE(game_key_event(form, true, "ArrowLeft").used);
  EXPECT_TRUE(form.game.input.held.contains("left"));
  EXPECT_TRUE(game_key_event(form, false, "a").used);
  EXPECT_FALSE(form.game.input.held.contains("left"));
  EXPECT_FALSE(game_key_event(form, true, "q").used);

  GameKeyOutcome out = game_key_event(form, true, "R");
  EXPECT_TRUE(out.used);
  ASSERT_EQ(out.events.size(), 2u);
  EXPECT_EQ(out.events[0].event, "on_collision");
  EXPECT_EQ(out.events[1].object, "game1");
  EXPECT_EQ(out.events[1].event, "on_trigger");
  ASSERT_EQ(out.events[1].state.size(), 1u);
  EXPECT_EQ(out.events[1].state[0].first, "last_trigger");
  EXPECT_EQ(out.events[1].state[0].second, "reset");
  EXPECT_TRUE(form.game.input.held.contains("reset"));
  EXPECT_FALSE(form.game.contains("game1"));
  EXPECT_TRUE(form.game.contains("g3"));  // 3D views are not reset by the key

  out = game_key_event(form, false, "r");
  EXPECT_TRUE(out.used);
  EXPECT_TRUE(out.events.empty());
  EXPECT_FALSE(form.game.input.held.contains("reset"));
}

TEST(GameKeys, UnitRandomTreatsZeroAsOneAndStaysBelowOne) {
  uint32_t zero = 0, one = 1;
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(next_unit_random(zero), next_unit_random(one));
    EXPECT_EQ(zero, one);
  }
  // The largest 24-bit mantissa still maps below 1.
  uint32_t state = 0x9E3779B9u;
  for (int i = 0; i < 100000; ++i) {
    const float r = next_unit_random(state);
    ASSERT_GE(r, 0.0f);
    ASSERT_LT(r, 1.0f);
  }
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(GameAudio, EngineMixesOnTheDiskDriverAndStopsWhenDropped) {
  // Per process: other trees on the machine run this test too.
  const std::string path = testing::TempDir() + "game_engine_" + std::to_string(getpid()) + ".raw";
  std::filesystem::remove(path);
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
  auto clip = std::make_shared<vesksound::SoundClip>();
  clip->samples.assign(4000, 0.5f);
  vesksound::Mixer m;
  m.clips["tone"] = clip;
  ASSERT_TRUE(vesksound::mixer_play(m, "tone", vesksound::SoundBus::Sfx, 1, false));
  vesksound::SharedMixer mixer = vesksound::shared_mixer_new(std::move(m));
  {
    std::optional<AudioEngine> engine = audio_engine_start(mixer);
    ASSERT_TRUE(engine.has_value());
    EXPECT_EQ(mixer.use_count(), 2);  // the output thread holds the other handle
    // Stopped once the driver has written the clip's sound, not after a fixed time.
    for (auto until = std::chrono::steady_clock::now() + 20s;
         std::chrono::steady_clock::now() < until && read_file(path).find_first_not_of('\0') == std::string::npos;)
      std::this_thread::sleep_for(5ms);
    ASSERT_NE(read_file(path).find_first_not_of('\0'), std::string::npos);
  }
  // Dropping the engine joined the thread, which let its handle go.
  EXPECT_EQ(mixer.use_count(), 1);
  std::filesystem::remove(path);
}

TEST(GameAudio, EachGameViewPlaysItsOwnMixer) {
  // A real (disk) device: with the dummy driver an output thread finds no device and ends at
  // once, letting its handle go whenever the scheduler lets it run.
  const std::string path = testing::TempDir() + "game_views_" + std::to_string(getpid()) + ".raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
  FormState form = load(
      "Form F:\n    GameView2D g2:\n        width = 200\n        height = 100\n"
      "    GameView3D g3:\n        top = 100\n        width = 200\n        height = 100\n");
  tick_form(form, catalog(), 1.0f / 60);
  const auto& g2 = form.game.views_2d.at("g2");
  const auto& g3 = form.game.views_3d.at("g3");
  ASSERT_TRUE(g2.engine && g3.engine);
  EXPECT_NE(g2.audio, g3.audio);
  // The view and its output thread hold the mixer.
  EXPECT_EQ(g2.audio->use_count(), 2);
  EXPECT_EQ(g3.audio->use_count(), 2);
  EXPECT_FALSE(form.game.sound_player_audio);  // SoundPlayer's engine comes with its first call
  form.game.views_2d.clear();
  form.game.views_3d.clear();
  std::filesystem::remove(path);
}

// The voices' steps a game view's mixer has taken (mixer_advance counts them).
uint64_t mixer_steps(const std::shared_ptr<vesksound::SharedMixer>& audio) { return (*audio->lock()).frame; }

TEST(GameAudio, TicksAdvanceTheVoicesOnlyWhileNoOutputMixesThem) {
  constexpr const char* kViews =
      "Form F:\n    GameView2D g2:\n        width = 200\n        height = 100\n        fixed_hz = 60\n"
      "    GameView3D g3:\n        top = 100\n        width = 200\n        height = 100\n        fixed_hz = 60\n";
  // A real (disk) device: the output thread mixes, and its mixing alone moves the voices on.
  const std::string path = testing::TempDir() + "game_advance_" + std::to_string(getpid()) + ".raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", path.c_str(), 1);
  {
    FormState form = load(kViews);
    tick_form(form, catalog(), 1.0f / 60);
    auto& g2 = form.game.views_2d.at("g2");
    auto& g3 = form.game.views_3d.at("g3");
    ASSERT_TRUE(g2.engine && g3.engine);
    for (auto until = std::chrono::steady_clock::now() + 20s;
         std::chrono::steady_clock::now() < until && !(g2.engine->mixing() && g3.engine->mixing());)
      std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(g2.engine->mixing() && g3.engine->mixing());
    const uint64_t before2 = mixer_steps(g2.audio), before3 = mixer_steps(g3.audio), steps = g2.step_count;
    for (int i = 0; i < 10; ++i) tick_form(form, catalog(), 1.0f / 60);
    EXPECT_GE(g2.step_count, steps + 9);
    EXPECT_EQ(mixer_steps(g2.audio), before2);
    EXPECT_EQ(mixer_steps(g3.audio), before3);
  }
  std::filesystem::remove(path);
  // SDL's silent driver opens no device: the thread ends without mixing, and the ticks move the
  // voices on, one step per simulation step.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  FormState form = load(kViews);
  tick_form(form, catalog(), 1.0f / 60);
  auto& g2 = form.game.views_2d.at("g2");
  ASSERT_TRUE(g2.engine);
  auto& g3 = form.game.views_3d.at("g3");
  const uint64_t before2 = mixer_steps(g2.audio), before3 = mixer_steps(g3.audio), steps = g2.step_count;
  for (int i = 0; i < 10; ++i) tick_form(form, catalog(), 1.0f / 60);
  EXPECT_FALSE(g2.engine->mixing());
  EXPECT_GE(g2.step_count, steps + 9);
  EXPECT_EQ(mixer_steps(g2.audio) - before2, g2.step_count - steps);
  EXPECT_GE(mixer_steps(g3.audio), before3 + 9);
}

TEST(GameAudio, PoisonedMixerStartsNoEngine) {
  vesksound::SharedMixer mixer = vesksound::shared_mixer_new(vesksound::Mixer{});
  try {
    auto guard = mixer.lock();
    throw std::runtime_error("failed inside the lock");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(audio_engine_start(mixer).has_value());
  EXPECT_EQ(mixer.use_count(), 1);
}

TEST(GameArgs, LenientReadersFallBackOnWrongKinds) {
  const Json args = Json::parse(R"(["hero", 2.5, true, 0, null, [1, 2], "x"])");
  EXPECT_EQ(arg_text(args, 0), "hero");
  EXPECT_EQ(arg_text(args, 1), "");
  EXPECT_EQ(arg_text(args, 9), "");
  EXPECT_FLOAT_EQ(arg_f32(args, 1), 2.5f);
  EXPECT_FLOAT_EQ(arg_f32(args, 0), 0.0f);
  EXPECT_FLOAT_EQ(arg_f32_or(args, 4, 7.0f), 7.0f);
  EXPECT_FLOAT_EQ(arg_f32_or(args, 3, 7.0f), 0.0f);
  EXPECT_TRUE(arg_bool(args, 2));
  EXPECT_TRUE(arg_bool(args, 1));
  EXPECT_FALSE(arg_bool(args, 3));
  EXPECT_FALSE(arg_bool(args, 6));
  EXPECT_FALSE(arg_bool(args, 20));
  Json nan_arg = Json::array({std::numeric_limits<double>::quiet_NaN()});
  EXPECT_TRUE(arg_bool(nan_arg, 0));
  EXPECT_FALSE(arg_bool(Json::object(), 0));  // not a list at all
}

TEST(GameArgs, ColoursFromIntegersAndHexTexts) {
  struct Row {
    Json value;
    ArgbColor want;
  };
  constexpr ArgbColor kDefault = 0x12345678;
  const Row rows[] = {
      {"#0f0", 0xFF0000F0},     // no short form: three digits are the number F0
      {"#FF0000", 0xFFFF0000},  {"#80FF0000", 0x80FF0000}, {16711680, 0x00FF0000},
      {" $#0x00ff00 ", 0xFF00FF00}, {"##+ff", 0xFF0000FF}, {"0x0x123456", 0xFF123456},
      {4294967296 + 5, 5},      {-1, kDefault},           {1.5, kDefault},
      {"#zz0000", kDefault},    {"", kDefault},           {"#123456789", kDefault},
      {true, kDefault},         {nullptr, kDefault},
  };
  for (const Row& r : rows) {
    Json args = Json::array({r.value});
    EXPECT_EQ(arg_color(args, 0, kDefault), r.want) << r.value.dump();
  }
  EXPECT_EQ(arg_color(Json::array(), 0, kDefault), kDefault);
}

TEST(GameArgs, PointListKeepsPairsOfNumbers) {
  const Json args = Json::parse(R"([[[0, 1], [2], "x", [3, 4, 5], [6, "y"], [7.5, -8]]])");
  const auto points = arg_points(args, 0);
  ASSERT_EQ(points.size(), 3u);
  EXPECT_EQ(points[0], std::make_pair(0.0f, 1.0f));
  EXPECT_EQ(points[1], std::make_pair(3.0f, 4.0f));
  EXPECT_EQ(points[2], std::make_pair(7.5f, -8.0f));
  EXPECT_TRUE(arg_points(Json::parse("[5]"), 0).empty());
}

}  // namespace
