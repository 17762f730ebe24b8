// inplace_op: augmented assignment on builtin values.
#include <string>

#include "vorara-max/machine.h"
#include "vorara-max/ops/binary.h"
#include "vorara-max/ops/collect.h"
#include "vorara-max/ops/unary.h"

namespace vorara_max {
namespace {

// Whether x op= y changes the left object itself rather than rebinding the name.
bool has_inplace_policy(HeapKind kind, int code) {
  switch (kind) {
    case HeapKind::List: return code == 2;
    case HeapKind::ByteArray: return code == 0 || code == 2;
    case HeapKind::Dict: return code == 10;
    case HeapKind::Set: return code == 1 || code == 9 || code == 10 || code == 11;
    default: return false;
  }
}

void release_table(Heap& heap, DictTable& table) {
  for (auto& e : table.take_entries()) {
    value_decref(heap, e.key);
    value_decref(heap, e.value);
  }
}

// Moves the contents of `fresh` (a new object of the same kind) into `target` and releases
// the target's previous contents and the emptied new object.
void move_into(Heap& heap, Value target, Value fresh) {
  HeapObject& t = heap_slot(heap, target)->object;
  HeapObject& f = heap_slot(heap, fresh)->object;
  std::vector<Value> old_items;
  DictTable old_table;
  switch (kind_of(t)) {
    case HeapKind::List:
      old_items = std::exchange(std::get<ListObject>(t).items, std::move(std::get<ListObject>(f).items));
      break;
    case HeapKind::ByteArray:
      std::get<ByteArrayObject>(t).data = std::move(std::get<ByteArrayObject>(f).data);
      break;
    case HeapKind::Dict:
      old_table = std::exchange(std::get<DictObject>(t).table, std::move(std::get<DictObject>(f).table));
      break;
    case HeapKind::Set:
      old_table = std::exchange(std::get<SetObject>(t).table, std::move(std::get<SetObject>(f).table));
      break;
    default:
      break;
  }
  value_decref(heap, fresh);
  for (Value v : old_items) value_decref(heap, v);
  release_table(heap, old_table);
}

PyErr rewrite_unsupported(PyErr e) {
  constexpr std::string_view kPrefix = "unsupported operand type(s) for ";
  if (e.kind == "TypeError" && e.message.starts_with(kPrefix)) {
    size_t colon = e.message.find(':', kPrefix.size());
    if (colon != std::string::npos)
      e.message = e.message.substr(0, colon) + "=" + e.message.substr(colon);
  }
  return e;
}

}  // namespace

VmResult<Value> inplace_op(Machine& machine, int code, Value left, Value right) {
  Heap& heap = machine.heap;
  if (code == 0) {
    if (auto* list = heap_get<ListObject>(heap, left)) {
      (void)list;
      auto items = collect_iterable(heap, right);
      if (!items) return vesk_pal::fail(std::move(items.error()));
      // Collecting may not move the list, but look it up again all the same.
      auto* again = heap_get<ListObject>(heap, left);
      if (!again) {
        for (Value v : *items) value_decref(heap, v);
        return vesk_pal::fail(PyErr{"原地运算的对象不见了", "SystemError"});
      }
      again->items.insert(again->items.end(), items->begin(), items->end());
      incref(heap, left);
      return left;
    }
  }
  HeapKind left_kind = heap_kind(heap, left);
  bool policy = has_inplace_policy(left_kind, code);
  auto computed = binary_op(heap, code, left, right);
  if (!computed) return vesk_pal::fail(rewrite_unsupported(std::move(computed.error())));
  Value fresh = *computed;
  if (!policy || heap_kind(heap, fresh) != left_kind) return fresh;
  if (!heap_slot(heap, left)) {
    value_decref(heap, fresh);
    return vesk_pal::fail(PyErr{"原地运算的对象不见了", "SystemError"});
  }
  move_into(heap, left, fresh);
  incref(heap, left);
  return left;
}

}  // namespace vorara_max
