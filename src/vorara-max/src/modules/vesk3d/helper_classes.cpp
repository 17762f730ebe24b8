// The constructors, payloads and text forms of the vesk3d helper classes: InstancedBatch,
// LineBatch, PointBatch and CustomShader (from a pixel body or from a whole HLSL source).
#include <cstdio>

#include "modules/vesk3d/vesk3d_module.h"
#include "vesk3d/render/custom_shader.h"
#include "vesk-pal/text.h"
#include "vorara-max/binding/signature.h"
#include "vorara-max/machine.h"

namespace vorara_max::vesk3d_module {

namespace {

// A text in its quoted debug form: double quotes, with quotes, backslashes and control
// characters escaped.
std::string debug_quoted(std::string_view s) {
  std::string out = "\"";
  // The bytes are read as unsigned, so those of a multi-byte UTF-8 character (0x80 and up) fail
  // the `c < 0x20` test and pass through unchanged. As signed chars they would be negative and
  // would be escaped one by one.
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[12];
          std::snprintf(buf, sizeof buf, "\\u{%x}", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

// Lowercase hex with a 0x prefix and no padding: 255 gives 0xff. The largest value needs 18
// characters and the terminator, which fits the buffer. The cast makes the argument match `%llx`
// where uint64_t is a different type.
std::string hex(uint64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(v));
  return buf;
}

// Puts a finished state behind a lock that can be shared. The wrapper is created first and the
// state moved into it, because a std::mutex can be neither copied nor moved. No lock is taken, as
// nothing else has the pointer yet.
template <class T>
std::shared_ptr<Guarded<T>> guarded(T state) {
  auto g = std::make_shared<Guarded<T>>();
  g->state = std::move(state);
  return g;
}

// The common end of both shader constructors. custom_shader_new() takes over the four texts and
// gives back the shader with its key, and the script object keeps both, since the text forms and
// attributes read them later.
Value new_shader(Machine& m, std::string name, std::string source, std::string vs, std::string ps,
                 bool transparent) {
  auto obj = std::make_unique<CustomShaderObject>();
  auto [shader, key] = vesk3d::custom_shader_new(std::move(name), std::move(source), std::move(vs),
                                                 std::move(ps), transparent);
  obj->shader = std::move(shader);
  obj->key = key;
  return heap_alloc(m.heap, NativeHeapObject{std::move(obj)});
}

}  // namespace

// --- text forms --------------------------------------------------------------------------------

std::string InstancedBatchObject::debug_text() const { return vesk_pal::cat("InstancedBatch { len: ", *length(), " }"); }
// length() returns a value on every path in this class, so the dereference never meets an empty
// optional. It also takes the batch lock itself, so a text form must not be called with that lock
// held: std::mutex is not recursive.
std::string InstancedBatchObject::repr() const { return vesk_pal::cat("<vesk3d.InstancedBatch count=", *length(), ">"); }
// The count is read under the lock because the batch sits behind a shared pointer, and another
// holder could be changing it.
std::optional<uint64_t> InstancedBatchObject::length() const {
  std::lock_guard<std::mutex> hold(batch->lock);
  return batch->state.count();
}

std::string LineBatchObject::debug_text() const { return vesk_pal::cat("LineBatch { segments: ", *length(), " }"); }
std::string LineBatchObject::repr() const { return vesk_pal::cat("<vesk3d.LineBatch segments=", *length(), ">"); }
// The length of a line batch is its number of segments, not of end points.
std::optional<uint64_t> LineBatchObject::length() const {
  std::lock_guard<std::mutex> hold(batch->lock);
  return batch->state.segment_count();
}

std::string PointBatchObject::debug_text() const { return vesk_pal::cat("PointBatch { len: ", *length(), " }"); }
std::string PointBatchObject::repr() const { return vesk_pal::cat("<vesk3d.PointBatch count=", *length(), ">"); }
// The guarded state here wraps an inner batch, and the count is that of the inner one.
std::optional<uint64_t> PointBatchObject::length() const {
  std::lock_guard<std::mutex> hold(batch->lock);
  return batch->state.batch.count();
}

// Written by hand as one nested text, so a new shader field shows up only when it is added here.
// The key goes in without hex(), unlike in repr().
std::string CustomShaderObject::debug_text() const {
  return vesk_pal::cat("PyCustomShader { shader: CustomShaderRef { desc: CustomShaderDesc { name: ",
                       debug_quoted(shader->name), ", hlsl_source: ", debug_quoted(shader->hlsl_source),
                       ", vs_entry: ", debug_quoted(shader->vs_entry), ", ps_entry: ",
                       debug_quoted(shader->ps_entry), ", transparent: ",
                       shader->transparent ? "true" : "false", " }, key: ShaderKey(", key, ") } }");
}

std::string CustomShaderObject::repr() const {
  return vesk_pal::cat("<vesk3d.CustomShader name=", debug_quoted(shader->name), " key=", hex(key), ">");
}

// The key goes out as Unsigned because a key with its top bit set would turn negative as an
// int64_t. Other names give nullopt; the sources and entry names can be seen only in debug_text().
std::optional<NativeAttrValue> CustomShaderObject::get_attr(std::string_view name) const {
  if (name == "name") return NativeAttrValue{shader->name};
  if (name == "transparent") return NativeAttrValue{shader->transparent};
  if (name == "key") return NativeAttrValue{NativeAttrValue::Unsigned{key}};
  return std::nullopt;
}

// --- constructors ------------------------------------------------------------------------------

VmResult<Value> make_instanced_batch(Machine& m, const BoundArgs& a) {
  // The inner conversion runs first and its result then goes through the batch limit. Either
  // failure returns at once, before the shape or size is looked at, so the first bad argument
  // decides the error.
  const size_t count = VESK_TRY(batch_count_limit("count", VESK_TRY(arg_to_index(m.heap, a, "count"))));
  const std::string shape = VESK_TRY(arg_text_or(m.heap, a, "shape", "box"));
  const float size = VESK_TRY(arg_f32(m.heap, a, "size", 1.0));
  vesk3d::MeshKey key;
  // The shape name must match exactly, so "Box" ends in the ValueError below. `size` is the full
  // width of each shape, hence the halves for the round ones: size 2.0 gives a box of 2 by 2 by 2,
  // but 1.0 as the radius of a sphere or cylinder.
  if (shape == "box" || shape == "cube") {
    key = vesk3d::MeshKey::Box{size, size, size};
  } else if (shape == "sphere") {
    key = vesk3d::MeshKey::Sphere{size * 0.5f, 12, 8};
  } else if (shape == "cylinder") {
    key = vesk3d::MeshKey::Cylinder{size * 0.5f, size * 0.5f, size, 12, false};
  } else {
    return vesk_pal::fail(pyerr_new("ValueError", "unknown InstancedBatch shape: " + shape));
  }
  auto obj = std::make_unique<InstancedBatchObject>();
  obj->batch = guarded(vesk3d::instanced_batch_new(std::move(key), count));
  return heap_alloc(m.heap, NativeHeapObject{std::move(obj)});
}

VmResult<Value> make_line_batch(Machine& m, const BoundArgs& a) {
  const size_t segments = VESK_TRY(batch_count_limit("segments", VESK_TRY(arg_to_count(m.heap, a, "segments", 0))));
  const bool on_top = arg_truth(m.heap, a, "on_top", false);
  // Zero segments, the default, gives a default-made LineBatch, and line_batch_new() is called
  // only for one or more. `on_top` is set afterwards so that it applies to both.
  vesk3d::LineBatch batch = segments > 0 ? vesk3d::line_batch_new(segments) : vesk3d::LineBatch();
  batch.on_top = on_top;
  auto obj = std::make_unique<LineBatchObject>();
  obj->batch = guarded(std::move(batch));
  return heap_alloc(m.heap, NativeHeapObject{std::move(obj)});
}

VmResult<Value> make_point_batch(Machine& m, const BoundArgs& a) {
  const size_t count = VESK_TRY(batch_count_limit("count", VESK_TRY(arg_to_index(m.heap, a, "count"))));
  const float asked = VESK_TRY(arg_f32(m.heap, a, "point_size", 0.05));
  // The floor is 0.001: an asked size of 0 or -1 becomes 0.001, while 0.05 stays. The order of the
  // test matters, since a comparison with NaN is false and so picks the floor; `std::max(asked,
  // 0.001f)` would return the NaN.
  const float size = asked > 0.001f ? asked : 0.001f;  // NaN too
  auto obj = std::make_unique<PointBatchObject>();
  obj->batch = guarded(vesk3d::point_batch_new(count, size));
  return heap_alloc(m.heap, NativeHeapObject{std::move(obj)});
}

VmResult<Value> make_custom_shader(Machine& m, const BoundArgs& a) {
  std::string name = VESK_TRY(arg_to_string(a, m.heap, "name"));
  const std::string body = VESK_TRY(arg_to_string(a, m.heap, "pixel_body"));
  const bool transparent = arg_truth(m.heap, a, "transparent", false);
  // The script gives only the pixel body, and custom_shader_source() builds the whole source
  // around it. The entry names passed next are therefore fixed, and they have to agree with the
  // functions in that generated source.
  std::string source = vesk3d::custom_shader_source(body);
  return new_shader(m, std::move(name), std::move(source), "vs_custom", "ps_custom", transparent);
}

// Takes the source as the script wrote it, so the script may name the entry points too. The
// defaults `vs_main` and `ps_main` also stand in the signature in the module's entry table, and
// the two places must agree.
VmResult<Value> make_custom_shader_hlsl(Machine& m, const BoundArgs& a) {
  std::string name = VESK_TRY(arg_to_string(a, m.heap, "name"));
  std::string source = VESK_TRY(arg_to_string(a, m.heap, "hlsl_source"));
  std::string vs = VESK_TRY(arg_text_or(m.heap, a, "vs_entry", "vs_main"));
  std::string ps = VESK_TRY(arg_text_or(m.heap, a, "ps_entry", "ps_main"));
  const bool transparent = arg_truth(m.heap, a, "transparent", false);
  return new_shader(m, std::move(name), std::move(source), std::move(vs), std::move(ps), transparent);
}

}  // namespace vorara_max::vesk3d_module
