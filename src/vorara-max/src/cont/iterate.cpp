// make_iterator and the stepping of builtin iterators.
//
// An iterator keeps its source and how many items it gave (`position`); over a str it also
// keeps the byte offset of the next character in `extra`, so that stepping never rescans; over
// a dict or set `extra` is the size the source had when the iterator was made.
#include "vorara-max/cont/items.h"

#include "vesk-pal/text.h"

#include "vorara-max/cont/slices.h"
#include "vorara-max/ops/text.h"
#include "vorara-max/type_name.h"

namespace vorara_max {

// Makes iterators over builtin values and steps them one item at a time. make_iterator checks the
// value's kind and stores a counted reference to it with position 0; builtin_iterator_next then
// reads the source afresh at that position on each call. An empty optional means the end, while an
// error is kept for real failures such as a dict that changed size. Sources that can grow mark the
// end with kIteratorEnded, so that a finished iterator stays finished.
VmResult<Value> make_iterator(Heap& heap, Value v) {
  v = unwrap_vp_value(heap, v);
  switch (heap_kind(heap, v)) {
    case HeapKind::Str:
    case HeapKind::Bytes:
    case HeapKind::ByteArray:
    case HeapKind::List:
    case HeapKind::Tuple:
    case HeapKind::Dict:
    case HeapKind::Set:
    case HeapKind::Range:
      break;
    case HeapKind::Iterator:
    case HeapKind::Generator:
      // An iterator is its own iterator: the caller gets one more reference to the same object,
      // with its progress kept.
      incref(heap, v);
      return v;
    case HeapKind::Native: {
      const NativeObject* n = heap_get<NativeHeapObject>(heap, v)->object.get();
      // A native object tells only by trying whether it can be iterated, so item 0 is asked for
      // here and again by the first step.
      NativeIterStep probe = n ? n->iterate(0) : NativeIterStep{};
      if (probe.kind == NativeIterStep::Kind::Unsupported) goto not_iterable;
      // The probe's item arrives with a reference of its own, which would leak if not dropped.
      if (probe.kind == NativeIterStep::Kind::Item) value_decref(heap, probe.item);
      break;
    }
    default:
      goto not_iterable;
  }
  // This reference belongs to the new iterator and keeps the source alive as long as the iterator
  // needs it.
  incref(heap, v);
  {
    int64_t extra = 0;
    if (const DictObject* d = heap_get<DictObject>(heap, v)) extra = static_cast<int64_t>(d->table.size());
    else if (const SetObject* s = heap_get<SetObject>(heap, v)) extra = static_cast<int64_t>(s->table.size());
    return heap_alloc(heap, IteratorObject{v, 0, extra});
  }
not_iterable:
  return vesk_pal::fail(
      PyErr{vesk_pal::cat("'", type_name(heap, v), "' object is not iterable"), "TypeError"});
}

// Compares sizes only: a dict of 3 keys that gains a fourth gives the error, while a new value for
// an existing key does not.
std::optional<PyErr> changed_during_iteration(const HeapSlot& source, const IteratorObject& it) {
  const HeapKind kind = source.kind();
  if (kind != HeapKind::Dict && kind != HeapKind::Set) return std::nullopt;
  // A finished iterator reports no change, so a dict may grow after its loop has ended.
  if (it.position == kIteratorEnded) return std::nullopt;
  const DictTable& t = kind == HeapKind::Dict ? std::get<DictObject>(source.object).table
                                              : std::get<SetObject>(source.object).table;
  if (t.size() == static_cast<uint64_t>(it.extra)) return std::nullopt;
  return PyErr{kind == HeapKind::Dict ? "dictionary changed size during iteration" : "Set changed size during iteration",
               "RuntimeError"};
}

// Returns the next item with a reference for the caller. A value that is not an iterator, or whose
// source has no slot, counts as ended.
VmResult<std::optional<Value>> builtin_iterator_next(Heap& heap, Value iterator) {
  IteratorObject* it = heap_get<IteratorObject>(heap, iterator);
  if (!it) return std::optional<Value>();
  HeapSlot* src = heap_slot(heap, it->source);
  if (!src) return std::optional<Value>();
  const uint64_t pos = it->position;
  switch (src->kind()) {
    case HeapKind::Str: {
      const std::string& t = std::get<StrObject>(src->object).text;
      size_t at = static_cast<size_t>(it->extra);
      if (at >= t.size()) return std::optional<Value>();
      // The byte at the offset is always taken, then the UTF-8 continuation bytes (10xxxxxx) after
      // it. For C3 A9 at offset 0, `end` goes from 1 to 2, and 2 is where the next step starts.
      size_t end = at + 1;
      while (end < t.size() && (static_cast<unsigned char>(t[end]) & 0xC0) == 0x80) ++end;
      std::string ch = t.substr(at, end - at);
      it->extra = static_cast<int64_t>(end);
      it->position = pos + 1;
      return heap_new_str(heap, std::move(ch));  // may move slots: `it` is not used after
    }
    case HeapKind::Bytes:
    case HeapKind::ByteArray: {
      const auto& d = src->kind() == HeapKind::Bytes ? std::get<BytesObject>(src->object).data
                                                     : std::get<ByteArrayObject>(src->object).data;
      if (pos >= d.size()) {
        // Without this mark, an item appended after the end would bring the iterator back to life.
        // The size is read on every step, so items appended before the end are still visited.
        it->position = kIteratorEnded;
        return std::optional<Value>();
      }
      it->position = pos + 1;
      return Value::small_int(d[pos]);
    }
    case HeapKind::List:
    case HeapKind::Tuple: {
      const SeqItems items = src->kind() == HeapKind::List
                                 ? SeqItems(&std::get<ListObject>(src->object).items)
                                 : SeqItems(&std::get<TupleObject>(src->object).items);
      if (pos >= items.size()) {
        it->position = kIteratorEnded;
        return std::optional<Value>();
      }
      it->position = pos + 1;
      // The list or tuple keeps its own reference; this one is for the caller.
      incref(heap, items[pos]);
      return items[pos];
    }
    case HeapKind::Dict:
    case HeapKind::Set: {
      // Must come before the entry is read, since a position counted in the old table need not fit
      // the changed one.
      if (std::optional<PyErr> changed = changed_during_iteration(*src, *it))
        return vesk_pal::fail(std::move(*changed));
      const DictTable& t = src->kind() == HeapKind::Dict ? std::get<DictObject>(src->object).table
                                                         : std::get<SetObject>(src->object).table;
      if (pos >= t.size()) {
        it->position = kIteratorEnded;
        return std::optional<Value>();
      }
      it->position = pos + 1;
      // Iterating a dict gives its keys, not its pairs.
      Value k = t.entry(pos).key;
      incref(heap, k);
      return k;
    }
    case HeapKind::Range: {
      const RangeObject& r = std::get<RangeObject>(src->object);
      if (pos >= range_length(r)) return std::optional<Value>();
      it->position = pos + 1;
      // Unsigned arithmetic wraps where signed overflow would be undefined. With start 10, step -3
      // and position 2, the sum wraps round to 4.
      int64_t x = static_cast<int64_t>(static_cast<uint64_t>(r.start) + pos * static_cast<uint64_t>(r.step));
      return Value::fits_small_int(x) ? Value::small_int(x) : bigint_to_value(heap, BigInt(x));
    }
    case HeapKind::Native: {
      const NativeObject* n = std::get<NativeHeapObject>(src->object).object.get();
      NativeIterStep step = n ? n->iterate(pos) : NativeIterStep{};
      if (step.kind != NativeIterStep::Kind::Item) return std::optional<Value>();
      // The iterator is looked up again because the native call may have changed the heap. The
      // position moves only when an item was given, so a later call after the end asks for the
      // same position.
      if (auto* again = heap_get<IteratorObject>(heap, iterator)) again->position = pos + 1;
      return step.item;
    }
    default:
      return std::optional<Value>();
  }
}

}  // namespace vorara_max
