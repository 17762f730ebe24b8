// os and os.path: the host layer's translation and Windows meanings, listings, metadata,
// directory and rename rules on the host and the mounts, the working directory, and the
// path texts.
#include <sys/stat.h>

#include "platform-hostfs/hostfs.h"
#include "sysmods_fixture.h"

namespace sysmods_test {
namespace {

namespace hostfs = platform_hostfs;
using Os = ScriptTest;

TEST_F(Os, HostLayerTranslatesPathsAndKeepsWindowsMeanings) {
  EXPECT_EQ(*hostfs::native_path("\\tmp\\a\\b"), "/tmp/a/b");
  for (const char* drive : {"C:/x", "c:\\x", "C:"}) {
    auto r = hostfs::native_path(drive);
    ASSERT_FALSE(r) << drive;
    EXPECT_EQ(r.error().code, 22);
    EXPECT_EQ(r.error().text, "Invalid argument (os error 22)");
  }
  // Backslash paths reach the same file; rename replaces an existing target.
  write_file("a", "1");
  write_file("b", "22");
  std::string win = dir_;
  for (char& c : win)
    if (c == '/') c = '\\';
  ASSERT_TRUE(hostfs::rename_path(win + "\\a", dir_ + "/b"));
  EXPECT_EQ(read_file("b"), "1");
  // create-new refuses what exists.
  auto again = hostfs::open_for_write(dir_ + "/b", hostfs::WriteMode::CreateNew);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().kind, hostfs::HostErrorKind::AlreadyExists);
  // Read-only is the owner's write bit.
  ::chmod((dir_ + "/b").c_str(), 0444);
  EXPECT_TRUE(hostfs::metadata(dir_ + "/b")->readonly);
  ASSERT_TRUE(hostfs::create_dir_all(dir_ + "/x/y/z"));
  ASSERT_TRUE(hostfs::create_dir_all(dir_ + "/x/y/z/"));
  auto through_file = hostfs::create_dir_all(dir_ + "/b/c");
  ASSERT_FALSE(through_file);
  EXPECT_EQ(through_file.error().kind, hostfs::HostErrorKind::NotADirectory);
}

TEST_F(Os, HostLayerIgnoresEnvironmentNamesItCannotHold) {
  hostfs::env_set("TOLVA_H_X", "v");
  EXPECT_EQ(hostfs::env_get("TOLVA_H_X"), "v");
  for (const std::string& bad : {std::string(), std::string("A=B"), std::string("A\0B", 3)}) {
    hostfs::env_set(bad, "v");
    hostfs::env_remove(bad);
    EXPECT_EQ(hostfs::env_get(bad), std::nullopt);
  }
  hostfs::env_remove("TOLVA_H_X");
  EXPECT_EQ(hostfs::env_get("TOLVA_H_X"), std::nullopt);
}

TEST_F(Os, ListdirSortsByBytesAndStatMatchesTheHost) {
  for (const char* n : {"b", "A", "a b", "a", "a!", "\xC3\xA9"}) write_file(n, "hello");
  EXPECT_EQ(run("import os\nprint(os.listdir(T))"), "['A', 'a', 'a b', 'a!', 'b', 'data', 'é']\n");
  struct stat st;
  ASSERT_EQ(::stat((dir_ + "/b").c_str(), &st), 0);
  EXPECT_EQ(run("import os\ns = os._stat(T + '/b')\nprint(s[0], int(s[1]), s[4:], os.path.getsize(T + '/b'))"),
            "5 " + std::to_string(st.st_mtime) + " [False, True, False] 5\n");
  EXPECT_EQ(run("import os\ns = os._stat(T)\nprint(s[4], s[5])"), "True False\n");
  EXPECT_EQ(run("import os\nos.mkdir('data:/d')\nopen('data:/d/z', 'w').write('abc')\n"
                "open('data:/d/y', 'w').close()\n"
                "print(os.listdir('data:/d'), os._stat('data:/d/z')[0], os.path.getsize('data:/d/z'))"),
            "['y', 'z'] 3 3\n");
}

TEST_F(Os, DirectoriesFilesAndRenames) {
  write_file("f", "x");
  write_file("g", "y");
  const std::string t = "'" + dir_;
  expect_all({
      {"import os\nos.mkdir(T + '/d')\nos.mkdir(T + '/d')",
       "FileExistsError: [WinError 183] 当文件已存在时，无法创建该文件。: " + t + "/d'"},
      {"import os\nos.makedirs(T + '/m/n')\nprint(os.makedirs(T + '/m/n', exist_ok=True), os.path.isdir(T + '/m/n'))\nos.makedirs(T + '/m')",
       "None True\nFileExistsError: [WinError 183] 当文件已存在时，无法创建该文件。: " + t + "/m'"},
      {"import os\nos.makedirs(T + '/f/x')", "OSError: Not a directory (os error 20): " + t + "/f/x'"},
      {"import os\nos.mkdir(T + '/p/q')",
       "FileNotFoundError: No such file or directory (os error 2): " + t + "/p/q'"},
      {"import os\nos.rename(T + '/f', T + '/g')",
       "FileExistsError: [WinError 183] 当文件已存在时，无法创建该文件。: " + t + "/f' -> " + t + "/g'"},
      {"import os\nos.replace(T + '/f', T + '/g')\nprint(open(T + '/g').read(), os.path.exists(T + '/f'))",
       "x False\n"},
      {"import os\nos.rename(T + '/none', T + '/h')",
       "FileNotFoundError: No such file or directory (os error 2): " + t + "/none' -> " + t + "/h'"},
      {"import os\nos.remove(T + '/none')",
       "FileNotFoundError: No such file or directory (os error 2): " + t + "/none'"},
      {"import os\nos.rmdir(T + '/m')", "OSError: Directory not empty (os error 39): " + t + "/m'"},
      {"import os\nos.listdir(T + '/none')",
       "FileNotFoundError: No such file or directory (os error 2): " + t + "/none'"},
      {"import os\nos.rmdir(T + '/m/n', 0)\nos.remove(T + '/g')\nprint(sorted(os.listdir(T)))",
       "['d', 'data', 'm']\n"},
  });
}

TEST_F(Os, MountedPaths) {
  expect_all({
      {"import os\nos.makedirs('data:/a/b')\nprint(os.path.isdir('data:/a/b'), os.path.exists('data:/a'), os.path.isfile('data:/a'))\nos.makedirs('data:/a/b')",
       "True True False\nFileExistsError: [AlreadyExists] 'data:/a/b'"},
      {"import os\nos.mkdir('data:/a')", "FileExistsError: [AlreadyExists] 'data:/a'"},
      {"import os\nopen('data:/s', 'w').close()\nopen('data:/t', 'w').close()\nos.rename('data:/s', 'data:/t')",
       "FileExistsError: [AlreadyExists] 'data:/s' -> 'data:/t'"},
      {"import os\nos.replace('data:/s', 'mem:/t')\nprint(os.path.isfile('mem:/t'), os.path.exists('data:/s'))",
       "True False\n"},
      {"import os\nos.remove('data:/zz')",
       "FileNotFoundError: [NotFound:fs.remove_file] (os=2) No such file or directory: 'data:/zz'"},
      {"import os\nos.chdir('data:/a')", "OSError: chdir does not support virtual path: 'data:/a'"},
  });
}

TEST_F(Os, WorkingDirectoryOverride) {
  std::filesystem::create_directory(dir_ + "/sub");
  write_file("sub/file", "");
  working_dir_ = dir_;
  const std::string cwd = std::filesystem::current_path().string();
  EXPECT_EQ(run("import os\nos.chdir('sub')\nprint(os.getcwd() == T + '/sub', os.path.abspath('q') == T + '/sub/q')\n"
                "os.chdir('file')"),
            "True True\nOSError: not a directory: 'file'");
  EXPECT_EQ(run("import os\nos.chdir(T + '/none')"),
            "FileNotFoundError: No such file or directory (os error 2): '" + dir_ + "/none'");
  EXPECT_EQ(std::filesystem::current_path().string(), cwd);
  EXPECT_EQ(run("import os\nprint(os.getcwd() == T, os.getcwd(1))"),
            "TypeError: os.getcwd() 的参数个数不对（1 个）");
}

TEST_F(Os, PathTexts) {
  ::setenv("USERPROFILE", "C:\\U", 1);
  expect_all({
      {"import os\nprint(os.path.join('a', 'b'), os.path.join('data:/x', 'y'), os.path.join('a', 'C:/b'), os.path.join('a', ''), os.path.join('a/', '/b', 'c'))",
       "a\\b data:/x/y C:/b a\\ /b\\c\n"},
      {"import os\nprint(os.path.dirname('a/b/c'), os.path.dirname('/x'), os.path.dirname('C:/x'), repr(os.path.dirname('x')), os.path.dirname('a//b'), os.path.dirname('data:/x'))",
       "a/b / C:/ '' a data:/\n"},
      {"import os\nprint(os.path.basename('a\\\\b.txt'), repr(os.path.basename('a/')))", "b.txt ''\n"},
      {"import os\nprint(os.path.splitext('a/.bashrc'), os.path.splitext('a.b.c'), os.path.splitext('x..y'), os.path.splitext('a.d/b'), os.path.splitext('n.'))",
       "('a/.bashrc', '') ('a.b', '.c') ('x.', '.y') ('a.d/b', '') ('n', '.')\n"},
      {"import os\nprint(os.path.expanduser('~/a'), os.path.expanduser('~'), os.path.expanduser('~x/a'), os.path.abspath('/abs'))",
       "C:\\U/a C:\\U ~x/a /abs\n"},
      {"import os\nos.path.join()", "TypeError: join() missing 1 required positional argument"},
      {"import os\nos.path.isdir(5)", "TypeError: os.path.isdir：expected str, not int"},
      {"import os\nprint(os.path.isdir('nonexistent'), os.path.exists('C:/x'))", "False False\n"},
  });
  ::unsetenv("USERPROFILE");
}

TEST_F(Os, Environment) {
  expect_all({
      {"import os\nos.putenv('TOLVA_SYSMODS_V', 'v')\nprint(os.getenv('TOLVA_SYSMODS_V'))\nos.unsetenv('TOLVA_SYSMODS_V', 1)\nprint(os.getenv('TOLVA_SYSMODS_V'), os.getenv('TOLVA_SYSMODS_V', 'd'))",
       "v\nNone d\n"},
      {"import os\nos.putenv('', 'v')\nos.putenv('A=B', 'v')\nos.unsetenv('')\nprint(os.getpid() > 0)", "True\n"},
      {"import os\nos.putenv('Q')", "TypeError: os.putenv：expected str, not NoneType"},
      {"import os\nos.makedirs('x', mode=1)", "TypeError: os.makedirs() got an unexpected keyword argument 'mode'"},
  });
}

}  // namespace
}  // namespace sysmods_test
