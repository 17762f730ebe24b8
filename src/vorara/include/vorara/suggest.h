// "Did you mean" for unknown names: the closest candidate within two edits, compared after
// full Unicode lower-casing and counted in characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace vorara {

// The Unicode scalar values of a UTF-8 text (an invalid sequence counts as U+FFFD per byte).
std::vector<char32_t> split_code_points(std::string_view text);

// Levenshtein distance between the lower-cased forms of name and candidate, with the candidate.
std::pair<size_t, std::string_view> folded_edit_distance(std::string_view name, std::string_view candidate);

// The candidate at the smallest distance (at most 2); ties go to the byte-wise smaller text,
// then to the earlier one. The result views the caller's candidate text.
std::optional<std::string_view> suggest_closest_name(std::string_view name, std::span<const std::string_view> candidates);

}  // namespace vorara
