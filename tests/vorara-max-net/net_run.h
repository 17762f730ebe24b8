// Helpers of the network-module tests: tables of expressions run in one vorara-run process,
// and a peer process started for one test and stopped with it.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "held_port.h"
#include "peer_process.h"
#include "run_program.h"

namespace net_test {

struct Case {
  std::string expr;
  std::string expected;  // str() of the value (repr for a tuple), or "Type: message"
};

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t nl = text.find('\n', start);
    lines.push_back(text.substr(start, nl - start));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return lines;
}

inline tolva_test::ProgramResult run_script(const std::string& code, const std::vector<std::string>& env = {}) {
  const std::string runner = std::string(TOLVA_BIN_DIR) + "/vorara-run";
  if (env.empty()) return tolva_test::run_program(runner, {"-c", code});
  std::vector<std::string> args = env;
  args.push_back(runner);
  args.push_back("-c");
  args.push_back(code);
  return tolva_test::run_program("/usr/bin/env", args);
}

// Each case's expression after `prelude`, in order, in one process; every line compared.
inline void expect_cases(const std::string& prelude, const std::vector<Case>& cases,
                         const std::vector<std::string>& env = {}) {
  std::string code = prelude + "\n";
  for (const Case& c : cases)
    code += "try:\n    print((" + c.expr +
            "))\nexcept Exception as e:\n    print(type(e).__name__ + \": \" + str(e))\n";
  const tolva_test::ProgramResult r = run_script(code, env);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::vector<std::string> lines = lines_of(r.out);
  ASSERT_EQ(lines.size(), cases.size()) << r.out;
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(lines[i], cases[i].expected) << cases[i].expr;
}

using Peer = tolva_test::PeerProcess;

// A port that refuses connections while the test holds it (a script's bind listens at once).
using tolva_test::HeldPort;

}  // namespace net_test
