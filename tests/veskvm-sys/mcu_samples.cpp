// mcu_load_samples / mcu_frames_samples OUT_DIR: seeds of the MCU VM fuzzers, the compiled
// fuzz programs as images, or as frame records (program choice, then a few commands and
// public-access requests).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "board_programs.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT_DIR\n", argv[0]);
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);
  const auto images = board_programs::images();
  for (size_t i = 0; i < images.size(); ++i) {
#ifdef MCU_FRAMES_SAMPLES
    // Program i, STATUS, POST_EVENT button 3, SESSION open, READ of symbol 0.
    std::vector<uint8_t> records = {uint8_t(i), 15, 0, 13, 11, 4, 0, 1, 3, 0, 0, 0, 0, 0, 0, 0};
    const uint8_t session[] = {0x1D, 17, 1, 0x1D, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0, 0, 0, 0};
    records.insert(records.end(), std::begin(session), std::end(session));
    const uint8_t read[] = {0x15, 19, 1, 0x15, 1, 2, 3, 4, 5, 6, 7, 8, 3, 0, 0, 0, 1, 0, 1, 0, 0};
    records.insert(records.end(), std::begin(read), std::end(read));
    std::ofstream(dir / ("frames" + std::to_string(i)), std::ios::binary)
        .write(reinterpret_cast<const char*>(records.data()), static_cast<std::streamsize>(records.size()));
#else
    std::ofstream(dir / ("image" + std::to_string(i) + ".vbc"), std::ios::binary)
        .write(reinterpret_cast<const char*>(images[i].data()), static_cast<std::streamsize>(images[i].size()));
#endif
  }
  return 0;
}
