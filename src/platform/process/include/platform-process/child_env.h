// The environment every child of the runtime starts with: the runtime's own, less the
// variables it holds as secrets (vesk-pal/secrets.h), plus what the caller sets for the child
// (a child that needs a secret is handed just that one here).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace platform_process {

// "NAME=value" entries, in the order of the runtime's environment, `extra` replacing or
// following them.
std::vector<std::string> child_environment(const std::vector<std::pair<std::string, std::string>>& extra = {});

// The null-terminated pointer array posix_spawn takes over `entries` (valid while they live).
std::vector<char*> environment_pointers(std::vector<std::string>& entries);

}  // namespace platform_process
