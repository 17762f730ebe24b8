// Floor plans and marks: the picture record and node, scales, mark records and discs, the mark
// check, the picture size cap of the project files, and the tolva-scene views of all of it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "run_program.h"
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
namespace fs = std::filesystem;

// A JPEG header whose frame header follows an APP0 segment and two fill bytes.
Bytes jpeg_header(uint16_t w, uint16_t h) {
  // Height is written before width, high byte first, as the frame header stores them: 600 becomes
  // 2, 88 and 1000 becomes 3, 232. A reader that swaps the two would turn the plan on its side.
  return {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0, 0, 0xFF, 0xFF, 0xFF, 0xC0, 0x00, 0x11, 8,
          static_cast<uint8_t>(h >> 8), static_cast<uint8_t>(h), static_cast<uint8_t>(w >> 8), static_cast<uint8_t>(w),
          3, 0, 0};
}
// It has a real GIF signature, so a Reference to it fails on its format and not because the file
// is missing.
Bytes gif_header() { return {'G', 'I', 'F', '8', '9', 'a', 0xE8, 0x03, 0x58, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}; }

// The PNG and the JPEG have the same 1000 by 600 size, so expected positions do not depend on
// which one a test uses. No none.png is added, and PictureFaults depends on that.
MemoryFiles plan_files() {
  MemoryFiles files;
  files.files["plan.png"] = png_header(1000, 600);
  files.files["plan.jpg"] = jpeg_header(1000, 600);
  files.files["plan.gif"] = gif_header();
  return files;
}

// Each axis is dereferenced without a check, so use this only on nodes whose three coordinates are
// constants.
Vec3 fixed_position(const SceneNode& n) { return {*n.position[0].fixed(), *n.position[1].fixed(), *n.position[2].fixed()}; }

TEST(Reference, PlanPictureAndMark) {
  MemoryFiles files = plan_files();
  // Both marks stand before the Box they point to, so a mark's device must be found wherever it is
  // declared in the body.
  CompiledScene scene = compile_body("Reference plan:\n    source = \"plan.png\"\n    scale = 0.02\n"
                                     "    Mark pump1:\n        pixel = [500, 300]\n"
                                     "    Mark tank:\n        of = pump1\n        box = [300, 200, 100, 50]\n"
                                     "Box pump1:\n    tag = \"P-1\"\n",
                                     files);
  EXPECT_TRUE(scene.problems.empty()) << testing::PrintToString(problem_texts(scene));
  const SceneNode& plan = node_at(scene, "plan");
  ASSERT_TRUE(plan.picture);
  EXPECT_EQ(plan.picture->width, 1000u);
  EXPECT_EQ(plan.picture->height, 600u);
  EXPECT_EQ(plan.picture->scale, 0.02f);
  EXPECT_EQ(plan.picture->tolerance, 0.1f);
  EXPECT_EQ(*plan.scale[0].fixed(), 1);  // metres per pixel, not a size factor

  const SceneNode& picture = node_at(scene, "plan/picture");
  // Children are indexes into scene.nodes, and the generated picture node comes ahead of the
  // written marks.
  EXPECT_EQ(scene.nodes[plan.children.front()].path, "plan/picture");
  EXPECT_EQ(picture.kind, NodeKind::Floor);
  // The floor is the picture in metres: 1000 * 0.02 = 20 wide and 600 * 0.02 = 12 deep.
  EXPECT_EQ(picture.shape, MeshKey(MeshKey::Floor{20, 12}));
  // The floor is placed by its centre, so half its size, (10, 6), puts pixel [0, 0] at the plan's
  // own origin. The 0.003 lift keeps it off the ground plane and below the marks at 0.006.
  EXPECT_EQ(fixed_position(picture), (Vec3{10, 0.003f, 6}));
  EXPECT_EQ(*picture.opacity.fixed(), 0.6f);
  // Follows from the default opacity of 0.6 checked above.
  EXPECT_TRUE(picture.transparent);
  EXPECT_FALSE(picture.pickable || picture.receive_shadow || picture.in_scene_space);
  EXPECT_EQ(picture.shading, SceneShading::Flat);
  ASSERT_TRUE(picture.map);
  EXPECT_EQ(picture.map->name, "plan.png");
  // 24 bytes is the whole of png_header, so the map holds the file's own bytes and no decoded
  // pixels.
  EXPECT_EQ(picture.map->bytes->size(), 24u);

  const SceneNode& mark = node_at(scene, "plan/pump1");
  // Pixel [500, 300] times 0.02 is (10, 6), the middle of the picture.
  EXPECT_EQ(fixed_position(mark), (Vec3{10, 0.006f, 6}));
  EXPECT_EQ(mark.shape, MeshKey(MeshKey::Cylinder{0.12f, 0.12f, 0.004f, 24, false}));
  // This mark has no of property, so its own name serves as the device name.
  EXPECT_EQ(mark.mark->of, "pump1");
  EXPECT_EQ(mark.mark->kind, MarkKind::Pixel);
  EXPECT_FALSE(mark.pickable || mark.cast_shadow || mark.in_scene_space);

  const MarkSpec& box = *node_at(scene, "plan/tank").mark;
  EXPECT_EQ(box.kind, MarkKind::Box);
  // The corners were written as [300, 200, 100, 50], the far one first. They are sorted on each
  // axis, so min stays at or below max whichever corner comes first.
  EXPECT_EQ((std::array{box.min_u, box.min_v, box.max_u, box.max_v}), (std::array{100.0f, 50.0f, 300.0f, 200.0f}));
  EXPECT_EQ((std::pair{box.center_u, box.center_v}), (std::pair{200.0f, 125.0f}));
  // A box mark sits at the box centre: pixel (200, 125) times 0.02 is (4, 2.5).
  EXPECT_EQ(fixed_position(node_at(scene, "plan/tank")), (Vec3{4, 0.006f, 2.5f}));
}

TEST(Reference, ScalesOriginsAndDiscs) {
  MemoryFiles files = plan_files();
  // Props must be whole lines with a four-space indent and a final newline. Every body built here
  // also has Mark m with no device named m, so even a good reference reports one problem.
  auto reference = [&](const std::string& props) {
    return compile_body("Reference plan:\n    source = \"plan.jpg\"\n" + props + "    Mark m:\n        pixel = [0, 0]\n", files);
  };
  // std::get throws if the mark's shape is anything but a cylinder, which fails the test.
  auto disc = [](const CompiledScene& s) { return std::get<MeshKey::Cylinder>(node_at(s, "plan/m").shape->shape).radius_top; };

  // The two points are 620 - 120 = 500 pixels apart on one row, so the scale is 12.5 / 500 = 0.025
  // metres per pixel.
  CompiledScene from = reference("    scale_from = {a: [120, 80], b: [620, 80], distance: 12.5}\n    origin = [100, 40]\n");
  EXPECT_EQ(problem_texts(from), (Lines{"V3D_REF_001 Mark m 标的设备 m 不在场景里（标记的名字或 of 要是设备的名字）"}));
  EXPECT_FLOAT_EQ(node_at(from, "plan").picture->scale, 0.025f);
  // The origin pixel becomes the plan's zero point, so pixel [0, 0] moves to (-2.5, -1) in metres.
  EXPECT_EQ(fixed_position(node_at(from, "plan/m")), (Vec3{-100 * 0.025f, 0.006f, -40 * 0.025f}));
  // The picture must shift by the same origin as the marks or the two would drift apart: its
  // centre pixel (500, 300) less (100, 40) is (400, 260).
  EXPECT_EQ(fixed_position(node_at(from, "plan/picture")), (Vec3{400 * 0.025f, 0.003f, 260 * 0.025f}));

  // The three radii fit six pixels held between 0.04 and 0.2 metres: six pixels would be 0.03
  // here, 0.12 at scale 0.02 and 0.3 at scale 0.05.
  EXPECT_EQ(disc(reference("    scale = 0.005\n")), 0.04f);
  EXPECT_EQ(disc(reference("    scale = 0.02\n")), 0.12f);
  EXPECT_EQ(disc(reference("    scale = 0.05\n")), 0.2f);
  // both written: scale wins and scale_from is not read
  EXPECT_EQ(node_at(reference("    scale = 0.05\n    scale_from = 3\n"), "plan").picture->scale, 0.05f);

  CompiledScene opaque = reference("    scale = 0.02\n    opacity = 1.5\n    tolerance = 0.3\n");
  EXPECT_EQ(*node_at(opaque, "plan/picture").opacity.fixed(), 1);
  // The opacity of 1.5 is clamped to 1 first, and transparency is decided from the clamped value.
  EXPECT_FALSE(node_at(opaque, "plan/picture").transparent);
  EXPECT_EQ(node_at(opaque, "plan").picture->tolerance, 0.3f);

  struct Case {
    std::string props;
    std::string problem;
  };
  // Points 0.4 pixels apart count as the same pixel, since such a short base cannot give a scale.
  // A zero distance gets the same message as a missing point, because both leave the record
  // unusable.
  const Case faults[] = {
      {"    scale_from = {a: [120, 80], b: [120.4, 80], distance: 2}\n",
       "V3D_VALUE_001 Reference plan 的属性 scale_from：a 和 b 是同一个像素，量不出比例"},
      {"    scale_from = {a: [120, 80], distance: 2}\n",
       "V3D_VALUE_001 Reference plan 的属性 scale_from：要写成 {a: [u, v], b: [u, v], distance: 米}：图上两个像素和它们实际隔多远"},
      {"    scale_from = {a: [1, 0], b: [9, 0], distance: 0}\n",
       "V3D_VALUE_001 Reference plan 的属性 scale_from：要写成 {a: [u, v], b: [u, v], distance: 米}：图上两个像素和它们实际隔多远"},
      {"", "V3D_VALUE_001 Reference plan 不知道比例：写 scale_from（图上两个像素和它们实际隔多远）或 scale（米每像素） "
           "[scale_from = {a: [120, 80], b: [620, 80], distance: 12.5}]"},
  };
  for (const Case& f : faults) {
    CompiledScene s = reference(f.props);
    Lines problems = problem_texts(s);
    // An unusable scale brings a second problem: without a picture record the plan gives its mark
    // nothing to sit on, and the mark is refused as if it stood outside a Reference.
    ASSERT_EQ(problems.size(), 2u) << f.props;
    EXPECT_EQ(problems[0], f.problem);
    EXPECT_EQ(problems[1], "V3D_TYPE_002 Mark m 只能写在 Reference 里面 [标记是参考图上的点：写在 Reference 下面]");
    EXPECT_FALSE(node_at(s, "plan").picture.has_value());
  }
  CompiledScene bad_origin = reference("    scale = 0.02\n    origin = [1]\n");
  EXPECT_EQ(problem_texts(bad_origin)[0], "V3D_VALUE_001 Reference plan 的属性 origin：要写成像素 [u, v]");
  // A bad origin is less serious than a bad scale: the picture is kept and the origin falls back
  // to pixel [0, 0], so the mark lands at zero.
  EXPECT_EQ(fixed_position(node_at(bad_origin, "plan/m")), (Vec3{0, 0.006f, 0}));
}

TEST(Reference, PictureFaults) {
  MemoryFiles files = plan_files();
  CompiledScene scene = compile_body("Reference a:\n    scale = 0.02\n"
                                     "Reference b:\n    source = \"none.png\"\n    scale = 0.02\n"
                                     "Reference c:\n    source = \"plan.gif\"\n    scale = 0.02\n    Box inside:\n",
                                     files);
  // Each reference fails at a different step: no source written, a source that cannot be read, and
  // a file that reads but has the wrong format. Each yields exactly one problem.
  EXPECT_EQ(problem_texts(scene), (Lines{
      "V3D_VALUE_001 Reference a 缺少 source [source = \"assets/plan.png\"，工程里的相对路径]",
      "V3D_MAP_001 Reference b 的图 source = \"none.png\" 读不了：找不到 none.png [source 是工程里的相对路径，PNG 或 JPEG]",
      "V3D_MAP_001 Reference c 的图 plan.gif 不是 PNG 或 JPEG",
  }));
  // failed references keep their node and children, without a picture
  EXPECT_EQ(node_at(scene, "c").children.size(), 1u);
  // The index is asked directly because the picture node must be absent.
  EXPECT_EQ(scene.path_index.count("c/picture"), 0u);
}

TEST(Reference, Marks) {
  MemoryFiles files = plan_files();
  CompiledScene scene = compile_body("Reference plan:\n    source = \"plan.png\"\n    scale = 0.02\n"
                                     "    Mark neither:\n        of = pump1\n"
                                     "    Mark both:\n        of = pump1\n        pixel = [1, 1]\n        box = [0, 0, 2, 2]\n"
                                     "    Mark badpixel:\n        pixel = [1, \"a\"]\n"
                                     "    Mark badbox:\n        box = [1, 2, 3]\n"
                                     "    Mark pump2:\n        pixel = [1, 1]\n"
                                     "    Mark ok:\n        of = line1\n        pixel = [1, 1]\n"
                                     "Box pump1:\n    tag = \"P-1\"\n"
                                     "Box line1:\n    tag = \"L-1\"\n",
                                     files);
  // The four malformed marks get just their value problem. Neither badpixel nor badbox names an
  // existing device, yet no missing-device problem follows, so the device check skips marks
  // without a record. The pump2 mark is well formed and gets the close name pump1 as a suggestion.
  EXPECT_EQ(problem_texts(scene), (Lines{
      "V3D_VALUE_001 Mark neither 要写 pixel = [u, v] 或 box = [u0, v0, u1, v1]（只写一个）",
      "V3D_VALUE_001 Mark both 要写 pixel = [u, v] 或 box = [u0, v0, u1, v1]（只写一个）",
      "V3D_VALUE_001 Mark badpixel 的属性 pixel：要写成像素 [u, v]",
      "V3D_VALUE_001 Mark badbox 的属性 box：要写成像素 [u0, v0, u1, v1]：左上角和右下角",
      "V3D_REF_001 Mark pump2 标的设备 pump2 不在场景里（标记的名字或 of 要是设备的名字） [是不是 pump1？]",
  }));
  // A refused mark stays in the tree as a bare node, with neither a record nor a disc.
  for (const char* path : {"plan/neither", "plan/both", "plan/badpixel", "plan/badbox"}) {
    EXPECT_FALSE(node_at(scene, path).mark.has_value()) << path;
    EXPECT_FALSE(node_at(scene, path).shape.has_value()) << path;
  }
}

TEST(Reference, ProjectFilesRefuseHugePictures) {
  // The process id keeps test runs that go on at the same time out of each other's folder.
  fs::path base = fs::temp_directory_path() / ("tolva-scene-pictures-" + std::to_string(getpid()));
  fs::create_directories(base);
  {
    std::ofstream(base / "small.png", std::ios::binary).write(reinterpret_cast<const char*>(png_header(2, 2).data()), 24);
    // The stream closes at the end of this block, so the header is on disk before the file is
    // resized below.
    std::ofstream big(base / "video.png", std::ios::binary);
    big.write(reinterpret_cast<const char*>(png_header(2, 2).data()), 24);
  }
  // One byte over the cap is the smallest size that must be refused. The header stays valid, so
  // size is the sole reason to refuse it.
  fs::resize_file(base / "video.png", kMaxPictureBytes + 1);  // sparse: nothing is written
  auto files = project_file_source(base.string());
  EXPECT_EQ(files->read_picture_bytes("small.png")->size(), 24u);
  auto big = files->read_picture_bytes("video.png");
  ASSERT_FALSE(big);
  // An oversized picture gives the same text as a missing one, so callers cannot tell the two
  // apart from the message.
  EXPECT_EQ(big.error(), "找不到 video.png");
  fs::remove_all(base);
}

// The acceptance views of tolva-scene on the fixture forms.
struct ToolRun {
  // One entry per line of output. The ordered type keeps keys as the tool printed them, which the
  // exact dump() comparisons below depend on.
  std::vector<nlohmann::ordered_json> rows;
  int code = 0;
};

ToolRun scene_tool(const std::vector<std::string>& args) {
  auto r = tolva_test::run_program("tolva-scene", args);
  ToolRun out;
  out.code = r.exit_code;
  std::istringstream lines(r.out);
  // A line that is not JSON makes parse throw, so stray text on the tool's standard output fails
  // the test.
  for (std::string line; std::getline(lines, line);) out.rows.push_back(nlohmann::ordered_json::parse(line));
  return out;
}

// Returns the first match or null. The pointer leads into run.rows, so the ToolRun must be a named
// variable that outlives it.
const nlohmann::ordered_json* row_with(const ToolRun& run, const char* key, const std::string& value) {
  // contains has to come first: on a const JSON object, operator[] with an absent key is undefined
  // behaviour.
  for (const nlohmann::ordered_json& row : run.rows)
    if (row.contains(key) && row[key] == value) return &row;
  return nullptr;
}

TEST(Tool, NodesShowLooksShapesWallsAndPlans) {
  const std::string dir = TOLVA_SOURCE_DIR "/tests/fixtures/scenes/";
  ToolRun shapes = scene_tool({"compile", dir + "shapes.fm", "--nodes"});
  // The form has problems, so the exit code is 1, yet the node rows are still printed.
  EXPECT_EQ(shapes.code, 1);
  ASSERT_TRUE(row_with(shapes, "path", "c1"));
  EXPECT_EQ(row_with(shapes, "path", "c1")->at("shape").dump(),
            R"({"Cylinder":{"radius_top":0,"radius_bottom":2,"height":1,"segments":32,"open_ended":false}})");
  EXPECT_EQ(row_with(shapes, "path", "s1")->at("shape").dump(), R"({"Sphere":{"radius":0.5,"segments":24,"rings":12}})");
  const nlohmann::ordered_json& b1 = *row_with(shapes, "path", "b1");
  EXPECT_EQ(b1["shape"].dump(), R"({"Box":{"width":1,"height":1,"depth":1}})");
  EXPECT_EQ(b1["material"]["color"], "#9CA3AFFF");
  EXPECT_EQ(b1["material"]["map"], nullptr);
  // A refused polygon leaves the node in the listing with a null shape.
  EXPECT_EQ(row_with(shapes, "path", "f1")->at("shape"), nullptr);
  const nlohmann::ordered_json* width = row_with(shapes, "message", "Box b1 的属性 width：要大于 0，得到 0");
  ASSERT_TRUE(width);
  EXPECT_EQ((*width)["code"], "V3D_VALUE_001");
  const nlohmann::ordered_json* poly = row_with(shapes, "message", "Floor f1 的多边形不能用：轮廓的第 1 条边和第 3 条边相交了");
  ASSERT_TRUE(poly);
  EXPECT_EQ((*poly)["code"], "V3D_POLY_001");
  EXPECT_EQ((*poly)["hint"], "轮廓和孔的边不能交叉也不能碰到一起，点不能重复");
  const nlohmann::ordered_json* map = row_with(shapes, "message", "Box b1 的贴图 map = \"tex/none.png\" 读不了：找不到 tex/none.png");
  ASSERT_TRUE(map);
  EXPECT_EQ((*map)["code"], "V3D_MAP_001");
  EXPECT_EQ((*map)["hint"], "map 是工程里的相对路径，PNG 或 JPEG");
  const nlohmann::ordered_json* text = row_with(shapes, "message", "Label3D t1 缺少 text");
  ASSERT_TRUE(text);
  EXPECT_EQ((*text)["hint"], "text = \"T-101  {tank1.level} m\"");

  ToolRun outside = scene_tool({"compile", dir + "walls.fm", "--control", "outside"});
  // Without --nodes the output holds problem rows, so one row means one problem.
  ASSERT_EQ(outside.rows.size(), 1u);
  EXPECT_EQ(outside.rows[0]["code"], "V3D_WALL_001");
  // The span from -0.15 to 0.75 is 0.9 m wide and centred on 0.30, so the door starts 0.15 m
  // before the wall does.
  EXPECT_EQ(outside.rows[0]["message"],
            "Opening d1 放不进这面墙的第 1 段（长 4.00 m）：它占 -0.15 到 0.75 m，这一段能开洞的是 0.00 到 4.00 m（转角处要让出墙的厚度）");
  EXPECT_EQ(outside.rows[0]["hint"], "挪一挪 at，或者把 width 改小");
  ToolRun door = scene_tool({"compile", dir + "walls.fm", "--control", "door", "--nodes"});
  EXPECT_EQ(door.code, 0);
  const nlohmann::ordered_json& w1 = *row_with(door, "path", "w1");
  // The cut is the opening's width centred on at: 2 - 0.45 = 1.55 and 2 + 0.45 = 2.45. Its bottom
  // is the sill and its top is sill plus height.
  EXPECT_EQ(w1["shape"]["Wall"]["cuts"].dump(), R"([{"segment":0,"start":1.55,"end":2.45,"bottom":0,"top":2.1}])");
  EXPECT_EQ(w1["wall"]["length"], 4);
  EXPECT_EQ(w1["wall"]["openings"][0]["name"], "d1");
  EXPECT_EQ(row_with(door, "path", "d1")->at("opening").dump(), R"({"at":2,"width":0.9,"height":2.1,"sill":0})");
  ToolRun tall = scene_tool({"compile", dir + "walls.fm", "--control", "tall"});
  ASSERT_EQ(tall.rows.size(), 1u);
  EXPECT_EQ(tall.rows[0]["message"], "Opening d1 的顶在 3.10 m（sill 1 + height 2.1），比墙（3 m）还高");

  // The plan pictures are written beside a copy of the form.
  fs::path project = fs::temp_directory_path() / ("tolva-scene-plan-" + std::to_string(getpid()));
  fs::create_directories(project);
  // Overwriting lets the copy succeed when an earlier run left a folder with the same process id.
  fs::copy_file(dir + "plan.fm", project / "plan.fm", fs::copy_options::overwrite_existing);
  // Each stream is a temporary that closes at the end of its statement, so both pictures are
  // complete before the tool reads them.
  for (const auto& [name, bytes] : {std::pair{"plan.png", png_header(1000, 600)}, std::pair{"plan.gif", gif_header()}})
    std::ofstream(project / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  ToolRun plan = scene_tool({"compile", (project / "plan.fm").string(), "--control", "png", "--nodes"});
  EXPECT_EQ(plan.code, 0);
  // No row may carry this code, so every mark in the form found its device.
  EXPECT_EQ(row_with(plan, "code", "V3D_REF_001"), nullptr);
  const nlohmann::ordered_json& picture = *row_with(plan, "path", "plan/picture");
  EXPECT_EQ(picture["kind"], "Floor");
  EXPECT_EQ(picture["shape"].dump(), R"({"Floor":{"width":20,"depth":12}})");
  EXPECT_EQ(picture["position"].dump(), "[10,0.003,6]");
  EXPECT_EQ(picture["material"]["map"], "plan.png");
  const nlohmann::ordered_json& pump = *row_with(plan, "path", "plan/pump1");
  EXPECT_EQ(pump["position"].dump(), "[10,0.006,6]");
  EXPECT_EQ(pump["mark"]["of"], "pump1");
  EXPECT_EQ(row_with(plan, "path", "plan")->at("picture")["pixels"].dump(), "[1000,600]");
  ToolRun gif = scene_tool({"compile", (project / "plan.fm").string(), "--control", "gif"});
  ASSERT_EQ(gif.rows.size(), 1u);
  // With the same folder and form, the control name alone switches the run to the refused picture.
  EXPECT_EQ(gif.rows[0]["message"], "Reference plan 的图 plan.gif 不是 PNG 或 JPEG");
  fs::remove_all(project);
}

}  // namespace
