// Scene compile speed: a 1,000-node scene of groups, boxes and labels with expressions (target
// ≤ 100 ms), beside fm_parse_document of the same text; and 10⁶ evaluations of
// `clamp(tank1.level * 0.01, 0, 1) > 0.5 and pump1.running` against 200 variables (target
// ≥ 10⁶ per second), beside CPython 3.11 evaluating the same compiled expression with eval.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench_ratio.h"
#include "scene_files.h"
#include "vesk-fm/document.h"
#include "vesk3d/scene/compile.h"

namespace {

using namespace vesk3d;

// The scene's boxes use this text for their visibility and BM_EvalCheck runs it alone. With
// tank1.level at 75 the left side is 0.75 > 0.5, which is true, so `and` has to evaluate
// pump1.running as well.
constexpr const char* kCheck = "clamp(tank1.level * 0.01, 0, 1) > 0.5 and pump1.running";
// One benchmark iteration runs this many evaluations, and the Python script loops 1000000 times to
// match; change both together or the ratio in main loses its meaning.
constexpr int kEvaluations = 1'000'000;

// 100 groups, each with 8 boxes and a label: 1,000 nodes under the root.
const std::string& scene_text() {
  // The text is built on the first call and kept, so later calls hand out the same string at no
  // cost to the timings.
  static const std::string text = [] {
    std::string t = "Form Plant:\n    Scene3D scene:\n        up = z\n        camera = iso\n"
                    "        fog = {mode: linear, near: 20, far: 200}\n";
    for (int g = 0; g < 100; ++g) {
      std::string gi = std::to_string(g);
      t += "        Group line" + gi + ":\n            position = [" + gi + ", 0, 0]\n";
      for (int b = 0; b < 8; ++b) {
        std::string name = "box" + gi + "_" + std::to_string(b);
        t += "            Box " + name + ":\n";
        // Quoted values are expressions and bare ones are constants, so each box mixes both kinds,
        // here even within one position.
        t += "                position = [0, " + std::to_string(b) + ", \"tank1.level * 0.01\"]\n";
        t += "                rotation = [0, 0, 15]\n";
        t += "                scale = \"pump1.running ? 1 : 0.9\"\n";
        t += "                visible = \"" + std::string(kCheck) + "\"\n";
        t += "                color = \"pump1.running ? #22C55E : #9CA3AF\"\n";
        t += "                width = 1.5\n";
      }
      t += "            Label3D tag" + gi + ":\n";
      t += "                text = \"T-" + gi + "  {tank1.level} m\"\n";
      t += "                position = [0, 0, 2.5]\n";
    }
    return t;
  }();
  return text;
}

const vesk_fm::FmNode& scene_block() {
  // The document is static because the function returns a reference into it. The form's only child
  // is the Scene3D block, hence children[0].
  static const vesk_fm::FmDocument doc = *vesk_fm::fm_parse_document(scene_text());
  return doc.body.children[0];
}

void BM_ParseFm(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(vesk_fm::fm_parse_document(scene_text()));
}
BENCHMARK(BM_ParseFm)->Unit(benchmark::kMillisecond);

void BM_CompileScene(benchmark::State& state) {
  tolva_test::MemoryFiles files;
  size_t nodes = 0, problems = 0;
  for (auto _ : state) {
    // scene_block() parses on its first call only, so later iterations time the conversion to a
    // definition plus the compile, without the parse.
    CompiledScene scene = compile_scene(fm_node_to_def(scene_block()), files);
    nodes = scene.nodes.size();
    problems = scene.problems.size();
    benchmark::DoNotOptimize(scene);
  }
  // 100 groups of 1 + 8 + 1 nodes make 1,000, and the root makes 1,001. The check runs after the
  // timed loop and turns a scene that compiled with problems into an error rather than a
  // misleadingly fast result.
  if (nodes != 1001 || problems != 0) state.SkipWithError("the scene did not compile as written");
  state.counters["nodes"] = static_cast<double>(nodes);
}
BENCHMARK(BM_CompileScene)->Unit(benchmark::kMillisecond);

ExprVars two_hundred_vars() {
  ExprVars vars;
  // 99 lines with two variables each give 198; the two names that the check reads bring the total
  // to 200.
  for (int i = 0; i < 99; ++i) {
    vars.set("line" + std::to_string(i) + ".pump.rpm", ExprValue::number(i));
    vars.set("line" + std::to_string(i) + ".tank.level", ExprValue::number(i * 0.5));
  }
  vars.set("tank1.level", ExprValue::number(75));
  vars.set("pump1.running", ExprValue::boolean(true));
  return vars;
}

void BM_EvalCheck(benchmark::State& state) {
  // Parsing the expression and filling the variables happen outside the loop, so only evaluation
  // is timed.
  SharedExpr e = *parse_scene_expr_plain(kCheck);
  ExprVars vars = two_hundred_vars();
  ScopedEnv env(vars, "");
  for (auto _ : state) {
    for (int i = 0; i < kEvaluations; ++i) {
      auto v = eval_scene_expr(*e, env);
      benchmark::DoNotOptimize(v);
    }
  }
  // This flag multiplies the value by the number of iterations and divides by the elapsed time,
  // which gives evaluations per second.
  state.counters["evals_per_s"] = benchmark::Counter(static_cast<double>(kEvaluations),
                                                     benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_EvalCheck)->Unit(benchmark::kMillisecond);

// Plain Python globals cannot contain dots, so the names use underscores, and clamp is written out
// as min and max. The code is compiled before timing starts, and the fastest of three rounds is
// printed under the key that main looks up.
constexpr const char* kPython = R"PY(
import time
g = {}
for i in range(99):
    g["line%d_pump_rpm" % i] = float(i)
    g["line%d_tank_level" % i] = i * 0.5
g["tank1_level"] = 75.0
g["pump1_running"] = True
code = compile("min(max(tank1_level * 0.01, 0), 1) > 0.5 and pump1_running", "<check>", "eval")
best = None
for _ in range(3):
    t = time.perf_counter_ns()
    for _ in range(1000000):
        eval(code, g)
    dt = time.perf_counter_ns() - t
    best = dt if best is None or dt < best else best
print("py_eval", best)
)PY";

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The reporter collects each benchmark's time in nanoseconds under its name, so the benchmarks
  // must have run before the lookups below.
  tolva_bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto ref = tolva_bench::python_script_ns(kPython, "python3");
  double parse = reporter.ns["BM_ParseFm"], compile = reporter.ns["BM_CompileScene"];
  double eval = reporter.ns["BM_EvalCheck"];
  std::printf("\nscene_compile: compile %.2f ms (target <= 100), fm_parse_document %.2f ms, compile/parse %.2f\n",
              compile / 1e6, parse / 1e6, parse > 0 ? compile / parse : 0.0);
  // The time covers a million evaluations, so 1e3 * kEvaluations / ns gives millions per second:
  // 500,000,000 ns yields 2.00. The test for zero avoids a division when there is no time to use.
  std::printf("scene_compile: %.2f million evaluations/s (target >= 1)", eval > 0 ? 1e3 * kEvaluations / eval : 0.0);
  // The comparison is printed only if the script delivered its result. A ratio above 1 means that
  // this evaluator is faster than CPython.
  if (ref.count("py_eval")) {
    std::printf("; CPython eval %.2f million/s, ratio %.2f", 1e3 * kEvaluations / ref["py_eval"],
                ref["py_eval"] / eval);
  }
  std::printf("\n");
  // The targets are only printed for comparison; missing one does not change the exit code.
  return 0;
}
