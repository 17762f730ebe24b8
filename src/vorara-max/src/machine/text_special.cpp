// value_text_special, container_text_special and needs_special_text.
#include "vorara-max/machine/text_special.h"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <vector>

#include "vorara-max/classes/classes.h"
#include "vorara-max/exceptions.h"
#include "vorara-max/machine.h"
#include "vorara-max/ops/text.h"
#include "vorara-max/type_name.h"

namespace vorara_max {
namespace {

constexpr int kMaxTextDepth = 20;

bool class_has_text_method(const Heap& heap, Value cls) {
  return class_lookup(heap, cls, "__str__") || class_lookup(heap, cls, "__repr__");
}

bool has_text_method(const Heap& heap, Value v) {
  const HeapSlot* s = heap_slot(heap, v);
  if (!s) return false;
  switch (s->kind()) {
    case HeapKind::Instance: {
      return class_has_text_method(heap, std::get<InstanceObject>(s->object).cls);
    }
    case HeapKind::Exception: {
      const auto& r = std::get<ExceptionObject>(s->object).record;
      return r && class_has_text_method(heap, r->cls);
    }
    case HeapKind::Class: {
      const auto& r = std::get<ClassObject>(s->object).record;
      return r && class_has_text_method(heap, r->metaclass);
    }
    case HeapKind::Native: {
      const auto& n = std::get<NativeHeapObject>(s->object).object;
      if (!n) return false;
      for (const NativeMethod& e : n->methods())
        if (e.name == "__str__" || e.name == "__repr__") return true;
      return false;
    }
    default:
      return false;
  }
}

// The arguments of an exception: where no script __str__/__repr__ answers, its text is made of
// theirs, so it needs the special path when one of them does.
SeqItems exception_args(const Heap& heap, Value v) {
  const ExceptionObject* e = heap_get<ExceptionObject>(heap, v);
  return e && e->record ? &e->record->args : nullptr;
}

// Containers already searched, with the smallest depth at which they were: a value shared
// by many containers (or one inside itself) is searched again only with more depth to spare,
// which keeps the search linear in the number of containers.
using SearchedDepths = std::unordered_map<uint64_t, int>;

bool needs_at(const Heap& heap, Value v, int depth, SearchedDepths& searched) {
  if (depth > kMaxTextDepth) return false;
  if (has_text_method(heap, v)) return true;
  const HeapSlot* s = heap_slot(heap, v);
  if (!s) return false;
  const HeapKind kind = s->kind();
  SeqItems args = exception_args(heap, v);
  if (!args && kind != HeapKind::List && kind != HeapKind::Tuple && kind != HeapKind::Dict &&
      kind != HeapKind::Set)
    return false;
  auto [at, fresh] = searched.try_emplace(v.bits, depth);
  if (!fresh) {
    if (at->second <= depth) return false;
    at->second = depth;
  }
  if (args)
    return std::any_of(args->begin(), args->end(),
                       [&](Value x) { return needs_at(heap, x, depth + 1, searched); });
  const auto any = [&](const auto& items) {
    return std::any_of(items.begin(), items.end(),
                       [&](Value x) { return needs_at(heap, x, depth + 1, searched); });
  };
  switch (kind) {
    case HeapKind::List:
      return any(std::get<ListObject>(s->object).items);
    case HeapKind::Tuple:
      return any(std::get<TupleObject>(s->object).items);
    case HeapKind::Dict:
      for (const DictTable::Entry& e : std::get<DictObject>(s->object).table.entries())
        if (needs_at(heap, e.key, depth + 1, searched) || needs_at(heap, e.value, depth + 1, searched))
          return true;
      return false;
    default:
      for (const DictTable::Entry& e : std::get<SetObject>(s->object).table.entries())
        if (needs_at(heap, e.key, depth + 1, searched)) return true;
      return false;
  }
}

bool is_container(const Heap& heap, Value v) {
  const HeapKind k = heap_kind(heap, v);
  return k == HeapKind::List || k == HeapKind::Tuple || k == HeapKind::Dict || k == HeapKind::Set;
}

// The answer for a value that is no container, or a list or tuple of such values (most
// operands of % and of print are), found in one pass without the searched-containers table;
// none when there is a deeper container to search.
std::optional<bool> flat_needs(const Heap& heap, Value v) {
  const HeapSlot* s = heap_slot(heap, v);
  if (!s) return false;
  SeqItems items = nullptr;
  if (s->kind() == HeapKind::List) {
    items = &std::get<ListObject>(s->object).items;
  } else if (s->kind() == HeapKind::Tuple) {
    items = &std::get<TupleObject>(s->object).items;
  } else if (s->kind() == HeapKind::Dict || s->kind() == HeapKind::Set ||
             exception_args(heap, v)) {
    return std::nullopt;
  } else {
    return has_text_method(heap, v);
  }
  bool needs = false;
  for (Value x : *items) {
    if (!x.is_handle()) continue;
    if (is_container(heap, x) || exception_args(heap, x)) return std::nullopt;
    needs = needs || has_text_method(heap, x);
  }
  return needs;
}

bool needs_at(const Heap& heap, Value v, int depth) {
  if (depth < kMaxTextDepth)
    if (const std::optional<bool> flat = flat_needs(heap, v)) return *flat;
  SearchedDepths searched;
  return needs_at(heap, v, depth, searched);
}

// The element values of a container in text order (dict: key, value, key, value ...), each
// with a reference of its own: a __repr__ may change the container while it is written.
std::vector<Value> snapshot(Heap& heap, Value v) {
  std::vector<Value> out;
  if (const ListObject* l = heap_get<ListObject>(heap, v)) out = l->items;
  if (const TupleObject* t = heap_get<TupleObject>(heap, v)) out = t->items.to_vector();
  if (const DictObject* d = heap_get<DictObject>(heap, v))
    for (const DictTable::Entry& e : d->table.entries()) {
      out.push_back(e.key);
      out.push_back(e.value);
    }
  if (const SetObject* s = heap_get<SetObject>(heap, v))
    for (const DictTable::Entry& e : s->table.entries()) out.push_back(e.key);
  for (Value x : out) incref(heap, x);
  return out;
}

VmResult<std::string> special_text(Machine& m, const ObjectCalls& calls, Value v, bool repr_mode,
                                   int depth, std::vector<Value>& path);

VmResult<std::string> container_text(Machine& m, const ObjectCalls& calls, Value v, int depth,
                                     std::vector<Value>& path) {
  Heap& heap = m.heap;
  if (depth > kMaxTextDepth || !needs_at(heap, v, 0)) return value_repr(heap, v);
  const HeapKind kind = heap_kind(heap, v);
  if (!is_container(heap, v)) return special_text(m, calls, v, true, depth, path);
  const char* open = kind == HeapKind::List ? "[" : kind == HeapKind::Tuple ? "(" : "{";
  const char* close = kind == HeapKind::List ? "]" : kind == HeapKind::Tuple ? ")" : "}";
  if (std::find(path.begin(), path.end(), v) != path.end())
    return std::string(open) + "..." + close;
  path.push_back(v);
  std::vector<Value> items = snapshot(heap, v);
  std::string text = open;
  VmResult<std::string> status = std::string();
  const size_t step = kind == HeapKind::Dict ? 2 : 1;
  for (size_t i = 0; i < items.size() && status; i += step) {
    if (i) text += ", ";
    status = container_text(m, calls, items[i], depth + 1, path);
    if (!status) break;
    text += *status;
    if (kind == HeapKind::Dict) {
      status = container_text(m, calls, items[i + 1], depth + 1, path);
      if (!status) break;
      text += ": " + *status;
    }
  }
  if (status && kind == HeapKind::Tuple && items.size() == 1) text += ",";
  text += close;
  for (Value x : items) value_decref(heap, x);
  path.pop_back();
  if (!status) return status;
  return text;
}

// The str object a special method returns (a new reference); none when the value has neither
// method.
std::optional<VmResult<Value>> special_method_text(Machine& m, const ObjectCalls& calls, Value v,
                                                   bool repr_mode) {
  if (!has_text_method(m.heap, v)) return std::nullopt;
  // Without the call layer the method cannot run: refused, never answered as if it were absent.
  if (!calls.call_special) return VmResult<Value>(vesk_pal::fail(missing_service("call_special_method")));
  for (std::string_view method : {std::string_view("__str__"), std::string_view("__repr__")}) {
    if (repr_mode && method == "__str__") continue;
    std::optional<VmResult<Value>> r = calls.call_special(m, v, method, {});
    if (!r) continue;
    if (*r && heap_kind(m.heap, **r) != HeapKind::Str) {
      value_decref(m.heap, **r);
      return VmResult<Value>(
          vesk_pal::fail(pyerr_new("TypeError", std::string(method) + " returned non-string")));
    }
    return r;
  }
  return std::nullopt;
}

// An exception's text whose arguments need the special path, laid out as the native text is:
// str of one argument is that argument's str (a KeyError's: its repr), of several the tuple's
// repr; repr is the type name and the arguments' reprs in parentheses.
VmResult<std::string> exception_text(Machine& m, const ObjectCalls& calls, Value v, bool repr_mode,
                                     int depth, std::vector<Value>& path) {
  Heap& heap = m.heap;
  const ExceptionRecord& r = *heap_get<ExceptionObject>(heap, v)->record;
  std::vector<Value> args = r.args;
  for (Value x : args) incref(heap, x);
  const bool key_error = r.exc_index == kKeyErrorExceptionIndex;
  std::string text;
  VmResult<std::string> status = std::string();
  if (!repr_mode && args.size() == 1) {
    status = special_text(m, calls, args[0], key_error, depth + 1, path);
    if (status) text = *status;
  } else {
    text = repr_mode ? std::string(type_name(heap, v)) + "(" : "(";
    for (size_t i = 0; i < args.size() && status; ++i) {
      if (i) text += ", ";
      status = container_text(m, calls, args[i], depth + 1, path);
      if (status) text += *status;
    }
    text += ")";
  }
  for (Value x : args) value_decref(heap, x);
  if (!status) return status;
  return text;
}

VmResult<std::string> special_text(Machine& m, const ObjectCalls& calls, Value v, bool repr_mode,
                                   int depth, std::vector<Value>& path) {
  if (is_container(m.heap, v)) return container_text(m, calls, v, depth, path);
  if (std::optional<VmResult<Value>> r = special_method_text(m, calls, v, repr_mode)) {
    if (!*r) return vesk_pal::fail(std::move(r->error()));
    std::string text = heap_get<StrObject>(m.heap, **r)->text;
    value_decref(m.heap, **r);
    return text;
  }
  if (exception_args(m.heap, v) && depth <= kMaxTextDepth && needs_at(m.heap, v, 0))
    return exception_text(m, calls, v, repr_mode, depth, path);
  return repr_mode ? value_repr(m.heap, v) : value_str(m.heap, v);
}

}  // namespace

bool needs_special_text(const Machine& m, Value v) {
  return needs_at(m.heap, v, 0);
}

VmResult<std::string> value_text_special(Machine& m, const ObjectCalls& calls, Value v,
                                         bool repr_mode) {
  std::vector<Value> path;
  return special_text(m, calls, v, repr_mode, 0, path);
}

VmResult<Value> value_text_special_str(Machine& m, const ObjectCalls& calls, Value v,
                                       bool repr_mode) {
  if (!repr_mode && heap_kind(m.heap, v) == HeapKind::Str) {  // str(s) is s
    incref(m.heap, v);
    return v;
  }
  if (!is_container(m.heap, v))
    if (std::optional<VmResult<Value>> r = special_method_text(m, calls, v, repr_mode))
      return std::move(*r);
  VmResult<std::string> text = value_text_special(m, calls, v, repr_mode);
  if (!text) return vesk_pal::fail(std::move(text.error()));
  return heap_new_str(m.heap, std::move(*text));
}

VmResult<std::string> container_text_special(Machine& m, const ObjectCalls& calls, Value v,
                                             int depth) {
  std::vector<Value> path;
  return container_text(m, calls, v, depth, path);
}

}  // namespace vorara_max
