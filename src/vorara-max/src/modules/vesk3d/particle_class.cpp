// The ParticleSystem script class: its constructor, text forms and methods (burst, update,
// clear, active_count, set_origin). Each method converts its arguments, then holds the system's
// lock for its whole update.
#include "modules/vesk3d/vesk3d_module.h"
#include "vesk-pal/text.h"
#include "vorara-max/binding/signature.h"
#include "vorara-max/machine.h"

namespace vorara_max::vesk3d_module {

namespace {

// Gives the methods below the system together with its lock. The payload is dereferenced without a
// null check, which relies on the VM's rule. The reference points into shared state, so `state`
// may be touched only while `lock` is held.
Guarded<vesk3d::ParticleSystem>& system_of(Heap& heap, Value receiver) {
  // The VM calls a member only on an object of its class.
  return *payload_of<ParticleSystemObject>(heap, receiver)->system;
}

VmResult<Value> burst(Machine& m, Value self, const BoundArgs& a) {
  const uint64_t count = VESK_TRY(arg_to_index(m.heap, a, "count"));
  auto& g = system_of(m.heap, self);
  std::lock_guard<std::mutex> hold(g.lock);
  // The count is passed on as converted; this method sets no upper limit of its own.
  g.state.burst(count);
  return Value::none();
}

VmResult<Value> update(Machine& m, Value self, const BoundArgs& a) {
  const float dt = VESK_TRY(arg_f32_required(m.heap, a, "dt"));
  auto& g = system_of(m.heap, self);
  std::lock_guard<std::mutex> hold(g.lock);
  g.state.update(dt);
  return Value::none();
}

VmResult<Value> clear(Machine& m, Value self, const BoundArgs&) {
  auto& g = system_of(m.heap, self);
  std::lock_guard<std::mutex> hold(g.lock);
  g.state.clear();
  return Value::none();
}

// Gives the same number as length(), but takes the lock itself and returns a script integer.
VmResult<Value> active_count(Machine& m, Value self, const BoundArgs&) {
  auto& g = system_of(m.heap, self);
  std::lock_guard<std::mutex> hold(g.lock);
  return Value::small_int(static_cast<int64_t>(g.state.active_count()));
}

VmResult<Value> set_origin(Machine& m, Value self, const BoundArgs& a) {
  const vesk3d::Vec3 pos =
      VESK_TRY(arg_to_vec3(m.heap, bound_args_get(a, "pos").value_or(Value::none()), "pos"));
  auto& g = system_of(m.heap, self);
  std::lock_guard<std::mutex> hold(g.lock);
  // The whole vector is replaced under the lock, so an update() running on another thread cannot
  // see a half-written origin. Only the setting changes here; no particle is touched.
  g.state.settings.origin = pos;
  return Value::none();
}

constexpr NativeMethod kMethods[] = {
    {"burst", "burst(count)", &burst},
    {"update", "update(dt)", &update},
    {"clear", "clear()", &clear},
    {"active_count", "active_count()", &active_count},
    {"set_origin", "set_origin(pos)", &set_origin},
};

}  // namespace

// length() takes the lock and always returns a value here, so neither text form may be called with
// the lock held.
std::string ParticleSystemObject::debug_text() const {
  return vesk_pal::cat("ParticleSystem { active: ", *length(), " }");
}

std::string ParticleSystemObject::repr() const {
  return vesk_pal::cat("<vesk3d.ParticleSystem active=", *length(), ">");
}

std::optional<uint64_t> ParticleSystemObject::length() const {
  std::lock_guard<std::mutex> hold(system->lock);
  return system->state.active_count();
}

// Only the two names of more than one word have a camelCase spelling; for the others nullopt means
// there is no alias.
std::optional<std::string> ParticleSystemObject::rename_method(std::string_view name) const {
  if (name == "activeCount") return std::string("active_count");
  if (name == "setOrigin") return std::string("set_origin");
  return std::nullopt;
}

std::span<const NativeMethod> ParticleSystemObject::methods() const {
  return kMethods;
}

VmResult<Value> make_particle_system(Machine& m, const BoundArgs& a) {
  vesk3d::ParticleSettings settings;
  // The defaults here repeat those in the module's entry table and must agree with them. A failed
  // conversion returns at once, before any object is made.
  settings.max_particles = VESK_TRY(arg_to_count(m.heap, a, "max_particles", 1024));
  settings.emit_rate = VESK_TRY(arg_f32(m.heap, a, "emit_rate", 60.0));
  settings.start_size = VESK_TRY(arg_f32(m.heap, a, "start_size", 0.14));
  settings.end_size = VESK_TRY(arg_f32(m.heap, a, "end_size", 0.02));
  auto obj = std::make_unique<ParticleSystemObject>();
  obj->system = std::make_shared<Guarded<vesk3d::ParticleSystem>>();
  // The state is filled in without the lock because no script can reach the object until
  // heap_alloc() has returned it.
  obj->system->state = vesk3d::particle_system_new(settings);
  return heap_alloc(m.heap, NativeHeapObject{std::move(obj)});
}

}  // namespace vorara_max::vesk3d_module
