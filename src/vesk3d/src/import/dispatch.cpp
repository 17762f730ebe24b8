// import::read: the format chosen by the name's extension, and the shared reader helpers.
#include <charconv>
#include <cmath>

#include "reader.h"
#include "vesk-pal/text.h"

namespace vesk3d {

namespace import_detail {

// Chooses a model reader by the file name's extension and gives the readers shared helpers for
// companion files and for splitting and parsing text. The directory part of the model's name
// becomes a prefix for each companion request. Results are cached under the full path, failures
// included, so asking again for the same path does not call the loader a second time.
vesk_pal::Result<SharedBytes> Companions::fetch(std::string_view name) {
  std::string path = directory_ + std::string(name);
  auto it = fetched_.find(path);
  if (it == fetched_.end()) {
    vesk_pal::Result<Bytes> got = loader_(path);
    vesk_pal::Result<SharedBytes> shared =
        got ? vesk_pal::Result<SharedBytes>(std::make_shared<const Bytes>(std::move(*got)))
            : vesk_pal::Result<SharedBytes>(vesk_pal::fail(std::move(got).error()));
    it = fetched_.emplace(std::move(path), std::move(shared)).first;
  }
  return it->second;
}

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_space(text[i])) ++i;
    size_t start = i;
    while (i < text.size() && !is_space(text[i])) ++i;
    if (i > start) out.push_back(text.substr(start, i - start));
  }
  return out;
}

// Expects text without leading whitespace, or the keyword comes out empty. Only one separator is
// removed, so the rest may still start with spaces, which words() skips.
std::pair<std::string_view, std::string_view> keyword_and_rest(std::string_view trimmed) {
  size_t i = 0;
  while (i < trimmed.size() && !is_space(trimmed[i])) ++i;
  if (i == trimmed.size()) return {trimmed, {}};
  return {trimmed.substr(0, i), trimmed.substr(i + 1)};
}

std::optional<float> parse_f32(std::string_view word) {
  // std::from_chars takes no leading plus, so one is stripped here; a second one makes the word
  // invalid.
  if (!word.empty() && word[0] == '+') word.remove_prefix(1);
  if (word.empty() || word[0] == '+') return std::nullopt;
  float value = 0;
  const char* end = word.data() + word.size();
  auto [ptr, ec] = std::from_chars(word.data(), end, value);
  if (ptr != end) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // Beyond f32: the nearest value, an infinity or a zero with the word's sign.
    double wide = 0;
    // from_chars leaves the value untouched when out of range, so the word is read again as a
    // double: 1e-50 fits there and narrows to zero.
    auto [wide_end, wide_ec] = std::from_chars(word.data(), end, wide);
    if (wide_end != end) return std::nullopt;
    if (wide_ec == std::errc::result_out_of_range) {
      size_t e = word.find_first_of("eE");
      // Beyond even a double, the exponent's sign decides: 1e-400 becomes 0 and 1e400 an infinity.
      bool tiny = e != std::string_view::npos && e + 1 < word.size() && word[e + 1] == '-';
      wide = tiny ? 0.0 : HUGE_VAL;
      if (word[0] == '-') wide = -wide;
    }
    return static_cast<float>(wide);
  }
  if (ec != std::errc()) return std::nullopt;
  return value;
}

// Words that do not parse are skipped without a gap, so "1 x 3" gives two values, 1 and 3.
std::vector<float> numbers(std::string_view rest) {
  std::vector<float> out;
  for (std::string_view w : words(rest))
    if (auto v = parse_f32(w)) out.push_back(*v);
  return out;
}

}  // namespace import_detail

namespace import {

vesk_pal::Result<Model> read(std::string_view name, std::span<const uint8_t> bytes,
                             const Loader& loader) {
  size_t dot = name.rfind('.');
  std::string ext = vesk_pal::ascii_lower(dot == std::string_view::npos ? name : name.substr(dot + 1));
  size_t slash = name.find_last_of("/\\");
  // Keeps the trailing slash because fetch simply concatenates: "models/a.obj" gives "models/",
  // and a bare name gives an empty prefix.
  std::string directory(slash == std::string_view::npos ? std::string_view() : name.substr(0, slash + 1));
  import_detail::Companions companions(std::move(directory), loader);
  if (ext == "stl") return import_detail::read_stl(bytes);
  if (ext == "obj") return import_detail::read_obj(bytes, companions);
  if (ext == "gltf" || ext == "glb") return import_detail::read_gltf(bytes, companions);
  if (ext == "fbx") {
    return vesk_pal::fail(vesk_pal::cat(
        name, "：FBX 是 Autodesk 的私有格式，不支持；用 Blender 或原来的软件导出成 glTF（.glb）"));
  }
  if (ext == "step" || ext == "stp" || ext == "iges" || ext == "igs") {
    return vesk_pal::fail(
        vesk_pal::cat(name, "：STEP/IGES 是 CAD 的精确曲面，不是网格；在 CAD 里导出成 glTF 或 STL"));
  }
  return vesk_pal::fail(
      vesk_pal::cat(name, "：不认识 .", ext, " 文件；能读的是 .glb、.gltf、.obj、.stl"));
}

vesk_pal::Result<Bytes> memory_only_loader(const std::string& path) {
  return vesk_pal::fail(
      vesk_pal::cat("external model asset '", path, "' unavailable in memory-only load"));
}

}  // namespace import
}  // namespace vesk3d
