// Seeds for the safetensors fuzzer: the bad files of tests/ai and a few good ones (metadata,
// a scalar, several tensors), written into the corpus folder given as the argument.
#include <filesystem>
#include <fstream>

#include "veskai-core/safetensors.h"

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  using namespace veskai_core;
  if (argc != 2) return 2;
  fs::path out(argv[1]);
  fs::create_directories(out);
  for (const auto& entry : fs::directory_iterator(fs::path(TOLVA_SOURCE_DIR) / "tests/ai"))
    if (entry.path().extension() == ".safetensors")
      fs::copy_file(entry.path(), out / entry.path().filename(),
                    fs::copy_options::overwrite_existing);
  TensorMap m;
  m.emplace("fc1.weight", *tensor_new({2, 3}, {1, 2, 3, 4, 5, 6}));
  m.emplace("fc1.bias", *tensor_new({2}, {0, -1}));
  m.emplace("s", *tensor_new({}, {7}));
  int n = 0;
  // The entry is spelled as a pair: clang reads `({{"cfg", "{}"}})` as the map's iterator-range
  // constructor over two character pointers.
  const SafetensorsMetadata with_cfg{std::pair<const std::string, std::string>("cfg", "{}")};
  for (const auto& meta : {std::optional<SafetensorsMetadata>(), std::optional<SafetensorsMetadata>(with_cfg)}) {
    std::string bytes = *safetensors_serialize(m, meta);
    std::ofstream(out / ("good" + std::to_string(n++) + ".safetensors"), std::ios::binary) << bytes;
  }
  return 0;
}
