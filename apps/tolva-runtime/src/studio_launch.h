// The executable as the Tolva Studio: the splash, the Studio library loaded from its verified
// cache file, and the host table handed to its entry point.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "studio_image.h"

struct StudioHostTable;

namespace tolva_runtime {

// The runtime length of the launched Studio image, once written; none before the launch.
std::optional<uint64_t> studio_runtime_len();

// The one table of runtime services handed to the Studio.
const StudioHostTable& studio_host_table();

// Runs the Studio of `image` and returns its exit code; a failure to start it is reported
// (studio_start_failure) and gives 1.
int launch_studio(const StudioImage& image, const std::vector<std::string>& args);

// "Tolva Studio 启动失败：" + text to the log and the standard error stream, and in a warning
// box unless the run is scripted; returns 1.
int studio_start_failure(std::string_view text);

}  // namespace tolva_runtime
