// MountTable: one exclusively owned mount per scheme, and the resolution of a virtual path text
// to a mount and a mount-relative path.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "vesk-pal/fs/fs_error.h"
#include "vesk-pal/fs/vfs_path.h"

namespace vesk_pal {

class VirtualFs;

// Belongs to one script host and is used from its thread only; it takes no locks.
class MountTable {
 public:
  MountTable();
  ~MountTable();
  MountTable(MountTable&&) noexcept;
  MountTable& operator=(MountTable&&) noexcept;

  // Mounts `fs` under `scheme`; a mount already there is destroyed.
  void insert(VfsScheme scheme, std::unique_ptr<VirtualFs> fs);
  // Unmounts and destroys the mount of `scheme`, if any.
  void remove(VfsScheme scheme);
  // The mount of `scheme`, or null when the scheme is not mounted.
  VirtualFs* find(VfsScheme scheme) const;

 private:
  std::array<std::unique_ptr<VirtualFs>, kVfsSchemeCount> mounts_;
};

// A path resolved for one operation: the mount is borrowed from the table for its duration.
struct ResolvedPath {
  VirtualFs* mount = nullptr;
  VfsScheme scheme = VfsScheme::Data;
  std::string relative;
};

// Parses `text` (errors carry op "fs.parse_path") and looks its scheme up; a scheme without a
// mount fails with Unsupported carrying the caller's `op`.
FsResult<ResolvedPath> vfs_resolve(const MountTable& table, std::string_view text, const char* op);

}  // namespace vesk_pal
