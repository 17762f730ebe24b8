// Strict JSON fields, command-line numbers and JSON output texts of tolva-game.
#include "json_fields.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <sstream>

#include "vesk-pal/strict_json.h"
#include "verbs.h"

namespace tolva_game {

using nlohmann::json;
using vesk_pal::fail;
using vesk_pal::Result;

namespace {
constexpr int kMaxDepth = 16;
}  // namespace

Result<json> read_json(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail("cannot read " + path);
  std::ostringstream buffer;
  buffer << in.rdbuf();
  auto value = vesk_pal::parse_strict_json(buffer.str(), kMaxDepth);
  if (!value) return fail(path + ": not valid JSON (or a key given twice)");
  return *value;
}

float to_f32(const json& v) {
  double d = v.get<double>();
  constexpr double kMax = std::numeric_limits<float>::max();
  if (d > kMax) return std::numeric_limits<float>::infinity();
  if (d < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(d);
}

Result<float> number(const json& v, const std::string& where) {
  if (!v.is_number()) return fail(where + ": expected a number");
  return to_f32(v);
}

Result<bool> truth(const json& v, const std::string& where) {
  if (!v.is_boolean()) return fail(where + ": expected true or false");
  return v.get<bool>();
}

Result<int64_t> integer(const json& v, const std::string& where, int64_t lo, int64_t hi) {
  if (!v.is_number_integer() || v.get<int64_t>() < lo || v.get<int64_t>() > hi ||
      (v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(hi)))
    return fail(where + ": expected an integer from " + std::to_string(lo) + " to " +
                std::to_string(hi));
  return v.get<int64_t>();
}

Result<std::string> text(const json& v, const std::string& where) {
  if (!v.is_string()) return fail(where + ": expected a text");
  return v.get<std::string>();
}

Result<uint32_t> bits(const json& v, const std::string& where) {
  auto r = integer(v, where, 0, std::numeric_limits<uint32_t>::max());
  if (!r) return fail(r.error());
  return static_cast<uint32_t>(*r);
}

Result<veskgeom::BodyKind> body_kind(const json& v, const std::string& where) {
  using veskgeom::BodyKind;
  for (BodyKind k : {BodyKind::Static, BodyKind::Dynamic, BodyKind::Kinematic})
    if (v.is_string() && v.get<std::string>() == veskgeom::body_kind_name(k)) return k;
  return fail(where + ": expected \"static\", \"dynamic\" or \"kinematic\"");
}

std::optional<Result<bool>> step_option(const std::string& arg, const std::string& value,
                                        long& steps, float& dt) {
  if (arg == "--steps") {
    if (!parse_count(value, 0, kMaxSteps, steps))
      return Result<bool>(fail("--steps: expected an integer from 0 to " + std::to_string(kMaxSteps)));
    return Result<bool>(true);
  }
  if (arg == "--dt") {
    if (!parse_float(value.c_str(), dt)) return Result<bool>(fail("--dt: expected a number"));
    return Result<bool>(true);
  }
  return std::nullopt;
}

bool parse_float(const char* text, float& out) {
  char* end = nullptr;
  out = std::strtof(text, &end);
  return end != text && *end == '\0';
}

bool parse_count(const std::string& text, long lo, long hi, long& out) {
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && p == text.data() + text.size() && out >= lo && out <= hi;
}

std::string json_number(float v) {
  if (!std::isfinite(v)) return "null";
  if (v == 0) return "0";
  char buf[32];
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return ec == std::errc() ? std::string(buf, p) : "null";
}

std::string json_text(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

int usage_error(const std::string& what) {
  std::fprintf(stderr, "tolva-game: %s\n", what.c_str());
  return 2;
}

}  // namespace tolva_game
