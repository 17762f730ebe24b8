// Model import: format dispatch, STL, OBJ with MTL, and the folder loader.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "import_support.h"
#include "run_program.h"
#include "vesk3d/import/import.h"

namespace {

using namespace vesk3d;
using vesk3d_test::binary_stl;
using vesk3d_test::bytes_of;
using vesk3d_test::MapLoader;
using vesk3d_test::TempDir;

// Feeds small models, mostly written inline, to import::read and compares the resulting nodes,
// meshes, materials and warnings, or the exact error text. The file name passed along picks the
// reader and is also the base for companion files, which come through a Loader: one that refuses
// everything, a recording map, or a real folder. The later tests check which paths the folder
// loader accepts and run the tolva-3d program on files in a temporary folder. Messages are
// compared word for word, so rewording one in the importer means changing it here too.
vesk_pal::Result<Model> read_text(std::string_view name, std::string_view text, const Loader& loader = import::memory_only_loader) {
  Bytes b = bytes_of(text);
  return import::read(name, b, loader);
}

TEST(ImportDispatch, ExtensionsChooseTheReaderOrTheAdvice) {
  struct Case {
    const char* name;
    const char* error;
  };
  // The message keeps the name as given but reports an unknown extension in lower case (Model.DAE
  // gives .dae). A name without a dot counts as its own extension, so noext is reported as .noext.
  const Case cases[] = {
      {"pump.fbx", "pump.fbx：FBX 是 Autodesk 的私有格式，不支持；用 Blender 或原来的软件导出成 glTF（.glb）"},
      {"a/b.STEP", "a/b.STEP：STEP/IGES 是 CAD 的精确曲面，不是网格；在 CAD 里导出成 glTF 或 STL"},
      {"part.IGS", "part.IGS：STEP/IGES 是 CAD 的精确曲面，不是网格；在 CAD 里导出成 glTF 或 STL"},
      {"x.3ds", "x.3ds：不认识 .3ds 文件；能读的是 .glb、.gltf、.obj、.stl"},
      {"Model.DAE", "Model.DAE：不认识 .dae 文件；能读的是 .glb、.gltf、.obj、.stl"},
      {"noext", "noext：不认识 .noext 文件；能读的是 .glb、.gltf、.obj、.stl"},
  };
  for (const Case& c : cases) EXPECT_EQ(read_text(c.name, "").error(), c.error) << c.name;
  // An error from the STL reader itself shows that the upper-case extension was dispatched to it.
  EXPECT_EQ(read_text("CUBE.STL", "").error(), "STL 里没有三角形");
  EXPECT_EQ(import::memory_only_loader("x.mtl").error(),
            "external model asset 'x.mtl' unavailable in memory-only load");
}

TEST(Stl, BinaryCubeAndBinaryDetection) {
  Bytes cube = binary_stl(vesk3d_test::cube_facets());
  auto model = import::read("cube.stl", cube, import::memory_only_loader);
  ASSERT_TRUE(model) << model.error();
  ASSERT_EQ(model->nodes.size(), 1u);
  EXPECT_TRUE(model->warnings.empty());
  const Mesh& mesh = *model->nodes[0].primitives[0].mesh;
  EXPECT_EQ(mesh.triangle_count(), 12u);
  // 12 facets × 3 corners = 36, although a cube has only 8 distinct corners.
  EXPECT_EQ(mesh.positions.size(), 36u);  // never welded
  EXPECT_EQ(mesh.bounds().max, (Vec3{1, 1, 1}));
  EXPECT_EQ(model->nodes[0].local, kIdentity);
  EXPECT_FALSE(model->nodes[0].primitives[0].material);

  // The size decides: a 134-byte file with N = 1 is binary even when it starts like text.
  Bytes one = binary_stl({{Vec3{0, 0, 0}, Vec3{1, 0, 0}, Vec3{0, 1, 0}}}, "solid looks like text");
  // 80 bytes of header, 4 of count and 50 per facet: 84 + 50 × 1 = 134.
  auto m = import::read("one.stl", one, import::memory_only_loader);
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->nodes[0].primitives[0].mesh->triangle_count(), 1u);
  // One byte more and the size no longer fits: it must then be text, and it is not UTF-8.
  one.push_back(0xff);
  EXPECT_EQ(import::read("one.stl", one, import::memory_only_loader).error(),
            "STL 既不是二进制的（大小对不上），也不是文本的");
  // With no facets the file is 84 bytes, which fits a count of 0, so it is accepted as binary and
  // then refused for being empty.
  EXPECT_EQ(import::read("zero.stl", binary_stl({}), import::memory_only_loader).error(), "STL 里没有三角形");
}

TEST(Stl, TextFiles) {
  // Covers CRLF line ends, indentation, a surplus fourth number on a vertex line (the 7 is
  // ignored), a leading plus sign and an exponent.
  auto ok = read_text("t.stl",
                      "solid t\r\n facet normal 0 0 1\r\n  outer loop\r\n   vertex 0 0 0\r\n"
                      "   vertex 1 0 0 7\r\n   vertex +0 1e0 0\r\n  endloop\r\n endfacet\r\nendsolid t\r\n");
  ASSERT_TRUE(ok) << ok.error();
  const Mesh& mesh = *ok->nodes[0].primitives[0].mesh;
  EXPECT_EQ(mesh.positions[1], (Vec3{1, 0, 0}));
  EXPECT_EQ(mesh.normals[0], (Vec3{0, 0, 1}));
  // The quoted line is trimmed: neither the indentation nor the trailing spaces appear in the
  // message.
  EXPECT_EQ(read_text("t.stl", "solid\n  vertex 1 2  \n").error(), "STL 的这一行读不懂：vertex 1 2");
  EXPECT_EQ(read_text("t.stl", "vertex 1 2 x\n").error(), "STL 的这一行读不懂：vertex 1 2 x");
  EXPECT_EQ(read_text("t.stl", "vertex 1 2 3\nvertex 1 2 3\n").error(), "STL 的顶点数不是 3 的倍数");
  EXPECT_EQ(read_text("t.stl", "solid empty\nendsolid\n").error(), "STL 里没有三角形");
}

TEST(Obj, FacesGroupsAndReferences) {
  // Faces ahead of any g line go into a node with an empty name. The fourth number of the last v
  // line is dropped.
  auto model = read_text("m.obj",
                         "# a comment\n"
                         "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0 1\n"
                         "vt 0.25 0.25\n"
                         "f 1/1 2 3 4\n"
                         "g second\n"
                         "f -3 -2 -1\n"
                         "s off\nl 1 2\n");
  ASSERT_TRUE(model) << model.error();
  ASSERT_EQ(model->nodes.size(), 2u);
  EXPECT_EQ(model->nodes[0].name, "");
  EXPECT_EQ(model->nodes[1].name, "second");
  const Mesh& quad = *model->nodes[0].primitives[0].mesh;
  // The fan (1, 2, 3), (1, 3, 4), flat-shaded, one vertex per corner.
  ASSERT_EQ(quad.positions.size(), 6u);
  // Corners 3 to 5 are the second triangle (1, 3, 4), so index 4 holds vertex 3 and index 5 holds
  // vertex 4.
  EXPECT_EQ(quad.positions[4], (Vec3{1, 1, 0}));
  EXPECT_EQ(quad.positions[5], (Vec3{0, 1, 0}));
  // 1 − 0.25 = 0.75.
  EXPECT_EQ(quad.uvs[0], (Vec2{0.25f, 0.75f}));  // v flipped
  // Only the first corner names a vt; a corner without one gets (0, 0) as soon as the mesh has uvs
  // at all.
  EXPECT_EQ(quad.uvs[1], (Vec2{0, 0}));
  const Mesh& tri = *model->nodes[1].primitives[0].mesh;
  // Negative references count back from the latest vertex: with four defined, -3 is vertex 2, at
  // (1, 0, 0).
  EXPECT_EQ(tri.positions[0], (Vec3{1, 0, 0}));

  // "o" renames the first group while it has no faces; normals kept only when every corner has one.
  auto named = read_text("m.obj",
                         "o pump\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 2\n"
                         "f 1//1 2//1 3//1\ng partial\nf 1//1 2 3\n");
  ASSERT_TRUE(named) << named.error();
  EXPECT_EQ(named->nodes[0].name, "pump");
  // The file gives 0 0 2; normals are scaled to unit length.
  EXPECT_EQ(named->nodes[0].primitives[0].mesh->normals[1], (Vec3{0, 0, 1}));
  // Two corners of this face lack a normal, so the one that was given is dropped and the face
  // normal is used: (1, 0, 0) × (0, 1, 0) = (0, 0, 1).
  EXPECT_EQ(named->nodes[1].primitives[0].mesh->normals[0], (Vec3{0, 0, 1}));

  struct Bad {
    const char* text;
    const char* error;
  };
  // Line numbers start at 1 and count blank lines. A bad face corner is quoted whole, as in 2/x/3.
  // A face with two corners is no error on its own line, but leaves the file without faces.
  const Bad bad[] = {
      {"v 0 0 0\nv 1 2\n", "OBJ 第 2 行：v 要三个数"},
      {"\n\nvt 1\n", "OBJ 第 3 行：vt 要两个数"},
      {"vn 1 x 2\n", "OBJ 第 1 行：vn 要三个数"},
      {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 0 1 2\n", "OBJ 第 4 行：面的顶点 0 不存在"},
      {"v 0 0 0\nf 1/1 2/x/3 -4\n", "OBJ 第 2 行：面的顶点 2/x/3 不存在"},
      {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2\n", "OBJ 里没有面"},
  };
  for (const Bad& b : bad) EXPECT_EQ(read_text("m.obj", b.text).error(), b.error) << b.text;
}

TEST(Obj, EncodingsAndPointsAndLinesOfFilesMadeElsewhere) {
  const std::filesystem::path dir = "/usr/share/assimp/models/OBJ";
  // The sample models come from a system package, so the test is skipped where that is absent.
  if (!std::filesystem::exists(dir / "box.obj")) GTEST_SKIP() << "assimp-testmodels is not installed";
  auto read_file = [&](const char* name) {
    std::ifstream in(dir / name, std::ios::binary);
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return import::read(name, bytes, import::folder_loader(dir.string()));
  };
  // UTF-16 is refused for its encoding, not as a file without faces.
  EXPECT_EQ(read_file("box_UTF16BE.obj").error(), "OBJ 是 UTF-16 编码的，读不了；存成 UTF-8 再导入");
  // Points and lines are not imported, and said so: with the faces beside them as a warning,
  // alone as the reason of the refusal.
  auto mixed = read_file("testmixed.obj");
  ASSERT_TRUE(mixed) << mixed.error();
  EXPECT_EQ(mixed->warnings, std::vector<std::string>{"OBJ 里有 12 行点或线（p、l），没有导入"});
  EXPECT_EQ(read_file("testline.obj").error(), "OBJ 里没有面：有 6 行点或线（p、l），没有导入");
  EXPECT_EQ(read_file("testpoints.obj").error(), "OBJ 里没有面：有 6 行点或线（p、l），没有导入");
  auto box = read_file("box.obj");
  ASSERT_TRUE(box) << box.error();
  EXPECT_TRUE(box->warnings.empty());

  // A UTF-8 byte-order mark does not hide the first line, and little-endian UTF-16 is told too.
  auto bom = read_text("m.obj", "\xEF\xBB\xBFv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
  ASSERT_TRUE(bom) << bom.error();
  EXPECT_EQ(bom->nodes[0].primitives[0].mesh->positions.size(), 3u);
  // The length is explicit because the text holds a NUL: the mark FF FE, then v as the two bytes
  // 76 00. Without it the string would end after three bytes.
  EXPECT_EQ(read_text("m.obj", std::string("\xFF\xFEv\0", 4)).error(), "OBJ 是 UTF-16 编码的，读不了；存成 UTF-8 再导入");
}

TEST(Obj, MaterialLibrariesAndTheirWarnings) {
  // Must outlive the loader it hands out, which captures its address and logs every request here.
  MapLoader files;
  files.files["models\\parts.mtl"] =
      "Kd 9 9 9\n"  // before any newmtl: ignored
      "newmtl red\nKd 1 0 0\nd 0.5\nmap_Kd -s 1 1 red.png\n"
      "newmtl glass\nTr 0.75\nmap_Kd missing.png\n";
  files.files["models\\red.png"] = "PNG";
  auto model = read_text("models\\m.obj",
                         "mtllib parts.mtl gone.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\n"
                         "f 1 2 3\nusemtl red\nf 1 2 3\nusemtl nothing\nf 3 2 1\nusemtl glass\nf 1 2 3\n",
                         files.loader());
  ASSERT_TRUE(model) << model.error();
  // Requests are resolved against the model's folder, with its backslash kept. Each library is
  // read to its end, textures included, before the next one is opened, so gone.mtl comes last.
  EXPECT_EQ(files.requests, (std::vector<std::string>{"models\\parts.mtl", "models\\red.png",
                                                      "models\\missing.png", "models\\gone.mtl"}));
  EXPECT_EQ(model->warnings,
            (std::vector<std::string>{"贴图 missing.png 读不到，用基础色（没有 models\\missing.png）",
                                      "材质文件 gone.mtl 读不到，用白色（没有 models\\gone.mtl）"}));
  ASSERT_EQ(model->materials.size(), 2u);
  const ModelMaterial& red = model->materials[0];
  // Kd gives the colour and d the alpha; an alpha of 0.5 also turns blending on.
  EXPECT_EQ(red.color, (Vec4{1, 0, 0, 0.5f}));
  EXPECT_TRUE(red.blend);
  ASSERT_TRUE(red.base_color_texture);
  // The options in front of the file name (-s 1 1) are skipped, and the name stays as written in
  // the library, without the folder.
  EXPECT_EQ(red.base_color_texture->name, "red.png");
  EXPECT_EQ(*red.base_color_texture->bytes, bytes_of("PNG"));
  // Tr is the complement of d: 1 − 0.75 = 0.25.
  EXPECT_NEAR(model->materials[1].color[3], 0.25f, 1e-6f);
  // A texture that could not be loaded stays on the material with its name but null bytes, so code
  // using it has to check bytes first.
  EXPECT_FALSE(model->materials[1].base_color_texture->bytes);
  // No material, red, and glass: the unknown name joins the list without material.
  const auto& prims = model->nodes[0].primitives;
  ASSERT_EQ(prims.size(), 3u);
  EXPECT_FALSE(prims[0].material);
  // The face before any usemtl and the one after the unknown name share this primitive.
  EXPECT_EQ(prims[0].mesh->triangle_count(), 2u);
  EXPECT_EQ(prims[1].material, 0u);
  EXPECT_EQ(prims[2].material, 1u);
}

TEST(FolderLoader, ConfinesEveryRequestToItsRoot) {
  TempDir tmp;
  tmp.write("secret.mtl", "newmtl secret\n");
  tmp.write("model/m.obj", "mtllib ../secret.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
  tmp.write("model/sub/ok.mtl", "newmtl ok\n");
  tmp.write("model/tex.png", "PNG");
  // Both links lie inside the root but lead out of it, so checking the text of a path is not
  // enough; the resolved target counts.
  std::filesystem::create_symlink(tmp.path() / "secret.mtl", tmp.path() / "model/link.mtl");
  std::filesystem::create_directory_symlink(tmp.path(), tmp.path() / "model/up");
  std::string root = (tmp.path() / "model").string();
  Loader load = import::folder_loader(root);
  EXPECT_EQ(*load("sub/ok.mtl"), bytes_of("newmtl ok\n"));
  // Backslashes work as separators, and .. is allowed as long as the path stays inside the root.
  EXPECT_EQ(*load("sub\\..\\.\\sub\\ok.mtl"), bytes_of("newmtl ok\n"));
  // Paths that leave the root, absolute and drive paths, a folder, an empty name and an absent
  // file all get the same message, which repeats the request as written and does not tell whether
  // the target exists.
  for (const char* refused : {"../secret.mtl", "..\\secret.mtl", "sub/../../secret.mtl", "link.mtl",
                              "up/secret.mtl", "/etc/passwd", "C:\\x.mtl", "c:x.mtl", "sub", "",
                              "missing.png"}) {
    auto got = load(refused);
    ASSERT_FALSE(got) << refused;
    EXPECT_EQ(got.error(), std::string("找不到 ") + refused);
  }
  // Ten characters with a NUL after tex.png, which does exist: a name cut at the NUL would open
  // it.
  EXPECT_FALSE(load(std::string("tex.png\0.x", 10)));
  // Files above 256 MiB are refused without being read.
  {
    // The inner block closes the empty file before it is resized.
    std::ofstream big(tmp.path() / "model/big.bin");
  }
  // One byte over the limit: 268435456 + 1. Resizing sets the length without writing that much
  // data.
  std::filesystem::resize_file(tmp.path() / "model/big.bin", (uint64_t{256} << 20) + 1);
  EXPECT_EQ(load("big.bin").error(), "找不到 big.bin");
  // A plain blocking open of a FIFO waits for a writer, and here none comes, so a loader that
  // tried it would hang the test.
  ASSERT_EQ(mkfifo((tmp.path() / "model/pipe").c_str(), 0600), 0);
  EXPECT_FALSE(load("pipe"));

  // An OBJ naming a library beside its folder imports with a warning and never opens it.
  Bytes obj = bytes_of("mtllib ../secret.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
  auto model = import::read("m.obj", obj, load);
  ASSERT_TRUE(model) << model.error();
  EXPECT_EQ(model->warnings,
            std::vector<std::string>{"材质文件 ../secret.mtl 读不到，用白色（找不到 ../secret.mtl）"});
  EXPECT_TRUE(model->materials.empty());
}

TEST(Tolva3dTool, PrintsMeshesAndModels) {
  auto box = tolva_test::run_program("tolva-3d", {"mesh", R"({"Box":{"width":1,"height":2,"depth":3}})"});
  EXPECT_EQ(box.exit_code, 0);
  // The box is centred on the origin, so the bounds are half of 1, 2 and 3 on either side. 24
  // positions are four for each of six faces. The hash is pinned as well, so a change in how it is
  // computed shows up here.
  EXPECT_EQ(box.out,
            "{\"variant\":\"Box\",\"hash\":13468583127231239420,\"positions\":24,\"triangles\":12,"
            "\"uvs\":24,\"bounds\":[[-0.5,-1,-1.5],[0.5,1,1.5]],\"ccw\":true}\n");
  // The edges (0,0)–(2,2) and (2,0)–(0,2) cross at (1,1).
  auto bow = tolva_test::run_program("tolva-3d", {"triangulate", R"({"outline":[[0,0],[2,2],[2,0],[0,2]]})"});
  EXPECT_EQ(bow.exit_code, 1);
  EXPECT_EQ(bow.out, "多边形切不开：边互相交叉，或者折回去了\n");

  TempDir tmp;
  Bytes cube = binary_stl(vesk3d_test::cube_facets());
  // Built from the byte range because binary STL contains NULs, which would cut off a C string.
  tmp.write("cube.stl", std::string(cube.begin(), cube.end()));
  tmp.write("scene/m.obj", "mtllib parts.mtl\nusemtl a\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
  tmp.write("scene/parts.mtl", "newmtl a\nKd 1 0 0\n");
  auto stl = tolva_test::run_program("tolva-3d", {"import", (tmp.path() / "cube.stl").string()});
  EXPECT_EQ(stl.exit_code, 0);
  EXPECT_EQ(stl.out,
            "{\"nodes\":1,\"primitives\":1,\"triangles\":12,\"materials\":0,\"animations\":0,"
            "\"skins\":0,\"bounds\":[[0,0,0],[1,1,1]],\"warnings\":[]}\n");
  // With the model in a folder below the root, its companions are still found beside it.
  auto obj = tolva_test::run_program(
      "tolva-3d", {"import", (tmp.path() / "scene/m.obj").string(), "--root", tmp.path().string()});
  EXPECT_EQ(obj.exit_code, 0);
  EXPECT_NE(obj.out.find("\"materials\":1,"), std::string::npos) << obj.out;
  EXPECT_NE(obj.out.find("\"warnings\":[]"), std::string::npos) << obj.out;
  // No such file is created: the advice on the format comes instead of a complaint that the file
  // is missing.
  auto fbx = tolva_test::run_program("tolva-3d", {"import", "pump.fbx"});
  EXPECT_EQ(fbx.exit_code, 1);
  EXPECT_EQ(fbx.out, "pump.fbx：FBX 是 Autodesk 的私有格式，不支持；用 Blender 或原来的软件导出成 glTF（.glb）\n");
  auto missing = tolva_test::run_program("tolva-3d", {"import", (tmp.path() / "none.obj").string()});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.out, "找不到 " + (tmp.path() / "none.obj").string() + "\n");
}

}  // namespace
