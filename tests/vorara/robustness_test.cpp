// Bad input never crashes the compile entry, and compilations on several threads at once give
// the same results as one after another.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "port_fixture.h"
#include "vorara/compiler/pipeline.h"

namespace {

using namespace vorara;

// Two tests share these sources and the ports from contract(). One damages copies of them with
// random byte edits and compiles the result under two profiles; the other compiles them unchanged
// on eight threads and compares against a serial run. The BOM, the CRLF and the non-ASCII names
// are there so that edits can also land inside multi-byte characters.
const char* const kSeeds[] = {
    "from vorara import i32, f32 as F\n@event(\"plc.scan\")\ndef on_scan(a: i32, b: F = 1.5) -> None:\n    pass\n",
    "def f(x, /, y=2, *rest, k: int = -3, **named):\n    pass\nasync def g():\n    pass\ndef f():\n    pass\n",
    "@ai_tool(\"说明\")\n@event(\"plc.start\")\ndef 处理(值: float = True):\n    pass\nimport os\n",
    "\uFEFFclass Main:\n    def on_click(self):\n        pass\nx = 1\r\n",
};

// plc.scan's payload matches on_scan(a: i32, b: F) in the first seed; plc.start has none, while
// the third seed's handler takes one parameter.
PortContract contract() {
  PortContract c;
  add_test_port(c, "plc.scan", 1, 1, 0, StaticType::None, {StaticType::I32, StaticType::F32});
  add_test_port(c, "plc.start", 2, 1, 0, StaticType::None);
  add_test_port(c, "os", 3, 2, 1, StaticType::Int);
  return c;
}

// Reduces a result to comparable text: the image's size, not its bytes, followed by the rendered
// diagnostics in order.
std::string summary(const CompileResult& r) {
  std::string out = r ? "ok " + std::to_string(r->image.size()) + "\n" : "failed\n";
  for (const auto& d : r ? r->warnings : r.error()) out += diagnostic_render(d) + "\n";
  return out;
}

TEST(Robustness, MutatedSourcesNeverCrash) {
  const PortContract ports = contract();
  // A fixed seed repeats the same edits on each run of a build, so a failure can be reproduced.
  std::mt19937 rng(7);
  size_t compiled = 0;
  for (const char* seed : kSeeds) {
    for (int round = 0; round < 150; ++round) {
      std::string s = seed;
      const int edits = 1 + static_cast<int>(rng() % 4);
      // An erase may empty the string, and the modulo by s.size() below would then divide by zero.
      for (int e = 0; e < edits && !s.empty(); ++e) {
        const size_t at = rng() % s.size();
        switch (rng() % 4) {
          case 0: s.erase(at, 1 + rng() % 3); break;
          case 1: s.insert(at, 1, static_cast<char>(rng() % 256)); break;
          // The literal has 13 characters and its terminating NUL, so index 13 puts a NUL byte
          // into the source.
          case 2: s[at] = "():,=@*/.\n \"-"[rng() % 14]; break;
          default: s.insert(at, s.substr(rng() % s.size(), 1 + rng() % 8)); break;
        }
      }
      for (const CompileProfile* p : {&tiny_profile(), &max_profile()}) {
        const CompileResult r = compile_program(s, "fuzz.py", ports, *p);
        if (r) {
          ++compiled;
          EXPECT_FALSE(r->image.empty());
        } else {
          EXPECT_FALSE(r.error().empty()) << s;  // a failure always says why
        }
      }
    }
  }
  // Without this the test would still pass if each mutated source were refused and the success
  // branch never ran.
  EXPECT_GT(compiled, 0u);
}

TEST(Robustness, ParallelCompilationsAgree) {
  const PortContract ports = contract();
  std::vector<std::string> expected;
  // Filled before a thread starts and just read afterwards, so it needs no lock; entry k belongs
  // to kSeeds[k].
  for (const char* seed : kSeeds) expected.push_back(summary(compile_program(seed, "p.py", ports, mini_profile())));
  std::vector<std::thread> threads;
  // Each thread counts in its own element, which avoids a data race; the assertions wait until
  // after the join.
  std::vector<int> mismatches(8, 0);
  for (int t = 0; t < 8; ++t) {
    // t is copied because the loop goes on changing it; the rest is captured by reference and
    // outlives the threads, which are joined below.
    threads.emplace_back([&, t] {
      for (int round = 0; round < 25; ++round)
        for (size_t k = 0; k < expected.size(); ++k)
          if (summary(compile_program(kSeeds[k], "p.py", ports, mini_profile())) != expected[k]) ++mismatches[t];
    });
  }
  for (auto& th : threads) th.join();
  for (int m : mismatches) EXPECT_EQ(m, 0);
}

}  // namespace
