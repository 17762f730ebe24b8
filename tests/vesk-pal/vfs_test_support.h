// Helpers shared by the file-system tests: a scratch host folder and short texts for results.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "vesk-pal/fs/fs_error.h"
#include "vesk-pal/fs/virtual_fs.h"

namespace vfs_test {

// A fresh folder under the system temporary folder, removed with everything in it afterwards.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vfs-test-XXXXXX").string();
    char* made = ::mkdtemp(pattern.data());
    EXPECT_NE(made, nullptr);
    path_ = std::filesystem::canonical(pattern);
  }
  ~ScratchDir() {
    std::error_code ec;
    // Folders made read-only by a test must be writable again to be removed.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0700);
    }
    std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Points TMPDIR somewhere else for the life of the object.
class ScopedTmpdir {
 public:
  explicit ScopedTmpdir(const std::string& value) {
    const char* old = std::getenv("TMPDIR");
    if (old != nullptr) old_ = old;
    ::setenv("TMPDIR", value.c_str(), 1);
  }
  ~ScopedTmpdir() {
    if (old_) {
      ::setenv("TMPDIR", old_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }

 private:
  std::optional<std::string> old_;
};

inline void write_host_file(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

inline std::string read_host_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::string text_of(const vesk_pal::Bytes& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// "ok" or the error's text form, so that a failed expectation shows what came instead.
template <class T>
std::string outcome(const vesk_pal::Result<T, vesk_pal::FsError>& r) {
  return r ? "ok" : r.error().text();
}

inline vesk_pal::FsOpenOptions options_of(std::string_view letters) {
  // r read, w write, c create, n create_new, t truncate, a append
  vesk_pal::FsOpenOptions o;
  for (char c : letters) {
    switch (c) {
      case 'r': o.read = true; break;
      case 'w': o.write = true; break;
      case 'c': o.create = true; break;
      case 'n': o.create_new = true; break;
      case 't': o.truncate = true; break;
      case 'a': o.append = true; break;
      default: ADD_FAILURE() << "unknown open flag " << c;
    }
  }
  return o;
}

}  // namespace vfs_test
