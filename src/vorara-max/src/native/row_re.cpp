// The re native module: no entries yet, so it answers no attribute.
#include "native/rows.h"

namespace vorara_max {

NativeModuleRow native_row_re() { return {"re", {}, nullptr}; }

}  // namespace vorara_max
