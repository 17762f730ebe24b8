// Small file and text helpers shared by the control check, library, packing and publishing:
// Unicode classes of folder names, containment of canonical paths, bounded reads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vesk-pal/result.h"
#include "vesk-project/control_check.h"

namespace vesk_project::control_files {

bool is_unicode_alphabetic(char32_t c);
bool is_unicode_numeric(char32_t c);

// True when `path` is `base` or lies under it, compared component by component.
bool is_within(const std::filesystem::path& path, const std::filesystem::path& base);

// The path's last component ("" when it has none); a trailing separator is passed over.
std::string last_component(const std::filesystem::path& path);

std::vector<std::string_view> split_whitespace(std::string_view text);

// At most `limit` bytes of a file. A file that turns out longer while it is read is refused
// like one whose size was too large, so the limit holds even when the file grows.
vesk_pal::Result<std::vector<uint8_t>, ReadFailure> read_bytes_limited(const std::filesystem::path& path,
                                                                     uint64_t limit);

// A regular file's bytes, however large; the error is the host's text.
vesk_pal::Result<std::vector<uint8_t>> read_whole_file(const std::filesystem::path& path);

}  // namespace vesk_project::control_files
