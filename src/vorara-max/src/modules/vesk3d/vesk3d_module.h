// The vesk3d native module: its script classes (World3D, ObjectId, the batches and the custom
// shader), the argument conversions every class of the module shares, and its entry table.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "vesk3d/world/anim.h"
#include "vesk3d/import/model.h"
#include "vesk3d/world/batch.h"
#include "vesk3d/world/material.h"
#include "vesk3d/world/particles.h"
#include "vesk3d/world/rigs.h"
#include "vesk3d/world/skin.h"
#include "vesk3d/world/world.h"
#include "vorara-max/binding/native_table.h"
#include "vorara-max/errors.h"
#include "vorara-max/heap.h"
#include "vorara-max/objects.h"
#include "vorara-max/native.h"
#include "vorara-max/value.h"

namespace vorara_max {
struct Machine;
struct BoundArgs;
}  // namespace vorara_max

namespace vorara_max::vesk3d_module {

// --- classes ---------------------------------------------------------------------------------

// A script World3D owns its engine world by value; only the VM's thread touches it.
class WorldObject final : public NativeObject {
 public:
  static constexpr NativeTypeId kTypeId{0x7665736b33642e77ull, 0x6f726c6433640001ull};
  vesk3d::World3D world;

  NativeTypeId type_id() const override { return kTypeId; }
  std::string debug_text() const override;
  std::string_view type_name() const override { return "World3D"; }
  std::string repr() const override;
  std::optional<std::string> rename_method(std::string_view name) const override;
  std::span<const NativeMethod> methods() const override;
};

// An engine handle (index, generation), keyed and compared by value.
class ObjectIdObject final : public NativeObject {
 public:
  static constexpr NativeTypeId kTypeId{0x7665736b33642e6full, 0x626a656374690002ull};
  vesk3d::ObjectId id;

  explicit ObjectIdObject(vesk3d::ObjectId handle) : id(handle) {}
  NativeTypeId type_id() const override { return kTypeId; }
  std::string debug_text() const override;
  std::string_view type_name() const override { return "ObjectId"; }
  std::string repr() const override;
  std::optional<NativeAttrValue> get_attr(std::string_view name) const override;
  std::optional<DictKey> dict_key() const override;
  std::span<const NativeMethod> methods() const override;
};

// The state of a batch object: one record behind its own mutex, shared with nobody but the
// script object (a world takes a copy when it is given the batch).
template <class T>
struct Guarded {
  mutable std::mutex lock;
  T state;
};

class InstancedBatchObject final : public NativeObject {
 public:
  static constexpr NativeTypeId kTypeId{0x7665736b33642e69ull, 0x6e73746261740003ull};
  std::shared_ptr<Guarded<vesk3d::InstancedBatch>> batch;

  NativeTypeId type_id() const override { return kTypeId; }
  std::string debug_text() const override;
  std::string_view type_name() const override { return "InstancedBatch"; }
  std::string repr() const override;
  std::optional<uint64_t> length() const override;
  std::optional<std::string> rename_method(std::string_view name) const override;
  std::span<const NativeMethod> methods() const override;
};

class LineBatchObject final : public NativeObject {
 public:
  static constexpr NativeTypeId kTypeId{0x7665736b33642e6cull, 0x696e656261740004ull};
  std::shared_ptr<Guarded<vesk3d::LineBatch>> batch;

  NativeTypeId type_id() const override { return kTypeId; }
  std::string debug_text() const override;
  std::string_view type_name() const override { return "LineBatch"; }
  std::string repr() const override;
  std::optional<uint64_t> length() const override;
  std::optional<std::string> rename_method(std::string_view name) const override;
  std::span<const NativeMethod> methods() const override;
};

class PointBatchObject final : public NativeObject {
 public:
  static constexpr NativeTypeId kTypeId{0x7665736b33642e70ull, 0x6f696e7462610005ull};
  std::shared_ptr<Guarded<vesk3d::PointBatch>> batch;

  NativeTypeId type_id() const override { return kTypeId; }
  std::string debug_text() const override;
  std::string_view type_name() const override { return "PointBatch"; }
  std::string repr() const override;
  std::optional<uint64_t> length() const override;
  std::optional<std::string> rename_method(std::string_view name) const override;
  std::span<const NativeMethod> methods() const override;
};

// An emitter; a world given it takes a copy of the state, so the script's system is never drawn.
class ParticleSystemObject final : public NativeObject {
 public:
  static constexpr NativeTypeId kTypeId{0x7665736b33642e70ull, 0x6172746963000007ull};
  std::shared_ptr<Guarded<vesk3d::ParticleSystem>> system;

  NativeTypeId type_id() const override { return kTypeId; }
  std::string debug_text() const override;
  std::string_view type_name() const override { return "ParticleSystem"; }
  std::string repr() const override;
  std::optional<uint64_t> length() const override;
  std::optional<std::string> rename_method(std::string_view name) const override;
  std::span<const NativeMethod> methods() const override;
};

// An immutable shader record and its content key.
class CustomShaderObject final : public NativeObject {
 public:
  static constexpr NativeTypeId kTypeId{0x7665736b33642e63ull, 0x7573746f6d730006ull};
  vesk3d::SharedShader shader;
  uint64_t key = 0;

  NativeTypeId type_id() const override { return kTypeId; }
  std::string debug_text() const override;
  std::string_view type_name() const override { return "CustomShader"; }
  std::string repr() const override;
  std::optional<NativeAttrValue> get_attr(std::string_view name) const override;
};

// A bone hierarchy; only the script object holds it.
class SkeletonObject final : public NativeObject {
 public:
  static constexpr NativeTypeId kTypeId{0x7665736b33642e73ull, 0x6b656c65746f0008ull};
  std::shared_ptr<Guarded<vesk3d::Skeleton>> state;

  NativeTypeId type_id() const override { return kTypeId; }
  std::string debug_text() const override;
  std::string_view type_name() const override { return "Skeleton"; }
  std::string repr() const override;
  std::optional<uint64_t> length() const override;
  std::optional<std::string> rename_method(std::string_view name) const override;
  std::span<const NativeMethod> methods() const override;
};

// The orbit pose (`pose`), the goal it eases towards, the goal's bounds and the easing rate.
struct OrbitState {
  vesk3d::OrbitController pose;
  vesk3d::OrbitController goal;
  float min_distance = 0.2f;
  float max_distance = 500.0f;
  float min_pitch = -1.48f;
  float max_pitch = 1.48f;
  float damping = 12.0f;  // per second
};

class OrbitControllerObject final : public NativeObject {
 public:
  static constexpr NativeTypeId kTypeId{0x7665736b33642e6full, 0x7262697463740009ull};
  std::shared_ptr<Guarded<OrbitState>> state;

  NativeTypeId type_id() const override { return kTypeId; }
  std::string debug_text() const override;
  std::string_view type_name() const override { return "OrbitController"; }
  std::string repr() const override;
  std::span<const NativeMethod> methods() const override;
};

struct FirstPersonState {
  vesk3d::FirstPersonController pose;
  float look_sensitivity = 0.003f;  // radians per unit of look input
};

class FirstPersonControllerObject final : public NativeObject {
 public:
  static constexpr NativeTypeId kTypeId{0x7665736b33642e66ull, 0x70736374726c000aull};
  std::shared_ptr<Guarded<FirstPersonState>> state;

  NativeTypeId type_id() const override { return kTypeId; }
  std::string debug_text() const override;
  std::string_view type_name() const override { return "FirstPersonController"; }
  std::string repr() const override;
  std::optional<std::string> rename_method(std::string_view name) const override;
  std::span<const NativeMethod> methods() const override;
};

// Clips and the actions that play them; a world is only written during update.
class AnimationMixerObject final : public NativeObject {
 public:
  static constexpr NativeTypeId kTypeId{0x7665736b33642e61ull, 0x6e696d6d6978000bull};
  std::shared_ptr<Guarded<vesk3d::AnimationMixer>> state;

  NativeTypeId type_id() const override { return kTypeId; }
  std::string debug_text() const override;
  std::string_view type_name() const override { return "AnimationMixer"; }
  std::string repr() const override;
  std::optional<std::string> rename_method(std::string_view name) const override;
  std::span<const NativeMethod> methods() const override;
};

// The payload of `v` when it is an object of class T, else null.
template <class T>
T* payload_of(Heap& heap, Value v) {
  NativeHeapObject* n = heap_get<NativeHeapObject>(heap, v);
  return n ? native_cast<T>(n->object.get()) : nullptr;
}
template <class T>
const T* payload_of(const Heap& heap, Value v) {
  const NativeHeapObject* n = heap_get<NativeHeapObject>(heap, v);
  return n ? native_cast<T>(n->object.get()) : nullptr;
}

// --- shared conversions ------------------------------------------------------------------------
// Each reads the parameter `name` of `args`; "absent" and None are the same. The messages name
// the parameter, the contexts read "{function}() 的参数 {name}".

// A float: the default when absent; TypeError naming the parameter's context otherwise.
VmResult<float> arg_f32(const Heap& heap, const BoundArgs& args, std::string_view name,
                        double fallback);
// A required float, its TypeError naming the bare parameter.
VmResult<float> arg_f32_required(const Heap& heap, const BoundArgs& args, std::string_view name);
// A non-negative integer; absent and None are refused as -1.
VmResult<uint64_t> arg_to_index(const Heap& heap, const BoundArgs& args, std::string_view name);
// A non-negative integer, or the default when absent.
VmResult<uint64_t> arg_to_count(const Heap& heap, const BoundArgs& args, std::string_view name,
                                uint64_t fallback);
VmResult<std::vector<float>> arg_to_f32_list(const Heap& heap, Value v, std::string_view name);
VmResult<vesk3d::Vec3> arg_to_vec3(const Heap& heap, Value v, std::string_view name);
// The vec3 conversion of the parameter `name` (absent reads as None).
VmResult<vesk3d::Vec3> arg_vec3(const Heap& heap, const BoundArgs& args, std::string_view name);
// RGB or RGBA (alpha 1.0 for three numbers); the default when absent.
VmResult<vesk3d::Vec4> arg_to_color(const Heap& heap, const BoundArgs& args, std::string_view name,
                                    const vesk3d::Vec4& fallback);
VmResult<std::vector<vesk3d::Vec3>> arg_to_vec3_list(const Heap& heap, Value v,
                                                      std::string_view name);
// The builtin truth of the argument, the default when absent.
bool arg_truth(const Heap& heap, const BoundArgs& args, std::string_view name, bool fallback);
// The text of a str argument, the default when absent or None.
VmResult<std::string> arg_text_or(const Heap& heap, const BoundArgs& args, std::string_view name,
                                  std::string_view fallback);
VmResult<WorldObject*> arg_world(Heap& heap, Value v);
// The bytes of a bytes or bytearray argument, in place: valid until the VM next allocates.
VmResult<std::span<const uint8_t>> arg_bytes(const Heap& heap, const BoundArgs& args,
                                             std::string_view name);
// A lower-case name (ASCII letters only) looked up in a table of (name, value) rows.
template <class T, size_t N>
std::optional<T> name_lookup(std::string_view lowered, const std::pair<std::string_view, T> (&rows)[N]) {
  for (const auto& [name, value] : rows)
    if (name == lowered) return value;
  return std::nullopt;
}
std::string ascii_lower(std::string text);
VmResult<vesk3d::ObjectId> arg_object_id(const Heap& heap, const BoundArgs& args,
                                         std::string_view name);

// A new ObjectId script object.
Value new_object_id(Heap& heap, vesk3d::ObjectId id);
// ValueError with the engine's text.
PyErr world_error(const vesk3d::WorldError& e);
// None, or the ValueError of the engine's failure.
VmResult<Value> none_or_error(const vesk3d::WorldResult<void>& r);
// The engine world of a World3D receiver (the VM calls a member only on an object of its class).
vesk3d::World3D& world_of(Heap& heap, Value receiver);
// [x, y, z] as a list of floats.
Value float_list(Heap& heap, const vesk3d::Vec3& v);
PyErr batch_error(const vesk3d::BatchError& e);
// ValueError "{name} too large: {value} (at most 16777216)" when a batch count is above the
// largest batch.
VmResult<size_t> batch_count_limit(std::string_view name, uint64_t value);
// A JSON value as the script value of the same structure, object keys in their order.
Value json_value(Machine& m, const nlohmann::ordered_json& j);
// A script value as the JSON of an action request, or the TypeError of the first value that has
// no JSON form.
VmResult<nlohmann::json> json_from_value(const Heap& heap, Value v);
// "[0.0, 1.7, 5.0]": each number in the shortest form that reads back as the same f32.
std::string f32_list_text(const vesk3d::Vec3& v);

// A new root group named `root_name` holding one object per node of the model (a mesh for a
// node of one primitive, else a group of "{name}_mesh_{j}" meshes), each with the node's matrix;
// a node goes under its parent only when the parent comes earlier. Gives the root.
vesk3d::ObjectId add_model_tree(vesk3d::World3D& world, const vesk3d::Model& model, std::string root_name);

// --- World3D member groups, in member-table order ---------------------------------------------
// Members 24 to 37: camera, picking, inspection, counts, batches, particles and lights.
std::span<const NativeMethod> world_scene_methods();
// Members 38 to 49: materials, post-processing, fog, sky, uniforms, time and the render report.
std::span<const NativeMethod> world_look_methods();
// Members 50 to 52: model loading and the JSON actions.
std::span<const NativeMethod> world_model_methods();

// --- the module ----------------------------------------------------------------------------------

// The 17 entries in table order.
std::span<const NativeEntry> entries();
// The alias names of the module's members.
std::optional<Value> member_lookup(Machine& m, std::string_view name);
// The World3D class's constructor entry.
VmResult<Value> make_world(Machine& m, const BoundArgs& args);
// The constructors of the batch and shader classes.
VmResult<Value> make_instanced_batch(Machine& m, const BoundArgs& args);
VmResult<Value> make_line_batch(Machine& m, const BoundArgs& args);
VmResult<Value> make_point_batch(Machine& m, const BoundArgs& args);
VmResult<Value> make_custom_shader(Machine& m, const BoundArgs& args);
VmResult<Value> make_custom_shader_hlsl(Machine& m, const BoundArgs& args);
VmResult<Value> make_particle_system(Machine& m, const BoundArgs& args);
VmResult<Value> make_animation_mixer(Machine& m, const BoundArgs& args);
VmResult<Value> make_orbit_controller(Machine& m, const BoundArgs& args);
VmResult<Value> make_first_person_controller(Machine& m, const BoundArgs& args);
VmResult<Value> make_skeleton(Machine& m, const BoundArgs& args);

}  // namespace vorara_max::vesk3d_module
