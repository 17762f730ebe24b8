// The urllib package and its urllib.parse, urllib.request and urllib.error modules.
#include "modules/urllib/urllib.h"
#include "native/rows.h"

namespace vorara_max {

NativeModuleRow native_row_urllib() { return urllib_module::package_row(); }
NativeModuleRow native_row_urllib_parse() { return urllib_module::parse_row(); }
NativeModuleRow native_row_urllib_request() { return urllib_module::request_row(); }
NativeModuleRow native_row_urllib_error() { return urllib_module::error_row(); }

}  // namespace vorara_max
