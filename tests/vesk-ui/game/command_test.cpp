// The game command surface: the tolva-view steps on the 2D fixture (keys, errors, walking and
// the R reset), the 3D camera and body methods, sounds with the preset fallback, and SoundPlayer.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "../form_fixture.h"
#include "vesk-ui/game.h"
#include "vesk-ui/tick.h"

namespace {

using namespace vesk_ui;
using vesk_ui_test::catalog;
using vesk_ui_test::load;

// Runs tolva-view on a fixture form with a file of steps and returns its standard output as one
// JSON value per line. If the process can't be started the list is empty, which the callers'
// comparisons or size checks then report.
std::vector<Json> view_lines(const std::string& form, const std::string& steps) {
  // The views' audio engines play to SDL's silent driver.
  const std::string cmd = std::string("SDL_AUDIODRIVER=dummy ") + TOLVA_BIN_DIR + "/tolva-view call " +
                          TOLVA_SOURCE_DIR + "/tests/fixtures/" + form + " " + TOLVA_SOURCE_DIR + "/tests/fixtures/game/" +
                          steps;
  std::vector<Json> out;
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return out;
  std::string line;
  // The character is kept as an int so that EOF stays distinct from every byte value. Only a
  // newline completes a line; text after the last newline is not returned.
  for (int c; (c = std::fgetc(p)) != EOF;) {
    if (c != '\n') {
      line.push_back(static_cast<char>(c));
      continue;
    }
    // With exceptions off, a malformed line becomes a discarded value in the list, so the test
    // fails at its own checks and not by a throw in here.
    out.push_back(Json::parse(line, nullptr, false));
    line.clear();
  }
  // pclose waits for the tool and returns its exit status. Steps that answer with an error line
  // must still leave that status at 0.
  EXPECT_EQ(pclose(p), 0) << cmd;
  return out;
}

TEST(GameCommand, KeysAndErrorTextsThroughTheTool) {
  const std::vector<Json> lines = view_lines("forms/game2d.fm", "keys_and_errors.json");
  // One line per step, in step order: an error is an answer like any other and does not stop the
  // steps after it.
  const std::vector<Json> want = {
      Json::parse(R"({"result":true})"),
      Json::parse(R"({"result":false})"),
      Json::parse(R"({"error":"GameView2D 没有方法 fly"})"),
      Json::parse(R"({"error":"Button 不支持游戏引擎方法调用"})"),
      Json::parse(R"({"error":"找不到组件 “nope”"})"),
      Json::parse(R"({"error":"GameView2D “game1” 中没有刚体 “ghost”"})"),
  };
  EXPECT_EQ(lines, want);
}

TEST(GameCommand, HeroWalksAndTheRKeyRebuildsTheView) {
  const std::vector<Json> lines = view_lines("forms/game2d.fm", "walk_and_reset.json");
  std::vector<Json> results, events;
  // Events are printed between the results, so the lines are split first and the results then keep
  // their step order. A line without "result", an error included, goes to the second list.
  for (const Json& l : lines) (l.contains("result") ? results : events).push_back(l);
  // Fatal on purpose, since the indexing below needs all four results.
  ASSERT_EQ(results.size(), 4u);
  const Json start = results[0]["result"], walked = results[1]["result"];
  ASSERT_TRUE(start.is_array());
  EXPECT_GT(walked[0].get<double>(), start[0].get<double>() + 1.0);  // twenty frames to the right
  EXPECT_EQ(results[2]["result"], start);                            // rebuilt from the control
  const std::string snapshot = results[3]["result"];
  EXPECT_TRUE(snapshot.starts_with("Physics2DSnapshot:")) << snapshot;
  EXPECT_NE(snapshot.find("\nAudioSnapshot:"), std::string::npos);
  // Searched for anywhere in the list, because other events may come before or after the reset.
  EXPECT_NE(std::find(events.begin(), events.end(),
                      Json::parse(R"({"event":["game1","on_trigger",{"last_trigger":"reset"}]})")),
            events.end());
}

// Shared by the tests below. The box is centred across its view: 180 + 40 / 2 = 200 of 400 pixels.
constexpr const char* kForm =
    "Form Main:\n    width = 600\n    height = 400\n"
    "    GameView2D g2:\n        width = 400\n        height = 300\n"
    "        RigidBody2D box:\n            left = 180\n            top = 40\n            width = 40\n"
    "            height = 40\n"
    "    GameView3D g3:\n        width = 400\n        height = 300\n"
    "    SoundPlayer sp:\n        synth_preset = \"coin\"\n        volume = 3\n";

// For commands that must succeed; args is the text of a JSON array. A failure is recorded with its
// error text and yields "<error>", so the test goes on. Expected failures call game_command
// directly.
Json call(FormState& form, const char* control, const char* method, const char* args) {
  auto r = game_command(form, catalog(), control, method, Json::parse(args));
  EXPECT_TRUE(r.has_value()) << control << "." << method << ": " << (r ? "" : r.error());
  return r ? *r : Json("<error>");
}

// Every user hands the game block back, on success and on failure alike.
TEST(GameCommand, EachUseReleasesTheGameBlock) {
  FormState form = load(kForm);
  call(form, "g2", "get_body_pos", R"(["box"])");
  EXPECT_FALSE(game_command(form, catalog(), "g2", "fly", Json::array()).has_value());
  EXPECT_FALSE(game_command(form, catalog(), "nope", "reset", Json::array()).has_value());
  (void)game_key_event(form, true, "r");
  tick_form(form, catalog(), 1.0f / 60);
  // Checked after a successful command, an unknown method, an unknown control, a key and a tick. A
  // flag left set by any of them would show here.
  EXPECT_FALSE(form.game.borrowed);
  {
    // The borrow lasts as long as this object; the closing brace gives the block back.
    auto borrow = form.game.borrow();
    EXPECT_TRUE(form.game.borrowed);
  }
  EXPECT_FALSE(form.game.borrowed);
  // The R key dropped the state of g2, and no command ever touched g3. The tick after the key made
  // both.
  EXPECT_TRUE(form.game.views_2d.contains("g2") && form.game.views_3d.contains("g3"));
}

TEST(GameCommand, View2DImpulseVelocityAndSoundFallback) {
  FormState form = load(kForm);
  // Asking for the position of an unknown body gives null, not an error.
  EXPECT_EQ(call(form, "g2", "get_body_pos", R"(["ghost"])"), Json(nullptr));
  call(form, "g2", "apply_impulse", R"(["box", 2, 0])");
  // Valid only because the command above has already created the view's state. Nothing in this
  // test resets the view, which would leave the reference dangling.
  auto& game = form.game.views_2d.at("g2");
  // The impulse also sets off effects in the view: particles and a short flash.
  EXPECT_EQ(game.particles.size(), 14u);
  EXPECT_FLOAT_EQ(game.flash, 0.16f);
  const double y0 = call(form, "g2", "get_body_pos", R"(["box"])")[1].get<double>();
  call(form, "g2", "set_velocity", R"(["box", 0, 3])");
  tick_form(form, catalog(), 0.1f);
  // Thrown up at 3 m/s, it is still rising a tenth of a second later.
  EXPECT_GT(call(form, "g2", "get_body_pos", R"(["box"])")[1].get<double>(), y0 + 0.1);

  // "laser" is not in the view's bank: the built-in sound is synthesized under its name.
  call(form, "g2", "play_sound", R"(["laser"])");
  // An empty name does nothing: the caption stays at "laser" and the mixer still has a single
  // voice.
  call(form, "g2", "play_sound", R"([""])");
  EXPECT_EQ(game.caption, "SFX: laser");
  {
    // The block ends the lock before the next play_sound, which needs the mixer itself.
    auto mixer = game.audio->lock();
    EXPECT_TRUE(mixer->clips.contains("laser"));
    EXPECT_EQ(mixer->voices.size(), 1u);
  }
  // A poisoned mixer skips only the sound part.
  try {
    // The exception unwinds through the held guard, and that is what poisons the mixer. The guard
    // therefore has to live inside the try block.
    auto guard = game.audio->lock();
    throw std::runtime_error("failed inside the lock");
  } catch (const std::runtime_error&) {
  }
  call(form, "g2", "play_sound", R"(["coin"])");
  // The caption is set even though no sound can be played, and the snapshot below leaves out its
  // audio section instead of failing.
  EXPECT_EQ(game.caption, "SFX: coin");
  const std::string snapshot = call(form, "g2", "snapshot_fm", "[]");
  EXPECT_EQ(snapshot.find("AudioSnapshot:"), std::string::npos);
}

TEST(GameCommand, View3DCameraKeysAndUnknownNames) {
  FormState form = load(kForm);
  call(form, "g3", "set_camera", R"([1, 2, 3, 0, 0, 0, 10])");
  auto& game = form.game.views_3d.at("g3");
  // The seventh argument is the field of view, held between 30 and 110: 10 becomes 30 and 150
  // becomes 110. A value that is not a number gives the default, 58.
  EXPECT_FLOAT_EQ(game.fov, 30);
  call(form, "g3", "set_camera", R"([1, 2, 3, 0, 0, 0, 150])");
  EXPECT_FLOAT_EQ(game.fov, 110);
  call(form, "g3", "set_camera", R"([1, 2, 3, 0, 0, 0, "wide"])");
  EXPECT_FLOAT_EQ(game.fov, 58);
  call(form, "g3", "shake_camera", "[9]");
  // The requested 9 is cut to the limit of 2.
  EXPECT_FLOAT_EQ(game.shake_timer, 2);
  call(form, "g3", "show_minimap", "[1]");
  // A number other than zero counts as true.
  EXPECT_TRUE(game.minimap);
  EXPECT_EQ(call(form, "g3", "get_body_pos", R"(["ghost"])"), Json(nullptr));
  // The form declares no bodies in g3, so the ground comes with the view itself. Positions in 3D
  // have three numbers.
  EXPECT_EQ(call(form, "g3", "get_body_pos", R"(["ground"])").size(), 3u);
  // Changing an unknown body is an error, unlike asking for its position above.
  auto bad = game_command(form, catalog(), "g3", "set_velocity", Json::parse(R"(["ghost", 1, 0, 0])"));
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error(), "GameView3D “g3” 中没有刚体 “ghost”");
  bad = game_command(form, catalog(), "g3", "fly", Json::array());
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error(), "GameView3D 没有方法 fly");

  EXPECT_FALSE(call(form, "g3", "is_key_down", R"(["R"])").get<bool>());
  (void)game_key_event(form, true, "r");
  // The key went down as "r" and is found under its action name, so the query takes both key names
  // and actions.
  EXPECT_TRUE(call(form, "g3", "is_key_down", R"(["reset"])").get<bool>());
  EXPECT_FALSE(call(form, "g2", "is_key_down", R"(["r"])").get<bool>());  // unmapped in 2D
  // Reset removes the whole state of the view, so the reference game must not be used after this
  // line.
  call(form, "g3", "reset", "[]");
  EXPECT_FALSE(form.game.contains("g3"));
}

TEST(GameCommand, SoundPlayerPlaysItsPresetWithoutAnOutput) {
  // Set before the first command to the player, because that command already creates its audio.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  FormState form = load(kForm);
  auto bad = game_command(form, catalog(), "sp", "pause", Json::array());
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error(), "SoundPlayer 没有方法 pause");
  ASSERT_TRUE(form.game.sound_player_audio);  // made before the method is looked at
  call(form, "sp", "play", "[]");
  call(form, "sp", "play", "[]");
  {
    auto mixer = form.game.sound_player_audio->mixer.lock();
    EXPECT_TRUE(mixer->clips.contains("coin"));
    // A play may be waiting as an event or already sounding as a voice, so the two are counted
    // together.
    EXPECT_GE(mixer->voices.size() + mixer->events.size(), 2u);
  }
  call(form, "sp", "stop", "[]");
  EXPECT_TRUE(form.game.sound_player_audio->mixer.lock()->voices.empty());
}

}  // namespace

namespace {

TEST(GameCommand, View3DVehicleDecorRibbonsAndClear) {
  FormState form = load(kForm);
  call(form, "g3", "spawn_vehicle", R"(["car1", 0, 0.72, 0, 0.5])");
  const Json car = call(form, "g3", "get_vehicle", R"(["car1"])");
  std::vector<std::string> keys;
  // Iteration follows the order in which the keys were inserted. The expected list is not
  // alphabetical, so a JSON type that sorts its keys would fail here.
  for (auto it = car.begin(); it != car.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"pos", "yaw", "speed_kmh", "rpm", "gear", "drift_angle", "is_drifting",
                                            "nitro", "boost_active"}));
  EXPECT_NEAR(car["yaw"].get<double>(), 0.5, 0.001);
  EXPECT_EQ(car["rpm"], 1100);
  EXPECT_EQ(car["gear"], 1);
  EXPECT_EQ(car["nitro"], 100);
  EXPECT_EQ(call(form, "g3", "get_vehicle", R"(["ghost"])"), Json(nullptr));
  const std::string snap = call(form, "g3", "snapshot_fm", "[]");
  // The snapshot writes rpm and gear as whole numbers but nitro with a decimal. The car is listed
  // as a vehicle and also as a body.
  for (const char* want : {"# Vehicle car1\n", "VehicleSnapshot:\n", "    rpm = 1100\n", "    gear = 1\n",
                           "    nitro = 100.0\n", "    Body car1:"})
    EXPECT_NE(snap.find(want), std::string::npos) << want << "\n" << snap;
  {
    // The eight tuning numbers and the two grips of a new car, in their order.
    const VehicleState& v = form.game.views_3d.at("g3").vehicle_models.at("car1");
    const std::vector<float> tuning{v.spring,       v.damping,     v.anti_roll,   v.max_steer_deg, v.engine_force,
                                    v.brake_force,  v.nitro_force, v.max_speed,   v.grip[0],       v.grip[1]};
    EXPECT_EQ(tuning, (std::vector<float>{34000, 4800, 6000, 30, 18500, 22000, 16000, 62, 7.5f, 2.4f}));
  }

  call(form, "g3", "add_box", R"(["deco1", "decor", 1, 0, 1])");
  // A decor box is only drawn and has no body, hence null; the dynamic crate below has one and
  // does not count among decor_boxes.
  EXPECT_EQ(call(form, "g3", "get_body_pos", R"(["deco1"])"), Json(nullptr));
  call(form, "g3", "add_box", R"(["crate", "dynamic", 3, 2, 0, 0, 2, 2, "#0f0"])");
  EXPECT_EQ(call(form, "g3", "get_body_pos", R"(["crate"])").size(), 3u);
  // One point makes no ribbon, so this call adds nothing. In the next one "x" is skipped, two
  // points remain, and the width of 8 is stored as a half width of 4.
  call(form, "g3", "add_ribbon", R"([[[0, 0]]])");
  call(form, "g3", "add_ribbon", R"([[[0, 0], [10, 0], "x"], 8])");
  auto& game = form.game.views_3d.at("g3");
  ASSERT_EQ(game.decor_boxes.size(), 1u);
  ASSERT_EQ(game.ribbons.size(), 1u);
  EXPECT_FLOAT_EQ(game.ribbons[0].half_width, 4);

  call(form, "g3", "boost_vehicle", R"(["car1", 0])");
  // A duration of 0 is raised to the minimum of 0.1.
  EXPECT_FLOAT_EQ(game.boosts.at("car1"), 0.1f);
  call(form, "g3", "set_path_follow", R"(["car1", 0, 30])");
  call(form, "g3", "set_path_follow", R"(["car1", 2, 1000, 1.5])");
  // The second call for the same car replaces the first, so there is one entry, with the speed cut
  // from 1000 to 120.
  ASSERT_EQ(game.path_follows.size(), 1u);
  EXPECT_EQ(game.path_follows[0].ribbon, 2u);
  EXPECT_FLOAT_EQ(game.path_follows[0].speed, 120);

  // The count is held between 1 and 48: asking for 0 adds 1 particle, and asking for 500 adds 48,
  // which makes 49.
  const std::pair<const char*, size_t> bursts[] = {{"[0, 0, 0, 0]", 1}, {"[0, 0, 0, 500]", 49}};
  for (auto [args, total] : bursts) {
    call(form, "g3", "spawn_particles", args);
    EXPECT_EQ(game.particles.size(), total) << args;
  }
  for (int i = 0; i < 6; ++i) call(form, "g3", "spawn_particles", "[0, 0, 0, 48]");
  // Six more bursts would bring the total to 49 + 6 × 48 = 337, but the view keeps at most 240.
  EXPECT_EQ(game.particles.size(), 240u);

  call(form, "g3", "follow_body", R"(["car1"])");
  EXPECT_EQ(game.follow, std::optional<std::string>("car1"));
  // Unlike reset, clear empties the view in place, so game stays valid below. Only the ground body
  // remains; the vehicle, the particles and the followed body are gone.
  call(form, "g3", "clear", "[]");
  const std::string cleared = call(form, "g3", "snapshot_fm", "[]");
  EXPECT_NE(cleared.find("bodies = 1\n"), std::string::npos) << cleared;
  EXPECT_NE(cleared.find("Body ground:"), std::string::npos);
  EXPECT_EQ(cleared.find("Vehicle"), std::string::npos);
  EXPECT_TRUE(game.particles.empty());
  EXPECT_FALSE(game.follow.has_value());
}

}  // namespace
