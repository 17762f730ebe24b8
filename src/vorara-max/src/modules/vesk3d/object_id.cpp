// The ObjectId script class: an engine handle by value, its attributes, text forms, equality
// and dict key.
#include "modules/vesk3d/vesk3d_module.h"
#include "vesk-pal/text.h"
#include "vorara-max/binding/signature.h"
#include "vorara-max/dict_key.h"
#include "vorara-max/machine.h"

namespace vorara_max::vesk3d_module {

std::string ObjectIdObject::debug_text() const {
  return vesk_pal::cat("ObjectId { index: ", id.index, ", generation: ", id.generation, " }");
}

// Both numbers are shown because the index alone does not identify a handle.
std::string ObjectIdObject::repr() const {
  return vesk_pal::cat("ObjectId(index=", id.index, ", generation=", id.generation, ")");
}

// The packed form goes out as Unsigned, so a value with its top bit set does not turn negative.
// The two parts are given as plain signed integers.
std::optional<NativeAttrValue> ObjectIdObject::get_attr(std::string_view name) const {
  if (name == "id") return NativeAttrValue{NativeAttrValue::Unsigned{id.packed()}};
  if (name == "index") return NativeAttrValue{static_cast<int64_t>(id.index)};
  if (name == "generation") return NativeAttrValue{static_cast<int64_t>(id.generation)};
  return std::nullopt;
}

// The key is built from the handle's values and not from the object's address, so two script
// objects with the same handle find the same dict entry. Index 5 with generation 1 and index 5
// with generation 2 are different keys.
std::optional<DictKey> ObjectIdObject::dict_key() const {
  KeyTuple pair;
  pair.items.push_back(DictKey{KeyInt{id.index}});
  pair.items.push_back(DictKey{KeyInt{id.generation}});
  return DictKey{std::move(pair)};
}

namespace {

bool same_handle(const Heap& heap, Value receiver, const BoundArgs& args) {
  const ObjectIdObject* self = payload_of<ObjectIdObject>(heap, receiver);
  const ObjectIdObject* other =
      payload_of<ObjectIdObject>(heap, bound_args_get(args, "other").value_or(Value::none()));
  // If either side has no ObjectId payload the answer is false, so comparing with something else
  // is simply unequal and raises no error.
  return self && other && self->id == other->id;
}

VmResult<Value> object_id_eq(Machine& m, Value receiver, const BoundArgs& args) {
  return Value::from_bool(same_handle(m.heap, receiver, args));
}

// Negates the same test that `__eq__` uses, so the two always give opposite answers.
VmResult<Value> object_id_ne(Machine& m, Value receiver, const BoundArgs& args) {
  return Value::from_bool(!same_handle(m.heap, receiver, args));
}

constexpr NativeMethod kMethods[] = {
    {"__eq__", "__eq__(other)", &object_id_eq},
    {"__ne__", "__ne__(other)", &object_id_ne},
};

}  // namespace

std::span<const NativeMethod> ObjectIdObject::methods() const { return kMethods; }

}  // namespace vorara_max::vesk3d_module
