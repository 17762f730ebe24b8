// NativeFs: a mount over a folder of the host file system that no path can leave.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "vesk-pal/fs/virtual_fs.h"

namespace vesk_pal {

// Every path is walked from the root one component at a time without following links blindly:
// a link is expanded by the mount itself and refused when it leads outside the root, so a link
// swapped in between a check and a use cannot lead anywhere else. The mount holds its root folder
// open, so renaming or replacing the root's own path does not move the mount either.
class NativeFs final : public VirtualFs {
 public:
  ~NativeFs() override;
  NativeFs(const NativeFs&) = delete;
  NativeFs& operator=(const NativeFs&) = delete;

  // The root as given to the constructor, and its canonical form (absolute, links resolved).
  const std::string& root() const { return root_; }
  const std::string& canonical_root() const { return canonical_root_; }

  FsResult<std::unique_ptr<VirtualFile>> open(std::string_view path,
                                              const FsOpenOptions& options) override;
  FsResult<FsMetadata> stat(std::string_view path) override;
  FsResult<std::vector<FsDirEntry>> read_dir(std::string_view path) override;
  FsStatus create_dir_all(std::string_view path) override;
  FsStatus remove_file(std::string_view path) override;
  FsStatus remove_dir(std::string_view path) override;
  FsStatus remove_dir_all(std::string_view path) override;
  FsStatus rename(std::string_view from, std::string_view to) override;
  bool is_read_only() const override { return read_only_; }

 private:
  friend class NativeFsBuilder;
  NativeFs(std::string root, std::string canonical_root, int root_fd, bool read_only);

  std::string root_;
  std::string canonical_root_;
  int root_fd_;  // the open root folder
  bool read_only_;
};

// A writable mount on `root`, creating the folder and its parents when missing. Errors carry
// op "fs.mount".
FsResult<std::unique_ptr<NativeFs>> native_fs_new(std::string_view root);
// A read-only mount on an existing folder; nothing is created.
FsResult<std::unique_ptr<NativeFs>> native_fs_read_only(std::string_view root);
// The writable private temporary mount: "tolva-pal-temp-" + the user id under $TMPDIR (else
// /tmp), made with mode 0700; a folder there that is a link or belongs to another user is refused.
FsResult<std::unique_ptr<NativeFs>> native_fs_temp();
// The folder native_fs_temp mounts.
std::string native_fs_temp_root();

}  // namespace vesk_pal
