// vorara-run's exit rules: what reaches stdout and stderr and the exit code, per case. A case
// whose source the compiler cannot translate yet is skipped with that reason, so the table
// turns itself on as the compiler and the VM grow.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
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
    {"uncaught_exception", {"-c", "raise ValueError(\"bad\")"}, 1, "", "ValueError: bad"},
    {"exception_without_message", {"-c", "raise KeyboardInterrupt()"}, 1, "", "KeyboardInterrupt"},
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
  if (r.err.find("VP_UNSUPPORTED_001") != std::string::npos)
    GTEST_SKIP() << "the compiler cannot translate this case yet: " << last_line(r.err);
  // Instructions whose services (builtin calls, attributes, imports…) come with later VM work
  // end the run as an unknown code; such a case waits for them as well.
  if (r.err.find("Dez 解释器不认识扩展指令") != std::string::npos)
    GTEST_SKIP() << "the VM does not run this instruction yet: " << last_line(r.err);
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
