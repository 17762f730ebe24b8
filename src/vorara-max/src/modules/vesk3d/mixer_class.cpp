// The AnimationMixer script class: one-track clips of an object's position, rotation or scale,
// actions that play them, and the update that advances, samples, blends and writes them into a
// world through the engine's mixer.
#include "modules/vesk3d/vesk3d_module.h"
#include "vesk-pal/text.h"
#include "vesk3d/world/anim.h"
#include "vorara-max/binding/signature.h"
#include "vorara-max/machine.h"

namespace vorara_max::vesk3d_module {

namespace {

using vesk3d::AnimationTrack;

// The way from a script object to its mixer and lock, used by every method below. The payload is
// not checked for null, which rests on the VM's rule. The methods convert their arguments first,
// then lock, then touch the state, so a bad argument returns without having changed the mixer.
Guarded<vesk3d::AnimationMixer>& mixer_of(Heap& heap, Value receiver) {
  // The VM calls a member only on an object of its class.
  return *payload_of<AnimationMixerObject>(heap, receiver)->state;
}

// A missing argument becomes None, which leaves it to the converter that receives it to accept or
// refuse it.
Value arg(const BoundArgs& a, std::string_view name) { return bound_args_get(a, name).value_or(Value::none()); }

// What the three add methods differ in: the property, the name of the key list and its message.
struct ClipKind {
  uint8_t property;
  // `keys` is both the argument name that add_clip() looks up and the name it gives the converter,
  // so it must match the signature in kMethods.
  std::string_view keys, mismatch;
};
// The kinds are constants at namespace scope because add_clip() takes one by reference as a
// template argument, which requires static storage.
constexpr ClipKind kPosition{vesk3d::track_property::kPosition, "values",
                             "times and values must have the same length"};
constexpr ClipKind kRotation{vesk3d::track_property::kRotation, "euler_deg",
                             "times and euler_deg must have the same length"};
constexpr ClipKind kScale{vesk3d::track_property::kScale, "values", "times and values must have the same length"};

// Compiled once for each ClipKind. It converts the arguments, builds a complete track without the
// lock, and only then appends it to the mixer under the lock.
template <const ClipKind& K>
VmResult<Value> add_clip(Machine& m, Value self, const BoundArgs& a) {
  std::string name = VESK_TRY(arg_to_string(a, m.heap, "name"));
  const vesk3d::ObjectId target = VESK_TRY(arg_object_id(m.heap, a, "obj"));
  std::vector<float> times = VESK_TRY(arg_to_f32_list(m.heap, arg(a, "times"), "times"));
  std::vector<vesk3d::Vec3> keys = VESK_TRY(arg_to_vec3_list(m.heap, arg(a, K.keys), K.keys));
  // Times and keys belong together by position, so three times with two keys is a ValueError. Two
  // empty lists have equal lengths and pass this test.
  if (times.size() != keys.size()) return vesk_pal::fail(pyerr_new("ValueError", std::string(K.mismatch)));
  AnimationTrack track;
  // The branch is chosen at compile time. Rotation keys arrive as Euler angles in degrees and go
  // through a conversion, while positions and scales are stored as the vectors given, with the
  // track marked as Vector to match.
  if constexpr (K.property == vesk3d::track_property::kRotation) {
    track = vesk3d::rotation_track_from_euler_deg(target, std::move(times), keys);
  } else {
    track.kind = vesk3d::TrackKind::Vector;
    track.property = K.property;
    track.target = target;
    track.times = std::move(times);
    track.vectors = std::move(keys);
  }
  auto& g = mixer_of(m.heap, self);
  std::lock_guard<std::mutex> hold(g.lock);
  // The script gets the number the mixer gave the clip, to pass to play() as `clip_index`.
  return Value::small_int(static_cast<int64_t>(g.state.add_clip(std::move(name), std::move(track))));
}

VmResult<Value> play(Machine& m, Value self, const BoundArgs& a) {
  const uint64_t clip = VESK_TRY(arg_to_index(m.heap, a, "clip_index"));
  // The mode is lowered before the lookup, so "Repeat" and "repeat" are the same. The error
  // message shows the lowered name.
  const std::string mode_name = ascii_lower(VESK_TRY(arg_text_or(m.heap, a, "loop_mode", "repeat")));
  const std::optional<vesk3d::LoopMode> mode = vesk3d::loop_mode_from_name(mode_name);
  if (!mode) return vesk_pal::fail(pyerr_new("ValueError", vesk_pal::cat("unknown loop_mode: ", mode_name)));
  auto& g = mixer_of(m.heap, self);
  std::lock_guard<std::mutex> hold(g.lock);
  // Checked under the same lock that covers the play() call, so the list cannot change in between.
  // With two clips, 0 and 1 pass and 2 raises IndexError. The test uses the full 64 bits, before
  // the cast to size_t.
  if (clip >= g.state.clips.size())
    return vesk_pal::fail(pyerr_new("IndexError", vesk_pal::cat("clip_index ", clip, " out of range")));
  // This number is the `action_index` that set_weight(), set_speed(), pause() and stop() take.
  return Value::small_int(static_cast<int64_t>(g.state.play(static_cast<size_t>(clip), *mode)));
}

// Runs `change` on the action at `action_index`; an index past the end changes nothing.
template <class F>
VmResult<Value> change_action(Machine& m, Value self, uint64_t index, F&& change) {
  // `change` runs with the lock held, so it must work on the mixer it is handed and not call a
  // script method of the same object, which would lock the mutex a second time.
  auto& g = mixer_of(m.heap, self);
  std::lock_guard<std::mutex> hold(g.lock);
  if (index < g.state.actions.size()) change(g.state, static_cast<size_t>(index));
  return Value::none();
}

VmResult<Value> set_weight(Machine& m, Value self, const BoundArgs& a) {
  const uint64_t index = VESK_TRY(arg_to_index(m.heap, a, "action_index"));
  const float weight = VESK_TRY(arg_f32_required(m.heap, a, "weight"));
  return change_action(m, self, index, [weight](vesk3d::AnimationMixer& mixer, size_t i) {
    // The weight has a lower bound only: -1 becomes 0, while 0.5 and 2.5 are kept.
    mixer.actions[i].weight = weight > 0 ? weight : 0.0f;  // NaN too
  });
}

// The speed is stored as given, so zero and negative values reach the mixer unchanged.
VmResult<Value> set_speed(Machine& m, Value self, const BoundArgs& a) {
  const uint64_t index = VESK_TRY(arg_to_index(m.heap, a, "action_index"));
  const float speed = VESK_TRY(arg_f32_required(m.heap, a, "speed"));
  return change_action(m, self, index,
                       [speed](vesk3d::AnimationMixer& mixer, size_t i) { mixer.actions[i].speed = speed; });
}

// Only the `playing` flag is cleared and the action's other fields stay as they are. stop() goes
// through the mixer's own function instead.
VmResult<Value> pause(Machine& m, Value self, const BoundArgs& a) {
  const uint64_t index = VESK_TRY(arg_to_index(m.heap, a, "action_index"));
  return change_action(m, self, index,
                       [](vesk3d::AnimationMixer& mixer, size_t i) { mixer.actions[i].playing = false; });
}

VmResult<Value> stop(Machine& m, Value self, const BoundArgs& a) {
  const uint64_t index = VESK_TRY(arg_to_index(m.heap, a, "action_index"));
  return change_action(m, self, index, [](vesk3d::AnimationMixer& mixer, size_t i) { mixer.stop(i); });
}

// The lock is held for the whole engine update, so no clip or action can be added or changed
// halfway. The world is passed by reference, and the sampled values land in the script's own world
// object.
VmResult<Value> update(Machine& m, Value self, const BoundArgs& a) {
  const float dt = VESK_TRY(arg_f32_required(m.heap, a, "dt"));
  WorldObject* world = VESK_TRY(arg_world(m.heap, arg(a, "world")));
  auto& g = mixer_of(m.heap, self);
  std::lock_guard<std::mutex> hold(g.lock);
  g.state.update(dt, world->world);
  return Value::none();
}

// The argument names in each signature must be the ones its handler looks up. The default 'repeat'
// also stands in play(), so change both together.
constexpr NativeMethod kMethods[] = {
    {"add_position_clip", "add_position_clip(name, obj, times, values)", &add_clip<kPosition>},
    {"add_rotation_clip", "add_rotation_clip(name, obj, times, euler_deg)", &add_clip<kRotation>},
    {"add_scale_clip", "add_scale_clip(name, obj, times, values)", &add_clip<kScale>},
    {"play", "play(clip_index, loop_mode='repeat')", &play},
    {"set_weight", "set_weight(action_index, weight)", &set_weight},
    {"set_speed", "set_speed(action_index, speed)", &set_speed},
    {"pause", "pause(action_index)", &pause},
    {"stop", "stop(action_index)", &stop},
    {"update", "update(dt, world)", &update},
};

}  // namespace

std::string AnimationMixerObject::debug_text() const { return repr(); }

// Takes the lock to read the clip count, and debug_text() does so through it; neither may be
// called while the mixer's lock is held.
std::string AnimationMixerObject::repr() const {
  std::lock_guard<std::mutex> hold(state->lock);
  return vesk_pal::cat("<vesk3d.AnimationMixer clips=", state->state.clips.size(), ">");
}

// Maps camelCase spellings to the names in kMethods. Single-word methods such as play and stop
// need no row, and a name without one gives nullopt.
std::optional<std::string> AnimationMixerObject::rename_method(std::string_view name) const {
  static constexpr std::pair<std::string_view, std::string_view> kAliases[] = {
      {"addPositionClip", "add_position_clip"},
      {"addRotationClip", "add_rotation_clip"},
      {"addScaleClip", "add_scale_clip"},
      {"setWeight", "set_weight"},
      {"setSpeed", "set_speed"},
  };
  for (const auto& [alias, member] : kAliases)
    if (alias == name) return std::string(member);
  return std::nullopt;
}

std::span<const NativeMethod> AnimationMixerObject::methods() const { return kMethods; }

// The mixer starts in its default state; clips and actions come only through the methods.
VmResult<Value> make_animation_mixer(Machine& m, const BoundArgs&) {
  auto obj = std::make_unique<AnimationMixerObject>();
  obj->state = std::make_shared<Guarded<vesk3d::AnimationMixer>>();
  return heap_alloc(m.heap, NativeHeapObject{std::move(obj)});
}

}  // namespace vorara_max::vesk3d_module
