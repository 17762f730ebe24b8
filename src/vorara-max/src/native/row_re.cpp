// The re native module: compile and the matching functions, escape and purge, the Pattern and
// Match classes, and the flag constants and error class.
#include "modules/re/re_objects.h"
#include "native/rows.h"

namespace vorara_max {

NativeModuleRow native_row_re() {
  return {"re", re::module_entries(), re::module_re_getattr};
}

}  // namespace vorara_max
