// The publisher: a project's files and used controls into a bundle, and the bundle with a copy
// of the runtime image into the output file through a synced temporary file in the output's
// own folder and one rename, so a failed publish never leaves a partial or missing output.
#include "vesk-project/publish.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "control_files.h"
#include "platform-pe/pe_resources.h"
#include "vesk-project/control_library.h"
#include "vesk-project/control_packing.h"
#include "vesk-project/project.h"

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

// Project files that never travel: caches, backups, debugger settings.
bool left_out(const std::string& name) {
  return name == "__pycache__" || name == ".tolva_backup" || name.ends_with(".debug") ||
         name.ends_with(".pyc");
}

std::pair<EntryKind, bool> kind_of(const fs::path& path, bool plain) {
  const std::string ext = path.extension().string();
  if (ext == ".py") return {EntryKind::Text, !plain};
  if (ext == ".fm" || ext == ".tv" || ext == ".json" || ext == ".txt" || ext == ".md")
    return {EntryKind::Text, false};
  return {EntryKind::Binary, false};
}

// Every file of the project folder in path order, the `comp` folder (packed separately, only
// the controls in use) and the output itself excluded.
vesk_pal::Status gather_project_files(const fs::path& root, const fs::path& output, bool plain,
                                      std::vector<BundleFile>& files) {
  std::error_code ec;
  const fs::path canonical_root = fs::canonical(root, ec);
  if (ec) return vesk_pal::fail("无法访问工程目录 " + root.string() + "：" + ec.message());
  const fs::path canonical_output = fs::weakly_canonical(output, ec);
  std::vector<fs::path> visited{canonical_root};
  struct Item {
    fs::path dir;
    std::string rel;
  };
  std::vector<Item> stack{{root, {}}};
  while (!stack.empty()) {
    Item item = std::move(stack.back());
    stack.pop_back();
    std::vector<fs::path> listing;
    fs::directory_iterator it(item.dir, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) listing.push_back(it->path());
    if (ec) return vesk_pal::fail("读取目录 " + item.dir.string() + " 失败：" + ec.message());
    std::sort(listing.begin(), listing.end());
    std::vector<Item> folders;
    for (const fs::path& entry : listing) {
      const std::string name = entry.filename().string();
      if (left_out(name) || (item.rel.empty() && name == "comp")) continue;
      const std::string rel = item.rel.empty() ? name : item.rel + "/" + name;
      std::error_code st_ec;
      const auto status = fs::symlink_status(entry, st_ec);
      if (st_ec) return vesk_pal::fail("无法读取 " + entry.string() + "：" + st_ec.message());
      const fs::path target = fs::canonical(entry, st_ec);
      if (st_ec) return vesk_pal::fail("无法解析 " + entry.string() + "：" + st_ec.message());
      if (!control_files::is_within(target, canonical_root))
        return vesk_pal::fail("拒绝打包指向工程目录外部的符号链接：" + entry.string());
      if (target == canonical_output) continue;
      if (fs::is_directory(target, st_ec)) {
        if (fs::is_symlink(status)) continue;  // its target lies inside and is packed as itself
        if (std::find(visited.begin(), visited.end(), target) != visited.end())
          return vesk_pal::fail("检测到目录循环：" + entry.string());
        visited.push_back(target);
        folders.push_back({entry, rel});
        continue;
      }
      if (fs::is_symlink(status)) continue;
      std::FILE* f = std::fopen(entry.c_str(), "rb");
      if (!f) return vesk_pal::fail("读取 " + entry.string() + " 失败：" + os_error(errno));
      std::vector<uint8_t> bytes;
      uint8_t buffer[65536];
      size_t n;
      while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
      const bool failed = std::ferror(f);
      const int err = errno;
      std::fclose(f);
      if (failed) return vesk_pal::fail("读取 " + entry.string() + " 失败：" + os_error(err));
      auto [kind, sealed] = kind_of(entry, plain);
      files.push_back({rel, std::move(bytes), kind, sealed});
    }
    // Sub-folders after the folder's own files, the first one popped first.
    for (auto f = folders.rbegin(); f != folders.rend(); ++f) stack.push_back(std::move(*f));
  }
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
  if (output.filename().empty()) return vesk_pal::fail("输出路径不是文件：" + output.string());

  std::error_code ec;
  const fs::path folder = output.has_parent_path() ? output.parent_path() : fs::path(".");
  fs::create_directories(folder, ec);
  if (ec) return vesk_pal::fail("无法创建输出目录 " + folder.string() + "：" + ec.message());

  std::string name = (folder / ("." + output.filename().string() + ".tolva-XXXXXX")).string();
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

vesk_pal::Result<PublishResult, std::vector<std::string>> publish_project(
    const fs::path& project_path, const fs::path& output, std::span<const uint8_t> runtime_image,
    bool plain, std::vector<BundleFile> extra) {
  using Errors = std::vector<std::string>;
  auto loaded = load_project(project_path);
  if (!loaded) return vesk_pal::fail(Errors{"打不开工程：" + loaded.error()});
  const Project& project = *loaded;

  ControlLibrary library;
  library.global_folder = global_control_folder();
  library.project_folder = project_control_folder(project.root);
  load_extension_controls(library, {});
  auto packed = pack_extension_controls(project.forms, library, plain);
  if (!packed) return vesk_pal::fail(std::move(packed).error());

  std::vector<BundleFile> files;
  if (auto gathered = gather_project_files(project.root, output, plain, files); !gathered)
    return vesk_pal::fail(Errors{gathered.error()});
  PublishResult result;
  result.warnings = packed->warnings;
  for (const auto& key : packed->used)
    result.controls.push_back(key.name +
                              (key.source == ControlSource::Global ? "（全局）" : "（工程）"));
  for (auto& f : packed->files) files.push_back(std::move(f));
  for (auto& f : extra) {
    std::erase_if(files, [&](const BundleFile& e) { return e.path == f.path; });
    files.push_back(std::move(f));
  }
  result.files = files.size();

  const std::string name = project.project_file.stem().string();
  if (auto written = publish_bundle(output, runtime_image, name, std::move(files)); !written)
    return vesk_pal::fail(Errors{written.error()});
  return result;
}

}  // namespace vesk_project
