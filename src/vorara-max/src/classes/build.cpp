// build_class, the class statement and metaclasses.
#include <memory>

#include "vesk-pal/text.h"
#include "vorara-max/binding/builtin_names.h"
#include "vorara-max/classes/classes.h"
#include "vorara-max/exceptions.h"
#include "vorara-max/machine.h"
#include "vorara-max/type_name.h"

namespace vorara_max {
namespace {

// Turns a name, a bases tuple and a namespace dict into a class object, using 0xFF to mark a class
// without a builtin base. class_new_builtin calls the metaclass when that is itself a class, and
// otherwise goes to build_class. There the bases are summarised, the method resolution order is
// merged, and attributes, flags and slots are filled in on a record outside the heap. The record
// then moves into a heap object, and the __set_name__ and __init_subclass__ hooks run in that
// order. It holds counted references to its attribute values and direct bases.
constexpr Builtin kNoBuiltinBase = static_cast<Builtin>(0xFF);

// Builtins outside this list are refused as bases, apart from exceptions and object, which
// summarise_bases handles on their own.
bool is_builtin_type_base(Builtin b) {
  switch (b) {
    case Builtin::Str:
    case Builtin::Int:
    case Builtin::Float:
    case Builtin::List:
    case Builtin::Tuple:
    case Builtin::Dict:
    case Builtin::Set:
    case Builtin::Type:
    case Builtin::Bytes:
    case Builtin::ByteArray:
      return true;
    default:
      return false;
  }
}

// What the bases tuple contributes before the class exists.
struct BaseSummary {
  // Holds only the bases that are class records. Builtin types, builtin exceptions and object are
  // left out, so they do not take part in the merge.
  std::vector<Value> bases;
  bool has_exc_base = false;
  // Meaningful only when has_exc_base is true.
  uint8_t exc_index = 0;
  BuiltinId builtin_base{kNoBuiltinBase, 0, 0, 0};
};

// An exception base met later replaces the recorded one only when it is more specific.
void merge_exception_base(BaseSummary& s, uint8_t index) {
  if (!s.has_exc_base) {
    s.has_exc_base = true;
    s.exc_index = index;
  } else if (exc_is_subclass(index, s.exc_index)) {
    // With bases (Exception, KeyError) the index moves to KeyError. With (ValueError, KeyError)
    // neither derives from the other, so ValueError stays.
    s.exc_index = index;
  }
}

VmResult<BaseSummary> summarise_bases(const Heap& heap, const std::string& name, Value bases) {
  BaseSummary s;
  const TupleObject* tuple = heap_get<TupleObject>(heap, bases);
  // Bases that are not a tuple are treated as no bases at all.
  if (!tuple) return s;
  for (Value item : tuple->items) {
    if (const ClassRecord* base = class_payload(heap, item)) {
      s.bases.push_back(item);
      if (base->has_exc_base) merge_exception_base(s, base->exc_index);
      // A class base passes on the builtin type it was built over, and the first base that has one
      // supplies it.
      if (s.builtin_base.variant == kNoBuiltinBase) s.builtin_base = base->builtin_base;
      continue;
    }
    if (const BuiltinObject* b = heap_get<BuiltinObject>(heap, item)) {
      if (is_builtin_type_base(b->id.variant)) {
        // Naming the builtin type that is already recorded is accepted, as in (A, int) where A is
        // built over int. A different one is an error, as in (int, str).
        if (s.builtin_base.variant == kNoBuiltinBase) {
          s.builtin_base = b->id;
        } else if (s.builtin_base.variant != b->id.variant) {
          return vesk_pal::fail(pyerr_new(
              "TypeError", "class " + name + "：多个内建类型做基类（" +
                               std::string(builtin_name(s.builtin_base)) + " 与 " +
                               std::string(builtin_name(b->id)) + "）不行"));
        }
        continue;
      }
      if (b->id.variant == Builtin::Exc && b->id.byte < kBuiltinExceptionCount) {
        merge_exception_base(s, b->id.byte);
        continue;
      }
      // object is accepted but contributes nothing to the summary.
      if (b->id.variant == Builtin::Object) continue;
    }
    return vesk_pal::fail(pyerr_new(
        "TypeError", "class " + name + " 的基类只能是类、内建的异常类、内建类型或 object，不能是 " +
                         std::string(type_name(heap, item))));
  }
  return s;
}

// Taking the flag as a member pointer lets one walk serve every flag. Entries that are not class
// records are skipped.
bool any_class_flag(const Heap& heap, const std::vector<Value>& mro,
                    bool ClassRecord::*flag) {
  for (Value v : mro)
    if (const ClassRecord* r = class_payload(heap, v); r && r->*flag) return true;
  return false;
}

// An attribute value of a wrapper kind `sort` gives the function it wraps.
Value unwrap(const Heap& heap, Value v, bool classmethod_too) {
  const DescriptorObject* d = heap_get<DescriptorObject>(heap, v);
  if (!d) return v;
  if (d->sort == DescriptorSort::StaticMethod ||
      (classmethod_too && d->sort == DescriptorSort::ClassMethod))
    return d->first;
  return v;
}

VmResult<void> run_set_name(Machine& m, const ObjectCalls& calls, Value cls) {
  // Collected first: a hook may change the class's attributes while the others wait.
  std::vector<std::pair<Value, SharedName>> hooks;
  for (const AttrEntry& e : class_payload(m.heap, cls)->attrs) {
    const InstanceObject* inst = heap_get<InstanceObject>(m.heap, e.value);
    // The hook is looked up on the instance's class, so one stored on the instance itself does not
    // count.
    if (inst && class_lookup(m.heap, inst->cls, "__set_name__")) {
      // This reference keeps the value alive even if an earlier hook removes it from the class.
      incref(m.heap, e.value);
      hooks.push_back({e.value, e.name});
    }
  }
  VmResult<void> status;
  for (auto& [value, name] : hooks) {
    // After the first failure no more hooks are called, but the loop goes on so that each
    // remaining value is still released.
    if (status) {
      if (!calls.call_special) {
        status = vesk_pal::fail(missing_service("call_special_method"));
      } else {
        const Value args[2] = {cls, heap_new_str(m.heap, *name)};
        std::optional<VmResult<Value>> r = calls.call_special(m, value, "__set_name__", std::span<const Value>(args, 2));
        value_decref(m.heap, args[1]);
        // The hook's return value is discarded, and an empty optional counts as success.
        if (r && *r) value_decref(m.heap, **r);
        if (r && !*r) status = vesk_pal::fail(std::move(r->error()));
      }
    }
    value_decref(m.heap, value);
  }
  return status;
}

VmResult<void> run_init_subclass(Machine& m, const ObjectCalls& calls, Value cls,
                                 Keywords keywords) {
  std::optional<Value> hook;
  // The mro list does not contain the class itself, so a class that defines __init_subclass__
  // affects its subclasses and not its own creation.
  for (Value base : class_payload(m.heap, cls)->mro)
    if (const ClassRecord* r = class_payload(m.heap, base))
      if (const AttrEntry* e = attr_list_get(r->attrs, "__init_subclass__")) {
        // A classmethod wrapper is removed as well, because the class is passed explicitly as the
        // first argument below.
        hook = unwrap(m.heap, e->value, true);
        break;
      }
  if (!hook) {
    // Without a hook there is nothing to consume the keywords, so leftover ones are an error.
    if (keywords.empty()) return {};
    return vesk_pal::fail(pyerr_new("TypeError", class_payload(m.heap, cls)->name +
                                                     ".__init_subclass__() takes no keyword arguments"));
  }
  if (!calls.call_object) return vesk_pal::fail(missing_service("call_object"));
  const Value f = *hook;
  // The function is borrowed from an ancestor's attributes, and the call could replace that
  // attribute.
  incref(m.heap, f);
  VmResult<Value> r = calls.call_object(m, f, std::span<const Value>(&cls, 1), keywords);
  value_decref(m.heap, f);
  if (!r) return vesk_pal::fail(std::move(r.error()));
  value_decref(m.heap, *r);
  return {};
}

// The names a class's own `__slots__` lists (a str is one name; a tuple, list or dict gives
// its items or keys); nullopt when it has none or lists them in a form not read here, which
// leaves its instances free to take any attribute.
VmResult<std::optional<std::vector<std::string>>> own_slot_names(Heap& heap, const ClassRecord& rec) {
  const AttrEntry* slots = attr_list_get(rec.attrs, "__slots__");
  if (!slots) return std::optional<std::vector<std::string>>();
  std::vector<Value> items;
  // A string is not split into characters: "ab" lists the single slot ab.
  if (heap_get<StrObject>(heap, slots->value)) {
    items.push_back(slots->value);
  } else if (const TupleObject* t = heap_get<TupleObject>(heap, slots->value)) {
    items.assign(t->items.begin(), t->items.end());
  } else if (const ListObject* l = heap_get<ListObject>(heap, slots->value)) {
    items = l->items;
  } else if (const DictObject* d = heap_get<DictObject>(heap, slots->value)) {
    for (const DictTable::Entry& e : d->table.entries()) items.push_back(e.key);
  } else {
    return std::optional<std::vector<std::string>>();
  }
  std::vector<std::string> names;
  for (Value item : items) {
    const StrObject* text = heap_get<StrObject>(heap, item);
    if (!text)
      return vesk_pal::fail(pyerr_new(
          "TypeError", vesk_pal::cat("__slots__ items must be strings, not '", type_name(heap, item), "'")));
    names.push_back(text->text);
  }
  return std::optional<std::vector<std::string>>(std::move(names));
}

// Restricts the class's instances to the slots it and its ancestors list, when all of them list
// some and none asks for "__dict__". Classes over builtin types and exceptions keep their
// instances open: what they hold besides the listed names is theirs.
VmResult<void> take_slots(Heap& heap, ClassRecord& rec) {
  std::optional<std::vector<std::string>> own = VESK_TRY(own_slot_names(heap, rec));
  // The names are read before this test, so a non-string item is an error even for a class over an
  // exception or builtin type.
  if (!own || rec.has_exc_base || rec.builtin_base.variant != kNoBuiltinBase) return {};
  std::vector<std::string> names = std::move(*own);
  for (Value ancestor : rec.mro) {
    const ClassRecord* a = class_payload(heap, ancestor);
    // One ancestor that is open leaves this class open too.
    if (!a || !a->slots_only) return {};
    // An ancestor's list already includes the names of its own ancestors, so repeats occur. If A
    // lists a, B(A) lists b and C(B) lists c, then C gets c, b, a, a.
    names.insert(names.end(), a->slot_names.begin(), a->slot_names.end());
  }
  for (const std::string& n : names)
    if (n == "__dict__") return {};
  rec.slots_only = true;
  rec.slot_names = std::move(names);
  return {};
}

}  // namespace

void set_metaclass(Machine& m, Value cls, Value metaclass) {
  // The new reference is taken before the old one is dropped, so setting the same metaclass again
  // cannot free it in between. It is given back if cls is not a class.
  incref(m.heap, metaclass);
  ClassRecord* rec = class_payload(m.heap, cls);
  if (!rec) {
    value_decref(m.heap, metaclass);
    return;
  }
  const Value old = rec->metaclass;
  rec->metaclass = metaclass;
  value_decref(m.heap, old);
}

VmResult<Value> build_class(Machine& m, const ObjectCalls& calls, Value name, Value bases,
                            Value namespace_dict, Keywords keywords) {
  Heap& heap = m.heap;
  auto rec = std::make_unique<ClassRecord>();
  const StrObject* name_text = heap_get<StrObject>(heap, name);
  rec->name = name_text ? name_text->text : std::string("?");

  VmResult<BaseSummary> summary = summarise_bases(heap, rec->name, bases);
  if (!summary) return vesk_pal::fail(std::move(summary.error()));

  std::vector<std::vector<Value>> sequences;
  for (Value b : summary->bases) {
    // Each sequence is a base followed by its own mro, which leaves the base itself out.
    std::vector<Value> seq{b};
    const ClassRecord* base = class_payload(heap, b);
    seq.insert(seq.end(), base->mro.begin(), base->mro.end());
    sequences.push_back(std::move(seq));
  }
  // Adding the bases in written order makes the merge respect it. For (B, C), both over A, the
  // input is [B, A], [C, A], [B, C] and the result is B, C, A. For (A, B) with B over A no order
  // fits, and the merge gives nothing.
  sequences.push_back(summary->bases);
  std::optional<std::vector<Value>> mro = c3_merge(std::move(sequences));
  if (!mro)
    return vesk_pal::fail(pyerr_new(
        "TypeError",
        "Cannot create a consistent method resolution order (MRO) for class " + rec->name));
  rec->mro = std::move(*mro);

  if (const DictObject* ns = heap_get<DictObject>(heap, namespace_dict))
    for (const DictTable::Entry& e : ns->table.entries()) {
      const StrObject* key = heap_get<StrObject>(heap, e.key);
      // The record outlives the namespace dict, so it needs its own reference to each value.
      incref(heap, e.value);
      rec->attrs.push_back({intern_name(heap, key ? std::string_view(key->text) : ""), e.value});
    }

  rec->bases = std::move(summary->bases);
  // Only direct bases are counted here; the mro entries get no reference of their own.
  for (Value b : rec->bases) incref(heap, b);
  rec->has_exc_base = summary->has_exc_base;
  rec->exc_index = summary->exc_index;
  rec->builtin_base = summary->builtin_base;

  // The class's own attributes are tested separately, because the mro walk covers ancestors only.
  rec->has_setattr = attr_list_get(rec->attrs, "__setattr__") ||
                     any_class_flag(heap, rec->mro, &ClassRecord::has_setattr);
  rec->has_getattribute = attr_list_get(rec->attrs, "__getattribute__") ||
                          any_class_flag(heap, rec->mro, &ClassRecord::has_getattribute);
  rec->has_descriptors = any_class_flag(heap, rec->mro, &ClassRecord::has_descriptors);
  for (const AttrEntry& e : rec->attrs)
    if (descriptor_kind(heap, e.value) != DescriptorKind::None) rec->has_descriptors = true;
  if (VmResult<void> r = take_slots(heap, *rec); !r) {
    // Destroying the record does not drop the references counted above, so they are released by
    // hand. The earlier error returns come before any were taken.
    for (const AttrEntry& e : rec->attrs) value_decref(heap, e.value);
    for (Value b : rec->bases) value_decref(heap, b);
    return vesk_pal::fail(std::move(r.error()));
  }

  // From here the class object owns the record, so the failure paths below only drop cls.
  const Value cls = heap_alloc(heap, ClassObject{std::move(rec)});
  if (VmResult<void> r = run_set_name(m, calls, cls); !r) {
    value_decref(heap, cls);
    return vesk_pal::fail(std::move(r.error()));
  }
  // Running this second means the hook sees a class whose attributes have already had their
  // __set_name__ calls.
  if (VmResult<void> r = run_init_subclass(m, calls, cls, keywords); !r) {
    value_decref(heap, cls);
    return vesk_pal::fail(std::move(r.error()));
  }
  return cls;
}

VmResult<Value> class_new_builtin(Machine& m, const ObjectCalls& calls,
                                  std::span<const Value> args, Keywords keywords) {
  if (args.size() != 3) return vesk_pal::fail(pyerr_new("SystemError", "__class__ 需要三个参数"));
  std::optional<Value> metaclass;
  std::vector<ValueKeyword> rest;
  for (const ValueKeyword& k : keywords) {
    if (k.name == "metaclass") {
      // The metaclass keyword is kept out of rest, so neither a metaclass call nor
      // __init_subclass__ receives it. If it is repeated, the first one counts.
      if (!metaclass) metaclass = k.value;
      continue;
    }
    rest.push_back(k);
  }
  if (!metaclass)
    if (const TupleObject* t = heap_get<TupleObject>(m.heap, args[1]))
      for (Value b : t->items)
        if (const ClassRecord* r = class_payload(m.heap, b); r && heap_slot(m.heap, r->metaclass)) {
          metaclass = r->metaclass;
          break;
        }
  // A metaclass that is not a class record, such as the builtin type, goes to build_class below.
  if (metaclass && class_payload(m.heap, *metaclass)) {
    if (!calls.call_object) return vesk_pal::fail(missing_service("call_object"));
    const Value meta = *metaclass;
    incref(m.heap, meta);  // a base's metaclass must outlive a call that may drop that base
    VmResult<Value> made = calls.call_object(m, meta, args, rest);
    // A metaclass may return something other than a class, or a class whose metaclass is already
    // set; both are left as they are.
    if (made)
      if (const ClassRecord* r = class_payload(m.heap, *made); r && !heap_slot(m.heap, r->metaclass))
        set_metaclass(m, *made, meta);
    value_decref(m.heap, meta);
    return made;
  }
  return build_class(m, calls, args[0], args[1], args[2], rest);
}

}  // namespace vorara_max
