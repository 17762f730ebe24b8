// Data classes' generated methods helped natively (machine/field_methods.h).
#include "vorara-max/machine/field_methods.h"

#include <memory>
#include <span>
#include <string_view>

#include "machine/calls_internal.h"
#include "vorara-max/classes/classes.h"
#include "vorara-max/cont/sort.h"
#include "vorara-max/machine.h"
#include "vorara-max/machine/object_services.h"

namespace vorara_max {
namespace {

[[gnu::always_inline]] inline bool resolves_to(const Heap& heap, const CodeObject& code, uint32_t name,
                                               Builtin which) {
  if (name >= code.builtin_fallbacks.size() || !code.builtin_fallbacks[name]) return false;
  const BuiltinObject* b = heap_get<BuiltinObject>(heap, *code.builtin_fallbacks[name]);
  return b && b->id.variant == which;
}

// The entry of a field: the instance's own names are nearly always the shared ones, so the
// pointers are compared first.
[[gnu::always_inline]] inline const AttrEntry* field_entry(const AttrList& attrs, SharedName name) {
  for (const AttrEntry& e : attrs)
    if (e.name == name) return &e;
  return find_attr_entry(attrs, *name);
}

std::optional<uint32_t> name_index(const CodeObject& code, std::string_view name) {
  for (uint32_t i = 0; i < code.names.size(); ++i)
    if (*code.names[i] == name) return i;
  return std::nullopt;
}

// object.__setattr__(self, name, value): the instance's own attribute when its class has no
// descriptors and no property of that name (as the run loop stores it), else the builtin.
VmResult<void> store_field(Machine& m, Value self, Value name, Value value) {
  Heap& heap = m.heap;
  if (InstanceObject* inst = heap_get<InstanceObject>(heap, self))
    if (const SharedName shared = plain_field_store(m, inst->cls, name)) {
      incref(heap, value);
      for (AttrEntry& e : inst->attrs)
        if (e.name == shared) {
          const Value old = e.value;
          e.value = value;
          value_decref(heap, old);
          return {};
        }
      // As every store of a new attribute: room for the first four at once.
      if (inst->attrs.capacity() == 0) inst->attrs.reserve(4);
      inst->attrs.push_back({shared, value});
      return {};
    }
  const Value args[3] = {self, name, value};
  VmResult<Value> r = call_builtin(m, BuiltinId::of(Builtin::ObjectSetattr), args, {});
  if (!r) return vesk_pal::fail(std::move(r.error()));
  value_decref(heap, *r);
  return {};
}

}  // namespace

int field_compare(Machine& m, const FieldComparison& c, Value self, Value other) {
  // With a debugger attached the method runs, so its breakpoints and steps stop as they would.
  if (m.debugger_involved) return -1;
  const Heap& heap = m.heap;
  if (c.identity != IdentityRule::None) {
    if (c.identity == IdentityRule::SameClass) {
      const InstanceObject* a = heap_get<InstanceObject>(heap, self);
      const InstanceObject* b = a ? heap_get<InstanceObject>(heap, other) : nullptr;
      if (!b || a->cls != b->cls) return -1;
    }
    return (self == other) == (c.op == CompareCode::Eq);
  }
  const InstanceObject* a = heap_get<InstanceObject>(heap, self);
  const InstanceObject* b = a ? heap_get<InstanceObject>(heap, other) : nullptr;
  // type(other) is type(self), and getattr reads the instances' own attributes.
  if (!b || a->cls != b->cls) return -1;
  const ClassRecord* rec = class_record_of(heap, a->cls);
  if (!rec || rec->has_getattribute || rec->has_descriptors) return -1;
  if (c.module_index >= m.code_objects.size()) return -1;
  const CodeObject& code = *m.code_objects[c.module_index];
  if (!resolves_to(heap, code, c.type_name, Builtin::Type) || !resolves_to(heap, code, c.getattr_name, Builtin::Getattr))
    return -1;
  for (SharedName name : c.names) {
    const AttrEntry* x = field_entry(a->attrs, name);
    const AttrEntry* y = x ? field_entry(b->attrs, name) : nullptr;
    if (!y) return -1;
    if (x->value == y->value) continue;  // `is`
    const int order = quick_compare(heap, x->value, y->value);
    if (order == kNoQuickOrder) return -1;
    if (order == 0) continue;
    switch (c.op) {
      case CompareCode::Lt:
      case CompareCode::Le:
        return order < 0;
      case CompareCode::Gt:
      case CompareCode::Ge:
        return order > 0;
      default:
        return 0;
    }
  }
  return c.op == CompareCode::Eq || c.op == CompareCode::Le || c.op == CompareCode::Ge;
}

const FieldComparison* field_comparison_of(const Heap& heap, Value function) {
  const FunctionObject* f = heap_get<FunctionObject>(heap, function);
  return f && f->record ? f->record->field_comparison.get() : nullptr;
}

VmResult<void> mark_field_comparison(Machine& m, Value function, Value names, Value op) {
  FunctionObject* f = heap_get<FunctionObject>(m.heap, function);
  const TupleObject* fields = heap_get<TupleObject>(m.heap, names);
  const StrObject* op_text = heap_get<StrObject>(m.heap, op);
  if (!f || !f->record || !fields || !op_text)
    return vesk_pal::fail(pyerr_new("TypeError", "_field_compare(function, names, op) 的参数类型不对"));
  auto c = std::make_shared<FieldComparison>();
  const std::string_view o = op_text->text;
  if (o == "==") {
    c->op = CompareCode::Eq;
  } else if (o == "<") {
    c->op = CompareCode::Lt;
  } else if (o == "<=") {
    c->op = CompareCode::Le;
  } else if (o == ">") {
    c->op = CompareCode::Gt;
  } else if (o == ">=") {
    c->op = CompareCode::Ge;
  } else {
    return vesk_pal::fail(pyerr_new("ValueError", "_field_compare 不认识的比较: " + op_text->text));
  }
  for (Value v : fields->items) {
    const StrObject* s = heap_get<StrObject>(m.heap, v);
    if (!s) return vesk_pal::fail(pyerr_new("TypeError", "_field_compare 的字段名要是 str"));
    c->names.push_back(intern_attr_name(m.heap, s->text));
  }
  FunctionRecord& rec = *f->record;
  if (rec.module_index >= m.code_objects.size()) return {};
  const CodeObject& code = *m.code_objects[rec.module_index];
  // Only the data class module's own functions are known to compute this.
  if (code.module_name != "dataclasses") return {};
  const std::optional<uint32_t> type_name = name_index(code, "type");
  const std::optional<uint32_t> getattr_name = name_index(code, "getattr");
  if (!type_name || !getattr_name) return {};
  c->module_index = rec.module_index;
  c->type_name = *type_name;
  c->getattr_name = *getattr_name;
  rec.field_comparison = std::move(c);
  return {};
}

VmResult<void> mark_identity_comparison(Machine& m, Value function, Value op, Value any_class) {
  FunctionObject* f = heap_get<FunctionObject>(m.heap, function);
  const StrObject* op_text = heap_get<StrObject>(m.heap, op);
  if (!f || !f->record || !op_text || !any_class.is_bool())
    return vesk_pal::fail(pyerr_new("TypeError", "_identity_compare(function, op, any_class) 的参数类型不对"));
  auto c = std::make_shared<FieldComparison>();
  if (op_text->text == "==") {
    c->op = CompareCode::Eq;
  } else if (op_text->text == "!=") {
    c->op = CompareCode::Ne;
  } else {
    return vesk_pal::fail(pyerr_new("ValueError", "_identity_compare 不认识的比较: " + op_text->text));
  }
  c->identity = any_class.as_bool() ? IdentityRule::Any : IdentityRule::SameClass;
  FunctionRecord& rec = *f->record;
  // Only the enum module's own methods are known to compare so.
  if (rec.module_index >= m.code_objects.size() || m.code_objects[rec.module_index]->module_name != "enum")
    return {};
  rec.field_comparison = std::move(c);
  return {};
}

namespace {

// The keywords of a call as fill_plan reads them: the (name, value) pairs of a dict's entries
// or of a keyword call's stack, where they lie name, value, name, value.
struct DictKeywords {
  const std::vector<DictTable::Entry>* entries = nullptr;
  size_t size() const { return entries ? entries->size() : 0; }
  Value key(size_t j) const { return (*entries)[j].key; }
  Value value(size_t j) const { return (*entries)[j].value; }
};
struct PairKeywords {
  std::span<const Value> pairs;
  size_t size() const { return pairs.size() / 2; }
  Value key(size_t j) const { return pairs[2 * j]; }
  Value value(size_t j) const { return pairs[2 * j + 1]; }
};

// fill_fields over the positional arguments `given` and the keywords. A `self` of Value{0} is
// made (a new instance of `cls`) once every field is known to have its value, so that a
// declined call has made nothing either.
template <typename Keywords>
VmResult<Value> fill_plan(Machine& m, Value& self, Value cls, std::span<const Value> given,
                          Value plan, Value missing, const Keywords& keywords) {
  const auto declined = [] { return VmResult<Value>(Value::from_bool(false)); };
  const ListObject* fields = heap_get<ListObject>(m.heap, plan);
  if (!fields || given.size() > fields->items.size()) return declined();
  const size_t n = given.size();
  const size_t count = fields->items.size();
  // Each keyword fills the field of its name, one the positional arguments leave; the field's
  // index in `keyword_of` points at the keyword's entry. The usual few fields are indexed in
  // place.
  constexpr size_t kNoKeyword = ~size_t{0};
  constexpr size_t kFewFields = 16;
  size_t few_keywords[kFewFields];
  std::vector<size_t> many_keywords;
  size_t* keyword_of = nullptr;
  if (const size_t nk = keywords.size(); nk > 0) {
    if (count <= kFewFields) {
      keyword_of = few_keywords;
    } else {
      many_keywords.resize(count);
      keyword_of = many_keywords.data();
    }
    for (size_t k = 0; k < count; ++k) keyword_of[k] = kNoKeyword;
    for (size_t j = 0; j < nk; ++j) {
      const StrObject* key = heap_get<StrObject>(m.heap, keywords.key(j));
      if (!key) return declined();
      size_t k = n;
      for (; k < count; ++k)
        if (const TupleObject* row = heap_get<TupleObject>(m.heap, fields->items[k]);
            row && !row->items.empty())
          if (const StrObject* name = heap_get<StrObject>(m.heap, row->items[0]);
              name && name->text == key->text)
            break;
      if (k == count || keyword_of[k] != kNoKeyword) return declined();
      keyword_of[k] = j;
    }
  }
  const auto keyword_at = [&](size_t k) { return keyword_of ? keyword_of[k] : kNoKeyword; };
  // Every field is checked first, so that a declined call has stored nothing.
  for (size_t k = 0; k < count; ++k) {
    const TupleObject* row = heap_get<TupleObject>(m.heap, fields->items[k]);
    if (!row || row->items.size() != 3 || !heap_get<StrObject>(m.heap, row->items[0])) return declined();
    if (k < n || keyword_at(k) != kNoKeyword || row->items[1] != missing) continue;
    if (row->items[2] == missing || !heap_get<BuiltinObject>(m.heap, row->items[2])) return declined();
  }
  // A new instance whose every field is a plain attribute store and has its value at hand
  // (no factory to call): no script code can run between the stores, so the values need not
  // be held and each goes straight into the instance's attributes.
  constexpr size_t kInPlace = 8;
  if (self.bits == 0 && count <= kInPlace) {
    SharedName names[kInPlace];
    bool plain = true;
    for (size_t k = 0; k < count && plain; ++k) {
      const TupleItems& row = heap_get<TupleObject>(m.heap, fields->items[k])->items;
      const bool has_value = k < n || keyword_at(k) != kNoKeyword || row[1] != missing;
      plain = has_value && (names[k] = plain_field_store(m, cls, row[0])) != nullptr;
    }
    if (plain) {
      self = new_plain_instance(m, cls);
      AttrList& attrs = heap_get<InstanceObject>(m.heap, self)->attrs;
      attrs.reserve(std::max<size_t>(count, 4));
      for (size_t k = 0; k < count; ++k) {
        Value value;
        if (k < n)
          value = given[k];
        else if (const size_t j = keyword_at(k); j != kNoKeyword)
          value = keywords.value(j);
        else
          value = heap_get<TupleObject>(m.heap, fields->items[k])->items[1];
        incref(m.heap, value);
        if (std::optional<Value> old = attr_list_set(attrs, names[k], value)) value_decref(m.heap, *old);
      }
      return Value::from_bool(true);
    }
  }
  // The values are held while they are stored: a store may run script code (a property's
  // setter, __setattr__) that changes the plan or the arguments.
  struct Field {
    Value name, value;
    bool factory;
  };
  // The usual few fields are held in place, without an allocation per instance.
  Field in_place[kInPlace];
  std::vector<Field> many(count > kInPlace ? count : 0);
  const std::span<Field> values(count > kInPlace ? many.data() : in_place, count);
  for (size_t k = 0; k < count; ++k) {
    const TupleItems& row = heap_get<TupleObject>(m.heap, fields->items[k])->items;
    if (k < n)
      values[k] = {row[0], given[k], false};
    else if (const size_t j = keyword_at(k); j != kNoKeyword)
      values[k] = {row[0], keywords.value(j), false};
    else if (row[1] != missing)
      values[k] = {row[0], row[1], false};
    else
      values[k] = {row[0], row[2], true};
  }
  for (const Field& f : values) {
    incref(m.heap, f.name);
    incref(m.heap, f.value);
  }
  if (self.bits == 0) self = new_plain_instance(m, cls);
  VmResult<Value> result = Value::from_bool(true);
  for (const Field& f : values) {
    const Value name = f.name;
    Value value = f.value;
    bool made = false;
    if (f.factory) {
      // The factory: a builtin, called with no arguments.
      VmResult<Value> v = call_builtin(m, heap_get<BuiltinObject>(m.heap, value)->id, {}, {});
      if (!v) {
        result = vesk_pal::fail(std::move(v.error()));
        break;
      }
      value = *v;
      made = true;
    }
    VmResult<void> stored = store_field(m, self, name, value);
    if (made) value_decref(m.heap, value);
    if (!stored) {
      result = vesk_pal::fail(std::move(stored.error()));
      break;
    }
  }
  for (const Field& f : values) {
    value_decref(m.heap, f.name);
    value_decref(m.heap, f.value);
  }
  return result;
}

}  // namespace

VmResult<Value> fill_fields(Machine& m, Value self, Value args, Value plan, Value missing,
                            Value kwargs) {
  const TupleObject* given = heap_get<TupleObject>(m.heap, args);
  if (!given || self.bits == 0) return Value::from_bool(false);
  DictKeywords keywords;
  if (!kwargs.is_none()) {
    const DictObject* d = heap_get<DictObject>(m.heap, kwargs);
    if (!d) return Value::from_bool(false);
    keywords.entries = &d->table.entries();
  }
  return fill_plan(m, self, Value::none(), std::span<const Value>(given->items.data(), given->items.size()),
                   plan, missing, keywords);
}

VmResult<void> mark_field_init(Machine& m, Value function, Value plan, Value missing) {
  FunctionObject* f = heap_get<FunctionObject>(m.heap, function);
  if (!f || !f->record || !heap_get<ListObject>(m.heap, plan))
    return vesk_pal::fail(pyerr_new("TypeError", "_field_init(function, plan, missing) 的参数类型不对"));
  FunctionRecord& rec = *f->record;
  // Only the data class module's own functions are known to do what the plan says.
  if (rec.module_index >= m.code_objects.size() || m.code_objects[rec.module_index]->module_name != "dataclasses")
    return {};
  incref(m.heap, plan);
  incref(m.heap, missing);
  const Value old_plan = rec.field_plan, old_missing = rec.field_missing;
  rec.field_plan = plan;
  rec.field_missing = missing;
  value_decref(m.heap, old_plan);
  value_decref(m.heap, old_missing);
  return {};
}

VmResult<Value> construct_with_fields(Machine& m, Value cls, const FunctionRecord& init,
                                      std::span<const Value> args, std::span<const Value> pairs) {
  // With a debugger attached the __init__ runs, so its breakpoints and steps stop as they would.
  if (m.debugger_involved || !init.field_plan.is_handle()) return Value::from_bits(0);
  // The record may go while a store runs script code: the plan is held meanwhile.
  const Value plan = init.field_plan, missing = init.field_missing;
  incref(m.heap, plan);
  incref(m.heap, missing);
  Value self = Value::from_bits(0);
  VmResult<Value> filled = fill_plan(m, self, cls, args, plan, missing, PairKeywords{pairs});
  value_decref(m.heap, plan);
  value_decref(m.heap, missing);
  if (!filled) {
    if (self.bits != 0) value_decref(m.heap, self);
    return vesk_pal::fail(std::move(filled.error()));
  }
  return self;  // Value{0} when declined: nothing was made
}

}  // namespace vorara_max
