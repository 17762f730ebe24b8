// Fixtures made by the import tests: binary STL files, GLB containers, buffers of little-endian
// numbers, loaders over maps and temporary folders.
#pragma once

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "vesk3d/import/import.h"

namespace vesk3d_test {

using vesk3d::Bytes;

inline Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

template <class T>
void append(Bytes& out, T value) {
  const size_t at = out.size();
  out.resize(at + sizeof(T));
  std::memcpy(out.data() + at, &value, sizeof(T));
}

// A binary STL of the given facets (three corners each), with `header` at the start.
inline Bytes binary_stl(const std::vector<std::array<vesk3d::Vec3, 3>>& facets,
                        std::string_view header = "made by a test") {
  Bytes out(80, ' ');
  std::memcpy(out.data(), header.data(), std::min<size_t>(header.size(), 80));
  append<uint32_t>(out, static_cast<uint32_t>(facets.size()));
  for (const auto& f : facets) {
    for (int i = 0; i < 3; ++i) append<float>(out, 0.0f);
    for (const auto& v : f)
      for (float c : v) append<float>(out, c);
    append<uint16_t>(out, 0);
  }
  return out;
}

// The twelve facets of the unit cube.
inline std::vector<std::array<vesk3d::Vec3, 3>> cube_facets() {
  std::vector<std::array<vesk3d::Vec3, 3>> out;
  for (int axis = 0; axis < 3; ++axis) {
    for (float side : {0.0f, 1.0f}) {
      auto corner = [&](float u, float v) {
        vesk3d::Vec3 p{};
        p[axis] = side;
        p[(axis + 1) % 3] = u;
        p[(axis + 2) % 3] = v;
        return p;
      };
      out.push_back({corner(0, 0), corner(1, 0), corner(1, 1)});
      out.push_back({corner(0, 0), corner(1, 1), corner(0, 1)});
    }
  }
  return out;
}

// A GLB container: header, then the chunks in order (type, data), each padded to 4 bytes.
inline Bytes glb(const std::vector<std::pair<uint32_t, Bytes>>& chunks, uint32_t version = 2) {
  Bytes out = bytes_of("glTF");
  append<uint32_t>(out, version);
  append<uint32_t>(out, 0);
  for (const auto& [type, data] : chunks) {
    Bytes padded = data;
    while (padded.size() % 4) padded.push_back(type == 0x4E4F534A ? ' ' : 0);
    append<uint32_t>(out, static_cast<uint32_t>(padded.size()));
    append<uint32_t>(out, type);
    out.insert(out.end(), padded.begin(), padded.end());
  }
  uint32_t total = static_cast<uint32_t>(out.size());
  std::memcpy(out.data() + 8, &total, 4);
  return out;
}

constexpr uint32_t kJson = 0x4E4F534A;
constexpr uint32_t kBin = 0x004E4942;

inline Bytes glb(const nlohmann::json& doc, const Bytes& bin) {
  std::vector<std::pair<uint32_t, Bytes>> chunks{{kJson, bytes_of(doc.dump())}};
  if (!bin.empty()) chunks.push_back({kBin, bin});
  return glb(chunks);
}

// A loader over a map of path → contents that records every request.
struct MapLoader {
  std::map<std::string, std::string> files;
  std::vector<std::string> requests;
  vesk3d::Loader loader() {
    return [this](const std::string& path) -> vesk_pal::Result<Bytes> {
      requests.push_back(path);
      auto it = files.find(path);
      if (it == files.end()) return vesk_pal::fail("没有 " + path);
      return bytes_of(it->second);
    };
  }
};

// A fresh folder under the temporary directory, removed with its contents at the end.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vesk3d-test-XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }
  void write(const std::string& name, std::string_view contents) const {
    std::filesystem::create_directories((path_ / name).parent_path());
    std::ofstream(path_ / name, std::ios::binary) << contents;
  }

 private:
  std::filesystem::path path_;
};

}  // namespace vesk3d_test
