// The bundle writer: a copy of the runtime image and the bundle into the output file through a synced temporary file in the output's
// own folder and one rename, so a failed publish never leaves a partial or missing output.
#include "vesk-project/publish.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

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
  if (!write_all(fd, runtime_image) || !write_all(fd, payload))
    return abandon("写入 " + name + " 失败", errno);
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

vesk_pal::Status publish_bundle(const fs::path& output, std::span<const uint8_t> runtime_image,
                                std::string_view name, std::vector<BundleFile> files) {
  auto payload = build_bundle(name, std::move(files));
  if (!payload) return vesk_pal::fail(payload.error());
  return write_bundle_resource(output, runtime_image, *payload);
}

}  // namespace vesk_project
