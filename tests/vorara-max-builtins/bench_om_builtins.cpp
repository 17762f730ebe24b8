// om_builtins: builtin calls inside hand-assembled VM loops (CALL_OBJ through call_builtin),
// against CPython running the same loops (bench_om_builtins_ref.py) in the same run. Both
// sides are compared by processor time, which a loaded machine disturbs least:
//   for i in range(n): t = i
//   for i in range(n): t = abs(i)
//   for i in range(n): t = int(s)
//   for i in range(n): t = divmod(i, 7)
//   for i in range(n): t = '%d:%s:%.3f' % (i, s, x)
#include <benchmark/benchmark.h>

#include "bench_ratio.h"

#include <cstdio>
#include <map>
#include <string>

#include "vorara-max/machine.h"
#include "vorara-max/machine/load.h"
#include "vorara/vbc.h"
#include "vorara/vbc_asm.h"

namespace {

using namespace vorara_max;

// A range loop whose body computes `body` (leaving one value) into local 3; local 0 is n.
std::string loop(const char* names, const char* body) {
  return std::string("caps OBJ CONT\n") + names +
         "const text \"12345\"\nconst float 1234.5678\nconst text \"%d:%s:%.3f\"\n"
         "func max_stack=0\n RET\nend\n"
         "func params=1 result=obj max_stack=6 locals=obj,int,int,int,obj,obj\n"
         " LOAD_LOCAL 0\n UNBOX_INT\n STORE_LOCAL 2\n CONST_I32 0\n STORE_LOCAL 1\n CONST_I32 1\n"
         " STORE_LOCAL 3\n FOR_PREP 1\n"
         "loop:\n FOR_NEXT 1, done\n BOX_INT\n STORE_LOCAL 5\n" +
         body + " STORE_LOCAL 4\n JUMP loop\ndone:\n LOAD_NONE\n RET\nend\n";
}

void run_loop(benchmark::State& state, const std::string& text, int64_t n) {
  Machine m;
  auto image = vorara::assemble_vbc(text);
  if (!image) {
    state.SkipWithError(image.error().c_str());
    return;
  }
  auto loaded = load_program(m, vorara::write_vbc(*image), "bench", {}, {});
  if (!loaded) {
    state.SkipWithError(loaded.error().display().c_str());
    return;
  }
  for (auto _ : state) {
    auto r = run_module_body(m, *loaded, 1, {Value::small_int(n)});
    if (!r) state.SkipWithError(r.error().message.c_str());
  }
}

// The loop alone, so that the cost of the calls can be told from the loop's.
void BM_loop_alone(benchmark::State& state) {
  run_loop(state, loop("", " LOAD_LOCAL 5\n"), 10'000'000);
}
void BM_abs(benchmark::State& state) {
  run_loop(state, loop("name abs\n", " LOAD_BUILTIN 0\n LOAD_LOCAL 5\n CALL_OBJ 1\n"), 10'000'000);
}
void BM_int_text(benchmark::State& state) {
  run_loop(state, loop("name int\n", " LOAD_BUILTIN 0\n LOAD_CONST_OBJ 0\n CALL_OBJ 1\n"),
           10'000'000);
}
void BM_divmod(benchmark::State& state) {
  run_loop(state,
           loop("name divmod\n", " LOAD_BUILTIN 0\n LOAD_LOCAL 5\n CONST_I32 7\n BOX_INT\n CALL_OBJ 2\n"),
           10'000'000);
}
void BM_percent(benchmark::State& state) {
  run_loop(state,
           loop("", " LOAD_CONST_OBJ 2\n LOAD_LOCAL 5\n LOAD_CONST_OBJ 0\n LOAD_CONST_OBJ 1\n"
                    " BUILD_TUPLE 3\n BINARY 5\n"),
           1'000'000);
}
BENCHMARK(BM_loop_alone)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_abs)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_int_text)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_divmod)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_percent)->Unit(benchmark::kMillisecond)->Iterations(1);

// CPython's times.
std::map<std::string, double> cpython_ns() {
  return tolva_bench::reference_ns(std::string("python3 ") + OM_BUILTINS_REF);
}


}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  tolva_bench::RatioReporter reporter(true);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto reference = cpython_ns();
  std::printf("\n%-14s %12s %12s %8s\n", "case", "VoraRa cpu ms", "CPython cpu ms", "ratio");
  for (const auto& [name, vm] : reporter.ns) {
    auto it = reference.find(name);
    if (it == reference.end()) continue;
    std::printf("%-14s %12.1f %12.1f %8.2f\n", name.c_str(), vm / 1e6, it->second / 1e6,
                vm / it->second);
  }
  benchmark::Shutdown();
  return 0;
}
