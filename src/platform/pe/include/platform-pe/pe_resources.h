// Resources of Windows executables (PE images) read from their bytes, and the running
// executable as a file: the small layer the publish bundle is looked up through.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace platform_pe {

inline constexpr uint32_t kRtRcdata = 10;
inline constexpr uint32_t kLangNeutral = 0;

// True when the bytes begin a PE image: at least 64 bytes, "MZ", and e_lfanew (the u32 at
// offset 60) pointing at "PE\0\0" within the bytes.
bool is_pe_image(std::span<const uint8_t> image);

// A copy of the data of the resource with integer type and identifier, in its language-neutral
// form when it has one, else in the first language listed. Absent when the bytes are not a PE
// image, have no such resource, the resource is empty, or any table points outside the bytes.
std::optional<std::vector<uint8_t>> find_resource(std::span<const uint8_t> image, uint32_t type,
                                                  uint32_t id);

// The same for an executable given as a file, read as data only (nothing in it is run).
std::optional<std::vector<uint8_t>> load_file_resource(const std::filesystem::path& file,
                                                       uint32_t type, uint32_t id);

// The same for the running executable. An executable that is not a PE image (an ELF program)
// carries no resources and gives none.
std::optional<std::vector<uint8_t>> load_own_resource(uint32_t type, uint32_t id);

// The running executable's path; empty when it cannot be determined.
std::filesystem::path running_executable_path();

}  // namespace platform_pe
