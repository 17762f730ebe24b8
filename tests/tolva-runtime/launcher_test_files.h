// Files for the launcher's tests and benchmark: the test's temporary folder, whole-file reads,
// a Studio image trailer and the runtime linked into a folder of its own.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "studio_image.h"

namespace launcher_test {

inline std::filesystem::path tmp(const std::string& name) {
  return std::filesystem::path(std::getenv("TEST_TMPDIR")) / name;
}

inline std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<uint8_t> read_bytes(const std::filesystem::path& path) {
  const std::string text = read_text(path);
  return {text.begin(), text.end()};
}

// "TOLVASTD", the version, the payload length and the digest, little-endian.
inline std::vector<uint8_t> studio_trailer(uint32_t version, uint64_t payload_len, const tolva_runtime::Sha256& digest) {
  std::vector<uint8_t> t(tolva_runtime::kStudioMagic.begin(), tolva_runtime::kStudioMagic.end());
  for (int i = 0; i < 4; ++i) t.push_back(uint8_t(version >> (8 * i)));
  for (int i = 0; i < 8; ++i) t.push_back(uint8_t(payload_len >> (8 * i)));
  t.insert(t.end(), digest.begin(), digest.end());
  return t;
}

// TolvaRuntime as a link (a copy across file systems) in `dir`, whose log and templates are then
// this test's own.
inline std::filesystem::path link_runtime(const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  fs::create_directories(dir);
  const fs::path exe = dir / "TolvaRuntime";
  std::error_code ec;
  fs::create_hard_link(fs::path(TOLVA_BIN_DIR) / "TolvaRuntime", exe, ec);
  if (ec) fs::copy_file(fs::path(TOLVA_BIN_DIR) / "TolvaRuntime", exe, fs::copy_options::overwrite_existing);
  return exe;
}

}  // namespace launcher_test
