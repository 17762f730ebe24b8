// getattr, hasattr, setattr, delattr, object.__getattribute__, isinstance, issubclass,
// callable, type, object, super, __typename__, vars, dir, hash, and the class builtins.
#include "machine/object_builtins_internal.h"
#include "vorara-max/binding/builtin_names.h"
#include "vorara-max/binding/method_objects.h"
#include "vorara-max/classes/classes.h"
#include "vorara-max/classes/instances.h"
#include "vorara-max/classes/relations.h"
#include "vorara-max/classes/wrappers.h"
#include "vorara-max/exceptions.h"
#include "vorara-max/machine/run.h"
#include "vorara-max/truth.h"
#include "vorara-max/type_name.h"

namespace vorara_max::object_builtins {
namespace {

using R = std::optional<VmResult<Value>>;

// Errors go out as an engaged optional. An empty R means something else in this file: type_body
// returns it for an id it does not handle, so a failure must never be returned as nullopt.
R fail(PyErr err) {
  return VmResult<Value>(vesk_pal::fail(std::move(err)));
}
// Hands `v` on with the reference it already carries. A value borrowed from the arguments or from
// a class record needs an incref before it comes here, as getattr's default and type()'s metaclass
// get.
R ok(Value v) {
  return VmResult<Value>(v);
}

// Shared by the attribute builtins, which call it before they look for the attribute service, so a
// name that is no string raises this TypeError whatever the object is.
VmResult<std::string> name_arg(const Heap& heap, Value v) {
  if (std::optional<std::string> t = str_text(heap, v)) return *t;
  return vesk_pal::fail(type_error("attribute name must be string"));
}

// AttributeError or a class derived from it (a script exception stands pending under its
// class's name).
bool is_attribute_error(const Machine& m, const PyErr& err) {
  if (err.kind == "AttributeError") return true;
  // Compares the address of the text, not its letters. A script class may carry any name, so an
  // equal spelling would not prove that this error stands for the pending exception; sharing the
  // marker's buffer does.
  if (!m.has_pending_exception || err.kind.data() != m.pending_marker.data()) return false;
  const ExceptionObject* e = heap_get<ExceptionObject>(m.heap, m.pending_exception);
  // Looked up once, on the first call that gets this far. The dereference relies on the builtin
  // exception table holding this name.
  static const uint8_t kAttributeError = *builtin_exception_index("AttributeError");
  return e && e->record && exc_is_subclass(e->record->exc_index, kAttributeError);
}

// Serves both getattr and hasattr. A lookup ends in one of three ways: reported missing through
// the flag, a value, or an error, and `has` turns the first two into a bool and an AttributeError
// into False.
R getattr_body(Machine& m, const ObjectCalls& calls, Args args, bool has) {
  const char* fname = has ? "hasattr" : "getattr";
  if (args.size() < 2 || args.size() > (has ? 2u : 3u))
    return fail(type_error(std::string(fname) + "() 的参数个数不对"));
  VmResult<std::string> name = name_arg(m.heap, args[1]);
  if (!name) return fail(std::move(name.error()));
  if (!calls.get_attr) return fail(missing_service("get_attr"));
  // A miss that is dropped anyway need not be built as an AttributeError first.
  const bool drops_miss = has || args.size() == 3;
  // Set by get_attr_or_miss alone. When it is true, `r` is not looked at.
  bool missing = false;
  // Without the quieter service the lookup falls back to get_attr, and a miss then arrives as an
  // AttributeError that the code further down drops. Both routes must give the same answers.
  VmResult<Value> r = drops_miss && calls.get_attr_or_miss
                          ? calls.get_attr_or_miss(m, args[0], *name, &missing)
                          : calls.get_attr(m, args[0], *name);
  if (missing) {
    if (has) return ok(Value::from_bool(false));
    // args[2] exists here: the flag can be set only when drops_miss holds, and with `has` false
    // that means three arguments. The default is borrowed from the caller, so the result takes a
    // reference of its own.
    incref(m.heap, args[2]);
    return ok(args[2]);
  }
  if (r) {
    if (!has) return r;
    // hasattr needs just the fact that the lookup worked, so the fetched value's reference is
    // given back.
    value_decref(m.heap, *r);
    return ok(Value::from_bool(true));
  }
  // Other errors pass through, for hasattr as well: a property that raises ValueError makes
  // hasattr(x, "p") raise ValueError, not answer False.
  if (!is_attribute_error(m, r.error())) return r;
  if (has) {
    // The error may stand for the exception pending on the machine, so it is discarded with the
    // machine at hand before a normal result goes out.
    discard_error(m, r.error());
    return ok(Value::from_bool(false));
  }
  if (args.size() == 3) {
    discard_error(m, r.error());
    incref(m.heap, args[2]);
    return ok(args[2]);
  }
  return r;
}

R setattr_body(Machine& m, const ObjectCalls& calls, Args args) {
  if (args.size() != 3)
    return fail(type_error("setattr expected 3 arguments, got " + std::to_string(args.size())));
  VmResult<std::string> name = name_arg(m.heap, args[1]);
  if (!name) return fail(std::move(name.error()));
  if (!calls.set_attr) return fail(missing_service("set_attr"));
  // set_attr yields no value, so success becomes None here and a failure is moved into this file's
  // result type.
  if (VmResult<void> r = calls.set_attr(m, args[0], *name, args[2]); !r)
    return fail(std::move(r.error()));
  return ok(Value::none());
}

R delattr_body(Machine& m, const ObjectCalls& calls, Args args) {
  if (args.size() != 2)
    return fail(type_error("delattr expected 2 arguments, got " + std::to_string(args.size())));
  VmResult<std::string> name = name_arg(m.heap, args[1]);
  if (!name) return fail(std::move(name.error()));
  return delattr_value(m, calls, args[0], *name);
}

R getattribute_body(Machine& m, const ObjectCalls& calls, Args args) {
  if (args.size() != 2)
    return fail(type_error("expected 2 arguments, got " + std::to_string(args.size())));
  VmResult<std::string> name = name_arg(m.heap, args[1]);
  if (!name) return fail(std::move(name.error()));
  // An engaged answer from the plain instance lookup is final, be it a value or an error. Only an
  // empty one leads on to the general get_attr.
  if (calls.instance_attr_plain)
    if (R r = calls.instance_attr_plain(m, args[0], *name)) return r;
  if (!calls.get_attr) return fail(missing_service("get_attr"));
  return calls.get_attr(m, args[0], *name);
}

// A builtin object standing for a class: builtin types, exception classes, native classes
// (a native module's function is no class).
const BuiltinId* builtin_class(const Heap& heap, Value v) {
  // heap_get gives null for a value of another kind, so callers may pass in anything. The pointer
  // returned points into the heap object and holds no longer than that object does.
  const BuiltinObject* b = heap_get<BuiltinObject>(heap, v);
  if (!b || !builtin_is_class(b->id)) return nullptr;
  return &b->id;
}

// The candidates of a classinfo argument: a tuple's items, else the value itself (`info`
// must outlive the span).
std::span<const Value> candidates(const Heap& heap, const Value& info) {
  // An empty tuple gives an empty span: the loop in issubclass then runs zero times and the answer
  // is False, with no look at the first argument.
  if (const TupleObject* t = heap_get<TupleObject>(heap, info)) return t->items;
  return std::span<const Value>(&info, 1);
}

PyErr isinstance_arg2() {
  return type_error("isinstance() arg 2 must be a type, a tuple of types, or a union");
}

// The truth of a metaclass hook's answer, without special methods; none: no such hook.
std::optional<VmResult<bool>> metaclass_check(Machine& m, const ObjectCalls& calls, Value cls,
                                              std::string_view hook, Value arg) {
  // The hook is searched on the metaclass, not on the class itself, so a class that defines
  // __instancecheck__ for its own instances does not count. A builtin class has no record and
  // gives none.
  const ClassRecord* r = class_payload(m.heap, cls);
  if (!r || !class_lookup(m.heap, r->metaclass, hook)) return std::nullopt;
  if (!calls.call_special) return VmResult<bool>(vesk_pal::fail(missing_service("call_special_method")));
  std::optional<VmResult<Value>> answer = calls.call_special(m, cls, hook, std::span<const Value>(&arg, 1));
  if (!answer) return std::nullopt;
  if (!*answer) return VmResult<bool>(vesk_pal::fail(std::move(answer->error())));
  // The truth is read before the reference is released, since the release may free the answer.
  const bool t = value_truth_builtin(m.heap, **answer);
  value_decref(m.heap, **answer);
  return VmResult<bool>(t);
}

// Works in stages: a lone builtin class, then a classinfo with at least one class object in it,
// then tuples of builtin classes. Only the middle stage can call a metaclass hook.
R isinstance_body(Machine& m, const ObjectCalls& calls, Args args) {
  Heap& heap = m.heap;
  // isinstance(x, int): a builtin class alone is never a class object of step 1.
  if (args.size() == 2)
    if (const BuiltinId* b = builtin_class(heap, args[1]))
      return ok(Value::from_bool(builtin_isinstance(heap, args[0], *b)));
  if (args.size() == 2) {
    // The caller holds the classinfo, and a tuple's items never change.
    const std::span<const Value> cands = candidates(heap, args[1]);
    bool any_class = false;
    // One class object is enough to choose the general loop: (int, C) goes through it, while (int,
    // str) is left to the simpler tuple loop at the end.
    for (Value c : cands) any_class = any_class || class_payload(heap, c);
    if (any_class) {
      bool result = false;
      for (Value c : cands) {
        if (const BuiltinId* b = builtin_class(heap, c)) {
          // The check stands before `|| result`, so a match does not end the loop and the later
          // candidates are still examined. For isinstance(1, (int, 5, C)), int sets the result to
          // true, then 5 is no class and the call raises TypeError.
          result = builtin_isinstance(heap, args[0], *b) || result;
        } else if (class_payload(heap, c)) {
          // An ordinary match settles this candidate without asking the metaclass. The hook can
          // thus turn a no into a yes, but not a yes into a no. issubclass asks in the other
          // order.
          if (class_mro_contains(heap, args[0], c)) {
            result = true;
          } else if (auto check = metaclass_check(m, calls, c, "__instancecheck__", args[0])) {
            if (!*check) return fail(std::move(check->error()));
            result = **check || result;
          }
        } else {
          return fail(isinstance_arg2());
        }
      }
      return ok(Value::from_bool(result));
    }
  }
  // Reached with a wrong argument count, or with two arguments when no candidate is a class
  // object. The stages above test the count themselves, so args[1] is not read before it is known
  // to exist.
  if (args.size() != 2) return fail(arity("isinstance", args.size(), 2, 2));
  if (const BuiltinId* b = builtin_class(heap, args[1]))
    return ok(Value::from_bool(builtin_isinstance(heap, args[0], *b)));
  if (const TupleObject* t = heap_get<TupleObject>(heap, args[1])) {
    bool result = false;
    for (Value c : t->items) {
      const BuiltinId* b = builtin_class(heap, c);
      // One item that is no builtin class fails the whole call, even after an earlier item
      // matched.
      if (!b) return fail(isinstance_arg2());
      result = builtin_isinstance(heap, args[0], *b) || result;
    }
    return ok(Value::from_bool(result));
  }
  return fail(isinstance_arg2());
}

PyErr issubclass_arg1() {
  return type_error("issubclass() arg 1 must be a class");
}

// Takes the candidates one by one, first through the metaclass hook, then by comparing classes.
// How they are compared depends on whether the first argument is a class object or a builtin
// object.
R issubclass_body(Machine& m, const ObjectCalls& calls, Args args) {
  Heap& heap = m.heap;
  if (args.size() != 2) return fail(type_error("issubclass expected 2 arguments"));
  const Value sub = args[0];
  const ClassRecord* sub_class = class_payload(heap, sub);
  const BuiltinObject* sub_builtin = heap_get<BuiltinObject>(heap, sub);
  bool result = false;
  for (Value c : candidates(heap, args[1])) {
    if (sub_class || sub_builtin)
      if (auto check = metaclass_check(m, calls, c, "__subclasscheck__", sub)) {
        if (!*check) return fail(std::move(check->error()));
        result = **check || result;
        continue;
      }
    const BuiltinObject* cb = heap_get<BuiltinObject>(heap, c);
    if (sub_class) {
      // Every class object counts as a subclass of object, so nothing is looked up.
      if (cb && cb->id.variant == Builtin::Object) {
        result = true;
      } else if (cb && cb->id.variant == Builtin::Exc) {
        // exc_index is consulted only when has_exc_base is set; a class without an exception base
        // gives false for this candidate.
        result = (sub_class->has_exc_base && exc_is_subclass(sub_class->exc_index, cb->id.byte)) || result;
      } else if (cb && builtin_is_class(cb->id)) {
        // Compares with the builtin base recorded on the class: with a class D whose builtin_base
        // is int, issubclass(D, int) is true.
        result = sub_class->builtin_base == cb->id || result;
      } else if (class_payload(heap, c)) {
        result = class_chain_contains(heap, sub, c) || result;
      } else {
        return fail(issubclass_arg1());
      }
    } else if (sub_builtin) {
      // Two exception classes are compared through the exception hierarchy, so
      // issubclass(KeyError, LookupError) holds although the ids differ.
      if (cb && cb->id.variant == Builtin::Exc && sub_builtin->id.variant == Builtin::Exc) {
        result = exc_is_subclass(sub_builtin->id.byte, cb->id.byte) || result;
      } else if (cb) {
        result = cb->id == sub_builtin->id || cb->id.variant == Builtin::Object || result;
      } else if (!class_payload(heap, c)) {
        // A class object as candidate is accepted but leaves the result as it was, as a builtin
        // class does not derive from a script class.
        return fail(issubclass_arg1());
      }
    } else {
      return fail(issubclass_arg1());
    }
  }
  return ok(Value::from_bool(result));
}

R callable_body(Machine& m, Args args) {
  if (args.size() != 1) return fail(type_error("callable() takes exactly one argument"));
  // The kind of the heap object decides alone; no attribute is looked up.
  switch (heap_kind(m.heap, args[0])) {
    case HeapKind::Builtin:
    case HeapKind::HostObject:
    case HeapKind::Function:
    case HeapKind::Class:
    case HeapKind::BoundMethod:
      return ok(Value::from_bool(true));
    default:
      return ok(Value::from_bool(false));
  }
}

// The builtin classes that type() gives back all go out through here, so they come from the
// interned objects and callers need not allocate one.
Value shared_builtin(Machine& m, BuiltinId id) {
  return intern_builtin_object(m, id);
}

// The builtin class of a value whose kind alone tells it, without its name.
std::optional<Builtin> plain_class_of(const Heap& heap, Value v) {
  // Values held without a heap object are sorted out first, bool ahead of int, so that type(True)
  // is bool.
  if (v.is_float()) return Builtin::Float;
  if (v.is_bool()) return Builtin::Bool;
  if (v.is_small_int()) return Builtin::Int;
  switch (heap_kind(heap, v)) {
    case HeapKind::Str: return Builtin::Str;
    case HeapKind::Bytes: return Builtin::Bytes;
    case HeapKind::ByteArray: return Builtin::ByteArray;
    // A large integer lives on the heap and a small one does not, yet both must show the same
    // class.
    case HeapKind::BigInt: return Builtin::Int;
    case HeapKind::List: return Builtin::List;
    case HeapKind::Tuple: return Builtin::Tuple;
    case HeapKind::Dict: return Builtin::Dict;
    case HeapKind::Set: return Builtin::Set;
    case HeapKind::Range: return Builtin::Range;
    case HeapKind::Slice: return Builtin::Slice;
    // Classes, instances, exceptions and native objects end here: their kind does not name their
    // class, and type_of_body looks further.
    default: return std::nullopt;
  }
}

// With three arguments this builds a class, with one it finds the class of a value. The tests run
// from the most direct to the most general: plain kinds, metaclass, script class, native class,
// builtin exception, type name, and at last object.
R type_of_body(Machine& m, const ObjectCalls& calls, Args args) {
  Heap& heap = m.heap;
  if (args.size() == 3) return build_class(m, calls, args[0], args[1], args[2], {});
  if (args.size() != 1) return fail(type_error("type() takes 1 or 3 arguments"));
  const Value v = args[0];
  if (std::optional<Builtin> plain = plain_class_of(heap, v))
    return ok(shared_builtin(m, BuiltinId::of(*plain)));
  // Applies to class objects. If the metaclass has no heap slot, the value goes on to the tests
  // below rather than giving back a value that refers to nothing.
  if (const ClassRecord* r = class_payload(heap, v); r && heap_slot(heap, r->metaclass)) {
    incref(heap, r->metaclass);
    return ok(r->metaclass);
  }
  Value cls = Value{0};
  const ExceptionObject* exc = heap_get<ExceptionObject>(heap, v);
  if (const InstanceObject* i = heap_get<InstanceObject>(heap, v); i) cls = i->cls;
  // An exception keeps its class in its record rather than in an instance. A class found here goes
  // out below, ahead of the builtin exception index, so an exception of a script class shows that
  // class and not its builtin ancestor.
  if (exc && exc->record) cls = exc->record->cls;
  if (class_payload(heap, cls)) {
    incref(heap, cls);
    return ok(cls);
  }
  // A native object is matched to its class by type name. A name with no native class registered
  // gives object, and the value never reaches the builtin names below.
  if (heap_kind(heap, v) == HeapKind::Native) {
    std::optional<BuiltinId> native = find_native_class(type_name(heap, v));
    return ok(shared_builtin(m, native ? *native : BuiltinId::of(Builtin::Object)));
  }
  // The bound keeps the index within the builtin exceptions before an id is made from it.
  if (exc && exc->record && exc->record->exc_index < kBuiltinExceptionCount)
    return ok(shared_builtin(m, BuiltinId::exc(exc->record->exc_index)));
  // The name may belong to a builtin function as well, so it counts only if the builtin found is a
  // class.
  if (std::optional<BuiltinId> b = builtin_from_name(type_name(heap, v)); b && builtin_is_class(*b))
    return ok(shared_builtin(m, *b));
  return ok(shared_builtin(m, BuiltinId::of(Builtin::Object)));
}

R wrapper_body(Machine& m, DescriptorSort sort, Args args) {
  return make_method_wrapper(m, sort, args);
}

}  // namespace

// Routes a builtin id to its body. None means the id is not one of these, so the caller can tell
// "not handled" from a call that failed, which comes back as an engaged error.
std::optional<VmResult<Value>> type_body(Machine& m, const ObjectCalls& calls, BuiltinId id,
                                         Args args, Keywords kwargs) {
  switch (id.variant) {
    case Builtin::Getattr:
      return getattr_body(m, calls, args, false);
    case Builtin::Hasattr:
      return getattr_body(m, calls, args, true);
    case Builtin::Setattr:
      return setattr_body(m, calls, args);
    case Builtin::Delattr:
      return delattr_body(m, calls, args);
    case Builtin::ObjectGetattribute:
      return getattribute_body(m, calls, args);
    case Builtin::ObjectSetattr:
      return object_setattr(m, calls, args);
    case Builtin::Isinstance:
      return isinstance_body(m, calls, args);
    case Builtin::Issubclass:
      return issubclass_body(m, calls, args);
    case Builtin::Callable:
      return callable_body(m, args);
    case Builtin::Type:
      return type_of_body(m, calls, args);
    case Builtin::Object:
      if (!args.empty()) return fail(type_error("object() takes no arguments"));
      return ok(new_plain_object(m));
    case Builtin::Super:
      if (args.size() != 2)
        return fail(pyerr_new("RuntimeError", "super(): 只能在方法里不带参数写 super()"));
      // The new object keeps both values beyond this call, while the arguments are only borrowed,
      // so each gets a reference before it is stored.
      incref(m.heap, args[0]);
      incref(m.heap, args[1]);
      return ok(heap_alloc(m.heap, SuperObject{args[0], args[1]}));
    case Builtin::TypeName:
      if (args.size() != 1) return fail(type_error("__typename__() takes exactly one argument"));
      return ok(heap_new_str(m.heap, std::string(type_name(m.heap, args[0]))));
    case Builtin::Vars:
      if (args.size() != 1)
        return fail(type_error("vars() 要一个参数（不带参数的 vars() 还不支持）"));
      return vars_dict(m, args[0]);
    case Builtin::Dir:
      if (args.size() != 1)
        return fail(type_error("dir() 要一个参数（不带参数的 dir() 还不支持）"));
      return ok(names_to_str_objects(m, dir_names(m, args[0])));
    case Builtin::Hash:
      if (args.size() != 1)
        return fail(type_error("hash() takes exactly one argument (" + std::to_string(args.size()) +
                               " given)"));
      return hash_value(m, calls, args[0]);
    case Builtin::ClassNew:
      return class_new_builtin(m, calls, args, kwargs);
    case Builtin::BaseNew:
      return base_new(m, calls, args, kwargs);
    case Builtin::ObjectNew:
      return object_new(m, args);
    case Builtin::BaseInit:
      return base_init(m, calls, args, kwargs);
    case Builtin::StaticMethod:
      return wrapper_body(m, DescriptorSort::StaticMethod, args);
    case Builtin::ClassMethod:
      return wrapper_body(m, DescriptorSort::ClassMethod, args);
    case Builtin::Property:
      return wrapper_body(m, DescriptorSort::Property, args);
    default:
      return std::nullopt;
  }
}

}  // namespace vorara_max::object_builtins
