// The random native module's row: the `Random` class and the draws of the shared generator.
#include "modules/random.h"
#include "native/rows.h"

namespace vorara_max {

NativeModuleRow native_row_random() { return {"random", random_module::entries(), nullptr}; }

}  // namespace vorara_max
