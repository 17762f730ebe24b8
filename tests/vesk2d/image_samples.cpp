// image_samples OUT_DIR: copies the picture fixtures (and the drawing tests' pictures) into
// OUT_DIR as seeds of the image fuzzer.
#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: image_samples OUT_DIR\n");
    return 2;
  }
  const fs::path out = argv[1];
  fs::create_directories(out);
  for (const char* dir : {"tests/fixtures/images", "tests/render/images", "tests/render/reference"})
    for (const auto& e : fs::directory_iterator(fs::path(TOLVA_SOURCE_DIR) / dir))
      if (e.is_regular_file())
        fs::copy_file(e.path(), out / e.path().filename(), fs::copy_options::overwrite_existing);
  return 0;
}
