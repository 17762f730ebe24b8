// The urllib, urllib.parse, urllib.request, urllib.error native modules: no entries yet, so they answer no attribute.
#include "native/rows.h"

namespace vorara_max {

NativeModuleRow native_row_urllib() { return {"urllib", {}, nullptr}; }
NativeModuleRow native_row_urllib_parse() { return {"urllib.parse", {}, nullptr}; }
NativeModuleRow native_row_urllib_request() { return {"urllib.request", {}, nullptr}; }
NativeModuleRow native_row_urllib_error() { return {"urllib.error", {}, nullptr}; }

}  // namespace vorara_max
