// The socket native module's row: the socket class, create_connection, the lookups and the
// constants.
#include "modules/socket/socket.h"
#include "native/rows.h"

namespace vorara_max {

NativeModuleRow native_row_socket() { return socket_module::row(); }

}  // namespace vorara_max
