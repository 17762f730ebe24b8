// collect_iterable and unpack_exact.
#include "vorara-max/ops/collect.h"

#include "vesk-pal/text.h"
#include "vorara-max/cont/items.h"
#include "vorara-max/ops/text.h"
#include "vorara-max/truth.h"
#include "vorara-max/type_name.h"

namespace vorara_max {
namespace {

PyErr not_iterable(const Heap& heap, Value v) {
  return PyErr{vesk_pal::cat("'", type_name(heap, v), "' object is not iterable"), "TypeError"};
}

PyErr too_long() {
  return PyErr{"序列太长", "MemoryError"};
}

size_t utf8_len(unsigned char lead) {
  return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// Items of a source value from `skip` on (the iterator case starts past what it gave).
VmResult<std::vector<Value>> items_of(Heap& heap, Value v, uint64_t skip) {
  std::vector<Value> out;
  const HeapSlot* slot = heap_slot(heap, v);
  if (!slot) return vesk_pal::fail(not_iterable(heap, v));
  switch (slot->kind()) {
    case HeapKind::Str: {
      // A copy: the slot vector may grow while the one-character strs are made.
      std::string text = std::get<StrObject>(slot->object).text;
      uint64_t index = 0;
      for (size_t i = 0; i < text.size();) {
        size_t n = std::min(utf8_len(static_cast<unsigned char>(text[i])), text.size() - i);
        if (index++ >= skip) out.push_back(heap_new_str(heap, text.substr(i, n)));
        i += n;
      }
      return out;
    }
    case HeapKind::Bytes:
    case HeapKind::ByteArray: {
      const auto& d = slot->kind() == HeapKind::Bytes ? std::get<BytesObject>(slot->object).data
                                                      : std::get<ByteArrayObject>(slot->object).data;
      for (size_t i = skip; i < d.size(); ++i) out.push_back(Value::small_int(d[i]));
      return out;
    }
    case HeapKind::List:
    case HeapKind::Tuple: {
      const SeqItems items = slot->kind() == HeapKind::List
                                 ? SeqItems(&std::get<ListObject>(slot->object).items)
                                 : SeqItems(&std::get<TupleObject>(slot->object).items);
      if (skip >= items.size()) return out;
      out.assign(items.begin() + static_cast<ptrdiff_t>(skip), items.end());
      incref_items(heap, out);
      return out;
    }
    case HeapKind::Dict:
    case HeapKind::Set: {
      const DictTable& t = slot->kind() == HeapKind::Dict ? std::get<DictObject>(slot->object).table
                                                          : std::get<SetObject>(slot->object).table;
      for (size_t i = skip; i < t.size(); ++i) {
        Value k = t.entry(i).key;  // in order, with no compaction
        incref(heap, k);
        out.push_back(k);
      }
      return out;
    }
    case HeapKind::Range: {
      RangeObject r = std::get<RangeObject>(slot->object);
      uint64_t count = builtin_len(heap, v).value_or(0);
      if (count > skip && count - skip > kMaxSequenceItems) return vesk_pal::fail(too_long());
      if (count > skip) out.reserve(static_cast<size_t>(count - skip));
      for (uint64_t i = skip; i < count; ++i) {
        // start + i * step stays in range for every i below the count.
        int64_t x = static_cast<int64_t>(static_cast<uint64_t>(r.start) + i * static_cast<uint64_t>(r.step));
        out.push_back(Value::fits_small_int(x) ? Value::small_int(x) : bigint_to_value(heap, BigInt(x)));
      }
      return out;
    }
    case HeapKind::Native: {
      const NativeObject* n = std::get<NativeHeapObject>(slot->object).object.get();
      if (!n) return vesk_pal::fail(not_iterable(heap, v));
      for (uint64_t i = skip;; ++i) {
        NativeIterStep step = n->iterate(i);
        if (step.kind == NativeIterStep::Kind::Item) {
          out.push_back(step.item);
          continue;
        }
        if (step.kind == NativeIterStep::Kind::Unsupported && i == 0)
          return vesk_pal::fail(not_iterable(heap, v));
        return out;
      }
    }
    default:
      return vesk_pal::fail(not_iterable(heap, v));
  }
}

}  // namespace

VmResult<std::vector<Value>> collect_iterable(Heap& heap, Value v) {
  v = unwrap_vp_value(heap, v);
  if (auto* it = heap_get<IteratorObject>(heap, v)) {
    // A builtin iterator keeps how many items it gave; collecting takes the rest and leaves
    // it exhausted.
    Value source = it->source;
    uint64_t skip = it->position;
    if (const HeapSlot* src = heap_slot(heap, source))
      if (std::optional<PyErr> changed = changed_during_iteration(*src, *it)) return vesk_pal::fail(std::move(*changed));
    auto items = items_of(heap, source, skip);
    if (!items) return items;
    if (auto* again = heap_get<IteratorObject>(heap, v)) {
      // A library object's iterator steps by its count; every other one is ended.
      again->position = heap_kind(heap, source) == HeapKind::Native ? skip + items->size() : kIteratorEnded;
      // A str iterator also keeps the byte offset of its next character: now the end.
      if (const auto* s = heap_get<StrObject>(heap, source)) again->extra = static_cast<int64_t>(s->text.size());
    }
    return items;
  }
  return items_of(heap, v, 0);
}

VmResult<std::vector<Value>> unpack_exact(Heap& heap, Value v, size_t n) {
  auto items = collect_iterable(heap, v);
  if (!items) return items;
  size_t m = items->size();
  if (m == n) return items;
  for (Value x : *items) value_decref(heap, x);
  return vesk_pal::fail(PyErr{std::string(m > n ? "too many" : "not enough") +
                                  " values to unpack (expected " + std::to_string(n) + ", got " +
                                  std::to_string(m) + ")",
                              "ValueError"});
}

}  // namespace vorara_max
