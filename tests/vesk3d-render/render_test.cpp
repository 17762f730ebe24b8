// The renderer on lavapipe: set-up and profile, default textures and slots, readback, texture
// and mesh caches with their limits, custom shaders, winding and culling, quality levels and the
// multisampled HDR path of a hardware profile.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "vesk3d/geom/procedural.h"
#include "vesk3d/render/renderer.h"
#include "vesk3d/render/testing.h"
#include "vesk3d/world/frame.h"
#include "vesk3d/world/world.h"

namespace {

using namespace vesk3d;
namespace rt = vesk3d::render_testing;

RenderViewPtr make_view() {
  auto device = vesk_rhi::gpu::create_device(true);
  EXPECT_TRUE(device) << device.error();
  if (!device) return nullptr;
  auto view = renderer_create(*device);
  EXPECT_TRUE(view) << view.error();
  return view ? std::move(*view) : nullptr;
}

// A frame seen through identity matrices: positions are clip coordinates (y up, depth 0..1).
RenderFrame clip_frame() {
  RenderFrame f;
  f.background = {0, 0, 0, 1};
  f.shadows = false;
  f.sky_ambient = false;
  return f;
}

SharedMesh triangles(std::vector<Vec3> positions, std::vector<uint32_t> indices) {
  Mesh m;
  m.normals.assign(positions.size(), Vec3{0, 0, 1});
  m.positions = std::move(positions);
  m.indices = std::move(indices);
  return SharedMesh(std::move(m));
}

// Texture coordinates run left to right and top to bottom.
SharedMesh full_screen_quad() {
  Mesh m = *triangles({{-1, -1, 0.5f}, {1, -1, 0.5f}, {1, 1, 0.5f}, {-1, 1, 0.5f}}, {0, 1, 2, 0, 2, 3});
  m.uvs = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
  return SharedMesh(std::move(m));
}

DrawItem flat_draw(const SharedMesh& mesh, uint64_t key, Vec4 color) {
  DrawItem d;
  d.mesh = mesh;
  d.mesh_key = key;
  d.color = color;
  d.unlit = true;
  d.cast_shadow = false;
  return d;
}

SharedTexture raw_texture(uint64_t hash, std::vector<uint8_t> pixels, uint32_t w, uint32_t h) {
  auto t = std::make_shared<TextureRef>();
  t->bytes = std::make_shared<const Bytes>(std::move(pixels));
  t->raw = true;
  t->width = w;
  t->height = h;
  t->content_hash = hash;
  return t;
}

std::array<uint8_t, 4> pixel(const ReadbackImage& img, uint32_t x, uint32_t y) {
  const uint8_t* p = &img.rgba[(size_t{y} * img.width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

ReadbackImage draw_and_read(RenderView& view, uint32_t w, uint32_t h, const RenderFrame& f) {
  auto s = renderer_draw_frame(view, w, h, f);
  EXPECT_TRUE(s) << s.error();
  auto img = renderer_read_last_frame(view);
  EXPECT_TRUE(img) << img.error();
  return img ? std::move(*img) : ReadbackImage{};
}

TEST(View, SoftwareProfileDefaultsAndReadbackBeforeAnyFrame) {
  RenderViewPtr view = make_view();
  ASSERT_TRUE(view);
  EXPECT_TRUE(renderer_adapter(*view).software);
  QualityProfile p = renderer_profile(*view);
  EXPECT_EQ(p.max_samples, 1u);
  EXPECT_EQ(p.max_shadow_size, 1024u);
  EXPECT_EQ(p.max_quality, 0);
  EXPECT_EQ(renderer_current_quality(*view), 0);
  for (uint32_t n : renderer_sample_counts(*view)) EXPECT_TRUE(n == 4 || n == 2);

  auto none = renderer_read_last_frame(*view);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "还没有画过");

  // The defaults hold slots 0 and 1 and count as uploads.
  EXPECT_EQ(rt::live_textures(*view), 2u);
  EXPECT_EQ(renderer_stats(*view).gpu_textures, 2u);

  // A frame with no draws still clears to its background at the level-0 size.
  RenderFrame f = clip_frame();
  f.background = {0.2f, 0.4f, 0.6f, 1};
  ReadbackImage img = draw_and_read(*view, 640, 480, f);
  EXPECT_EQ(img.width, 480u);
  EXPECT_EQ(img.height, 360u);
  EXPECT_EQ(pixel(img, 240, 180), (std::array<uint8_t, 4>{51, 102, 153, 255}));
}

TEST(View, PictureGoesToTheSoftDeviceAsTexture) {
  RenderViewPtr view = make_view();
  ASSERT_TRUE(view);
  auto soft = vesk_rhi::create_d3d12_device(true);
  ASSERT_TRUE(soft);
  EXPECT_FALSE(renderer_read_last_frame_texture(*view, **soft));
  RenderFrame f = clip_frame();
  f.quality = 2;
  f.background = {0.2f, 0.4f, 0.6f, 0.5f};
  ASSERT_TRUE(renderer_draw_frame(*view, 12, 10, f));
  auto texture = renderer_read_last_frame_texture(*view, **soft);
  ASSERT_TRUE(texture) << texture.error();
  EXPECT_EQ((*texture)->desc().width, 12u);
  EXPECT_EQ((*texture)->desc().height, 10u);
  // Straight (51, 102, 153, 128) kept premultiplied, as the compositor expects.
  auto px = (*texture)->pixels();
  EXPECT_EQ(std::vector<uint8_t>(px.begin(), px.begin() + 4), (std::vector<uint8_t>{26, 51, 77, 128}));

  // The next picture goes into a texture handed back that nothing else holds; one still held
  // elsewhere, or of another size, is left alone.
  f.background = {1, 0, 0, 1};
  ASSERT_TRUE(renderer_draw_frame(*view, 12, 10, f));
  const vesk_rhi::Texture* first = texture->get();
  auto again = renderer_read_last_frame_texture(*view, **soft, std::move(*texture));
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(again->get(), first);
  EXPECT_EQ((*again)->pixels()[0], 255);
  const vesk_rhi::TextureRef held = *again;
  auto fresh = renderer_read_last_frame_texture(*view, **soft, *again);
  ASSERT_TRUE(fresh);
  EXPECT_NE(fresh->get(), first);
  EXPECT_EQ(std::vector<uint8_t>(held->pixels().begin(), held->pixels().end()),
            std::vector<uint8_t>((*fresh)->pixels().begin(), (*fresh)->pixels().end()));
  ASSERT_TRUE(renderer_draw_frame(*view, 24, 10, f));
  const vesk_rhi::Texture* narrow = fresh->get();
  auto wide = renderer_read_last_frame_texture(*view, **soft, std::move(*fresh));
  ASSERT_TRUE(wide);
  EXPECT_NE(wide->get(), narrow);
  EXPECT_EQ((*wide)->desc().width, 24u);
}

TEST(View, CounterClockwiseTrianglesFaceFront) {
  RenderViewPtr view = make_view();
  ASSERT_TRUE(view);
  // Transparent draws cull back faces: the left triangle winds counter-clockwise on screen, the
  // right one clockwise.
  RenderFrame f = clip_frame();
  DrawItem ccw = flat_draw(triangles({{-0.9f, -0.5f, 0.5f}, {-0.1f, -0.5f, 0.5f}, {-0.5f, 0.5f, 0.5f}}, {0, 1, 2}),
                           1, {1, 0, 0, 1});
  DrawItem cw = flat_draw(triangles({{0.1f, -0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}, {0.9f, -0.5f, 0.5f}}, {0, 1, 2}),
                          2, {0, 1, 0, 1});
  ccw.transparent = cw.transparent = true;
  f.draws = {ccw, cw};
  f.quality = 2;
  ReadbackImage img = draw_and_read(*view, 64, 64, f);
  EXPECT_EQ(pixel(img, 16, 36), (std::array<uint8_t, 4>{255, 0, 0, 255}));
  EXPECT_EQ(pixel(img, 48, 36), (std::array<uint8_t, 4>{0, 0, 0, 255}));
  // y up: the apex of the left triangle is in the upper half of the picture.
  EXPECT_EQ(pixel(img, 16, 20), (std::array<uint8_t, 4>{255, 0, 0, 255}));
  EXPECT_EQ(pixel(img, 4, 50), (std::array<uint8_t, 4>{0, 0, 0, 255}));
  // The opaque pipeline culls nothing: the same clockwise triangle shows.
  f.draws[1].transparent = false;
  img = draw_and_read(*view, 64, 64, f);
  EXPECT_EQ(pixel(img, 48, 36), (std::array<uint8_t, 4>{0, 255, 0, 255}));
}

TEST(View, BadInputDrawsWhatItCan) {
  RenderViewPtr view = make_view();
  ASSERT_TRUE(view);
  RenderFrame f = clip_frame();
  f.quality = 2;
  DrawItem nan = flat_draw(full_screen_quad(), 1, {1, 1, 1, 1});
  nan.model_matrix[0] = std::nanf("");
  DrawItem empty = flat_draw(SharedMesh(Mesh{}), 2, {1, 1, 1, 1});
  DrawItem no_indices = flat_draw(triangles({{-1, -1, 0.5f}, {1, -1, 0.5f}, {0, 1, 0.5f}}, {}), 3, {1, 1, 1, 1});
  // Indices past the vertices: never uploaded, so the GPU never reads beyond the buffer.
  DrawItem past_end = flat_draw(triangles({{-1, -1, 0.5f}, {1, -1, 0.5f}, {0, 1, 0.5f}}, {0, 1, 3}), 4, {1, 1, 1, 1});
  DrawItem missing_mesh = flat_draw(SharedMesh(), 5, {1, 1, 1, 1});
  DrawItem bad_texture = flat_draw(full_screen_quad(), 6, {0, 0, 1, 1});
  auto encoded = std::make_shared<TextureRef>();
  encoded->bytes = std::make_shared<const Bytes>(Bytes{1, 2, 3});
  encoded->content_hash = 99;
  bad_texture.base_map = encoded;
  bad_texture.maps[0] = raw_texture(100, {1, 2, 3}, 1, 1);  // wrong byte count
  f.draws = {nan, empty, no_indices, past_end, missing_mesh, bad_texture};
  ReadbackImage img = draw_and_read(*view, 32, 32, f);
  EXPECT_EQ(pixel(img, 16, 16), (std::array<uint8_t, 4>{0, 0, 255, 255}));
  EXPECT_EQ(renderer_stats(*view).draw_calls, 2u);  // the NaN draw and the textured one
  EXPECT_EQ(rt::live_meshes(*view), 2u);
  EXPECT_TRUE(rt::texture_failed(*view, 99));
  EXPECT_TRUE(rt::texture_failed(*view, 100));
  EXPECT_EQ(renderer_stats(*view).gpu_textures, 2u);  // only the defaults: failures take no slot
}

TEST(Textures, SizesSlotsAndFailures) {
  RenderViewPtr view = make_view();
  ASSERT_TRUE(view);
  RenderFrame f = clip_frame();
  f.quality = 2;
  DrawItem d = flat_draw(full_screen_quad(), 1, {1, 1, 1, 1});
  // A 2 × 1 map, red then blue: the level-2 limit keeps it, and the quad samples both.
  d.base_map = raw_texture(7, {255, 0, 0, 255, 0, 0, 255, 255}, 2, 1);
  f.draws = {d};
  ReadbackImage img = draw_and_read(*view, 16, 16, f);
  auto slot = rt::texture_slot(*view, 7);
  ASSERT_TRUE(slot);
  EXPECT_GE(*slot, 2u);
  EXPECT_EQ(renderer_stats(*view).gpu_textures, 3u);
  // Filtered with wrap-around: mostly red on the left, mostly blue on the right.
  EXPECT_GT(pixel(img, 1, 8)[0], 160);
  EXPECT_LT(pixel(img, 1, 8)[2], 96);
  EXPECT_GT(pixel(img, 14, 8)[2], 160);
  EXPECT_LT(pixel(img, 14, 8)[0], 96);
  // The next frame finds it cached: nothing is uploaded again.
  ASSERT_TRUE(renderer_draw_frame(*view, 16, 16, f));
  EXPECT_EQ(renderer_stats(*view).gpu_textures, 3u);
  EXPECT_EQ(renderer_stats(*view).uploaded_bytes, 0u);
}

TEST(Textures, TooManyInOneFrameFailsButNewOnesEveryFrameDraw) {
  RenderViewPtr view = make_view();
  ASSERT_TRUE(view);
  SharedMesh quad = full_screen_quad();
  RenderFrame f = clip_frame();
  f.quality = 0;
  for (uint32_t i = 0; i < 4091; ++i) {
    DrawItem d = flat_draw(quad, 1, {1, 1, 1, 1});
    d.base_map = raw_texture(1000 + i, {uint8_t(i), uint8_t(i >> 8), 0, 255}, 1, 1);
    f.draws.push_back(std::move(d));
  }
  auto s = renderer_draw_frame(*view, 8, 8, f);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error(), "贴图太多（最多 4092 张）");
  // 4090 fit beside the two defaults, and none took a reserved slot.
  for (uint32_t i = 0; i < 4090; ++i) {
    auto slot = rt::texture_slot(*view, 1000 + i);
    ASSERT_TRUE(slot) << i;
    ASSERT_LT(*slot, 4092u);
  }

  // A stream of new pictures, one a frame, keeps drawing: the unused ones make room.
  RenderViewPtr stream = make_view();
  ASSERT_TRUE(stream);
  for (uint32_t i = 0; i < 4200; ++i) {
    RenderFrame g = clip_frame();
    g.quality = 0;
    DrawItem d = flat_draw(quad, 1, {1, 1, 1, 1});
    d.base_map = raw_texture(50000 + i, {uint8_t(i), 7, 9, 255}, 1, 1);
    g.draws = {d};
    auto r = renderer_draw_frame(*stream, 8, 8, g);
    ASSERT_TRUE(r) << i << ": " << r.error();
    auto slot = rt::texture_slot(*stream, 50000 + i);
    ASSERT_TRUE(slot && *slot >= 2 && *slot < 4092) << i;
  }
  EXPECT_LE(rt::live_textures(*stream), 4092u);
  ReadbackImage img = *renderer_read_last_frame(*stream);
  EXPECT_EQ(pixel(img, 3, 3), (std::array<uint8_t, 4>{uint8_t(4199), 7, 9, 255}));
}

TEST(Meshes, IdleMeshesAreReleased) {
  RenderViewPtr view = make_view();
  ASSERT_TRUE(view);
  RenderFrame once = clip_frame();
  once.quality = 0;
  once.draws = {flat_draw(full_screen_quad(), 1, {1, 1, 1, 1})};
  RenderFrame kept = clip_frame();
  kept.quality = 0;
  kept.draws = {flat_draw(full_screen_quad(), 2, {1, 1, 1, 1})};
  ASSERT_TRUE(renderer_draw_frame(*view, 8, 8, once));
  for (int i = 0; i < 150; ++i) ASSERT_TRUE(renderer_draw_frame(*view, 8, 8, kept));
  EXPECT_EQ(rt::live_meshes(*view), 1u);
  // A released mesh comes back when a frame draws it again.
  ASSERT_TRUE(renderer_draw_frame(*view, 8, 8, once));
  EXPECT_EQ(renderer_stats(*view).draw_calls, 1u);
}

const char* kCustomHlsl = R"(
cbuffer Draw : register(b0) {
  float4x4 mvp; float4x4 model; float4 nrm0; float4 nrm1; float4 nrm2;
  float4 color; float4 material; float4 flags;
};
struct VsIn { float3 pos : POSITION; float3 nrm : NORMAL; float2 uv : TEXCOORD0; };
float4 vs_main(VsIn v) : SV_Position { return mul(mvp, float4(v.pos, 1)); }
float4 ps_main() : SV_Target { return float4(color.b, color.g, color.r, 1); }
)";

TEST(CustomShaders, CompiledOnceAndFailuresRemembered) {
  RenderViewPtr view = make_view();
  ASSERT_TRUE(view);
  RenderFrame f = clip_frame();
  f.quality = 2;
  auto [shader, key] = custom_shader_new("swap", kCustomHlsl, "vs_main", "ps_main", false);
  auto same = custom_shader_new("swap", kCustomHlsl, "vs_main", "ps_main", false);
  EXPECT_EQ(same.second, key);
  DrawItem a = flat_draw(full_screen_quad(), 1, {1, 0.5f, 0, 1});
  a.custom_shader = shader;
  a.shader_value = key;
  DrawItem b = a;
  b.custom_shader = same.first;
  f.draws = {a, b};
  ReadbackImage img = draw_and_read(*view, 16, 16, f);
  EXPECT_EQ(rt::custom_shader_compiles(*view), 1u);
  EXPECT_EQ(pixel(img, 8, 8), (std::array<uint8_t, 4>{0, 128, 255, 255}));
  ASSERT_TRUE(renderer_draw_frame(*view, 16, 16, f));
  EXPECT_EQ(rt::custom_shader_compiles(*view), 1u);

  auto broken = custom_shader_new("broken", "float4 ps_main() : SV_Target { return oops; }", "vs_main",
                                  "ps_main", false);
  DrawItem c = a;
  c.custom_shader = broken.first;
  c.shader_value = broken.second;
  f.draws = {a, c};
  auto first = renderer_draw_frame(*view, 16, 16, f);
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error().rfind("着色器编译失败：", 0), 0u) << first.error();
  auto again = renderer_draw_frame(*view, 16, 16, f);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), first.error());
  EXPECT_EQ(rt::custom_shader_compiles(*view), 2u);
  // The view is still usable once the draw no longer uses it.
  f.draws = {a};
  img = draw_and_read(*view, 16, 16, f);
  EXPECT_EQ(pixel(img, 8, 8), (std::array<uint8_t, 4>{0, 128, 255, 255}));

  auto nul = custom_shader_new("nul", kCustomHlsl, std::string("vs\0main", 7), "ps_main", false);
  c.custom_shader = nul.first;
  c.shader_value = nul.second;
  f.draws = {c};
  auto named = renderer_draw_frame(*view, 16, 16, f);
  ASSERT_FALSE(named);
  EXPECT_EQ(named.error(), "invalid vs_entry name");
}

// 300 draws of one quad, one per cell of a 20 × 15 grid, each its own colour: they share
// tables of draw blocks and become instanced runs, across a full table and around a custom
// shader's draw, and every cell still shows its own colour.
TEST(Draws, ManyDrawsOfOneMeshKeepTheirOwnConstants) {
  RenderViewPtr view = make_view();
  ASSERT_TRUE(view);
  SharedMesh cell = triangles({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 1, 2, 0, 2, 3});
  auto colour = [](int i) {
    return Vec4{static_cast<float>(i % 20 * 12) / 255, static_cast<float>(i / 20 * 16) / 255, 200.0f / 255, 1};
  };
  auto [shader, shader_key] = custom_shader_new("swap", kCustomHlsl, "vs_main", "ps_main", false);
  RenderFrame f = clip_frame();
  f.quality = 2;
  for (int i = 0; i < 300; ++i) {
    DrawItem d = flat_draw(cell, 7, colour(i));
    float x = -1 + 0.1f * static_cast<float>(i % 20), y = 1 - 2.0f / 15 * static_cast<float>(i / 20 + 1);
    d.model_matrix = mat4_mul(mat4_translation({x, y, 0.5f}), mat4_scale({0.1f, 2.0f / 15, 1}));
    if (i == 100) {
      d.custom_shader = shader;
      d.shader_value = shader_key;
    }
    f.draws.push_back(std::move(d));
  }
  ReadbackImage img = draw_and_read(*view, 40, 30, f);
  ASSERT_EQ(img.width, 40u);
  EXPECT_EQ(renderer_stats(*view).draw_calls, 300u);
  for (int i = 0; i < 300; ++i) {
    Vec4 c = colour(i);
    std::array<uint8_t, 4> want{static_cast<uint8_t>(std::lround(c[0] * 255)),
                                static_cast<uint8_t>(std::lround(c[1] * 255)), 200, 255};
    if (i == 100) std::swap(want[0], want[2]);
    EXPECT_EQ(pixel(img, static_cast<uint32_t>(i % 20 * 2 + 1), static_cast<uint32_t>(i / 20 * 2 + 1)), want)
        << "cell " << i;
  }
}

TEST(Quality, ForcedLevelsLeaveTheAdaptiveStateAlone) {
  RenderViewPtr view = make_view();
  ASSERT_TRUE(view);
  RenderFrame f = clip_frame();
  f.quality = 1;
  ASSERT_TRUE(renderer_draw_frame(*view, 100, 60, f));
  EXPECT_EQ(renderer_last_level(*view), 1);
  EXPECT_EQ(renderer_render_size(*view), std::make_pair(100u, 60u));
  rt::AdaptiveState s = rt::adaptive_state(*view);
  EXPECT_FALSE(s.last);
  EXPECT_TRUE(s.samples.empty());

  renderer_set_quality_override(*view, 2);
  f.quality = 0;
  ASSERT_TRUE(renderer_draw_frame(*view, 100, 60, f));
  EXPECT_EQ(renderer_last_level(*view), 2);
  EXPECT_FALSE(rt::adaptive_state(*view).last);

  // The adaptive level: 75 % of the size, rounded half away from zero.
  renderer_set_quality_override(*view, kNoQualityOverride);
  f.quality = -1;
  ASSERT_TRUE(renderer_draw_frame(*view, 101, 61, f));
  EXPECT_EQ(renderer_last_level(*view), 0);
  EXPECT_EQ(renderer_render_size(*view), std::make_pair(76u, 46u));
  EXPECT_TRUE(rt::adaptive_state(*view).last);
}

// A small lit scene of the world: a floor, a box casting a shadow, a point and a spot light.
void build_lit_world(World3D& w) {
  ObjectId floor = w.draw_plane(8, 8, {0.8f, 0.8f, 0.8f, 1});
  EXPECT_TRUE(w.set_rotation_euler_deg(floor, {-90, 0, 0}));
  EXPECT_TRUE(w.add_root(floor));
  ObjectId box = w.draw_box({1, 1, 1}, {0.8f, 0.3f, 0.2f, 1});
  EXPECT_TRUE(w.set_position(box, {0, 0.5f, 0}));
  EXPECT_TRUE(w.add_root(box));
  w.key_light_dir = normalize(Vec3{0.8f, 0.5f, 0.2f});
  w.look_at({3, 3, 4}, {0, 0.4f, 0});
  PointLight p;
  p.position = {1, 1.5f, 1.5f};
  p.intensity = 3;
  w.add_point_light(p);
  SpotLight s;
  s.position = {-1, 3, 0};
  s.direction = {0, -1, 0};
  s.inner_angle_deg = 95;  // drawn as 89° and 89.5°
  s.outer_angle_deg = 120;
  w.add_spot_light(s);
}

TEST(Quality, HardwareProfileDrawsMultisampledHdrWithoutValidationErrors) {
  // Each test runs in a process of its own under ctest, so the device made here has the
  // validation layer.
  setenv("VK_INSTANCE_LAYERS", "VK_LAYER_KHRONOS_validation", 0);
  auto device = vesk_rhi::gpu::create_device(true);
  ASSERT_TRUE(device) << device.error();
  auto made = renderer_create(*device);
  ASSERT_TRUE(made) << made.error();
  RenderView& view = **made;
  rt::set_adapter_profile(view, rt::AdapterProfile::HardwareDedicated);
  EXPECT_EQ(renderer_profile(view).max_samples, 4u);
  EXPECT_EQ(renderer_profile(view).max_shadow_size, 2048u);
  EXPECT_EQ(renderer_current_quality(view), 2);

  World3D world;
  build_lit_world(world);
  RenderFrame lit = world_build_frame(world, 1.5f);
  ReadbackImage plain;
  for (int level = 1; level <= 2; ++level) {
    renderer_set_quality_override(view, static_cast<uint8_t>(level));
    plain = draw_and_read(view, 96, 64, lit);
    EXPECT_EQ(plain.width, 96u);
    // shadow pass (2 casters) + 2 draws
    EXPECT_EQ(renderer_stats(view).draw_calls, 4u) << level;
  }

  // The HDR path: multisampled scene, resolve, bloom and ACES tone mapping with FXAA.
  RenderFrame hdr = lit;
  hdr.post.tone_mapping = ToneMapping::Aces;
  hdr.post.bloom_intensity = 0.4f;
  hdr.post.bloom_threshold = 0.8f;
  hdr.post.fxaa = true;
  hdr.skybox = true;
  ReadbackImage mapped = draw_and_read(view, 96, 64, hdr);
  // The light and casters did not change within 0.12 s: no shadow pass, then the 2 draws, the
  // sky, bloom and tone map.
  EXPECT_EQ(renderer_stats(view).draw_calls, 2u + 1 + 3 + 1);
  // The sky fills the top corner instead of the background; the box stays reddish.
  auto sky = pixel(mapped, 2, 2);
  EXPECT_GT(sky[2], sky[0]);
  auto box = pixel(mapped, 48, 34);
  EXPECT_GT(box[0], box[2]);

  // The software profile again: single-sampled, the level capped by the adapter.
  rt::set_adapter_profile(view, rt::AdapterProfile::Software);
  renderer_set_quality_override(view, kNoQualityOverride);
  ASSERT_TRUE(renderer_draw_frame(view, 96, 64, hdr));
  EXPECT_EQ(renderer_last_level(view), 0);
  EXPECT_EQ(device->get()->validation_errors(), 0u);
}

}  // namespace
