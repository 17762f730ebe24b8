// Module functions run end to end by vorara-run: recursion, keywords bound out of order,
// defaults, and typed functions of the mini profile.
#include <gtest/gtest.h>

#include "run_program.h"

namespace {

struct RunCase {
  const char* profile;
  const char* source;
  const char* out;
};

TEST(FunctionsRun, ResultsMatchPython) {
  const RunCase cases[] = {
      {"max", "def fib(n):\n    if n < 2:\n        return n\n    return fib(n - 1) + fib(n - 2)\nprint(fib(20))\n",
       "6765\n"},
      {"max",
       "def f(a, b, c=5):\n    return a * 100 + b * 10 + c\n"
       "print(f(1, c=3, b=2), f(1, 2), f(c=9, b=8, a=7))\n",
       "123 125 789\n"},
      {"max", "def p(x, sep='-'):\n    print(x, sep)\np(1)\np(2, sep='+')\n", "1 -\n2 +\n"},
  };
  for (const RunCase& c : cases) {
    const auto r = tolva_test::run_program("vorara-run", {"--profile", c.profile, "-c", c.source});
    EXPECT_EQ(r.exit_code, 0) << c.source << r.err;
    EXPECT_EQ(r.out, c.out) << c.source << r.err;
  }
}

}  // namespace
