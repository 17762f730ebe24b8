// The bundle writer: a copy of the runtime image and the bundle into the output file through a synced temporary file in the output's
// own folder and one rename, so a failed publish never leaves a partial or missing output.
#include "vesk-project/publish.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "bundle_layout.h"
#include "platform-pe/pe_resources.h"

namespace vesk_project {

namespace fs = std::filesystem;

namespace {

std::string os_error(int code) {
  return std::error_code(code, std::generic_category()).message();
}

bool write_all(int fd, std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes = bytes.subspan(size_t(n));
  }
  return true;
}

// Exactly `len` bytes at `offset` of the file; false with errno set (EIO for a short file).
bool read_at(int fd, uint64_t offset, std::span<uint8_t> out) {
  size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = ::pread(fd, out.data() + done, out.size() - done, off_t(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;
      return false;
    }
    done += size_t(n);
  }
  return true;
}

// Appends the first `len` bytes of `from` to `to`: inside the kernel where it can, else through
// one small buffer. False with errno set; a file shorter than `len` is EIO.
bool copy_prefix(int from, int to, uint64_t len) {
  uint64_t done = 0;
  while (done < len) {
    off_t at = off_t(done);
    const ssize_t n = ::copy_file_range(from, &at, to, nullptr, size_t(len - done), 0);
    if (n > 0) {
      done += uint64_t(n);
      continue;
    }
    if (n == 0) {
      errno = EIO;
      return false;
    }
    if (errno == EINTR) continue;
    if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP && errno != EPERM) return false;
    // Copies between these files are not the kernel's to make: the rest goes through memory.
    std::vector<uint8_t> buffer(size_t(std::min<uint64_t>(len - done, uint64_t{1} << 20)));
    while (done < len) {
      const std::span<uint8_t> step(buffer.data(), size_t(std::min<uint64_t>(len - done, buffer.size())));
      if (!read_at(from, done, step) || !write_all(to, step)) return false;
      done += step.size();
    }
  }
  return true;
}

// Whether the first `len` bytes of the file are a PE image, as platform_pe::is_pe_image sees
// them: "MZ", and "PE\0\0" where the DOS header points, inside the image.
bool file_is_pe_image(int fd, uint64_t len) {
  uint8_t dos[64];
  if (len < sizeof dos || !read_at(fd, 0, dos) || dos[0] != 'M' || dos[1] != 'Z') return false;
  const uint64_t pe = uint64_t(dos[60]) | uint64_t(dos[61]) << 8 | uint64_t(dos[62]) << 16 | uint64_t(dos[63]) << 24;
  uint8_t sig[4];
  if (pe > len || len - pe < 4 || !read_at(fd, pe, sig)) return false;
  return sig[0] == 'P' && sig[1] == 'E' && sig[2] == 0 && sig[3] == 0;
}

// Writes a new program through a temporary file beside `output`: `fill` writes its bytes to the
// descriptor (false with errno set), then the file is made executable, synced and renamed over
// the output, and the folder synced. Any failure removes the temporary file.
template <class Fill>
vesk_pal::Status write_program(const fs::path& output, Fill&& fill) {
  if (output.filename().empty()) return vesk_pal::fail("输出路径不是文件：" + output.string());

  std::error_code ec;
  const fs::path folder = output.has_parent_path() ? output.parent_path() : fs::path(".");
  fs::create_directories(folder, ec);
  if (ec) return vesk_pal::fail("无法创建输出目录 " + folder.string() + "：" + ec.message());

  // GCC 12 at -O3 sees an overlapping copy in this string concatenation (its bug 105329: the
  // string's insert inlined with a length it cannot bound); the strings are separate.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict"
#endif
  std::string name = (folder / ("." + output.filename().string() + ".tolva-XXXXXX")).string();
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
  const int fd = ::mkstemp(name.data());
  if (fd < 0)
    return vesk_pal::fail("无法在 " + folder.string() + " 中创建临时文件：" + os_error(errno));
  auto abandon = [&](std::string step, int code) {
    ::close(fd);
    ::unlink(name.c_str());
    return vesk_pal::fail(step + "：" + os_error(code));
  };
  if (!fill(fd)) return abandon("写入 " + name + " 失败", errno);
  if (::fchmod(fd, 0755) != 0) return abandon("无法设置 " + name + " 的执行权限", errno);
  if (::fsync(fd) != 0) return abandon("无法同步 " + name + " 到磁盘", errno);
  if (::close(fd) != 0) {
    const int code = errno;
    ::unlink(name.c_str());
    return vesk_pal::fail("关闭 " + name + " 失败：" + os_error(code));
  }
  if (::rename(name.c_str(), output.c_str()) != 0) {
    const int code = errno;
    ::unlink(name.c_str());
    return vesk_pal::fail("无法把 " + name + " 改名为 " + output.string() + "：" + os_error(code));
  }
  // The rename itself is durable only once the folder is synced.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0 || ::fsync(dir) != 0) {
    const int code = errno;
    if (dir >= 0) ::close(dir);
    return vesk_pal::fail("无法同步输出目录 " + folder.string() + "：" + os_error(code));
  }
  ::close(dir);
  return {};
}

}  // namespace

vesk_pal::Status write_bundle_resource(const fs::path& output,
                                       std::span<const uint8_t> runtime_image,
                                       std::span<const uint8_t> payload,
                                       std::optional<std::span<const uint8_t>> version_info,
                                       std::optional<std::span<const uint8_t>> manifest) {
  (void)version_info;
  (void)manifest;
  if (platform_pe::is_pe_image(runtime_image))
    return vesk_pal::fail("此构建不能写入 Windows 可执行文件的资源：" + output.string());
  return write_program(output, [&](int fd) { return write_all(fd, runtime_image) && write_all(fd, payload); });
}

vesk_pal::Status publish_bundle(const fs::path& output, const RuntimeImageFile& runtime,
                                std::string_view name, std::vector<BundleFile> files) {
  const BundleLayout layout = VESK_TRY(lay_out_bundle(name, files));
  const int source = ::open(runtime.path.c_str(), O_RDONLY | O_CLOEXEC);
  if (source < 0) return vesk_pal::fail(runtime.path.string() + "：" + os_error(errno));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{source};
  if (file_is_pe_image(source, runtime.len))
    return vesk_pal::fail("此构建不能写入 Windows 可执行文件的资源：" + output.string());
  return write_program(output, [&](int fd) {
    const auto head = layout.head();
    if (!copy_prefix(source, fd, runtime.len) || !write_all(fd, head) ||
        !write_all(fd, std::span(reinterpret_cast<const uint8_t*>(layout.index.data()), layout.index.size())))
      return false;
    for (size_t i : layout.kept) {
      if (!write_all(fd, files[i].data)) return false;
      std::vector<uint8_t>().swap(files[i].data);
    }
    return write_all(fd, layout.trailer());
  });
}

}  // namespace vesk_project
