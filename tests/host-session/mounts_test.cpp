// The session's mounts: which schemes exist for which project message, what they allow, and
// the private temporary folder that is refused when anyone else could reach it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "vesk-pal/fs/fs_ops.h"
#include "vesk-pal/fs/mount_table.h"
#include "vesk-pal/fs/native_fs.h"
#include "vorara-max/host/script_mounts.h"
#include "vorara-max/host/session.h"

namespace {

using namespace vorara_max;
namespace fs = std::filesystem;

struct TempDir {
  fs::path path;
  TempDir() {
    char name[] = "/tmp/host-mounts-XXXXXX";
    path = ::mkdtemp(name);
  }
  ~TempDir() {
    std::error_code ec;
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path, ec);
  }
};

// $TMPDIR set for the life of the object.
struct TmpdirScope {
  std::string saved;
  bool had = false;
  explicit TmpdirScope(const fs::path& dir) {
    if (const char* old = std::getenv("TMPDIR")) {
      had = true;
      saved = old;
    }
    ::setenv("TMPDIR", dir.c_str(), 1);
  }
  ~TmpdirScope() {
    if (had) {
      ::setenv("TMPDIR", saved.c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }
};

vesk_pal::MountTable mounts_for(const Json& project) {
  HostSession session;
  session.project = project;
  vesk_pal::MountTable table;
  mount_script_file_systems(session, table);
  return table;
}

std::string write_text(const vesk_pal::MountTable& table, const std::string& path, const std::string& text) {
  vesk_pal::FsOpenOptions options;
  options.write = true;
  options.create = true;
  options.truncate = true;
  auto file = vesk_pal::fs_open(table, path, options);
  if (!file) return file.error().text();
  auto written = (*file)->write(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  return written ? std::string("ok") : written.error().text();
}

std::string read_text(const vesk_pal::MountTable& table, const std::string& path) {
  auto bytes = vesk_pal::fs_read(table, path);
  if (!bytes) return bytes.error().text();
  return std::string(bytes->begin(), bytes->end());
}

TEST(MountNativeFolder, CreatesMissingFoldersAndRefusesFiles) {
  TempDir dir;
  const fs::path deep = dir.path / "a" / "b" / "c";
  auto made = mount_native_folder(deep.string());
  ASSERT_TRUE(made) << made.error().text();
  EXPECT_TRUE(fs::is_directory(deep));
  EXPECT_EQ((*made)->root(), deep.string());
  EXPECT_FALSE((*made)->is_read_only());

  const fs::path file = dir.path / "plain.txt";
  std::ofstream(file) << "x";
  auto refused = mount_native_folder(file.string());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().op, std::string("fs.mount"));
  EXPECT_EQ(refused.error().message, "mount root is not a directory: " + file.string());
}

TEST(ScriptMounts, SchemesFollowTheProjectMessage) {
  TempDir dir;
  TmpdirScope tmp(dir.path);
  const fs::path root = dir.path / "proj";
  fs::create_directories(root);
  std::ofstream(root / "d.txt") << "project file";
  const fs::path plain = dir.path / "plain";
  std::ofstream(plain) << "x";

  // An existing root: project read-only, data in ".tolva_data" inside it, temp and mem.
  auto table = mounts_for(Json{{"root", root.string()}});
  EXPECT_EQ(read_text(table, "project:/d.txt"), "project file");
  EXPECT_EQ(write_text(table, "project:/d.txt", "no"), "[PermissionDenied:fs.open] mount 'project:/' is read-only");
  for (const char* path : {"data:/x.txt", "temp:/x.txt", "mem:/x.txt"}) {
    EXPECT_EQ(write_text(table, path, path), "ok") << path;
    EXPECT_EQ(read_text(table, path), path);
  }
  EXPECT_TRUE(fs::exists(root / ".tolva_data" / "x.txt"));

  struct Case {
    Json project;
    bool project_mounted, data_mounted;
  };
  const Case cases[] = {
      {Json::object(), false, false},
      {Json{{"root", ""}, {"data_dir", (dir.path / "dd").string()}}, false, false},
      {Json{{"root", 5}}, false, false},
      {Json{{"root", (dir.path / "new" / "root").string()}}, false, true},
      {Json{{"root", plain.string()}}, false, false},
      {Json{{"root", root.string()}, {"data_dir", ""}}, true, true},
  };
  for (const Case& c : cases) {
    auto t = mounts_for(c.project);
    EXPECT_EQ(t.find(vesk_pal::VfsScheme::Project) != nullptr, c.project_mounted) << c.project.dump();
    EXPECT_EQ(t.find(vesk_pal::VfsScheme::Data) != nullptr, c.data_mounted) << c.project.dump();
    EXPECT_NE(t.find(vesk_pal::VfsScheme::Temp), nullptr);
    EXPECT_NE(t.find(vesk_pal::VfsScheme::Mem), nullptr);
    EXPECT_EQ(t.find(vesk_pal::VfsScheme::App), nullptr);
  }

  // "data_dir" wins over the root's folder; a root through a link is resolved.
  fs::create_symlink(root, dir.path / "link");
  auto linked = mounts_for(Json{{"root", (dir.path / "link").string()}, {"data_dir", (dir.path / "dd").string()}});
  EXPECT_EQ(read_text(linked, "project:/d.txt"), "project file");
  EXPECT_EQ(write_text(linked, "data:/y.txt", "y"), "ok");
  EXPECT_TRUE(fs::exists(dir.path / "dd" / "y.txt"));

  // A memory tree is new in every session; the temporary folder keeps its files.
  auto next = mounts_for(Json::object());
  EXPECT_EQ(read_text(next, "temp:/x.txt"), "temp:/x.txt");
  EXPECT_NE(read_text(next, "mem:/x.txt"), "mem:/x.txt");
}

TEST(ScriptMounts, TemporaryFolderIsPrivate) {
  TempDir dir;
  TmpdirScope tmp(dir.path);
  const fs::path temp = vesk_pal::native_fs_temp_root();
  ASSERT_EQ(temp.parent_path(), dir.path);
  EXPECT_EQ(temp.filename().string(), "tolva-pal-temp-" + std::to_string(::geteuid()));

  auto table = mounts_for(Json::object());
  ASSERT_NE(table.find(vesk_pal::VfsScheme::Temp), nullptr);
  struct stat st;
  ASSERT_EQ(::lstat(temp.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // Opened up to the group: refused, and left as it is.
  fs::permissions(temp, fs::perms::group_read | fs::perms::group_exec, fs::perm_options::add);
  EXPECT_EQ(mounts_for(Json::object()).find(vesk_pal::VfsScheme::Temp), nullptr);
  fs::remove_all(temp);

  // A link planted where the folder goes: refused, and nothing is written behind it.
  const fs::path other = dir.path / "other";
  fs::create_directories(other);
  fs::create_symlink(other, temp);
  auto planted = mounts_for(Json::object());
  EXPECT_EQ(planted.find(vesk_pal::VfsScheme::Temp), nullptr);
  EXPECT_EQ(write_text(planted, "temp:/x.txt", "x"), "[Unsupported:fs.open] mount scheme 'temp:/' is not mounted");
  EXPECT_TRUE(fs::is_empty(other));
  fs::remove(temp);

  // A file in its place: refused.
  std::ofstream(temp) << "x";
  EXPECT_EQ(mounts_for(Json::object()).find(vesk_pal::VfsScheme::Temp), nullptr);
}

}  // namespace
