// The path text of a pathlib path object, for functions that take a path; until pathlib has
// its path objects there are none, and only str arguments are paths.
#include "modules/module_support.h"

namespace vorara_max {

std::optional<std::string> path_object_text(const Heap&, Value) {
  return std::nullopt;
}

}  // namespace vorara_max
