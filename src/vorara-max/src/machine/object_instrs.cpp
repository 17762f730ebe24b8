// The extended instructions whose operands may run script code: GETATTR with its property
// getter entered in place, SETATTR with its in-place update, item access through __getitem__
// and its kin, the operators and truth tests through special methods, the hash test of dict
// keys and set elements, and raising an exception class of a script.
#include "machine/calls_internal.h"
#include "machine/internal.h"
#include "vorara-max/classes/classes.h"
#include "vorara-max/cont/view.h"
#include "vorara-max/dict.h"
#include "vorara-max/machine/object_services.h"
#include "vorara-max/machine/run.h"
#include "vorara-max/ops/binary.h"
#include "vorara-max/ops/compare.h"
#include "vorara-max/ops/contains.h"
#include "vorara-max/ops/special.h"
#include "vorara-max/ops/text.h"
#include "vorara-max/ops/unary.h"
#include "vorara-max/truth.h"
#include "vorara-max/type_name.h"
#include "vorara/isa.h"

namespace vorara_max {

namespace {

struct Slot {
  Value v;
  bool owned = false;
};

Slot pop_slot(Machine& m) {
  --m.top;
  Slot s{Value::from_bits(m.stack_words[m.top]), m.stack_owned[m.top] != 0};
  m.stack_owned[m.top] = 0;
  return s;
}
void release(Machine& m, const Slot& s) {
  if (s.owned) value_decref(m.heap, s.v);
}

SharedName code_shared_name(const Machine& m, uint16_t index) {
  const CodeObject& code = *m.code_objects[m.frames.back().module];
  return index < code.names.size() ? code.names[index] : nullptr;
}

VmResult<void> push_result(Machine& m, VmResult<Value> r) {
  if (!r) return vesk_pal::fail(std::move(r.error()));
  return push_owned(m, *r);
}

PyErr not_subscriptable(const Heap& heap, Value v) {
  return pyerr_new("TypeError",
                   vesk_pal::cat("'", type_name(heap, v), "' object is not subscriptable"));
}

bool is_sequence_kind(HeapKind k) {
  return k == HeapKind::Str || k == HeapKind::List || k == HeapKind::Tuple;
}

VmResult<Value> item_read(Machine& m, Value container, Value key) {
  // A list or tuple sliced: neither has special methods or class hooks, and a slice needs no
  // hash and has no __index__, so the steps below all end in get_item.
  if (const HeapKind kind = heap_kind(m.heap, container);
      (kind == HeapKind::List || kind == HeapKind::Tuple) && heap_kind(m.heap, key) == HeapKind::Slice)
    return get_item(m, container, key);
  if (may_have_special_methods(m, container))
    if (auto r = call_special_method(m, container, "__getitem__", {&key, 1})) return std::move(*r);
  if (class_record_of(m.heap, container)) {
    if (auto r = call_class_method(m, container, "_vp_getitem_", key)) return std::move(*r);
    if (auto r = call_class_method(m, container, "__class_getitem__", key)) return std::move(*r);
  }
  if (heap_kind(m.heap, container) == HeapKind::Native) {
    if (auto r = call_native_method(m, container, "__getitem__", {&key, 1}, {})) return std::move(*r);
    return vesk_pal::fail(not_subscriptable(m.heap, container));
  }
  if (auto hashed = register_hash_key(m, key); !hashed) return vesk_pal::fail(std::move(hashed.error()));
  VmResult<Value> r = Value::none();
  if (is_sequence_kind(heap_kind(m.heap, container)) && has_special_method(m, key, "__index__")) {
    VmResult<Value> index = *call_special_method(m, key, "__index__", {});
    if (!index) return index;
    r = get_item(m, container, *index);
    value_decref(m.heap, *index);
  } else {
    r = get_item(m, container, key);
  }
  if (!r && r.error().kind == "KeyError" && heap_kind(m.heap, container) == HeapKind::Dict &&
      !m.heap.registry.empty()) {
    VmResult<std::optional<Value>> equal = equal_instance_key(m, container, key);
    if (!equal || *equal) discard_pyerr(m, r.error());
    if (!equal) return vesk_pal::fail(std::move(equal.error()));
    if (*equal) {
      r = get_item(m, container, **equal);
      value_decref(m.heap, **equal);
    }
  }
  if (!r && r.error().kind == "KeyError" && heap_kind(m.heap, container) == HeapKind::Instance &&
      has_special_method(m, container, "__missing__")) {
    discard_pyerr(m, r.error());
    return *call_special_method(m, container, "__missing__", {&key, 1});
  }
  return r;
}

// The items of a script iterable (an instance whose class defines __iter__, frozenset among
// them) as a new list, for the builtin operations that walk an operand natively; none for
// every other value.
VmResult<std::optional<Value>> script_items(Machine& m, Value v) {
  if (!has_script_class(m.heap, v) || !has_special_method(m, v, "__iter__")) return std::optional<Value>();
  VmResult<std::optional<std::vector<Value>>> made = materialise_iterable_args(m, {&v, 1}, true);
  if (!made) return vesk_pal::fail(std::move(made.error()));
  if (!*made) return std::optional<Value>();
  return std::optional<Value>((**made)[0]);
}

// The items list.extend takes from a value the native walk cannot read itself: a generator
// (run to its end) or a script iterable, as a new list; none for every other value.
VmResult<std::optional<Value>> extend_items(Machine& m, Value v) {
  if (heap_kind(m.heap, v) != HeapKind::Generator) return script_items(m, v);
  VmResult<std::optional<std::vector<Value>>> made = materialise_iterable_args(m, {&v, 1}, false);
  if (!made) return vesk_pal::fail(std::move(made.error()));
  if (!*made) return std::optional<Value>();
  return std::optional<Value>((**made)[0]);
}

VmResult<void> item_store(Machine& m, Value container, Value key, Value value) {
  const Value args[2] = {key, value};
  if (may_have_special_methods(m, container))
    if (auto r = call_special_method(m, container, "__setitem__", args)) {
      if (!*r) return vesk_pal::fail(std::move(r->error()));
      value_decref(m.heap, **r);
      return {};
    }
  if (heap_kind(m.heap, container) == HeapKind::Native)
    if (auto r = call_native_method(m, container, "__setitem__", args, {})) {
      if (!*r) return vesk_pal::fail(std::move(r->error()));
      value_decref(m.heap, **r);
      return {};
    }
  if (auto hashed = register_hash_key(m, key); !hashed) return hashed;
  if (heap_kind(m.heap, container) == HeapKind::List && heap_kind(m.heap, key) == HeapKind::Slice) {
    VmResult<std::optional<Value>> items = script_items(m, value);
    if (!items) return vesk_pal::fail(std::move(items.error()));
    if (*items) {
      VmResult<void> r = set_item(m, container, key, **items);
      value_decref(m.heap, **items);
      return r;
    }
  }
  return set_item(m, container, key, value);
}

VmResult<void> item_delete(Machine& m, Value container, Value key) {
  std::optional<VmResult<Value>> r;
  if (may_have_special_methods(m, container))
    r = call_special_method(m, container, "__delitem__", {&key, 1});
  if (!r && heap_kind(m.heap, container) == HeapKind::Native) {
    r = call_native_method(m, container, "__delitem__", {&key, 1}, {});
    if (!r) return vesk_pal::fail(not_subscriptable(m.heap, container));
  }
  if (r) {
    if (!*r) return vesk_pal::fail(std::move(r->error()));
    value_decref(m.heap, **r);
    return {};
  }
  if (auto hashed = register_hash_key(m, key); !hashed) return hashed;
  return del_item(m, container, key);
}

// x in a list or tuple when no script __eq__ can answer: neither the item nor any element is
// an instance of a class with one (nor any other value with special methods). Elements are
// then equal by identity or by their builtin values; none when a script method might answer.
std::optional<bool> plain_eq_contains(Machine& m, Value container, Value item) {
  const auto plain = [&m](Value v) {
    if (!offers_special_methods(m.heap, v)) return true;
    const InstanceObject* inst = heap_get<InstanceObject>(m.heap, v);
    return inst && class_record_of(m.heap, inst->cls) &&
           class_eq_is_plain(m, inst->cls);
  };
  if (!plain(item)) return std::nullopt;
  SeqItems items;
  if (const ListObject* l = heap_get<ListObject>(m.heap, container)) items = &l->items;
  else if (const TupleObject* t = heap_get<TupleObject>(m.heap, container)) items = &t->items;
  if (!items) return std::nullopt;
  // Nothing below runs script code, so the items stay as they are.
  for (Value x : items) {
    if (x == item) return true;
    if (!plain(x)) return std::nullopt;
    if (value_eq(m.heap, x, item)) return true;
  }
  return false;
}

// Whether a class compares by identity alone: it has no metaclass, whose __eq__ would decide.
bool class_equals_itself_only(const Heap& heap, Value cls) {
  const ClassRecord* rec = class_payload(heap, cls);
  return rec && !heap_slot(heap, rec->metaclass);
}

// `in` of a number, a str, None or a builtin object (none of them offers special methods)
// among the keys of an exact dict or set, as `id(x) in seen` asks: the table's own lookup,
// which runs no script code, as the general search ends in. 0 or 1, or -1 for the general path.
int plain_table_membership(const Heap& heap, int op, Value a, Value b) {
  const HeapSlot* sb = heap_slot(heap, b);
  if (!sb) return -1;
  const DictTable* table = nullptr;
  if (const DictObject* d = std::get_if<DictObject>(&sb->object)) table = &d->table;
  else if (const SetObject* s = std::get_if<SetObject>(&sb->object)) table = &s->table;
  if (!table) return -1;
  if (a.is_handle()) {
    const HeapKind ka = heap_kind(heap, a);
    if (ka != HeapKind::Str && ka != HeapKind::BigInt && ka != HeapKind::Builtin) return -1;
  } else if (!a.is_small_int() && !a.is_float() && !a.is_bool() && !a.is_none()) {
    return -1;
  }
  const DictLookup look = dict_lookup(heap, *table, a);
  if (!look.hashable) return -1;
  // A miss may still equal a key instance by its __eq__: the general path asks it.
  if (!look.position && !heap.registry.empty()) return -1;
  return look.position.has_value() == (op == 8);
}

// `in` of a str, a small int, a builtin object (a builtin class or function, equal only to
// itself) or a class without a metaclass among the items of a tuple or list, as
// `t in (str, bytes)`, `type(x) in (A, B)` and `k in ("a", "b")` ask: 0 or 1, or -1 for the
// general path at an item that might equal it by a numeric rule or a special method. Nothing
// here runs script code, so the items stay as they are.
int plain_sequence_membership(const Heap& heap, int op, Value a, Value b) {
  SeqItems items;
  if (const ListObject* l = heap_get<ListObject>(heap, b)) items = &l->items;
  else if (const TupleObject* t = heap_get<TupleObject>(heap, b)) items = &t->items;
  if (!items) return plain_table_membership(heap, op, a, b);
  const StrObject* x = heap_get<StrObject>(heap, a);
  const bool small = a.is_small_int();
  if (!x && !small) {
    const HeapKind ka = heap_kind(heap, a);
    if (ka != HeapKind::Builtin && !(ka == HeapKind::Class && class_equals_itself_only(heap, a)))
      return -1;
  }
  for (const Value e : items) {
    if (e == a) return op == 8;
    if (!e.is_handle()) {
      // A small int may equal a float or a bool of its value; strs and builtins equal none.
      if (small && !e.is_small_int() && !e.is_none()) return -1;
      continue;
    }
    switch (heap_kind(heap, e)) {
      case HeapKind::Str:
        if (x && heap_get<StrObject>(heap, e)->text == x->text) return op == 8;
        break;
      case HeapKind::Builtin:
      case HeapKind::Function:
        break;
      case HeapKind::Class:
        if (!class_equals_itself_only(heap, e)) return -1;
        break;
      default:
        return -1;
    }
  }
  return op == 9;
}

// Whether `v` is keyed by its builtin value alone: immediates, texts, byte strings, integers
// and tuples of them. A tuple holding an instance is keyed through the instance's __hash__,
// which the general path registers first.
bool value_keyed_plainly(const Heap& heap, Value v, int depth) {
  if (!v.is_handle()) return true;
  const HeapSlot* s = heap_slot(heap, v);
  if (!s) return false;
  switch (s->kind()) {
    case HeapKind::Str:
    case HeapKind::Bytes:
    case HeapKind::BigInt:
    case HeapKind::Builtin:  // a builtin function or type: keyed by itself
      return true;
    case HeapKind::Tuple:
      if (depth >= 8) return false;
      // Numbers and None, the most common items, are answered without a call.
      for (Value x : std::get<TupleObject>(s->object).items)
        if (x.is_handle() && !value_keyed_plainly(heap, x, depth + 1)) return false;
      return true;
    default:
      return false;
  }
}

}  // namespace

// (a plain word, which the caller tests in a register)
Value frozenset_items(Machine& m, Value v) {
  const InstanceObject* inst = heap_get<InstanceObject>(m.heap, v);
  if (!inst || !class_record_of(m.heap, inst->cls) || !class_contains_is_frozenset(m, inst->cls))
    return Value{0};
  const AttrEntry* e = find_attr_entry(inst->attrs, "_items");
  if (!e || heap_kind(m.heap, e->value) != HeapKind::Set) return Value{0};
  return e->value;
}

namespace {

// `a in view` where script __hash__ or __eq__ may answer: the keys of a keys or items view are
// looked up as the dict's keys are, through their own __hash__ and __eq__, in a dict rebuilt
// from the snapshot, and an items view then compares the value found with ==; a values view
// is searched with == value by value.
VmResult<Value> membership(Machine& m, int op, Value a, Value b);

bool view_search_is_keyed(const Heap& heap, const View& view, Value a) {
  if (view.kind() == ViewKind::Items) return true;
  if (view.kind() == ViewKind::Keys ? !plain_key_value(heap, a) : has_script_class(heap, a)) return true;
  for (Value k : view.items())
    if (has_script_class(heap, k)) return true;
  return false;
}

VmResult<Value> view_membership(Machine& m, int op, Value a, const View& view) {
  if (view.kind() == ViewKind::Values) {
    // The view is a snapshot that no __eq__ can change.
    for (Value v : view.items()) {
      VmResult<bool> eq = py_eq(m, special_method_call, v, a);
      if (!eq) return vesk_pal::fail(std::move(eq.error()));
      if (*eq) return Value::from_bool(op == 8);
    }
    return Value::from_bool(op != 8);
  }
  const bool items = view.kind() == ViewKind::Items;
  const TupleObject* pair = heap_get<TupleObject>(m.heap, a);
  if (items && (!pair || pair->items.size() != 2)) return Value::from_bool(op != 8);
  std::vector<std::pair<Value, Value>> pairs;
  pairs.reserve(view.items().size());
  for (Value item : view.items()) {
    if (!items) {
      pairs.emplace_back(item, Value::none());
      continue;
    }
    const TupleObject* entry = heap_get<TupleObject>(m.heap, item);
    if (entry && entry->items.size() == 2) pairs.emplace_back(entry->items[0], entry->items[1]);
  }
  VmResult<Value> table = dict_from_pairs(m.heap, pairs);
  if (!table) return table;
  const Value dict = *table;
  if (!items) {
    VmResult<Value> r = membership(m, op, a, dict);
    value_decref(m.heap, dict);
    return r;
  }
  const Value key = pair->items[0], wanted = pair->items[1];
  incref(m.heap, key);
  incref(m.heap, wanted);
  VmResult<Value> found = membership(m, 8, key, dict);
  VmResult<Value> r = found;
  if (found && found->as_bool()) {
    r = item_read(m, dict, key);
    if (r) {
      VmResult<bool> eq = py_eq(m, special_method_call, *r, wanted);
      value_decref(m.heap, *r);
      r = eq ? VmResult<Value>(Value::from_bool(*eq == (op == 8))) : VmResult<Value>(vesk_pal::fail(std::move(eq.error())));
    }
  } else if (found) {
    r = Value::from_bool(op != 8);
  }
  value_decref(m.heap, key);
  value_decref(m.heap, wanted);
  value_decref(m.heap, dict);
  return r;
}

VmResult<Value> membership(Machine& m, int op, Value a, Value b) {
  if (heap_kind(m.heap, a) == HeapKind::Set) {
    VmResult<std::optional<Value>> frozen = set_item_as_frozenset(m, b, a);
    if (!frozen) return vesk_pal::fail(std::move(frozen.error()));
    if (*frozen) {
      VmResult<Value> r = membership(m, op, **frozen, b);
      value_decref(m.heap, **frozen);
      return r;
    }
  }
  // An item without special methods in a builtin list, tuple, dict or set: the builtin search,
  // in one pass for a sequence. An element of a script class first hands the sequence to the
  // general path below, whose search gives the same answer up to that element.
  if (!offers_special_methods(m.heap, a)) {
    const HeapSlot* slot = heap_slot(m.heap, b);
    const HeapKind kind = slot ? slot->kind() : HeapKind::Str;
    if (kind == HeapKind::Dict || kind == HeapKind::Set) {
      // A tuple is keyed by its items: an instance among them by its own __hash__.
      if (heap_kind(m.heap, a) == HeapKind::Tuple)
        if (auto hashed = register_hash_key(m, a); !hashed) return vesk_pal::fail(std::move(hashed.error()));
      VmResult<bool> in = value_contains(m.heap, b, a);
      if (!in) return vesk_pal::fail(std::move(in.error()));
      if (!*in) {
        VmResult<std::optional<Value>> equal = equal_instance_key(m, b, a);
        if (!equal) return vesk_pal::fail(std::move(equal.error()));
        if (*equal) {
          value_decref(m.heap, **equal);
          *in = true;
        }
      }
      return Value::from_bool(*in == (op == 8));
    }
    if (kind == HeapKind::List || kind == HeapKind::Tuple) {
      const SeqItems items = kind == HeapKind::List ? SeqItems(&std::get<ListObject>(slot->object).items)
                                                    : SeqItems(&std::get<TupleObject>(slot->object).items);
      bool plain = true, found = false;
      for (Value x : items) {  // value_eq runs no script code: the items stay as they are
        if (has_script_class(m.heap, x)) {
          plain = false;
          break;
        }
        if (value_eq(m.heap, x, a)) {
          found = true;
          break;
        }
      }
      if (plain) return Value::from_bool(found == (op == 8));
    }
  }
  if (heap_kind(m.heap, b) == HeapKind::Native)
    if (const View* view = view_of(m.heap, b); view && view_search_is_keyed(m.heap, *view, a))
      return view_membership(m, op, a, *view);
  if (has_vp_contains(m.heap, b)) {
    std::optional<VmResult<Value>> r = call_class_method(m, b, "_vp_contains_", a);
    if (r) {
      VmResult<bool> t = membership_result(m, special_method_call, op, std::move(*r));
      if (!t) return vesk_pal::fail(std::move(t.error()));
      return Value::from_bool(*t);
    }
  }
  // A script iterable without __contains__ is searched through the items it gives; an
  // instance of a class derived from a builtin container is searched as that container.
  if (VmResult<std::optional<Value>> items =
          wrapped_vp_value(m.heap, b) ? std::optional<Value>() : script_items(m, b);
      !items) {
    return vesk_pal::fail(std::move(items.error()));
  } else if (*items) {
    VmResult<Value> r = membership(m, op, a, **items);
    value_decref(m.heap, **items);
    return r;
  }
  if (seq_needs_py_eq(m.heap, b, a)) {
    if (const std::optional<bool> found = plain_eq_contains(m, b, a))
      return Value::from_bool(op == 8 ? *found : !*found);
    VmResult<bool> found = seq_contains_py_eq(m, special_method_call, b, a);
    if (!found) return vesk_pal::fail(std::move(found.error()));
    return Value::from_bool(op == 8 ? *found : !*found);
  }
  if (may_have_special_methods(m, a) || may_have_special_methods(m, b))
    if (auto hashed = register_hash_key(m, a); !hashed) return vesk_pal::fail(std::move(hashed.error()));
  return object_compare(m, op, a, b);
}

}  // namespace

namespace {

// A namedtuple field read through its getter: the item of the tuple the instance on top of
// the stack is takes the instance's place, as the getter would return it. False, with the
// stack untouched, when the getter is another function or the instance holds no such item.
bool read_tuple_field(Machine& m, Value getter) {
  const FunctionObject* fn = heap_get<FunctionObject>(m.heap, getter);
  if (!fn || fn->record->tuple_item == 0) return false;
  const Value* wrapped = wrapped_vp_value(m.heap, Value::from_bits(m.stack_words[m.top - 1]));
  const TupleObject* t = wrapped ? heap_get<TupleObject>(m.heap, *wrapped) : nullptr;
  if (!t || fn->record->tuple_item > t->items.size()) return false;
  const Value item = t->items[fn->record->tuple_item - 1];
  incref(m.heap, item);
  release(m, pop_slot(m));
  m.stack_words[m.top] = item.bits;
  m.stack_owned[m.top++] = item.is_handle() ? 1 : 0;
  return true;
}

}  // namespace

VmResult<void> exec_getattr(Machine& m, uint16_t name_index) {
  const std::string_view name = code_name(m, m.frames.back().module, name_index);
  const Value obj = Value::from_bits(m.stack_words[m.top - 1]);
  // A property whose getter is a plain script function runs in place: the instance's slot
  // becomes its parameter and its return value takes that slot.
  if (const InstanceObject* inst = heap_get<InstanceObject>(m.heap, obj); inst)
    if (const ClassRecord* rec = class_record_of(m.heap, inst->cls);
        rec && !rec->has_getattribute && !find_attr_entry(inst->attrs, name))
      if (std::optional<Value> found = class_lookup(m, inst->cls, name)) {
        if (const DescriptorObject* d = heap_get<DescriptorObject>(m.heap, *found);
            d && d->sort == DescriptorSort::Property) {
          if (read_tuple_field(m, d->first)) return {};
          if (std::optional<FastCallShape> shape = fast_call_shape(m, d->first, 1)) {
            const Value getter = d->first;
            incref(m.heap, getter);
            VmResult<void> r = call_function_fast(m, getter, *shape);
            value_decref(m.heap, getter);
            return r;
          }
        }
        // A plain function of a class without descriptors, read through an instance that has
        // no attribute of that name: the bound method, as the general read makes it.
        if (!rec->has_descriptors && name != "__class__" &&
            heap_kind(m.heap, *found) == HeapKind::Function) {
          const Value fn = *found;
          incref(m.heap, fn);
          incref(m.heap, obj);
          const Value bound = heap_alloc(m.heap, BoundMethodObject{fn, obj});
          const Slot s = pop_slot(m);
          release(m, s);
          return push_result(m, VmResult<Value>(bound));
        }
      }
  const Slot s = pop_slot(m);
  VmResult<Value> r = get_attr(m, s.v, name);
  release(m, s);
  return push_result(m, std::move(r));
}

VmResult<void> call_property_getter(Machine& m, Value getter, uint16_t name_index) {
  if (read_tuple_field(m, getter)) return {};
  const std::optional<FastCallShape> shape = fast_call_shape(m, getter, 1);
  if (!shape) return exec_getattr(m, name_index);
  incref(m.heap, getter);
  VmResult<void> r = call_function_fast(m, getter, *shape);
  value_decref(m.heap, getter);
  return r;
}

VmResult<void> exec_setattr(Machine& m, uint16_t name_index) {
  const Slot value = pop_slot(m);
  const Slot obj = pop_slot(m);
  const SharedName shared = code_shared_name(m, name_index);
  VmResult<void> r;
  bool done = false;
  if (InstanceObject* inst = heap_get<InstanceObject>(m.heap, obj.v); shared && inst)
    if (const ClassRecord* rec = class_record_of(m.heap, inst->cls);
        rec && !rec->has_setattr && !rec->has_descriptors) {
      AttrList& attrs = inst->attrs;
      for (AttrEntry& e : attrs)
        if (e.name == shared) {
          const Value old = e.value;
          incref(m.heap, value.v);
          e.value = value.v;
          value_decref(m.heap, old);
          done = true;
          break;
        }
      // A new attribute of a plain instance, unless the class has a property of that name:
      // appended with the code's shared name.
      if (!done && *shared != "__class__" && !rec->refuses_attr(*shared) &&
          !find_attr_entry(attrs, *shared)) {
        const std::optional<Value> found = class_lookup(m, inst->cls, *shared);
        const DescriptorObject* d = found ? heap_get<DescriptorObject>(m.heap, *found) : nullptr;
        if (!d || d->sort != DescriptorSort::Property) {
          incref(m.heap, value.v);
          attrs.push_back({shared, value.v});
          done = true;
        }
      }
    }
  // Plain data over a class's own plain data attribute (a class-level counter or setting):
  // replaced in place, as the general store does, which keeps the class epoch for it.
  ClassObject* c = done || !shared ? nullptr : heap_get<ClassObject>(m.heap, obj.v);
  if (c && c->record && class_data_store_in_place(m.heap, *c->record, *shared, value.v)) done = true;
  if (!done) r = set_attr(m, obj.v, shared ? std::string_view(*shared) : std::string_view(), value.v);
  release(m, value);
  release(m, obj);
  if (!r) return r;
  return push_value(m, Value::kTagNone, false);
}

VmResult<void> exec_item(Machine& m, uint16_t code) {
  using vorara::ExtOp;
  switch (static_cast<ExtOp>(code)) {
    case ExtOp::GETITEM: {
      const Slot key = pop_slot(m);
      const Slot container = pop_slot(m);
      VmResult<Value> r = item_read(m, container.v, key.v);
      release(m, key);
      release(m, container);
      return push_result(m, std::move(r));
    }
    case ExtOp::SETITEM: {
      const Slot value = pop_slot(m);
      const Slot key = pop_slot(m);
      const Slot container = pop_slot(m);
      // An exact dict under a record keyed by its numbers stores at once: such a key has no
      // hash to register and the dict no __setitem__ to ask.
      VmResult<void> r;
      DictObject* dict = heap_get<DictObject>(m.heap, container.v);
      if (!dict || !dict_record_store(m.heap, dict->table, key.v, value.v))
        r = item_store(m, container.v, key.v, value.v);
      release(m, value);
      release(m, key);
      release(m, container);
      if (!r) return r;
      return push_value(m, Value::kTagNone, false);
    }
    default: {
      const Slot key = pop_slot(m);
      const Slot container = pop_slot(m);
      // An exact dict holding a key that hashes without script code loses it at once: the
      // dict has no __delitem__ to ask and the key no hash to register.
      VmResult<void> r;
      DictObject* dict = heap_get<DictObject>(m.heap, container.v);
      if (!dict || !dict_delete_plain(m.heap, dict->table, key.v)) r = item_delete(m, container.v, key.v);
      release(m, key);
      release(m, container);
      if (!r) return r;
      return push_value(m, Value::kTagNone, false);
    }
  }
}

namespace {

// The plain script method the left operand's class gives `name`.
std::optional<Value> operator_method(Machine& m, Value left, std::string_view name) {
  if (name.empty()) return std::nullopt;
  return plain_special_method(m, left, name);
}

// Which plain script method of the left operand's class the rule asks first, the step it is
// and the frame's mark; none when the general path must decide.
std::optional<Value> choose_operator_method(Machine& m, vorara::ExtOp which, uint8_t op, Value left,
                                            Value right, OperatorStep* step, uint8_t* mark) {
  using vorara::ExtOp;
  *mark = kFrameOperatorResult;
  if (!left.is_handle()) {
    // Such a left operand has no method for an instance: the right one's reflected method is
    // the rule's first answer, and nothing but the operator's error follows it.
    const InstanceObject* ri = heap_get<InstanceObject>(m.heap, right);
    if (!ri || (which == ExtOp::BINARY && (op & 0x80)) || (which == ExtOp::COMPARE && op == 1))
      return std::nullopt;
    const uint16_t instr = which == ExtOp::BINARY ? kInstrBinary : kInstrCompare;
    *step = which == ExtOp::BINARY ? kStepReflectedBinary : kStepReflectedCompare;
    if (which == ExtOp::COMPARE) *mark = kFrameCompareResult;
    return operator_method(m, right, operator_reflected_name(instr, op));
  }
  const Value cls = heap_get<InstanceObject>(m.heap, left)->cls;
  if (which == ExtOp::UNARY) {
    *step = kStepUnary;
    return operator_method(m, left, operator_method_name(kInstrUnary, op));
  }
  if (which == ExtOp::BINARY && (op & 0x80)) {
    const int code = op & 0x7F;
    *step = kStepInplace;
    *mark = kFrameInplaceResult;
    if (std::optional<Value> fn = operator_method(m, left, inplace_method_name(code))) return fn;
    if (class_lookup(m, cls, inplace_method_name(code))) return std::nullopt;
    if (base_changes_in_place(m.heap, left, code)) return std::nullopt;
    *step = kStepInplaceBinary;
    return operator_method(m, left, operator_method_name(kInstrBinary, code));
  }
  // != of a class without __ne__ asks the right operand's __ne__ before any __eq__: the
  // general path takes it.
  if (which == ExtOp::COMPARE && op == 1 && !class_lookup(m, cls, "__ne__")) return std::nullopt;
  if (which == ExtOp::BINARY || (which == ExtOp::COMPARE && op <= 5)) {
    const uint16_t instr = which == ExtOp::BINARY ? kInstrBinary : kInstrCompare;
    *step = which == ExtOp::BINARY ? kStepBinary : kStepCompare;
    if (which == ExtOp::COMPARE) *mark = kFrameCompareResult;
    return operator_method(m, left, operator_method_name(instr, op));
  }
  return std::nullopt;
}

}  // namespace

bool enter_operator_method(Machine& m, uint16_t code, uint8_t op, InlineCache* ic,
                           VmResult<void>* entered) {
  using vorara::ExtOp;
  const ExtOp which = static_cast<ExtOp>(code);
  const uint32_t n = which == ExtOp::UNARY ? 1 : 2;
  if (m.top < m.frames.back().locals_end + n || m.top + n + 1 > kStackSlots) return false;
  const Value left = Value::from_bits(m.stack_words[m.top - n]);
  const Value right = n == 2 ? Value::from_bits(m.stack_words[m.top - 1]) : Value::none();
  uint32_t left_key = 0;
  if (!operator_left_key(m.heap, left, &left_key) || (n == 1 && left_key == kOperatorImmediateLeft))
    return false;
  // The choice depends on the two operands' classes only, and holds for the class epoch.
  std::optional<Value> fn;
  OperatorStep step = kStepUnary;
  uint8_t mark = 0;
  if (ic && operator_cache_current(m.heap, *ic, left_key, right)) {
    if (ic->checked & kOperatorGeneral) return false;
    ++m.inline_cache_hits;
    fn = Value::handle(ic->index);
    step = static_cast<OperatorStep>(ic->checked & 0xFF);
    mark = static_cast<uint8_t>(ic->checked >> 8);
  } else {
    fn = choose_operator_method(m, which, op, left, right, &step, &mark);
    if (ic) {
      ++m.inline_cache_misses;
      ic->key = left_key;
      ic->aux = operand_class_key(m.heap, right);
      ic->epoch = m.heap.class_epoch;
      ic->index = fn ? fn->slot() : 0;
      ic->target = fn ? heap_get<FunctionObject>(m.heap, *fn)->record.get() : nullptr;
      ic->checked = fn ? kOperatorCached | (uint32_t{mark} << 8) | step : kOperatorGeneral;
    }
    if (!fn) return false;
  }
  if (const FunctionObject* fo = heap_get<FunctionObject>(m.heap, *fn); fo && fo->record && fo->record->shortcut && n == 2) {
    // A method with a native shortcut (the decimal module's): its answer replaces the
    // operands without the frame, unless they need the method.
    const bool swap = operator_step_swaps(step);
    const Value answer = shortcut_answer_pair(m, *fo->record, (swap ? right : left).bits, (swap ? left : right).bits);
    if (!answer.is_unbound()) {
      truncate_stack(m, m.top - 2);
      m.stack_words[m.top] = answer.bits;
      m.stack_owned[m.top++] = answer.is_handle() ? 1 : 0;
      *entered = {};
      return true;
    }
  }
  const std::optional<FastCallShape> shape = fast_call_shape(m, *fn, n);
  if (!shape) return false;
  // Held while entering: the class may drop its last reference meanwhile.
  const Value function = *fn;
  incref(m.heap, function);
  uint64_t at = m.top;
  m.stack_words[at] = operator_state_word(step, op, m.location.pc);
  m.stack_owned[at++] = 0;
  const bool swap = operator_step_swaps(step);
  for (uint32_t i = 0; i < n; ++i) {
    const Value v = Value::from_bits(m.stack_words[m.top - n + (swap ? n - 1 - i : i)]);
    incref(m.heap, v);
    m.stack_words[at] = v.bits;
    m.stack_owned[at++] = v.is_handle() ? 1 : 0;
  }
  m.top = at;
  *entered = call_function_fast(m, function, *shape);
  value_decref(m.heap, function);
  if (*entered) m.frames.back().is_init = mark;
  return true;
}

VmResult<void> finish_operator_method(Machine& m, uint64_t start, Value result) {
  const int64_t state = Value::from_bits(m.stack_words[start - 1]).as_small_int();
  const OperatorStep step = static_cast<OperatorStep>(state & 7);
  const uint8_t op = static_cast<uint8_t>(state >> 3);
  const uint64_t base = start - 1 - operator_operand_count(m.stack_words[start - 1]);
  VmResult<Value> r = result;
  // NotImplemented from a unary or in-place method is the operator's value.
  if (step != kStepUnary && step != kStepInplace && is_not_implemented(m.heap, result)) {
    value_decref(m.heap, result);
    const Value left = Value::from_bits(m.stack_words[base]);
    const Value right = Value::from_bits(m.stack_words[base + 1]);
    const int code = op & 0x7F;
    // What follows is the rule's next step, as the general path takes it.
    if (step == kStepReflectedBinary) {
      r = object_binary(m, code, left, right);
    } else if (step == kStepReflectedCompare) {
      r = object_compare(m, code, left, right);
    } else if (step == kStepInplaceBinary) {
      r = inplace_without_method(m, code, left, right, special_method_call, true);
    } else {
      const uint16_t instr = step == kStepBinary ? kInstrBinary : kInstrCompare;
      std::optional<VmResult<Value>> special =
          special_method_operator_after_left(m, special_method_call, instr, code, left, right);
      if (special)
        r = std::move(*special);
      else
        r = step == kStepBinary ? object_binary(m, code, left, right) : object_compare(m, code, left, right);
    }
    if (!r) {
      // The error is the operator's own: it is raised where the operator stands.
      const CallFrame& caller = m.frames.back();
      m.location.module = caller.module;
      m.location.function = caller.function;
      m.location.pc = static_cast<uint64_t>(state) >> 11;
    }
  }
  m.top = start - 1;  // the state word owns nothing
  truncate_stack(m, base);
  if (!r) return vesk_pal::fail(std::move(r.error()));
  return push_owned(m, *r);
}

int identity_equality(Machine& m, Value a, Value b) {
  bool instance = false;
  const auto identity_only = [&m, &instance](Value v) {
    if (!offers_special_methods(m.heap, v)) return true;
    const InstanceObject* inst = heap_get<InstanceObject>(m.heap, v);
    if (!inst || !class_record_of(m.heap, inst->cls) || !class_eq_is_identity(m, inst->cls) ||
        wrapped_vp_value(m.heap, v))
      return false;
    instance = true;
    return true;
  };
  if (!identity_only(a) || !identity_only(b) || !instance) return -1;
  return a.bits == b.bits ? 1 : 0;
}

VmResult<void> exec_operator(Machine& m, uint16_t code, uint8_t op) {
  using vorara::ExtOp;
  const ExtOp which = static_cast<ExtOp>(code);
  {
    // Native operands are answered by their classes' own entries, taken before any search by
    // name; neither operand is an instance, so no script method could be entered for them.
    const uint32_t n = which == ExtOp::UNARY ? 1 : 2;
    const Value left = Value::from_bits(m.stack_words[m.top - n]);
    const Value right = n == 2 ? Value::from_bits(m.stack_words[m.top - 1]) : Value::none();
    if (heap_kind(m.heap, left) == HeapKind::Native || heap_kind(m.heap, right) == HeapKind::Native)
      if (VmResult<Value> r = Value::none(); native_operator(m, code, op, left, right, r)) {
        for (uint32_t i = 0; i < n; ++i) release(m, pop_slot(m));
        return push_result(m, std::move(r));
      }
  }
  if (which == ExtOp::COMPARE && (op == 8 || op == 9))
    if (const int found = plain_sequence_membership(m.heap, op, Value::from_bits(m.stack_words[m.top - 2]),
                                                    Value::from_bits(m.stack_words[m.top - 1]));
        found >= 0) {
      release(m, pop_slot(m));
      release(m, pop_slot(m));
      return push_result(m, VmResult<Value>(Value::from_bool(found != 0)));
    }
  if (which == ExtOp::COMPARE && (op == 8 || op == 9))
    if (const Value set = frozenset_items(m, Value::from_bits(m.stack_words[m.top - 1])); set.bits != 0) {
      // The set is held: releasing the operands could drop the frozenset that owns it.
      incref(m.heap, set);
      const Value a = Value::from_bits(m.stack_words[m.top - 2]);
      const int found = builtin_membership(m.heap, op, a, set);
      VmResult<Value> r = found >= 0 ? VmResult<Value>(Value::from_bool(found != 0)) : membership(m, op, a, set);
      value_decref(m.heap, set);
      release(m, pop_slot(m));
      release(m, pop_slot(m));
      return push_result(m, std::move(r));
    }
  // Two sets combined (a - b, a & b, a | b, a ^ b): a set has no script methods to look for.
  if (which == ExtOp::BINARY && is_set_algebra_code(op) &&
      heap_kind(m.heap, Value::from_bits(m.stack_words[m.top - 2])) == HeapKind::Set &&
      heap_kind(m.heap, Value::from_bits(m.stack_words[m.top - 1])) == HeapKind::Set) {
    const Slot b = pop_slot(m);
    const Slot a = pop_slot(m);
    VmResult<Value> r = set_binary_op(m.heap, op, a.v, b.v);
    if (op == static_cast<int>(BinaryCode::Or) && r && !m.heap.registry.empty())
      r = set_keep_first_equals(m, *r, heap_get<SetObject>(m.heap, a.v)->table.size());
    release(m, a);
    release(m, b);
    return push_result(m, std::move(r));
  }
  if (which == ExtOp::COMPARE && (op == 0 || op == 1))
    if (const int same = identity_equality(m, Value::from_bits(m.stack_words[m.top - 2]),
                                           Value::from_bits(m.stack_words[m.top - 1]));
        same >= 0) {
      release(m, pop_slot(m));
      release(m, pop_slot(m));
      return push_result(m, VmResult<Value>(Value::from_bool((same != 0) == (op == 0))));
    }
  if (VmResult<void> entered; enter_operator_method(m, code, op, nullptr, &entered)) return entered;
  if (which == ExtOp::UNARY) {
    const Slot a = pop_slot(m);
    std::optional<VmResult<Value>> special;
    if (may_have_special_methods(m, a.v))
      special = special_method_operator(m, special_method_call, kInstrUnary, op, a.v);
    VmResult<Value> r = special ? std::move(*special) : object_unary(m, op, a.v);
    release(m, a);
    return push_result(m, std::move(r));
  }
  const Slot b = pop_slot(m);
  const Slot a = pop_slot(m);
  VmResult<Value> r = Value::none();
  if (which == ExtOp::BINARY && (op & 0x80)) {
    // list += is the list's extend: a generator, or a script iterable, is run to its end
    // first and its items are taken as a builtin iterable's are. A list subclass's own
    // __iadd__ gets the operand as it is.
    VmResult<std::optional<Value>> items = std::optional<Value>();
    if ((op & 0x7F) == 0 && heap_kind(m.heap, unwrap_vp_value(m.heap, a.v)) == HeapKind::List &&
        (heap_kind(m.heap, a.v) == HeapKind::List || !has_special_method(m, a.v, "__iadd__")))
      items = extend_items(m, b.v);
    if (!items) {
      r = vesk_pal::fail(std::move(items.error()));
    } else if (*items) {
      r = inplace_op(m, 0, a.v, **items, special_method_call);
      value_decref(m.heap, **items);
    } else {
      r = inplace_op(m, op & 0x7F, a.v, b.v, special_method_call);
    }
  } else if (which == ExtOp::COMPARE && (op == 8 || op == 9)) {
    std::optional<VmResult<Value>> special;
    if (may_have_special_methods(m, b.v))
      special = special_method_operator(m, special_method_call, kInstrCompare, op, a.v, b.v);
    r = special ? std::move(*special) : membership(m, op, a.v, b.v);
  } else {
    std::optional<VmResult<Value>> special;
    if (may_have_special_methods(m, a.v) || may_have_special_methods(m, b.v))
      special = special_method_operator(
          m, special_method_call, which == ExtOp::BINARY ? kInstrBinary : kInstrCompare, op, a.v, b.v);
    else if (which == ExtOp::COMPARE && a.v.is_handle() && b.v.is_handle())
      special = sequence_order_special(m, special_method_call, op, a.v, b.v);
    if (special)
      r = std::move(*special);
    else if (which == ExtOp::BINARY)
      r = (!a.v.is_handle() && !b.v.is_handle()) ? immediate_binary(m, op, a.v, b.v)
                                                 : object_binary(m, op, a.v, b.v);
    else
      r = (!a.v.is_handle() && !b.v.is_handle()) ? immediate_compare(m, op, a.v, b.v)
                                                 : object_compare(m, op, a.v, b.v);
  }
  release(m, a);
  release(m, b);
  return push_result(m, std::move(r));
}

VmResult<void> exec_unbox_truth(Machine& m) {
  const Slot s = pop_slot(m);
  // An instance of a class with neither __bool__ nor __len__ has the builtin truth, which the
  // special path would reach after looking both up.
  if (const InstanceObject* inst = heap_get<InstanceObject>(m.heap, s.v);
      inst && class_record_of(m.heap, inst->cls) &&
      class_truth_is_plain(m, inst->cls)) {
    const bool t = value_truth_builtin(m.heap, s.v);
    release(m, s);
    return push_value(m, t ? 1 : 0, false);
  }
  VmResult<bool> t = value_truth_special(m, special_method_call, s.v);
  release(m, s);
  if (!t) return vesk_pal::fail(std::move(t.error()));
  return push_value(m, *t ? 1 : 0, false);
}

VmResult<void> hash_test_keys(Machine& m, uint64_t base, uint64_t count, uint64_t stride) {
  for (uint64_t i = 0; i < count; i += stride) {
    const Value key = Value::from_bits(m.stack_words[base + i]);
    if (auto r = register_hash_key(m, key); !r) return r;
  }
  return {};
}

VmResult<Value> instantiate_exception_class(Machine& m, Value cls) {
  VmResult<Value> r = call_object(m, cls, {});
  if (!r) return r;
  if (heap_kind(m.heap, *r) != HeapKind::Exception) {
    value_decref(m.heap, *r);
    return vesk_pal::fail(pyerr_new("TypeError", "exceptions must derive from BaseException"));
  }
  return r;
}

int builtin_membership(Heap& heap, uint8_t op, Value a, Value b) {
  const HeapSlot* slot = heap_slot(heap, b);
  if (!slot) return -1;
  switch (slot->kind()) {
    case HeapKind::Dict:
    case HeapKind::Set: {
      const DictTable& t = slot->kind() == HeapKind::Dict ? std::get<DictObject>(slot->object).table
                                                          : std::get<SetObject>(slot->object).table;
      // Small ints and texts, the most common keys, are probed straight away.
      // A miss may still equal a key instance by its __eq__ while any is registered: the
      // general path asks it.
      const bool miss_is_final = heap.registry.empty();
      if (a.is_small_int()) {
        const int64_t v = a.as_small_int();
        const bool found = t.find_int_pos(v, dict_int_key_hash(v)) != DictTable::npos;
        return found || miss_is_final ? found == (op == 8) : -1;
      }
      if (const StrObject* text = heap_get<StrObject>(heap, a)) {
        const bool found =
            t.find_str_pos(a, text->text, str_index_hash(heap, *heap_slot(heap, a), a.slot())) !=
            DictTable::npos;
        return found || miss_is_final ? found == (op == 8) : -1;
      }
      DictLookup look;
      if (!dict_record_lookup(heap, t, a, &look)) {
        if (!value_keyed_plainly(heap, a, 0)) return -1;
        look = dict_lookup(heap, t, a);
      }
      if (!look.hashable) return -1;
      if (!look.position && !miss_is_final) return -1;
      return look.position.has_value() == (op == 8);
    }
    case HeapKind::List:
    case HeapKind::Tuple: {
      if (const int found = plain_sequence_membership(heap, op, a, b); found >= 0) return found;
      // As membership searches: the builtin equality, unless an element or the item could
      // answer through a script method.
      if (offers_special_methods(heap, a) || heap_kind(heap, a) == HeapKind::Native) return -1;
      const SeqItems items = slot->kind() == HeapKind::List ? SeqItems(&std::get<ListObject>(slot->object).items)
                                                            : SeqItems(&std::get<TupleObject>(slot->object).items);
      for (Value x : items) {
        if (has_script_class(heap, x) || heap_kind(heap, x) == HeapKind::Native) return -1;
        if (value_eq(heap, x, a)) return op == 8;
      }
      return op == 9;
    }
    default:
      return -1;
  }
}

namespace {

Value plain_lookup_probe(Machine& m, Value key) {
  if (!key.is_handle()) return key.is_unbound() ? Value::unbound() : key;
  const Heap& heap = m.heap;
  const HeapSlot* slot = heap_slot(heap, key);
  if (!slot) return Value::unbound();
  if (slot->kind() == HeapKind::Tuple) {
    // Items keyed plainly, or records (namedtuples, str subclasses) keyed by what they wrap,
    // as the arguments of a cached call are: the table's lookup sees through them in place.
    // Each item is asked once, numbers without a call.
    for (Value x : std::get<TupleObject>(slot->object).items) {
      if (!x.is_handle()) continue;
      if (heap_kind(heap, x) == HeapKind::Instance) {
        if (plain_lookup_probe(m, x).is_unbound()) return Value::unbound();
      } else if (!value_keyed_plainly(heap, x, 1)) {
        return Value::unbound();
      }
    }
    return key;
  }
  if (slot->kind() != HeapKind::Instance) return Value::unbound();
  // What the table keys the instance by, when its class has no __eq__ or __hash__ and no
  // hash is registered for it.
  const Value wrapped = dict_plain_key_probe(heap, key);
  if (wrapped == key) return Value::unbound();
  const HeapSlot* ws = heap_slot(heap, wrapped);
  if (!ws) return Value::unbound();
  if (ws->kind() == HeapKind::Str) return wrapped;
  if (ws->kind() != HeapKind::Tuple) return Value::unbound();
  // The tuple a namedtuple is, most often of numbers: those are asked without a call.
  for (Value x : std::get<TupleObject>(ws->object).items)
    if (x.is_handle() && !value_keyed_plainly(heap, x, 1)) return Value::unbound();
  return wrapped;
}

}  // namespace

namespace {
[[gnu::noinline]] DictLookup probe_lookup_through(Machine& m, const DictTable& table, Value key) {
  const Value probe = plain_lookup_probe(m, key);
  if (!probe.is_unbound()) return dict_lookup(m.heap, table, probe);
  // A key registered as it stands (an enumeration member, a tuple of them) is looked up as
  // the general read would after its registration, which would change nothing.
  if (!m.heap.registry.empty() && hash_key_as_is(m, key)) return dict_lookup(m.heap, table, key);
  return {false, std::nullopt};
}
}  // namespace

DictLookup plain_probe_lookup(Machine& m, const DictTable& table, Value key) {
  // A tuple of small ints and a record of numbers, the most common such keys, are answered
  // at once.
  DictLookup found;
  if (heap_kind(m.heap, key) == HeapKind::Tuple && dict_small_int_tuple_lookup(m.heap, table, key, &found))
    return found;
  if (!dict_record_lookup(m.heap, table, key, &found)) found = probe_lookup_through(m, table, key);
  return found;
}

}  // namespace vorara_max
