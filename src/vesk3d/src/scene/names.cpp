// Names in the scene language: property names normalised to snake case, closest-name hints,
// and the camera presets.
#include <unicode/uchar.h>

#include <algorithm>
#include <vector>

#include "compiler.h"
#include "vesk-pal/text.h"

namespace vesk3d {

namespace {

// Names longer than this are never typing mistakes, and comparing two of them would cost the
// product of their lengths.
constexpr size_t kMaxHintChars = 256;

std::vector<char32_t> lowered_chars(std::string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();)
    out.push_back(static_cast<char32_t>(u_tolower(static_cast<UChar32>(vesk_pal::utf8_next(text, pos)))));
  return out;
}

size_t edit_distance(const std::vector<char32_t>& a, const std::vector<char32_t>& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = up;
    }
  }
  return row[b.size()];
}

}  // namespace

std::optional<std::string> closest_name(std::string_view written,
                                        std::span<const std::string> candidates) {
  std::vector<char32_t> w = lowered_chars(written);
  if (w.size() > kMaxHintChars) return std::nullopt;
  size_t limit = std::max<size_t>(2, w.size() / 3);
  const std::string* best = nullptr;
  size_t best_distance = limit + 1;
  for (const std::string& candidate : candidates) {
    std::vector<char32_t> c = lowered_chars(candidate);
    size_t gap = c.size() > w.size() ? c.size() - w.size() : w.size() - c.size();
    if (gap > limit || c.size() > kMaxHintChars) continue;  // at least `gap` edits
    size_t d = edit_distance(w, c);
    if (d < best_distance) {
      best_distance = d;
      best = &candidate;
    }
  }
  if (!best) return std::nullopt;
  return *best;
}

std::string canonical_prop_name(NodeKind kind, std::string_view written) {
  std::string out;
  out.reserve(written.size() + 4);
  for (size_t i = 0; i < written.size(); ++i) {
    char c = written[i];
    if (c >= 'A' && c <= 'Z') {
      if (i > 0) out.push_back('_');
      out.push_back(static_cast<char>(c - 'A' + 'a'));
    } else {
      out.push_back(c);
    }
  }
  bool lathe_like = kind == NodeKind::Cylinder || kind == NodeKind::Cone || kind == NodeKind::Lathe ||
                    kind == NodeKind::Tube;
  if (out == "radial_segments" && lathe_like) return "segments";
  if (out == "radial_segments" && kind == NodeKind::Torus) return "tube_segments";
  if (out == "width_segments" && kind == NodeKind::Sphere) return "segments";
  if (out == "height_segments" && kind == NodeKind::Sphere) return "rings";
  if (out == "tubular_segments" && kind == NodeKind::Torus) return "segments";
  return out;
}

std::optional<std::pair<float, float>> camera_preset(std::string_view name) {
  static constexpr std::pair<std::string_view, std::pair<float, float>> kPresets[] = {
      {"front", {0, 0}},   {"back", {180, 0}}, {"side", {90, 0}},      {"right", {90, 0}},
      {"left", {-90, 0}},  {"top", {0, 90}},   {"iso", {45, 35.264f}},
  };
  for (const auto& [preset, view] : kPresets)
    if (preset == name) return view;
  return std::nullopt;
}

}  // namespace vesk3d
