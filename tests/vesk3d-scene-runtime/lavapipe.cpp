// The tests and benchmarks run on Mesa's CPU Vulkan device alone: VK_ICD_FILENAMES names its
// driver file before any device is made (and is inherited by the tools the tests start), so no
// other driver on the machine is tried. A value set from outside is kept.
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

const bool kLavapipeOnly = [] {
  if (std::getenv("VK_ICD_FILENAMES")) return false;
  std::error_code ec;
  for (const char* dir : {"/usr/share/vulkan/icd.d", "/etc/vulkan/icd.d"}) {
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
      std::string name = entry.path().filename().string();
      if (name.rfind("lvp_icd", 0) == 0 && entry.path().extension() == ".json") {
        setenv("VK_ICD_FILENAMES", entry.path().c_str(), 1);
        return true;
      }
    }
  }
  return false;
}();

}  // namespace
