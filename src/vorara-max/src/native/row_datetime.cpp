// The datetime native module: its entries and constants come from modules/dt_construct. Its
// constants (UTC, date.max, timezone.utc…) are new objects at every read.
#include "modules/module_rows.h"
#include "native/rows.h"

namespace vorara_max {

NativeModuleRow native_row_datetime() {
  return {"datetime", datetime_module_entries(), &datetime_module_attr, true};
}

}  // namespace vorara_max
