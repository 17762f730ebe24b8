// open() and file objects: newline translation both ways, modes and their errors, reads by
// size and line, the mounts, closing and the error texts of the host and the mounts.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "sysmods_fixture.h"

namespace sysmods_test {
namespace {

using Files = ScriptTest;

TEST_F(Files, ReadingTranslatesNewlinesUnlessNewlineIsGiven) {
  write_file("crlf.txt", "\r\na\rb\r\n");
  write_file("bom.txt", "\xEF\xBB\xBFhi\r\n");
  expect_all({
      {"print(repr(open(T + '/crlf.txt').read()))", "'\\na\\nb\\n'\n"},
      {"print(repr(open(T + '/crlf.txt', newline='').read()))", "'\\r\\na\\rb\\r\\n'\n"},
      {"print(repr(open(T + '/crlf.txt', 'rb').read()))", "b'\\r\\na\\rb\\r\\n'\n"},
      {"print(repr(open(T + '/bom.txt', encoding='UTF_8').read()))", "'hi\\n'\n"},
      {"print([l for l in open(T + '/crlf.txt')])", "['\\n', 'a\\n', 'b\\n']\n"},
  });
}

TEST_F(Files, HostTextWritesStoreCrLfAndMountedWritesStoreLf) {
  EXPECT_EQ(run("f = open(T + '/w.txt', 'w')\nprint(f.write('a\\nb'))\nf.close()\n"
                "open('data:/w.txt', 'w').write('a\\nb')\n"
                "g = open(T + '/n.txt', 'w', newline='')\ng.write('a\\nb')\ng.close()\n"
                "h = open(T + '/a.txt', 'a')\nh.write('1')\nh.close()\n"
                "h = open(T + '/a.txt', 'a')\nh.writelines(['2', '3'])\nh.close()\n"),
            "3\n");
  EXPECT_EQ(read_file("w.txt"), "a\r\nb");
  EXPECT_EQ(read_file("data/w.txt"), "a\nb");
  EXPECT_EQ(read_file("n.txt"), "a\nb");
  EXPECT_EQ(read_file("a.txt"), "123");
}

TEST_F(Files, ReadsBySizeAndLine) {
  write_file("t.txt", "ab\xC3\xA9\nline2\nend");
  write_file("b.bin", std::string("\x00\x01\n\x02", 4));
  expect_all({
      {"f = open(T + '/t.txt')\nprint(f.read(2), f.read(1), repr(f.readline(1)), f.readlines())",
       "ab é '\\n' ['line2\\n', 'end']\n"},
      {"f = open(T + '/t.txt')\nprint(repr(f.read(-1)), repr(f.read()), repr(f.readline()))",
       "'abé\\nline2\\nend' '' ''\n"},
      {"f = open(T + '/t.txt')\nprint(repr(f.read(10**30)))", "'abé\\nline2\\nend'\n"},
      {"f = open(T + '/b.bin', 'rb')\nprint(f.read(1), f.readline(), f.readlines())",
       "b'\\x00' b'\\x01\\n' [b'\\x02']\n"},
      {"f = open('mem:/m.txt', 'w')\nprint(repr(f.read()), f.readlines())", "'' []\n"},
  });
}

// A read takes from the file about what it returns: a 2.1 GB file (sparse: it costs no disk)
// reads its first bytes and lines, on the host and in a mount, where open() once read it whole
// or refused it as too large; only a read of the whole rest meets the size limit.
TEST_F(Files, ReadsTakeAboutWhatTheyReturn) {
  const auto sparse = [&](const std::string& name, const std::string& head, uint64_t size) {
    write_file(name, head);
    ASSERT_EQ(::truncate((dir_ + "/" + name).c_str(), static_cast<off_t>(size)), 0);
  };
  sparse("big.bin", "head\nline2\n", 2'100'000'000);
  sparse("data/big.txt", "\xEF\xBB\xBFhé\r\nline2\n", 2'100'000'000);
  struct rusage before {};
  ::getrusage(RUSAGE_SELF, &before);
  expect_all({
      {"f = open(T + '/big.bin', 'rb')\nprint(f.read(4), f.readline(), f.readline(), len(f.read(10)))",
       "b'head' b'\\n' b'line2\\n' 10\n"},
      {"f = open('data:/big.txt')\nprint(repr(f.read(2)), repr(f.readline()), repr(f.readline()), len(f.read(100000)))",
       "'hé' '\\n' 'line2\\n' 100000\n"},
      {"f = open(T + '/big.bin')\nprint(repr(next(f)), repr(f.readline()))", "'head\\n' 'line2\\n'\n"},
      {"open(T + '/big.bin', 'rb').read()",
       "OSError: [Errno 27] File too large (os error 27): '" + dir_ + "/big.bin'"},
  });
  struct rusage after {};
  ::getrusage(RUSAGE_SELF, &after);
  // The reads above hold a few pieces, and the whole read is refused by the file's size.
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64L << 10);

  // Pieces meet inside a character, a CR LF and the BOM; a bad byte far into the file fails the
  // read that reaches it, at its offset in the file.
  std::string text(65535, 'a');
  text += "\xC3\xA9";  // é across the first piece's end
  text += std::string(65536 - 2, 'b') + "\r\n";  // CR LF across the second's
  write_file("pieces.txt", text + "end");
  write_file("late.txt", std::string(100000, 'x') + "\xFF");
  write_file("bom.txt", "\xEF\xBB");
  expect_all({
      {"s = open(T + '/pieces.txt').read()\nprint(len(s), s[65535], repr(s[-5:]), s.count('\\r'))",
       "131074 é 'b\\nend' 0\n"},
      {"f = open(T + '/late.txt')\nprint(len(f.read(10)))\nf.read()",
       "10\nUnicodeDecodeError: 'utf-8' codec can't decode byte at position 100000"},
      {"print(repr(open(T + '/bom.txt', 'rb').read()))", "b'\\xef\\xbb'\n"},
      {"open(T + '/bom.txt').read()", "UnicodeDecodeError: 'utf-8' codec can't decode byte at position 0"},
  });
}

// The project folder is read-only to scripts by any path: its full path, "..", or a link into
// it; its data folder inside it and everything outside it stay writable.
TEST_F(Files, HostPathsIntoTheProjectAreReadOnly) {
  project_is_folder_ = true;
  std::filesystem::create_directories(dir_ + "/forms/Main");
  std::filesystem::create_directories(dir_ + "-out");
  std::filesystem::create_directory_symlink(dir_ + "/forms", dir_ + "-out/link");
  const std::string refused = "PermissionError: 写不了 ";
  const std::string why = "：工程文件夹对脚本是只读的，请写到 data:/ 里";
  std::string windows_text = dir_;  // pathlib names the path with Windows separators
  std::replace(windows_text.begin(), windows_text.end(), '/', '\\');
  for (const std::string& path : {dir_ + "/forms/Main/x.txt", dir_ + "/data/../forms/x.txt", dir_ + "-out/link/x.txt"})
    EXPECT_EQ(run("open('" + path + "', 'w')"), refused + path + why) << path;
  expect_all({
      {"import os\nos.mkdir(T + '/forms/New')", refused + dir_ + "/forms/New" + why},
      {"import os\nos.remove(T + '/forms/Main')", refused + dir_ + "/forms/Main" + why},
      {"import os\nos.rename(T + '/data', T + '/gone')", refused + dir_ + "/gone" + why},
      {"from pathlib import Path\nPath(T + '/forms/p.txt').write_text('x')", refused + windows_text + "\\forms\\p.txt" + why},
      {"f = open(T + '/data/ok.txt', 'w')\nprint(f.write('ok'))\nf.close()\nprint(open('data:/ok.txt').read())",
       "2\nok\n"},
      {"f = open(T + '-out/free.txt', 'w')\nprint(f.write('x'))", "1\n"},
  });
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/forms/Main/x.txt"));
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/forms/x.txt"));
  std::filesystem::remove_all(dir_ + "-out");
}

TEST_F(Files, ClosingAndContextUse) {
  expect_all({
      {"with open(T + '/c.txt', 'w') as f:\n    f.write('x')\nprint(f.closed, f.name == T + '/c.txt', f.mode)",
       "True True w\n"},
      {"f = open(T + '/c.txt', 'w')\nf.close()\nf.close()\nf.writelines([])\nprint(f.closed)\nf.read()",
       "True\nValueError: I/O operation on closed file."},
      {"f = open(T + '/c.txt', 'w')\nf.close()\nf.write('x')", "ValueError: I/O operation on closed file."},
      {"for l in open(T + '/c.txt', 'w'):\n    pass", "OSError: not readable"},
  });
}

TEST_F(Files, OpenRefusesBadArguments) {
  write_file("e.txt", "x");
  write_file("bad.txt", "abcde\xFFz");
  expect_all({
      {"open('a.txt', 'rw')", "ValueError: invalid mode: 'rw'"},
      {"open('a.txt', '')", "ValueError: invalid mode: ''"},
      {"open('a.txt', 'b')", "ValueError: invalid mode: 'b'"},
      {"open('a.txt', 'rbt')", "ValueError: invalid mode: 'rbt'"},
      {"open('a.txt', 'rq')", "ValueError: invalid mode: 'rq'"},
      {"open('a.txt', 'r+')", "ValueError: open() 的模式 r+ 还不支持（读写模式在以后）"},
      {"open('a.txt', encoding='gbk')", "LookupError: VoraRa Dez 只支持 UTF-8 编码，不是 gbk"},
      {"open('a.bin', 'rb', encoding='utf-8')",
       "ValueError: binary mode doesn't take an encoding argument"},
      {"open('a.bin', 'wb', newline='')", "ValueError: binary mode doesn't take a newline argument"},
      {"open('a.txt', buffering=1)", "TypeError: open() got an unexpected keyword argument 'buffering'"},
      {"open(file='x')", "TypeError: open() got an unexpected keyword argument 'file'"},
      {"open()", "TypeError: open() 的参数个数不对"},
      {"open(3)", "TypeError: open()：expected str, not int"},
      {"open('a', 5)", "TypeError: open() 的 mode：expected str, not int"},
      {"open('missing.txt')",
       "FileNotFoundError: [Errno 2] No such file or directory: 'missing.txt'"},
      {"open(T + '/bad.txt')",
       "UnicodeDecodeError: 'utf-8' codec can't decode byte at position 5"},
      {"open('C:/x.txt')", "OSError: [Errno 22] Invalid argument (os error 22): 'C:/x.txt'"},
      {"open('data:/nope/x.txt')",
       "FileNotFoundError: [NotFound:fs.open] (os=2) No such file or directory: 'data:/nope/x.txt'"},
      {"open('user:/x.txt')",
       "OSError: [Unsupported:fs.read] mount scheme 'user:/' is not mounted: 'user:/x.txt'"},
  });
  EXPECT_EQ(run("open(T + '/e.txt', 'x')"),
            "FileExistsError: [Errno 17] File exists: '" + dir_ + "/e.txt'");
  EXPECT_EQ(run("open(T + '/e.txt', 'rb', encoding=None).read()"), "");
  EXPECT_EQ(run("print(open(T + '/e.txt', 'r', 'UTF_8').read())"), "x\n");
}

// A host path opens a regular file or a character device: /dev/null reads empty and takes
// writes, a device that never ends (/dev/zero) gives what a binary read asks and fails only a
// read to its end (or a text open, which decodes it whole) with EFBIG, and a FIFO without a
// peer is refused rather than holding the script (and its session) in open().
TEST_F(Files, HostPathsOpenRegularFilesAndDevices) {
  ASSERT_EQ(::mkfifo((dir_ + "/pipe").c_str(), 0600), 0);
  const std::string refused = "OSError: [Errno 22] not a regular file: ";
  expect_all({
      {"print(repr(open('/dev/null').read()), open('/dev/null', 'rb').read())", "'' b''\n"},
      {"print(open('/dev/null', 'w').write('abc'), open('/dev/null', 'ab').write(b'x'))", "3 1\n"},
      {"f = open('/dev/zero', 'rb')\nprint(f.read(1), f.read(3), len(f.read(200000)), f.read(0), "
       "len(open('/dev/urandom', 'rb').read(16)))",
       "b'\\x00' b'\\x00\\x00\\x00' 200000 b'' 16\n"},
      {"open('/dev/zero', 'rb').read()", "OSError: [Errno 27] File too large (os error 27): '/dev/zero'"},
      {"open('/dev/zero', 'rb').readline()", "OSError: [Errno 27] File too large (os error 27): '/dev/zero'"},
      {"open('/dev/zero').read(1)", "OSError: [Errno 27] File too large (os error 27): '/dev/zero'"},
      {"import errno\ntry:\n    open('/dev/zero', 'rb').read(2**40)\nexcept OSError as e:\n    print(e.errno == errno.EFBIG)",
       "True\n"},
      {"print(open('/dev/null', 'rb').readlines(), open('/dev/null', 'rb').readline())", "[] b''\n"},
      {"open(T + '/pipe').read()", refused + "'" + dir_ + "/pipe'"},
      {"open(T + '/pipe', 'rb').read(1)", refused + "'" + dir_ + "/pipe'"},
      {"open(T + '/pipe', 'a')", "OSError: [Errno 6] No such device or address (os error 6): '" + dir_ + "/pipe'"},
      {"import pathlib\nprint(pathlib.Path('/dev/null').write_text('x'), pathlib.Path('/dev/null').read_bytes())",
       "1 b''\n"},
  });
  for (const char* code : {"import pathlib\npathlib.Path(T + '/pipe').read_text()",
                           "import pathlib\npathlib.Path(T + '/pipe').read_bytes()"}) {
    const std::string out = run(code);
    EXPECT_EQ(out.rfind("OSError: ", 0), 0u) << code << ": " << out;
    EXPECT_NE(out.find("not a regular file"), std::string::npos) << code << ": " << out;
  }
  // A folder is still told as a folder.
  EXPECT_EQ(run("open(T).read()"), "OSError: [Errno 21] Is a directory (os error 21): '" + dir_ + "'");
  // Regular files and the kernel's own (empty-sized) files still read to their end.
  write_file("r.txt", "abc");
  EXPECT_EQ(run("print(open(T + '/r.txt', 'rb').read(2))"), "b'ab'\n");
  EXPECT_EQ(run("print(len(open('/sys/devices/system/cpu/online').read()) > 0)"), "True\n");
  // A file beyond the whole-read size opens and reads as far as asked; a whole read of it is
  // refused with its true errno, before anything more is read.
  ASSERT_EQ(::truncate((dir_ + "/r.txt").c_str(), off_t{1} << 31), 0);
  EXPECT_EQ(run("import errno\nf = open(T + '/r.txt', 'rb')\nprint(f.read(2))\ntry:\n    f.read()\n"
                "except OSError as e:\n    print(e.errno == errno.EFBIG, e)"),
            "b'ab'\nTrue [Errno 27] File too large (os error 27): '" + dir_ + "/r.txt'\n");
}

// The process files hold the runtime's environment (its secrets) and memory: no path, link or
// folder listing reaches them, for reading or writing.
TEST_F(Files, ProcessFilesAreRefused) {
  ASSERT_EQ(::symlink("/proc/self/environ", (dir_ + "/env").c_str()), 0);
  ASSERT_EQ(::symlink("/proc", (dir_ + "/p").c_str()), 0);
  const std::string denied =
      "PermissionError: [Errno 13] Permission denied (process files under /proc are not open to "
      "scripts): ";
  for (const std::string& path : std::vector<std::string>{
           "/proc/self/environ", "/proc/self/mem", "\\proc\\self\\environ",
        "/proc/../proc/self/environ", "//proc/" + std::to_string(::getppid()) + "/environ",
        "/proc/thread-self/environ", dir_ + "/env", dir_ + "/p/self/environ"}) {
    for (const char* mode : {"r", "rb", "w", "a"}) {
      // A write may already be refused by the file's own mode; either way it is denied.
      const std::string out = run("open(r'" + path + "', '" + mode + "')");
      const std::string expected = mode[0] == 'r' ? denied : "PermissionError: [Errno 13] ";
      EXPECT_EQ(out.rfind(expected, 0), 0u) << path << " " << mode << ": " << out;
    }
  }
  for (const char* code :
       {"import os\nos.listdir('/proc')", "import os\nos.listdir('/proc/self/fd')",
        "import pathlib\npathlib.Path('/proc/self/environ').read_bytes()"}) {
    const std::string out = run(code);
    EXPECT_EQ(out.rfind("PermissionError: ", 0), 0u) << code << ": " << out;
  }
}

TEST_F(Files, MethodErrors) {
  write_file("r.txt", "x");
  expect_all({
      {"open(T + '/r.txt').write('z')", "OSError: not writable"},
      {"open(T + '/w.txt', 'w').read()", "OSError: not readable"},
      {"open(T + '/w.txt', 'w').write(b'z')", "TypeError: write() argument must be str, not bytes"},
      {"open(T + '/w.txt', 'wb').write('z')",
       "TypeError: a bytes-like object is required, not 'str'"},
      {"open(T + '/w.txt', 'w').write('a', 'b')", "TypeError: write() takes exactly one argument"},
      {"open(T + '/w.txt', 'w').writelines(5)", "TypeError: 'int' object is not iterable"},
      {"open(T + '/r.txt').seek(0)",
       "AttributeError: '_io.TextIOWrapper' object has no attribute 'seek'"},
  });
}

}  // namespace
}  // namespace sysmods_test
