// The entry operations through which scripts reach files by virtual path: they resolve the path,
// refuse changes on read-only mounts and call the mount.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "vesk-pal/fs/fs_error.h"
#include "vesk-pal/fs/virtual_fs.h"

namespace vesk_pal {

class MountTable;

// Each operation's errors carry its own op name ("fs.open", "fs.read" …) except path parse
// errors ("fs.parse_path"); a mount's own errors are returned unchanged.
FsResult<std::unique_ptr<VirtualFile>> fs_open(const MountTable& table, std::string_view path,
                                               const FsOpenOptions& options);
FsResult<Bytes> fs_read(const MountTable& table, std::string_view path);
FsResult<FsMetadata> fs_stat(const MountTable& table, std::string_view path);
// False for any path that does not resolve; never fails.
bool fs_exists(const MountTable& table, std::string_view path);
FsResult<std::vector<FsDirEntry>> fs_read_dir(const MountTable& table, std::string_view path);
FsStatus fs_create_dir_all(const MountTable& table, std::string_view path);
FsStatus fs_remove_file(const MountTable& table, std::string_view path);
FsStatus fs_remove_dir(const MountTable& table, std::string_view path);
// Within one mount, the mount's own rename; across mounts, files only: copy, then remove the
// source (a failed removal leaves both copies).
FsStatus fs_rename(const MountTable& table, std::string_view from, std::string_view to);

}  // namespace vesk_pal
