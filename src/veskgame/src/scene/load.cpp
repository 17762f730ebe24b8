// Loading a GameScene2D document into a running scene.
#include <memory>

#include "vesk-pal/text.h"
#include "veskgame/scene.h"

namespace veskgame {

namespace {

using veskphy2d::BodyDesc2D;
using veskphy2d::BodyKind;

float at_least(float v, float lo) { return v > lo ? v : lo; }  // NaN → lo

// The fixed values every scene body shares.
BodyDesc2D scene_body(const std::string& name, Vec2 position) {
  BodyDesc2D d;
  d.name = name;
  d.position = position;
  d.layer = 1;
  d.mask = 0xFFFFFFFFu;
  d.linear_damping = 0.05f;
  d.angular_damping = 0.05f;
  d.gravity_scale = 1;
  d.density = 1;
  return d;
}

// Reads the shape by its exact lower-case name; other text gives a box. Radii and box halves are
// kept at 0.01 or more, so zero, negative or NaN input cannot produce an empty shape.
veskphy2d::Shape2D body_shape(const Properties& p) {
  const std::string shape = scene_prop_text(p, "shape").value_or("box");
  if (shape == "circle") return veskphy2d::Circle{at_least(scene_prop_f32(p, "radius").value_or(0.5f), 0.01f)};
  if (shape == "capsule") {
    float radius = at_least(scene_prop_f32(p, "radius").value_or(0.3f), 0.01f);
    float half_height = scene_prop_f32(p, "half_height").value_or(0.5f);
    return veskphy2d::Capsule{at_least((half_height - 2 * radius) * 0.5f, 0), radius};
  }
  Vec2 half{0.5f, 0.5f};
  // The text gives full width and height, the box wants halves: [2, 1] becomes 1 and 0.5. Without
  // a size the box is one unit on each side.
  if (auto size = scene_prop_vec2(p, "size"))
    half = {at_least(size->x * 0.5f, 0.01f), at_least(size->y * 0.5f, 0.01f)};
  return veskphy2d::Box{half.x, half.y};
}

// Case matters here, and a kind that is not recognised makes a dynamic body.
BodyKind body_kind(const Properties& p) {
  const std::string kind = scene_prop_text(p, "kind").value_or("dynamic");
  if (kind == "static") return BodyKind::Static;
  if (kind == "kinematic") return BodyKind::Kinematic;
  return BodyKind::Dynamic;
}

}  // namespace

// Reads the root settings first, then makes one pass over the blocks in document order, so bodies
// enter the world in the order they are written.
GameScene2D scene_load(const vesk_fm::FmDocument& document) {
  const Properties& root = document.body.properties;
  GameScene2D scene;
  std::string_view name = document.root;
  // The 12 characters are the word and its space. A root without them is used whole as the name.
  if (name.starts_with("GameScene2D ")) name.remove_prefix(12);
  scene.name = std::string(vesk_pal::trim(name));
  Vec2 gravity{0, -9.81f};
  // Gravity may be a vector or a single number. The number is the vertical part with its sign
  // kept, so a downward pull is written as -5, not 5.
  if (auto v = scene_prop_vec2(root, "gravity")) {
    gravity = *v;
  } else if (auto n = scene_prop_f32(root, "gravity")) {
    gravity = {0, *n};
  }
  scene.world.gravity = gravity;
  scene.move_speed = scene_prop_f32(root, "move_speed").value_or(5.0f);
  scene.jump_speed = scene_prop_f32(root, "jump_speed").value_or(8.5f);

  for (const vesk_fm::FmNode& block : document.body.children) {
    const Properties& p = block.body.properties;
    if (block.kind == "RigidBody2D") {
      BodyDesc2D d = scene_body(block.name, scene_prop_vec2(p, "pos").value_or(Vec2{0, 0}));
      d.shape = body_shape(p);
      d.velocity = scene_prop_vec2(p, "vel").value_or(Vec2{0, 0});
      d.friction = scene_prop_f32(p, "friction").value_or(0.4f);
      d.restitution = scene_prop_f32(p, "restitution").value_or(0.0f);
      d.ccd = scene_prop_bool(p, "ccd").value_or(false);
      d.kind = body_kind(p);
      // With a repeated name the map points to the later body, but the earlier one also stays in
      // the world.
      scene.bodies[block.name] = scene.world.add_body(d);
    } else if (block.kind == "Character2D") {
      BodyDesc2D d = scene_body(block.name, scene_prop_vec2(p, "pos").value_or(Vec2{0, 0}));
      d.shape = veskphy2d::Box{at_least(scene_prop_f32(p, "half_width").value_or(0.35f), 0.01f),
                               at_least(scene_prop_f32(p, "half_height").value_or(0.75f), 0.01f)};
      d.friction = 0.4f;
      d.restitution = 0;
      d.ccd = false;
      d.kind = BodyKind::Kinematic;
      SceneCharacter c;
      c.name = block.name;
      // The character's handle is kept in `scene.character` and not in `scene.bodies`, so a lookup
      // by name there does not find it.
      c.body = scene.world.add_body(d);
      c.max_slope_deg = scene_prop_f32(p, "max_slope_deg").value_or(45.0f);
      scene.character = std::move(c);
    } else if (block.kind == "Trigger2D") {
      const Vec2 pos = scene_prop_vec2(p, "pos").value_or(Vec2{0, 0});
      // The position is the centre: at (3, 1) with size (2, 4) the trigger spans 2 to 4 across and
      // -1 to 3 upwards.
      const Vec2 half = scene_prop_vec2(p, "size").value_or(Vec2{1, 1}) * 0.5f;
      SceneTrigger t;
      t.name = block.name;
      t.sound = scene_prop_text(p, "sound");
      t.min_x = pos.x - half.x;
      t.min_y = pos.y - half.y;
      t.max_x = pos.x + half.x;
      t.max_y = pos.y + half.y;
      t.once = scene_prop_bool(p, "once").value_or(true);
      scene.triggers.push_back(std::move(t));
    } else if (block.kind == "SoundSynth") {
      // A block without a preset uses its own name as one, so a block called "jump" needs no
      // properties.
      const std::string preset = scene_prop_text(p, "preset").value_or(block.name);
      // The sound is computed once, at load time, and stored under the block's name; a later block
      // of that name replaces it.
      scene.mixer.clips[block.name] = std::make_shared<const vesksound::SoundClip>(
          vesksound::synthesize_sound(sound_synth_preset(preset)));
    }
  }
  return scene;
}

}  // namespace veskgame
