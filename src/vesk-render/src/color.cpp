// Colour values of properties and documents.
#include <nlohmann/json.hpp>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <string>

#include "vesk-render/draw.h"

namespace vesk_render {

namespace {

// The digits after a "$", "#" or "0x": one optional "+", then hexadecimal digits of either case
// whose value fits in 32 bits. A rest shorter than 7 characters carries no alpha (FF is forced).
std::optional<ArgbColor> parse_hex(std::string_view rest) {
  std::string_view digits = rest;
  if (!digits.empty() && digits[0] == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : digits) {
    int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
            : (c >= 'a' && c <= 'f')                    ? c - 'a' + 10
            : (c >= 'A' && c <= 'F')                    ? c - 'A' + 10
                                                        : -1;
    if (d < 0) return std::nullopt;
    v = (v << 4) | static_cast<uint32_t>(d);
    if (v > 0xFFFFFFFFu) return std::nullopt;
  }
  uint32_t argb = static_cast<uint32_t>(v);
  if (rest.size() < 7) argb |= 0xFF000000u;
  return argb;
}

std::optional<ArgbColor> parse_text(std::string text) {
  size_t a = text.find_first_not_of(" \t\r\n"), b = text.find_last_not_of(" \t\r\n");
  text = a == std::string::npos ? std::string() : text.substr(a, b - a + 1);
  if (text.empty()) return std::nullopt;
  if (text[0] == '#' || text[0] == '$') return parse_hex(std::string_view(text).substr(1));
  if (text.size() >= 2 && text[0] == '0' && text[1] == 'x')
    return parse_hex(std::string_view(text).substr(2));
  std::string lower;
  for (char c : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  static const std::pair<const char*, ArgbColor> kNames[] = {
      {"black", 0xFF000000}, {"white", 0xFFFFFFFF},  {"red", 0xFFFF3B30},
      {"green", 0xFF2E9E5B}, {"blue", 0xFF2F5BEA},   {"yellow", 0xFFFFCC00},
      {"orange", 0xFFFF9500}, {"gray", 0xFF9AA0A6},  {"grey", 0xFF9AA0A6},
  };
  for (const auto& [name, value] : kNames)
    if (lower == name) return value;
  // "transparent", "null", "theme default" and every other word: no colour.
  return std::nullopt;
}

}  // namespace

std::optional<ArgbColor> parse_color(const nlohmann::ordered_json& value) {
  if (value.is_string()) return parse_text(value.get<std::string>());
  if (value.is_number_unsigned() || value.is_number_integer()) {
    int64_t n = value.is_number_unsigned() ? static_cast<int64_t>(value.get<uint64_t>() & 0xFFFFFFFFu)
                                           : value.get<int64_t>();
    uint32_t v = static_cast<uint32_t>(n);
    if (v < 0x1000000u) v |= 0xFF000000u;
    return v;
  }
  if (value.is_number_float()) {
    // Saturated to i64 (NaN 0), then the low 32 bits.
    const double d = value.get<double>();
    int64_t n = 0;
    if (d >= 9223372036854775807.0) n = INT64_MAX;
    else if (d <= -9223372036854775808.0) n = INT64_MIN;
    else if (!std::isnan(d)) n = static_cast<int64_t>(d);
    uint32_t v = static_cast<uint32_t>(static_cast<uint64_t>(n));
    if (v < 0x1000000u) v |= 0xFF000000u;
    return v;
  }
  return std::nullopt;
}

}  // namespace vesk_render
