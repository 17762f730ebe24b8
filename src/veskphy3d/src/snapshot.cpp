// The "Physics3DSnapshot:" text of the 3D world.
#include "veskgeom/fixed_text.h"
#include "veskphy3d/world.h"

namespace veskphy3d {

namespace {

using veskgeom::append_fixed;

// The key carries its own indentation and equals sign. Floats are widened to double before
// formatting.
void put_triple(std::string& out, const char* key, Vec3 v, int decimals) {
  out += key;
  out += '[';
  append_fixed(out, static_cast<double>(v.x), decimals);
  out += ", ";
  append_fixed(out, static_cast<double>(v.y), decimals);
  out += ", ";
  append_fixed(out, static_cast<double>(v.z), decimals);
  out += "]\n";
}

}  // namespace

// The head comes first, then the bodies in the order of bodies.iter(), then the warnings. The
// contact count is that of the last sub-step, since step clears the list before each one.
std::string PhysicsWorld3D::snapshot_text() const {
  std::string out;
  veskgeom::append_snapshot_head(out, "Physics3DSnapshot:", frame_, time_, bodies.live_count(),
                                 contacts_.size());
  for (auto entry : bodies.iter()) {
    const Body3D& b = entry.value;
    out += "    Body " + display_name(b, entry.handle) + ":\n";
    out += std::string("        kind = ") + body_kind_name(b.kind) + "\n";
    put_triple(out, "        pos = ", b.position, 3);
    put_triple(out, "        rot_deg = ", veskgeom::quat_to_euler_deg(b.rotation), 1);
    put_triple(out, "        vel = ", b.linear_velocity, 3);
    // Written only for a sleeping body, so an awake one has no such line.
    if (b.sleeping) out += "        sleeping = True\n";
  }
  veskgeom::append_warnings_text(out, warnings_);
  return out;
}

}  // namespace veskphy3d
