// The stored descriptor that this executable carries in its read-only data (link
// veskrt-model-embedded to get it).
#pragma once

#include <cstdint>
#include <span>

namespace veskrt_model {

// The marker, header and JSON of this build's own descriptor, as they lie in the executable.
std::span<const uint8_t> embedded_build_manifest();

}  // namespace veskrt_model
