// The functions of os.path (being built).
#include "modules/module_support.h"

namespace vorara_max {

VmResult<Value> os_path_function(Machine&, uint16_t, std::string_view q, ModuleBodyArgs) {
  return vesk_pal::fail(module_function_missing(q));
}

}  // namespace vorara_max
