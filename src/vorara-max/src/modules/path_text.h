// The text operations behind os.path, with Windows rules: "/" and "\" both separate.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace vorara_max {

// The byte index of the last separator, or none.
std::optional<size_t> path_last_separator(std::string_view text);
// The length of the text without its trailing separators.
size_t path_trim_trailing_separators(std::string_view text);
bool path_starts_with_separator(std::string_view text);
bool path_ends_with_separator(std::string_view text);
// The length of a name once its leading dots are skipped.
size_t path_skip_leading_dots(std::string_view name);

// os.path.join, dirname, basename and splitext on texts.
std::string path_join(std::span<const std::string> parts);
std::string path_dirname(std::string_view path);
std::string path_basename(std::string_view path);
std::pair<std::string, std::string> path_splitext(std::string_view path);

}  // namespace vorara_max
