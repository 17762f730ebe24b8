// Publishing a project as a stand-alone program: from the command line ("--publish") and from
// the Studio's host table.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "vesk-pal/result.h"

namespace tolva_runtime {

// Writes `output`: the smallest runtime template beside the executable that has every module
// the project needs, else the running runtime (its first `runtime_len` bytes when given, else
// the whole file without a bundle it carries), with the project's bundle appended. The result
// is the summary for the user, or the error text.
vesk_pal::Result<std::string> publish_project(const std::filesystem::path& project,
                                              const std::filesystem::path& output, bool plain,
                                              std::optional<uint64_t> runtime_len);

// The host table's publish entry: publish_project with the Studio launch's runtime length;
// "Studio Runtime 尚未初始化" before the launch has stored it.
vesk_pal::Result<std::string> studio_publish(const std::string& project, const std::string& output, bool plain);

// "--publish <project> <out> [--plain]": exit 0 when written, 1 when the publish failed, 2 for
// usage. `has_bundle`: the running executable is itself a published program.
int run_publish(const std::vector<std::string>& args, bool has_bundle);

}  // namespace tolva_runtime
