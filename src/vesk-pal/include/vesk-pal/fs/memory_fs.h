// MemoryFs: a mount whose files live only in memory, with an optional quota on their total size.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "vesk-pal/fs/virtual_fs.h"

namespace vesk_pal {

struct MemoryFsState;

// Files and directories sit in two flat tables keyed by mount-relative path, shared by the mount
// and every file opened from it, so open files stay usable after the mount is gone. The
// read-only flag is reported (stat, is_read_only) for the entry operations to enforce; the
// mount's own operations do not test it.
class MemoryFs final : public VirtualFs {
 public:
  // No single file grows past this many bytes, so that a seek far beyond the end followed by a
  // write is refused instead of exhausting memory.
  static constexpr std::uint64_t kMaxFileLen = std::uint64_t{1} << 31;

  explicit MemoryFs(std::optional<std::uint64_t> quota = std::nullopt, bool read_only = false);
  ~MemoryFs() override;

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
  std::optional<std::uint64_t> quota() const override;

 private:
  std::shared_ptr<MemoryFsState> state_;
  bool read_only_;
};

}  // namespace vesk_pal
