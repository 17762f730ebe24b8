// The host file system as scripts see it: Windows-style path texts translated at this edge,
// whole-file reads, write handles, directories, metadata, canonical paths, the current
// directory, environment variables and the process id, each with its Windows meaning.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vesk-pal/result.h"

namespace platform_hostfs {

// Host text files end their lines this way: a script's "\n" is written as CR LF.
inline constexpr std::string_view kTextLineEnd = "\r\n";

enum class HostErrorKind : uint8_t {
  NotFound,
  PermissionDenied,
  AlreadyExists,
  NotADirectory,
  IsADirectory,
  DirectoryNotEmpty,
  InvalidInput,
  Other,
};

struct HostError {
  HostErrorKind kind = HostErrorKind::Other;
  int code = 0;      // the OS error number; 0 for errors of this layer without one
  std::string text;  // "{system text} (os error {n})", or this layer's own text
};

template <class T>
using HostResult = vesk_pal::Result<T, HostError>;
using HostStatus = vesk_pal::Result<void, HostError>;

// The error of an OS error number.
HostError host_error_from_errno(int code);
// An error of this layer with its own text and no OS code.
HostError host_error_custom(HostErrorKind kind, std::string text);

// --- paths ---------------------------------------------------------------------------------

// The Linux path of a script path text: "\" becomes "/"; a leading "/" is the root. A drive
// path (a letter and ":") has no meaning here and fails as invalid input (os error 22).
HostResult<std::string> native_path(std::string_view text);
// Whether the text names an absolute path (it starts with "/" or "\").
bool is_absolute(std::string_view text);
// `relative` joined to `base` ("/" between them unless `base` already ends in a separator);
// an absolute `relative` is returned as it is.
std::string join_path(std::string_view base, std::string_view relative);
// Absolute, with "." and ".." and every link resolved; the path must exist.
HostResult<std::string> canonical_path(std::string_view text);

// --- files ---------------------------------------------------------------------------------

// Past this a whole-file read fails (os error 27, EFBIG) instead of exhausting memory.
inline constexpr uint64_t kMaxWholeFileBytes = uint64_t{1} << 30;
// A character device read to its end that gives more than this (/dev/zero never ends) fails
// the same way.
inline constexpr uint64_t kMaxDeviceReadBytes = uint64_t{1} << 20;
// The whole content of a regular file of at most kMaxWholeFileBytes or of a character device
// (/dev/null) of at most kMaxDeviceReadBytes; a FIFO or a socket fails as invalid input, a
// folder as a folder; opening never blocks.
HostResult<std::string> read_whole_file(std::string_view path);
// The whole content of a regular file of at most `max_bytes` (a FIFO, a device or a larger
// file fails as invalid input); opening never blocks.
HostResult<std::string> read_regular_file(std::string_view path, uint64_t max_bytes);

enum class WriteMode : uint8_t {
  Truncate,   // create when missing, else empty it
  Append,     // create when missing, write at the end
  CreateNew,  // fails with AlreadyExists when the path exists
};

// An open write handle; closing it cannot fail. Moves, never copies.
class HostFile {
 public:
  HostFile() = default;
  explicit HostFile(int fd) : fd_(fd) {}
  HostFile(HostFile&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  HostFile& operator=(HostFile&& o) noexcept;
  HostFile(const HostFile&) = delete;
  HostFile& operator=(const HostFile&) = delete;
  ~HostFile() { close(); }

  bool is_open() const { return fd_ >= 0; }
  // Writes every byte, retrying interrupted and short writes.
  HostStatus write_all(std::string_view bytes);
  // Appends up to `n` bytes that one read gives to `out`; the count appended, 0 at the end or
  // when a device that does not block has nothing now.
  HostResult<size_t> read_some(std::string& out, size_t n);
  void close();

 private:
  int fd_ = -1;
};

// A regular file (created when missing) or a character device (/dev/null) is opened; a FIFO
// or a socket fails as invalid input, and opening never blocks.
HostResult<HostFile> open_for_write(std::string_view path, WriteMode mode);

// A file opened for reading: a regular file's whole content (as read_whole_file), or a
// character device left open, to be read as far as asked (/dev/zero has no whole content, a
// serial line's is what it has now). Reads of the device never block.
struct HostInput {
  std::string content;
  std::optional<HostFile> device;
};
HostResult<HostInput> open_for_read(std::string_view path);

// A file opened to be read as far as asked, of any size: a regular file or a character device
// (`device`, whose reads never block), refused as open_for_read refuses; opening never blocks.
struct HostReader {
  HostFile file;
  bool device = false;
  uint64_t size = 0;  // a regular file's size when opened
};
HostResult<HostReader> open_to_read(std::string_view path);

// --- directories and entries ---------------------------------------------------------------

HostStatus remove_file(std::string_view path);
// Only an empty directory.
HostStatus remove_dir(std::string_view path);
// Exactly one directory: a missing parent is an error.
HostStatus create_dir(std::string_view path);
// Every missing directory of the path; an existing directory is no error.
HostStatus create_dir_all(std::string_view path);
// Replaces an existing target, as Windows' replace-existing move does.
HostStatus rename_path(std::string_view from, std::string_view to);
// The names of a directory's entries in the order the system gives them, without "." and
// "..", each made valid UTF-8 (invalid bytes become U+FFFD). An entry whose read fails is
// skipped.
HostResult<std::vector<std::string>> list_dir(std::string_view path);

// Times are Windows file times: 100-nanosecond ticks since 1601-01-01 UTC.
struct HostMetadata {
  uint64_t size = 0;
  std::optional<uint64_t> last_write;
  std::optional<uint64_t> last_access;
  std::optional<uint64_t> creation;  // birth time when the file system keeps one, else the status change
  bool is_dir = false;
  bool is_file = false;
  bool is_symlink = false;  // only when links are not followed
  bool readonly = false;    // the owner's write bit is clear
  uint64_t device = 0;      // with `inode`, names the file itself (two links to one file agree)
  uint64_t inode = 0;
};
HostResult<HostMetadata> metadata(std::string_view path, bool follow_links = true);
// Moves the last-write (and last-access) time of an existing entry to now.
HostStatus set_times_now(std::string_view path);

// --- process -------------------------------------------------------------------------------

HostResult<std::string> current_dir();
HostStatus set_current_dir(std::string_view path);
// None when the variable is not set.
std::optional<std::string> env_get(std::string_view name);
// A name that is empty or holds "=" or NUL, or a value holding NUL, changes nothing.
void env_set(std::string_view name, std::string_view value);
void env_remove(std::string_view name);
uint32_t process_id();

}  // namespace platform_hostfs
