// The base64 native module: no entries yet, so it answers no attribute.
#include "native/rows.h"

namespace vorara_max {

NativeModuleRow native_row_base64() { return {"base64", {}, nullptr}; }

}  // namespace vorara_max
