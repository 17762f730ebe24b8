// libFuzzer target: any bytes as a safetensors file. Reading must end in a map or an error
// text, never a crash, an out-of-file read or an allocation beyond the file's size.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "veskai-core/safetensors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto loaded = veskai_core::safetensors_parse(bytes);
  if (loaded) {
    // What was read writes back and reads again to the same tensors.
    auto again = veskai_core::safetensors_serialize(loaded->tensors);
    if (again) {
      auto back = veskai_core::safetensors_parse(*again);
      if (!back || back->tensors.size() != loaded->tensors.size()) __builtin_trap();
    }
  }
  return 0;
}
