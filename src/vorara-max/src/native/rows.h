// The rows of the native module table, one function per module, each defined in the
// module's own file so that a module is built without touching the others.
#pragma once

#include "vorara-max/binding/native_table.h"

namespace vorara_max {

NativeModuleRow native_row_collections();  // "_collections"
NativeModuleRow native_row_copy();  // "copy"
NativeModuleRow native_row_struct();  // "struct"
NativeModuleRow native_row_base64();  // "base64"
NativeModuleRow native_row_time();  // "time"
NativeModuleRow native_row_random();  // "random"
NativeModuleRow native_row_re();  // "re"
NativeModuleRow native_row_zlib();  // "zlib"
NativeModuleRow native_row_datetime();  // "datetime"
NativeModuleRow native_row_pathlib();  // "pathlib"
NativeModuleRow native_row_socket();  // "socket"
NativeModuleRow native_row_urllib();  // "urllib"
NativeModuleRow native_row_urllib_parse();  // "urllib.parse"
NativeModuleRow native_row_urllib_request();  // "urllib.request"
NativeModuleRow native_row_urllib_error();  // "urllib.error"
NativeModuleRow native_row_threading();  // "threading"
NativeModuleRow native_row_vesk3d();  // "vesk3d"

}  // namespace vorara_max
