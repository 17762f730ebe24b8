// The _collections native module: no entries yet, so it answers no attribute.
#include "native/rows.h"

namespace vorara_max {

NativeModuleRow native_row_collections() { return {"_collections", {}, nullptr}; }

}  // namespace vorara_max
