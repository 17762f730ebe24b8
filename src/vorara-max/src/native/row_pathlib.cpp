// The pathlib native module: its classes and constructors come from pathlib/path_module.
#include "native/rows.h"
#include "pathlib/path_obj.h"

namespace vorara_max {

NativeModuleRow native_row_pathlib() {
  return {"pathlib", pathlib::pathlib_module_entries(), nullptr};
}

}  // namespace vorara_max
