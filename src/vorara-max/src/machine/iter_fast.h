// One step of a builtin iterator over a list, tuple, range, text, dict, set or library object,
// without leaving the run loop: the common for loop. Anything else is left to the iteration
// protocol.
#pragma once

#include <string_view>

#include "vorara-max/heap.h"
#include "vorara-max/machine.h"

namespace vorara_max {

enum class FastStep : uint8_t { Item, End, Other };

// The range's length by the protocol's rule; 0 when it is empty.
inline uint64_t range_length_of(const RangeObject& r) {
  const __int128 start = r.start, stop = r.stop, step = r.step;
  // The usual step needs no division.
  if (step == 1) return start < stop ? static_cast<uint64_t>(stop - start) : 0;
  if (step > 0 && start < stop) return static_cast<uint64_t>((stop - start - 1) / step + 1);
  if (step < 0 && stop < start) return static_cast<uint64_t>((start - stop - 1) / (-step) + 1);
  return 0;
}

// The step of an iterator over a library object (permutations, a deque, a dict view), kept
// out of line: the run loop only calls it.
FastStep native_object_step(Heap& heap, Value iterator, const HeapSlot& source, Value* out);

// The step of an iterator over a text (an ASCII character is the shared one-character str),
// a dict or a set (its keys by position), kept out of line as the library objects' is.
FastStep text_or_table_step(Machine& m, IteratorObject& it, const HeapSlot& source, Value* out);

// Item: `*out` holds the next item with a reference for the caller; End: exhausted; Other:
// not one of those iterators, a range item outside the small ints, a character of a text
// that is not ASCII, or a dict or set whose size changed since the iteration began (whose
// error the protocol's step makes).
inline FastStep fast_iter_step(Machine& m, Value iterator, Value* out) {
  Heap& heap = m.heap;
  IteratorObject* it = heap_get<IteratorObject>(heap, iterator);
  if (!it) return FastStep::Other;
  HeapSlot* source = heap_slot(heap, it->source);
  if (!source) return FastStep::Other;
  switch (source->kind()) {
    case HeapKind::List:
    case HeapKind::Tuple: {
      // The length is read on every step: the loop body may grow the list.
      const SeqItems items = source->kind() == HeapKind::List
                                 ? SeqItems(&std::get<ListObject>(source->object).items)
                                 : SeqItems(&std::get<TupleObject>(source->object).items);
      if (it->position >= items.size()) {
        it->position = kIteratorEnded;
        return FastStep::End;
      }
      const Value v = items[it->position++];
      incref(heap, v);
      *out = v;
      return FastStep::Item;
    }
    case HeapKind::Range: {
      const RangeObject& r = std::get<RangeObject>(source->object);
      if (it->position >= range_length_of(r)) return FastStep::End;
      const __int128 x =
          static_cast<__int128>(r.start) + static_cast<__int128>(it->position) * r.step;
      if (x < Value::kSmallIntMin || x > Value::kSmallIntMax) return FastStep::Other;
      ++it->position;
      *out = Value::small_int(static_cast<int64_t>(x));
      return FastStep::Item;
    }
    case HeapKind::Str:
    case HeapKind::Dict:
    case HeapKind::Set:
      return text_or_table_step(m, *it, *source, out);
    case HeapKind::Native:
      return native_object_step(heap, iterator, *source, out);
    default:
      return FastStep::Other;
  }
}

// What the class of an instance finds for the special method `name` (for loops, subscripts),
// remembered in `ic` for the class and the class epoch: a store into a class, a class made or
// freed starts another epoch, and `__class__` assignment changes the class word. ic.aux is 1
// for a plain script function (ic.target its record), 2 for a builtin that takes the instance
// as its first argument (ic.target its BuiltinObject, ic.index below), 0 for anything else.
inline constexpr uint32_t kSpecialFunction = 1;
inline constexpr uint32_t kSpecialBuiltin = 2;
// ic.index of a builtin: the typed array's item read or store, which the loop does itself.
inline constexpr uint32_t kArrayItem = 1;
inline constexpr uint32_t kArrayStore = 2;
const InlineCache& special_method_miss(Machine& m, InlineCache& ic, Value cls,
                                       std::string_view name);
inline const InlineCache& special_method(Machine& m, InlineCache& ic, const InstanceObject& inst,
                                         std::string_view name) {
  if (inst.cls.bits == Value::handle(ic.key).bits && ic.epoch == m.heap.class_epoch &&
      (ic.checked & kClassLooked) != 0) {
    ++m.inline_cache_hits;
    return ic;
  }
  return special_method_miss(m, ic, inst.cls, name);
}
inline const FunctionRecord* special_function(Machine& m, InlineCache& ic,
                                              const InstanceObject& inst, std::string_view name) {
  const InlineCache& found = special_method(m, ic, inst, name);
  return found.aux == kSpecialFunction ? static_cast<const FunctionRecord*>(found.target) : nullptr;
}

// A `__next__` frame a for loop entered in place raised StopIteration, and that frame is gone:
// the loop's frame, on top again, goes on after its loop, as when the loop's iterator ends.
void end_next_loop(Machine& m);

}  // namespace vorara_max
