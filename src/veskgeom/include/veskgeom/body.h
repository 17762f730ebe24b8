// What the bodies of the 2D and the 3D world share: their kind, the name texts show for them,
// and the warnings a step reports with their snapshot lines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace veskgeom {

enum class BodyKind : uint8_t { Static = 0, Dynamic = 1, Kinematic = 2 };

// "static", "dynamic" or "kinematic".
const char* body_kind_name(BodyKind kind);

// A body's name as texts show it: its own, or "body_" and its slot index when empty.
std::string body_display_name(const std::string& name, uint32_t slot);

struct PhysicsWarning {
  std::string body;
  std::optional<std::string> other;
  const char* kind = "";  // "velocity_spike", "nan_state" or "high_penetration"
  float value = 0;
};

// The head of a snapshot text: the title line, then frame, time (4 decimals), bodies and
// contacts.
void append_snapshot_head(std::string& out, const char* title, uint64_t frame, double time,
                          std::size_t bodies, std::size_t contacts);

// "    Warning wN:" and its kind, body, other (when there is one) and value lines.
void append_warnings_text(std::string& out, const std::vector<PhysicsWarning>& warnings);

}  // namespace veskgeom
