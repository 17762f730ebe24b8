// The vesk3d native module's row: 3D worlds, the API catalogue and the helper classes.
#include "modules/vesk3d/vesk3d_module.h"
#include "native/rows.h"

namespace vorara_max {

NativeModuleRow native_row_vesk3d() {
  return {"vesk3d", vesk3d_module::entries(), &vesk3d_module::member_lookup};
}

}  // namespace vorara_max
