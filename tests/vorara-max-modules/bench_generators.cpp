// Generator resumes per second: a for loop over a generator that yields n small ints, the
// loop of bench/programs/generators.py without its filter and map stages.
#include <benchmark/benchmark.h>

#include "vorara-max/machine.h"
#include "vorara-max/machine/load.h"
#include "vorara/vbc.h"
#include "vorara/vbc_asm.h"

namespace {

using namespace vorara_max;

constexpr std::string_view kCount =
    "caps OBJ GEN CONT\nconst int 0\nconst int 1\n"
    "func max_stack=0\n RET\nend\n"
    "func params=1 result=obj max_stack=3 locals=obj,obj,obj\n"
    " LOAD_CONST_OBJ 0\n STORE_LOCAL 2\n LOAD_FUNC 2\n LOAD_LOCAL 0\n CALL_OBJ 1\n STORE_LOCAL 1\n"
    "loop:\n FOR_ITER 1, done\n LOAD_LOCAL 2\n BINARY 0\n STORE_LOCAL 2\n"
    " JUMP loop\ndone:\n LOAD_LOCAL 2\n RET\nend\n"
    "func params=1 result=obj max_stack=2 locals=obj,obj\n GEN_START\n"
    " LOAD_CONST_OBJ 0\n STORE_LOCAL 1\n"
    "loop:\n LOAD_LOCAL 1\n LOAD_LOCAL 0\n COMPARE 2\n UNBOX_TRUTH\n JUMP_IF_FALSE done\n"
    " LOAD_LOCAL 1\n YIELD\n POP\n LOAD_LOCAL 1\n LOAD_CONST_OBJ 1\n BINARY 0\n STORE_LOCAL 1\n"
    " JUMP loop\ndone:\n LOAD_NONE\n RET\nend\n";

void BM_GeneratorResume(benchmark::State& state) {
  Machine m;
  auto image = vorara::assemble_vbc(kCount);
  auto mod = load_program(m, vorara::write_vbc(*image), "main", {}, {});
  const int64_t n = state.range(0);
  for (auto _ : state) {
    auto r = run_module_body(m, *mod, 1, {Value::small_int(n)});
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_GeneratorResume)->Arg(100000);

// for x in items: t = t + x, over a list of n small ints (FOR_ITER over a list iterator).
constexpr std::string_view kListLoop =
    "caps OBJ CONT\nconst int 0\n"
    "func max_stack=0\n RET\nend\n"
    "func params=1 result=obj max_stack=2 locals=obj,obj,obj\n"
    " LOAD_CONST_OBJ 0\n STORE_LOCAL 2\n LOAD_LOCAL 0\n GET_ITER\n STORE_LOCAL 1\n"
    "loop:\n FOR_ITER 1, done\n LOAD_LOCAL 2\n BINARY 0\n STORE_LOCAL 2\n JUMP loop\n"
    "done:\n LOAD_LOCAL 2\n RET\nend\n";

void BM_ListForIter(benchmark::State& state) {
  Machine m;
  auto image = vorara::assemble_vbc(kListLoop);
  auto mod = load_program(m, vorara::write_vbc(*image), "main", {}, {});
  const int64_t n = state.range(0);
  std::vector<Value> items;
  for (int64_t i = 0; i < n; ++i) items.push_back(Value::small_int(i));
  const Value list = heap_new_list(m.heap, std::move(items));
  for (auto _ : state) {
    // GET_ITER needs the container types' iterators; the loop is given one directly.
    incref(m.heap, list);
    const Value it = heap_alloc(m.heap, IteratorObject{list, 0, 0});
    auto r = run_module_body(m, *mod, 1, {it});
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ListForIter)->Arg(100000);

}  // namespace

BENCHMARK_MAIN();
