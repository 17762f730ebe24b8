// Names in the scene language: property names normalised to snake case, closest-name hints,
// and the camera presets.
#include <unicode/uchar.h>

#include <algorithm>

#include "compiler.h"
#include "vesk-fm/strict.h"
#include "vesk-pal/text.h"

namespace vesk3d {

namespace {

// Names longer than this are never typing mistakes, and comparing two of them would cost the
// product of their lengths.
constexpr size_t kMaxHintChars = 256;

std::string lowered(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();)
    vesk_pal::utf8_append(out, static_cast<char32_t>(u_tolower(static_cast<UChar32>(vesk_pal::utf8_next(text, pos)))));
  return out;
}

}  // namespace

std::optional<std::string> closest_name(std::string_view written,
                                        std::span<const std::string> candidates) {
  const size_t chars = vesk_pal::utf8_length(written);
  if (chars > kMaxHintChars) return std::nullopt;
  const std::string name = lowered(written);
  const size_t limit = std::max<size_t>(2, chars / 3);
  const std::string* best = nullptr;
  size_t best_distance = limit + 1;
  for (const std::string& candidate : candidates) {
    // At least as many edits as the lengths differ: such candidates need no comparison.
    size_t c = vesk_pal::utf8_length(candidate);
    if ((c > chars ? c - chars : chars - c) > limit) continue;
    size_t d = vesk_fm::fm_score_candidate(name, candidate).first;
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
