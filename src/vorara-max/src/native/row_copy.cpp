// The copy native module's row: copy and deepcopy (the rest comes from its companion).
#include "modules/copy.h"
#include "native/rows.h"

namespace vorara_max {

NativeModuleRow native_row_copy() { return copy_module::row(); }

}  // namespace vorara_max
