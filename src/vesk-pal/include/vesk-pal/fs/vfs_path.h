// Virtual paths ("data:/logs/today.txt"): the scheme words and the parse into scheme and
// mount-relative path.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vesk-pal/fs/fs_error.h"

namespace vesk_pal {

enum class VfsScheme : std::uint8_t {
  Project = 0,
  App = 1,
  Data = 2,
  Temp = 3,
  User = 4,
  Mem = 5,
  Host = 6,
};

inline constexpr int kVfsSchemeCount = 7;
// What vfs_scheme_of gives for a word that is not a scheme.
inline constexpr std::uint8_t kVfsNoScheme = 255;

// The scheme of a word, ASCII case ignored, as its number; kVfsNoScheme for any other word.
std::uint8_t vfs_scheme_of(std::string_view word);
// "project", "data" …
const char* vfs_scheme_word(VfsScheme scheme);
// "project:/", "data:/" …, as messages show it.
const char* vfs_scheme_prefix(VfsScheme scheme);

// True when the text holds ":/" and the text before the first ":/" is a scheme word. Nothing
// else is checked: a text that passes may still fail to parse.
bool is_virtual_path(std::string_view text);

// A parsed virtual path: its scheme and its mount-relative path (accepted segments joined by
// "/"; empty for the mount root).
struct VfsPath {
  VfsScheme scheme = VfsScheme::Data;
  std::string relative;
};

// Parses a virtual path text; every refusal is InvalidPath with op "fs.parse_path". Backslashes
// after the prefix count as "/", empty segments are skipped, "." and ".." and any ':' inside a
// segment are refused.
FsResult<VfsPath> vfs_parse_path(std::string_view text);

}  // namespace vesk_pal
