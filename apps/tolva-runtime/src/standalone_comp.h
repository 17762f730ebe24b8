// "--standalone-comp <control folder> [--live]": one extension control run as an application.
#pragma once

#include <string>
#include <vector>

namespace tolva_runtime {

// Exit 2 for usage or a control that cannot run alone, else 0 or 1 as a project run.
int run_standalone_comp(const std::vector<std::string>& args);

}  // namespace tolva_runtime
