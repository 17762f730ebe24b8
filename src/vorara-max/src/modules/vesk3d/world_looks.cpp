// World3D members that decide how things look: per-object materials, custom shaders, wireframe,
// clearcoat, uv scale and raw textures; the scene's post-processing, fog, sky, user uniforms and
// time; and the render report. Every member reads all its arguments before it changes anything.
#include <algorithm>
#include <cmath>

#include "modules/vesk3d/vesk3d_module.h"
#include "vesk-pal/text.h"
#include "vesk3d/world/frame.h"
#include "vorara-max/binding/signature.h"
#include "vorara-max/machine.h"

namespace vorara_max::vesk3d_module {

namespace {

using vesk3d::ObjectId;
using vesk3d::Vec4;

PyErr value_error(std::string message) {
  return pyerr_new("ValueError", std::move(message));
}

// A text argument through its name table; ValueError "{prefix}{lowered text}" when no row has it.
template <class T, size_t N>
VmResult<T> named(const Heap& heap, const BoundArgs& a, std::string_view param,
                  std::string_view fallback, const std::pair<std::string_view, T> (&rows)[N],
                  std::string_view prefix) {
  // The fallback is lowered and looked up like a given text, so a default must itself be a row of
  // the table. "PBR" finds "pbr"; an unknown "Foo" appears in the error as "foo", not as the
  // script wrote it.
  const std::string lowered = ascii_lower(VESK_TRY(arg_text_or(heap, a, param, fallback)));
  if (std::optional<T> v = name_lookup(lowered, rows)) return *v;
  return vesk_pal::fail(value_error(vesk_pal::cat(prefix, lowered)));
}

using vesk3d::FogMode;
using vesk3d::ShadingModel;
using vesk3d::ToneMapping;

// Several names may share one model: "flat" equals "basic", "lit" equals "phong", "pbr" equals
// "standard". Keys must be lower case, because named() lowers the text before the lookup and a key
// with a capital could never match.
constexpr std::pair<std::string_view, ShadingModel> kModels[] = {
    {"flat", ShadingModel::Basic},      {"basic", ShadingModel::Basic},
    {"lambert", ShadingModel::Lambert}, {"phong", ShadingModel::Phong},
    {"lit", ShadingModel::Phong},       {"standard", ShadingModel::Standard},
    {"pbr", ShadingModel::Standard},
};
// "linear" means no tone mapping here, the same as "none".
constexpr std::pair<std::string_view, ToneMapping> kToneMappings[] = {
    {"none", ToneMapping::None},         {"linear", ToneMapping::None},
    {"aces", ToneMapping::Aces},         {"aces_filmic", ToneMapping::Aces},
    {"reinhard", ToneMapping::Reinhard},
};
// These are the names a script may pass in. The render report spells the modes differently,
// through fog_mode_name, so a new mode needs a row here and a case there.
constexpr std::pair<std::string_view, FogMode> kFogModes[] = {
    {"off", FogMode::Off},
    {"none", FogMode::Off},
    {"linear", FogMode::Linear},
    {"exp", FogMode::Exponential},
    {"exp2", FogMode::ExponentialSquared},
};

// NaN becomes `low`.
float clamp_or_low(float v, float low, float high) {
  // The test is written as v >= low because any comparison with NaN is false, which sends NaN to
  // the low end. With the range 0.04 to 1, 0.01 gives 0.04, 3 gives 1 and infinity gives 1.
  return v >= low ? std::min(v, high) : low;
}

// Builds a whole material from defaults instead of editing the object's current one. An argument
// left out therefore means its default, not the value set by an earlier call.
VmResult<Value> set_material(Machine& m, Value self, const BoundArgs& a) {
  const ObjectId obj = VESK_TRY(arg_object_id(m.heap, a, "obj"));
  vesk3d::Material mat;  // no maps, no shader, uv 1 × 1, no clearcoat, no wireframe, shadows on
  mat.color = VESK_TRY(arg_to_color(m.heap, a, "color", vesk3d::Material{}.color));
  mat.metalness = clamp_or_low(VESK_TRY(arg_f32(m.heap, a, "metalness", 0.0)), 0.0f, 1.0f);
  // Roughness has a floor above zero: a script that passes 0 gets 0.04, and so does NaN.
  mat.roughness = clamp_or_low(VESK_TRY(arg_f32(m.heap, a, "roughness", 0.5)), 0.04f, 1.0f);
  const float emissive = VESK_TRY(arg_f32(m.heap, a, "emissive", 0.0));
  // Negative numbers and NaN both fail the comparison and become 0. There is no upper limit, so
  // emissive may exceed 1.
  mat.emissive = emissive > 0 ? emissive : 0.0f;
  mat.model = VESK_TRY(named(m.heap, a, "model", "standard", kModels, "unknown material model: "));
  // A see-through colour turns transparency on even when the flag is false: alpha 0.5 does so,
  // while alpha 1.0 leaves the choice to the flag. The 0.999 limit leaves room for small rounding
  // errors just below 1.
  mat.transparent = arg_truth(m.heap, a, "transparent", false) || mat.color[3] < 0.999f;
  return none_or_error(world_of(m.heap, self).set_material(obj, std::move(mat)));
}

// A missing shader and an explicit None take the same path: the world receives an empty shader
// with key 0.
VmResult<Value> set_custom_shader(Machine& m, Value self, const BoundArgs& a) {
  const ObjectId obj = VESK_TRY(arg_object_id(m.heap, a, "obj"));
  const Value v = bound_args_get(a, "shader").value_or(Value::none());
  vesk3d::SharedShader shader;
  uint64_t key = 0;
  if (!v.is_none()) {
    const CustomShaderObject* s = payload_of<CustomShaderObject>(m.heap, v);
    if (!s)
      return vesk_pal::fail(pyerr_new("TypeError", "shader must be a vesk3d.CustomShader or None"));
    // Shader and key come from the same script object and must stay a pair.
    shader = s->shader;
    key = s->key;
  }
  return none_or_error(world_of(m.heap, self).set_custom_shader(obj, std::move(shader), key));
}

// Starts from fresh settings, so each call states all of them. Calling it with only fxaa=True also
// sends the "aces" tone mapping and a bloom intensity of 0, whatever was set before.
VmResult<Value> set_post_process(Machine& m, Value self, const BoundArgs& a) {
  vesk3d::PostSettings post;
  post.hdr = arg_truth(m.heap, a, "hdr", true);
  post.tone_mapping =
      VESK_TRY(named(m.heap, a, "tone_mapping", "aces", kToneMappings, "unknown tone_mapping: "));
  post.exposure = VESK_TRY(arg_f32(m.heap, a, "exposure", 1.0));
  post.bloom_threshold = VESK_TRY(arg_f32(m.heap, a, "bloom_threshold", 1.0));
  post.bloom_intensity = VESK_TRY(arg_f32(m.heap, a, "bloom_intensity", 0.0));
  post.fxaa = arg_truth(m.heap, a, "fxaa", false);
  world_of(m.heap, self).set_post_process(post);
  return Value::none();
}

// The default mode is "linear", so a call without arguments sends linear fog from 10 to 80.
// Turning fog off takes mode "off" or "none".
VmResult<Value> set_fog(Machine& m, Value self, const BoundArgs& a) {
  vesk3d::FogSettings fog;
  fog.mode = VESK_TRY(named(m.heap, a, "mode", "linear", kFogModes, "unknown fog mode: "));
  // The engine's own default fog colour serves as the fallback. It has three parts while the
  // colour reader works with four, so an alpha of 1 is added for the call and dropped again
  // afterwards.
  const vesk3d::Vec3 d = fog.color;
  const Vec4 color = VESK_TRY(arg_to_color(m.heap, a, "color", Vec4{d[0], d[1], d[2], 1}));
  fog.color = {color[0], color[1], color[2]};
  fog.near = VESK_TRY(arg_f32(m.heap, a, "near", 10.0));
  fog.far = VESK_TRY(arg_f32(m.heap, a, "far", 80.0));
  fog.density = VESK_TRY(arg_f32(m.heap, a, "density", 0.04));
  world_of(m.heap, self).set_fog(fog);
  return Value::none();
}

VmResult<Value> set_skybox(Machine& m, Value self, const BoundArgs& a) {
  world_of(m.heap, self).set_skybox(arg_truth(m.heap, a, "enabled", true));
  return Value::none();
}

VmResult<Value> set_wireframe(Machine& m, Value self, const BoundArgs& a) {
  const ObjectId obj = VESK_TRY(arg_object_id(m.heap, a, "obj"));
  const bool on = arg_truth(m.heap, a, "wireframe", true);
  return none_or_error(world_of(m.heap, self).set_wireframe(obj, on));
}

VmResult<Value> set_clearcoat(Machine& m, Value self, const BoundArgs& a) {
  const ObjectId obj = VESK_TRY(arg_object_id(m.heap, a, "obj"));
  // Out-of-range values are pulled in, not refused: 1.5 becomes 1, and NaN becomes 0, which means
  // no coat.
  const float coat = clamp_or_low(VESK_TRY(arg_f32(m.heap, a, "clearcoat", 0.8)), 0.0f, 1.0f);
  return none_or_error(world_of(m.heap, self).set_clearcoat(obj, coat));
}

VmResult<Value> set_uv_scale(Machine& m, Value self, const BoundArgs& a) {
  const ObjectId obj = VESK_TRY(arg_object_id(m.heap, a, "obj"));
  const float u = VESK_TRY(arg_f32_required(m.heap, a, "u"));
  const float v = VESK_TRY(arg_f32_required(m.heap, a, "v"));
  return none_or_error(world_of(m.heap, self).set_uv_scale(obj, u, v));
}

VmResult<Value> set_texture_rgba(Machine& m, Value self, const BoundArgs& a) {
  const ObjectId obj = VESK_TRY(arg_object_id(m.heap, a, "obj"));
  std::string name = VESK_TRY(arg_to_string(a, m.heap, "name"));
  // The span owns nothing and only views the script's bytes, so they must stay in place until the
  // engine call below returns.
  const std::span<const uint8_t> data = VESK_TRY(arg_bytes(m.heap, a, "data"));
  // Both sizes are read as 64-bit numbers so that the check below can see an oversized one. Cut to
  // 32 bits, 4294967297 would pass as 1.
  const uint64_t width = VESK_TRY(arg_to_index(m.heap, a, "width"));
  const uint64_t height = VESK_TRY(arg_to_index(m.heap, a, "height"));
  // The engine takes 32-bit sizes; a larger one must not reach it cut down to other numbers.
  if (width > UINT32_MAX || height > UINT32_MAX)
    return vesk_pal::fail(value_error("texture dimensions overflow"));
  // A refusal arrives here as plain text, so it is wrapped as a ValueError by hand.
  vesk_pal::Result<void> r =
      world_of(m.heap, self)
          .set_texture_rgba(obj, std::move(name), data, static_cast<uint32_t>(width),
                            static_cast<uint32_t>(height));
  if (!r) return vesk_pal::fail(value_error(r.error()));
  return Value::none();
}

VmResult<Value> set_user_uniform(Machine& m, Value self, const BoundArgs& a) {
  const uint64_t slot = VESK_TRY(arg_to_index(m.heap, a, "slot"));
  // None is caught before the colour reader runs, so that its fallback of 0, 0, 0, 1 cannot be
  // stored as if the script had given it.
  const Value given = bound_args_get(a, "value").value_or(Value::none());
  if (given.is_none())
    return vesk_pal::fail(pyerr_new("TypeError", "value must be a list or tuple of numbers"));
  const Vec4 value = VESK_TRY(arg_to_color(m.heap, a, "value", Vec4{0, 0, 0, 1}));
  // The engine refuses a slot past the four vectors as it refuses a handle: the slot stands in
  // the place of the index, with generation 0.
  if (!world_of(m.heap, self).set_user_uniform(static_cast<size_t>(slot), value))
    return vesk_pal::fail(value_error(vesk_pal::cat("invalid or disposed ObjectId(", slot, ":0)")));
  return Value::none();
}

VmResult<Value> set_time(Machine& m, Value self, const BoundArgs& a) {
  world_of(m.heap, self).set_time(VESK_TRY(arg_f32_required(m.heap, a, "seconds")));
  return Value::none();
}

// Off and any value without a case of its own report "None". The views point at string literals,
// so they stay valid after the return.
std::string_view fog_mode_name(FogMode mode) {
  switch (mode) {
    case FogMode::Linear:
      return "Linear";
    case FogMode::Exponential:
      return "Exp";
    case FogMode::ExponentialSquared:
      return "Exp2";
    default:
      return "None";
  }
}

// Builds a frame for the given aspect and reads the report from it, so the counts describe that
// frame and not the scene's full object list.
VmResult<Value> render_info(Machine& m, Value self, const BoundArgs& a) {
  const float aspect = VESK_TRY(arg_f32(m.heap, a, "aspect", 1.0));
  const vesk3d::RenderFrame frame = vesk3d::world_build_frame(world_of(m.heap, self), aspect);
  const size_t shaded = static_cast<size_t>(
      std::count_if(frame.draws.begin(), frame.draws.end(),
                    [](const vesk3d::DrawItem& d) { return d.custom_shader != nullptr; }));
  const vesk3d::PostSettings& post = frame.post;
  // The reported flag is derived, not the stored one. After set_post_process(hdr=False) it is
  // still true, because tone mapping defaults to "aces". It is false only with hdr off, tone
  // mapping none, fxaa off and bloom intensity at or below 0.0001.
  const bool hdr = post.hdr || post.tone_mapping != ToneMapping::None ||
                   post.bloom_intensity > 0.0001f || post.fxaa;
  auto count = [](size_t n) { return HostValue{BigInt(static_cast<int64_t>(n))}; };
  HostDict d;
  d.push_back({HostValue{std::string("draws")}, count(frame.draws.size())});
  d.push_back({HostValue{std::string("custom_shader_draws")}, count(shaded)});
  d.push_back({HostValue{std::string("point_lights")}, count(frame.point_lights.size())});
  d.push_back({HostValue{std::string("spot_lights")}, count(frame.spot_lights.size())});
  d.push_back({HostValue{std::string("hdr")}, HostValue{hdr}});
  d.push_back({HostValue{std::string("fxaa")}, HostValue{post.fxaa}});
  d.push_back({HostValue{std::string("skybox")}, HostValue{frame.skybox}});
  d.push_back(
      {HostValue{std::string("fog_mode")}, HostValue{std::string(fog_mode_name(frame.fog.mode))}});
  // Widening to double exposes the float's rounding: an intensity set as 0.1 reads back as about
  // 0.100000001.
  d.push_back({HostValue{std::string("bloom_intensity")},
               HostValue{static_cast<double>(post.bloom_intensity)}});
  d.push_back({HostValue{std::string("time_sec")}, HostValue{static_cast<double>(frame.time_sec)}});
  return from_host_value(m, HostValue{std::move(d)});
}

// The defaults in these signature texts are repeated in the argument reads of the functions above,
// so change both together. A colour shown as None stands for the engine's default colour.
constexpr NativeMethod kMethods[] = {
    {"set_material",
     "set_material(obj, color=None, metalness=0.0, roughness=0.5, emissive=0.0, model='standard', "
     "transparent=False)",
     &set_material},
    {"set_custom_shader", "set_custom_shader(obj, shader=None)", &set_custom_shader},
    {"set_post_process",
     "set_post_process(hdr=True, tone_mapping='aces', exposure=1.0, bloom_threshold=1.0, "
     "bloom_intensity=0.0, "
     "fxaa=False)",
     &set_post_process},
    {"set_fog", "set_fog(mode='linear', color=None, near=10.0, far=80.0, density=0.04)", &set_fog},
    {"set_skybox", "set_skybox(enabled=True)", &set_skybox},
    {"set_wireframe", "set_wireframe(obj, wireframe=True)", &set_wireframe},
    {"set_clearcoat", "set_clearcoat(obj, clearcoat=0.8)", &set_clearcoat},
    {"set_uv_scale", "set_uv_scale(obj, u, v)", &set_uv_scale},
    {"set_texture_rgba", "set_texture_rgba(obj, name, data, width, height)", &set_texture_rgba},
    {"set_user_uniform", "set_user_uniform(slot, value)", &set_user_uniform},
    {"set_time", "set_time(seconds)", &set_time},
    {"render_info", "render_info(aspect=1.0)", &render_info},
};

}  // namespace

// The span views a constant array with static storage, so a caller may keep it for the life of the
// program.
std::span<const NativeMethod> world_look_methods() {
  return kMethods;
}

}  // namespace vorara_max::vesk3d_module
