// The attributes of script functions: the names the loader recorded, the defaults, and a
// __dict__ of their own that decorators such as functools.wraps copy and extend.
#include "machine/calls_internal.h"
#include "machine/internal.h"
#include "vorara-max/dict.h"
#include "vorara-max/machine/object_services.h"
#include "vorara-max/type_name.h"

namespace vorara_max {

namespace {

// Null both for a value that is no function and for a function without a record; the callers
// answer either with nullopt.
FunctionRecord* record_of(Heap& heap, Value fn) {
  FunctionObject* f = heap_get<FunctionObject>(heap, fn);
  return f ? f->record.get() : nullptr;
}

// The function's own dict, made on first use.
VmResult<Value> own_dict(Machine& m, FunctionRecord& rec) {
  // The returned value is borrowed: the reference belongs to the record, so a caller that hands
  // the dict out must incref it.
  if (!heap_get<DictObject>(m.heap, rec.attr_dict)) {
    VmResult<Value> d = dict_from_pairs(m.heap, {});
    if (!d) return d;
    rec.attr_dict = *d;
  }
  return rec.attr_dict;
}

}  // namespace

// The view points into the code object's own names, so it must not outlive them. It is empty when
// either index is out of range.
std::string_view function_qualname(const Machine& m, const FunctionRecord& rec) {
  if (rec.module_index >= m.code_objects.size()) return {};
  const CodeObject& code = *m.code_objects[rec.module_index];
  std::string_view full = rec.function_index < code.function_names.size()
                              ? std::string_view(code.function_names[rec.function_index])
                              : std::string_view();
  // The compiler numbers its lambdas ("<lambda>3"); scripts see Python's "<lambda>".
  if (const size_t at = full.rfind("<lambda>"); at != std::string_view::npos)
    full = full.substr(0, at + 8);
  // "outer.<lambda>3" has the marker at 6 and is cut to its first 14 characters, "outer.<lambda>".
  return full;
}

// nullopt means that the value is no function or the name isn't handled here. A value that is
// returned carries a reference for the caller.
std::optional<VmResult<Value>> function_getattr(Machine& m, Value fn, std::string_view name) {
  FunctionRecord* rec = record_of(m.heap, fn);
  if (!rec) return std::nullopt;
  // The function's own dict comes first, so a name that was assigned, `__name__` for instance,
  // hides the one worked out below.
  if (const DictObject* d = heap_get<DictObject>(m.heap, rec->attr_dict)) {
    const Value key = heap_new_str(m.heap, std::string(name));
    const DictLookup at = dict_lookup(m.heap, d->table, key);
    value_decref(m.heap, key);
    if (at.position) {
      const Value v = d->table.entries()[*at.position].value;
      // The dict keeps its reference; the caller gets a second one.
      incref(m.heap, v);
      return VmResult<Value>(v);
    }
  }
  if (name == "__name__" || name == "__qualname__") {
    std::string_view full = function_qualname(m, *rec);
    // Only the part after the last dot is the plain name: "Box.open" gives "open". A name without
    // a dot stays whole.
    if (name == "__name__")
      if (const size_t dot = full.rfind('.'); dot != std::string_view::npos) full = full.substr(dot + 1);
    return VmResult<Value>(heap_new_str(m.heap, std::string(full)));
  }
  if (name == "__module__") {
    if (rec->module_index >= m.code_objects.size()) return VmResult<Value>(Value::none());
    return VmResult<Value>(heap_new_str(m.heap, m.code_objects[rec->module_index]->module_name));
  }
  // The compiler keeps neither docstrings nor annotations in the image.
  if (name == "__doc__") return VmResult<Value>(Value::none());
  // Each read makes a new empty dict, so filling it does not change the function. Assigning the
  // name stores it in the function's own dict, where it is found above.
  if (name == "__annotations__") return VmResult<Value>(dict_from_pairs(m.heap, {}));
  if (name == "__defaults__") {
    if (rec->defaults.empty()) return VmResult<Value>(Value::none());
    std::vector<Value> items;
    for (Value v : rec->defaults) {
      // The tuple takes over these references, while the record keeps its own.
      incref(m.heap, v);
      items.push_back(v);
    }
    return VmResult<Value>(heap_new_tuple(m.heap, std::move(items)));
  }
  if (name == "__kwdefaults__") {
    if (rec->kw_defaults.empty()) return VmResult<Value>(Value::none());
    std::vector<std::pair<Value, Value>> pairs;
    for (const auto& [param, v] : rec->kw_defaults) pairs.emplace_back(heap_new_str(m.heap, param), v);
    VmResult<Value> d = dict_from_pairs(m.heap, pairs);
    // The key strings were made just for this call and are released whether or not the dict could
    // be built.
    for (auto& p : pairs) value_decref(m.heap, p.first);
    return d;
  }
  // This is the live dict and no copy: what a script stores in it is seen by later attribute
  // reads.
  if (name == "__dict__") {
    VmResult<Value> d = own_dict(m, *rec);
    if (d) incref(m.heap, *d);
    return d;
  }
  // Functions are descriptors: f.__get__(obj, cls) binds as reading f through a class does.
  if (name == "__get__") return VmResult<Value>(new_base_op(m, fn, name));
  return std::nullopt;
}

// nullopt means the value is no function. `v` stays the caller's, so whatever is kept of it gets
// its own reference.
std::optional<VmResult<void>> function_setattr(Machine& m, Value fn, std::string_view name, Value v) {
  FunctionRecord* rec = record_of(m.heap, fn);
  if (!rec) return std::nullopt;
  if (name == "__dict__") {
    if (!heap_get<DictObject>(m.heap, v))
      return VmResult<void>(vesk_pal::fail(pyerr_new("TypeError", "__dict__ must be set to a dictionary, not a '" +
                                                                      std::string(type_name(m.heap, v)) + "'")));
    // The new dict is held before the old one is released, so assigning a function's own
    // `__dict__` back to it cannot free it. The dict is shared with the caller and not copied.
    incref(m.heap, v);
    const Value old = rec->attr_dict;
    rec->attr_dict = v;
    value_decref(m.heap, old);
    return VmResult<void>();
  }
  // None clears the defaults; any other value that is no tuple is refused before the record is
  // touched.
  if (name == "__defaults__") {
    std::vector<Value> items;
    if (const TupleObject* t = heap_get<TupleObject>(m.heap, v))
      items.assign(t->items.begin(), t->items.end());
    else if (!v.is_none())
      return VmResult<void>(vesk_pal::fail(pyerr_new("TypeError", "__defaults__ must be set to a tuple object")));
    for (Value item : items) incref(m.heap, item);
    // After the swap `items` holds the old defaults. They are released only once the record no
    // longer refers to them.
    std::swap(rec->defaults, items);
    for (Value old : items) value_decref(m.heap, old);
    // Keyword call sites keep plans made against the old defaults: they work them out again.
    rec->keyword_layout = KeywordLayout{};
    return VmResult<void>();
  }
  if (name == "__kwdefaults__") {
    std::vector<std::pair<std::string, Value>> pairs;
    if (const DictObject* given = heap_get<DictObject>(m.heap, v)) {
      for (const DictTable::Entry& e : given->table.entries())
        // Only a text key can name a parameter; other keys can never be used.
        if (const StrObject* k = heap_get<StrObject>(m.heap, e.key)) {
          incref(m.heap, e.value);
          pairs.emplace_back(k->text, e.value);
        }
    } else if (!v.is_none()) {
      return VmResult<void>(vesk_pal::fail(pyerr_new("TypeError", "__kwdefaults__ must be set to a dict object")));
    }
    // None leaves `pairs` empty, which clears the keyword defaults. The old ones come back in
    // `pairs` and are released next.
    std::swap(rec->kw_defaults, pairs);
    for (auto& p : pairs) value_decref(m.heap, p.second);
    // The layout depends on the keyword defaults too, so it is reset here as well.
    rec->keyword_layout = KeywordLayout{};
    return VmResult<void>();
  }
  // Every other name goes into the function's own dict, even one such as `__name__` that is
  // otherwise worked out, because `function_getattr` looks there first.
  VmResult<Value> d = own_dict(m, *rec);
  if (!d) return VmResult<void>(vesk_pal::fail(std::move(d.error())));
  const Value key = heap_new_str(m.heap, std::string(name));
  dict_store(m.heap, heap_get<DictObject>(m.heap, *d)->table, key, v);
  value_decref(m.heap, key);
  return VmResult<void>();
}

}  // namespace vorara_max
