// Calls of script functions, methods, bound methods and closures with positional, keyword,
// default and keyword-only arguments allocate nothing per call: vorara-run's --stats counts
// stay the same when the loop runs ten times as often. The same holds for the protocols of a
// script class: for loops, iter(), next() and subscripts through its special methods; and for
// hasattr() and getattr() with a default missing on instances and classes, and for callees
// that open try blocks. A sort of data class instances by their generated ordering runs no
// nested loop per comparison.
#include <gtest/gtest.h>

#include <span>
#include <string>

#include "run_program.h"

namespace {

struct Counts {
  std::string heap;
  std::string cxx;
};

// The heap_allocs and cxx_allocs fields of the stats line.
Counts counts_of(const std::string& err) {
  const auto field = [&](const std::string& key) {
    const size_t at = err.rfind(" " + key + "=");
    if (at == std::string::npos) return std::string("missing");
    const size_t from = at + key.size() + 2;
    return err.substr(from, err.find(' ', from) - from);
  };
  return {field("heap_allocs"), field("cxx_allocs")};
}

// Each statement, run after `setup` in a loop of 2000 and of 20000 rounds, leaves the same
// counts.
void expect_flat_counts(const char* setup, std::span<const char* const> statements) {
  const std::string runner = std::string(TOLVA_BIN_DIR) + "/vorara-run";
  for (const char* statement : statements) {
    Counts seen[2];
    for (int run = 0; run < 2; ++run) {
      const std::string program = std::string(setup) + "for i in range(" +
                                  (run == 0 ? "2000" : "20000") + "):\n    " + statement + "\n";
      const tolva_test::ProgramResult r = tolva_test::run_program(runner, {"--stats", "-c", program});
      ASSERT_EQ(r.exit_code, 0) << statement << "\n" << r.err;
      seen[run] = counts_of(r.err);
    }
    EXPECT_EQ(seen[0].heap, seen[1].heap) << statement;
    EXPECT_EQ(seen[0].cxx, seen[1].cxx) << statement;
  }
}

TEST(CallAllocs, CallsAllocateNothingPerCall) {
  const char* const setup =
      "def f(a, b=2, *, c=3):\n    return a + b + c\n"
      "def g(a, *, step=1):\n    return a + step\n"
      "class K:\n    def m(self, x, y=1):\n        return x\n"
      "    def n(self, x, *, z=0):\n        return x\n"
      "def make(k):\n    def inner(x, y=1):\n        return x + k\n    return inner\n"
      "k = K()\nbm = k.m\ninner = make(2)\nfs = [f, g]\n";
  const char* const calls[] = {
      "f(i, c=4); f(i, 5); f(i)",
      "k.m(i, y=2); k.m(i); k.m(x=i)",
      "k.n(i); k.n(i, z=1)",
      "bm(i, y=3); bm(i)",
      "inner(i, y=2); inner(i)",
      "fs[0](i, c=1); fs[1](i); fs[1](i, step=2)",
  };
  expect_flat_counts(setup, calls);
}

TEST(CallAllocs, ScriptIteratorsAndSubscriptsAllocateNothingPerStep) {
  const char* const setup =
      "class Cycle:\n    def __iter__(self):\n        self.i = 0\n        return self\n"
      "    def __next__(self):\n        self.i += 1\n        if self.i > 3:\n"
      "            raise StopIteration\n        return self.i\n"
      "class Box:\n    def __getitem__(self, k):\n        return k\n"
      "    def __setitem__(self, k, v):\n        self.last = v\n"
      "cyc = Cycle()\niter(cyc)\nbox = Box()\nt = 0\n";
  const char* const steps[] = {
      // (left by break: the StopIteration at a loop's end is an object the script makes)
      "for v in cyc:\n        t += v\n        if v == 2:\n            break",
      "iter(cyc); t += next(cyc)",
      "box[i] = box[i + 1]",
  };
  expect_flat_counts(setup, steps);
}

// A frame's handler list keeps its buffer for the next frame of its depth: functions entered
// with try blocks open, left normally, from inside the block or through a finally, at more than
// one depth, allocate nothing per call.
TEST(CallAllocs, TryBlocksInCalleesAllocateNothingPerCall) {
  const char* const setup =
      "def inner(x):\n    try:\n        return x + 1\n    except ValueError:\n        return 0\n"
      "def outer(x):\n    try:\n        try:\n            y = inner(x)\n        finally:\n"
      "            y += 1\n    except KeyError:\n        y = -1\n    return y\n"
      "class K:\n    def m(self, x):\n        try:\n            pass\n        finally:\n"
      "            x += 2\n        return x\n"
      "k = K()\nt = 0\n";
  const char* const calls[] = {
      "t += inner(i)",
      "t += outer(i) + inner(i)",
      "t += k.m(i) + outer(k.m(i))",
  };
  expect_flat_counts(setup, calls);
}

// A miss that hasattr() or getattr(o, n, default) drops builds no AttributeError text.
TEST(CallAllocs, DroppedAttributeMissesAllocateNothing) {
  const char* const setup =
      "class Base:\n    k = 1\nclass A(Base):\n    def __init__(self):\n        self.x = 1\n"
      "a = A()\nname = 'absent'\nt = 0\n";
  const char* const probes[] = {
      "t += hasattr(a, 'missing') + hasattr(a, name) + hasattr(a, 'k')",
      "t += getattr(a, name, 0) + getattr(a, 'x', 0)",
      "t += hasattr(A, name) + getattr(A, name, 0) + getattr(Base, 'k', 0)",
  };
  expect_flat_counts(setup, probes);
}

// The nested_runs field of a stats line, or "missing".
std::string nested_runs_of(const std::string& err) {
  const size_t at = err.rfind(" nested_runs=");
  if (at == std::string::npos) return "missing";
  return err.substr(at + 13, err.find(' ', at + 13) - at - 13);
}

TEST(CallAllocs, DataClassSortsRunNoNestedLoopPerComparison) {
  const std::string runner = std::string(TOLVA_BIN_DIR) + "/vorara-run";
  const auto nested = [&](const char* field, int n) {
    const std::string program =
        std::string("from dataclasses import dataclass\n@dataclass(order=True)\nclass P:\n    a: int\n"
                    "    b: object\nxs = [P(i % 5, ") + field + ") for i in range(" + std::to_string(n) +
        ")]\nxs.sort()\nys = sorted(xs, reverse=True)\nprint(xs[0] == ys[-1])\n";
    const tolva_test::ProgramResult r = tolva_test::run_program(runner, {"--stats", "-c", program});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "True\n");
    return nested_runs_of(r.err);
  };
  // Ints, floats and strs are compared without running the method.
  for (const char* field : {"i", "i / 4", "str(i % 7)"}) EXPECT_EQ(nested(field, 300), nested(field, 3000)) << field;
  // A pair that is not of those kinds runs the generated method, nested.
  EXPECT_NE(nested("(i % 3,)", 300), nested("(i % 3,)", 3000));
}

// A str grown by += (or s = s + t) in a function's local or a module's global, where nothing
// else holds it, grows in place: no str object per step, whether the text is ASCII or not. One that another name
// also holds is copied, so that name keeps its text.
TEST(CallAllocs, StrGrownInAnUnsharedLocalMakesNoObjectPerStep) {
  const std::string runner = std::string(TOLVA_BIN_DIR) + "/vorara-run";
  const auto heap_allocs = [&](const char* body, int n, const std::string& expected) {
    const std::string program = std::string("def f(n):\n    s = ''\n    for i in range(n):\n") + body +
                                "    return s\nr = f(" + std::to_string(n) + ")\nprint(len(r), r[-4:])\n";
    const tolva_test::ProgramResult r = tolva_test::run_program(runner, {"--stats", "-c", program});
    EXPECT_EQ(r.exit_code, 0) << body << "\n" << r.err;
    EXPECT_EQ(r.out, expected) << body;
    return counts_of(r.err).heap;
  };
  const char* const grown = "        s += 'ab'\n        s = s + '\u6e29'\n";
  EXPECT_EQ(heap_allocs(grown, 2000, "6000 \u6e29ab\u6e29\n"), heap_allocs(grown, 20000, "60000 \u6e29ab\u6e29\n"));
  const char* const shared = "        t = s\n        s += 'ab'\n";
  EXPECT_NE(heap_allocs(shared, 2000, "4000 abab\n"), heap_allocs(shared, 20000, "40000 abab\n"));
  // The same for a module's global.
  const auto module_allocs = [&](int n) {
    const std::string program = "s = ''\nfor i in range(" + std::to_string(n) +
                                "):\n    s += 'ab'\nt = s\ns += '!'\nprint(len(s), len(t))\n";
    const tolva_test::ProgramResult r = tolva_test::run_program(runner, {"--stats", "-c", program});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, std::to_string(2 * n + 1) + " " + std::to_string(2 * n) + "\n");
    return counts_of(r.err).heap;
  };
  EXPECT_EQ(module_allocs(2000), module_allocs(20000));
}

}  // namespace
