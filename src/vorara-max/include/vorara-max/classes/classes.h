// User classes: the class record's helpers, creation with the C3 method order and the class
// hooks, the class statement with its metaclass, and attribute lookup along the order.
//
// A class object's payload is ClassRecord (objects.h). `bases` holds one reference per class
// base; `mro` (the ancestors, nearest first, without the class) holds none, since every entry
// stays alive through `bases`. Builtin types, builtin exception classes and `object` are never
// linearised: they are recorded as `builtin_base` and `exc_index`.
#pragma once

#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "vorara-max/classes/object_calls.h"
#include "vorara-max/heap.h"

namespace vorara_max {

struct Machine;

// The ClassRecord payload of a class object, or null.
ClassRecord* class_payload(Heap& heap, Value v);
const ClassRecord* class_payload(const Heap& heap, Value v);

// The machine's shared copy of an attribute name.
SharedName intern_name(Heap& heap, std::string_view text);

// Stores (name, value) into an attribute list: replaces the value of the entry with the same
// name and returns the old value (the caller releases it), or appends and returns none. The
// value's reference moves into the list. Every entry name is a shared copy, so equal names are
// the same pointer.
std::optional<Value> attr_list_set(AttrList& attrs, SharedName name, Value value);
// The entry of that name, or null.
const AttrEntry* attr_list_get(const AttrList& attrs, std::string_view name);

enum class DescriptorKind : uint8_t { Data, NonData, None };
// An instance of a user class whose class has __set__ or __delete__ (data) or only __get__.
DescriptorKind descriptor_kind(const Heap& heap, Value v);
// After `value` is stored as `name` into the existing class `cls`: the flags that send its
// instances' attribute reads and stores down the general path (__setattr__, __getattribute__,
// a descriptor or property) are raised on it and on every class that has it in its order.
void class_attribute_stored(Heap& heap, Value cls, std::string_view name, Value value);

// The value of `name` along the class's order (borrowed), or none. Normal mode searches the
// class's own attributes, then its `mro`. Super mode skips the class's own attributes and
// searches the classes of `mro` after `start` (all of them when `start` is the class itself).
std::optional<Value> class_lookup(const Heap& heap, Value cls, std::string_view name,
                                  bool super_mode = false, Value start = Value{0});

// class_lookup (normal mode) by shared name: compares the shared copies only.
std::optional<Value> class_lookup_shared(const Heap& heap, Value cls, SharedName name);

// The C3 merge of the sequences; none when no consistent order exists.
std::optional<std::vector<Value>> c3_merge(std::vector<std::vector<Value>> sequences);

// `other` is the class itself or occurs in its `mro`.
bool class_chain_contains(const Heap& heap, Value cls, Value other);

// Takes a new reference to the metaclass and stores it in the class (releasing the previous
// one); when `cls` is not a class the reference is released again.
void set_metaclass(Machine& m, Value cls, Value metaclass);

// A class from a name, a tuple of bases and a namespace dict, with its __set_name__ and
// __init_subclass__ hooks run; the keywords go to __init_subclass__. A new reference.
VmResult<Value> build_class(Machine& m, const ObjectCalls& calls, Value name, Value bases,
                            Value namespace_dict, Keywords keywords);

// The builtin __class__ of the class statement: (name, bases, namespace) and the statement's
// keywords, "metaclass" among them.
VmResult<Value> class_new_builtin(Machine& m, const ObjectCalls& calls,
                                  std::span<const Value> args, Keywords keywords);

}  // namespace vorara_max
