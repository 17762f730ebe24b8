// The _collections native module's row: the class `deque`.
#include "modules/collections.h"
#include "native/rows.h"

namespace vorara_max {

NativeModuleRow native_row_collections() {
  return {"_collections", collections_module::entries(), nullptr};
}

}  // namespace vorara_max
