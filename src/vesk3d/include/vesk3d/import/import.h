// Model import: STL (binary or text), Wavefront OBJ with MTL, glTF 2.0 and GLB into a Model.
//
// The importer never touches the file system itself: companion files (MTL libraries, textures,
// external glTF buffers) are fetched through a Loader, always as the model's directory followed
// directly by the name written in the model. Loaders confine what they answer.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "vesk-pal/result.h"
#include "vesk3d/import/model.h"

namespace vesk_pal {
class VirtualFs;
}

namespace vesk3d {

// Takes a path and gives the file's bytes or an error text (quoted in the importer's messages).
using Loader = std::function<vesk_pal::Result<Bytes>(const std::string& path)>;

namespace import {

// Reads a model; `name` chooses the format by its extension and gives the companions' directory.
vesk_pal::Result<Model> read(std::string_view name, std::span<const uint8_t> bytes,
                             const Loader& loader);

// The loader of models loaded from bytes alone: every request fails.
vesk_pal::Result<Bytes> memory_only_loader(const std::string& path);

// Companion files larger than this are refused: no model needs them, and reading one whole
// would only exhaust memory.
inline constexpr uint64_t kMaxCompanionBytes = uint64_t{256} << 20;

// Files below `root`: "\" counts as a separator; absolute paths, drive letters, NUL bytes, paths
// or links that lead outside the root, non-files and files above `max_bytes` (measured before
// reading) all fail with "找不到 {path}", like a missing file.
Loader folder_loader(std::string root, uint64_t max_bytes = kMaxCompanionBytes);
// The same rules over a folder of a mount (`folder` relative to the mount's root, "" for the
// root itself). The loader shares the mount, so it must not outlive the mount's owner.
Loader folder_loader(std::shared_ptr<vesk_pal::VirtualFs> fs, std::string folder,
                     uint64_t max_bytes = kMaxCompanionBytes);

}  // namespace import
}  // namespace vesk3d
