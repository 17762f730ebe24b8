// What nodes look like: material defaults, limits and maps, light settings, and Label3D labels.
#include <gtest/gtest.h>

#include "scene/readers.h"
#include "scene_support.h"

namespace {

using namespace vesk3d;
using tolva_test::compile_body;
using tolva_test::MemoryFiles;
using tolva_test::node_at;
using tolva_test::png_header;
using tolva_test::problem_texts;
using Lines = std::vector<std::string>;

// Numeric settings outside their range are pulled back silently, while values of the wrong kind
// are reported and replaced by the default.
TEST(Looks, MaterialDefaultsAndLimits) {
  MemoryFiles files;
  CompiledScene plain = compile_body("Box b1:\n", files);
  EXPECT_TRUE(plain.problems.empty());
  const SceneNode& b = node_at(plain, "b1");
  // These fractions are 0x9C, 0xA3 and 0xAF out of 255 (156 / 255 = 0.612), the same grey the tool
  // test expects as #9CA3AFFF.
  EXPECT_EQ(*b.color.fixed(), (Vec4{0.612f, 0.639f, 0.686f, 1.0f}));
  EXPECT_EQ(*b.opacity.fixed(), 1);
  EXPECT_EQ(b.roughness, 0.7f);
  EXPECT_EQ(b.metalness, 0);
  EXPECT_TRUE(b.cast_shadow && b.receive_shadow);
  EXPECT_EQ(b.uv_scale, (Vec2{1, 1}));
  EXPECT_FALSE(b.map || b.normal_map || b.metal_rough_map || b.occlusion_map);
  EXPECT_FALSE(b.shading.has_value());
  EXPECT_FALSE(b.transparent);

  // The props text is pasted after one four-space indent under Box b1, so a case with a second
  // property must carry its own newline and indent.
  struct Case {
    const char* props;
    bool transparent;
    Vec2 uv;
    Lines problems;
  };
  // An opacity below 1 makes the node transparent, and so does a bound one, whose value is not
  // known while compiling. Writing transparent = True does it even at full opacity. A single
  // uv_scale number fills both axes, so 2 gives {2, 2}. A uv_scale list with three entries or a
  // non-number is reported and leaves {1, 1} in place.
  const Case cases[] = {
      {"opacity = 0.5", true, {1, 1}, {}},
      {"opacity = 1\n    transparent = False", false, {1, 1}, {}},
      {"opacity = \"pump1.level\"", true, {1, 1}, {}},
      {"transparent = True", true, {1, 1}, {}},
      {"uv_scale = 2", false, {2, 2}, {}},
      {"uv_scale = [2, 3]", false, {2, 3}, {}},
      {"uv_scale = [2, 3, 4]", false, {1, 1}, {"V3D_VALUE_001 Box b1 的属性 uv_scale：要写成数或 [u, v]"}},
      {"uv_scale = [2, \"a\"]", false, {1, 1}, {"V3D_VALUE_001 Box b1 的属性 uv_scale：要写成 [u, v] 两个数"}},
      {"shading = \"PBR\"", false, {1, 1}, {"V3D_VALUE_001 Box b1 的属性 shading：要写成 flat、lit 或 pbr，得到 PBR"}},
      {"metalness = \"pump1.level\"", false, {1, 1},
       {"V3D_VALUE_001 Box b1 的属性 metalness：形状的尺寸要写成固定的数；要随状态变化请用 scale"}},
  };
  for (const Case& c : cases) {
    CompiledScene scene = compile_body(std::string("Box b1:\n    ") + c.props + "\n", files);
    const SceneNode& n = node_at(scene, "b1");
    EXPECT_EQ(n.transparent, c.transparent) << c.props;
    EXPECT_EQ(n.uv_scale, c.uv) << c.props;
    // The whole list is compared, so a case with an empty list also demands that nothing was
    // reported.
    EXPECT_EQ(problem_texts(scene), c.problems) << c.props;
  }

  // Each out-of-range number here goes to its nearest limit without a problem: metalness 2 becomes
  // 1, emissive 9 becomes 4 and roughness -1 becomes 0. The camel-case castShadow must reach the
  // same field as cast_shadow.
  CompiledScene clamped = compile_body("Box b1:\n    metalness = 2\n    emissive = 9\n    roughness = -1\n    clearcoat = 0.5\n"
                                       "    shading = flat\n    castShadow = False\n",
                                       files);
  EXPECT_TRUE(clamped.problems.empty());
  const SceneNode& c = node_at(clamped, "b1");
  EXPECT_EQ(c.metalness, 1);
  EXPECT_EQ(c.emissive, 4);
  EXPECT_EQ(c.roughness, 0);
  EXPECT_EQ(c.clearcoat, 0.5f);
  // The field is optional, so this comparison also fails when no shading was stored.
  EXPECT_EQ(c.shading, SceneShading::Flat);
  EXPECT_FALSE(c.cast_shadow);
}

TEST(Looks, TextureMaps) {
  MemoryFiles files;
  // The other two paths in the body are left out of the file map, so their reads fail while this
  // one succeeds.
  files.files["tex/steel.png"] = png_header(4, 4);
  CompiledScene scene = compile_body(
      "Box b1:\n    map = \"tex/none.png\"\n    normal_map = \"tex/n.png\"\n    occlusion_map = \"tex/steel.png\"\n", files);
  // One missing map does not stop the next from being read, and each gets its own problem. The
  // bracketed tail is the hint, which the tool prints as a separate field.
  EXPECT_EQ(problem_texts(scene), (Lines{
      "V3D_MAP_001 Box b1 的贴图 map = \"tex/none.png\" 读不了：找不到 tex/none.png [map 是工程里的相对路径，PNG 或 JPEG]",
      "V3D_MAP_001 Box b1 的贴图 normal_map = \"tex/n.png\" 读不了：找不到 tex/n.png [normal_map 是工程里的相对路径，PNG 或 JPEG]",
  }));
  const SceneNode& b = node_at(scene, "b1");
  EXPECT_TRUE(b.shape.has_value());  // drawn without the missing maps
  EXPECT_FALSE(b.map || b.normal_map);
  // The checks below dereference the map, so the test has to stop here if it is null.
  ASSERT_TRUE(b.occlusion_map);
  EXPECT_EQ(b.occlusion_map->name, "tex/steel.png");
  EXPECT_EQ(*b.occlusion_map->bytes, png_header(4, 4));
  EXPECT_FALSE(b.occlusion_map->raw);
  EXPECT_NE(b.occlusion_map->content_hash, 0u);
}

TEST(Looks, Lights) {
  MemoryFiles files;
  CompiledScene scene = compile_body(
      "PointLight p1:\n    intensity = -3\n    range = 40\n"
      "SpotLight s1:\n    inner_angle = 95\n    outer_angle = 10\n    direction = [0, -1, 1]\n    color = \"#FF000080\"\n"
      "SpotLight s2:\n    outer_angle = 95\n    direction = 3\n"
      "AmbientLight a1:\n    color = \"alarm ? #FF0000 : #FFFFFF\"\n",
      files);
  // The out-of-range intensity and angles are absent from this list because they are clamped
  // without a report. A colour that depends on state is refused for a light, although it is well
  // formed.
  EXPECT_EQ(problem_texts(scene), (Lines{
      "V3D_VALUE_001 SpotLight s2 的属性 direction：要写成 [x, y, z]",
      "V3D_VALUE_001 AmbientLight a1 的属性 color：灯光的颜色要写成固定的 \"#RRGGBB\"",
  }));
  const SceneNode& p1 = node_at(scene, "p1");
  EXPECT_EQ(p1.intensity, 0);
  EXPECT_EQ(p1.range, 40);
  const SceneNode& s1 = node_at(scene, "s1");
  // The written 95 is cut to 89, and the outer angle of 10 is then raised to 89 so that the cone's
  // outer edge is not inside its inner one.
  EXPECT_EQ(s1.inner_angle, 89);
  EXPECT_EQ(s1.outer_angle, 89);
  EXPECT_EQ(s1.direction, (Vec3{0, -1, 1}));
  // The light colour has three components, so the 80 alpha in #FF000080 is dropped.
  EXPECT_EQ(s1.light_color, (Vec3{1, 0, 0}));
  const SceneNode& s2 = node_at(scene, "s2");
  EXPECT_EQ(s2.inner_angle, 20);
  // The outer limit is 89.5, half a degree above the inner limit. The inner angle was not written
  // and keeps its default of 20.
  EXPECT_EQ(s2.outer_angle, 89.5f);
  // A direction that is not a list falls back to straight down.
  EXPECT_EQ(s2.direction, (Vec3{0, -1, 0}));
  EXPECT_EQ(node_at(scene, "a1").light_color, (Vec3{1, 1, 1}));
}

TEST(Looks, Labels) {
  MemoryFiles files;
  CompiledScene scene = compile_body(
      "Label3D none:\n    position = [0, 1, 0]\n"
      "Label3D plain:\n    text = 42\n    max_distance = 0\n"
      "Label3D card:\n    text = \"T-101  {tank1.level} m\"\n    style = callout\n    subtitle = \"{pump1.flow} m³/h\"\n"
      "Label3D big:\n    text = a\n    size = 100\n    leader_height = 300\n    priority = 2.5\n    max_distance = 30\n"
      "    background = \" none \"\n    border_color = \"#FF0000\"\n"
      "Label3D low:\n    text = b\n    priority = -2.5\n    style = Callout\n    color = 12\n"
      "Label3D bad:\n    text = \"{tank1.level\"\n    size = 20\n",
      files);
  Lines problems = problem_texts(scene);
  // Stops before the indexing below if the count is wrong, and prints the list so the extra or
  // lost problem can be seen.
  ASSERT_EQ(problems.size(), 3u) << testing::PrintToString(problems);
  EXPECT_EQ(problems[0], "V3D_VALUE_001 Label3D none 缺少 text [text = \"T-101  {tank1.level} m\"]");
  EXPECT_EQ(problems[1], "V3D_VALUE_001 Label3D low 的属性 style：要写成 plain 或 callout，得到 Callout");
  // Just the prefix is compared, so the wording of the template parser's detail can change without
  // breaking this test.
  EXPECT_TRUE(problems[2].starts_with("V3D_VALUE_001 Label3D bad 的属性 text：")) << problems[2];

  // Missing text and an unclosed brace both cost the node its label, but the node itself stays in
  // the scene.
  EXPECT_FALSE(node_at(scene, "none").label.has_value());
  EXPECT_FALSE(node_at(scene, "bad").label.has_value());

  const SceneLabel& plain = *node_at(scene, "plain").label;
  EXPECT_EQ(plain.text_source, "42");
  EXPECT_EQ(plain.style, LabelStyle::Plain);
  EXPECT_EQ(plain.size, 14);
  // A max_distance of 0 means no limit and is stored as an empty optional.
  EXPECT_FALSE(plain.max_distance.has_value());
  EXPECT_EQ(*plain.background->fixed(), (Vec4{0.06f, 0.09f, 0.16f, 0.78f}));
  EXPECT_EQ(*plain.color.fixed(), (Vec4{0.96f, 0.97f, 0.98f, 1.0f}));

  const SceneLabel& card = *node_at(scene, "card").label;
  EXPECT_EQ(card.style, LabelStyle::Callout);
  // Without a written size, a callout gets 13 where a plain label gets 14.
  EXPECT_EQ(card.size, 13);
  EXPECT_TRUE(card.avoid_overlap);
  EXPECT_EQ(card.leader_height, 44);
  EXPECT_EQ(*card.background->fixed(), (Vec4{0.055f, 0.085f, 0.125f, 0.84f}));
  EXPECT_EQ(card.subtitle_source, "{pump1.flow} m³/h");
  // The template splits into the literal before the brace, the tank1.level binding and the
  // trailing " m".
  EXPECT_EQ(card.text.pieces.size(), 3u);

  const SceneLabel& big = *node_at(scene, "big").label;
  EXPECT_EQ(big.size, 72);
  EXPECT_EQ(big.leader_height, 240);
  // Halves round away from zero: 2.5 becomes 3 here and -2.5 becomes -3 on the low label.
  EXPECT_EQ(big.priority, 3);
  EXPECT_EQ(big.max_distance, 30.0f);
  // The value is trimmed before it is compared, so " none " with spaces still removes the
  // background.
  EXPECT_FALSE(big.background.has_value());
  EXPECT_EQ(*big.border_color->fixed(), (Vec4{1, 0, 0, 1}));
  EXPECT_FALSE(big.accent.has_value());

  const SceneLabel& low = *node_at(scene, "low").label;
  EXPECT_EQ(low.priority, -3);
  // Style names are case-sensitive: Callout is reported and the label falls back to plain.
  EXPECT_EQ(low.style, LabelStyle::Plain);
}

TEST(Looks, CalloutWithoutBackground) {
  MemoryFiles files;
  CompiledScene scene = compile_body("Label3D t1:\n    text = x\n    style = callout\n    background = none\n"
                                     "    priority = 1e20\n",
                                     files);
  EXPECT_TRUE(scene.problems.empty());
  const SceneLabel& l = *node_at(scene, "t1").label;
  // An explicit none must win over the background that the callout style would otherwise supply.
  EXPECT_FALSE(l.background.has_value());
  // 1e20 does not fit a 32-bit int, so the priority saturates at the largest one.
  EXPECT_EQ(l.priority, 2147483647);
}

}  // namespace
