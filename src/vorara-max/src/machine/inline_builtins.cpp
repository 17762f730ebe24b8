// Builtin calls answered inside the run loop: only values without special methods qualify, so
// the answers are those of the builtins' bodies.
#include "machine/inline_builtins.h"

#include "vorara-max/cont/str_index.h"
#include "vorara-max/heap.h"
#include "vorara-max/objects.h"
#include "vorara-max/binding/method_objects.h"
#include "vorara-max/truth.h"
#include "vorara-max/type_name.h"

namespace vorara_max {

namespace {

// Builtin values that neither wrap another value nor offer special methods.
bool plain_value(const Heap& heap, Value v) {
  if (!v.is_handle()) return true;
  switch (heap_kind(heap, v)) {
    case HeapKind::Str:
    case HeapKind::BigInt:
    case HeapKind::List:
    case HeapKind::Tuple:
    case HeapKind::Dict:
    case HeapKind::Set:
    case HeapKind::Bytes:
    case HeapKind::ByteArray:
      return true;
    default:
      return false;
  }
}

}  // namespace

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
          count = str_char_count(heap, v);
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
      const BuiltinObject* cls = heap_get<BuiltinObject>(heap, Value::from_bits(args[1]));
      const Value v = Value::from_bits(args[0]);
      if (!cls || !builtin_is_class(cls->id) || !plain_value(heap, v)) return false;
      *out = Value::from_bool(builtin_isinstance(heap, v, cls->id));
      return true;
    }
    default:
      return false;
  }
}

}  // namespace vorara_max
