// value_contains: `in` on builtin containers.
#include "vorara-max/ops/contains.h"

#include <string_view>

#include "vorara-max/cont/index.h"
#include "vorara-max/dict.h"
#include "vorara-max/ops/compare.h"
#include "vorara-max/truth.h"
#include "vorara-max/type_name.h"

namespace vorara_max {
namespace {

const std::vector<uint8_t>* byte_data(const Heap& heap, Value v) {
  if (const auto* b = heap_get<BytesObject>(heap, v)) return &b->data;
  if (const auto* b = heap_get<ByteArrayObject>(heap, v)) return &b->data;
  return nullptr;
}

PyErr not_iterable(const Heap& heap, Value container) {
  return PyErr{"argument of type '" + std::string(type_name(heap, container)) + "' is not iterable",
               "TypeError"};
}

bool range_contains(const RangeObject& r, int64_t v) {
  if (r.step == 0) return false;
  // Differences in unsigned arithmetic: they cannot overflow where the signed ones could.
  if (r.step > 0) {
    if (v < r.start || v >= r.stop) return false;
    uint64_t d = static_cast<uint64_t>(v) - static_cast<uint64_t>(r.start);
    return d % static_cast<uint64_t>(r.step) == 0;
  }
  if (v > r.start || v <= r.stop) return false;
  uint64_t d = static_cast<uint64_t>(r.start) - static_cast<uint64_t>(v);
  return d % (0 - static_cast<uint64_t>(r.step)) == 0;
}

}  // namespace

VmResult<bool> value_contains(Heap& heap, Value container, Value item) {
  // Unwrap builtin-subclass instances, stopping at one that wraps itself.
  for (int hops = 0; hops < 1000; ++hops) {
    const Value* w = wrapped_vp_value(heap, container);
    if (!w || *w == container) break;
    container = *w;
  }
  const HeapSlot* slot = heap_slot(heap, container);
  if (!slot) return vesk_pal::fail(not_iterable(heap, container));
  const HeapObject& o = slot->object;
  switch (slot->kind()) {
    case HeapKind::Str: {
      const auto* needle = heap_get<StrObject>(heap, item);
      if (!needle)
        return vesk_pal::fail(PyErr{"'in <string>' requires string as left operand, not " +
                                        std::string(type_name(heap, item)),
                                    "TypeError"});
      return std::get<StrObject>(o).text.find(needle->text) != std::string::npos;
    }
    case HeapKind::Bytes:
    case HeapKind::ByteArray: {
      const auto& hay = *byte_data(heap, container);
      if (const auto* needle = byte_data(heap, item)) {
        std::string_view h(reinterpret_cast<const char*>(hay.data()), hay.size());
        std::string_view n(reinterpret_cast<const char*>(needle->data()), needle->size());
        return h.find(n) != std::string_view::npos;
      }
      if (item.is_bool() || item.is_small_int() || heap_get<BigIntObject>(heap, item)) {
        auto b = byte_value_arg(heap, item, "byte");
        if (!b) return vesk_pal::fail(std::move(b.error()));
        for (uint8_t x : hay)
          if (x == *b) return true;
        return false;
      }
      return vesk_pal::fail(PyErr{"a bytes-like object is required, not '" +
                                      std::string(type_name(heap, item)) + "'",
                                  "TypeError"});
    }
    case HeapKind::List:
    case HeapKind::Tuple: {
      // value_eq runs no script code, so the item vector cannot change under the scan.
      const SeqItems items = slot->kind() == HeapKind::List ? SeqItems(&std::get<ListObject>(o).items)
                                                            : SeqItems(&std::get<TupleObject>(o).items);
      for (Value x : items)
        if (value_eq(heap, x, item)) return true;
      return false;
    }
    case HeapKind::Dict:
    case HeapKind::Set: {
      bool is_dict = slot->kind() == HeapKind::Dict;
      const DictTable& t = is_dict ? std::get<DictObject>(o).table : std::get<SetObject>(o).table;
      DictLookup look = dict_lookup(heap, t, item);
      if (!look.hashable) return vesk_pal::fail(unhashable_error(heap, item, is_dict ? "dict key" : "set element"));
      return look.position.has_value();
    }
    case HeapKind::Range: {
      IndexValue iv = index_to_i64(heap, item);
      if (iv.kind != IndexValue::Kind::Index) return false;
      return range_contains(std::get<RangeObject>(o), iv.value);
    }
    case HeapKind::Native: {
      const NativeObject* n = std::get<NativeHeapObject>(o).object.get();
      if (!n) return vesk_pal::fail(not_iterable(heap, container));
      for (uint64_t i = 0;; ++i) {
        NativeIterStep step = n->iterate(i);
        if (step.kind == NativeIterStep::Kind::Unsupported) {
          if (i == 0) return vesk_pal::fail(not_iterable(heap, container));
          return false;
        }
        if (step.kind == NativeIterStep::Kind::End) return false;
        bool eq = value_eq(heap, step.item, item);
        value_decref(heap, step.item);
        if (eq) return true;
      }
    }
    default:
      return vesk_pal::fail(not_iterable(heap, container));
  }
}

}  // namespace vorara_max
