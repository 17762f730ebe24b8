// The v2 scenes: preset names and their switches, the neural view's layout and synapses (and a
// network too small for eight layers), the checker texture, batch error texts, the shader
// template, the wireframe frame and the clock.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <map>
#include <set>

#include "vesk-ui/scene3d_v2.h"
#include "vesk3d/render/custom_shader.h"
#include "vesk3d/world/frame.h"

namespace {

using vesk_ui::Json;
using vesk_ui::V2State;

// A failed build is recorded as a test failure and gives back a default state, so the caller runs
// on and may report follow-up failures.
V2State preset(std::string_view name) {
  auto s = vesk_ui::build_v2_preset(name);
  EXPECT_TRUE(s) << name << ": " << (s ? "" : s.error());
  return s ? std::move(*s) : V2State{};
}

TEST(scene3d_v2, PresetNamesAndAliases) {
  // The lookup has to trim the spaces, ignore case and resolve the short alias to the full name.
  EXPECT_EQ(preset(" Demo04 ").preset, "demo04_pbr_gallery");
  for (const vesk_ui::V2PresetInfo& p : vesk_ui::v2_presets()) {
    if (p.kind == vesk_ui::V2Kind::Neural) continue;  // built below
    EXPECT_EQ(preset(p.name).preset, p.name);
    for (std::string_view alias : p.aliases) {
      // An alias list may hold empty entries; they are not names to look up.
      if (alias.empty()) continue;
      EXPECT_EQ(preset(alias).kind, p.kind) << alias;
    }
  }
  auto bad = vesk_ui::build_v2_preset("demo02");
  ASSERT_FALSE(bad);
  // The message quotes the rejected name and lists the presets in a fixed order, so a preset that
  // is added, renamed or moved changes this text too.
  EXPECT_EQ(bad.error(),
            "未知的 Vesk3D V2 预设 'demo02'（可选：v2_showcase, demo01_basic_scene, demo03_neural_100k, "
            "demo03_neural_10k, demo04_pbr_gallery, demo05_skinned_anim, demo06_particles_vfx, demo07_game_scene, "
            "demo08_custom_shader）");
}

TEST(scene3d_v2, StatsRightAfterEachPreset) {
  struct Case {
    const char* name;
    bool bloom, fxaa, fog, skybox;
  } cases[] = {
      {"demo04", true, true, false, true},      {"demo06", true, true, false, false},
      {"v2_showcase", true, true, true, true},  {"demo07", true, true, true, true},
      {"neural_10k", true, false, false, false}, {"demo01", true, true, false, true},
      {"demo05", true, true, false, true},      {"demo08", true, true, false, true},
  };
  for (const Case& c : cases) {
    // The state is read straight after the build, with no tick or frame in between that could
    // alter a switch.
    const Json s = vesk_ui::v2_stats(preset(c.name));
    EXPECT_EQ(s["bloom"], c.bloom) << c.name;
    EXPECT_EQ(s["fxaa"], c.fxaa) << c.name;
    EXPECT_EQ(s["fog"], c.fog) << c.name;
    EXPECT_EQ(s["skybox"], c.skybox) << c.name;
    const bool neural = std::string_view(c.name) == "neural_10k";
    EXPECT_EQ(s["neurons"], neural ? 10000 : 0) << c.name;
    // Ten synapses per neuron: 10000 × 10. The other presets in the table report zero for both
    // counts.
    EXPECT_EQ(s["synapses"], neural ? 100000 : 0) << c.name;
  }
  std::vector<std::string> keys;
  const Json stats = vesk_ui::v2_stats(preset("demo04"));
  // The expected order is not alphabetical, so this also checks that the object keeps its keys in
  // the order they were inserted.
  for (auto it = stats.begin(); it != stats.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"preset", "paused", "time", "bloom", "fxaa", "fog", "skybox", "wireframe",
                                            "yaw", "pitch", "distance", "neurons", "synapses"}));
  // A preset whose fog starts on uses exactly its saved fog; the showcase's clock starts at 0.5 s.
  const V2State show = preset("showcase");
  EXPECT_EQ(show.world.fog.mode, vesk3d::FogMode::ExponentialSquared);
  EXPECT_FLOAT_EQ(show.world.fog.density, 0.022f);
  EXPECT_FLOAT_EQ(show.time, 0.5f);
}

TEST(scene3d_v2, NeuralLayersGridsAndSynapses) {
  V2State s = preset("neural_10k");
  ASSERT_TRUE(s.neural);
  vesk3d::InstancedBatch& neurons = s.world.instanced_batches.at(s.neural->batch);
  ASSERT_EQ(neurons.count(), 10000u);
  // Grouping by the exact float works because neurons of one layer share the same x to the bit;
  // the slightest drift would give more than eight groups.
  std::map<float, int> per_layer;
  // Distinct z values within a layer count its columns, distinct y values its rows.
  std::map<float, std::set<float>> columns, rows;
  for (const vesk3d::Vec3& p : neurons.positions()) {
    ++per_layer[p[0]];
    columns[p[0]].insert(p[2]);
    rows[p[0]].insert(p[1]);
  }
  ASSERT_EQ(per_layer.size(), 8u);
  for (const auto& [x, n] : per_layer) {
    EXPECT_EQ(n, 1250) << x;
    EXPECT_EQ(columns[x].size(), 36u) << x;  // ceil(sqrt(1250))
    // 1250 neurons over 36 columns fill 34 rows (1224) and leave 26 for a 35th.
    EXPECT_EQ(rows[x].size(), 35u) << x;
  }
  // The map is sorted by x, so its last key is the layer farthest along the axis.
  const float last = per_layer.rbegin()->first;
  EXPECT_FLOAT_EQ(last, 10.5f);  // 3 × (7 − 3.5)
  const std::vector<vesk3d::LineVertex>& lines = s.world.line_batch_list.at(0).vertices();
  // Each synapse is a line of two vertices, so 100000 synapses give 200000.
  ASSERT_EQ(lines.size(), 200000u);
  size_t from_last = 0;
  for (size_t i = 0; i < lines.size(); i += 2) {
    const float from = lines[i].position[0], to = lines[i + 1].position[0];
    // Exact comparison is possible because the layer positions are multiples of 1.5, which floats
    // hold exactly: −10.5 + 3 is −7.5. The last layer has no layer after it, so its synapses end
    // within it.
    EXPECT_TRUE(to == from + 3 || (from == last && to == last)) << i;
    from_last += from == last;
  }
  // Makes sure the special case for the last layer really occurred in the loop above.
  EXPECT_GT(from_last, 0u);
  // Vertices 0 and 1 belong to synapse 0, so vertex 2 is the start of synapse 1, whose index is
  // not divisible by 17.
  EXPECT_FLOAT_EQ(lines[0].color[1], 0.9f);  // synapse 0: index divisible by 17
  EXPECT_FLOAT_EQ(lines[2].color[1], 0.35f);
}

// FNV-1a over the bytes of a list of float records.
template <class T>
uint64_t fnv(const std::vector<T>& list, uint64_t h = 0xcbf29ce484222325ull) {
  // The records are read as raw memory, so T must have no padding: padding bytes have no fixed
  // value and would make the hash unstable.
  const auto* p = reinterpret_cast<const uint8_t*>(list.data());
  // The unsigned product wraps modulo 2^64 as intended. Since each step depends on the one before,
  // the same records in another order give another hash.
  for (size_t i = 0; i < list.size() * sizeof(T); ++i) h = (h ^ p[i]) * 0x100000001b3ull;
  return h;
}

// Every neuron and synapse record of the 10k network, bit for bit, and of the packed list the
// frames draw: a faster builder must not change the network.
TEST(scene3d_v2, NeuralRecordsAreStable) {
  V2State s = preset("neural_10k");
  ASSERT_TRUE(s.neural);
  vesk3d::InstancedBatch& neurons = s.world.instanced_batches.at(s.neural->batch);
  // The calls run from the inside out: positions first, then scales, colours and emissive, each
  // starting from the hash before it. One number thus covers all four lists and their order.
  const uint64_t lists =
      fnv(neurons.emissive(), fnv(neurons.colors(), fnv(neurons.scales(), fnv(neurons.positions()))));
  // With every neuron visible, the packed hash below covers the whole network and not a part of
  // it.
  EXPECT_EQ(neurons.visible_count(), 10000u);
  const uint64_t packed = fnv(*neurons.packed_instances());
  const uint64_t lines = fnv(s.world.line_batch_list.at(0).vertices());
  // These are recorded results, so even a change in the last bit of one float fails. Separate
  // values for lists, packed data and lines show which of them moved.
  EXPECT_EQ(lists, 0x60a4865600c6a9a2ull);
  EXPECT_EQ(packed, 0xce6f8ad24f39f8b6ull);
  EXPECT_EQ(lines, 0xb736d70073ca8143ull);
}

TEST(scene3d_v2, SmallNetworksKeepOneNeuronPerLayer) {
  auto s = vesk_ui::build_neural_demo(5, 40);
  ASSERT_TRUE(s) << s.error();
  // The preset name stays that of the 10k network even with five neurons.
  EXPECT_EQ(s->preset, "demo03_neural_10k");
  const auto& positions = s->world.instanced_batches.at(0).positions();
  ASSERT_EQ(positions.size(), 5u);
  // The spacing is still that of eight layers, centred on 3.5, so five neurons fill the first five
  // places: −10.5, −7.5, −4.5, −1.5 and 1.5.
  for (size_t i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(positions[i][0], 3 * (static_cast<float>(i) - 3.5f));
  for (const vesk3d::LineVertex& v : s->world.line_batch_list.at(0).vertices())
    EXPECT_LE(v.position[0], positions[4][0]);  // no target past the last neuron
  // Without synapses the line batch must still exist, only empty; at(0) would throw if it were
  // left out.
  auto none = vesk_ui::build_neural_demo(5, 0);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->world.line_batch_list.at(0).vertices().empty());
}

TEST(scene3d_v2, CheckerTexture) {
  const std::vector<uint8_t> px = vesk_ui::checker_texture_64();
  // 64 × 64 pixels of 4 bytes each.
  ASSERT_EQ(px.size(), 16384u);
  // Pixels lie row by row: (16, 0) starts at byte 64, and (0, 1) at byte 256.
  auto at = [&](int x, int y) { return std::vector<int>(px.begin() + (y * 64 + x) * 4, px.begin() + (y * 64 + x) * 4 + 4); };
  EXPECT_EQ(at(0, 0), (std::vector<int>{38, 44, 56, 255}));
  EXPECT_EQ(at(16, 0), (std::vector<int>{210, 216, 226, 255}));
  // The squares are 16 pixels wide and the colour follows the parity of x/16 + y/16: 1 + 1 is even
  // like the corner, while (63, 15) gives 3 + 0, which is odd.
  EXPECT_EQ(at(16, 16), at(0, 0));
  EXPECT_EQ(at(63, 15), at(16, 0));
}

TEST(scene3d_v2, BatchErrorTexts) {
  constexpr size_t kMax = std::numeric_limits<size_t>::max();
  EXPECT_EQ(vesk_ui::batch_error_text(vesk3d::BatchError::invalid_byte_length(13, 12)),
            "invalid byte buffer length 13: must be a multiple of 12");
  // Start plus count exceeds size_t here. The end must stop at the largest value; a plain sum
  // would wrap around to 3 and print an end below the start.
  EXPECT_EQ(vesk_ui::batch_error_text(vesk3d::BatchError::range_out_of_bounds(kMax - 1, 5, 4)),
            "batch range [18446744073709551614..18446744073709551615) out of bounds for length 4");
  vesk3d::InstancedBatch batch(vesk3d::MeshKey::Box{1, 1, 1}, 4);
  // Index 4 is the first one past a batch of four, and a single instance is reported as a range of
  // length one.
  auto r = batch.set_instance(4, {0, 0, 0}, 1, {1, 1, 1, 1}, 0);
  ASSERT_FALSE(r);
  EXPECT_EQ(vesk_ui::batch_error_text(r.error()), "batch range [4..5) out of bounds for length 4");
}

TEST(scene3d_v2, CustomShaderTemplate) {
  const vesk3d::CustomShader s = vesk_ui::make_custom_shader("holo_fresnel", vesk_ui::v2_shader_body("holo_fresnel"));
  EXPECT_EQ(s.vs_entry, "vs_custom");
  EXPECT_EQ(s.ps_entry, "ps_custom");
  EXPECT_EQ(s.hlsl_source, vesk3d::custom_shader_source(vesk_ui::v2_shader_body("holo_fresnel")));
  // The renderer's buffers in their order, then the pixel stage's locals and the body.
  const std::string& t = s.hlsl_source;
  // Each search starts where the last piece was found, so the loop checks the order of the pieces
  // as well as their presence.
  size_t at = 0;
  for (const char* piece : {"cbuffer Draw : register(b0)", "float4x4 mvp;", "float4 flags;", "cbuffer Frame : register(b1)",
                            "float4 user_uniforms[4];", "float4 key_color;", "Texture2D base_map : register(t0);",
                            "Texture2D occlusion_map : register(t4);", "VertexOut vs_custom(VertexIn i)",
                            "float4 ps_custom(VertexOut i) : SV_TARGET", "float time = light_meta.z;", "pow(1.0 - saturate"}) {
    const size_t found = t.find(piece, at);
    // Has to stop the test: npos as the next starting point would make every later piece seem
    // missing.
    ASSERT_NE(found, std::string::npos) << piece;
    at = found;
  }
  EXPECT_TRUE(t.ends_with("return float4(c, 1.0);\n}\n"));
  for (const char* name : {"animated_water", "holo_scanner", "energy_shield"})
    EXPECT_NE(vesk_ui::v2_shader_body(name).find("return float4(c, 1.0);"), std::string::npos) << name;
  // The custom-shader preset's capsule reads the first user uniform.
  EXPECT_EQ(preset("demo08").world.user_uniforms[0], (vesk3d::Vec4{0.3f, 1.9f, 2.4f, 1.0f}));
}

TEST(scene3d_v2, WireframeFrameAndTheClock) {
  V2State s = preset("showcase");
  s.wireframe = true;
  const vesk3d::RenderFrame f = vesk_ui::v2_frame(s, 100, 0);
  // An empty list would let the loops below pass without checking a single draw.
  ASSERT_FALSE(f.draws.empty());
  ASSERT_FALSE(f.instanced.empty());
  for (const auto& d : f.draws) EXPECT_TRUE(d.wireframe);
  for (const auto& d : f.instanced) EXPECT_TRUE(d.wireframe);

  // The showcase clock starts at 0.5, so a quarter second brings it to 0.75. While paused, the
  // tick returns false and leaves the time alone.
  EXPECT_TRUE(vesk_ui::v2_tick(s, 0.25f));
  EXPECT_FLOAT_EQ(s.time, 0.75f);
  s.paused = true;
  EXPECT_FALSE(vesk_ui::v2_tick(s, 0.25f));
  EXPECT_FLOAT_EQ(s.time, 0.75f);

  // "bounce_spin": three tracks over two seconds, playing at once.
  V2State skinned = preset("demo05");
  ASSERT_EQ(skinned.animated.mixer.clips.size(), 1u);
  const vesk3d::AnimationClip& clip = skinned.animated.mixer.clips[0];
  EXPECT_EQ(clip.name, "bounce_spin");
  EXPECT_EQ(clip.tracks.size(), 3u);
  EXPECT_FLOAT_EQ(clip.duration, 2);
  ASSERT_EQ(skinned.animated.mixer.actions.size(), 1u);
  EXPECT_TRUE(skinned.animated.mixer.actions[0].playing);
  // One second is half of the two-second clip.
  EXPECT_TRUE(vesk_ui::v2_tick(skinned, 1.0f));
  // The animated object is found through the first track's target, so the order of the tracks
  // matters here. The lookup gives a pointer, which is checked before use.
  const vesk3d::WorldObject* box = skinned.world.object(clip.tracks[0].target);
  ASSERT_TRUE(box);
  EXPECT_NEAR(box->position[1], 2.6f, 1e-4f);  // the top of the bounce at 1 s
}

TEST(scene3d_v2, Xorshift) {
  // The second variable keeps a copy of the seed, since each call advances the state it is given.
  // Replaying from the copy must return the same number.
  uint64_t state = 0x123456789ABCDEF0ull, again = state;
  const float a = vesk_ui::xorshift_next(state);
  EXPECT_GE(a, 0.0f);
  EXPECT_LT(a, 1.0f);
  EXPECT_NE(state, again);
  EXPECT_EQ(vesk_ui::xorshift_next(again), a);
}

}  // namespace
