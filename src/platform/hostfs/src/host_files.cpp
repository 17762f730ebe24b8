// Whole-file reads and write handles on host files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "platform-hostfs/hostfs.h"
#include "process_files.h"
#include "vesk-pal/fd.h"

namespace platform_hostfs {

HostFile& HostFile::operator=(HostFile&& o) noexcept {
  if (this != &o) {
    close();
    fd_ = o.fd_;
    o.fd_ = -1;
  }
  return *this;
}

HostStatus HostFile::write_all(std::string_view bytes) {
  if (fd_ < 0) return vesk_pal::fail(host_error_from_errno(EBADF));
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return vesk_pal::fail(host_error_from_errno(errno));
    }
    done += static_cast<size_t>(n);
  }
  return {};
}

HostResult<size_t> HostFile::read_some(std::string& out, size_t n) {
  if (fd_ < 0) return vesk_pal::fail(host_error_from_errno(EBADF));
  const size_t before = out.size();
  out.resize(before + n);
  const ssize_t got = vesk_pal::read_retrying(fd_, out.data() + before, n);
  if (got >= 0) {
    out.resize(before + static_cast<size_t>(got));
    return static_cast<size_t>(got);
  }
  const int code = errno;
  out.resize(before);
  if (code == EAGAIN || code == EWOULDBLOCK) return size_t{0};
  return vesk_pal::fail(host_error_from_errno(code));
}

void HostFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

namespace {

// Reads an open descriptor to its end (at most `limit` bytes) and closes it. `expected` is
// the size the file had when opened: the text is read into place at that size, and grows
// only for a file that grew since (or a device, whose size says nothing).
HostResult<std::string> read_and_close(int fd, uint64_t limit, uint64_t expected) {
  std::string out;
  size_t used = 0;
  out.resize(static_cast<size_t>(std::min(expected, limit)) + 1);
  for (;;) {
    if (used == out.size()) {
      if (out.size() > limit) {
        ::close(fd);
        return vesk_pal::fail(host_error_from_errno(EFBIG));
      }
      out.resize(std::min<uint64_t>(std::max<size_t>(out.size() * 2, 65536), limit + 1));
    }
    const ssize_t n = vesk_pal::read_retrying(fd, out.data() + used, out.size() - used);
    if (n < 0) {
      const int code = errno;
      ::close(fd);
      return vesk_pal::fail(host_error_from_errno(code));
    }
    if (n == 0) break;
    used += static_cast<size_t>(n);
  }
  ::close(fd);
  if (used > limit) return vesk_pal::fail(host_error_from_errno(EFBIG));
  out.resize(used);
  return out;
}

HostResult<int> open_read(std::string_view text, int extra_flags) {
  HostResult<std::string> path = native_path(text);
  if (!path) return vesk_pal::fail(std::move(path.error()));
  int fd;
  do fd = ::open(path->c_str(), O_RDONLY | O_CLOEXEC | extra_flags);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return vesk_pal::fail(host_error_from_errno(errno));
  VESK_TRY(refuse_process_files(fd));
  return fd;
}

// What a whole-file read or a write handle accepts: a regular file, or a character device when
// `devices` (/dev/null, a serial line; a device that never ends, such as /dev/zero, meets the
// read cap of kMaxDeviceReadBytes). A FIFO (it waits for a writer) or a socket is refused, a
// folder as the folder it is. Closes `fd` on refusal.
HostStatus check_file(int fd, bool devices, struct stat& st) {
  if (::fstat(fd, &st) != 0) {
    const int code = errno;
    ::close(fd);
    return vesk_pal::fail(host_error_from_errno(code));
  }
  if (S_ISREG(st.st_mode) || (devices && S_ISCHR(st.st_mode))) return {};
  ::close(fd);
  if (S_ISDIR(st.st_mode)) return vesk_pal::fail(host_error_from_errno(EISDIR));
  return vesk_pal::fail(HostError{HostErrorKind::InvalidInput, EINVAL, "not a regular file"});
}

// A regular file's size is known before reading; a device's only by reading it.
HostResult<std::string> read_file(std::string_view text, uint64_t max_bytes, bool devices) {
  // Opened without blocking, so a FIFO with no writer cannot hold the caller.
  const int fd = VESK_TRY(open_read(text, O_NONBLOCK | O_NOCTTY));
  struct stat st;
  VESK_TRY(check_file(fd, devices, st));
  if (S_ISCHR(st.st_mode)) return read_and_close(fd, kMaxDeviceReadBytes, 0);
  if (static_cast<uint64_t>(st.st_size) > max_bytes) {
    ::close(fd);
    return vesk_pal::fail(host_error_from_errno(EFBIG));
  }
  return read_and_close(fd, max_bytes, static_cast<uint64_t>(st.st_size));
}

}  // namespace

HostResult<std::string> read_whole_file(std::string_view text) {
  return read_file(text, kMaxWholeFileBytes, true);
}

HostResult<std::string> read_regular_file(std::string_view text, uint64_t max_bytes) {
  return read_file(text, max_bytes, false);
}

HostResult<HostInput> open_for_read(std::string_view text) {
  const int fd = VESK_TRY(open_read(text, O_NONBLOCK | O_NOCTTY));
  struct stat st;
  VESK_TRY(check_file(fd, true, st));
  HostInput input;
  if (S_ISCHR(st.st_mode)) {
    input.device.emplace(fd);
    return input;
  }
  if (static_cast<uint64_t>(st.st_size) > kMaxWholeFileBytes) {
    ::close(fd);
    return vesk_pal::fail(host_error_from_errno(EFBIG));
  }
  input.content = VESK_TRY(read_and_close(fd, kMaxWholeFileBytes, static_cast<uint64_t>(st.st_size)));
  return input;
}

HostResult<HostReader> open_to_read(std::string_view text) {
  const int fd = VESK_TRY(open_read(text, O_NONBLOCK | O_NOCTTY));
  struct stat st;
  VESK_TRY(check_file(fd, true, st));
  HostReader reader;
  reader.device = S_ISCHR(st.st_mode);
  reader.size = reader.device ? 0 : static_cast<uint64_t>(st.st_size);
  if (!reader.device) {
    // A regular file is read in full pieces; only a device keeps reads that do not wait.
    const int status = ::fcntl(fd, F_GETFL);
    if (status >= 0) (void)::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  }
  reader.file = HostFile(fd);
  return reader;
}

HostResult<HostFile> open_for_write(std::string_view text, WriteMode mode) {
  HostResult<std::string> path = native_path(text);
  if (!path) return vesk_pal::fail(std::move(path.error()));
  // Not blocking while opening: a FIFO without a reader fails at once instead of waiting.
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  switch (mode) {
    case WriteMode::Truncate: flags |= O_TRUNC; break;
    case WriteMode::Append: flags |= O_APPEND; break;
    case WriteMode::CreateNew: flags |= O_EXCL; break;
  }
  int fd;
  do fd = ::open(path->c_str(), flags, 0666);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return vesk_pal::fail(host_error_from_errno(errno));
  VESK_TRY(refuse_process_files(fd));
  struct stat st;
  VESK_TRY(check_file(fd, true, st));
  const int status = ::fcntl(fd, F_GETFL);
  if (status >= 0) (void)::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  return HostFile(fd);
}

}  // namespace platform_hostfs
