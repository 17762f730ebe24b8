// The "Physics2DSnapshot:" text of the 2D world.
#include "veskgeom/fixed_text.h"
#include "veskphy2d/world.h"

namespace veskphy2d {

namespace {

using veskgeom::append_fixed;

// Ends the line itself, unlike append_fixed, after which the callers add the line break.
void put_pair(std::string& out, Vec2 v, int decimals) {
  out += '[';
  append_fixed(out, static_cast<double>(v.x), decimals);
  out += ", ";
  append_fixed(out, static_cast<double>(v.y), decimals);
  out += "]\n";
}

}  // namespace

std::string PhysicsWorld2D::physics2d_snapshot_text() const {
  std::string out;
  veskgeom::append_snapshot_head(out, "Physics2DSnapshot:", frame_, time_, bodies.live_count(),
                                 contacts_.size());
  for (auto entry : bodies.iter()) {
    const Body2D& b = entry.value;
    out += "    Body " + display_name(b, entry.handle) + ":\n";
    out += std::string("        kind = ") + body_kind_name(b.kind) + "\n";
    out += "        pos = ";
    put_pair(out, b.position, 3);
    out += "        angle_deg = ";
    // Radians to degrees, multiplied in float and only then widened. The angle is not wrapped: 7
    // radians shows as 401.07.
    append_fixed(out, static_cast<double>(b.angle * 57.29578f), 2);
    out += "\n        vel = ";
    put_pair(out, b.velocity, 3);
    // The line appears for sleeping bodies only; an awake body has no such entry.
    if (b.sleeping) out += "        sleeping = True\n";
  }
  // The number in "c0", "c1" is the place in the last sub-step's contact list, so it does not
  // identify a contact from one step to the next.
  for (std::size_t i = 0; i < contacts_.size(); ++i) {
    const Contact2D& c = contacts_[i];
    const Body2D* a = bodies.get(c.body_a);
    const Body2D* b = bodies.get(c.body_b);
    out += "    Contact c" + std::to_string(i) + ":\n";
    // A body that is unnamed, or whose handle no longer resolves, shows as its side of the
    // contact, not as the slot-index name used in the body list.
    out += "        a = " + (a && !a->name.empty() ? a->name : std::string("body_a")) + "\n";
    out += "        b = " + (b && !b->name.empty() ? b->name : std::string("body_b")) + "\n";
    out += "        normal = ";
    put_pair(out, c.normal, 3);
    out += "        depth = ";
    append_fixed(out, static_cast<double>(deepest_depth(c.points)), 4);
    out += "\n";
  }
  veskgeom::append_warnings_text(out, warnings_);
  return out;
}

}  // namespace veskphy2d
