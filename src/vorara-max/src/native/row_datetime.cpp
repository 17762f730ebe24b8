// The datetime native module: its entries and constants come from modules/dt_construct.
#include "modules/module_rows.h"
#include "native/rows.h"

namespace vorara_max {

NativeModuleRow native_row_datetime() {
  return {"datetime", datetime_module_entries(), &datetime_module_attr};
}

}  // namespace vorara_max
