// Keyframe sampling, action timing and the weighted blend of the animation mixer.
#include "vesk3d/world/anim.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "vesk-pal/text.h"
#include "vesk3d/geom/quat.h"

namespace vesk3d {

// Samples keyframe tracks and mixes the results of several actions into one value per object and
// property. AnimationMixer::update drives it: it advances the playing actions, maps their time
// into the clip with clip_time, picks the surrounding keys with find_key and gathers weighted
// samples in Blend accumulators. The world is written only after the last action has been sampled,
// so an object moved by several actions gets one blended value. Tracks whose value list differs in
// length from their key times are skipped, which lets the sampling code index both lists with the
// same key.
bool AnimationTrack::usable() const {
  if (times.empty()) return false;
  switch (kind) {
    case TrackKind::Vector:
      return vectors.size() == times.size();
    case TrackKind::Rotation:
      return rotations.size() == times.size();
    case TrackKind::Scalar:
      return scalars.size() == times.size();
  }
  return false;
}

AnimationTrack rotation_track_from_euler_deg(ObjectId target, std::vector<float> times,
                                             std::span<const Vec3> rotations_deg) {
  AnimationTrack t;
  t.kind = TrackKind::Rotation;
  t.property = track_property::kRotation;
  // update joins keys smoothly only for the value 1, here by slerp; any other value holds the
  // earlier key.
  t.interpolation = 1;
  t.target = target;
  t.times = std::move(times);
  for (const Vec3& r : rotations_deg) t.rotations.push_back(quat_from_euler_xyz(r * kDegToRad));
  return t;
}

size_t AnimationMixer::add_clip(std::string name, AnimationTrack track) {
  // The last key sets the length, so times must be ascending. No keys, or a negative last time,
  // give a duration of 0, for which clip_time answers 0.
  float duration = track.times.empty() ? 0.0f : std::max(track.times.back(), 0.0f);
  AnimationClip clip{std::move(name), {}, duration};
  clip.tracks.push_back(std::move(track));
  clips.push_back(std::move(clip));
  return clips.size() - 1;
}

size_t AnimationMixer::play(size_t clip_index, LoopMode mode) {
  AnimationAction a;
  a.clip_index = clip_index;
  a.loop_mode = mode;
  actions.push_back(a);
  return actions.size() - 1;
}

// The action stays in the list, so indices given out by play remain valid. Its weight is kept too,
// so update goes on blending in its pose at time 0.
void AnimationMixer::stop(size_t action) {
  if (action >= actions.size()) return;
  actions[action].playing = false;
  actions[action].time = 0;
}

std::optional<LoopMode> loop_mode_from_name(std::string_view name) {
  std::string n = vesk_pal::ascii_lower(name);
  if (n == "once") return LoopMode::Once;
  if (n == "loop" || n == "repeat") return LoopMode::Repeat;
  if (n == "ping_pong" || n == "pingpong") return LoopMode::PingPong;
  return std::nullopt;
}

float clip_time(float time, float duration, LoopMode mode) {
  // Written as a negation so that a NaN duration also ends here; it also keeps fmod from dividing
  // by zero.
  if (!(duration > 1e-6f)) return 0;
  switch (mode) {
    case LoopMode::Once:
      return std::clamp(time, 0.0f, duration);
    case LoopMode::Repeat: {
      // fmod keeps the sign of the time, so backward play needs the shift: time -0.5 in a clip of
      // 2 gives -0.5, then 1.5.
      float m = std::fmod(time, duration);
      return m < 0 ? m + duration : m;
    }
    case LoopMode::PingPong: {
      float m = std::fmod(time, 2 * duration);
      if (m < 0) m += 2 * duration;
      // The second half of the double period runs backwards: with duration 2, time 3 gives 2 * 2 -
      // 3 = 1.
      return m > duration ? 2 * duration - m : m;
    }
  }
  return 0;
}

namespace {

struct Key {
  size_t i0, i1;
  float t;
};

Key find_key(const std::vector<float>& times, float x) {
  size_t n = times.size();
  if (n < 2 || x <= times[0]) return {0, 0, 0};
  if (x >= times[n - 1]) return {n - 1, n - 1, 0};
  // The first key later than x ends the interval: for times 0, 1, 3 and x = 2 that is index 2, so
  // i0 = 1 and t = (2 - 1) / 2 = 0.5. Where keys share a time, i0 is the last of them.
  size_t i1 = static_cast<size_t>(std::upper_bound(times.begin(), times.end(), x) - times.begin());
  // A NaN x passes both tests above; keep the search inside the keys.
  i1 = std::clamp<size_t>(i1, 1, n - 1);
  size_t i0 = i1 - 1;
  float t = std::clamp((x - times[i0]) / std::max(times[i1] - times[i0], 1e-6f), 0.0f, 1.0f);
  return {i0, i1, t};
}

template <class T>
T lerp(const T& a, const T& b, float t) {
  T out;
  for (size_t i = 0; i < out.size(); ++i) out[i] = a[i] + (b[i] - a[i]) * t;
  return out;
}

// Accumulators of one property, in the order objects first contributed.
template <class V>
struct Blend {
  struct Entry {
    ObjectId id;
    V sum;
    float weight;
  };
  std::vector<Entry> entries;
  std::unordered_map<uint64_t, size_t> index;

  // The pointer lasts only until the next add, which may move the entries.
  Entry* find(ObjectId id) {
    auto it = index.find(id.packed());
    return it == index.end() ? nullptr : &entries[it->second];
  }
  Entry& add(ObjectId id, const V& first, float w) {
    index.emplace(id.packed(), entries.size());
    entries.push_back({id, first, w});
    return entries.back();
  }
};

}  // namespace

void AnimationMixer::update(float dt, World3D& world) {
  Blend<Vec3> position, scale;
  Blend<Quat> rotation;
  Blend<float> emissive;
  for (AnimationAction& a : actions) {
    if (a.clip_index >= clips.size()) continue;
    const AnimationClip& clip = clips[a.clip_index];
    if (a.playing) {
      a.time += a.speed * dt;
      if (a.loop_mode == LoopMode::Once && a.time >= clip.duration) {
        a.time = clip.duration;
        a.playing = false;
      }
    }
    float w = a.weight;
    // Tested after the time has advanced, so an action with no weight keeps running silently.
    // Finished actions do get past this point and hold their last pose.
    if (!(w > 1e-6f)) continue;
    float e = clip_time(a.time, clip.duration, a.loop_mode);
    for (const AnimationTrack& tr : clip.tracks) {
      if (!tr.usable()) continue;
      Key k = find_key(tr.times, e);
      bool linear = tr.interpolation == 1;
      switch (tr.kind) {
        case TrackKind::Vector: {
          if (tr.property != track_property::kPosition && tr.property != track_property::kScale) break;
          Vec3 v = linear ? lerp(tr.vectors[k.i0], tr.vectors[k.i1], k.t) : tr.vectors[k.i0];
          Blend<Vec3>& b = tr.property == track_property::kPosition ? position : scale;
          if (auto* entry = b.find(tr.target)) {
            entry->sum = entry->sum + v * w;
            entry->weight += w;
          } else {
            b.add(tr.target, v * w, w);
          }
          break;
        }
        case TrackKind::Rotation: {
          Quat q = linear ? quat_slerp(tr.rotations[k.i0], tr.rotations[k.i1], k.t) : tr.rotations[k.i0];
          if (auto* entry = rotation.find(tr.target)) {
            // Here sum is a running mean, not a total: the new sample pulls it by its share of the
            // weight so far. Weights 1, 1 and 2 give steps of 1/2 and then 2/4. With three or more
            // actions the order can affect the result.
            entry->sum = quat_slerp(entry->sum, q, std::clamp(w / (entry->weight + w), 0.0f, 1.0f));
            entry->weight += w;
          } else {
            rotation.add(tr.target, q, w);
          }
          break;
        }
        case TrackKind::Scalar: {
          if (tr.property != track_property::kEmissive) break;
          float v0 = tr.scalars[k.i0];
          float v = linear ? v0 + (tr.scalars[k.i1] - v0) * k.t : v0;
          if (auto* entry = emissive.find(tr.target)) {
            entry->sum += v * w;
            entry->weight += w;
          } else {
            emissive.add(tr.target, v * w, w);
          }
          break;
        }
      }
    }
  }
  // Failures (stale targets) are passed over.
  auto mean = [](const Vec3& sum, float w) { return Vec3{sum[0] / w, sum[1] / w, sum[2] / w}; };
  // Dividing by the gathered weight means weights need not add up to 1: x = 4 at weight 1 and x =
  // 0 at weight 3 give 4 / 4 = 1. An entry exists only after a weight above 1e-6, so the divisor
  // is not zero.
  for (const auto& e : position.entries) (void)world.set_position(e.id, mean(e.sum, e.weight));
  for (const auto& e : scale.entries) (void)world.set_scale(e.id, mean(e.sum, e.weight));
  for (const auto& e : rotation.entries) (void)world.set_rotation_quat(e.id, e.sum);
  for (const auto& e : emissive.entries) (void)world.set_emissive(e.id, std::max(e.sum / e.weight, 0.0f));
}

}  // namespace vesk3d
