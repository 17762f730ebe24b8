// The binding layout on Vulkan: set 0 holds the two constant blocks (dynamic uniform buffers)
// and the three immutable samplers; sets 1 to 5 hold one sampled image each, so a texture slot of
// the shader heap is one descriptor set that any of t0…t4 can take. s2 is s0 without
// anisotropic filtering, for passes that read a render target texel for pixel: there the two
// give the same colours, and a software device filters anisotropically at many times the cost.
#pragma once

#include <cstdint>

namespace vesk_rhi::gpu::layout {

struct Register {
  const char* name;
  uint32_t set, binding;
};

inline constexpr uint32_t kDrawBinding = 0, kFrameBinding = 1;
inline constexpr uint32_t kSampler0Binding = 2, kSampler1Binding = 3, kSampler2Binding = 4;
inline constexpr uint32_t kFirstTextureSet = 1, kTextureTables = 5;
inline constexpr uint32_t kDrawBytes = 56 * 4;
inline constexpr uint32_t kFrameBytes = 832;

inline constexpr Register kRegisters[] = {
    {"b0", 0, kDrawBinding},     {"b1", 0, kFrameBinding}, {"s0", 0, kSampler0Binding},
    {"s1", 0, kSampler1Binding}, {"s2", 0, kSampler2Binding}, {"t0", 1, 0},
    {"t1", 2, 0},                {"t2", 3, 0},             {"t3", 4, 0},
    {"t4", 5, 0},
};

}  // namespace vesk_rhi::gpu::layout
