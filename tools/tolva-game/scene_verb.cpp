// tolva-game scene: a GameScene2D document as the loader sees it.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <variant>

#include "json_fields.h"
#include "scene_file.h"
#include "verbs.h"

namespace tolva_game {

namespace {

// GCC 12 at -O3 sees an overlapping copy in this string concatenation (its bug 105329: the
// string's insert inlined with a length it cannot bound); the strings are separate.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
std::string json_pair(float x, float y) { return "[" + json_number(x) + "," + json_number(y) + "]"; }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// Only circle, box and capsule have a form here; a shape of another kind is printed as null. The
// numbers are the stored half sizes, so a box 4 wide and 2 high reads {"box":[2,1]}. A capsule
// gives its half length first and its radius second, the order the 2D world files use.
std::string shape_json(const veskphy2d::Shape2D& shape) {
  if (auto* c = std::get_if<veskphy2d::Circle>(&shape))
    return "{\"circle\":" + json_number(c->radius) + "}";
  if (auto* b = std::get_if<veskphy2d::Box>(&shape))
    return "{\"box\":" + json_pair(b->half_width, b->half_height) + "}";
  if (auto* c = std::get_if<veskphy2d::Capsule>(&shape))
    return "{\"capsule\":" + json_pair(c->half_length, c->radius) + "}";
  return "null";
}

}  // namespace

// Reads the whole file into memory before parsing. Read, parse and root errors start with the
// path, while an error from scene_load is passed on as it stands.
vesk_pal::Result<veskgame::GameScene2D> read_scene_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return vesk_pal::fail("cannot read " + path);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  auto doc = vesk_fm::fm_parse_document(bytes.str());
  if (!doc) return vesk_pal::fail(path + ": " + doc.error());
  // The space in the prefix matters: "GameScene2D" and "GameScene2D Cave" pass, but "GameScene2DX"
  // is another kind of document. The check comes before scene_load, so other documents never reach
  // it.
  if (doc->root != "GameScene2D" && !doc->root.starts_with("GameScene2D "))
    return vesk_pal::fail(path + ": not a GameScene2D document");
  return veskgame::scene_load(*doc);
}

// The JSON is gathered in one string and printed by a single call at the end, so a scene that
// fails to load puts no partial object on stdout.
int run_scene(int argc, char** argv) {
  if (argc != 3) return usage_error("scene needs SCENE.fm");
  auto scene = read_scene_file(argv[2]);
  if (!scene) return usage_error(scene.error());
  const veskgame::GameScene2D& s = *scene;
  std::string out = "{\"name\":" + json_text(s.name) +
                    ",\"gravity\":" + json_pair(s.world.gravity.x, s.world.gravity.y) +
                    ",\"move_speed\":" + json_number(s.move_speed) +
                    ",\"jump_speed\":" + json_number(s.jump_speed) + ",\"bodies\":[";
  bool first = true;
  for (const auto& [name, handle] : s.bodies) {
    const veskphy2d::Body2D* b = s.world.bodies.get(handle);
    // A handle that finds no body is skipped. The comma hangs on `first`, which changes only after
    // this test, so a skipped entry leaves no stray comma.
    if (!b) continue;
    out += first ? "" : ",";
    first = false;
    out += "{\"name\":" + json_text(name) + ",\"kind\":" +
           json_text(veskphy2d::body_kind_name(b->kind)) + ",\"shape\":" + shape_json(b->shape) +
           ",\"position\":" + json_pair(b->position.x, b->position.y) + "}";
  }
  out += "],\"character\":";
  // Three cases end as "character":null: no character, a body that is not found, and a body whose
  // shape is not a box. A non-null `box` therefore also proves that s.character is set, which the
  // branch below relies on.
  const veskphy2d::Body2D* hero = s.character ? s.world.bodies.get(s.character->body) : nullptr;
  const auto* box = hero ? std::get_if<veskphy2d::Box>(&hero->shape) : nullptr;
  if (box) {
    out += "{\"name\":" + json_text(s.character->name) +
           ",\"half\":" + json_pair(box->half_width, box->half_height) +
           ",\"max_slope_deg\":" + json_number(s.character->max_slope_deg) + "}";
  } else {
    out += "null";
  }
  out += ",\"triggers\":[";
  for (std::size_t i = 0; i < s.triggers.size(); ++i) {
    const veskgame::SceneTrigger& t = s.triggers[i];
    // No trigger is skipped, so the index alone decides the comma.
    out += i ? "," : "";
    out += "{\"name\":" + json_text(t.name) + ",\"box\":[" + json_number(t.min_x) + "," +
           json_number(t.min_y) + "," + json_number(t.max_x) + "," + json_number(t.max_y) +
           "],\"once\":" + (t.once ? "true" : "false") +
           ",\"sound\":" + (t.sound ? json_text(*t.sound) : "null") + "}";
  }
  out += "],\"clips\":[";
  first = true;
  for (const auto& [name, clip] : s.mixer.clips) {
    out += first ? "" : ",";
    first = false;
    out += "{\"name\":" + json_text(name) +
           ",\"samples\":" + std::to_string(clip ? clip->samples.size() : 0) + "}";
  }
  std::puts((out + "]}").c_str());
  return 0;
}

}  // namespace tolva_game
