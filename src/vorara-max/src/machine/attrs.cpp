// Attribute lookup: class lookup through the resolution order (cached per class epoch), the
// read order of script instances with their hooks and descriptors, the special attributes of
// classes, super objects, exceptions, slices and files, host objects and form instances, and
// the method objects of builtin values.
#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "machine/calls_internal.h"
#include "machine/internal.h"
#include "machine/lru_hit_cache.h"
#include "vorara-max/binding/builtin_names.h"
#include "vorara-max/binding/native_table.h"
#include "vorara-max/classes/relations.h"
#include "vorara-max/dict.h"
#include "vorara-max/exceptions.h"
#include "vorara-max/machine/modules.h"
#include "vorara-max/machine/object_services.h"
#include "vorara-max/machine/run.h"
#include "vorara-max/bigint.h"
#include "vorara-max/classes/object_calls.h"
#include "vorara-max/ops/binary.h"
#include "vorara-max/ops/compare.h"
#include "vorara-max/ops/text.h"
#include "vorara-max/type_name.h"

namespace vorara_max {

// Lookups of classes with ancestors, keyed by the class's slot and the name. A class slot can
// only hold another class after a class creation, which advances the epoch like every store.
//
// A found entry is kept as where it lives (the owning class and the position in its list) and
// read again on every hit, so that a store the epoch missed can at worst give a stale answer,
// never a released value.
struct AttrLocation {
  uint32_t owner = 0;
  uint32_t index = 0;
};
struct ClassLookupCache {
  uint64_t epoch = ~uint64_t{0};
  // Lookups by name text (special methods and names computed at run time), direct-mapped by
  // class slot and the name's hash: a hit costs one hash of the name and one compare, with
  // no allocation; a slot is overwritten by the next pair that hashes to it.
  struct TextLookup {
    uint64_t epoch = ~uint64_t{0};
    uint32_t cls = 0;
    uint32_t hash = 0;
    bool found = false;
    AttrLocation at;
    std::string name;
  };
  static constexpr size_t kTextLookups = 1024;
  TextLookup texts[kTextLookups];
  std::unordered_map<uint32_t, std::optional<AttrLocation>> plain_inits;
  std::unordered_map<uint32_t, std::optional<AttrLocation>> plain_news;
  std::unordered_map<uint32_t, std::optional<AttrLocation>> plain_new_inits;
  // The answers of class_lookup_at by class slot and shared name, each valid in the epoch it
  // was found in: a call site that sees instances of several classes in turn refills its own
  // cache from here instead of walking the resolution order again. A slot is overwritten by the
  // next pair that hashes to it.
  struct NamedLookup {
    uint64_t epoch = ~uint64_t{0};
    SharedName name = nullptr;
    uint32_t cls = 0;
    bool found = false;
    AttrLocation at;
  };
  static constexpr size_t kNamedLookups = 2048;
  NamedLookup named[kNamedLookups];
  // The same for super objects, by the class whose order they walk, the defining class and
  // the name: a super() call site runs for instances of every subclass below it.
  struct SuperLookup {
    uint64_t epoch = ~uint64_t{0};
    SharedName name = nullptr;
    uint64_t start = 0;
    uint64_t defining = 0;
    bool found = false;
    AttrLocation at;
  };
  static constexpr size_t kSuperLookups = 512;
  SuperLookup supers[kSuperLookups];
  // What a class's order lacks, by class slot, each valid in the epoch it was found in:
  // neither __bool__ nor __len__ (`if obj:` of its instances is the builtin truth), no __eq__
  // (`==` and `in` of its instances are identity), nothing a call of the class runs (its call
  // without arguments makes an empty instance), no __hash__ (hashing its instances runs no
  // script code), and whether its __contains__ is the builtin frozenset's (`in` of its
  // instances searches the set they hold). Each answer is learnt when first asked.
  struct PlainClass {
    uint64_t epoch = ~uint64_t{0};
    uint32_t cls = 0;
    uint16_t known = 0;  // bits of kPlainTruth, kPlainEq, kPlainCall, kPlainHash, kFrozenContains,
                         // kIdentityEq, kNoDescriptorHooks, kFrozenWhole, kFrozenOperand,
                         // kFrozenMaker
    uint16_t plain = 0;
  };
  static constexpr uint8_t kPlainTruth = 1;
  static constexpr uint8_t kPlainEq = 2;
  static constexpr uint8_t kPlainCall = 4;
  static constexpr uint8_t kPlainHash = 8;
  static constexpr uint8_t kFrozenContains = 16;
  static constexpr uint8_t kIdentityEq = 32;
  static constexpr uint8_t kNoDescriptorHooks = 64;
  static constexpr uint8_t kFrozenWhole = 128;
  // Besides kFrozenWhole: the library's _other and __eq__ (what its operators call on self),
  // and for the class results are made of, a call that only runs the library's __new__.
  static constexpr uint16_t kFrozenOperand = 256;
  static constexpr uint16_t kFrozenMaker = 512;
  static constexpr size_t kPlainClasses = 256;
  PlainClass plain_classes[kPlainClasses];
  // Where a class's __hash__ lives, by class slot, each valid in the epoch it was found in:
  // every dict key and set element of its instances asks it, so it is found without hashing
  // or comparing the name's text. The value is read there again on every use.
  struct HashHook {
    uint64_t epoch = ~uint64_t{0};
    uint32_t cls = 0;
    bool found = false;
    AttrLocation at;
    SharedName name = nullptr;  // the entry's own name: a hit compares it, not the text
  };
  static constexpr size_t kHashHooks = 256;
  HashHook hash_hooks[kHashHooks];
  LruHitCache lru_hits;
  // What plain_field_store answered, by class slot and the field name's str object, each
  // valid in the epoch it was found in. The name's text is compared again on every hit: the
  // str object may have been freed and its slot reused by another.
  struct FieldStore {
    uint64_t epoch = ~uint64_t{0};
    uint64_t name_bits = 0;
    uint32_t cls = 0;
    SharedName name = nullptr;  // null: the general store decides
  };
  static constexpr size_t kFieldStores = 256;
  FieldStore field_stores[kFieldStores];
};

namespace {

// The position of a key of two words in a table of `size` entries (a power of two): the
// finaliser of MurmurHash3 over both, so that neighbouring slots and names spread.
size_t table_position(uint64_t a, uint64_t b, size_t size) {
  uint64_t h = a * 0x9E3779B97F4A7C15ull ^ b;
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  return static_cast<size_t>(h) & (size - 1);
}

constexpr std::string_view kValueDunders[] = {
    "__eq__",   "__ne__",  "__lt__",   "__le__",     "__gt__",      "__ge__",
    "__or__",   "__len__", "__str__",  "__add__",    "__sub__",     "__mul__",
    "__and__",  "__xor__", "__iter__", "__repr__",   "__hash__",    "__bool__",
    "__format__", "__getitem__", "__setitem__", "__delitem__", "__contains__"};

bool is_value_dunder(std::string_view name) {
  for (std::string_view d : kValueDunders)
    if (d == name) return true;
  return false;
}
// The dunders a builtin type object offers as method descriptors: those of its values except
// the three set operators.
bool is_type_dunder(std::string_view name) {
  return is_value_dunder(name) && name != "__or__" && name != "__and__" && name != "__xor__";
}

std::optional<AttrLocation> locate(const Heap& heap, Value cls, const ClassRecord& rec,
                                   std::string_view name) {
  const auto in = [&](Value owner, const ClassRecord& r) -> std::optional<AttrLocation> {
    for (size_t i = 0; i < r.attrs.size(); ++i)
      if (same_name(r.attrs[i].name, name))
        return AttrLocation{owner.slot(), static_cast<uint32_t>(i)};
    return std::nullopt;
  };
  if (auto found = in(cls, rec)) return found;
  for (Value base : rec.mro)
    if (const ClassRecord* b = class_record_of(heap, base))
      if (auto found = in(base, *b)) return found;
  return std::nullopt;
}

// The value at a cached location, when the entry there still has the name.
std::optional<Value> read_location(const Heap& heap, const AttrLocation& at, std::string_view name) {
  const ClassRecord* rec = class_record_of(heap, Value::handle(at.owner));
  if (!rec || at.index >= rec->attrs.size() || !same_name(rec->attrs[at.index].name, name))
    return std::nullopt;
  return rec->attrs[at.index].value;
}

[[gnu::noinline]] ClassLookupCache& renew_lookup_cache(Machine& m) {
  if (!m.class_lookup_cache) m.class_lookup_cache = std::make_shared<ClassLookupCache>();
  ClassLookupCache& cache = *m.class_lookup_cache;
  if (cache.epoch != m.heap.class_epoch) {
    cache.plain_inits.clear();
    cache.plain_news.clear();
    cache.plain_new_inits.clear();
    cache.epoch = m.heap.class_epoch;
  }
  return cache;
}

// Every cached lookup starts here: the cache of the current epoch is at hand without a call.
inline ClassLookupCache& lookup_cache(Machine& m) {
  ClassLookupCache* cache = m.class_lookup_cache.get();
  if (cache && cache->epoch == m.heap.class_epoch) [[likely]]
    return *cache;
  return renew_lookup_cache(m);
}

Value new_ref(Machine& m, Value v) {
  incref(m.heap, v);
  return v;
}

Value builtin_object(Machine& m, Builtin b) {
  return intern_builtin_object(m, BuiltinId::of(b));
}

// The builtin type objects whose values have method tables, by their Python names.
std::optional<std::string_view> builtin_type_name(Builtin b) {
  switch (b) {
    case Builtin::Str:
      return "str";
    case Builtin::Int:
      return "int";
    case Builtin::Float:
      return "float";
    case Builtin::List:
      return "list";
    case Builtin::Tuple:
      return "tuple";
    case Builtin::Dict:
      return "dict";
    case Builtin::Set:
      return "set";
    case Builtin::Bytes:
      return "bytes";
    case Builtin::ByteArray:
      return "bytearray";
    default:
      return std::nullopt;
  }
}

VmResult<Value> call_with_name(Machine& m, Value self, std::string_view method,
                               std::string_view name, bool* absent) {
  const Value text = heap_new_str(m.heap, std::string(name));
  std::optional<VmResult<Value>> r = call_special_method(m, self, method, {&text, 1});
  value_decref(m.heap, text);
  *absent = !r;
  if (!r) return Value::none();
  return std::move(*r);
}

// A found value that is not a plain attribute of the class: __get__(None, owner), or the value.
VmResult<Value> descriptor_get_from_class(Machine& m, Value found, Value owner) {
  const Value args[2] = {Value::none(), owner};
  if (auto r = call_special_method(m, found, "__get__", args)) return std::move(*r);
  return new_ref(m, found);
}

// Whether a value kept in a metaclass answers a read through a class before the class's own
// attributes do: a property, or an object whose class has __set__ or __delete__.
bool data_descriptor(Machine& m, Value v) {
  if (const DescriptorObject* d = heap_get<DescriptorObject>(m.heap, v))
    return d->sort == DescriptorSort::Property;
  return descriptor_kind_of(m, v) == 1;
}

// A value found on the metaclass as read through the class: a property's getter, a method
// bound to the class, __get__(cls, meta) of a descriptor object.
VmResult<Value> meta_bind(Machine& m, Value found, Value cls, Value meta) {
  const Value f = new_ref(m, found);
  VmResult<Value> r = Value::none();
  const Value args[2] = {cls, meta};
  if (heap_kind(m.heap, f) == HeapKind::Instance && descriptor_kind_of(m, f) != 2) {
    if (auto got = call_special_method(m, f, "__get__", args))
      r = std::move(*got);
    else
      r = new_ref(m, f);
  } else {
    r = bind_attribute(m, f, cls, meta);
  }
  value_decref(m.heap, f);
  return r;
}

// A class attribute read as type's own lookup does it: a data descriptor of the metaclass
// first, then the class and its order, then anything else the metaclass holds. `hooks`: a
// metaclass's __getattribute__ and __getattr__ are asked as an instance's class's would be.
VmResult<Value> class_getattr(Machine& m, Value cls, std::string_view name,
                              bool* missing = nullptr, bool hooks = true) {
  const Value meta = class_record_of(m.heap, cls)->metaclass;
  const ClassRecord* meta_rec = class_record_of(m.heap, meta);
  if (hooks && meta_rec && meta_rec->has_getattribute) {
    bool absent = false;
    VmResult<Value> r = call_with_name(m, cls, "__getattribute__", name, &absent);
    if (!absent) {
      if (r || !is_attribute_miss(m, r.error()) || !class_lookup(m, meta, "__getattr__")) return r;
      discard_pyerr(m, r.error());
      VmResult<Value> g = call_with_name(m, cls, "__getattr__", name, &absent);
      if (!absent) return g;
    }
  }
  const ClassRecord& rec = *class_record_of(m.heap, cls);
  if (name == "__mro__") {
    std::vector<Value> items{new_ref(m, cls)};
    for (Value c : rec.mro) items.push_back(new_ref(m, c));
    items.push_back(builtin_object(m, Builtin::Object));
    return heap_new_tuple(m.heap, std::move(items));
  }
  if (name == "__name__" || name == "__qualname__") return heap_new_str(m.heap, rec.name);
  if (name == "__dict__") return vars_dict(m, cls);
  if (name == "__bases__") {
    std::vector<Value> items;
    for (Value b : rec.bases) items.push_back(new_ref(m, b));
    if (items.empty()) items.push_back(builtin_object(m, Builtin::Object));
    return heap_new_tuple(m.heap, std::move(items));
  }
  if (name == "__class__" && heap_slot(m.heap, meta)) return new_ref(m, meta);
  if (meta_rec)
    if (std::optional<Value> found = class_lookup(m, meta, name); found && data_descriptor(m, *found))
      return meta_bind(m, *found, cls, meta);
  // Found values are held while script code (a getter, __get__) may change the class.
  if (std::optional<Value> found = class_lookup(m, cls, name)) {
    const Value f = new_ref(m, *found);
    VmResult<Value> r = descriptor_kind_of(m, f) == 2 ? bind_attribute(m, f, Value{0}, cls)
                                                   : descriptor_get_from_class(m, f, cls);
    value_decref(m.heap, f);
    return r;
  }
  if (meta_rec)
    if (std::optional<Value> found = class_lookup(m, meta, name))
      return meta_bind(m, *found, cls, meta);
  // A class without a __new__ of its own has its builtin base's or object's, as
  // `C.__new__(C)` (making an instance without __init__) expects.
  if (name == "__new__")
    return builtin_object(m, static_cast<uint8_t>(rec.builtin_base.variant) != 0xFF ? Builtin::BaseNew
                                                                                   : Builtin::ObjectNew);
  // A metaclass's __getattr__ answers the names nothing else holds, as a class's does for its
  // instances.
  if (hooks && meta_rec && class_lookup(m, meta, "__getattr__")) {
    bool absent = false;
    VmResult<Value> g = call_with_name(m, cls, "__getattr__", name, &absent);
    if (!absent) return g;
  }
  if (missing) {
    *missing = true;
    return Value::none();
  }
  return vesk_pal::fail(
      pyerr_new("AttributeError", "type object '" + rec.name + "' has no attribute '" +
                                      std::string(name) + "'"));
}

}  // namespace

// The class whose method order a super object walks: the metaclass of a class instance, the
// class of any other instance, else the defining class itself.
static Value super_start_class(Machine& m, Value defining, Value self) {
  if (const ClassRecord* self_class = class_record_of(m.heap, self)) {
    // In a class method the order searched is the receiving class's own, which under
    // multiple inheritance holds classes the defining class's order does not.
    if (self != defining &&
        std::find(self_class->mro.begin(), self_class->mro.end(), defining) != self_class->mro.end())
      return self;
    // super() in a class's own __new__ or class method, super(C, C): C's order. Only a class
    // reached from outside its order (a metaclass method's receiver) is searched along its
    // metaclass.
    if (self != defining && heap_slot(m.heap, self_class->metaclass)) return self_class->metaclass;
  } else if (Value c = class_of(m.heap, self); heap_slot(m.heap, c)) {
    return c;
  }
  return defining;
}

// The entry `name` has along the resolution order after super()'s class, and the class whose
// attributes hold it; null when no class of the order has it.
const AttrEntry* super_entry(Machine& m, Value sup, std::string_view name, uint32_t* owner = nullptr) {
  const SuperObject& s = *heap_get<SuperObject>(m.heap, sup);
  const Value defining = s.first;
  const Value self = s.second;
  const Value start = super_start_class(m, defining, self);
  const ClassRecord* start_rec = class_record_of(m.heap, start);
  if (!start_rec) return nullptr;
  const std::vector<Value>& mro = start_rec->mro;
  size_t from = 0;
  if (start != defining) {
    from = mro.size();
    for (size_t i = 0; i < mro.size(); ++i)
      if (mro[i] == defining) {
        from = i + 1;
        break;
      }
  }
  for (size_t i = from; i < mro.size(); ++i)
    if (const ClassRecord* c = class_record_of(m.heap, mro[i]))
      if (const AttrEntry* e = find_attr_entry(c->attrs, name)) {
        if (owner) *owner = mro[i].slot();
        return e;
      }
  return nullptr;
}

std::optional<Value> super_plain_method(Machine& m, Value sup, std::string_view name) {
  const Value self = heap_get<SuperObject>(m.heap, sup)->second;
  if (!heap_slot(m.heap, self)) return std::nullopt;
  const AttrEntry* e = super_entry(m, sup, name);
  if (!e || heap_kind(m.heap, e->value) != HeapKind::Function) return std::nullopt;
  return e->value;
}

std::optional<Value> super_plain_method(Machine& m, Value sup, SharedName name) {
  const SuperObject& s = *heap_get<SuperObject>(m.heap, sup);
  if (!heap_slot(m.heap, s.second)) return std::nullopt;
  const Value start = super_start_class(m, s.first, s.second);
  if (!m.class_lookup_cache) m.class_lookup_cache = std::make_shared<ClassLookupCache>();
  ClassLookupCache::SuperLookup& e = m.class_lookup_cache->supers[table_position(
      uint64_t{start.slot()} << 32 | s.first.slot(), reinterpret_cast<uintptr_t>(name),
      ClassLookupCache::kSuperLookups)];
  if (e.epoch != m.heap.class_epoch || e.name != name || e.start != start.bits ||
      e.defining != s.first.bits) {
    uint32_t owner = 0;
    const AttrEntry* found = super_entry(m, sup, *name, &owner);
    e.epoch = m.heap.class_epoch;
    e.name = name;
    e.start = start.bits;
    e.defining = s.first.bits;
    e.found = found != nullptr;
    if (found) {
      const ClassRecord* holder = class_record_of(m.heap, Value::handle(owner));
      e.at = AttrLocation{owner, static_cast<uint32_t>(found - holder->attrs.data())};
    }
  }
  if (!e.found) return std::nullopt;
  const std::optional<Value> v = read_location(m.heap, e.at, *name);
  if (!v || heap_kind(m.heap, *v) != HeapKind::Function) return std::nullopt;
  return v;
}

bool class_data_read(Machine& m, SharedName name, Value obj, Value* out) {
  uint32_t owner = 0;
  uint32_t index = 0;
  return class_data_read_at(m, name, obj, out, &owner, &index);
}

bool class_data_read_at(Machine& m, SharedName name, Value obj, Value* out, uint32_t* owner_out,
                        uint32_t* index_out) {
  const Heap& heap = m.heap;
  if (heap_kind(heap, obj) != HeapKind::Class || std::string_view(*name).starts_with("__"))
    return false;
  const ClassRecord* rec = class_record_of(heap, obj);
  uint32_t owner = 0;
  uint32_t index = 0;
  if (!rec) return false;
  // A script metaclass (an enumeration's) answers first only through an attribute hook or an
  // entry of the name in its own order (a property of the metaclass): without them the
  // class's own entry is what the read finds.
  if (heap_slot(heap, rec->metaclass)) {
    const ClassRecord* meta = class_record_of(heap, rec->metaclass);
    if (!meta || meta->has_getattribute || class_lookup(m, rec->metaclass, *name)) return false;
  }
  if (!class_lookup_at(m, obj, name, &owner, &index)) return false;
  const ClassRecord* orec = class_record_of(heap, Value::handle(owner));
  if (!orec || index >= orec->attrs.size() || orec->attrs[index].name != name) return false;
  const Value v = orec->attrs[index].value;
  if (!plain_class_data(heap, v) && !class_value_reads_as_is(m, v)) return false;
  *out = v;
  *owner_out = owner;
  *index_out = index;
  return true;
}

bool super_has_entry(Machine& m, Value sup, std::string_view name) {
  return super_entry(m, sup, name) != nullptr;
}

namespace {

VmResult<Value> super_getattr(Machine& m, Value sup, std::string_view name) {
  const SuperObject& s = *heap_get<SuperObject>(m.heap, sup);
  const Value defining = s.first;
  const Value self = s.second;
  if (const AttrEntry* e = super_entry(m, sup, name)) {
    const Value f = new_ref(m, e->value);
    VmResult<Value> r = bind_attribute(m, f, self, defining);
    value_decref(m.heap, f);
    return r;
  }
  const Value start = super_start_class(m, defining, self);
  const ClassRecord* start_rec = class_record_of(m.heap, start);
  if (name == "__new__" && start_rec && static_cast<uint8_t>(start_rec->builtin_base.variant) != 0xFF)
    return builtin_object(m, Builtin::BaseNew);
  // Below every script class's own __new__ there is object's, as super().__new__(cls) expects.
  if (name == "__new__" && start_rec) return builtin_object(m, Builtin::ObjectNew);
  // object's own __init_subclass__, which a subclass hook passes its call on to, does nothing.
  if (name == "__init__" || (name == "__init_subclass__" && class_record_of(m.heap, self)))
    return heap_alloc(m.heap, BoundMethodObject{builtin_object(m, Builtin::BaseInit),
                                                new_ref(m, self)});
  if (name == "__call__" && class_record_of(m.heap, self)) return new_base_op(m, self, name);
  if (name == "__setattr__" || name == "__getattribute__")
    return heap_alloc(m.heap, BoundMethodObject{builtin_object(m, name == "__setattr__"
                                                                      ? Builtin::ObjectSetattr
                                                                      : Builtin::ObjectGetattribute),
                                                new_ref(m, self)});
  if (heap_slot(m.heap, class_of(m.heap, self)))
    if (const Value* wrapped = wrapped_vp_value(m.heap, self); wrapped && *wrapped != self) {
      if (name.size() >= 2 && name.substr(0, 2) == "__" && name.substr(name.size() - 2) == "__")
        return new_base_op(m, *wrapped, name);
      return get_attr(m, *wrapped, name);
    }
  return vesk_pal::fail(
      pyerr_new("AttributeError", "'super' object has no attribute '" + std::string(name) + "'"));
}

// Whether values of builtin type `b` answer the special method: numbers are neither
// containers nor iterable, immutable sequences take no item stores, sets no items at all.
bool builtin_type_has_dunder(Builtin b, std::string_view name) {
  const bool item = name == "__getitem__" || name == "__setitem__" || name == "__delitem__";
  const bool store = name == "__setitem__" || name == "__delitem__";
  const bool container = item || name == "__iter__" || name == "__len__" || name == "__contains__";
  switch (b) {
    case Builtin::Int:
    case Builtin::Float:
      return !container;
    case Builtin::Str:
    case Builtin::Bytes:
    case Builtin::Tuple:
      return !store && name != "__sub__";
    case Builtin::Set:
      return !item && name != "__add__" && name != "__mul__";
    case Builtin::Dict:
      return name != "__add__" && name != "__mul__" && name != "__sub__";
    case Builtin::List:
    case Builtin::ByteArray:
      return name != "__sub__";
    default:
      return true;
  }
}

// A builtin class's line of ancestors, itself first and object last: exceptions follow their
// parent names; every other builtin type derives from object alone, as issubclass answers.
std::vector<BuiltinId> builtin_ancestors(BuiltinId id) {
  std::vector<BuiltinId> line{id};
  if (id.variant == Builtin::Object) return line;
  if (id.variant == Builtin::Exc) {
    std::string_view parent = kBuiltinExceptionTable[id.byte].parent;
    while (!parent.empty()) {
      const std::optional<uint8_t> index = builtin_exception_index(parent);
      if (!index) break;
      line.push_back(BuiltinId::exc(*index));
      parent = kBuiltinExceptionTable[*index].parent;
    }
  }
  line.push_back(BuiltinId::of(Builtin::Object));
  return line;
}

VmResult<Value> builtin_getattr(Machine& m, Value v, std::string_view name) {
  const BuiltinId id = heap_get<BuiltinObject>(m.heap, v)->id;
  if ((name == "__mro__" || name == "__bases__") && builtin_is_class(id)) {
    const std::vector<BuiltinId> line = builtin_ancestors(id);
    std::vector<Value> items;
    if (name == "__mro__") {
      for (const BuiltinId& c : line) items.push_back(intern_builtin_object(m, c));
    } else if (line.size() > 1) {
      items.push_back(intern_builtin_object(m, line[1]));
    }
    return heap_new_tuple(m.heap, std::move(items));
  }
  if (std::optional<BuiltinId> attr = builtin_type_attr(id.variant, name))
    return intern_builtin_object(m, *attr);
  const Builtin b = id.variant;
  if (b == Builtin::List || b == Builtin::Dict || b == Builtin::Set || b == Builtin::ByteArray) {
    if (name == "__hash__") return Value::none();
    if (name == "__init__") return builtin_object(m, Builtin::BaseInit);
  }
  if ((b == Builtin::Object || b == Builtin::Type) && name == "__init__")
    return builtin_object(m, Builtin::BaseInit);
  // type.__call__(cls, ...): the plain class call that a metaclass's own __call__ builds on.
  if (b == Builtin::Type && name == "__call__") return new_type_method(m, name, id);
  if (std::optional<std::string_view> type = builtin_type_name(b))
    if (builtin_method_names(*type, name) || (is_type_dunder(name) && builtin_type_has_dunder(b, name)))
      return new_type_method(m, name, id);
  // A native class: its other attributes are its module's entries "Class.name".
  if (b == Builtin::Native && native_is_class(id.first, id.second) && name != "__name__") {
    const std::string_view cls = native_function_name(id.first, id.second);
    const std::string entry = vesk_pal::cat(cls, ".", name);
    const uint16_t module = id.first;
    const auto make = [&](bool& keep) {
      bool per_read = false;
      std::optional<Value> made = native_module_attr(m, module, entry, &per_read);
      keep = !per_read;
      return made;
    };
    if (std::optional<Value> v =
            cached_module_value(m, native_module_table()[module].name, entry, make))
      return *v;
    return vesk_pal::fail(pyerr_new(
        "AttributeError", vesk_pal::cat("type object '", cls, "' has no attribute '", name, "'")));
  }
  // Builtin functions and types are module-level: their qualified name is their name.
  if (name == "__name__" || name == "__qualname__") {
    std::string_view full = builtin_name(id);
    const size_t dot = full.rfind('.');
    return heap_new_str(m.heap, std::string(dot == std::string_view::npos ? full : full.substr(dot + 1)));
  }
  return vesk_pal::fail(attribute_missing(type_name(m.heap, v), name));
}

// errno, strerror, filename and filename2 of an OSError that was not given them: None.
bool os_error_field_unset(const ExceptionRecord& rec, std::string_view name) {
  static const uint8_t os_error = *builtin_exception_index("OSError");
  return (name == "errno" || name == "strerror" || name == "filename" || name == "filename2") &&
         exc_is_subclass(rec.exc_index, os_error);
}

VmResult<Value> exception_attr(Machine& m, Value v, std::string_view name) {
  ExceptionRecord& rec = *heap_get<ExceptionObject>(m.heap, v)->record;
  if (name == "args") {
    if (!rec.args_tuple.is_handle()) {
      std::vector<Value> items;
      for (Value a : rec.args) items.push_back(new_ref(m, a));
      rec.args_tuple = heap_new_tuple(m.heap, std::move(items));
    }
    return new_ref(m, rec.args_tuple);
  }
  static const uint8_t stop_iteration = *builtin_exception_index("StopIteration");
  if (name == "value" && rec.exc_index == stop_iteration)
    return rec.args.empty() ? Value::none() : new_ref(m, rec.args[0]);
  for (const auto& [n, value] : rec.attrs)
    if (n == name) return new_ref(m, value);
  if (os_error_field_unset(rec, name)) return Value::none();
  if (name == "__cause__" || name == "__context__" || name == "__traceback__") return Value::none();
  if (name == "__suppress_context__") return Value::from_bool(false);
  return vesk_pal::fail(attribute_missing(type_name(m.heap, v), name));
}

// A function of a form's module named form name, a dot and `name`.
std::optional<Value> form_function(Machine& m, const InstanceRecord& rec, std::string_view name) {
  if (rec.form_module >= m.code_objects.size()) return std::nullopt;
  const std::string qualified = rec.name + "." + std::string(name);
  for (const auto& [fname, fn] : m.code_objects[rec.form_module]->functions_by_name)
    if (fname == qualified) {
      const FunctionObject* f = heap_get<FunctionObject>(m.heap, fn);
      if (!f) return std::nullopt;
      auto record = std::make_unique<FunctionRecord>();
      record->module_index = f->record->module_index;
      record->function_index = f->record->function_index;
      record->param_names = f->record->param_names;
      record->has_star = f->record->has_star;
      return heap_alloc(m.heap, FunctionObject{std::move(record)});
    }
  return std::nullopt;
}

VmResult<Value> plain_instance_attr(Machine& m, Value v, std::string_view name) {
  const InstanceObject& inst = *heap_get<InstanceObject>(m.heap, v);
  if (const AttrEntry* e = find_attr_entry(inst.attrs, name)) return new_ref(m, e->value);
  const InstanceRecord& rec = inst.info();
  if (rec.form_marker == 1)
    if (std::optional<Value> fn = form_function(m, rec, name)) return *fn;
  if (!rec.host_name.empty() && m.host) {
    // A host that cannot answer leaves the read to the error below.
    HostResult<HostValue> r = m.host->get_attribute(m, HostPath{rec.host_name}, std::string(name));
    if (r) return from_host_value(m, std::move(*r));
  }
  // A form's miss names the form itself (its name text), an object() instance "object".
  const std::string_view owner = rec.name.empty() ? type_name(m.heap, v) : std::string_view(rec.name);
  return vesk_pal::fail(attribute_missing(owner, name));
}

// What a property, staticmethod or classmethod object answers: its functions and the
// descriptor methods, which the method-wrapper runs. A property's deleter is never kept.
std::optional<VmResult<Value>> descriptor_getattr(Machine& m, Value v, std::string_view name) {
  const DescriptorObject& d = *heap_get<DescriptorObject>(m.heap, v);
  const bool property = d.sort == DescriptorSort::Property;
  if (name == "__get__" ||
      (property && (name == "__set__" || name == "__delete__" || name == "getter" ||
                    name == "setter" || name == "deleter")))
    return new_base_op(m, v, name);
  if (property) {
    if (name == "fget") return VmResult<Value>(new_ref(m, d.first));
    if (name == "fset")
      return VmResult<Value>(heap_slot(m.heap, d.second) ? new_ref(m, d.second) : Value::none());
    if (name == "fdel") return VmResult<Value>(Value::none());
  } else if (name == "__func__" || name == "__wrapped__") {
    return VmResult<Value>(new_ref(m, d.first));
  }
  return std::nullopt;
}

VmResult<Value> generic_getattr(Machine& m, Value v, std::string_view name) {
  const HeapKind kind = heap_kind(m.heap, v);
  switch (kind) {
    case HeapKind::Str:
    case HeapKind::Bytes:
    case HeapKind::ByteArray:
    case HeapKind::BigInt:
    case HeapKind::List:
    case HeapKind::Tuple:
    case HeapKind::Dict:
    case HeapKind::Set:
      if (is_value_dunder(name)) return new_base_op(m, v, name);
      if (kind != HeapKind::BigInt && builtin_method_names(type_name(m.heap, v), name))
        return new_bound_native(m, name, type_name(m.heap, v), v);
      break;
    case HeapKind::Builtin:
      return builtin_getattr(m, v, name);
    case HeapKind::Slice: {
      const SliceObject& s = *heap_get<SliceObject>(m.heap, v);
      if (name == "start") return new_ref(m, s.start);
      if (name == "stop") return new_ref(m, s.stop);
      if (name == "step") return new_ref(m, s.step);
      break;
    }
    case HeapKind::HostObject: {
      if (!m.host) return vesk_pal::fail(no_host_error());
      const HostPath path = heap_get<HostObjectData>(m.heap, v)->path;
      HostResult<HostValue> r = m.host->get_attribute(m, path, std::string(name));
      if (!r) return vesk_pal::fail(pyerr_from_host_error(m, r.error(), true));
      return from_host_value(m, std::move(*r));
    }
    case HeapKind::Instance:
      return plain_instance_attr(m, v, name);
    case HeapKind::Exception:
      return exception_attr(m, v, name);
    case HeapKind::File: {
      const FileRecord* f = heap_get<FileObject>(m.heap, v)->record.get();
      if (f && name == "name") return heap_new_str(m.heap, f->path);
      if (f && name == "mode") return heap_new_str(m.heap, f->mode);
      if (f && name == "closed") return Value::from_bool(f->closed);
      return vesk_pal::fail(attribute_missing("_io.TextIOWrapper", name));
    }
    case HeapKind::Module:
      return module_getattr(m, v, name);
    case HeapKind::ScriptModule:
      return script_module_getattr(m, heap_get<ScriptModuleObject>(m.heap, v)->record->module_index,
                                   name);
    case HeapKind::Native:
      return native_getattr(m, v, name);
    case HeapKind::Function:
      if (std::optional<VmResult<Value>> r = function_getattr(m, v, name)) return std::move(*r);
      break;
    case HeapKind::Descriptor:
      if (std::optional<VmResult<Value>> r = descriptor_getattr(m, v, name)) return std::move(*r);
      break;
    case HeapKind::BoundMethod: {
      // The receiver and the function; any other name is the function's (its names, what
      // functools.wraps stored on it), a miss included, as in CPython.
      const BoundMethodObject& b = *heap_get<BoundMethodObject>(m.heap, v);
      if (name == "__self__") return new_ref(m, b.self);
      if (name == "__func__") return new_ref(m, b.function);
      const Value f = new_ref(m, b.function);
      VmResult<Value> r = get_attr(m, f, name);
      value_decref(m.heap, f);
      return r;
    }
    default:
      break;
  }
  return vesk_pal::fail(attribute_missing(type_name(m.heap, v), name));
}

}  // namespace

void attr_list_store(Heap& heap, AttrList& attrs, std::string_view name, Value v) {
  for (AttrEntry& e : attrs)
    if (same_name(e.name, name)) {
      const Value old = e.value;
      e.value = v;
      value_decref(heap, old);
      return;
    }
  attrs.push_back({intern_attr_name(heap, name), v});
}

std::optional<Value> class_lookup(Machine& m, Value cls, std::string_view name) {
  const ClassRecord* rec = class_record_of(m.heap, cls);
  if (!rec) return std::nullopt;
  // A class without ancestors is one short scan; the cache pays off along resolution orders.
  if (rec->mro.empty()) {
    const AttrEntry* e = find_attr_entry(rec->attrs, name);
    return e ? std::optional<Value>(e->value) : std::nullopt;
  }
  ClassLookupCache& cache = lookup_cache(m);
  // FNV-1a over the name: special-method names are short, and a hit must stay cheap.
  uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : name) h = (h ^ c) * 0x100000001b3ull;
  const uint32_t slot = cls.slot();
  ClassLookupCache::TextLookup& e =
      cache.texts[table_position(slot, h, ClassLookupCache::kTextLookups)];
  if (e.epoch == cache.epoch && e.cls == slot && e.hash == static_cast<uint32_t>(h) && same_text(e.name, name)) {
    if (!e.found) return std::nullopt;
    if (std::optional<Value> v = read_location(m.heap, e.at, name)) return v;
  }
  const std::optional<AttrLocation> at = locate(m.heap, cls, *rec, name);
  e.epoch = cache.epoch;
  e.cls = slot;
  e.hash = static_cast<uint32_t>(h);
  e.name.assign(name);
  e.found = at.has_value();
  if (!at) return std::nullopt;
  e.at = *at;
  return read_location(m.heap, *at, name);
}

namespace {

// Whether `v` is a function of the library module the builtins written in VoraRa live in.
bool library_function(Machine& m, std::optional<Value> v) {
  const FunctionObject* fn = v ? heap_get<FunctionObject>(m.heap, *v) : nullptr;
  return fn && fn->record && fn->record->module_index < m.code_objects.size() &&
         m.code_objects[fn->record->module_index]->module_name == "_vp_builtins";
}

bool class_is_plain(Machine& m, Value cls, uint16_t what) {
  ClassLookupCache::PlainClass* e =
      &lookup_cache(m).plain_classes[cls.slot() % ClassLookupCache::kPlainClasses];
  if (e->epoch == m.heap.class_epoch && e->cls == cls.slot()) {
    if (e->known & what) return (e->plain & what) != 0;
  }
  bool plain = false;
  if (what == ClassLookupCache::kPlainTruth) {
    plain = !class_lookup(m, cls, "__bool__") && !class_lookup(m, cls, "__len__");
  } else if (what == ClassLookupCache::kPlainEq) {
    plain = !class_lookup(m, cls, "__eq__");
  } else if (what == ClassLookupCache::kIdentityEq) {
    const ClassRecord* rec = class_record_of(m.heap, cls);
    plain = rec && !rec->has_exc_base && static_cast<uint8_t>(rec->builtin_base.variant) == 0xFF &&
            !class_lookup(m, cls, "__eq__") && !class_lookup(m, cls, "__ne__");
  } else if (what == ClassLookupCache::kNoDescriptorHooks) {
    plain = class_record_of(m.heap, cls) && !class_lookup(m, cls, "__get__") &&
            !class_lookup(m, cls, "__set__") && !class_lookup(m, cls, "__delete__");
  } else if (what == ClassLookupCache::kPlainHash) {
    const std::optional<Value> hook = class_lookup(m, cls, "__hash__");
    plain = !hook || hook->is_none();
  } else if (what == ClassLookupCache::kFrozenContains || what == ClassLookupCache::kFrozenWhole) {
    // The library's frozenset answers `in` from its `_items` set: so may the machine, while
    // nothing along the order reroutes that attribute's read. Its iteration and length are
    // that set's too while __iter__ and __len__ are the library's as well.
    const ClassRecord* rec = class_record_of(m.heap, cls);
    const auto library = [&](std::string_view name) { return library_function(m, class_lookup(m, cls, name)); };
    plain = rec && !rec->has_getattribute && !class_lookup(m, cls, "_items") && library("__contains__") &&
            (what == ClassLookupCache::kFrozenContains || (library("__iter__") && library("__len__")));
  } else if (what == ClassLookupCache::kFrozenOperand) {
    plain = class_is_plain(m, cls, ClassLookupCache::kFrozenWhole) && library_function(m, class_lookup(m, cls, "_other")) &&
            library_function(m, class_lookup(m, cls, "__eq__"));
  } else if (what == ClassLookupCache::kFrozenMaker) {
    plain = class_is_plain(m, cls, ClassLookupCache::kFrozenWhole) && !class_lookup(m, cls, "__init__") &&
            library_function(m, class_lookup(m, cls, "__new__"));
  } else if (const ClassRecord* rec = class_record_of(m.heap, cls)) {
    plain = !heap_slot(m.heap, rec->metaclass) && !rec->has_exc_base &&
            static_cast<uint8_t>(rec->builtin_base.variant) == 0xFF &&
            !class_lookup(m, cls, "__init__") && !class_lookup(m, cls, "__new__") &&
            !class_lookup(m, cls, "_vp_call_");
  }
  // class_lookup may have started a new cache for this epoch: the entry is found again.
  e = &lookup_cache(m).plain_classes[cls.slot() % ClassLookupCache::kPlainClasses];
  if (e->epoch != m.heap.class_epoch || e->cls != cls.slot()) {
    e->epoch = m.heap.class_epoch;
    e->cls = cls.slot();
    e->known = 0;
    e->plain = 0;
  }
  e->known |= what;
  if (plain) e->plain |= what;
  return plain;
}

}  // namespace

bool class_truth_is_plain(Machine& m, Value cls) {
  return class_is_plain(m, cls, ClassLookupCache::kPlainTruth);
}

bool class_eq_is_plain(Machine& m, Value cls) {
  return class_is_plain(m, cls, ClassLookupCache::kPlainEq);
}

bool class_eq_is_identity(Machine& m, Value cls) {
  return class_is_plain(m, cls, ClassLookupCache::kIdentityEq);
}

bool class_value_reads_as_is(Machine& m, Value v) {
  const InstanceObject* inst = heap_get<InstanceObject>(m.heap, v);
  return inst && class_is_plain(m, inst->cls, ClassLookupCache::kNoDescriptorHooks);
}

bool class_hash_is_plain(Machine& m, Value cls) {
  return class_is_plain(m, cls, ClassLookupCache::kPlainHash);
}

std::optional<Value> class_hash_hook(Machine& m, Value cls) {
  const ClassRecord* rec = class_record_of(m.heap, cls);
  if (!rec) return std::nullopt;
  if (!m.class_lookup_cache) m.class_lookup_cache = std::make_shared<ClassLookupCache>();
  ClassLookupCache::HashHook& e =
      m.class_lookup_cache->hash_hooks[cls.slot() % ClassLookupCache::kHashHooks];
  std::optional<Value> hook;
  if (e.epoch == m.heap.class_epoch && e.cls == cls.slot()) {
    if (!e.found) return std::nullopt;
    // Names are interned: the entry still there under the same name is the one found.
    if (const ClassRecord* owner = class_record_of(m.heap, Value::handle(e.at.owner));
        owner && e.at.index < owner->attrs.size() && owner->attrs[e.at.index].name == e.name)
      hook = owner->attrs[e.at.index].value;
  }
  if (!hook) {
    const std::optional<AttrLocation> at = locate(m.heap, cls, *rec, "__hash__");
    e.epoch = m.heap.class_epoch;
    e.cls = cls.slot();
    e.found = at.has_value();
    if (!at) return std::nullopt;
    e.at = *at;
    const AttrEntry& entry = class_record_of(m.heap, Value::handle(at->owner))->attrs[at->index];
    e.name = entry.name;
    hook = entry.value;
  }
  if (hook->is_none()) return std::nullopt;
  return hook;
}

LruHitCache& lru_hit_cache(Machine& m) {
  return lookup_cache(m).lru_hits;
}

bool class_contains_is_frozenset(Machine& m, Value cls) {
  return class_is_plain(m, cls, ClassLookupCache::kFrozenContains);
}

bool class_is_library_frozenset(Machine& m, Value cls) {
  return class_is_plain(m, cls, ClassLookupCache::kFrozenWhole);
}

Value frozenset_whole_items(Machine& m, Value v) {
  const InstanceObject* inst = heap_get<InstanceObject>(m.heap, v);
  if (!inst || !class_record_of(m.heap, inst->cls) || !class_is_library_frozenset(m, inst->cls))
    return Value{0};
  const AttrEntry* e = find_attr_entry(inst->attrs, "_items");
  if (!e || heap_kind(m.heap, e->value) != HeapKind::Set) return Value{0};
  return e->value;
}

namespace {

// The library frozenset's operators, answered on the sets its instances hold while the
// methods they go through are the library's own. Each gives what the method would return, or
// the unbound word (the method then runs) for anything else: an operand that is neither a
// builtin set nor a library frozenset read as its set, a subclass whose _other or __eq__ is
// its own, a frozenset class changed since the shortcut was set.
const Value kRunMethod = Value::unbound();

// An element whose hash and equality are the builtin ones: a number, a text, bytes, None, or a
// tuple of those.
bool plain_element(const Heap& heap, Value v, bool nested) {
  const HeapSlot* s = heap_slot(heap, v);
  if (!s) return true;
  switch (s->kind()) {
    case HeapKind::Str:
    case HeapKind::BigInt:
    case HeapKind::Bytes:
      return true;
    case HeapKind::Tuple:
      if (nested) return false;
      for (Value x : std::get<TupleObject>(s->object).items)
        if (!plain_element(heap, x, true)) return false;
      return true;
    default:
      return false;
  }
}

bool plain_elements(const Heap& heap, Value set) {
  for (const DictTable::Entry& e : std::get<SetObject>(heap_slot(heap, set)->object).table.entries())
    if (!plain_element(heap, e.key, false)) return false;
  return true;
}

// The set `self` holds, and its entry's name, when it is a library frozenset whose operators
// call the library's _other and __eq__; the zero word otherwise.
Value own_items(Machine& m, Value self, SharedName* name = nullptr) {
  const InstanceObject* inst = heap_get<InstanceObject>(m.heap, self);
  if (!inst || !class_record_of(m.heap, inst->cls) || !class_is_plain(m, inst->cls, ClassLookupCache::kFrozenOperand))
    return Value{0};
  for (const AttrEntry& e : inst->attrs)
    if (same_name(e.name, "_items")) {
      if (heap_kind(m.heap, e.value) != HeapKind::Set) return Value{0};
      if (name) *name = e.name;
      return e.value;
    }
  return Value{0};
}

// What `self._other(other)` gives, as a set to read (never changed): a library frozenset's
// set, or a builtin set whose copy (set(other)) runs no script __hash__; the zero word for
// the operands the method must see.
Value other_items(Machine& m, Value other) {
  if (heap_kind(m.heap, other) == HeapKind::Set) return plain_elements(m.heap, other) ? other : Value{0};
  return frozenset_whole_items(m, other);
}

// A union may have to ask an instance key's __eq__ whether an element is that key: the method
// runs then, and the set operator it reaches asks.
bool union_needs_no_script(const Machine& m, int code) {
  return code != static_cast<int>(BinaryCode::Or) || m.heap.registry.empty();
}

// A new instance of the library frozenset class `cls` holding `set` (whose reference it takes).
Value new_frozenset_of(Machine& m, Value cls, SharedName name, Value set) {
  const Value made = new_plain_instance(m, cls);
  heap_get<InstanceObject>(m.heap, made)->attrs.push_back({std::move(name), set});
  return made;
}

template <int Code>
Value algebra_shortcut(Machine& m, Value cls, std::span<const Value> args) {
  // The result is the library class's: a call of it still only runs its own __new__.
  const ClassObject* c = heap_get<ClassObject>(m.heap, cls);
  if (args.size() != 2 || !c || !c->record || !class_is_plain(m, cls, ClassLookupCache::kFrozenMaker) ||
      !union_needs_no_script(m, Code))
    return kRunMethod;
  SharedName name = nullptr;
  const Value mine = own_items(m, args[0], &name);
  const Value theirs = mine.bits ? other_items(m, args[1]) : Value{0};
  if (theirs.bits == 0) return kRunMethod;
  VmResult<Value> set = set_binary_op(m.heap, Code, mine, theirs);
  if (!set) return kRunMethod;
  return new_frozenset_of(m, cls, std::move(name), *set);
}

// set OP frozenset, through the frozenset's reflected method: a set.
template <int Code>
Value reflected_shortcut(Machine& m, Value, std::span<const Value> args) {
  if (args.size() != 2 || heap_kind(m.heap, args[1]) != HeapKind::Set || !union_needs_no_script(m, Code))
    return kRunMethod;
  const Value mine = own_items(m, args[0]);
  if (mine.bits == 0) return kRunMethod;
  VmResult<Value> set = set_binary_op(m.heap, Code, args[1], mine);
  return set ? *set : kRunMethod;
}

// __eq__ and __ne__ (which asks __eq__, so only while that is the library's too).
template <bool Equal>
Value equality_shortcut(Machine& m, Value, std::span<const Value> args) {
  if (args.size() != 2) return kRunMethod;
  const Value mine = own_items(m, args[0]);
  const Value theirs = mine.bits ? (heap_kind(m.heap, args[1]) == HeapKind::Set ? args[1] : frozenset_whole_items(m, args[1]))
                                 : Value{0};
  if (theirs.bits == 0) return kRunMethod;
  const bool same = value_eq(m.heap, mine, theirs);
  return Value::from_bool(same == Equal);
}

// A hash() result as the 64-bit number it is.
std::optional<int64_t> hash_bits(const Heap& heap, Value v) {
  if (v.is_small_int()) return v.as_small_int();
  const std::optional<BigInt> n = value_to_bigint(heap, v);
  if (!n || !n->fits_int64()) return std::nullopt;
  return n->to_int64();
}

// hash(fs): the hash the method keeps in `_hash` once made, or the hash of its length and the
// xor of its elements' hashes, kept there as the method keeps it. Only elements whose hashes
// run no script code, and only while `_hash` is a plain attribute (the class's None, no
// __setattr__ or descriptors to run on the store).
Value hash_shortcut(Machine& m, Value, std::span<const Value> args) {
  Heap& heap = m.heap;
  if (args.size() != 1) return kRunMethod;
  const Value set = frozenset_whole_items(m, args[0]);
  if (set.bits == 0 || !plain_elements(heap, set)) return kRunMethod;
  const InstanceObject* inst = heap_get<InstanceObject>(heap, args[0]);
  const ClassRecord* rec = class_record_of(heap, inst->cls);
  if (!rec || rec->has_setattr || rec->has_descriptors || rec->refuses_attr("_hash")) return kRunMethod;
  if (const std::optional<Value> kept = class_lookup(m, inst->cls, "_hash"); !kept || !kept->is_none())
    return kRunMethod;
  inst = heap_get<InstanceObject>(heap, args[0]);
  if (const AttrEntry* own = find_attr_entry(inst->attrs, "_hash"); own && !own->value.is_none()) {
    incref(heap, own->value);
    return own->value;
  }
  const ObjectCalls& calls = machine_object_calls(m);
  int64_t folded = 0;
  const DictTable& table = std::get<SetObject>(heap_slot(heap, set)->object).table;
  for (const DictTable::Entry& e : table.entries()) {
    VmResult<Value> h = hash_value(m, calls, e.key);
    if (!h) return kRunMethod;
    const std::optional<int64_t> bits = hash_bits(heap, *h);
    value_decref(heap, *h);
    if (!bits) return kRunMethod;
    folded ^= *bits;
  }
  const Value folded_value =
      Value::fits_small_int(folded) ? Value::small_int(folded) : bigint_to_value(heap, BigInt(folded));
  const Value pair = heap_new_tuple(heap, {Value::small_int(static_cast<int64_t>(table.size())), folded_value});
  VmResult<Value> made = hash_value(m, calls, pair);
  value_decref(heap, pair);
  if (!made) return kRunMethod;
  incref(heap, *made);
  attr_list_store(heap, heap_get<InstanceObject>(heap, args[0])->attrs, "_hash", *made);
  return *made;
}

struct FrozenShortcut {
  std::string_view name;
  FunctionRecord::Shortcut step;
};

constexpr int kOr = static_cast<int>(BinaryCode::Or);
constexpr int kAnd = static_cast<int>(BinaryCode::And);
constexpr int kSub = static_cast<int>(BinaryCode::Sub);
constexpr int kXor = static_cast<int>(BinaryCode::Xor);

constexpr FrozenShortcut kFrozenShortcuts[] = {
    {"__or__", &algebra_shortcut<kOr>},
    {"__and__", &algebra_shortcut<kAnd>},
    {"__sub__", &algebra_shortcut<kSub>},
    {"__xor__", &algebra_shortcut<kXor>},
    {"__ror__", &reflected_shortcut<kOr>},
    {"__rand__", &reflected_shortcut<kAnd>},
    {"__rsub__", &reflected_shortcut<kSub>},
    {"__rxor__", &reflected_shortcut<kXor>},
    {"__eq__", &equality_shortcut<true>},
    {"__ne__", &equality_shortcut<false>},
    {"__hash__", &hash_shortcut},
};

}  // namespace

void attach_frozenset_shortcuts(Machine& m, Value cls) {
  ClassObject* c = heap_get<ClassObject>(m.heap, cls);
  if (!c || !c->record) return;
  for (AttrEntry& a : c->record->attrs) {
    if (!library_function(m, a.value)) continue;
    FunctionRecord& rec = *heap_get<FunctionObject>(m.heap, a.value)->record;
    if (rec.shortcut) continue;
    for (const FrozenShortcut& k : kFrozenShortcuts)
      if (same_name(a.name, k.name)) {
        // The class is what the results are made of; the record holds one reference to it.
        incref(m.heap, cls);
        const Value old = rec.shortcut_data;
        rec.shortcut_data = cls;
        rec.shortcut = k.step;
        value_decref(m.heap, old);
        break;
      }
  }
}

bool class_call_is_plain(Machine& m, Value cls) {
  return class_is_plain(m, cls, ClassLookupCache::kPlainCall);
}

std::optional<Value> plain_init(Machine& m, Value cls) {
  const ClassRecord* rec = class_record_of(m.heap, cls);
  if (!rec) return std::nullopt;
  {
    ClassLookupCache& cache = lookup_cache(m);
    if (auto it = cache.plain_inits.find(cls.slot()); it != cache.plain_inits.end()) {
      if (!it->second) return std::nullopt;
      if (std::optional<Value> v = read_location(m.heap, *it->second, "__init__")) return v;
    }
  }
  std::optional<AttrLocation> init;
  if (!heap_slot(m.heap, rec->metaclass) && !rec->has_exc_base &&
      static_cast<uint8_t>(rec->builtin_base.variant) == 0xFF && !class_lookup(m, cls, "__new__") &&
      !class_lookup(m, cls, "_vp_call_"))
    if (std::optional<AttrLocation> at = locate(m.heap, cls, *rec, "__init__");
        at && heap_kind(m.heap, *read_location(m.heap, *at, "__init__")) == HeapKind::Function)
      init = at;
  lookup_cache(m).plain_inits[cls.slot()] = init;
  if (!init) return std::nullopt;
  return read_location(m.heap, *init, "__init__");
}

namespace {
// The script function a class's __new__ entry stands for: the function itself or the one a
// staticmethod wrapper holds.
std::optional<Value> new_function_of(const Heap& heap, Value v) {
  if (const DescriptorObject* d = heap_get<DescriptorObject>(heap, v)) {
    if (d->sort != DescriptorSort::StaticMethod) return std::nullopt;
    v = d->first;
  }
  if (heap_kind(heap, v) != HeapKind::Function) return std::nullopt;
  return v;
}
}  // namespace

namespace {
// The __new__ a class call runs alone: no metaclass to ask first, no hook, and an __init__
// along the class's order exactly when `with_init` (then the call runs that __init__ on what
// __new__ gives). Each answer is kept per class in its own map.
std::optional<Value> plain_new_of(Machine& m, Value cls, bool with_init) {
  const ClassRecord* rec = class_record_of(m.heap, cls);
  if (!rec) return std::nullopt;
  {
    ClassLookupCache& cache = lookup_cache(m);
    const auto& known = with_init ? cache.plain_new_inits : cache.plain_news;
    if (auto it = known.find(cls.slot()); it != known.end()) {
      if (!it->second) return std::nullopt;
      if (std::optional<Value> v = read_location(m.heap, *it->second, "__new__"))
        return new_function_of(m.heap, *v);
    }
  }
  std::optional<AttrLocation> ctor;
  if (!heap_slot(m.heap, rec->metaclass) && !class_lookup(m, cls, "_vp_call_") &&
      class_lookup(m, cls, "__init__").has_value() == with_init)
    if (std::optional<AttrLocation> at = locate(m.heap, cls, *rec, "__new__");
        at && new_function_of(m.heap, *read_location(m.heap, *at, "__new__")))
      ctor = at;
  ClassLookupCache& cache = lookup_cache(m);
  (with_init ? cache.plain_new_inits : cache.plain_news)[cls.slot()] = ctor;
  if (!ctor) return std::nullopt;
  return new_function_of(m.heap, *read_location(m.heap, *ctor, "__new__"));
}
}  // namespace

std::optional<Value> plain_new(Machine& m, Value cls) { return plain_new_of(m, cls, false); }

std::optional<Value> plain_new_with_init(Machine& m, Value cls) { return plain_new_of(m, cls, true); }

bool plain_new_at(Machine& m, Value cls, uint32_t* owner, uint32_t* index) {
  if (!plain_new(m, cls)) return false;
  const ClassLookupCache& cache = lookup_cache(m);
  auto it = cache.plain_news.find(cls.slot());
  if (it == cache.plain_news.end() || !it->second) return false;
  *owner = it->second->owner;
  *index = it->second->index;
  return true;
}

bool plain_init_at(Machine& m, Value cls, uint32_t* owner, uint32_t* index) {
  if (!plain_init(m, cls)) return false;
  const ClassLookupCache& cache = lookup_cache(m);
  auto it = cache.plain_inits.find(cls.slot());
  if (it == cache.plain_inits.end() || !it->second) return false;
  *owner = it->second->owner;
  *index = it->second->index;
  return true;
}

bool class_lookup_at(Machine& m, Value cls, SharedName name, uint32_t* owner, uint32_t* index) {
  const ClassRecord* rec = class_record_of(m.heap, cls);
  if (!rec) return false;
  if (!m.class_lookup_cache) m.class_lookup_cache = std::make_shared<ClassLookupCache>();
  const uint32_t slot = cls.slot();
  ClassLookupCache::NamedLookup& e = m.class_lookup_cache->named[table_position(
      slot, reinterpret_cast<uintptr_t>(name), ClassLookupCache::kNamedLookups)];
  if (e.epoch != m.heap.class_epoch || e.cls != slot || e.name != name) {
    const std::optional<AttrLocation> at = locate(m.heap, cls, *rec, *name);
    e.epoch = m.heap.class_epoch;
    e.name = name;
    e.cls = slot;
    e.found = at.has_value();
    if (at) e.at = *at;
  }
  if (!e.found) return false;
  *owner = e.at.owner;
  *index = e.at.index;
  return true;
}

SharedName plain_field_store(Machine& m, Value cls, Value name) {
  Heap& heap = m.heap;
  const StrObject* text = heap_get<StrObject>(heap, name);
  if (!text) return nullptr;
  ClassLookupCache::FieldStore& e =
      lookup_cache(m).field_stores[table_position(cls.bits, name.bits, ClassLookupCache::kFieldStores)];
  if (e.epoch == heap.class_epoch && e.cls == cls.slot() && e.name_bits == name.bits && e.name &&
      same_text(*e.name, text->text))
    return e.name;
  const ClassRecord* rec = class_record_of(heap, cls);
  if (!rec || rec->has_descriptors || text->text == "__class__" || rec->refuses_attr(text->text)) return nullptr;
  // A property of the name, anywhere along the order, takes the store.
  if (const std::optional<Value> found = class_lookup(m, cls, text->text))
    if (const DescriptorObject* d = heap_get<DescriptorObject>(heap, *found); d && d->sort == DescriptorSort::Property)
      return nullptr;
  text = heap_get<StrObject>(heap, name);
  const SharedName shared = intern_attr_name(heap, text->text);
  e.epoch = heap.class_epoch;
  e.cls = cls.slot();
  e.name_bits = name.bits;
  e.name = shared;
  return shared;
}

void class_attrs_changed(Machine& m) {
  ++m.heap.class_epoch;
}

int descriptor_kind_of(Machine& m, Value v) {
  const InstanceObject* inst = heap_get<InstanceObject>(m.heap, v);
  if (!inst || !class_record_of(m.heap, inst->cls)) return 2;
  const Value cls = inst->cls;
  if (class_lookup(m, cls, "__set__") || class_lookup(m, cls, "__delete__")) return 1;
  if (class_lookup(m, cls, "__get__")) return 0;
  return 2;
}

PyErr attribute_missing(std::string_view type, std::string_view name) {
  return pyerr_new("AttributeError",
                   vesk_pal::cat("'", type, "' object has no attribute '", name, "'"));
}

bool binds_to_instances(const Machine& m, Value v) {
  if (heap_kind(m.heap, v) == HeapKind::Function) return true;
  const BuiltinObject* b = heap_get<BuiltinObject>(m.heap, v);
  return b && b->id.variant == Builtin::Native && native_binds(b->id.first, b->id.second);
}

VmResult<Value> bind_attribute(Machine& m, Value found, Value instance, Value owner) {
  const bool has_instance = heap_slot(m.heap, instance) != nullptr;
  switch (heap_kind(m.heap, found)) {
    case HeapKind::Builtin:
      if (has_instance && binds_to_instances(m, found))
        return heap_alloc(m.heap, BoundMethodObject{new_ref(m, found), new_ref(m, instance)});
      return new_ref(m, found);
    case HeapKind::Function:
      if (has_instance)
        return heap_alloc(m.heap, BoundMethodObject{new_ref(m, found), new_ref(m, instance)});
      return new_ref(m, found);
    case HeapKind::Descriptor: {
      const DescriptorObject& d = *heap_get<DescriptorObject>(m.heap, found);
      switch (d.sort) {
        case DescriptorSort::StaticMethod:
          return new_ref(m, d.first);
        case DescriptorSort::ClassMethod:
          return heap_alloc(m.heap, BoundMethodObject{new_ref(m, d.first), new_ref(m, owner)});
        case DescriptorSort::Property: {
          if (!has_instance) return new_ref(m, found);
          const Value getter = new_ref(m, d.first);
          VmResult<Value> r = call_object(m, getter, {&instance, 1});
          value_decref(m.heap, getter);
          return r;
        }
      }
      break;
    }
    default:
      break;
  }
  return new_ref(m, found);
}

std::optional<VmResult<Value>> instance_getattr(Machine& m, Value instance, std::string_view name,
                                                bool hooks, bool* missing) {
  const InstanceObject* inst = heap_get<InstanceObject>(m.heap, instance);
  if (!inst) return std::nullopt;
  const Value cls = inst->cls;
  const ClassRecord* rec = class_record_of(m.heap, cls);
  if (!rec) return std::nullopt;

  if (hooks && rec->has_getattribute) {
    bool absent = false;
    VmResult<Value> r = call_with_name(m, instance, "__getattribute__", name, &absent);
    if (!absent) {
      if (r || !is_attribute_miss(m, r.error()) || !class_lookup(m, cls, "__getattr__")) return r;
      discard_pyerr(m, r.error());
      VmResult<Value> g = call_with_name(m, instance, "__getattr__", name, &absent);
      if (!absent) return g;
    }
  }
  // Hooks may have run script code: the record is read again below.
  if (rec->has_descriptors) {
    if (std::optional<Value> found = class_lookup(m, cls, name)) {
      const Value v = *found;
      // A property is a data descriptor: it comes before the instance's own attributes.
      if (const DescriptorObject* d = heap_get<DescriptorObject>(m.heap, v);
          d && d->sort == DescriptorSort::Property) {
        const Value held = new_ref(m, v);
        VmResult<Value> r = bind_attribute(m, held, instance, cls);
        value_decref(m.heap, held);
        return r;
      }
      const int kind = descriptor_kind_of(m, v);
      const InstanceObject& io = *heap_get<InstanceObject>(m.heap, instance);
      if (kind == 1 || (kind == 0 && !find_attr_entry(io.attrs, name))) {
        incref(m.heap, v);
        const Value args[2] = {instance, cls};
        std::optional<VmResult<Value>> r = call_special_method(m, v, "__get__", args);
        if (r) {
          value_decref(m.heap, v);
          return std::move(*r);
        }
        return VmResult<Value>(v);
      }
    }
  }
  if (name == "__class__") return VmResult<Value>(new_ref(m, cls));
  const InstanceObject& io = *heap_get<InstanceObject>(m.heap, instance);
  if (const AttrEntry* e = find_attr_entry(io.attrs, name)) return VmResult<Value>(new_ref(m, e->value));
  if (std::optional<Value> found = class_lookup(m, cls, name)) {
    const Value v = new_ref(m, *found);
    VmResult<Value> r = bind_attribute(m, v, instance, cls);
    value_decref(m.heap, v);
    return r;
  }
  if (const Value* wrapped = wrapped_vp_value(m.heap, instance); wrapped && *wrapped != instance) {
    const Value w = new_ref(m, *wrapped);
    VmResult<Value> r = get_attr(m, w, name);
    value_decref(m.heap, w);
    // A name the wrapped value lacks is the instance's miss: its __getattr__ answers, and the
    // error names the instance's class.
    if (r || !is_attribute_miss(m, r.error())) return r;
    discard_pyerr(m, r.error());
  }
  if (hooks && class_lookup(m, cls, "__getattr__")) {
    bool absent = false;
    VmResult<Value> g = call_with_name(m, instance, "__getattr__", name, &absent);
    if (absent) return VmResult<Value>(vesk_pal::fail(pyerr_new("AttributeError", std::string(name))));
    return g;
  }
  if (missing) {
    *missing = true;
    return VmResult<Value>(Value::none());
  }
  return VmResult<Value>(vesk_pal::fail(attribute_missing(rec->name, name)));
}

std::optional<VmResult<Value>> class_getattr_plain(Machine& m, Value cls, std::string_view name) {
  if (heap_kind(m.heap, cls) != HeapKind::Class || !class_record_of(m.heap, cls)) return std::nullopt;
  return class_getattr(m, cls, name, nullptr, false);
}

VmResult<Value> get_attr_or_miss(Machine& m, Value v, std::string_view name, bool* missing) {
  switch (heap_kind(m.heap, v)) {
    case HeapKind::Instance:
      if (auto r = instance_getattr(m, v, name, true, missing)) return std::move(*r);
      break;
    case HeapKind::Class:
      if (class_record_of(m.heap, v)) return class_getattr(m, v, name, missing);
      break;
    default:
      break;
  }
  return get_attr(m, v, name);
}

VmResult<Value> get_attr(Machine& m, Value v, std::string_view name) {
  switch (heap_kind(m.heap, v)) {
    case HeapKind::Instance:
      if (auto r = instance_getattr(m, v, name, true)) return std::move(*r);
      break;
    case HeapKind::Exception: {
      const Value cls = class_of(m.heap, v);
      if (!class_record_of(m.heap, cls)) break;
      if (name == "__class__") return new_ref(m, cls);
      for (const auto& [n, value] : heap_get<ExceptionObject>(m.heap, v)->record->attrs)
        if (n == name) return new_ref(m, value);
      if (std::optional<Value> found = class_lookup(m, cls, name)) {
        const Value f = new_ref(m, *found);
        VmResult<Value> r = bind_attribute(m, f, v, cls);
        value_decref(m.heap, f);
        return r;
      }
      break;
    }
    case HeapKind::Class:
      if (class_record_of(m.heap, v)) return class_getattr(m, v, name);
      break;
    case HeapKind::Super:
      return super_getattr(m, v, name);
    default:
      break;
  }
  return generic_getattr(m, v, name);
}

}  // namespace vorara_max
