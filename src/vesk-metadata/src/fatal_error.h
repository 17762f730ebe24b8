// The fatal internal error raised when a text compiled into the program does not load.
#pragma once

#include <string_view>

namespace vesk_metadata {

// A defect of the build: reports `message` ("file：message") and ends the process. This is
// the one place the crash handling routes such errors through the log.
[[noreturn]] void fatal_internal_error(std::string_view message);

}  // namespace vesk_metadata
