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

// A program started for one test; its first stdout line is read (a peer's port) and it is
// stopped when the test ends.
class Peer {
 public:
  explicit Peer(const std::vector<std::string>& argv) {
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      close(out[0]);
      close(out[1]);
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
    close(out[1]);
    FILE* f = fdopen(out[0], "r");
    char buf[64] = {};
    if (f && fgets(buf, sizeof buf, f)) first_line_ = buf;
    while (!first_line_.empty() && first_line_.back() == '\n') first_line_.pop_back();
    if (f) fclose(f);
  }
  ~Peer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;
  const std::string& first_line() const { return first_line_; }

 private:
  pid_t pid_ = -1;
  std::string first_line_;
};

}  // namespace net_test
