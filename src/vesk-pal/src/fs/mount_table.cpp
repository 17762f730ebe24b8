// The mount table and virtual path resolution.
#include "vesk-pal/fs/mount_table.h"

#include "vesk-pal/fs/virtual_fs.h"
#include "vesk-pal/text.h"

namespace vesk_pal {

// Defined here, where virtual_fs.h is included, because destroying a unique_ptr needs the complete
// VirtualFs type.
MountTable::MountTable() = default;
MountTable::~MountTable() = default;
MountTable::MountTable(MountTable&&) noexcept = default;
MountTable& MountTable::operator=(MountTable&&) noexcept = default;

void MountTable::insert(VfsScheme scheme, std::unique_ptr<VirtualFs> fs) {
  // The scheme's number is the slot index. A mount already there is destroyed, so pointers
  // obtained from find for it become invalid.
  mounts_[static_cast<int>(scheme)] = std::move(fs);
}

void MountTable::remove(VfsScheme scheme) { mounts_[static_cast<int>(scheme)].reset(); }

VirtualFs* MountTable::find(VfsScheme scheme) const {
  return mounts_[static_cast<int>(scheme)].get();
}

// The result borrows the mount from the table and must not outlive it; op only names the caller in
// the error.
FsResult<ResolvedPath> vfs_resolve(const MountTable& table, std::string_view text,
                                   const char* op) {
  VfsPath path = VESK_TRY(vfs_parse_path(text));
  VirtualFs* mount = table.find(path.scheme);
  if (mount == nullptr) {
    return fail(fs_error_new(
        FsErrorKind::Unsupported, op,
        cat("mount scheme '", vfs_scheme_prefix(path.scheme), "' is not mounted")));
  }
  return ResolvedPath{mount, path.scheme, std::move(path.relative)};
}

}  // namespace vesk_pal
