// _call and msg (through the host), module functions, native entries and exception classes,
// __import__, globals, and the support builtins of compiled code.
#include <algorithm>
#include <memory>

#include "machine/internal.h"
#include "machine/object_builtins_internal.h"
#include "vorara-max/dict.h"
#include "vorara-max/exceptions.h"
#include "vorara-max/machine/run.h"
#include "vorara-max/machine/text_special.h"
#include "vorara-max/ops/collect.h"
#include "vorara-max/ops/text.h"
#include "vorara-max/type_name.h"

#if __has_include("vorara-max/machine/modules.h")
#include "vorara-max/machine/modules.h"
// With the header present, globals_body reads each global through script_module_getattr; without
// it, the raw slot values go into the dict as they are.
#define VORARA_HAVE_MODULE_ATTRS 1
#endif

namespace vorara_max::object_builtins {
namespace {

using R = std::optional<VmResult<Value>>;

// R has two layers. An empty optional means the builtin is not handled here; a filled one holds
// either a value or a Python error. fail and ok both fill the optional, so an error made here
// counts as an answer and not as a refusal.
R fail(PyErr err) {
  return VmResult<Value>(vesk_pal::fail(std::move(err)));
}
R ok(Value v) {
  return VmResult<Value>(v);
}
PyErr system_error(std::string message) {
  return pyerr_new("SystemError", std::move(message));
}

// The host form of a value: numbers, texts, byte strings, host objects, lists, tuples and
// dicts; other objects travel as None. A container met again inside itself becomes None.
HostValue to_host(const Heap& heap, Value v, std::vector<Value>& path) {
  // Kinds with no branch below leave hv untouched, and that is how they end up as None.
  HostValue hv;
  if (v.is_bool()) {
    hv.v = v.as_bool();
  } else if (v.is_small_int()) {
    hv.v = BigInt(v.as_small_int());
  } else if (v.is_float()) {
    hv.v = v.as_double();
  } else if (const HeapSlot* s = heap_slot(heap, v)) {
    const HeapObject& o = s->object;
    // path holds the heap objects that enclose v. A value already on it would recurse for ever, so
    // it is cut off here. The size test bounds the C++ recursion as well: a value inside 201 heap
    // objects becomes None even without a cycle.
    if (std::find(path.begin(), path.end(), v) != path.end() || path.size() > 200) return hv;
    path.push_back(v);
    if (const auto* str = std::get_if<StrObject>(&o)) {
      hv.v = str->text;
    } else if (const auto* b = std::get_if<BigIntObject>(&o)) {
      hv.v = b->value;
    } else if (const auto* by = std::get_if<BytesObject>(&o)) {
      hv.v = HostValue::Bytes{by->data};
    } else if (const auto* h = std::get_if<HostObjectData>(&o)) {
      hv.v = HostValue::Host{h->path};
    } else if (const auto* l = std::get_if<ListObject>(&o)) {
      HostList items;
      for (Value item : l->items) items.push_back(to_host(heap, item, path));
      hv.v = std::move(items);
    } else if (const auto* t = std::get_if<TupleObject>(&o)) {
      // Tuples and lists both become a HostList, so the host cannot tell (1, 2) from [1, 2].
      HostList items;
      for (Value item : t->items) items.push_back(to_host(heap, item, path));
      hv.v = std::move(items);
    } else if (const auto* d = std::get_if<DictObject>(&o)) {
      HostDict entries;
      for (const DictTable::Entry& e : d->table.entries())
        entries.push_back({to_host(heap, e.key, path), to_host(heap, e.value, path)});
      hv.v = std::move(entries);
    }
    // Leaving the path again lets a shared value that is not a cycle convert in full each time: in
    // [a, a] both items carry the contents of a, and only an a inside a is cut.
    path.pop_back();
  }
  return hv;
}
HostValue to_host(const Heap& heap, Value v) {
  std::vector<Value> path;
  return to_host(heap, v, path);
}

// Sends one request to the host; the caller must have checked m.host. A host error becomes a
// Python error whether or not the answer is wanted, while keep_answer only decides if a successful
// answer is converted or replaced by None.
R call_host(Machine& m, const std::string& function, std::vector<HostValue> values, bool keep_answer) {
  HostResult<HostValue> r = m.host->call_function(m, function, std::move(values));
  if (!r) return fail(host_error_to_pyerr_text(r.error()));
  if (!keep_answer) return ok(Value::none());
  return ok(from_host_value(m, std::move(*r)));
}

// Turns _call("q", a=1, b=2) into the host function "_call" with two values, the text "q" and the
// dict {"a": 1, "b": 2}, and returns the host's answer. The arguments are checked before the host,
// so a bad call is a TypeError even when there is no host.
R tv_call_body(Machine& m, Args args, Keywords kwargs) {
  if (args.size() != 1)
    return fail(type_error("_call() 要一个位置实参（请求的名字），字段用关键字实参"));
  std::optional<std::string> name = str_text(m.heap, args[0]);
  if (!name) return fail(type_error("_call() 的请求名要是 str"));
  if (!m.host) return fail(pyerr_new("RuntimeError", "没有宿主，_call() 发不出请求"));
  HostDict fields;
  // The fields keep the order in which the keywords were given.
  for (const ValueKeyword& k : kwargs) {
    HostValue key;
    key.v = k.name;
    fields.push_back({std::move(key), to_host(m.heap, k.value)});
  }
  std::vector<HostValue> values(2);
  values[0].v = *name;
  values[1].v = std::move(fields);
  return call_host(m, "_call", std::move(values), true);
}

// Shows the text form of one value through the host and returns None. The text is made before the
// host is looked for, so an error raised while converting the value is reported ahead of the
// missing host.
R msg_body(Machine& m, const ObjectCalls& calls, Args args) {
  if (args.size() != 1)
    return fail(type_error("msg() takes exactly 1 argument (" + std::to_string(args.size()) + " given)"));
  VmResult<std::string> text = needs_special_text(m, args[0])
                                   ? value_text_special(m, calls, args[0], false)
                                   : VmResult<std::string>(value_str(m.heap, args[0]));
  if (!text) return fail(std::move(text.error()));
  if (!m.host) return fail(pyerr_new("RuntimeError", "没有宿主，msg() 显示不了"));
  std::vector<HostValue> values(1);
  values[0].v = std::move(*text);
  return call_host(m, "msg", std::move(values), false);
}

// The module whose code is running.
uint16_t running_module(const Machine& m) {
  return m.frames.empty() ? m.location.module : m.frames.back().module;
}

// The argument count selects the form. An odd count means a dict followed by name and value pairs:
// (d, "x", 1) stores x in d and returns d itself. An even count, zero included, builds a new dict
// from the pairs and then adds the running module's globals.
R globals_body(Machine& m, Args args) {
  const auto bad = [] { return fail(type_error("globals() takes no arguments")); };
  Heap& heap = m.heap;
  if (args.size() % 2 == 1) {
    DictObject* target = heap_get<DictObject>(heap, args[0]);
    if (!target) return bad();
    for (size_t i = 1; i + 1 < args.size(); i += 2) {
      if (heap_kind(heap, args[i]) != HeapKind::Str) return bad();
      dict_store(heap, target->table, args[i], args[i + 1]);
    }
    // The arguments are borrowed, so returning one of them needs a reference of its own.
    incref(heap, args[0]);
    return ok(args[0]);
  }
  // All names are checked before the dict is allocated, so a bad one can return without anything
  // to release.
  for (size_t i = 0; i < args.size(); i += 2)
    if (heap_kind(heap, args[i]) != HeapKind::Str) return bad();
  VmResult<Value> made = dict_from_pairs(heap, {});
  if (!made) return made;
  DictTable& table = heap_get<DictObject>(heap, *made)->table;
  // The pairs go in first because the loop over the module's globals skips names already present:
  // a pair ("x", 1) therefore wins over a module global x.
  for (size_t i = 0; i < args.size(); i += 2) dict_store(heap, table, args[i], args[i + 1]);
  const uint16_t module = running_module(m);
  if (module < m.code_objects.size() && m.code_objects[module]) {
    const CodeObject& code = *m.code_objects[module];
    // global_names and globals run in parallel, index for index; the loop stops at the shorter
    // one.
    for (size_t g = 0; g < code.global_names.size() && g < code.globals.size(); ++g) {
      const std::string& name = code.global_names[g];
      const Value value = code.globals[g];
      // Names that start with '<' and globals not yet assigned, or unbound again, are not shown to
      // the program.
      if (name.empty() || name[0] == '<' || value.is_unbound()) continue;
      const Value key = heap_new_str(heap, name);
      if (!dict_lookup(heap, table, key).position) {
#ifdef VORARA_HAVE_MODULE_ATTRS
        // The module's own read boxes globals of a static type.
        VmResult<Value> boxed = script_module_getattr(m, module, name);
        // A global whose read fails is left out of the dict.
        if (boxed) {
          dict_store(heap, table, key, *boxed);
          value_decref(heap, *boxed);
        }
#else
        dict_store(heap, table, key, value);
#endif
      }
      // The dict keeps its own reference to the key, so the one from heap_new_str is given up
      // here, also when the name was skipped as already present.
      value_decref(heap, key);
    }
  }
  // The result is a new dict on each call: storing into it later does not change the module's
  // globals.
  return ok(*made);
}

// Collects the items of an iterable, through the machine-aware service when there is one and from
// the heap alone otherwise. The caller owns a reference to each item and must release it or hand
// it on.
VmResult<std::vector<Value>> items_of(Machine& m, const ObjectCalls& calls, Value v) {
  if (calls.collect_iterable) return calls.collect_iterable(m, v);
  return collect_iterable(m.heap, v);
}

void release_all(Heap& heap, const std::vector<Value>& values) {
  for (Value v : values) value_decref(heap, v);
}

std::optional<int64_t> non_negative_int(Value v) {
  if (v.is_small_int() && v.as_small_int() >= 0) return v.as_small_int();
  return std::nullopt;
}

// Splits an iterable for an assignment with a starred target. args are the iterable, the number of
// targets before the star and the number of all targets, star included. For a, *b, c = five items
// they are 1 and 3: fixed is 2, head 1 and middle 3, so the answer is the tuple (i0, [i1, i2, i3],
// i4).
R unpack_ex_body(Machine& m, const ObjectCalls& calls, Args args) {
  const auto bad = [] { return fail(system_error("__unpack_ex__ 的参数不对（编译器的错误）")); };
  if (args.size() < 3) return bad();
  const std::optional<int64_t> before = non_negative_int(args[1]);
  const std::optional<int64_t> total = non_negative_int(args[2]);
  // The star itself counts in total, so total is at least 1 and before can be at most total - 1,
  // which is the case where the star comes last.
  if (!before || !total || *total < 1 || *before > *total - 1) return bad();
  VmResult<std::vector<Value>> items = items_of(m, calls, args[0]);
  if (!items) return fail(std::move(items.error()));
  const size_t n = items->size();
  const size_t fixed = static_cast<size_t>(*total - 1);
  // Exactly fixed items are enough: the starred list is then empty. With fewer, the collected
  // references have no new owner and are released.
  if (n < fixed) {
    release_all(m.heap, *items);
    return fail(pyerr_new("ValueError", "not enough values to unpack (expected at least " +
                                            std::to_string(fixed) + ", got " + std::to_string(n) + ")"));
  }
  const size_t head = static_cast<size_t>(*before);
  const size_t middle = n - fixed;
  // The starred list's buffer is a freed list's when it is small, and the answer is built
  // in its tuple: the items' references move on.
  Heap& heap = m.heap;
  std::vector<Value> rest;
  if (middle <= Heap::kPooledListCapacity && !heap.list_buffers.empty()) {
    rest = std::move(heap.list_buffers.back());
    heap.list_buffers.pop_back();
  }
  const Value* const from = items->data();
  rest.assign(from + head, from + head + middle);
  // One place for each plain target plus one for the starred list.
  TupleItems out(fixed + 1);
  std::copy(from, from + head, out.data());
  out[head] = heap_new_list(heap, std::move(rest));
  std::copy(from + head + middle, from + n, out.data() + head + 1);
  return ok(heap_alloc(heap, TupleObject{std::move(out)}));
}

// Calls args[0] with the items of args[1] as positional arguments and the entries of the dict
// args[2] as keywords. When args[2] is not a dict, the call has no keywords.
R apply_body(Machine& m, const ObjectCalls& calls, Args args) {
  if (args.size() != 3) return fail(system_error("__apply__ 需要三个参数"));
  VmResult<std::vector<Value>> positional = items_of(m, calls, args[1]);
  if (!positional) return fail(std::move(positional.error()));
  std::vector<ValueKeyword> keywords;
  std::vector<Value> held;  // the keyword values, kept alive across the call
  if (const DictObject* d = heap_get<DictObject>(m.heap, args[2])) {
    for (const DictTable::Entry& e : d->table.entries()) {
      std::optional<std::string> name = str_text(m.heap, e.key);
      if (!name) {
        release_all(m.heap, *positional);
        release_all(m.heap, held);
        return fail(type_error("keywords must be strings"));
      }
      // The called code may change the dict the values came from, so the dict's own references are
      // not enough for the length of the call.
      incref(m.heap, e.value);
      held.push_back(e.value);
      keywords.push_back({std::move(*name), e.value});
    }
  }
  VmResult<Value> r = calls.call_object ? calls.call_object(m, args[0], *positional, keywords)
                                        : VmResult<Value>(vesk_pal::fail(missing_service("call_object")));
  // Both groups are released whether the call succeeded or not; a missing call_object service
  // takes this path too.
  release_all(m.heap, *positional);
  release_all(m.heap, held);
  return r;
}

// A new function object copying `func` with every reference of its own, with `defaults` in
// place of func's when given. The fields are copied one by one, as every nested def and
// lambda makes one: the ones a copy never carries (the shortcuts and plans of special
// methods) keep their defaults, and the keyword layout is worked out again.
std::unique_ptr<FunctionRecord> copy_function(Heap& heap, const FunctionRecord& func,
                                              const Args* defaults = nullptr) {
  // A field added to the record must be carried here or left out on purpose.
  static_assert(sizeof(FunctionRecord) == 328, "copy_function does not know every field");
  // The copy starts from a record with default fields, so whatever is not assigned below is
  // deliberately fresh.
  auto copy = std::make_unique<FunctionRecord>();
  if (defaults)
    copy->defaults.assign(defaults->begin(), defaults->end());
  else
    copy->defaults = func.defaults;
  copy->param_names = func.param_names;
  copy->kw_defaults = func.kw_defaults;
  copy->cells = func.cells;
  copy->module_index = func.module_index;
  copy->function_index = func.function_index;
  copy->has_star = func.has_star;
  // The attribute dict is shared and not duplicated: when func already has one, an attribute set
  // through the copy shows on the original as well.
  copy->attr_dict = func.attr_dict;
  copy->plain_code = func.plain_code;
  // The assignments above copied bare values. Each one needs its own reference here, since the
  // copy and the original are released independently.
  for (Value v : copy->defaults) incref(heap, v);
  for (const auto& kw : copy->kw_defaults) incref(heap, kw.second);
  for (Value v : copy->cells) incref(heap, v);
  if (copy->attr_dict.is_handle()) incref(heap, copy->attr_dict);
  return copy;
}

// The record of a function object, or null when v is something else. The pointer is borrowed from
// that object.
const FunctionRecord* function_arg(const Heap& heap, Value v) {
  const FunctionObject* f = heap_get<FunctionObject>(heap, v);
  return f ? f->record.get() : nullptr;
}

// The cache slot of a function defined at the top level of its module or in a class body
// there; none for nested functions and lambdas, whose every evaluation makes a new object.
// Which functions have one is worked out once per code object.
Value* function_value_slot(Machine& m, const FunctionRecord& func) {
  // A function that captures cells has no slot: its object depends on the cells of one evaluation.
  if (func.module_index >= m.code_objects.size() || !func.cells.empty()) return nullptr;
  CodeObject& code = *m.code_objects[func.module_index];
  if (func.function_index >= code.function_names.size()) return nullptr;
  if (code.function_values.size() < code.function_names.size()) {
    // None marks a slot that was never filled. It is not a function object, so the comparisons
    // with a cached value fail and the next value made is stored.
    code.function_values.resize(code.function_names.size(), Value::none());
    code.function_value_kept.assign(code.function_names.size(), 0);
    for (size_t i = 0; i < code.function_names.size(); ++i) {
      const std::string& name = code.function_names[i];
      // By this test "f" and "C.method" keep a slot, while "f.<locals>.g" and names starting with
      // "<lambda" do not.
      code.function_value_kept[i] = !name.empty() && name.find("<locals>") == std::string::npos &&
                                    !name.starts_with("<lambda");
    }
  }
  if (!code.function_value_kept[func.function_index]) return nullptr;
  return &code.function_values[func.function_index];
}

// Whether `v`, a function with a cache slot (function_value_slot), is the one object the
// loader made for it.
bool is_loaded_object(Machine& m, const FunctionRecord& func, Value v) {
  // The module index is not checked here, so a slot must have been found for func before this is
  // called.
  const std::vector<Value>& objects = m.code_objects[func.module_index]->function_objects;
  return func.function_index < objects.size() && objects[func.function_index].bits == v.bits;
}

// Whether `v` is the one object the loader made for a function defined at the top level of
// its module or in a class body there: the object every other module sees through the module.
bool is_canonical_function(Machine& m, const FunctionRecord& func, Value v) {
  // The slot lookup comes first because it also checks the module index that the next line uses.
  if (!function_value_slot(m, func)) return false;
  const std::vector<Value>& objects = m.code_objects[func.module_index]->function_objects;
  return func.function_index < objects.size() && objects[func.function_index].bits == v.bits;
}

// Sets `slot` to `v` (borrowed), releasing what it held.
void replace_held(Heap& heap, Value& slot, Value v) {
  // Taken before the old value is released: v may be the very object the slot holds, and its count
  // must not drop to zero in between.
  incref(heap, v);
  const Value old = slot;
  slot = v;
  value_decref(heap, old);
}

// `made` becomes its function's cached value (the old one is released).
void remember_function_value(Machine& m, Value made) {
  Value* slot = function_value_slot(m, *heap_get<FunctionObject>(m.heap, made)->record);
  if (!slot) return;
  // The slot holds a reference besides the one that goes to the caller, so the cached function
  // outlives the caller's use of it.
  incref(m.heap, made);
  const Value old = *slot;
  *slot = made;
  value_decref(m.heap, old);
}

// Whether `made` is what __defaults__ would make of these arguments.
bool same_function_value(const Heap& heap, Value made, Args args) {
  const FunctionObject* f = heap_get<FunctionObject>(heap, made);
  // The first two arguments are the function and the names; callers guarantee that both are there,
  // otherwise the subtraction would wrap around.
  if (!f || !f->record || f->record->defaults.size() != args.size() - 2) return false;
  for (size_t i = 2; i < args.size(); ++i)
    if (f->record->defaults[i - 2].bits != args[i].bits) return false;
  const TupleObject* names = heap_get<TupleObject>(heap, args[1]);
  const size_t count = names ? names->items.size() : 0;
  if (f->record->param_names.size() != count) return false;
  for (size_t i = 0; i < count; ++i) {
    const StrObject* n = heap_get<StrObject>(heap, names->items[i]);
    if (!n || n->text != f->record->param_names[i]) return false;
  }
  return true;
}

// Whether the tuple holds exactly these names, as texts.
bool same_names(const Heap& heap, const TupleObject& names, const std::vector<std::string>& held) {
  if (names.items.size() != held.size()) return false;
  for (size_t i = 0; i < held.size(); ++i) {
    const StrObject* n = heap_get<StrObject>(heap, names.items[i]);
    if (!n || n->text != held[i]) return false;
  }
  return true;
}

// args are a function, a tuple of parameter names and then the evaluated defaults, so (f, ("a",
// "b"), 1) gives f one default. Three ways are tried in turn: update the loader's own object in
// place, reuse the cached value, and make a copy. The caller gets a reference of its own in each
// case.
R defaults_body(Machine& m, Args args) {
  if (args.size() < 2) return fail(system_error("__defaults__ 需要函数和参数名"));
  const FunctionRecord* func = function_arg(m.heap, args[0]);
  if (!func) return fail(system_error("__defaults__ 的第一个参数要是函数对象"));
  Value* cached = function_value_slot(m, *func);
  // A top-level def gets its evaluated defaults on its own object: the function is one object,
  // however it is reached.
  if (cached && is_loaded_object(m, *func, args[0])) {
    FunctionRecord& rec = *heap_get<FunctionObject>(m.heap, args[0])->record;
    // Updating in place needs the same number of defaults, since values are only exchanged one for
    // one; with another count the code falls through to the cache or a copy.
    if (rec.defaults.size() == args.size() - 2) {
      for (size_t i = 2; i < args.size(); ++i)
        if (rec.defaults[i - 2].bits != args[i].bits)
          replace_held(m.heap, rec.defaults[i - 2], args[i]);
      incref(m.heap, args[0]);
      return ok(args[0]);
    }
  }
  if (cached && same_function_value(m.heap, *cached, args)) {
    incref(m.heap, *cached);
    return ok(*cached);
  }
  const Args defaults = args.subspan(2);
  auto copy = copy_function(m.heap, *func, &defaults);
  // The names are nearly always the ones the function was loaded with: then they stay.
  const TupleObject* names = heap_get<TupleObject>(m.heap, args[1]);
  if (!names || !same_names(m.heap, *names, copy->param_names)) {
    // Other names replace the list as a whole, and has_star is worked out again from names that
    // begin with '*'.
    copy->param_names.clear();
    copy->has_star = false;
    if (names)
      for (Value n : names->items)
        if (std::optional<std::string> text = str_text(m.heap, n)) {
          if (!text->empty() && (*text)[0] == '*') copy->has_star = true;
          copy->param_names.push_back(std::move(*text));
        }
  }
  const Value made = heap_alloc(m.heap, FunctionObject{std::move(copy)});
  // The latest value replaces the earlier one in the slot, so evaluating the same def again with
  // the same defaults returns this object.
  if (cached) remember_function_value(m, made);
  return ok(made);
}

// Whether `made` is `func` with these keyword-only defaults.
bool same_kw_value(const Heap& heap, Value made, const FunctionRecord& func, const DictObject& d) {
  const FunctionObject* f = heap_get<FunctionObject>(heap, made);
  if (!f || !f->record) return false;
  const FunctionRecord& r = *f->record;
  // Parameter names and positional defaults must match func too: the cached value may come from an
  // earlier evaluation with other defaults.
  if (r.param_names != func.param_names || r.defaults.size() != func.defaults.size()) return false;
  for (size_t i = 0; i < r.defaults.size(); ++i)
    if (r.defaults[i].bits != func.defaults[i].bits) return false;
  const auto& entries = d.table.entries();
  if (r.kw_defaults.size() != entries.size()) return false;
  size_t i = 0;
  // Entries are compared position by position, so the same names in another order do not match.
  for (const DictTable::Entry& e : entries) {
    const StrObject* k = heap_get<StrObject>(heap, e.key);
    if (!k || k->text != r.kw_defaults[i].first || e.value.bits != r.kw_defaults[i].second.bits)
      return false;
    ++i;
  }
  return true;
}

}  // namespace

// Looks for an existing function with the given keyword-only defaults, so that no dict has to be
// built. pairs alternates the bits of a name and of its value: four entries mean two defaults. A
// hit returns a new reference; no match and bad arguments both give nullopt, with no error raised.
std::optional<Value> kwdefaults_cached(Machine& m, Value function, std::span<const uint64_t> pairs) {
  const FunctionRecord* func = function_arg(m.heap, function);
  if (!func || pairs.size() % 2 != 0) return std::nullopt;
  // Likewise a top-level def that already holds these keyword-only defaults.
  if (is_canonical_function(m, *func, function)) {
    // Only a full match returns the loader's object. A difference is not written into it here;
    // kwdefaults_body does that.
    if (func->kw_defaults.size() != pairs.size() / 2) return std::nullopt;
    for (size_t i = 0; i < func->kw_defaults.size(); ++i) {
      const StrObject* k = heap_get<StrObject>(m.heap, Value::from_bits(pairs[2 * i]));
      if (!k || k->text != func->kw_defaults[i].first || pairs[2 * i + 1] != func->kw_defaults[i].second.bits)
        return std::nullopt;
    }
    incref(m.heap, function);
    return function;
  }
  Value* cached = function_value_slot(m, *func);
  if (!cached) return std::nullopt;
  const FunctionObject* f = heap_get<FunctionObject>(m.heap, *cached);
  if (!f || !f->record) return std::nullopt;
  const FunctionRecord& r = *f->record;
  // When the cached value is the function itself, its names and positional defaults match by
  // definition and need no comparison.
  if (*cached != function) {
    if (r.param_names != func->param_names || r.defaults.size() != func->defaults.size())
      return std::nullopt;
    for (size_t i = 0; i < r.defaults.size(); ++i)
      if (r.defaults[i].bits != func->defaults[i].bits) return std::nullopt;
  }
  // A name given twice would make a dict of fewer entries: the sizes then differ.
  if (r.kw_defaults.size() != pairs.size() / 2) return std::nullopt;
  for (size_t i = 0; i < r.kw_defaults.size(); ++i) {
    const StrObject* k = heap_get<StrObject>(m.heap, Value::from_bits(pairs[2 * i]));
    if (!k || k->text != r.kw_defaults[i].first || pairs[2 * i + 1] != r.kw_defaults[i].second.bits)
      return std::nullopt;
  }
  incref(m.heap, *cached);
  return *cached;
}

namespace {

// Takes a function and a dict of keyword-only defaults. Like defaults_body it prefers the loader's
// own object, then the cached value, then a copy that is remembered in the slot.
R kwdefaults_body(Machine& m, Args args) {
  if (args.size() != 2) return fail(system_error("__kwdefaults__ 需要函数和 dict"));
  const FunctionRecord* func = function_arg(m.heap, args[0]);
  if (!func) return fail(system_error("__kwdefaults__ 的第一个参数要是函数对象"));
  const DictObject* d = heap_get<DictObject>(m.heap, args[1]);
  if (!d) return fail(system_error("__kwdefaults__ 的第二个参数要是 dict"));
  if (is_canonical_function(m, *func, args[0])) {
    FunctionRecord& rec = *heap_get<FunctionObject>(m.heap, args[0])->record;
    // The sizes are compared first, which keeps the index into kw_defaults in range during the
    // loop below.
    bool same_names = rec.kw_defaults.size() == d->table.entries().size();
    size_t i = 0;
    for (const DictTable::Entry& e : d->table.entries()) {
      const StrObject* k = heap_get<StrObject>(m.heap, e.key);
      same_names = same_names && k && k->text == rec.kw_defaults[i++].first;
      if (!same_names) break;
    }
    if (same_names) {
      // Values are exchanged only after every name has matched, so a mismatch leaves the record as
      // it was for the copy made below.
      i = 0;
      for (const DictTable::Entry& e : d->table.entries()) {
        Value& held = rec.kw_defaults[i++].second;
        if (held.bits != e.value.bits) replace_held(m.heap, held, e.value);
      }
      incref(m.heap, args[0]);
      return ok(args[0]);
    }
  }
  Value* cached = function_value_slot(m, *func);
  if (cached && same_kw_value(m.heap, *cached, *func, *d)) {
    incref(m.heap, *cached);
    return ok(*cached);
  }
  auto copy = copy_function(m.heap, *func);
  // copy_function took references to the old keyword defaults. They must be given back before the
  // list is cleared, or those values would never be freed.
  for (const auto& kw : copy->kw_defaults) value_decref(m.heap, kw.second);
  copy->kw_defaults.clear();
  for (const DictTable::Entry& e : d->table.entries()) {
    incref(m.heap, e.value);
    copy->kw_defaults.emplace_back(str_text(m.heap, e.key).value_or(std::string()), e.value);
  }
  const Value made = heap_alloc(m.heap, FunctionObject{std::move(copy)});
  if (cached) remember_function_value(m, made);
  return ok(made);
}

// args are a function followed by its cells. It always makes a new object and never touches the
// cache, because each evaluation of a nested function has its own cells.
R closure_body(Machine& m, Args args) {
  if (args.empty()) return fail(system_error("__closure__ 需要函数"));
  for (Value c : args.subspan(1))
    if (heap_kind(m.heap, c) != HeapKind::Cell) return fail(system_error("__closure__ 的参数要是单元"));
  const FunctionRecord* func = function_arg(m.heap, args[0]);
  if (!func) return fail(system_error("__closure__ 的第一个参数要是函数对象"));
  auto copy = copy_function(m.heap, *func);
  // This drops only the references the copy took; the source function still holds its own cells.
  release_all(m.heap, copy->cells);
  copy->cells.assign(args.begin() + 1, args.end());
  for (Value c : copy->cells) incref(m.heap, c);
  return ok(heap_alloc(m.heap, FunctionObject{std::move(copy)}));
}

// Accepts every user-defined class, not just exceptions. raise_from_body finds out from the
// instance it makes whether the class was one.
bool is_exception_class(const Heap& heap, Value v) {
  if (const BuiltinObject* b = heap_get<BuiltinObject>(heap, v)) return b->id.variant == Builtin::Exc;
  return heap_kind(heap, v) == HeapKind::Class;
}

// Keeps at most one entry per name set through here: an existing entry has its value replaced,
// otherwise one is added. The record holds its own reference to value, so the caller keeps the one
// it had.
void set_exception_attr(Heap& heap, ExceptionRecord& rec, std::string_view name, Value value) {
  incref(heap, value);
  for (auto& [key, held] : rec.attrs)
    if (key == name) {
      const Value old = held;
      held = value;
      value_decref(heap, old);
      return;
    }
  rec.attrs.emplace_back(std::string(name), value);
}

// Prepares the exception for "raise X from Y" and returns it; raising it is left to the caller.
// Either operand may be a class, which is called without arguments: for "raise ValueError from
// KeyError" two instances are made and linked.
R raise_from_body(Machine& m, const ObjectCalls& calls, Args args) {
  if (args.size() != 2) return fail(system_error("__raise_from__ 要两个参数"));
  Value made[2] = {args[0], args[1]};
  for (Value& v : made) {
    if (is_exception_class(m.heap, v)) {
      if (!calls.call_object) return fail(missing_service("call_object"));
      VmResult<Value> instance = calls.call_object(m, v, {}, {});
      if (!instance) {
        // When the cause cannot be made, the exception is already owned and has to be released.
        if (&v == &made[1]) value_decref(m.heap, made[0]);
        return instance;
      }
      v = *instance;
    } else {
      // Instances are borrowed from args, classes give a new instance. The extra reference makes
      // both cases the same, so release can treat them alike.
      incref(m.heap, v);
    }
  }
  const auto release = [&] {
    value_decref(m.heap, made[0]);
    value_decref(m.heap, made[1]);
  };
  ExceptionObject* exc = heap_get<ExceptionObject>(m.heap, made[0]);
  if (!exc || !exc->record) {
    release();
    return fail(type_error("exceptions must derive from BaseException"));
  }
  // None is a valid cause: "raise X from None" stores None as __cause__ and still sets
  // __suppress_context__.
  if (!made[1].is_none() && heap_kind(m.heap, made[1]) != HeapKind::Exception) {
    release();
    return fail(type_error("exception causes must derive from BaseException"));
  }
  set_exception_attr(m.heap, *exc->record, "__cause__", made[1]);
  set_exception_attr(m.heap, *exc->record, "__suppress_context__", Value::from_bool(true));
  // The exception now holds its own reference to the cause. The reference to made[0] passes to the
  // caller.
  value_decref(m.heap, made[1]);
  return ok(made[0]);
}

// Joins two dicts into a new one and leaves both unchanged: {a: 1, b: 2} and {b: 3, c: 4} give {a:
// 1, b: 3, c: 4}.
R merge_body(Machine& m, Args args) {
  if (args.size() != 2) return fail(system_error("__merge__ 需要两个参数"));
  const DictObject* dicts[2];
  for (size_t i = 0; i < 2; ++i) {
    dicts[i] = heap_get<DictObject>(m.heap, args[i]);
    if (!dicts[i])
      return fail(type_error("argument after ** must be a mapping, not " + std::string(type_name(m.heap, args[i]))));
  }
  // The entries keep the keys and hashes they have: a key given twice keeps its first place
  // and key object and takes the later value.
  DictTable table;
  // The sum is an upper limit, reached when the dicts share no key.
  table.reserve(dicts[0]->table.size() + dicts[1]->table.size());
  std::vector<Value> replaced;
  for (const DictObject* dict : dicts)
    for (const DictTable::Entry& e : dict->table.entries()) {
      incref(m.heap, e.value);
      if (const size_t pos = table.find_entry_pos(e); pos != DictTable::npos) {
        // The value pushed out loses its place but not yet its reference. Releases wait until both
        // dicts have been walked, so nothing is freed during the loops.
        replaced.push_back(table.entry(pos).value);
        table.entry(pos).value = e.value;
        continue;
      }
      // Only an appended entry needs a reference to its key; a repeated one keeps the key object
      // already in the table.
      incref(m.heap, e.key);
      table.append(e.dkey, e.hash, e.key, e.value);
    }
  for (Value v : replaced) value_decref(m.heap, v);
  return ok(heap_alloc(m.heap, DictObject{std::move(table)}));
}

R form_body(Machine& m, Args args) {
  if (args.size() != 2) return fail(type_error("__form__() 需要类名和实例名"));
  auto record = std::make_unique<InstanceRecord>();
  record->name = str_text(m.heap, args[0]).value_or(std::string());
  record->host_name = str_text(m.heap, args[1]).value_or(std::string());
  record->form_marker = 1;
  // Records the module whose code makes the call, taken from the top frame.
  record->form_module = running_module(m);
  return ok(heap_alloc(m.heap, InstanceObject{Value{0}, {}, std::move(record)}));
}

}  // namespace

// Runs defaults_body for callers that only want a value. An error is discarded through the machine
// and reported as nullopt, so the caller learns that there is no result but not why.
std::optional<Value> defaults_made(Machine& m, Args args) {
  R r = defaults_body(m, args);
  if (!r) return std::nullopt;
  // The outer optional was tested above; this tests the result inside it.
  if (!*r) {
    discard_error(m, r->error());
    return std::nullopt;
  }
  return **r;
}

// Dispatches a call to the builtins of this group. An empty optional means the id is not handled
// here, which differs from a call that failed: that comes back as a filled optional with the error
// inside. Handlers that need the machine's services report a missing one as an error.
std::optional<VmResult<Value>> host_body(Machine& m, const ObjectCalls& calls, BuiltinId id,
                                         Args args, Keywords kwargs) {
  switch (id.variant) {
    case Builtin::TvCall:
      return tv_call_body(m, args, kwargs);
    case Builtin::Msg:
      return msg_body(m, calls, args);
    case Builtin::Mod:
      if (!calls.call_module_function) return fail(missing_service("call_module_function"));
      return calls.call_module_function(m, id.first, args, kwargs);
    case Builtin::Native:
      if (!calls.call_native_function) return fail(missing_service("call_native_function"));
      return calls.call_native_function(m, id.first, id.second, args, kwargs);
    case Builtin::Exc: {
      if (id.byte >= kBuiltinExceptionCount) return std::nullopt;
      // The arguments are borrowed, while the exception keeps them beyond the call, so it gets a
      // list with references of its own.
      std::vector<Value> held(args.begin(), args.end());
      for (Value a : held) incref(m.heap, a);
      return ok(new_builtin_exception(m, os_error_class_for(id.byte, held), std::move(held)));
    }
    case Builtin::Import: {
      // globals, locals, fromlist and level change nothing here: the named module itself is
      // the answer, as the IMPORT instruction gives it.
      std::optional<std::string> name = args.empty() ? std::nullopt : str_text(m.heap, args[0]);
      if (!name) return fail(type_error("__import__() 的第一个参数要是模块名（str）"));
      if (!calls.import_module) return fail(missing_service("import_module"));
      return calls.import_module(m, *name);
    }
    case Builtin::Globals:
      return globals_body(m, args);
    case Builtin::UnpackEx:
      return unpack_ex_body(m, calls, args);
    case Builtin::Apply:
      return apply_body(m, calls, args);
    case Builtin::Defaults:
      return defaults_body(m, args);
    case Builtin::KwDefaults:
      return kwdefaults_body(m, args);
    case Builtin::Closure:
      return closure_body(m, args);
    case Builtin::RaiseFrom:
      return raise_from_body(m, calls, args);
    case Builtin::Merge:
      return merge_body(m, args);
    case Builtin::Form:
      return form_body(m, args);
    case Builtin::Unbound:
      // Gives the marker for a name without a value, the state globals_body leaves out.
      return ok(Value::unbound());
    case Builtin::NotImplemented:
    case Builtin::Ellipsis: {
      // These two are values and not functions, so calling them is a TypeError. The object is
      // fetched only for its type name, which is copied before the reference is released.
      const Value self = intern_builtin_object(m, id);
      std::string name(type_name(m.heap, self));
      value_decref(m.heap, self);
      return fail(type_error("'" + name + "' object is not callable"));
    }
    default:
      return std::nullopt;
  }
}

}  // namespace vorara_max::object_builtins
