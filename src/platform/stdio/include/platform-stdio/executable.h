// The full path of the running executable, as the operating system reports it.
#pragma once

#include <string>

namespace platform_stdio {

// The target of /proc/self/exe; the empty text when it cannot be read.
std::string executable_path();

}  // namespace platform_stdio
