// The memory mount: quota, the refusals with their own messages, files that outlive their path
// or their mount, and the bound on file size.
#include <gtest/gtest.h>

#include <limits>

#include "vesk-pal/fs/memory_fs.h"
#include "vfs_test_support.h"

using namespace vesk_pal;
using vfs_test::options_of;
using vfs_test::outcome;
using vfs_test::text_of;

namespace {

std::unique_ptr<VirtualFile> open_ok(VirtualFs& fs, std::string_view path, std::string_view flags) {
  auto file = fs.open(path, options_of(flags));
  EXPECT_TRUE(file) << file.error().text();
  return file ? std::move(file).value() : nullptr;
}

TEST(VfsMemory, QuotaRefusesTheWriteThatWouldPassIt) {
  MemoryFs fs(10);
  EXPECT_EQ(fs.quota(), 10u);
  ASSERT_EQ(outcome(fs.write("a", as_bytes("0123456789"))), "ok");  // exactly the quota
  auto file = open_ok(fs, "a", "wa");
  auto over = file->write(as_bytes("x"));
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().text(), "[QuotaExceeded:fs.write] write exceeds mount quota (11 > 10 bytes)");
  EXPECT_EQ(text_of(fs.read("a").value()), "0123456789");

  // Rewriting inside the file does not count twice.
  ASSERT_TRUE(file->seek(SeekOrigin::start(0)));
  auto rewrite = open_ok(fs, "a", "w");
  ASSERT_EQ(outcome(rewrite->write_all(as_bytes("abcdefghij"))), "ok");
  EXPECT_EQ(text_of(fs.read("a").value()), "abcdefghij");

  // Other files count too; a new file that would pass the quota is refused and the old content
  // stays whole.
  auto other = fs.write("b", as_bytes("z"));
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error().kind, FsErrorKind::QuotaExceeded);
  EXPECT_EQ(text_of(fs.read("a").value()), "abcdefghij");
  EXPECT_EQ(fs.stat("b")->len, 0u);  // the open before the write made it, empty
  ASSERT_EQ(outcome(fs.remove_file("a")), "ok");
  EXPECT_EQ(outcome(fs.write("b", as_bytes("0123456789"))), "ok");
}

TEST(VfsMemory, OpenRefusals) {
  MemoryFs fs;
  auto root = fs.open("", options_of("r"));
  ASSERT_FALSE(root);
  EXPECT_EQ(root.error().text(), "[InvalidPath:fs.open] cannot open directory as file: ");

  auto orphan = fs.open("a/b.txt", options_of("wc"));
  ASSERT_FALSE(orphan);
  EXPECT_EQ(orphan.error().text(), "[NotFound:fs.open] parent directory does not exist: a");
  ASSERT_EQ(outcome(fs.create_dir_all("a")), "ok");
  EXPECT_TRUE(fs.open("a/b.txt", options_of("wc")));
  auto dir = fs.open("a", options_of("r"));
  EXPECT_EQ(dir.error().message, "cannot open directory as file: a");

  ASSERT_TRUE(fs.write("a/b.txt", as_bytes("123")));
  auto again = fs.open("a/b.txt", options_of("wn"));
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().text(), "[AlreadyExists:fs.open] a/b.txt");
  EXPECT_EQ(fs.open("nope", options_of("r")).error().text(), "[NotFound:fs.open] nope");

  // Truncate without write leaves the file; neither read nor write needs to be set.
  EXPECT_TRUE(fs.open("a/b.txt", options_of("t")));
  EXPECT_EQ(fs.stat("a/b.txt")->len, 3u);
  EXPECT_TRUE(fs.open("a/c.txt", options_of("c")));
  EXPECT_TRUE(fs.stat("a/c.txt")->is_file);
}

TEST(VfsMemory, FileFlagsAndMetadata) {
  MemoryFs fs(std::nullopt, true);
  ASSERT_TRUE(fs.write("f", as_bytes("abc")));  // the mount itself does not test its flag
  EXPECT_TRUE(fs.stat("f")->read_only);
  EXPECT_TRUE(fs.stat("")->read_only);
  EXPECT_FALSE(fs.stat("f")->modified);

  auto reader = open_ok(fs, "f", "r");
  EXPECT_EQ(reader->write(as_bytes("x")).error().text(),
            "[PermissionDenied:fs.write] file not opened for writing");
  EXPECT_TRUE(reader->metadata()->read_only);
  auto writer = open_ok(fs, "f", "w");
  std::uint8_t buffer[4];
  EXPECT_EQ(writer->read(buffer).error().text(),
            "[PermissionDenied:fs.read] file not opened for reading");
  ASSERT_TRUE(writer->write_all(as_bytes("abcdef")));
  EXPECT_EQ(fs.stat("f")->len, 6u);  // stat sees what an open file wrote
  EXPECT_FALSE(writer->metadata()->read_only);
  EXPECT_EQ(writer->metadata()->len, 6u);

  // Append without write moves no bytes: the write is refused and the file reads as read-only;
  // with write it goes to the end.
  for (const char* flags : {"a", "ra", "ca"}) {
    SCOPED_TRACE(flags);
    auto appender = open_ok(fs, "f", flags);
    EXPECT_EQ(appender->write(as_bytes("x")).error().text(),
              "[PermissionDenied:fs.write] file not opened for writing");
    EXPECT_TRUE(appender->metadata()->read_only);
  }
  EXPECT_EQ(text_of(fs.read("f").value()), "abcdef");
  auto appender = open_ok(fs, "f", "wa");
  ASSERT_TRUE(appender->write_all(as_bytes("g")));
  EXPECT_EQ(text_of(fs.read("f").value()), "abcdefg");
}

TEST(VfsMemory, FileWhosePathWentAway) {
  MemoryFs fs;
  ASSERT_TRUE(fs.write("f", as_bytes("abc")));
  auto file = open_ok(fs, "f", "rw");
  ASSERT_TRUE(fs.rename("f", "g"));
  std::uint8_t buffer[4];
  EXPECT_EQ(file->read(buffer).error().text(), "[NotFound:fs.read] f");
  EXPECT_EQ(file->metadata().error().text(), "[NotFound:fs.metadata] f");
  EXPECT_EQ(file->seek(SeekOrigin::end(0)).value(), 0u);
  ASSERT_TRUE(file->write_all(as_bytes("new")));  // enters the path again
  EXPECT_EQ(text_of(fs.read("f").value()), "new");
  EXPECT_EQ(text_of(fs.read("g").value()), "abc");
}

TEST(VfsMemory, OpenFilesOutliveTheMount) {
  auto fs = std::make_unique<MemoryFs>();
  ASSERT_TRUE(fs->write("f", as_bytes("kept")));
  auto file = open_ok(*fs, "f", "r");
  fs.reset();
  Bytes out;
  ASSERT_TRUE(file->read_to_end(out));
  EXPECT_EQ(text_of(out), "kept");
}

TEST(VfsMemory, SeekArithmetic) {
  MemoryFs fs;
  auto file = open_ok(fs, "f", "rwc");
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  EXPECT_EQ(file->seek(SeekOrigin::end(-1)).error().text(),
            "[InvalidPath:fs.seek] cannot seek before start of file");
  EXPECT_EQ(file->seek(SeekOrigin::start(5)).value(), 5u);
  EXPECT_FALSE(file->seek(SeekOrigin::start(std::uint64_t{1} << 63)));  // counts as negative
  EXPECT_EQ(file->seek(SeekOrigin::current(0)).value(), 5u);            // position kept
  EXPECT_EQ(file->seek(SeekOrigin::current(kMax)).value(), std::uint64_t(kMax));  // saturates
  EXPECT_EQ(file->seek(SeekOrigin::current(-kMax)).value(), 0u);
}

TEST(VfsMemory, WriteFarPastTheEndIsBounded) {
  MemoryFs fs;
  ASSERT_TRUE(fs.write("f", as_bytes("abc")));
  auto file = open_ok(fs, "f", "w");
  ASSERT_TRUE(file->seek(SeekOrigin::start(std::uint64_t{1} << 62)));
  auto r = file->write(as_bytes("x"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, FsErrorKind::QuotaExceeded);
  EXPECT_EQ(r.error().text(),
            "[QuotaExceeded:fs.write] write exceeds in-memory file size limit (4611686018427387905 > "
            "2147483648 bytes)");
  EXPECT_EQ(text_of(fs.read("f").value()), "abc");
}

TEST(VfsMemory, FolderOperationMessages) {
  MemoryFs fs;
  ASSERT_TRUE(fs.write("f", as_bytes("1")));
  EXPECT_EQ(fs.create_dir_all("f").error().text(),
            "[AlreadyExists:fs.create_dir_all] file already exists at path: f");
  EXPECT_EQ(outcome(fs.create_dir_all("")), "ok");
  EXPECT_EQ(fs.stat("nope").error().text(), "[NotFound:fs.stat] nope");
  EXPECT_EQ(fs.read_dir("f").error().text(), "[NotFound:fs.read_dir] f");
  EXPECT_EQ(fs.remove_file("").error().text(), "[NotFound:fs.remove_file] ");
  EXPECT_EQ(fs.remove_dir("").error().text(), "[PermissionDenied:fs.remove_dir] cannot remove mount root");
  EXPECT_EQ(fs.remove_dir_all("").error().text(),
            "[PermissionDenied:fs.remove_dir_all] cannot remove mount root");
  ASSERT_TRUE(fs.create_dir_all("d/e"));
  EXPECT_EQ(fs.remove_dir("d").error().text(), "[IoError:fs.remove_dir] directory not empty: d");
  EXPECT_EQ(fs.remove_dir("x").error().text(), "[NotFound:fs.remove_dir] x");
  EXPECT_EQ(fs.remove_dir_all("x").error().text(), "[NotFound:fs.remove_dir_all] x");
  EXPECT_EQ(fs.rename("d", "z").error().text(), "[NotFound:fs.rename] d");  // folders never move
  EXPECT_EQ(fs.rename("f", "q/f").error().text(),
            "[NotFound:fs.rename] target parent directory does not exist: q");
  EXPECT_EQ(text_of(fs.read("f").value()), "1");
  // "dd" only shares a prefix with "d": it is not below it.
  ASSERT_TRUE(fs.create_dir_all("dd"));
  ASSERT_TRUE(fs.remove_dir_all("d"));
  EXPECT_TRUE(fs.stat("dd"));
  EXPECT_FALSE(fs.stat("d/e"));

  // A file renamed onto a folder's path shows as the file in the listing.
  ASSERT_TRUE(fs.rename("f", "dd"));
  auto entries = fs.read_dir("");
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_TRUE((*entries)[0].is_file);
}

}  // namespace
