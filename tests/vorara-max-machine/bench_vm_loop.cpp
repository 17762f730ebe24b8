// Run-loop throughput over hand-assembled programs: a counted range loop and a while loop over
// small ints (object arithmetic), and recursive fib through CALL frames. The same programs in
// CPython 3.11 are the reference (python3 -m timeit with the loops below).
//   for i in range(n): s = (s + i * i) % 1000003
//   i = 0; while i < n: i += 1
//   def fib(n): return n if n < 2 else fib(n - 1) + fib(n - 2)
#include <benchmark/benchmark.h>

#include "vorara-max/machine.h"
#include "vorara-max/machine/load.h"
#include "vorara/vbc.h"
#include "vorara/vbc_asm.h"

namespace {

using namespace vorara_max;

constexpr const char* kRangeSum =
    "caps OBJ\nconst int 0\nconst int 1000003\n"
    "func max_stack=0\n RET\nend\n"
    "func params=1 result=obj max_stack=3 locals=obj,int,int,int,obj,obj\n"
    " LOAD_LOCAL 0\n UNBOX_INT\n STORE_LOCAL 2\n CONST_I32 0\n STORE_LOCAL 1\n CONST_I32 1\n "
    "STORE_LOCAL 3\n"
    " LOAD_CONST_OBJ 0\n STORE_LOCAL 4\n FOR_PREP 1\n"
    "loop:\n FOR_NEXT 1, done\n BOX_INT\n STORE_LOCAL 5\n"
    " LOAD_LOCAL 4\n LOAD_LOCAL 5\n LOAD_LOCAL 5\n BINARY 2\n BINARY 0\n LOAD_CONST_OBJ 1\n BINARY "
    "5\n STORE_LOCAL 4\n"
    " JUMP loop\n"
    "done:\n LOAD_LOCAL 4\n RET\nend\n";

constexpr const char* kWhile =
    "caps OBJ\nconst int 0\nconst int 1\n"
    "func max_stack=0\n RET\nend\n"
    "func params=1 result=obj max_stack=2 locals=obj,obj\n"
    " LOAD_CONST_OBJ 0\n STORE_LOCAL 1\n"
    "loop:\n LOAD_LOCAL 1\n LOAD_LOCAL 0\n COMPARE 2\n UNBOX_TRUTH\n JUMP_IF_FALSE done\n"
    " LOAD_LOCAL 1\n LOAD_CONST_OBJ 1\n BINARY 128\n STORE_LOCAL 1\n JUMP loop\n"
    "done:\n LOAD_LOCAL 1\n RET\nend\n";

constexpr const char* kFib =
    "caps OBJ\nfunc max_stack=0\n RET\nend\n"
    "func params=1 result=obj max_stack=3 locals=obj\n"
    " LOAD_LOCAL 0\n CONST_I32 2\n BOX_INT\n COMPARE 2\n UNBOX_TRUTH\n JUMP_IF_FALSE rec\n"
    " LOAD_LOCAL 0\n RET\n"
    "rec:\n LOAD_LOCAL 0\n CONST_I32 1\n BOX_INT\n BINARY 1\n CALL 1\n"
    " LOAD_LOCAL 0\n CONST_I32 2\n BOX_INT\n BINARY 1\n CALL 1\n BINARY 0\n RET\nend\n";

void run_program(benchmark::State& state, const char* text, int64_t n) {
  Machine m;
  auto loaded = load_program(m, vorara::write_vbc(*vorara::assemble_vbc(text)), "bench", {}, {});
  if (!loaded) {
    state.SkipWithError("load failed");
    return;
  }
  for (auto _ : state) {
    auto r = run_module_body(m, *loaded, 1, {Value::small_int(n)});
    benchmark::DoNotOptimize(r);
  }
  state.counters["instr/s"] =
      benchmark::Counter(static_cast<double>(m.instruction_counter), benchmark::Counter::kIsRate);
}

void BM_loop_sum(benchmark::State& state) {
  run_program(state, kRangeSum, 1000000);
}
void BM_while_loop(benchmark::State& state) {
  run_program(state, kWhile, 1000000);
}
void BM_fib25(benchmark::State& state) {
  run_program(state, kFib, 25);
}

BENCHMARK(BM_loop_sum)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_while_loop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_fib25)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
