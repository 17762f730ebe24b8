// The methods of the batch classes InstancedBatch, PointBatch and LineBatch: element setters,
// the bulk byte-buffer setters and the counts, with their camelCase aliases. Every method converts
// its arguments first and then holds the batch's lock for its whole read or update; a bulk setter
// reads the script's buffer in place, checks it once and writes it in one pass.
#include <algorithm>

#include "modules/vesk3d/vesk3d_module.h"
#include "vorara-max/binding/signature.h"
#include "vorara-max/machine.h"

namespace vorara_max::vesk3d_module {

namespace {

using vesk3d::BatchResult;
using vesk3d::Vec3;
using vesk3d::Vec4;

// The colour used by the element setters when `color` is None or left out: full RGB and an alpha
// of 1.
constexpr Vec4 kWhite{1, 1, 1, 1};

// The VM calls a member only on an object of its class.
template <class Object>
auto& guarded_of(Heap& heap, Value receiver) {
  // The result is the record that holds both `lock` and `state`. Getting the reference takes no
  // lock, so each caller must lock before it touches `state`. The payload pointer is not tested,
  // so the receiver has to be of class `Object`.
  return *payload_of<Object>(heap, receiver)->batch;
}

Value count_value(size_t n) {
  return Value::small_int(static_cast<int64_t>(n));
}

// The batch counterpart of the WorldResult version: a refused update becomes the ValueError made
// by batch_error, and success has nothing to hand back but None.
VmResult<Value> none_or_error(const BatchResult<void>& r) {
  if (!r) return vesk_pal::fail(batch_error(r.error()));
  return Value::none();
}

// Used by the bulk setters, whose batch calls return a number on success; the script gets that
// number as an int.
VmResult<Value> count_or_error(const BatchResult<size_t>& r) {
  if (!r) return vesk_pal::fail(batch_error(r.error()));
  return count_value(*r);
}

// One bulk setter: `Object`'s record, the member `Setter` of the record (or of what `Part`
// picks inside it), and the name of the offset parameter.
template <class Object, auto Setter, std::string_view const& Offset, auto Part = nullptr>
VmResult<Value> bulk(Machine& m, Value self, const BoundArgs& a) {
  // Both conversions can fail, and they do so before the lock is taken, so a bad argument leaves
  // the batch untouched. With both wrong, the offset's error is the one reported.
  const uint64_t offset = VESK_TRY(arg_to_index(m.heap, a, Offset));
  const std::span<const uint8_t> data = VESK_TRY(arg_bytes(m.heap, a, "data"));
  auto& g = guarded_of<Object>(m.heap, self);
  // Held until the function returns, so the setter's check of the buffer and its write happen as
  // one step for other holders of the lock.
  std::lock_guard<std::mutex> hold(g.lock);
  // Where size_t has 32 bits, a plain cast would turn an offset of 2^32 into 0 and aim the write
  // at the start; the minimum gives 4294967295 instead. With a 64-bit size_t the value is
  // unchanged.
  const size_t at = static_cast<size_t>(std::min<uint64_t>(offset, SIZE_MAX));
  // The choice must be made at compile time: with the default null `Part` there is no member to
  // apply, and the other branch would not compile.
  if constexpr (std::is_same_v<decltype(Part), std::nullptr_t>) {
    return count_or_error((g.state.*Setter)(at, data));
  } else {
    // `Part` first selects a member object of the state, then `Setter` runs on that. PointBatch
    // uses this to reach the InstancedBatch it contains, under the lock of its own record.
    return count_or_error(((g.state.*Part).*Setter)(at, data));
  }
}

// These stand at namespace scope because a reference template parameter needs an object with
// static storage; a string literal could not be passed. The texts equal the parameter names in the
// signature strings of the tables below, and arg_to_index looks the argument up by them.
constexpr std::string_view kOffset = "offset";
constexpr std::string_view kVertexOffset = "vertex_offset";

// --- InstancedBatch
// --------------------------------------------------------------------------------

using vesk3d::InstancedBatch;

// Arguments are converted in signature order, so with several wrong ones the first is reported.
// The calls for `pos` and `index` have no fallback; the others use scale 1.0, white and emissive
// 0.0 when None or absent. An index the batch refuses comes back as a BatchError and ends as a
// ValueError.
VmResult<Value> set_instance(Machine& m, Value self, const BoundArgs& a) {
  const uint64_t index = VESK_TRY(arg_to_index(m.heap, a, "index"));
  const Vec3 pos = VESK_TRY(arg_vec3(m.heap, a, "pos"));
  const float scale = VESK_TRY(arg_f32(m.heap, a, "scale", 1.0));
  const Vec4 color = VESK_TRY(arg_to_color(m.heap, a, "color", kWhite));
  const float emissive = VESK_TRY(arg_f32(m.heap, a, "emissive", 0.0));
  auto& g = guarded_of<InstancedBatchObject>(m.heap, self);
  std::lock_guard<std::mutex> hold(g.lock);
  return none_or_error(g.state.set_instance(index, pos, scale, color, emissive));
}

VmResult<Value> set_instance_visible(Machine& m, Value self, const BoundArgs& a) {
  const uint64_t index = VESK_TRY(arg_to_index(m.heap, a, "index"));
  // Any value with a truth value works here, not only a bool; visible=0 hides the instance just as
  // visible=False does.
  const bool visible = arg_truth(m.heap, a, "visible", false);
  auto& g = guarded_of<InstancedBatchObject>(m.heap, self);
  std::lock_guard<std::mutex> hold(g.lock);
  return none_or_error(g.state.set_visible(index, visible));
}

VmResult<Value> resize(Machine& m, Value self, const BoundArgs& a) {
  // The inner conversion rejects None and negative numbers, the outer call rejects counts above
  // kMaxBatchInstances. Both run before the lock, so the batch is never asked for an oversized
  // count. Zero passes both.
  const size_t count =
      VESK_TRY(batch_count_limit("count", VESK_TRY(arg_to_index(m.heap, a, "count"))));
  auto& g = guarded_of<InstancedBatchObject>(m.heap, self);
  std::lock_guard<std::mutex> hold(g.lock);
  g.state.resize(count);
  return Value::none();
}

VmResult<Value> visible_count(Machine& m, Value self, const BoundArgs&) {
  auto& g = guarded_of<InstancedBatchObject>(m.heap, self);
  std::lock_guard<std::mutex> hold(g.lock);
  // Counts the entries of the packed instances, not the size last given to resize. The size is
  // read while the lock is held, since another holder may change the batch.
  return count_value(g.state.packed_instances()->size());
}

// The five bulk entries are instances of one template and differ only in the member they call, so
// a change to `bulk` reaches all of them and those of the two tables below.
constexpr NativeMethod kInstancedMethods[] = {
    {"set_instance", "set_instance(index, pos, scale=1.0, color=None, emissive=0.0)",
     &set_instance},
    {"set_visible", "set_visible(index, visible)", &set_instance_visible},
    {"set_positions_bytes", "set_positions_bytes(offset, data)",
     &bulk<InstancedBatchObject, &InstancedBatch::set_positions_bytes, kOffset>},
    {"set_scales_bytes", "set_scales_bytes(offset, data)",
     &bulk<InstancedBatchObject, &InstancedBatch::set_scales_bytes, kOffset>},
    {"set_colors_bytes", "set_colors_bytes(offset, data)",
     &bulk<InstancedBatchObject, &InstancedBatch::set_colors_bytes, kOffset>},
    {"set_emissive_bytes", "set_emissive_bytes(offset, data)",
     &bulk<InstancedBatchObject, &InstancedBatch::set_emissive_bytes, kOffset>},
    {"set_packed_instances_bytes", "set_packed_instances_bytes(offset, data)",
     &bulk<InstancedBatchObject, &InstancedBatch::set_packed_instances_bytes, kOffset>},
    {"resize", "resize(count)", &resize},
    {"visible_count", "visible_count()", &visible_count},
};

// --- PointBatch
// ------------------------------------------------------------------------------------

using vesk3d::PointBatch;

VmResult<Value> set_point_size(Machine& m, Value self, const BoundArgs& a) {
  const float asked = VESK_TRY(arg_f32_required(m.heap, a, "size"));
  // The order of the comparison matters: any comparison with NaN is false, so NaN falls to the
  // right-hand side, as 0 and -3 do, and gives 0.001. A size of 2.5 is kept.
  const float size = asked > 0.001f ? asked : 0.001f;  // NaN too
  auto& g = guarded_of<PointBatchObject>(m.heap, self);
  std::lock_guard<std::mutex> hold(g.lock);
  g.state.set_point_size(size);
  return Value::none();
}

// Takes position and colour only; sizes are set apart from it, through set_point_size or
// set_sizes_bytes.
VmResult<Value> set_point(Machine& m, Value self, const BoundArgs& a) {
  const uint64_t index = VESK_TRY(arg_to_index(m.heap, a, "index"));
  const Vec3 pos = VESK_TRY(arg_vec3(m.heap, a, "pos"));
  const Vec4 color = VESK_TRY(arg_to_color(m.heap, a, "color", kWhite));
  auto& g = guarded_of<PointBatchObject>(m.heap, self);
  std::lock_guard<std::mutex> hold(g.lock);
  return none_or_error(g.state.set_point(index, pos, color));
}

// The bulk setters act on the inner `batch`, and set_sizes_bytes is its scale setter under another
// name: a point's size is stored as an instance's scale. Changing InstancedBatch::set_scales_bytes
// therefore changes points as well.
constexpr NativeMethod kPointMethods[] = {
    {"set_point_size", "set_point_size(size)", &set_point_size},
    {"set_point", "set_point(index, pos, color=None)", &set_point},
    {"set_positions_bytes", "set_positions_bytes(offset, data)",
     &bulk<PointBatchObject, &InstancedBatch::set_positions_bytes, kOffset, &PointBatch::batch>},
    {"set_colors_bytes", "set_colors_bytes(offset, data)",
     &bulk<PointBatchObject, &InstancedBatch::set_colors_bytes, kOffset, &PointBatch::batch>},
    {"set_sizes_bytes", "set_sizes_bytes(offset, data)",
     &bulk<PointBatchObject, &InstancedBatch::set_scales_bytes, kOffset, &PointBatch::batch>},
};

// --- LineBatch
// -------------------------------------------------------------------------------------

using vesk3d::LineBatch;

// Needs no index and has no result to check, so once the arguments convert the call returns None.
// Use set_segment to replace a segment that exists.
VmResult<Value> push_segment(Machine& m, Value self, const BoundArgs& a) {
  const Vec3 from = VESK_TRY(arg_vec3(m.heap, a, "from_pt"));
  const Vec3 to = VESK_TRY(arg_vec3(m.heap, a, "to_pt"));
  const Vec4 color = VESK_TRY(arg_to_color(m.heap, a, "color", kWhite));
  auto& g = guarded_of<LineBatchObject>(m.heap, self);
  std::lock_guard<std::mutex> hold(g.lock);
  g.state.push_segment(from, to, color);
  return Value::none();
}

VmResult<Value> set_segment(Machine& m, Value self, const BoundArgs& a) {
  const uint64_t index = VESK_TRY(arg_to_index(m.heap, a, "index"));
  const Vec3 from = VESK_TRY(arg_vec3(m.heap, a, "from_pt"));
  const Vec3 to = VESK_TRY(arg_vec3(m.heap, a, "to_pt"));
  const Vec4 color = VESK_TRY(arg_to_color(m.heap, a, "color", kWhite));
  auto& g = guarded_of<LineBatchObject>(m.heap, self);
  std::lock_guard<std::mutex> hold(g.lock);
  // Unlike push_segment this can be refused by the batch, because the index comes from the script;
  // the refusal is raised as a ValueError.
  return none_or_error(g.state.set_segment(index, from, to, color));
}

VmResult<Value> clear(Machine& m, Value self, const BoundArgs&) {
  auto& g = guarded_of<LineBatchObject>(m.heap, self);
  std::lock_guard<std::mutex> hold(g.lock);
  g.state.clear();
  return Value::none();
}

VmResult<Value> segment_count(Machine& m, Value self, const BoundArgs&) {
  auto& g = guarded_of<LineBatchObject>(m.heap, self);
  std::lock_guard<std::mutex> hold(g.lock);
  return count_value(g.state.segment_count());
}

// Reports the entries of vertices(), while segment_count asks the batch for its own count of
// segments; the vertex figure is the one that belongs with the vertex_offset of the bulk setters.
VmResult<Value> vertex_count(Machine& m, Value self, const BoundArgs&) {
  auto& g = guarded_of<LineBatchObject>(m.heap, self);
  std::lock_guard<std::mutex> hold(g.lock);
  return count_value(g.state.vertices().size());
}

// Here the bulk setters belong to LineBatch itself, so no `Part` is given, and their offset
// parameter is called vertex_offset; a keyword argument has to use that name.
constexpr NativeMethod kLineMethods[] = {
    {"push_segment", "push_segment(from_pt, to_pt, color=None)", &push_segment},
    {"set_segment", "set_segment(index, from_pt, to_pt, color=None)", &set_segment},
    {"set_positions_bytes", "set_positions_bytes(vertex_offset, data)",
     &bulk<LineBatchObject, &LineBatch::set_positions_bytes, kVertexOffset>},
    {"set_colors_bytes", "set_colors_bytes(vertex_offset, data)",
     &bulk<LineBatchObject, &LineBatch::set_colors_bytes, kVertexOffset>},
    {"set_vertices_bytes", "set_vertices_bytes(vertex_offset, data)",
     &bulk<LineBatchObject, &LineBatch::set_vertices_bytes, kVertexOffset>},
    {"clear", "clear()", &clear},
    {"segment_count", "segment_count()", &segment_count},
    {"vertex_count", "vertex_count()", &vertex_count},
};

// camelCase alias → member, one table for the three classes: each class answers only for the
// members it has, so an alias of another class's member finds no method.
constexpr std::pair<std::string_view, std::string_view> kAliases[] = {
    {"setInstance", "set_instance"},
    {"setVisible", "set_visible"},
    {"setPositionsBytes", "set_positions_bytes"},
    {"setScalesBytes", "set_scales_bytes"},
    {"setColorsBytes", "set_colors_bytes"},
    {"setEmissiveBytes", "set_emissive_bytes"},
    {"setPackedInstancesBytes", "set_packed_instances_bytes"},
    {"visibleCount", "visible_count"},
    {"setPointSize", "set_point_size"},
    {"setPoint", "set_point"},
    {"setSizesBytes", "set_sizes_bytes"},
    {"pushSegment", "push_segment"},
    {"setSegment", "set_segment"},
    {"setVerticesBytes", "set_vertices_bytes"},
    {"segmentCount", "segment_count"},
    {"vertexCount", "vertex_count"},
};

// Works in two steps: alias to member name, then a search for that name in the class's own table.
// setSizesBytes gives set_sizes_bytes for a PointBatch but nothing for a LineBatch. A name that is
// not an alias, such as set_point, also gives nothing.
std::optional<std::string> batch_alias(std::string_view name,
                                       std::span<const NativeMethod> methods) {
  std::optional<std::string_view> member = name_lookup(name, kAliases);
  if (!member) return std::nullopt;
  for (const NativeMethod& method : methods)
    if (method.name == *member) return std::string(*member);
  return std::nullopt;
}

}  // namespace

// The span views a constant array with static storage, so it stays valid after the object is gone.
std::span<const NativeMethod> InstancedBatchObject::methods() const {
  return kInstancedMethods;
}
std::span<const NativeMethod> PointBatchObject::methods() const {
  return kPointMethods;
}
std::span<const NativeMethod> LineBatchObject::methods() const {
  return kLineMethods;
}

// Passes the same table that methods() returns, so a new alias works only when its target is also
// an entry there.
std::optional<std::string> InstancedBatchObject::rename_method(std::string_view name) const {
  return batch_alias(name, kInstancedMethods);
}
std::optional<std::string> PointBatchObject::rename_method(std::string_view name) const {
  return batch_alias(name, kPointMethods);
}
std::optional<std::string> LineBatchObject::rename_method(std::string_view name) const {
  return batch_alias(name, kLineMethods);
}

}  // namespace vorara_max::vesk3d_module
