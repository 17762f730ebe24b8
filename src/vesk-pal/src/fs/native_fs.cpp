// The native mount: host folders reached through BeneathWalk, and its open files.
#include "vesk-pal/fs/native_fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <limits>

#include "beneath_walk.h"
#include "vesk-pal/fd.h"
#include "vesk-pal/text.h"

namespace vesk_pal {

using fs_detail::BeneathWalk;
using fs_detail::UniqueFd;

namespace {

constexpr const char* kMountOp = "fs.mount";
// Extra tries for an entry that is busy or a folder still reported not empty.
constexpr int kRemoveRetries = 48;

// Read-only means that no write bit is set for anybody: mode 0444 is read-only and 0644 is not,
// whoever asks. Times before 1970 do not fit the unsigned field and leave modified unset.
FsMetadata metadata_of(const struct stat& st) {
  FsMetadata meta;
  if (st.st_mtim.tv_sec >= 0) meta.modified = static_cast<std::uint64_t>(st.st_mtim.tv_sec);
  meta.len = static_cast<std::uint64_t>(st.st_size);
  meta.is_dir = S_ISDIR(st.st_mode);
  meta.is_file = S_ISREG(st.st_mode);
  meta.read_only = (st.st_mode & 0222) == 0;
  return meta;
}

bool is_reserved_device_name(std::string_view segment) {
  // Windows opens a device for these names whatever the folder or extension ("nul.txt",
  // "COM1 "); refusing them keeps a project's files the same on every host.
  std::string_view stem = segment.substr(0, segment.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  // Compared in upper case, so "com1.log" is cut to "com1" and refused as "COM1".
  std::string upper = ascii_upper(stem);
  if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL" ||
      upper == "CONIN$" || upper == "CONOUT$") {
    return true;
  }
  // Exactly one digit from 1 to 9 counts, so "COM0" and "COM10" are ordinary names.
  return upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) &&
         upper[3] >= '1' && upper[3] <= '9';
}

// The mount's own operations may be called with any text, not only resolved virtual paths, so
// the mount checks the mount-relative form itself: nothing absolute, no traversal segment, no
// drive, device or other-separator forms.
FsStatus check_relative(std::string_view path, const char* op) {
  // The empty path is the mount root and is accepted here; operations that may not touch the root
  // refuse it themselves.
  if (path.empty()) return {};
  for (std::string_view segment : split(path, '/')) {
    // The explicit length 3 keeps the NUL in the search set; built from the bare literal, the view
    // would end before it. A NUL has to be refused because names are later passed on as C strings,
    // which would be cut there.
    if (segment.empty() || segment == "." || segment == ".." ||
        segment.find_first_of(std::string_view(":\\\0", 3)) != std::string_view::npos) {
      return fail(
          fs_error_new(FsErrorKind::InvalidPath, op, cat("invalid mount-relative path: ", path)));
    }
    if (is_reserved_device_name(segment)) {
      return fail(
          fs_error_new(FsErrorKind::InvalidPath, op, cat("reserved device name in path: ", path)));
    }
  }
  return {};
}

// Turns the options into open(2) flags and rejects contradictory sets with EINVAL before the disk
// is touched. Read, append and create together give O_RDWR | O_APPEND | O_CREAT. Append alone is
// enough to write here, unlike in the memory mount.
FsResult<int> open_flags(const FsOpenOptions& o) {
  int flags = 0;
  if (o.append) {
    flags = (o.read ? O_RDWR : O_WRONLY) | O_APPEND;
  } else if (o.write) {
    flags = o.read ? O_RDWR : O_WRONLY;
  } else if (o.read) {
    flags = O_RDONLY;
  } else {
    return fail(fs_error_from_io("fs.open", EINVAL));
  }
  // Making or emptying a file needs write access, so these flags are refused on a handle opened
  // only for reading.
  if (!o.write && !o.append && (o.truncate || o.create || o.create_new)) {
    return fail(fs_error_from_io("fs.open", EINVAL));
  }
  // Emptying a file and adding to its end contradict each other, except with create_new, where the
  // file is new and truncate has no effect.
  if (o.append && o.truncate && !o.create_new) return fail(fs_error_from_io("fs.open", EINVAL));
  if (o.create_new) {
    // O_EXCL makes the existence test and the creation one step, so of two callers only one
    // succeeds.
    flags |= O_CREAT | O_EXCL;
  } else {
    if (o.create) flags |= O_CREAT;
    if (o.truncate) flags |= O_TRUNC;
  }
  return flags;
}

// Unlinks `name`, retrying while it is busy or, for a folder, still reported not empty; an entry
// that is already gone counts as removed.
FsStatus unlink_with_retry(int dir_fd, const char* name, int flags, const char* op) {
  // Attempts run from 0 to kRemoveRetries, so 49 calls are made at most before the last error is
  // returned. Any error other than EBUSY and ENOTEMPTY ends the loop at once.
  for (int attempt = 0;; ++attempt) {
    if (::unlinkat(dir_fd, name, flags) == 0 || errno == ENOENT) return {};
    int err = errno;
    if ((err != EBUSY && err != ENOTEMPTY) || attempt == kRemoveRetries) {
      return fail(fs_error_from_io(op, err));
    }
    ::sched_yield();
  }
}

// Removes everything inside the open folder `dir_fd`, depth first; links are removed themselves.
FsStatus remove_contents(int dir_fd, const char* op) {
  std::vector<std::string> names;
  {
    // Opens the folder a second time, because closedir closes the descriptor it was given and
    // dir_fd still belongs to the caller. The new descriptor also has its own read position.
    int listing_fd = ::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing_fd < 0) return fail(fs_error_from_io(op, errno));
    DIR* listing = ::fdopendir(listing_fd);
    if (listing == nullptr) {
      int err = errno;
      ::close(listing_fd);
      return fail(fs_error_from_io(op, err));
    }
    for (;;) {
      // readdir returns null both at the end and on failure; only errno tells them apart, so it is
      // cleared before each call.
      errno = 0;
      struct dirent* entry = ::readdir(listing);
      if (entry == nullptr) break;
      std::string_view name = entry->d_name;
      // Names are copied because the next readdir may overwrite the entry. Collecting them all
      // first means nothing is deleted while the listing is being read, and the listing is closed
      // before the recursion goes deeper.
      if (name != "." && name != "..") names.emplace_back(name);
    }
    int err = errno;
    ::closedir(listing);
    if (err != 0) return fail(fs_error_from_io(op, err));
  }
  for (const std::string& name : names) {
    struct stat st;
    if (::fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      // Something else may delete entries at the same time; one that has vanished is what was
      // wanted and is no error.
      if (errno == ENOENT) continue;
      return fail(fs_error_from_io(op, errno));
    }
    if (S_ISDIR(st.st_mode)) {
      // O_NOFOLLOW matters although the type was just checked: if the folder has been replaced by
      // a link since, the open fails instead of emptying the link's target.
      UniqueFd sub(::openat(dir_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!sub) {
        if (errno == ENOENT) continue;
        return fail(fs_error_from_io(op, errno));
      }
      // The contents go first, since a folder can be unlinked only when empty. Each level of
      // nesting keeps one descriptor open until its folder is done.
      VESK_TRY(remove_contents(sub.get(), op));
      VESK_TRY(unlink_with_retry(dir_fd, name.c_str(), AT_REMOVEDIR, op));
    } else {
      VESK_TRY(unlink_with_retry(dir_fd, name.c_str(), 0, op));
    }
  }
  return {};
}

// Keeps no position of its own: the kernel's file offset is the only one, and read, write and seek
// all work on it. The descriptor is closed with the object.
class NativeFile final : public VirtualFile {
 public:
  explicit NativeFile(UniqueFd fd) : fd_(std::move(fd)) {}

  FsResult<std::size_t> read(std::span<std::uint8_t> buffer) override {
    const ssize_t n = read_retrying(fd_.get(), buffer.data(), buffer.size());
    if (n >= 0) return static_cast<std::size_t>(n);
    return fail(fs_error_from_io("fs.read", errno));
  }

  // May store fewer bytes than given, so callers have to look at the returned count. Only a call
  // interrupted by a signal before anything was written is repeated.
  FsResult<std::size_t> write(std::span<const std::uint8_t> bytes) override {
    for (;;) {
      ssize_t n = ::write(fd_.get(), bytes.data(), bytes.size());
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) return fail(fs_error_from_io("fs.write", errno));
    }
  }

  FsResult<std::uint64_t> seek(SeekOrigin origin) override {
    off_t offset = 0;
    int whence = SEEK_SET;
    switch (origin.tag) {
      case SeekOrigin::Tag::Start:
        // Checked before the cast, which would turn a larger offset into a negative one.
        if (origin.start_offset >
            static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
          return fail(fs_error_from_io("fs.seek", EINVAL));
        }
        offset = static_cast<off_t>(origin.start_offset);
        break;
      case SeekOrigin::Tag::End:
        offset = origin.offset;
        whence = SEEK_END;
        break;
      case SeekOrigin::Tag::Current:
        offset = origin.offset;
        whence = SEEK_CUR;
        break;
    }
    // A target before the start of the file is refused by lseek itself with EINVAL, and the offset
    // then stays where it was.
    off_t position = ::lseek(fd_.get(), offset, whence);
    if (position < 0) return fail(fs_error_from_io("fs.seek", errno));
    return static_cast<std::uint64_t>(position);
  }

  // Asks the descriptor, not the path, so it still describes the opened file after a rename or
  // removal. Read-only comes from the mode bits, not from how the file was opened.
  FsResult<FsMetadata> metadata() override {
    struct stat st;
    if (::fstat(fd_.get(), &st) != 0) return fail(fs_error_from_io("fs.metadata", errno));
    return metadata_of(st);
  }

 private:
  UniqueFd fd_;
};

}  // namespace

// Builds mounts for the constructor functions, which alone may call NativeFs's constructor.
class NativeFsBuilder {
 public:
  static FsResult<std::unique_ptr<NativeFs>> on_folder(std::string root, std::string canonical,
                                                       bool read_only) {
    // O_PATH is enough, as the descriptor only serves as the base for lookups, and it needs no
    // read permission on the folder. The path is already canonical, so a link in last place means
    // it changed in between and is refused.
    UniqueFd fd(::open(canonical.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      return fail(fs_error_new(FsErrorKind::InvalidPath, kMountOp,
                               cat("mount root is not a directory: ", root)));
    }
    return make(std::move(root), std::move(canonical), std::move(fd), read_only);
  }

  static std::unique_ptr<NativeFs> make(std::string root, std::string canonical, UniqueFd fd,
                                        bool read_only) {
    // release hands the descriptor to the mount, whose destructor closes it; fd must not close it
    // as well.
    return std::unique_ptr<NativeFs>(
        new NativeFs(std::move(root), std::move(canonical), fd.release(), read_only));
  }
};

namespace {

// Resolves every link and needs an existing path. realpath allocates the result with malloc, hence
// free and not delete.
FsResult<std::string> canonical_path(const std::string& path, const char* op) {
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return fail(fs_error_from_io(op, errno));
  std::string out(resolved);
  std::free(resolved);
  return out;
}

// Later calls take the root as a C string, which would end at an embedded NUL and name a different
// folder.
FsStatus check_root_text(std::string_view root) {
  if (root.find('\0') != std::string_view::npos) {
    return fail(fs_error_from_io(kMountOp, EINVAL));
  }
  return {};
}

// Operations that act on a link itself (removal, rename) still refuse a path whose last
// component is a link leading outside the root, so that every path through such a link fails
// alike. Other failures of this look-ahead are left to the operation itself.
FsStatus refuse_escaping_link(int root_fd, const std::string& canonical_root,
                              std::string_view path, const char* op) {
  // Uses a walk of its own, so following links here does not move the walk with which the caller
  // then acts on the link itself.
  BeneathWalk probe(root_fd, canonical_root, path, op);
  FsResult<std::string> name = probe.to_parent();
  while (name && !name->empty()) {
    FsResult<std::optional<std::string>> next = probe.follow_if_link(*name);
    if (!next) {
      name = fail(std::move(next).error());
      break;
    }
    // The last component is not a link, or the chain has ended inside the root, so there is
    // nothing to refuse.
    if (!*next) return {};
    name = std::move(**next);
  }
  // Only an escape is reported. A missing parent, for example, returns success here, and the
  // operation then fails with its own error for it.
  if (!name && probe.escaped()) return fail(std::move(name).error());
  return {};
}

FsError bare(const char* op) { return fs_error_bare(FsErrorKind::PermissionDenied, op); }

}  // namespace

NativeFs::NativeFs(std::string root, std::string canonical_root, int root_fd, bool read_only)
    : root_(std::move(root)),
      canonical_root_(std::move(canonical_root)),
      root_fd_(root_fd),
      read_only_(read_only) {}

// The mount owns root_fd_, handed over by NativeFsBuilder::make.
NativeFs::~NativeFs() { ::close(root_fd_); }

FsResult<std::unique_ptr<VirtualFile>> NativeFs::open(std::string_view path,
                                                      const FsOpenOptions& options) {
  constexpr const char* op = "fs.open";
  // Tested before the path, so a read-only mount gives the same answer for any path when a writing
  // flag is set.
  if (read_only_ && options.has_writing_flag()) {
    return fail(fs_error_new(FsErrorKind::PermissionDenied, op, "NativeFs mount is read-only"));
  }
  VESK_TRY(check_relative(path, op));
  int flags = VESK_TRY(open_flags(options));
  BeneathWalk walk(root_fd_, canonical_root_, path, op);
  std::string name = VESK_TRY(walk.to_parent());
  // O_NOFOLLOW makes the kernel stop at a link in the last component with ELOOP. The walk then
  // resolves that one link and the open is tried again on the new name, so links are followed by
  // the walk and not by the kernel. With create_new an existing link gives EEXIST instead and is
  // not followed.
  for (;;) {
    // O_NONBLOCK keeps the open itself from waiting (a FIFO without a writer); what was opened
    // is then checked on the descriptor, so nothing can be swapped in between.
    int fd = ::openat(walk.dir(), name.empty() ? "." : name.c_str(),
                      flags | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd >= 0) {
      // Owned from here on, so each early return below closes the descriptor.
      UniqueFd opened(fd);
      struct stat st;
      if (::fstat(fd, &st) != 0) return fail(fs_error_from_io(op, errno));
      // Folders pass, so one can be opened for reading and asked for its metadata; devices,
      // sockets and FIFOs are refused.
      if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
        return fail(fs_error_new(FsErrorKind::Unsupported, op, "not a regular file or folder"));
      // The flag was only meant for the open. It is taken out of the current flags, not set to
      // zero, so that O_APPEND survives.
      const int status = ::fcntl(fd, F_GETFL);
      if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) return fail(fs_error_from_io(op, errno));
      return std::unique_ptr<VirtualFile>(std::make_unique<NativeFile>(std::move(opened)));
    }
    int err = errno;
    if (err == ELOOP && !name.empty()) {
      std::optional<std::string> next = VESK_TRY(walk.follow_if_link(name));
      if (next) {
        name = std::move(*next);
        continue;
      }
    }
    return fail(fs_error_from_io(op, err));
  }
}

FsResult<FsMetadata> NativeFs::stat(std::string_view path) {
  constexpr const char* op = "fs.stat";
  VESK_TRY(check_relative(path, op));
  BeneathWalk walk(root_fd_, canonical_root_, path, op);
  std::string name = VESK_TRY(walk.to_parent());
  for (;;) {
    struct stat st;
    // An empty name means the walk ended on the folder it holds, such as the root, so that
    // descriptor is examined directly.
    int rc = name.empty() ? ::fstat(walk.dir(), &st)
                          : ::fstatat(walk.dir(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW);
    if (rc != 0) return fail(fs_error_from_io(op, errno));
    // The look-up does not follow links, so a link is resolved through the walk and the loop
    // examines its target.
    if (S_ISLNK(st.st_mode)) {
      std::optional<std::string> next = VESK_TRY(walk.follow_if_link(name));
      if (next) {
        name = std::move(*next);
        continue;
      }
    }
    FsMetadata meta = metadata_of(st);
    // A file is reported read-only if either its mode or the mount says so.
    meta.read_only = meta.read_only || read_only_;
    return meta;
  }
}

FsResult<std::vector<FsDirEntry>> NativeFs::read_dir(std::string_view path) {
  constexpr const char* op = "fs.read_dir";
  VESK_TRY(check_relative(path, op));
  BeneathWalk walk(root_fd_, canonical_root_, path, op);
  std::string name = VESK_TRY(walk.to_parent());
  int fd;
  for (;;) {
    fd = ::openat(walk.dir(), name.empty() ? "." : name.c_str(),
                  O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) break;
    int err = errno;
    // A link opened with both O_DIRECTORY and O_NOFOLLOW can give ENOTDIR, just as an ordinary
    // file does. follow_if_link tells them apart: for a file it yields no name, and the saved
    // error is returned.
    if ((err == ELOOP || err == ENOTDIR) && !name.empty()) {
      std::optional<std::string> next = VESK_TRY(walk.follow_if_link(name));
      if (next) {
        name = std::move(*next);
        continue;
      }
    }
    return fail(fs_error_from_io(op, err));
  }
  // On success the listing owns fd and closedir closes it; only on failure does it have to be
  // closed here.
  DIR* listing = ::fdopendir(fd);
  if (listing == nullptr) {
    int err = errno;
    ::close(fd);
    return fail(fs_error_from_io(op, err));
  }
  std::vector<FsDirEntry> entries;
  int err = 0;
  for (;;) {
    errno = 0;
    struct dirent* entry = ::readdir(listing);
    if (entry == nullptr) {
      err = errno;
      break;
    }
    std::string_view entry_name = entry->d_name;
    if (entry_name == "." || entry_name == "..") continue;
    struct stat st;
    // Looked up relative to the open listing and without following links, so a link appears as
    // neither file nor folder. If one entry cannot be examined, the whole call fails instead of
    // returning a shorter list.
    if (::fstatat(::dirfd(listing), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      err = errno;
      break;
    }
    FsMetadata meta = metadata_of(st);
    // Names that are not valid UTF-8 are converted, so an entry's name may differ from the one on
    // disk.
    entries.push_back(FsDirEntry{utf8_lossy(entry_name), meta.len, meta.is_file, meta.is_dir});
  }
  ::closedir(listing);
  if (err != 0) return fail(fs_error_from_io(op, err));
  // readdir promises no order. The sort is stable because two different names on disk may become
  // equal after conversion.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const FsDirEntry& a, const FsDirEntry& b) { return a.name < b.name; });
  return entries;
}

FsStatus NativeFs::create_dir_all(std::string_view path) {
  constexpr const char* op = "fs.create_dir_all";
  if (read_only_) return fail(bare(op));
  VESK_TRY(check_relative(path, op));
  BeneathWalk walk(root_fd_, canonical_root_, path, op);
  // Only the last component is made below; the folders above it are left to the walk, which is
  // called with true for this.
  std::string name = VESK_TRY(walk.to_parent(true));
  // An empty name means the path ended on a folder that is already open, so nothing is left to
  // make.
  while (!name.empty()) {
    if (::mkdirat(walk.dir(), name.c_str(), 0777) == 0) return {};
    // EEXIST alone does not settle the outcome. A folder counts as success and a file stays an
    // error, while a link is followed and the loop tries again: if "a" links to a missing "b", the
    // next round makes "b".
    int err = errno;
    if (err != EEXIST) return fail(fs_error_from_io(op, err));
    struct stat st;
    if (::fstatat(walk.dir(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      return fail(fs_error_from_io(op, errno));
    }
    if (S_ISDIR(st.st_mode)) return {};
    if (!S_ISLNK(st.st_mode)) return fail(fs_error_from_io(op, EEXIST));
    std::optional<std::string> next = VESK_TRY(walk.follow_if_link(name));
    if (!next) return fail(fs_error_from_io(op, EEXIST));
    name = std::move(*next);
  }
  return {};
}

FsStatus NativeFs::remove_file(std::string_view path) {
  constexpr const char* op = "fs.remove_file";
  // An empty path would name the mount root, which may not be removed.
  if (read_only_ || path.empty()) return fail(bare(op));
  VESK_TRY(check_relative(path, op));
  VESK_TRY(refuse_escaping_link(root_fd_, canonical_root_, path, op));
  BeneathWalk walk(root_fd_, canonical_root_, path, op);
  std::string name = VESK_TRY(walk.to_parent());
  // Without AT_REMOVEDIR a folder is refused, and a link is removed itself while its target stays.
  if (::unlinkat(walk.dir(), name.c_str(), 0) != 0) return fail(fs_error_from_io(op, errno));
  return {};
}

FsStatus NativeFs::remove_dir(std::string_view path) {
  constexpr const char* op = "fs.remove_dir";
  if (read_only_ || path.empty()) return fail(bare(op));
  VESK_TRY(check_relative(path, op));
  VESK_TRY(refuse_escaping_link(root_fd_, canonical_root_, path, op));
  BeneathWalk walk(root_fd_, canonical_root_, path, op);
  std::string name = VESK_TRY(walk.to_parent());
  // Tried once and only for an empty folder: ENOTEMPTY goes straight back to the caller, whereas
  // remove_dir_all retries it.
  if (::unlinkat(walk.dir(), name.c_str(), AT_REMOVEDIR) != 0) {
    return fail(fs_error_from_io(op, errno));
  }
  return {};
}

FsStatus NativeFs::remove_dir_all(std::string_view path) {
  constexpr const char* op = "fs.remove_dir_all";
  if (read_only_ || path.empty()) return fail(bare(op));
  VESK_TRY(check_relative(path, op));
  VESK_TRY(refuse_escaping_link(root_fd_, canonical_root_, path, op));
  BeneathWalk walk(root_fd_, canonical_root_, path, op);
  std::string name = VESK_TRY(walk.to_parent());
  // The final component is opened without following a link: a link is not a folder here.
  UniqueFd dir(
      ::openat(walk.dir(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir) return fail(fs_error_from_io(op, errno));
  // Empties the folder through its descriptor and only then unlinks its name in the parent. A
  // failure midway leaves the folder with whatever had not yet been deleted.
  VESK_TRY(remove_contents(dir.get(), op));
  return unlink_with_retry(walk.dir(), name.c_str(), AT_REMOVEDIR, op);
}

// Both paths pass every check before anything changes. Each needs its own walk, and both must stay
// alive until renameat, which uses their folders. Unlike the memory mount, this also moves
// folders.
FsStatus NativeFs::rename(std::string_view from, std::string_view to) {
  constexpr const char* op = "fs.rename";
  if (read_only_ || from.empty() || to.empty()) return fail(bare(op));
  VESK_TRY(check_relative(from, op));
  VESK_TRY(check_relative(to, op));
  VESK_TRY(refuse_escaping_link(root_fd_, canonical_root_, from, op));
  VESK_TRY(refuse_escaping_link(root_fd_, canonical_root_, to, op));
  BeneathWalk from_walk(root_fd_, canonical_root_, from, op);
  std::string from_name = VESK_TRY(from_walk.to_parent());
  BeneathWalk to_walk(root_fd_, canonical_root_, to, op);
  std::string to_name = VESK_TRY(to_walk.to_parent());
  if (::renameat(from_walk.dir(), from_name.c_str(), to_walk.dir(), to_name.c_str()) != 0) {
    return fail(fs_error_from_io(op, errno));
  }
  return {};
}

// Makes a missing root, parents included, before resolving it, because realpath needs an existing
// path. A root that exists but is not a folder is refused later, in on_folder.
FsResult<std::unique_ptr<NativeFs>> native_fs_new(std::string_view root_text) {
  VESK_TRY(check_root_text(root_text));
  std::string root(root_text);
  struct stat st;
  if (::stat(root.c_str(), &st) != 0) {
    std::error_code ec;
    std::filesystem::create_directories(root, ec);
    if (ec) return fail(fs_error_from_io(kMountOp, ec.value()));
  }
  std::string canonical = VESK_TRY(canonical_path(root, kMountOp));
  return NativeFsBuilder::on_folder(std::move(root), std::move(canonical), false);
}

// Makes nothing: a missing root fails in canonical_path.
FsResult<std::unique_ptr<NativeFs>> native_fs_read_only(std::string_view root_text) {
  VESK_TRY(check_root_text(root_text));
  std::string root(root_text);
  std::string canonical = VESK_TRY(canonical_path(root, kMountOp));
  return NativeFsBuilder::on_folder(std::move(root), std::move(canonical), true);
}

namespace {

std::string temp_base() {
  const char* tmpdir = std::getenv("TMPDIR");
  // A relative TMPDIR is ignored, since its meaning would change with the working directory.
  if (tmpdir != nullptr && tmpdir[0] == '/') return tmpdir;
  return "/tmp";
}

// The effective user id keeps users apart in a shared place: user 1000 gets a name ending in
// "-1000".
std::string temp_folder_name() { return cat("tolva-pal-temp-", static_cast<unsigned>(::geteuid())); }

}  // namespace

std::string native_fs_temp_root() {
  std::string base = temp_base();
  // Drops one trailing slash, so "/var/tmp/" and "/var/tmp" give the same text, but keeps a lone
  // "/".
  if (base.size() > 1 && base.back() == '/') base.pop_back();
  return cat(base, "/", temp_folder_name());
}

FsResult<std::unique_ptr<NativeFs>> native_fs_temp() {
  // The folder sits in a place every user can write to, so it must be ours and private: made
  // with mode 0700, never a link (it is opened with O_NOFOLLOW), owned by this user.
  std::string root = native_fs_temp_root();
  std::string base = VESK_TRY(canonical_path(temp_base(), kMountOp));
  // For a base of "/" the prefix is left empty, so the path does not begin with two slashes.
  std::string canonical = cat(base == "/" ? "" : base, "/", temp_folder_name());
  // An existing folder is normal on a second run. Whether it is acceptable is decided below, on
  // the opened descriptor and not by its path.
  if (::mkdir(canonical.c_str(), 0700) != 0 && errno != EEXIST) {
    return fail(fs_error_from_io(kMountOp, errno));
  }
  // Opened with O_RDONLY and not O_PATH as in on_folder, because fchmod does not work on an O_PATH
  // descriptor.
  UniqueFd fd(::open(canonical.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st;
  if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return fail(fs_error_new(FsErrorKind::InvalidPath, kMountOp,
                             cat("mount root is not a directory: ", root)));
  }
  if (st.st_uid != ::geteuid()) {
    return fail(fs_error_new(FsErrorKind::PermissionDenied, kMountOp,
                             cat("temporary folder belongs to another user: ", root)));
  }
  // Matters for a folder that was already there: mode 0755 & 077 is 055, so it is set to 0700,
  // while 0700 gives 0 and is left alone.
  if ((st.st_mode & 077) != 0 && ::fchmod(fd.get(), 0700) != 0) {
    return fail(fs_error_from_io(kMountOp, errno));
  }
  return NativeFsBuilder::make(std::move(root), std::move(canonical), std::move(fd), false);
}

}  // namespace vesk_pal
