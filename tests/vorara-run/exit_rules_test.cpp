// vorara-run's exit rules: what reaches stdout and stderr and the exit code, per case. A case
// whose source the compiler cannot translate yet is skipped with that reason, so the table
// turns itself on as the compiler and the VM grow.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "run_program.h"

namespace {

struct ExitCase {
  const char* name;
  std::vector<std::string> args;
  int exit_code;
  const char* out;        // the whole stdout
  const char* err_last;   // the last stderr line ("" : stderr empty; nullptr: not checked)
};

std::string last_line(const std::string& text) {
  std::string t = text;
  while (!t.empty() && t.back() == '\n') t.pop_back();
  size_t nl = t.rfind('\n');
  return nl == std::string::npos ? t : t.substr(nl + 1);
}

const std::string kFixtures = std::string(TOLVA_SOURCE_DIR) + "/tests/fixtures/vorara-run/imports/";

const ExitCase kCases[] = {
    {"empty_module", {"-c", ""}, 0, "", ""},
    {"pass", {"-c", "pass"}, 0, "", ""},
    {"function_definition", {"-c", "def f():\n    pass\n"}, 0, "", ""},
    {"syntax_error", {"-c", "x = )"}, 1, "", nullptr},
    {"print", {"-c", "print(\"hello\", 1 + 2)"}, 0, "hello 3\n", ""},
    // Hashing recurses natively into nested tuples: deep enough, a RecursionError, never a crash.
    {"hash_of_a_deeply_nested_tuple",
     {"-c", "t = ()\nfor i in range(300000):\n    t = (t,)\ntry:\n    {t: 1}\nexcept RecursionError:\n    pass\nprint('done')"},
     0, "done\n", ""},
    {"uncaught_exception", {"-c", "raise ValueError(\"bad\")"}, 1, "", "ValueError: bad"},
    {"exception_without_message", {"-c", "raise KeyboardInterrupt()"}, 1, "", "KeyboardInterrupt"},
    // The report shows what str() of the exception gives, script __str__ methods included; one
    // that fails in turn leaves the native text, and a caught exception's __str__ never runs.
    {"uncaught_exception_class_str",
     {"-c", "class E(Exception):\n    def __str__(self):\n        return 'e!'\nraise E(1)"}, 1, "", "E: e!"},
    {"uncaught_exception_argument_str",
     {"-c", "class A:\n    def __str__(self):\n        return '温度过高'\ndef f():\n    raise ValueError(A())\nf()"},
     1, "", "ValueError: 温度过高"},
    {"uncaught_exception_str_fails",
     {"-c", "class E(Exception):\n    def __str__(self):\n        raise KeyError('k')\nraise E(1)"}, 1, "", "E: 1"},
    {"caught_exception_str_not_called",
     {"-c", "class E(Exception):\n    def __str__(self):\n        print('str')\n        return 'e'\ntry:\n    raise E()\nexcept E:\n    pass\nraise ValueError('v')"},
     1, "", "ValueError: v"},
    {"output_before_traceback", {"-c", "print(\"first\")\nraise RuntimeError(\"then\")"}, 1, "first\n",
     "RuntimeError: then"},
    {"system_exit_integer", {"-c", "raise SystemExit(3)"}, 3, "", ""},
    {"system_exit_empty", {"-c", "raise SystemExit()"}, 0, "", ""},
    {"system_exit_none", {"-c", "raise SystemExit(None)"}, 0, "", ""},
    {"system_exit_text", {"-c", "raise SystemExit(\"停止\")"}, 1, "", "停止"},
    {"script_arguments", {"-c", "import sys\nprint(sys.argv)", "a", "b"}, 0, "['-c', 'a', 'b']\n", ""},
    {"main_module_name", {"-c", "print(__name__)"}, 0, "__main__\n", ""},
    {"cancelled", {"--cancel-after-ms", "200", "-c", "while True:\n    pass"}, 1, "", "host cancelled"},
    {"imports_beside_the_file", {kFixtures + "main.py"}, 0, "helper 42\n", ""},
    {"imported_function_defaults", {kFixtures + "uses_defaults.py"}, 0, "a- b+ C-!\n", ""},
    {"missing_module", {kFixtures + "missing.py"}, 1, "", "ModuleNotFoundError: No module named 'no_such_module'"},
    {"module_name_not_a_path", {kFixtures + "escape.py"}, 1, "",
     "ModuleNotFoundError: No module named '../imports/helper'"},
    {"unknown_profile", {"--profile", "huge", "-c", "pass"}, 2, "", nullptr},
    {"profile_is_case_sensitive", {"--profile", "Max", "-c", "pass"}, 2, "", nullptr},
    {"no_program", {}, 2, "", nullptr},
    {"unknown_option", {"--fast", "-c", "pass"}, 2, "", nullptr},
    {"bad_cancel_delay", {"--cancel-after-ms", "soon", "-c", "pass"}, 2, "", nullptr},
    {"missing_file", {kFixtures + "no_such_file.py"}, 2, "", "vorara-run: 无法读取文件：" },
};

void PrintTo(const ExitCase& c, std::ostream* os) { *os << c.name; }

class ExitRules : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ExitRules, OutputAndExitCode) {
  const ExitCase& c = GetParam();
  tolva_test::ProgramResult r = tolva_test::run_program("vorara-run", c.args);
  EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
  EXPECT_EQ(r.out, c.out) << r.err;
  if (c.err_last && *c.err_last == '\0') {
    EXPECT_EQ(r.err, "");
  } else if (c.err_last) {
    EXPECT_EQ(last_line(r.err).rfind(c.err_last, 0), 0u) << r.err;
  }
  if (c.exit_code == 2) {
    EXPECT_TRUE(r.err.find("usage: vorara-run") != std::string::npos || r.err.find("无法读取文件") != std::string::npos)
        << r.err;
  }
}

INSTANTIATE_TEST_SUITE_P(VoraraRun, ExitRules, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(VoraraRun, NativeRecursionEndsInRecursionErrorOnASmallStack) {
  // Generators nested by sum() resume one another natively: on a 1 MB stack (the Windows
  // default) the guard raises RecursionError long before the stack runs out, bounded or not.
  const auto nested = [](int depth) {
    return "def tree(n):\n    if n == 0:\n        yield 0\n        return\n    yield sum(tree(n - 1))\n"
           "print(sum(tree(" + std::to_string(depth) + ")))\n";
  };
  const std::string deep = nested(900);
  const std::string unbounded = "def tree(n):\n    yield from tree(n - 0)\nfor x in tree(1):\n    print(x)\n";
  // Under the stack the tests run with, a shallower nesting completes: each level costs several
  // native frames, and far more of them under the sanitizers.
  {
    const std::string line = std::string("exec ") + TOLVA_BIN_DIR + "/vorara-run -c \"$0\"";
    tolva_test::ProgramResult r = tolva_test::run_program("/bin/sh", {"-c", line, nested(60)});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "0\n");
  }
  for (const std::string* code : {&deep, &unbounded}) {
    for (const std::string limit : {"ulimit -s 1024 && ", ""}) {
      if (code == &deep && limit.empty()) continue;
      const std::string line = limit + "exec " + TOLVA_BIN_DIR + "/vorara-run -c \"$0\"";
      tolva_test::ProgramResult r = tolva_test::run_program("/bin/sh", {"-c", line, *code});
      EXPECT_EQ(r.exit_code, 1) << limit << "\n" << r.err;
      EXPECT_EQ(last_line(r.err), "RecursionError: maximum recursion depth exceeded") << limit;
    }
  }
  // yield from and next() resume in the running loop: the same nesting completes on the small
  // stack too.
  for (const std::string step : {"yield from tree(n - 1)", "yield next(tree(n - 1))"}) {
    const std::string chained = "def tree(n):\n    if n == 0:\n        yield 0\n        return\n    " +
                                step + "\nprint(sum(tree(900)))\n";
    const std::string line = std::string("ulimit -s 1024 && exec ") + TOLVA_BIN_DIR + "/vorara-run -c \"$0\"";
    tolva_test::ProgramResult r = tolva_test::run_program("/bin/sh", {"-c", line, chained});
    EXPECT_EQ(r.exit_code, 0) << step << "\n" << r.err;
    EXPECT_EQ(r.out, "0\n") << step;
  }
}

TEST(VoraraRun, MemoryRunningOutIsAMemoryErrorAndKeepsTheOutput) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limit allows";
#else
  // Under a 2 GB address-space limit each loop runs the process out of memory: a list that
  // grows in a function, a str doubling, a bytearray extended by itself, an int power (GMP's
  // own allocations). Each is a MemoryError
  // that its handler catches; the last one, at module level, ends the run with exit 1 and a
  // traceback, and what was printed before stays printed.
  const std::string code =
      "print('start', flush=False)\n"
      "def fill():\n    xs = []\n    while True:\n        xs.append([len(xs)])\n"
      "try:\n    fill()\nexcept MemoryError as e:\n    print('caught', type(e).__name__, repr(str(e)))\n"
      "s = 'a'\ntry:\n    while True:\n        s += s\nexcept MemoryError:\n    print('str', len(s) > 1000)\n"
      "s = None\nb = bytearray(b'x')\ntry:\n    while True:\n        b.extend(b)\n"
      "except MemoryError:\n    print('bytearray')\nb = None\n"
      "x = 3 << 16000000\ntry:\n    x = x ** 2000\nexcept MemoryError:\n    print('int')\nx = None\n"
      "xs = []\nwhile True:\n    xs.append(len(xs))\n";
  const std::string line = std::string("ulimit -v 2000000 && exec ") + TOLVA_BIN_DIR + "/vorara-run -c \"$0\"";
  tolva_test::ProgramResult r = tolva_test::run_program("/bin/sh", {"-c", line, code});
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_EQ(r.out, "start\ncaught MemoryError ''\nstr True\nbytearray\nint\n") << r.err;
  EXPECT_EQ(last_line(r.err), "MemoryError") << r.err;
  EXPECT_EQ(r.err.rfind("Traceback (most recent call last):", 0), 0u) << r.err;
#endif
}

TEST(VoraraRun, LongNonDecimalLiterals) {
  // Hexadecimal, octal and binary literals of thousands of digits, converted by the compiler
  // (quadratic once: 200,000 hexadecimal digits took seconds).
  const std::string path = testing::TempDir() + "long_literals.py";
  {
    std::ofstream out(path);
    out << "x = 0x" << std::string(200000, 'f') << "\ns = str(x)\n"
        << "print(len(s), s[:12], s[-12:], x == (1 << 800000) - 1, 0o" << std::string(1000, '7')
        << " % 1000003, 0b" << std::string(5000, '1') << " % 1000003)\n";
  }
  tolva_test::ProgramResult r = tolva_test::run_program("vorara-run", {path});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "240824 992044571449 546555109375 True 126844 91277\n");
  std::remove(path.c_str());
}

TEST(VoraraRun, WritesOfFilesLeftOpenReachTheDiskWhenTheRunEnds) {
  // The run ends without freeing its objects one by one; files left open are still flushed
  // and closed, text and binary, among many other live objects.
  const std::string dir = testing::TempDir();
  const std::string code = "keep = [str(i) for i in range(100000)]\n"
                           "t = open(r'" + dir + "left_open.txt', 'w', encoding='utf-8')\n"
                           "t.write('温度 ' * 3000)\n"
                           "b = open(r'" + dir + "left_open.bin', 'wb')\n"
                           "b.write(bytes(range(256)) * 40)\n"
                           "print(len(keep))\n";
  tolva_test::ProgramResult r = tolva_test::run_program("vorara-run", {"-c", code});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "100000\n");
  std::string expected_text;
  for (int i = 0; i < 3000; ++i) expected_text += "温度 ";
  std::string expected_bytes;
  for (int k = 0; k < 40; ++k)
    for (int i = 0; i < 256; ++i) expected_bytes += static_cast<char>(i);
  for (const auto& [name, expected] : {std::pair{"left_open.txt", expected_text},
                                       std::pair{"left_open.bin", expected_bytes}}) {
    std::ifstream in(dir + name, std::ios::binary);
    const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(got, expected) << name;
    std::remove((dir + name).c_str());
  }
}

TEST(VoraraRun, EnvironmentSecretsStayHiddenEveryWay) {
  const std::string code =
      "import os\n"
      "print(os.getenv('TOLVA_AI_KEY'), os.getenv('tolva_ai_key'), os.getenv('TOLVA_AI_KEY', 'd'))\n"
      "print(os.environ.get('TOLVA_AI_KEY'), 'TOLVA_AI_KEY' in os.environ, 'TOLVA_AI_KEY' in dict(os.environ))\n"
      "print('TOLVA_AI_KEY' in os.environ.copy(), 'sk-' in repr(os.environ), os.getenv('TOLVA_SEEN'))\n";
  tolva_test::ProgramResult r = tolva_test::run_program(
      "/usr/bin/env", {"TOLVA_AI_KEY=sk-123", "TOLVA_SEEN=yes", std::string(TOLVA_BIN_DIR) + "/vorara-run", "-c", code});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "None None d\nNone False False\nFalse False yes\n");
}

TEST(VoraraRun, SyntaxErrorIsRenderedDiagnostic) {
  tolva_test::ProgramResult r = tolva_test::run_program("vorara-run", {"-c", "x = )"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.err.find("<string>:1:5: error[VP_SYNTAX_001]"), std::string::npos) << r.err;
}

TEST(VoraraRun, StatsLine) {
  tolva_test::ProgramResult r = tolva_test::run_program("vorara-run", {"--stats", "-c", "pass"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "");
  const std::string line = last_line(r.err);
  EXPECT_EQ(line.rfind("stats: instructions=", 0), 0u) << r.err;
  for (const char* key : {" heap_allocs=", " cxx_allocs=", " collections=", " nested_runs=",
                          " inline_cache_hits=", " inline_cache_misses=", " peak_stack=",
                          " peak_frames="})
    EXPECT_NE(line.find(key), std::string::npos) << key;
  // The tool's own C++ allocations (compiling, loading) are counted.
  EXPECT_EQ(line.find(" cxx_allocs=0 "), std::string::npos) << line;
}

}  // namespace
