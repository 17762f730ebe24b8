// The world harness: argument readers, the table of calls and the frame, inspection and picking
// reports.
#include "world_ops.h"

#include "vesk3d/world/inspect.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <fstream>
#include <map>
#include <sstream>

#include "key_json.h"
#include "vesk-pal/text.h"
#include "vesk3d/import/uri.h"
#include "vesk3d/world/frame.h"
#include "vesk3d/world/pick.h"
#include "vesk3d/world/rigs.h"

namespace tolva3d {

using nlohmann::json;
using vesk_pal::cat;
using vesk_pal::fail;
using vesk_pal::Result;
using namespace vesk3d;

namespace {

OrderedJson num(float v) { return json_number(v); }

template <size_t N>
OrderedJson nums(const std::array<float, N>& v) {
  return json_numbers(v);
}

// The same shape object_value() reads, so an id copied from one reply, such as
// {"index":3,"generation":1}, can be used as an argument of a later call.
OrderedJson id_json(ObjectId id) { return {{"index", id.index}, {"generation", id.generation}}; }

// Numbers may also be written "NaN", "Infinity" or "-Infinity", so hostile values can be given.
std::optional<float> as_number(const json& v) {
  // The spelling has to match exactly: "nan" or "inf" gives no value. A number written as text,
  // like "1.5", is not converted either.
  if (v.is_number()) return v.get<float>();
  if (v.is_string()) {
    const std::string& s = v.get_ref<const std::string&>();
    if (s == "NaN") return NAN;
    if (s == "Infinity") return INFINITY;
    if (s == "-Infinity") return -INFINITY;
  }
  return std::nullopt;
}

// Typed access to the argument list of one call. It holds only references, so it must not outlive
// the call's JSON or the session. Indices count from 0, while the error texts count from 1. The
// readers of plain values go through resolve(), which puts the result of an earlier call in place
// of "$N"; objects and handles go through reference(), which needs the kind of the value as well.
class Args {
 public:
  Args(const json& args, WorldOps& ops) : a_(args), ops_(ops) {}

  size_t size() const { return a_.size(); }
  // An explicit null counts as not given, so a caller can skip an optional argument and still
  // write the ones after it.
  bool has(size_t i) const { return i < a_.size() && !a_[i].is_null(); }
  const json& raw(size_t i) const {
    // An index past the end gives this shared null instead of reading outside the array. The typed
    // readers then refuse it with their usual message, so a missing argument needs no check of its
    // own.
    static const json null;
    return i < a_.size() ? a_[i] : null;
  }

  Result<float> number(size_t i) const {
    auto v = as_number(resolve(i));
    if (!v) return fail(cat("第 ", i + 1, " 个参数要写成数"));
    return *v;
  }
  // Returns the full 64 bits. Handlers that need a narrower type have to clamp or refuse the value
  // themselves before casting.
  Result<uint64_t> count(size_t i) const {
    const json& v = resolve(i);
    if (!v.is_number_unsigned()) return fail(cat("第 ", i + 1, " 个参数要写成非负整数"));
    return v.get<uint64_t>();
  }
  Result<bool> flag(size_t i) const {
    const json& v = resolve(i);
    if (!v.is_boolean()) return fail(cat("第 ", i + 1, " 个参数要写成 true 或 false"));
    return v.get<bool>();
  }
  Result<std::string> text(size_t i) const {
    // Text can be replaced too: "$2" becomes the result of call 2 if that was plain, and must then
    // itself be a string. If there is no call 2, the text stays "$2" as written.
    const json& v = resolve(i);
    if (!v.is_string()) return fail(cat("第 ", i + 1, " 个参数要写成文字"));
    return v.get<std::string>();
  }
  template <size_t N>
  Result<std::array<float, N>> vec(size_t i) const {
    return vec_of<N>(resolve(i), i);
  }
  // A colour of three (alpha 1) or four numbers.
  Result<Vec4> color(size_t i) const {
    const json& v = resolve(i);
    // [1,0,0] becomes [1,0,0,1]. Any other length goes to the four-number reader, whose error
    // therefore asks for 4 numbers.
    if (v.is_array() && v.size() == 3) {
      auto c = vec_of<3>(v, i);
      if (!c) return fail(c.error());
      return Vec4{(*c)[0], (*c)[1], (*c)[2], 1.0f};
    }
    return vec_of<4>(v, i);
  }
  Result<Bytes> bytes(size_t i) const {
    const json& v = resolve(i);
    // The optional stays empty both for a value that is no string and for text that does not
    // decode, so the two cases share one message.
    std::optional<Bytes> b;
    if (v.is_string()) b = base64_decode(v.get_ref<const std::string&>());
    if (!b) return fail(cat("第 ", i + 1, " 个参数要写成 base64 文字"));
    return *b;
  }
  Result<ObjectId> object(size_t i) const { return object_value(raw(i), i); }
  // Separate from object() because track_from_json has an object inside a record; i is then only
  // used to number the argument in the error. The forms are tried in order, and a "$N" that names
  // something other than an object fails at once instead of being tried as another form.
  Result<ObjectId> object_value(const json& v, size_t i) const {
    if (auto ref = reference(v)) {
      if (ref->kind != WorldOps::Kind::Object) return fail(cat("第 ", i + 1, " 个参数不是物体"));
      return ref->id;
    }
    // Both fields are checked for presence before they are read, since operator[] on a const json
    // may not be used with a missing key.
    if (v.is_object() && v.contains("index") && v.contains("generation") &&
        v["index"].is_number_unsigned() && v["generation"].is_number_unsigned()) {
      return ObjectId{v["index"].get<uint32_t>(), v["generation"].get<uint32_t>()};
    }
    if (v.is_number_unsigned()) return ObjectId::from_packed(v.get<uint64_t>());
    return fail(cat("第 ", i + 1, " 个参数要写成物体（\"$N\"、{index, generation} 或 id）"));
  }
  // The slot of a value of `kind` named by "$N".
  Result<size_t> handle(size_t i, WorldOps::Kind kind, const char* what) const {
    // The kind is compared before the slot is handed out, because each kind has its own list: slot
    // 0 of the points is unrelated to slot 0 of the lines.
    auto ref = reference(raw(i));
    if (!ref || ref->kind != kind) return fail(cat("第 ", i + 1, " 个参数要写成", what, "（\"$N\"）"));
    return ref->slot;
  }
  // Lets a handler choose its meaning by what the argument names, as set_visible does. An argument
  // that is no valid reference gives no kind, and that is not an error here.
  std::optional<WorldOps::Kind> kind_of(size_t i) const {
    auto ref = reference(raw(i));
    if (!ref) return std::nullopt;
    return ref->kind;
  }
  // Records are passed as written, without resolve(), so a "$N" in the place of a whole record is
  // seen as a string and refused by the record readers.
  const json& record(size_t i) const { return raw(i); }

 private:
  // "$N" of a call that gave a handle.
  const WorldOps::Value* reference(const json& v) const {
    // Gives a pointer into the session's value list, good until the next call is appended. N
    // counts the calls from 0, failed ones included. Text like "$", "$3a" or a number beyond the
    // list gives null, and the caller then treats it as ordinary text.
    if (!v.is_string()) return nullptr;
    const std::string& s = v.get_ref<const std::string&>();
    if (s.size() < 2 || s[0] != '$') return nullptr;
    size_t n = 0;
    auto [end, ec] = std::from_chars(s.data() + 1, s.data() + s.size(), n);
    if (ec != std::errc() || end != s.data() + s.size() || n >= ops_.values.size()) return nullptr;
    return &ops_.values[n];
  }
  // A plain value, or the plain result of the call "$N" names.
  const json& resolve(size_t i) const {
    const json& v = raw(i);
    // A reference to an object or a batch is deliberately not replaced: the raw "$N" comes back,
    // and the typed reader refuses it as the string it is.
    if (const WorldOps::Value* ref = reference(v); ref && ref->kind == WorldOps::Kind::Plain) return ref->plain;
    return v;
  }
  template <size_t N>
  Result<std::array<float, N>> vec_of(const json& v, size_t i) const {
    // Only the list as a whole can come from "$N"; its items are read by as_number, so [0,"NaN",0]
    // works while ["$1",0,0] is refused.
    if (!v.is_array() || v.size() != N) return fail(cat("第 ", i + 1, " 个参数要写成 ", N, " 个数"));
    std::array<float, N> out{};
    for (size_t k = 0; k < N; ++k) {
      auto x = as_number(v[k]);
      if (!x) return fail(cat("第 ", i + 1, " 个参数要写成 ", N, " 个数"));
      out[k] = *x;
    }
    return out;
  }

  const json& a_;
  WorldOps& ops_;
};

// --- records as JSON objects of their fields, absent fields at the defaults ---------------------

struct Fields {
  // Collects the fields of one record. The readers do not return errors: an absent field leaves
  // the target alone, a bad one leaves a message in error, and done() must be asked at the end.
  // That keeps the field lists below free of a check after each line.
  const json& obj;
  // Holds one message, so with several bad fields the last one read is reported.
  std::string error;

  const json* get(const char* name) {
    // Null and other non-objects look as if they had no fields. done() then sorts them out,
    // accepting null as an empty record and refusing the rest. A field written as null is found,
    // however, and fails its type check.
    if (!obj.is_object() || !obj.contains(name)) return nullptr;
    return &obj[name];
  }
  void number(const char* name, float& out) {
    if (const json* v = get(name)) {
      if (auto x = as_number(*v)) {
        out = *x;
      } else {
        error = cat(name, " 要写成数");
      }
    }
  }
  void flag(const char* name, bool& out) {
    if (const json* v = get(name)) {
      if (v->is_boolean()) {
        out = v->get<bool>();
      } else {
        error = cat(name, " 要写成 true 或 false");
      }
    }
  }
  void count(const char* name, uint64_t& out) {
    if (const json* v = get(name)) {
      if (v->is_number_unsigned()) {
        out = v->get<uint64_t>();
      } else {
        error = cat(name, " 要写成非负整数");
      }
    }
  }
  template <size_t N>
  void vec(const char* name, std::array<float, N>& out) {
    const json* v = get(name);
    if (!v) return;
    // Numbers are stored as they are read, so a bad third item leaves the first two in out. Users
    // of record_from_json do not see this, because the whole value is dropped on an error.
    if (!v->is_array() || v->size() != N) {
      error = cat(name, " 要写成 ", N, " 个数");
      return;
    }
    for (size_t k = 0; k < N; ++k) {
      auto x = as_number((*v)[k]);
      if (!x) {
        error = cat(name, " 要写成 ", N, " 个数");
        return;
      }
      out[k] = *x;
    }
  }
  void color(const char* name, Vec4& out) {
    const json* v = get(name);
    if (v && v->is_array() && v->size() == 3) {
      // vec() wants exactly as many numbers as its target has, so three colour numbers are read
      // into a Vec3 first and alpha 1 is added. Other lengths go through the four-number form and
      // get its error.
      Vec3 c{};
      vec(name, c);
      out = {c[0], c[1], c[2], 1.0f};
    } else {
      vec(name, out);
    }
  }
  // A byte field of values 0..max.
  template <class E>
  void code(const char* name, E& out, unsigned max) {
    if (const json* v = get(name)) {
      // Compared as 64-bit before the cast, so that 4294967296 is refused and not cut down to 0.
      // The upper limit comes from the caller and has to follow the enum when that grows.
      if (v->is_number_unsigned() && v->get<uint64_t>() <= max) {
        out = static_cast<E>(v->get<unsigned>());
      } else {
        error = cat(name, " 要写成 0 到 ", max, " 的整数");
      }
    }
  }
  Result<void> done() const {
    // Null passes, which is what makes trailing record arguments optional: a missing one arrives
    // as null and yields the defaults.
    if (!obj.is_null() && !obj.is_object()) return fail("记录要写成 JSON 对象");
    if (!error.empty()) return fail(error);
    return {};
  }
};

// A record of type T read from a JSON object of its fields over `value`'s defaults.
template <class T, class Fill>
Result<T> record_from_json(const json& j, T value, Fill fill) {
  // value is a copy owned by this function. A failed read returns only the error, so a caller that
  // assigns the result keeps its old state untouched.
  Fields f{j, {}};
  fill(f, value);
  if (auto ok = f.done(); !ok) return fail(ok.error());
  return value;
}

// With {"roughness":0.2} the other fields keep what Material{} gives them. This makes a fresh
// material and not an edit of the object's present one.
Result<Material> material_from_json(const json& j) {
  return record_from_json(j, Material{}, [](Fields& f, Material& m) {
    f.color("color", m.color);
    f.vec("uv_scale", m.uv_scale);
    f.number("metalness", m.metalness);
    f.number("roughness", m.roughness);
    f.number("emissive", m.emissive);
    f.number("clearcoat", m.clearcoat);
    f.flag("transparent", m.transparent);
    f.flag("cast_shadow", m.cast_shadow);
    f.flag("receive_shadow", m.receive_shadow);
    f.flag("wireframe", m.wireframe);
    f.code("model", m.model, 3);
  });
}

Result<PostSettings> post_from_json(const json& j) {
  return record_from_json(j, PostSettings{}, [](Fields& f, PostSettings& p) {
    f.number("exposure", p.exposure);
    f.number("bloom_threshold", p.bloom_threshold);
    f.number("bloom_intensity", p.bloom_intensity);
    f.code("tone_mapping", p.tone_mapping, 2);
    f.flag("hdr", p.hdr);
    f.flag("fxaa", p.fxaa);
  });
}

Result<FogSettings> fog_from_json(const json& j) {
  return record_from_json(j, FogSettings{}, [](Fields& f, FogSettings& fog) {
    f.vec("color", fog.color);
    f.number("near", fog.near);
    f.number("far", fog.far);
    f.number("density", fog.density);
    f.code("mode", fog.mode, 3);
  });
}

Result<PointLight> point_light_from_json(const json& j) {
  return record_from_json(j, PointLight{}, [](Fields& f, PointLight& l) {
    f.vec("position", l.position);
    f.vec("color", l.color);
    f.number("intensity", l.intensity);
    f.number("range", l.range);
  });
}

Result<SpotLight> spot_light_from_json(const json& j) {
  return record_from_json(j, SpotLight{}, [](Fields& f, SpotLight& l) {
    f.vec("position", l.position);
    f.vec("direction", l.direction);
    f.vec("color", l.color);
    f.number("intensity", l.intensity);
    f.number("range", l.range);
    f.number("inner_angle_deg", l.inner_angle_deg);
    f.number("outer_angle_deg", l.outer_angle_deg);
  });
}

Result<ParticleSettings> particle_settings_from_json(const json& j) {
  return record_from_json(j, ParticleSettings{}, [](Fields& f, ParticleSettings& s) {
    f.color("start_color", s.start_color);
    f.color("end_color", s.end_color);
    f.count("max_particles", s.max_particles);
    f.count("seed", s.seed);
    f.vec("origin", s.origin);
    f.number("emit_radius", s.emit_radius);
    f.vec("velocity_min", s.velocity_min);
    f.vec("velocity_max", s.velocity_max);
    f.vec("acceleration", s.acceleration);
    f.number("lifetime_min", s.lifetime_min);
    f.number("lifetime_max", s.lifetime_max);
    f.number("start_size", s.start_size);
    f.number("end_size", s.end_size);
    f.number("emissive_strength", s.emissive_strength);
    f.number("emit_rate", s.emit_rate);
  });
}

Result<WorldCamera> camera_from_json(const json& j, const WorldCamera& current) {
  // Starts from the current camera and not from WorldCamera{}, so {"fov_deg":40} changes the angle
  // and keeps eye, target and the rest.
  return record_from_json(j, current, [](Fields& f, WorldCamera& c) {
    f.vec("eye", c.eye);
    f.vec("target", c.target);
    f.vec("up", c.up);
    f.number("fov_deg", c.fov_deg);
    f.number("ortho_size", c.ortho_size);
    f.number("near", c.near);
    f.number("far", c.far);
    // The limit 255 only makes sure that the value fits a byte; it does not check that a camera
    // kind with that number exists.
    f.code("kind", c.kind, 255);
  });
}

// The plain scene fields of a world: background, key light, ambient and the switches.
Result<void> world_fields_from_json(const json& j, World3D& w) {
  // Fields bound to the live world: the readers write straight into w, with no copy in between as
  // in record_from_json.
  Fields f{j, {}};
  f.color("background", w.background);
  f.vec("key_light_dir", w.key_light_dir);
  f.vec("key_light_color", w.key_light_color);
  f.number("ambient", w.ambient);
  f.flag("shadows", w.shadows);
  f.flag("sky_ambient", w.sky_ambient);
  f.flag("frustum_culling", w.frustum_culling);
  f.flag("skybox", w.skybox);
  // Needs its own check because -1 is allowed and code() only takes unsigned numbers. The three
  // tests cover type and range before the cast to int8_t.
  if (const json* q = f.get("quality")) {
    if (q->is_number_integer() && q->get<int64_t>() >= -1 && q->get<int64_t>() <= 2) {
      w.quality = static_cast<int8_t>(q->get<int>());
    } else {
      f.error = "quality 要写成 -1 到 2 的整数";
    }
  }
  return f.done();
}

Result<std::vector<float>> floats_from_json(const json& j, const char* name) {
  // Null is refused here, unlike in the point lists of mesh keys; callers that allow a missing
  // list pass an empty array for it.
  if (!j.is_array()) return fail(cat(name, " 要写成数的列表"));
  std::vector<float> out;
  for (const json& v : j) {
    auto x = as_number(v);
    if (!x) return fail(cat(name, " 要写成数的列表"));
    out.push_back(*x);
  }
  return out;
}

template <size_t N>
Result<std::vector<std::array<float, N>>> tuples_from_json(const json& j, const char* name) {
  // Close to points() in the mesh key reader, but the items go through as_number, so "NaN" and
  // "Infinity" can be placed in vertices and animation keys.
  if (!j.is_array()) return fail(cat(name, " 要写成列表"));
  std::vector<std::array<float, N>> out;
  for (const json& v : j) {
    if (!v.is_array() || v.size() != N) return fail(cat(name, " 的每一项要写成 ", N, " 个数"));
    std::array<float, N> t{};
    for (size_t k = 0; k < N; ++k) {
      auto x = as_number(v[k]);
      if (!x) return fail(cat(name, " 的每一项要写成 ", N, " 个数"));
      t[k] = *x;
    }
    out.push_back(t);
  }
  return out;
}

// {"property":"position"|"scale"|"rotation"|"rotation_euler_deg"|"emissive", "target":…,
//  "times":[…], "values":[…], "interpolation":"linear"|"step"}
Result<AnimationTrack> track_from_json(const json& j, const Args& args, size_t i) {
  if (!j.is_object()) return fail(cat("第 ", i + 1, " 个参数要写成轨道对象"));
  // A track without a target hands null to object_value, which refuses it, so no track is built
  // with an unset id.
  auto target = args.object_value(j.value("target", json()), i);
  if (!target) return fail(target.error());
  auto times = floats_from_json(j.value("times", json::array()), "times");
  if (!times) return fail(times.error());
  std::string property = j.value("property", std::string("position"));
  // One side of the conditional is a temporary, so the result is a copy whose life the const
  // reference extends to the end of the function. Missing values become an empty list.
  const json& values = j.contains("values") ? j["values"] : json::array();
  AnimationTrack t;
  // Euler angles are turned into a rotation track by the animation code, which also sets up the
  // track's other members; target and times are therefore passed in here rather than assigned as
  // below.
  if (property == "rotation_euler_deg") {
    auto rot = tuples_from_json<3>(values, "values");
    if (!rot) return fail(rot.error());
    t = rotation_track_from_euler_deg(*target, std::move(*times), *rot);
  } else {
    t.target = *target;
    t.times = std::move(*times);
    // kind, property and the filled list belong together: vectors for position and scale,
    // rotations for quaternions, scalars for emissive. A new property has to set all three
    // consistently.
    if (property == "position" || property == "scale") {
      auto v = tuples_from_json<3>(values, "values");
      if (!v) return fail(v.error());
      t.kind = TrackKind::Vector;
      t.property = property == "position" ? track_property::kPosition : track_property::kScale;
      t.vectors = std::move(*v);
    } else if (property == "rotation") {
      auto v = tuples_from_json<4>(values, "values");
      if (!v) return fail(v.error());
      t.kind = TrackKind::Rotation;
      t.property = track_property::kRotation;
      t.rotations = std::move(*v);
    } else if (property == "emissive") {
      auto v = floats_from_json(values, "values");
      if (!v) return fail(v.error());
      t.kind = TrackKind::Scalar;
      t.property = track_property::kEmissive;
      t.scalars = std::move(*v);
    } else {
      return fail(cat("不认识的轨道属性 ", property));
    }
  }
  std::string interpolation = j.value("interpolation", std::string("linear"));
  // "linear" is stored as 1 and any other word as 0, "step" included, so a misspelt word also
  // gives 0 and no error.
  t.interpolation = interpolation == "linear" ? 1 : 0;
  return t;
}

// A skinned mesh {"positions","normals","indices","joints","weights"}.
Result<SkinnedMesh> skinned_from_json(const json& j) {
  if (!j.is_object()) return fail("蒙皮网格要写成 JSON 对象");
  SkinnedMesh s;
  // Absent lists are read as empty ones, and the first bad list ends the read with its name in the
  // error.
  auto positions = tuples_from_json<3>(j.value("positions", json::array()), "positions");
  if (!positions) return fail(positions.error());
  s.mesh.positions = std::move(*positions);
  auto normals = tuples_from_json<3>(j.value("normals", json::array()), "normals");
  if (!normals) return fail(normals.error());
  s.mesh.normals = std::move(*normals);
  for (const json& v : j.value("indices", json::array())) {
    // The range test comes before the narrowing, so that 4294967296 is refused instead of turning
    // into vertex 0.
    if (!v.is_number_unsigned() || v.get<uint64_t>() > UINT32_MAX) return fail("indices 要写成非负整数");
    s.mesh.indices.push_back(v.get<uint32_t>());
  }
  for (const json& v : j.value("joints", json::array())) {
    std::array<uint16_t, 4> joint{};
    if (!v.is_array() || v.size() != 4) return fail("joints 的每一项要写成 4 个整数");
    for (size_t k = 0; k < 4; ++k) {
      // Joint numbers are stored in 16 bits; 65535 is the largest taken, and 65536 is refused
      // where a bare cast would give 0.
      if (!v[k].is_number_unsigned() || v[k].get<uint64_t>() > UINT16_MAX) return fail("joints 的每一项要写成 4 个整数");
      joint[k] = v[k].get<uint16_t>();
    }
    s.joints.push_back(joint);
  }
  auto weights = tuples_from_json<4>(j.value("weights", json::array()), "weights");
  if (!weights) return fail(weights.error());
  s.weights = std::move(*weights);
  return s;
}

using Reply = Result<OrderedJson>;
using Handler = std::function<Reply(Args&, WorldOps&)>;

// Declares name as the Result itself, so the handlers read the value as *name. On an error it
// returns from the enclosing function or lambda, which must return a Result. It expands to two
// statements, so it needs a block of its own under an if, and two uses in one scope need different
// names.
#define TRY_ARG(name, expr)                         \
  auto name = (expr);                               \
  if (!name) return fail(std::move(name).error())

// A world operation without a value replies null when it succeeds. Its error is an object and is
// turned into words with text(), whereas some other calls in the table fail with a plain string.
Reply world_result(const WorldResult<void>& r) {
  if (!r) return fail(r.error().text());
  return OrderedJson(nullptr);
}

Reply batch_count(const BatchResult<size_t>& r) {
  if (!r) return fail(r.error().text());
  return OrderedJson(*r);
}

// The batch behind a handle, wherever it lives now.
InstancedBatch& instanced_of(WorldOps& ops, size_t slot) {
  // Once in_world is set, o.value has been moved from, so handlers must come through here and not
  // use the list directly. The reference is meant for the current call: adding another batch may
  // move the elements of a list.
  auto& o = ops.instanced[slot];
  return o.in_world ? ops.world.instanced_batches[*o.in_world] : o.value;
}
PointBatch& point_of(WorldOps& ops, size_t slot) {
  auto& o = ops.points[slot];
  return o.in_world ? ops.world.point_batches[*o.in_world] : o.value;
}
LineBatch& line_of(WorldOps& ops, size_t slot) {
  auto& o = ops.lines[slot];
  return o.in_world ? ops.world.line_batch_list[*o.in_world] : o.value;
}
ParticleSystem& particles_of(WorldOps& ops, size_t slot) {
  auto& o = ops.particles[slot];
  return o.in_world ? ops.world.particle_systems[*o.in_world] : o.value;
}

// The instanced batch of argument 0: an instanced batch or a point batch's.
Result<InstancedBatch*> any_instanced(Args& a, WorldOps& ops) {
  // The results of handle() are dereferenced unchecked because kind_of() has just confirmed the
  // kind, so handle() cannot fail here and its empty description is never shown. A point batch
  // contributes the instanced batch inside it, which lets one handler serve both.
  std::optional<WorldOps::Kind> kind = a.kind_of(0);
  if (kind == WorldOps::Kind::Instanced) return &instanced_of(ops, *a.handle(0, *kind, ""));
  if (kind == WorldOps::Kind::Point) return &point_of(ops, *a.handle(0, *kind, "")).batch;
  return fail("第 1 个参数要写成实例批（\"$N\"）");
}

// A byte upload into the instanced batch of argument 0: (batch, offset, base64).
template <class Upload>
Handler bulk(Upload upload) {
  // The member function is captured by value and picks which channel is written. The reply is
  // whatever count the upload returns.
  return [upload](Args& a, WorldOps& ops) -> Reply {
    TRY_ARG(batch, any_instanced(a, ops));
    TRY_ARG(offset, a.count(1));
    TRY_ARG(bytes, a.bytes(2));
    return batch_count(((*batch)->*upload)(static_cast<size_t>(*offset), *bytes));
  };
}

// An operation (id, value) of the world.
template <class T, class Read>
Handler object_setter(WorldResult<void> (World3D::*op)(ObjectId, T), Read read) {
  // Builds a handler around a member function. T is spelled out at each use so that it matches the
  // setter's parameter, and read turns argument 1 into it. Both arguments are read before the
  // world is touched.
  return [op, read](Args& a, WorldOps& ops) -> Reply {
    TRY_ARG(id, a.object(0));
    auto v = read(a, 1);
    if (!v) return fail(v.error());
    return world_result((ops.world.*op)(*id, *v));
  };
}

// Member templates cannot be passed around as values, so these small lambdas wrap them for
// object_setter. read_vec4 also serves quaternions.
auto read_vec3 = [](const Args& a, size_t i) { return a.vec<3>(i); };
auto read_vec4 = [](const Args& a, size_t i) { return a.vec<4>(i); };
auto read_number = [](const Args& a, size_t i) { return a.number(i); };
auto read_flag = [](const Args& a, size_t i) { return a.flag(i); };

Reply object_reply(WorldOps& ops, ObjectId id) {
  // Overwrites the entry run() appended for this call, so a later "$N" names the new object. It
  // relies on back() still being that entry, so a handler must not append values of its own.
  ops.values.back() = {WorldOps::Kind::Object, 0, id, {}};
  return id_json(id);
}

// A primitive: its numbers, then its colour.
Handler primitive(size_t numbers, std::function<ObjectId(World3D&, const std::vector<float>&, const Vec4&)> make) {
  return [numbers, make](Args& a, WorldOps& ops) -> Reply {
    // The count of numbers is also the index of the colour: draw_torus reads numbers at 0 and 1
    // and the colour at 2. Nothing is created until all arguments are read, so a bad colour leaves
    // no object behind.
    std::vector<float> v;
    for (size_t i = 0; i < numbers; ++i) {
      TRY_ARG(x, a.number(i));
      v.push_back(*x);
    }
    TRY_ARG(color, a.color(numbers));
    return object_reply(ops, make(ops.world, v, *color));
  };
}

OrderedJson hit_json(const std::optional<WorldHit>& hit) {
  // A miss has no other fields, so readers should look at "hit" before they ask for the rest.
  if (!hit) return {{"hit", false}};
  return {{"hit", true},          {"name", hit->name},           {"id", id_json(hit->id)},
          {"distance", num(hit->distance)}, {"point", nums(hit->point)}, {"normal", nums(hit->normal)}};
}

const std::map<std::string, Handler>& calls() {
  // Built once, on the first use, and shared by all sessions. That works because the handlers keep
  // no session of their own: arguments and session come in as parameters. Within a handler the
  // arguments are read first and the change is made last, so a call refused for its arguments does
  // not reach the operation itself.
  static const std::map<std::string, Handler> table = [] {
    std::map<std::string, Handler> t;
    using K = WorldOps::Kind;

    // --- objects and hierarchy ---
    t["create_group"] = [](Args& a, WorldOps& ops) -> Reply {
      TRY_ARG(name, a.text(0));
      return object_reply(ops, ops.world.create_group(*name));
    };
    // Arguments are name, shape and material. Leaving out the material gives the default one,
    // while a missing shape is refused, because null is not an object with one member.
    t["create_cached_mesh_object"] = [](Args& a, WorldOps& ops) -> Reply {
      TRY_ARG(name, a.text(0));
      TRY_ARG(key, mesh_key_from_json(a.record(1)));
      TRY_ARG(material, material_from_json(a.record(2)));
      return object_reply(ops, ops.world.create_cached_mesh_object(*name, *key, *material));
    };
    // Not made with primitive(), since the size is one list of three numbers: the arguments are
    // [[1,2,3],[1,0,0]], with the colour at index 1.
    t["draw_box"] = [](Args& a, WorldOps& ops) -> Reply {
      TRY_ARG(size, a.vec<3>(0));
      TRY_ARG(color, a.color(1));
      return object_reply(ops, ops.world.draw_box(*size, *color));
    };
    // primitive() has already checked the count, so v holds exactly the number of floats named
    // here and the indices cannot run past it.
    t["draw_sphere"] = primitive(1, [](World3D& w, auto& v, auto& c) { return w.draw_sphere(v[0], c); });
    t["draw_plane"] = primitive(2, [](World3D& w, auto& v, auto& c) { return w.draw_plane(v[0], v[1], c); });
    t["draw_torus"] = primitive(2, [](World3D& w, auto& v, auto& c) { return w.draw_torus(v[0], v[1], c); });
    t["draw_cone"] = primitive(2, [](World3D& w, auto& v, auto& c) { return w.draw_cone(v[0], v[1], c); });
    t["draw_capsule"] = primitive(2, [](World3D& w, auto& v, auto& c) { return w.draw_capsule(v[0], v[1], c); });
    t["draw_ring"] = primitive(2, [](World3D& w, auto& v, auto& c) { return w.draw_ring(v[0], v[1], c); });
    t["draw_icosahedron"] = [](Args& a, WorldOps& ops) -> Reply {
      TRY_ARG(radius, a.number(0));
      TRY_ARG(detail, a.count(1));
      TRY_ARG(color, a.color(2));
      // Clamped before the cast: 4294967296 becomes 4294967295, where cutting off the upper bits
      // would give 0.
      uint32_t d = static_cast<uint32_t>(std::min<uint64_t>(*detail, UINT32_MAX));
      return object_reply(ops, ops.world.draw_icosahedron(*radius, d, *color));
    };
    // Covers the operations that need nothing but an id; the reply is null or the world's error
    // text.
    auto by_id = [](WorldResult<void> (World3D::*op)(ObjectId)) -> Handler {
      return [op](Args& a, WorldOps& ops) -> Reply {
        TRY_ARG(id, a.object(0));
        return world_result((ops.world.*op)(*id));
      };
    };
    t["add_root"] = by_id(&World3D::add_root);
    t["remove"] = by_id(&World3D::remove);
    t["dispose"] = by_id(&World3D::dispose);
    t["add_child"] = [](Args& a, WorldOps& ops) -> Reply {
      TRY_ARG(parent, a.object(0));
      TRY_ARG(child, a.object(1));
      return world_result(ops.world.add_child(*parent, *child));
    };
    t["set_position"] = object_setter<const Vec3&>(&World3D::set_position, read_vec3);
    t["set_scale"] = object_setter<const Vec3&>(&World3D::set_scale, read_vec3);
    t["set_rotation_euler_deg"] = object_setter<const Vec3&>(&World3D::set_rotation_euler_deg, read_vec3);
    t["set_rotation_quat"] = object_setter<const Quat&>(&World3D::set_rotation_quat, read_vec4);
    t["set_emissive"] = object_setter<float>(&World3D::set_emissive, read_number);
    t["set_clearcoat"] = object_setter<float>(&World3D::set_clearcoat, read_number);
    t["set_wireframe"] = object_setter<bool>(&World3D::set_wireframe, read_flag);
    t["set_pickable"] = object_setter<bool>(&World3D::set_pickable, read_flag);
    t["set_visible"] = [](Args& a, WorldOps& ops) -> Reply {
      // One call name with two forms, told apart by argument 0: (batch, index, flag) for one
      // instance and (object, flag) for an object. The batch form is tested first, since object()
      // would refuse a batch handle.
      if (a.kind_of(0) == K::Instanced || a.kind_of(0) == K::Point) {  // an instance's flag
        TRY_ARG(batch, any_instanced(a, ops));
        TRY_ARG(index, a.count(1));
        TRY_ARG(on, a.flag(2));
        auto r = (*batch)->set_visible(static_cast<size_t>(*index), *on);
        if (!r) return fail(r.error().text());
        return OrderedJson(nullptr);
      }
      TRY_ARG(id, a.object(0));
      TRY_ARG(on, a.flag(1));
      return world_result(ops.world.set_visible(*id, *on));
    };
    t["set_uv_scale"] = [](Args& a, WorldOps& ops) -> Reply {
      TRY_ARG(id, a.object(0));
      TRY_ARG(u, a.number(1));
      TRY_ARG(v, a.number(2));
      return world_result(ops.world.set_uv_scale(*id, *u, *v));
    };
    t["set_material"] = [](Args& a, WorldOps& ops) -> Reply {
      TRY_ARG(id, a.object(0));
      TRY_ARG(material, material_from_json(a.record(1)));
      return world_result(ops.world.set_material(*id, *material));
    };
    t["set_custom_shader"] = [](Args& a, WorldOps& ops) -> Reply {
      TRY_ARG(id, a.object(0));
      // Starts out value-initialised, and stays so when argument 1 is missing or null; the world
      // is then given an empty shader with key 0. Only a real argument has to be a shader handle.
      std::pair<SharedShader, uint64_t> shader;
      if (a.has(1)) {
        TRY_ARG(slot, a.handle(1, K::Shader, "着色器"));
        shader = ops.shaders[*slot];
      }
      return world_result(ops.world.set_custom_shader(*id, shader.first, shader.second));
    };
    t["set_texture_rgba"] = [](Args& a, WorldOps& ops) -> Reply {
      TRY_ARG(id, a.object(0));
      TRY_ARG(name, a.text(1));
      TRY_ARG(pixels, a.bytes(2));
      TRY_ARG(w, a.count(3));
      TRY_ARG(h, a.count(4));
      // Refused rather than clamped, since the size has to describe the pixel bytes that come with
      // it. The message is given here, before the narrowing casts below.
      if (*w > UINT32_MAX || *h > UINT32_MAX) return fail("宽和高要写成 32 位非负整数");
      auto r = ops.world.set_texture_rgba(*id, *name, *pixels, static_cast<uint32_t>(*w),
                                          static_cast<uint32_t>(*h));
      if (!r) return fail(r.error());
      return OrderedJson(nullptr);
    };
    t["world_position"] = [](Args& a, WorldOps& ops) -> Reply {
      TRY_ARG(id, a.object(0));
      auto p = ops.world.world_position(*id);
      if (!p) return fail(p.error().text());
      return nums(*p);
    };
    t["is_alive"] = [](Args& a, WorldOps& ops) -> Reply {
      // Here an id whose object is gone is an ordinary question and not an error: "$N" keeps
      // naming the id after the object was disposed of, and the reply is true or false.
      TRY_ARG(id, a.object(0));
      return OrderedJson(ops.world.is_alive(*id));
    };
    t["alive_count"] = [](Args&, WorldOps& ops) -> Reply { return OrderedJson(ops.world.alive_count()); };
    t["custom_shader_new"] = [](Args& a, WorldOps& ops) -> Reply {
      TRY_ARG(name, a.text(0));
      TRY_ARG(source, a.text(1));
      TRY_ARG(vs, a.text(2));
      TRY_ARG(ps, a.text(3));
      TRY_ARG(transparent, a.flag(4));
      // The shader and its key are kept as a pair, because set_custom_shader wants both. The push
      // comes first, so size() - 1 is the slot of the new entry.
      ops.shaders.push_back(custom_shader_new(*name, *source, *vs, *ps, *transparent));
      ops.values.back() = {K::Shader, ops.shaders.size() - 1, {}, {}};
      return OrderedJson{{"key", ops.shaders.back().second}};
    };

    // --- camera, lights, lines, settings ---
    t["look_at"] = [](Args& a, WorldOps& ops) -> Reply {
      TRY_ARG(eye, a.vec<3>(0));
      TRY_ARG(target, a.vec<3>(1));
      ops.world.look_at(*eye, *target);
      return OrderedJson(nullptr);
    };
    t["set_camera"] = [](Args& a, WorldOps& ops) -> Reply {
      // The new camera is built beside the old one and assigned whole, so one bad field leaves the
      // camera as it was.
      TRY_ARG(camera, camera_from_json(a.record(0), ops.world.camera));
      ops.world.camera = *camera;
      return OrderedJson(nullptr);
    };
    t["set_world"] = [](Args& a, WorldOps& ops) -> Reply {
      // Only the success is of interest: ok holds no value, and the macro is used for its early
      // return.
      TRY_ARG(ok, world_fields_from_json(a.record(0), ops.world));
      return OrderedJson(nullptr);
    };
    t["add_point_light"] = [](Args& a, WorldOps& ops) -> Reply {
      TRY_ARG(light, point_light_from_json(a.record(0)));
      return OrderedJson(ops.world.add_point_light(*light));
    };
    t["add_spot_light"] = [](Args& a, WorldOps& ops) -> Reply {
      TRY_ARG(light, spot_light_from_json(a.record(0)));
      return OrderedJson(ops.world.add_spot_light(*light));
    };
    t["clear_lights"] = [](Args&, WorldOps& ops) -> Reply {
      ops.world.clear_lights();
      return OrderedJson(nullptr);
    };
    t["draw_line"] = [](Args& a, WorldOps& ops) -> Reply {
      TRY_ARG(from, a.vec<3>(0));
      TRY_ARG(to, a.vec<3>(1));
      TRY_ARG(color, a.color(2));
      // Drawn with depth as usual unless argument 3 says otherwise. The braces give the macro the
      // block it needs.
      bool on_top = false;
      if (a.has(3)) {
        TRY_ARG(flag, a.flag(3));
        on_top = *flag;
      }
      ops.world.draw_line(*from, *to, *color, on_top);
      return OrderedJson(nullptr);
    };
    t["draw_grid"] = [](Args& a, WorldOps& ops) -> Reply {
      TRY_ARG(h, a.number(0));
      ops.world.draw_grid(*h);
      return OrderedJson(nullptr);
    };
    t["set_post_process"] = [](Args& a, WorldOps& ops) -> Reply {
      TRY_ARG(post, post_from_json(a.record(0)));
      ops.world.set_post_process(*post);
      return OrderedJson(nullptr);
    };
    t["set_fog"] = [](Args& a, WorldOps& ops) -> Reply {
      TRY_ARG(fog, fog_from_json(a.record(0)));
      ops.world.set_fog(*fog);
      return OrderedJson(nullptr);
    };
    t["set_skybox"] = [](Args& a, WorldOps& ops) -> Reply {
      TRY_ARG(on, a.flag(0));
      ops.world.set_skybox(*on);
      return OrderedJson(nullptr);
    };
    t["set_user_uniform"] = [](Args& a, WorldOps& ops) -> Reply {
      TRY_ARG(slot, a.count(0));
      TRY_ARG(v, a.vec<4>(1));
      // The slot is compared as 64-bit before the cast. The world's own refusal gives the same
      // message, so the caller sees one error for either.
      if (*slot > 3 || !ops.world.set_user_uniform(static_cast<size_t>(*slot), *v)) {
        return fail("user uniform 的槽位要写成 0 到 3");
      }
      return OrderedJson(nullptr);
    };
    t["set_time"] = [](Args& a, WorldOps& ops) -> Reply {
      TRY_ARG(s, a.number(0));
      ops.world.set_time(*s);
      return OrderedJson(nullptr);
    };
    t["update_particles"] = [](Args& a, WorldOps& ops) -> Reply {
      TRY_ARG(dt, a.number(0));
      ops.world.update_particles(*dt);
      return OrderedJson(nullptr);
    };
    t["raycast"] = [](Args& a, WorldOps& ops) -> Reply {
      TRY_ARG(x, a.number(0));
      TRY_ARG(y, a.number(1));
      TRY_ARG(aspect, a.number(2));
      // Same report as raycast_json gives, but taken at this place in the call list, so that it
      // sees the world between two changes.
      return hit_json(raycast(ops.world, *x, *y, *aspect));
    };

    // --- batches and particles ---
    t["instanced_batch_new"] = [](Args& a, WorldOps& ops) -> Reply {
      TRY_ARG(shape, mesh_key_from_json(a.record(0)));
      TRY_ARG(count, a.count(1));
      // The count is clamped to what size_t can hold, so a platform with a 32-bit size_t gets the
      // maximum and not a wrapped small number. The empty second member says that the batch is not
      // in a world yet.
      ops.instanced.push_back({instanced_batch_new(*shape, static_cast<size_t>(std::min<uint64_t>(*count, SIZE_MAX))), {}});
      ops.values.back() = {K::Instanced, ops.instanced.size() - 1, {}, {}};
      // The count is read back from the batch, so the reply shows what was made and not what was
      // asked for.
      return OrderedJson{{"instances", ops.instanced.back().value.count()}};
    };
    t["point_batch_new"] = [](Args& a, WorldOps& ops) -> Reply {
      TRY_ARG(count, a.count(0));
      TRY_ARG(size, a.number(1));
      ops.points.push_back({point_batch_new(static_cast<size_t>(std::min<uint64_t>(*count, SIZE_MAX)), *size), {}});
      ops.values.back() = {K::Point, ops.points.size() - 1, {}, {}};
      return OrderedJson{{"instances", ops.points.back().value.batch.count()}};
    };
    t["resize"] = [](Args& a, WorldOps& ops) -> Reply {
      TRY_ARG(batch, any_instanced(a, ops));
      TRY_ARG(count, a.count(1));
      (*batch)->resize(static_cast<size_t>(std::min<uint64_t>(*count, SIZE_MAX)));
      // Answers with the count the batch reports after the change.
      return OrderedJson((*batch)->count());
    };
    t["set_instance"] = [](Args& a, WorldOps& ops) -> Reply {
      TRY_ARG(batch, any_instanced(a, ops));
      TRY_ARG(index, a.count(1));
      TRY_ARG(position, a.vec<3>(2));
      TRY_ARG(scale, a.number(3));
      TRY_ARG(color, a.color(4));
      TRY_ARG(emissive, a.number(5));
      // Position, scale, colour and emissive are set in one step, and all of them are required.
      // Whether the index exists is decided by the batch, whose error text is passed on.
      auto r = (*batch)->set_instance(static_cast<size_t>(*index), *position, *scale, *color, *emissive);
      if (!r) return fail(r.error().text());
      return OrderedJson(nullptr);
    };
    // Through any_instanced these five accept point batches as well as instanced ones, with the
    // same arguments of batch, offset and base64 text.
    t["set_positions_bytes"] = bulk(&InstancedBatch::set_positions_bytes);
    t["set_colors_bytes"] = bulk(&InstancedBatch::set_colors_bytes);
    t["set_scales_bytes"] = bulk(&InstancedBatch::set_scales_bytes);
    t["set_emissive_bytes"] = bulk(&InstancedBatch::set_emissive_bytes);
    t["set_packed_instances_bytes"] = bulk(&InstancedBatch::set_packed_instances_bytes);
    t["visible_count"] = [](Args& a, WorldOps& ops) -> Reply {
      TRY_ARG(batch, any_instanced(a, ops));
      return OrderedJson((*batch)->visible_count());
    };
    t["set_point_size"] = [](Args& a, WorldOps& ops) -> Reply {
      TRY_ARG(slot, a.handle(0, K::Point, "点批"));
      TRY_ARG(size, a.number(1));
      // Needs the point batch itself and not the instanced batch inside it, so the handle must be
      // of that one kind.
      point_of(ops, *slot).set_point_size(*size);
      return OrderedJson(nullptr);
    };
    t["line_batch_new"] = [](Args& a, WorldOps& ops) -> Reply {
      TRY_ARG(segments, a.count(0));
      ops.lines.push_back({line_batch_new(static_cast<size_t>(std::min<uint64_t>(*segments, SIZE_MAX))), {}});
      ops.values.back() = {K::Line, ops.lines.size() - 1, {}, {}};
      // Read back from the batch, like the instance counts above.
      return OrderedJson{{"segments", ops.lines.back().value.segment_count()}};
    };
    t["set_segment"] = [](Args& a, WorldOps& ops) -> Reply {
      TRY_ARG(slot, a.handle(0, K::Line, "线批"));
      TRY_ARG(index, a.count(1));
      TRY_ARG(from, a.vec<3>(2));
      TRY_ARG(to, a.vec<3>(3));
      TRY_ARG(color, a.color(4));
      auto r = line_of(ops, *slot).set_segment(static_cast<size_t>(*index), *from, *to, *color);
      if (!r) return fail(r.error().text());
      return OrderedJson(nullptr);
    };
    t["push_segment"] = [](Args& a, WorldOps& ops) -> Reply {
      TRY_ARG(slot, a.handle(0, K::Line, "线批"));
      TRY_ARG(from, a.vec<3>(1));
      TRY_ARG(to, a.vec<3>(2));
      TRY_ARG(color, a.color(3));
      line_of(ops, *slot).push_segment(*from, *to, *color);
      return OrderedJson(nullptr);
    };
    t["set_vertices_bytes"] = [](Args& a, WorldOps& ops) -> Reply {
      TRY_ARG(slot, a.handle(0, K::Line, "线批"));
      TRY_ARG(offset, a.count(1));
      TRY_ARG(bytes, a.bytes(2));
      return batch_count(line_of(ops, *slot).set_vertices_bytes(static_cast<size_t>(*offset), *bytes));
    };
    t["set_on_top"] = [](Args& a, WorldOps& ops) -> Reply {
      TRY_ARG(slot, a.handle(0, K::Line, "线批"));
      TRY_ARG(on, a.flag(1));
      // Sets the member directly, and line_of() makes it act on the right copy whether or not the
      // batch is already in the world.
      line_of(ops, *slot).on_top = *on;
      return OrderedJson(nullptr);
    };
    t["particle_system_new"] = [](Args& a, WorldOps& ops) -> Reply {
      TRY_ARG(settings, particle_settings_from_json(a.record(0)));
      ops.particles.push_back({particle_system_new(*settings), {}});
      ops.values.back() = {K::Particles, ops.particles.size() - 1, {}, {}};
      // The zero is written out as a constant here: unlike the batch replies, it is not read from
      // the system.
      return OrderedJson{{"particles", 0}};
    };
    t["burst"] = [](Args& a, WorldOps& ops) -> Reply {
      TRY_ARG(slot, a.handle(0, K::Particles, "粒子系统"));
      TRY_ARG(count, a.count(1));
      ParticleSystem& ps = particles_of(ops, *slot);
      // The reply is the number of particles active afterwards, which can differ from the count
      // asked for.
      ps.burst(*count);
      return OrderedJson(ps.active_count());
    };
    t["particle_update"] = [](Args& a, WorldOps& ops) -> Reply {
      TRY_ARG(slot, a.handle(0, K::Particles, "粒子系统"));
      TRY_ARG(dt, a.number(1));
      ParticleSystem& ps = particles_of(ops, *slot);
      ps.update(*dt);
      return OrderedJson(ps.active_count());
    };
    t["active_count"] = [](Args& a, WorldOps& ops) -> Reply {
      TRY_ARG(slot, a.handle(0, K::Particles, "粒子系统"));
      return OrderedJson(particles_of(ops, *slot).active_count());
    };
    // Moving a value into the world: later "$N" uses reach it there.
    auto adder = [](K kind, auto member, auto add) -> Handler {
      // Works for all four lists through pointers to members: member picks the session's list, add
      // the world's function. The entry stays in the session after the move, so its slot and the
      // "$N" naming it remain valid.
      return [=](Args& a, WorldOps& ops) -> Reply {
        TRY_ARG(slot, a.handle(0, kind, "批"));
        auto& owned = (ops.*member)[*slot];
        // A second add would move from a value that has already been given away, so it is refused.
        if (owned.in_world) return fail("这个批已经加到世界里了");
        // From here on the helpers such as instanced_of() use this index into the world's list. It
        // stays right only as long as that list is not reordered or shortened.
        owned.in_world = (ops.world.*add)(std::move(owned.value));
        return OrderedJson(*owned.in_world);
      };
    };
    t["add_instanced_batch"] = adder(K::Instanced, &WorldOps::instanced, &World3D::add_instanced_batch);
    t["add_point_batch"] = adder(K::Point, &WorldOps::points, &World3D::add_point_batch);
    t["add_line_batch"] = adder(K::Line, &WorldOps::lines, &World3D::add_line_batch);
    t["add_particle_system"] = adder(K::Particles, &WorldOps::particles, &World3D::add_particle_system);

    // --- skeletons ---
    t["skeleton_new"] = [](Args&, WorldOps& ops) -> Reply {
      // Skeletons stay in the session and are not handed to the world, so their slots are used
      // directly, without a lookup like the one for batches.
      ops.skeletons.emplace_back();
      ops.values.back() = {K::Skeleton, ops.skeletons.size() - 1, {}, {}};
      return OrderedJson{{"bones", 0}};
    };
    t["add_bone"] = [](Args& a, WorldOps& ops) -> Reply {
      TRY_ARG(slot, a.handle(0, K::Skeleton, "骨架"));
      TRY_ARG(name, a.text(1));
      std::optional<size_t> parent;
      // A bone without a parent still needs a place for it, because the position is argument 3:
      // ["$0","hip",null,[0,1,0]]. The braces end the life of p, while parent keeps the value.
      if (a.has(2)) {
        TRY_ARG(p, a.count(2));
        // Clamped instead of cut, so a number too large for size_t cannot turn into the index of
        // an existing bone.
        parent = static_cast<size_t>(std::min<uint64_t>(*p, SIZE_MAX));
      }
      TRY_ARG(position, a.vec<3>(3));
      auto index = ops.skeletons[*slot].add_bone(*name, parent, *position);
      if (!index) return fail(index.error());
      return OrderedJson(*index);
    };
    t["set_bone_rotation_euler_deg"] = [](Args& a, WorldOps& ops) -> Reply {
      TRY_ARG(slot, a.handle(0, K::Skeleton, "骨架"));
      TRY_ARG(index, a.count(1));
      TRY_ARG(degrees, a.vec<3>(2));
      // Only the local rotation is passed on; skeleton_update is a call of its own, so several
      // bones can be set before one update.
      auto r = ops.skeletons[*slot].set_bone_rotation_euler_deg(static_cast<size_t>(std::min<uint64_t>(*index, SIZE_MAX)), *degrees);
      if (!r) return fail(r.error());
      return OrderedJson(nullptr);
    };
    t["compute_inverse_binds"] = [](Args& a, WorldOps& ops) -> Reply {
      TRY_ARG(slot, a.handle(0, K::Skeleton, "骨架"));
      ops.skeletons[*slot].compute_inverse_binds();
      return OrderedJson(nullptr);
    };
    t["skeleton_update"] = [](Args& a, WorldOps& ops) -> Reply {
      TRY_ARG(slot, a.handle(0, K::Skeleton, "骨架"));
      ops.skeletons[*slot].update();
      return OrderedJson(nullptr);
    };
    t["bone_world_position"] = [](Args& a, WorldOps& ops) -> Reply {
      TRY_ARG(slot, a.handle(0, K::Skeleton, "骨架"));
      TRY_ARG(index, a.count(1));
      auto p = ops.skeletons[*slot].bone_world_position(static_cast<size_t>(std::min<uint64_t>(*index, SIZE_MAX)));
      // There is no error to pass on from this lookup, only the lack of a position, so the message
      // is written here.
      if (!p) return fail("骨骼序号超出范围");
      return nums(*p);
    };
    t["skin_mesh_cpu"] = [](Args& a, WorldOps& ops) -> Reply {
      TRY_ARG(skinned, skinned_from_json(a.record(0)));
      TRY_ARG(slot, a.handle(1, K::Skeleton, "骨架"));
      const Skeleton& sk = ops.skeletons[*slot];
      // Uses the skin matrices as the skeleton holds them at this moment and does not call
      // update() first. The order of the earlier calls in the list therefore decides which pose is
      // seen.
      Mesh out = skin_mesh_cpu(*skinned, sk.skin_matrices, sk.bones.size());
      OrderedJson positions = OrderedJson::array(), normals = OrderedJson::array();
      for (const Vec3& p : out.positions) positions.push_back(nums(p));
      for (const Vec3& n : out.normals) normals.push_back(nums(n));
      return OrderedJson{{"positions", positions}, {"normals", normals}};
    };

    // --- the animation mixer ---
    t["mixer_new"] = [](Args&, WorldOps& ops) -> Reply {
      ops.mixers.emplace_back();
      ops.values.back() = {K::Mixer, ops.mixers.size() - 1, {}, {}};
      return OrderedJson{{"clips", 0}};
    };
    t["add_clip"] = [](Args& a, WorldOps& ops) -> Reply {
      TRY_ARG(slot, a.handle(0, K::Mixer, "混合器"));
      TRY_ARG(name, a.text(1));
      // The track may name its target object inside the record, so the reader needs the argument
      // list as well; the final 2 only numbers the argument in its errors.
      TRY_ARG(track, track_from_json(a.record(2), a, 2));
      return OrderedJson(ops.mixers[*slot].add_clip(*name, *track));
    };
    t["play"] = [](Args& a, WorldOps& ops) -> Reply {
      TRY_ARG(slot, a.handle(0, K::Mixer, "混合器"));
      TRY_ARG(clip, a.count(1));
      // Used when argument 2 is missing or null. A name that is given but unknown is an error and
      // does not fall back to this.
      LoopMode mode = LoopMode::Repeat;
      if (a.has(2)) {
        TRY_ARG(name, a.text(2));
        auto m = loop_mode_from_name(*name);
        if (!m) return fail(cat("不认识的循环方式 ", *name));
        mode = *m;
      }
      return OrderedJson(ops.mixers[*slot].play(static_cast<size_t>(std::min<uint64_t>(*clip, SIZE_MAX)), mode));
    };
    // (mixer, action, value) edits of one action.
    auto action_edit = [](std::function<Result<void>(AnimationAction&, Args&)> edit) -> Handler {
      // Does the common part of the edits below: finds the mixer, checks the action's index and
      // passes the action on. The edit reads its own value from argument 2, if it has one, and its
      // error becomes the error of the call.
      return [edit](Args& a, WorldOps& ops) -> Reply {
        TRY_ARG(slot, a.handle(0, K::Mixer, "混合器"));
        TRY_ARG(index, a.count(1));
        AnimationMixer& m = ops.mixers[*slot];
        // Compared as 64-bit before the cast, so a huge index cannot wrap into a valid one. With
        // two actions, 0 and 1 pass and 2 is refused.
        if (*index >= m.actions.size()) return fail(cat("动作序号 ", *index, " 超出范围"));
        TRY_ARG(ok, edit(m.actions[static_cast<size_t>(*index)], a));
        return OrderedJson(nullptr);
      };
    };
    t["set_weight"] = action_edit([](AnimationAction& act, Args& a) -> Result<void> {
      TRY_ARG(w, a.number(2));
      act.weight = *w;
      return {};
    });
    t["set_speed"] = action_edit([](AnimationAction& act, Args& a) -> Result<void> {
      TRY_ARG(s, a.number(2));
      act.speed = *s;
      return {};
    });
    t["set_action_time"] = action_edit([](AnimationAction& act, Args& a) -> Result<void> {
      TRY_ARG(s, a.number(2));
      // Sets the clock only; whether the action is playing is left as it was.
      act.time = *s;
      return {};
    });
    t["set_loop"] = action_edit([](AnimationAction& act, Args& a) -> Result<void> {
      TRY_ARG(name, a.text(2));
      auto m = loop_mode_from_name(*name);
      if (!m) return fail(cat("不认识的循环方式 ", *name));
      act.loop_mode = *m;
      return {};
    });
    t["pause"] = action_edit([](AnimationAction& act, Args&) -> Result<void> {
      // The time is kept, so resume goes on from the same place. That is the difference from stop,
      // which also sets the time back to 0.
      act.playing = false;
      return {};
    });
    t["resume"] = action_edit([](AnimationAction& act, Args&) -> Result<void> {
      act.playing = true;
      return {};
    });
    t["stop"] = action_edit([](AnimationAction& act, Args&) -> Result<void> {
      act.playing = false;
      act.time = 0;
      return {};
    });
    t["mixer_update"] = [](Args& a, WorldOps& ops) -> Reply {
      TRY_ARG(slot, a.handle(0, K::Mixer, "混合器"));
      TRY_ARG(dt, a.number(1));
      // Moves this one mixer and applies it to the world, whereas WorldOps::update steps all
      // mixers of the session and the particles too.
      ops.mixers[*slot].update(*dt, ops.world);
      return OrderedJson(nullptr);
    };

    // --- camera rigs ---
    t["orbit_apply"] = [](Args& a, WorldOps& ops) -> Reply {
      // The rig exists for this call only. What remains is the camera it sets in the world, and
      // the reply reads eye and target back from there.
      OrbitController rig;
      TRY_ARG(target, a.vec<3>(0));
      TRY_ARG(yaw, a.number(1));
      TRY_ARG(pitch, a.number(2));
      TRY_ARG(distance, a.number(3));
      rig = {*target, *yaw, *pitch, *distance};
      rig.apply(ops.world);
      return OrderedJson{{"eye", nums(ops.world.camera.eye)}, {"target", nums(ops.world.camera.target)}};
    };
    t["first_person_apply"] = [](Args& a, WorldOps& ops) -> Reply {
      TRY_ARG(position, a.vec<3>(0));
      TRY_ARG(yaw, a.number(1));
      TRY_ARG(pitch, a.number(2));
      // The members are position, yaw, pitch and move speed, the order first_person_move uses too.
      // Only apply() is called here, so the rig is not moved.
      FirstPersonController rig{*position, *yaw, *pitch, 1};
      rig.apply(ops.world);
      return OrderedJson{{"eye", nums(ops.world.camera.eye)}, {"target", nums(ops.world.camera.target)}};
    };
    // (position, yaw, pitch, move_speed, forward, right, up, dt) → the new position.
    t["first_person_move"] = [](Args& a, WorldOps&) -> Reply {
      TRY_ARG(position, a.vec<3>(0));
      // Holds arguments 1 to 7 shifted down by one: v[0] to v[2] are yaw, pitch and move speed for
      // the rig, v[3] to v[6] are forward, right, up and dt for the move. The world is not
      // touched, and the new position is only reported.
      float v[7];
      for (size_t i = 0; i < 7; ++i) {
        TRY_ARG(x, a.number(i + 1));
        v[i] = *x;
      }
      FirstPersonController rig{*position, v[0], v[1], v[2]};
      rig.move(v[3], v[4], v[5], v[6]);
      return nums(rig.position);
    };
    return t;
  }();
  return table;
}

}  // namespace

OrderedJson WorldOps::run(const json& call) {
  // The entry is appended before anything can fail, so a refused call uses up its number too and
  // "$N" always counts places in the call list. Handlers that make an object or a batch replace
  // this entry; the others leave it plain.
  values.push_back({});
  // A lambda called on the spot, so that each early return ends up in one Reply and success and
  // failure are turned into JSON in one place.
  auto reply = [&]() -> Reply {
    if (!call.is_object() || !call.contains("call") || !call["call"].is_string()) {
      return fail("每个调用要写成 {\"call\":名字,\"args\":[…]}");
    }
    const std::string& name = call["call"].get_ref<const std::string&>();
    auto it = calls().find(name);
    if (it == calls().end()) return fail(cat("不认识的调用 ", name));
    // Static so that the reference bound next stays valid; a call without args gets this empty
    // list. Args that are present but null are not an array and are refused.
    static const json no_args = json::array();
    const json& args = call.contains("args") ? call["args"] : no_args;
    if (!args.is_array()) return fail("args 要写成数组");
    Args a(args, *this);
    return it->second(a, *this);
  }();
  // The entry of a failed call stays plain and null, so a later "$N" that names it is refused by
  // the typed reader for its type.
  if (!reply) return {{"ok", false}, {"error", reply.error()}};
  // The reply is an ordered_json and the stored value a plain json, so it is converted by writing
  // and parsing it. This has to come before the next line, which moves the reply away.
  if (values.back().kind == Kind::Plain) values.back().plain = json::parse(reply->dump());
  return {{"ok", true}, {"result", std::move(*reply)}};
}

void WorldOps::update(float dt, long n) {
  // Makes n steps of dt each, not one step of n * dt: 0.1 and 3 give three steps of 0.1. In each
  // step the particles go first and the mixers follow in the order they were made. With n at 0
  // nothing happens.
  for (long i = 0; i < n; ++i) {
    world.update_particles(dt);
    for (AnimationMixer& m : mixers) m.update(dt, world);
  }
}

OrderedJson WorldOps::frame_json(float aspect) {
  // Built by the same function the render verb uses, so the draw list can be looked at as numbers
  // without a device or a picture.
  RenderFrame f = world_build_frame(world, aspect);
  OrderedJson draws = OrderedJson::array();
  for (const DrawItem& d : f.draws) {
    draws.push_back({{"object_index", d.object_index},
                     {"mesh_key", d.mesh_key},
                     {"color", nums(d.color)},
                     {"transparent", d.transparent},
                     {"cast_shadow", d.cast_shadow},
                     {"receive_shadow", d.receive_shadow},
                     {"pickable", d.pickable}});
  }
  OrderedJson instanced = OrderedJson::array();
  // Only the instance count of each batch is reported, in frame order, not the single instances.
  for (const InstancedDraw& d : f.instanced) instanced.push_back(d.instance_count());
  // Lines and lights are given as counts only. The inner braces of "bounds" hold two arrays and no
  // name, so nlohmann makes the list [min,max] of them, while the camera's name and value pairs
  // become an object.
  return {{"draws", draws},
          {"instanced", instanced},
          {"line_segments", f.line_segments.size()},
          {"point_lights", f.point_lights.size()},
          {"spot_lights", f.spot_lights.size()},
          {"bounds", {nums(f.bounds.min), nums(f.bounds.max)}},
          {"camera",
           {{"eye", nums(f.camera.eye)}, {"target", nums(f.camera.target)}, {"distance", num(f.camera.distance)}}}};
}

OrderedJson WorldOps::inspect_json() { return vesk3d::world_inspect(world); }

OrderedJson WorldOps::raycast_json(float ndc_x, float ndc_y, float aspect) {
  return hit_json(raycast(world, ndc_x, ndc_y, aspect));
}

void run_world_ops(const json& ops, WorldOps& session) {
  // One reply line for each call, in order and without stopping at a failure, so line N of the
  // output belongs to "$N".
  for (const json& call : ops) std::cout << session.run(call).dump(-1, ' ', false, json::error_handler_t::replace) << "\n";
}

bool read_ops(const std::string& arg, json& ops) {
  std::string text = arg;
  // A first character of [ marks the calls themselves, as in [{"call":"draw_grid","args":[5]}];
  // anything else is taken as a file name, also when there is a blank before the bracket. The file
  // is opened in binary so that its bytes reach the parser unchanged.
  if (text.empty() || text[0] != '[') {
    std::ifstream in(arg, std::ios::binary);
    if (!in) {
      std::cout << "读不到 " << arg << "\n";
      return false;
    }
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
  }
  ops = json::parse(text, nullptr, false);
  // Parsing without exceptions marks bad text as discarded. Valid JSON that is no array is refused
  // with the same message, so callers can loop over ops as a list of calls; on false they should
  // not use it.
  if (ops.is_discarded() || !ops.is_array()) {
    std::cout << "OPS 要写成 JSON 数组：" << arg << "\n";
    return false;
  }
  return true;
}

}  // namespace tolva3d
