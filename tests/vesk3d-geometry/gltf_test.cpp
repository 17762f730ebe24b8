// The glTF and GLB reader: containers, buffers, accessors, materials, meshes, nodes, animations
// and skins, and files that try to break it.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

#include "import_support.h"
#include "vesk3d/import/import.h"
#include "vesk3d/import/uri.h"

namespace {

using namespace vesk3d;
using nlohmann::json;
using vesk3d_test::append;
using vesk3d_test::bytes_of;
using vesk3d_test::glb;
using vesk3d_test::MapLoader;

// One triangle: positions (accessor 0, floats at 0), indices (accessor 1, unsigned bytes at 36),
// a second position set as VEC2 (accessor 2) and normals (accessor 3, floats at 40).
Bytes triangle_bin() {
  Bytes bin;
  // Nine floats for the corners (0,0,0), (1,0,0) and (0,1,0). Several tests read these same 36
  // bytes as something else, such as key times or quaternions, so changing a value here changes
  // what they expect.
  for (float v : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f}) append(bin, v);
  // Three indices and one byte of padding, which moves the normals to offset 40, a multiple of
  // their four-byte size. The total is 36 + 4 + 36 = 76 bytes, the byteLength in triangle_doc.
  for (uint8_t i : {0, 1, 2, 0}) bin.push_back(i);
  for (int k = 0; k < 3; ++k)
    for (float v : {0.f, 0.f, 1.f}) append(bin, v);
  return bin;
}

// Returns a fresh document each time, so a test can break one part of it without touching the
// others. The primitive names only accessors 0 and 1; accessors 2 and 3 wait for tests that point
// at them. Its offsets describe triangle_bin, and the two have to change together.
json triangle_doc() {
  return json::parse(R"({
    "asset": {"version": "2.0"},
    "buffers": [{"byteLength": 76}],
    "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 36},
                    {"buffer": 0, "byteOffset": 36, "byteLength": 3},
                    {"buffer": 0, "byteOffset": 40, "byteLength": 36}],
    "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3"},
                  {"bufferView": 1, "componentType": 5121, "count": 3, "type": "SCALAR"},
                  {"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC2"},
                  {"bufferView": 2, "componentType": 5126, "count": 3, "type": "VEC3"}],
    "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "indices": 1}]}],
    "nodes": [{"mesh": 0, "name": "root", "translation": [1, 2, 3]}],
    "scenes": [{"nodes": [0]}]
  })");
}

// Packs the document and the binary chunk into one container and reads it from memory. With the
// defaults the chunk answers for buffer 0 and nothing else can be loaded.
vesk_pal::Result<Model> read_glb(const json& doc, const Bytes& bin = triangle_bin(),
                                 const Loader& loader = import::memory_only_loader) {
  Bytes file = glb(doc, bin);
  return import::read("m.glb", file, loader);
}

// Reads the document as plain text, so there is no binary chunk and buffer 0 has to bring its own
// uri.
vesk_pal::Result<Model> read_gltf(const json& doc, const Loader& loader = import::memory_only_loader) {
  Bytes file = bytes_of(doc.dump());
  return import::read("m.gltf", file, loader);
}

TEST(Gltf, ReadsATriangleFromAGlb) {
  auto model = read_glb(triangle_doc());
  ASSERT_TRUE(model) << model.error();
  ASSERT_EQ(model->nodes.size(), 1u);
  const ModelNode& node = model->nodes[0];
  EXPECT_EQ(node.name, "root");
  EXPECT_EQ(node.local, mat4_translation({1, 2, 3}));
  const Mesh& mesh = *node.primitives[0].mesh;
  // Without normals: one vertex per index, flat normals.
  EXPECT_EQ(mesh.positions.size(), 3u);
  // Computed from the corners: (1,0,0) × (0,1,0) = (0,0,1).
  EXPECT_EQ(mesh.normals[0], (Vec3{0, 0, 1}));
  EXPECT_TRUE(model->warnings.empty());
}

TEST(Gltf, ContainerErrors) {
  Bytes v1 = glb({{vesk3d_test::kJson, bytes_of("{}")}}, 1);
  EXPECT_EQ(import::read("m.glb", v1, import::memory_only_loader).error(), "只读得了 glTF 2.0 的 .glb");
  // Five bytes hold the magic and the start of the version but no full header; such a file gets
  // the version message, not the one about truncation.
  Bytes shortest = bytes_of("glTF\x02");
  EXPECT_EQ(import::read("m.glb", shortest, import::memory_only_loader).error(), "只读得了 glTF 2.0 的 .glb");
  Bytes truncated = glb(triangle_doc(), triangle_bin());
  // One missing byte is enough: the last chunk's stated length then runs past the end of the file.
  truncated.resize(truncated.size() - 1);
  EXPECT_EQ(import::read("m.glb", truncated, import::memory_only_loader).error(), ".glb 被截断了");
  Bytes huge_chunk = glb({{vesk3d_test::kJson, bytes_of("{}")}});
  // Bytes 12 to 15 follow the 12-byte header and hold the first chunk's length. The largest 32-bit
  // value must be caught by the length check, not added to a position that could wrap.
  huge_chunk[12] = huge_chunk[13] = huge_chunk[14] = huge_chunk[15] = 0xff;
  EXPECT_EQ(import::read("m.glb", huge_chunk, import::memory_only_loader).error(), ".glb 被截断了");
  Bytes bin_only = glb({{vesk3d_test::kBin, triangle_bin()}});
  EXPECT_EQ(import::read("m.glb", bin_only, import::memory_only_loader).error(), ".glb 里没有 JSON");
  Bytes junk = bytes_of("{\"asset\": ");
  // rfind with position 0 compares only the beginning, because the rest of the message is the JSON
  // parser's own text.
  EXPECT_EQ(import::read("m.gltf", junk, import::memory_only_loader).error().rfind("glTF 的 JSON 读不懂：", 0), 0u);
  // A hundred thousand open brackets must come back as an ordinary parse error and not exhaust the
  // stack.
  Bytes deep(100000, '[');
  EXPECT_EQ(import::read("m.gltf", deep, import::memory_only_loader).error().rfind("glTF 的 JSON 读不懂：", 0), 0u);
  // The container is told by its content, whatever the extension says.
  Bytes as_text = glb(triangle_doc(), triangle_bin());
  EXPECT_TRUE(import::read("m.gltf", as_text, import::memory_only_loader));
}

TEST(Gltf, RequiredExtensions) {
  struct Case {
    json list;
    const char* error;
  };
  // When meshopt and Draco are both required, the message names meshopt, the first in the list. An
  // extension without a message of its own is quoted by name, and an entry that is not a string,
  // such as 7, leaves the name empty instead of throwing.
  const Case cases[] = {
      {{"KHR_draco_mesh_compression"}, "网格用 Draco 压缩了，读不了；导出时关掉 Draco 压缩（Blender：Compression 不勾）"},
      {{"EXT_meshopt_compression", "KHR_draco_mesh_compression"}, "网格用 meshopt 压缩了，读不了；导出时关掉压缩"},
      {{"KHR_texture_basisu"}, "贴图是 KTX2/Basis，读不了；导出时选 PNG 或 JPEG 贴图"},
      {{"KHR_texture_transform"}, "这个 glTF 要用扩展 KHR_texture_transform，读不了；导出时不要用它"},
      {{7}, "这个 glTF 要用扩展 ，读不了；导出时不要用它"},
  };
  for (const Case& c : cases) {
    json doc = triangle_doc();
    doc["extensionsRequired"] = c.list;
    EXPECT_EQ(read_glb(doc).error(), c.error) << c.list.dump();
  }
  // Only required extensions refuse a file. One that is merely used is accepted, as glTF lets a
  // reader ignore it.
  json used = triangle_doc();
  used["extensionsRequired"] = json::array();
  used["extensionsUsed"] = {"KHR_materials_unlit"};
  EXPECT_TRUE(read_glb(used));
}

TEST(Gltf, Buffers) {
  json doc = triangle_doc();
  EXPECT_EQ(read_gltf(doc).error(), "buffer 0 没有 uri，也不是 .glb");
  // The binary chunk stands in for buffer 0 only. A second buffer without a uri is refused, even
  // though no view refers to it.
  doc["buffers"].push_back({{"byteLength", 1}});
  EXPECT_EQ(read_glb(doc).error(), "buffer 1 没有 uri");

  // Data URIs: both alphabets, white space and missing padding accepted.
  Bytes bin = triangle_bin();
  std::string b64;
  {
    // This is the URL variant of the alphabet, ending in - and _; the standard + and / are covered
    // in UriDecoders.
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    for (size_t i = 0; i < bin.size(); i += 3) {
      // Packs three bytes into 24 bits, with zeros for bytes past the end, to be cut into four
      // groups of six bits.
      uint32_t g = uint32_t{bin[i]} << 16 | (i + 1 < bin.size() ? uint32_t{bin[i + 1]} << 8 : 0) |
                   (i + 2 < bin.size() ? bin[i + 2] : 0);
      // A full group gives 4 characters, two bytes left give 8 / 3 + 1 = 3, and one byte gives 4 /
      // 3 + 1 = 2. The 76 bytes end in a single one, so the text stops after two characters with
      // no = signs.
      size_t chars = std::min<size_t>(4, (bin.size() - i) * 4 / 3 + 1);
      for (size_t c = 0; c < chars; ++c) b64 += alphabet[(g >> (18 - 6 * c)) & 63];
      // Puts a line break and a space after every fourth group, so the decoder meets white space
      // between characters it must join.
      if (i % 12 == 0) b64 += "\n ";
    }
  }
  json data = triangle_doc();
  data["buffers"][0]["uri"] = "data:application/octet-stream;base64," + b64;
  auto model = read_gltf(data);
  ASSERT_TRUE(model) << model.error();
  EXPECT_EQ(model->nodes[0].primitives[0].mesh->positions[1], (Vec3{1, 0, 0}));
  // The * belongs to neither alphabet, so the whole buffer is refused rather than the character
  // skipped.
  data["buffers"][0]["uri"] = "data:application/octet-stream;base64,AAA*";
  EXPECT_EQ(read_gltf(data).error(), "buffer 的 base64 读不懂");
  data["buffers"][0]["uri"] = "data:application/octet-stream,AAAA";
  EXPECT_EQ(read_gltf(data).error(), "buffer 的 data URI 不是 base64");

  // External buffers come through the loader, percent-decoded, beside the model.
  MapLoader files;
  // The key is what the loader must be asked for: the model's folder, then the uri with its %20
  // already turned into a space.
  files.files["dir/my buffer.bin"] = std::string(bin.begin(), bin.end());
  json external = triangle_doc();
  external["buffers"][0]["uri"] = "my%20buffer.bin";
  Bytes text = bytes_of(external.dump());
  EXPECT_TRUE(import::read("dir/m.gltf", text, files.loader()));
  // %2e%2e decodes to two dots before the folder is put in front. The path reaches the loader
  // unresolved, and this loader has no such file; the error quotes the decoded path.
  external["buffers"][0]["uri"] = "%2e%2e/b.bin";
  text = bytes_of(external.dump());
  EXPECT_EQ(import::read("dir/m.gltf", text, files.loader()).error(), "buffer 0 读不到：没有 dir/../b.bin");
  EXPECT_EQ(files.requests.back(), "dir/../b.bin");
}

TEST(Gltf, UriDecoders) {
  EXPECT_EQ(*base64_decode("aGk="), bytes_of("hi"));
  EXPECT_EQ(*base64_decode("aG\tk"), bytes_of("hi"));
  // A single character carries six bits, less than one byte, so the result is empty but still a
  // success.
  EXPECT_EQ(*base64_decode("a"), Bytes());
  // The characters stand for 62, 63 and 60, in bits 111110 111111 111100. The first sixteen bits
  // are fb ff and the two left over are dropped.
  EXPECT_EQ(*base64_decode("-_8"), (Bytes{0xfb, 0xff}));
  EXPECT_EQ(*base64_decode("+/8"), (Bytes{0xfb, 0xff}));
  // A character outside the alphabets gives no value at all, unlike the short input above.
  EXPECT_FALSE(base64_decode("a.b"));
  // An escape that is not two hex digits stays as written, whether it is malformed (%zz) or cut
  // off by the end (%4).
  EXPECT_EQ(percent_decode("a%20b%zz%4"), "a b%zz%4");
  // Three escapes join into one UTF-8 character, while a lone ff is not valid UTF-8 and becomes
  // the replacement character U+FFFD.
  EXPECT_EQ(percent_decode("%E4%B8%AD%ff"), "中\xEF\xBF\xBD");
}

TEST(Gltf, Accessors) {
  struct Case {
    const char* what;
    json accessor;  // replaces accessor 0 (POSITION)
    std::string error;
  };
  // The size cases aim at the arithmetic. A count of 2^62 times 12 bytes is 3 × 2^64, which wraps
  // to 0 in 64 bits, so a check that simply multiplies would let it through. The offset in
  // "overflow" lies just 616 below 2^64. "huge zeros" names no bufferView, which glTF reads as
  // zeros; no buffer limits it, yet 2^25 vectors would take about 400 MB, so it is refused as
  // well.
  const Case cases[] = {
      {"sparse", {{"bufferView", 0}, {"componentType", 5126}, {"count", 3}, {"type", "VEC3"}, {"sparse", json::object()}},
       "稀疏 accessor（sparse）读不了；导出时不要用"},
      {"type", {{"bufferView", 0}, {"componentType", 5126}, {"count", 3}, {"type", "MAT3"}}, "accessor 的类型 MAT3 读不了"},
      {"no type", {{"bufferView", 0}, {"componentType", 5126}, {"count", 3}}, "accessor 的类型  读不了"},
      {"vec2", {{"bufferView", 0}, {"componentType", 5126}, {"count", 3}, {"type", "VEC2"}}, "accessor 0 每个只有 2 个数，要 3 个"},
      {"int32", {{"bufferView", 0}, {"componentType", 5124}, {"count", 3}, {"type", "VEC3"}}, "accessor 的数类型 5124 读不了"},
      {"no view", {{"bufferView", 9}, {"componentType", 5126}, {"count", 3}, {"type", "VEC3"}}, "bufferView 不存在"},
      {"past end", {{"bufferView", 0}, {"byteOffset", 48}, {"componentType", 5126}, {"count", 3}, {"type", "VEC3"}}, "accessor 超出了 buffer"},
      {"overflow", {{"bufferView", 0}, {"byteOffset", 18446744073709551000ULL}, {"componentType", 5126}, {"count", 3}, {"type", "VEC3"}}, "accessor 超出了 buffer"},
      {"huge count", {{"bufferView", 0}, {"componentType", 5126}, {"count", 4611686018427387904ULL}, {"type", "VEC3"}}, "accessor 超出了 buffer"},
      {"huge zeros", {{"componentType", 5126}, {"count", 1u << 25}, {"type", "VEC3"}}, "accessor 超出了 buffer"},
  };
  for (const Case& c : cases) {
    json doc = triangle_doc();
    doc["accessors"][0] = c.accessor;
    EXPECT_EQ(read_glb(doc).error(), c.error) << c.what;
  }
  json no_buffer = triangle_doc();
  // The document has one buffer, so 3 points past the list; the accessor and its view are
  // otherwise in order.
  no_buffer["bufferViews"][0]["buffer"] = 3;
  EXPECT_EQ(read_glb(no_buffer).error(), "buffer 不存在");
  json missing = triangle_doc();
  missing["meshes"][0]["primitives"][0]["indices"] = 17;
  EXPECT_EQ(read_glb(missing).error(), "没有 accessor 17");

  // A VEC4 position is read as x, y, z; normalized unsigned bytes divide by 255.
  Bytes bin;
  // The fourth number of each position is 9, so a reader that stepped by three floats would return
  // wrong corners from the second vertex on.
  for (float v : {0.f, 0.f, 0.f, 9.f, 1.f, 0.f, 0.f, 9.f, 0.f, 1.f, 0.f, 9.f}) append(bin, v);
  // As normalized bytes 255 becomes 1 and 51 becomes 51 / 255 = 0.2, which the last check looks
  // for.
  for (uint8_t v : {0, 0, 0, 255, 0, 0, 0, 51, 0}) bin.push_back(v);
  // Much is left out on purpose: the buffer has no byteLength, the views name no buffer and the
  // first has no byteOffset. The reader has to fall back to buffer 0 and offset 0.
  json doc = json::parse(R"({
    "buffers": [{}],
    "bufferViews": [{"byteLength": 48}, {"byteOffset": 48, "byteLength": 9}],
    "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC4"},
                  {"bufferView": 1, "componentType": 5121, "count": 3, "type": "VEC3", "normalized": true}],
    "meshes": [{"primitives": [{"attributes": {"POSITION": 0}}, {"attributes": {"POSITION": 1}}]}],
    "nodes": [{"mesh": 0}]
  })");
  auto model = read_glb(doc, bin);
  ASSERT_TRUE(model) << model.error();
  EXPECT_EQ(model->nodes[0].primitives[0].mesh->positions[1], (Vec3{1, 0, 0}));
  EXPECT_EQ(model->nodes[0].primitives[1].mesh->positions[1], (Vec3{1, 0, 0}));
  EXPECT_FLOAT_EQ(model->nodes[0].primitives[1].mesh->positions[2][1], 0.2f);
}

TEST(Gltf, IndicesAndNormals) {
  Bytes bin = triangle_bin();
  json doc = triangle_doc();
  // The view and its bytes stay as they are; only the component type changes, so the same bytes
  // turn into another index.
  doc["accessors"][1] = {{"bufferView", 1}, {"componentType", 5123}, {"count", 1}, {"type", "SCALAR"}};
  // Bytes 36 and 37 (indices 0 and 1) read as one little-endian unsigned short: 256.
  EXPECT_EQ(read_glb(doc).error(), "网格 0 的索引超出了顶点数");
  // As one unsigned int the bytes 0, 1, 2, 0 are 0x00020100 = 131328, again far above the three
  // vertices.
  doc["accessors"][1] = {{"bufferView", 1}, {"componentType", 5125}, {"count", 1}, {"type", "SCALAR"}};
  EXPECT_EQ(read_glb(doc).error(), "网格 0 的索引超出了顶点数");
  doc["accessors"][1] = {{"bufferView", 1}, {"componentType", 5121}, {"count", 3}, {"type", "SCALAR"}};

  // With NORMAL the indexed vertices stay shared.
  doc["meshes"][0]["primitives"][0]["attributes"]["NORMAL"] = 3;
  auto model = read_glb(doc, bin);
  ASSERT_TRUE(model) << model.error();
  const Mesh& shared = *model->nodes[0].primitives[0].mesh;
  EXPECT_EQ(shared.indices, (std::vector<uint32_t>{0, 1, 2}));
  EXPECT_EQ(shared.normals[2], (Vec3{0, 0, 1}));
  // A normal list of another length is replaced by computed normals, with a warning.
  doc["accessors"][3]["count"] = 2;
  model = read_glb(doc, bin);
  ASSERT_TRUE(model) << model.error();
  // A mismatch costs only the normals: the geometry is still imported, and the warning tells the
  // user that the shading may differ.
  EXPECT_EQ(model->warnings, std::vector<std::string>{"网格 0 的法线个数和顶点数对不上，法线重新算了"});
  EXPECT_EQ(model->nodes[0].primitives[0].mesh->normals.size(), 3u);
  EXPECT_EQ(model->nodes[0].primitives[0].mesh->normals[0], (Vec3{0, 0, 1}));
}

TEST(Gltf, PrimitivesAndMaterials) {
  MapLoader files;
  files.files["wood.png"] = "PNG";
  json doc = triangle_doc();
  doc["meshes"][0]["primitives"][0]["material"] = 0;
  // Even an empty list of targets is enough to bring the warning about morph targets.
  doc["meshes"][0]["primitives"][0]["targets"] = json::array();
  // Mode 1 is lines. The primitive is dropped with a warning while the mesh keeps its triangles.
  doc["meshes"][0]["primitives"].push_back({{"attributes", {{"POSITION", 0}}}, {"mode", 1}});
  // There are only two materials, so index 5 refers to nothing; the primitive is kept without a
  // material and without a warning.
  doc["meshes"][0]["primitives"].push_back({{"attributes", {{"POSITION", 0}}}, {"material", 5}});
  // The four textures cover a file that loads, one that is missing, an image inside the buffer and
  // a texture without a source.
  doc["textures"] = {{{"source", 0}}, {{"source", 1}}, {{"source", 2}}, {{"sampler", 0}}};
  // The inline image borrows the view of the indices, so its content is the three bytes 0, 1, 2;
  // the reader passes image bytes on without decoding them.
  doc["images"] = {{{"uri", "wood.png"}}, {{"uri", "bump%20map.png"}}, {{"bufferView", 1}, {"name", "inline"}}};
  // The broken values have defined results: "x" in the colour and its missing alpha both become 1,
  // a roughness of 3 is cut to 1, and the metallic factor that is not given is 1.
  doc["materials"] = json::parse(R"([
    {"name": "oak", "pbrMetallicRoughness": {"baseColorFactor": [0.5, "x", 0.25],
       "baseColorTexture": {"index": 0}, "metallicRoughnessTexture": {"index": 2}, "roughnessFactor": 3},
     "normalTexture": {"index": 1}, "occlusionTexture": {"index": 3}, "emissiveTexture": {"index": 0},
     "alphaMode": "BLEND"},
    {"pbrMetallicRoughness": {"baseColorTexture": {"index": 1}}}
  ])");
  auto model = read_glb(doc, triangle_bin(), files.loader());
  ASSERT_TRUE(model) << model.error();
  // The order is part of the check: materials come first, in their own order, and the meshes
  // follow. The missing picture is reported once for each use, with the uri as written in the file
  // and then the decoded path that was tried.
  EXPECT_EQ(model->warnings,
            (std::vector<std::string>{"法线贴图 bump%20map.png 读不到，不用它（没有 bump map.png）",
                                      "材质 oak 的自发光贴图没有导入（要发光用 emissive）",
                                      "贴图 bump%20map.png 读不到，用基础色（没有 bump map.png）",
                                      "网格 0 的形变目标（morph targets）没有导入",
                                      "网格 0 里有点或线（mode 1），没有导入"}));
  ASSERT_EQ(model->materials.size(), 2u);
  const ModelMaterial& oak = model->materials[0];
  EXPECT_EQ(oak.color, (Vec4{0.5f, 1, 0.25f, 1}));
  EXPECT_EQ(*oak.base_color_texture->bytes, bytes_of("PNG"));
  // A normal map that cannot be read is dropped entirely, while the base colour texture further
  // down keeps its name but has no bytes.
  EXPECT_FALSE(oak.normal_texture);
  EXPECT_EQ(oak.metallic_roughness_texture->name, "inline");
  EXPECT_EQ(*oak.metallic_roughness_texture->bytes, (Bytes{0, 1, 2}));
  EXPECT_FALSE(oak.occlusion_texture);  // texture without a source: nothing, no message
  EXPECT_EQ(oak.metallic_roughness, (std::pair<float, float>{1, 1}));
  EXPECT_TRUE(oak.blend);
  EXPECT_EQ(model->materials[1].base_color_texture->name, "bump%20map.png");
  EXPECT_FALSE(model->materials[1].base_color_texture->bytes);
  // Without a factor or a texture for metal and roughness the pair stays unset, so a caller can
  // tell it from an explicit 1, 1.
  EXPECT_FALSE(model->materials[1].metallic_roughness);
  const auto& prims = model->nodes[0].primitives;
  ASSERT_EQ(prims.size(), 2u);
  EXPECT_EQ(prims[0].material, 0u);
  EXPECT_FALSE(prims[1].material);
  // Two materials use the missing picture, but the loader is asked once: a failed load is
  // remembered too.
  EXPECT_EQ(std::count(files.requests.begin(), files.requests.end(), "bump map.png"), 1);
}

TEST(Gltf, NodeTrees) {
  json doc = triangle_doc();
  doc["nodes"] = json::parse(R"([
    {"name": "a", "children": [1, 2]},
    {"name": "b", "mesh": 0, "children": [3], "scale": [2, 2, 2]},
    {"name": "c", "mesh": 0, "matrix": [1,0,0,0, 0,1,0,0, 0,0,1,0, 5,0,0,1]},
    {"name": "d", "rotation": [0, 0, 0, 0]},
    {"name": "lonely", "mesh": 0}
  ])");
  // With no scenes the roots have to be worked out: nodes 0 and 4 are nobody's child, so the walk
  // begins at "a" and then at "lonely".
  doc.erase("scenes");
  auto model = read_glb(doc);
  ASSERT_TRUE(model) << model.error();
  // Without scenes every parentless node is a root; children follow depth first, in order.
  std::vector<std::string> names;
  for (const ModelNode& n : model->nodes) names.push_back(n.name);
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "d", "c", "lonely"}));
  // Parents are positions in the model's own list, not glTF numbers. Node 3, "d", comes third here
  // and points to "b" at position 1. Depth-first order puts each parent before its children.
  EXPECT_EQ(model->nodes[2].parent, 1u);
  EXPECT_EQ(model->nodes[3].parent, 0u);
  EXPECT_FALSE(model->nodes[4].parent);
  // glTF matrices are stored by column, so element 12 is the x translation.
  EXPECT_EQ(model->nodes[3].local[12], 5.0f);
  // A rotation of four zeros has no direction and cannot be normalized; the result is the identity
  // instead of NaN.
  EXPECT_EQ(model->nodes[2].local, kIdentity);
  EXPECT_EQ(model->nodes[1].local, mat4_scale({2, 2, 2}));
  // Nodes sharing a mesh share its primitives.
  EXPECT_EQ(model->nodes[1].primitives[0].mesh.get(), model->nodes[3].primitives[0].mesh.get());

  struct Case {
    const char* what;
    const char* nodes;
    const char* scene;
    const char* error;
  };
  // "root and child" holds no cycle, yet node 1 is reached twice, as a child of 0 and as a root.
  // Both situations get the same message, since a node may have only one place in the tree.
  const Case cases[] = {
      {"cycle", R"([{"mesh": 0, "children": [1]}, {"children": [0]}])", R"([0])", "节点 0 出现了两次（glTF 的节点树不能有环）"},
      {"root and child", R"([{"mesh": 0, "children": [1]}, {}])", R"([0, 1])", "节点 1 出现了两次（glTF 的节点树不能有环）"},
      {"missing child", R"([{"mesh": 0, "children": [7]}])", R"([0])", "没有节点 7"},
      {"no nodes", R"([])", R"([])", "glTF 里没有三角形网格"},
  };
  for (const Case& c : cases) {
    json d = triangle_doc();
    d["nodes"] = json::parse(c.nodes);
    d["scenes"][0]["nodes"] = json::parse(c.scene);
    EXPECT_EQ(read_glb(d).error(), c.error) << c.what;
  }
  json lines = triangle_doc();
  lines["meshes"][0]["primitives"][0]["mode"] = 1;
  // Left with nothing, the refusal says what was left out.
  EXPECT_EQ(read_glb(lines).error(), "glTF 里没有三角形网格：网格 0 里有点或线（mode 1），没有导入");
  // A primitive without positions refuses the whole file, unlike lines, which are left out with a
  // warning.
  json none = triangle_doc();
  none["meshes"][0]["primitives"][0]["attributes"].erase("POSITION");
  EXPECT_EQ(read_glb(none).error(), "网格 0 没有 POSITION");
}

TEST(Gltf, AnimationsAndSkins) {
  // Times at floats 0..2 (0, 0, 0 / 1, 0, 0 / 0, 1, 0 read as scalars), keys from the positions.
  json doc = triangle_doc();
  doc["accessors"].push_back({{"bufferView", 0}, {"componentType", 5126}, {"count", 3}, {"type", "SCALAR"}});  // 4
  // Read four at a time, the first eight floats are (0,0,0,1) twice, two identity rotations.
  doc["accessors"].push_back({{"bufferView", 0}, {"componentType", 5126}, {"count", 2}, {"type", "VEC4"}});  // 5
  doc["accessors"].push_back({{"bufferView", 0}, {"componentType", 5126}, {"count", 2}, {"type", "SCALAR"}});  // 6
  // Of the first animation's five channels two survive. The others name a path that is not
  // imported (weights), a node that does not exist and a sampler that does not exist, and they go
  // without a warning. The second animation is a cubic spline, which stores three values per key,
  // so its 3 times would need 9 rotations where accessor 5 has 2.
  doc["animations"] = json::parse(R"([
    {"name": "move", "samplers": [{"input": 4, "output": 0, "interpolation": "STEP"}, {"input": 6, "output": 5}],
     "channels": [{"sampler": 0, "target": {"node": 0, "path": "translation"}},
                  {"sampler": 1, "target": {"node": 0, "path": "rotation"}},
                  {"sampler": 0, "target": {"node": 0, "path": "weights"}},
                  {"sampler": 0, "target": {"node": 9, "path": "scale"}},
                  {"sampler": 4, "target": {"node": 0, "path": "scale"}}]},
    {"samplers": [{"input": 4, "output": 5, "interpolation": "CUBICSPLINE"}],
     "channels": [{"sampler": 0, "target": {"node": 0, "path": "rotation"}}]}
  ])");
  // Joint 5 does not exist and is taken out of the first skin. The second skin loses its only
  // joint and disappears with it.
  doc["skins"] = json::parse(R"([{"joints": [0, 5]}, {"name": "none", "joints": [7]}])");
  auto model = read_glb(doc);
  ASSERT_TRUE(model) << model.error();
  ASSERT_EQ(model->animations.size(), 1u);
  const ModelAnimation& move = model->animations[0];
  EXPECT_EQ(move.name, "move");
  ASSERT_EQ(move.channels.size(), 2u);
  EXPECT_TRUE(move.channels[0].step);
  EXPECT_EQ(move.channels[0].vectors[1], (Vec3{1, 0, 0}));
  EXPECT_EQ(move.channels[1].path, ChannelPath::Rotation);
  EXPECT_EQ(move.channels[1].rotations, (std::vector<Quat>{{0, 0, 0, 1}, {0, 0, 0, 1}}));
  // The warning comes only when an animation has no channel left. A nameless one is called by its
  // position, so the second is anim_1.
  EXPECT_EQ(model->warnings, std::vector<std::string>{"动画 anim_1 没有导入（无有效通道）"});
  ASSERT_EQ(model->skins.size(), 1u);
  EXPECT_EQ(model->skins[0].name, "skin_0");
  EXPECT_EQ(model->skins[0].joints, std::vector<size_t>{0});
  // No inverse bind matrices are given, so each remaining joint gets the identity, and the two
  // lists stay equally long.
  EXPECT_EQ(model->skins[0].inverse_bind, std::vector<Mat4>{kIdentity});
}

TEST(Gltf, HostileFilesStayBounded) {
  // Many primitives naming one accessor may not multiply it without end.
  Bytes bin(1 << 16, 0);
  json doc = triangle_doc();
  doc["bufferViews"][0]["byteLength"] = bin.size();
  // Each use expands 21,845 triples of bytes into floats, about 262 KB; a thousand uses would make
  // some 262 MB out of a 64 KB buffer. The limit therefore has to count what is unpacked in total,
  // not the size of the file.
  doc["accessors"][0] = {{"bufferView", 0}, {"componentType", 5121}, {"count", bin.size() / 3}, {"type", "VEC3"}};
  doc["meshes"][0]["primitives"] = json::array();
  for (int i = 0; i < 1000; ++i) doc["meshes"][0]["primitives"].push_back({{"attributes", {{"POSITION", 0}}}});
  EXPECT_EQ(read_glb(doc, bin).error(), "glTF 的数据展开后太大了（同一份数据被引用了太多次），读不了");
  // A stride of 0 over a huge count stays in the buffer yet would allocate without end.
  json zero = triangle_doc();
  zero["bufferViews"][0]["byteStride"] = 0;
  // With stride 0 each element lies on the same 12 bytes, so the end of the buffer is never
  // passed, yet 2^40 vectors would fill 12 TiB.
  zero["accessors"][0]["count"] = 1ULL << 40;
  EXPECT_EQ(read_glb(zero).error(), "glTF 的数据展开后太大了（同一份数据被引用了太多次），读不了");
  // A deep chain of children is walked without recursion.
  json chain = triangle_doc();
  chain["nodes"] = json::array();
  // Node i has node i + 1 as its only child. The mesh hangs on node 20000 at the very end, so the
  // walk must reach the bottom to find a triangle.
  for (int i = 0; i < 20000; ++i) chain["nodes"].push_back({{"children", {i + 1}}});
  chain["nodes"].push_back({{"mesh", 0}});
  chain["scenes"][0]["nodes"] = {0};
  auto deep = read_glb(chain);
  ASSERT_TRUE(deep) << deep.error();
  EXPECT_EQ(deep->nodes.back().parent, 19999u);
}

}  // namespace

namespace {

// Files of Debian's assimp-testmodels, as users bring them; absent files skip the test.
const std::filesystem::path kAssimp = "/usr/share/assimp/models";

// Reads a file as a user would open it: the name without its folder picks the reader, and the
// folder loader finds buffers and pictures beside the model. A file that cannot be opened gives
// empty bytes.
vesk_pal::Result<Model> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // The extra parentheses around the first argument keep the compiler from taking the line for a
  // function declaration.
  Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return import::read(path.filename().string(), bytes, import::folder_loader(path.parent_path().string()));
}

}  // namespace

TEST(Gltf, FilesMadeElsewhereAreRefusedForWhatTheyHold) {
  const std::filesystem::path modes = kAssimp / "glTF2/glTF-Asset-Generator/Mesh_PrimitiveMode";
  // One folder stands for the whole package; the glTF 1.0 and infinity files further down are
  // expected to come with it.
  if (!std::filesystem::exists(modes)) GTEST_SKIP() << "assimp-testmodels is not installed";
  // Strips, fans, lines and points are named as what they are; a file of only those is refused
  // with the reason.
  const std::pair<const char*, const char*> cases[] = {
      {"Mesh_PrimitiveMode_04.gltf", "glTF 里没有三角形网格：网格 0 里有三角形带（mode 5），没有导入"},
      {"Mesh_PrimitiveMode_05.gltf", "glTF 里没有三角形网格：网格 0 里有三角形扇（mode 6），没有导入"},
      {"Mesh_PrimitiveMode_00.gltf", "glTF 里没有三角形网格：网格 0 里有点或线（mode 0），没有导入"},
      {"Mesh_PrimitiveMode_03.gltf", "glTF 里没有三角形网格：网格 0 里有点或线（mode 3），没有导入"},
  };
  for (const auto& [name, error] : cases) {
    auto model = read_file(modes / name);
    ASSERT_FALSE(model) << name;
    // Compares the whole message, since the part after the colon is the warning the reader
    // collected before it found nothing to import.
    EXPECT_EQ(model.error(), error) << name;
  }
  auto triangles = read_file(modes / "Mesh_PrimitiveMode_06.gltf");
  ASSERT_TRUE(triangles) << triangles.error();
  EXPECT_TRUE(triangles->warnings.empty());

  // glTF 1.0, as text and as a container, is refused for its version.
  EXPECT_EQ(read_file(kAssimp / "glTF/TwoBoxes/TwoBoxes.gltf").error(), "只读得了 glTF 2.0，这个文件是 glTF 1.0");
  EXPECT_EQ(read_file(kAssimp / "glTF/BoxTextured-glTF/BoxTextured.gltf").error(),
            "只读得了 glTF 2.0，这个文件是 glTF 1.0");
  // The container shows its version in the header, so it is refused before any JSON is read, and
  // with the message ContainerErrors expects.
  EXPECT_EQ(read_file(kAssimp / "glTF/BoxTextured-glTF-Binary/BoxTextured.glb").error(), "只读得了 glTF 2.0 的 .glb");

  // Positions at infinity: the triangles that use them are left out, here all of them.
  EXPECT_EQ(read_file(kAssimp / "glTF2/BoxWithInfinites-glTF-Binary/BoxWithInfinites.glb").error(),
            "glTF 里没有三角形网格：网格 0 有 12 个三角形的顶点不是有限数（inf 或 NaN），没有导入");
}

TEST(Gltf, TrianglesWithAVertexAtInfinityAreLeftOutAndSaid) {
  // A second triangle over a fourth vertex at infinity: positions 0..3, indices 0 1 2 0 2 3.
  Bytes more;
  for (float v : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f, std::numeric_limits<float>::infinity(), 1.f, 0.f})
    append(more, v);
  for (uint8_t i : {0, 1, 2, 0, 2, 3}) more.push_back(i);
  json doc = triangle_doc();
  // Replaces all three views of triangle_doc: four positions take 48 bytes, and the six indices
  // start right behind them.
  doc["bufferViews"] = json::parse(R"([{"buffer": 0, "byteOffset": 0, "byteLength": 48},
                                       {"buffer": 0, "byteOffset": 48, "byteLength": 6}])");
  doc["accessors"] = json::parse(R"([{"bufferView": 0, "componentType": 5126, "count": 4, "type": "VEC3"},
                                     {"bufferView": 1, "componentType": 5121, "count": 6, "type": "SCALAR"}])");
  auto model = read_glb(doc, more);
  ASSERT_TRUE(model) << model.error();
  EXPECT_EQ(model->warnings,
            std::vector<std::string>{"网格 0 有 1 个三角形的顶点不是有限数（inf 或 NaN），没有导入"});
  ASSERT_EQ(model->nodes[0].primitives.size(), 1u);
  // Only the indices 0, 1, 2 of the finite triangle are left; 0, 2, 3 goes as a whole because of
  // its one bad corner.
  EXPECT_EQ(model->nodes[0].primitives[0].mesh->indices.size(), 3u);
  // The infinite vertex has to vanish from the positions too, not just from the indices, or bounds
  // taken over all positions would become infinite.
  for (const Vec3& p : model->nodes[0].primitives[0].mesh->positions) EXPECT_TRUE(std::isfinite(p[0]));
}
