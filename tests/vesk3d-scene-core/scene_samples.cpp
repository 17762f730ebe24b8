// Seeds the scene fuzzer's corpus: the fixture forms (mode 2) and a few expressions (mode 0) and
// templates (mode 1), one file each in the folder given.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  namespace fs = std::filesystem;
  int n = 0;
  auto write = [&](char mode, const std::string& body) {
    std::ofstream(fs::path(argv[1]) / ("seed" + std::to_string(n++)), std::ios::binary) << mode << body;
  };
  for (const auto& entry : fs::directory_iterator(TOLVA_SOURCE_DIR "/tests/fixtures/scenes")) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    write(2, s.str());
  }
  for (const char* e : {"clamp(tank1.level * 0.01, 0, 1) > 0.5 and pump1.running", "a ? #22C55E : #fault",
                        "mix(0, 10, t) % -3", "not a == b || min(1, 2, 'x')", "overlap(pump1, tank1)"})
    write(0, e);
  for (const char* t : {"T-101  {tank1.level} m", "{{x}} {name == \"}\"}", "{a{b}"}) write(1, t);
  return 0;
}
