// vars_dict, dir_names and hash().
#include "vorara-max/classes/relations.h"

#include <set>

#include "vorara-max/classes/classes.h"
#include "vorara-max/dict.h"
#include "vorara-max/machine.h"
#include "vorara-max/binding/builtin_names.h"
#include "vorara-max/type_name.h"

#if __has_include("vorara-max/binding/native_table.h")
#include "vorara-max/binding/native_table.h"
#define VORARA_HAVE_NATIVE_TABLE 1
#endif

namespace vorara_max {
namespace {

// Fixed, so that hash(None) is the same in every run.
constexpr int64_t kNoneHash = 1597463007;
// The entry set_vp_value writes for a builtin base's value. It is internal, so vars_dict and the
// instance part of dir_names leave it out.
constexpr std::string_view kVpValue = "__vp_value__";

// A dict of (name, value) pairs with new str keys; the values are borrowed.
template <class Pairs, class NameOf, class ValueOf>
VmResult<Value> dict_of(Heap& heap, const Pairs& attrs, NameOf name_of, ValueOf value_of) {
  std::vector<std::pair<Value, Value>> pairs;
  for (const auto& e : attrs) {
    const std::string_view name = name_of(e);
    if (name == kVpValue) continue;
    pairs.push_back({heap_new_str(heap, std::string(name)), value_of(e)});
  }
  VmResult<Value> d = dict_from_pairs(heap, pairs);
  // The keys were made here and are released here, also when the dict could not be made. This
  // relies on the dict holding its own references.
  for (auto& p : pairs) value_decref(heap, p.first);
  return d;
}

// A dict of a namespace's attributes under the names' shared strs and their kept hashes.
// A class made from a namespace with keys other than strs may hold one name twice; the
// later value wins, as a dict of the pairs would keep it.
Value dict_of_attrs(Heap& heap, const AttrList& attrs) {
  DictTable table;
  table.reserve(attrs.size());
  for (const AttrEntry& e : attrs) {
    if (*e.name == kVpValue) continue;
    // This reference goes to the table with the new entry, or is released below if the name is
    // already there.
    const Value key = attr_name_str(heap, e.name);
    incref(heap, e.value);
    // With x stored as 1 and then as 2, the dict ends with one entry x: 2 in the place of the
    // first. The first entry keeps its key, so the second key and the old value are released. The
    // lookup has to use the same hash as the append below, or the earlier entry would not be
    // found.
    if (const size_t at = table.find_str_pos(*e.name, e.name->index_hash); at != DictTable::npos) {
      DictTable::Entry& old = table.entry(at);
      value_decref(heap, key);
      value_decref(heap, old.value);
      old.value = e.value;
      continue;
    }
    table.append(DictKey{KeyStr{*e.name}}, e.name->index_hash, key, e.value);
  }
  return heap_alloc(heap, DictObject{std::move(table)});
}

// Collects the names of the class and of all classes in its method order. Overridden names fall
// together in the set, and entries without a class record are passed over.
void class_names(const Heap& heap, Value cls, std::set<std::string>& out) {
  const ClassRecord* rec = class_payload(heap, cls);
  if (!rec) return;
  for (const AttrEntry& e : rec->attrs) out.emplace(*e.name);
  for (Value base : rec->mro)
    if (const ClassRecord* b = class_payload(heap, base))
      for (const AttrEntry& e : b->attrs) out.emplace(*e.name);
}

}  // namespace

// The dict is a new one each time, so changing it does not change the object's attributes. An
// object() without a class has no __dict__ and ends in the TypeError, as do values of other kinds.
VmResult<Value> vars_dict(Machine& m, Value v) {
  Heap& heap = m.heap;
  if (const ExceptionObject* e = heap_get<ExceptionObject>(heap, v); e && e->record)
    return dict_of(
        heap, e->record->attrs, [](const auto& p) { return std::string_view(p.first); },
        [](const auto& p) { return p.second; });
  if (const ClassRecord* rec = class_payload(heap, v)) return dict_of_attrs(heap, rec->attrs);
  if (const InstanceObject* i = heap_get<InstanceObject>(heap, v);
      i && (heap_slot(heap, i->cls) || i->info().name != "object"))
    return dict_of_attrs(heap, i->attrs);
  return vesk_pal::fail(pyerr_new("TypeError", "vars() argument must have __dict__ attribute"));
}

// Names come out once each and sorted, since they pass through a std::set. Values of a kind not
// handled below give an empty list.
std::vector<std::string> dir_names(Machine& m, Value v) {
  Heap& heap = m.heap;
  std::set<std::string> names;
  if (const InstanceObject* i = heap_get<InstanceObject>(heap, v); i) {
    for (const AttrEntry& e : i->attrs)
      if (*e.name != kVpValue) names.emplace(*e.name);
    // The object's own names and its class's names go into one set, so an attribute that hides a
    // class attribute is listed once.
    class_names(heap, i->cls, names);
  } else if (const ExceptionObject* e = heap_get<ExceptionObject>(heap, v); e && e->record) {
    for (const auto& a : e->record->attrs) names.emplace(a.first);
    class_names(heap, e->record->cls, names);
  } else if (class_payload(heap, v)) {
    class_names(heap, v, names);
  } else if (const ScriptModuleObject* mod = heap_get<ScriptModuleObject>(heap, v);
             mod && mod->record && mod->record->module_index < m.code_objects.size()) {
    const CodeObject& code = *m.code_objects[mod->record->module_index];
    // The compiler's own globals ("<default f.x>", holding a default's value) are no names
    // of the module, as for globals().
    for (size_t g = 0; g < code.global_names.size() && g < code.globals.size(); ++g)
      if (!code.globals[g].is_unbound() && !code.global_names[g].starts_with('<'))
        names.emplace(code.global_names[g]);
    // A top-level def the module keeps outside its globals holds its function all the same,
    // as a read of the module's attribute finds it; methods and lambdas have no such name.
    for (const auto& [name, fn] : code.functions_by_name)
      if (!name.empty() && name.find_first_of(".<") == std::string::npos) names.emplace(name);
  }
  // Sorted by bytes, so capitals come first: b, a and B come out as B, a, b.
  return std::vector<std::string>(names.begin(), names.end());
}

Value names_to_str_objects(Machine& m, const std::vector<std::string>& names) {
  std::vector<Value> items;
  items.reserve(names.size());
  // The reference to each new str passes to the list, so there is nothing to release here.
  for (const std::string& n : names) items.push_back(heap_new_str(m.heap, n));
  return heap_new_list(m.heap, std::move(items));
}

VmResult<Value> hash_value(Machine& m, const ObjectCalls& calls, Value v) {
  // to_dict_key is handed the heap and no machine, so anything that needs the machine has to
  // happen first. An error raised here is passed on as it is, ahead of the "unhashable type"
  // answer.
  if (calls.prepare_key_hash)
    if (VmResult<void> r = calls.prepare_key_hash(m, v); !r)
      return vesk_pal::fail(std::move(r.error()));
  std::optional<DictKey> key = to_dict_key(m.heap, v);
  if (!key)
    return vesk_pal::fail(
        pyerr_new("TypeError", "unhashable type: '" + std::string(type_name(m.heap, v)) + "'"));
  // An integer key is its own hash, so hash(5) is 5. A key that already carries a hash gives that
  // one, and the remaining kinds use the dict's own hash function.
  int64_t h = 0;
  if (key->kind() == DictKeyKind::None)
    h = kNoneHash;
  else if (const KeyInt* i = std::get_if<KeyInt>(&key->v))
    h = i->value;
  else if (const KeyHashed* hashed = std::get_if<KeyHashed>(&key->v))
    h = hashed->hash;
  else
    h = static_cast<int64_t>(dict_key_hash(*key));
  // Python keeps -1 as the error mark of its C hash functions, so hash(-1) is -2 there, and the
  // same holds here.
  if (h == -1) h = -2;
  // A hash can use all 64 bits; one too wide for a small int becomes a big integer with the same
  // value.
  if (Value::fits_small_int(h)) return Value::small_int(h);
  return bigint_to_value(m.heap, BigInt(h));
}

std::optional<BuiltinId> find_native_class(std::string_view name) {
#ifdef VORARA_HAVE_NATIVE_TABLE
  // A linear search in table order, so the first class with the name wins. The two positions found
  // become the id, which is why they are narrowed to 16 bits.
  const auto modules = native_module_table();
  for (size_t mod = 0; mod < modules.size(); ++mod)
    for (size_t entry = 0; entry < modules[mod].entries.size(); ++entry)
      if (modules[mod].entries[entry].is_class &&
          native_function_name(static_cast<uint16_t>(mod), static_cast<uint16_t>(entry)) == name)
        return BuiltinId::native(static_cast<uint16_t>(mod), static_cast<uint16_t>(entry));
#else
  (void)name;
#endif
  return std::nullopt;
}

std::string_view native_entry_name(const BuiltinId& id) {
#ifdef VORARA_HAVE_NATIVE_TABLE
  // The id's two numbers are read as module and entry indexes. An empty name means the table has
  // no entry for them, and builtin_name answers instead.
  if (std::string_view n = native_function_name(id.first, id.second); !n.empty()) return n;
#endif
  return builtin_name(id);
}

}  // namespace vorara_max
