// The lenient readers of script method arguments: a missing or wrongly typed argument gives
// the reader's default, never an error.
#include <cmath>
#include <limits>
#include <string>

#include "vesk-ui/game.h"

namespace vesk_ui {

namespace {

// Null stands both for an argument list that isn't an array and for an index past its end, so each
// reader tests one pointer. The pointer refers into `args` and must not outlive it.
const Json* arg_at(const Json& args, size_t i) {
  if (!args.is_array() || i >= args.size()) return nullptr;
  return &args[i];
}

std::string_view trim(std::string_view s) {
  const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// One leading plus sign is accepted. An empty rest or any character that isn't a hex digit gives
// nullopt, which arg_color turns into its fallback.
std::optional<uint32_t> parse_hex_u32(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : s) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return std::nullopt;
    v = v * 16 + uint64_t(d);
    // Tested after each digit, so v is at most 2^32 - 1 before the next step and v * 16 + 15 can't
    // wrap 64 bits, however long the text. "1FFFFFFFF" is refused at its ninth digit.
    if (v > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  }
  return uint32_t(v);
}

}  // namespace

std::string arg_text(const Json& args, size_t i) {
  const Json* v = arg_at(args, i);
  return v != nullptr && v->is_string() ? v->get<std::string>() : std::string();
}

float arg_f32_or(const Json& args, size_t i, float fallback) {
  const Json* v = arg_at(args, i);
  return v != nullptr && v->is_number() ? static_cast<float>(v->get<double>()) : fallback;
}

float arg_f32(const Json& args, size_t i) { return arg_f32_or(args, i, 0.0f); }

bool arg_bool(const Json& args, size_t i) {
  const Json* v = arg_at(args, i);
  if (v == nullptr) return false;
  if (v->is_boolean()) return v->get<bool>();
  if (v->is_number()) return !(v->get<double>() == 0.0);  // NaN is not 0
  return false;
}

ArgbColor arg_color(const Json& args, size_t i, ArgbColor fallback) {
  const Json* v = arg_at(args, i);
  if (v == nullptr) return fallback;
  // A number is the whole ARGB value, cut to its low 32 bits, with no alpha added: 255 is
  // 0x000000FF. A number held as floating point, even 255.0, ends in the fallback.
  if (v->is_number_unsigned()) return static_cast<uint32_t>(v->get<uint64_t>());
  if (v->is_number_integer()) {
    const int64_t n = v->get<int64_t>();
    return n >= 0 ? static_cast<uint32_t>(n) : fallback;
  }
  if (!v->is_string()) return fallback;
  const std::string& text = v->get_ref<const std::string&>();
  std::string_view s = trim(text);
  while (!s.empty() && s.front() == '$') s.remove_prefix(1);
  while (!s.empty() && s.front() == '#') s.remove_prefix(1);
  while (s.starts_with("0x")) s.remove_prefix(2);
  // No short form: "#0f0" is the number F0 with alpha FF, as every colour text of the system
  // reads it.
  const std::string digits(s);
  auto parsed = parse_hex_u32(digits);
  if (!parsed) return fallback;
  // Up to six digits carry no alpha, so the colour is made opaque: "ff8000" gives 0xFFFF8000. With
  // eight, as in "80ff8000", the alpha is the text's own.
  return digits.size() < 7 ? (*parsed | 0xFF000000u) : *parsed;
}

std::vector<std::pair<float, float>> arg_points(const Json& args, size_t i) {
  std::vector<std::pair<float, float>> out;
  const Json* v = arg_at(args, i);
  if (v == nullptr || !v->is_array()) return out;
  // A malformed point is dropped without a placeholder, so the result can be shorter than the
  // argument and later points move up. Coordinates after the second are ignored.
  for (const Json& p : *v)
    if (p.is_array() && p.size() >= 2 && p[0].is_number() && p[1].is_number())
      out.emplace_back(static_cast<float>(p[0].get<double>()), static_cast<float>(p[1].get<double>()));
  return out;
}

}  // namespace vesk_ui
