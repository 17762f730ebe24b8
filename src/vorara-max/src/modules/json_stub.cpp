// Stand-ins for json.dumps and json.loads until the json module is built.
#include "modules/json_entries.h"

namespace vorara_max {

VmResult<Value> json_dumps_entry(Machine&, std::span<const Value>, std::span<const KeywordArg>) {
  return vesk_pal::fail(pyerr_new("AttributeError", "json.dumps 还没有实现"));
}
VmResult<Value> json_loads_entry(Machine&, std::span<const Value>, std::span<const KeywordArg>) {
  return vesk_pal::fail(pyerr_new("AttributeError", "json.loads 还没有实现"));
}

}  // namespace vorara_max
