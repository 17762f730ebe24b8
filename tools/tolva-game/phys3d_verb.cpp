// tolva-game phys3d: steps a 3D world from JSON and prints its snapshot and contacts.
#include <cstdio>
#include <string>

#include "json_fields.h"
#include "verbs.h"
#include "world3d_json.h"

namespace tolva_game {

namespace {

// GCC 12 at -O3 sees an overlapping copy in this string concatenation (its bug 105329: the
// string's insert inlined with a length it cannot bound); the strings are separate.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
std::string json_triple(veskphy3d::Vec3 v) {
  return "[" + json_number(v.x) + "," + json_number(v.y) + "," + json_number(v.z) + "]";
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

}  // namespace

int run_phys3d(int argc, char** argv) {
  if (argc < 3) return usage_error("phys3d needs WORLD.json");
  long steps = 1;
  float dt = 1.0f / 60.0f;
  bool contacts = false;
  for (int i = 3; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--contacts") {
      contacts = true;
      continue;
    }
    if (i + 1 >= argc) return usage_error(arg + " needs a value");
    std::string value = argv[++i];
    auto ok = step_option(arg, value, steps, dt);
    if (!ok) return usage_error("unknown option " + arg);
    if (!*ok) return usage_error(ok->error());
  }
  auto file = read_world3d_file(argv[2]);
  if (!file) return usage_error(file.error());
  veskphy3d::PhysicsWorld3D world = build_world3d(*file);
  for (long s = 0; s < steps; ++s) world.step(dt);
  std::fputs(world.snapshot_text().c_str(), stdout);
  if (!contacts) return 0;
  auto name = [&](veskgeom::BodyHandle h) {
    const veskphy3d::Body3D* b = world.bodies.get(h);
    return json_text(b ? veskphy3d::PhysicsWorld3D::display_name(*b, h) : "");
  };
  for (const veskphy3d::Contact3D& c : world.contacts()) {
    std::string out = "{\"a\":" + name(c.body_a) + ",\"b\":" + name(c.body_b) +
                      ",\"normal\":" + json_triple(c.normal) + ",\"points\":[";
    for (std::size_t i = 0; i < c.points.size(); ++i) {
      out += i ? "," : "";
      out += "{\"point\":" + json_triple(c.points[i].point) +
             ",\"depth\":" + json_number(c.points[i].depth) + "}";
    }
    std::puts((out + "]}").c_str());
  }
  return 0;
}

}  // namespace tolva_game
