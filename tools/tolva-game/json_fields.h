// The pieces every verb of tolva-game shares: reading JSON files and fields strictly,
// command-line numbers, JSON output texts and the usage error.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

#include "vesk-pal/result.h"

namespace tolva_game {

// The whole file as JSON; refused when unreadable, malformed, or a key is given twice.
vesk_pal::Result<nlohmann::json> read_json(const std::string& path);

// A JSON number as f32; beyond the f32 range it is infinite, as the physics then reports.
float to_f32(const nlohmann::json& v);
vesk_pal::Result<float> number(const nlohmann::json& v, const std::string& where);
vesk_pal::Result<bool> truth(const nlohmann::json& v, const std::string& where);
vesk_pal::Result<int64_t> integer(const nlohmann::json& v, const std::string& where, int64_t lo,
                                  int64_t hi);
vesk_pal::Result<std::string> text(const nlohmann::json& v, const std::string& where);

// A whole argument as f32 ("nan", "inf" and negative values included).
bool parse_float(const char* text, float& out);
// A whole argument as an integer in [lo, hi].
bool parse_count(const std::string& text, long lo, long hi, long& out);

// JSON numbers: the shortest text that reads back as the same f32; -0 is 0, and a value JSON
// cannot hold is null.
std::string json_number(float v);
std::string json_text(const std::string& s);

// Prints "tolva-game: WHAT" on stderr and gives the exit code of a usage error, 2.
int usage_error(const std::string& what);

}  // namespace tolva_game
