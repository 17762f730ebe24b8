// The time native module: its entries and computed attributes come from modules/time_module.
#include "modules/module_rows.h"
#include "native/rows.h"

namespace vorara_max {

NativeModuleRow native_row_time() { return {"time", time_module_entries(), &time_module_attr}; }

}  // namespace vorara_max
