// vbc_samples OUT_DIR: assembles every fixture under tests/fixtures/vbc, writes NAME.vbc into
// OUT_DIR and prints one JSON line per image with what the writer's side knows about it, for
// the independent layout check and as seeds of the fuzzer.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "vorara/vbc.h"
#include "vorara/vbc_asm.h"

namespace fs = std::filesystem;

// Works in one pass per fixture: assemble, write the image bytes, run the frame analysis, print
// the figures. The output directory is created first if needed. The first fixture that does not
// assemble ends the run with code 1, so images and lines of those sorted before it are already
// out. A wrong argument count gives 2 before anything is touched.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vbc_samples OUT_DIR\n");
    return 2;
  }
  const fs::path out_dir = argv[1];
  fs::create_directories(out_dir);
  std::vector<fs::path> sources;
  for (const auto& entry : fs::directory_iterator(fs::path(TOLVA_SOURCE_DIR) / "tests/fixtures/vbc"))
    if (entry.path().extension() == ".vasm") sources.push_back(entry.path());
  // Directory iteration has no fixed order; sorting keeps the printed lines in the same order from
  // run to run.
  std::sort(sources.begin(), sources.end());
  for (const auto& source : sources) {
    std::ifstream in(source);
    std::stringstream text;
    text << in.rdbuf();
    auto image = vorara::assemble_vbc(text.str());
    if (!image) {
      std::fprintf(stderr, "%s: %s\n", source.c_str(), image.error().c_str());
      return 1;
    }
    const auto bytes = vorara::write_vbc(*image);
    const fs::path target = out_dir / (source.stem().string() + ".vbc");
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before its JSON line is printed.
    std::ofstream(target, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
    const auto figures = vorara::frame_analysis(*image);
    // Kinds 1 to 4 are always listed, the others only when their table has entries.
    std::string kinds = "1, 2, 3, 4";
    if (!image->strings.empty()) kinds += ", 5";
    if (!image->natives.empty()) kinds += ", 6";
    if (!image->exports.empty()) kinds += ", 7";
    if (!image->constants.empty()) kinds += ", 8";
    if (!image->names.empty()) kinds += ", 9";
    if (!image->symbols.empty()) kinds += ", 13";
    std::printf(
        "{\"file\": \"%s\", \"size\": %zu, \"capabilities\": %u, \"debug_id\": %u, \"interface_hash\": %u, "
        "\"max_frames\": %u, \"max_slots\": %u, \"functions\": %zu, \"ports\": %zu, \"sections\": [%s]}\n",
        target.c_str(), bytes.size(), image->capabilities, image->debug_id, vorara::interface_hash(image->ports),
        unsigned{figures.frames}, unsigned{figures.slots}, image->functions.size(), image->ports.size(), kinds.c_str());
  }
  return 0;
}
