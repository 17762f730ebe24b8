// VirtualFs and VirtualFile: the interfaces every mount and every open file implement, and the
// records that cross them (open options, metadata, directory entries, seek origins).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vesk-pal/fs/fs_error.h"

namespace vesk_pal {

using Bytes = std::vector<std::uint8_t>;

// The bytes of a text, for the byte-oriented write operations.
inline std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

struct FsOpenOptions {
  bool read = false;
  bool write = false;
  bool create = false;
  bool create_new = false;
  bool truncate = false;
  bool append = false;

  // Every flag but read may change the file.
  bool has_writing_flag() const { return write || create || create_new || truncate || append; }
};

struct FsMetadata {
  std::optional<std::uint64_t> modified;  // whole seconds since 1970 (last write)
  std::uint64_t len = 0;
  bool is_file = false;
  bool is_dir = false;  // a link reported without following it is neither file nor directory
  bool read_only = false;
};

struct FsDirEntry {
  std::string name;
  std::uint64_t len = 0;
  bool is_file = false;
  bool is_dir = false;
};

struct SeekOrigin {
  enum class Tag : std::uint8_t { Start = 0, End = 1, Current = 2 };
  Tag tag = Tag::Start;
  std::int64_t offset = 0;        // End and Current
  std::uint64_t start_offset = 0;  // Start

  static SeekOrigin start(std::uint64_t offset) { return {Tag::Start, 0, offset}; }
  static SeekOrigin end(std::int64_t offset) { return {Tag::End, offset, 0}; }
  static SeekOrigin current(std::int64_t offset) { return {Tag::Current, offset, 0}; }
};

// An open file. Releasing it closes it; closing cannot fail.
class VirtualFile {
 public:
  virtual ~VirtualFile() = default;

  // Fills at most buffer.size() bytes from the current position; 0 at the end.
  virtual FsResult<std::size_t> read(std::span<std::uint8_t> buffer) = 0;
  virtual FsResult<std::size_t> write(std::span<const std::uint8_t> bytes) = 0;
  virtual FsResult<std::uint64_t> seek(SeekOrigin origin) = 0;
  virtual FsStatus flush();
  virtual FsResult<FsMetadata> metadata() = 0;
  // Appends the rest of the file to `out`; gives the count appended.
  virtual FsResult<std::size_t> read_to_end(Bytes& out);
  virtual FsStatus write_all(std::span<const std::uint8_t> bytes);
};

// A mounted file system. Every path is mount-relative: segments joined by "/", no leading or
// trailing "/", no empty, "." or ".." segment; the empty path is the mount root.
class VirtualFs {
 public:
  virtual ~VirtualFs() = default;

  virtual FsResult<std::unique_ptr<VirtualFile>> open(std::string_view path,
                                                      const FsOpenOptions& options) = 0;
  virtual FsResult<FsMetadata> stat(std::string_view path) = 0;
  virtual bool exists(std::string_view path);
  // Sorted by name in byte order; never holds "." or "..".
  virtual FsResult<std::vector<FsDirEntry>> read_dir(std::string_view path) = 0;
  virtual FsStatus create_dir_all(std::string_view path) = 0;
  virtual FsStatus remove_file(std::string_view path) = 0;
  virtual FsStatus remove_dir(std::string_view path) = 0;
  virtual FsStatus remove_dir_all(std::string_view path) = 0;
  virtual FsStatus rename(std::string_view from, std::string_view to) = 0;
  virtual bool is_read_only() const = 0;
  virtual std::optional<std::uint64_t> quota() const;
  // The whole file: open for reading, then read_to_end.
  virtual FsResult<Bytes> read(std::string_view path);
  // Create or replace the file with `bytes`: open with write, create and truncate, write_all, flush.
  virtual FsStatus write(std::string_view path, std::span<const std::uint8_t> bytes);
};

}  // namespace vesk_pal
