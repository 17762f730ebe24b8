// The pieces every verb of tolva-game shares: reading JSON files and fields strictly,
// command-line numbers, JSON output texts and the usage error.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

#include "vesk-pal/result.h"
#include "veskgeom/body.h"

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
// A u32 bit set (collision layers and masks).
vesk_pal::Result<uint32_t> bits(const nlohmann::json& v, const std::string& where);
// "static", "dynamic" or "kinematic".
vesk_pal::Result<veskgeom::BodyKind> body_kind(const nlohmann::json& v, const std::string& where);

// Puts a parsed field in its place, or passes its error on.
template <class T, class R>
vesk_pal::Result<bool> store(T& out, R parsed) {
  if (!parsed) return vesk_pal::fail(parsed.error());
  out = std::move(*parsed);
  return true;
}

// The options every stepping verb takes: "--steps N" (0 to kMaxSteps) and "--dt S". Nothing
// when `arg` is neither; otherwise whether the value reads, with the error when it does not.
std::optional<vesk_pal::Result<bool>> step_option(const std::string& arg, const std::string& value,
                                                  long& steps, float& dt);

// A whole argument as f32 ("nan", "inf" and negative values included).
bool parse_float(const char* text, float& out);
// A whole argument as an integer in [lo, hi].
bool parse_count(const std::string& text, long lo, long hi, long& out);

// JSON numbers: the shortest text that reads back as the same f32; -0 is 0, and a value JSON
// cannot hold is null.
std::string json_number(float v);
std::string json_text(const std::string& s);

// Sub-steps and iterations multiply the work of every step; beyond this a world is a mistake.
inline constexpr int64_t kMaxPasses = 1000;
// n bodies heaped together make n²/2 candidate pairs a sub-step; this keeps the worst case
// to seconds and a few hundred megabytes.
inline constexpr std::size_t kMaxBodies = 4096;

// A world file, 2D or 3D: {"gravity":…,"substeps":n,"iterations":n,"bodies":[…]}, with the
// gravity and each body read by the functions given (each: (json, where) → Result).
template <class File, class Gravity, class Body>
vesk_pal::Result<File> read_world_object(const std::string& path, Gravity&& gravity, Body&& body) {
  using vesk_pal::fail;
  auto doc = read_json(path);
  if (!doc) return fail(doc.error());
  if (!doc->is_object()) return fail(path + ": expected an object");
  File world;
  for (auto it = doc->begin(); it != doc->end(); ++it) {
    const std::string& key = it.key();
    const nlohmann::json& f = it.value();
    if (key == "gravity") {
      auto g = gravity(f, key);
      if (!g) return fail(g.error());
      world.gravity = *g;
    } else if (key == "substeps" || key == "iterations") {
      auto n = integer(f, key, 0, kMaxPasses);
      if (!n) return fail(n.error());
      (key == "substeps" ? world.substeps : world.iterations) = static_cast<uint32_t>(*n);
    } else if (key == "bodies") {
      if (!f.is_array()) return fail("bodies: expected a list");
      if (f.size() > kMaxBodies)
        return fail("bodies: at most " + std::to_string(kMaxBodies) + " bodies");
      for (std::size_t i = 0; i < f.size(); ++i) {
        auto b = body(f[i], "bodies[" + std::to_string(i) + "]");
        if (!b) return fail(b.error());
        world.bodies.push_back(std::move(*b));
      }
    } else {
      return fail("unknown field \"" + key + "\"");
    }
  }
  return world;
}

// Prints "tolva-game: WHAT" on stderr and gives the exit code of a usage error, 2.
int usage_error(const std::string& what);

}  // namespace tolva_game
