// The file-system methods of concrete paths on a temporary folder: tests, stat, mkdir,
// removal, touch, rename, text and bytes, listing, resolve, home and cwd, and the refusals of
// pure paths.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "pathlib_fixture.h"

namespace pathlib_test {
namespace {

using PathFs = ScriptTest;

// Each test prepares real files in the fixture's temporary folder, runs short scripts in which T
// is that folder, and compares their printed output or final error text. When a script prints and
// then fails, the expected string holds the output followed by the error. Rows of one table share
// the folder and run in order, so a later row can rely on what an earlier one left behind. Path is
// the Windows flavour, so PosixPath is used where an error should show the folder's own spelling.
TEST_F(PathFs, PurePathsHaveNoFileSystemMethods) {
  expect_all({
      {"W('a').exists()", "AttributeError: 'PureWindowsPath' object has no attribute 'exists'"},
      {"P('a').replace(5)", "AttributeError: 'PurePosixPath' object has no attribute 'replace'"},
      {"P('a').glob(3)", "AttributeError: 'PurePosixPath' object has no attribute 'glob'"},
      {"m = PurePath('a').mkdir\nm()", "AttributeError: 'PureWindowsPath' object has no attribute 'mkdir'"},
  });
}

TEST_F(PathFs, TestsAndStat) {
  write_file("f.txt", "hello");
  ASSERT_EQ(::mkdir((dir_ + "/d").c_str(), 0755), 0);
  // The target is relative to the folder that holds the link, so it resolves to the file written
  // above.
  ASSERT_EQ(::symlink("f.txt", (dir_ + "/ln").c_str()), 0);
  write_file("ro.txt", "x");
  ASSERT_EQ(::chmod((dir_ + "/ro.txt").c_str(), 0444), 0);
  // The reported modes follow Windows habits and not the permissions set here. A writable file
  // gives 33206 (octal 100666), a folder gives 16895 (octal 40777) although it was made with 0755,
  // and a read-only file gives 33060 (octal 100444).
  expect_all({
      {"p = Path(T)\nprint([(n, (p/n).exists(), (p/n).is_file(), (p/n).is_dir(), (p/n).is_symlink()) "
       "for n in ['f.txt', 'd', 'ln', 'nope']])",
       "[('f.txt', True, True, False, False), ('d', True, False, True, False), "
       "('ln', True, True, False, True), ('nope', False, False, False, False)]\n"},
      {"p = Path(T)\ns = (p / 'f.txt').stat()\nprint(s.st_size, s.st_mode, (p/'d').stat().st_mode, "
       "(p/'ro.txt').stat().st_mode, type(s.st_mtime).__name__, s.st_ctime == s.st_birthtime, "
       "repr(s).startswith('os.stat_result(st_mode=33206, st_size=5, st_mtime='))",
       "5 33206 16895 33060 float True True\n"},
      {"Path(T, 'f.txt').stat().st_nlink",
       "AttributeError: 'stat_result' object has no attribute 'st_nlink'"},
      {"PosixPath(T, 'nope').stat()",
       "FileNotFoundError: [Errno 2] No such file or directory: '" + dir_ + "/nope'"},
  });
}

TEST_F(PathFs, MkdirRmdirUnlinkTouch) {
  // The content lets the touch row show that an existing file is not emptied.
  write_file("f", "keep");
  // With exist_ok, mkdir forgives an existing folder but still fails on a regular file of that
  // name. Without parents, a missing parent is an error. The rmdir after the nested mkdir removes
  // just the last folder, o.
  expect_all({
      {"p = PosixPath(T) / 'a'\nprint(p.mkdir(), p.mkdir(exist_ok=True), p.is_dir())\np.mkdir()",
       "None None True\nFileExistsError: [Errno 17] File exists: '" + dir_ + "/a'"},
      {"PosixPath(T, 'f').mkdir(exist_ok=True)",
       "FileExistsError: [Errno 17] File exists: '" + dir_ + "/f'"},
      {"PosixPath(T, 'x/y').mkdir()",
       "FileNotFoundError: [Errno 2] No such file or directory: '" + dir_ + "/x/y'"},
      {"p = PosixPath(T, 'm/n/o')\np.mkdir(parents=True)\nprint(p.is_dir(), p.rmdir(), p.exists())",
       "True None False\n"},
      {"p = PosixPath(T, 'gone')\nprint(p.unlink(missing_ok=True))\np.unlink()",
       "None\nFileNotFoundError: [Errno 2] No such file or directory: '" + dir_ + "/gone'"},
      {"p = PosixPath(T, 'f')\nprint(p.touch(), p.read_text())\np.touch(exist_ok=False)",
       "None keep\nFileExistsError: [Errno 17] File exists: '" + dir_ + "/f'"},
      {"p = PosixPath(T, 'new')\nprint(p.touch(), p.stat().st_size)", "None 0\n"},
  });
}

TEST_F(PathFs, TouchMovesTheModificationTimeToNow) {
  write_file("old", "x");
  // Access and modification times are both set to one million seconds after the epoch, far enough
  // back for any update to show.
  struct timespec times[2] = {{1000000, 0}, {1000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir_ + "/old").c_str(), times, 0), 0);
  // The 100 second margin avoids comparing two clock readings for exact order.
  EXPECT_EQ(run("import time\np = PosixPath(T, 'old')\nbefore = p.stat().st_mtime\np.touch()\n"
                "print(before, p.stat().st_mtime > time.time() - 100)"),
            "1000000.0 True\n");
}

TEST_F(PathFs, TextAndBytes) {
  // Mixes both carriage return forms: a default read turns each into a line feed, while newline=''
  // returns them untouched.
  write_file("crlf", "a\r\nb\rc");
  // A byte order mark that is not stripped counts as one character, so this one-letter file has
  // length 2.
  write_file("bom", "\xEF\xBB\xBFx");
  // The invalid byte sits at offset 2, the position the decode error must report.
  write_file("bad", "ab\xFF");
  // The returned 3 counts characters of the text given, not bytes stored: the line feed is written
  // as two bytes by default, as the n3 check below shows.
  EXPECT_EQ(run("p = Path(T) / 'x.txt'\nprint(p.write_text('a\\nb'), p.stat().st_mode, p.unlink(), "
                "p.unlink(missing_ok=True))"),
            "3 33206 None None\n");
  expect_all({
      {"print(repr(Path(T, 'crlf').read_text()), repr(Path(T, 'crlf').read_text(newline='')))",
       "'a\\nb\\nc' 'a\\r\\nb\\rc'\n"},
      {"p = Path(T, 'bom')\nprint(len(p.read_text()), len(p.read_text(encoding='UTF-8-SIG')), "
       "p.read_text(encoding='utf-8-sig'), len(p.read_text(encoding='UTF_8')))",
       "2 2 x 2\n"},
      {"Path(T, 'bom').read_text(encoding='GBK')", "LookupError: VoraRa Dez 只支持 UTF-8 编码，不是 gbk"},
      {"Path(T, 'bom').write_text('x', encoding=5)", "LookupError: VoraRa Dez 只支持 UTF-8 编码，不是 "},
      {"Path(T, 'bad').read_text()",
       "UnicodeDecodeError: 'utf-8' codec can't decode byte at position 2: invalid start byte"},
      {"Path(T, 'w').write_text(b'x')", "TypeError: data must be str, not bytes"},
      {"Path(T, 'w').write_bytes('x')",
       "TypeError: memoryview: a bytes-like object is required, not 'str'"},
      {"p = Path(T, 'b')\nprint(p.write_bytes(bytearray(b'\\x00\\r\\n')), p.read_bytes())",
       "3 b'\\x00\\r\\n'\n"},
      {"print(Path(T, 'n1').write_text('é\\n', newline=''), Path(T, 'n2').write_text('a\\nb', newline='|'))",
       "2 3\n"},
      {"Path(T, 'missing').read_bytes()",
       "FileNotFoundError: [Errno 2] No such file or directory: " + win_repr(dir_ + "/missing")},
  });
  // With newline='' the line feed is stored as it is. The accented letter takes two bytes,
  // although the call counted 2 characters in total.
  EXPECT_EQ(read_file("n1"), "\xC3\xA9\n");
  // A custom newline replaces each line feed in the stored text.
  EXPECT_EQ(read_file("n2"), "a|b");
  // The script's result is ignored; what matters is the default line ending found on disk.
  run("Path(T, 'n3').write_text('a\\nb')");
  EXPECT_EQ(read_file("n3"), "a\r\nb");
}

TEST_F(PathFs, RenameIterdirAndOpen) {
  write_file("a", "1");
  write_file("b", "2");
  // The rows form a chain. Renaming a onto b replaces its content "2" with "1", b then becomes c,
  // and the later rows list, open and read c. The listing comes back in byte order, which puts the
  // capital B before "a b".
  expect_all({
      {"t = PosixPath(T, 'a').rename(PosixPath(T, 'b'))\nprint(t == PosixPath(T, 'b'), t.read_text(), "
       "PosixPath(T, 'a').exists())",
       "True 1 False\n"},
      {"print(repr(Path(T, 'b').replace(T + '/c').name))", "'c'\n"},
      {"Path(T, 'zz').rename(Path(T, 'yy'))",
       "FileNotFoundError: [Errno 2] No such file or directory: " + win_repr(dir_ + "/zz")},
      {"Path(T, 'c').rename(3)",
       "TypeError: argument should be a str or an os.PathLike object where __fspath__ returns a "
       "str, not 'int'"},
      {"p = Path(T)\n(p / 'B').touch()\n(p / 'a b').mkdir()\nprint([q.name for q in p.iterdir()], "
       "list((p / 'a b').iterdir()))",
       "['B', 'a b', 'c'] []\n"},
      {"PosixPath(T, 'c').iterdir()",
       "NotADirectoryError: [Errno 20] Not a directory (os error 20): '" + dir_ + "/c'"},
      {"with Path(T, 'c').open() as f: print(f.read())\nwith Path(T, 'o').open('w', encoding='utf-8') "
       "as f: f.write('x\\n')\nprint(repr(Path(T, 'o').read_bytes()))",
       "1\nb'x\\r\\n'\n"},
  });
  // Only the Posix text keeps the mount's "data:/" form; the Windows text is a host path.
  EXPECT_EQ(run("with PosixPath('data:/m').open('w') as f: f.write('in mount')\n"
                "WindowsPath('data:/m').open()"),
            "FileNotFoundError: [Errno 2] No such file or directory: 'data:\\\\m'");
  // The mount is a sibling of the temporary folder with ".data" added to its name, so a folder
  // ending in /abc is checked through ../abc.data/m.
  EXPECT_EQ(read_file("../" + dir_.substr(dir_.rfind('/') + 1) + ".data/m"), "in mount");
}

TEST_F(PathFs, ResolveAbsoluteExpanduserSamefile) {
  write_file("f", "");
  ASSERT_EQ(::symlink("f", (dir_ + "/ln").c_str()), 0);
  const char* saved = std::getenv("USERPROFILE");
  // The text is copied before setenv runs, since the pointer from getenv may not survive a change
  // to the environment.
  const std::string saved_text = saved ? saved : "";
  ::setenv("USERPROFILE", "/home/who", 1);
  ::setenv("HOME", "/home/other", 1);
  // The two variables differ so that the expected /home/who proves USERPROFILE is the one used. A
  // tilde expands when it is the whole first part: "~u/x" and "/~/x" stay as they are. Without
  // strict, resolve accepts parts that do not exist and removes the dots.
  expect_all({
      {"print(PosixPath(T, 'ln').resolve() == PosixPath(T, 'f'), PosixPath(T, 'x/../y/./z').resolve() == "
       "PosixPath(T, 'y/z'), PosixPath('rel').absolute().is_absolute())",
       "True True True\n"},
      {"PosixPath(T, 'missing').resolve(strict=True)",
       "FileNotFoundError: [Errno 2] No such file or directory: '" + dir_ + "/missing'"},
      {"print(Path('~/x').expanduser(), PosixPath('~/x').expanduser(), Path('~u/x').expanduser(), "
       "Path('/~/x').expanduser(), Path.home())",
       "\\home\\who\\x /home/who/x ~u\\x \\~\\x \\home\\who\n"},
      {"print(Path(T, 'ln').samefile(Path(T, 'f')), Path(T, 'f').samefile(T + '/ln'), "
       "Path(T, 'f').samefile(T))",
       "True True False\n"},
      {"Path(T, 'f').samefile(T + '/none')",
       "FileNotFoundError: [Errno 2] No such file or directory: " + win_repr(dir_ + "/none")},
  });
  ::unsetenv("USERPROFILE");
  // HOME is still set at this point, so the error shows that it is no fallback.
  expect_all({
      {"Path.home()", "RuntimeError: Could not determine home directory."},
      {"Path('~/x').expanduser()", "RuntimeError: Could not determine home directory."},
  });
  // If the variable was absent at the start, it simply stays unset.
  if (saved) ::setenv("USERPROFILE", saved_text.c_str(), 1);
}

TEST_F(PathFs, CwdFollowsTheMachinesWorkingDirectory) {
  // The script's working directory is set through the fixture; the test process does not change
  // its own.
  working_dir_ = dir_;
  // The slice keeps the 12 characters of "WindowsPath(" because the rest varies with the temporary
  // folder.
  EXPECT_EQ(run("print(Path.cwd() == Path(T), repr(Path.cwd())[:12])"),
            "True WindowsPath(\n");
}

}  // namespace
}  // namespace pathlib_test
