// Fuzzes import::read: the first byte picks the format (STL, OBJ, GLB, glTF), the rest is the file.
// Companion requests are answered with the file's own bytes, so MTL libraries and external
// buffers are fuzzed too.
#include <cstddef>
#include <cstdint>

#include "vesk3d/import/import.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const char* const kNames[] = {"m.stl", "m.obj", "m.glb", "m.gltf"};
  const char* name = kNames[data[0] % 4];
  std::span<const uint8_t> bytes(data + 1, size - 1);
  vesk3d::Loader echo = [&](const std::string& path) -> vesk_pal::Result<vesk3d::Bytes> {
    if (path.size() % 2) return vesk_pal::fail("找不到 " + path);
    return vesk3d::Bytes(bytes.begin(), bytes.end());
  };
  auto model = vesk3d::import::read(name, bytes, echo);
  if (model) {
    for (const auto& node : model->nodes)
      for (const auto& p : node.primitives) (void)p.mesh->bounds();
  }
  return 0;
}
