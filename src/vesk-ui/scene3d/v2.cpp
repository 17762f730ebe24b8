// The v2 scenes of Scene3D controls: the nine showcase presets and the blank scene, the neural
// view built through flat byte buffers, the shader bodies, textures and height field they use,
// the orbit camera, the statistics and the frame.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>

#include "vesk-pal/text.h"
#include "vesk-ui/scene3d_v2.h"
#include "vesk-ui/tick.h"
#include "vesk-ui/view_frames.h"
#include "vesk3d/geom/procedural.h"
#include "vesk3d/render/custom_shader.h"
#include "vesk3d/world/frame.h"
#include "vesk3d/world/primitives.h"

namespace vesk_ui {

using vesk3d::Material;
using vesk3d::ObjectId;
using vesk3d::World3D;

namespace {

// The form library has a V3 of its own.
using V3 = vesk3d::Vec3;
using V4 = vesk3d::Vec4;
using vesk3d::operator+;
using vesk3d::operator-;
using vesk3d::operator*;

// Each row gives a canonical name, two alias slots and the kind. An empty string marks an unused
// slot, which the lookup in build_v2_preset has to skip. The kind doesn't identify a row, because
// two rows share Neural and only the name tells their sizes apart.
constexpr V2PresetInfo kPresets[] = {
    {"v2_showcase", {"showcase", ""}, V2Kind::Showcase},
    {"demo01_basic_scene", {"demo01", "basic_scene"}, V2Kind::Basic},
    {"demo03_neural_100k", {"demo03", "neural_100k"}, V2Kind::Neural},
    {"demo03_neural_10k", {"neural_10k", ""}, V2Kind::Neural},
    {"demo04_pbr_gallery", {"demo04", "pbr_gallery"}, V2Kind::PbrGallery},
    {"demo05_skinned_anim", {"demo05", "skinned_anim"}, V2Kind::Skinned},
    {"demo06_particles_vfx", {"demo06", "particles_vfx"}, V2Kind::Particles},
    {"demo07_game_scene", {"demo07", "game_scene"}, V2Kind::Game},
    {"demo08_custom_shader", {"demo08", "custom_shader"}, V2Kind::CustomShader},
};

// Bloom at the start and saved, FXAA, skybox, fog at the start, saved fog.
struct WorldSwitches {
  float bloom;
  bool fxaa, skybox, fog;
  V3 fog_color;
  float fog_near, fog_far, fog_density;
};

// The braces fill WorldSwitches by position, so reordering its fields means reordering every row
// here. Custom breaks out to the shared return at the end.
WorldSwitches switches_of(V2Kind kind) {
  switch (kind) {
    case V2Kind::Showcase: return {0.55f, true, true, true, {0.68f, 0.76f, 0.86f}, 8, 40, 0.022f};
    case V2Kind::Basic: return {0.25f, true, true, false, {0.68f, 0.76f, 0.86f}, 8, 40, 0.02f};
    case V2Kind::Neural: return {0.45f, false, false, false, {0.05f, 0.07f, 0.12f}, 18, 70, 0.015f};
    case V2Kind::PbrGallery: return {0.35f, true, true, false, {0.72f, 0.79f, 0.88f}, 10, 45, 0.018f};
    case V2Kind::Skinned: return {0.25f, true, true, false, {0.7f, 0.78f, 0.88f}, 10, 45, 0.02f};
    case V2Kind::Particles: return {1.15f, true, false, false, {0.04f, 0.05f, 0.09f}, 8, 30, 0.03f};
    case V2Kind::Game: return {0.25f, true, true, true, {0.68f, 0.78f, 0.88f}, 12, 65, 0.024f};
    case V2Kind::CustomShader: return {0.75f, true, true, false, {0.06f, 0.12f, 0.22f}, 10, 45, 0.02f};
    case V2Kind::Custom: break;
  }
  // For Custom these live on mainly as the saved bloom and saved fog, since v2_blank_scene
  // replaces the live post settings afterwards.
  return {0.4f, false, true, false, {0.68f, 0.76f, 0.86f}, 10, 45, 0.02f};
}

// The values are yaw and pitch in degrees, the distance, and the point looked at. v2_update_camera
// turns them into an eye position.
V2Camera default_camera_of(V2Kind kind) {
  switch (kind) {
    case V2Kind::Showcase: return {40, 18, 9.4f, {0, 0.9f, 0}};
    case V2Kind::Basic: return {32, 24, 7.8f, {0, 0.9f, 0}};
    case V2Kind::Neural: return {12, 17, 27.5f, {0, 0, 0}};
    case V2Kind::PbrGallery: return {8, 12, 10.8f, {0.3f, 2.5f, 0}};
    case V2Kind::Skinned: return {34, 14, 7.8f, {0, 1.6f, 0}};
    case V2Kind::Particles: return {0, 12, 8.5f, {0, 1.5f, 0}};
    case V2Kind::Game: return {18, 16, 14, {0, 1.5f, 0}};
    case V2Kind::CustomShader: return {0, 20, 8.8f, {0, 1, 0}};
    case V2Kind::Custom: break;
  }
  return {35, 26, 9, {0, 0.8f, 0}};
}

// A new state of the kind: its world switches, the saved values and the default camera.
V2State state_of(std::string preset, V2Kind kind) {
  V2State s;
  s.preset = std::move(preset);
  s.kind = kind;
  const WorldSwitches w = switches_of(kind);
  s.saved_bloom = w.bloom;
  // The fog values are saved even when the scene starts without fog, so the preset's colour and
  // range are at hand whatever the live mode is.
  s.saved_fog = {w.fog_color, w.fog_near, w.fog_far, w.fog_density, vesk3d::FogMode::ExponentialSquared};
  s.world.post.bloom_intensity = w.bloom;
  s.world.post.bloom_threshold = 0.9f;
  s.world.post.exposure = 1.05f;
  s.world.post.tone_mapping = vesk3d::ToneMapping::Aces;
  s.world.post.hdr = true;
  s.world.post.fxaa = w.fxaa;
  s.world.skybox = w.skybox;
  // With fog off only the mode is written. The world's other fog fields keep their defaults, and
  // the preset's values exist only in saved_fog.
  if (w.fog) s.world.fog = s.saved_fog;
  else s.world.fog.mode = vesk3d::FogMode::Off;
  // Both cameras start equal. This only fills the state: the world's own view is unchanged until
  // v2_update_camera runs.
  s.default_camera = s.camera = default_camera_of(kind);
  return s;
}

// The first failing world operation ends a build with its text.
#define V2_TRY(expr)                                          \
  do {                                                        \
    if (auto r_ = (expr); !r_) return vesk_pal::fail(r_.error().text()); \
  } while (0)

Material pbr(const V4& c, float metal, float rough) { return pbr_material(c, metal, rough); }

// Stops at the first failure, so the position may already be set when the material is refused. The
// builders pass the error up and the half-built state is dropped.
vesk_pal::Result<void> place(World3D& w, ObjectId id, const V3& position, const Material& m) {
  V2_TRY(w.set_position(id, position));
  V2_TRY(w.set_material(id, m));
  return {};
}

// The name serves twice, as the shader's own name and as the key that picks its body from
// v2_shader_body. A name that function doesn't know yields an empty body rather than an error at
// that point.
vesk_pal::Result<void> shade(World3D& w, ObjectId id, std::string_view shader) {
  vesk3d::CustomShader s = make_custom_shader(std::string(shader), v2_shader_body(shader));
  auto [shared, key] = vesk3d::custom_shader_new(s.name, s.hlsl_source, s.vs_entry, s.ps_entry, false);
  V2_TRY(w.set_custom_shader(id, std::move(shared), key));
  return {};
}

vesk_pal::Result<ObjectId> checker_floor(World3D& w, float size, float tiles) {
  ObjectId floor = w.create_mesh_object("floor", vesk3d::SharedMesh(vesk3d::make_floor(size, size)),
                                        pbr({0.9f, 0.92f, 0.95f, 1}, 0.0f, 0.85f));
  // The byte count has to agree with the size passed below: 64 x 64 pixels of 4 bytes are 16384
  // bytes.
  const std::vector<uint8_t> pixels = checker_texture_64();
  if (auto r = w.set_texture_rgba(floor, "checker64", pixels, 64, 64); !r) return vesk_pal::fail(r.error());
  V2_TRY(w.set_uv_scale(floor, tiles, tiles));
  return floor;
}

void key_light(World3D& w, const V3& position, const V3& color, float intensity, float range) {
  w.add_point_light({position, color, intensity, range});
}

// The emission rate follows from the particle limit, so larger systems emit proportionally faster:
// a count of 90 gives a rate of 75 and 180 gives 150. The callers pass an end colour with alpha 0,
// so particles fade out as they shrink from 0.09 to 0.02.
vesk3d::ParticleSystem particles(const V3& origin, uint64_t count, const V4& start, const V4& end,
                                 uint64_t seed) {
  vesk3d::ParticleSettings p;
  p.origin = origin;
  p.max_particles = count;
  p.start_color = start;
  p.end_color = end;
  p.seed = seed;
  p.start_size = 0.09f;
  p.end_size = 0.02f;
  p.emit_rate = static_cast<float>(count) / 1.2f;
  vesk3d::ParticleSystem system(p);
  // Starts the system with its full count instead of letting it fill at the emission rate. The
  // burst equals max_particles, so it doesn't ask for more than the limit.
  system.burst(count);
  return system;
}

// Leaves the torus and the icosahedron in animated.a and animated.b, which v2_tick turns. The
// holographic capsule gets only a position and a shader, no new material.
vesk_pal::Result<void> build_showcase(V2State& s) {
  World3D& w = s.world;
  VESK_TRY(checker_floor(w, 14, 6));
  const ObjectId sphere = w.draw_sphere(0.7f, {0.85f, 0.3f, 0.25f, 1});
  VESK_TRY(place(w, sphere, {-2.2f, 0.7f, 0}, pbr({0.85f, 0.3f, 0.25f, 1}, 0.6f, 0.25f)));
  const ObjectId torus = w.draw_torus(0.6f, 0.2f, {0.95f, 0.75f, 0.2f, 1});
  VESK_TRY(place(w, torus, {0, 1.3f, 0}, pbr({0.95f, 0.75f, 0.2f, 1}, 0.9f, 0.2f)));
  const ObjectId capsule = w.draw_capsule(0.35f, 0.9f, {0.2f, 0.6f, 1, 1});
  V2_TRY(w.set_position(capsule, {2.2f, 0.8f, 0}));
  VESK_TRY(shade(w, capsule, "holo_fresnel"));
  const ObjectId ico = w.draw_icosahedron(0.5f, 1, {0.4f, 0.85f, 0.5f, 1});
  VESK_TRY(place(w, ico, {0, 0.6f, -2.2f}, pbr({0.4f, 0.85f, 0.5f, 1}, 0.1f, 0.5f)));
  vesk3d::InstancedBatch ring(vesk3d::MeshKey::Box{0.18f, 0.18f, 0.18f}, 48);
  for (size_t i = 0; i < 48; ++i) {
    // Dividing by 48 spaces the boxes evenly around the circle: box 12 sits at a quarter turn, and
    // box 47 stops one step short of box 0, so no two coincide.
    const float a = static_cast<float>(i) / 48 * 2 * std::numbers::pi_v<float>;
    // Dividing by 47 instead lets the colour blend reach both ends, from (0.3, 0.5, 1) at box 0 to
    // (1, 0.5, 0.4) at box 47.
    const float t = static_cast<float>(i) / 47;
    // The factor 3 in the sine gives three height waves around the ring, between 0.05 and 0.45.
    if (auto r = ring.set_instance(i, {4.2f * std::cos(a), 0.25f + 0.2f * std::sin(3 * a), 4.2f * std::sin(a)}, 1,
                                   {0.3f + 0.7f * t, 0.5f, 1 - 0.6f * t, 1}, 0.4f);
        !r)
      return vesk_pal::fail(batch_error_text(r.error()));
  }
  w.add_instanced_batch(std::move(ring));
  w.add_particle_system(particles({0, 0.2f, 2.2f}, 90, {1, 0.7f, 0.2f, 1}, {0.9f, 0.15f, 0.05f, 0}, 0x51A7E5));
  key_light(w, {3, 5, 3}, {1, 0.95f, 0.9f}, 2.2f, 30);
  s.animated.a = torus;
  s.animated.b = ico;
  // The clock starts at half a second. build_v2_preset hands this value to the world after the
  // builder returns, and v2_tick counts on from it.
  s.time = 0.5f;
  return {};
}

vesk_pal::Result<void> build_basic(V2State& s) {
  World3D& w = s.world;
  const ObjectId ground = w.draw_box({10, 0.2f, 10}, {0.55f, 0.58f, 0.62f, 1});
  VESK_TRY(place(w, ground, {0, -0.1f, 0}, pbr({0.55f, 0.58f, 0.62f, 1}, 0, 0.8f)));
  // The pieces hang under one group, so v2_tick can swing the whole arm with a single rotation of
  // the group.
  const ObjectId arm = w.create_group("demo_arm");
  V2_TRY(w.add_root(arm));
  struct Piece {
    ObjectId id;
    V3 at;
    V4 color;
  };
  const Piece pieces[] = {
      {w.draw_box({0.9f, 0.5f, 0.9f}, {0.25f, 0.45f, 0.8f, 1}), {0, 0.25f, 0}, {0.25f, 0.45f, 0.8f, 1}},
      {w.draw_sphere(0.65f, {0.9f, 0.55f, 0.2f, 1}), {0, 1.15f, 0}, {0.9f, 0.55f, 0.2f, 1}},
      {w.draw_cone(0.35f, 0.9f, {0.3f, 0.75f, 0.45f, 1}), {0, 2.2f, 0}, {0.3f, 0.75f, 0.45f, 1}},
      {w.draw_capsule(0.18f, 0.8f, {0.85f, 0.85f, 0.9f, 1}), {0.6f, 2.4f, 0}, {0.85f, 0.85f, 0.9f, 1}},
  };
  for (const Piece& p : pieces) {
    V2_TRY(w.add_child(arm, p.id));
    VESK_TRY(place(w, p.id, p.at, pbr(p.color, 0.3f, 0.45f)));
  }
  key_light(w, {3, 6, 2}, {1, 0.97f, 0.92f}, 2, 30);
  s.animated.a = arm;
  // Index 2 is the cone, which v2_tick spins on its own against the arm's direction. Reordering
  // the pieces would spin a different one.
  s.animated.b = pieces[2].id;
  return {};
}

vesk_pal::Result<void> build_pbr_gallery(V2State& s) {
  World3D& w = s.world;
  VESK_TRY(checker_floor(w, 16, 8));
  // Rows step the metalness from 0 to 1 and columns step the roughness from 0.08 to 0.96. The ball
  // at r = 2, c = 4 has metalness 0.5 and roughness 0.96, and stands at x = 2.6, y = 2.9.
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 5; ++c) {
      const V4 color{0.92f, 0.74f - 0.08f * static_cast<float>(r), 0.35f + 0.1f * static_cast<float>(c), 1};
      const ObjectId ball = w.draw_sphere(0.45f, color);
      VESK_TRY(place(w, ball, {1.3f * static_cast<float>(c - 2), 0.6f + 1.15f * static_cast<float>(r), 0},
                     pbr(color, 0.25f * static_cast<float>(r), 0.08f + 0.22f * static_cast<float>(c))));
    }
  const ObjectId big = w.draw_sphere(0.85f, {0.8f, 0.82f, 0.86f, 1});
  VESK_TRY(place(w, big, {4.6f, 0.85f, 1.4f}, pbr({0.8f, 0.82f, 0.86f, 1}, 1.0f, 0.12f)));
  key_light(w, {2, 7, 5}, {1, 0.96f, 0.9f}, 2.4f, 35);
  return {};
}

// A tentacle of rings along y, each vertex bound to the two nearest of three joints.
vesk3d::SkinnedMesh tentacle_mesh() {
  vesk3d::SkinnedMesh skin;
  skin.mesh = vesk3d::make_cylinder(0.12f, 0.3f, 3.0f, 16, 12);
  for (V3& p : skin.mesh.positions) p[1] += 1.5f;  // base at 0, tip at 3
  for (const V3& p : skin.mesh.positions) {
    // The height is measured in joints: y = 0 gives 0, y = 1.5 gives 1 and the tip at y = 3 gives
    // 2. The clamp absorbs rounding at both ends.
    const float h = std::clamp(p[1] / 1.5f, 0.0f, 2.0f);  // joint spacing 1.5
    // The cap at 1.999 keeps j at 0 or 1, so j + 1 always names one of the three joints. At the
    // tip j is 1 and f is 1, which puts the full weight on joint 2; at y = 2.25 joints 1 and 2
    // share it half and half.
    const uint16_t j = static_cast<uint16_t>(std::min(h, 1.999f));
    const float f = h - j;
    // Joints and weights are pushed once per position in the same order, so the lists stay
    // parallel. The two weights add up to 1.
    skin.joints.push_back({j, static_cast<uint16_t>(j + 1), 0, 0});
    skin.weights.push_back({1 - f, f, 0, 0});
  }
  return skin;
}

vesk_pal::Result<void> build_skinned(V2State& s) {
  World3D& w = s.world;
  VESK_TRY(checker_floor(w, 12, 6));
  V2Animated& an = s.animated;
  // The order of the bones fixes their indices 0, 1 and 2. tentacle_mesh binds vertices to these
  // numbers and v2_tick rotates by them, so a bone inserted here shifts both. The offsets of 1.5
  // match the joint spacing used in the mesh.
  const size_t base = VESK_TRY(an.skeleton.add_bone("base", std::nullopt, {0, 0, 0}));
  const size_t mid = VESK_TRY(an.skeleton.add_bone("mid", base, {0, 1.5f, 0}));
  VESK_TRY(an.skeleton.add_bone("tip", mid, {0, 1.5f, 0}));
  // The skin matrices are read just below, so the skeleton has to be updated first.
  an.skeleton.update();
  an.skin = tentacle_mesh();
  // The posed mesh is a separate result, while an.skin keeps the rest shape. Later poses are
  // computed from that rest shape, so deformation doesn't add up from tick to tick.
  vesk3d::Mesh posed = vesk3d::skin_mesh_cpu(an.skin, an.skeleton.skin_matrices, an.skeleton.bones.size());
  const ObjectId tentacle = w.create_mesh_object("skinned_tentacle", vesk3d::SharedMesh(std::move(posed)),
                                                 pbr({0.75f, 0.35f, 0.85f, 1}, 0.15f, 0.4f));
  an.skinned = tentacle;
  const ObjectId box = w.draw_box({0.7f, 0.7f, 0.7f}, {0.95f, 0.55f, 0.2f, 1});
  VESK_TRY(place(w, box, {1.6f, 0.7f, 0}, pbr({0.95f, 0.55f, 0.2f, 1}, 0.2f, 0.4f)));
  // "bounce_spin": up and down over two seconds while turning once, glowing at the top.
  vesk3d::AnimationClip clip;
  clip.name = "bounce_spin";
  vesk3d::AnimationTrack position;
  position.kind = vesk3d::TrackKind::Vector;
  position.property = vesk3d::track_property::kPosition;
  position.target = box;
  position.times = {0, 1, 2};
  position.vectors = {{1.6f, 0.7f, 0}, {1.6f, 2.6f, 0}, {1.6f, 0.7f, 0}};
  const V3 turns[] = {{0, 0, 0}, {0, 360, 0}};
  vesk3d::AnimationTrack rotation = vesk3d::rotation_track_from_euler_deg(box, {0, 2}, turns);
  vesk3d::AnimationTrack glow;
  glow.kind = vesk3d::TrackKind::Scalar;
  glow.property = vesk3d::track_property::kEmissive;
  glow.target = box;
  glow.times = {0, 1, 2};
  glow.scalars = {0.1f, 1.4f, 0.1f};
  clip.tracks = {std::move(position), std::move(rotation), std::move(glow)};
  // The clip lasts as long as its latest key, here 2 seconds. Keys within a track are in ascending
  // order, so the last one is enough.
  for (const vesk3d::AnimationTrack& t : clip.tracks)
    if (!t.times.empty()) clip.duration = std::max(clip.duration, t.times.back());
  an.mixer.clips.push_back(std::move(clip));
  // Index 0 is the clip pushed just above; it has to be in the list before it can be played.
  an.mixer.play(0, vesk3d::LoopMode::Repeat);
  key_light(w, {3, 6, 3}, {1, 0.96f, 0.92f}, 2, 30);
  return {};
}

// No object handles are kept, because v2_tick advances the systems through the world. The three
// differ in seed, colour and count, so they don't run in step.
vesk_pal::Result<void> build_particles(V2State& s) {
  World3D& w = s.world;
  const ObjectId pedestal = w.draw_box({1.6f, 0.5f, 1.6f}, {0.2f, 0.22f, 0.28f, 1});
  VESK_TRY(place(w, pedestal, {0, 0.25f, 0}, pbr({0.2f, 0.22f, 0.28f, 1}, 0.6f, 0.35f)));
  w.add_particle_system(particles({0, 0.6f, 0}, 180, {1, 0.7f, 0.2f, 1}, {0.9f, 0.15f, 0.05f, 0}, 0xF1A3E));
  w.add_particle_system(particles({-1.6f, 0.3f, 0}, 200, {0.3f, 0.8f, 1, 1}, {0.1f, 0.2f, 0.9f, 0}, 0xB10E));
  w.add_particle_system(particles({1.6f, 0.3f, 0}, 160, {0.6f, 1, 0.4f, 1}, {0.1f, 0.6f, 0.2f, 0}, 0x6EE2));
  key_light(w, {0, 3, 2}, {1, 0.6f, 0.3f}, 2.5f, 12);
  key_light(w, {-2, 2, -2}, {0.3f, 0.5f, 1}, 1.8f, 12);
  return {};
}

vesk3d::Mesh terrain_mesh() {
  // 65 vertices a side make 64 cells of 0.75 units over the span from -24 to 24, giving 4225
  // vertices and 8192 triangles.
  constexpr int kN = 65;
  constexpr float kHalf = 24;
  vesk3d::Mesh m;
  const float step = 2 * kHalf / (kN - 1);
  for (int j = 0; j < kN; ++j)
    for (int i = 0; i < kN; ++i) {
      const float x = -kHalf + step * static_cast<float>(i), z = -kHalf + step * static_cast<float>(j);
      m.positions.push_back({x, terrain_height(x, z), z});
      // Central differences over a width of 0.1 give the slope, and (-slope x, 1, -slope z) is
      // perpendicular to the surface. Sampling the height function instead of neighbouring
      // vertices means the border needs no special case.
      const float dx = terrain_height(x + 0.05f, z) - terrain_height(x - 0.05f, z);
      const float dz = terrain_height(x, z + 0.05f) - terrain_height(x, z - 0.05f);
      m.normals.push_back(vesk3d::normalize(V3{-dx / 0.1f, 1, -dz / 0.1f}));
      m.uvs.push_back({static_cast<float>(i) / 8, static_cast<float>(j) / 8});
    }
  for (int j = 0; j + 1 < kN; ++j)
    for (int i = 0; i + 1 < kN; ++i) {
      // b is the neighbour in x, c the one in z and d the opposite corner; the first cell uses 0,
      // 1, 65 and 66. The orders a, c, b and b, c, d both give a face whose edge cross product
      // points up, on the same side as the vertex normals.
      const uint32_t a = static_cast<uint32_t>(j * kN + i), b = a + 1, c = a + kN, d = c + 1;
      m.indices.insert(m.indices.end(), {a, c, b, b, c, d});
    }
  return m;
}

vesk_pal::Result<void> build_game(V2State& s) {
  World3D& w = s.world;
  const ObjectId terrain = w.create_mesh_object("terrain", vesk3d::SharedMesh(terrain_mesh()),
                                                pbr({0.36f, 0.55f, 0.3f, 1}, 0, 0.9f));
  (void)terrain;
  // A constant seed gives the same layout on each build. The state runs on from the first batch
  // into the second, so the boxes don't repeat the cylinders' places.
  uint64_t random = 0x7E55A1D0C0FFEE11ull;
  const vesk3d::MeshKey shapes[] = {vesk3d::MeshKey::Cylinder{0.12f, 0.16f, 1.2f, 8},
                                    vesk3d::MeshKey::Box{0.7f, 0.5f, 0.7f}};
  const V4 colors[] = {{0.42f, 0.3f, 0.2f, 1}, {0.55f, 0.56f, 0.6f, 1}};
  for (int k = 0; k < 2; ++k) {
    vesk3d::InstancedBatch batch(shapes[k], 160);
    for (size_t i = 0; i < 160; ++i) {
      // Both coordinates stay between -22 and 22, inside the terrain's edge at 24. The x draw
      // comes before the z draw, and swapping them would change the whole layout.
      const float x = -22 + 44 * xorshift_next(random), z = -22 + 44 * xorshift_next(random);
      const float size = 0.8f + 0.6f * xorshift_next(random);
      // The instance rests on the terrain at its own x and z, and its lift grows with its size,
      // which lies between 0.8 and 1.4.
      if (auto r = batch.set_instance(i, {x, terrain_height(x, z) + 0.3f * size, z}, size, colors[k], 0); !r)
        return vesk_pal::fail(batch_error_text(r.error()));
    }
    w.add_instanced_batch(std::move(batch));
  }
  const ObjectId player = w.draw_capsule(0.35f, 1.1f, {0.95f, 0.4f, 0.3f, 0.6f});
  vesk3d::Material glass = pbr({0.95f, 0.4f, 0.3f, 0.6f}, 0.1f, 0.3f);
  // This is the point v2_tick computes for time 0, x = 0 and z = 3.2, with the same 0.9 above the
  // ground. Change both together, or the player jumps on the first tick.
  VESK_TRY(place(w, player, {0, terrain_height(0, 3.2f) + 0.9f, 3.2f}, glass));
  key_light(w, {6, 12, 4}, {1, 0.95f, 0.85f}, 2, 60);
  s.animated.a = player;
  return {};
}

vesk_pal::Result<void> build_custom_shader(V2State& s) {
  World3D& w = s.world;
  const ObjectId water = w.create_mesh_object("water", vesk3d::SharedMesh(vesk3d::make_floor(12, 12)),
                                              pbr({0.1f, 0.35f, 0.55f, 1}, 0, 0.2f));
  VESK_TRY(shade(w, water, "animated_water"));
  const ObjectId capsule = w.draw_capsule(0.45f, 1.4f, {0.3f, 0.9f, 1, 1});
  V2_TRY(w.set_position(capsule, {-2, 1.2f, 0}));
  VESK_TRY(shade(w, capsule, "holo_scanner"));
  const ObjectId shield = w.draw_sphere(1.05f, {1, 0.5f, 0.1f, 1});
  V2_TRY(w.set_position(shield, {2, 1.2f, 0}));
  VESK_TRY(shade(w, shield, "energy_shield"));
  // Slot 0 is the rim colour that the holo_scanner body reads as user_uniforms[0]; the other three
  // bodies don't use it.
  w.set_user_uniform(0, {0.3f, 1.9f, 2.4f, 1.0f});
  key_light(w, {0, 5, 4}, {1, 1, 1}, 1.5f, 30);
  return {};
}

// The rim term is 0 where the surface faces the viewer and 1 at the silhouette, and blends blue
// into cyan. The sine over height lays stripes that drift down with time and scale the colour
// between 0.3 and 1.
constexpr std::string_view kHoloFresnel = R"(float rim = pow(1.0 - saturate(dot(world_normal, view_dir)), 2.2);
    float3 c = lerp(float3(0.08, 0.45, 0.95), float3(0.4, 1.8, 2.2), rim);
    c *= 0.65 + 0.35 * sin(14.0 * world_pos.y + 4.0 * time);
    return float4(c, 1.0);)";

// The mesh stays flat: two travelling waves tilt a made-up normal, and that normal drives both the
// edge brightening and the highlight. w1 is shifted into 0 to 1 because it also blends the dark
// and the light water colour.
constexpr std::string_view kAnimatedWater = R"(float w1 = sin(world_pos.x * 1.7 + time * 1.3) * 0.5 + 0.5;
    float w2 = sin(world_pos.z * 2.3 - time * 1.1 + world_pos.x * 0.6);
    float3 n = normalize(float3(0.22 * (w1 - 0.5), 1.0, 0.14 * w2));
    float fresnel = pow(1.0 - saturate(dot(n, view_dir)), 3.0);
    float3 l = normalize(light.xyz);
    float spec = pow(saturate(dot(reflect(-l, n), view_dir)), 48.0);
    float3 c = lerp(float3(0.03, 0.14, 0.28), float3(0.08, 0.45, 0.62), w1);
    c += fresnel * float3(0.35, 0.5, 0.65) + spec * float3(1.0, 0.94, 0.82);
    return float4(c, 1.0);)";

constexpr std::string_view kHoloScanner = R"(float rim = pow(1.0 - saturate(dot(world_normal, view_dir)), 2.0);
    float3 c = lerp(float3(0.05, 0.35, 0.85), user_uniforms[0].rgb, rim);
    c *= 0.55 + 0.45 * sin(16.0 * world_pos.y - 6.0 * time);
    float band = 3.2 * frac(0.4 * time) - world_pos.y;
    c += float3(0.6, 1.6, 2.0) * exp(-18.0 * band * band);
    return float4(c, 1.0);)";

// The product of the two sines nears zero where either one crosses it, which draws lines in both
// uv directions. The smoothstep edges are given in descending order, so the result is 1 at or
// below 0.02 and 0 from 0.18 up.
constexpr std::string_view kEnergyShield = R"(float rim = pow(1.0 - saturate(dot(world_normal, view_dir)), 1.8);
    float3 c = float3(1.6, 0.7, 0.12) * rim;
    float grid = abs(sin(36.0 * uv.x)) * abs(sin(24.0 * uv.y));
    c += float3(1.4, 0.75, 0.2) * smoothstep(0.18, 0.02, grid);
    c *= 0.75 + 0.25 * sin(4.5 * time + 4.0 * world_pos.y);
    return float4(c, 1.0);)";

// Copies the float's bytes in the machine's own order and moves the caller's pointer on by 4.
// There is no bounds check, so the caller sizes the buffer beforehand. memcpy avoids any demand on
// alignment.
void put_f32(uint8_t*& out, float v) {
  std::memcpy(out, &v, 4);
  out += 4;
}

// The 64-bit xorshift step. A state of 0 would stay 0 for ever, so seeds have to be non-zero.
uint64_t xorshift_step(uint64_t& s) {
  s ^= s << 13;
  s ^= s >> 7;
  s ^= s << 17;
  return s;
}

}  // namespace

Json f32_json(float v) {
  if (!std::isfinite(v)) return nullptr;
  // The shortest form of a float needs about 15 characters, so 32 leave ample room and the error
  // code can be ignored.
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  (void)ec;
  double d = 0;
  std::from_chars(buf, end, d);
  // The limit of 1e15 is far inside the range of int64_t, which keeps the cast defined.
  if (d == std::floor(d) && std::fabs(d) < 1e15) return static_cast<int64_t>(d);
  return d;
}

std::span<const V2PresetInfo> v2_presets() { return kPresets; }

float xorshift_next(uint64_t& state) {
  // The top 24 bits fit a float exactly. The largest result is 16777215 / 16777216, so 1 itself is
  // never returned.
  return static_cast<float>(xorshift_step(state) >> 40) / 16777216.0f;
}

std::string batch_error_text(const vesk3d::BatchError& error) { return error.text(); }

std::vector<uint8_t> checker_texture_64() {
  std::vector<uint8_t> px(64 * 64 * 4);
  for (uint32_t y = 0; y < 64; ++y)
    for (uint32_t x = 0; x < 64; ++x) {
      // Bit 4 changes every 16 pixels, so the texture is 4 by 4 squares: dark at (0, 0), light at
      // (16, 0), dark again at (16, 16). An even number of squares per side lets the pattern
      // continue across repeats.
      const bool dark = ((x >> 4) & 1) == ((y >> 4) & 1);
      uint8_t* p = &px[(y * 64 + x) * 4];
      const uint8_t c[4] = {static_cast<uint8_t>(dark ? 38 : 210), static_cast<uint8_t>(dark ? 44 : 216),
                            static_cast<uint8_t>(dark ? 56 : 226), 255};
      std::memcpy(p, c, 4);
    }
  return px;
}

// The body holds only the statements of the pixel function, ending in its return.
// custom_shader_source builds the full source that contains both entry points named here.
vesk3d::CustomShader make_custom_shader(std::string name, std::string_view body) {
  vesk3d::CustomShader s;
  s.name = std::move(name);
  s.hlsl_source = vesk3d::custom_shader_source(body);
  s.vs_entry = vesk3d::kCustomVertexEntry;
  s.ps_entry = vesk3d::kCustomPixelEntry;
  return s;
}

// The views point at constants, so they stay valid for the whole run. An unknown name gives an
// empty view, which callers can test for.
std::string_view v2_shader_body(std::string_view name) {
  if (name == "holo_fresnel") return kHoloFresnel;
  if (name == "animated_water") return kAnimatedWater;
  if (name == "holo_scanner") return kHoloScanner;
  if (name == "energy_shield") return kEnergyShield;
  return {};
}

vesk_pal::Result<std::vector<std::string>> v2_action_names(std::string_view action, const Json& names) {
  std::vector<std::string> out;
  if (names.is_array()) {
    out.reserve(names.size());
    // One element that isn't a string fails the call with the action's name in the text, so a
    // caller doesn't get part of a list.
    for (const Json& n : names) {
      if (!n.is_string()) return vesk_pal::fail(vesk_pal::cat(action, " 要名字或名字的列表"));
      out.push_back(n.get<std::string>());
    }
  }
  return out;
}

// Run this after any change to s.camera, or the world keeps its old view. Yaw 0 looks from +z and
// yaw 90 from +x. For yaw 0, pitch 12, distance 8.5 and target (0, 1.5, 0) the eye lands near (0,
// 3.27, 8.31).
void v2_update_camera(V2State& s) {
  constexpr float kDeg = 0.017453292f;
  const float yaw = s.camera.yaw * kDeg, pitch = s.camera.pitch * kDeg;
  const V3 dir{std::sin(yaw) * std::cos(pitch), std::sin(pitch), std::cos(yaw) * std::cos(pitch)};
  s.world.look_at(s.camera.target + dir * s.camera.distance, s.camera.target);
}

vesk_pal::Result<V2State> build_neural_demo(uint64_t n, uint64_t synapses) {
  // At least one neuron is required, because the source index is taken modulo n. Zero synapses are
  // allowed and give an empty line list.
  if (n == 0 || n > vesk3d::kMaxBatchInstances || synapses > vesk3d::kMaxBatchInstances)
    return vesk_pal::fail(vesk_pal::cat("神经网络的规模超出范围：", n, " 个神经元、", synapses, " 条突触"));
  // Only the reported name depends on this threshold; the counts kept in s.neural are the real
  // ones. A network of 60000 neurons is labelled as the 100k preset.
  V2State s = state_of(n > 49999 ? "demo03_neural_100k" : "demo03_neural_10k", V2Kind::Neural);
  // Below 8 neurons a layer still holds one, so the layer index never divides by zero.
  const uint64_t d = std::max<uint64_t>(n / 8, 1);
  // Rounding the root up gives a square grid with room for a whole layer: 100000 neurons make
  // layers of 12500, and a side of 112 offers 12544 places.
  const uint64_t e = std::max<uint64_t>(static_cast<uint64_t>(std::ceil(std::sqrt(static_cast<double>(d)))), 1);
  const float half_e = static_cast<float>(e) / 2;
  auto position = [&](uint64_t i) {
    // When n isn't a multiple of 8 the division can yield a layer past the last one. For n =
    // 100003, neuron 100000 would be in layer 8, and the cap puts it in layer 7. The layers lie
    // along x from -10.5 to 10.5.
    const uint64_t layer = std::min<uint64_t>(i / d, 7), f = i % d;
    return V3{3 * (static_cast<float>(layer) - 3.5f), 0.14f * (static_cast<float>(f / e) - half_e),
                0.14f * (static_cast<float>(f % e) - half_e)};
  };
  // Positions once, for the instances and both ends of every synapse. Every record is written
  // once, straight into the lists the batches then take over: no staging buffer, no default
  // fill.
  std::vector<V3> at(n);
  for (uint64_t i = 0; i < n; ++i) at[i] = position(i);
  std::vector<vesk3d::LineVertex> lines;
  lines.reserve(2 * synapses);
  uint64_t random = 0x123456789ABCDEF0ull;
  for (uint64_t k = 0; k < synapses; ++k) {
    const uint64_t source = (xorshift_step(random) >> 32) % n;
    const uint64_t layer = source / d;
    // The target is a random neuron of the next layer; sources in the last layer link within it.
    // With n = 100000, source 30000 is in layer 2 and its target lies between 37500 and 49999. The
    // cap at n - 1 matters below 8 neurons: with n = 5, source 4 would otherwise reach index 5.
    const uint64_t target = std::min((xorshift_step(random) >> 32) % d + d * std::min<uint64_t>(layer + 1, 7), n - 1);
    const float g = k % 17 == 0 ? 0.9f : 0.35f;
    lines.push_back({at[source], {0.25f, g, 0.95f, 0.06f}});
    lines.push_back({at[target], {0.9f, 0.35f, 0.8f, 0.06f}});
  }
  std::vector<float> scales(n), emissive(n);
  std::vector<vesk3d::Vec4> colors(n);
  for (uint64_t i = 0; i < n; ++i) {
    // Squaring pushes most neurons towards the small, bluish, dim end. Neuron 0 has a = 0.5 and t
    // = 0.25, hence scale 1.15 and glow 0.35.
    const float a = 0.5f * std::sin(0.013f * static_cast<float>(i)) + 0.5f, t = a * a;
    scales[i] = 1 + 0.6f * t;
    colors[i] = {0.15f + 0.85f * t, 0.35f + 0.45f * (1 - t), 0.95f - 0.65f * t, 1};
    emissive[i] = 1.4f * t;
  }
  // All four lists hold n entries. The positions are moved away here, so this has to come after
  // the synapse loop that reads them.
  vesk3d::InstancedBatch neurons = vesk3d::InstancedBatch::from_lists(
      vesk3d::MeshKey::Sphere{0.035f, 8, 6}, std::move(at), std::move(scales), std::move(colors), std::move(emissive));
  vesk3d::LineBatch links = vesk3d::LineBatch::from_vertices(std::move(lines));
  V2Neural neural;
  // The returned index is how v2_tick finds this batch again to animate its glow.
  neural.batch = s.world.add_instanced_batch(std::move(neurons));
  s.world.add_line_batch(std::move(links));
  neural.neurons = n;
  neural.synapses = synapses;
  s.neural = std::move(neural);
  // build_v2_preset returns the neural state directly, before its own camera call, so the camera
  // is set here.
  v2_update_camera(s);
  return s;
}

// Trimming and lowercasing come first, so " Demo01 " finds the basic scene. The error text repeats
// the cleaned-up name, and its list of choices is written by hand, so a new row in kPresets needs
// an entry there too.
vesk_pal::Result<V2State> build_v2_preset(std::string_view name) {
  const std::string wanted = vesk_pal::ascii_lower(vesk_pal::trim(name));
  const V2PresetInfo* found = nullptr;
  // The empty-slot tests keep an empty name from matching an unused alias. No name or alias occurs
  // twice, so running on after a match doesn't change the result.
  for (const V2PresetInfo& p : kPresets)
    if (wanted == p.name || (!p.aliases[0].empty() && wanted == p.aliases[0]) ||
        (!p.aliases[1].empty() && wanted == p.aliases[1]))
      found = &p;
  if (!found)
    return vesk_pal::fail(vesk_pal::cat("未知的 Vesk3D V2 预设 '", wanted,
                                        "'（可选：v2_showcase, demo01_basic_scene, demo03_neural_100k, "
                                        "demo03_neural_10k, demo04_pbr_gallery, demo05_skinned_anim, "
                                        "demo06_particles_vfx, demo07_game_scene, demo08_custom_shader）"));
  if (found->kind == V2Kind::Neural)
    return found->name == "demo03_neural_100k" ? build_neural_demo(100000, 1000000) : build_neural_demo(10000, 100000);
  // The state is local until the end, so when a builder fails the caller gets only the error and
  // no partly filled world.
  V2State s = state_of(std::string(found->name), found->kind);
  switch (found->kind) {
    case V2Kind::Showcase: VESK_TRY(build_showcase(s)); break;
    case V2Kind::Basic: VESK_TRY(build_basic(s)); break;
    case V2Kind::PbrGallery: VESK_TRY(build_pbr_gallery(s)); break;
    case V2Kind::Skinned: VESK_TRY(build_skinned(s)); break;
    case V2Kind::Particles: VESK_TRY(build_particles(s)); break;
    case V2Kind::Game: VESK_TRY(build_game(s)); break;
    case V2Kind::CustomShader: VESK_TRY(build_custom_shader(s)); break;
    case V2Kind::Neural:
    case V2Kind::Custom: break;
  }
  // This follows the builder because the builder may have moved the clock, as the showcase does.
  s.world.set_time(s.time);
  v2_update_camera(s);
  return s;
}

// state_of still supplies the saved bloom of 0.4 and the saved fog, while the live settings are
// reset below. The scene thus starts plain but has values to switch back to.
V2State v2_blank_scene() {
  V2State s = state_of("custom", V2Kind::Custom);
  // A new world's post and fog settings: bloom 0, no FXAA, no fog.
  s.world.post = vesk3d::PostSettings{};
  s.world.fog.mode = vesk3d::FogMode::Off;
  s.world.draw_grid(12);
  s.world.skybox = true;
  v2_update_camera(s);
  return s;
}

Json v2_stats(const V2State& s) {
  Json o = Json::object();
  o["preset"] = s.preset;
  o["paused"] = s.paused;
  o["time"] = f32_json(s.time);
  // Bloom counts as on only above 0.01, so a tiny leftover intensity is reported as off.
  o["bloom"] = s.world.post.bloom_intensity > 0.01f;
  o["fxaa"] = s.world.post.fxaa;
  o["fog"] = s.world.fog.mode != vesk3d::FogMode::Off;
  o["skybox"] = s.world.skybox;
  o["wireframe"] = s.wireframe;
  o["yaw"] = f32_json(s.camera.yaw);
  o["pitch"] = f32_json(s.camera.pitch);
  o["distance"] = f32_json(s.camera.distance);
  o["neurons"] = s.neural ? s.neural->neurons : 0;
  o["synapses"] = s.neural ? s.neural->synapses : 0;
  return o;
}

vesk3d::RenderFrame v2_frame(V2State& s, float width, float height) {
  // The inner limit avoids division by a zero height, and the outer one keeps a very narrow or
  // empty view from giving an aspect near 0. A view of 100 by 1000 gives 0.2, not 0.1.
  const float aspect = std::max(width / std::max(height, 1.0f), 0.2f);
  vesk3d::RenderFrame frame = vesk3d::world_build_frame(s.world, aspect);
  // The flag is set on the frame's draw items and not in the world, so switching wireframe off
  // needs no undoing: the next frame is built without it.
  if (s.wireframe)
  {
    for (vesk3d::DrawItem& d : frame.draws) d.wireframe = true;
    for (vesk3d::InstancedDraw& d : frame.instanced) d.wireframe = true;
  }
  return frame;
}

// Returns false only when paused, with nothing touched. Most poses are computed from the absolute
// time and not added up, so they don't depend on the tick rate; the particles and the animation
// mixer advance by dt instead.
bool v2_tick(V2State& s, float dt) {
  if (s.paused) return false;
  // A NaN, infinite or negative step becomes 0. The poses are still worked out again, but the
  // clock stands still.
  if (!(std::isfinite(dt) && dt > 0)) dt = 0;
  const float t = s.time + dt;
  s.time = t;
  World3D& w = s.world;
  w.set_time(t);
  V2Animated& an = s.animated;
  // An empty handle is skipped and a failed rotation is ignored, so an object that is gone doesn't
  // stop the tick.
  auto turn = [&](const std::optional<ObjectId>& id, const V3& deg) {
    if (id) (void)w.set_rotation_euler_deg(*id, deg);
  };
  switch (s.kind) {
    case V2Kind::Showcase:
      w.update_particles(dt);
      turn(an.a, {25, 45 * t + 30, 0});
      turn(an.b, {0, 65 * t, 0});
      break;
    case V2Kind::Basic:
      turn(an.a, {0, 55 * t, 0});
      turn(an.b, {0, -77 * t, 15});
      break;
    case V2Kind::Neural:
      // The index is checked against the current list, so a batch list that has become shorter
      // isn't read past its end.
      if (s.neural && s.neural->batch < w.instanced_batches.size()) {
        vesk3d::InstancedBatch& batch = w.instanced_batches[s.neural->batch];
        // Exactly 4 bytes per instance, as put_f32 relies on.
        std::vector<uint8_t> glow(batch.count() * 4);
        uint8_t* out = glow.data();
        // The glow swings between 0 and 2 and replaces the values set at build time. The phase
        // grows by 0.05 per instance, so one wave spans about 126 neurons and travels along the
        // index order.
        for (size_t m = 0; m < batch.count(); ++m)
          put_f32(out, (std::sin(0.05f * static_cast<float>(m) + 3.5f * t) * 0.5f + 0.5f) * 2);
        (void)batch.set_emissive_bytes(0, glow);
      }
      break;
    case V2Kind::Skinned: {
      // The rotations come first, then the skeleton update, then the skinning that reads its
      // matrices. In another order the mesh would show the previous tick's pose.
      vesk3d::Skeleton& sk = an.skeleton;
      (void)sk.set_bone_rotation_euler_deg(0, {0, 0, 18 * std::sin(1.8f * t)});
      (void)sk.set_bone_rotation_euler_deg(1, {12 * std::cos(1.8f * t), 0, 32 * std::sin(2.52f * t)});
      (void)sk.set_bone_rotation_euler_deg(2, {0, 0, 40 * std::cos(3.6f * t)});
      sk.update();
      if (an.skinned)
        (void)w.set_mesh(*an.skinned,
                         vesk3d::SharedMesh(vesk3d::skin_mesh_cpu(an.skin, sk.skin_matrices, sk.bones.size())));
      // The mixer keeps its own playing position, so it takes the step and not the absolute time.
      an.mixer.update(dt, w);
      break;
    }
    case V2Kind::Particles: w.update_particles(dt); break;
    case V2Kind::Game:
      if (an.a) {
        // Different speeds on the two axes trace a looping path that closes after about 63
        // seconds. It stays within 3.2 of the centre, well inside the terrain, and the height is
        // sampled again at the new place.
        const float x = 3.2f * std::sin(0.8f * t), z = 3.2f * std::cos(0.5f * t);
        (void)w.set_position(*an.a, {x, terrain_height(x, z) + 0.9f, z});
      }
      break;
    // No object is moved for these kinds. The custom shader bodies animate from their time input,
    // so the clock set above still matters.
    case V2Kind::PbrGallery:
    case V2Kind::CustomShader:
    case V2Kind::Custom: break;
  }
  return true;
}

}  // namespace vesk_ui
