// Directories, removal, rename and metadata of host paths.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform-hostfs/hostfs.h"
#include "process_files.h"
#include "vesk-pal/text.h"

namespace platform_hostfs {
namespace {

// Windows file times count 100-ns ticks from 1601-01-01; Unix times count from 1970-01-01.
constexpr uint64_t kTicksTo1970 = 116444736000000000ull;

// A moment before 1970 comes back absent. One second and 250 ns after 1970 gives kTicksTo1970 +
// 10000000 + 2, since what is left below a full 100 ns is dropped.
std::optional<uint64_t> file_time(int64_t seconds, uint32_t nanoseconds) {
  if (seconds < 0) return std::nullopt;
  return kTicksTo1970 + static_cast<uint64_t>(seconds) * 10000000ull + nanoseconds / 100;
}

// Reads errno, so the system call must be the argument itself, with nothing run in between that
// could change errno.
HostStatus status_of(int rc) {
  if (rc != 0) return vesk_pal::fail(host_error_from_errno(errno));
  return {};
}

}  // namespace

HostStatus remove_file(std::string_view text) {
  HostResult<std::string> path = native_path(text);
  if (!path) return vesk_pal::fail(std::move(path.error()));
  // unlink refuses a directory with EISDIR on Linux (EPERM elsewhere); Windows says access
  // denied for it as well.
  return status_of(::unlink(path->c_str()));
}

HostStatus remove_dir(std::string_view text) {
  HostResult<std::string> path = native_path(text);
  if (!path) return vesk_pal::fail(std::move(path.error()));
  // rmdir refuses a directory that still has entries; ENOTEMPTY then reaches the caller as
  // DirectoryNotEmpty.
  return status_of(::rmdir(path->c_str()));
}

HostStatus create_dir(std::string_view text) {
  HostResult<std::string> path = native_path(text);
  if (!path) return vesk_pal::fail(std::move(path.error()));
  // The process's umask narrows 0777. An existing entry of whatever type gives AlreadyExists,
  // unlike in create_dir_all.
  return status_of(::mkdir(path->c_str(), 0777));
}

HostStatus create_dir_all(std::string_view text) {
  HostResult<std::string> path = native_path(text);
  if (!path) return vesk_pal::fail(std::move(path.error()));
  const std::string& p = *path;
  // Each prefix ending before a separator, then the whole path.
  for (size_t i = 1; i <= p.size(); ++i) {
    // For "a/b//c" the prefixes tried are "a", "a/b" and "a/b//c"; the second slash in a row adds
    // none. "/" alone makes no directory and succeeds.
    if (i < p.size() && p[i] != '/') continue;
    if (p[i - 1] == '/') continue;
    const std::string prefix = p.substr(0, i);
    if (::mkdir(prefix.c_str(), 0777) == 0) continue;
    // Saved first, because the stat below may overwrite errno.
    const int code = errno;
    struct stat st;
    // stat follows links, so a link to a directory counts as one. A directory that another process
    // makes at the same moment is accepted here too.
    if (code == EEXIST && ::stat(prefix.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    // A file in the middle of the path: the next step names the real fault (not a directory).
    if (code == EEXIST && i < p.size()) continue;
    // Directories made for earlier prefixes stay in place after a failure.
    return vesk_pal::fail(host_error_from_errno(code));
  }
  return {};
}

HostStatus rename_path(std::string_view from, std::string_view to) {
  HostResult<std::string> a = native_path(from);
  if (!a) return vesk_pal::fail(std::move(a.error()));
  HostResult<std::string> b = native_path(to);
  if (!b) return vesk_pal::fail(std::move(b.error()));
  // The move is a single step within one file system; between two of them rename fails with EXDEV,
  // which is reported as Other.
  return status_of(::rename(a->c_str(), b->c_str()));
}

HostResult<std::vector<std::string>> list_dir(std::string_view text) {
  HostResult<std::string> path = native_path(text);
  if (!path) return vesk_pal::fail(std::move(path.error()));
  DIR* dir = ::opendir(path->c_str());
  if (!dir) return vesk_pal::fail(host_error_from_errno(errno));
  // The stream owns this descriptor, so closedir has to close it; refuse_process_files would close
  // the descriptor itself and leave the stream behind.
  if (on_process_files(::dirfd(dir))) {
    ::closedir(dir);
    return vesk_pal::fail(process_files_refused());
  }
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    names.push_back(vesk_pal::utf8_lossy(name));
  }
  ::closedir(dir);
  return names;
}

HostResult<HostMetadata> metadata(std::string_view text, bool follow_links) {
  HostResult<std::string> path = native_path(text);
  if (!path) return vesk_pal::fail(std::move(path.error()));
  struct statx sx;
  // Without following, the link itself is described, its size and times included; with following,
  // is_symlink stays false.
  const int flags = AT_STATX_SYNC_AS_STAT | (follow_links ? 0 : AT_SYMLINK_NOFOLLOW);
  if (::statx(AT_FDCWD, path->c_str(), flags, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
    return vesk_pal::fail(host_error_from_errno(errno));
  HostMetadata md;
  md.size = sx.stx_size;
  md.last_write = file_time(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
  md.last_access = file_time(sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec);
  // The mask tells whether the file system supplied a birth time; without this test a missing one
  // would be taken for a real time.
  md.creation = (sx.stx_mask & STATX_BTIME)
                    ? file_time(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec)
                    : file_time(sx.stx_ctime.tv_sec, sx.stx_ctime.tv_nsec);
  md.is_symlink = S_ISLNK(sx.stx_mode);
  md.is_dir = S_ISDIR(sx.stx_mode);
  // Whatever is neither a directory nor a link counts as a file, so devices, FIFOs and sockets do
  // too.
  md.is_file = !md.is_dir && !md.is_symlink;
  // Looks at the mode bits alone, so a read-only mount or another owner does not show here.
  md.readonly = (sx.stx_mode & S_IWUSR) == 0;
  // The major number fills the upper 32 bits: major 8, minor 1 gives 34359738369.
  md.device = (static_cast<uint64_t>(sx.stx_dev_major) << 32) | sx.stx_dev_minor;
  md.inode = sx.stx_ino;
  return md;
}

HostStatus set_times_now(std::string_view text) {
  HostResult<std::string> path = native_path(text);
  if (!path) return vesk_pal::fail(std::move(path.error()));
  // Null times stand for now in both fields. A missing path is an error and no file is created; a
  // link is followed to its target.
  return status_of(::utimensat(AT_FDCWD, path->c_str(), nullptr, 0));
}

}  // namespace platform_hostfs
