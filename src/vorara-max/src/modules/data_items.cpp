// The helpers of the data modules.
#include "modules/data_items.h"

#include "modules/random.h"
#include "vesk-pal/text.h"
#include "vorara-max/binding/native_table.h"
#include "vorara-max/machine.h"
#include "vorara-max/machine/iter.h"
#include "vorara-max/ops/collect.h"
#include "vorara-max/type_name.h"

namespace vorara_max::data_modules {

// The listed kinds are iterated with the machine at hand; every other kind goes to
// collect_iterable, which gets only the heap. A new kind whose iteration runs script code
// therefore belongs in the case list.
VmResult<std::vector<Value>> collect_items(Machine& m, Value v) {
  switch (heap_kind(m.heap, v)) {
    case HeapKind::Generator:
    case HeapKind::Instance:
    case HeapKind::Class:
    case HeapKind::Exception:
    case HeapKind::File:
      break;
    default:
      return collect_iterable(m.heap, v);
  }
  return iterate_all(m, v);
}

Value int_value(Heap& heap, int64_t v) {
  if (Value::fits_small_int(v)) return Value::small_int(v);
  return bigint_to_value(heap, BigInt(v));
}

Value uint_value(Heap& heap, uint64_t v) {
  // Compared as unsigned before the cast, since a value of 2**63 or more would not survive
  // conversion to int64_t.
  if (v <= static_cast<uint64_t>(Value::kSmallIntMax)) return Value::small_int(static_cast<int64_t>(v));
  return bigint_to_value(heap, BigInt::from_uint64(v));
}

bool native_collects_itself(uint16_t module, uint16_t entry) {
  const auto table = native_module_table();
  // The bounds test must come first, as it guards the table access.
  return module < table.size() && table[module].name == "random" && native_function_name(module, entry) == "choice";
}

bool method_collects_itself(const Heap& heap, Value receiver, std::string_view name) {
  if (name != "choice") return false;
  // A module receiver is decided by its name alone; any other must wrap a native RandomObject.
  if (const ModuleObject* mod = heap_get<ModuleObject>(heap, receiver)) return mod->name == "random";
  const NativeHeapObject* n = heap_get<NativeHeapObject>(heap, receiver);
  return n && native_cast<random_module::RandomObject>(n->object.get());
}

void release_all(Heap& heap, const std::vector<Value>& values) {
  // Drops one reference per element, so a value listed twice loses two; the vector keeps its
  // entries, which must not be used afterwards on the strength of those references.
  for (Value v : values) value_decref(heap, v);
}

}  // namespace vorara_max::data_modules
