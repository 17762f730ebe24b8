// Pure paths of both flavours: parsing, text forms, joining, attributes, comparisons, keys
// and the name, suffix, relative and URI methods with their refusals.
#include "pathlib_fixture.h"
#include "pathlib/path_obj.h"

namespace pathlib_test {
namespace {

using vorara_max::pathlib::path_join;
using vorara_max::pathlib::path_parse;
using vorara_max::pathlib::path_text;
using vorara_max::pathlib::split_suffix;

// The first three tests call the C++ parsing, joining and suffix functions on tables of plain
// text. The rest reach the same ground through scripts, where P makes a PurePosixPath and W a
// PureWindowsPath. Parsing splits text into drive, root and parts, and path_text puts them
// together again, so each parse row checks both directions. The flavour decides the separator,
// whether drives exist and whether case counts, and most rows pair up to show that contrast.
TEST(PathParse, AnchorsAndPartsOfBothFlavours) {
  // A Windows share needs both server and share name to become a drive, so "//srv" alone is a root
  // with one part. A drive is a single letter, which leaves "1:" and "data:" as ordinary parts.
  // Posix text keeps exactly two leading slashes but reduces three to one, and treats a backslash
  // as part of a name. Single dots vanish, double dots stay, and a path with nothing left prints
  // as ".".
  const struct {
    bool win;
    const char* text;
    const char* drive;
    const char* root;
    std::vector<std::string> parts;
    const char* str;
  } cases[] = {
      {true, "c:/Users//x/./y", "c:", "\\", {"Users", "x", "y"}, "c:\\Users\\x\\y"},
      {true, "//srv/share/a", "\\\\srv\\share", "\\", {"a"}, "\\\\srv\\share\\a"},
      {true, "//srv/share", "\\\\srv\\share", "\\", {}, "\\\\srv\\share\\"},
      {true, "//srv", "", "\\", {"srv"}, "\\srv"},
      {true, "///x/y", "", "\\", {"x", "y"}, "\\x\\y"},
      {true, "C:a\\b", "C:", "", {"a", "b"}, "C:a\\b"},
      {true, "1:/x", "", "", {"1:", "x"}, "1:\\x"},
      {true, "data:/logs/a.txt", "", "", {"data:", "logs", "a.txt"}, "data:\\logs\\a.txt"},
      {false, "//a", "", "//", {"a"}, "//a"},
      {false, "///a", "", "/", {"a"}, "/a"},
      {false, "//", "", "//", {}, "//"},
      {false, "a/../b", "", "", {"a", "..", "b"}, "a/../b"},
      {false, "", "", "", {}, "."},
      {false, "./.", "", "", {}, "."},
      {false, "a\\b", "", "", {"a\\b"}, "a\\b"},
  };
  for (const auto& c : cases) {
    const auto p = path_parse(c.win, true, c.text);
    EXPECT_EQ(p.drive, c.drive) << c.text;
    EXPECT_EQ(p.root, c.root) << c.text;
    EXPECT_EQ(p.parts, c.parts) << c.text;
    EXPECT_EQ(path_text(p), c.str) << c.text;
  }
}

TEST(PathJoin, AnAnchoredRightSideReplacesWhatItMust) {
  // On Windows the right side's drive and root are weighed separately. "c:b" names the same drive
  // without a root, so it is appended and the left spelling "C:" stays. "c:/b" has a root, so it
  // replaces the path and brings its own "c:". "/b" has no drive and keeps the left one, even when
  // that is a share. "D:b" is another drive and replaces everything. On Posix, a right side with a
  // root wins outright.
  const struct {
    bool win;
    const char* left;
    const char* right;
    const char* joined;
  } cases[] = {
      {true, "C:/a", "D:b", "D:b"},
      {true, "C:/a", "c:b", "C:\\a\\b"},
      {true, "C:/a", "c:/b", "c:\\b"},
      {true, "C:/a", "/b", "C:\\b"},
      {true, "//srv/sh/a", "/b", "\\\\srv\\sh\\b"},
      {true, "a", "b/c", "a\\b\\c"},
      {false, "/a", "/b", "/b"},
      {false, "/a", "b", "/a/b"},
      {false, "a", "//b", "//b"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(path_text(path_join(path_parse(c.win, true, c.left), path_parse(c.win, true, c.right))),
              c.joined)
        << c.left << " / " << c.right;
}

// The split is at the last dot, but leading dots belong to the stem, so ".bashrc" and "...x" have
// no suffix. A trailing dot is a suffix by itself, and "a.tar.gz" gives up just ".gz".
TEST(SplitSuffix, DotsThatAreNotSuffixes) {
  const struct {
    const char* name;
    const char* stem;
    const char* suffix;
  } cases[] = {{"a.txt", "a", ".txt"}, {"foo.", "foo", "."},     {".bashrc", ".bashrc", ""},
               {"..", "..", ""},        {"...x", "...x", ""},    {"a.tar.gz", "a.tar", ".gz"},
               {"noext", "noext", ""},  {"", "", ""}};
  for (const auto& c : cases) {
    const auto [stem, suffix] = split_suffix(c.name);
    EXPECT_EQ(stem, c.stem) << c.name;
    EXPECT_EQ(suffix, c.suffix) << c.name;
  }
}

using PurePaths = ScriptTest;

TEST_F(PurePaths, TextFormsAndAttributes) {
  // The repr of a Windows path uses forward slashes, while its str uses backslashes. The parents
  // run from nearest to farthest and end at the root, or at "." for a relative path; the parent of
  // the root is the root itself. W('/x') is not absolute because it has no drive. An empty format
  // spec gives the plain text, and one such as '>5' is refused.
  expect_all({
      {"p = W('//srv/share/a')\nprint(p.drive, p.root, p.anchor, p.as_uri(), repr(p))",
       "\\\\srv\\share \\ \\\\srv\\share\\ file://srv/share/a PureWindowsPath('//srv/share/a')\n"},
      {"print(repr(W('C:\\\\x')), W('c:/a/b').as_posix(), str(P('//a')), P('//a').root)",
       "PureWindowsPath('C:/x') c:/a/b //a //\n"},
      {"p = P('/a/b.tar.gz')\nprint(p.name, p.stem, p.suffix, p.suffixes, p.parts)",
       "b.tar.gz b.tar .gz ['.tar', '.gz'] ('/', 'a', 'b.tar.gz')\n"},
      {"print(P('foo.').suffix, P('foo.').stem, P('.bashrc').suffixes, P('').name == '', P('.').parts)",
       ". foo [] True ()\n"},
      {"print(W('c:/x/y').parts, W('c:/x/y').parent, P('/a/b').parents, P('a/b').parents)",
       "('c:\\\\', 'x', 'y') c:\\x (PurePosixPath('/a'), PurePosixPath('/')) "
       "(PurePosixPath('a'), PurePosixPath('.'))\n"},
      {"print(P('/').parent, P('/').parents, P('a').parent)", "/ () .\n"},
      {"print(format(P('a/b')), f'{W(\"a/b\")}', P('a').__fspath__(), W('/x').is_absolute(), "
       "W('c:/x').is_absolute(), P('/x').is_absolute())",
       "a/b a\\b a False True True\n"},
      {"format(P('a'), '>5')",
       "TypeError: unsupported format string passed to PurePosixPath.__format__"},
      {"p = P('a')\np.nothing", "AttributeError: 'PurePosixPath' object has no attribute 'nothing'"},
  });
}

TEST_F(PurePaths, JoiningAndConstructors) {
  // When flavours mix, the right path enters as its text and is parsed by the left one's rules.
  // W('c/d') has the text "c\d", which Posix keeps as a single part, whereas P('b/c') splits into
  // two parts on Windows. A str on the left of "/" works too, and the result takes the flavour of
  // the path. Wrapping a Path in PurePath gives a pure path, and a concrete path still counts as
  // an instance of its pure classes.
  expect_all({
      {"print(W('C:/a') / 'c:b', W('C:/a') / 'D:b', W('C:/a') / '/b', P('/a') / '/b', 'x' / P('y'))",
       "C:\\a\\b D:b C:\\b /b x/y\n"},
      {"print(P('a').joinpath('b', W('c/d')), W('a') / P('b/c'), Path('a', 'b') == Path('a') / 'b')",
       "a/b/c\\d a\\b\\c True\n"},
      {"print(repr(Path()), repr(PurePath('x')), repr(PosixPath('/x')), repr(WindowsPath(P('a/b'))))",
       "WindowsPath('.') PureWindowsPath('x') PosixPath('/x') WindowsPath('a/b')\n"},
      {"Path('a', 5)",
       "TypeError: argument should be a str or an os.PathLike object where __fspath__ returns a "
       "str, not 'int'"},
      {"P('a').joinpath('b', None)",
       "TypeError: argument should be a str or an os.PathLike object where __fspath__ returns a "
       "str, not 'NoneType'"},
      {"P('a') / 3", "TypeError: unsupported operand type(s) for /: 'PurePosixPath' and 'int'"},
      {"3 / P('a')", "TypeError: unsupported operand type(s) for /: 'int' and 'PurePosixPath'"},
      {"print(repr(PurePath(Path('a/b'))), isinstance(Path('a'), pathlib.PurePath), "
       "isinstance(Path('a'), pathlib.PureWindowsPath), isinstance(P('a'), pathlib.Path), "
       "isinstance(P('a'), pathlib.PurePath))",
       "PureWindowsPath('a/b') True True False True\n"},
  });
}

TEST_F(PurePaths, ComparisonsAndKeys) {
  // Windows paths compare without regard to case, and paths of different flavours are unequal and
  // cannot be ordered. As keys the rules are tighter: W('a') equals WindowsPath('a'), yet the
  // lookup with a WindowsPath finds nothing under the pure path. The 'PurePosixPath:a' rows check
  // that a plain string of that form is never taken for a path key. The set of three paths has
  // length 2 because Posix keeps 'a' and 'A' apart.
  expect_all({
      {"print(W('C:/A') == W('c:/a'), P('/A') == P('/a'), P('a') == 'a', W('a') == WindowsPath('a'), "
       "P('a') != P('b'), W('a') == P('a'))",
       "True False False True True False\n"},
      {"print(P('a') < P('b'), P('a') < P('a/b'), P('b') >= P('a'), W('B') < W('a'), "
       "sorted([P('b'), P('a/c'), P('a')]))",
       "True True True False [PurePosixPath('a'), PurePosixPath('a/c'), PurePosixPath('b')]\n"},
      {"P('a') < 'a'", "TypeError: '<' not supported between instances of 'PurePosixPath' and 'str'"},
      {"W('a') >= P('a')",
       "TypeError: '>=' not supported between instances of 'PureWindowsPath' and 'PurePosixPath'"},
      {"d = {W('C:/A'): 1}\nprint(d.get(W('c:/a')), d.get(WindowsPath('c:/a')), len({P('a'), P('a'), P('A')}))",
       "1 None 2\n"},
      {"print({'PurePosixPath:a': 1}.get(P('a')), 'PurePosixPath:a' in {P('a')}, {P('a'): 2}.get(P('a')))",
       "None False 2\n"},
  });
}

TEST_F(PurePaths, NamesSuffixesRelativeAndUris) {
  // The suffix is checked before the name, so P('/').with_suffix('.') reports the suffix and not
  // the empty name. A backslash is allowed in a Posix name but refused in a Windows one.
  // relative_to on Windows ignores case but returns the left side's own spelling, and a path
  // relative to itself is ".". A file URI needs an absolute path, which excludes W('/a') for lack
  // of a drive; spaces become %20, and a share's server becomes the host.
  expect_all({
      {"print(P('/a/b.txt').with_name('c'), P('a/b.txt').with_stem('c'), P('a/b.txt').with_suffix('.md'), "
       "P('a/b.txt').with_suffix(''), P('a\\\\b').with_name('x\\\\y'), P('a/b').with_name('..'))",
       "/a/c a/c.txt a/b.md a/b x\\y a/..\n"},
      {"P('/').with_name('x')", "ValueError: PurePosixPath('/') has an empty name"},
      {"W('c:/').with_suffix('.x')", "ValueError: PureWindowsPath('c:/') has an empty name"},
      {"P('a').with_suffix('txt')", "ValueError: Invalid suffix 'txt'"},
      {"P('/').with_suffix('.')", "ValueError: Invalid suffix '.'"},
      {"W('a').with_suffix('.a\\\\b')", "ValueError: Invalid suffix '.a\\\\b'"},
      {"W('a').with_name('x\\\\y')", "ValueError: Invalid name 'x\\\\y'"},
      {"P('a').with_name('')", "ValueError: Invalid name ''"},
      {"P('a').with_name('a/b')", "ValueError: Invalid name 'a/b'"},
      {"print(repr(P('/a/b').relative_to('/a')), P('/a/b').relative_to('/a/b'), "
       "W('C:/X/y').relative_to('c:/x'), P('/a/b').is_relative_to('/c'), W('c:/a').is_relative_to('C:/'))",
       "PurePosixPath('b') . y False True\n"},
      {"P('/a/b').relative_to('/c')", "ValueError: '/a/b' is not in the subpath of '/c'"},
      {"P('a').relative_to('/a')", "ValueError: 'a' is not in the subpath of '/a'"},
      {"P('a').is_relative_to(1)",
       "TypeError: argument should be a str or an os.PathLike object where __fspath__ returns a "
       "str, not 'int'"},
      {"print(P('/a b').as_uri(), W('c:/a b').as_uri(), W('//s/h/x').as_uri())",
       "file:///a%20b file:///c:/a%20b file://s/h/x\n"},
      {"P('a').as_uri()", "ValueError: relative path can't be expressed as a file URI"},
      {"W('/a').as_uri()", "ValueError: relative path can't be expressed as a file URI"},
  });
}

}  // namespace
}  // namespace pathlib_test
