// Seeds for the bundle fuzzer: every project and control fixture folder published as a bundle,
// one file each, under CORPUS_DIR.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "vesk-project/bundle.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: bundle_samples CORPUS_DIR\n");
    return 2;
  }
  const fs::path out = argv[1];
  fs::create_directories(out);
  int written = 0;
  for (const char* parent : {"tests/fixtures/projects", "tests/fixtures/projects/broken", "tests/fixtures/controls",
                             "examples"}) {
    std::error_code ec;
    for (const auto& folder : fs::directory_iterator(fs::path(TOLVA_SOURCE_DIR) / parent, ec)) {
      if (!folder.is_directory()) continue;
      std::vector<vesk_project::BundleFile> files;
      for (const auto& entry : fs::recursive_directory_iterator(folder.path())) {
        if (!entry.is_regular_file() || entry.file_size() > 64 * 1024) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string path = fs::relative(entry.path(), folder.path()).generic_string();
        const bool source = entry.path().extension() == ".py";
        files.push_back({path, std::move(data), source ? vesk_project::EntryKind::Code : vesk_project::EntryKind::Text,
                         source});
      }
      auto bundle = vesk_project::build_bundle(folder.path().filename().string(), std::move(files));
      if (!bundle) continue;
      std::ofstream(out / ("bundle" + std::to_string(written++)), std::ios::binary)
          .write(reinterpret_cast<const char*>(bundle->data()), static_cast<std::streamsize>(bundle->size()));
    }
  }
  std::printf("%d seeds\n", written);
  return 0;
}
