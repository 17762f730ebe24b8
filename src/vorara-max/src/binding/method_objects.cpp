// TypeMethod, BoundNative, BaseOp and Implementation, with what calling each does, and
// builtin_isinstance.
#include "vorara-max/binding/method_objects.h"

#include <array>
#include <cstring>

#include "pathlib/path_obj.h"
#include "vesk-pal/text.h"
#include "vorara-max/binding/builtin_names.h"
#include "vorara-max/classes/instances.h"
#include "vorara-max/classes/relations.h"
#include "vorara-max/exceptions.h"
#include "vorara-max/format/format_spec.h"
#include "vorara-max/machine.h"
#include "vorara-max/ops/binary.h"
#include "vorara-max/ops/compare.h"
#include "vorara-max/ops/contains.h"
#include "vorara-max/ops/error_text.h"
#include "vorara-max/ops/text.h"
#include "vorara-max/truth.h"
#include "vorara-max/type_name.h"

#if __has_include("vorara-max/binding/signature.h")
#include "vorara-max/binding/signature.h"
// Selects the working body of call_entry, which reads the members of BoundArgs; without that
// header the entry compiles to a missing_service error instead.
#define VORARA_HAVE_BOUND_ARGS 1
#endif

namespace vorara_max {
namespace {

using CallFn = VmResult<Value> (*)(Machine&, const ObjectCalls&, Value, std::span<const Value>,
                                   Keywords);

// The "__call__(*args, **kwargs)" entry: the bound extras become the call's arguments.
template <CallFn F>
VmResult<Value> call_entry(Machine& m, Value receiver, const BoundArgs& bound) {
#ifdef VORARA_HAVE_BOUND_ARGS
  // The bound name and value pairs are rebuilt as ValueKeyword entries in a local list, which
  // lives until F has returned.
  std::vector<ValueKeyword> kwargs;
  kwargs.reserve(bound.extra_keywords.size());
  for (const auto& [name, value] : bound.extra_keywords) kwargs.push_back({name, value});
  return F(m, machine_object_calls(m), receiver, bound.extra_positional, kwargs);
#else
  (void)m;
  (void)receiver;
  (void)bound;
  return vesk_pal::fail(missing_service("bind_native_args"));
#endif
}

// Accepts any arguments, so binding checks nothing here and the call functions themselves report
// missing ones.
constexpr std::string_view kCallSignature = "__call__(*args, **kwargs)";
constexpr std::array<NativeMethod, 1> kTypeMethodTable{
    NativeMethod{"__call__", kCallSignature, &call_entry<&type_method_call>}};
constexpr std::array<NativeMethod, 1> kBoundNativeTable{
    NativeMethod{"__call__", kCallSignature, &call_entry<&bound_native_call>}};
constexpr std::array<NativeMethod, 1> kBaseOpTable{
    NativeMethod{"__call__", kCallSignature, &call_entry<&base_op_call>}};

// Null when the value is no native object or is one of another type. The pointer leads into an
// object the heap owns, so the call functions copy out the names they need before running anything
// that might drop it.
template <class T>
const T* method_object(const Heap& heap, Value v) {
  const NativeHeapObject* n = heap_get<NativeHeapObject>(heap, v);
  return n ? native_cast<T>(n->object.get()) : nullptr;
}

// Ownership of the object moves to the heap; any reference the object holds must have been counted
// before this.
Value new_native(Heap& heap, std::unique_ptr<NativeObject> object) {
  return heap_alloc(heap, NativeHeapObject{std::move(object)});
}

// Shows the raw word in hex, so None reads "Value(0xfff9000000000000)". Sixteen digits and the
// terminator fit the buffer.
std::string debug_value(Value v) {
  return "Value(0x" + [&] {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%llx", static_cast<unsigned long long>(v.bits));
    return std::string(buf);
  }() + ")";
}

// The operator rows of a method-wrapper: name → (kind, code).
enum class OpRow : uint8_t { Compare, Binary, Reflected };
// The meaning of `code` depends on `row`: a COMPARE code for Compare, a BINARY code for the other
// two. Code 1 is != in a Compare row and subtraction in a Binary or Reflected one.
struct OpEntry {
  std::string_view name;
  OpRow row;
  int code;
};
// A reflected name carries the same code as its forward twin; __sub__ and __rsub__ are both 1 and
// differ in the operand order base_op_call uses.
constexpr std::array<OpEntry, 28> kOpRows{{
    {"__eq__", OpRow::Compare, 0},       {"__ne__", OpRow::Compare, 1},
    {"__lt__", OpRow::Compare, 2},       {"__le__", OpRow::Compare, 3},
    {"__gt__", OpRow::Compare, 4},       {"__ge__", OpRow::Compare, 5},
    {"__add__", OpRow::Binary, 0},       {"__sub__", OpRow::Binary, 1},
    {"__mul__", OpRow::Binary, 2},       {"__truediv__", OpRow::Binary, 3},
    {"__floordiv__", OpRow::Binary, 4},  {"__mod__", OpRow::Binary, 5},
    {"__pow__", OpRow::Binary, 6},       {"__lshift__", OpRow::Binary, 7},
    {"__rshift__", OpRow::Binary, 8},    {"__and__", OpRow::Binary, 9},
    {"__or__", OpRow::Binary, 10},       {"__xor__", OpRow::Binary, 11},
    {"__radd__", OpRow::Reflected, 0},   {"__rsub__", OpRow::Reflected, 1},
    {"__rmul__", OpRow::Reflected, 2},   {"__rtruediv__", OpRow::Reflected, 3},
    {"__rfloordiv__", OpRow::Reflected, 4}, {"__rmod__", OpRow::Reflected, 5},
    {"__rpow__", OpRow::Reflected, 6},   {"__rand__", OpRow::Reflected, 9},
    {"__ror__", OpRow::Reflected, 10},   {"__rxor__", OpRow::Reflected, 11},
}};

// Serves the three item operations for base_op_call; a name that is neither __delitem__ nor
// __getitem__ is taken as __setitem__, so no other name may be passed in.
VmResult<Value> keyed_item_op(Machine& m, const ObjectCalls& calls, std::string_view op, Value v,
                              std::span<const Value> args) {
  VmResult<Value> key = wrapper_arg(args, 0, op);
  if (!key) return key;
  // Deletion leaves before the hash step below and hands the key to del_item as it is.
  if (op == "__delitem__") {
    if (!calls.del_item) return vesk_pal::fail(missing_service("del_item"));
    if (VmResult<void> r = calls.del_item(m, v, *key); !r) return vesk_pal::fail(std::move(r.error()));
    return Value::none();
  }
  // This service is optional and skipped when absent, unlike the item services. It runs before the
  // container is touched, so a key whose hash fails leaves the container unchanged.
  if (calls.prepare_key_hash)
    if (VmResult<void> r = calls.prepare_key_hash(m, *key); !r)
      return vesk_pal::fail(std::move(r.error()));
  if (op == "__getitem__") {
    if (!calls.get_item) return vesk_pal::fail(missing_service("get_item"));
    return calls.get_item(m, v, *key);
  }
  // The value is fetched after the key has been prepared, so with a single argument a hash error
  // is reported ahead of the missing value.
  VmResult<Value> item = wrapper_arg(args, 1, op);
  if (!item) return item;
  if (!calls.set_item) return vesk_pal::fail(missing_service("set_item"));
  if (VmResult<void> r = calls.set_item(m, v, *key, *item); !r)
    return vesk_pal::fail(std::move(r.error()));
  return Value::none();
}

// "property 'x' of 'P' object has no setter" (or deleter): the name is the getter's.
PyErr property_lacks(Machine& m, const ObjectCalls& calls, Value getter, Value obj,
                     std::string_view what) {
  // Stays empty when the getter is no heap value, has no __name__, or has one that is not a str;
  // the message then reads "property of 'P' object has no setter".
  std::string name;
  if (calls.get_attr && heap_slot(m.heap, getter)) {
    if (VmResult<Value> n = calls.get_attr(m, getter, "__name__")) {
      // The text is copied out before the reference to the name is released on the next line.
      if (const StrObject* text = heap_get<StrObject>(m.heap, *n)) name = text->text;
      value_decref(m.heap, *n);
    } else {
      // A failed name lookup must not leave its exception pending behind the AttributeError built
      // below.
      discard_pyerr(m, n.error());
    }
  }
  return pyerr_new("AttributeError",
                   vesk_pal::cat("property ", name.empty() ? "" : "'", name, name.empty() ? "" : "' ",
                                 "of '", type_name(m.heap, obj), "' object has no ", what));
}

// `__get__`, `__set__` and `__delete__` of a property, staticmethod or classmethod called
// directly, as the attribute protocol uses them.
VmResult<Value> descriptor_op_call(Machine& m, const ObjectCalls& calls, Value descriptor,
                                   std::string_view op, std::span<const Value> args) {
  // The caller must have checked that the value is a descriptor, because the heap_get result below
  // is dereferenced without a test. base_op_call does so and also holds a reference to it for the
  // length of the call.
  Heap& heap = m.heap;
  // A copy: the calls below may run script code that grows the heap.
  const DescriptorObject d = *heap_get<DescriptorObject>(heap, descriptor);
  const size_t n = args.size();
  if (!calls.call_object) return vesk_pal::fail(missing_service("call_object"));
  if (op == "__get__") {
    if (n < 1 || n > 2)
      return vesk_pal::fail(pyerr_new(
          "TypeError", n < 1 ? std::string("expected at least 1 argument, got 0")
                             : vesk_pal::cat("expected at most 2 arguments, got ", n)));
    const Value obj = args[0];
    // A missing owner counts as None, so __get__(obj) and __get__(obj, None) behave alike.
    const Value owner = n == 2 ? args[1] : Value::none();
    if (obj.is_none() && owner.is_none())
      return vesk_pal::fail(pyerr_new("TypeError", "__get__(None, None) is invalid"));
    switch (d.sort) {
      // Neither the object nor the owner matters: the plain function comes back with a new
      // reference.
      case DescriptorSort::StaticMethod:
        incref(heap, d.first);
        return d.first;
      case DescriptorSort::ClassMethod: {
        // Both ways of finding the class leave exactly one counted reference in `cls`: get_attr
        // returns a new one, and a given owner is counted by hand. The bound method takes it over.
        Value cls = owner;
        if (cls.is_none()) {
          if (!calls.get_attr) return vesk_pal::fail(missing_service("get_attr"));
          VmResult<Value> c = calls.get_attr(m, obj, "__class__");
          if (!c) return c;
          cls = *c;
        } else {
          incref(heap, cls);
        }
        // The bound method owns its function as well as its class, so the function is counted
        // before the object is made.
        incref(heap, d.first);
        return heap_alloc(heap, BoundMethodObject{d.first, cls});
      }
      case DescriptorSort::Property: {
        // No object means a read through the class, which gives the property itself instead of
        // running the getter.
        if (obj.is_none()) {
          incref(heap, descriptor);
          return descriptor;
        }
        // The copy `d` holds no references, so the getter is counted for the length of the call in
        // case the script drops the last other one.
        incref(heap, d.first);
        VmResult<Value> r = calls.call_object(m, d.first, {&obj, 1}, {});
        value_decref(heap, d.first);
        return r;
      }
    }
  }
  if (op == "getter" || op == "setter" || op == "deleter") {
    if (n != 1)
      return vesk_pal::fail(pyerr_new(
          "TypeError", vesk_pal::cat(op, "() takes exactly one argument (", n, " given)")));
    // A new property with the getter or setter replaced; no deleter is kept, so `deleter`
    // gives the property as it was.
    if (op == "deleter") {
      incref(heap, descriptor);
      return descriptor;
    }
    DescriptorObject made = d;
    (op == "getter" ? made.first : made.second) = args[0];
    // Counting comes after the replacement, so the new property owns the fields it ends up with;
    // counting earlier would leak the replaced function and leave the new one uncounted.
    incref(heap, made.first);
    incref(heap, made.second);
    return heap_alloc(heap, std::move(made));
  }
  // __set__ needs the object and the value, __delete__ just the object. __set__(o) fails with
  // "__set__() takes 2 arguments (1 given)".
  const size_t want = op == "__set__" ? 2 : 1;
  if (n != want)
    return vesk_pal::fail(pyerr_new(
        "TypeError", vesk_pal::cat(op, "() takes ", want, " argument", want == 1 ? "" : "s", " (",
                                   n, " given)")));
  // Deletion is refused whatever the property holds; a set is refused when the setter field is no
  // heap value, as with None.
  if (op == "__delete__" || !heap_slot(heap, d.second))
    return vesk_pal::fail(
        property_lacks(m, calls, d.first, args[0], op == "__set__" ? "setter" : "deleter"));
  incref(heap, d.second);
  // The arguments pass through unchanged, object first and value second, with the setter counted
  // while it runs.
  VmResult<Value> r = calls.call_object(m, d.second, args, {});
  value_decref(heap, d.second);
  if (!r) return r;
  // Whatever the setter returned is released, and the caller gets None.
  value_decref(heap, *r);
  return Value::none();
}

// One remembered answer of native_method_named: the table, the name's characters and the
// entry (null when the table lacks the name).
struct MethodSlot {
  // Tables are told apart by address, so a table must stay in place and unchanged for as long as a
  // thread may look names up in it.
  const NativeMethod* table = nullptr;
  const NativeMethod* entry = nullptr;
  uint8_t size = 0;  // 0: an empty slot
  // Not zero-terminated, since a name of 39 characters fills it; `size` gives the length. Longer
  // names bypass the cache.
  char text[39] = {};
};
// 2^10 = 1024 slots in every thread.
constexpr unsigned kMethodSlotBits = 10;
// One set per thread, so lookups read and overwrite slots without locking.
thread_local MethodSlot method_slots[size_t{1} << kMethodSlotBits];

// Up to eight characters of `p` (n of them, 1 <= n) as one word: for four or more, the first
// and the last four, which overlap when n is below eight.
inline uint64_t short_word(const char* p, size_t n) {
  // For names above eight characters the word covers just the first eight; same_text compares the
  // rest itself. memcpy allows a read at any alignment.
  if (n >= 8) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
  }
  // With n = 5, "print" gives "prin" and "rint": every character is covered and nothing past the
  // end is read.
  if (n >= 4) {
    uint32_t lo, hi;
    std::memcpy(&lo, p, 4);
    std::memcpy(&hi, p + n - 4, 4);
    return lo | uint64_t{hi} << 32;
  }
  // Below four characters a four-byte read would run past the text, so bytes are taken singly:
  // "len" becomes 0x6E656C. The casts keep a byte above 0x7F from spreading its sign into the
  // upper bits.
  uint64_t w = static_cast<uint8_t>(p[0]);
  if (n > 1) w |= uint64_t{static_cast<uint8_t>(p[1])} << 8;
  if (n > 2) w |= uint64_t{static_cast<uint8_t>(p[2])} << 16;
  return w;
}

// Whether the remembered characters are the name's (of the same length, 1 or more): eight
// at a time, the last eight overlapping the ones before.
inline bool same_text(const char* text, std::string_view name) {
  const size_t n = name.size();
  // Up to eight characters the word holds the whole text, so one comparison settles it. Equal
  // lengths are the caller's duty, as the word does not record the length.
  if (n <= 8) return short_word(text, n) == short_word(name.data(), n);
  // For the 12 characters of "__contains__" the loop compares 0 to 7 and stops, since 8 + 8 is not
  // below 12; the final step compares 4 to 11.
  for (size_t i = 0; i + 8 < n; i += 8)
    if (short_word(text + i, 8) != short_word(name.data() + i, 8)) return false;
  return short_word(text + n - 8, 8) == short_word(name.data() + n - 8, 8);
}

// The slow path behind native_method_named; on duplicate names the first row wins.
const NativeMethod* scan_methods(std::span<const NativeMethod> table, std::string_view name) {
  for (const NativeMethod& e : table)
    if (e.name == name) return &e;
  return nullptr;
}

}  // namespace

std::string TypeMethod::debug_text() const {
  return "TypeMethod { ty: \"" + *ty + "\", op: \"" + std::string(builtin_name(op)) + "\" }";
}
// `ty` holds the method's name and `op` the type it belongs to, so "append" with List reads
// "<method 'append' of 'list' objects>".
std::string TypeMethod::repr() const {
  return "<method '" + *ty + "' of '" + std::string(builtin_name(op)) + "' objects>";
}
std::span<const NativeMethod> TypeMethod::methods() const {
  return kTypeMethodTable;
}
// None for other names lets native_attribute go on to the method table and then to its
// AttributeError.
std::optional<NativeAttrValue> TypeMethod::get_attr(std::string_view name) const {
  if (name == "__name__") return NativeAttrValue{*ty};
  if (name == "__qualname__") return NativeAttrValue{vesk_pal::cat(builtin_name(op), ".", *ty)};
  return std::nullopt;
}

std::string BoundNative::debug_text() const {
  return "BoundNative { obj: " + debug_value(obj) + ", name: \"" + name + "\", owner: \"" + owner +
         "\" }";
}
// `owner` is the type name as it was when the method was bound, so no heap access is needed here.
std::string BoundNative::repr() const {
  return "<built-in method " + name + " of " + owner + " object>";
}
std::span<const NativeMethod> BoundNative::methods() const {
  return kBoundNativeTable;
}
// __self__ hands out the bare word; native_attr_to_value counts the reference before script code
// gets it.
std::optional<NativeAttrValue> BoundNative::get_attr(std::string_view attr) const {
  if (attr == "__self__") return NativeAttrValue{obj};
  if (attr == "__name__") return NativeAttrValue{name};
  if (attr == "__qualname__") return NativeAttrValue{vesk_pal::cat(owner, ".", name)};
  return std::nullopt;
}

std::string BaseOp::debug_text() const {
  return "BaseOp { value: " + debug_value(value) + ", op: \"" + *op + "\" }";
}
std::string BaseOp::repr() const {
  return "<method-wrapper '" + *op + "'>";
}
std::span<const NativeMethod> BaseOp::methods() const {
  return kBaseOpTable;
}
// __qualname__ is absent because it needs the receiver's type name from the heap, which this
// method is not given; native_attribute builds it.
std::optional<NativeAttrValue> BaseOp::get_attr(std::string_view name) const {
  if (name == "__self__") return NativeAttrValue{value};
  if (name == "__name__") return NativeAttrValue{*op};
  return std::nullopt;
}

std::optional<NativeAttrValue> Implementation::get_attr(std::string_view name) const {
  if (name == "name") return NativeAttrValue{std::string("vorara")};
  if (name == "cache_tag") return NativeAttrValue{NativeAttrValue::None{}};
  return std::nullopt;
}

// Holds an interned name and an id but no VM value, so there is no reference to count.
Value make_type_method(Machine& m, std::string_view name, BuiltinId owner) {
  return new_native(m.heap, std::make_unique<TypeMethod>(intern_attr_name(m.heap, name), owner));
}
Value make_bound_native(Machine& m, Value receiver, std::string_view name) {
  // The bound method keeps its receiver alive through this reference. Its type name is copied into
  // a string because type_name may point into the heap, which the allocation changes.
  incref(m.heap, receiver);
  return new_native(m.heap, std::make_unique<BoundNative>(receiver, std::string(name),
                                                          std::string(type_name(m.heap, receiver))));
}
Value make_base_op(Machine& m, Value receiver, std::string_view name) {
  // The wrapper owns this reference to its receiver; the operator name is interned rather than
  // copied.
  incref(m.heap, receiver);
  return new_native(m.heap,
                    std::make_unique<BaseOp>(receiver, intern_attr_name(m.heap, name)));
}
Value make_implementation(Machine& m) {
  return new_native(m.heap, std::make_unique<Implementation>());
}

// The value is borrowed from the argument list, so callers must not release it and must count it
// before storing it. Arguments beyond those asked for are not noticed here.
VmResult<Value> wrapper_arg(std::span<const Value> args, size_t index, std::string_view name) {
  if (index < args.size()) return args[index];
  return vesk_pal::fail(pyerr_new("TypeError", std::string(name) + "() 缺少参数"));
}

// Runs a method taken from a type, as in list.append(xs, 3): the first argument becomes the
// receiver, its type is checked against the owner, and call_method gets "append" with the
// remaining (3).
VmResult<Value> type_method_call(Machine& m, const ObjectCalls& calls, Value method,
                                 std::span<const Value> args, Keywords kwargs) {
  const TypeMethod* tm = method_object<TypeMethod>(m.heap, method);
  if (!tm) return vesk_pal::fail(pyerr_new("TypeError", "不是 method_descriptor"));
  // Name and owner are copied so that they outlast the method object, which the call may free.
  const std::string ty = *tm->ty;
  const BuiltinId owner = tm->op;
  const std::string owner_name(builtin_name(owner));
  if (args.empty())
    return vesk_pal::fail(pyerr_new(
        "TypeError", "descriptor '" + ty + "' of '" + owner_name + "' object needs an argument"));
  // An instance of a builtin subclass is replaced by the value it wraps, so the method works on
  // the underlying list or dict. The error below still names the type of the argument as given.
  const Value self = unwrap_vp_value(m.heap, args[0]);
  // type.__call__(C, ...) goes directly to call_class; this has to precede the general path, which
  // would look for a method named __call__ instead.
  if (owner.variant == Builtin::Type && ty == "__call__" && heap_kind(m.heap, self) == HeapKind::Class)
    return call_class(m, calls, self, args.subspan(1), kwargs);
  if (!builtin_isinstance(m.heap, self, owner))
    return vesk_pal::fail(pyerr_new("TypeError", "descriptor '" + ty + "' for '" + owner_name +
                                                     "' objects doesn't apply to a '" +
                                                     std::string(type_name(m.heap, args[0])) +
                                                     "' object"));
  if (!calls.call_method) return vesk_pal::fail(missing_service("call_method"));
  return calls.call_method(m, self, ty, args.subspan(1), kwargs);
}

VmResult<Value> bound_native_call(Machine& m, const ObjectCalls& calls, Value method,
                                  std::span<const Value> args, Keywords kwargs) {
  const BoundNative* bn = method_object<BoundNative>(m.heap, method);
  if (!bn) return vesk_pal::fail(pyerr_new("TypeError", "不是绑定的方法"));
  const Value obj = bn->obj;
  const std::string name = bn->name;
  // Native receivers answer through their own method table, where an empty optional means the name
  // is unknown, as opposed to a method that ran and failed. Other receivers take the general
  // method call.
  if (heap_kind(m.heap, obj) == HeapKind::Native) {
    if (!calls.call_native_method) return vesk_pal::fail(missing_service("call_native_method"));
    if (std::optional<VmResult<Value>> r = calls.call_native_method(m, obj, name, args, kwargs))
      return std::move(*r);
    return vesk_pal::fail(pyerr_new("AttributeError", "没有方法 " + name));
  }
  if (!calls.call_method) return vesk_pal::fail(missing_service("call_method"));
  return calls.call_method(m, obj, name, args, kwargs);
}

// Applies the builtin behaviour of one special method to the receiver. Operator names go through
// kOpRows, then fixed names are tested in turn, then functions and descriptors get their own
// protocol. What remains is looked up as an ordinary attribute and called.
VmResult<Value> base_op_call(Machine& m, const ObjectCalls& calls, Value method,
                             std::span<const Value> args, Keywords kwargs) {
  const BaseOp* op_object = method_object<BaseOp>(m.heap, method);
  if (!op_object) return vesk_pal::fail(pyerr_new("TypeError", "不是 method-wrapper"));
  Heap& heap = m.heap;
  const Value v = op_object->value;
  const std::string op = *op_object->op;
  for (const OpEntry& row : kOpRows) {
    if (row.name != op) continue;
    // One operand is required; any further arguments are ignored for operator rows.
    VmResult<Value> x = wrapper_arg(args, 0, op);
    if (!x) return x;
    switch (row.row) {
      case OpRow::Compare:
        // The right operand is unwrapped, so an instance of a builtin subclass compares by the
        // value it wraps.
        return compare_op(heap, row.code, v, unwrap_vp_value(heap, *x));
      case OpRow::Binary:
        return binary_op(heap, row.code, v, *x);
      case OpRow::Reflected:
        // The operands swap sides: (5).__rsub__(3) runs code 1 with 3 on the left and 5 on the
        // right and gives -2.
        return binary_op(heap, row.code, *x, v);
    }
  }
  if (op == "__len__") {
    std::optional<uint64_t> n = builtin_len(heap, v);
    if (!n) return vesk_pal::fail(pyerr_new("TypeError", "object has no len()"));
    return bigint_to_value(heap, BigInt(static_cast<int64_t>(*n)));
  }
  // The builtin text forms call no special methods, so a class whose own __str__ falls back on
  // this wrapper does not re-enter itself. The same holds for __repr__ and __bool__ below.
  if (op == "__str__") return heap_new_str(heap, value_str(heap, v));
  if (op == "__repr__") return heap_new_str(heap, value_repr(heap, v));
  if (op == "__bool__") return Value::from_bool(value_truth_builtin(heap, v));
  if (op == "__hash__") return hash_value(m, calls, v);
  if (op == "__iter__") {
    if (!calls.make_iterator) return vesk_pal::fail(missing_service("make_iterator"));
    return calls.make_iterator(m, v);
  }
  if (op == "__format__") {
    // A call without arguments formats with an empty spec.
    const StrObject* spec = args.empty() ? nullptr : heap_get<StrObject>(heap, args[0]);
    VmResult<std::string> text = format_value(heap, v, spec ? std::string_view(spec->text) : "");
    if (!text) return vesk_pal::fail(std::move(text.error()));
    return heap_new_str(heap, std::move(*text));
  }
  if (op == "__contains__") {
    VmResult<Value> x = wrapper_arg(args, 0, op);
    if (!x) return x;
    VmResult<bool> in = value_contains(heap, v, *x);
    if (!in) return vesk_pal::fail(std::move(in.error()));
    return Value::from_bool(*in);
  }
  if (op == "__getitem__" || op == "__setitem__" || op == "__delitem__")
    return keyed_item_op(m, calls, op, v, args);
  // A class is called through call_class with all the arguments; other receivers of __call__ reach
  // the attribute lookup at the end.
  if (op == "__call__" && heap_kind(heap, v) == HeapKind::Class)
    return call_class(m, calls, v, args, kwargs);
  if (heap_kind(heap, v) == HeapKind::Function && op == "__get__") {
    // A function read through a class: bound to the instance, itself without one.
    if (args.empty() || args.size() > 2)
      return vesk_pal::fail(pyerr_new("TypeError", "__get__() takes 1 or 2 arguments"));
    if (args[0].is_none() && (args.size() < 2 || args[1].is_none()))
      return vesk_pal::fail(pyerr_new("TypeError", "__get__(None, None) is invalid"));
    // This reference serves both outcomes: it is returned with the function itself, or moves into
    // the bound method, which then also needs one for the instance.
    incref(heap, v);
    if (args[0].is_none()) return v;
    incref(heap, args[0]);
    return heap_alloc(heap, BoundMethodObject{v, args[0]});
  }
  // Other names on a descriptor fall through to the attribute lookup.
  if (heap_kind(heap, v) == HeapKind::Descriptor &&
      (op == "__get__" || op == "__set__" || op == "__delete__" || op == "getter" ||
       op == "setter" || op == "deleter")) {
    incref(heap, v);  // the wrapper may be dropped by the call; its descriptor must not be
    VmResult<Value> r = descriptor_op_call(m, calls, v, op, args);
    value_decref(heap, v);
    return r;
  }
  if (!calls.get_attr || !calls.call_object) return vesk_pal::fail(missing_service("get_attr"));
  incref(heap, v);  // the wrapper may be dropped by the call; its receiver must not be
  VmResult<Value> attr = calls.get_attr(m, v, op);
  // A placeholder that each branch below overwrites. Collecting the outcome here gives one exit,
  // so the reference to `v` is released once on success and failure alike.
  VmResult<Value> result = Value::none();
  if (!attr) {
    result = vesk_pal::fail(std::move(attr.error()));
  } else if (const BaseOp* again = method_object<BaseOp>(heap, *attr);
             again && again->value == v && *again->op == op) {
    // The lookup only hands back this same wrapper: calling it would never end.
    result = vesk_pal::fail(pyerr_new("AttributeError", "'" + std::string(type_name(heap, v)) +
                                                            "' object has no attribute '" + op + "'"));
    value_decref(heap, *attr);
  } else {
    // The looked-up attribute is a new reference, held through the call and released whether or
    // not the call succeeded.
    result = calls.call_object(m, *attr, args, kwargs);
    value_decref(heap, *attr);
  }
  value_decref(heap, v);
  return result;
}

// Tests a value against a builtin class id. Wrapped values are opened first, so an instance of a
// list subclass counts as a list, and then the id selects a test on the word, the heap kind or the
// class name.
bool builtin_isinstance(const Heap& heap, Value v, BuiltinId cls) {
  // Everything is an object, so this answers before any unwrapping.
  if (cls.variant == Builtin::Object) return true;
  // Follows subclass instances down to the builtin value inside. The limit ends a cycle of
  // wrappers, and a value wrapping itself stops at once.
  for (int depth = 0; depth < 1000; ++depth) {
    const Value* inner = wrapped_vp_value(heap, v);
    if (!inner || *inner == v) break;
    v = *inner;
  }
  const HeapKind kind = heap_kind(heap, v);
  switch (cls.variant) {
    case Builtin::Str:
      return kind == HeapKind::Str;
    case Builtin::Int:
      // Bools count as ints, so True passes for both Int and Bool. BigInt covers integers outside
      // the 48-bit range of the value word.
      return v.is_bool() || v.is_small_int() || kind == HeapKind::BigInt;
    case Builtin::Float:
      return v.is_float();
    case Builtin::Bool:
      return v.is_bool();
    case Builtin::List:
      return kind == HeapKind::List;
    case Builtin::Tuple:
      return kind == HeapKind::Tuple;
    case Builtin::Dict:
      return kind == HeapKind::Dict;
    case Builtin::Set:
      return kind == HeapKind::Set;
    case Builtin::Range:
      return kind == HeapKind::Range;
    case Builtin::Slice:
      return kind == HeapKind::Slice;
    case Builtin::Bytes:
      return kind == HeapKind::Bytes;
    case Builtin::ByteArray:
      return kind == HeapKind::ByteArray;
    case Builtin::Type: {
      // Script classes are types, and so are builtin objects whose id names a type; a builtin that
      // is a plain function is not.
      if (kind == HeapKind::Class) return true;
      const BuiltinObject* b = heap_get<BuiltinObject>(heap, v);
      return b && builtin_is_class(b->id);
    }
    case Builtin::Native: {
      const NativeHeapObject* n = heap_get<NativeHeapObject>(heap, v);
      if (!n || !n->object) return false;
      // Native classes are matched by name: the object's own type name first, then the extra names
      // it also answers to.
      const std::string_view want = native_entry_name(cls);
      if (n->object->type_name() == want) return true;
      for (std::string_view extra : n->object->extra_class_names())
        if (extra == want) return true;
      return false;
    }
    case Builtin::Exc: {
      const ExceptionObject* e = heap_get<ExceptionObject>(heap, v);
      // The exception's class comes first and the wanted one second, so a derived error passes for
      // its base but not the reverse. An exception without a record matches nothing.
      return e && e->record && exc_is_subclass(e->record->exc_index, cls.byte);
    }
    default:
      // Ids that have no test above, such as Len, have no instances by this rule.
      return false;
  }
}

// Every arm gives the caller a value it owns. A Value inside the attribute is borrowed from the
// native object and is counted here; texts and large integers are allocated anew.
Value native_attr_to_value(Machine& m, const NativeAttrValue& attr) {
  struct Visit {
    Machine& m;
    Value operator()(Value v) const {
      incref(m.heap, v);
      return v;
    }
    Value operator()(NativeAttrValue::None) const { return Value::none(); }
    Value operator()(bool b) const { return Value::from_bool(b); }
    Value operator()(int64_t i) const {
      // A value word holds integers up to 2^47 - 1; 2^47 = 140737488355328 is the first positive
      // one to go to the heap.
      return Value::fits_small_int(i) ? Value::small_int(i) : bigint_to_value(m.heap, BigInt(i));
    }
    Value operator()(double d) const { return Value::from_double(d); }
    Value operator()(const std::string& s) const { return heap_new_str(m.heap, s); }
    Value operator()(NativeAttrValue::Unsigned u) const {
      // Up to INT64_MAX the signed arm does the work. From 2^63 on a cast to int64_t would turn
      // negative, so the BigInt is made from the unsigned value.
      if (u.value <= static_cast<uint64_t>(INT64_MAX)) return (*this)(static_cast<int64_t>(u.value));
      return bigint_to_value(m.heap, BigInt::from_uint64(u.value));
    }
  };
  return std::visit(Visit{m}, attr.v);
}

const NativeMethod* native_method_named(std::span<const NativeMethod> table, std::string_view name) {
  // An empty name cannot use the cache, because size 0 marks an unused slot and name.back() needs
  // a character; a name above 39 characters does not fit the slot.
  if (name.empty() || name.size() > sizeof(MethodSlot::text)) return scan_methods(table, name);
  // The slot is picked by the table, the length, the first characters and the last one (the
  // characters are compared in full on a hit, so a shared slot only costs a scan).
  const size_t n = name.size();
  const uint64_t head = short_word(name.data(), n);
  uint64_t h = reinterpret_cast<uintptr_t>(table.data()) ^ (name.size() * 0x9E3779B97F4A7C15ull);
  h = (h ^ head) * 0x100000001b3ull;
  // `head` covers at most eight characters, so the last one helps to separate longer names that
  // share a beginning and a length.
  h ^= static_cast<uint8_t>(name.back()) * 0xC2B2AE3D27D4EB4Full;
  h ^= h >> 29;
  // Shifting right by 64 - 10 = 54 keeps the top ten bits of the product, an index from 0 to 1023.
  MethodSlot& slot = method_slots[(h * 0x9E3779B97F4A7C15ull) >> (64 - kMethodSlotBits)];
  // An unused slot has size 0 and n is at least 1, so it cannot match. A null entry is a valid hit
  // too: the name is known to be absent and no scan is needed.
  if (slot.table == table.data() && slot.size == n && same_text(slot.text, name)) return slot.entry;
  const NativeMethod* entry = scan_methods(table, name);
  // The previous occupant is simply replaced; if it is asked for again, it is scanned for and
  // stored anew.
  slot.table = table.data();
  slot.entry = entry;
  slot.size = static_cast<uint8_t>(name.size());
  std::memcpy(slot.text, name.data(), name.size());
  return entry;
}

// Reads an attribute of a native object without calling it. None means the value is no native
// object; an unknown name on a native one is an AttributeError. Path attributes come first, then
// the object's own data, then its methods.
std::optional<VmResult<Value>> native_attribute(Machine& m, Value v, std::string_view name) {
  // The path attributes that build new objects cannot come from the attribute read.
  if (std::optional<Value> built = pathlib::path_heap_attribute(m, v, name))
    return VmResult<Value>(*built);
  const NativeHeapObject* n = heap_get<NativeHeapObject>(m.heap, v);
  if (!n || !n->object) return std::nullopt;
  const NativeObject& obj = *n->object;
  if (const BaseOp* wrapper = native_cast<BaseOp>(&obj); wrapper && name == "__qualname__")
    return VmResult<Value>(
        heap_new_str(m.heap, vesk_pal::cat(type_name(m.heap, wrapper->value), ".", *wrapper->op)));
  // An object may map the requested name to another one. `used` can point into `renamed`, which
  // therefore has to live until the end of the function; the error text keeps the name as asked.
  std::optional<std::string> renamed = obj.rename_method(name);
  const std::string_view used = renamed ? std::string_view(*renamed) : name;
  const bool in_table = native_method_named(obj.methods(), used) != nullptr;
  // Data attributes win over a method of the same name.
  if (std::optional<NativeAttrValue> attr = obj.get_attr(used))
    return VmResult<Value>(native_attr_to_value(m, *attr));
  // A method that is read but not called becomes a BoundNative, which holds its own reference to
  // the object and a copy of the name.
  if (in_table) return VmResult<Value>(make_bound_native(m, v, used));
  return VmResult<Value>(vesk_pal::fail(
      pyerr_new("AttributeError",
                vesk_pal::cat("'", obj.type_name(), "' object has no attribute '", name, "'"))));
}

}  // namespace vorara_max
