// Call costs of the machine over assembled programs: a script function through CALL_OBJ,
// creating plain instances through __init__ entered in place, method calls, and a script
// function called from native code through a nested run.
#include <benchmark/benchmark.h>

#include <memory>

#include "vorara-max/heap.h"
#include "vorara-max/machine.h"
#include "vorara-max/machine/calls.h"
#include "vorara-max/machine/load.h"
#include "vorara-max/machine/run.h"
#include "vorara/vbc.h"
#include "vorara/vbc_asm.h"

namespace {

using namespace vorara_max;

// Function 1 runs `n` (its parameter, an i32 count) iterations of the body between the
// markers; global 0 holds the callee (a function or a class), global 1 an instance.
std::string counted(const char* body) {
  // The body can read n in local 0 and the loop counter in local 1. It must leave the operand
  // stack as it found it, because the jump back to the loop start repeats it n times, and it must
  // fit in the declared depth of 4. Name operand 0 is x and 1 is m.
  return std::string(
             "caps OBJ CONT GEN EXC\nglobal obj obj\nname x\nname m\n"
             "func max_stack=0\n RET\nend\n"
             "func params=1 max_stack=4 locals=i32,i32\n CONST_I32 0\n STORE_LOCAL 1\n"
             "loop:\n LOAD_LOCAL 1\n LOAD_LOCAL 0\n LT_S32\n JUMP_IF_FALSE done\n") +
         body +
         " LOAD_LOCAL 1\n CONST_I32 1\n ADD_INT\n STORE_LOCAL 1\n JUMP loop\n"
         "done:\n RET\nend\n"
         // 2: f(v) -> v
         "func params=1 result=obj max_stack=1 locals=obj\n LOAD_LOCAL 0\n RET\nend\n"
         // 3: __init__(self, v): self.x = v
         "func params=2 result=obj max_stack=2 locals=obj,obj\n LOAD_LOCAL 0\n LOAD_LOCAL 1\n"
         " SETATTR 0\n POP\n LOAD_NONE\n RET\nend\n"
         // 4: m(self, v) -> self.x
         "func params=2 result=obj max_stack=1 locals=obj,obj\n LOAD_LOCAL 0\n GETATTR 0\n RET\nend\n";
}

// Values made by the helpers live in this machine's heap, so they have to be used and released
// while the Program exists.
struct Program {
  Machine m;
  uint16_t mod = 0;
  explicit Program(const std::string& text) {
    mod = *load_program(m, vorara::write_vbc(*vorara::assemble_vbc(text)), "bench", {}, {});
  }
  Value function(uint16_t f) {
    auto record = std::make_unique<FunctionRecord>();
    record->module_index = mod;
    record->function_index = f;
    return heap_alloc(m.heap, FunctionObject{std::move(record)});
  }
  // The slot is marked as owned without a test and an earlier value is not released, so v must be
  // a heap value and each global is to be set once.
  void set_global(size_t g, Value v) {
    m.code_objects[mod]->globals[g] = v;
    m.code_objects[mod]->global_owned[g] = 1;
  }
  Value plain_class() {
    auto rec = std::make_unique<ClassRecord>();
    rec->name = "P";
    rec->attrs.push_back({intern_attr_name(m.heap, "__init__"), function(3)});
    rec->attrs.push_back({intern_attr_name(m.heap, "m"), function(4)});
    return heap_alloc(m.heap, ClassObject{std::move(rec)});
  }
  void run(benchmark::State& state, int32_t n) {
    for (auto _ : state) {
      // The parameter is an unboxed i32, so the count is passed as its raw 32 bits and not as a
      // small int object.
      auto r = run_module_body(m, mod, 1, {Value::from_bits(static_cast<uint32_t>(n))});
      benchmark::DoNotOptimize(r);
    }
    // Each benchmark iteration makes n calls; the rate counter divides the total by the elapsed
    // time.
    state.counters["calls/s"] = benchmark::Counter(static_cast<double>(n) * state.iterations(),
                                                   benchmark::Counter::kIsRate);
  }
};

// A million calls per run make the cost of entering run_module_body itself negligible in the
// result.
constexpr int32_t kCalls = 1000000;

void BM_function_call(benchmark::State& state) {
  Program p(counted(" LOAD_GLOBAL 0\n LOAD_LOCAL 1\n BOX_INT\n CALL_OBJ 1\n POP\n"));
  p.set_global(0, p.function(2));
  p.run(state, kCalls);
}

void BM_plain_instance(benchmark::State& state) {
  // Reading x from the new instance uses the value __init__ stored, and POP then drops it before
  // the next round.
  Program p(counted(" LOAD_GLOBAL 0\n LOAD_LOCAL 1\n BOX_INT\n CALL_OBJ 1\n GETATTR 0\n POP\n"));
  p.set_global(0, p.plain_class());
  p.run(state, kCalls);
  // A nested loop would mean that __init__ was not entered in place, so the timing would describe
  // another path and is reported as an error.
  if (p.m.nested_runs != 0) state.SkipWithError("a nested loop ran");
}

void BM_method_call(benchmark::State& state) {
  Program p(counted(" LOAD_GLOBAL 1\n LOAD_LOCAL 1\n BOX_INT\n CALL_METHOD 1, 1\n POP\n"));
  const Value cls = p.plain_class();
  InstanceObject rec{Value{0}, {}, std::make_unique<InstanceRecord>()};
  rec.record->name = "P";
  // The class reference moves into the instance, which is why cls is not released at the end.
  rec.cls = cls;
  rec.attrs.push_back({intern_attr_name(p.m.heap, "x"), Value::small_int(1)});
  p.set_global(1, heap_alloc(p.m.heap, std::move(rec)));
  p.run(state, kCalls);
}

void BM_nested_call_from_native(benchmark::State& state) {
  // The loop body is empty and function 1 is not run; the module is loaded to provide function 2.
  Program p(counted(""));
  const Value f = p.function(2);
  const Value arg = Value::small_int(3);
  for (auto _ : state) {
    // Function 2 returns its argument, the small int 3, which holds no heap reference, so the
    // result needs no release.
    auto r = call_object(p.m, f, {&arg, 1});
    benchmark::DoNotOptimize(r);
  }
  value_decref(p.m.heap, f);
}

BENCHMARK(BM_function_call)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_plain_instance)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_method_call)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_nested_call_from_native);

}  // namespace

BENCHMARK_MAIN();
