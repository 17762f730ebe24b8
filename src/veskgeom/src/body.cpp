// Body kinds, display names and warning lines of the physics worlds.
#include "veskgeom/body.h"

#include "veskgeom/fixed_text.h"

namespace veskgeom {

// Produces the text of physics snapshots: names for bodies and their kinds, the heading with its
// counters, and the warning entries. The two append functions add to the caller's string without
// clearing it, and they pass fractional values to append_fixed with four decimals.
const char* body_kind_name(BodyKind kind) {
  switch (kind) {
    case BodyKind::Static:
      return "static";
    case BodyKind::Dynamic:
      return "dynamic";
    case BodyKind::Kinematic:
      return "kinematic";
  }
  // Reached only when the value matches no enumerator, for example after a cast from an integer.
  return "dynamic";
}

std::string body_display_name(const std::string& name, uint32_t slot) {
  return name.empty() ? "body_" + std::to_string(slot) : name;
}

void append_snapshot_head(std::string& out, const char* title, uint64_t frame, double time,
                          std::size_t bodies, std::size_t contacts) {
  out += title;
  out += "\n    frame = " + std::to_string(frame) + "\n";
  out += "    time = ";
  append_fixed(out, time, 4);
  out += "\n    bodies = " + std::to_string(bodies) + "\n";
  out += "    contacts = " + std::to_string(contacts) + "\n";
}

void append_warnings_text(std::string& out, const std::vector<PhysicsWarning>& warnings) {
  for (std::size_t i = 0; i < warnings.size(); ++i) {
    const PhysicsWarning& w = warnings[i];
    // The label is the position in this list, so numbering starts at w0 on each call.
    out += "    Warning w" + std::to_string(i) + ":\n";
    out += std::string("        kind = ") + w.kind + "\n";
    out += "        body = " + w.body + "\n";
    if (w.other) out += "        other = " + *w.other + "\n";
    out += "        value = ";
    append_fixed(out, static_cast<double>(w.value), 4);
    out += "\n";
  }
}

}  // namespace veskgeom
