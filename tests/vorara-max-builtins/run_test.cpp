// The builtins through vorara-run: messages on stderr and exit codes of one-line programs.
#include <gtest/gtest.h>

#include "run_program.h"

namespace {

// Runs vorara-run once for each table row and compares the exit code, all of stdout and the last
// line of stderr. last_line drops trailing newlines before it looks for the last one left, so
// lines above the error message are not compared, and text without a newline comes back whole.
std::string last_line(const std::string& text) {
  std::string t = text;
  while (!t.empty() && t.back() == '\n') t.pop_back();
  const size_t nl = t.rfind('\n');
  return nl == std::string::npos ? t : t.substr(nl + 1);
}

TEST(BuiltinsRun, OneLinePrograms) {
  // The assert row is silent when all three comparisons hold; "%08.3f" puts its zeros after the
  // sign, giving eight characters.
  const struct {
    const char* code;
    int exit_code;
    const char* out;
    const char* err_last;
  } cases[] = {
      {"print(1, foo=2)", 1, "", "TypeError: print() got an unexpected keyword argument 'foo'"},
      {"\"%(a\" % {}", 1, "", "ValueError: incomplete format key"},
      {"assert int(\"ff\", base=16) == 255 and round(2.675, 2) == 2.67 and \"%08.3f\" % -3.14159 == \"-003.142\"",
       0, "", ""},
      {"print(abs(-3), divmod(7, 2), pow(2, 10, 1000), hex(-255), chr(20013), ord('a'))", 0,
       "3 (3, 1) 24 -0xff 中 97\n", ""},
      {"print(abs())", 1, "", "TypeError: abs() takes exactly 1 argument (0 given)"},
  };
  for (const auto& c : cases) {
    tolva_test::ProgramResult r = tolva_test::run_program("vorara-run", {"-c", c.code});
    EXPECT_EQ(r.exit_code, c.exit_code) << c.code << "\n" << r.err;
    EXPECT_EQ(r.out, c.out) << c.code;
    EXPECT_EQ(last_line(r.err), c.err_last) << c.code;
  }
}

}  // namespace
