// Name suggestions: full Unicode lower-casing (ICU) and a one-row Levenshtein distance.
#include "vorara/suggest.h"

#include <unicode/ucasemap.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <memory>
#include <string>

namespace vorara {

std::vector<char32_t> split_code_points(std::string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const int32_t length = static_cast<int32_t>(text.size());
  int32_t i = 0;
  while (i < length) {
    UChar32 c;
    U8_NEXT(s, i, length, c);
    out.push_back(c < 0 ? U'\uFFFD' : static_cast<char32_t>(c));
  }
  return out;
}

namespace {

using CaseMap = std::unique_ptr<UCaseMap, void (*)(UCaseMap*)>;

// The root locale's case map; empty when ICU cannot open one.
CaseMap open_case_map() {
  UErrorCode status = U_ZERO_ERROR;
  CaseMap map(ucasemap_open("", 0, &status), ucasemap_close);
  if (U_FAILURE(status)) map.reset();
  return map;
}

// Full lower-casing in the root locale (final sigma included); the text itself on failure.
std::string lower_full(const UCaseMap* map, std::string_view text) {
  if (!map) return std::string(text);
  std::string out(text.size() * 3 + 4, '\0');
  UErrorCode status = U_ZERO_ERROR;
  int32_t n = ucasemap_utf8ToLower(map, out.data(), static_cast<int32_t>(out.size()), text.data(),
                                   static_cast<int32_t>(text.size()), &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    out.assign(static_cast<size_t>(n), '\0');
    status = U_ZERO_ERROR;
    n = ucasemap_utf8ToLower(map, out.data(), n, text.data(), static_cast<int32_t>(text.size()), &status);
  }
  if (U_FAILURE(status)) return std::string(text);
  out.resize(static_cast<size_t>(n));
  return out;
}

size_t edit_distance(const std::vector<char32_t>& a, const std::vector<char32_t>& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t above = row[j];
      row[j] = std::min({row[j - 1] + 1, above + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

std::pair<size_t, std::string_view> folded_edit_distance(std::string_view name, std::string_view candidate) {
  const CaseMap map = open_case_map();
  return {edit_distance(split_code_points(lower_full(map.get(), name)), split_code_points(lower_full(map.get(), candidate))),
          candidate};
}

// The name is folded once and the case map opened once for all the candidates (a form offers
// hundreds of property names); a candidate whose length alone puts it out of reach is never
// measured.
std::optional<std::string_view> suggest_closest_name(std::string_view name, std::span<const std::string_view> candidates) {
  constexpr size_t kMaxDistance = 2;
  const CaseMap map = open_case_map();
  const std::vector<char32_t> folded = split_code_points(lower_full(map.get(), name));
  std::optional<std::string_view> best;
  size_t best_distance = kMaxDistance + 1;
  for (std::string_view c : candidates) {
    const std::vector<char32_t> other = split_code_points(lower_full(map.get(), c));
    const size_t apart = folded.size() > other.size() ? folded.size() - other.size() : other.size() - folded.size();
    if (apart > kMaxDistance) continue;
    const size_t d = edit_distance(folded, other);
    if (d > kMaxDistance) continue;
    if (!best || d < best_distance || (d == best_distance && c < *best)) {
      best = c;
      best_distance = d;
    }
  }
  return best;
}

}  // namespace vorara
