// Attributes of modules and builtin types: the constants and function table of the system
// modules, builtins, native and companion modules, script-module globals with their pending
// late defaults, and the class-level attributes and method names of the builtin types.
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <memory>

#include "machine/neighbours.h"
#include "vorara-max/binding/native_table.h"
#include "vorara-max/machine.h"
#include "vorara-max/machine/load.h"
#include "vorara-max/machine/modules.h"

namespace vorara_max {

namespace {

// A function's position in this table is its number: `own_module_value` passes the index to
// `BuiltinId::module_function`, and `system_functions` hands out the table in the same order.
// Moving or inserting a row therefore renumbers the functions after it, and whatever goes by these
// numbers has to move along.
constexpr SystemFunction kSystemFunctions[kSystemFunctionCount] = {
    {"math", "sqrt"},        {"math", "floor"},      {"math", "ceil"},
    {"math", "trunc"},       {"math", "fabs"},       {"math", "exp"},
    {"math", "log"},         {"math", "log10"},      {"math", "log2"},
    {"math", "pow"},         {"math", "sin"},        {"math", "cos"},
    {"math", "tan"},         {"math", "asin"},       {"math", "acos"},
    {"math", "atan"},        {"math", "atan2"},      {"math", "sinh"},
    {"math", "cosh"},        {"math", "tanh"},       {"math", "hypot"},
    {"math", "radians"},     {"math", "degrees"},    {"math", "isnan"},
    {"math", "isinf"},       {"math", "isfinite"},   {"math", "copysign"},
    {"math", "fmod"},        {"math", "gcd"},        {"math", "isclose"},
    {"json", "dumps"},       {"json", "loads"},      {"os", "getcwd"},
    {"os", "makedirs"},      {"os", "remove"},       {"os", "listdir"},
    {"os", "getenv"},        {"os", "rename"},       {"os", "replace"},
    {"os", "rmdir"},         {"os", "mkdir"},        {"os", "chdir"},
    {"os", "getpid"},        {"os", "_stat"},        {"os", "putenv"},
    {"os", "unsetenv"},      {"os.path", "join"},    {"os.path", "exists"},
    {"os.path", "isfile"},   {"os.path", "isdir"},   {"os.path", "dirname"},
    {"os.path", "basename"}, {"os.path", "abspath"}, {"os.path", "expanduser"},
    {"os.path", "splitext"}, {"os.path", "getsize"}, {"sys", "exit"},
    {"sys", "exc_info"},     {"sys", "exception"},   {"sys", "_set_stdout"},
    {"gc", "collect"},       {"gc", "enable"},       {"gc", "disable"},
    {"gc", "isenabled"},
};

// The names of builtins that live in the library module "_vp_builtins".
constexpr std::string_view kLibraryBuiltins[] = {"complex", "frozenset", "ExceptionGroup",
                                                 "BaseExceptionGroup"};

constexpr std::string_view kVersionName = "VoraRa Dez 0.2";

// sys.implementation.
class Implementation final : public NativeObject {
 public:
  static constexpr NativeTypeId kTypeId{0x766f726172612d64ull, 0x696d706c656d656eull};
  NativeTypeId type_id() const override { return kTypeId; }
  std::string debug_text() const override { return "Implementation"; }
  std::string_view type_name() const override { return "SimpleNamespace"; }
  std::string repr() const override { return "namespace(name='vorara', cache_tag=None)"; }
  // Two kinds of empty answer must stay apart: `cache_tag` exists and is None, while an unknown
  // name gives nullopt, meaning there is no such attribute.
  std::optional<NativeAttrValue> get_attr(std::string_view name) const override {
    if (name == "name") return NativeAttrValue{std::string("vorara")};
    if (name == "cache_tag") return NativeAttrValue{NativeAttrValue::None{}};
    return std::nullopt;
  }
};

PyErr no_attribute(std::string_view module, std::string_view name) {
  return pyerr_new("AttributeError", "module '" + std::string(module) + "' has no attribute '" +
                                         std::string(name) + "'");
}

std::string executable_path() {
  std::string buf(PATH_MAX, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
  // readlink adds no terminator and cuts a long path without an error, so a result that fills the
  // whole buffer may be incomplete and counts as a failure. Failures give an empty string;
  // otherwise the buffer is cut to the n bytes written.
  if (n <= 0 || static_cast<size_t>(n) >= buf.size()) return {};
  buf.resize(static_cast<size_t>(n));
  return buf;
}

Value int_tuple_item(int64_t v) {
  return Value::small_int(v);
}

// The constant attributes of os, os.path, sys and math; none for other names.
std::optional<Value> system_constant(Machine& m, std::string_view module, std::string_view n) {
  Heap& heap = m.heap;
  if (module == "os") {
    if (n == "sep") return heap_new_str(heap, "\\");
    if (n == "name") return heap_new_str(heap, "nt");
    // `os.path` is a module object of its own, looked up under its dotted name. Its attributes are
    // therefore answered by the "os.path" branch and table rows, not by those of "os".
    if (n == "path") return named_module_object(m, "os.path");
    // The dict is a snapshot of the pairs at this read. `own_module_value` leaves `keep` set for
    // system constants, so `cached_module_value` stores the object and later reads get that same
    // dict rather than a fresh one.
    if (n == "environ") {
      HostDict dict;
      for (auto& [name, value] : environ_pairs(m))
        dict.push_back({HostValue{std::move(name)}, HostValue{std::move(value)}});
      return from_host_value(m, HostValue{std::move(dict)});
    }
  } else if (module == "os.path") {
    if (n == "sep") return heap_new_str(heap, "\\");
  } else if (module == "sys") {
    // Like `environ`, this list is built once and then cached, so a script that changes `sys.argv`
    // in place sees its change at the next read, while `m.argv` keeps the original strings.
    if (n == "argv") {
      std::vector<Value> items;
      for (const std::string& a : m.argv) items.push_back(heap_new_str(heap, a));
      return heap_new_list(heap, std::move(items));
    }
    if (n == "path") return heap_new_list(heap, {});
    if (n == "maxsize") return bigint_to_value(heap, BigInt(INT64_MAX));
    if (n == "version")
      return heap_new_str(heap, "3.12 (VoraRa Dez " + std::string(kVersionName) + ")");
    if (n == "platform") return heap_new_str(heap, "win32");
    if (n == "executable") return heap_new_str(heap, executable_path());
    // A plain tuple, so comparisons go item by item: `sys.version_info >= (3, 8)` holds because 3
    // equals 3 and 12 is greater than 8.
    if (n == "version_info")
      return heap_new_tuple(heap, {int_tuple_item(3), int_tuple_item(12), int_tuple_item(0),
                                   heap_new_str(heap, "final"), int_tuple_item(0)});
    if (n == "implementation")
      return heap_alloc(heap, NativeHeapObject{std::make_unique<Implementation>()});
  } else if (module == "math") {
    // The constants are given as the bits of IEEE doubles, which leaves no rounding to a decimal
    // literal. `tau` has the same fraction bits as `pi` with an exponent one higher (0x401 against
    // 0x400), so it is exactly twice `pi`.
    auto f = [](uint64_t bits) { return Value::from_bits(bits); };
    if (n == "pi") return f(0x400921FB54442D18ull);
    if (n == "e") return f(0x4005BF0A8B145769ull);
    if (n == "tau") return f(0x401921FB54442D18ull);
    if (n == "inf") return f(0x7FF0000000000000ull);
    if (n == "nan") return f(Value::kCanonicalNan);
  }
  return std::nullopt;
}

VmResult<Value> builtins_attr(Machine& m, std::string_view n) {
  // The builtin table is asked first, so a library module is loaded just for the few names in
  // `kLibraryBuiltins`, and at their first use rather than at start.
  if (std::optional<BuiltinId> id = builtin_lookup(n)) return intern_builtin_object(m, *id);
  for (std::string_view name : kLibraryBuiltins) {
    if (name != n) continue;
    VmResult<std::optional<uint16_t>> loaded = import_embedded(m, "_vp_builtins");
    if (!loaded) return vesk_pal::fail(std::move(loaded.error()));
    // Without the embedded module the name counts as missing and ends in the ordinary
    // AttributeError; a module that exists but fails to load has already reported its own error
    // above.
    if (!*loaded) break;
    const Value module = module_object(m, **loaded);
    // The module reference is held across the read and released after it, whether the read
    // succeeded or failed.
    VmResult<Value> r = attribute_of(m, module, n);
    value_decref(m.heap, module);
    return r;
  }
  return vesk_pal::fail(no_attribute("builtins", n));
}

// Marks an absent half of an `attr_spot` pair. Being the largest uint32_t, it also fails a plain
// `index < size` check.
constexpr uint32_t kNoIndex = UINT32_MAX;

// `name`'s first index in the module's global names and in its named functions.
std::pair<uint32_t, uint32_t> attr_spot(CodeObject& code, std::string_view name) {
  // The index is rebuilt when either list has changed its length since the last build. It relies
  // on names being added or removed: renaming an entry in place keeps both counts and would leave
  // the old name in the index.
  if (code.attr_index_globals != code.global_names.size() ||
      code.attr_index_functions != code.functions_by_name.size()) {
    code.attr_index.clear();
    for (size_t i = 0; i < code.global_names.size(); ++i)
      code.attr_index.try_emplace(code.global_names[i], static_cast<uint32_t>(i), kNoIndex);
    for (size_t i = 0; i < code.functions_by_name.size(); ++i) {
      // One entry holds both positions, and the first occurrence wins. With globals {a, f} and
      // functions {f, f, g}, `a` gives (0, none), `f` gives (1, 0) because the second `f` finds
      // its half already filled, and `g` gives (none, 2).
      auto [it, added] = code.attr_index.try_emplace(code.functions_by_name[i].first, kNoIndex,
                                                      static_cast<uint32_t>(i));
      if (!added && it->second.second == kNoIndex) it->second.second = static_cast<uint32_t>(i);
    }
    code.attr_index_globals = code.global_names.size();
    code.attr_index_functions = code.functions_by_name.size();
  }
  const auto it = code.attr_index.find(name);
  return it == code.attr_index.end() ? std::pair{kNoIndex, kNoIndex} : it->second;
}

std::optional<size_t> global_index(CodeObject& code, std::string_view name) {
  const uint32_t g = attr_spot(code, name).first;
  // A name can be listed before its slot exists, so the index is also checked against `globals`;
  // callers may then use the result without a check of their own.
  if (g == kNoIndex || g >= code.globals.size()) return std::nullopt;
  return g;
}

// A global read by its type code; a new reference.
Value read_global(Machine& m, const CodeObject& code, size_t g) {
  const Value v = code.globals[g];
  // A global without a type entry is read as an object.
  const uint8_t type = g < code.global_types.size() ? code.global_types[g] : kObjectType;
  switch (type) {
    case 1:
      // Typed globals keep raw machine bits, not a tagged Value, and the 32-bit types use the low
      // half alone; whatever stands in the upper half is ignored.
      return Value::from_bool(static_cast<uint32_t>(v.bits) != 0);
    case 2:
    case 3:
      // The cast through int32_t restores the sign: low bits 0xFFFFFFFF read as -1, not
      // 4294967295.
      return Value::small_int(static_cast<int32_t>(static_cast<uint32_t>(v.bits)));
    case 4:
      return Value::from_double(std::bit_cast<float>(static_cast<uint32_t>(v.bits)));
    case 5:
      return Value::from_double(std::bit_cast<double>(v.bits));
    case kObjectType:
      // Objects are the one case that is counted; the other results are built from the bits and
      // hold no heap reference.
      incref(m.heap, v);
      return v;
    default:
      return Value::none();
  }
}

// A module's own value of `n` (a new reference), made once per machine unless `keep` is
// cleared: a native module's constant that it builds at every read.
std::optional<Value> own_module_value(Machine& m, const std::string& module, std::string_view n,
                                      bool& keep) {
  // A native module answers for its name alone: when it lacks the attribute, the result is none
  // and the system constants and functions below are not tried.
  if (std::optional<uint16_t> native = find_native_module(module)) {
    bool per_read = false;
    std::optional<Value> v = native_module_attr(m, *native, n, &per_read);
    // A constant the native module builds at every read must not be cached, or later reads would
    // get the first object again.
    keep = !per_read;
    return v;
  }
  if (std::optional<Value> v = system_constant(m, module, n)) return *v;
  // Both module and name must match, because names such as `exists` belong to `os.path` and not to
  // `os`. The scan is linear, but a hit is cached by the caller, so it is paid once per name and
  // machine; a miss is scanned again each time.
  for (size_t i = 0; i < kSystemFunctionCount; ++i)
    if (kSystemFunctions[i].module == module && kSystemFunctions[i].name == n)
      return intern_builtin_object(m, BuiltinId::module_function(static_cast<uint16_t>(i)));
  return std::nullopt;
}

}  // namespace

VmResult<Value> builtin_named(Machine& m, std::string_view name) {
  return builtins_attr(m, name);
}

std::span<const SystemFunction> system_functions() {
  return kSystemFunctions;
}

std::optional<Value> cached_module_value(Machine& m, std::string_view module, std::string_view n,
                                         const ModuleValueMaker& make) {
  std::string key(module);
  // The zero byte keeps the two parts apart: without it, module "ab" with name "c" and module "a"
  // with name "bc" would share the key "abc".
  key.push_back('\0');
  key.append(n);
  if (auto it = m.module_attr_cache.find(key); it != m.module_attr_cache.end()) {
    // The cache keeps its own reference, so each hit adds one for the caller.
    incref(m.heap, it->second);
    return it->second;
  }
  bool keep = true;
  std::optional<Value> v = make(keep);
  // A miss is not remembered, so a name that turns up later can still be found.
  if (!v) return std::nullopt;
  if (!keep) return v;
  // The reference from `make` goes to the caller and this second one belongs to the cache. An
  // uncached value has left above with its single reference.
  incref(m.heap, *v);
  m.module_attr_cache.emplace(std::move(key), *v);
  return v;
}

VmResult<Value> module_getattr(Machine& m, Value module, std::string_view n) {
  const ModuleObject* obj = heap_get<ModuleObject>(m.heap, module);
  if (!obj) return vesk_pal::fail(pyerr_new("SystemError", "不是模块"));
  const std::string name = obj->name;  // the heap may move on while answering
  // Answered ahead of the other sources, so no module table can override the module's name.
  if (n == "__name__") return heap_new_str(m.heap, name);
  if (name == "builtins") return builtins_attr(m, n);
  const auto own = [&](bool& keep) { return own_module_value(m, name, n, keep); };
  if (std::optional<Value> v = cached_module_value(m, name, n, own))
    return *v;
  // Asked after the module's own values, so a companion can add names but not replace them. It has
  // three outcomes: an error is passed on, a value is returned, and none leads to the
  // AttributeError below.
  VmResult<std::optional<Value>> companion = companion_getattr(m, name, n);
  if (!companion) return vesk_pal::fail(std::move(companion.error()));
  if (*companion) return **companion;
  return vesk_pal::fail(no_attribute(name, n));
}

// Fills in function defaults that refer to a global which had no value yet when the function was
// made. Each entry names the global, the function and either a position or a keyword; entries
// whose global is still unbound wait for the next call.
void resolve_late_defaults(Machine& m, uint16_t module) {
  CodeObject& code = *m.code_objects[module];
  if (code.late_defaults.empty()) return;
  std::vector<LateDefault> pending;
  for (LateDefault& late : code.late_defaults) {
    std::optional<size_t> g = global_index(code, late.global);
    if (!g || code.globals[*g].is_unbound()) {
      // A waiting entry moves over with its reference to the function, so nothing is released for
      // it in this round.
      pending.push_back(std::move(late));
      continue;
    }
    // An owned reference: it either moves into the default slot or is released below when no slot
    // took it.
    const Value v = read_global(m, code, *g);
    bool placed = false;
    if (FunctionObject* fn = heap_get<FunctionObject>(m.heap, late.function); fn && fn->record) {
      FunctionRecord& rec = *fn->record;
      Value* slot = nullptr;
      if (late.position) {
        // With two defaults, position 1 picks the last one and position 2 picks none; the entry is
        // then dropped without a change to the function.
        if (*late.position < rec.defaults.size()) slot = &rec.defaults[*late.position];
      } else {
        for (auto& [param, value] : rec.kw_defaults)
          if (param == late.keyword) slot = &value;
      }
      if (slot) {
        // The slot gets its new value before the old one is released, so it does not point to a
        // freed object while the release runs.
        const Value old = *slot;
        *slot = v;
        value_decref(m.heap, old);
        placed = true;
      }
    }
    if (!placed) value_decref(m.heap, v);
    // The entry is finished, placed or not, and gives back the reference it held to its function.
    value_decref(m.heap, late.function);
  }
  // Releasing may have run no script code, so the list is still this module's.
  m.code_objects[module]->late_defaults = std::move(pending);
}

VmResult<Value> script_module_getattr(Machine& m, uint16_t module, std::string_view n) {
  // Comes first because the value returned may be a function whose defaults are still waiting for
  // a global that has been bound in the meantime.
  resolve_late_defaults(m, module);
  CodeObject& code = *m.code_objects[module];
  const std::pair<uint32_t, uint32_t> spot = attr_spot(code, n);
  const std::optional<size_t> g =
      spot.first != kNoIndex && spot.first < code.globals.size() ? std::optional<size_t>(spot.first)
                                                                 : std::nullopt;
  // A script that declares its own global `__name__` takes over from the module name, even while
  // that global is unbound.
  if (n == "__name__" && !g) return heap_new_str(m.heap, code.module_name);
  // A bound global is the module's own value: a def with defaults stores its function there,
  // defaults included.
  if (g && !code.globals[*g].is_unbound()) return read_global(m, code, *g);
  // Covers a function whose name has no bound global, for example one that is read before its
  // `def` has stored anything.
  if (spot.second != kNoIndex) {
    const Value fn = code.functions_by_name[spot.second].second;
    incref(m.heap, fn);
    return fn;
  }
  // Here the name is a declared global without a value and without a function. It is reported
  // missing at once; no submodule of that name is looked for.
  if (g) {
    if (code.globals[*g].is_unbound()) return vesk_pal::fail(no_attribute(code.module_name, n));
    return read_global(m, code, *g);
  }
  // Copied before the imports below, which can run module code, since the name is still needed for
  // the error afterwards.
  const std::string module_name = code.module_name;
  const std::string dotted = module_name + "." + std::string(n);
  // A library module's submodules are library modules too. Asking the host would look for
  // files on every miss, and library code probes names often (`getattr(sys, "_getframe",
  // None)` on every logging record).
  const bool library = std::any_of(m.imports.registry.begin(), m.imports.registry.end(),
                                   [&](const LoadedLibraryModule& l) { return l.module == module; });
  if (library) {
    VmResult<std::optional<uint16_t>> sub = import_embedded(m, dotted);
    if (!sub) return vesk_pal::fail(std::move(sub.error()));
    if (*sub && **sub < m.code_objects.size()) return module_object(m, **sub);
    // A library submodule may also be loaded already under its dotted name without being found by
    // `import_embedded`, so the loaded modules are searched before giving up.
    for (size_t i = 0; i < m.code_objects.size(); ++i)
      if (m.code_objects[i] && m.code_objects[i]->module_name == dotted)
        return module_object(m, static_cast<uint16_t>(i));
    return vesk_pal::fail(no_attribute(module_name, n));
  }
  // The host is asked just for names that can be a module path; a probe with other characters in
  // the name goes straight to the AttributeError.
  if (m.host && is_dotted_identifier(dotted)) {
    VmResult<uint16_t> r = import_through_host(m, dotted);
    if (r && *r < m.code_objects.size()) return module_object(m, *r);
    // A submodule whose body failed reports that failure, not a missing name.
    if (!r && m.has_pending_exception && r.error().kind.data() == m.pending_marker.data())
      return vesk_pal::fail(std::move(r.error()));
  }
  return vesk_pal::fail(no_attribute(module_name, n));
}

// Gives the positions behind a name, so that a caller can read the slots directly. None means the
// read has to go through `script_module_getattr`. A returned global may still be unbound; that is
// not checked here.
std::optional<std::pair<uint32_t, uint32_t>> script_module_attr_spot(Machine& m, uint16_t module,
                                                                     std::string_view n) {
  CodeObject& code = *m.code_objects[module];
  // Waiting defaults are filled in by `script_module_getattr`; a direct read would bypass that
  // step and could hand out a function without them.
  if (!code.late_defaults.empty()) return std::nullopt;
  std::pair<uint32_t, uint32_t> spot = attr_spot(code, n);
  // Positions without a slot become `kNoIndex`, so at least one half of a returned pair is a valid
  // index.
  if (spot.first >= code.globals.size()) spot.first = kNoIndex;
  if (spot.second >= code.functions_by_name.size()) spot.second = kNoIndex;
  if (spot.first == kNoIndex && spot.second == kNoIndex) return std::nullopt;
  // A typed global holds raw bits that `read_global` has to convert, so its slot must not be read
  // as a Value. This applies even when a function of the same name was found.
  if (spot.first != kNoIndex && spot.first < code.global_types.size() &&
      code.global_types[spot.first] != kObjectType)
    return std::nullopt;
  return spot;
}

VmResult<void> script_module_setattr(Machine& m, uint16_t module, std::string_view n, Value v) {
  CodeObject& code = *m.code_objects[module];
  const std::optional<size_t> g = global_index(code, n);
  if (!g)
    return vesk_pal::fail(pyerr_new("AttributeError", "模块 " + code.module_name +
                                                          " 没有全局变量 " + std::string(n) +
                                                          "（还不能给模块加新的名字）"));
  // `read_global` takes the bits of a typed slot as a number, so a tagged Value stored there would
  // come back as an unrelated one.
  if (*g < code.global_types.size() && code.global_types[*g] != kObjectType)
    return vesk_pal::fail(pyerr_new("TypeError", "模块 " + code.module_name + "." + std::string(n) +
                                                     " 是定型的变量，不能从外面改"));
  // Counted before the old value is released, so storing the value a global already holds keeps it
  // alive: a count of 1 goes to 2 and back to 1.
  incref(m.heap, v);
  const Value old = code.globals[*g];
  // A slot can hold a value it does not own, so the flag is saved before it is overwritten, and
  // the old value is released by that flag rather than by its kind.
  const bool old_owned = code.global_owned[*g] != 0;
  code.globals[*g] = v;
  // Values that are not handles have no count to give back, so the slot is marked as owning for
  // handles alone.
  code.global_owned[*g] = v.is_handle() ? 1 : 0;
  if (old_owned) value_decref(m.heap, old);
  return {};
}

// Works in two steps: the first switch answers names particular to one type, and a `break` there
// leads on to the `__new__` shared by several types. `int.from_bytes` returns from the first;
// `int.__new__` leaves it unanswered and gets `BaseNew` from the second.
std::optional<BuiltinId> builtin_type_attr(Builtin type, std::string_view name) {
  switch (type) {
    case Builtin::Str:
      if (name == "maketrans") return BuiltinId::of(Builtin::MakeTrans);
      break;
    case Builtin::Int:
      if (name == "from_bytes") return BuiltinId::of(Builtin::IntFromBytes);
      break;
    case Builtin::Bytes:
    case Builtin::ByteArray:
      if (name == "fromhex")
        return BuiltinId{Builtin::FromHex, static_cast<uint8_t>(type == Builtin::ByteArray), 0, 0};
      break;
    case Builtin::Object:
      if (name == "__new__") return BuiltinId::of(Builtin::ObjectNew);
      if (name == "__setattr__") return BuiltinId::of(Builtin::ObjectSetattr);
      if (name == "__getattribute__") return BuiltinId::of(Builtin::ObjectGetattribute);
      // `object` has its own `__new__` above and takes no part in the shared step.
      return std::nullopt;
    case Builtin::Type:
      // type.__getattribute__(cls, name): the plain class read a metaclass's own
      // __getattribute__ passes its reads on to.
      if (name == "__getattribute__") return BuiltinId::of(Builtin::ObjectGetattribute);
      break;
    default:
      break;
  }
  // A type missing from this list, such as bytearray, has no `__new__` here and ends in none.
  switch (type) {
    case Builtin::Str:
    case Builtin::Int:
    case Builtin::Float:
    case Builtin::List:
    case Builtin::Tuple:
    case Builtin::Dict:
    case Builtin::Set:
    case Builtin::Bytes:
      if (name == "__new__") return BuiltinId::of(Builtin::BaseNew);
      break;
    default:
      break;
  }
  return std::nullopt;
}

// Tells whether a builtin type, given by its name, has a method of that name. It answers from
// these lists alone, so a new method has to be entered here too before it is reported.
bool builtin_method_names(std::string_view type, std::string_view name) {
  static constexpr std::string_view kStr[] = {
      "upper",       "lower",        "strip",      "lstrip",      "rstrip",     "split",
      "rsplit",      "splitlines",   "join",       "replace",     "startswith", "endswith",
      "find",        "rfind",        "index",      "rindex",      "count",      "format",
      "encode",      "title",        "capitalize", "swapcase",    "casefold",   "center",
      "ljust",       "rjust",        "zfill",      "partition",   "rpartition", "isdigit",
      "isalpha",     "isalnum",      "isspace",    "isupper",     "islower",    "isnumeric",
      "isdecimal",   "isidentifier", "istitle",    "isprintable", "expandtabs", "removeprefix",
      "removesuffix"};
  static constexpr std::string_view kList[] = {"append", "extend",  "insert", "remove",
                                               "pop",    "clear",   "index",  "count",
                                               "sort",   "reverse", "copy"};
  static constexpr std::string_view kDict[] = {"keys",    "values",     "items",  "get",   "pop",
                                               "popitem", "setdefault", "update", "clear", "copy"};
  static constexpr std::string_view kTuple[] = {"index", "count"};
  static constexpr std::string_view kSet[] = {"add",
                                              "discard",
                                              "remove",
                                              "pop",
                                              "clear",
                                              "copy",
                                              "update",
                                              "union",
                                              "intersection",
                                              "difference",
                                              "symmetric_difference",
                                              "issubset",
                                              "issuperset",
                                              "isdisjoint"};
  static constexpr std::string_view kBytes[] = {
      "decode", "hex",   "startswith", "endswith", "find",  "index", "count",
      "split",  "strip", "replace",    "join",     "upper", "lower"};
  // A list of its own, not an extension of the one for bytes: `split` is found for bytes and not
  // for bytearray, `append` the other way round.
  static constexpr std::string_view kByteArray[] = {"append", "extend", "decode", "hex",  "pop",
                                                    "clear",  "find",   "index",  "count"};
  // Stays empty for a type without a list, such as "int"; the loop then has nothing to compare and
  // the answer is false.
  std::span<const std::string_view> names;
  if (type == "str")
    names = kStr;
  else if (type == "list")
    names = kList;
  else if (type == "dict")
    names = kDict;
  else if (type == "tuple")
    names = kTuple;
  else if (type == "set" || type == "frozenset")
    names = kSet;
  else if (type == "bytes")
    names = kBytes;
  else if (type == "bytearray")
    names = kByteArray;
  for (std::string_view n : names)
    if (n == name) return true;
  return false;
}

}  // namespace vorara_max
