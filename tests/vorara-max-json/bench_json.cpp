// json.dumps and json.loads over a 20 MB document (objects, arrays, numbers, ASCII and Chinese
// texts), next to CPython's C json on the same document; then vorara-run and CPython on the
// same whole program (bench/programs/json_rw.py).
#include <benchmark/benchmark.h>

#include "bench_ratio.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <unistd.h>

#include "modules/json_entries.h"
#include "vorara-max/heap.h"
#include "vorara-max/machine.h"

namespace vorara_max {
namespace {

// One document per process: two bench runs side by side must not read or remove each other's.
const std::string kDocPath = "/tmp/tolva_bench_json_doc." + std::to_string(getpid()) + ".json";

// CPython's times by operation; running it also writes the document's text.
const std::map<std::string, double>& cpython_ns() {
  static const std::map<std::string, double> times =
      tolva_bench::reference_ns("python3 -X utf8 " + std::string(JSON_REF) + " " + kDocPath);
  return times;
}

const std::string& document_text() {
  static const std::string text = [] {
    cpython_ns();
    std::ifstream in(kDocPath, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }();
  return text;
}

struct Document {
  Machine m;
  Value text;
  Value value;
  Document() {
    text = heap_new_str(m.heap, document_text());
    const Value args[1] = {text};
    VmResult<Value> loaded = json_loads_entry(m, args, {});
    if (!loaded) {
      std::fprintf(stderr, "bench_json: the reference document %s does not load: %s\n", kDocPath.c_str(),
                   loaded.error().message.c_str());
      std::exit(1);
    }
    value = *loaded;
  }
};

Document& document() {
  static Document d;
  return d;
}

void run_dumps(benchmark::State& state, std::vector<KeywordArg> kwargs) {
  Document& d = document();
  size_t bytes = 0;
  for (auto _ : state) {
    const Value args[1] = {d.value};
    VmResult<Value> r = json_dumps_entry(d.m, args, kwargs);
    if (!r) {
      state.SkipWithError(r.error().message.c_str());
      break;
    }
    bytes = heap_get<StrObject>(d.m.heap, *r)->text.size();
    value_decref(d.m.heap, *r);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_dumps(benchmark::State& state) { run_dumps(state, {{"ensure_ascii", Value::from_bool(false)}}); }
void BM_dumps_indent_ascii(benchmark::State& state) { run_dumps(state, {{"indent", Value::small_int(2)}}); }

void BM_loads(benchmark::State& state) {
  Document& d = document();
  for (auto _ : state) {
    const Value args[1] = {d.text};
    VmResult<Value> r = json_loads_entry(d.m, args, {});
    if (!r) {
      state.SkipWithError(r.error().message.c_str());
      break;
    }
    value_decref(d.m.heap, *r);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * document_text().size()));
}

BENCHMARK(BM_dumps)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_dumps_indent_ascii)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_loads)->Unit(benchmark::kMillisecond)->Iterations(3);


double run_seconds(const std::string& command) {
  const auto start = std::chrono::steady_clock::now();
  const int rc = std::system((command + " >/dev/null").c_str());
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return rc == 0 ? s : -1;
}

}  // namespace
}  // namespace vorara_max

int main(int argc, char** argv) {
  using namespace vorara_max;
  benchmark::Initialize(&argc, argv);
  tolva_bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double mb = static_cast<double>(document_text().size()) / 1e6;
  for (const char* name : {"dumps", "dumps_indent_ascii", "loads"}) {
    auto a = reporter.ns.find(std::string("BM_") + name);
    auto b = cpython_ns().find(name);
    if (a == reporter.ns.end() || b == cpython_ns().end()) continue;
    std::printf("%-20s VoraRa %8.1f ms (%6.1f MB/s of the compact text), CPython %8.1f ms, ratio %.3f\n",
                name, a->second / 1e6, mb / (a->second / 1e9), b->second / 1e6, a->second / b->second);
  }
  const std::string program = std::string(JSON_PROGRAM);
  const double vr = run_seconds(std::string(JSON_VORARA_RUN) + " " + program);
  const double py = run_seconds("python3 -X utf8 -B " + program);
  if (vr > 0 && py > 0)
    std::printf("json_rw.py           vorara-run %.2f s, CPython %.2f s, ratio %.3f\n", vr, py, vr / py);
  else
    std::printf("json_rw.py           vorara-run %s, CPython %s\n", vr > 0 ? "ran" : "failed", py > 0 ? "ran" : "failed");
  std::remove(kDocPath.c_str());
  benchmark::Shutdown();
  return 0;
}
