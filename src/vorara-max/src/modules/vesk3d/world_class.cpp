// The World3D script class: construction, text forms, the member table with its camelCase
// aliases, the one-call drawing primitives and the scene graph with object properties.
#include <algorithm>
#include <cmath>
#include <limits>

#include "modules/vesk3d/vesk3d_module.h"
#include "vesk-pal/text.h"
#include "vesk3d/geom/math.h"
#include "vorara-max/binding/signature.h"
#include "vorara-max/machine.h"

namespace vorara_max::vesk3d_module {

namespace {

using vesk3d::ObjectId;
using vesk3d::Vec3;
using vesk3d::Vec4;

// Stands in when a shape is drawn without a colour; lines fall back to kWhite instead.
constexpr Vec4 kPrimitiveColor{0.8f, 0.82f, 0.85f, 1.0f};
constexpr Vec4 kWhite{1, 1, 1, 1};

// Wraps the engine's handle as a script ObjectId, with the result type a member function has to
// return, so the drawing methods can end in one call.
VmResult<Value> handle_result(Heap& heap, ObjectId id) { return new_object_id(heap, id); }

// At least `floor`; NaN becomes `floor` too.
float at_least(float v, float floor) { return v >= floor ? v : floor; }

// --- drawing primitives ------------------------------------------------------------------------

VmResult<Value> draw_box(Machine& m, Value self, const BoundArgs& a) {
  // `size` has no default: an absent value is passed on as None, which leaves the conversion a
  // single case to handle and lets it name the parameter.
  const Vec3 size = VESK_TRY(arg_to_vec3(m.heap, bound_args_get(a, "size").value_or(Value::none()), "size"));
  const Vec4 color = VESK_TRY(arg_to_color(m.heap, a, "color", kPrimitiveColor));
  // The engine is called only after every argument has been converted, so a bad argument adds
  // nothing to the world. No lock is taken, because only the VM's thread touches a world.
  return handle_result(m.heap, world_of(m.heap, self).draw_box(size, color));
}

VmResult<Value> draw_sphere(Machine& m, Value self, const BoundArgs& a) {
  const float radius = VESK_TRY(arg_f32(m.heap, a, "radius", 1.0));
  const Vec4 color = VESK_TRY(arg_to_color(m.heap, a, "color", kPrimitiveColor));
  return handle_result(m.heap, world_of(m.heap, self).draw_sphere(radius, color));
}

VmResult<Value> draw_cone(Machine& m, Value self, const BoundArgs& a) {
  // Zero, negative and NaN sizes become 0.0001, so the engine's cone gets a positive radius and
  // height; a radius of -2 is drawn as 0.0001.
  const float radius = at_least(VESK_TRY(arg_f32(m.heap, a, "radius", 0.5)), 1e-4f);
  const float height = at_least(VESK_TRY(arg_f32(m.heap, a, "height", 1.0)), 1e-4f);
  const Vec4 color = VESK_TRY(arg_to_color(m.heap, a, "color", kPrimitiveColor));
  return handle_result(m.heap, world_of(m.heap, self).draw_cone(radius, height, color));
}

// The primitives made from two sizes and a colour.
struct TwoSizeShape {
  // The parameter names as scripts write them; they have to match the signature strings in
  // kMethods, because the arguments are looked up by these names.
  std::string_view first, second;
  // Kept as double because that is the type of arg_f32's fallback.
  double first_default, second_default;
  // A pointer to the engine member that draws the shape. A new shape fits this struct only if its
  // engine function takes two floats and a colour and returns a handle.
  ObjectId (vesk3d::World3D::*draw)(float, float, const Vec4&);
};
// The defaults here are the ones applied when a size is missing or None, and the signature in
// kMethods states them again; change both together, here and in the three rows below.
constexpr TwoSizeShape kCapsule{"radius", "length", 0.4, 1.0, &vesk3d::World3D::draw_capsule};
constexpr TwoSizeShape kTorus{"radius", "tube", 1.0, 0.25, &vesk3d::World3D::draw_torus};
constexpr TwoSizeShape kPlane{"width", "height", 2.0, 2.0, &vesk3d::World3D::draw_plane};
constexpr TwoSizeShape kRing{"inner_radius", "outer_radius", 0.4, 1.0, &vesk3d::World3D::draw_ring};

// The shape is a template argument rather than a runtime one, so each constant yields its own
// plain function with the signature a NativeMethod row needs. This works because the constants
// have static storage.
template <const TwoSizeShape& S>
VmResult<Value> draw_two_sizes(Machine& m, Value self, const BoundArgs& a) {
  const float first = VESK_TRY(arg_f32(m.heap, a, S.first, S.first_default));
  const float second = VESK_TRY(arg_f32(m.heap, a, S.second, S.second_default));
  const Vec4 color = VESK_TRY(arg_to_color(m.heap, a, "color", kPrimitiveColor));
  // The parentheses around the member selection are required: a call binds tighter than `.*`.
  return handle_result(m.heap, (world_of(m.heap, self).*S.draw)(first, second, color));
}

VmResult<Value> draw_icosahedron(Machine& m, Value self, const BoundArgs& a) {
  const float radius = VESK_TRY(arg_f32(m.heap, a, "radius", 0.6));
  const uint64_t detail = VESK_TRY(arg_to_count(m.heap, a, "detail", 1));
  const Vec4 color = VESK_TRY(arg_to_color(m.heap, a, "color", kPrimitiveColor));
  // The cap is applied in 64 bits before narrowing. A detail of 4294967297 would wrap to 1 if it
  // were cast first; this way it becomes 4, like every other value above 4.
  const uint32_t levels = static_cast<uint32_t>(std::min<uint64_t>(detail, 4));
  return handle_result(m.heap, world_of(m.heap, self).draw_icosahedron(radius, levels, color));
}

VmResult<Value> draw_grid(Machine& m, Value self, const BoundArgs& a) {
  const float half = VESK_TRY(arg_f32(m.heap, a, "half_extent", 10.0));
  // The grid yields no handle, so a script gets None and has nothing to move or remove afterwards;
  // draw_line behaves the same way.
  world_of(m.heap, self).draw_grid(half);
  return Value::none();
}

VmResult<Value> draw_line(Machine& m, Value self, const BoundArgs& a) {
  const Vec3 from = VESK_TRY(arg_to_vec3(m.heap, bound_args_get(a, "from_pt").value_or(Value::none()), "from_pt"));
  const Vec3 to = VESK_TRY(arg_to_vec3(m.heap, bound_args_get(a, "to_pt").value_or(Value::none()), "to_pt"));
  const Vec4 color = VESK_TRY(arg_to_color(m.heap, a, "color", kWhite));
  // Truth conversion cannot fail, so any script value is accepted here and no error has to be
  // passed on.
  const bool on_top = arg_truth(m.heap, a, "on_top", false);
  world_of(m.heap, self).draw_line(from, to, color, on_top);
  return Value::none();
}

// --- scene graph ---------------------------------------------------------------------------------

VmResult<Value> create_group(Machine& m, Value self, const BoundArgs& a) {
  // An absent name and an explicit None both give "group".
  std::string name = VESK_TRY(arg_text_or(m.heap, a, "name", "group"));
  return handle_result(m.heap, world_of(m.heap, self).create_group(std::move(name)));
}

VmResult<Value> add_root(Machine& m, Value self, const BoundArgs& a) {
  const ObjectId child = VESK_TRY(arg_object_id(m.heap, a, "child"));
  // A refusal by the engine reaches the script as a ValueError with the engine's text, and success
  // as None. The other scene graph calls that go through none_or_error report in the same way.
  return none_or_error(world_of(m.heap, self).add_root(child));
}

VmResult<Value> add_child(Machine& m, Value self, const BoundArgs& a) {
  const ObjectId parent = VESK_TRY(arg_object_id(m.heap, a, "parent"));
  const ObjectId child = VESK_TRY(arg_object_id(m.heap, a, "child"));
  // Both handles have the same type, so the compiler would not notice a swap: the parent goes
  // first.
  return none_or_error(world_of(m.heap, self).add_child(parent, child));
}

VmResult<Value> remove(Machine& m, Value self, const BoundArgs& a) {
  const ObjectId obj = VESK_TRY(arg_object_id(m.heap, a, "obj"));
  return none_or_error(world_of(m.heap, self).remove(obj));
}

VmResult<Value> dispose(Machine& m, Value self, const BoundArgs& a) {
  const ObjectId obj = VESK_TRY(arg_object_id(m.heap, a, "obj"));
  return none_or_error(world_of(m.heap, self).dispose(obj));
}

VmResult<Value> is_alive(Machine& m, Value self, const BoundArgs& a) {
  const ObjectId obj = VESK_TRY(arg_object_id(m.heap, a, "obj"));
  // The engine answers with a plain bool, so a script can test a handle without catching a
  // ValueError. An argument that does not convert to an ObjectId still fails in the line above.
  return Value::from_bool(world_of(m.heap, self).is_alive(obj));
}

VmResult<Value> set_position(Machine& m, Value self, const BoundArgs& a) {
  const ObjectId obj = VESK_TRY(arg_object_id(m.heap, a, "obj"));
  const Vec3 pos = VESK_TRY(arg_to_vec3(m.heap, bound_args_get(a, "pos").value_or(Value::none()), "pos"));
  return none_or_error(world_of(m.heap, self).set_position(obj, pos));
}

VmResult<Value> set_rotation_euler_deg(Machine& m, Value self, const BoundArgs& a) {
  const ObjectId obj = VESK_TRY(arg_object_id(m.heap, a, "obj"));
  const Vec3 deg = VESK_TRY(arg_to_vec3(m.heap, bound_args_get(a, "deg").value_or(Value::none()), "deg"));
  // The angles stay in degrees all the way to the engine; nothing is converted here.
  return none_or_error(world_of(m.heap, self).set_rotation_euler_deg(obj, deg));
}

VmResult<Value> set_scale(Machine& m, Value self, const BoundArgs& a) {
  const ObjectId obj = VESK_TRY(arg_object_id(m.heap, a, "obj"));
  const Vec3 scale = VESK_TRY(arg_to_vec3(m.heap, bound_args_get(a, "scale").value_or(Value::none()), "scale"));
  return none_or_error(world_of(m.heap, self).set_scale(obj, scale));
}

VmResult<Value> set_visible(Machine& m, Value self, const BoundArgs& a) {
  const ObjectId obj = VESK_TRY(arg_object_id(m.heap, a, "obj"));
  // The signature makes `visible` required, so the false is only what arg_truth needs as a
  // fallback, not a default offered to scripts. `pickable` below works alike.
  const bool visible = arg_truth(m.heap, a, "visible", false);
  return none_or_error(world_of(m.heap, self).set_visible(obj, visible));
}

VmResult<Value> set_pickable(Machine& m, Value self, const BoundArgs& a) {
  const ObjectId obj = VESK_TRY(arg_object_id(m.heap, a, "obj"));
  const bool pickable = arg_truth(m.heap, a, "pickable", false);
  return none_or_error(world_of(m.heap, self).set_pickable(obj, pickable));
}

VmResult<Value> set_emissive(Machine& m, Value self, const BoundArgs& a) {
  const ObjectId obj = VESK_TRY(arg_object_id(m.heap, a, "obj"));
  // Read as a required number, so leaving it out is an error, while an unusable number is quietly
  // replaced by 0 in the call below.
  const float emissive = VESK_TRY(arg_f32_required(m.heap, a, "emissive"));
  // Negative values and NaN are stored as 0.
  return none_or_error(world_of(m.heap, self).set_emissive(obj, emissive > 0 ? emissive : 0.0f));
}

VmResult<Value> world_position(Machine& m, Value self, const BoundArgs& a) {
  const ObjectId obj = VESK_TRY(arg_object_id(m.heap, a, "obj"));
  vesk3d::World3D& world = world_of(m.heap, self);
  // Every reachable matrix is brought up to date, as a frame would.
  world.update_transforms();
  // Has to come after the update: an object moved since the last refresh would otherwise report
  // its earlier place.
  vesk3d::WorldResult<Vec3> p = world.world_position(obj);
  if (!p) return vesk_pal::fail(world_error(p.error()));
  return float_list(m.heap, *p);
}

VmResult<Value> world_bounds(Machine& m, Value self, const BoundArgs& a) {
  const ObjectId obj = VESK_TRY(arg_object_id(m.heap, a, "obj"));
  vesk3d::World3D& world = world_of(m.heap, self);
  world.update_transforms();
  // Null for a handle the world does not know, hence the test before any field is read. The
  // pointer leads into the world, so it is used only within this call, with no change to the world
  // in between.
  const vesk3d::WorldObject* o = world.object(obj);
  if (!o) return vesk_pal::fail(world_error(vesk3d::WorldError::invalid_handle(obj)));
  constexpr float kInf = std::numeric_limits<float>::infinity();
  // Starts inverted, with min at plus infinity and max at minus infinity. An object without a
  // mesh, such as a group, returns exactly that, so min > max marks an empty box; the bounds of
  // its children are not merged in.
  vesk3d::Aabb box{{kInf, kInf, kInf}, {-kInf, -kInf, -kInf}};
  // Two checks, because an object may lack a mesh part and a mesh part may lack its geometry. The
  // geometry's bounds are local, and the world matrix, refreshed above, carries them into world
  // space.
  if (o->mesh && o->mesh->mesh) box = vesk3d::aabb_transform(o->mesh->mesh->bounds(), o->world_matrix);
  HostDict d;
  // Builds a host list and widens each float to double, the number type HostValue is given here.
  auto vec = [](const Vec3& v) {
    HostList l;
    for (float c : v) l.push_back(HostValue{static_cast<double>(c)});
    return HostValue{std::move(l)};
  };
  d.push_back({HostValue{std::string("min")}, vec(box.min)});
  d.push_back({HostValue{std::string("max")}, vec(box.max)});
  return from_host_value(m, HostValue{std::move(d)});
}

// These 24 rows are members 0 to 23 of the class. The header numbers the groups that follow from
// 24, so a row added or removed here shifts all of those numbers.
constexpr NativeMethod kMethods[] = {
    {"draw_box", "draw_box(size, color=None)", &draw_box},
    {"draw_sphere", "draw_sphere(radius=1.0, color=None)", &draw_sphere},
    {"draw_cone", "draw_cone(radius=0.5, height=1.0, color=None)", &draw_cone},
    {"draw_capsule", "draw_capsule(radius=0.4, length=1.0, color=None)", &draw_two_sizes<kCapsule>},
    {"draw_icosahedron", "draw_icosahedron(radius=0.6, detail=1, color=None)", &draw_icosahedron},
    {"draw_torus", "draw_torus(radius=1.0, tube=0.25, color=None)", &draw_two_sizes<kTorus>},
    {"draw_plane", "draw_plane(width=2.0, height=2.0, color=None)", &draw_two_sizes<kPlane>},
    {"draw_ring", "draw_ring(inner_radius=0.4, outer_radius=1.0, color=None)", &draw_two_sizes<kRing>},
    {"draw_grid", "draw_grid(half_extent=10.0)", &draw_grid},
    {"draw_line", "draw_line(from_pt, to_pt, color=None, on_top=False)", &draw_line},
    {"create_group", "create_group(name='group')", &create_group},
    {"add_root", "add_root(child)", &add_root},
    {"add_child", "add_child(parent, child)", &add_child},
    {"remove", "remove(obj)", &remove},
    {"dispose", "dispose(obj)", &dispose},
    {"is_alive", "is_alive(obj)", &is_alive},
    {"set_position", "set_position(obj, pos)", &set_position},
    {"set_rotation_euler_deg", "set_rotation_euler_deg(obj, deg)", &set_rotation_euler_deg},
    {"set_scale", "set_scale(obj, scale)", &set_scale},
    {"set_visible", "set_visible(obj, visible)", &set_visible},
    {"set_pickable", "set_pickable(obj, pickable)", &set_pickable},
    {"set_emissive", "set_emissive(obj, emissive)", &set_emissive},
    {"world_position", "world_position(obj)", &world_position},
    {"world_bounds", "world_bounds(obj)", &world_bounds},
};

// Maps a second spelling to a member name. The member may sit in a group defined elsewhere, as
// with raycast, and several aliases may lead to one member, as add and addRoot both do.
struct Alias {
  std::string_view alias, member;
};

// The other names of the members, exact and case-sensitive.
constexpr Alias kAliases[] = {
    {"drawBox", "draw_box"},
    {"drawSphere", "draw_sphere"},
    {"drawCone", "draw_cone"},
    {"drawCapsule", "draw_capsule"},
    {"drawIcosahedron", "draw_icosahedron"},
    {"drawTorus", "draw_torus"},
    {"drawPlane", "draw_plane"},
    {"drawRing", "draw_ring"},
    {"drawGrid", "draw_grid"},
    {"drawLine", "draw_line"},
    {"createGroup", "create_group"},
    {"addRoot", "add_root"},
    {"add", "add_root"},
    {"addChild", "add_child"},
    {"isAlive", "is_alive"},
    {"setPosition", "set_position"},
    {"setRotationEulerDeg", "set_rotation_euler_deg"},
    {"setScale", "set_scale"},
    {"setVisible", "set_visible"},
    {"setPickable", "set_pickable"},
    {"setEmissive", "set_emissive"},
    {"worldPosition", "world_position"},
    {"get_world_position", "world_position"},
    {"getWorldPosition", "world_position"},
    {"worldBounds", "world_bounds"},
    {"getWorldBounds", "world_bounds"},
    {"get_world_bounds", "world_bounds"},
    {"lookAt", "look_at"},
    {"pick", "raycast"},
    {"aliveCount", "alive_count"},
    {"drawCount", "draw_count"},
    {"addInstancedBatch", "add_instanced_batch"},
    {"addLineBatch", "add_line_batch"},
    {"addPointBatch", "add_point_batch"},
    {"addParticleSystem", "add_particle_system"},
    {"updateParticles", "update_particles"},
    {"batchCounts", "batch_counts"},
    {"addPointLight", "add_point_light"},
    {"addSpotLight", "add_spot_light"},
    {"clearLights", "clear_lights"},
    {"setMaterial", "set_material"},
    {"setCustomShader", "set_custom_shader"},
    {"setPostProcess", "set_post_process"},
    {"setFog", "set_fog"},
    {"setSkybox", "set_skybox"},
    {"setWireframe", "set_wireframe"},
    {"setClearcoat", "set_clearcoat"},
    {"setUvScale", "set_uv_scale"},
    {"setTextureRgba", "set_texture_rgba"},
    {"setUserUniform", "set_user_uniform"},
    {"setTime", "set_time"},
    {"renderInfo", "render_info"},
    {"loadModelBytes", "load_model_bytes"},
    {"loadGLTF", "load_model_bytes"},
    {"load_GLTF", "load_model_bytes"},
    {"load_gltf", "load_model_bytes"},
    {"loadModelFile", "load_model_file"},
    {"dispatchAction", "dispatch_action"},
};

}  // namespace

std::string WorldObject::debug_text() const {
  // The count is read without a lock, unlike the text forms of the rig classes, whose state sits
  // behind a mutex.
  return vesk_pal::cat("World3D { alive: ", world.alive_count(), " }");
}

std::string WorldObject::repr() const {
  return vesk_pal::cat("<vesk3d.World3D alive=", world.alive_count(), ">");
}

std::optional<std::string> WorldObject::rename_method(std::string_view name) const {
  // Every alias but five is camelCase: a lower-case name is looked up only among those five,
  // so the members' own names (every call) pass straight through.
  const bool camel = std::any_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
  // A new alias without capitals must be added to this condition as well as to the table, or it is
  // never found. "draw_box" leaves here at once, "drawBox" goes on to the scan, and an unknown
  // "get_world_" name is scanned and then gives nothing.
  if (!camel && name != "add" && name != "pick" && name != "load_gltf" && !name.starts_with("get_world_"))
    return std::nullopt;
  // The comparison is exact, so "drawbox" or "DrawBox" matches no row. A linear scan is enough
  // because ordinary member names have already left above.
  for (const Alias& a : kAliases)
    if (a.alias == name) return std::string(a.member);
  return std::nullopt;
}

std::span<const NativeMethod> WorldObject::methods() const {
  // The member groups of the other files follow this file's members, in member-table order.
  static const std::vector<NativeMethod> table = [] {
    // Runs once, on the first call for any world, and the language guards that initialisation
    // against concurrent first calls. The three groups are appended in the order of the header's
    // numbering, which swapping them would break.
    std::vector<NativeMethod> all(std::begin(kMethods), std::end(kMethods));
    for (std::span<const NativeMethod> group :
         {world_scene_methods(), world_look_methods(), world_model_methods()})
      all.insert(all.end(), group.begin(), group.end());
    return all;
  }();
  // The span points into the static vector, which is const and never resized, so it remains valid
  // for the rest of the program and is shared by all worlds.
  return table;
}

VmResult<Value> make_world(Machine& m, const BoundArgs&) {
  // The constructor takes nothing from its arguments. The engine world is a direct member of the
  // object, so it is created and destroyed together with it.
  return heap_alloc(m.heap, NativeHeapObject{std::make_unique<WorldObject>()});
}

}  // namespace vorara_max::vesk3d_module
