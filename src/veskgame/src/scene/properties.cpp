// Readers of scene property texts.
#include <charconv>
#include <cmath>
#include <limits>

#include "vesk-pal/text.h"
#include "veskgame/scene.h"

namespace veskgame {

namespace {

// The whole text as an f32 ("1.5", "-2", "+3", "1e3", "inf", "nan"); beyond the f32 range
// it is infinite.
std::optional<float> parse_f32(std::string_view text) {
  // std::from_chars accepts no leading plus, so one is removed here. The second sign check keeps
  // "+-2" from being read as -2.
  if (!text.empty() && text[0] == '+') {
    text.remove_prefix(1);
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) return std::nullopt;
  }
  double d = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
  // Requiring the parse to end at the last character rejects trailing text such as "1.5px", and
  // empty text fails too.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  constexpr double kMax = static_cast<double>(std::numeric_limits<float>::max());
  // The range is tested before the cast because converting an out-of-range double to float is
  // undefined. So "1e39" becomes infinity, while NaN fails both comparisons and passes through.
  if (d > kMax) return std::numeric_limits<float>::infinity();
  if (d < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(d);
}

}  // namespace

std::optional<std::string> scene_prop_text(const Properties& props, std::string_view key) {
  // The first property with this name decides: if it is a block or null the result is empty, even
  // when a later duplicate holds a value.
  for (const vesk_fm::FmProperty& p : props) {
    if (p.name != key) continue;
    if (p.value.is_block() || p.value.kind() == vesk_fm::FmLiteralKind::Null) return std::nullopt;
    return std::string(vesk_pal::trim(p.value.text()));
  }
  return std::nullopt;
}

std::optional<Vec2> scene_prop_vec2(const Properties& props, std::string_view key) {
  auto text = scene_prop_text(props, key);
  if (!text) return std::nullopt;
  // This view points into the local text, which must stay alive while the pieces are read.
  std::string_view s = *text;
  while (!s.empty() && s.front() == '[') s.remove_prefix(1);
  while (!s.empty() && s.back() == ']') s.remove_suffix(1);
  float numbers[2];
  int found = 0;
  // Pieces that do not parse are skipped rather than failing the whole, so "[1, x, 2]" gives (1,
  // 2).
  for (std::string_view piece : vesk_pal::split(s, ',')) {
    auto v = parse_f32(vesk_pal::trim(piece));
    if (!v) continue;
    numbers[found++] = *v;
    // Returning at the second number ignores later pieces and keeps the index within the array.
    if (found == 2) return Vec2{numbers[0], numbers[1]};
  }
  return std::nullopt;
}

std::optional<float> scene_prop_f32(const Properties& props, std::string_view key) {
  auto text = scene_prop_text(props, key);
  return text ? parse_f32(*text) : std::nullopt;
}

std::optional<bool> scene_prop_bool(const Properties& props, std::string_view key) {
  auto text = scene_prop_text(props, key);
  // An empty optional equals neither word, and the comparison is case-sensitive, so "True" gives
  // nothing.
  if (text == "true") return true;
  if (text == "false") return false;
  return std::nullopt;
}

std::optional<uint64_t> scene_prop_u64(const Properties& props, std::string_view key) {
  auto text = scene_prop_text(props, key);
  if (!text) return std::nullopt;
  std::string_view s = *text;
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  // Only digits may remain, so "-1", "1.0" and a second plus are refused.
  for (char c : s)
    if (c < '0' || c > '9') return std::nullopt;
  uint64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // A number too large for 64 bits, such as 18446744073709551616, gives nothing instead of
  // wrapping.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

}  // namespace veskgame
