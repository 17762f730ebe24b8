// The native mount: links and paths that would lead outside the root, read-only refusals, open
// flags, listings and construction.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "vesk-pal/fs/fs_ops.h"
#include "vesk-pal/fs/mount_table.h"
#include "vesk-pal/fs/native_fs.h"
#include "vesk-pal/text.h"
#include "vfs_test_support.h"

using namespace vesk_pal;
using vfs_test::outcome;
using vfs_test::read_host_file;
using vfs_test::ScratchDir;
using vfs_test::text_of;
using vfs_test::write_host_file;
namespace stdfs = std::filesystem;

namespace {

// A mount on scratch/root, with scratch/outside beside it holding a secret.
class VfsNative : public testing::Test {
 protected:
  // Builds the tree that each test starts from. The two files hold different texts, so a read that
  // went outside the root shows in its content. A failed assertion here keeps the test body from
  // running, so tests may use fs_ without a null check.
  void SetUp() override {
    stdfs::create_directories(root() / "sub");
    stdfs::create_directories(outside());
    write_host_file(outside() / "secret", "OUTSIDE");
    write_host_file(root() / "sub" / "f", "inside");
    auto mount = native_fs_new(root().string());
    ASSERT_TRUE(mount) << mount.error().text();
    // The pointer is taken before the mount moves into the table, which owns it from then on. It
    // stays valid only while the table keeps this mount.
    fs_ = mount->get();
    table_.insert(VfsScheme::Data, std::move(mount).value());
  }

  stdfs::path root() const { return scratch_ / "root"; }
  stdfs::path outside() const { return scratch_ / "outside"; }
  // The link is made at a path below the root, but its target is stored as given. A relative
  // target therefore counts from the link's own folder: "../outside" works from the root, while a
  // link in sub needs "../../outside".
  void link(const std::string& target, const std::string& at) {
    ASSERT_EQ(::symlink(target.c_str(), (root() / at).c_str()), 0) << at;
  }

  // Declared before table_ and so destroyed after it: the mount goes away before the guard of the
  // folder it stands on.
  ScratchDir scratch_;
  MountTable table_;
  NativeFs* fs_ = nullptr;
};

// Checks kind, op and message, since a plain NotFound would also stop the access but would not
// show that the link was recognised. The assertion leaves only this helper, so a loop over cases
// goes on after a failure.
void expect_escape(const FsStatus& r, const char* op, const std::string& relative) {
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, FsErrorKind::PermissionDenied) << r.error().text();
  EXPECT_STREQ(r.error().op, op);
  EXPECT_EQ(r.error().message, "path escapes mount root via link: " + relative);
}

// Drops the value so that reads, stats and listings can stand in one table with the operations
// that return a bare status.
template <class T>
FsStatus status_of(const FsResult<T>& r) {
  if (r) return {};
  return fail(r.error());
}

TEST_F(VfsNative, LinksLeadingOutsideAreRefusedEverywhere) {
  link("/etc", "etc");
  link(outside().string(), "out");
  link("../outside", "rel_out");
  link("../../outside", "sub/deep_out");
  link((outside() / "made_by_link").string(), "dangling_out");
  link("out", "chain");  // a link to a link that leaves
  auto open_create = [&](const std::string& p) {
    return status_of(fs_open(table_, "data:/" + p, vfs_test::options_of("wc")));
  };
  // The operations run while this array is filled, from top to bottom, and the checks come
  // afterwards. Each one has to leave the tree unchanged for the next. Reads carry the op
  // "fs.open" because reading a file starts with opening it. The path out/nothing/below is refused
  // as an escape and not as missing, so the answer tells nothing about what exists outside.
  struct Case {
    FsStatus result;
    const char* op;
    const char* relative;
  } cases[] = {
      {status_of(fs_read(table_, "data:/etc/passwd")), "fs.open", "etc/passwd"},
      {status_of(fs_read(table_, "data:/out/secret")), "fs.open", "out/secret"},
      {status_of(fs_read(table_, "data:/rel_out/secret")), "fs.open", "rel_out/secret"},
      {status_of(fs_read(table_, "data:/sub/deep_out/secret")), "fs.open", "sub/deep_out/secret"},
      {status_of(fs_read(table_, "data:/chain/secret")), "fs.open", "chain/secret"},
      {status_of(fs_stat(table_, "data:/out")), "fs.stat", "out"},
      {status_of(fs_stat(table_, "data:/out/nothing/below")), "fs.stat", "out/nothing/below"},
      {status_of(fs_read_dir(table_, "data:/etc")), "fs.read_dir", "etc"},
      {open_create("out/new"), "fs.open", "out/new"},
      {open_create("dangling_out"), "fs.open", "dangling_out"},
      {fs_create_dir_all(table_, "data:/out/x/y"), "fs.create_dir_all", "out/x/y"},
      {fs_remove_file(table_, "data:/out/secret"), "fs.remove_file", "out/secret"},
      {fs_remove_file(table_, "data:/out"), "fs.remove_file", "out"},
      {fs_remove_dir(table_, "data:/out"), "fs.remove_dir", "out"},
      {fs_->remove_dir_all("out"), "fs.remove_dir_all", "out"},
      {fs_rename(table_, "data:/sub/f", "data:/out/f"), "fs.rename", "out/f"},
      {fs_rename(table_, "data:/out/secret", "data:/stolen"), "fs.rename", "out/secret"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.relative);
    expect_escape(c.result, c.op, c.relative);
  }
  // The file is there on the host, but a refused path counts as not existing.
  EXPECT_FALSE(fs_exists(table_, "data:/out/secret"));
  // Nothing outside was read, made, moved or removed.
  EXPECT_EQ(read_host_file(outside() / "secret"), "OUTSIDE");
  // One entry means only the secret is left: a file or folder made through out or dangling_out
  // would raise the count.
  EXPECT_EQ(std::distance(stdfs::directory_iterator(outside()), {}), 1);
  // Removing "out" itself was refused too, so the link has to be in place still.
  EXPECT_TRUE(stdfs::is_symlink(root() / "out"));
  EXPECT_EQ(read_host_file(root() / "sub" / "f"), "inside");
}

TEST_F(VfsNative, TraversalAndHostFormsNeverLeaveTheRoot) {
  // Through the entry operations, ".." never reaches the mount.
  auto up = fs_read(table_, "data:/a/../../etc/passwd");
  // The parser turns the path down, as the op shows, before a mount is looked up.
  ASSERT_FALSE(up);
  EXPECT_EQ(up.error().kind, FsErrorKind::InvalidPath);
  EXPECT_STREQ(up.error().op, "fs.parse_path");

  // Called directly, the mount checks the form of its paths itself.
  const char* refused[] = {"../outside/secret", "/etc/passwd", "sub/../../outside/secret",
                           "a//b", "./sub/f", "sub/", "C:/Windows/win.ini", "C:",
                           "sub\\..\\..\\outside\\secret", "\\\\?\\C:\\x", "\\\\server\\share",
                           "CON", "nul.txt", "sub/LPT1.log", "com9", "Aux .txt"};
  // Device names are refused without regard to case, with an extension, with a blank before the
  // dot, and in a later segment: com9, nul.txt, "Aux .txt" and sub/LPT1.log all fail. Backslashes
  // and drive prefixes are refused too, although a POSIX host would take them as ordinary
  // characters.
  for (const char* path : refused) {
    SCOPED_TRACE(path);
    auto r = fs_->read(path);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, FsErrorKind::InvalidPath) << r.error().text();
    EXPECT_FALSE(fs_->write(path, as_bytes("x")));
    EXPECT_FALSE(fs_->remove_file(path));
  }
  EXPECT_EQ(read_host_file(outside() / "secret"), "OUTSIDE");
  // Names that only resemble device names are ordinary files.
  for (const char* path : {"console", "nul_", "COM0", "LPT10.txt", "con-fig"}) {
    // COM0 and LPT10 lie outside the numbers 1 to 9 that make a device name, and "console" merely
    // starts with one.
    EXPECT_TRUE(fs_->write(path, as_bytes("ok"))) << path;
  }
}

TEST_F(VfsNative, LinksThatStayInsideAreFollowed) {
  link("sub", "in");
  link((root() / "sub").string(), "abs_in");
  // Seen from sub, ".." is the mount root itself. That is the highest point a link may reach, so
  // it is still allowed.
  link("..", "sub/up");
  link("f", "sub/alias");
  link("sub/new.txt", "dangling_in");
  EXPECT_EQ(text_of(fs_read(table_, "data:/in/f").value()), "inside");
  EXPECT_EQ(text_of(fs_read(table_, "data:/abs_in/f").value()), "inside");
  // The path climbs and comes back: sub/up is the root, sub is the folder again, and alias leads
  // to f beside it.
  EXPECT_EQ(text_of(fs_read(table_, "data:/sub/up/sub/alias").value()), "inside");
  EXPECT_TRUE(fs_stat(table_, "data:/in")->is_dir);
  // This count has to come before the write below, which adds new.txt to the same folder and would
  // make it four.
  EXPECT_EQ(fs_read_dir(table_, "data:/sub/up/in")->size(), 3u);  // alias, f, up
  // Creating through a dangling link makes its target, inside the root.
  ASSERT_EQ(outcome(fs_->write("dangling_in", as_bytes("made"))), "ok");
  EXPECT_EQ(read_host_file(root() / "sub" / "new.txt"), "made");
  // The link stands in the middle of the path here, so the new folders land in sub, where it
  // points.
  ASSERT_EQ(outcome(fs_create_dir_all(table_, "data:/in/x/y")), "ok");
  EXPECT_TRUE(stdfs::is_directory(root() / "sub" / "x" / "y"));
  // Removal and rename act on the link itself, never on its target.
  ASSERT_EQ(outcome(fs_remove_file(table_, "data:/sub/alias")), "ok");
  EXPECT_EQ(read_host_file(root() / "sub" / "f"), "inside");
  // If the rename followed the link, sub would have moved and in2 would be a real folder.
  ASSERT_EQ(outcome(fs_rename(table_, "data:/in", "data:/in2")), "ok");
  EXPECT_TRUE(stdfs::is_symlink(root() / "in2"));
}

TEST_F(VfsNative, LinkLoopsFail) {
  link("loop2", "loop1");
  link("loop1", "loop2");
  auto r = fs_read(table_, "data:/loop1");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, FsErrorKind::IoError);
  // The host's error code is kept beside the general kind, so a loop can still be told from other
  // I/O errors.
  EXPECT_EQ(r.error().os_code, ELOOP);
  // A loop in the middle of a path fails as well, not only one at its end.
  EXPECT_FALSE(fs_stat(table_, "data:/loop1/x"));
}

// A folder on the path is swapped for a link to the outside again and again while reads run:
// every read gives the inside text or fails, never the outside one.
TEST_F(VfsNative, SwappingAFolderForALinkNeverEscapes) {
  // Both d and the link's target hold a file named secret, with different texts. A read that
  // followed the swapped link would succeed and show "OUTSIDE", not fail for want of a file.
  stdfs::create_directories(root() / "d");
  write_host_file(root() / "d" / "secret", "inside");
  ASSERT_EQ(::symlink(outside().c_str(), (root() / "alt").c_str()), 0);
  // A jthread stops and joins on every way out, a failed assertion included.
  std::jthread swapper([&](std::stop_token stop) {
    // RENAME_EXCHANGE swaps the two names in one step, so d is at each moment either the folder or
    // the link, with no gap in which it is missing.
    while (!stop.stop_requested()) {
      ::renameat2(AT_FDCWD, (root() / "d").c_str(), AT_FDCWD, (root() / "alt").c_str(),
                  RENAME_EXCHANGE);
    }
  });
  int inside = 0;
  int refused = 0;
  for (int i = 0; i < 4000; ++i) {
    auto r = fs_read(table_, "data:/d/secret");
    if (r) {
      ASSERT_EQ(text_of(*r), "inside");
      ++inside;
    } else {
      // A read caught by the swap may be refused, but the race must not surface as a general I/O
      // error.
      ASSERT_NE(r.error().kind, FsErrorKind::IoError) << r.error().text();
      ++refused;
    }
  }
  swapper.request_stop();
  swapper.join();
  // How the reads split depends on timing, so neither count is checked alone.
  EXPECT_EQ(inside + refused, 4000);
}

TEST_F(VfsNative, ReadOnlyMountRefusesEveryChange) {
  // A second mount on the same folder. The one from SetUp stays writable, so the refusals come
  // from this mount's own flag and not from the host's permissions.
  auto made = native_fs_read_only(root().string());
  ASSERT_TRUE(made) << made.error().text();
  NativeFs& ro = **made;
  EXPECT_TRUE(ro.is_read_only());
  EXPECT_EQ(text_of(ro.read("sub/f").value()), "inside");
  EXPECT_TRUE(ro.stat("sub/f")->read_only);
  // Create, create-new, truncate and append are refused even without "w", as each of them could
  // change the file.
  for (const char* flags : {"rw", "rwc", "rn", "wt", "ra", "c", "n", "t", "a"}) {
    auto r = ro.open("sub/f", vfs_test::options_of(flags));
    ASSERT_FALSE(r) << flags;
    EXPECT_EQ(r.error().text(), "[PermissionDenied:fs.open] NativeFs mount is read-only");
  }
  // The op is "fs.open" because write begins by opening the file, and the refusal happens there.
  EXPECT_EQ(ro.write("sub/f", as_bytes("x")).error().text(),
            "[PermissionDenied:fs.open] NativeFs mount is read-only");
  // These refusals carry only kind and op, so the text ends at the bracket. Only opening a file
  // adds a message.
  EXPECT_EQ(ro.remove_file("sub/f").error().text(), "[PermissionDenied:fs.remove_file]");
  EXPECT_EQ(ro.remove_dir("sub").error().text(), "[PermissionDenied:fs.remove_dir]");
  EXPECT_EQ(ro.remove_dir_all("sub").error().text(), "[PermissionDenied:fs.remove_dir_all]");
  EXPECT_EQ(ro.create_dir_all("x").error().text(), "[PermissionDenied:fs.create_dir_all]");
  EXPECT_EQ(ro.rename("sub/f", "g").error().text(), "[PermissionDenied:fs.rename]");
  EXPECT_EQ(read_host_file(root() / "sub" / "f"), "inside");
  EXPECT_FALSE(stdfs::exists(root() / "x"));
}

TEST_F(VfsNative, RootIsDescribedButNeverRemoved) {
  // The empty path names the mount root.
  auto meta = fs_->stat("");
  ASSERT_TRUE(meta);
  EXPECT_TRUE(meta->is_dir);
  EXPECT_TRUE(meta->modified.has_value());
  // The mount is writable here, so this refusal protects the root itself and does not depend on
  // the read-only flag.
  EXPECT_EQ(fs_->remove_dir("").error().text(), "[PermissionDenied:fs.remove_dir]");
  EXPECT_EQ(fs_->remove_dir_all("").error().text(), "[PermissionDenied:fs.remove_dir_all]");
  EXPECT_TRUE(stdfs::exists(root() / "sub" / "f"));
  // A path whose first segment does not exist is tested on the root and accepted.
  EXPECT_EQ(fs_->stat("missing/below").error().kind, FsErrorKind::NotFound);
}

TEST_F(VfsNative, OpenFlagCombinationsTheHostRefuses) {
  // The sets are no access at all, create or truncate without write access, and truncate together
  // with append. They fail although the file exists and could be opened with other flags.
  for (const char* flags : {"", "c", "rc", "rt", "rn", "at", "rat"}) {
    auto r = fs_->open("sub/f", vfs_test::options_of(flags));
    ASSERT_FALSE(r) << flags;
    EXPECT_EQ(r.error().kind, FsErrorKind::InvalidPath) << flags;
    EXPECT_EQ(r.error().os_code, EINVAL);
  }
  // The same append and truncate pair is refused above without "n". A file that must be new has
  // nothing to cut off, so here it passes; sub/g must not exist yet.
  EXPECT_TRUE(fs_->open("sub/g", vfs_test::options_of("ant")));  // create_new allows truncate
  // The refused sets with "t" must fail before the file is cut, so the content is still whole.
  EXPECT_EQ(read_host_file(root() / "sub" / "f"), "inside");
}

TEST_F(VfsNative, AppendAloneOpensForWritingAtTheEnd) {
  // The host open takes append as its access: the file takes writes, at its end, and reads are
  // refused by the host.
  auto file = fs_->open("sub/f", vfs_test::options_of("a"));
  ASSERT_TRUE(file) << file.error().text();
  // The seek succeeds but does not decide where the bytes go: the host puts an append at the end,
  // so the file becomes "inside+" and not "+nside".
  ASSERT_TRUE((*file)->seek(SeekOrigin::start(0)));
  ASSERT_TRUE((*file)->write_all(as_bytes("+")));
  std::uint8_t buffer[4];
  EXPECT_FALSE((*file)->read(buffer));
  EXPECT_EQ(read_host_file(root() / "sub" / "f"), "inside+");
}

TEST_F(VfsNative, OnlyFilesAndFoldersOpen) {
  // A FIFO without a writer would block the open for ever; it and a link to it are refused at
  // once, for reading and for writing, and a folder still opens.
  ASSERT_EQ(::mkfifo((root() / "sub" / "fifo").c_str(), 0600), 0);
  link("fifo", "sub/to_fifo");
  for (const char* path : {"sub/fifo", "sub/to_fifo"}) {
    for (const char* flags : {"r", "w", "rw", "a"}) {
      auto r = fs_->open(path, vfs_test::options_of(flags));
      ASSERT_FALSE(r) << path << " " << flags;
      // Two answers are right. A write-only open that does not wait fails in the host with ENXIO
      // when the FIFO has no reader. Where the host does open it, the mount has to see that it is
      // neither file nor folder and answer Unsupported.
      EXPECT_TRUE(r.error().kind == FsErrorKind::Unsupported || r.error().os_code == ENXIO) << r.error().text();
    }
  }
  EXPECT_TRUE(fs_->open("sub", vfs_test::options_of("r")));
  auto file = fs_->open("sub/f", vfs_test::options_of("r"));
  ASSERT_TRUE(file);
  uint8_t buffer[16];
  auto got = (*file)->read(buffer);
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, 6u);  // a regular file reads as before, not as a non-blocking descriptor
}

TEST_F(VfsNative, ListingShowsLinksAsNeitherFileNorFolder) {
  link("f", "sub/link");
  link("/nowhere", "sub/broken");
  write_host_file(root() / "sub" / "B", "12");
  // The byte 0xFF is not valid UTF-8, so the listing shows U+FFFD in its place, the three bytes EF
  // BF BD expected below. The listed name is then not the name on the host.
  write_host_file(root() / "sub" / "bad\xff", "");
  auto entries = fs_->read_dir("sub");
  ASSERT_TRUE(entries);
  std::vector<std::string> shown;
  for (const FsDirEntry& e : *entries) {
    shown.push_back(cat(e.name, e.is_file ? ":f" : "", e.is_dir ? ":d" : ""));
  }
  // The order is by byte value, so the upper-case "B" comes before "bad". Both links appear
  // without a tag, whether their target exists or not.
  EXPECT_EQ(shown, (std::vector<std::string>{"B:f", "bad\xEF\xBF\xBD:f", "broken", "f:f", "link"}));
  EXPECT_EQ(entries->front().len, 2u);
}

TEST_F(VfsNative, RemoveTreeRemovesLinksNotTheirTargets) {
  stdfs::create_directories(root() / "t" / "u");
  write_host_file(root() / "t" / "u" / "x", "1");
  // This link sits two levels down, so the removal has to recognise links at each depth and not
  // only directly below t.
  link(outside().string(), "t/u/out");
  link("../../sub", "t/in");
  ASSERT_EQ(outcome(fs_->remove_dir_all("t")), "ok");
  EXPECT_FALSE(stdfs::exists(root() / "t"));
  EXPECT_EQ(read_host_file(outside() / "secret"), "OUTSIDE");
  EXPECT_EQ(read_host_file(root() / "sub" / "f"), "inside");
  // A link to a folder is not a folder to remove.
  link("sub", "in");
  auto r = fs_->remove_dir_all("in");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, FsErrorKind::IoError);
  EXPECT_TRUE(stdfs::exists(root() / "sub" / "f"));
}

TEST_F(VfsNative, OpenFileOutlivesItsMount) {
  auto file = fs_->open("sub/f", vfs_test::options_of("r"));
  ASSERT_TRUE(file);
  // The table owns the mount, so fs_ must not be used after this line. The open file has to work
  // from its own descriptor.
  table_.remove(VfsScheme::Data);
  Bytes out;
  ASSERT_TRUE((*file)->read_to_end(out));
  EXPECT_EQ(text_of(out), "inside");
  EXPECT_EQ((*file)->metadata()->len, 6u);
  // The file was opened for reading only and still does not count as read-only here, unlike a file
  // of the memory mount opened with "r".
  EXPECT_FALSE((*file)->metadata()->read_only);
}

TEST(VfsNativeMount, Construction) {
  ScratchDir scratch;
  std::string missing = (scratch / "a" / "b").string();
  auto made = native_fs_new(missing);
  ASSERT_TRUE(made) << made.error().text();
  // Neither a nor b existed, so a writable mount makes the whole chain of folders.
  EXPECT_TRUE(stdfs::is_directory(missing));
  // root() keeps the text it was given, while canonical_root() has links resolved; the two differ
  // when a part of the scratch path is a link.
  EXPECT_EQ((*made)->root(), missing);
  EXPECT_EQ((*made)->canonical_root(), stdfs::canonical(missing).string());

  write_host_file(scratch / "file", "x");
  auto on_file = native_fs_new((scratch / "file").string());
  ASSERT_FALSE(on_file);
  EXPECT_EQ(on_file.error().text(),
            "[InvalidPath:fs.mount] mount root is not a directory: " + (scratch / "file").string());

  auto ro_missing = native_fs_read_only((scratch / "nope").string());
  ASSERT_FALSE(ro_missing);
  EXPECT_EQ(ro_missing.error().kind, FsErrorKind::NotFound);
  EXPECT_STREQ(ro_missing.error().op, "fs.mount");
  // A read-only mount does not create its root, so the failed attempt leaves nothing on the host.
  EXPECT_FALSE(stdfs::exists(scratch / "nope"));

  // A root given through a link is mounted on its canonical folder.
  ASSERT_EQ(::symlink(missing.c_str(), (scratch / "via").c_str()), 0);
  auto via = native_fs_read_only((scratch / "via").string());
  ASSERT_TRUE(via);
  EXPECT_EQ((*via)->canonical_root(), stdfs::canonical(missing).string());
}

TEST(VfsNativeMount, TempFolderIsPrivate) {
  ScratchDir scratch;
  vfs_test::ScopedTmpdir tmpdir(scratch.path().string());
  // The name ends in the effective user id, so users who share one temporary folder get separate
  // mounts.
  std::string expected = (scratch / cat("tolva-pal-temp-", ::geteuid())).string();
  EXPECT_EQ(native_fs_temp_root(), expected);

  auto made = native_fs_temp();
  ASSERT_TRUE(made) << made.error().text();
  struct stat st;
  // lstat describes the entry itself, so a link at this name would fail the folder check below and
  // not pass as its target.
  ASSERT_EQ(::lstat(expected.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_FALSE((*made)->is_read_only());
  ASSERT_TRUE((*made)->write("x.txt", as_bytes("t")));
  // Ends the first mount, so that the next call has to deal with a folder that already exists.
  made->reset();

  // A folder left open to others is closed down again.
  ::chmod(expected.c_str(), 0777);
  // The mount itself is dropped at the end of this statement; what counts is the mode it leaves on
  // the folder.
  ASSERT_TRUE(native_fs_temp());
  ASSERT_EQ(::lstat(expected.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A link planted at the name is refused, not followed.
  stdfs::remove_all(expected);
  stdfs::create_directories(scratch / "elsewhere");
  ASSERT_EQ(::symlink((scratch / "elsewhere").c_str(), expected.c_str()), 0);
  auto planted = native_fs_temp();
  ASSERT_FALSE(planted);
  EXPECT_STREQ(planted.error().op, "fs.mount");
  // The link's target stays empty, so the refusal came before anything was made through the link.
  EXPECT_TRUE(stdfs::is_empty(scratch / "elsewhere"));
}

}  // namespace
