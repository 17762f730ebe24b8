// Project file collection for publishing.
#include "vesk-runtime/project_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string_view>
#include <system_error>

#include "vesk-pal/fd.h"
#include "vesk-pal/text.h"

namespace vesk_runtime {

namespace fs = std::filesystem;

namespace {

// Matched exactly and case-sensitively, against files and folders alike at every depth of the
// walk.
bool skipped_name(std::string_view name) {
  return name == ".git" || name == "__pycache__" || name == ".DS_Store" || name == "Thumbs.db";
}

// The folder's entries in listing order; none when it cannot be listed.
std::vector<fs::path> list_folder(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  // An error while advancing ends the loop and keeps the entries gathered so far.
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) out.push_back(it->path());
  return out;
}

}  // namespace

void walk_project_folder(const fs::path& folder, std::vector<fs::path>& out) {
  for (const fs::path& entry : list_folder(folder)) {
    if (skipped_name(entry.filename().string())) continue;
    struct stat st {};
    // lstat describes the link itself, where stat would report its target and the link test below
    // could never match. An entry that vanished since the listing is skipped silently.
    if (::lstat(entry.c_str(), &st) != 0) continue;
    if (S_ISLNK(st.st_mode)) {
      const std::string line = "警告：跳过符号链接 " + entry.string() + "\n";
      std::fwrite(line.data(), 1, line.size(), stderr);
      continue;
    }
    if (S_ISDIR(st.st_mode))
      walk_project_folder(entry, out);
    else
      out.push_back(entry);
  }
}

std::vector<fs::path> collect_project_assets(const fs::path& project, const std::optional<std::string>& extra) {
  std::vector<fs::path> out;
  for (const char* folder : kProjectAssetFolders) walk_project_folder(project / folder, out);
  if (extra) {
    const fs::path file = project / *extra;
    struct stat st {};
    // Like the walk, a link is not followed out of the project.
    if (::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode)) out.push_back(file);
  }
  // Sorting makes the result independent of directory order and brings equal paths together for
  // unique, so an extra file that also lies in an asset folder is listed once.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// Compares whole components, textually and without touching the disk: for project "/p/app/" the
// file "/p/app/img/a.png" becomes "img/a.png", while "/p/app2/a.png" fails at app2 and gives an
// empty name.
std::string project_entry_name(const fs::path& project, const fs::path& file) {
  auto f = file.begin();
  for (const fs::path& part : project) {
    if (part.empty()) continue;  // a trailing separator of the folder
    if (f == file.end() || part != *f) return {};
    ++f;
  }
  fs::path rest;
  for (; f != file.end(); ++f) rest /= *f;
  std::string name = vesk_pal::utf8_lossy(rest.generic_string());
  std::replace(name.begin(), name.end(), '\\', '/');
  return name;
}

vesk_pal::Result<std::vector<uint8_t>> read_project_file(const fs::path& path) {
  auto failed = [&](int code) {
    return vesk_pal::fail(path.string() + "：" + std::error_code(code, std::generic_category()).message());
  };
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return failed(errno);
  std::vector<uint8_t> out;
  uint8_t buffer[65536];
  for (;;) {
    const ssize_t n = vesk_pal::read_retrying(fd, buffer, sizeof buffer);
    if (n < 0) {
      // close may change errno, so the code of the failed read is saved first.
      const int code = errno;
      ::close(fd);
      return failed(code);
    }
    if (n == 0) break;
    out.insert(out.end(), buffer, buffer + n);
  }
  ::close(fd);
  return out;
}

// Looks at the folder itself, not its subfolders, and returns listing order;
// collect_publish_entries sorts the result.
std::vector<fs::path> list_script_files(const fs::path& folder) {
  std::vector<fs::path> out;
  for (const fs::path& entry : list_folder(folder))
    if (entry.extension() == ".py") out.push_back(entry);
  return out;
}

// Both paths are resolved through their links, so both must exist; a path that can't be resolved
// counts as outside. Components are compared, not characters, so "/p/app2/x" isn't taken to be
// within "/p/app".
bool really_inside(const fs::path& folder, const fs::path& file) {
  std::error_code ec;
  const fs::path root = fs::canonical(folder, ec);
  if (ec) return false;
  const fs::path real = fs::canonical(file, ec);
  if (ec) return false;
  auto f = root.begin(), q = real.begin();
  for (; f != root.end(); ++f, ++q)
    if (q == real.end() || *f != *q) return false;
  return true;
}

}  // namespace vesk_runtime
