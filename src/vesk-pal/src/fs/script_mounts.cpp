// Builds the script host's starting mount table.
#include "vesk-pal/fs/script_mounts.h"

#include <filesystem>
#include <string>

#include "vesk-pal/fs/memory_fs.h"
#include "vesk-pal/fs/mount_table.h"
#include "vesk-pal/fs/native_fs.h"

namespace vesk_pal {

// Fills a fresh table with one filesystem per scheme and returns it; a native folder that fails to
// open leaves its scheme without a mount instead of failing the whole call.
MountTable script_mount_table(std::string_view root, std::string_view data_dir) {
  MountTable table;
  if (!root.empty()) {
    if (auto project = native_fs_read_only(root)) {
      table.insert(VfsScheme::Project, std::move(project).value());
    }
    // An unset data folder falls back to a subfolder of the root. With an empty root neither
    // project nor data is mounted, even when data_dir is given.
    std::string data = data_dir.empty()
                           ? (std::filesystem::path(root) / ".tolva_data").string()
                           : std::string(data_dir);
    if (auto mount = native_fs_new(data)) table.insert(VfsScheme::Data, std::move(mount).value());
  }
  if (auto temp = native_fs_temp()) table.insert(VfsScheme::Temp, std::move(temp).value());
  table.insert(VfsScheme::Mem, std::make_unique<MemoryFs>());
  return table;
}

}  // namespace vesk_pal
