// The file systems of a script host session: "project", "data", "temp" and "mem".
#pragma once

#include <memory>
#include <string_view>

#include "vesk-pal/fs/fs_error.h"

namespace vesk_pal {
class MountTable;
class NativeFs;
}  // namespace vesk_pal

namespace vorara_max {

struct HostSession;

// A writable mount on `folder`, created with its missing parents when its attributes cannot be
// read. Errors carry the operation "fs.mount"; a folder that is not a directory gives
// "mount root is not a directory: " + the path.
vesk_pal::FsResult<std::unique_ptr<vesk_pal::NativeFs>> mount_native_folder(std::string_view folder);

// Fills `table` from the project message: "project" read-only on the canonical "root" (never
// created), "data" on "data_dir" or "root" + ".tolva_data", "temp" on this user's private
// temporary folder, "mem" a fresh memory tree. A mount that cannot be made leaves its scheme
// unmounted; nothing is reported.
void mount_script_file_systems(const HostSession& session, vesk_pal::MountTable& table);

}  // namespace vorara_max
