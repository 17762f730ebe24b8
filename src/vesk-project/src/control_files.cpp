// Shared helpers of the control code: Unicode classes, path containment, bounded reads.
#include "control_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unicode/uchar.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <system_error>

#include "vesk-pal/text.h"

namespace vesk_project::control_files {

namespace fs = std::filesystem;

// Takes the Unicode property and not a Latin range, so ideographs count as letters too.
bool is_unicode_alphabetic(char32_t c) {
  return u_hasBinaryProperty(UChar32(c), UCHAR_ALPHABETIC);
}

bool is_unicode_numeric(char32_t c) {
  // Numeric means all three number categories: '5' is a decimal digit, 'Ⅷ' a letter number and '½'
  // an other number.
  const auto category = u_charType(UChar32(c));
  return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER ||
         category == U_OTHER_NUMBER;
}

bool is_within(const fs::path& path, const fs::path& base) {
  auto p = path.begin();
  for (auto b = base.begin(); b != base.end(); ++b, ++p) {
    if (b->empty()) continue;  // a trailing separator
    // Whole components are compared, so /x/comp2 is not within /x/comp, although its text begins
    // the same way. A path that runs out before the base does is outside as well.
    if (p == path.end() || *p != *b) return false;
  }
  return true;
}

std::string last_component(const fs::path& path) {
  fs::path p = path;
  // "a/b/" has an empty filename, so its parent "a/b" is taken and gives "b". The root has no
  // filename even then and gives "".
  if (!p.has_filename()) p = p.parent_path();
  return p.filename().string();
}

// The pieces are views into `text`, so the caller must keep its buffer alive while using them.
std::vector<std::string_view> split_whitespace(std::string_view text) {
  std::vector<std::string_view> out;
  size_t i = 0;
  auto blank = [](char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
  };
  while (i < text.size()) {
    while (i < text.size() && blank(text[i])) ++i;
    size_t j = i;
    while (j < text.size() && !blank(text[j])) ++j;
    // Trailing blanks leave j equal to i, so no empty piece is ever added.
    if (j > i) out.push_back(text.substr(i, j - i));
    i = j;
  }
  return out;
}

namespace {

// Reads a regular file whole, refusing it once it grows past `limit`. On failure `os_error`
// holds the host's error code, or stays 0 when the limit was what refused the file.
std::optional<std::vector<uint8_t>> read_regular_file(const fs::path& path, uint64_t limit,
                                                      int& os_error) {
  os_error = 0;
  // O_NONBLOCK: a FIFO named like a file must not hang the read; it is refused below.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    os_error = errno;
    return std::nullopt;
  }
  struct stat st {};
  // The type is checked on the open descriptor, so it belongs to the very file that is read below.
  if (::fstat(fd, &st) != 0) {
    // errno is saved before close, which may overwrite it.
    os_error = errno;
    ::close(fd);
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode)) {
    os_error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    return std::nullopt;
  }
  std::vector<uint8_t> bytes;
  // The size is only a hint for the allocation; the loop below enforces the limit on the bytes
  // really read.
  bytes.reserve(size_t(std::min<uint64_t>(uint64_t(st.st_size), limit)));
  uint8_t buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      os_error = errno;
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    // Tested before the bytes are appended: with a limit of 10, a file of 10 bytes passes and one
    // of 11 is refused. os_error is still 0 here, which read_bytes_limited reports as FileLimit.
    if (bytes.size() + size_t(n) > limit) {
      ::close(fd);
      return std::nullopt;
    }
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  ::close(fd);
  return bytes;
}

std::string os_error_text(int code) { return std::error_code(code, std::generic_category()).message(); }

}  // namespace

vesk_pal::Result<std::vector<uint8_t>, ReadFailure> read_bytes_limited(const fs::path& path,
                                                                     uint64_t limit) {
  int os_error = 0;
  auto bytes = read_regular_file(path, limit, os_error);
  if (bytes) return std::move(*bytes);
  if (os_error != 0) {
    const std::string reason = os_error_text(os_error);
    return vesk_pal::fail(
        ReadFailure{DiagnosticCategory::Read, "无法读取文件 " + path.string() + "：" + reason, reason});
  }
  const std::string message = vesk_pal::cat("文件过大（超过限制 ", limit, " 字节）");
  return vesk_pal::fail(ReadFailure{DiagnosticCategory::FileLimit, message, message});
}

vesk_pal::Result<std::vector<uint8_t>> read_whole_file(const fs::path& path) {
  int os_error = 0;
  // With the largest possible limit the size refusal cannot occur, so a failure carries a host
  // error code.
  auto bytes = read_regular_file(path, UINT64_MAX, os_error);
  if (!bytes) return vesk_pal::fail(os_error_text(os_error));
  return std::move(*bytes);
}

}  // namespace vesk_project::control_files
