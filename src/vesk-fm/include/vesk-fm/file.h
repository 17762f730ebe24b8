// Reading an `.fm` file from disk, bounded: a form is text a person edits, and a file far larger
// than any form would otherwise be read whole (and parsed) before its first error is known.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "vesk-pal/result.h"

namespace vesk_fm {

// The largest `.fm` file that is read: 64 MiB, far beyond a form of tens of thousands of
// controls (about 100 bytes each).
inline constexpr uint64_t kMaxFmFileBytes = uint64_t{64} << 20;

// The file's bytes. Its size is checked before it is read (a file growing meanwhile is cut off
// at the same limit); a larger one fails with "文件过大（N 字节，超过限制 L 字节）", a read
// failure or a folder with the system's error text. The texts do not name the path.
vesk_pal::Result<std::string> fm_read_file(const std::filesystem::path& path,
                                           uint64_t limit = kMaxFmFileBytes);

}  // namespace vesk_fm
