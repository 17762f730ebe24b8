// Build step: writes the C++ source that places this runtime's stored descriptor in the
// executable's read-only data, so that a scan of the file's bytes finds it.
#include <cstdio>
#include <fstream>

#include "veskrt-model/build_manifest.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: veskrt-descriptor-gen OUT.cpp\n");
    return 2;
  }
  auto stored = veskrt_model::encode_build_manifest(veskrt_model::runtime_build_manifest());
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << "// Generated at build time: this runtime's stored build descriptor.\n"
         "#include \"veskrt-model/embedded_manifest.h\"\n\n"
         "namespace veskrt_model {\n\nnamespace {\nconst unsigned char kStored["
      << stored.size() << "] = {";
  for (size_t i = 0; i < stored.size(); ++i) {
    if (i % 16 == 0) out << "\n   ";
    out << ' ' << unsigned(stored[i]) << ',';
  }
  out << "\n};\n}  // namespace\n\n"
         "std::span<const uint8_t> embedded_build_manifest() { return kStored; }\n\n"
         "}  // namespace veskrt_model\n";
  out.close();
  return out ? 0 : 1;
}
