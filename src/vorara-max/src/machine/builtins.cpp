// call_builtin: the pipeline every builtin call runs, and the table that routes each of the
// 86 builtins to its body.
#include "vorara-max/machine/builtins.h"

#include <array>

#include "machine/builtins_internal.h"
#include "machine/internal.h"
#include "modules/file_object.h"
#include "modules/data_items.h"
#include "vesk-pal/text.h"
#include "vorara-max/binding/builtin_names.h"
#include "vorara-max/binding/native_table.h"
#include "vorara-max/binding/signature.h"
#include "vorara-max/bytes/bytes.h"
#include "vorara-max/classes/object_calls.h"
#include "vorara-max/cont/script_calls.h"
#include "vorara-max/exceptions.h"
#include "vorara-max/machine.h"
#include "vorara-max/machine/collection_builtins.h"
#include "vorara-max/machine/iter.h"
#include "vorara-max/machine/modules.h"
#include "vorara-max/machine/object_builtins.h"
#include "vorara-max/truth.h"
#include "vorara-max/type_name.h"
#include "vorara/isa.h"

namespace vorara_max {
namespace {

using B = Builtin;

constexpr std::string_view kPrintKw[] = {"sep", "end", "file", "flush"};
constexpr std::string_view kMinMaxKw[] = {"default", "key"};
constexpr std::string_view kSortedKw[] = {"reverse", "key"};
constexpr std::string_view kStartKw[] = {"start"};
constexpr std::string_view kIntKw[] = {"base"};
constexpr std::string_view kZipKw[] = {"strict"};

constexpr size_t kMaxTextDepth = 20;

bool materialises(B v) {
  switch (v) {
    case B::Min: case B::Dez: case B::List: case B::Tuple: case B::Dict: case B::Set:
    case B::Sorted: case B::Sum: case B::Enumerate: case B::Zip: case B::Any: case B::All:
    case B::Reversed: case B::Map: case B::Filter: case B::Bytes: case B::ByteArray:
    case B::Mod: case B::Native:
      return true;
    default:
      return false;
  }
}

bool unwraps(B v) {
  switch (v) {
    case B::Len: case B::Str: case B::Int: case B::Float: case B::Abs: case B::Min: case B::Dez:
    case B::Round: case B::List: case B::Tuple: case B::Set: case B::Sorted: case B::Sum:
    case B::Divmod: case B::Chr: case B::Ord: case B::Hex: case B::Bin: case B::Oct: case B::Pow:
    case B::Bytes: case B::ByteArray:
      return true;
    default:
      return false;
  }
}

bool is_text_builtin(B v) {
  return v == B::Print || v == B::Str || v == B::Msg || v == B::Repr || v == B::Format;
}

// Whether call_builtin_special has a path for the variant (len's class hook is step 1).
bool has_special_step(B v) {
  if (static_cast<int>(v) > static_cast<int>(B::Pow)) return false;
  if (is_text_builtin(v)) return true;
  switch (v) {
    case B::Int: case B::Float: case B::Bool: case B::Abs: case B::Round: case B::Divmod:
    case B::Pow: case B::Len: case B::Iter: case B::Next: case B::Reversed: case B::Min:
    case B::Dez: case B::Sorted:
      return true;
    default:
      return false;
  }
}

const AttrEntry* find_attr(const AttrList& attrs, std::string_view name) {
  for (const AttrEntry& a : attrs)
    if (a.name && *a.name == name) return &a;
  return nullptr;
}

// Owns the values of an argument list made by the pipeline.
struct OwnedArgs {
  Heap& heap;
  std::vector<Value> values;
  ~OwnedArgs() {
    for (Value v : values) value_decref(heap, v);
  }
};

// Step 2: whether an argument must be run to its end before the body sees it.
bool needs_materialising(const Heap& heap, Value v, bool ordinary) {
  switch (heap_kind(heap, v)) {
    case HeapKind::Generator:
      return true;
    case HeapKind::Class:
      return ordinary && (class_chain_defines(heap, v, "_vp_iter_") ||
                          value_class_defines(heap, v, "__iter__"));
    case HeapKind::Instance:
    case HeapKind::Exception:
    case HeapKind::Native:
      return ordinary && value_class_defines(heap, v, "__iter__");
    case HeapKind::File:
      return ordinary;  // its lines, as a for loop over it gives them
    default:
      return false;
  }
}

// The arguments step 2 may run to their end: the iterables. sum's start, enumerate's start
// and map's or filter's function are values in their own right, as are the several values
// min and max compare (an instance that also defines __iter__ is compared, not walked).
std::pair<size_t, size_t> iterable_positions(B v, size_t n) {
  switch (v) {
    case B::Sum: case B::Enumerate:
      return {0, std::min<size_t>(n, 1)};
    case B::Min: case B::Dez:
      return {0, n == 1 ? size_t{1} : size_t{0}};
    case B::Map: case B::Filter:
      return {std::min<size_t>(n, 1), n};
    default:
      return {0, n};
  }
}

Value new_arg_ref(Heap& heap, Value v) {
  incref(heap, v);
  return v;
}

// Step 2 for zip and for map over several iterables: the items are taken one round at a time,
// every argument stepped in turn, and the rounds end with the first argument that is used up,
// as CPython's zip and map do; running each generator or script iterator to its end first
// never ends for an endless one (zip(itertools.count(), names)). The result is one list per
// argument, all of the same length, each holding its items' references.
VmResult<std::vector<Value>> take_in_rounds(Machine& m, std::span<const Value> args) {
  Heap& heap = m.heap;
  OwnedArgs iterators{heap, {}};
  for (Value a : args) iterators.values.push_back(VESK_TRY(get_iter(m, a)));
  std::vector<std::vector<Value>> columns(args.size());
  VmResult<void> failed;
  for (;;) {
    size_t k = 0;
    for (; k < iterators.values.size(); ++k) {
      VmResult<IterStep> step = iter_next(m, iterators.values[k]);
      if (!step) {
        failed = vesk_pal::fail(std::move(step.error()));
        break;
      }
      if (step->changed) {
        failed = vesk_pal::fail(changed_size_error(m, iterators.values[k]));
        break;
      }
      if (!step->produced) break;
      columns[k].push_back(step->value);
    }
    if (k < iterators.values.size()) {
      // An argument is used up (or failed): the items its round took are dropped.
      for (size_t j = 0; j < k; ++j) {
        value_decref(heap, columns[j].back());
        columns[j].pop_back();
      }
      break;
    }
  }
  if (!failed) {
    for (const std::vector<Value>& c : columns)
      for (Value v : c) value_decref(heap, v);
    return vesk_pal::fail(std::move(failed.error()));
  }
  std::vector<Value> lists;
  for (std::vector<Value>& c : columns) lists.push_back(heap_new_list(heap, std::move(c)));
  return lists;
}

VmResult<Value> call_native_entry(Machine& m, const BuiltinId& id, Args args, Kwargs kwargs) {
  const Signature* sig = native_signature(id.first, id.second);
  const auto table = native_module_table();
  if (!sig || !table[id.first].entries[id.second].function)
    return vesk_pal::fail(builtin_not_built_yet(id));
  // Plain positional calls, the usual kind, bind in place; others through the general binder.
  BoundArgs bound;
  if (kwargs.empty() && bind_positional_into(bound, *sig, args))
    return table[id.first].entries[id.second].function(m, bound);
  if (VmResult<void> b = bind_native_args_into(bound, *sig, args, kwargs); !b)
    return vesk_pal::fail(std::move(b.error()));
  return table[id.first].entries[id.second].function(m, bound);
}

// Step 3 for the builtins whose bodies are built here; absent: not handled.
ScriptCalls script_calls_of(const BuiltinCallServices& services) {
  return ScriptCalls{services.special, services.call, services.next, services.plain_method, services.call_each};
}

std::optional<VmResult<Value>> call_builtin_special(Machine& m, const BuiltinId& id, Args args,
                                                    Kwargs kwargs,
                                                    const BuiltinCallServices& services) {
  const B v = id.variant;
  if (static_cast<int>(v) > static_cast<int>(B::Pow)) return std::nullopt;
  // The user's __format__, __str__ and __repr__ (through the object model's text bodies).
  if (is_text_builtin(v)) return object_builtin_special(m, machine_object_calls(m), id, args, kwargs);
  switch (v) {
    case B::Int: case B::Float: case B::Bool: case B::Abs: case B::Round: case B::Divmod:
    case B::Pow:
      if (!services.special) {
        // Without the call machinery a user's method cannot run; refuse rather than answer
        // as if the class had none.
        return VmResult<Value>(vesk_pal::fail(builtin_not_built_yet(id)));
      }
      return numeric_special(m, v, args, services);
    case B::Len: case B::Iter: case B::Next: case B::Reversed: case B::Min: case B::Dez:
    case B::Sorted:
      // __len__, __iter__, __next__, __reversed__ and the ordering of min, max and sorted.
      if (!services.special) {
        // Without the call machinery a user's method cannot run: refuse the call when an
        // argument's class defines the method this step would call.
        const std::string_view method = v == B::Len ? "__len__" : v == B::Iter ? "__iter__"
                                      : v == B::Next ? "__next__" : v == B::Reversed ? "__reversed__"
                                                                                     : "__lt__";
        for (Value a : args)
          if (value_class_defines(m.heap, a, method) ||
              ((v == B::Min || v == B::Dez || v == B::Sorted) && value_class_defines(m.heap, a, "__gt__")))
            return VmResult<Value>(vesk_pal::fail(builtin_not_built_yet(id)));
        if (v != B::Min && v != B::Dez && v != B::Sorted) return std::nullopt;
      }
      return collection_builtin_special(m, script_calls_of(services), v, args, kwargs);
    default:
      return std::nullopt;  // no special path: the body sees the instance
  }
}

// Steps 7 to 10.
VmResult<Value> call_body(Machine& m, const BuiltinId& id, Args args, Kwargs kwargs,
                          const BuiltinCallServices& services) {
  const B v = id.variant;
  if (v != B::Dict) {
    const auto allowed = kw_allowed_names(v);
    for (const ValueKeyword& kw : kwargs) {
      bool ok = false;
      for (std::string_view name : allowed) ok = ok || name == kw.name;
      if (!ok)
        return vesk_pal::fail(pyerr_new(
            "TypeError", vesk_pal::cat(builtin_name(id), "() got an unexpected keyword argument '",
                                       kw.name, "'")));
    }
  }
  if (v == B::Int && args.size() == 1 && !kwargs.empty()) {
    for (const ValueKeyword& kw : kwargs)
      if (kw.name == "base") {
        const Value with_base[2] = {args[0], kw.value};
        return builtin_int(m, with_base);
      }
  }

  switch (v) {
    // Numbers and conversions.
    case B::Int: return builtin_int(m, args);
    case B::Float: return builtin_float(m, args);
    case B::Bool: return builtin_bool(m, args);
    case B::Abs: return builtin_abs(m, args);
    case B::Round: return builtin_round(m, args);
    case B::Divmod: return builtin_divmod(m, args);
    case B::Pow: return builtin_pow(m, args);
    case B::Chr: return builtin_chr(m, args);
    case B::Ord: return builtin_ord(m, args);
    case B::Hex: case B::Bin: case B::Oct: return builtin_int_text(m, v, args);
    case B::Id: return builtin_id(m, args);
    case B::MakeTrans: return maketrans(m, args);
    // Text and output, attributes and types, classes, host and compiler support: the object
    // model's bodies.
    case B::Print: case B::Str: case B::Repr: case B::Format:
    case B::Isinstance: case B::Getattr: case B::Setattr: case B::Hasattr: case B::Type:
    case B::Callable: case B::Object: case B::Delattr: case B::Vars: case B::Dir:
    case B::Ascii: case B::TypeName: case B::Super: case B::Issubclass:
    case B::ObjectGetattribute:
    case B::Hash: case B::BaseNew: case B::ObjectNew: case B::ObjectSetattr: case B::BaseInit:
    case B::StaticMethod: case B::ClassMethod: case B::Property:
    case B::Msg: case B::Unbound: case B::RaiseFrom: case B::Globals:
    case B::UnpackEx: case B::Apply: case B::Defaults: case B::KwDefaults: case B::Closure:
    case B::Merge: case B::Form: case B::Import:
      return *object_builtin_body(m, machine_object_calls(m), id, args, kwargs);
    // Compiler support.
    case B::Compile: return builtin_compile(m, args);
    case B::Exc:
      if (id.byte >= kBuiltinExceptionCount) break;
      return builtin_exception_new(m, id.byte, args);
    case B::NotImplemented:
    case B::Ellipsis:
      return vesk_pal::fail(pyerr_new(
          "TypeError", vesk_pal::cat("'", v == B::Ellipsis ? "ellipsis" : "NotImplementedType",
                                     "' object is not callable")));
    // The iteration protocol.
    case B::Next: return builtin_next(m, args);
    case B::Iter: return builtin_iter(m, args);
    // Iteration and collections: len, min, max, list, tuple, dict, set, range, sorted, sum,
    // enumerate, zip, any, all, reversed, map, filter, slice.
    case B::Len: case B::Min: case B::Dez: case B::List: case B::Tuple: case B::Dict:
    case B::Set: case B::Range: case B::Sorted: case B::Sum: case B::Enumerate: case B::Zip:
    case B::Any: case B::All: case B::Reversed: case B::Map: case B::Filter: case B::Slice:
      return *call_collection_builtin(m, script_calls_of(services), v, args, kwargs);
    // Routed before the keyword check.
    case B::Open: case B::Bytes: case B::ByteArray: case B::FromHex: case B::IntFromBytes:
    case B::ClassNew: case B::TvCall: case B::Mod: case B::Native:
      break;
  }
  return vesk_pal::fail(builtin_not_built_yet(id));
}

}  // namespace

PyErr builtin_not_built_yet(const BuiltinId&) {
  return unknown_extended(static_cast<uint16_t>(vorara::ExtOp::CALL_OBJ));
}

bool class_chain_defines(const Heap& heap, Value cls, std::string_view name) {
  const ClassObject* c = heap_get<ClassObject>(heap, cls);
  if (!c || !c->record) return false;
  if (find_attr(c->record->attrs, name)) return true;
  for (Value base : c->record->mro)
    if (const ClassObject* b = heap_get<ClassObject>(heap, base); b && b->record)
      if (find_attr(b->record->attrs, name)) return true;
  return false;
}

bool value_class_defines(const Heap& heap, Value v, std::string_view name) {
  switch (heap_kind(heap, v)) {
    case HeapKind::Instance: {
      const InstanceObject* o = heap_get<InstanceObject>(heap, v);
      return class_chain_defines(heap, o->cls, name);
    }
    case HeapKind::Exception: {
      const ExceptionObject* o = heap_get<ExceptionObject>(heap, v);
      return o->record && class_chain_defines(heap, o->record->cls, name);
    }
    case HeapKind::Class: {
      const ClassObject* o = heap_get<ClassObject>(heap, v);
      return o->record && class_chain_defines(heap, o->record->metaclass, name);
    }
    case HeapKind::Native: {
      const NativeHeapObject* o = heap_get<NativeHeapObject>(heap, v);
      if (!o->object) return false;
      for (const NativeMethod& method : o->object->methods())
        if (method.name == name) return true;
      return false;
    }
    default:
      return false;
  }
}

bool needs_special_text(const Heap& heap, Value root) {
  // Most operands are no container: their class answers without the work list.
  const HeapKind root_kind = heap_kind(heap, root);
  if (root_kind != HeapKind::List && root_kind != HeapKind::Tuple && root_kind != HeapKind::Dict &&
      root_kind != HeapKind::Set) {
    if (root_kind == HeapKind::Str || !root.is_handle()) return false;
    return value_class_defines(heap, root, "__str__") || value_class_defines(heap, root, "__repr__");
  }
  std::vector<std::pair<Value, size_t>> work{{root, 0}};
  while (!work.empty()) {
    const auto [v, depth] = work.back();
    work.pop_back();
    if (depth > kMaxTextDepth) continue;
    const HeapSlot* slot = heap_slot(heap, v);
    if (!slot) continue;
    SeqItems items = nullptr;
    if (const auto* l = std::get_if<ListObject>(&slot->object)) {
      items = &l->items;
    } else if (const auto* t = std::get_if<TupleObject>(&slot->object)) {
      items = &t->items;
    } else if (const auto* d = std::get_if<DictObject>(&slot->object)) {
      for (const DictTable::Entry& e : d->table.entries()) {
        work.emplace_back(e.key, depth + 1);
        work.emplace_back(e.value, depth + 1);
      }
    } else if (const auto* s = std::get_if<SetObject>(&slot->object)) {
      for (const DictTable::Entry& e : s->table.entries()) work.emplace_back(e.key, depth + 1);
    } else if (value_class_defines(heap, v, "__str__") || value_class_defines(heap, v, "__repr__")) {
      return true;
    }
    if (items)
      for (Value item : *items) work.emplace_back(item, depth + 1);
  }
  return false;
}

std::span<const std::string_view> kw_allowed_names(Builtin variant) {
  switch (variant) {
    case B::Print: return kPrintKw;
    case B::Min: case B::Dez: return kMinMaxKw;
    case B::Sorted: return kSortedKw;
    case B::Sum: case B::Enumerate: return kStartKw;
    case B::Int: return kIntKw;
    case B::Zip: return kZipKw;
    default: return {};
  }
}

PyErr arity_error(std::string_view name, size_t given, size_t min, size_t max) {
  const std::string what =
      min == max ? vesk_pal::cat("exactly ", std::to_string(min), " argument", min == 1 ? "" : "s")
                 : vesk_pal::cat(std::to_string(min), " to ", std::to_string(max), " arguments");
  return pyerr_new("TypeError",
                   vesk_pal::cat(name, "() takes ", what, " (", std::to_string(given), " given)"));
}

namespace {
// Steps 1 to 10 for every call but a native entry's usual one.
[[gnu::noinline]] VmResult<Value> call_builtin_steps(Machine& m, const BuiltinId& id, Args args,
                                                     Kwargs kwargs,
                                                     const BuiltinCallServices& services) {
  Heap& heap = m.heap;
  const B v = id.variant;

  // Numbers, bools and None without keywords give steps 1 to 6 nothing to do for the
  // builtins numbered up to pow (min and max aside, whose special path always runs).
  if (kwargs.empty() && static_cast<int>(v) <= static_cast<int>(B::Pow) && v != B::Min &&
      v != B::Dez && v != B::Sorted) {
    bool immediate = true;
    for (Value a : args) immediate = immediate && !a.is_handle();
    if (immediate) return call_body(m, id, args, kwargs, services);
  }

  // Builtins that none of steps 1 to 4 concerns (type, getattr, isinstance, id …) go straight
  // to steps 5 and 6.
  if (materialises(v) || unwraps(v) || has_special_step(v)) {
    // 1. A class answers len(Class) through its _vp_len_ hook.
    if (v == B::Len && args.size() == 1 && heap_kind(heap, args[0]) == HeapKind::Class &&
        class_chain_defines(heap, args[0], "_vp_len_")) {
      if (!services.class_hook) return vesk_pal::fail(builtin_not_built_yet(id));
      if (auto r = services.class_hook(m, args[0], "_vp_len_")) return std::move(*r);
    }

    // 2. Generators (and iterables with their own __iter__) become lists of their items.
    // Whether a native entry takes its iterable as it is is asked only of a call that has one.
    if (materialises(v)) {
      const bool ordinary = v != B::Mod && v != B::Native;
      const auto [lo, hi] = iterable_positions(v, args.size());
      bool any = false;
      for (size_t i = lo; i < hi; ++i) any = any || needs_materialising(heap, args[i], ordinary);
      if (any && v == B::Native && data_modules::native_collects_itself(id.first, id.second)) any = false;
      if (any && kwargs.empty() && (v == B::Zip || (v == B::Map && args.size() > 2))) {
        const size_t first = v == B::Map ? 1 : 0;
        OwnedArgs taken{heap, VESK_TRY(take_in_rounds(m, args.subspan(first)))};
        if (first) {
          incref(heap, args[0]);
          taken.values.insert(taken.values.begin(), args[0]);
        }
        return call_builtin(m, id, taken.values, kwargs, services);
      }
      if (any) {
        if (!services.materialise) return vesk_pal::fail(builtin_not_built_yet(id));
        auto made = services.materialise(m, args.subspan(lo, hi - lo), ordinary);
        if (!made) return vesk_pal::fail(std::move(made.error()));
        if (*made) {
          // The arguments around the iterables (sum's start, map's function) stay as given.
          OwnedArgs replaced{heap, {}};
          replaced.values.reserve(args.size());
          for (size_t i = 0; i < lo; ++i) replaced.values.push_back(new_arg_ref(heap, args[i]));
          for (Value made_one : **made) replaced.values.push_back(made_one);
          for (size_t i = hi; i < args.size(); ++i) replaced.values.push_back(new_arg_ref(heap, args[i]));
          return call_builtin(m, id, replaced.values, kwargs, services);
        }
      }
    }

    // 3. The special-method path, for the builtins that have one: an argument's special
    // methods are not looked for on a call that would not use them (native entries).
    bool special = v == B::Min || v == B::Dez || v == B::Sorted;
    for (size_t i = 0; i < args.size() && !special && has_special_step(v); ++i)
      special = offers_special_methods(heap, args[i]) ||
                (is_text_builtin(v) && args[i].is_handle() && needs_special_text(heap, args[i]));
    if (special)
      if (auto r = call_builtin_special(m, id, args, kwargs, services)) return std::move(*r);

    // 4. Instances of builtin subclasses stand for the builtin value they wrap.
    if (unwraps(v)) {
      std::optional<std::vector<Value>> unwrapped;
      for (size_t i = 0; i < args.size(); ++i) {
        if (heap_kind(heap, args[i]) != HeapKind::Instance) continue;
        const Value* inner = wrapped_vp_value(heap, args[i]);
        if (!inner || *inner == args[i]) continue;
        if (!unwrapped) unwrapped.emplace(args.begin(), args.end());
        (*unwrapped)[i] = *inner;
      }
      if (unwrapped) return call_builtin(m, id, *unwrapped, kwargs, services);
    }
  }

  // 5 and 6. Builtins that receive their keywords unchecked.
  switch (v) {
    case B::Native: return call_native_entry(m, id, args, kwargs);
    case B::FromHex: return builtin_from_hex(m, id.byte != 0, args, kwargs);
    case B::IntFromBytes: return builtin_int_from_bytes(m, args, kwargs);
    case B::Bytes: case B::ByteArray: return bytes_construct(m.heap, v == B::ByteArray, args, kwargs);
    case B::Open: return builtin_open(m, args, kwargs);
    case B::Mod: case B::TvCall: case B::ClassNew:
      return *object_builtin_body(m, machine_object_calls(m), id, args, kwargs);
    default:
      break;
  }
  return call_body(m, id, args, kwargs, services);
}
}  // namespace

// A native module's entry is the commonest call and the one with the least to do: of steps 1
// to 4 only step 2 applies to it, and only to a generator argument (it takes other iterables
// as they are). Checked here, before the pipeline's own large frame is set up.
VmResult<Value> call_builtin(Machine& m, const BuiltinId& id, Args args, Kwargs kwargs,
                             const BuiltinCallServices& services) {
  if (id.variant == B::Native) {
    bool generator = false;
    for (Value a : args) generator = generator || heap_kind(m.heap, a) == HeapKind::Generator;
    if (!generator) return call_native_entry(m, id, args, kwargs);
  }
  return call_builtin_steps(m, id, args, kwargs, services);
}

}  // namespace vorara_max
