// The game scene: property readers, input, behaviour modes, presets, the ray test, the
// loader and tolva-game scene.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "run_program.h"
#include "veskgame/scene.h"

using namespace veskgame;

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A failed parse is recorded but does not stop the test, so an empty document is returned instead
// of dereferencing a result that holds none.
vesk_fm::FmDocument parse(const std::string& text) {
  auto doc = vesk_fm::fm_parse_document(text);
  EXPECT_TRUE(doc) << (doc ? "" : doc.error());
  return doc ? *doc : vesk_fm::FmDocument{};
}

// The root properties of a one-line scene "GameScene2D t:\n    KEY = VALUE".
Properties props(const std::string& key, const std::string& value) {
  // The value is pasted in as it stands, so quotes in a case belong to the document: "\"4,+5\""
  // reaches the parser as a quoted string.
  return parse("GameScene2D t:\n    " + key + " = " + value + "\n").body.properties;
}

TEST(SceneProps, Readers) {
  struct Vec2Case {
    const char* text;
    std::optional<Vec2> want;
  };
  // A vector needs two numbers. Entries that are not numbers are passed over and surplus ones
  // dropped, so [[1, x, 2, 3]] gives (1, 2), while [3] and the bare -12 hold one number and give
  // nothing.
  for (const Vec2Case& c : {Vec2Case{"[1.5, -2]", Vec2{1.5f, -2}}, Vec2Case{"[3]", std::nullopt},
                            Vec2Case{"[[1, x, 2, 3]]", Vec2{1, 2}}, Vec2Case{"\"4,+5\"", Vec2{4, 5}},
                            Vec2Case{"-12", std::nullopt}, Vec2Case{"[a, b]", std::nullopt}}) {
    auto v = scene_prop_vec2(props("v", c.text), "v");
    // Presence is compared first and fatally, because the branch below reads *c.want whenever v is
    // set.
    ASSERT_EQ(v.has_value(), c.want.has_value()) << c.text;
    if (v) {
      EXPECT_EQ(*v, *c.want) << c.text;
    }
  }
  EXPECT_EQ(scene_prop_f32(props("n", "-12"), "n"), -12.0f);
  EXPECT_EQ(scene_prop_f32(props("n", "1e3"), "n"), 1000.0f);
  EXPECT_EQ(scene_prop_f32(props("n", "1e99"), "n"), kInf);
  EXPECT_FALSE(scene_prop_f32(props("n", "[1]"), "n"));
  EXPECT_FALSE(scene_prop_f32(props("n", "\"+-1\""), "n"));
  EXPECT_FALSE(scene_prop_f32(props("n", "null"), "n"));
  EXPECT_FALSE(scene_prop_f32(props("n", "1"), "missing"));
  EXPECT_EQ(scene_prop_bool(props("b", "true"), "b"), true);
  EXPECT_EQ(scene_prop_bool(props("b", "false"), "b"), false);
  EXPECT_FALSE(scene_prop_bool(props("b", "yes"), "b"));
  EXPECT_FALSE(scene_prop_bool(props("b", "True"), "b"));
  EXPECT_EQ(scene_prop_u64(props("u", "+42"), "u"), 42u);
  // This is 2^64 - 1, the largest value that fits. One more, first in the list below, is refused
  // and not wrapped round to 0.
  EXPECT_EQ(scene_prop_u64(props("u", "18446744073709551615"), "u"), UINT64_MAX);
  for (const char* bad : {"18446744073709551616", "-1", "\"+\"", "4.0", "\"\""})
    EXPECT_FALSE(scene_prop_u64(props("u", bad), "u")) << bad;
  EXPECT_EQ(scene_prop_text(props("s", "\"  a b \""), "s"), "a b");
}

TEST(GameInputAndModes, AxisModesAndRay) {
  GameInput in;
  EXPECT_EQ(input_move_x(in), 0);
  in.axes["move_x"] = 0.5f;
  in.set_down("right");
  // The result stays within 1: the held key on top of the 0.5 axis gives 1, not 1.5. With left
  // held as well the two keys cancel, and the axis value of 0.5 shows again.
  EXPECT_EQ(input_move_x(in), 1.0f);
  in.set_down("left");
  EXPECT_EQ(input_move_x(in), 0.5f);
  in.axes.clear();
  EXPECT_EQ(input_move_x(in), 0);
  in.set_up("right");
  EXPECT_EQ(input_move_x(in), -1);
  in.previous = {"left"};
  in.set_down("jump");
  EXPECT_TRUE(in.just_pressed("jump"));
  EXPECT_FALSE(in.just_pressed("left"));

  struct ModeCase {
    const char* text;
    AiMode mode;
  };
  // Outer blanks and letter case do not matter and the underscore is optional, but a hyphen is not
  // accepted. Text that matches no mode, the empty string included, yields Manual instead of an
  // error.
  for (ModeCase c : {ModeCase{"  GoalSeek ", AiMode::GoalSeek}, ModeCase{"goal-seek", AiMode::Manual},
                     ModeCase{"SEEK", AiMode::GoalSeek}, ModeCase{"goal_seek", AiMode::GoalSeek},
                     ModeCase{"Patrol", AiMode::Patrol}, ModeCase{"chase", AiMode::Chase},
                     ModeCase{"flee", AiMode::Flee}, ModeCase{"", AiMode::Manual}})
    EXPECT_EQ(parse_ai_mode(c.text), c.mode) << c.text;
  EXPECT_STREQ(ai_mode_name(AiMode::GoalSeek), "GoalSeek");
  EXPECT_STREQ(ai_mode_name(AiMode::Manual), "Manual");

  veskgeom::Aabb box{{1, -1, -1}, {2, 1, 1}};
  // The third argument is the reciprocal of the direction, so a ray along +x has 1 / 0 = infinity
  // for y and z. Those slabs then span -infinity to infinity and set no limit, while x is entered
  // at 1 and left at 2. A limit of 0.5 ends before the entry, and with -1 the box lies behind the
  // origin.
  EXPECT_TRUE(aabb3_ray_hit(box, {0, 0, 0}, {1, kInf, kInf}, 10));
  EXPECT_FALSE(aabb3_ray_hit(box, {0, 0, 0}, {1, kInf, kInf}, 0.5f));
  EXPECT_FALSE(aabb3_ray_hit(box, {0, 0, 0}, {-1, kInf, kInf}, 10));
  EXPECT_TRUE(aabb3_ray_hit(box, {1.5f, 0, 0}, {kNaN, kNaN, kNaN}, 10));  // NaN entry is 0
}

TEST(SoundPresets, Table) {
  EXPECT_EQ(sound_synth_preset("Coin").start_frequency, 880);
  EXPECT_EQ(sound_synth_preset("POWERUP").waveform, vesksound::Waveform::Triangle);
  EXPECT_EQ(sound_synth_preset("footstep").duration, 0.04f);
  EXPECT_EQ(sound_synth_preset("explosion").waveform, vesksound::Waveform::Noise);
  vesksound::SynthParams other = sound_synth_preset("whistle");
  EXPECT_EQ(other.start_frequency, 440);
  EXPECT_EQ(other.volume, 0.5f);
}

TEST(SceneLoad, BlocksAndDefaults) {
  GameScene2D s = scene_load(parse(R"(GameScene2D  演示 :
    gravity = -12
    RigidBody2D a:
        kind = Static
        shape = "capsule"
    RigidBody2D a:
        kind = "kinematic"
        ccd = yes
        vel = [1, 2]
    Character2D first:
        half_width = 0
    Character2D hero:
        pos = [1, 2]
    Trigger2D t1:
        once = "yes"
    Trigger2D t2:
        once = false
        size = [4, 2]
    Trigger2D t3:
    SoundSynth Coin:
    SoundSynth beep:
        preset = "ALARM"
)"));
  EXPECT_EQ(s.name, "演示");
  EXPECT_EQ(s.world.gravity, (Vec2{0, -12}));
  EXPECT_EQ(s.move_speed, 5);
  EXPECT_EQ(s.jump_speed, 8.5f);
  // The later "a" wins the name; the earlier one stays in the world.
  EXPECT_EQ(s.world.bodies.live_count(), 4u);
  // The four live bodies are two rigid bodies and one for each Character2D block. The name map
  // holds rigid bodies only, and the two called a share one entry.
  ASSERT_EQ(s.bodies.size(), 1u);
  const veskphy2d::Body2D* a = s.world.bodies.get(s.bodies.at("a"));
  EXPECT_EQ(a->kind, veskphy2d::BodyKind::Kinematic);
  EXPECT_FALSE(a->ccd);
  EXPECT_EQ(a->velocity, (Vec2{1, 2}));
  // Slots follow document order, so slot 0 is the earlier a, which the name map can no longer
  // reach.
  const veskphy2d::Body2D* first = s.world.bodies.get(*s.world.bodies.handle_at(0));
  EXPECT_EQ(first->kind, veskphy2d::BodyKind::Dynamic);  // "Static" is not "static"
  const auto& capsule = std::get<veskphy2d::Capsule>(first->shape);
  EXPECT_EQ(capsule.half_length, 0);
  EXPECT_EQ(capsule.radius, 0.3f);
  ASSERT_TRUE(s.character);
  EXPECT_EQ(s.character->name, "hero");
  EXPECT_FALSE(s.character->grounded);
  const veskphy2d::Body2D* hero = s.world.bodies.get(s.character->body);
  EXPECT_EQ(hero->kind, veskphy2d::BodyKind::Kinematic);
  EXPECT_EQ(std::get<veskphy2d::Box>(hero->shape).half_height, 0.75f);
  // Slot 2 holds the character called first, whose body remains although hero replaced it as the
  // scene's character. Its half_width of 0 is raised to 0.01, so the box keeps some width.
  EXPECT_EQ(std::get<veskphy2d::Box>(s.world.bodies.get(*s.world.bodies.handle_at(2))->shape).half_width,
            0.01f);
  ASSERT_EQ(s.triggers.size(), 3u);
  // A quoted "yes" is not a boolean, so t1 falls back to the default of true, as does t3, which
  // sets nothing.
  EXPECT_TRUE(s.triggers[0].once);
  EXPECT_FALSE(s.triggers[1].once);
  EXPECT_TRUE(s.triggers[2].once);
  // Size is the full extent and the centre defaults to the origin, so [4, 2] spans x from -2 to 2
  // and y from -1 to 1.
  EXPECT_EQ(s.triggers[1].min_x, -2);
  EXPECT_EQ(s.triggers[1].max_y, 1);
  EXPECT_FALSE(s.triggers[2].sound);
  ASSERT_EQ(s.mixer.clips.size(), 2u);
  EXPECT_EQ(s.mixer.clips.at("Coin")->samples.size(), 8640u);  // the coin preset, named Coin
  EXPECT_EQ(s.mixer.clips.at("beep")->samples.size(), 12000u);
  EXPECT_EQ(s.mixer.bus_volumes[0], 0.7f);

  // [x, -12] has one number and is no number either: the default stays.
  EXPECT_EQ(scene_load(parse("GameScene2D g:\n    gravity = \"[x, -12]\"\n")).world.gravity,
            (Vec2{0, -9.81f}));
  EXPECT_EQ(scene_load(parse("GameScene2D g:\n    gravity = [0, -12]\n")).world.gravity,
            (Vec2{0, -12}));
}

TEST(TolvaGameScene, PrintsTheLoadedScene) {
  const std::string fixture = std::string(TOLVA_SOURCE_DIR) + "/tests/fixtures/game/scene.fm";
  auto r = tolva_test::run_program("tolva-game", {"scene", fixture});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // The whole output is compared, so key order, number format and the final newline are fixed. The
  // character has its own object and is not among the bodies, though phys2d below lists it as Body
  // hero.
  EXPECT_EQ(r.out,
            "{\"name\":\"平台演示\",\"gravity\":[0,-12],\"move_speed\":6,\"jump_speed\":9.5,"
            "\"bodies\":[{\"name\":\"ball\",\"kind\":\"dynamic\",\"shape\":{\"circle\":0.5},"
            "\"position\":[2,3]},{\"name\":\"ground\",\"kind\":\"static\",\"shape\":{\"box\":[10,0.5]},"
            "\"position\":[0,-0.5]},{\"name\":\"pillar\",\"kind\":\"kinematic\",\"shape\":"
            "{\"capsule\":[0.5,0.5]},\"position\":[-3,2]}],\"character\":{\"name\":\"hero\","
            "\"half\":[0.4,0.75],\"max_slope_deg\":50},\"triggers\":[{\"name\":\"goal\",\"box\":"
            "[7,-1,9,3],\"once\":true,\"sound\":\"coin\"}],\"clips\":[{\"name\":\"coin\",\"samples\":"
            "8640}]}\n");
  // The same document steps as a 2D world.
  r = tolva_test::run_program("tolva-game", {"phys2d", fixture, "--steps", "2"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("    frame = 2\n"), std::string::npos);
  EXPECT_NE(r.out.find("    Body hero:\n        kind = kinematic\n"), std::string::npos);
  // Other documents and broken ones are refused.
  const std::string other = testing::TempDir() + "form.fm";
  FILE* f = std::fopen(other.c_str(), "wb");
  std::fputs("Form main:\n    width = 3\n", f);
  std::fclose(f);
  EXPECT_EQ(tolva_test::run_program("tolva-game", {"scene", other}).exit_code, 2);
  EXPECT_EQ(tolva_test::run_program("tolva-game", {"phys2d", other}).exit_code, 2);
  EXPECT_EQ(tolva_test::run_program("tolva-game", {"scene", fixture + ".missing"}).exit_code, 2);
}

}  // namespace
