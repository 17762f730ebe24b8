// The struct native module's row: pack, unpack, unpack_from, pack_into, calcsize and `error`.
#include "modules/structs.h"
#include "native/rows.h"

namespace vorara_max {

NativeModuleRow native_row_struct() { return struct_module::row(); }

}  // namespace vorara_max
