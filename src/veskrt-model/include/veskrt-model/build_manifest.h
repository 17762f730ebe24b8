// The build descriptor every runtime executable carries: its record, the stored form behind the
// "VESKRTBM" marker, the scan that finds it in an executable's bytes, and the module mask names.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace veskrt_model {

enum class RenderEngine : uint8_t { Vesk2d = 0, None = 1 };
enum class GraphicsMode : uint8_t { D3d12 = 0, CpuSoftware = 1, WebGl2 = 2, Gles = 3, Vulkan = 4, None = 5 };
enum class VmProfile : uint8_t { VeskPyMax = 0, VeskPyMini = 1, VeskPyTiny = 2, ExternalCPython = 3 };
enum class PayloadMode : uint8_t { SourceSealed = 0, VbcPrecompiled = 1 };

struct EmbeddedBuildManifest {
  uint32_t schema_version = 1;
  std::string build_id;
  std::string runtime_version;
  std::string target_id;
  RenderEngine render_engine = RenderEngine::Vesk2d;
  GraphicsMode graphics_mode = GraphicsMode::D3d12;
  VmProfile vm_profile = VmProfile::VeskPyMax;
  PayloadMode payload_mode = PayloadMode::SourceSealed;
  std::string vbc_compat;
  uint64_t available_modules = 0;
  std::vector<std::string> available_features;
  bool includes_dev_tools = false;
  std::string source_revision;

  bool operator==(const EmbeddedBuildManifest&) const = default;
};

// Stored form: marker, u32 version, u32 JSON length, u32 FNV-1a of the JSON, then the JSON.
inline constexpr std::string_view kBuildManifestMarker = "VESKRTBM";
inline constexpr uint32_t kBuildManifestVersion = 1;
inline constexpr size_t kBuildManifestHeaderSize = 20;
// Large enough for any honest descriptor, small enough that a false marker followed by a huge
// length cannot make the scan hash megabytes.
inline constexpr uint32_t kBuildManifestMaxJson = 0x40000;

// Bits 0 to 13 of a module mask; all of them make 0x3FFF.
inline constexpr int kModuleCount = 14;
inline constexpr uint64_t kAllModulesMask = 0x3FFF;

// 32-bit FNV-1a, the checksum of the stored JSON.
uint32_t fnv1a32(std::span<const uint8_t> bytes);

// Names of the set bits 0 to 13 in increasing bit order; higher bits have no name.
std::vector<std::string> module_mask_names(uint64_t mask);

// Text forms of the enumerations, as they appear in the JSON.
std::string_view render_engine_text(RenderEngine value);
std::string_view graphics_mode_text(GraphicsMode value);
std::string_view vm_profile_text(VmProfile value);
std::string_view payload_mode_text(PayloadMode value);

// Compact JSON with the keys in their fixed order.
std::string build_manifest_json(const EmbeddedBuildManifest& manifest);

// Reads the record from JSON text (an object with every key, or an array of the thirteen values
// in key order); none when any rule is broken.
std::optional<EmbeddedBuildManifest> parse_build_manifest_json(std::string_view json);

// The stored form of a record: header and compact JSON.
std::vector<uint8_t> encode_build_manifest(const EmbeddedBuildManifest& manifest);

// Scans a whole buffer (typically an executable file) and returns the first valid descriptor.
// False markers (in code or other data) are skipped; why nothing was found is not reported.
std::optional<EmbeddedBuildManifest> find_build_manifest(std::span<const uint8_t> bytes);

// The modules this runtime really provides: every module except VeskPhy2D, VeskPhy3D and
// VeskGame.
inline constexpr uint64_t kRuntimeModuleMask = 0x373F;

// The descriptor of this runtime build, the one its executable carries.
EmbeddedBuildManifest runtime_build_manifest();

// The compact JSON report of `--veskrt-info` for a descriptor: its mask as "0x" and sixteen
// hexadecimal digits, the module names, the features, the dev-tools flag and the descriptor.
std::string veskrt_info_json(const EmbeddedBuildManifest& manifest);

}  // namespace veskrt_model
