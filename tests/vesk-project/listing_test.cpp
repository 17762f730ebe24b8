// A folder listing with an entry that cannot be read: the loader passes over that entry and
// goes on listing. The failing read is made here, by this program's own readdir, which stands
// in front of the C library's for the loader (and only while a test asks for it).
#include <gtest/gtest.h>

#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>

#include "vesk-project/project.h"

namespace fs = std::filesystem;

namespace {

// Reads of the listing fail with EIO from the `fail_from`-th call of readdir on, `fail_count`
// times; 0 lets every read through.
std::atomic<int> fail_from{0}, fail_count{0}, calls{0};

}  // namespace

extern "C" dirent* readdir(DIR* dir) {
  using Readdir = dirent* (*)(DIR*);
  static const Readdir real = reinterpret_cast<Readdir>(::dlsym(RTLD_NEXT, "readdir"));
  if (fail_from > 0) {
    const int n = ++calls;
    if (n >= fail_from && n < fail_from + fail_count) {
      errno = EIO;
      return nullptr;
    }
  }
  return real(dir);
}

namespace {

void write_file(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

TEST(project_listing, AnEntryThatCannotBeReadIsPassedOver) {
  const fs::path root = fs::temp_directory_path() / ("tolva-listing-" + std::to_string(::getpid()));
  fs::remove_all(root);
  write_file(root / "p.tv", "Project:\n    title = \"p\"\n");
  write_file(root / "forms/Main/Main.fm", "Form Main:\n");
  write_file(root / "forms/Other/Other.fm", "Form Other:\n");
  // The first read of each listing fails (the project folder's, then the forms folder's):
  // the project file and both forms are still found.
  struct Case {
    int from, count;
    bool loads;
  };
  for (const Case c : {Case{1, 1, true}, Case{1, 3, true}, Case{2, 1, true}, Case{1, 1000, false}}) {
    calls = 0;
    fail_count = c.count;
    fail_from = c.from;
    auto project = vesk_project::load_project(root);
    fail_from = 0;
    if (!c.loads) {
      // A listing whose reads never succeed ends: no project file is found, and nothing hangs.
      ASSERT_FALSE(project);
      EXPECT_EQ(project.error(), root.string() + " 里没有 .tv 工程文件");
      continue;
    }
    ASSERT_TRUE(project) << c.from << "/" << c.count << ": " << project.error();
    EXPECT_EQ(project->settings.title, "p");
    EXPECT_EQ(project->forms.size(), 2u) << c.from << "/" << c.count;
  }
  fs::remove_all(root);
}

}  // namespace
