// Project files held in memory for scene compiles in tests and benchmarks.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "vesk3d/scene/compile.h"

namespace tolva_test {

// Both reads look in the same map by exact path, with no normalising, and return copies. A missing
// path is an error, while an empty entry is a success with no content.
class MemoryFiles final : public vesk3d::SceneFileSource {
 public:
  // The transparent std::less<> lets find take a string_view without building a string first.
  std::map<std::string, vesk3d::Bytes, std::less<>> files;
  vesk_pal::Result<std::string> read_part_text(std::string_view path) const override {
    auto it = files.find(path);
    if (it == files.end()) return vesk_pal::fail("找不到零件文件 " + std::string(path));
    return std::string(it->second.begin(), it->second.end());
  }
  vesk_pal::Result<vesk3d::Bytes> read_asset_bytes(std::string_view path) const override {
    auto it = files.find(path);
    if (it == files.end()) return vesk_pal::fail("找不到 " + std::string(path));
    return it->second;
  }
};

}  // namespace tolva_test
