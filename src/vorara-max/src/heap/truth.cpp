// value_truth_builtin and builtin_len.
#include "vorara-max/truth.h"

#include <limits>

#include "vorara-max/cont/str_index.h"

namespace vorara_max {
namespace {

// Chains of wrapping instances longer than this stop unwrapping (they can only come from
// instances wrapping each other in a loop).
constexpr int kMaxUnwrap = 1000;

uint64_t range_len(const RangeObject& r) {
  if (r.step == 0) return 0;
  // Unsigned differences cannot overflow where the signed ones could.
  if (r.step > 0) {
    if (r.start >= r.stop) return 0;
    uint64_t span = static_cast<uint64_t>(r.stop) - static_cast<uint64_t>(r.start) - 1;
    return span / static_cast<uint64_t>(r.step) + 1;
  }
  if (r.start <= r.stop) return 0;
  uint64_t span = static_cast<uint64_t>(r.start) - static_cast<uint64_t>(r.stop) - 1;
  uint64_t step = 0 - static_cast<uint64_t>(r.step);
  return span / step + 1;
}

}  // namespace

const Value* wrapped_vp_value(const Heap& heap, Value v) {
  const auto* inst = heap_get<InstanceObject>(heap, v);
  if (!inst || !heap_slot(heap, inst->cls)) return nullptr;
  const SharedName name = heap.vp_value_name;
  if (!inst->attrs.may_hold(name)) return nullptr;
  for (const AttrEntry& a : inst->attrs)
    if (a.name == name) return &a.value;
  return nullptr;
}

std::optional<uint64_t> builtin_len(const Heap& heap, Value v) {
  for (int depth = 0; depth < kMaxUnwrap; ++depth) {
    const HeapSlot* s = heap_slot(heap, v);
    if (!s) return std::nullopt;
    const HeapObject& o = s->object;
    switch (s->kind()) {
      case HeapKind::Str:
        return str_char_count(heap, v);  // kept with the str: no scan after the first
      case HeapKind::Bytes:
        return std::get<BytesObject>(o).data.size();
      case HeapKind::ByteArray:
        return std::get<ByteArrayObject>(o).data.size();
      case HeapKind::List:
        return std::get<ListObject>(o).items.size();
      case HeapKind::Tuple:
        return std::get<TupleObject>(o).items.size();
      case HeapKind::Dict:
        return std::get<DictObject>(o).table.size();
      case HeapKind::Set:
        return std::get<SetObject>(o).table.size();
      case HeapKind::Range:
        return range_len(std::get<RangeObject>(o));
      case HeapKind::Instance: {
        const Value* w = wrapped_vp_value(heap, v);
        if (!w || *w == v) return std::nullopt;
        v = *w;
        continue;
      }
      case HeapKind::Native: {
        const auto& n = std::get<NativeHeapObject>(o).object;
        return n ? n->length() : std::nullopt;
      }
      default:
        return std::nullopt;
    }
  }
  return std::nullopt;
}

bool value_truth_builtin(const Heap& heap, Value v) {
  for (int depth = 0; depth < kMaxUnwrap; ++depth) {
    if (v.is_float()) return v.as_double() != 0.0;  // NaN compares unequal: true
    if (v.is_none()) return false;
    if (v.is_bool()) return v.as_bool();
    if (v.is_small_int()) return v.as_small_int() != 0;
    const HeapSlot* s = heap_slot(heap, v);
    if (!s) return true;
    // A str is true when it has any text: no characters need counting.
    if (const auto* t = std::get_if<StrObject>(&s->object)) return !t->text.empty();
    // A dict or a list (a result returned as "the state, or False") is true when it has an
    // entry, read where it stands.
    if (const auto* d = std::get_if<DictObject>(&s->object)) return !d->table.empty();
    if (const auto* l = std::get_if<ListObject>(&s->object)) return !l->items.empty();
    if (const auto* b = std::get_if<BigIntObject>(&s->object)) return !b->value.is_zero();
    if (s->kind() == HeapKind::Instance) {
      const Value* w = wrapped_vp_value(heap, v);
      if (w && *w != v) {
        v = *w;
        continue;
      }
    }
    if (s->kind() == HeapKind::Native) return true;  // only sized builtin values count
    auto len = builtin_len(heap, v);
    return !len || *len != 0;
  }
  return true;
}

bool offers_special_methods(const Heap& heap, Value v) {
  const HeapSlot* s = heap_slot(heap, v);
  if (!s) return false;
  switch (s->kind()) {
    case HeapKind::Instance: {
      return heap_slot(heap, std::get<InstanceObject>(s->object).cls) != nullptr;
    }
    case HeapKind::Exception: {
      const auto& r = std::get<ExceptionObject>(s->object).record;
      return r && heap_slot(heap, r->cls) != nullptr;
    }
    case HeapKind::Class: {
      const auto& r = std::get<ClassObject>(s->object).record;
      return r && heap_slot(heap, r->metaclass) != nullptr;
    }
    case HeapKind::Native: {
      const auto& n = std::get<NativeHeapObject>(s->object).object;
      if (!n) return false;
      for (const NativeMethod& m : n->methods())
        if (m.name.size() >= 2 && m.name.substr(0, 2) == "__") return true;
      return false;
    }
    default:
      return false;
  }
}

}  // namespace vorara_max
