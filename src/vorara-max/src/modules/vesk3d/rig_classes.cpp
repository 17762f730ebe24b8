// The Skeleton, OrbitController and FirstPersonController script classes: a bone hierarchy over
// the engine's skeleton, and two camera helpers that keep a pose and write it into a world's
// camera on request. Each method converts its arguments first, then holds the state's lock once.
#include <cmath>
#include <cstdio>

#include "modules/vesk3d/vesk3d_module.h"
#include "vesk-pal/text.h"
#include "vesk3d/world/rigs.h"
#include "vesk3d/world/skin.h"
#include "vorara-max/binding/signature.h"
#include "vorara-max/machine.h"

namespace vorara_max::vesk3d_module {

namespace {

using vesk3d::Vec3;
using vesk3d::operator+;
using vesk3d::operator*;

// The bound stops short of a quarter turn: 1.48 radians is about 84.8 degrees. At pi/2 the
// cos(pitch) factor in pan's view direction would vanish and leave no horizontal part to build the
// right vector from. OrbitState repeats both numbers as its own defaults, so they have to change
// together.
constexpr float kMinPitch = -1.48f, kMaxPitch = 1.48f;

// Takes no lock itself: the reference leads to the record holding both the mutex and the state,
// and the caller locks before reading `state`. The pointers are followed unchecked, which relies
// on the make_ functions filling `state` before the object reaches the heap.
template <class Object>
auto& state_of(Heap& heap, Value receiver) {
  // The VM calls a member only on an object of its class.
  return *payload_of<Object>(heap, receiver)->state;
}

// Clamps with a NaN taken to the lower bound.
float clamp_f(float v, float lo, float hi) { return std::fmin(std::fmax(v, lo), hi); }

// Folds None into "absent", so an optional parameter passed as None keeps its default instead of
// reaching a conversion that would reject it.
std::optional<Value> given(const BoundArgs& a, std::string_view name) {
  std::optional<Value> v = bound_args_get(a, name);
  if (v && v->is_none()) return std::nullopt;
  return v;
}

// --- Skeleton -------------------------------------------------------------------------------------

VmResult<Value> add_bone(Machine& m, Value self, const BoundArgs& a) {
  std::string name = VESK_TRY(arg_to_string(a, m.heap, "name"));
  std::optional<size_t> parent;
  // The test comes first because arg_to_index refuses None; a bone without a parent has to bypass
  // it and leave the optional empty.
  if (given(a, "parent")) parent = static_cast<size_t>(VESK_TRY(arg_to_index(m.heap, a, "parent")));
  Vec3 local{0, 0, 0};
  if (std::optional<Value> v = given(a, "local_pos")) local = VESK_TRY(arg_to_vec3(m.heap, *v, "local_pos"));
  auto& g = state_of<SkeletonObject>(m.heap, self);
  std::lock_guard<std::mutex> hold(g.lock);
  // The parent index is not range-checked here. The engine decides, and its error text becomes a
  // ValueError, while the methods that address an existing bone raise IndexError.
  vesk_pal::Result<size_t> index = g.state.add_bone(std::move(name), parent, local);
  if (!index) return vesk_pal::fail(pyerr_new("ValueError", std::move(index).error()));
  // This index is what a script passes back as `index` to the other bone methods or as `parent` to
  // a later add_bone.
  return Value::small_int(static_cast<int64_t>(*index));
}

VmResult<Value> compute_inverse_binds(Machine& m, Value self, const BoundArgs&) {
  auto& g = state_of<SkeletonObject>(m.heap, self);
  std::lock_guard<std::mutex> hold(g.lock);
  g.state.compute_inverse_binds();
  return Value::none();
}

VmResult<Value> set_bone_rotation_euler_deg(Machine& m, Value self, const BoundArgs& a) {
  const uint64_t index = VESK_TRY(arg_to_index(m.heap, a, "index"));
  const Vec3 deg = VESK_TRY(arg_vec3(m.heap, a, "deg"));
  auto& g = state_of<SkeletonObject>(m.heap, self);
  std::lock_guard<std::mutex> hold(g.lock);
  // The engine judges the index and takes the angles in degrees, unconverted; its own text goes
  // into the IndexError.
  vesk_pal::Result<void> r = g.state.set_bone_rotation_euler_deg(static_cast<size_t>(index), deg);
  if (!r) return vesk_pal::fail(pyerr_new("IndexError", std::move(r).error()));
  return Value::none();
}

VmResult<Value> skeleton_update(Machine& m, Value self, const BoundArgs&) {
  auto& g = state_of<SkeletonObject>(m.heap, self);
  std::lock_guard<std::mutex> hold(g.lock);
  g.state.update();
  return Value::none();
}

VmResult<Value> bone_world_position(Machine& m, Value self, const BoundArgs& a) {
  const uint64_t index = VESK_TRY(arg_to_index(m.heap, a, "index"));
  auto& g = state_of<SkeletonObject>(m.heap, self);
  // The position is copied out inside the inner scope so that the error text and the script list
  // are built after the mutex is released. An empty optional means the index names no bone.
  std::optional<Vec3> p;
  {
    std::lock_guard<std::mutex> hold(g.lock);
    p = g.state.bone_world_position(static_cast<size_t>(index));
  }
  if (!p) return vesk_pal::fail(pyerr_new("IndexError", vesk_pal::cat("bone index ", index, " out of range")));
  return float_list(m.heap, *p);
}

// Handlers fetch arguments by the parameter names written in these signatures, so renaming a
// parameter means changing both places. The aliases in kSkeletonAliases point at the first column.
constexpr NativeMethod kSkeletonMethods[] = {
    {"add_bone", "add_bone(name, parent=None, local_pos=None)", &add_bone},
    {"compute_inverse_binds", "compute_inverse_binds()", &compute_inverse_binds},
    {"set_bone_rotation_euler_deg", "set_bone_rotation_euler_deg(index, deg)", &set_bone_rotation_euler_deg},
    {"update", "update()", &skeleton_update},
    {"bone_world_position", "bone_world_position(index)", &bone_world_position},
};

// --- OrbitController -----------------------------------------------------------------------------

VmResult<Value> rotate(Machine& m, Value self, const BoundArgs& a) {
  const float yaw = VESK_TRY(arg_f32_required(m.heap, a, "delta_yaw"));
  const float pitch = VESK_TRY(arg_f32_required(m.heap, a, "delta_pitch"));
  auto& g = state_of<OrbitControllerObject>(m.heap, self);
  std::lock_guard<std::mutex> hold(g.lock);
  OrbitState& s = g.state;
  // Only the goal moves; the visible pose follows in orbit_update. Yaw is never wrapped, so easing
  // runs on smoothly past a full turn instead of swinging back at 2 pi.
  s.goal.yaw += yaw;
  // The sum is clamped, not the step: a goal pitch of 0.45 with a delta of 2.0 gives 2.45 and is
  // stored as 1.48.
  s.goal.pitch = clamp_f(s.goal.pitch + pitch, s.min_pitch, s.max_pitch);
  return Value::none();
}

VmResult<Value> zoom(Machine& m, Value self, const BoundArgs& a) {
  const float delta = VESK_TRY(arg_f32_required(m.heap, a, "delta"));
  auto& g = state_of<OrbitControllerObject>(m.heap, self);
  std::lock_guard<std::mutex> hold(g.lock);
  OrbitState& s = g.state;
  // Zooming is proportional: delta 1 gives 0.9, so a distance of 8 becomes 7.2. The clamp limits
  // one call to a fifth or five times the distance; delta 10 would otherwise give 0 and collapse
  // the orbit.
  const float factor = clamp_f(1.0f - 0.1f * delta, 0.2f, 5.0f);
  s.goal.distance = clamp_f(s.goal.distance * factor, s.min_distance, s.max_distance);
  return Value::none();
}

VmResult<Value> pan(Machine& m, Value self, const BoundArgs& a) {
  const float dx = VESK_TRY(arg_f32_required(m.heap, a, "dx"));
  const float dy = VESK_TRY(arg_f32_required(m.heap, a, "dy"));
  auto& g = state_of<OrbitControllerObject>(m.heap, self);
  std::lock_guard<std::mutex> hold(g.lock);
  OrbitState& s = g.state;
  // The axes come from the current pose, so the drag matches the view as it is now, even while the
  // goal is still ahead of it.
  const float yaw = s.pose.yaw, pitch = s.pose.pitch;
  // From the eye towards the target, with the right and up of that view.
  const Vec3 f = vesk3d::normalize(
      {-std::sin(yaw) * std::cos(pitch), -std::sin(pitch), -std::cos(yaw) * std::cos(pitch)});
  // Turns the horizontal part of f by a quarter. With yaw and pitch 0, f is (0, 0, -1), r is (1,
  // 0, 0) and u is (0, 1, 0). The pitch bounds keep that horizontal part from vanishing.
  const Vec3 r = vesk3d::normalize({-f[2], 0, f[0]});
  const Vec3 u = vesk3d::normalize(vesk3d::cross(r, f));
  // Scaling by distance keeps the drag in proportion to the view: at distance 8, k is 0.016, so dx
  // = 100 shifts the goal's target by 1.6 units against the right vector.
  const float k = 0.002f * s.pose.distance;
  s.goal.target = s.goal.target + r * (-dx * k) + u * (dy * k);
  return Value::none();
}

VmResult<Value> orbit_update(Machine& m, Value self, const BoundArgs& a) {
  const float dt = VESK_TRY(arg_f32(m.heap, a, "dt", 0.0));
  auto& g = state_of<OrbitControllerObject>(m.heap, self);
  std::lock_guard<std::mutex> hold(g.lock);
  OrbitState& s = g.state;
  // Exponential easing: with damping 12 and dt 1/60, k is 1 - exp(-0.2), about 0.18 of the
  // remaining gap. Two half steps close the same gap as one whole step, so the speed does not
  // depend on the frame rate. A dt or damping of zero or less gives k = 1, so update() without an
  // argument jumps straight to the goal.
  const float k = dt <= 0 || s.damping <= 0 ? 1.0f : 1.0f - std::exp(-s.damping * dt);
  auto ease = [k](float& current, float goal) { current += (goal - current) * k; };
  ease(s.pose.yaw, s.goal.yaw);
  ease(s.pose.pitch, s.goal.pitch);
  ease(s.pose.distance, s.goal.distance);
  for (size_t i = 0; i < 3; ++i) ease(s.pose.target[i], s.goal.target[i]);
  return Value::none();
}

VmResult<Value> orbit_apply(Machine& m, Value self, const BoundArgs& a) {
  WorldObject* world = VESK_TRY(arg_world(m.heap, bound_args_get(a, "world").value_or(Value::none())));
  auto& g = state_of<OrbitControllerObject>(m.heap, self);
  std::lock_guard<std::mutex> hold(g.lock);
  // Writes the eased pose, not the goal, so a rotate, zoom or pan shows up only once update has
  // run. The lock covers the controller alone; the world has no mutex and belongs to the VM's
  // thread.
  g.state.pose.apply(world->world);
  return Value::none();
}

VmResult<Value> orbit_eye(Machine& m, Value self, const BoundArgs&) {
  auto& g = state_of<OrbitControllerObject>(m.heap, self);
  // Computed under the lock and turned into a script list after it, as in bone_world_position.
  Vec3 eye;
  {
    std::lock_guard<std::mutex> hold(g.lock);
    eye = g.state.pose.eye();
  }
  return float_list(m.heap, eye);
}

constexpr NativeMethod kOrbitMethods[] = {
    {"rotate", "rotate(delta_yaw, delta_pitch)", &rotate},
    {"zoom", "zoom(delta)", &zoom},
    {"pan", "pan(dx, dy)", &pan},
    {"update", "update(dt=0.0)", &orbit_update},
    {"apply", "apply(world)", &orbit_apply},
    {"eye", "eye()", &orbit_eye},
};

// --- FirstPersonController -------------------------------------------------------------------------

VmResult<Value> look(Machine& m, Value self, const BoundArgs& a) {
  const float dx = VESK_TRY(arg_f32_required(m.heap, a, "dx"));
  const float dy = VESK_TRY(arg_f32_required(m.heap, a, "dy"));
  auto& g = state_of<FirstPersonControllerObject>(m.heap, self);
  std::lock_guard<std::mutex> hold(g.lock);
  FirstPersonState& s = g.state;
  // Input acts on the pose at once, with no goal or easing in between. At the default sensitivity
  // of 0.003, dx = 100 lowers yaw by 0.3 radians.
  s.pose.yaw -= dx * s.look_sensitivity;
  // FirstPersonState carries no pitch bounds of its own, so the file's constants apply here and in
  // the constructor.
  s.pose.pitch = clamp_f(s.pose.pitch - dy * s.look_sensitivity, kMinPitch, kMaxPitch);
  return Value::none();
}

VmResult<Value> move_local(Machine& m, Value self, const BoundArgs& a) {
  const float forward = VESK_TRY(arg_f32_required(m.heap, a, "forward"));
  const float right = VESK_TRY(arg_f32_required(m.heap, a, "right"));
  const float up = VESK_TRY(arg_f32_required(m.heap, a, "up"));
  // The time step is required here, unlike the one of OrbitController's update, which may be left
  // out.
  const float dt = VESK_TRY(arg_f32_required(m.heap, a, "dt"));
  auto& g = state_of<FirstPersonControllerObject>(m.heap, self);
  std::lock_guard<std::mutex> hold(g.lock);
  g.state.pose.move(forward, right, up, dt);
  return Value::none();
}

VmResult<Value> first_person_apply(Machine& m, Value self, const BoundArgs& a) {
  WorldObject* world = VESK_TRY(arg_world(m.heap, bound_args_get(a, "world").value_or(Value::none())));
  auto& g = state_of<FirstPersonControllerObject>(m.heap, self);
  std::lock_guard<std::mutex> hold(g.lock);
  // No update call is needed beforehand, since look and move_local change this very pose.
  g.state.pose.apply(world->world);
  return Value::none();
}

VmResult<Value> position(Machine& m, Value self, const BoundArgs&) {
  auto& g = state_of<FirstPersonControllerObject>(m.heap, self);
  Vec3 p;
  {
    std::lock_guard<std::mutex> hold(g.lock);
    p = g.state.pose.position;
  }
  return float_list(m.heap, p);
}

constexpr NativeMethod kFirstPersonMethods[] = {
    {"look", "look(dx, dy)", &look},
    {"move_local", "move_local(forward, right, up, dt)", &move_local},
    {"apply", "apply(world)", &first_person_apply},
    {"position", "position()", &position},
};

std::string two_decimals(float v) {
  // Room for any float: the largest has 39 digits before the point, and sign, point, two decimals
  // and terminator bring it to 44 characters.
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(v));
  return buf;
}

struct Alias {
  std::string_view alias, member;
};

// The row count is deduced from the array, so a table can grow without other changes. Matching is
// exact and case-sensitive, and an empty result means the name is no alias.
template <size_t N>
std::optional<std::string> alias_of(std::string_view name, const Alias (&rows)[N]) {
  for (const Alias& a : rows)
    if (a.alias == name) return std::string(a.member);
  return std::nullopt;
}

// `update` has no row because it is spelled alike in both naming styles.
constexpr Alias kSkeletonAliases[] = {
    {"addBone", "add_bone"},
    {"computeInverseBinds", "compute_inverse_binds"},
    {"setBoneRotationEulerDeg", "set_bone_rotation_euler_deg"},
    {"boneWorldPosition", "bone_world_position"},
};

}  // namespace

// --- Skeleton -------------------------------------------------------------------------------------

std::string SkeletonObject::debug_text() const {
  // length() takes the lock itself, so this must not be called with it held: std::mutex is not
  // recursive. The same goes for repr. The dereference is valid because length() here never
  // returns an empty optional.
  return vesk_pal::cat("Skeleton { bones: ", *length(), " }");
}

std::string SkeletonObject::repr() const { return vesk_pal::cat("<vesk3d.Skeleton bones=", *length(), ">"); }

std::optional<uint64_t> SkeletonObject::length() const {
  std::lock_guard<std::mutex> hold(state->lock);
  return state->state.bones.size();
}

std::optional<std::string> SkeletonObject::rename_method(std::string_view name) const {
  return alias_of(name, kSkeletonAliases);
}

std::span<const NativeMethod> SkeletonObject::methods() const { return kSkeletonMethods; }

VmResult<Value> make_skeleton(Machine& m, const BoundArgs&) {
  auto obj = std::make_unique<SkeletonObject>();
  // The record must exist before the object is handed to the heap, since every method and text
  // form follows this pointer unchecked.
  obj->state = std::make_shared<Guarded<vesk3d::Skeleton>>();
  return heap_alloc(m.heap, NativeHeapObject{std::move(obj)});
}

// --- OrbitController -----------------------------------------------------------------------------

std::string OrbitControllerObject::debug_text() const { return repr(); }

std::string OrbitControllerObject::repr() const {
  // Shows the pose rather than the goal, so the text stays the same after a rotate until update
  // runs. debug_text forwards here and therefore takes the lock too.
  std::lock_guard<std::mutex> hold(state->lock);
  const vesk3d::OrbitController& p = state->state.pose;
  return vesk_pal::cat("<vesk3d.OrbitController yaw=", two_decimals(p.yaw), " pitch=", two_decimals(p.pitch),
                       " dist=", two_decimals(p.distance), ">");
}

std::span<const NativeMethod> OrbitControllerObject::methods() const { return kOrbitMethods; }

VmResult<Value> make_orbit_controller(Machine& m, const BoundArgs& a) {
  OrbitState s;
  if (std::optional<Value> v = given(a, "target")) s.pose.target = VESK_TRY(arg_to_vec3(m.heap, *v, "target"));
  s.pose.yaw = VESK_TRY(arg_f32(m.heap, a, "yaw", 0.65));
  s.pose.pitch = clamp_f(VESK_TRY(arg_f32(m.heap, a, "pitch", 0.45)), kMinPitch, kMaxPitch);
  // Starts within the bounds that zoom keeps: a distance of 0 becomes 0.2, and 1000 becomes 500.
  s.pose.distance = clamp_f(VESK_TRY(arg_f32(m.heap, a, "distance", 8.0)), s.min_distance, s.max_distance);
  // Without this copy the first update would ease away from the requested pose towards a default
  // one.
  s.goal = s.pose;
  auto obj = std::make_unique<OrbitControllerObject>();
  obj->state = std::make_shared<Guarded<OrbitState>>();
  // Only the inner state is assigned, because the mutex makes the guarded record itself
  // uncopyable. No lock is needed while nothing else can reach the object.
  obj->state->state = s;
  return heap_alloc(m.heap, NativeHeapObject{std::move(obj)});
}

// --- FirstPersonController -------------------------------------------------------------------------

std::string FirstPersonControllerObject::debug_text() const { return repr(); }

std::string FirstPersonControllerObject::repr() const {
  std::lock_guard<std::mutex> hold(state->lock);
  return vesk_pal::cat("<vesk3d.FirstPersonController pos=", f32_list_text(state->state.pose.position), ">");
}

std::optional<std::string> FirstPersonControllerObject::rename_method(std::string_view name) const {
  // The other members are single words and need no second spelling, so one comparison replaces a
  // table.
  if (name == "moveLocal") return std::string("move_local");
  return std::nullopt;
}

std::span<const NativeMethod> FirstPersonControllerObject::methods() const { return kFirstPersonMethods; }

VmResult<Value> make_first_person_controller(Machine& m, const BoundArgs& a) {
  FirstPersonState s;
  // Set before the argument is read, so an absent or None position keeps this start point.
  s.pose.position = {0, 1.7f, 5.0f};
  if (std::optional<Value> v = given(a, "position")) s.pose.position = VESK_TRY(arg_to_vec3(m.heap, *v, "position"));
  s.pose.yaw = VESK_TRY(arg_f32(m.heap, a, "yaw", 0.0));
  s.pose.pitch = clamp_f(VESK_TRY(arg_f32(m.heap, a, "pitch", 0.0)), kMinPitch, kMaxPitch);
  s.pose.move_speed = VESK_TRY(arg_f32(m.heap, a, "move_speed", 5.0));
  auto obj = std::make_unique<FirstPersonControllerObject>();
  obj->state = std::make_shared<Guarded<FirstPersonState>>();
  // Filled without the lock, as in make_orbit_controller, before the object becomes reachable.
  obj->state->state = s;
  return heap_alloc(m.heap, NativeHeapObject{std::move(obj)});
}

}  // namespace vorara_max::vesk3d_module
