// One table of cases run on a native mount and on a memory mount: where both mounts promise the
// same behaviour (listing, renaming, removing, opening, positions), they must give the same
// answers.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "vesk-pal/fs/fs_ops.h"
#include "vesk-pal/fs/memory_fs.h"
#include "vesk-pal/fs/mount_table.h"
#include "vesk-pal/fs/native_fs.h"
#include "vesk-pal/text.h"
#include "vfs_test_support.h"

using namespace vesk_pal;
using vfs_test::options_of;

namespace {

// A case is a list of steps "verb args [= expected] [! Kind]", run through the entry operations
// on "data:/". Paths are relative to the mount; "/" is its root. Verbs:
//   mkdir P | write P TEXT | read P = TEXT | list P = name:f<len> name:d ... | stat P = f<len>|d
//   exists P = true|false | rename A B | rm P | rmdir P | rmtree P (the mount's remove_dir_all)
//   open P FLAGS (r w c n t a) | seek start|end|cur N | put TEXT | get N = TEXT | close
// Bytes that are not printable read back as '.'. "! Kind" expects the step to fail with that kind.
struct ParityCase {
  // It ends the generated test name, after "native_" or "memory_", so it must be unique in the
  // table and hold only letters, digits and underscores.
  const char* name;
  // Run in order on one mount that starts empty: a step sees what the earlier ones left, including
  // the file a former "open" keeps.
  std::vector<const char*> steps;
};

// Each row runs on both mounts with a new fixture each time, so rows can share names such as "a"
// and "d". In the first row the order follows byte values: 'B' is 0x42, '_' is 0x5F, 'a' is 0x61.
const ParityCase kCases[] = {
    {"ListingIsSortedByBytes",
     {"mkdir d", "write d/b 1", "write d/B 22", "mkdir d/a", "write d/_ 333",
      "list d = B:f2 _:f3 a:d b:f1"}},
    {"ListingAnEmptyAndAMissingFolder",
     {"list / =", "mkdir e", "list e =", "list nope ! NotFound", "list e/nope ! NotFound"}},
    {"NestedFoldersAppearInTheirParents",
     {"mkdir a/b/c", "list / = a:d", "list a = b:d", "list a/b = c:d", "stat a/b/c = d",
      "mkdir a/b", "mkdir /", "stat / = d"}},
    {"FolderOverAFileIsRefused", {"write f x", "mkdir f ! AlreadyExists", "read f = x"}},
    {"RenameMovesAFile",
     {"write a 1", "mkdir d", "rename a d/x", "exists a = false", "read d/x = 1", "list d = x:f1",
      "list / = d:d"}},
    {"RenameReplacesTheTarget",
     {"write a 111", "write b 22", "rename a b", "read b = 111", "list / = b:f3", "rename b b",
      "read b = 111"}},
    {"RenameOfAMissingSource", {"rename nope x ! NotFound", "list / ="}},
    {"RenameIntoAMissingFolderKeepsTheSource",
     {"write a 1", "rename a no/x ! NotFound", "read a = 1", "list / = a:f1"}},
    {"RemoveAFile",
     {"write a 1", "write b 2", "rm a", "exists a = false", "rm a ! NotFound", "list / = b:f1"}},
    {"RemoveAnEmptyFolder",
     {"mkdir d/e", "rmdir d/e", "list d =", "rmdir d", "stat d ! NotFound", "rmdir d ! NotFound"}},
    {"RemoveAFolderThatIsNotEmpty",
     {"mkdir d/e", "rmdir d ! IoError", "write d/e/f 1", "rmdir d/e ! IoError", "list d = e:d",
      "rmtree d", "list / =", "rmtree d ! NotFound"}},
    {"RemoveTreeLeavesSiblings",
     {"mkdir d/e", "write d/e/f 1", "write d/g 22", "mkdir dd", "write dd/h 1", "write d.txt 1",
      "rmtree d", "list / = d.txt:f1 dd:d", "list dd = h:f1"}},
    {"MountRootCannotBeRemoved",
     {"rmdir / ! PermissionDenied", "rmtree / ! PermissionDenied", "stat / = d"}},
    {"OpenAMissingFile",
     {"open nope r ! NotFound", "open no/x wc ! NotFound", "list / =", "exists no = false"}},
    {"CreateNewRefusesAnExistingFile",
     {"write a 1", "open a wn ! AlreadyExists", "read a = 1", "open b wn", "put xy", "close",
      "read b = xy"}},
    {"WriteWithTruncateEmptiesTheFile",
     {"write a 123", "open a wt", "close", "stat a = f0", "read a ="}},
    {"WritingPastTheEndFillsWithZeros",
     {"open a wc", "seek start 10", "put abc", "close", "stat a = f13", "read a = ..........abc"}},
    {"AppendAlwaysWritesAtTheEnd",
     {"write a 12", "open a rwa", "seek start 0", "put 3", "seek start 0", "put 4", "close",
      "read a = 1234"}},
    {"SeekBeforeTheStartIsRefused",
     {"open a rwc", "seek end -1 ! InvalidPath", "seek cur -1 ! InvalidPath", "seek start 100",
      "get 4 =", "seek end 0 = 0"}},
    {"ReadAndWriteAtPositions",
     {"write a hello", "open a rw", "seek start 1", "get 3 = ell", "put X", "seek end -2",
      "get 10 = lX", "get 10 =", "close", "read a = hellX"}},
    {"WholeFileWriteReplaces", {"write a longer", "write a s", "read a = s", "stat a = f1"}},
};

enum class MountKind { Native, Memory };

// googletest finds this through argument-dependent lookup and uses the word when it prints a test
// parameter.
void PrintTo(MountKind kind, std::ostream* out) {
  *out << (kind == MountKind::Native ? "native" : "memory");
}

// The parameter pairs a mount kind with an index into kCases. googletest builds a new object per
// test, so no folder, mount or open file carries over from one case to the next.
class VfsMounts : public testing::TestWithParam<std::tuple<MountKind, std::size_t>> {
 protected:
  // The setup is here and not in a constructor because ASSERT_TRUE returns from its function,
  // which a constructor does not allow. A fatal failure here also keeps the test body from
  // running, so run_step can count on the mount being in the table.
  void SetUp() override {
    if (std::get<0>(GetParam()) == MountKind::Native) {
      // Nothing in the test makes the "data" folder first, so the call has to succeed on a path
      // that does not exist yet.
      auto mount = native_fs_new((scratch_ / "data").string());
      ASSERT_TRUE(mount) << mount.error().text();
      // The mount is moved out of the result and into the table; `mount` is spent afterwards.
      table_.insert(VfsScheme::Data, std::move(mount).value());
    } else {
      table_.insert(VfsScheme::Data, std::make_unique<MemoryFs>());
    }
  }

  void run(const ParityCase& c) {
    for (const char* step : c.steps) {
      // Adds the step's text to each failure reported below, which tells the steps of one row
      // apart.
      SCOPED_TRACE(step);
      run_step(step);
      // An ASSERT in run_step or check leaves only that function. Without this test the remaining
      // steps would run on a state the row did not intend; a mere EXPECT mismatch lets them go on.
      if (HasFatalFailure()) return;
    }
  }

 private:
  // "/" gives "data:/" and "d/e" gives "data:/d/e". A step without a path gives an empty argument
  // and so means the root as well.
  static std::string vpath(std::string_view p) {
    return p == "/" ? std::string("data:/") : cat("data:/", p);
  }

  static std::string shown(const Bytes& bytes) {
    std::string out;
    // The range starts at 0x21, so a space also becomes '.'. Ten zero bytes followed by "abc" read
    // back as "..........abc", and a real '.' looks the same as a replaced byte.
    for (std::uint8_t b : bytes) out.push_back(b >= 0x21 && b < 0x7f ? char(b) : '.');
    return out;
  }

  // Entries keep the order in which the mount returned them; sorting here would hide a mount that
  // lists in another order. An empty folder gives "", which is what "list e =" expects.
  static std::string listing(const std::vector<FsDirEntry>& entries) {
    std::vector<std::string> parts;
    for (const FsDirEntry& e : entries) {
      parts.push_back(e.is_dir ? cat(e.name, ":d") : cat(e.name, ":f", e.len));
    }
    return join(parts, " ");
  }

  // Checks a step's outcome: a failure of the expected kind, or success with the expected answer.
  template <class T>
  void check(const FsResult<T>& r, std::string_view expected_error, const std::string& answer,
             std::string_view expected) {
    if (!expected_error.empty()) {
      ASSERT_FALSE(r) << "expected " << expected_error << ", got success";
      // Only the kind has to agree between the mounts. The full error text is printed on a
      // mismatch but is not compared.
      EXPECT_EQ(fs_error_kind_name(r.error().kind), expected_error) << r.error().text();
      return;
    }
    // This has to come before the comparison: callers pass an empty answer for a failed call, so a
    // failed "list e =" would otherwise look like an empty folder.
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(answer, expected);
  }

  void run_step(std::string_view step) {
    std::string_view expected_error;
    // The error part is cut off first, then the expected answer, and only the rest is split into
    // words. "rmdir d ! IoError" leaves "rmdir d" and the kind "IoError".
    if (auto bang = step.find(" ! "); bang != std::string_view::npos) {
      expected_error = step.substr(bang + 3);
      step = step.substr(0, bang);
    }
    std::string expected;
    // Tells "= nothing" from no "=" at all; only seek needs the difference.
    bool has_expected = false;
    // The pattern has no space after '=', so that "list / =" with an empty answer is found too;
    // trim drops the space in "= b:f3".
    if (auto eq = step.find(" ="); eq != std::string_view::npos) {
      expected = std::string(trim(step.substr(eq + 2)));
      step = step.substr(0, eq);
      has_expected = true;
    }
    // Words are cut at spaces, so the TEXT of write and put is a single word.
    std::vector<std::string_view> args = split(step, ' ');
    std::string_view verb = args[0];
    // A missing argument reads as empty instead of indexing past the end.
    auto arg = [&](std::size_t i) { return i < args.size() ? args[i] : std::string_view(); };
    // Only rmtree uses the mount directly; the other path verbs go through the entry operations on
    // table_.
    VirtualFs& mount = *table_.find(VfsScheme::Data);

    if (verb == "mkdir") {
      check(fs_create_dir_all(table_, vpath(arg(1))), expected_error, "", "");
    } else if (verb == "write") {
      // This handle is local and closes at the end of the branch, so it leaves file_ alone. "wct"
      // creates the file or empties it, which is why "write a s" after "write a longer" leaves one
      // byte.
      auto file = fs_open(table_, vpath(arg(1)), options_of("wct"));
      // An open error is passed on as the step's result, so "! Kind" covers a failure of either
      // the open or the write.
      FsStatus r = file ? (*file)->write_all(as_bytes(arg(2))) : FsStatus(fail(file.error()));
      check(r, expected_error, "", "");
    } else if (verb == "read") {
      auto r = fs_read(table_, vpath(arg(1)));
      check(r, expected_error, r ? shown(*r) : "", expected);
    } else if (verb == "list") {
      auto r = fs_read_dir(table_, vpath(arg(1)));
      check(r, expected_error, r ? listing(*r) : "", expected);
    } else if (verb == "stat") {
      auto r = fs_stat(table_, vpath(arg(1)));
      std::string answer;
      if (r) answer = r->is_dir ? "d" : r->is_file ? cat("f", r->len) : "other";
      check(r, expected_error, answer, expected);
    } else if (verb == "exists") {
      // The answer is a plain bool, so a "! Kind" on this verb would not be looked at.
      EXPECT_EQ(fs_exists(table_, vpath(arg(1))) ? "true" : "false", expected);
    } else if (verb == "rename") {
      check(fs_rename(table_, vpath(arg(1)), vpath(arg(2))), expected_error, "", "");
    } else if (verb == "rm") {
      check(fs_remove_file(table_, vpath(arg(1))), expected_error, "", "");
    } else if (verb == "rmdir") {
      check(fs_remove_dir(table_, vpath(arg(1))), expected_error, "", "");
    } else if (verb == "rmtree") {
      // The mount takes paths relative to itself, without "data:/", and its root is the empty
      // path.
      check(mount.remove_dir_all(arg(1) == "/" ? "" : arg(1)), expected_error, "", "");
    } else if (verb == "open") {
      auto r = fs_open(table_, vpath(arg(1)), options_of(arg(2)));
      check(r, expected_error, "", "");
      // A failed open leaves the file opened before in place; a successful one replaces and
      // thereby closes it.
      if (r) file_ = std::move(r).value();
    } else if (verb == "close") {
      file_.reset();
    } else if (verb == "seek") {
      ASSERT_TRUE(file_) << "no open file";
      std::int64_t n = parse_i64(arg(2)).value_or(0);
      // Offsets from the end or the current position are signed. With "hellX" (5 bytes), "seek end
      // -2" goes to position 3, and the next read gives "lX".
      SeekOrigin origin = arg(1) == "start" ? SeekOrigin::start(static_cast<std::uint64_t>(n))
                          : arg(1) == "end" ? SeekOrigin::end(n)
                                            : SeekOrigin::current(n);
      auto r = file_->seek(origin);
      // Without "=" the position is compared with itself, so only success is checked. "seek end 0
      // = 0" after "seek start 100" does check it: seeking alone must not make the file longer.
      check(r, expected_error, r ? cat(*r) : "", has_expected ? expected : (r ? cat(*r) : ""));
    } else if (verb == "put") {
      ASSERT_TRUE(file_) << "no open file";
      check(file_->write_all(as_bytes(arg(1))), expected_error, "", "");
    } else if (verb == "get") {
      ASSERT_TRUE(file_) << "no open file";
      Bytes buffer(static_cast<std::size_t>(parse_i64(arg(1)).value_or(0)));
      auto r = file_->read(buffer);
      // One read call may give fewer bytes than asked: "get 10" with two left shows two, and at
      // the end of the file it shows none.
      if (r) buffer.resize(*r);
      check(r, expected_error, r ? shown(buffer) : "", expected);
    } else {
      // A misspelt verb fails the row instead of being passed over.
      FAIL() << "unknown verb " << verb;
    }
  }

  vfs_test::ScratchDir scratch_;
  MountTable table_;
  // Declared last and so destroyed first: a file that a row leaves open is closed before the mount
  // table goes, and the scratch folder is removed after both.
  std::unique_ptr<VirtualFile> file_;
};

TEST_P(VfsMounts, Case) { run(kCases[std::get<1>(GetParam())]); }

// Combine pairs both kinds with each index, and the range follows the size of kCases, so a new row
// needs no change here.
INSTANTIATE_TEST_SUITE_P(
    Vfs, VfsMounts,
    testing::Combine(testing::Values(MountKind::Native, MountKind::Memory),
                     testing::Range<std::size_t>(0, std::size(kCases))),
    [](const testing::TestParamInfo<VfsMounts::ParamType>& info) {
      // Gives names such as "Vfs/VfsMounts.Case/memory_RemoveAFile", which can be picked with a
      // test filter.
      return cat(std::get<0>(info.param) == MountKind::Native ? "native_" : "memory_",
                 kCases[std::get<1>(info.param)].name);
    });

}  // namespace
