// "--publish <project> <out> [--plain]": writes a stand-alone executable of the project.
#pragma once

#include <string>
#include <vector>

namespace tolva_runtime {

// Exit 0 when the output is written, 1 when the publish failed (nothing written), 2 for usage.
int run_publish(const std::vector<std::string>& args);

}  // namespace tolva_runtime
