// dispatch_action: the table of JSON actions on a World3D.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "params.h"
#include "vesk-rhi/gpu.h"
#include "vesk3d/render/capability.h"
#include "vesk3d/render/renderer.h"
#include "vesk3d/world/action.h"
#include "vesk3d/world/frame.h"
#include "vesk3d/world/inspect.h"
#include "vesk3d/world/pick.h"
#include "vesk3d/world/registry.h"

namespace vesk3d {

namespace {

using nlohmann::json;
using Reply = nlohmann::ordered_json;
using namespace action;
using vesk_pal::Result;

// Stands in when a payload gives no usable color, both in object creation and in
// object.set_material. Its alpha of 1 makes a material without a color opaque, since 1.0 is not
// below the 0.999 limit used there.
constexpr Vec4 kDefaultColor{0.8f, 0.82f, 0.85f, 1.0f};
constexpr Vec4 kWhite{1, 1, 1, 1};
// Sent whenever handle() gives none, so also for an id that is present but negative, fractional or
// a string.
constexpr const char* kNoHandle = "missing object handle: supply {id} or {index, generation}";

// Builds the success envelope. The reply type keeps insertion order, so "ok" is written before
// "result"; text_success spells out the same order by hand, and the two have to change together.
// Without an argument the result is an empty object, not null.
Reply ok(Reply result = Reply::object()) {
  Reply r = Reply::object();
  r["ok"] = true;
  r["result"] = std::move(result);
  return r;
}

// The failure envelope has "error" in place of "result"; text_failure writes the same shape as
// text.
Reply fail(std::string error) {
  Reply r = Reply::object();
  r["ok"] = false;
  r["error"] = std::move(error);
  return r;
}

// A caller can send back either the packed id or the index and generation pair, because handle()
// reads both forms. The key order is repeated in text_reply for an ObjectId.
Reply handle_json(ObjectId id) {
  Reply r = Reply::object();
  r["id"] = id.packed();
  r["index"] = id.index;
  r["generation"] = id.generation;
  return r;
}

// Position, rotation in degrees and scale, in that order; the first failure is the answer.
template <class P>
std::optional<std::string> apply_transform(World3D& world, ObjectId id, const P& p) {
  // A field that is absent or is not three numbers calls no setter and leaves that part of the
  // transform as it was. The setters run one after another with no rollback, so when the rotation
  // is refused, a position set just before it stays.
  if (auto v = vec3(p, "position"))
    if (auto r = world.set_position(id, *v); !r) return r.error().text();
  if (auto v = vec3(p, "rotation_deg"))
    if (auto r = world.set_rotation_euler_deg(id, *v); !r) return r.error().text();
  if (auto v = vec3(p, "scale"))
    if (auto r = world.set_scale(id, *v); !r) return r.error().text();
  // Here an empty optional means success and a value is the error text, so callers test it the
  // opposite way round from a Result.
  return std::nullopt;
}

// "object.create" and "object.transform" read either payload form and give their outcome, which
// the tree and the text writers below put in the reply.
template <class P>
Result<ObjectId> create_object(World3D& world, const P& p) {
  const std::string_view kind = string(p, "kind", "box");
  const Vec4 c = color(p, "color", kDefaultColor);
  ObjectId id;
  if (kind == "group") {
    // A group is put under the scene root by a call of its own, while the draw branches below make
    // one call each.
    id = world.create_group(std::string(string(p, "name", "group")));
    (void)world.add_root(id);
  } else if (kind == "box") {
    // Size is all or nothing: [2, 1] has two elements, so vec3 gives none and the box becomes 1 by
    // 1 by 1 instead of taking the two numbers.
    id = world.draw_box(vec3(p, "size").value_or(Vec3{1, 1, 1}), c);
  } else if (kind == "sphere") {
    id = world.draw_sphere(number(p, "radius", 0.5f), c);
  } else if (kind == "cone") {
    id = world.draw_cone(number(p, "radius", 0.5f), number(p, "height", 1.0f), c);
  } else if (kind == "capsule") {
    id = world.draw_capsule(number(p, "radius", 0.4f), number(p, "length", 1.0f), c);
  } else if (kind == "icosahedron") {
    // u32 accepts only integers from 0 up to the 32-bit limit, so a detail of -1 or 2.5 quietly
    // becomes 1, while 0 is passed on as given.
    id = world.draw_icosahedron(number(p, "radius", 0.6f), u32(p, "detail").value_or(1), c);
  } else if (kind == "torus") {
    id = world.draw_torus(number(p, "radius", 1.0f), number(p, "tube", 0.25f), c);
  } else if (kind == "plane") {
    id = world.draw_plane(number(p, "width", 2.0f), number(p, "height", 2.0f), c);
  } else if (kind == "ring") {
    id = world.draw_ring(number(p, "inner_radius", 0.4f), number(p, "outer_radius", 1.0f), c);
  } else {
    // Reached before any object is made, so an unknown kind leaves the world unchanged.
    return vesk_pal::fail("unknown object kind '" + std::string(kind) + "'");
  }
  if (auto error = apply_transform(world, id, p)) return vesk_pal::fail(std::move(*error));
  return id;
}

template <class P>
Result<Vec3> transform_object(World3D& world, const P& p) {
  auto id = handle(p);
  if (!id) return vesk_pal::fail(std::string(kNoHandle));
  if (auto error = apply_transform(world, *id, p)) return vesk_pal::fail(std::move(*error));
  // The optional form of boolean keeps "absent" apart from false: without the field the visibility
  // is not touched, whereas a fallback value would overwrite it on each call.
  if (auto visible = boolean(p, "visible"))
    if (auto r = world.set_visible(*id, *visible); !r) return vesk_pal::fail(r.error().text());
  // Read after the setters so that the reply reflects the new transform. A payload with a handle
  // and no other field changes nothing and so works as a position query.
  auto position = world.world_position(*id);
  if (!position) return vesk_pal::fail(position.error().text());
  return *position;
}

Reply object_create(World3D& world, const json& p) {
  auto id = create_object(world, p);
  return id ? ok(handle_json(*id)) : fail(std::move(id).error());
}

Reply object_transform(World3D& world, const json& p) {
  auto position = transform_object(world, p);
  if (!position) return fail(std::move(position).error());
  Reply r = Reply::object();
  r["world_position"] = json_vec3(*position);
  return ok(std::move(r));
}

// Matching is exact and case sensitive, and any name not listed, such as "Phong" with a capital,
// gives Standard rather than an error.
ShadingModel shading_model(std::string_view name) {
  if (name == "basic" || name == "flat") return ShadingModel::Basic;
  if (name == "lambert") return ShadingModel::Lambert;
  if (name == "phong" || name == "lit") return ShadingModel::Phong;
  return ShadingModel::Standard;
}

// Builds a fresh material and replaces the old one whole. Fields left out go back to the defaults
// here instead of keeping their present values: a payload with only a handle and a color also sets
// metalness to 0 and roughness to 0.5.
Reply object_set_material(World3D& world, const json& p) {
  auto id = handle(p);
  if (!id) return fail(kNoHandle);
  Material m;  // no maps, no custom shader, uv (1, 1), clearcoat 0, shadows on, no wireframe
  m.color = color(p, "color", kDefaultColor);
  m.model = shading_model(string(p, "model", "standard"));
  m.metalness = std::clamp(number(p, "metalness", 0.0f), 0.0f, 1.0f);
  // Out-of-range values are pulled in, not refused: a roughness of 0 becomes 0.04 and 3 becomes 1.
  m.roughness = std::clamp(number(p, "roughness", 0.5f), 0.04f, 1.0f);
  m.emissive = std::max(number(p, "emissive", 0.0f), 0.0f);
  // Needs m.color to be set already, as the default comes from its alpha. A color of [1, 0, 0,
  // 0.5] gives transparent because 0.5 is below 0.999, and [1, 0, 0] gets alpha 1 and stays
  // opaque. An explicit "transparent" wins over both.
  m.transparent = boolean(p, "transparent", m.color[3] < 0.999f);
  if (auto r = world.set_material(*id, std::move(m)); !r) return fail(r.error().text());
  return ok();
}

Reply object_remove(World3D& world, const json& p) {
  auto id = handle(p);
  if (!id) return fail(kNoHandle);
  if (auto r = world.remove(*id); !r) return fail(r.error().text());
  return ok();
}

Reply object_dispose(World3D& world, const json& p) {
  auto id = handle(p);
  if (!id) return fail(kNoHandle);
  if (auto r = world.dispose(*id); !r) return fail(r.error().text());
  return ok();
}

// Unlike most fields, both vectors are required, and one of the wrong shape is reported as
// missing. Both checks come before the call, so a refused payload leaves the camera where it was.
Reply camera_look_at(World3D& world, const json& p) {
  auto eye = vec3(p, "eye"), target = vec3(p, "target");
  if (!eye) return fail("missing required vector field 'eye'");
  if (!target) return fail("missing required vector field 'target'");
  world.look_at(*eye, *target);
  Reply r = Reply::object();
  r["eye"] = json_vec3(*eye);
  r["target"] = json_vec3(*target);
  return ok(std::move(r));
}

// Lights take three components, so the alpha that color() fills in is dropped.
Vec3 rgb(const Vec4& c) { return {c[0], c[1], c[2]}; }

// No field is required: a payload with just the action name adds a white light at (0, 3, 0) with
// intensity 4 and range 10.
Reply light_add_point(World3D& world, const json& p) {
  PointLight light;
  light.position = vec3(p, "position").value_or(Vec3{0, 3, 0});
  light.color = rgb(color(p, "color", kWhite));
  light.intensity = number(p, "intensity", 4.0f);
  light.range = number(p, "range", 10.0f);
  Reply r = Reply::object();
  r["light_index"] = world.add_point_light(light);
  return ok(std::move(r));
}

Reply light_add_spot(World3D& world, const json& p) {
  SpotLight light;
  light.position = vec3(p, "position").value_or(Vec3{0, 5, 0});
  // The default direction points straight down the Y axis from the default position at height 5.
  light.direction = vec3(p, "direction").value_or(Vec3{0, -1, 0});
  light.color = rgb(color(p, "color", kWhite));
  light.intensity = number(p, "intensity", 6.0f);
  light.range = number(p, "range", 15.0f);
  light.inner_angle_deg = number(p, "inner_angle_deg", 20.0f);
  light.outer_angle_deg = number(p, "outer_angle_deg", 35.0f);
  Reply r = Reply::object();
  r["light_index"] = world.add_spot_light(light);
  return ok(std::move(r));
}

// Starts from new settings each time, so an action that only changes the exposure also turns hdr
// on, fxaa off and the bloom intensity to 0 unless it names them too.
Reply post_set(World3D& world, const json& p) {
  PostSettings s;
  s.hdr = boolean(p, "hdr", true);
  const std::string_view tone = string(p, "tone_mapping", "aces");
  // "none" and "linear" both switch tone mapping off. An unknown name ends in the last branch and
  // gives Aces, the same as leaving the field out.
  s.tone_mapping = tone == "none" || tone == "linear" ? ToneMapping::None
                   : tone == "reinhard"                ? ToneMapping::Reinhard
                                                       : ToneMapping::Aces;
  s.exposure = number(p, "exposure", 1.0f);
  s.bloom_threshold = number(p, "bloom_threshold", 1.0f);
  s.bloom_intensity = number(p, "bloom_intensity", 0.0f);
  s.fxaa = boolean(p, "fxaa", false);
  world.set_post_process(s);
  return ok();
}

// With no coordinates the ray goes through the centre of the view. The aspect is width over
// height, so for picks in a 640 by 360 view the caller passes about 1.78; the default of 1 fits a
// square one. A miss is a success whose "hit" is false and which has no further fields.
Reply scene_raycast(World3D& world, const json& p) {
  auto hit = raycast(world, number(p, "ndc_x", 0), number(p, "ndc_y", 0), number(p, "aspect", 1.0f));
  Reply r = Reply::object();
  r["hit"] = hit.has_value();
  if (hit) {
    r["id"] = hit->id.packed();
    r["index"] = hit->id.index;
    r["generation"] = hit->id.generation;
    r["name"] = hit->name;
    r["distance"] = json_float(hit->distance);
    r["point"] = json_vec3(hit->point);
    r["normal"] = json_vec3(hit->normal);
  }
  return ok(std::move(r));
}

// Renders the world off-screen on a software device and view of its own, both dropped at the
// end; the renderer's process-wide shader and pipeline caches keep a second capture quick.
Reply render_capture_summary(World3D& world, const json& p) {
  // An absent width gives 64, while 4 becomes 8 and 5000 becomes 1024. The lower bound also keeps
  // the height from being zero in the aspect division below, and the upper one limits the memory
  // and time of a capture.
  const uint32_t w = std::clamp<uint32_t>(u32(p, "width").value_or(64), 8, 1024);
  const uint32_t h = std::clamp<uint32_t>(u32(p, "height").value_or(64), 8, 1024);
  RenderFrame frame = world_build_frame(world, static_cast<float>(w) / static_cast<float>(h));
  auto device = vesk_rhi::gpu::create_device(true);
  if (!device) return fail("failed to initialize D3D12 WARP device");
  auto view = renderer_create(*device);
  if (!view) return fail("failed to create Vesk3D View");
  // Comes before the draw so that it applies to the one frame that is rendered.
  renderer_set_quality_override(**view, 2);
  if (auto s = renderer_draw_frame(**view, w, h, frame); !s) return fail(s.error());
  auto image = renderer_read_last_frame(**view);
  if (!image) return fail("failed to read pixels from WARP target");
  const std::vector<uint8_t>& px = image->rgba;
  // The first pixel serves as the background color: a pixel counts as differing when at least one
  // of its four channels is not equal to that one, so an image of a single color gives 0. The sums
  // leave alpha out, and 1024 by 1024 pixels of 255 come nowhere near the 64-bit limit.
  uint64_t differing = 0, sum[3] = {0, 0, 0};
  const size_t n = px.size() / 4;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* q = &px[4 * i];
    if (q[0] != px[0] || q[1] != px[1] || q[2] != px[2] || q[3] != px[3]) ++differing;
    for (int k = 0; k < 3; ++k) sum[k] += q[k];
  }
  // A double, so that the means below keep their fraction. They are in byte units from 0 to 255: a
  // 64 by 64 image has 4096 pixels, and a channel sum of 522240 gives 127.5.
  const double count = w * h == 0 ? 1.0 : static_cast<double>(w) * h;
  // A reference obtained from the view, so its numbers are copied into the reply while the view
  // still exists.
  const RenderStats& st = renderer_stats(**view);
  Reply stats = Reply::object();
  stats["draw_calls"] = st.draw_calls;
  stats["triangles"] = st.triangles;
  stats["instances"] = st.instances;
  stats["line_segments"] = st.line_segments;
  stats["gpu_meshes"] = st.gpu_meshes;
  stats["gpu_textures"] = st.gpu_textures;
  Reply r = Reply::object();
  r["width"] = w;
  r["height"] = h;
  r["non_background_pixels"] = differing;
  r["mean_rgb"] = Reply::array({sum[0] / count, sum[1] / count, sum[2] / count});
  r["stats"] = std::move(stats);
  return ok(std::move(r));
}

using Action = Reply (*)(World3D&, const json&);

// Built on the first call and shared from then on; the language makes that first initialization
// thread-safe. The keys view string literals, which live as long as the program. The lambdas
// capture nothing, which is what lets them convert to the plain function pointer Action. A new
// action needs a row here to be found.
const std::unordered_map<std::string_view, Action>& actions() {
  static const std::unordered_map<std::string_view, Action> table = {
      {"scene.inspect",
       [](World3D& world, const json&) {
         Reply r = Reply::object();
         r["scene"] = world_inspect(world);
         return ok(std::move(r));
       }},
      {"object.create", object_create},
      {"object.transform", object_transform},
      {"object.set_material", object_set_material},
      {"object.remove", object_remove},
      {"object.dispose", object_dispose},
      {"camera.look_at", camera_look_at},
      {"light.add_point", light_add_point},
      {"light.add_spot", light_add_spot},
      {"light.clear",
       [](World3D& world, const json&) {
         world.clear_lights();
         return ok();
       }},
      {"post.set", post_set},
      {"scene.raycast", scene_raycast},
      {"registry.describe",
       [](World3D&, const json& p) {
         Reply r = Reply::object();
         // When nothing matches, the entry is JSON null and the reply is still a success.
         r["entry"] = registry_describe(string(p, "query", ""));
         return ok(std::move(r));
       }},
      {"registry.search",
       [](World3D&, const json& p) {
         Reply matches = Reply::array();
         for (const RegistryEntry* e : registry_search(string(p, "keyword", ""))) matches.push_back(registry_entry_json(*e));
         Reply r = Reply::object();
         r["matches"] = std::move(matches);
         return ok(std::move(r));
       }},
      {"capabilities.get",
       [](World3D&, const json&) {
         Reply r = Reply::object();
         r["capabilities"] = capabilities_to_json(build_capabilities());
         return ok(std::move(r));
       }},
      {"render.capture_summary", render_capture_summary},
  };
  return table;
}

// --- replies as text ---------------------------------------------------------------------------

// A string as dump() writes it: plain printable ASCII as it is, anything else through the tree's
// own escaping.
void append_string(std::string& out, std::string_view s) {
  // Quotes and backslashes would need escaping, and bytes from 0x7f up may belong to UTF-8
  // sequences, so a string with one of these takes the slower route.
  const bool plain = std::all_of(s.begin(), s.end(), [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c >= 0x20 && c < 0x7f && c != '"' && c != '\\';
  });
  if (plain) {
    out += '"';
    out += s;
    out += '"';
  } else {
    // The replace handler turns invalid UTF-8 into the replacement character, where the default
    // handler would throw.
    out += json(s).dump(-1, ' ', false, json::error_handler_t::replace);
  }
}

template <class T>
void append_integer(std::string& out, T v) {
  // The longest 64-bit value takes 20 characters, so to_chars cannot run out of room. It writes no
  // terminator, hence the append by pointer range.
  char buf[24];
  out.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

std::string text_failure(std::string_view error) {
  std::string out;
  out.reserve(64 + error.size());
  out += R"({"ok":false,"error":)";
  append_string(out, error);
  out += '}';
  return out;
}

// The start of a success reply up to the value of the result's first key; the caller closes the
// result and the reply with "}}".
std::string text_success(std::string_view first_key) {
  // The key is copied in without escaping, so it has to be a plain literal such as "id".
  std::string out;
  out.reserve(96);
  out += R"({"ok":true,"result":{")";
  out += first_key;
  out += R"(":)";
  return out;
}

// The result type picks the overload: an ObjectId for object.create, a Vec3 for object.transform.
// The text has to equal what ok(handle_json(id)) dumps to, since the same action may be answered
// through either route.
std::string text_reply(const Result<ObjectId>& id) {
  if (!id) return text_failure(id.error());
  std::string out = text_success("id");
  append_integer(out, id->packed());
  out += R"(,"index":)";
  append_integer(out, id->index);
  out += R"(,"generation":)";
  append_integer(out, id->generation);
  out += "}}";
  return out;
}

std::string text_reply(const Result<Vec3>& position) {
  if (!position) return text_failure(position.error());
  std::string out = text_success("world_position");
  for (size_t i = 0; i < 3; ++i) {
    // Opens the array before the first component and puts a comma before the other two, giving
    // "[x,y,z" for the closing text below.
    out += i ? ',' : '[';
    append_json_float(out, (*position)[i]);
  }
  out += "]}}";
  return out;
}

}  // namespace

// Tries the text reader first and falls back to a full parse when the reader declines the payload
// or the action is not one of the two hot ones. Both routes run the same templates, so they act on
// the world alike. An empty optional means only that the text is not valid JSON; other failures
// come back as a reply with "ok" false.
std::optional<std::string> dispatch_action_text(World3D& world, std::string_view text) {
  // The hot actions of a payload the text reader takes are answered without either tree.
  if (TextPayload p; p.read(text)) {
    // The name views data of the payload, so it is used only while p is in scope.
    const std::string_view name = string(p, "action", "");
    if (name == "object.create") return text_reply(create_object(world, p));
    if (name == "object.transform") return text_reply(transform_object(world, p));
  }
  // The last argument turns exceptions off; a syntax error then yields a discarded value, which
  // the next line tests.
  json payload = json::parse(text, nullptr, false);
  if (payload.is_discarded()) return std::nullopt;
  return dispatch_action(world, payload).dump(-1, ' ', false, json::error_handler_t::replace);
}

// Checks the envelope, then looks the action up and hands the whole payload to its handler, so
// parameters sit beside "action" and not in a nested object. Bad envelopes and unknown names give
// failure replies.
nlohmann::ordered_json dispatch_action(World3D& world, const nlohmann::json& payload) {
  auto name = payload.is_object() ? payload.find("action") : payload.end();
  if (!payload.is_object() || name == payload.end() || !name->is_string())
    return fail("missing required string field 'action'");
  // Refers to the string inside the payload without copying it; the type check above is what keeps
  // get_ref from throwing.
  const std::string& action = name->get_ref<const std::string&>();
  auto it = actions().find(action);
  if (it == actions().end()) return fail("unknown action '" + action + "'");
  return it->second(world, payload);
}

}  // namespace vesk3d
