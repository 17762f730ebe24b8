// Virtual path parsing, scheme words and the FsError text form.
#include <gtest/gtest.h>

#include <cerrno>

#include "vesk-pal/fs/fs_error.h"
#include "vesk-pal/fs/vfs_path.h"

using namespace vesk_pal;
using namespace std::string_literals;

// Empty segments are dropped and a backslash counts as a separator after the prefix ("data:/a\b"
// gives "a/b"), but not within it: "data:\a" has no valid prefix. The NUL test comes before the
// scheme test, as the row with the unknown scheme "nope" shows.
TEST(VfsPath, ParseTable) {
  struct Case {
    // A std::string, not a C string, because two rows hold a NUL byte; their s suffix keeps the
    // text behind it.
    std::string text;
    std::string relative;  // expected mount-relative path when `message` is empty
    std::string message;   // expected InvalidPath message (op "fs.parse_path")
  } cases[] = {
      {"data:/a", "a", ""},
      {"DATA:/a", "a", ""},
      {"Mem:/x/y.txt", "x/y.txt", ""},
      {"data:/", "", ""},
      {"data://", "", ""},
      {"data:///", "", ""},
      {"data:/a//b/", "a/b", ""},
      {"data:/a\\b", "a/b", ""},
      {"data:/a..b", "a..b", ""},
      {"data:/.hidden", ".hidden", ""},
      {"data:/日志/今天.txt", "日志/今天.txt", ""},
      {"data:\\a", "", "missing virtual scheme prefix (expected e.g. data:/...): data:\\a"},
      {"a/b", "", "missing virtual scheme prefix (expected e.g. data:/...): a/b"},
      {"Foo:/x", "", "unknown virtual scheme: Foo"},
      {"c:/windows", "", "unknown virtual scheme: c"},
      {":/x", "", "unknown virtual scheme: "},
      {"data:/./x", "", "path traversal segment '.' is forbidden: data:/./x"},
      {"data:/a/../b", "", "path traversal segment '..' is forbidden: data:/a/../b"},
      {"data:/a/../../etc/passwd", "",
       "path traversal segment '..' is forbidden: data:/a/../../etc/passwd"},
      {"data:/a\\..\\..\\x", "", "path traversal segment '..' is forbidden: data:/a\\..\\..\\x"},
      {"data:/x:/y", "", "invalid ':' inside virtual path segment: data:/x:/y"},
      {"data:/C:/Windows", "", "invalid ':' inside virtual path segment: data:/C:/Windows"},
      // Within one segment traversal is tested first; across segments the first bad one decides.
      {"data:/a:b/..", "", "invalid ':' inside virtual path segment: data:/a:b/.."},
      {"data:/../a:b", "", "path traversal segment '..' is forbidden: data:/../a:b"},
      {"data:/a\0b"s, "", "path contains NUL byte"},
      {"nope\0:/x"s, "", "path contains NUL byte"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    FsResult<VfsPath> path = vfs_parse_path(c.text);
    // An empty message marks a row that must parse. Errors thus need a non-empty message here,
    // while an empty `relative` is a valid answer: the root.
    if (c.message.empty()) {
      ASSERT_TRUE(path) << path.error().text();
      // The scheme is not compared in this table; the next test covers its upper and lower case.
      EXPECT_EQ(path->relative, c.relative);
    } else {
      ASSERT_FALSE(path);
      EXPECT_EQ(path.error().kind, FsErrorKind::InvalidPath);
      // op is compared as a C string; EXPECT_EQ would compare pointers.
      EXPECT_STREQ(path.error().op, "fs.parse_path");
      EXPECT_EQ(path.error().message, c.message);
      // The refusal comes from the text alone, so there is no host error number to report.
      EXPECT_FALSE(path.error().os_code);
    }
  }
}

TEST(VfsPath, SchemesAndVirtualTest) {
  // The plain numbers pin the value returned for each word, so reordering the schemes fails here.
  // Case is ignored, but the whole word must match: "memo" is not "mem".
  EXPECT_EQ(vfs_scheme_of("project"), 0);
  EXPECT_EQ(vfs_scheme_of("HOST"), 6);
  EXPECT_EQ(vfs_scheme_of("Mem"), 5);
  EXPECT_EQ(vfs_scheme_of("memo"), kVfsNoScheme);
  EXPECT_EQ(vfs_scheme_of(""), kVfsNoScheme);
  EXPECT_STREQ(vfs_scheme_prefix(VfsScheme::Project), "project:/");
  EXPECT_EQ(vfs_parse_path("TEMP:/x")->scheme, VfsScheme::Temp);

  // This test asks only for a known scheme followed by ":/". "mem:x" lacks the slash and "foo" is
  // no scheme, while the rest of the path is not examined.
  EXPECT_TRUE(is_virtual_path("MEM:/x"));
  EXPECT_TRUE(is_virtual_path("mem:/"));
  EXPECT_TRUE(is_virtual_path("data:/../x"));  // passes the test, fails resolution
  EXPECT_FALSE(is_virtual_path("mem:x"));
  EXPECT_FALSE(is_virtual_path("foo:/x"));
  EXPECT_FALSE(is_virtual_path("/etc/passwd"));
}

TEST(VfsPath, ErrorTextForms) {
  // The text is built from parts: "[Kind:op]", then "(os=N)" if there is an error number, then the
  // message. A missing part leaves no stray space behind.
  EXPECT_EQ(fs_error_bare(FsErrorKind::PermissionDenied, "fs.remove_file").text(),
            "[PermissionDenied:fs.remove_file]");
  EXPECT_EQ(fs_error_new(FsErrorKind::NotFound, "fs.stat", "a/b").text(), "[NotFound:fs.stat] a/b");
  FsError host = fs_error_from_io("fs.open", ENOENT);
  EXPECT_EQ(host.kind, FsErrorKind::NotFound);
  EXPECT_EQ(host.os_code, ENOENT);
  // The wording of a host message depends on the system, so the expected text takes it from the
  // error itself. The next check makes sure that it is not empty.
  EXPECT_EQ(host.text(), "[NotFound:fs.open] (os=2) " + *host.message);
  EXPECT_FALSE(host.message->empty());
}

// Several error numbers share one kind, and those without a closer kind become IoError. ENOTEMPTY
// is one of them, which matches the IoError that the parity cases expect from rmdir on a filled
// folder.
TEST(VfsPath, HostErrorKinds) {
  struct Case {
    int err;
    FsErrorKind kind;
  } cases[] = {
      {ENOENT, FsErrorKind::NotFound},         {EACCES, FsErrorKind::PermissionDenied},
      {EPERM, FsErrorKind::PermissionDenied},  {ECONNRESET, FsErrorKind::Disconnected},
      {ECONNABORTED, FsErrorKind::Disconnected}, {ENOTCONN, FsErrorKind::Disconnected},
      {EPIPE, FsErrorKind::Disconnected},      {EEXIST, FsErrorKind::AlreadyExists},
      {EAGAIN, FsErrorKind::WouldBlock},       {EINVAL, FsErrorKind::InvalidPath},
      {ETIMEDOUT, FsErrorKind::Timeout},       {ENOSYS, FsErrorKind::Unsupported},
      {EOPNOTSUPP, FsErrorKind::Unsupported},  {ENOTEMPTY, FsErrorKind::IoError},
      {EISDIR, FsErrorKind::IoError},          {ELOOP, FsErrorKind::IoError},
      {ENOSPC, FsErrorKind::IoError},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fs_error_kind_of_errno(c.err), c.kind) << c.err;
  }
  // No row above leads to these two kinds (even ENOSPC gives IoError), so their names are checked
  // directly.
  EXPECT_STREQ(fs_error_kind_name(FsErrorKind::QuotaExceeded), "QuotaExceeded");
  EXPECT_STREQ(fs_error_kind_name(FsErrorKind::Cancelled), "Cancelled");
}
