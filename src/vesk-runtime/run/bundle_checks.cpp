// The start-up checks of a published bundle: the runtime modules its manifest requires, and the
// database templates it carries, written once into the project folder.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "vesk-pal/text.h"
#include "vesk-platform/log.h"
#include "vesk-project/bundle.h"
#include "vesk-runtime/body_start.h"
#include "vesk-runtime/bundle_manifest.h"
#include "veskrt-model/build_manifest.h"

namespace vesk_runtime {

namespace {

std::string hex(uint64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%llx", static_cast<unsigned long long>(v));
  return buf;
}

// Every component a plain name: no drive or share prefix, no root, no "." or "..".
bool plain_relative_path(std::string_view path) {
  // An empty path passes here; write_database_templates skips it right after its check.
  if (path.empty()) return true;
  if (path.front() == '/' || path.front() == '\\') return false;
  size_t start = 0;
  bool first = true;
  while (start <= path.size()) {
    // Both separators split on every platform: "data/..\x.db" breaks into data, .. and x.db and is
    // refused at the second part.
    size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    if (part == "." || part == "..") return false;
    if (first && part.find(':') != std::string_view::npos) return false;  // "C:", "C:x"
    first = false;
    start = end + 1;
  }
  return true;
}

}  // namespace

// A bundle without a manifest, or with one that can't be read, passes: only a readable manifest
// can stop the run here.
std::optional<BodyStartFailure> check_bundle_modules(const vesk_project::PublishBundle& bundle) {
  auto bytes = vesk_project::bundle_read_entry(bundle, ".veskrt/manifest.json");
  if (!bytes) return std::nullopt;
  auto manifest = read_bundle_manifest(*bytes);
  if (!manifest) return std::nullopt;
  // Keeps the bits that are required but not available: required 0x40F against available 0xF would
  // leave 0x400.
  const uint64_t missing = manifest->required_modules & ~veskrt_model::kRuntimeModuleMask;
  if (missing == 0) return std::nullopt;
  const std::vector<std::string> names = veskrt_model::module_mask_names(missing);
  std::string message = "VeskRT 启动校验失败：当前 Runtime 缺少工程必需模块 [" + vesk_pal::join(names, ", ") +
                        "] (required=0x" + hex(manifest->required_modules) + ", available=0x" +
                        hex(veskrt_model::kRuntimeModuleMask) + ")";
  vesk_platform::log_line(message);
  return BodyStartFailure{1, std::move(message)};
}

std::optional<BodyStartFailure> write_database_templates(const vesk_project::PublishBundle& bundle,
                                                         const std::filesystem::path& project_folder) {
  std::vector<const vesk_project::Entry*> entries;
  for (const auto& [path, entry] : bundle.index)
    if (entry.kind == vesk_project::EntryKind::Template) entries.push_back(&entry);
  // Orders the templates by their position in the bundle, so the writing sequence doesn't depend
  // on how index iterates.
  std::sort(entries.begin(), entries.end(),
            [](const auto* a, const auto* b) { return a->offset < b->offset; });
  for (const vesk_project::Entry* entry : entries) {
    // Tested before the path is joined to the project folder. Templates are handled one by one, so
    // files written before a refused entry stay in place.
    if (!plain_relative_path(entry->path)) return BodyStartFailure{2, "数据库模板路径必须是工程内相对路径"};
    if (entry->path.empty()) continue;
    const std::filesystem::path target = project_folder / entry->path;
    auto bytes = vesk_project::bundle_read_entry(bundle, entry->path);
    if (!bytes) continue;
    auto failed = [&](int err) {
      return BodyStartFailure{2, "初始化数据库 " + target.string() + " 失败：" + std::strerror(err)};
    };
    std::error_code ec;
    std::filesystem::create_directories(target.parent_path(), ec);
    // O_EXCL makes the existence test and the creation one step, so a file that appears in between
    // can't be written over.
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
      const int err = errno;
      // A database the project already has is never overwritten.
      if (err == EEXIST && std::filesystem::is_regular_file(target, ec)) continue;
      return failed(err);
    }
    size_t done = 0;
    int err = 0;
    // write may accept only part of the data, so done advances by what was taken. An interrupted
    // call is retried, and a zero result becomes EIO so the loop can't spin.
    while (done < bytes->size()) {
      const ssize_t n = ::write(fd, bytes->data() + done, bytes->size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        err = n < 0 ? errno : EIO;
        break;
      }
      done += static_cast<size_t>(n);
    }
    // fsync brings out delayed write errors while the file can still be withdrawn.
    if (!err && ::fsync(fd) != 0) err = errno;
    ::close(fd);
    // A partial file must go: on the next start open would report EEXIST, and the incomplete
    // database would be kept as the project's own.
    if (err) {
      ::unlink(target.c_str());
      return failed(err);
    }
  }
  return std::nullopt;
}

}  // namespace vesk_runtime
