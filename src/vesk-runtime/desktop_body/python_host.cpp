// Finding a CPython for a project that asks for one, and writing the embedded host package where
// that interpreter imports it from.
#include "vesk-runtime/python_host.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform-stdio/executable.h"
#include "vesk-pal/text.h"

namespace vesk_runtime {

namespace fs = std::filesystem;

namespace {

bool is_file(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string join(std::string_view folder, std::string_view name) {
  std::string out(folder);
  if (!out.empty() && out.back() != '/') out.push_back('/');
  out.append(name);
  return out;
}

// The fallback list: existing files only, each once.
void add_candidate(std::vector<std::string>& list, const std::string& path) {
  if (!is_file(path)) return;
  if (std::find(list.begin(), list.end(), path) == list.end()) list.push_back(path);
}

std::vector<std::string> path_folders(const std::string& path) {
  std::vector<std::string> out;
  for (std::string_view folder : vesk_pal::split(path, ':'))
    if (!folder.empty() && folder[0] == '/') out.emplace_back(folder);  // relative would follow the cwd
  return out;
}

// The entries of a folder, sorted so that the choice does not depend on the file system.
std::vector<std::string> folder_entries(const std::string& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) out.push_back(it->path().string());
  std::sort(out.begin(), out.end());
  return out;
}

std::string error_text(int code) { return std::error_code(code, std::generic_category()).message(); }

bool same_bytes(const std::string& path, std::string_view content) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::string bytes;
  char buffer[8192];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
    bytes.append(buffer, static_cast<size_t>(n));
    if (bytes.size() > content.size()) break;
  }
  ::close(fd);
  return n >= 0 && bytes == content;
}

// Each folder of `path` below `base` is made 0700 when missing.
bool make_private_folders(const std::string& path, int& error) {
  std::string so_far;
  for (std::string_view part : vesk_pal::split(path, '/')) {
    if (part.empty()) {
      if (so_far.empty()) so_far = '/';
      continue;
    }
    so_far = join(so_far, part);
    if (::mkdir(so_far.c_str(), 0700) != 0 && errno != EEXIST) {
      error = errno;
      return false;
    }
  }
  return true;
}

bool write_whole(const std::string& path, std::string_view content, int& error) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    error = errno;
    return false;
  }
  size_t done = 0;
  while (done < content.size()) {
    ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      ::close(fd);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  if (::close(fd) != 0) {
    error = errno;
    return false;
  }
  return true;
}

}  // namespace

uint64_t python_package_digest(std::span<const PackageFile> files) {
  uint64_t hash = 0xcbf29ce484222325ull;
  auto feed = [&hash](std::string_view bytes) {
    for (unsigned char c : bytes) {
      hash ^= c;
      hash *= 0x100000001b3ull;
    }
  };
  for (const PackageFile& f : files) {
    feed(f.name);
    feed(f.content);
  }
  return hash;
}

PythonSearch PythonSearch::from_environment(std::optional<std::string> run_interpreter) {
  PythonSearch s;
  s.run_interpreter = std::move(run_interpreter);
  const std::string self = platform_stdio::executable_path();
  if (!self.empty()) s.executable_dir = fs::path(self).parent_path().string();
  if (const char* p = std::getenv("PATH")) s.path = p;
  if (const char* h = std::getenv("HOME")) s.home = h;
  return s;
}

std::optional<std::string> find_python_interpreter(const PythonSearch& s) {
  if (s.run_interpreter) {
    if (is_file(*s.run_interpreter)) return s.run_interpreter;
  } else if (s.python_override && is_file(*s.python_override)) {
    return s.python_override;
  }
  if (!s.executable_dir.empty()) {
    std::string beside = join(join(join(s.executable_dir, "python"), "bin"), "python3");
    if (is_file(beside)) return beside;
  }
  const std::vector<std::string> folders = path_folders(s.path);
  for (const std::string& folder : folders)
    if (std::string p = join(folder, "python3"); is_file(p)) return p;
  std::vector<std::string> list;
  for (const std::string& folder : folders) add_candidate(list, join(folder, "python"));
  add_candidate(list, "/usr/local/bin/python3");
  add_candidate(list, "/usr/bin/python3");
  if (!s.home.empty()) {
    for (const char* root : {"anaconda3", "miniconda3"}) {
      const std::string base = join(s.home, root);
      add_candidate(list, join(base, "bin/python3"));
      for (const std::string& env : folder_entries(join(base, "envs"))) add_candidate(list, join(env, "bin/python3"));
    }
  }
  if (list.empty()) return std::nullopt;
  return list.front();
}

std::string_view python_not_found_message() {
  return "这个工程用外部 CPython 运行（工程设置 pythonEngine = \"cpython\"），但这台电脑上找不到 Python。\n"
         "可以安装 Python 3.10 或更高版本，或者把 Python 嵌入版放在程序旁边的 python 文件夹里。";
}

vesk_pal::Result<platform_process::SpawnSpec> prepare_python_host(const std::string& interpreter,
                                                                  const std::string& data_dir,
                                                                  const char* inherited_path) {
  const auto files = embedded_python_package();
  char digest[17];
  std::snprintf(digest, sizeof digest, "%016llx", static_cast<unsigned long long>(python_package_digest(files)));
  const std::string root = join(join(data_dir, "python"), digest);
  const std::string folder = join(root, "tolva");
  for (const PackageFile& f : files) {
    const std::string target = join(folder, f.name);
    if (same_bytes(target, f.content)) continue;
    int error = 0;
    const std::string temp = target + "." + std::to_string(::getpid()) + ".tmp";
    if (!make_private_folders(folder, error) || !write_whole(temp, f.content, error))
      return vesk_pal::fail("写 " + target + " 失败：" + error_text(error));
    if (::rename(temp.c_str(), target.c_str()) != 0) return vesk_pal::fail("写 " + target + " 失败：" + error_text(errno));
  }
  platform_process::SpawnSpec spec;
  spec.program = interpreter;
  spec.args = {"-X", "utf8", "-B", "-m", "tolva.host"};
  std::string python_path = root;
  if (inherited_path && *inherited_path) python_path += std::string(":") + inherited_path;
  spec.env = {{"PYTHONPATH", python_path}, {"PYTHONSAFEPATH", "1"}, {"PYTHONIOENCODING", "utf-8"}};
  return spec;
}

}  // namespace vesk_runtime
