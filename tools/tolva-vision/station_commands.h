// The station's inspections on the command line; none when the arguments are not one of them.
#pragma once

#include <optional>
#include <string>
#include <vector>

std::optional<int> station_command(const std::vector<std::string>& args);
