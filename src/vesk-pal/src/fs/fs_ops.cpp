// Entry operations over the mount table: resolve, refuse changes on read-only mounts, delegate.
#include "vesk-pal/fs/fs_ops.h"

#include "vesk-pal/fs/mount_table.h"
#include "vesk-pal/text.h"

namespace vesk_pal {

namespace {

// Built before the mount is asked to do anything, so the error carries no OS code, unlike a
// PermissionDenied that comes from EACCES.
FsError read_only_refusal(const ResolvedPath& path, const char* op) {
  return fs_error_new(FsErrorKind::PermissionDenied, op,
                      cat("mount '", vfs_scheme_prefix(path.scheme), "' is read-only"));
}

// Resolves `text` and refuses it when its mount is read-only.
FsResult<ResolvedPath> resolve_writable(const MountTable& table, std::string_view text,
                                        const char* op) {
  ResolvedPath path = VESK_TRY(vfs_resolve(table, text, op));
  // The flag is read only after VESK_TRY has let a successful resolve through, so a bad path
  // reports its own error rather than a read-only refusal.
  if (path.mount->is_read_only()) return fail(read_only_refusal(path, op));
  return path;
}

}  // namespace

FsResult<std::unique_ptr<VirtualFile>> fs_open(const MountTable& table, std::string_view text,
                                               const FsOpenOptions& options) {
  constexpr const char* op = "fs.open";
  ResolvedPath path = VESK_TRY(vfs_resolve(table, text, op));
  // Only options with a writing flag are refused, so a plain read still opens on a read-only
  // mount. That is why this does not go through resolve_writable, which would refuse both.
  if (options.has_writing_flag() && path.mount->is_read_only()) {
    return fail(read_only_refusal(path, op));
  }
  return path.mount->open(path.relative, options);
}

FsResult<Bytes> fs_read(const MountTable& table, std::string_view text) {
  ResolvedPath path = VESK_TRY(vfs_resolve(table, text, "fs.read"));
  return path.mount->read(path.relative);
}

FsResult<FsMetadata> fs_stat(const MountTable& table, std::string_view text) {
  ResolvedPath path = VESK_TRY(vfs_resolve(table, text, "fs.stat"));
  return path.mount->stat(path.relative);
}

bool fs_exists(const MountTable& table, std::string_view text) {
  FsResult<ResolvedPath> path = vfs_resolve(table, text, "fs.exists");
  // A path that fails to resolve gives false, the same answer as a missing entry. The && also
  // keeps path-> from being reached on a failed Result, where value() would assert.
  return path && path->mount->exists(path->relative);
}

FsResult<std::vector<FsDirEntry>> fs_read_dir(const MountTable& table, std::string_view text) {
  ResolvedPath path = VESK_TRY(vfs_resolve(table, text, "fs.read_dir"));
  return path.mount->read_dir(path.relative);
}

FsStatus fs_create_dir_all(const MountTable& table, std::string_view text) {
  // The refusal depends on the mount alone, so a read-only mount gives PermissionDenied even when
  // the folder is already there.
  ResolvedPath path = VESK_TRY(resolve_writable(table, text, "fs.create_dir_all"));
  return path.mount->create_dir_all(path.relative);
}

FsStatus fs_remove_file(const MountTable& table, std::string_view text) {
  ResolvedPath path = VESK_TRY(resolve_writable(table, text, "fs.remove_file"));
  return path.mount->remove_file(path.relative);
}

FsStatus fs_remove_dir(const MountTable& table, std::string_view text) {
  ResolvedPath path = VESK_TRY(resolve_writable(table, text, "fs.remove_dir"));
  return path.mount->remove_dir(path.relative);
}

FsStatus fs_rename(const MountTable& table, std::string_view from_text, std::string_view to_text) {
  constexpr const char* op = "fs.rename";
  // Both paths are resolved before anything changes, so a bad destination leaves the source
  // untouched. If both are bad, the error for the source is the one returned.
  ResolvedPath from = VESK_TRY(vfs_resolve(table, from_text, op));
  ResolvedPath to = VESK_TRY(vfs_resolve(table, to_text, op));
  // The source mount must be writable too, because a move takes the entry away from it.
  if (from.mount->is_read_only() || to.mount->is_read_only()) {
    return fail(fs_error_new(FsErrorKind::PermissionDenied, op,
                             "cannot rename from or into a read-only mount"));
  }
  // Equal schemes count as one mount, and the move is left to that mount's own rename.
  if (from.scheme == to.scheme) return from.mount->rename(from.relative, to.relative);

  // Across mounts there is no atomic move: copy the file, then remove the source.
  FsMetadata meta = VESK_TRY(from.mount->stat(from.relative));
  if (meta.is_dir) {
    return fail(fs_error_new(FsErrorKind::Unsupported, op,
                             "cross-mount directory rename is not atomic; copy files explicitly"));
  }
  // The whole file is held in memory between the read and the write. The source is removed last: a
  // failed read or write returns early with the source still in place, and a failed removal is
  // returned as the error although the destination has already been written.
  Bytes bytes = VESK_TRY(from.mount->read(from.relative));
  VESK_TRY(to.mount->write(to.relative, bytes));
  return from.mount->remove_file(from.relative);
}

}  // namespace vesk_pal
