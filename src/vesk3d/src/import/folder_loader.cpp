// folder_loader: companion files confined to one folder.
//
// A request is taken apart lexically ("\" as a separator, "." dropped, ".." going up) and must
// stay below the root; the file is then opened through a read-only mount of the root, which walks
// the path one component at a time and refuses links that lead out of it. Every refusal reads like
// a missing file, so a model cannot tell what lies outside its folder.
#include <memory>

#include "vesk-pal/fs/native_fs.h"
#include "vesk-pal/text.h"
#include "vesk3d/import/import.h"

namespace vesk3d::import {

namespace {

std::optional<std::string> confined_path(std::string_view request) {
  if (request.find('\0') != std::string_view::npos) return std::nullopt;
  std::string path(request);
  vesk_pal::replace_all(path, "\\", "/");
  if (path.empty() || path[0] == '/') return std::nullopt;
  if (path.size() >= 2 && path[1] == ':' &&
      ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'))) {
    return std::nullopt;
  }
  std::vector<std::string_view> parts;
  for (std::string_view part : vesk_pal::split(path, '/')) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (parts.empty()) return std::nullopt;
      parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  if (parts.empty()) return std::nullopt;
  std::string out;
  for (std::string_view part : parts) {
    if (!out.empty()) out.push_back('/');
    out.append(part);
  }
  return out;
}

}  // namespace

Loader folder_loader(std::string root, uint64_t max_bytes) {
  auto mounted = vesk_pal::native_fs_read_only(root);
  std::shared_ptr<vesk_pal::VirtualFs> fs;
  if (mounted) fs = std::shared_ptr<vesk_pal::VirtualFs>(std::move(*mounted));
  return folder_loader(std::move(fs), std::string(), max_bytes);
}

Loader folder_loader(std::shared_ptr<vesk_pal::VirtualFs> fs, std::string folder,
                     uint64_t max_bytes) {
  while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  return [fs, folder, max_bytes](const std::string& request) -> vesk_pal::Result<Bytes> {
    auto missing = [&] { return vesk_pal::fail(vesk_pal::cat("找不到 ", request)); };
    if (!fs) return missing();
    std::optional<std::string> confined = confined_path(request);
    if (!confined) return missing();
    const std::string path = folder.empty() ? *confined : folder + "/" + *confined;
    // Only plain files: a device or a pipe could block the reader or never end.
    auto meta = fs->stat(path);
    if (!meta || !meta->is_file || meta->len > max_bytes) return missing();
    vesk_pal::FsOpenOptions options;
    options.read = true;
    auto file = fs->open(path, options);
    if (!file) return missing();
    auto opened = (*file)->metadata();
    if (!opened || !opened->is_file || opened->len > max_bytes) return missing();
    Bytes bytes;
    bytes.reserve(static_cast<size_t>(opened->len));
    std::vector<uint8_t> chunk(1 << 16);
    for (;;) {
      auto n = (*file)->read(chunk);
      if (!n) return missing();
      if (*n == 0) break;
      if (bytes.size() + *n > max_bytes) return missing();
      bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(*n));
    }
    return bytes;
  };
}

}  // namespace vesk3d::import
