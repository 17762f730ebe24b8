// Compile profiles: the machine a program is compiled for (tiny, mini or max) as immutable data.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vorara {

struct CompileProfile {
  std::string_view name;
  uint32_t capabilities = 0;
  uint16_t max_call_depth = 0;
  uint16_t max_value_slots = 0;
  bool recursion_allowed = false;

  bool object_mode() const { return (capabilities & 0x100) != 0; }
};

const CompileProfile& tiny_profile();
const CompileProfile& mini_profile();
const CompileProfile& max_profile();

// "tiny", "mini" or "max", compared byte for byte; any other text (also "Tiny") is absent.
const CompileProfile* find_compile_profile(std::string_view name);
// The same lookup under the runtime's name for it.
inline const CompileProfile* find_profile(std::string_view name) { return find_compile_profile(name); }

}  // namespace vorara
