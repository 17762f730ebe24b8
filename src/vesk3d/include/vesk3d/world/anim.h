// The keyframe animation mixer: clips hold position, rotation, scale or emissive tracks of world
// objects; actions play clips with their own time, speed, weight and loop mode; update advances
// every action, samples and blends the tracks per object and property, and writes the results
// through the world's ordinary setters.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "vesk3d/world/world.h"

namespace vesk3d {

enum class TrackKind : uint8_t { Vector, Rotation, Scalar };

// Properties of tracks: a vector track drives position or scale, a scalar track emissive; other
// combinations are ignored.
namespace track_property {
constexpr uint8_t kPosition = 0, kRotation = 1, kScale = 2, kEmissive = 3;
}  // namespace track_property

struct AnimationTrack {
  TrackKind kind = TrackKind::Vector;
  uint8_t property = track_property::kPosition;
  uint8_t interpolation = 1;  // 1 linear (spherical for rotations), anything else step
  ObjectId target;
  std::vector<float> times;  // seconds, ascending
  std::vector<Vec3> vectors;  // Vector tracks
  std::vector<Quat> rotations;  // Rotation tracks, (x, y, z, w)
  std::vector<float> scalars;  // Scalar tracks

  // Used only with keys, and as many values as times.
  bool usable() const;
};

// A linear rotation track whose keys are Euler angles in degrees (about x, y, z), turned into
// quaternions; the times are kept as given.
AnimationTrack rotation_track_from_euler_deg(ObjectId target, std::vector<float> times,
                                             std::span<const Vec3> rotations_deg);

struct AnimationClip {
  std::string name;
  std::vector<AnimationTrack> tracks;
  float duration = 0;  // seconds
};

enum class LoopMode : uint8_t { Once = 0, Repeat = 1, PingPong = 2 };

struct AnimationAction {
  size_t clip_index = 0;
  float time = 0;
  float speed = 1;
  float weight = 1;
  LoopMode loop_mode = LoopMode::Repeat;
  bool playing = true;
};

class AnimationMixer {
 public:
  std::vector<AnimationClip> clips;
  std::vector<AnimationAction> actions;

  // A clip of one track, lasting until its last key (at least 0); gives its index.
  size_t add_clip(std::string name, AnimationTrack track);
  // A new playing action of a clip; gives its index.
  size_t play(size_t clip_index, LoopMode mode = LoopMode::Repeat);
  void stop(size_t action);  // stops and rewinds to 0

  // Advances every action by dt × speed and writes the blended poses into the world; stale
  // targets are skipped.
  void update(float dt, World3D& world);
};

// "once", "loop"/"repeat", "ping_pong"/"pingpong" in any letter case.
std::optional<LoopMode> loop_mode_from_name(std::string_view name);

// The clip time an action at `time` samples.
float clip_time(float time, float duration, LoopMode mode);

}  // namespace vesk3d
