// What the format readers share: the companion fetcher of one import and the text helpers of the
// line-based formats.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vesk3d/import/import.h"

namespace vesk3d::import_detail {

// One import's view of its loader: requests are the model's directory followed by the name from
// the model, and each distinct path is fetched once, so a file naming one picture a thousand
// times holds it once.
class Companions {
 public:
  Companions(std::string directory, const Loader& loader)
      : directory_(std::move(directory)), loader_(loader) {}
  vesk_pal::Result<SharedBytes> fetch(std::string_view name);

 private:
  std::string directory_;
  const Loader& loader_;
  std::map<std::string, vesk_pal::Result<SharedBytes>, std::less<>> fetched_;
};

// Calls `line(number, text)` for every line (split at LF, a CR before the LF removed), numbered
// from 1.
template <class F>
void for_each_line(std::string_view text, F&& line) {
  size_t number = 0;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view l = text.substr(0, end);
    if (end != std::string_view::npos && !l.empty() && l.back() == '\r') l.remove_suffix(1);
    if (!line(++number, l)) return;
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

bool is_space(char c);
// The white-space-separated words of a text.
std::vector<std::string_view> words(std::string_view text);
// The keyword (up to the first white space) and the rest of a trimmed line.
std::pair<std::string_view, std::string_view> keyword_and_rest(std::string_view trimmed);
// A 32-bit float in the usual text syntax (sign, decimals, exponent; inf and nan accepted); the
// whole word must be the number.
std::optional<float> parse_f32(std::string_view word);
// Every word of `rest` that parses as a float.
std::vector<float> numbers(std::string_view rest);

vesk_pal::Result<Model> read_stl(std::span<const uint8_t> bytes);
vesk_pal::Result<Model> read_obj(std::span<const uint8_t> bytes, Companions& companions);
void read_mtl(std::span<const uint8_t> bytes, Companions& companions,
              std::vector<ModelMaterial>& materials, std::map<std::string, size_t>& by_name,
              std::vector<std::string>& warnings);
vesk_pal::Result<Model> read_gltf(std::span<const uint8_t> bytes, Companions& companions);

}  // namespace vesk3d::import_detail
