// The "Physics2DSnapshot:" text of the 2D world.
#include <cmath>
#include <cstdio>

#include "veskphy2d/world.h"

namespace veskphy2d {

namespace {

// Fixed-point with `decimals` places; NaN and the infinities by name.
void put_fixed(std::string& out, double v, int decimals) {
  if (std::isnan(v)) {
    out += "NaN";
  } else if (std::isinf(v)) {
    out += v > 0 ? "inf" : "-inf";
  } else {
    char buf[64];
    int n = std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    if (n > 0 && static_cast<std::size_t>(n) < sizeof buf) {
      out.append(buf, static_cast<std::size_t>(n));
    } else {  // beyond 1e40 an f32 is infinite, so this only guards the buffer
      std::string big(static_cast<std::size_t>(n) + 1, '\0');
      std::snprintf(big.data(), big.size(), "%.*f", decimals, v);
      out.append(big.data(), static_cast<std::size_t>(n));
    }
  }
}

void put_pair(std::string& out, Vec2 v, int decimals) {
  out += '[';
  put_fixed(out, static_cast<double>(v.x), decimals);
  out += ", ";
  put_fixed(out, static_cast<double>(v.y), decimals);
  out += "]\n";
}

}  // namespace

std::string PhysicsWorld2D::physics2d_snapshot_text() const {
  std::string out = "Physics2DSnapshot:\n";
  out += "    frame = " + std::to_string(frame_) + "\n";
  out += "    time = ";
  put_fixed(out, time_, 4);
  out += "\n    bodies = " + std::to_string(bodies.live_count()) + "\n";
  out += "    contacts = " + std::to_string(contacts_.size()) + "\n";
  for (auto entry : bodies.iter()) {
    const Body2D& b = entry.value;
    out += "    Body " + display_name(b, entry.handle) + ":\n";
    out += std::string("        kind = ") + body_kind_name(b.kind) + "\n";
    out += "        pos = ";
    put_pair(out, b.position, 3);
    out += "        angle_deg = ";
    put_fixed(out, static_cast<double>(b.angle * 57.29578f), 2);
    out += "\n        vel = ";
    put_pair(out, b.velocity, 3);
    if (b.sleeping) out += "        sleeping = True\n";
  }
  for (std::size_t i = 0; i < contacts_.size(); ++i) {
    const Contact2D& c = contacts_[i];
    const Body2D* a = bodies.get(c.body_a);
    const Body2D* b = bodies.get(c.body_b);
    out += "    Contact c" + std::to_string(i) + ":\n";
    out += "        a = " + (a && !a->name.empty() ? a->name : std::string("body_a")) + "\n";
    out += "        b = " + (b && !b->name.empty() ? b->name : std::string("body_b")) + "\n";
    out += "        normal = ";
    put_pair(out, c.normal, 3);
    out += "        depth = ";
    put_fixed(out, static_cast<double>(deepest_depth(c.points)), 4);
    out += "\n";
  }
  for (std::size_t i = 0; i < warnings_.size(); ++i) {
    const PhysicsWarning& w = warnings_[i];
    out += "    Warning w" + std::to_string(i) + ":\n";
    out += std::string("        kind = ") + w.kind + "\n";
    out += "        body = " + w.body + "\n";
    if (w.other) out += "        other = " + *w.other + "\n";
    out += "        value = ";
    put_fixed(out, static_cast<double>(w.value), 4);
    out += "\n";
  }
  return out;
}

}  // namespace veskphy2d
