// The data-module tests' helper: one-line programs through vorara-run, checked by their
// stdout or by the last line of stderr.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "run_program.h"

namespace data_test {

struct Outcome {
  int exit_code = 0;
  std::string out;
  std::string last_err;  // the last stderr line: "Kind: message" for an uncaught exception
};

inline Outcome run(const std::string& code) {
  tolva_test::ProgramResult r = tolva_test::run_program("vorara-run", {"-c", code});
  std::string err = r.err;
  while (!err.empty() && err.back() == '\n') err.pop_back();
  const size_t nl = err.rfind('\n');
  return {r.exit_code, r.out, nl == std::string::npos ? err : err.substr(nl + 1)};
}

// A program that prints; its output, or the error that stopped it.
inline std::string output(const std::string& code) {
  Outcome o = run(code);
  return o.exit_code == 0 ? o.out : "exit " + std::to_string(o.exit_code) + ": " + o.last_err;
}

// A program expected to fail: "Kind: message" of its uncaught exception.
inline std::string failure(const std::string& code) {
  Outcome o = run(code);
  return o.exit_code == 1 ? o.last_err : "exit " + std::to_string(o.exit_code) + ": " + o.out;
}

struct ErrorCase {
  const char* code;
  const char* error;  // "Kind: message"
};

inline void expect_failures(std::string_view prelude, std::initializer_list<ErrorCase> cases) {
  for (const ErrorCase& c : cases)
    EXPECT_EQ(failure(std::string(prelude) + c.code), c.error) << c.code;
}

}  // namespace data_test
