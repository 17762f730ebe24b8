// Globbing: the segment matcher called directly, and glob/rglob walks over a small tree,
// including a directory link back to an ancestor.
#include <sys/stat.h>
#include <unistd.h>

#include "pathlib/path_obj.h"
#include "pathlib_fixture.h"

namespace pathlib_test {
namespace {

using vorara_max::pathlib::glob_match;

// The matcher is first checked alone, one name against one pattern segment. Scripts then glob over
// a small tree that the Globbing constructor builds, and their results are compared as ordered
// lists of paths relative to the root. The final test adds a link that forms a loop, which a
// recursive walk must not enter.
TEST(GlobMatch, WildcardsSetsAndCase) {
  // A closing bracket placed first in a set is a member, so "[]]" matches "]", while a set that
  // never closes is plain text. A dash at the end of a set is literal. The pattern "*?*?*?" needs
  // at least three characters, and "?" takes one whole character even if it is several bytes long.
  const struct {
    const char* name;
    const char* segment;
    bool ci;
    bool match;
  } cases[] = {
      {"", "", false, true},          {"a", "", false, false},       {"", "*", false, true},
      {"abc", "a?c", false, true},    {"ac", "a?c", false, false},   {"a.txt", "*.txt", false, true},
      {"A.TXT", "*.txt", false, false}, {"A.TXT", "*.txt", true, true}, {".hidden", "*", false, true},
      {"abcbd", "a*b*d", false, true}, {"abcbc", "a*b*d", false, false}, {"xyz", "*?*?*?", false, true},
      {"xy", "*?*?*?", false, false},  {"bx", "[a-c]x", false, true}, {"dx", "[a-c]x", false, false},
      {"Bx", "[a-c]x", true, true},   {"Bx", "[a-c]x", false, false}, {"ba", "[!a]*", false, true},
      {"ab", "[!a]*", false, false},  {"q", "[!]", false, true},     {"]", "[]]", false, true},
      {"]x", "[]a]x", false, true},   {"a", "[]a]", false, true},     {"[", "[", false, true},
      {"[a", "[a", false, true},      {"[]", "[]", false, true},     {"-", "[a-]", false, true},
      {"é", "?", false, true},        {"É", "é", true, true},        {"É", "[é]", true, true},
      {"ß", "[a-z]", false, false},   {"a*", "a[*]", false, true},   {"ab", "a[*]", false, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(glob_match(c.name, c.segment, c.ci), c.match)
        << c.name << " ~ " << c.segment << (c.ci ? " (ci)" : "");
}

class Globbing : public ScriptTest {
 protected:
  Globbing() {
    // The name c.txt is given to a folder on purpose, so it is matched by '*.txt' and also listed
    // by '**'.
    for (const char* d : {"/a", "/a/b", "/c.txt"}) ::mkdir((dir_ + d).c_str(), 0755);
    for (const char* f : {"/x.txt", "/B.TXT", "/.h", "/a/y.txt", "/a/b/z.py", "/ax", "/bx", "/dx"})
      write_file(f, "");
  }
  std::string names(const std::string& call) {
    // Results are not sorted here, so the tests also pin the order in which glob yields them.
    return run("print([str(q.relative_to(T)) for q in " + call + "])");
  }
};

TEST_F(Globbing, PatternsOverATree) {
  // '**' yields folders alone, starting with the root, and doubling it gives no duplicates. A
  // folder's own matches come before those of its subfolders. '[!a.]?' takes two-character names
  // that start with neither "a" nor a dot, which leaves bx and dx. A missing root gives an empty
  // list, not an error.
  const struct {
    std::string call;
    std::string out;
  } cases[] = {
      {"PosixPath(T).glob('*.txt')", "['c.txt', 'x.txt']"},
      {"WindowsPath(T).glob('*.txt')", "['B.TXT', 'c.txt', 'x.txt']"},
      {"PosixPath(T).glob('*')", "['.h', 'B.TXT', 'a', 'ax', 'bx', 'c.txt', 'dx', 'x.txt']"},
      {"PosixPath(T).glob('*/')", "['.h', 'B.TXT', 'a', 'ax', 'bx', 'c.txt', 'dx', 'x.txt']"},
      {"PosixPath(T).glob('.')", "['.']"},
      {"PosixPath(T).glob('**')", "['.', 'a', 'a/b', 'c.txt']"},
      {"PosixPath(T).glob('**/**/*.py')", "['a/b/z.py']"},
      {"PosixPath(T).rglob('*.txt')", "['c.txt', 'x.txt', 'a/y.txt']"},
      {"PosixPath(T).glob('a/*/*')", "['a/b/z.py']"},
      {"PosixPath(T).glob('a/../x.txt')", "[]"},
      {"PosixPath(T).glob('[!a.]?')", "['bx', 'dx']"},
      {"PosixPath(T).glob('[a-c]x')", "['ax', 'bx']"},
      {"PosixPath(T).glob(PurePosixPath('a/y.txt'))", "['a/y.txt']"},
      {"PosixPath(T, 'missing').glob('x')", "[]"},
      {"WindowsPath(T).glob('A\\\\*.TXT')", "['a\\\\y.txt']"},
  };
  for (const auto& c : cases) EXPECT_EQ(names(c.call), c.out + "\n") << c.call;
}

TEST_F(Globbing, RefusedPatterns) {
  // A root or a drive is enough to refuse a pattern: 'C:x' has no root but still fails.
  expect_all({
      {"PosixPath(T).glob('/x')", "NotImplementedError: Non-relative patterns are unsupported"},
      {"WindowsPath(T).glob('\\\\x')", "NotImplementedError: Non-relative patterns are unsupported"},
      {"WindowsPath(T).glob('C:x')", "NotImplementedError: Non-relative patterns are unsupported"},
      {"PosixPath(T).glob('')", "ValueError: Unacceptable pattern: ''"},
      {"PosixPath(T).rglob(3)", "TypeError: glob() 的 pattern 要是 str"},
  });
}

TEST_F(Globbing, ALinkBackToAnAncestorIsNotWalkedAgain) {
  // Seen from a/b, ".." is a, so following the link would find z.py again as a/b/up/b/z.py, and so
  // on without end.
  ASSERT_EQ(::symlink("..", (dir_ + "/a/b/up").c_str()), 0);
  EXPECT_EQ(names("PosixPath(T).rglob('*.py')"), "['a/b/z.py']\n");
  EXPECT_EQ(names("PosixPath(T).glob('**/y.txt')"), "['a/y.txt']\n");
  // An explicit segment through the link still follows it.
  EXPECT_EQ(names("PosixPath(T).glob('a/b/up/y.txt')"), "['a/b/up/y.txt']\n");
}

}  // namespace
}  // namespace pathlib_test
