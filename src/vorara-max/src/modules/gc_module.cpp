// The functions of gc: an explicit collection and the switch of the automatic one.
#include "modules/module_support.h"
#include "vorara-max/gc.h"
#include "vorara-max/machine.h"

namespace vorara_max {
namespace {

enum GcId : uint16_t { kCollect = 60, kEnable = 61, kDisable = 62, kIsenabled = 63 };

}  // namespace

VmResult<Value> gc_function(Machine& m, uint16_t id, std::string_view q, ModuleBodyArgs args,
                            ModuleBodyKwargs) {
  switch (id) {
    case kCollect: {
      // The generation (positional or keyword) is accepted and ignored.
      if (auto e = check_arity(q, args.size(), 0, 1)) return vesk_pal::fail(std::move(*e));
      // A collection leaves a disabled trigger disabled.
      const uint64_t freed = collect_cycles(m.heap);
      return Value::small_int(static_cast<int64_t>(freed & 0x7FFFFFFFFFFFull));
    }
    case kEnable:
      if (auto e = check_arity(q, args.size(), 0, 0)) return vesk_pal::fail(std::move(*e));
      gc_enable(m.heap);
      return Value::none();
    case kDisable:
      if (auto e = check_arity(q, args.size(), 0, 0)) return vesk_pal::fail(std::move(*e));
      gc_disable(m.heap);
      return Value::none();
    case kIsenabled:
      if (auto e = check_arity(q, args.size(), 0, 0)) return vesk_pal::fail(std::move(*e));
      return Value::from_bool(gc_isenabled(m.heap));
    default:
      return vesk_pal::fail(module_function_missing(q));
  }
}

}  // namespace vorara_max
