// World3D members about the world as a whole: the camera, picking by ray, the scene-tree dump,
// the counts, point and spot lights, and the attachment of batches and particle systems (the
// world appends its own copy, taken under the object's lock).
#include "modules/vesk3d/vesk3d_module.h"
#include "vesk3d/world/frame.h"
#include "vesk3d/world/inspect.h"
#include "vesk3d/world/pick.h"
#include "vorara-max/binding/signature.h"
#include "vorara-max/dict.h"
#include "vorara-max/machine.h"

namespace vorara_max::vesk3d_module {

namespace {

using vesk3d::Vec3;
using vesk3d::Vec4;

// The World3D script methods here are free functions gathered in the table kMethods, which
// world_scene_methods hands out. Those that take arguments read them all through VESK_TRY before
// touching the world, so a bad argument returns its error and leaves the world as it was. Results
// go back as None, as an integer from index_value, or as a dict built by str_dict. The attaching
// methods share one template, attach, which copies the object's state through copy_of and then
// moves that copy into the world.
constexpr Vec4 kWhite{1, 1, 1, 1};

// Serves both for counts and for the indices the world hands back.
Value index_value(size_t n) {
  return Value::small_int(static_cast<int64_t>(n));
}

// A dict of str keys in the order given; it takes over the values' references.
VmResult<Value> str_dict(Heap& heap,
                         std::initializer_list<std::pair<std::string_view, Value>> items) {
  std::vector<std::pair<Value, Value>> pairs;
  pairs.reserve(items.size());
  for (const auto& [key, value] : items)
    pairs.emplace_back(heap_new_str(heap, std::string(key)), value);
  VmResult<Value> d = dict_from_pairs(heap, pairs);
  // Runs whether or not the dict was built, so a failed build drops the keys made here and the
  // caller's values as well.
  for (const auto& [key, value] : pairs) {
    value_decref(heap, key);
    value_decref(heap, value);
  }
  return d;
}

// Both vectors are read before the camera moves, so a bad target does not leave it half changed.
VmResult<Value> look_at(Machine& m, Value self, const BoundArgs& a) {
  const Vec3 eye = VESK_TRY(arg_vec3(m.heap, a, "eye"));
  const Vec3 target = VESK_TRY(arg_vec3(m.heap, a, "target"));
  world_of(m.heap, self).look_at(eye, target);
  return Value::none();
}

VmResult<Value> raycast(Machine& m, Value self, const BoundArgs& a) {
  const float x = VESK_TRY(arg_f32_required(m.heap, a, "ndc_x"));
  const float y = VESK_TRY(arg_f32_required(m.heap, a, "ndc_y"));
  const float aspect = VESK_TRY(arg_f32(m.heap, a, "aspect", 1.0));
  std::optional<vesk3d::WorldHit> hit = vesk3d::raycast(world_of(m.heap, self), x, y, aspect);
  // A ray that hits nothing is an ordinary result, None, and not an error.
  if (!hit) return Value::none();
  Heap& h = m.heap;
  // The values are new objects whose references pass to str_dict, so nothing is released here.
  return str_dict(h, {{"name", heap_new_str(h, hit->name)},
                      {"distance", Value::from_double(hit->distance)},
                      {"point", float_list(h, hit->point)},
                      {"normal", float_list(h, hit->normal)},
                      {"id", new_object_id(h, hit->id)}});
}

VmResult<Value> inspect(Machine& m, Value self, const BoundArgs&) {
  return json_value(m, vesk3d::world_inspect(world_of(m.heap, self)));
}

VmResult<Value> alive_count(Machine& m, Value self, const BoundArgs&) {
  return index_value(world_of(m.heap, self).alive_count());
}

// Builds a whole frame just to count its plain draws, so a call costs as much as the frame build.
// Instanced and line batches are left out of this number; batch_counts reports them.
VmResult<Value> draw_count(Machine& m, Value self, const BoundArgs& a) {
  const float aspect = VESK_TRY(arg_f32(m.heap, a, "aspect", 1.0));
  return index_value(vesk3d::world_build_frame(world_of(m.heap, self), aspect).draws.size());
}

VmResult<Value> batch_counts(Machine& m, Value self, const BoundArgs& a) {
  const float aspect = VESK_TRY(arg_f32(m.heap, a, "aspect", 1.0));
  // One frame feeds all five numbers, so they describe the same moment and the same aspect.
  const vesk3d::RenderFrame frame = vesk3d::world_build_frame(world_of(m.heap, self), aspect);
  size_t instances = 0, segments = 0;
  for (const vesk3d::InstancedDraw& d : frame.instanced) instances += d.instance_count();
  // Two vertices make one segment: a batch of 6 vertices adds 3. The division is done per batch,
  // so an odd vertex in one batch cannot pair with one in the next.
  for (const vesk3d::LineBatchRef& l : frame.line_batches) segments += l.vertices->size() / 2;
  return str_dict(m.heap, {{"draws", index_value(frame.draws.size())},
                           {"instanced_batches", index_value(frame.instanced.size())},
                           {"total_instances", index_value(instances)},
                           {"line_batches", index_value(frame.line_batches.size())},
                           {"total_line_segments", index_value(segments)}});
}

// Drops alpha, since the lights take a three-part colour: {1, 1, 1, 1} becomes {1, 1, 1}.
Vec3 rgb(const Vec4& c) {
  return {c[0], c[1], c[2]};
}

// Fills a local light first and adds it once every argument has been read, so an error adds no
// light. The fallbacks 4.0 and 10.0 also stand in the signature text in kMethods; change both
// together.
VmResult<Value> add_point_light(Machine& m, Value self, const BoundArgs& a) {
  vesk3d::PointLight light;
  light.position = VESK_TRY(arg_vec3(m.heap, a, "position"));
  light.color = rgb(VESK_TRY(arg_to_color(m.heap, a, "color", kWhite)));
  light.intensity = VESK_TRY(arg_f32(m.heap, a, "intensity", 4.0));
  light.range = VESK_TRY(arg_f32(m.heap, a, "range", 10.0));
  return index_value(world_of(m.heap, self).add_point_light(light));
}

// Works as add_point_light does, with a direction and two cone angles in degrees besides. Its four
// numeric fallbacks are likewise repeated in kMethods.
VmResult<Value> add_spot_light(Machine& m, Value self, const BoundArgs& a) {
  vesk3d::SpotLight light;
  light.position = VESK_TRY(arg_vec3(m.heap, a, "position"));
  light.direction = VESK_TRY(arg_vec3(m.heap, a, "direction"));
  light.color = rgb(VESK_TRY(arg_to_color(m.heap, a, "color", kWhite)));
  light.intensity = VESK_TRY(arg_f32(m.heap, a, "intensity", 6.0));
  light.range = VESK_TRY(arg_f32(m.heap, a, "range", 15.0));
  light.inner_angle_deg = VESK_TRY(arg_f32(m.heap, a, "inner_angle_deg", 20.0));
  light.outer_angle_deg = VESK_TRY(arg_f32(m.heap, a, "outer_angle_deg", 35.0));
  return index_value(world_of(m.heap, self).add_spot_light(light));
}

VmResult<Value> clear_lights(Machine& m, Value self, const BoundArgs&) {
  world_of(m.heap, self).clear_lights();
  return Value::none();
}

// The state of a script object of class `Object` copied under its lock, or the TypeError.
template <class State, class Object>
VmResult<State> copy_of(Heap& heap, const BoundArgs& a,
                        std::shared_ptr<Guarded<State>> Object::*field, std::string_view name,
                        std::string_view error) {
  // An absent argument is looked up as None, so it takes the same path as an object of the wrong
  // class.
  const Object* o = payload_of<Object>(heap, bound_args_get(a, name).value_or(Value::none()));
  if (!o) return vesk_pal::fail(pyerr_new("TypeError", std::string(error)));
  // The object's shared state must be set, as the pointer is followed without a check.
  const Guarded<State>& g = *(o->*field);
  std::lock_guard<std::mutex> hold(g.lock);
  // The returned copy is made before `hold` is destroyed, so the lock covers the whole copy.
  return g.state;
}

// What an attaching member takes: its parameter and the TypeError for another object.
struct Attachment {
  std::string_view param, error;
};
// These constants sit at namespace scope because attach takes them as reference template
// arguments, which must name objects with static storage.
constexpr Attachment kInstanced{"batch", "batch must be a vesk3d.InstancedBatch"};
constexpr Attachment kLines{"batch", "batch must be a vesk3d.LineBatch"};
constexpr Attachment kPoints{"batch", "batch must be a vesk3d.PointBatch"};
constexpr Attachment kParticles{"ps", "ps must be a vesk3d.ParticleSystem"};

// Appends a copy of the script object's state to the world's list through `Add`; its index.
template <auto Field, auto Add, const Attachment& A>
VmResult<Value> attach(Machine& m, Value self, const BoundArgs& a) {
  // The object's lock is already released when this returns, so it is not held while the world is
  // changed.
  auto copy = VESK_TRY(copy_of(m.heap, a, Field, A.param, A.error));
  return index_value((world_of(m.heap, self).*Add)(std::move(copy)));
}

// Steps the systems held by the world, which are the copies taken by add_particle_system; the
// script's own object is not passed in.
VmResult<Value> update_particles(Machine& m, Value self, const BoundArgs& a) {
  const float dt = VESK_TRY(arg_f32_required(m.heap, a, "dt"));
  world_of(m.heap, self).update_particles(dt);
  return Value::none();
}

// Each entry pairs a name and a signature text with its function. The parameter names in the text
// must match the strings the functions look up, such as "ndc_x" or "dt", and for the attach
// entries the `param` of their Attachment.
constexpr NativeMethod kMethods[] = {
    {"look_at", "look_at(eye, target)", &look_at},
    {"raycast", "raycast(ndc_x, ndc_y, aspect=1.0)", &raycast},
    {"inspect", "inspect()", &inspect},
    {"alive_count", "alive_count()", &alive_count},
    {"draw_count", "draw_count(aspect=1.0)", &draw_count},
    {"add_instanced_batch", "add_instanced_batch(batch)",
     &attach<&InstancedBatchObject::batch, &vesk3d::World3D::add_instanced_batch, kInstanced>},
    {"add_line_batch", "add_line_batch(batch)",
     &attach<&LineBatchObject::batch, &vesk3d::World3D::add_line_batch, kLines>},
    {"add_point_batch", "add_point_batch(batch)",
     &attach<&PointBatchObject::batch, &vesk3d::World3D::add_point_batch, kPoints>},
    {"add_particle_system", "add_particle_system(ps)",
     &attach<&ParticleSystemObject::system, &vesk3d::World3D::add_particle_system, kParticles>},
    {"update_particles", "update_particles(dt)", &update_particles},
    {"batch_counts", "batch_counts(aspect=1.0)", &batch_counts},
    {"add_point_light", "add_point_light(position, color=None, intensity=4.0, range=10.0)",
     &add_point_light},
    {"add_spot_light",
     "add_spot_light(position, direction, color=None, intensity=6.0, range=15.0, "
     "inner_angle_deg=20.0, "
     "outer_angle_deg=35.0)",
     &add_spot_light},
    {"clear_lights", "clear_lights()", &clear_lights},
};

}  // namespace

// The span points at a constant array with static storage, so it stays valid for the whole run.
std::span<const NativeMethod> world_scene_methods() {
  return kMethods;
}

}  // namespace vorara_max::vesk3d_module
