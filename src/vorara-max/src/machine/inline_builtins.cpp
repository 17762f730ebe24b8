// Builtin calls answered inside the run loop: only values without special methods qualify, so
// the answers are those of the builtins' bodies.
#include "machine/inline_builtins.h"

#include "vorara-max/cont/str_index.h"
#include "vorara-max/heap.h"
#include "vorara-max/objects.h"
#include "vorara-max/binding/method_objects.h"
#include "vorara-max/truth.h"
#include "vorara-max/type_name.h"
#include "vorara-max/binding/builtin_names.h"
#include "vorara-max/format/conversions.h"
#include "vorara-max/format/format_spec.h"
#include "vorara-max/machine.h"
#include "vorara-max/ops/text.h"
#include "vorara-max/classes/classes.h"
#include "vorara-max/machine/run.h"
#include "vorara-max/cont/sort.h"
#include "machine/calls_internal.h"

#include <array>
#include <charconv>
#include <string>
#include <string_view>
#include <vector>

namespace vorara_max {

namespace {

// The builtin class type() answers for a plain value, found once per kind by the name the
// general path looks it up by (and checked against that name on every call).
struct TypeRow {
  std::string_view name;
  BuiltinId id;
};
constexpr size_t kTypeRows = 11;

size_t type_row(const Heap& heap, Value v) {
  if (v.is_small_int()) return 0;
  if (v.is_bool()) return 1;
  if (v.is_float()) return 2;
  if (!v.is_handle()) return kTypeRows;
  switch (heap_kind(heap, v)) {
    case HeapKind::BigInt: return 0;
    case HeapKind::Str: return 3;
    case HeapKind::List: return 4;
    case HeapKind::Tuple: return 5;
    case HeapKind::Dict: return 6;
    case HeapKind::Set: return 7;
    case HeapKind::Bytes: return 8;
    case HeapKind::ByteArray: return 9;
    default: return kTypeRows;
  }
}

const std::array<std::optional<TypeRow>, kTypeRows>& type_rows() {
  static const std::array<std::optional<TypeRow>, kTypeRows> rows = [] {
    constexpr std::string_view names[kTypeRows] = {"int", "bool", "float", "str", "list", "tuple",
                                                  "dict", "set", "bytes", "bytearray", ""};
    std::array<std::optional<TypeRow>, kTypeRows> out;
    for (size_t i = 0; i < kTypeRows; ++i)
      if (std::optional<BuiltinId> b = builtin_from_name(names[i]); b && builtin_is_class(*b))
        out[i] = TypeRow{names[i], *b};
    return out;
  }();
  return rows;
}

// A number the comparisons of min() and max() may take as a double exactly.
bool plain_number(Value v, double* d) {
  if (v.is_small_int()) {
    *d = static_cast<double>(v.as_small_int());
    return true;
  }
  if (v.is_float()) {
    *d = v.as_double();
    return true;
  }
  return false;
}

// isinstance(v, cls) of a script class: a value with the class in its class's order is an
// instance; any other is not, unless the class's metaclass has an __instancecheck__ of its
// own to ask (false: the general path asks it). Kept apart from the builtin classes' path.
[[gnu::noinline]] bool script_class_isinstance(const Heap& heap, Value v, Value cls, Value* out) {
  const ClassObject* c = heap_get<ClassObject>(heap, cls);
  if (!c || !c->record) return false;
  if (class_mro_contains(heap, v, cls)) {
    *out = Value::from_bool(true);
    return true;
  }
  // A class made without a metaclass keeps the zero word: nothing to look up.
  const Value meta = c->record->metaclass;
  if (meta != Value{0} && class_lookup(heap, meta, "__instancecheck__")) return false;
  *out = Value::from_bool(false);
  return true;
}

// An item whose order against another is the builtin comparison's alone: a number, a text,
// None, or a tuple of those (a tuple compares item by item).
bool orders_plainly(const Heap& heap, Value v, bool nested) {
  const HeapSlot* s = heap_slot(heap, v);
  if (!s) return true;
  switch (s->kind()) {
    case HeapKind::Str:
    case HeapKind::BigInt:
      return true;
    case HeapKind::Tuple:
      if (nested) return false;
      for (Value x : std::get<TupleObject>(s->object).items)
        if (!orders_plainly(heap, x, true)) return false;
      return true;
    default:
      return false;
  }
}

}  // namespace

bool collection_items_view(Machine& m, Value v, std::vector<Value>& keys, std::span<const Value>* seq) {
  Heap& heap = m.heap;
  const HeapSlot* s = heap_slot(heap, v);
  if (!s) return false;
  if (s->kind() == HeapKind::Instance) {
    // The library frozenset is read as the set it holds (borrowed, as the instance is).
    const Value set = frozenset_whole_items(m, v);
    if (set.bits == 0) return false;
    s = heap_slot(heap, set);
  }
  switch (s->kind()) {
    case HeapKind::List: {
      const std::vector<Value>& l = std::get<ListObject>(s->object).items;
      *seq = {l.data(), l.size()};
      return true;
    }
    case HeapKind::Tuple: {
      const TupleItems& t = std::get<TupleObject>(s->object).items;
      *seq = {t.data(), t.size()};
      return true;
    }
    case HeapKind::Set: {
      const std::vector<DictTable::Entry>& entries = std::get<SetObject>(s->object).table.entries();
      keys.reserve(entries.size());
      for (const DictTable::Entry& e : entries) keys.push_back(e.key);
      *seq = keys;
      return true;
    }
    default:
      return false;
  }
}

bool inline_collection_value(Machine& m, Builtin which, Value v, Value* out) {
  Heap& heap = m.heap;
  // A tuple cannot change: tuple() of one is that tuple.
  if (which == Builtin::Tuple && heap_kind(heap, v) == HeapKind::Tuple) {
    incref(heap, v);
    *out = v;
    return true;
  }
  std::span<const Value> seq;
  std::vector<Value> keys;
  if (!collection_items_view(m, v, keys, &seq)) return false;
  if (which == Builtin::Sorted)
    for (Value x : seq)
      if (!orders_plainly(heap, x, false)) return false;
  if (which == Builtin::Tuple) {
    TupleItems items(seq.data(), seq.size());
    for (Value x : seq) incref(heap, x);
    *out = heap_alloc(heap, TupleObject{std::move(items)});
    return true;
  }
  std::vector<Value> items(seq.begin(), seq.end());
  if (which == Builtin::Sorted && !sort_values_plain(heap, items, false)) return false;
  for (Value x : items) incref(heap, x);
  *out = heap_new_list(heap, std::move(items));
  return true;
}

bool inline_builtin_value(Machine& m, Value callee, const uint64_t* args, uint32_t n, Value* out) {
  Heap& heap = m.heap;
  const BuiltinObject* fn = heap_get<BuiltinObject>(heap, callee);
  if (!fn || n == 0) return false;
  const Value v = Value::from_bits(args[0]);
  switch (fn->id.variant) {
    case Builtin::Type: {
      if (n != 1) return false;
      const size_t row = type_row(heap, v);
      if (row >= kTypeRows) return false;
      const std::optional<TypeRow>& r = type_rows()[row];
      // Each row's kinds are the values type_name calls by the row's name.
      if (!r) return false;
      *out = intern_builtin_object(m, r->id);
      return true;
    }
    case Builtin::Str:
    case Builtin::Repr:
    case Builtin::Format: {
      const bool repr_mode = fn->id.variant == Builtin::Repr;
      if (n != (fn->id.variant == Builtin::Format ? 2u : 1u)) return false;
      if (fn->id.variant == Builtin::Format) {
        // format(v, "") of a value without __format__ is its str().
        const StrObject* spec = heap_get<StrObject>(heap, Value::from_bits(args[1]));
        if (!spec) return false;
        if (!spec->text.empty()) {
          // A number or a str with a spec is formatted here; a bad spec's error is the
          // general path's to give.
          if (v.is_handle() && heap_kind(heap, v) != HeapKind::Str &&
              heap_kind(heap, v) != HeapKind::BigInt)
            return false;
          VmResult<std::string> text = format_value(heap, v, spec->text);
          if (!text) return false;
          *out = heap_new_str(heap, std::move(*text));
          return true;
        }
      }
      if (v.is_handle()) {
        if (heap_kind(heap, v) != HeapKind::Str) return false;
        if (!repr_mode) {  // str(s) is s
          incref(heap, v);
          *out = v;
          return true;
        }
      }
      if (v.is_small_int()) {  // the decimal digits, as both texts of an int
        char digits[24];
        const std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, v.as_small_int());
        *out = heap_new_str(heap, std::string(digits, r.ptr));
        return true;
      }
      *out = heap_new_str(heap, repr_mode ? value_repr(heap, v) : value_str(heap, v));
      return true;
    }
    case Builtin::TypeName:
      if (n != 1) return false;
      *out = heap_new_str(heap, std::string(type_name(heap, v)));
      return true;
    case Builtin::Int: {
      if (n != 1) return false;
      if (v.is_small_int()) {
        *out = v;
        return true;
      }
      if (!v.is_bool() && !v.is_float() && heap_kind(heap, v) != HeapKind::Str) return false;
      VmResult<Value> r = int_from_value(heap, v);
      if (!r) return false;
      *out = *r;
      return true;
    }
    case Builtin::Abs:
      if (n != 1) return false;
      if (v.is_small_int() && v.as_small_int() != Value::kSmallIntMin) {
        *out = Value::small_int(v.as_small_int() < 0 ? -v.as_small_int() : v.as_small_int());
        return true;
      }
      if (v.is_float()) {
        *out = Value::from_bits(v.bits & ~(uint64_t{1} << 63));
        return true;
      }
      return false;
    case Builtin::Min:
    case Builtin::Dez: {
      // min(a, b) keeps a unless b is less; max(a, b) keeps a unless a is less.
      if (n != 2) return false;
      const Value w = Value::from_bits(args[1]);
      double a, b;
      if (!plain_number(v, &a) || !plain_number(w, &b)) return false;
      const bool second = fn->id.variant == Builtin::Min ? b < a : a < b;
      *out = second ? w : v;
      return true;
    }
    default:
      return false;
  }
}

bool inline_builtin_call(const Heap& heap, Value callee, const uint64_t* args, uint32_t n,
                         Value* out) {
  const BuiltinObject* fn = heap_get<BuiltinObject>(heap, callee);
  if (!fn) return false;
  switch (fn->id.variant) {
    case Builtin::Len: {
      if (n != 1) return false;
      // One look at the slot: the sizes of builtin containers and texts (a str keeps its
      // character count after the first scan).
      const Value v = Value::from_bits(args[0]);
      const HeapSlot* s = heap_slot(heap, v);
      if (!s) return false;
      uint64_t count;
      switch (s->kind()) {
        case HeapKind::Str:
          // A text known to be ASCII has as many characters as bytes.
          count = s->text_shape == kStrShapeAscii ? std::get<StrObject>(s->object).text.size()
                                                  : str_char_count(heap, v);
          break;
        case HeapKind::List:
          count = std::get<ListObject>(s->object).items.size();
          break;
        case HeapKind::Tuple:
          count = std::get<TupleObject>(s->object).items.size();
          break;
        case HeapKind::Dict:
          count = std::get<DictObject>(s->object).table.size();
          break;
        case HeapKind::Set:
          count = std::get<SetObject>(s->object).table.size();
          break;
        case HeapKind::Bytes:
          count = std::get<BytesObject>(s->object).data.size();
          break;
        case HeapKind::ByteArray:
          count = std::get<ByteArrayObject>(s->object).data.size();
          break;
        default:
          return false;
      }
      if (count > static_cast<uint64_t>(Value::kSmallIntMax)) return false;
      *out = Value::small_int(static_cast<int64_t>(count));
      return true;
    }
    case Builtin::Isinstance: {
      if (n != 2) return false;
      const Value v = Value::from_bits(args[0]);
      const BuiltinObject* cls = heap_get<BuiltinObject>(heap, Value::from_bits(args[1]));
      if (!cls) return script_class_isinstance(heap, v, Value::from_bits(args[1]), out);
      // A value of exactly that class, the usual answer, needs no walk of the class's bases.
      // isinstance(s, str) of a str, the most frequent check, is answered first.
      if (cls->id == BuiltinId::of(Builtin::Str) && heap_kind(heap, v) == HeapKind::Str) {
        *out = Value::from_bool(true);
        return true;
      }
      if (const size_t row = type_row(heap, v); row < kTypeRows)
        if (const std::optional<TypeRow>& r = type_rows()[row]; r && r->id == cls->id) {
          *out = Value::from_bool(true);
          return true;
        }
      // Any other value, an instance of a script class too, is answered as the general call
      // answers a builtin class: by what the value is (or wraps), no hook consulted.
      if (!builtin_is_class(cls->id)) return false;
      *out = Value::from_bool(builtin_isinstance(heap, v, cls->id));
      return true;
    }
    default:
      return false;
  }
}

}  // namespace vorara_max
