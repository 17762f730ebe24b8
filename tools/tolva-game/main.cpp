// tolva-game phys2d|collide2d|move2d: builds a 2D world or shapes from JSON, runs the physics
// and prints what it gives. Exit 0 ok, 2 on a usage error or a malformed file.
#include <cstdio>
#include <string>
#include <vector>

#include "json_fields.h"
#include "scene_file.h"
#include "verbs.h"
#include "world_json.h"

namespace {

using namespace tolva_game;
using veskphy2d::Vec2;

constexpr const char* kUsage =
    "usage: tolva-game phys2d WORLD.json|SCENE.fm [--steps N] [--dt S] [--impulse NAME,IX,IY[,STEP]]...\n"
    "           step the world N times (default 1) by S seconds (default 1/60) and print its\n"
    "           snapshot; each impulse is applied just before step STEP (default 0)\n"
    "       tolva-game collide2d A.json B.json\n"
    "           print the contact manifold of two placed shapes, or null\n"
    "       tolva-game move2d WORLD.json NAME VX VY [--dt S] [--slope DEG]\n"
    "           move the named body as a character once and print the result, or null\n"
    "       tolva-game phys3d WORLD.json [--steps N] [--dt S] [--contacts]\n"
    "           step a 3D world and print its snapshot, then one JSON line per contact\n"
    "       tolva-game scene SCENE.fm\n"
    "           print a loaded GameScene2D as JSON\n"
    "       tolva-game synth PRESET|--params JSON [--wav FILE] [--f32 FILE]\n"
    "           synthesize an effect sound and write it as 16-bit WAV or raw f32\n"
    "       tolva-game mixer STEPS.json\n"
    "           run a list of mixer steps and print the audio snapshot\n"
    "       tolva-game audio-out PRESET [--seconds S] [--volume V]\n"
    "           play a preset on the default sound device through the output thread\n"
    "       tolva-game playtest FORM.fm [--view NAME] [--timeline FILE.fm] [--frames N]\n"
    "           the headless 2D play test of a form's GameView2D (N default 120)\n";

// GCC 12 at -O3 sees an overlapping copy in this string concatenation (its bug 105329: the
// string's insert inlined with a length it cannot bound); the strings are separate.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
std::string json_pair(Vec2 v) { return "[" + json_number(v.x) + "," + json_number(v.y) + "]"; }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

std::optional<veskgeom::BodyHandle> find_body(const veskphy2d::PhysicsWorld2D& world,
                                              const std::string& name) {
  for (auto entry : world.bodies.iter())
    if (entry.value.name == name) return entry.handle;
  return std::nullopt;
}

struct Impulse {
  std::string name;
  Vec2 impulse;
  long step = 0;
};

int run_phys2d(int argc, char** argv) {
  if (argc < 3) return usage_error("phys2d needs WORLD.json");
  long steps = 1;
  float dt = 1.0f / 60.0f;
  std::vector<Impulse> impulses;
  for (int i = 3; i < argc; ++i) {
    std::string arg = argv[i];
    if (i + 1 >= argc) return usage_error(arg + " needs a value");
    std::string value = argv[++i];
    if (auto ok = step_option(arg, value, steps, dt)) {
      if (!*ok) return usage_error(ok->error());
    } else if (arg == "--impulse") {
      std::vector<std::string> parts;
      std::size_t start = 0;
      for (std::size_t comma; (comma = value.find(',', start)) != std::string::npos;
           start = comma + 1)
        parts.push_back(value.substr(start, comma - start));
      parts.push_back(value.substr(start));
      Impulse imp;
      if ((parts.size() != 3 && parts.size() != 4) ||
          !parse_float(parts[1].c_str(), imp.impulse.x) ||
          !parse_float(parts[2].c_str(), imp.impulse.y) ||
          (parts.size() == 4 && !parse_count(parts[3], 0, kMaxSteps, imp.step)))
        return usage_error("--impulse: expected NAME,IX,IY[,STEP]");
      imp.name = parts[0];
      impulses.push_back(imp);
    } else {
      return usage_error("unknown option " + arg);
    }
  }
  const std::string path = argv[2];
  std::optional<veskphy2d::PhysicsWorld2D> loaded;
  if (path.ends_with(".fm")) {
    auto scene = read_scene_file(path);
    if (!scene) return usage_error(scene.error());
    loaded.emplace(std::move(scene->world));
  } else {
    auto file = read_world_file(path);
    if (!file) return usage_error(file.error());
    loaded.emplace(build_world(*file));
  }
  veskphy2d::PhysicsWorld2D& world = *loaded;
  std::vector<std::pair<long, std::pair<veskgeom::BodyHandle, Vec2>>> plan;
  for (const Impulse& imp : impulses) {
    auto h = find_body(world, imp.name);
    if (!h) return usage_error("--impulse: no body named \"" + imp.name + "\"");
    if (imp.step >= steps)
      return usage_error("--impulse: step " + std::to_string(imp.step) + " is not below --steps " +
                         std::to_string(steps));
    plan.push_back({imp.step, {*h, imp.impulse}});
  }
  for (long s = 0; s < steps; ++s) {
    for (const auto& [at, what] : plan)
      if (at == s) world.apply_impulse(what.first, what.second);
    world.step(dt);
  }
  std::fputs(world.physics2d_snapshot_text().c_str(), stdout);
  return 0;
}

int run_collide2d(int argc, char** argv) {
  if (argc != 4) return usage_error("collide2d needs A.json B.json");
  auto a = tolva_game::read_shape_file(argv[2]);
  if (!a) return usage_error(a.error());
  auto b = tolva_game::read_shape_file(argv[3]);
  if (!b) return usage_error(b.error());
  auto m = veskphy2d::collide(a->shape, a->transform, b->shape, b->transform);
  if (!m) {
    std::puts("null");
    return 0;
  }
  std::string out = "{\"normal\":" + json_pair(m->normal) + ",\"points\":[";
  for (std::size_t i = 0; i < m->points.size(); ++i) {
    if (i) out += ",";
    out += "{\"point\":" + json_pair(m->points[i].point) +
           ",\"depth\":" + json_number(m->points[i].depth) + "}";
  }
  std::puts((out + "]}").c_str());
  return 0;
}

int run_move2d(int argc, char** argv) {
  if (argc < 6) return usage_error("move2d needs WORLD.json NAME VX VY");
  Vec2 velocity;
  if (!parse_float(argv[4], velocity.x) || !parse_float(argv[5], velocity.y))
    return usage_error("move2d: VX and VY must be numbers");
  float dt = 1.0f / 60.0f, slope = 45;
  for (int i = 6; i < argc; ++i) {
    std::string arg = argv[i];
    if (i + 1 >= argc) return usage_error(arg + " needs a value");
    const char* value = argv[++i];
    if (arg == "--dt") {
      if (!parse_float(value, dt)) return usage_error("--dt: expected a number");
    } else if (arg == "--slope") {
      if (!parse_float(value, slope)) return usage_error("--slope: expected a number");
    } else {
      return usage_error("unknown option " + arg);
    }
  }
  auto file = read_world_file(argv[2]);
  if (!file) return usage_error(file.error());
  auto world = build_world(*file);
  auto h = find_body(world, argv[3]);
  auto move = h ? veskphy2d::move_character(world, *h, velocity, dt, slope) : std::nullopt;
  if (!move) {
    std::puts("null");
    return 0;
  }
  std::string out = "{\"touched\":[";
  for (std::size_t i = 0; i < move->touched.size(); ++i) {
    if (i) out += ",";
    const veskphy2d::Body2D* b = world.bodies.get(move->touched[i]);
    out += json_text(b ? veskphy2d::PhysicsWorld2D::display_name(*b, move->touched[i]) : "");
  }
  out += "],\"position\":" + json_pair(move->position) + ",\"velocity\":" +
         json_pair(move->velocity) + ",\"ground_normal\":" +
         (move->ground_normal ? json_pair(*move->ground_normal) : "null") +
         ",\"on_ground\":" + (move->on_ground ? "true" : "false") +
         ",\"on_ceiling\":" + (move->on_ceiling ? "true" : "false") +
         ",\"on_wall\":" + (move->on_wall ? "true" : "false") + "}";
  std::puts(out.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  const std::string verb = argv[1];
  if (verb == "phys2d") return run_phys2d(argc, argv);
  if (verb == "collide2d") return run_collide2d(argc, argv);
  if (verb == "move2d") return run_move2d(argc, argv);
  if (verb == "phys3d") return run_phys3d(argc, argv);
  if (verb == "scene") return run_scene(argc, argv);
  if (verb == "synth") return run_synth(argc, argv);
  if (verb == "mixer") return run_mixer(argc, argv);
  if (verb == "playtest") return run_playtest(argc, argv);
  if (verb == "audio-out") return run_audio_out(argc, argv);
  std::fprintf(stderr, "tolva-game: unknown verb '%s'\n%s", verb.c_str(), kUsage);
  return 2;
}
