// File reads and writes over POSIX calls: the whole-file read, the atomic replace by rename
// and the publish-once by hard link.
#include "file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "vesk-pal/text.h"
#include "veskai-core/weights.h"

namespace veskai_core {

using vesk_pal::cat;
using vesk_pal::fail;

namespace {

std::string os_error(int error) {
  return std::error_code(error, std::generic_category()).message();
}

// Closes a descriptor when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

Status create_parent(const std::filesystem::path& target) {
  std::filesystem::path parent = target.parent_path();
  if (parent.empty()) return {};
  std::error_code ec;
  std::filesystem::create_directories(parent, ec);
  if (ec) return fail(cat("create dir ", parent.string(), ": ", ec.message()));
  return {};
}

// Writes every byte of the pieces, in order, and flushes the file to the disk; `shown` names
// the file in messages.
Status write_all_and_sync(Fd& fd, std::span<const std::string_view> pieces,
                          const std::string& shown) {
  for (std::string_view bytes : pieces) {
    while (!bytes.empty()) {
      ssize_t n = ::write(fd.get(), bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return fail(cat("write ", shown, ": ", os_error(errno)));
      if (n == 0) return fail(cat("write ", shown, ": failed to write whole buffer"));
      bytes.remove_prefix(static_cast<size_t>(n));
    }
  }
  if (::fsync(fd.get()) != 0) return fail(cat("sync ", shown, ": ", os_error(errno)));
  if (::close(fd.release()) != 0) return fail(cat("write ", shown, ": ", os_error(errno)));
  return {};
}

// Makes a rename or link in the folder durable; a folder that cannot be opened or flushed
// leaves the file written all the same.
void sync_folder(const std::filesystem::path& target) {
  std::filesystem::path parent = target.parent_path();
  Fd dir(::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
}

std::filesystem::path temporary_beside(const std::filesystem::path& target,
                                       std::string_view suffix) {
  std::string name = target.filename().string();
  if (name.empty() || !vesk_pal::is_valid_utf8(name)) name = "part";
  name.append(suffix);
  return target.parent_path() / name;
}

}  // namespace

bool path_exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

bool is_folder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_regular_file(const std::string& path, uint64_t* size) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (size) *size = static_cast<uint64_t>(st.st_size);
  return true;
}

Result<std::string> read_file(const std::string& path) {
  // Not blocking on open: a FIFO or device named by a hostile path must not hang the reader.
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return fail(cat("read ", path, ": ", os_error(errno)));
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return fail(cat("read ", path, ": ", os_error(errno)));
  if (S_ISDIR(st.st_mode)) return fail(cat("read ", path, ": ", os_error(EISDIR)));
  if (!S_ISREG(st.st_mode)) return fail(cat("read ", path, ": not a regular file"));
  std::string bytes;
  bytes.reserve(static_cast<size_t>(st.st_size));
  char buf[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(cat("read ", path, ": ", os_error(errno)));
    if (n == 0) break;
    bytes.append(buf, static_cast<size_t>(n));
  }
  return bytes;
}

Status write_file_atomic(const std::string& path, std::string_view bytes) {
  return write_file_atomic_pieces(path, std::span<const std::string_view>(&bytes, 1));
}

// Replacing by rename alone: the target holds the old or the new content at every moment,
// also across a crash.
Status write_file_atomic_pieces(const std::string& path, std::span<const std::string_view> pieces) {
  std::filesystem::path target(path);
  VESK_TRY(create_parent(target));
  std::string temporary = temporary_beside(target, ".tmp").string();
  Fd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (fd.get() < 0) return fail(cat("create ", temporary, ": ", os_error(errno)));
  VESK_TRY(write_all_and_sync(fd, pieces, temporary));
  if (::rename(temporary.c_str(), path.c_str()) != 0)
    return fail(cat("rename ", temporary, " -> ", path, ": ", os_error(errno)));
  sync_folder(target);
  return {};
}

Result<bool> write_file_once(const std::string& path, std::string_view bytes) {
  std::filesystem::path target(path);
  VESK_TRY(create_parent(target));
  // A temporary name no other writer uses, so that two writers never share one file.
  static std::atomic<uint64_t> counter{0};
  std::string temporary;
  int opened = -1;
  for (int attempt = 0; opened < 0; ++attempt) {
    temporary = temporary_beside(target, cat(".", ::getpid(), ".", counter++, ".tmp")).string();
    opened = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (opened < 0 && (errno != EEXIST || attempt >= 100))
      return fail(cat("create ", temporary, ": ", os_error(errno)));
  }
  Fd fd(opened);
  Status written = write_all_and_sync(fd, std::span<const std::string_view>(&bytes, 1), temporary);
  if (!written) {
    ::unlink(temporary.c_str());
    return fail(std::move(written).error());
  }
  int linked = ::link(temporary.c_str(), path.c_str());
  int link_error = errno;
  ::unlink(temporary.c_str());
  if (linked != 0 && link_error == EEXIST) return false;
  if (linked != 0) return fail(cat("link ", temporary, " -> ", path, ": ", os_error(link_error)));
  sync_folder(target);
  return true;
}

}  // namespace veskai_core
