/*
 * Reads a whole file into a string under a byte limit and reports failure as message text in a
 * Result. The limit is checked twice: first against the size fstat gives for a regular file, then
 * against the running total, because a pipe has no size up front and a file can grow while it is
 * read. After a successful open, each way out closes the descriptor.
 */
#include "vesk-fm/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "vesk-pal/fd.h"
#include "vesk-pal/text.h"

namespace vesk_fm {
namespace {

std::string system_error_text(int code) {
  return std::error_code(code, std::generic_category()).message();
}

std::string too_large(uint64_t size, uint64_t limit) {
  return vesk_pal::cat("文件过大（", size, " 字节，超过限制 ", limit, " 字节）");
}

}  // namespace

vesk_pal::Result<std::string> fm_read_file(const std::filesystem::path& path, uint64_t limit) {
  int fd;
  // O_NONBLOCK keeps the open from waiting on a pipe that has no writer, and O_NOCTTY keeps a
  // terminal from becoming the controlling one.
  do fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return vesk_pal::fail(system_error_text(errno));
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    // Saved before close, which may overwrite errno.
    const int code = errno;
    ::close(fd);
    return vesk_pal::fail(system_error_text(code));
  }
  if (S_ISDIR(st.st_mode)) {
    ::close(fd);
    return vesk_pal::fail(system_error_text(EISDIR));
  }
  if (S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) > limit) {
    ::close(fd);
    return vesk_pal::fail(too_large(static_cast<uint64_t>(st.st_size), limit));
  }
  // Blocking again for the reads: the file is open, and a pipe given on purpose may be read.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  std::string bytes;
  bytes.reserve(S_ISREG(st.st_mode) ? static_cast<size_t>(st.st_size) : 0);
  char buffer[65536];
  for (;;) {
    const ssize_t n = vesk_pal::read_retrying(fd, buffer, sizeof buffer);
    if (n < 0) {
      const int code = errno;
      ::close(fd);
      return vesk_pal::fail(system_error_text(code));
    }
    if (n == 0) break;
    if (bytes.size() + static_cast<size_t>(n) > limit) {
      const uint64_t seen = bytes.size() + static_cast<size_t>(n);
      ::close(fd);
      return vesk_pal::fail(too_large(seen, limit));
    }
    bytes.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return bytes;
}

}  // namespace vesk_fm
