// Module functions run end to end by vorara-run, against the output CPython gives. A case whose
// instructions the VM cannot run yet is skipped with that reason, so the table turns itself on
// as the machine grows.
#include <gtest/gtest.h>

#include <ostream>

#include "run_program.h"

namespace {

struct RunCase {
  const char* name;
  const char* source;
  const char* out;
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

const RunCase kCases[] = {
    {"recursion", "def fib(n):\n    if n < 2:\n        return n\n    return fib(n - 1) + fib(n - 2)\nprint(fib(20))\n",
     "6765\n"},
    {"keywords_in_any_order",
     "def f(a, b, c=5):\n    return a * 100 + b * 10 + c\nprint(f(1, c=3, b=2), f(1, 2), f(c=9, b=8, a=7))\n",
     "123 125 789\n"},
    {"literal_defaults", "def p(x, sep='-'):\n    print(x, sep)\np(1)\np(2, sep='+')\n", "1 -\n2 +\n"},
    {"evaluated_default_once",
     "def mk():\n    print('made')\n    return []\ndef add(x, into=mk()):\n    into.append(x)\n    return into\n"
     "print(add(1), add(2))\n",
     "made\n[1, 2] [1, 2]\n"},
    {"global_declaration", "n = 0\ndef bump():\n    global n\n    n += 1\nbump()\nbump()\nprint(n)\n", "2\n"},
    // These need function objects, calls of objects and imports in the machine.
    {"decorator_replaces",
     "def other():\n    return 'other'\ndef swap(fn):\n    return other\n@swap\ndef f():\n    return 'f'\nprint(f())\n",
     "other\n"},
    {"last_definition_wins", "def tick():\n    return 1\ndef tick():\n    return 2\nprint(tick())\n", "2\n"},
    {"keyword_only_through_the_object", "def g(a, *, k=3):\n    return a + k\nprint(g(1), g(1, k=10))\n", "4 11\n"},
    {"function_as_value", "def twice(f, x):\n    return f(f(x))\ndef inc(x):\n    return x + 1\nprint(twice(inc, 5))\n",
     "7\n"},
    {"imports", "import math\nfrom math import floor as fl\nprint(math.floor(2.5), fl(-0.5))\n", "2 -1\n"},
};

class FunctionsRun : public testing::TestWithParam<RunCase> {};

TEST_P(FunctionsRun, OutputMatchesPython) {
  const RunCase& c = GetParam();
  const auto r = tolva_test::run_program("vorara-run", {"-c", c.source});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, c.out) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Functions, FunctionsRun, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<RunCase>& i) { return std::string(i.param.name); });

}  // namespace
