// Model nodes: settings, names of the generated nodes, the triangle budget and the cache.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "scene_support.h"

namespace {

using namespace vesk3d;
using tolva_test::compile_body;
using tolva_test::MemoryFiles;
using tolva_test::node_at;
using tolva_test::problem_texts;
using Lines = std::vector<std::string>;

// Writes the lowest byte first whatever the host's byte order, as both GLB and binary STL demand.
// 200001, which is 0x00030D41, becomes 41 0D 03 00.
void put_u32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Copies the bits of the float instead of converting its value, so 1.0f is stored as its IEEE
// pattern and not as the integer 1.
void put_f32(Bytes& b, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  put_u32(b, v);
}

// A GLB whose nodes share one triangle 1 m high, named as given, each at x = its index.
Bytes glb_of_nodes(const std::vector<std::string>& names) {
  // Nine floats make 36 bytes, already a multiple of four, so the binary chunk needs no padding
  // later on.
  Bytes bin;
  for (float v : {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f}) put_f32(bin, v);
  nlohmann::json doc = {{"asset", {{"version", "2.0"}}},
                        {"scene", 0},
                        {"meshes", {{{"primitives", {{{"attributes", {{"POSITION", 0}}}}}}}}},
                        {"accessors",
                         {{{"bufferView", 0}, {"componentType", 5126}, {"count", 3}, {"type", "VEC3"},
                           {"min", {0, 0, 0}}, {"max", {1, 1, 0}}}}},
                        {"bufferViews", {{{"buffer", 0}, {"byteLength", bin.size()}}}},
                        {"buffers", {{{"byteLength", bin.size()}}}}};
  nlohmann::json roots = nlohmann::json::array();
  for (size_t i = 0; i < names.size(); ++i) {
    // The first push_back turns the missing "nodes" entry into an array. Each node is also listed
    // as a root, so its translation is its place in the file, with no parent to add.
    doc["nodes"].push_back({{"name", names[i]}, {"mesh", 0}, {"translation", {static_cast<double>(i), 0, 0}}});
    roots.push_back(i);
  }
  doc["scenes"] = {{{"nodes", roots}}};
  // GLB chunks must be multiples of four bytes long, and JSON is padded with spaces, which parsers
  // ignore. This has to happen before the lengths are written, because they count the padding too.
  std::string json = doc.dump();
  while (json.size() % 4) json.push_back(' ');
  Bytes out;
  put_u32(out, 0x46546C67);
  put_u32(out, 2);
  // The whole file: 12 bytes of header, then for each of the two chunks 8 bytes of length and type
  // plus its contents.
  put_u32(out, static_cast<uint32_t>(12 + 8 + json.size() + 8 + bin.size()));
  put_u32(out, static_cast<uint32_t>(json.size()));
  put_u32(out, 0x4E4F534A);
  out.insert(out.end(), json.begin(), json.end());
  put_u32(out, static_cast<uint32_t>(bin.size()));
  put_u32(out, 0x004E4942);
  out.insert(out.end(), bin.begin(), bin.end());
  return out;
}

// A binary STL of `count` distinct triangles.
Bytes stl_of(uint32_t count) {
  // Binary STL starts with an 80-byte header and the triangle count. After that each triangle
  // takes 50 bytes: twelve floats for the normal and three corners, then two attribute bytes.
  Bytes out(80, 0);
  put_u32(out, count);
  for (uint32_t i = 0; i < count; ++i) {
    // Lays the triangles out in rows of 1000 so that no two coincide: number 2345 goes to x = 345,
    // z = 2.
    float x = static_cast<float>(i % 1000), z = static_cast<float>(i / 1000);
    for (float v : {0.0f, 0.0f, 1.0f, x, 0.0f, z, x + 1, 0.0f, z, x, 1.0f, z}) put_f32(out, v);
    out.push_back(0);
    out.push_back(0);
  }
  return out;
}

TEST(Models, NamesAndPlacement) {
  MemoryFiles files;
  files.files["models/m.glb"] = glb_of_nodes({"Pump-01", "3D part", "---", "机身", "Wheel", "Wheel"});
  CompiledScene scene = compile_body("Model m1:\n    source = \"models/m.glb\"\n    unit = \"cm\"\n    Box ignored:\n", files);
  EXPECT_EQ(problem_texts(scene), Lines{});
  std::vector<std::string> paths;
  for (size_t child : node_at(scene, "m1").children) paths.push_back(scene.nodes[child].path);
  // Characters that cannot stand in a name become underscores, and a leading digit gets one in
  // front. "---" leaves nothing usable and takes the model's name with its index 2. Chinese
  // letters are kept, and the second Wheel is numbered. The Box written inside the model yields
  // neither a node nor a problem.
  EXPECT_EQ(paths, (Lines{"m1/Pump_01", "m1/_3D_part", "m1/m1_2", "m1/机身", "m1/Wheel", "m1/Wheel_2"}));
  // Centimetres, standing on the origin and centred above it: x spans 0 … 6 cm before centring.
  const SceneNode& first = node_at(scene, "m1/Pump_01");
  ASSERT_TRUE(first.correction);
  EXPECT_NEAR((*first.correction)[0], 0.01f, 1e-7f);
  // Element 12 is the x translation. The middle of 0 … 6 cm is 3 cm, so the model moves by -0.03
  // m.
  EXPECT_NEAR((*first.correction)[12], -0.03f, 1e-6f);
  EXPECT_FALSE(first.in_scene_space);
  EXPECT_TRUE(std::holds_alternative<MeshKey::Imported>(first.shape->shape));
}

TEST(Models, SettingsAndFailures) {
  MemoryFiles files;
  files.files["models/m.glb"] = glb_of_nodes({"a"});
  files.files["models/bad.glb"] = {1, 2, 3};
  CompiledScene scene = compile_body("Model m1:\n    source = \"models/m.glb\"\n    unit = \"ft\"\n    origin = \"top\"\n"
                                     "Model m2:\nModel m3:\n    source = \"models/none.glb\"\n"
                                     "Model m4:\n    source = \"models/bad.glb\"\n",
                                     files);
  Lines problems = problem_texts(scene);
  // Must stop the test here on a mismatch, since the lines below index into the list.
  ASSERT_EQ(problems.size(), 5u);
  EXPECT_EQ(problems[0], "V3D_VALUE_001 Model m1 的属性 unit：要写成 m、cm、mm 或 in，得到 ft");
  EXPECT_EQ(problems[1], "V3D_VALUE_001 Model m1 的属性 origin：要写成 bottom、center 或 file，得到 top");
  EXPECT_EQ(problems[2], "V3D_MODEL_001 Model m2 要写 source（模型文件，比如 models/pump.glb）");
  EXPECT_EQ(problems[3], "V3D_MODEL_001 Model m3（models/none.glb）：找不到 models/none.glb");
  // Just the start is compared, because the rest is the reader's own reason for refusing the three
  // bytes.
  EXPECT_TRUE(problems[4].starts_with("V3D_MODEL_001 Model m4（models/bad.glb）：")) << problems[4];
  // Scale 1 and the file's own origin.
  EXPECT_EQ(*node_at(scene, "m1/a").correction, kIdentity);
  // A model that cannot be loaded keeps its own node and simply has no children, so the rest of
  // the scene still compiles.
  for (const char* empty : {"m2", "m3", "m4"}) EXPECT_TRUE(node_at(scene, empty).children.empty());
}

TEST(Models, CacheByPathAndContent) {
  MemoryFiles files;
  files.files["models/m.glb"] = glb_of_nodes({"a"});
  auto mesh_of = [&](const CompiledScene& scene, const std::string& path) {
    // The serial identifies the mesh object, so equal serials mean shared geometry and not merely
    // equal triangles.
    return std::get<MeshKey::Imported>(node_at(scene, path).shape->shape).mesh.serial();
  };
  CompiledScene first = compile_body("Model m1:\n    source = \"models/m.glb\"\nModel m2:\n    source = \"models/m.glb\"\n", files);
  EXPECT_EQ(mesh_of(first, "m1/a"), mesh_of(first, "m2/a"));
  // Same path, new contents: a cache keyed on the path alone would hand back the old mesh here.
  files.files["models/m.glb"] = glb_of_nodes({"a", "b"});
  CompiledScene edited = compile_body("Model m1:\n    source = \"models/m.glb\"\n", files);
  EXPECT_NE(mesh_of(edited, "m1/a"), mesh_of(first, "m1/a"));
}

// Pins the exact edge of the budget: 200000 triangles pass silently, one more gives a warning, and
// the model is not refused.
TEST(Models, TriangleBudget) {
  MemoryFiles files;
  files.files["models/at.stl"] = stl_of(200000);
  files.files["models/over.stl"] = stl_of(200001);
  CompiledScene scene =
      compile_body("Model a:\n    source = \"models/at.stl\"\nModel b:\n    source = \"models/over.stl\"\n", files);
  EXPECT_EQ(problem_texts(scene),
            (Lines{"V3D_MODEL_003 Model b（models/over.stl）有 200001 个三角面，没有显卡的电脑上会很卡 "
                   "[在建模软件里减面（Blender：Decimate），或者只导入看得见的部分]"}));
  EXPECT_EQ(scene.problems[0].severity, Severity::Warning);
}

}  // namespace
