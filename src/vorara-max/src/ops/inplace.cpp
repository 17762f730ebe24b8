// inplace_op: augmented assignment on builtin values.
#include <algorithm>
#include <string>

#include "vorara-max/machine.h"
#include "vorara-max/machine/calls.h"
#include "vorara-max/ops/binary.h"
#include "vorara-max/ops/collect.h"
#include "vorara-max/ops/text.h"
#include "vorara-max/ops/unary.h"
#include "vorara-max/truth.h"

namespace vorara_max {
namespace {

// Whether x op= y changes the left object itself rather than rebinding the name.
bool has_inplace_policy(HeapKind kind, int code) {
  // Codes index kInPlace: 0 is +=, 1 -=, 2 *=, 9 &=, 10 |= and 11 ^=. List += is absent here
  // because inplace_without_method handles it before asking, and base_changes_in_place adds it by
  // hand.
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
  // Both values must still have heap slots and be of the same kind; the slots are dereferenced
  // unchecked.
  HeapObject& t = heap_slot(heap, target)->object;
  HeapObject& f = heap_slot(heap, fresh)->object;
  // The old contents wait in these locals until the target holds its new ones, so no release
  // happens while the target is half updated.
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
  // For `a *= 2` the old and new lists share elements. The new list holds its own references, so
  // dropping the old ones here does not free them.
  for (Value v : old_items) value_decref(heap, v);
  release_table(heap, old_table);
}

PyErr rewrite_unsupported(PyErr e) {
  constexpr std::string_view kPrefix = "unsupported operand type(s) for ";
  if (e.kind == "TypeError" && e.message.starts_with(kPrefix)) {
    // The "=" goes in before the colon that follows the operator: "... for -: 'list' and 'int'"
    // becomes "... for -=: 'list' and 'int'".
    size_t colon = e.message.find(':', kPrefix.size());
    if (colon != std::string::npos)
      e.message = e.message.substr(0, colon) + "=" + e.message.substr(colon);
  }
  return e;
}

// Indexed by binary operator code, in the same order as the forward and reflected name tables in
// special.cpp; reordering one alone would call the wrong method.
constexpr std::string_view kInPlace[] = {
    "__iadd__", "__isub__", "__imul__", "__itruediv__", "__ifloordiv__", "__imod__", "__ipow__",
    "__ilshift__", "__irshift__", "__iand__", "__ior__", "__ixor__", "__imatmul__"};

}  // namespace

bool base_changes_in_place(const Heap& heap, Value v, int code) {
  const Value wrapped = unwrap_vp_value(heap, v);
  // unwrap_vp_value gives back the value itself when there is nothing wrapped inside.
  if (wrapped == v) return false;
  const HeapKind kind = heap_kind(heap, wrapped);
  return has_inplace_policy(kind, code) || (code == 0 && kind == HeapKind::List);
}

std::string_view inplace_method_name(int code) {
  // Codes beyond the table use __ixor__; @= has its own __imatmul__.
  return kInPlace[code >= 0 && code <= 12 ? code : 11];
}

// Asks a script-class left operand for its in-place method first, then tries the wrapped base
// value, then the ordinary operator path. The caller owns one reference to a successful result.
VmResult<Value> inplace_op(Machine& machine, int code, Value left, Value right,
                           SpecialMethodCall call) {
  if (call && has_script_class(machine.heap, left)) {
    // The in-place method's answer, NotImplemented included, is the statement's result.
    const Value wrapped = unwrap_vp_value(machine.heap, left);
    // An empty optional means the method gave no answer. A present one ends the statement, whether
    // it holds a value or an error.
    std::optional<VmResult<Value>> r =
        call(machine, left, inplace_method_name(code), std::span<const Value>(&right, 1));
    // The base's operator runs on the wrapped value, so an instance wrapping a list extends that
    // inner list. If the base has no in-place form, the call at the end uses the instance itself
    // as left operand.
    if (!r && base_changes_in_place(machine.heap, left, code))
      r = inplace_without_method(machine, code, wrapped, right, call, false);
    if (r) {
      // An instance of a list, bytearray, dict or set subclass changed by its base's in-place
      // operator is itself the result, not the value it wraps.
      if (*r && **r == wrapped && wrapped != left) {
        // The result carries a reference to the wrapped value; it is traded for one to the
        // instance, keeping the counts balanced.
        value_decref(machine.heap, **r);
        incref(machine.heap, left);
        return left;
      }
      return std::move(*r);
    }
  }
  return inplace_without_method(machine, code, left, right, call, false);
}

// Tries the direct list and bytearray appends first, then special methods, then binary_op. A
// computed result is either moved into the left object or returned as a new value. `after_left`
// says that the left operand's own method has already declined, so it is not called twice.
VmResult<Value> inplace_without_method(Machine& machine, int code, Value left, Value right,
                                       SpecialMethodCall call, bool after_left) {
  Heap& heap = machine.heap;
  // list += extends the list itself with any builtin iterable.
  if (code == 0 && heap_kind(heap, left) == HeapKind::List) {
    // Everything is collected before the list is touched, so a failing iterable leaves it
    // unchanged.
    auto items = collect_iterable(heap, right);
    if (!items) return vesk_pal::fail(std::move(items.error()));
    auto* list = heap_get<ListObject>(heap, left);  // read after collecting, which allocates
    if (!list) {
      for (Value v : *items) value_decref(heap, v);
      return vesk_pal::fail(PyErr{"原地运算的对象不见了", "SystemError"});
    }
    // The collected items already carry references, which the list takes over; hence no incref
    // here and a decref of each on the failure path above.
    list->items.insert(list->items.end(), items->begin(), items->end());
    incref(heap, left);
    return left;
  }
  // bytearray += bytes or bytearray appends to the bytearray itself.
  if (code == 0 && heap_kind(heap, left) == HeapKind::ByteArray) {
    const HeapKind right_kind = heap_kind(heap, right);
    if (right_kind == HeapKind::Bytes || right_kind == HeapKind::ByteArray) {
      std::vector<uint8_t>& data = heap_get<ByteArrayObject>(heap, left)->data;
      if (left == right) {
        const size_t n = data.size();
        // Inserting a vector's own range into itself is not allowed, so b += b grows first and
        // then copies: 3 bytes become 6, with 0..2 copied to 3..5.
        data.resize(n * 2);
        std::copy_n(data.begin(), n, data.begin() + static_cast<std::ptrdiff_t>(n));
      } else {
        const std::vector<uint8_t>& more = right_kind == HeapKind::Bytes
                                               ? heap_get<BytesObject>(heap, right)->data
                                               : heap_get<ByteArrayObject>(heap, right)->data;
        data.insert(data.end(), more.begin(), more.end());
      }
      incref(heap, left);
      return left;
    }
  }
  // Read before special methods run, since a script method may release the left object.
  HeapKind left_kind = heap_kind(heap, left);
  bool policy = has_inplace_policy(left_kind, code);
  std::optional<VmResult<Value>> special;
  if (call && after_left)
    special = special_method_operator_after_left(machine, call, kInstrBinary, code, left, right);
  else if (call && (offers_special_methods(heap, left) || offers_special_methods(heap, right)))
    special = special_method_operator(machine, call, kInstrBinary, code, left, right);
  Value fresh;
  if (special) {
    if (!*special) return std::move(*special);  // a method's own error passes unchanged
    fresh = **special;
  } else {
    auto computed = binary_op(heap, code, left, right);
    if (computed && code == static_cast<int>(BinaryCode::Or) && left_kind == HeapKind::Set &&
        heap_kind(heap, right) == HeapKind::Set && !heap.registry.empty())
      computed = set_keep_first_equals(machine, *computed, heap_get<SetObject>(heap, left)->table.size());
    // Only errors from binary_op get the "=" spelling.
    if (!computed) return vesk_pal::fail(rewrite_unsupported(std::move(computed.error())));
    fresh = *computed;
  }
  // Without an in-place policy, or when the result is of another kind, the new value is returned
  // and the left object stays as it was; `t *= 2` on a tuple takes this way.
  if (!policy || heap_kind(heap, fresh) != left_kind) return fresh;
  if (!heap_slot(heap, left)) {
    value_decref(heap, fresh);
    return vesk_pal::fail(PyErr{"原地运算的对象不见了", "SystemError"});
  }
  // Moving the contents keeps the left object's identity, so other names bound to it see the
  // change. This uses up the reference to `fresh`, and the returned left needs one of its own.
  move_into(heap, left, fresh);
  incref(heap, left);
  return left;
}

}  // namespace vorara_max
