// The picture of the Studio's splash card, carried in the program.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace tolva_runtime {

namespace embedded {
std::string_view splash_jpeg();
}

inline std::vector<uint8_t> splash_picture() {
  const std::string_view bytes = embedded::splash_jpeg();
  return {bytes.begin(), bytes.end()};
}

}  // namespace tolva_runtime
