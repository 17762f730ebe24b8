// The item access of the library's `array` (a list subclass whose items are numbers of one
// type code): reading or storing one item at a plain integer index, the common case, runs
// here without script code; everything else (slices, other keys, values that need checking
// or converting, the errors) goes to the class's own `_getitem_slow` and `_setitem_slow`.
#include <cstdint>
#include <string_view>

#include "modules/collections.h"
#include "vorara-max/binding/signature.h"
#include "vorara-max/classes/object_calls.h"
#include "vorara-max/machine.h"
#include "vorara-max/objects.h"
#include "vorara-max/ops/support.h"

namespace vorara_max::collections_module {

namespace {

// The list behind an array instance, or null when `v` is no list-subclass instance.
std::vector<Value>* array_list(Heap& heap, Value v) {
  InstanceObject* inst = heap_get<InstanceObject>(heap, v);
  if (!inst) return nullptr;
  std::optional<Value> list = attr_list_get(inst->attrs, "__vp_value__");
  ListObject* items = list ? heap_get<ListObject>(heap, *list) : nullptr;
  return items ? &items->items : nullptr;
}

// The integer type codes and the range of each; a small int has 48 bits, so "l" and "q"
// take every one.
struct CodeRange {
  char code;
  int64_t low, high;
};
constexpr CodeRange kIntegerCodes[] = {
    {'b', -128, 127},
    {'B', 0, 255},
    {'h', -32768, 32767},
    {'H', 0, 65535},
    {'i', INT32_MIN, INT32_MAX},
    {'I', 0, UINT32_MAX},
    {'l', INT64_MIN, INT64_MAX},
    {'q', INT64_MIN, INT64_MAX},
    {'L', 0, INT64_MAX},
    {'Q', 0, INT64_MAX},
};

// The position a small-int index names in a list of `n` items, or none outside it.
std::optional<size_t> position(Value index, size_t n) {
  if (!index.is_small_int()) return std::nullopt;
  int64_t i = index.as_small_int();
  if (i < 0) i += static_cast<int64_t>(n);
  if (i < 0 || static_cast<uint64_t>(i) >= n) return std::nullopt;
  return static_cast<size_t>(i);
}

// The item to store for `value` under the type code, when it needs no check beyond these
// cheap ones: a float (or a small int, widened) for "d", a small int in range for the
// integer codes. None sends the store down the class's own checked path.
std::optional<Value> plain_item(const Heap& heap, Value self, Value value) {
  const InstanceObject* inst = heap_get<InstanceObject>(heap, self);
  std::optional<Value> code_value = attr_list_get(inst->attrs, "typecode");
  const StrObject* code = code_value ? heap_get<StrObject>(heap, *code_value) : nullptr;
  if (!code || code->text.size() != 1) return std::nullopt;
  const char c = code->text[0];
  if (c == 'd') {
    if (value.is_float()) return value;
    if (value.is_small_int()) return Value::from_double(static_cast<double>(value.as_small_int()));
    return std::nullopt;
  }
  if (!value.is_small_int()) return std::nullopt;
  const int64_t v = value.as_small_int();
  for (const CodeRange& r : kIntegerCodes)
    if (r.code == c) return v >= r.low && v <= r.high ? std::optional<Value>(value) : std::nullopt;
  return std::nullopt;
}

VmResult<Value> slow_path(Machine& m, Value self, std::string_view method,
                          std::span<const Value> args) {
  const ObjectCalls& calls = machine_object_calls(m);
  if (!calls.call_method)
    return vesk_pal::fail(pyerr_new("SystemError", "array 的取值需要方法调用"));
  return calls.call_method(m, self, method, args, {});
}

}  // namespace

bool array_item_fast(Heap& heap, Value self, Value index, Value* out) {
  std::vector<Value>* items = array_list(heap, self);
  if (!items) return false;
  const std::optional<size_t> at = position(index, items->size());
  if (!at) return false;
  *out = (*items)[*at];
  return true;
}

bool array_store_fast(Heap& heap, Value self, Value index, Value value) {
  std::vector<Value>* items = array_list(heap, self);
  if (!items) return false;
  const std::optional<size_t> at = position(index, items->size());
  if (!at) return false;
  const std::optional<Value> item = plain_item(heap, self, value);
  if (!item) return false;
  // Numbers only: releasing the old item runs no script code.
  incref(heap, *item);
  const Value old = (*items)[*at];
  (*items)[*at] = *item;
  value_decref(heap, old);
  return true;
}

VmResult<Value> array_item(Machine& m, const BoundArgs& args) {
  const Value self = *args.slots[0];
  const Value index = *args.slots[1];
  if (Value v; array_item_fast(m.heap, self, index, &v)) {
    incref(m.heap, v);
    return v;
  }
  return slow_path(m, self, "_getitem_slow", {&index, 1});
}

VmResult<Value> array_store(Machine& m, const BoundArgs& args) {
  const Value self = *args.slots[0];
  const Value index = *args.slots[1];
  const Value value = *args.slots[2];
  if (array_store_fast(m.heap, self, index, value)) return Value::none();
  const Value both[2] = {index, value};
  return slow_path(m, self, "_setitem_slow", both);
}

}  // namespace vorara_max::collections_module
