// Assignments, loops, try and with run end to end through vorara-run. A case whose source the
// compiler cannot translate yet, or whose instructions the VM does not run yet, is skipped with
// that reason, so the table turns itself on as the compiler and the VM grow.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "run_program.h"

namespace {

struct RunCase {
  const char* name;
  const char* source;
  int exit_code;
  const char* out;       // the whole stdout
  const char* err_last;  // the start of the last stderr line, or nullptr when stderr is empty
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

std::string last_line(std::string t) {
  while (!t.empty() && t.back() == '\n') t.pop_back();
  const size_t nl = t.rfind('\n');
  return nl == std::string::npos ? t : t.substr(nl + 1);
}

const RunCase kCases[] = {
    {"augmented", "x = 1\nx += 2\nx *= 5\nprint(x)", 0, "15\n", nullptr},
    {"chained_shares_the_object", "a = b = []\na += [1]\nprint(a, b, a is b)", 0, "[1] [1] True\n", nullptr},
    {"swap", "x, y = 1, 2\nx, y = y, x\nprint(x, y)", 0, "2 1\n", nullptr},
    {"unpack_wrong_count", "a, b = [1, 2, 3]", 1, "", "ValueError"},
    {"starred", "a, *b, c = [1, 2, 3, 4]\nprint(a, b, c)\n*d, = 'xy'\nprint(d)", 0, "1 [2, 3] 4\n['x', 'y']\n",
     nullptr},
    {"item_stores", "d = {'k': 1}\nd['k'] += 4\nd['n'] = 0\nprint(d)", 0, "{'k': 5, 'n': 0}\n", nullptr},
    {"counted_loop", "for i in range(5, 0, -2):\n    print(i)\nelse:\n    print('end')", 0, "5\n3\n1\nend\n", nullptr},
    {"zero_step_raises", "s = 0\nfor i in range(1, 2, s):\n    pass", 1, "", "ValueError"},
    {"iterator_loop", "for k, v in [(1, 'a'), (2, 'b')]:\n    print(k, v)\nfor a, *r in [[1, 2, 3]]:\n    print(a, r)",
     0, "1 a\n2 b\n1 [2, 3]\n", nullptr},
    {"try_paths", "try:\n    1 // 0\nexcept ZeroDivisionError as e:\n    print('caught')\nelse:\n    print('no')\nfinally:\n"
     "    print('fin')",
     0, "caught\nfin\n", nullptr},
    {"unmatched_propagates_after_finally", "try:\n    raise KeyError('k')\nexcept ValueError:\n    pass\nfinally:\n"
     "    print('fin')",
     1, "fin\n", "KeyError"},
    {"break_runs_finally", "for i in range(3):\n    try:\n        break\n    finally:\n        print('left', i)\n"
     "print('after')",
     0, "left 0\nafter\n", nullptr},
    {"bare_raise", "try:\n    try:\n        raise ValueError('v')\n    except ValueError:\n        raise\n"
     "except ValueError as e:\n    print('again', e)",
     0, "again v\n", nullptr},
    {"with_calls_exit_once",
     "class M:\n    def __enter__(self):\n        print('enter')\n        return 7\n"
     "    def __exit__(self, t, v, tb):\n        print('exit', t is None)\n        return True\n"
     "with M() as x:\n    print(x)\nwith M():\n    raise ValueError('swallowed')\nprint('after')",
     0, "enter\n7\nexit True\nenter\nexit False\nafter\n", nullptr},
};

class StatementRun : public ::testing::TestWithParam<RunCase> {};

TEST_P(StatementRun, OutputAndExitCode) {
  const RunCase& c = GetParam();
  const tolva_test::ProgramResult r = tolva_test::run_program("vorara-run", {"-c", c.source});
  EXPECT_EQ(r.exit_code, c.exit_code) << r.err;
  EXPECT_EQ(r.out, c.out) << r.err;
  if (c.err_last) {
    EXPECT_EQ(last_line(r.err).rfind(c.err_last, 0), 0u) << r.err;
  } else if (c.exit_code == 0) {
    EXPECT_EQ(r.err, "");
  }
}

INSTANTIATE_TEST_SUITE_P(Statements, StatementRun, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
