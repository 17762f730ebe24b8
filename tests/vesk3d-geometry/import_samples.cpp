// Writes the seed files of the import fuzzer into the folder given: one of each format, with the
// format byte in front.
#include <fstream>
#include <string>

#include "import_support.h"

namespace {

// Builds one small model per import format in memory and writes each to the folder named on the
// command line. Every file starts with a single selector byte, 0 for STL, 1 for OBJ, 2 for GLB and
// 3 for glTF, and the model's own bytes follow it. The STL selector gets both a binary and a text
// seed, and the GLB and glTF seeds share one JSON document.
void seed(const std::string& dir, const std::string& name, uint8_t format, const vesk3d::Bytes& bytes) {
  std::ofstream out(dir + "/" + name, std::ios::binary);
  out.put(static_cast<char>(format));
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  std::string dir = argv[1];
  using namespace vesk3d_test;
  seed(dir, "cube.stl", 0, binary_stl(cube_facets()));
  seed(dir, "text.stl", 0, bytes_of("solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\n"
                                     "vertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\nendsolid\n"));
  seed(dir, "quad.obj", 1, bytes_of("mtllib a.mtl\nnewmtl red\nKd 1 0 0\nd 0.5\nmap_Kd t.png\n"
                                     "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvn 0 0 1\n"
                                     "g quad\nusemtl red\nf 1/1/1 2/1/1 3/1/1 -1/1/1\n"));
  vesk3d::Bytes bin;
  for (float v : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f}) append(bin, v);
  // Three one-byte indices follow the 36 bytes of positions (3 × 3 floats), hence byteOffset 36 in
  // the second view; the last 0 is padding that brings the buffer to 40 bytes.
  for (uint8_t i : {0, 1, 2, 0}) bin.push_back(i);
  nlohmann::json doc = nlohmann::json::parse(R"({
    "buffers": [{}], "bufferViews": [{"byteLength": 36}, {"byteOffset": 36, "byteLength": 3}],
    "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3"},
                  {"bufferView": 1, "componentType": 5121, "count": 3, "type": "SCALAR"}],
    "materials": [{"pbrMetallicRoughness": {"baseColorTexture": {"index": 0}}}],
    "textures": [{"source": 0}], "images": [{"bufferView": 1}],
    "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "indices": 1, "material": 0}]}],
    "nodes": [{"mesh": 0, "children": [1]}, {"rotation": [0, 0, 0, 1]}], "scenes": [{"nodes": [0]}],
    "animations": [{"samplers": [{"input": 1, "output": 0}],
                    "channels": [{"sampler": 0, "target": {"node": 1, "path": "translation"}}]}],
    "skins": [{"joints": [1]}]
  })");
  seed(dir, "triangle.glb", 2, glb(doc, bin));
  // Set only after the GLB is built, so that there buffer 0 has no uri and its data is the BIN
  // chunk, while the glTF seed names an external file.
  doc["buffers"][0]["uri"] = "b.bin";
  seed(dir, "triangle.gltf", 3, bytes_of(doc.dump()));
  return 0;
}
