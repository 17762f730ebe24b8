// Failure texts of the device layer that stand for system messages of failed calls.
#pragma once

#include <cstdint>

namespace vesk_rhi {

inline constexpr const char* kSoftAdapterDescription = "Tolva Soft Renderer";
// The largest 2D texture side a device accepts.
inline constexpr uint32_t kMaxTextureSide = 16384;

// The system texts of E_INVALIDARG, E_OUTOFMEMORY and DXGI_ERROR_DEVICE_REMOVED.
inline constexpr const char* kInvalidArgument = "The parameter is incorrect.";
inline constexpr const char* kOutOfMemory =
    "Not enough memory resources are available to complete this operation.";
inline constexpr const char* kDeviceRemovedMessage =
    "The GPU device instance has been suspended. Use GetDeviceRemovedReason to determine the "
    "appropriate action.";

}  // namespace vesk_rhi
