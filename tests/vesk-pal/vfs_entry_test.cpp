// The entry operations: resolution against the mount table, read-only refusals, cross-mount
// rename, and the behaviour every mount and file inherits.
#include <gtest/gtest.h>

#include <functional>

#include "vesk-pal/fs/fs_ops.h"
#include "vesk-pal/fs/memory_fs.h"
#include "vesk-pal/fs/mount_table.h"
#include "vesk-pal/fs/native_fs.h"
#include "vesk-pal/fs/script_mounts.h"
#include "vfs_test_support.h"

using namespace vesk_pal;
using vfs_test::options_of;
using vfs_test::outcome;
using vfs_test::text_of;

namespace {

// Drops the value and keeps the error, so that operations with different result types fit the one
// signature of EntryCall.
template <class T>
FsStatus status_of(const FsResult<T>& r) {
  if (r) return {};
  return fail(r.error());
}

using EntryCall = std::function<FsStatus(const MountTable&, const std::string&)>;

// Pairs an entry operation with the op name its errors must carry. The name is compared as text
// with the error's op, so it has to match exactly.
struct EntryOp {
  const char* op;
  EntryCall call;
};

// Lists the entry operations behind one signature, so that a test can run the same check over
// them. An operation added to the layer needs a row here to be covered. Rename gets the same path
// as source and target, which is enough for failures that come from resolving the path.
std::vector<EntryOp> entry_ops() {
  return {
      {"fs.open", [](const MountTable& t, const std::string& p) {
         return status_of(fs_open(t, p, options_of("r")));
       }},
      {"fs.read", [](const MountTable& t, const std::string& p) { return status_of(fs_read(t, p)); }},
      {"fs.stat", [](const MountTable& t, const std::string& p) { return status_of(fs_stat(t, p)); }},
      {"fs.read_dir",
       [](const MountTable& t, const std::string& p) { return status_of(fs_read_dir(t, p)); }},
      {"fs.create_dir_all",
       [](const MountTable& t, const std::string& p) { return fs_create_dir_all(t, p); }},
      {"fs.remove_file", [](const MountTable& t, const std::string& p) { return fs_remove_file(t, p); }},
      {"fs.remove_dir", [](const MountTable& t, const std::string& p) { return fs_remove_dir(t, p); }},
      {"fs.rename", [](const MountTable& t, const std::string& p) { return fs_rename(t, p, p); }},
  };
}

TEST(VfsEntry, UnmountedSchemeCarriesTheCallersOp) {
  MountTable table;
  table.insert(VfsScheme::Mem, std::make_unique<MemoryFs>());
  for (const EntryOp& e : entry_ops()) {
    SCOPED_TRACE(e.op);
    // The scheme app:/ parses but has no mount in this table, so the failure comes from the table
    // lookup and not from the parser.
    FsStatus r = e.call(table, "app:/x");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, FsErrorKind::Unsupported);
    EXPECT_STREQ(r.error().op, e.op);
    EXPECT_EQ(r.error().message, "mount scheme 'app:/' is not mounted");
    // Parse errors keep their own op whatever the entry operation.
    EXPECT_STREQ(e.call(table, "app:/../x").error().op, "fs.parse_path");
  }
  // fs_exists returns a plain bool: a scheme without a mount and a text that is no valid path both
  // count as not existing. The upper-case prefix below shows that schemes match without regard to
  // case.
  EXPECT_FALSE(fs_exists(table, "app:/x"));
  EXPECT_FALSE(fs_exists(table, "no prefix"));
  EXPECT_TRUE(fs_exists(table, "MEM:/"));
}

TEST(VfsEntry, ReadOnlyMountRefusesChangesBeforeTheMountSeesThem) {
  MountTable table;
  // The arguments are no quota and the read-only flag. The memory mount only reports that flag, so
  // the refusals below must come from the entry operations.
  auto project = std::make_unique<MemoryFs>(std::nullopt, true);
  ASSERT_TRUE(project->write("f.txt", as_bytes("kept")));  // the mount itself does not refuse
  table.insert(VfsScheme::Project, std::move(project));
  table.insert(VfsScheme::Mem, std::make_unique<MemoryFs>());

  EXPECT_EQ(text_of(fs_read(table, "project:/f.txt").value()), "kept");
  EXPECT_TRUE(fs_open(table, "project:/f.txt", options_of("r")));
  // Each of these flag sets asks for some change, even without "w": create, create-new, truncate
  // and append are enough to be refused. Only the plain "r" above passes.
  for (const char* flags : {"w", "c", "n", "t", "a", "rw"}) {
    auto r = fs_open(table, "project:/f.txt", options_of(flags));
    ASSERT_FALSE(r) << flags;
    EXPECT_EQ(r.error().text(), "[PermissionDenied:fs.open] mount 'project:/' is read-only");
  }
  EXPECT_EQ(fs_create_dir_all(table, "project:/d").error().text(),
            "[PermissionDenied:fs.create_dir_all] mount 'project:/' is read-only");
  EXPECT_EQ(fs_remove_file(table, "project:/f.txt").error().text(),
            "[PermissionDenied:fs.remove_file] mount 'project:/' is read-only");
  // The folder does not exist, yet the answer is PermissionDenied and not NotFound, because the
  // read-only test comes before the mount looks at the path.
  EXPECT_EQ(fs_remove_dir(table, "project:/nope").error().text(),
            "[PermissionDenied:fs.remove_dir] mount 'project:/' is read-only");
  ASSERT_TRUE(fs_create_dir_all(table, "mem:/x"));
  ASSERT_TRUE(table.find(VfsScheme::Mem)->write("x/a", as_bytes("1")));
  // The pairs cover read-only on both sides, on the source alone and on the target alone. The
  // source alone matters because a rename also removes the file from where it was.
  for (auto [from, to] : {std::pair{"project:/f.txt", "project:/g.txt"},
                          std::pair{"project:/f.txt", "mem:/f.txt"},
                          std::pair{"mem:/x/a", "project:/a"}}) {
    EXPECT_EQ(fs_rename(table, from, to).error().text(),
              "[PermissionDenied:fs.rename] cannot rename from or into a read-only mount");
  }
  EXPECT_EQ(text_of(fs_read(table, "project:/f.txt").value()), "kept");
  EXPECT_FALSE(fs_exists(table, "project:/g.txt"));
  EXPECT_TRUE(fs_exists(table, "mem:/x/a"));
}

// A rename between two mounts cannot be one host operation, so the checks look at both ends: the
// content arrives at the target and the source is gone. It runs from memory to host and back, as
// each mount has its own write and remove.
TEST(VfsEntry, CrossMountRenameCopiesThenRemoves) {
  vfs_test::ScratchDir scratch;
  MountTable table;
  table.insert(VfsScheme::Data, native_fs_new(scratch.path().string()).value());
  table.insert(VfsScheme::Mem, std::make_unique<MemoryFs>());
  ASSERT_TRUE(table.find(VfsScheme::Mem)->write("a.txt", as_bytes("moved")));
  ASSERT_EQ(outcome(fs_rename(table, "mem:/a.txt", "data:/a.txt")), "ok");
  EXPECT_EQ(vfs_test::read_host_file(scratch / "a.txt"), "moved");
  EXPECT_FALSE(fs_exists(table, "mem:/a.txt"));
  ASSERT_EQ(outcome(fs_rename(table, "data:/a.txt", "mem:/b.txt")), "ok");
  EXPECT_EQ(text_of(fs_read(table, "mem:/b.txt").value()), "moved");
  EXPECT_FALSE(std::filesystem::exists(scratch / "a.txt"));

  ASSERT_TRUE(fs_create_dir_all(table, "mem:/d"));
  EXPECT_EQ(fs_rename(table, "mem:/d", "data:/d").error().text(),
            "[Unsupported:fs.rename] cross-mount directory rename is not atomic; copy files "
            "explicitly");
  // A missing source is reported as NotFound, so it is not mistaken for the folder case above.
  EXPECT_EQ(fs_rename(table, "mem:/nope", "data:/x").error().kind, FsErrorKind::NotFound);
  // A target that cannot be written leaves the source where it was.
  EXPECT_EQ(fs_rename(table, "mem:/b.txt", "data:/no/x").error().kind, FsErrorKind::NotFound);
  // This guards the order of copy and remove: if the source were removed first, the failed write
  // into the missing folder "no" would lose the content.
  EXPECT_TRUE(fs_exists(table, "mem:/b.txt"));
}

// A file whose writes take nothing, and one that counts its reads.
class StubFile final : public VirtualFile {
 public:
  int writes = 0;
  // The most bytes a single write call takes; 0 makes each write succeed without progress.
  std::size_t accept = 0;
  // Bytes still to be handed out; read counts this down and then returns 0, which stands for the
  // end of the file.
  std::size_t remaining = 0;
  FsResult<std::size_t> read(std::span<std::uint8_t> buffer) override {
    std::size_t n = std::min(buffer.size(), remaining);
    std::fill_n(buffer.begin(), n, std::uint8_t{'x'});
    remaining -= n;
    return n;
  }
  FsResult<std::size_t> write(std::span<const std::uint8_t> bytes) override {
    // Counts calls, not bytes, so the test can tell how often write_all came back for the rest.
    ++writes;
    return std::min(bytes.size(), accept);
  }
  FsResult<std::uint64_t> seek(SeekOrigin) override { return std::uint64_t{0}; }
  FsResult<FsMetadata> metadata() override { return FsMetadata{}; }
};

TEST(VfsEntry, ProvidedFileBehaviour) {
  StubFile stub;
  // With accept at 0 the write reports success but moves nothing. write_all must turn that into an
  // error, or it would repeat the call for ever.
  EXPECT_EQ(stub.write_all(as_bytes("abc")).error().text(),
            "[IoError:fs.write_all] wrote zero bytes");
  stub.writes = 0;
  // Empty input succeeds without a call to write, so the zero-bytes error does not apply although
  // accept is still 0.
  EXPECT_TRUE(stub.write_all({}));
  EXPECT_EQ(stub.writes, 0);
  stub.accept = 2;
  EXPECT_TRUE(stub.write_all(as_bytes("abcde")));
  // Five bytes at two per call take three writes: 2, 2 and 1.
  EXPECT_EQ(stub.writes, 3);

  stub.remaining = 10000;  // more than two 4096-byte steps
  // The buffer starts with one byte to show that read_to_end appends: it returns the 10000 bytes
  // it read, while the buffer ends at 10001.
  Bytes out{'>'};
  EXPECT_EQ(stub.read_to_end(out).value(), 10000u);
  EXPECT_EQ(out.size(), 10001u);
  // StubFile does not define flush, so this runs the inherited one.
  EXPECT_TRUE(stub.flush());
}

TEST(VfsEntry, ReplacingAMountDestroysTheOldOne) {
  MountTable table;
  auto first = std::make_unique<MemoryFs>();
  ASSERT_TRUE(first->write("f", as_bytes("1")));
  table.insert(VfsScheme::Mem, std::move(first));
  table.insert(VfsScheme::Mem, std::make_unique<MemoryFs>());
  // The file lived in the first mount, so its absence shows that the second insert replaced that
  // mount and did not merge with it.
  EXPECT_FALSE(fs_exists(table, "mem:/f"));
  EXPECT_FALSE(table.find(VfsScheme::Mem)->quota());
}

TEST(VfsEntry, ScriptHostMountTable) {
  vfs_test::ScratchDir scratch;
  vfs_test::ScopedTmpdir tmpdir(scratch.path().string());
  std::filesystem::create_directories(scratch / "proj");
  vfs_test::write_host_file(scratch / "proj" / "main.fm", "Form main:\n");
  // With an empty data folder argument, data:/ goes to .tolva_data inside the project folder, as
  // the check on logs below shows. Project files are read-only through project:/, yet the host
  // folder still gets this subfolder.
  MountTable table = script_mount_table((scratch / "proj").string(), "");
  EXPECT_EQ(text_of(fs_read(table, "project:/main.fm").value()), "Form main:\n");
  // The project mount is a read-only native mount: the entry operations refuse changes first.
  EXPECT_EQ(fs_remove_file(table, "project:/main.fm").error().message,
            "mount 'project:/' is read-only");
  EXPECT_EQ(fs_open(table, "project:/main.fm", options_of("wt")).error().message,
            "mount 'project:/' is read-only");
  EXPECT_EQ(fs_rename(table, "project:/main.fm", "project:/x.fm").error().kind,
            FsErrorKind::PermissionDenied);
  // Called directly, the mount skips the check of the entry operations and answers with its own
  // message, so the refusal holds on both levels.
  EXPECT_EQ(table.find(VfsScheme::Project)->write("main.fm", as_bytes("")).error().message,
            "NativeFs mount is read-only");
  EXPECT_EQ(vfs_test::read_host_file(scratch / "proj" / "main.fm"), "Form main:\n");
  ASSERT_EQ(outcome(fs_create_dir_all(table, "data:/logs")), "ok");
  EXPECT_TRUE(std::filesystem::is_directory(scratch / "proj" / ".tolva_data" / "logs"));
  EXPECT_TRUE(fs_exists(table, "temp:/"));
  EXPECT_TRUE(fs_exists(table, "mem:/"));
  for (const char* unmounted : {"app:/", "user:/", "host:/"}) {
    EXPECT_EQ(fs_stat(table, unmounted).error().kind, FsErrorKind::Unsupported);
  }

  // A missing project folder is not created and not mounted; data still is.
  MountTable missing = script_mount_table((scratch / "gone").string(),
                                          (scratch / "data").string());
  EXPECT_EQ(fs_stat(missing, "project:/").error().kind, FsErrorKind::Unsupported);
  EXPECT_FALSE(std::filesystem::exists(scratch / "gone"));
  EXPECT_TRUE(fs_exists(missing, "data:/"));
  EXPECT_TRUE(std::filesystem::is_directory(scratch / "data"));

  // With neither folder given there is no place for data, so data:/ stays unmounted, while mem:/
  // needs no folder and is still there.
  MountTable bare = script_mount_table("", "");
  EXPECT_EQ(fs_stat(bare, "data:/").error().kind, FsErrorKind::Unsupported);
  EXPECT_TRUE(fs_exists(bare, "mem:/"));
}

}  // namespace
