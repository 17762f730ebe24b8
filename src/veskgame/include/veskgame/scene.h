// What the 2D game views and the headless play test share above the 2D physics world: the game
// input state, the behaviour modes of computer-driven bodies, the readers of scene property
// texts, the sound presets of `SoundSynth` blocks, a ray-against-box test, and the
// `GameScene2D` scene text with its loader.
//
// A scene is an `.fm` document whose root reads "GameScene2D NAME" and whose top-level
// blocks are `RigidBody2D`, `Character2D`, `Trigger2D` and `SoundSynth`; blocks of other kinds
// are skipped and every property has a default, so loading a parsed document cannot fail.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "vesk-fm/document.h"
#include "veskgeom/handle.h"
#include "veskgeom/math.h"
#include "veskphy2d/world.h"
#include "vesksound/mixer.h"
#include "vesksound/synth.h"

namespace veskgame {

using veskgeom::BodyHandle;
using veskgeom::Vec2;

// The input of one form's game views (or of one play-test run).
struct GameInput {
  std::set<std::string, std::less<>> held;      // actions held now ("left", "jump", …)
  std::set<std::string, std::less<>> previous;  // actions held in the previous frame
  std::map<std::string, float, std::less<>> axes;  // analogue values in [−1, 1]

  void set_down(std::string_view action) { held.emplace(action); }
  void set_up(std::string_view action) {
    if (auto it = held.find(action); it != held.end()) held.erase(it);
  }
  // Held now and not in the previous frame.
  bool just_pressed(std::string_view action) const {
    return held.contains(action) && !previous.contains(action);
  }
};

// The horizontal axis in [−1, 1]: the "move_x" axis, +1 while "right" is held, −1 while
// "left" is held.
float input_move_x(const GameInput& input);

enum class AiMode : uint8_t { Manual = 0, Patrol = 1, Chase = 2, Flee = 3, GoalSeek = 4 };

// Trimmed and ASCII-lowercased: "patrol", "chase", "flee", "goal_seek"/"goalseek"/"seek";
// anything else is Manual.
AiMode parse_ai_mode(std::string_view text);
// "Manual", "Patrol", "Chase", "Flee" or "GoalSeek".
const char* ai_mode_name(AiMode mode);

// Readers of a block's properties by name (the first of that name), each trimming the text:
// none when the property is absent, is a value block or null, or does not read.
using Properties = std::vector<vesk_fm::FmProperty>;
std::optional<std::string> scene_prop_text(const Properties& props, std::string_view key);
// "[x, y]": leading "[" and trailing "]" stripped, pieces that are not numbers skipped; the
// first two numbers, or none with fewer than two.
std::optional<Vec2> scene_prop_vec2(const Properties& props, std::string_view key);
std::optional<float> scene_prop_f32(const Properties& props, std::string_view key);
// Exactly "true" or "false".
std::optional<bool> scene_prop_bool(const Properties& props, std::string_view key);
// Decimal digits with an optional "+", within 64 bits.
std::optional<uint64_t> scene_prop_u64(const Properties& props, std::string_view key);

// The synthesizer settings of a `SoundSynth` preset name (ASCII case ignored): "jump",
// "coin"/"powerup", "laser", "explosion", "click"/"hit"/"footstep", "alarm", and a plain
// 440 Hz tone for any other name.
vesksound::SynthParams sound_synth_preset(std::string_view preset);

// The slab test of a ray against a box: origin, the inverse direction (1/dx, 1/dy, 1/dz) and
// the farthest distance; NaN operands are ignored in the minima and maxima.
bool aabb3_ray_hit(const veskgeom::Aabb& box, veskgeom::Vec3 origin,
                   veskgeom::Vec3 inverse_direction, float max_distance);

struct SceneCharacter {
  std::string name;
  BodyHandle body;
  float max_slope_deg = 45;
  Vec2 velocity;
  bool grounded = false;
};

struct SceneTrigger {
  std::string name;
  std::optional<std::string> sound;  // the clip played when it fires
  float min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  bool once = true;
  bool fired = false;
};

// A scene loaded for a run.
struct GameScene2D {
  std::string name;
  veskphy2d::PhysicsWorld2D world{{0, -9.81f}};
  std::map<std::string, BodyHandle> bodies;  // a later block of the same name wins the entry
  std::optional<SceneCharacter> character;   // the last Character2D block
  std::vector<SceneTrigger> triggers;        // not physics bodies
  vesksound::Mixer mixer;                    // with the clips of the SoundSynth blocks
  float move_speed = 5;
  float jump_speed = 8.5f;
};

GameScene2D scene_load(const vesk_fm::FmDocument& document);

}  // namespace veskgame
