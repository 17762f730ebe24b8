// Whole-file reads and crash-safe writes of the component's stored files.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "veskai-core/tensor.h"

namespace veskai_core {

// Anything is at the path (a dangling link too).
bool path_exists(const std::string& path);
// A folder, or a regular file (with its size), after following links.
bool is_folder(const std::string& path);
bool is_regular_file(const std::string& path, uint64_t* size = nullptr);

// The whole content of a regular file; fails with "read " + path + ": " + the system's text.
Result<std::string> read_file(const std::string& path);

// write_file_atomic of the pieces one after the other, without joining them first.
Status write_file_atomic_pieces(const std::string& path, std::span<const std::string_view> pieces);

// Writes a file that must not exist yet: a temporary file of its own beside the target,
// flushed to the disk, then hard-linked to the target name, which fails when the name is
// taken; the temporary is removed either way. False, with nothing written, when the target
// already exists.
Result<bool> write_file_once(const std::string& path, std::string_view bytes);

}  // namespace veskai_core
