// The vesk3d native module: no entries yet, so it answers no attribute.
#include "native/rows.h"

namespace vorara_max {

NativeModuleRow native_row_vesk3d() { return {"vesk3d", {}, nullptr}; }

}  // namespace vorara_max
