// The compile pipeline and the node compiler: root settings, kinds and places, paths, property
// names, placement, dimensions, scenarios, the blueprint plane, the file source and hostile trees.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "scene/compiler.h"
#include "scene_support.h"

namespace {

using namespace vesk3d;
using namespace vesk3d::scene;
using nlohmann::json;
namespace fs = std::filesystem;
using tolva_test::MemoryFiles;
using tolva_test::png_header;
using tolva_test::problem_lines;
using tolva_test::read_file;
using tolva_test::scene_def_of_text;

// Reads a scene text from the source tree, found through the TOLVA_SOURCE_DIR macro that the build
// defines, and turns it into a node tree. The line numbers in the expected problems are lines of
// these fixture files, so adding or removing a line in a fixture shifts the numbers in the test
// that uses it.
SceneDefNode fixture(const std::string& name) {
  return scene_def_of_text(read_file(std::string(TOLVA_SOURCE_DIR "/tests/fixtures/scenes/") + name));
}

using Lines = std::vector<std::string>;

// Pins the default of each setting on a Scene3D without properties. Later tests lean on these
// values: a refused property is expected to leave its default in place, so changing a default here
// also changes what RootSettings and RootSettingForms expect.
TEST(Compile, EmptyRootDefaults) {
  MemoryFiles files;
  CompiledScene scene = compile_scene(def_node_new("Scene3D", "scene"), files);
  EXPECT_TRUE(scene.problems.empty());
  // ASSERT rather than EXPECT, because the lines below index nodes[0]; on an empty list they would
  // read out of bounds.
  ASSERT_EQ(scene.nodes.size(), 1u);
  EXPECT_EQ(scene.nodes[0].kind, NodeKind::Root);
  EXPECT_EQ(scene.nodes[0].path, "scene");
  EXPECT_EQ(scene.path_index.at("scene"), 0u);
  // The default up axis is y, which is already the up axis of the drawing frame, so no turn is
  // needed and the matrix stays the identity.
  EXPECT_EQ(scene.up_matrix, kIdentity);
  const SceneSettings& s = scene.settings;
  EXPECT_EQ(s.up, UpAxis::Y);
  EXPECT_EQ(s.background, (Vec4{0.078f, 0.102f, 0.141f, 1.0f}));
  EXPECT_EQ(s.shading, SceneShading::Lit);
  EXPECT_EQ(s.shadow, ShadowMode::Contact);
  EXPECT_EQ(s.quality, std::nullopt);
  EXPECT_EQ(s.environment, SceneEnvironment::None);
  EXPECT_EQ(s.projection, Projection::Perspective);
  EXPECT_EQ(s.fov, 45);
  EXPECT_EQ(s.camera_yaw, 35);
  EXPECT_EQ(s.camera_pitch, 25);
  EXPECT_EQ(s.camera_distance, std::nullopt);
  EXPECT_EQ(s.camera_target, std::nullopt);
  EXPECT_FALSE(s.grid || s.outline || s.axes || s.hdr || s.fxaa || s.skybox);
  EXPECT_EQ(s.tone_mapping, ToneMapping::None);
  EXPECT_EQ(s.exposure, 1);
  EXPECT_EQ(s.bloom_threshold, 1);
  EXPECT_EQ(s.bloom_intensity, 0);
  EXPECT_FALSE(s.sky_zenith || s.sky_horizon || s.sky_ground);
  EXPECT_EQ(s.fog_mode, FogMode::Off);
  EXPECT_EQ(s.fog_color, (Vec3{0.65f, 0.72f, 0.8f}));
  EXPECT_EQ(s.fog_near, 10);
  EXPECT_EQ(s.fog_far, 80);
  EXPECT_EQ(s.fog_density, 0.04f);
  EXPECT_EQ(scene.blueprint, std::nullopt);
  EXPECT_EQ(s.blueprint_scale, 120);
  EXPECT_TRUE(s.blueprint_visible);
}

TEST(Compile, RootSettings) {
  MemoryFiles files;
  CompiledScene scene = compile_scene(fixture("root_settings.fm"), files);
  // Problems are compared as a whole list, so both their order and the absence of extra ones
  // count. The second field is the source line of the node, 2 for the root here, even when the
  // faulty text sits in one of its properties.
  EXPECT_EQ(problem_lines(scene), (Lines{
      "V3D_VALUE_001 2 scene: Scene3D scene 的属性 up：要写成 y 或 z，得到 x",
      "V3D_VALUE_001 2 scene: Scene3D scene 的属性 shading：要写成 flat、lit 或 pbr，得到 Lit",
      "V3D_VALUE_001 2 scene: Scene3D scene 的属性 fov：垂直视场角要在 1 到 170 度之间，得到 0.8（是不是写成了弧度？）",
      "V3D_VALUE_001 2 scene: Scene3D scene 的属性 camera：camera 里没有 zoom，可以写 target、distance、yaw、pitch",
  }));
  const SceneSettings& s = scene.settings;
  // 0.8 lies outside 1 to 170, so it is refused and the default 45 stays; it is not raised to 1.
  // The pitch two lines down behaves differently: it is clamped without a problem.
  EXPECT_EQ(s.fov, 45);
  EXPECT_EQ(s.camera_yaw, 90);
  EXPECT_EQ(s.camera_pitch, 90);  // the root pitch 120, clamped
  EXPECT_EQ(s.blueprint_scale, 80);
  EXPECT_EQ(s.fog_mode, FogMode::ExponentialSquared);
  EXPECT_EQ(s.fog_near, 5);
  EXPECT_EQ(s.fog_far, 80);
  EXPECT_EQ(s.tone_mapping, ToneMapping::Aces);
  EXPECT_EQ(s.background, argb_to_rgba(0xFF22C55E));
  // A sky colour has three channels, each a byte divided by 255: 0x3B is 59, and 59 / 255 is about
  // 0.231. The background above has four, with the alpha coming from the top byte of the ARGB
  // number.
  EXPECT_EQ(s.sky_zenith, (Vec3{0x3B / 255.0f, 0x82 / 255.0f, 0xF6 / 255.0f}));
  EXPECT_EQ(s.exposure, 0.05f);
}

TEST(Compile, RootSettingForms) {
  // One property set on an otherwise empty root, with the message expected first. Cases that
  // report several problems, or that change a setting without reporting one, get further checks in
  // the loop.
  struct Case {
    const char* property;
    json value;
    const char* problem;  // empty: none
  };
  // Covers three kinds of outcome: a value that is accepted, one that is refused with a message,
  // and one that is adjusted or ignored in silence. Letter case matters for some words and not for
  // others: "Z" passes as an up axis, but "Front" is refused as a camera preset.
  const Case cases[] = {
      {"up", "Z", ""},
      {"camera", "iso", ""},
      {"camera", "Front", "Scene3D scene 的属性 camera：预设要写成 front、back、side、left、top 或 iso，得到 Front"},
      {"camera", "[1, 2]", "Scene3D scene 的属性 camera：要写成预设名或 {target: [..], distance: .., yaw: .., pitch: ..}"},
      {"camera", "{target: 3}", "Scene3D scene 的属性 camera：target 要写成 [x, y, z]"},
      {"camera", "{distance: 0}", "Scene3D scene 的属性 camera：camera 里的 distance 要写成大于 0 的数"},
      {"fog", "{far: 0}", ""},
      {"fog", "linear", "Scene3D scene 的属性 fog：fog 要写成 {mode: \"linear\", color: \"#...\", near: 80, far: 450}"},
      {"fog", "{mode: Fast, depth: 2, color: a}",
       "Scene3D scene 的属性 fog：mode 要写成 none、linear、exp 或 exp2，得到 fast"},
      {"distance", -1, "Scene3D scene 的属性 distance：要大于 0，得到 -1"},
      {"target", "[1, 2]", "Scene3D scene 的属性 target：要写成 [x, y, z]"},
      {"background", "a ? #000000 : #ffffff", "Scene3D scene 的属性 background：背景色要写成固定的 \"#RRGGBB\""},
      {"tone_mapping", "Filmic", "Scene3D scene 的属性 tone_mapping：要写成 none、aces 或 reinhard，得到 filmic"},
      {"grid", "on", "Scene3D scene 的属性 grid：这里要写成 True 或 False"},
      {"blueprint_scale", "0.05", ""},
      {"blueprint_scale", "inf", ""},
      {"quality", "ultra", "Scene3D scene 的属性 quality：要写成 auto、high、medium 或 low，得到 ultra"},
      {"color", "not read here", ""},
      {"radius", "[oops", ""},  // not a root setting: ignored
  };
  MemoryFiles files;
  for (const Case& c : cases) {
    // A fresh root per case keeps one case's property out of the next; only the file source is
    // shared.
    SceneDefNode root = def_node_new("Scene3D", "scene");
    root.properties[c.property] = c.value;
    CompiledScene scene = compile_scene(root, files);
    // Only the first message is compared here. A case that yields more than one needs its own
    // block below, as the fog case with a wrong mode has.
    std::string first = scene.problems.empty() ? "" : scene.problems[0].message;
    EXPECT_EQ(first, c.problem) << c.property << " = " << c.value.dump();
    if (std::string(c.property) == "up") {
      EXPECT_EQ(scene.settings.up, UpAxis::Z);
      // In a z-up scene the scene's z becomes the frame's y and the scene's y becomes its negative
      // z. The point (1, 2, 3) therefore lands at z = -2.
      EXPECT_NEAR(mat4_transform_point(scene.up_matrix, {1, 2, 3})[2], -2, 1e-6);
    }
    if (c.value == "iso") {
      EXPECT_EQ(scene.settings.camera_pitch, 35.264f);
    }
    // A far distance of 0 is raised to 0.1 without a problem, so an empty problem text in the
    // table doesn't mean the value was taken as written.
    if (c.value == "{far: 0}") {
      EXPECT_EQ(scene.settings.fog_far, 0.1f);
    }
    // Both 0.05 and inf leave the default 120 and report nothing.
    if (std::string(c.property) == "blueprint_scale") {
      EXPECT_EQ(scene.settings.blueprint_scale, 120);
    }
    if (c.value == "{mode: Fast, depth: 2, color: a}") {
      // Stops before problems[1] and problems[2] are read if fewer were reported. The wrong mode
      // comes first, then the unknown key, then the colour, so one bad entry in the fog text
      // doesn't hide the others.
      ASSERT_EQ(scene.problems.size(), 3u);
      EXPECT_EQ(scene.problems[1].message, "Scene3D scene 的属性 fog：fog 里没有 depth，可以写 mode、color、near、far、density");
      EXPECT_EQ(scene.problems[2].message, "Scene3D scene 的属性 fog：color 要写成 \"#RRGGBB\"");
      EXPECT_EQ(scene.settings.fog_mode, FogMode::Off);
    }
  }
}

// Checks which faults cost a node its place in the scene and which only cost it a property, and
// that compiling goes on after each of them.
TEST(Compile, KindsPlacesAndNames) {
  MemoryFiles files;
  CompiledScene unknown = compile_scene(fixture("unknown_kind.fm"), files);
  EXPECT_EQ(problem_lines(unknown), (Lines{"V3D_TYPE_001 4 b1: 没有叫 box 的节点类型（b1） [是不是 Box？]"}));
  // A node of an unknown kind is dropped, so only the root is left; the near match Box is offered
  // as a hint and not used in its place.
  EXPECT_EQ(unknown.nodes.size(), 1u);

  CompiledScene scene = compile_scene(fixture("nodes.fm"), files);
  // The problems follow the lines of the fixture. A fault of type or place removes the node, while
  // a fault in a property keeps it: b3, with its unknown radiusTop, is still among the paths
  // below, but x1 and o1 are not. Step s1 shares its name with Sphere s1 without a name problem,
  // so step names are not held against node names.
  EXPECT_EQ(problem_lines(scene), (Lines{
      "V3D_NAME_001 8 b1: 名字 b1 已经用过，场景里名字不能重复",
      "V3D_PROP_002 9 b2: Box b2：yaw 和 rotation 里绕向上轴的角度不要同时写",
      "V3D_PROP_001 12 b3: Box b3 没有属性 radiusTop",
      "V3D_PROP_002 17 c1: Cylinder c1 的属性 radius_top 写了两次",
      "V3D_PROP_001 20 s1: Sphere s1 没有属性 radial_segments",
      "V3D_TYPE_001 23 x1: 没有叫 Xyz 的节点类型（x1）",
      "V3D_TYPE_002 25 s9: Step s9 只能写在 Scenario 里面",
      "V3D_TYPE_002 28 inner: Scenario inner 只能直接写在 Scene3D 下面",
      "V3D_TYPE_002 29 o1: Opening o1 只能写在 Wall 里面 [门和窗是墙上的洞：写在 Wall 下面]",
      "V3D_TYPE_002 31 m1: Mark m1 只能写在 Reference 里面 [标记是参考图上的点：写在 Reference 下面]",
      "V3D_TYPE_002 33 p1: Param p1 只能写在 Part 里面",
      "V3D_VALUE_001 35 b4: Box b4 的属性 scale：scale 要 3 个数，写了 2 个",
      "V3D_EXPR_001 35 b4: Box b4 的属性 visible：表达式 `a <` 表达式不完整",
      "V3D_VALUE_001 39 s1: Step s1 缺少 set（改哪个设备的哪个状态） [set = \"pump1.running\"]",
      "V3D_NAME_001 41 alpha: 剧本 alpha 写了两个",
  }));
  std::vector<std::string> paths;
  for (const SceneNode& n : scene.nodes) paths.push_back(n.path);
  // The order matters because the checks below address nodes by position: 1 is b1, 3 is b2 and 4
  // is b3. A new node in the fixture shifts these indexes.
  EXPECT_EQ(paths, (Lines{"scene", "b1", "g1", "b2", "b3", "c1", "s1", "g2", "b4"}));
  EXPECT_EQ(scene.nodes[2].children, std::vector<size_t>{});  // the second b1 is dropped
  EXPECT_EQ(scene.nodes[0].children, (std::vector<size_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  // path_index must be the exact inverse of the node list. A dropped node that still took an
  // index, or a duplicate that overwrote an entry, would fail here.
  for (size_t i = 0; i < scene.nodes.size(); ++i) EXPECT_EQ(scene.path_index.at(scene.nodes[i].path), i);

  // yaw in a z-up scene turns about z.
  auto rotation = [&](size_t i) {
    std::string out;
    // Each component is either a fixed number or a live expression, so the text shows the number
    // in the first case and the source of the expression in the second.
    for (const LiveNumber& n : scene.nodes[i].rotation) out += (n.fixed() ? format_number(*n.fixed()) : n.expr()->text) + " ";
    return out;
  };
  EXPECT_EQ(rotation(1), "0 0 90 ");
  // b2 was reported for giving the turn twice, yet it stays in the scene and ends with a single
  // turn of 45 about z; the two angles are not left out altogether.
  EXPECT_EQ(rotation(3), "0 0 45 ");
  EXPECT_EQ(rotation(4), "10 0 90 ");
  // The expression must be there before its text is read. A live position keeps its source text
  // instead of being worked out at compile time, since tank1.level has no fixed value here.
  ASSERT_TRUE(scene.nodes[1].position[1].expr());
  EXPECT_EQ(scene.nodes[1].position[1].expr()->text, "tank1.level * 0.01");
  EXPECT_EQ(*scene.nodes[4].scale[2].fixed(), 2);
  // The second alpha and the nested inner are both refused, which leaves the first alpha.
  EXPECT_EQ(scene.scenarios.size(), 1u);
}

// Tests the step that maps written property names to the names the compiler reads, without
// compiling a scene. Aliases depend on the node kind, so the same spelling can lead to different
// names.
TEST(Compile, PropertyNames) {
  MemoryFiles files;
  SceneCompiler c(files);
  // Shows the outcome of one check as text: the accepted name=value pairs, then each problem after
  // a bar with its hint in brackets. The type must be a known kind, because the result of
  // find_node_kind is used without a test.
  auto index_of = [&](const char* type, std::vector<std::pair<std::string, json>> props) {
    SceneDefNode def = def_node_new(type, "n");
    for (auto& [k, v] : props) def.properties[k] = v;
    // The compiler is shared by all calls of this lambda, so problems from the previous call would
    // show up in this one if they were not cleared.
    c.problems.clear();
    PropIndex index = check_node_properties(c, def, find_node_kind(type)->kind);
    std::string out;
    for (const auto& [name, value] : index) out += name + "=" + value->dump() + " ";
    for (const SceneProblem& p : c.problems) out += "| " + p.message + (p.hint ? " [" + *p.hint + "]" : "");
    return out;
  };
  EXPECT_EQ(index_of("Sphere", {{"widthSegments", 24}, {"heightSegments", 12}}), "rings=12 segments=24 ");
  // On a Torus radialSegments means the tube and tubularSegments the ring, so 8 goes to
  // tube_segments and 30 to segments. On the Cone below, radialSegments goes to segments instead.
  EXPECT_EQ(index_of("Torus", {{"radialSegments", 8}, {"tubularSegments", 30}}), "segments=30 tube_segments=8 ");
  EXPECT_EQ(index_of("Cone", {{"radialSegments", 8}}), "segments=8 ");
  EXPECT_EQ(index_of("Box", {{"CastShadow", false}, {"colour", "red"}}),
            "cast_shadow=false | Box n 没有属性 colour [是不是 color？]");
  EXPECT_EQ(index_of("Part", {{"flowRate", 3}}), "flow_rate=3 ");
  EXPECT_EQ(index_of("Opening", {{"position", 1}}), "| Opening n 没有属性 position");
  // Both spellings lead to one name, which can hold only one value: the 2 from radius_top is kept
  // and the clash is reported.
  EXPECT_EQ(index_of("Cylinder", {{"radiusTop", 1}, {"radius_top", 2}}),
            "radius_top=2 | Cylinder n 的属性 radius_top 写了两次");

  EXPECT_EQ(canonical_prop_name(NodeKind::Box, "bloomThreshold"), "bloom_threshold");
  // A name already in snake case is not treated as an alias. That is why Sphere s1 in the nodes
  // fixture gets an unknown property for radial_segments, although widthSegments works on a
  // Sphere.
  EXPECT_EQ(canonical_prop_name(NodeKind::Box, "radial_segments"), "radial_segments");
  const std::vector<std::string> kinds = {"Box", "Cylinder", "Floor"};
  // Suggestions tolerate a difference in case and a small slip such as two swapped letters, but
  // give nothing when no kind is near. The name of 10000 letters checks that a very long one also
  // ends without a suggestion.
  EXPECT_EQ(closest_name("box", kinds), "Box");
  EXPECT_EQ(closest_name("Cylindre", kinds), "Cylinder");
  EXPECT_EQ(closest_name("Xyz", kinds), std::nullopt);
  EXPECT_EQ(closest_name(std::string(10000, 'b'), kinds), std::nullopt);
}

// A Box b1 of 1 × 1 × 1 with the given scale, then `dimensions`.
std::pair<std::string, Lines> dimensioned(json scale, json dims) {
  MemoryFiles files;
  SceneCompiler c(files);
  // A placeholder for the root, so that the box gets index 1, the index given to apply_dimensions
  // below.
  c.nodes.push_back(SceneNode{});
  SceneDefNode def = def_node_new("Box", "b1");
  def.line = 4;
  // A null scale stands for a property that was not written; putting null into the map would test
  // something else.
  if (!scale.is_null()) def.properties["scale"] = scale;
  def.properties["dimensions"] = dims;
  PropIndex props = check_node_properties(c, def, NodeKind::Box);
  SceneNode node;
  node.kind = NodeKind::Box;
  node.shape = MeshKey(MeshKey::Box{1, 1, 1});
  PropertySite at{c.problems, def, props};
  // The scale has to be read before the dimensions are applied, because the size factor is
  // combined with it. A scale that can't be read would leave the node's default.
  if (auto s = read_live_vec3(at, "scale", true)) node.scale = *s;
  c.nodes.push_back(node);
  // The node must already be in the list, since it is looked up by its index and its scale is
  // changed in place; the result is read from c.nodes[1], not from the local copy.
  apply_dimensions(c, def, props, 1);
  std::string out;
  for (const LiveNumber& n : c.nodes[1].scale) out += (n.fixed() ? format_number(*n.fixed()) : "expr") + " ";
  // problem_lines takes a compiled scene, so the problems are copied into an empty one just to be
  // printed.
  CompiledScene shown;
  shown.problems = c.problems;
  return {out, problem_lines(shown)};
}

TEST(Compile, Dimensions) {
  // The box is 1 wide, so a width of 2 gives the factor 2, which multiplies the written scale: 2 *
  // 3 = 6. The other axes have factor 1 and stay at 3.
  EXPECT_EQ(dimensioned(3, json::array({2, 1, 1})), std::pair(std::string("6 3 3 "), Lines{}));
  // One size that is not above 0 refuses the whole property, so the two valid axes are left alone
  // as well and the scale stays 3 on each axis.
  EXPECT_EQ(dimensioned(3, json::array({0, 1, 1})),
            std::pair(std::string("3 3 3 "), Lines{"V3D_VALUE_001 4 b1: Box b1 的属性 dimensions：尺寸要大于 0，得到 0"}));
  // The factors are 10, 1 and 1, so the largest is 10 times the smallest. That is a warning only:
  // the scale is still applied. The factor of 2 in the first case stays below the limit.
  EXPECT_EQ(dimensioned(nullptr, json::array({10, 1, 1})),
            std::pair(std::string("10 1 1 "),
                      Lines{"V3D_SCALE_002 4 b1: Box b1 用 dimensions 缩放后三个方向的比例相差 10.0 倍，形状会明显变形 "
                            "[是不是单位写错了，或者该换一个零件？] (warning)"}));
  // A scale given as an expression has no value to multiply at compile time. The size factors take
  // its place, and no problem is reported.
  EXPECT_EQ(dimensioned("s", json::array({2, 2, 2})), std::pair(std::string("2 2 2 "), Lines{}));
  EXPECT_EQ(dimensioned(nullptr, json::array({1, "a", 1})),
            std::pair(std::string("1 1 1 "), Lines{"V3D_VALUE_001 4 b1: Box b1 的属性 dimensions：尺寸要写成固定的数"}));

  // Through the whole compile: boxes are measured by their mesh, a shapeless group keeps every
  // factor 1.
  MemoryFiles files;
  CompiledScene scene = compile_scene(fixture("placement.fm"), files);
  EXPECT_EQ(problem_lines(scene), (Lines{
      "V3D_SCALE_002 6 stretched: Box stretched 用 dimensions 缩放后三个方向的比例相差 10.0 倍，形状会明显变形 "
      "[是不是单位写错了，或者该换一个零件？] (warning)",
      "V3D_VALUE_001 8 flat: Box flat 的属性 dimensions：尺寸要大于 0，得到 0",
      "V3D_VALUE_001 11 live: Box live 的属性 dimensions：尺寸要写成固定的数",
  }));
  EXPECT_EQ(*scene.nodes[1].scale[0].fixed(), 6);
  EXPECT_EQ(*scene.nodes[5].scale[0].fixed(), 1);
}

// Builds the node list by hand as a chain 0, 1, 2, so that the bounds can be checked apart from
// the reading of a scene.
TEST(Compile, SubtreeBoundsFollowChildPlacement) {
  MemoryFiles files;
  SceneCompiler c(files);
  c.up_is_z = true;
  c.nodes.resize(3);
  c.nodes[0].children = {1};
  c.nodes[1].children = {2};
  c.nodes[2].shape = MeshKey(MeshKey::Box{2, 2, 2});
  c.nodes[2].position = fixed_vec3({0, 0, 5});                                   // z up: y of the frame
  c.nodes[2].scale[0] = LiveExpr{"k", *parse_scene_expr_plain("missing * 2")};  // unknown: counts as 1
  Aabb box = node_subtree_bounds(c, 1);
  // The box reaches 1 to each side of its centre. The centre is at z = 5 in the scene, which is y
  // = 5 in the frame, so y runs from 4 to 6. Were the unknown x scale counted as 0, x would shrink
  // to a point instead of running from -1 to 1.
  const float expected[2][3] = {{-1, 4, -1}, {1, 6, 1}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(box.min[i], expected[0][i], 1e-5);
    EXPECT_NEAR(box.max[i], expected[1][i], 1e-5);
  }
  EXPECT_TRUE(node_subtree_bounds(c, 2).min[0] == -1);
}

// The device that the steps of the scenarios fixture aim at. Its range of 0 to 100 makes the value
// 150 fail, its boolean state makes "maybe" fail, and its two names are the ones listed in the
// message for the misspelt sped.
SceneDevice pump() {
  SceneDevice d;
  d.path = "pump1";
  d.scope = "pump1.";
  ParamDecl speed;
  speed.name = "speed";
  speed.min = 0;
  speed.max = 100;
  d.params.push_back(speed);
  ParamDecl running;
  running.name = "running";
  running.type = ParamType::Boolean;
  d.states.push_back(running);
  d.values = {{"speed", ExprValue::number(0)}, {"running", ExprValue::boolean(false)}};
  return d;
}

TEST(Compile, Scenarios) {
  MemoryFiles files;
  SceneCompiler c(files);
  // The device is added before compiling because each step looks up its target among the known
  // devices. Without it, valid steps would be reported as pointing at a stranger too.
  c.devices.push_back(pump());
  CompiledScene scene = compile_scene_in(c, fixture("scenarios.fm"));
  EXPECT_EQ(problem_lines(scene), (Lines{
      "V3D_VALUE_001 25 too_fast: Step too_fast 的属性 value：pump1.speed 在 0 到 100 之间，得到 150",
      "V3D_VALUE_001 29 no_at: Step no_at 缺少 at（第几秒）",
      "V3D_VALUE_001 31 negative: Step negative 的属性 at：要写成秒，0 或更大的数",
      "V3D_VALUE_001 35 no_dot: Step no_dot 的属性 set：要写成 \"设备.状态\"，比如 \"pump1.running\"，得到 pump1",
      "V3D_REF_001 38 stranger: Step stranger 的 set 指的设备 pmup1 不在场景里 [是不是 pump1？]",
      "V3D_REF_001 42 nameless: Step nameless：设备 pump1 没有参数或状态 sped（有：speed、running） [是不是 speed？]",
      "V3D_VALUE_001 46 no_value: Step no_value 缺少 value",
      "V3D_VALUE_001 49 bad_bool: Step bad_bool 的属性 value：要写成 True 或 False，得到 maybe",
      "V3D_TYPE_002 53 b1: Scenario alpha 里只能写 Step，Box b1 不行",
      "V3D_NAME_001 54 alpha: 剧本 alpha 写了两个",
      "V3D_REF_001 2 scene: scenario = \"stat\"：场景里没有这个剧本（Scenario） [是不是 start？]",
  }));
  ASSERT_EQ(scene.scenarios.size(), 2u);
  const CompiledScenario& alpha = scene.scenarios[0];
  EXPECT_EQ(alpha.line, 4u);
  std::string order;
  for (const ScenarioStep& s : alpha.steps) order += s.name + "@" + format_number(s.at) + " ";
  // Steps are sorted by time, and the two at second 2 appear as tied_a, then tied_b. Faulty steps
  // are left out one by one, so the valid ones of the same scenario still run.
  EXPECT_EQ(order, "first@1 tied_a@2 tied_b@2 middle@3 late@5 ");
  EXPECT_EQ(alpha.steps[0].device, "pump1");
  EXPECT_EQ(alpha.steps[0].param, "running");
  // Values are turned into the type of their target, so a boolean state holds a boolean rather
  // than the text that was written.
  EXPECT_EQ(alpha.steps[0].value, ExprValue::boolean(true));
  EXPECT_EQ(alpha.steps[4].value, ExprValue::number(50));
  EXPECT_EQ(scene.scenarios[1].name, "start");

  // The root scenario: quotes dropped, an empty name ignored, a known one accepted.
  for (const char* name : {"\"\"", "start", "\"start\""}) {
    SceneDefNode root = def_node_new("Scene3D", "scene");
    root.properties["scenario"] = name;
    root.children.push_back(def_node_new("Scenario", "start"));
    EXPECT_TRUE(compile_scene(root, files).problems.empty()) << name;
  }
}

// A blueprint becomes an extra floor node that carries the picture. The cases check its size, its
// flags and when it is not made at all.
TEST(Compile, BlueprintPlane) {
  MemoryFiles files;
  files.files["plan.png"] = png_header(800, 400);
  // Forty equal bytes are a file that exists but has no picture size to read, unlike none.png,
  // which isn't there at all.
  files.files["odd.bin"] = Bytes(40, 7);
  // The scale is a json value so that both numbers and texts with a unit can be given. The z-up
  // root is there to show that the plane ignores the up axis.
  auto compile = [&](const char* picture, json scale, bool visible) {
    SceneDefNode root = def_node_new("Scene3D", "scene");
    root.properties["blueprint"] = picture;
    root.properties["blueprint_scale"] = scale;
    root.properties["blueprint_visible"] = visible;
    root.properties["up"] = "z";
    root.children.push_back(def_node_new("Group", "g"));
    return compile_scene(root, files);
  };
  // The blanks around the name are trimmed; without that, the file source would be asked for a
  // name it doesn't hold.
  CompiledScene scene = compile(" plan.png ", 80, true);
  EXPECT_TRUE(scene.problems.empty());
  ASSERT_EQ(scene.nodes.size(), 3u);
  const SceneNode& plane = scene.nodes[2];
  EXPECT_EQ(plane.path, "__blueprint_plane");
  EXPECT_EQ(plane.kind, NodeKind::Floor);
  EXPECT_EQ(scene.nodes[0].children, (std::vector<size_t>{1, 2}));
  // The plane is a child of the root, so it is reached when the tree is walked, but it can't be
  // found by path as written nodes can.
  EXPECT_EQ(scene.path_index.count("__blueprint_plane"), 0u);
  // The scale is the width of the plane, and the depth follows from the picture's proportions: 80
  // * 400 / 800 = 40.
  EXPECT_EQ(plane.shape, MeshKey(MeshKey::Floor{80, 40}));
  EXPECT_EQ(*plane.position[1].fixed(), 0.02f);
  EXPECT_FALSE(plane.in_scene_space);  // lifted in the drawing frame, whatever the up axis
  EXPECT_TRUE(plane.transparent && !plane.pickable && !plane.cast_shadow && !plane.receive_shadow);
  EXPECT_EQ(*plane.opacity.fixed(), 0.85f);
  EXPECT_EQ(plane.shading, SceneShading::Flat);
  ASSERT_TRUE(plane.map);
  EXPECT_EQ(plane.map->name, "plan.png");
  EXPECT_EQ(plane.map->bytes->size(), 24u);
  EXPECT_EQ(scene.blueprint, "plan.png");

  // Without a readable size the depth falls back to 0.65 of the width: 80 * 0.65 = 52.
  EXPECT_EQ(compile("odd.bin", "80", true).nodes[2].shape, MeshKey(MeshKey::Floor{80, 52}));
  // A width that is too small gives way to the default 120, and the depth becomes 120 * 400 / 800
  // = 60. On the next line "0.5m" yields a plane 1 wide and 0.5 deep.
  EXPECT_EQ(compile("plan.png", "0.05mm", true).nodes[2].shape, MeshKey(MeshKey::Floor{120, 60}));
  EXPECT_EQ(compile("plan.png", "0.5m", true).nodes[2].shape, MeshKey(MeshKey::Floor{1, 0.5f}));
  EXPECT_EQ(compile("plan.png", 80, false).nodes.size(), 2u);
  // A picture that can't be found leaves out the plane without a problem, so callers can't tell it
  // from a hidden one by the problem list.
  CompiledScene missing = compile("none.png", 80, true);
  EXPECT_EQ(missing.nodes.size(), 2u);
  EXPECT_TRUE(missing.problems.empty());
}

TEST(Compile, PictureSize) {
  EXPECT_EQ(picture_size(png_header(800, 400)), (std::pair<uint32_t, uint32_t>{800, 400}));
  // A side of 0 counts as no size. Passing it on would make the plane's proportions meaningless,
  // or divide by zero.
  EXPECT_EQ(picture_size(png_header(0, 400)), std::nullopt);
  // A JPEG keeps its size in one of its later segments, so the reader has to step from segment to
  // segment by their lengths. The changed length below must end the walk without reading past the
  // buffer.
  Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0, 0, 0xFF, 0xFF, 0xFF, 0xC0, 0x00, 0x11, 8, 0x01, 0x2C, 0x02, 0x58, 3, 0, 0};
  EXPECT_EQ(picture_size(jpeg), (std::pair<uint32_t, uint32_t>{600, 300}));
  jpeg[5] = 0xFF;  // a segment length past the end
  EXPECT_EQ(picture_size(jpeg), std::nullopt);
  EXPECT_EQ(picture_size(Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}), std::nullopt);
}

TEST(Compile, ProjectFileSourceStaysInsideTheProject) {
  // The process id in the name keeps test runs that happen at the same time out of each other's
  // folders.
  fs::path base = fs::temp_directory_path() / ("tolva-scene-files-" + std::to_string(getpid()));
  fs::create_directories(base / "project" / "parts");
  // The stream is a temporary, so it is flushed and closed at the end of the statement and the
  // file is complete before anything reads it.
  std::ofstream(base / "secret.fm") << "Part secret:\n";
  std::ofstream(base / "project" / "parts" / "pump.fm") << "Part pump:\n";
  // The byte e9 followed by a colon is not valid UTF-8, which needs a continuation byte there. The
  // colon also ends the hex escape.
  std::ofstream(base / "project" / "parts" / "latin1.fm") << "Part caf\xe9:\n";
  // The link lies inside the project by name but leads to a file outside it, so comparing the path
  // text alone would not catch it.
  fs::create_symlink(base / "secret.fm", base / "project" / "parts" / "link.fm");
  auto files = project_file_source((base / "project").string());
  EXPECT_EQ(*files->read_part_text("parts/pump.fm"), "Part pump:\n");
  EXPECT_EQ(*files->read_part_text("parts\\pump.fm"), "Part pump:\n");
  EXPECT_EQ(files->read_part_text("parts/latin1.fm").error(), "零件文件 parts/latin1.fm 不是 UTF-8 文本");
  EXPECT_EQ(files->read_part_text("missing.fm").error(), "找不到零件文件 missing.fm");
  // Each of these paths gets the same answer as an absent file, with the path repeated as it was
  // written. The last one is a folder, which exists but has no bytes to read.
  for (std::string path : std::vector<std::string>{"../secret.fm", "parts/../../secret.fm", "parts/link.fm",
                                                   (base / "secret.fm").string(), "parts"})
    EXPECT_EQ(files->read_asset_bytes(path).error(), "找不到 " + path) << path;
  EXPECT_EQ(files->read_asset_bytes("parts/pump.fm")->size(), 11u);
  fs::remove_all(base);
}

TEST(Compile, HostileTreesEndInProblems) {
  // Deep nesting: refused at the limit, with the blocks above it compiled.
  std::string text = "Form F:\n    Scene3D scene:\n";
  // Each group is indented four blanks more than the one before, so each is nested in the previous
  // one and the tree is 3000 levels deep.
  for (int i = 0; i < 3000; ++i) text += std::string(8 + 4 * i, ' ') + "Group g" + std::to_string(i) + ":\n";
  MemoryFiles files;
  CompiledScene deep = compile_scene(scene_def_of_text(text), files);
  // One problem for the whole cut-off branch, not one for each of the groups inside it.
  ASSERT_EQ(deep.problems.size(), 1u);
  EXPECT_EQ(deep.problems[0].message, "Group g100 套得太深：节点最多套 100 层，里面的都没有编译");
  // The root plus g0 to g99 makes 101 nodes; g100 is the first one refused.
  EXPECT_EQ(deep.nodes.size(), 101u);

  // Junk everywhere still gives the root and reports.
  SceneDefNode junk = def_node_new("Scene3D", "");
  junk.properties["fov"] = json::array({json::object({{"a", nullptr}})});
  junk.properties["camera"] = json::object({{"yaw", "9e99"}, {"target", json::array({1, 2, "x"})}});
  SceneDefNode box = def_node_new("Box", "");
  box.properties["position"] = "[[[[[[";
  // The 5000 open brackets go through the expression parser, which has to refuse them by its own
  // nesting limit; the node limit above doesn't apply here.
  box.properties["rotation"] = std::string(5000, '(') + "1";
  junk.children.push_back(box);
  junk.children.push_back(def_node_new("", "\xff\xfe"));
  CompiledScene out = compile_scene(junk, files);
  ASSERT_GE(out.nodes.size(), 1u);
  EXPECT_EQ(out.nodes[0].kind, NodeKind::Root);
  // A lower bound, because the point is that compiling ends with a root and reports, not how each
  // piece of junk is worded.
  EXPECT_GE(out.problems.size(), 5u);
}

}  // namespace
