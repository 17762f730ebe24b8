// Method calls: call_method's dispatch over every receiver kind (its order decides which
// implementation answers a name), special-method calls, class methods, native methods with
// their parsed-signature cache, and the AI tool-call guard of tv.ui and tv.start_thread.
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <typeinfo>
#include <unordered_map>

#include "machine/calls_internal.h"
#include "machine/internal.h"
#include "modules/data_items.h"
#include "vorara-max/binding/native_table.h"
#include "vorara-max/cont/methods.h"
#include "vorara-max/cont/sort.h"
#include "vorara-max/exceptions.h"
#include "vorara-max/machine/object_services.h"
#include "vorara-max/machine/run.h"
#include "vorara-max/dict.h"
#include "vorara-max/ops/contains.h"
#include "vorara-max/ops/special.h"
#include "vorara-max/ops/text.h"
#include "vorara-max/truth.h"
#include "vorara-max/type_name.h"

#if __has_include("vorara-max/binding/signature.h")
#include "vorara-max/binding/signature.h"
#define VORARA_HAVE_SIGNATURES 1
#endif

namespace vorara_max {

namespace {

Value new_ref(Machine& m, Value v) {
  incref(m.heap, v);
  return v;
}

#ifdef VORARA_HAVE_SIGNATURES
// The parsed signatures of native methods, for every machine of the process: each entry's
// text is parsed once (a malformed table text stops the program) and kept for the life of
// the process.
struct SignatureCache {
  std::mutex lock;
  std::unordered_map<const NativeMethod*, std::shared_ptr<const Signature>> parsed;
};
SignatureCache& signature_cache() {
  static SignatureCache* cache = new SignatureCache;  // never destroyed: natives run until exit
  return *cache;
}
// Signatures live as long as the process, so a thread keeps its own map of the pointers and
// takes the lock only on an entry's first call.
const Signature& entry_signature(const NativeMethod& entry) {
  thread_local std::unordered_map<const NativeMethod*, const Signature*> seen;
  if (auto it = seen.find(&entry); it != seen.end()) return *it->second;
  SignatureCache& cache = signature_cache();
  std::lock_guard<std::mutex> hold(cache.lock);
  auto [it, inserted] = cache.parsed.try_emplace(&entry);
  if (inserted) it->second = std::make_shared<const Signature>(parse_signature(entry.signature));
  seen.emplace(&entry, it->second.get());
  return *it->second;
}

// The parsed signature of each entry called on this thread, direct-mapped by the entry's
// address: the hot path of a native call skips the process-wide map and its lock.
struct SignatureSlot {
  const NativeMethod* entry = nullptr;
  const Signature* signature = nullptr;
};
constexpr unsigned kSignatureSlotBits = 9;
thread_local SignatureSlot signature_slots[size_t{1} << kSignatureSlotBits];

const Signature& cached_signature(const NativeMethod& entry) {
  const uint64_t key = reinterpret_cast<uintptr_t>(&entry);
  SignatureSlot& slot = signature_slots[(key * 0x9E3779B97F4A7C15ull) >> (64 - kSignatureSlotBits)];
  if (slot.entry != &entry) slot = {&entry, &entry_signature(entry)};
  return *slot.signature;
}

// The method of a native class by name, as the class renames it, and its parsed signature.
const NativeMethod* find_native_method(const NativeObject& n, std::string_view name,
                                       const Signature** signature) {
  std::optional<std::string> other = n.rename_method(name);
  const NativeMethod* entry = native_method_named(n.methods(), other ? *other : name);
  if (entry) *signature = &cached_signature(*entry);
  return entry;
}

// Binds the call's arguments to the entry's signature and runs the entry on the receiver,
// which is held meanwhile: the method may drop the last other reference to it.
VmResult<Value> run_native_entry(Machine& m, const NativeMethod& entry, const Signature& signature,
                                 Value receiver, std::span<const Value> args,
                                 std::span<const KeywordArg> kwargs) {
  BoundArgs bound;
  if (VmResult<void> b = bind_call_args(bound, signature, args, kwargs); !b)
    return vesk_pal::fail(std::move(b.error()));
  incref(m.heap, receiver);
  VmResult<Value> r = entry.function(m, receiver, bound);
  value_decref(m.heap, receiver);
  return r;
}
#endif

// The class special methods are looked up on: a class's metaclass, an instance's class.
Value special_class(const Heap& heap, Value v) {
  if (const ClassRecord* rec = class_record_of(heap, v)) return rec->metaclass;
  return class_of(heap, v);
}

const NativeObject* native_of(const Heap& heap, Value v) {
  const NativeHeapObject* n = heap_get<NativeHeapObject>(heap, v);
  return n ? n->object.get() : nullptr;
}

bool native_has_method(const NativeObject& n, std::string_view name) {
  return native_method_named(n.methods(), name) != nullptr;
}

bool is_builtin_type_object(Builtin b) {
  switch (b) {
    case Builtin::Str:
    case Builtin::Int:
    case Builtin::Float:
    case Builtin::List:
    case Builtin::Tuple:
    case Builtin::Dict:
    case Builtin::Set:
    case Builtin::Object:
    case Builtin::Type:
    case Builtin::Bytes:
    case Builtin::ByteArray:
      return true;
    default:
      return false;
  }
}

// The heap kinds whose special methods are read as method-wrappers.
bool is_wrapped_value_kind(HeapKind kind) {
  switch (kind) {
    case HeapKind::Str:
    case HeapKind::Bytes:
    case HeapKind::ByteArray:
    case HeapKind::BigInt:
    case HeapKind::List:
    case HeapKind::Tuple:
    case HeapKind::Dict:
    case HeapKind::Set:
      return true;
    default:
      return false;
  }
}

bool class_has(Machine& m, Value v, std::string_view name) {
  const Value cls = class_of(m.heap, v);
  return class_record_of(m.heap, cls) && class_lookup(m, cls, name).has_value();
}

VmResult<Value> attribute_then_call(Machine& m, Value receiver, std::string_view name,
                                    std::span<const Value> args,
                                    std::span<const KeywordArg> kwargs) {
  VmResult<Value> attr = get_attr(m, receiver, name);
  if (!attr) return attr;
  VmResult<Value> r = call_object(m, *attr, args, kwargs);
  value_decref(m.heap, *attr);
  return r;
}

std::optional<VmResult<Value>> sort_with_script(Machine& m, Value receiver,
                                                std::span<const Value> args,
                                                std::span<const KeywordArg> kwargs) {
  Value key = Value::none();
  for (const KeywordArg& k : kwargs)
    if (k.name == "key") {
      key = k.value;
      break;
    }
  const ListObject* list = heap_get<ListObject>(m.heap, receiver);
  bool script_compare = false;
  for (Value item : list->items) script_compare = script_compare || offers_special_methods(m.heap, item);
  if (key.is_none() && !script_compare) return std::nullopt;
  if (!args.empty())
    return VmResult<Value>(
        vesk_pal::fail(pyerr_new("TypeError", "sort() takes no positional arguments")));
  bool reverse = false;
  for (const KeywordArg& k : kwargs) {
    if (k.name != "key" && k.name != "reverse")
      return VmResult<Value>(vesk_pal::fail(
          pyerr_new("TypeError", "sort() got an unexpected keyword argument '" + k.name + "'")));
    if (k.name == "reverse" && value_truth_builtin(m.heap, k.value)) reverse = true;
  }
  const Value key_held = new_ref(m, key);
  VmResult<void> sorted = sort_list_in_place(m, receiver, [&](std::vector<Value>& items) {
    return list_sort_script(m, items, key_held, reverse);
  });
  value_decref(m.heap, key_held);
  if (!sorted) return VmResult<Value>(vesk_pal::fail(std::move(sorted.error())));
  return VmResult<Value>(Value::none());
}

std::optional<VmResult<Value>> form_instance_method(Machine& m, Value receiver,
                                                    std::string_view name,
                                                    std::span<const Value> args,
                                                    std::span<const KeywordArg> kwargs) {
  const InstanceObject& inst = *heap_get<InstanceObject>(m.heap, receiver);
  if (find_attr_entry(inst.attrs, name)) return std::nullopt;
  const InstanceRecord& rec = inst.info();
  if (rec.form_module < m.code_objects.size()) {
    const std::string qualified = rec.name + "." + std::string(name);
    for (const auto& [fname, fn] : m.code_objects[rec.form_module]->functions_by_name) {
      if (fname != qualified) continue;
      const FunctionObject* f = heap_get<FunctionObject>(m.heap, fn);
      if (!f) break;
      auto record = std::make_unique<FunctionRecord>();
      record->module_index = f->record->module_index;
      record->function_index = f->record->function_index;
      record->param_names = f->record->param_names;
      record->has_star = f->record->has_star;
      const Value function = heap_alloc(m.heap, FunctionObject{std::move(record)});
      VmResult<Value> r = call_object(m, function, args, kwargs);
      value_decref(m.heap, function);
      return r;
    }
  }
  const std::string host_name = rec.host_name;
  if (!kwargs.empty())
    return VmResult<Value>(vesk_pal::fail(pyerr_new(
        "TypeError", vesk_pal::cat(host_name, ".", name, "() 的关键字参数还不支持"))));
  if (!m.host) return VmResult<Value>(vesk_pal::fail(no_host_error()));
  HostResult<HostValue> r =
      m.host->call_object_method(m, HostPath{host_name}, std::string(name), values_to_host(m, args));
  if (!r) return VmResult<Value>(vesk_pal::fail(pyerr_from_host_error(m, r.error(), false)));
  return VmResult<Value>(from_host_value(m, std::move(*r)));
}

VmResult<Value> module_method(Machine& m, Value receiver, std::string_view name,
                              std::span<const Value> args, std::span<const KeywordArg> kwargs,
                              bool* absent) {
  VmResult<Value> attr = get_attr(m, receiver, name);
  if (!attr) return attr;
  std::optional<VmResult<Value>> r;
  const BuiltinObject* b = heap_get<BuiltinObject>(m.heap, *attr);
  if (b && b->id.variant == Builtin::Native)
    r = call_native_function(m, b->id.first, b->id.second, args, kwargs);
  else if (b && b->id.variant == Builtin::Mod)
    r = call_module_function(m, b->id.first, args, kwargs);
  else
    r = call_object(m, *attr, args, kwargs);
  value_decref(m.heap, *attr);
  *absent = !r;
  if (!r) return Value::none();
  return std::move(*r);
}

std::optional<VmResult<Value>> host_object_method(Machine& m, Value receiver,
                                                  std::string_view name,
                                                  std::span<const Value> args,
                                                  std::span<const KeywordArg> kwargs) {
  const HostPath path = heap_get<HostObjectData>(m.heap, receiver)->path;
  if (path.size() == 1 && path[0] == "tv" && kwargs.empty() &&
      (name == "ui" || name == "start_thread")) {
    // Deferred UI calls and background threads would outlive a tool call made for the AI
    // assistant and act after its confirmation: they are refused there.
    if (m.host && m.host->in_ai_call())
      return VmResult<Value>(vesk_pal::fail(pyerr_new(
          "RuntimeError",
          name == "ui" ? "AI 工具里不能用 tv.ui（会推迟到工具结束以后执行，绕过确认）"
                       : "AI 工具里不能用 tv.start_thread（后台线程会在工具结束以后接着写，绕过确认）")));
    return name == "ui" ? tv_ui(m, args) : tv_start_thread(m, args);
  }
  if (!m.host) return VmResult<Value>(vesk_pal::fail(no_host_error()));
  std::vector<ValueKeyword> value_kwargs;
  for (const KeywordArg& k : kwargs) value_kwargs.push_back({k.name, k.value});
  const std::vector<Value> arg_values(args.begin(), args.end());
  HostResult<std::optional<Value>> native =
      m.host->call_native_method(m, path, std::string(name), arg_values, value_kwargs);
  if (!native) return VmResult<Value>(vesk_pal::fail(pyerr_from_host_error(m, native.error(), false)));
  if (*native) return VmResult<Value>(**native);
  std::vector<HostKeyword> host_kwargs;
  for (const KeywordArg& k : kwargs) host_kwargs.push_back({k.name, to_host_value(m, k.value)});
  HostResult<HostValue> r = m.host->call_object_method_kw(m, path, std::string(name),
                                                          values_to_host(m, args),
                                                          std::move(host_kwargs));
  if (!r) return VmResult<Value>(vesk_pal::fail(pyerr_from_host_error(m, r.error(), false)));
  return VmResult<Value>(from_host_value(m, std::move(*r)));
}

}  // namespace

PyErr no_host_error() {
  return pyerr_new("RuntimeError", "没有宿主");
}

std::string_view code_name(const Machine& m, uint16_t module, uint16_t index) {
  if (module >= m.code_objects.size()) return {};
  const CodeObject& code = *m.code_objects[module];
  return index < code.names.size() ? std::string_view(*code.names[index]) : std::string_view();
}

bool is_attribute_miss(const Machine& m, const PyErr& err) {
  static const uint8_t attribute_error = *builtin_exception_index("AttributeError");
  if (m.has_pending_exception && err.kind.data() == m.pending_marker.data()) {
    const ExceptionObject* e = heap_get<ExceptionObject>(m.heap, m.pending_exception);
    return e && e->record && builtin_exception_is_subclass(e->record->exc_index, attribute_error);
  }
  return err.kind == "AttributeError";
}

std::optional<VmResult<Value>> special_method_call(Machine& m, Value self, std::string_view name,
                                                   std::span<const Value> args) {
  return call_special_method(m, self, name, args, {});
}

std::optional<Value> plain_special_method(Machine& m, Value self, std::string_view name) {
  const InstanceObject* inst = heap_get<InstanceObject>(m.heap, self);
  if (!inst || !class_record_of(m.heap, inst->cls)) return std::nullopt;
  const std::optional<Value> found = class_lookup(m, inst->cls, name);
  if (!found || heap_kind(m.heap, *found) != HeapKind::Function) return std::nullopt;
  return found;
}

bool may_have_special_methods(const Machine& m, Value v) {
  return offers_special_methods(m.heap, v);
}

bool has_special_method(Machine& m, Value v, std::string_view name) {
  const Value cls = special_class(m.heap, v);
  if (class_record_of(m.heap, cls)) return class_lookup(m, cls, name).has_value();
  if (const NativeObject* n = native_of(m.heap, v)) return native_has_method(*n, name);
  return false;
}

std::optional<VmResult<Value>> call_special_method(Machine& m, Value v, std::string_view name,
                                                   std::span<const Value> args,
                                                   std::span<const KeywordArg> kwargs) {
  const Value cls = special_class(m.heap, v);
  if (class_record_of(m.heap, cls)) {
    std::optional<Value> found = class_lookup(m, cls, name);
    if (!found) return std::nullopt;
    const Value f = new_ref(m, *found);
    VmResult<Value> r = Value::none();
    if (binds_to_instances(m, f)) {
      // A function binds to the value: called with it first, without a bound-method object;
      // a script function with positional arguments enters its frame over the running stack.
      const PrependedArgs all(v, args);
      r = kwargs.empty() && heap_kind(m.heap, f) == HeapKind::Function ? call_script_function(m, f, all)
                                                                       : call_object(m, f, all, kwargs);
    } else {
      VmResult<Value> bound = bind_attribute(m, f, v, cls);
      if (!bound) {
        r = vesk_pal::fail(std::move(bound.error()));
      } else {
        r = call_object(m, *bound, args, kwargs);
        value_decref(m.heap, *bound);
      }
    }
    value_decref(m.heap, f);
    return r;
  }
  if (const NativeObject* n = native_of(m.heap, v)) {
#ifdef VORARA_HAVE_SIGNATURES
    const NativeMethod* entry = native_special_entry(*n, name);
    if (!entry) return std::nullopt;
    return run_native_entry(m, *entry, cached_signature(*entry), v, args, kwargs);
#else
    if (!native_method_named(n->methods(), name)) return std::nullopt;
    return call_native_method(m, v, name, args, kwargs);
#endif
  }
  return std::nullopt;
}

const NativeMethod* native_special_entry(const NativeObject& n, std::string_view name) {
  // The name must be in the class's table as it is; the call takes the class's rename.
  const NativeMethod* entry = native_method_named(n.methods(), name);
  if (!entry) return nullptr;
  if (std::optional<std::string> other = n.rename_method(name)) entry = native_method_named(n.methods(), *other);
  return entry;
}

const Signature& native_entry_signature(const NativeMethod& entry) { return cached_signature(entry); }

VmResult<Value> call_native_special(Machine& m, const NativeMethod& entry, const Signature& signature,
                                    Value receiver, std::span<const Value> args) {
  return run_native_entry(m, entry, signature, receiver, args, {});
}

std::optional<VmResult<Value>> call_class_method(Machine& m, Value cls, std::string_view name,
                                                 std::optional<Value> arg) {
  std::optional<Value> found = class_lookup(m, cls, name);
  if (!found) return std::nullopt;
  Value f = *found;
  if (const DescriptorObject* d = heap_get<DescriptorObject>(m.heap, f);
      d && (d->sort == DescriptorSort::StaticMethod || d->sort == DescriptorSort::ClassMethod))
    f = d->first;
  f = new_ref(m, f);
  std::vector<Value> args{cls};
  if (arg) args.push_back(*arg);
  VmResult<Value> r = call_object(m, f, args);
  value_decref(m.heap, f);
  return r;
}

std::optional<VmResult<Value>> call_native_method(Machine& m, Value receiver,
                                                  std::string_view name,
                                                  std::span<const Value> args,
                                                  std::span<const KeywordArg> kwargs) {
  return call_native_method_at(m, nullptr, receiver, name, args, kwargs);
}

#ifdef VORARA_HAVE_SIGNATURES
namespace {
// The method a call site reaches on a native object, with its signature: the site's entry
// when it was found on the object's class (a class's method table and its renames are fixed,
// so it holds for every object of that class), else found by name and remembered. `name`
// gives the name; a site's hit never reads it.
// The class's identity, its type_info: read outside any template, where GCC 12 takes
// typeid of a polymorphic object for its static type.
uint64_t native_class_key(const NativeObject* n) { return reinterpret_cast<uintptr_t>(&typeid(*n)); }

template <typename NameOf>
const NativeMethod* site_native_method(Machine& m, InlineCache* ic, const NativeObject* n,
                                       NameOf name, const Signature** signature) {
  const uint64_t cls = native_class_key(n);
  if (ic && ic->epoch == cls && ic->checked == kNativeMethodFound) {
    ++m.inline_cache_hits;
    const NativeMethod* entry = static_cast<const NativeMethod*>(ic->target);
    *signature = &cached_signature(*entry);
    return entry;
  }
  if (ic) ++m.inline_cache_misses;
  const NativeMethod* entry = find_native_method(*n, name(), signature);
  if (entry && ic) {
    ic->epoch = cls;
    ic->key = 0;
    ic->aux = 0;
    ic->checked = kNativeMethodFound;
    ic->target = entry;
  }
  return entry;
}
}  // namespace
#endif

std::optional<VmResult<Value>> call_native_method_at(Machine& m, InlineCache* ic, Value receiver,
                                                     std::string_view name,
                                                     std::span<const Value> args,
                                                     std::span<const KeywordArg> kwargs) {
  const NativeObject* n = native_of(m.heap, receiver);
  if (!n) return std::nullopt;
#ifdef VORARA_HAVE_SIGNATURES
  const Signature* signature = nullptr;
  const NativeMethod* entry = site_native_method(m, ic, n, [name] { return name; }, &signature);
  if (!entry) return std::nullopt;
  return run_native_entry(m, *entry, *signature, receiver, args, kwargs);
#else
  (void)ic;
  (void)name;
  (void)args;
  (void)kwargs;
  return VmResult<Value>(vesk_pal::fail(unknown_extended(0x232)));
#endif
}

VmResult<void> exec_native_method_call(Machine& m, InlineCache& ic, uint16_t name_index, uint8_t c) {
  constexpr uint32_t kDirectArgs = 8;
  const uint32_t n = c & 0x7F;
  // Keywords, and more arguments than the site copies, take the general path (which finds
  // the same method by name).
  if ((c & 0x80) != 0 || n > kDirectArgs || m.top < m.frames.back().locals_end + n + 1)
    return exec_call_method(m, name_index, c);
  const uint64_t receiver_at = m.top - n - 1;
  const Value receiver = Value::from_bits(m.stack_words[receiver_at]);
  const NativeObject* native = native_of(m.heap, receiver);
  if (!native) return exec_call_method(m, name_index, c);
  Value args[kDirectArgs];
  for (uint32_t i = 0; i < n; ++i) {
    args[i] = Value::from_bits(m.stack_words[receiver_at + 1 + i]);
    // A generator argument may have to become a list first: the general path decides.
    if (heap_kind(m.heap, args[i]) == HeapKind::Generator) return exec_call_method(m, name_index, c);
  }
#ifdef VORARA_HAVE_SIGNATURES
  const Signature* signature = nullptr;
  const NativeMethod* entry = site_native_method(
      m, &ic, native, [&m, name_index] { return code_name(m, m.frames.back().module, name_index); },
      &signature);
  if (!entry) return exec_call_method(m, name_index, c);
  VmResult<Value> r = run_native_entry(m, *entry, *signature, receiver, {args, n}, {});
#else
  (void)ic;
  VmResult<Value> r = vesk_pal::fail(unknown_extended(0x232));
#endif
  // The receiver and the arguments are released (truncate_stack in line).
  for (uint64_t i = m.top; i > receiver_at; --i)
    if (m.stack_owned[i - 1]) {
      m.stack_owned[i - 1] = 0;
      value_decref(m.heap, Value::from_bits(m.stack_words[i - 1]));
    }
  if (receiver_at < m.top) m.top = receiver_at;
  if (!r) return vesk_pal::fail(std::move(r.error()));
  // The receiver's slot is free again: the result takes it.
  m.stack_words[m.top] = r->bits;
  m.stack_owned[m.top++] = r->is_handle() ? 1 : 0;
  return {};
}

namespace {
// Whether the method of a builtin receiver (or of an instance of a class derived from one)
// iterates every argument it is given. dict.update reads an argument with keys() as a mapping.
bool walks_its_arguments(Machine& m, Value receiver, std::string_view name, std::span<const Value> args) {
  const Heap& heap = m.heap;
  switch (heap_kind(heap, unwrap_vp_value(heap, receiver))) {
    case HeapKind::Dict:
      return name == "update" && args.size() == 1 && !class_has(m, args[0], "keys");
    case HeapKind::List:
      return name == "extend";
    case HeapKind::Set:
      return name == "update" || name == "union" || name == "intersection" || name == "difference" ||
             name == "symmetric_difference" || name == "intersection_update" ||
             name == "difference_update" || name == "symmetric_difference_update" ||
             name == "issubset" || name == "issuperset" || name == "isdisjoint";
    case HeapKind::Str:
    case HeapKind::Bytes:
      return name == "join";
    case HeapKind::ByteArray:
      return name == "join" || name == "extend";
    default:
      return false;
  }
}
}  // namespace

VmResult<Value> call_method(Machine& m, Value receiver, std::string_view name,
                            std::span<const Value> args, std::span<const KeywordArg> kwargs) {
  Heap& heap = m.heap;
  const HeapKind kind = heap_kind(heap, receiver);
  const bool keywords = !kwargs.empty();

  if (kind == HeapKind::Generator && !keywords) return generator_method(m, receiver, name, args);

  // add, remove and discard of one element that is neither a set (looked for as a frozenset
  // below) nor a list (whose items the check would register): what the path below does for
  // them is the element's hash registration and the set's own method.
  if (kind == HeapKind::Set && args.size() == 1 && !keywords && (name == "add" || name == "discard" || name == "remove")) {
    const HeapKind element = heap_kind(heap, args[0]);
    if (element != HeapKind::Set && element != HeapKind::List) {
      if (VmResult<void> r = register_hash_key(m, args[0]); !r) return vesk_pal::fail(std::move(r.error()));
      VmResult<Value> r = set_method(m, receiver, name, args, {});
      if (!r && r.error().kind == "KeyError") return vesk_pal::fail(missing_key_error(m, r.error(), args[0]));
      return r;
    }
  }

  // A str's own method with plain positional arguments (no generator, file or script object) is
  // what every check below lets through: the method table answers at once.
  if (kind == HeapKind::Str && !keywords && name != "sort" &&
      !(name.size() > 4 && name.starts_with("__") && name.ends_with("__"))) {
    bool plain = true;
    for (Value a : args)
      plain = plain && heap_kind(heap, a) != HeapKind::Generator && heap_kind(heap, a) != HeapKind::File &&
              !has_script_class(heap, a);
    if (plain)
      if (auto r = call_builtin_method(m, receiver, name, args, kwargs)) return std::move(*r);
  }

  // A set's method whose arguments are all sets (s.isdisjoint(t), a.union(b), s.copy()) passes
  // every check below untouched: a set is never a generator, a script iterable or a key to
  // register, and only remove and discard look for a set argument as a frozenset.
  if (kind == HeapKind::Set && !keywords && name != "remove" && name != "discard" &&
      name != "sort" && !name.starts_with("__")) {
    bool sets = true;
    for (Value a : args) sets = sets && heap_kind(heap, a) == HeapKind::Set;
    if (sets)
      if (auto r = call_builtin_method(m, receiver, name, args, kwargs)) return std::move(*r);
  }

  // A native object's own method with no generator argument to become a list first is where
  // the dispatch below ends: go there directly.
  if (kind == HeapKind::Native) {
    bool plain = true;
    for (Value a : args) plain = plain && heap_kind(heap, a) != HeapKind::Generator;
    if (plain)
      if (auto r = call_native_method(m, receiver, name, args, kwargs)) return std::move(*r);
  }

  if (args.size() == 1 &&
      (((name == "index" || name == "count") && (kind == HeapKind::List || kind == HeapKind::Tuple)) ||
       (name == "remove" && kind == HeapKind::List)) &&
      seq_needs_py_eq(heap, receiver, args[0]))
    return sequence_search(m, receiver, name, args[0]);

  if (kind == HeapKind::Set && args.size() == 1 && (name == "remove" || name == "discard") &&
      heap_kind(heap, args[0]) == HeapKind::Set) {
    VmResult<std::optional<Value>> frozen = set_item_as_frozenset(m, receiver, args[0]);
    if (!frozen) return vesk_pal::fail(std::move(frozen.error()));
    // remove's KeyError names the set it was given, not the frozenset looked for.
    VmResult<bool> present = value_contains(heap, receiver, **frozen);
    VmResult<Value> r = Value::none();
    if (!present)
      r = vesk_pal::fail(std::move(present.error()));
    else if (*present)
      r = call_method(m, receiver, "discard", std::span<const Value>(&**frozen, 1), kwargs);
    else if (name == "remove") {
      incref(heap, args[0]);
      const Value exc = new_builtin_exception(m, *builtin_exception_index("KeyError"), {args[0]});
      r = vesk_pal::fail(raise_prepared(m, exc, "KeyError", value_repr(heap, args[0])));
    }
    value_decref(m.heap, **frozen);
    return r;
  }

  // A key missing from a dict may still equal a key instance by its __eq__: the call goes on
  // with that key.
  if (kind == HeapKind::Dict && !args.empty() && !m.heap.registry.empty() &&
      (name == "get" || name == "pop" || name == "setdefault")) {
    const DictLookup look = dict_lookup(heap, std::get<DictObject>(heap_slot(heap, receiver)->object).table, args[0]);
    if (look.hashable && !look.position) {
      VmResult<std::optional<Value>> equal = equal_instance_key(m, receiver, args[0]);
      if (!equal) return vesk_pal::fail(std::move(equal.error()));
      if (*equal) {
        std::vector<Value> with_key(args.begin(), args.end());
        with_key[0] = **equal;
        VmResult<Value> r = call_method(m, receiver, name, with_key, kwargs);
        value_decref(heap, **equal);
        return r;
      }
    }
  }

  // get, setdefault and pop hash their key only: a default is returned or stored as a value.
  const bool key_only = kind == HeapKind::Dict && !args.empty() &&
                        (name == "get" || name == "setdefault" || name == "pop");
  if (kind == HeapKind::Dict || kind == HeapKind::Set)
    if (auto checked = check_hashable_all(m, key_only ? args.first(1) : args); !checked)
      return vesk_pal::fail(std::move(checked.error()));

  // A special method of a builtin value ("ab".__add__("c"), [1].__len__()) runs through its
  // method-wrapper, as when it is read first and called later; the method tables hold none.
  if (is_wrapped_value_kind(kind) && name.size() > 4 && name.starts_with("__") && name.ends_with("__"))
    return attribute_then_call(m, receiver, name, args, kwargs);

  // Methods that keep or compare their argument as a value take a generator as it is; the
  // others, which iterate their arguments, get its items.
  const bool stores_values = name == "append" || name == "insert" || name == "add" ||
                             name == "setdefault" || name == "appendleft" || name == "get" ||
                             name == "pop" || name == "index" || name == "count" ||
                             name == "remove" || name == "discard";
  bool generator_argument = false;
  for (Value a : args) generator_argument = generator_argument || heap_kind(heap, a) == HeapKind::Generator;
  if (stores_values) generator_argument = false;

  // The builtin methods that walk an iterable argument take the items of a script iterable
  // (a class defining __iter__, frozenset among them) as they take a generator's: the native
  // code walks builtin values only. A file is walked by its lines, as a for loop does.
  bool script_argument = false;
  for (Value a : args)
    script_argument = script_argument || has_script_class(heap, a) || heap_kind(heap, a) == HeapKind::File;
  // The call again with the iterable arguments taken as lists, when any was replaced.
  auto with_lists = [&](bool script_iterables) -> std::optional<VmResult<Value>> {
    VmResult<std::optional<std::vector<Value>>> lists = materialise_iterable_args(m, args, script_iterables);
    if (!lists) return VmResult<Value>(vesk_pal::fail(std::move(lists.error())));
    if (!*lists) return std::nullopt;
    std::vector<Value> replaced = std::move(**lists);
    VmResult<Value> r = call_method(m, receiver, name, replaced, kwargs);
    for (Value v : replaced) value_decref(heap, v);
    return r;
  };
  if (script_argument && !keywords && walks_its_arguments(m, receiver, name, args))
    if (auto r = with_lists(true)) return std::move(*r);
  if (!keywords && !generator_argument && name != "sort" &&
      (kind == HeapKind::Str || kind == HeapKind::List || kind == HeapKind::Tuple ||
       kind == HeapKind::Dict || kind == HeapKind::Set))
    if (auto r = call_builtin_method(m, receiver, name, args, kwargs)) {
      if (!*r && kind == HeapKind::Dict && name == "pop" && args.size() == 1 && r->error().kind == "KeyError")
        return vesk_pal::fail(missing_key_error(m, r->error(), args[0]));
      return std::move(*r);
    }

  const bool own_method = kind == HeapKind::ScriptModule || kind == HeapKind::Class ||
                          ((kind == HeapKind::Instance || kind == HeapKind::Exception) &&
                           class_has(m, receiver, name));
  if (!own_method && !stores_values && !data_modules::method_collects_itself(heap, receiver, name)) {
    if (auto r = with_lists(false)) return std::move(*r);
  }

  if (name == "sort" && kind == HeapKind::List)
    if (auto r = sort_with_script(m, receiver, args, kwargs)) return std::move(*r);

  if (kind == HeapKind::Builtin) {
    const BuiltinId id = heap_get<BuiltinObject>(heap, receiver)->id;
    if (std::optional<BuiltinId> level = builtin_type_attr(id.variant, name))
      return call_builtin(m, *level, args, kwargs);
    if (is_builtin_type_object(id.variant)) {
      VmResult<Value> attr = get_attr(m, receiver, name);
      if (attr) {
        VmResult<Value> r = call_object(m, *attr, args, kwargs);
        value_decref(heap, *attr);
        return r;
      }
      discard_pyerr(m, attr.error());
    }
  }

  if (kind == HeapKind::Instance) {
    const InstanceObject* inst = heap_get<InstanceObject>(heap, receiver);
    if (!class_record_of(heap, inst->cls) && inst->info().form_marker == 1)
      if (auto r = form_instance_method(m, receiver, name, args, kwargs)) return std::move(*r);
  }

  bool attribute_call = kind == HeapKind::ScriptModule || kind == HeapKind::Class ||
                        kind == HeapKind::Super;
  if (kind == HeapKind::Builtin) {
    const BuiltinId id = heap_get<BuiltinObject>(heap, receiver)->id;
    attribute_call = id.variant == Builtin::Native && native_is_class(id.first, id.second);
  }
  if (kind == HeapKind::Instance) {
    const InstanceObject* inst = heap_get<InstanceObject>(heap, receiver);
    attribute_call = class_record_of(heap, inst->cls) || find_attr_entry(inst->attrs, name);
  }
  if (kind == HeapKind::Exception) attribute_call = class_record_of(heap, class_of(heap, receiver));
  // property.__get__(obj, cls), staticmethod.__func__(x), m.__func__(obj): what the
  // descriptor or the bound method answers.
  if (kind == HeapKind::Descriptor || kind == HeapKind::BoundMethod) attribute_call = true;
  if (attribute_call) return attribute_then_call(m, receiver, name, args, kwargs);

  // An attribute a function carries (f.__wrapped__(x) after functools.wraps) is called as read.
  if (kind == HeapKind::Function)
    if (std::optional<VmResult<Value>> attr = function_getattr(m, receiver, name)) {
      if (!*attr) return vesk_pal::fail(std::move(attr->error()));
      VmResult<Value> r = call_object(m, **attr, args, kwargs);
      value_decref(heap, **attr);
      return r;
    }

  if (kind == HeapKind::Native)
    if (auto r = call_native_method(m, receiver, name, args, kwargs)) return std::move(*r);

  if (kind == HeapKind::File)
    if (auto r = file_method(m, receiver, name, args, kwargs)) return std::move(*r);

  if (kind == HeapKind::Module) {
    if (auto r = call_module_function_named(m, heap_get<ModuleObject>(heap, receiver)->name, name,
                                            args, kwargs))
      return std::move(*r);
    bool absent = false;
    VmResult<Value> r = module_method(m, receiver, name, args, kwargs, &absent);
    if (!absent) return r;
  }

  if (auto r = call_builtin_method(m, receiver, name, args, kwargs)) return std::move(*r);

  if (kind == HeapKind::HostObject)
    if (auto r = host_object_method(m, receiver, name, args, kwargs)) return std::move(*r);

  return vesk_pal::fail(attribute_missing(type_name(heap, receiver), name));
}

}  // namespace vorara_max
