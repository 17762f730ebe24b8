// The mounts of a script host session.
#include "vorara-max/host/script_mounts.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "vesk-pal/fs/memory_fs.h"
#include "vesk-pal/fs/mount_table.h"
#include "vesk-pal/fs/native_fs.h"
#include "vesk-pal/text.h"
#include "vorara-max/host/session.h"

namespace vorara_max {

namespace {

const std::string* string_member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return nullptr;
  return &it->get_ref<const std::string&>();
}

// The temporary folder sits where every user may write, so another user could have made it
// first, or left a link there: it is mounted only when it is a real directory of ours that
// nobody else can enter. Its files outlive the session, for this user only.
std::unique_ptr<vesk_pal::NativeFs> private_temp_mount() {
  const std::string root = vesk_pal::native_fs_temp_root();
  if (::mkdir(root.c_str(), 0700) != 0 && errno != EEXIST) return nullptr;
  struct stat st;
  if (::lstat(root.c_str(), &st) != 0) return nullptr;
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) return nullptr;
  auto mount = vesk_pal::native_fs_temp();
  if (!mount) return nullptr;
  return std::move(mount).value();
}

}  // namespace

vesk_pal::FsResult<std::unique_ptr<vesk_pal::NativeFs>> mount_native_folder(std::string_view folder) {
  // native_fs_new creates a missing folder with its parents, canonicalises it and refuses
  // anything but a directory, all under the operation "fs.mount".
  return vesk_pal::native_fs_new(folder);
}

void mount_script_file_systems(const HostSession& session, vesk_pal::MountTable& table) {
  const std::string* root = string_member(session.project, "root");
  if (root && !root->empty()) {
    if (auto project = vesk_pal::native_fs_read_only(*root)) table.insert(vesk_pal::VfsScheme::Project, std::move(project).value());
    const std::string* data_dir = string_member(session.project, "data_dir");
    const std::string data = data_dir && !data_dir->empty() ? *data_dir
                                                            : (std::filesystem::path(*root) / ".tolva_data").string();
    if (auto mount = mount_native_folder(data)) table.insert(vesk_pal::VfsScheme::Data, std::move(mount).value());
  }
  if (auto temp = private_temp_mount()) table.insert(vesk_pal::VfsScheme::Temp, std::move(temp));
  table.insert(vesk_pal::VfsScheme::Mem, std::make_unique<vesk_pal::MemoryFs>());
}

}  // namespace vorara_max
