// The argument conversions of the vesk3d classes: numbers, indices and counts, number lists,
// vectors and colours, truth values, texts, worlds and object ids, with the module's messages.
#include <charconv>
#include <cstdlib>
#include <string>

#include "modules/vesk3d/vesk3d_module.h"
#include "vesk-pal/text.h"
#include "vorara-max/binding/signature.h"
#include "vorara-max/modules/data_args.h"
#include "vorara-max/truth.h"
#include "vorara-max/type_name.h"
#include "vorara/num.h"

namespace vorara_max::vesk3d_module {

namespace {

// Both helpers only build the exception value; the caller still has to return it through
// vesk_pal::fail for the call to fail.
PyErr type_error(std::string message) { return pyerr_new("TypeError", std::move(message)); }
PyErr value_error(std::string message) { return pyerr_new("ValueError", std::move(message)); }

// An explicit None counts as absent, so color=None and a left-out color reach the same fallback. A
// reader that must tell the two apart, such as arg_truth, asks bound_args_get directly.
std::optional<Value> given(const BoundArgs& args, std::string_view name) {
  std::optional<Value> v = bound_args_get(args, name);
  if (v && v->is_none()) return std::nullopt;
  return v;
}

// Borrows the item vector inside the heap object without copying it, so the pointer is good only
// while that object lives. Null means neither list nor tuple, and the callers turn it into their
// own TypeError.
SeqItems sequence_items(const Heap& heap, Value v) {
  if (const ListObject* l = heap_get<ListObject>(heap, v)) return &l->items;
  if (const TupleObject* t = heap_get<TupleObject>(heap, v)) return &t->items;
  return nullptr;
}

// The common case first: a float or a small int needs no heap.
inline VmResult<double> to_f64(const Heap& heap, Value v, std::string_view context) {
  if (v.is_float()) return v.as_double();
  if (v.is_small_int()) return static_cast<double>(v.as_small_int());
  return arg_to_f64(heap, v, context);
}

}  // namespace

VmResult<float> arg_f32(const Heap& heap, const BoundArgs& args, std::string_view name,
                        double fallback) {
  std::optional<Value> v = given(args, name);
  if (!v) return static_cast<float>(fallback);
  // Handled before to_f64 because the call below builds arg_label even when no error needs it; a
  // plain float skips that work.
  if (v->is_float()) return static_cast<float>(v->as_double());
  double d = VESK_TRY(to_f64(heap, *v, arg_label(args, name)));
  return static_cast<float>(d);
}

VmResult<float> arg_f32_required(const Heap& heap, const BoundArgs& args, std::string_view name) {
  // There is no fallback here: absence becomes None and goes through the same conversion as a
  // passed value.
  const Value v = bound_args_get(args, name).value_or(Value::none());
  double d = VESK_TRY(to_f64(heap, v, name));
  return static_cast<float>(d);
}

namespace {

// An int, bool or big int as a signed 64-bit integer under the parameter's context.
VmResult<int64_t> integer_of(const Heap& heap, const BoundArgs& args, std::string_view name,
                             Value v) {
  if (v.is_small_int()) return v.as_small_int();
  return arg_to_i64(heap, v, arg_label(args, name));
}

}  // namespace

// An index has no default: None or absence fails with the message of a negative number, shown as
// -1. The value passes through int64_t, so the result is at most 2^63 - 1 although the type is
// unsigned.
VmResult<uint64_t> arg_to_index(const Heap& heap, const BoundArgs& args, std::string_view name) {
  std::optional<Value> v = given(args, name);
  if (!v) return vesk_pal::fail(value_error(vesk_pal::cat(name, " must be a non-negative integer, got -1")));
  int64_t n = VESK_TRY(integer_of(heap, args, name, *v));
  if (n < 0)
    return vesk_pal::fail(value_error(vesk_pal::cat(name, " must be a non-negative integer, got ", n)));
  // The cast has to follow the sign check: -1 cast directly would become 2^64 - 1, a huge index.
  return static_cast<uint64_t>(n);
}

// Unlike arg_to_index, None or absence selects the fallback, which is returned unchecked. A passed
// 0 is accepted, while -4 fails with the number in the message.
VmResult<uint64_t> arg_to_count(const Heap& heap, const BoundArgs& args, std::string_view name,
                                uint64_t fallback) {
  std::optional<Value> v = given(args, name);
  if (!v) return fallback;
  int64_t n = VESK_TRY(integer_of(heap, args, name, *v));
  if (n < 0) return vesk_pal::fail(value_error(vesk_pal::cat(name, " must be non-negative, got ", n)));
  return static_cast<uint64_t>(n);
}

// The first item that does not convert ends the call with its error and the partly filled vector
// is dropped. An empty list gives an empty vector, not an error.
VmResult<std::vector<float>> arg_to_f32_list(const Heap& heap, Value v, std::string_view name) {
  SeqItems items = sequence_items(heap, v);
  if (!items) return vesk_pal::fail(type_error(vesk_pal::cat(name, " must be a list or tuple of numbers")));
  std::vector<float> out;
  out.reserve(items->size());
  for (Value item : *items) {
    double d = VESK_TRY(to_f64(heap, item, name));
    out.push_back(static_cast<float>(d));
  }
  return out;
}

namespace {

// Up to four numbers of a list or tuple into `out`; the count of items, or the conversion's
// error. The hot members read their vectors here without building a vector.
VmResult<size_t> read_numbers(const Heap& heap, Value v, std::string_view name, float* out,
                              size_t room) {
  SeqItems items = sequence_items(heap, v);
  if (!items) return vesk_pal::fail(type_error(vesk_pal::cat(name, " must be a list or tuple of numbers")));
  // Items past `room` are converted but not stored: [1, 2, 3, 4, 5] read with room 4 returns 5, so
  // the caller can report the true count.
  for (size_t i = 0; i < items->size(); ++i) {
    double d = VESK_TRY(to_f64(heap, (*items)[i], name));
    // Keeps the write inside the caller's array. With fewer items than `room`, the rest of `out`
    // stays as the caller set it, which arg_to_color relies on.
    if (i < room) out[i] = static_cast<float>(d);
  }
  return items->size();
}

}  // namespace

VmResult<vesk3d::Vec3> arg_to_vec3(const Heap& heap, Value v, std::string_view name) {
  vesk3d::Vec3 out{};
  size_t n = VESK_TRY(read_numbers(heap, v, name, out.data(), 3));
  if (n != 3) return vesk_pal::fail(value_error(vesk_pal::cat(name, " must have 3 numbers, got ", n)));
  return out;
}

VmResult<vesk3d::Vec4> arg_to_color(const Heap& heap, const BoundArgs& args, std::string_view name,
                                    const vesk3d::Vec4& fallback) {
  std::optional<Value> v = given(args, name);
  if (!v) return fallback;
  // Alpha starts at 1 because three numbers fill only the first three places: [0.2, 0.4, 0.6]
  // becomes {0.2, 0.4, 0.6, 1}, while a fourth number replaces the 1.
  vesk3d::Vec4 out{0, 0, 0, 1};
  size_t n = VESK_TRY(read_numbers(heap, *v, name, out.data(), 4));
  if (n != 3 && n != 4)
    return vesk_pal::fail(
        value_error(vesk_pal::cat(name, " must have 3 or 4 numbers (RGB/RGBA), got ", n)));
  return out;
}

VmResult<std::vector<vesk3d::Vec3>> arg_to_vec3_list(const Heap& heap, Value v,
                                                      std::string_view name) {
  SeqItems items = sequence_items(heap, v);
  if (!items) return vesk_pal::fail(type_error(vesk_pal::cat(name, " must be a list of [x, y, z] vectors")));
  std::vector<vesk3d::Vec3> out;
  out.reserve(items->size());
  for (Value item : *items) {
    vesk3d::Vec3 p = VESK_TRY(arg_to_vec3(heap, item, name));
    out.push_back(p);
  }
  return out;
}

// A missing vector is passed on as None and fails in arg_to_vec3 as neither list nor tuple, so
// both cases give the same TypeError.
VmResult<vesk3d::Vec3> arg_vec3(const Heap& heap, const BoundArgs& args, std::string_view name) {
  return arg_to_vec3(heap, bound_args_get(args, name).value_or(Value::none()), name);
}

// Only absence selects the fallback; an explicit None goes through the truth test like any other
// value.
bool arg_truth(const Heap& heap, const BoundArgs& args, std::string_view name, bool fallback) {
  std::optional<Value> v = bound_args_get(args, name);
  if (!v) return fallback;
  return value_truth_builtin(heap, *v);
}

VmResult<std::string> arg_text_or(const Heap& heap, const BoundArgs& args, std::string_view name,
                                  std::string_view fallback) {
  if (!given(args, name)) return std::string(fallback);
  return arg_to_string(args, heap, name);
}

VmResult<WorldObject*> arg_world(Heap& heap, Value v) {
  if (WorldObject* w = payload_of<WorldObject>(heap, v)) return w;
  return vesk_pal::fail(type_error("world must be a vesk3d.World3D"));
}

VmResult<vesk3d::ObjectId> arg_object_id(const Heap& heap, const BoundArgs& args,
                                         std::string_view name) {
  const Value v = bound_args_get(args, name).value_or(Value::none());
  if (const ObjectIdObject* o = payload_of<ObjectIdObject>(heap, v)) return o->id;
  return vesk_pal::fail(type_error(vesk_pal::cat(name, " must be a vesk3d.ObjectId")));
}

// The span points into the script object's own buffer, so it must be used up before that object
// can be freed or, for a bytearray, resized.
VmResult<std::span<const uint8_t>> arg_bytes(const Heap& heap, const BoundArgs& args,
                                             std::string_view name) {
  const Value v = bound_args_get(args, name).value_or(Value::none());
  if (const BytesObject* b = heap_get<BytesObject>(heap, v)) return std::span<const uint8_t>(b->data);
  if (const ByteArrayObject* b = heap_get<ByteArrayObject>(heap, v)) return std::span<const uint8_t>(b->data);
  return vesk_pal::fail(type_error(vesk_pal::cat(name, " must be bytes or bytearray")));
}

// Bytes outside A to Z stay untouched, so multi-byte UTF-8 characters survive and the locale plays
// no part. 'Q' becomes 81 - 65 + 97 = 113, which is 'q'.
std::string ascii_lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

Value new_object_id(Heap& heap, vesk3d::ObjectId id) {
  return heap_alloc(heap, NativeHeapObject{std::make_unique<ObjectIdObject>(id)});
}

PyErr world_error(const vesk3d::WorldError& e) { return value_error(e.text()); }

VmResult<Value> none_or_error(const vesk3d::WorldResult<void>& r) {
  if (!r) return vesk_pal::fail(world_error(r.error()));
  return Value::none();
}

// The receiver must already be known to hold a WorldObject, since the payload pointer is
// dereferenced without a test; arg_world is the checked way for script arguments.
vesk3d::World3D& world_of(Heap& heap, Value receiver) { return payload_of<WorldObject>(heap, receiver)->world; }

// Widening a float to double keeps its exact value, so a component of 0.1f reaches the script as
// 0.10000000149011612; f32_list_text shows the same component as 0.1.
Value float_list(Heap& heap, const vesk3d::Vec3& v) {
  return heap_new_list(heap, {Value::from_double(v[0]), Value::from_double(v[1]), Value::from_double(v[2])});
}

std::string f32_list_text(const vesk3d::Vec3& v) {
  std::string out = "[";
  for (size_t i = 0; i < 3; ++i) {
    if (i) out += ", ";
    // The shortest digits of the f32, then read as a double and written as floats are.
    char digits[32];
    const auto r = std::to_chars(digits, digits + sizeof digits - 1, v[i]);
    *r.ptr = '\0';
    out += vorara::py_float_repr(std::strtod(digits, nullptr));
  }
  return out + "]";
}

PyErr batch_error(const vesk3d::BatchError& e) { return value_error(e.text()); }

// The limit itself still passes. The comparison is made on the uint64_t, before the cast, so a
// narrower size_t cannot first cut a large number down to an acceptable one.
VmResult<size_t> batch_count_limit(std::string_view name, uint64_t value) {
  if (value > vesk3d::kMaxBatchInstances)
    return vesk_pal::fail(value_error(
        vesk_pal::cat(name, " too large: ", value, " (at most ", vesk3d::kMaxBatchInstances, ")")));
  return static_cast<size_t>(value);
}

}  // namespace vorara_max::vesk3d_module
