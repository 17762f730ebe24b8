// call_class, instance records, __vp_value__ and the __new__ / __init__ builtins.
#include "vorara-max/classes/instances.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "vorara-max/classes/classes.h"
#include "vorara-max/machine.h"
#include "vorara-max/machine/calls.h"
#include "vorara-max/machine/run.h"
#include "vorara-max/type_name.h"

namespace vorara_max {
namespace {

// Marks a class record that has no builtin base. call_class and base_new compare with it, so the
// code that fills in class records has to use the same value.
constexpr Builtin kNoBuiltinBase = static_cast<Builtin>(0xFF);

// [first] + rest, borrowed; short lists stay on the stack (every class call makes one).
class Prepended {
 public:
  // Seven further values plus the first make eight and fit in inline_; with eight further values
  // the total is nine and the vector is used. No references are taken, so the caller must hold the
  // values while the list is in use.
  Prepended(Value first, std::span<const Value> rest) {
    if (rest.size() + 1 > kInline) {
      heap_.reserve(rest.size() + 1);
      heap_.push_back(first);
      heap_.insert(heap_.end(), rest.begin(), rest.end());
      view_ = heap_;
      return;
    }
    inline_[0] = first;
    std::copy(rest.begin(), rest.end(), inline_ + 1);
    view_ = std::span<const Value>(inline_, rest.size() + 1);
  }
  // view_ points into the object's own inline_ array. A copy would carry a view into the
  // original's storage, so copying is ruled out.
  Prepended(const Prepended&) = delete;
  Prepended& operator=(const Prepended&) = delete;
  // The span is good for the life of this object, which is why callers keep it in a named local
  // across the call.
  operator std::span<const Value>() const { return view_; }

 private:
  static constexpr size_t kInline = 8;
  Value inline_[kInline];
  std::vector<Value> heap_;
  std::span<const Value> view_;
};

// Gives the function inside a staticmethod, and on request inside a classmethod, without taking a
// reference. Callers put the class in front of the arguments themselves, so a classmethod must not
// bind it a second time. Other values come back unchanged.
Value unwrap_wrapper(const Heap& heap, Value v, bool classmethod_too) {
  const DescriptorObject* d = heap_get<DescriptorObject>(heap, v);
  if (d && (d->sort == DescriptorSort::StaticMethod ||
            (classmethod_too && d->sort == DescriptorSort::ClassMethod)))
    return d->first;
  return v;
}

// A call of a value found in a class: kept alive across the call, which may replace it.
VmResult<Value> call_found(Machine& m, const ObjectCalls& calls, Value f,
                           std::span<const Value> args, Keywords kwargs) {
  // Tested before the reference is taken, so this return has nothing to release.
  if (!calls.call_object) return vesk_pal::fail(missing_service("call_object"));
  incref(m.heap, f);
  VmResult<Value> r = calls.call_object(m, f, args, kwargs);
  value_decref(m.heap, f);
  return r;
}

// The builtin constructor of `base` called with the arguments.
VmResult<Value> call_builtin_base(Machine& m, const ObjectCalls& calls, BuiltinId base,
                                  std::span<const Value> args, Keywords kwargs) {
  // The constructor object comes with a reference, which is given back below whether the call
  // succeeded, failed or could not be made.
  const Value ctor = intern_builtin_object(m, base);
  VmResult<Value> r = calls.call_object ? calls.call_object(m, ctor, args, kwargs)
                                        : VmResult<Value>(vesk_pal::fail(missing_service("call_object")));
  value_decref(m.heap, ctor);
  return r;
}

PyErr init_result_error() {
  return pyerr_new("TypeError", "__init__() should return None");
}

}  // namespace

// Makes the bare object without running __init__. The arguments matter for exception classes,
// which store them as args; for other classes they are ignored here. The caller owns the result.
Value new_instance(Machine& m, Value cls, std::span<const Value> args) {
  const ClassRecord* rec = class_payload(m.heap, cls);
  // This reference belongs to the new object, on the exception path as well as on the instance
  // path.
  incref(m.heap, cls);
  if (rec && rec->has_exc_base) {
    auto record = std::make_unique<ExceptionRecord>();
    record->args.assign(args.begin(), args.end());
    for (Value a : record->args) incref(m.heap, a);
    record->cls = cls;
    record->exc_index = rec->exc_index;
    // take_os_error_fields gets the heap and the record and nothing else, so args, cls and
    // exc_index have to be in place first.
    take_os_error_fields(m.heap, *record);
    return heap_alloc(m.heap, ExceptionObject{std::move(record)});
  }
  const Value instance = heap_new_instance(m.heap, cls);
  // Without a class record the instance is a plain object()'s kind, whatever `cls` is.
  if (InstanceObject* inst = heap_get<InstanceObject>(m.heap, instance); !rec && !inst->record) {
    inst->record = std::make_unique<InstanceRecord>();
    inst->record->name = "object";
  }
  return instance;
}

Value new_plain_object(Machine& m) {
  // No class stands behind this object, so there is no reference to take as in new_instance.
  return heap_new_instance(m.heap, Value{0});
}

// Takes over the caller's reference to instance: it is returned on success and released on both
// failure paths. Callers can therefore return the result directly and must not release the
// instance again. init stays borrowed.
VmResult<Value> call_init(Machine& m, const ObjectCalls& calls, Value instance, Value init,
                          std::span<const Value> args, Keywords kwargs) {
  const Prepended all(instance, args);
  VmResult<Value> r = call_found(m, calls, init, all, kwargs);
  if (!r) {
    value_decref(m.heap, instance);
    return r;
  }
  // An __init__ that returns 5, for example, ends in TypeError. Its result and the half-made
  // instance are both released first.
  if (!r->is_none()) {
    value_decref(m.heap, *r);
    value_decref(m.heap, instance);
    return vesk_pal::fail(init_result_error());
  }
  return instance;
}

// Takes over the reference to value in every case, so callers must not release it afterwards.
void set_vp_value(Machine& m, Value instance, Value value) {
  // The heap keeps the name interned: no lookup of its text.
  const SharedName name = m.heap.vp_value_name;
  // An exception class gives an ExceptionObject instead of an InstanceObject, and then the value
  // is released rather than stored.
  InstanceObject* inst = heap_get<InstanceObject>(m.heap, instance);
  if (!inst) {
    value_decref(m.heap, value);
    return;
  }
  // attr_list_set compares names by identity, so the interned name is needed to find an earlier
  // entry. The value it replaces is handed back and has to be released here.
  if (std::optional<Value> old = attr_list_set(inst->attrs, name, value))
    value_decref(m.heap, *old);
}

// Tries four ways of construction in a fixed order: a metaclass without its own __new__, the
// _vp_call_ hook, a __new__, and last the default of instance, builtin value and __init__. The
// first that applies decides the result. A value returned is owned by the caller.
VmResult<Value> call_class(Machine& m, const ObjectCalls& calls, Value cls,
                           std::span<const Value> args, Keywords kwargs) {
  Heap& heap = m.heap;
  const ClassRecord* rec = class_payload(heap, cls);
  if (!rec) return vesk_pal::fail(pyerr_new("TypeError", "不是类"));

  // The three names a call looks at, through the machine's lookup cache: a class deep in an
  // order of large classes (numbers' ABCs, library bases) would otherwise be walked name by
  // name on every call.
  const std::optional<Value> hook = class_lookup(m, cls, "_vp_call_");
  const std::optional<Value> ctor = class_lookup(m, cls, "__new__");
  std::optional<Value> init = class_lookup(m, cls, "__init__");

  // A metaclass that does have a __new__ skips this branch and is handled like any other class
  // with a constructor.
  if (rec->builtin_base.variant == Builtin::Type && !ctor) {
    if (args.size() != 3)
      return vesk_pal::fail(
          pyerr_new("TypeError", rec->name + "() takes 3 arguments (name, bases, dict)"));
    // The class is built without keywords; they go to the metaclass's __init__ below. base_new, in
    // contrast, passes its keywords to build_class.
    VmResult<Value> made = build_class(m, calls, args[0], args[1], args[2], {});
    if (!made) return made;
    // Set before __init__ runs, so the new class already has its metaclass when that code works on
    // it.
    set_metaclass(m, *made, cls);
    // The new class's hooks ran script code: the metaclass's __init__ is looked up again.
    if (std::optional<Value> now = class_lookup(heap, cls, "__init__"))
      return call_init(m, calls, *made, *now, args, kwargs);
    return made;
  }

  // The hook replaces the whole construction: its result is returned as it is, and neither __new__
  // nor __init__ follows.
  if (hook) {
    const Prepended all(cls, args);
    return call_found(m, calls, unwrap_wrapper(heap, *hook, true), all, kwargs);
  }

  if (ctor) {
    const Prepended all(cls, args);
    // __init__ follows only if the object made belongs to cls. A __new__ that returns 5 hands 5 to
    // the caller with no __init__ run.
    VmResult<Value> made = call_found(m, calls, unwrap_wrapper(heap, *ctor, false), all, kwargs);
    if (!made) return made;
    // __new__ may have changed the class: its __init__ is looked up again.
    if (class_mro_contains(heap, *made, cls))
      if (std::optional<Value> now = class_lookup(heap, cls, "__init__"))
        return call_init(m, calls, *made, *now, args, kwargs);
    return made;
  }

  // The class record stays valid: the instance made here holds the class.
  const Value instance = new_instance(m, cls, args);
  const BuiltinId base = rec->builtin_base;
  const bool has_exc_base = rec->has_exc_base;
  // The builtin constructor below can run script code that replaces __init__ in the class. The
  // reference call_found takes comes too late to cover that, so one is held from here on.
  if (init) incref(heap, *init);
  const auto release_init = [&] {
    if (init) value_decref(heap, *init);
  };
  if (base.variant != kNoBuiltinBase) {
    // Take a list subclass called with [1, 2]. With an __init__ the value starts as [], and the
    // list is filled when super().__init__([1, 2]) reaches base_init. Without one the value is
    // list([1, 2]) at once. Immutable bases such as int get the arguments in both cases, as they
    // cannot be filled later.
    const bool container = base.variant == Builtin::List || base.variant == Builtin::Dict ||
                           base.variant == Builtin::Set || base.variant == Builtin::ByteArray;
    // A container subclass with __init__ starts empty; __init__ fills it through super().
    VmResult<Value> value = container && init
                                ? call_builtin_base(m, calls, base, {}, {})
                                : call_builtin_base(m, calls, base, args, kwargs);
    if (!value) {
      release_init();
      value_decref(heap, instance);
      return value;
    }
    // The instance now owns the value. With no __init__ the work is done, and the argument check
    // at the end is not reached, since the builtin constructor has already judged the arguments.
    set_vp_value(m, instance, *value);
    if (!init) return instance;
  }
  if (init) {
    const Value f = *init;
    // From here call_init answers for the instance on success and failure alike, so f is all that
    // is left to release.
    VmResult<Value> r = call_init(m, calls, instance, f, args, kwargs);
    value_decref(heap, f);
    return r;
  }
  // Reached without a builtin base and without __init__. An exception class has already stored its
  // arguments in new_instance; for a plain class P, P(1) fails with "P() takes no arguments".
  if ((args.empty() && kwargs.empty()) || has_exc_base) return instance;
  value_decref(heap, instance);
  return vesk_pal::fail(pyerr_new("TypeError", class_payload(heap, cls)->name + "() takes no arguments"));
}

// __new__ as inherited from a builtin base: args[0] is the class and the rest goes to the
// builtin's constructor. No __init__ runs here; call_class sees to that once __new__ has returned.
VmResult<Value> base_new(Machine& m, const ObjectCalls& calls, std::span<const Value> args,
                         Keywords kwargs) {
  if (args.empty()) return vesk_pal::fail(pyerr_new("TypeError", "__new__ 需要类"));
  const Value x = args[0];
  const ClassRecord* rec = class_payload(m.heap, x);
  if (!rec || rec->builtin_base.variant == kNoBuiltinBase)
    return vesk_pal::fail(pyerr_new(
        "TypeError", std::string(type_name(m.heap, x)) + ".__new__(X)：X 要是以它为基类的类"));
  const BuiltinId base = rec->builtin_base;
  const std::span<const Value> rest = args.subspan(1);
  if (base.variant == Builtin::Type) {
    if (rest.size() != 3)
      return vesk_pal::fail(
          pyerr_new("TypeError", "type.__new__() takes exactly 3 arguments (name, bases, dict)"));
    VmResult<Value> made = build_class(m, calls, rest[0], rest[1], rest[2], kwargs);
    if (made) set_metaclass(m, *made, x);
    return made;
  }
  VmResult<Value> value = Value::none();
  // Exactly one list or tuple and no keywords; other iterables take the constructor's way. For [1,
  // 2] the value becomes (1, 2).
  if (base.variant == Builtin::Tuple && rest.size() == 1 && kwargs.empty() &&
      (heap_kind(m.heap, rest[0]) == HeapKind::List || heap_kind(m.heap, rest[0]) == HeapKind::Tuple)) {
    // A tuple subclass made from a list or tuple (a namedtuple's own construction): the new
    // tuple of its items, as tuple() makes it, without a call through the builtin.
    const SeqItems items = heap_kind(m.heap, rest[0]) == HeapKind::List
                               ? SeqItems(&heap_get<ListObject>(m.heap, rest[0])->items)
                               : SeqItems(&heap_get<TupleObject>(m.heap, rest[0])->items);
    std::vector<Value> copied = items.to_vector();
    // The items now sit in two containers, so the new tuple needs its own reference to each.
    for (Value v : copied) incref(m.heap, v);
    value = heap_new_tuple(m.heap, std::move(copied));
  } else {
    value = call_builtin_base(m, calls, base, rest, kwargs);
  }
  // Checked before the instance is made, so a failed constructor leaves nothing to release.
  if (!value) return value;
  const Value instance = new_instance(m, x, {});
  set_vp_value(m, instance, *value);
  return instance;
}

// The builtin object itself gives a plain object, a class gives an empty instance, and other
// values are a TypeError. Arguments after the first are not looked at.
VmResult<Value> object_new(Machine& m, std::span<const Value> args) {
  if (args.empty())
    return vesk_pal::fail(pyerr_new("TypeError", "object.__new__(): not enough arguments"));
  const Value x = args[0];
  if (const BuiltinObject* b = heap_get<BuiltinObject>(m.heap, x);
      b && b->id.variant == Builtin::Object)
    return new_plain_object(m);
  if (class_payload(m.heap, x)) return new_instance(m, x, {});
  return vesk_pal::fail(pyerr_new("TypeError", "object.__new__(X): X is not a type object (" +
                                                   std::string(type_name(m.heap, x)) + ")"));
}

// __init__ as inherited from a builtin base. It fills a container value or replaces an exception's
// args; for other values of self it does nothing and returns None.
VmResult<Value> base_init(Machine& m, const ObjectCalls& calls, std::span<const Value> args,
                          Keywords kwargs) {
  if (args.empty()) return vesk_pal::fail(pyerr_new("TypeError", "__init__ 需要 self"));
  const Value self = args[0];
  const std::span<const Value> rest = args.subspan(1);
  Heap& heap = m.heap;
  if (const InstanceObject* inst = heap_get<InstanceObject>(heap, self);
      inst && class_payload(heap, inst->cls)) {
    const AttrEntry* e = attr_list_get(inst->attrs, "__vp_value__");
    // No stored value, a value that is the instance itself, or no arguments: in each case there is
    // nothing to add, and the value stays as it is.
    if (!e || e->value == self || (rest.empty() && kwargs.empty())) return Value::none();
    const Value v = e->value;
    const HeapKind k = heap_kind(heap, v);
    std::string_view method;
    if (k == HeapKind::List || k == HeapKind::ByteArray) method = "extend";
    if (k == HeapKind::Dict || k == HeapKind::Set) method = "update";
    // An int, str or tuple value has no filling method. It got its content when it was
    // constructed, so the arguments are passed over.
    if (method.empty()) return Value::none();
    if (!calls.call_method) return vesk_pal::fail(missing_service("call_method"));
    // The value is borrowed from the attribute list, and the call may run script code that
    // replaces that attribute.
    incref(heap, v);
    VmResult<Value> r = calls.call_method(m, v, method, rest, kwargs);
    value_decref(heap, v);
    if (!r) return r;
    // The method's own result is dropped, because call_init accepts None alone from an __init__.
    value_decref(heap, *r);
    return Value::none();
  }
  if (ExceptionObject* exc = heap_get<ExceptionObject>(heap, self); exc && exc->record) {
    // The arguments given to this __init__ win over those stored at construction: after E(1) with
    // super().__init__("a", "b"), args is ("a", "b"). References are taken first, as the record
    // goes on to own the new list.
    std::vector<Value> fresh(rest.begin(), rest.end());
    for (Value a : fresh) incref(heap, a);
    replace_exception_args(heap, *exc->record, std::move(fresh));
  }
  return Value::none();
}

}  // namespace vorara_max
