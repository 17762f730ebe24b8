// Runs a table of expressions in one vorara-run process: each prints its str() (a tuple of
// several values its repr) or, when it
// raises, "Type: message", and each line is compared with the case's expectation.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run_program.h"

namespace time_tests {

struct Case {
  const char* expr;
  const char* expected;
};

inline std::string script_of(const char* prelude, const std::vector<Case>& cases) {
  std::string code = std::string(prelude) + "\n";
  for (const Case& c : cases)
    code += std::string("try:\n    print((") + c.expr +
            "))\nexcept Exception as e:\n    print(type(e).__name__ + \": \" + str(e))\n";
  return code;
}

// `tz` empty: the environment's zone; otherwise TZ is set for the run.
inline void expect_cases(const char* prelude, const std::vector<Case>& cases,
                         const std::string& tz = "") {
  const std::string runner = std::string(TOLVA_BIN_DIR) + "/vorara-run";
  const std::string code = script_of(prelude, cases);
  const tolva_test::ProgramResult r =
      tz.empty() ? tolva_test::run_program(runner, {"-c", code})
                 : tolva_test::run_program("/usr/bin/env", {"TZ=" + tz, runner, "-c", code});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < r.out.size()) {
    const size_t nl = r.out.find('\n', start);
    lines.push_back(r.out.substr(start, nl - start));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  ASSERT_EQ(lines.size(), cases.size()) << r.out;
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(lines[i], cases[i].expected) << cases[i].expr;
}

}  // namespace time_tests
