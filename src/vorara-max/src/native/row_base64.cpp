// The base64 native module's row: the eight codec functions and `Error`.
#include "modules/base64.h"
#include "native/rows.h"

namespace vorara_max {

NativeModuleRow native_row_base64() { return base64_module::row(); }

}  // namespace vorara_max
