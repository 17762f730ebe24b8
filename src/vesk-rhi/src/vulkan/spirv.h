// What the device reads from a SPIR-V module before it builds a pipeline: the semantics of the
// vertex inputs (so vertex layouts match by name, as Direct3D does), the descriptor resources
// the entry point uses (so a shader that asks for something outside the binding layout fails
// with a text instead of reaching the driver), and the HLSL decorations dropped again once read.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vesk_rhi::gpu::spirv {

struct Input {
  uint32_t location = 0;
  std::string semantic;  // upper case, without its trailing index
  uint32_t index = 0;
};

enum class ResourceKind : uint8_t { UniformBlock, Image, Sampler, Other };

struct Resource {
  uint32_t set = 0, binding = 0;
  ResourceKind kind = ResourceKind::Other;
  std::string name;
};

struct ModuleInfo {
  bool valid = false;
  std::vector<Input> inputs;  // Input variables with a location (vertex stage)
  std::vector<Resource> resources;  // of the entry point's interface
  bool push_constants = false;
};

ModuleInfo inspect(std::span<const uint32_t> code);

// The module without SPV_GOOGLE_hlsl_functionality1 and SPV_GOOGLE_user_type and their string
// decorations, which drivers need not accept.
std::vector<uint32_t> strip_hlsl_decorations(std::span<const uint32_t> code);

}  // namespace vesk_rhi::gpu::spirv
