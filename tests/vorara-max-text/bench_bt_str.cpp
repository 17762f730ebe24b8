// The str methods and codecs called natively over 50 MB of ASCII and of mixed Chinese text.
#include <benchmark/benchmark.h>

#include "vorara-max/bytes/codecs.h"
#include "vorara-max/cont/str_methods.h"
#include "vorara-max/machine.h"

namespace vorara_max {
namespace {

// Times the str methods and the text codecs over two texts of just over 50,000,000 bytes, built
// once and shared by the benchmarks. The benchmark argument picks the text, 0 for ASCII and 1 for
// mixed Chinese; the codec benchmarks take no argument and use the Chinese one. The method
// benchmarks make a Machine and their input values before the timed loop and drop their references
// after it. Throughput is counted in UTF-8 bytes, not in characters.
std::string make_text(std::string_view line) {
  std::string out;
  // The loop overshoots by less than one line, so this reserve covers it without a reallocation.
  // The 22-byte ASCII line is appended 2,272,728 times, giving 50,000,016 bytes.
  out.reserve(50'000'000 + line.size());
  while (out.size() < 50'000'000) out.append(line);
  return out;
}

// The first call builds both texts, whichever is asked for; later calls return references to the
// same strings.
const std::string& text_of(int which) {
  static const std::string ascii = make_text("Tank-01,Level,72.5,OK;");
  static const std::string cjk = make_text("温度传感器,压力,72.5,正常;");
  return which == 0 ? ascii : cjk;
}

void run_method(benchmark::State& state, std::string_view name, std::vector<std::string> arg_texts) {
  Machine m;
  Value text = heap_new_str(m.heap, text_of(static_cast<int>(state.range(0))));
  std::vector<Value> args;
  for (std::string& a : arg_texts) args.push_back(heap_new_str(m.heap, a));
  for (auto _ : state) {
    auto r = call_str_method(m, text, name, args, {});
    // Each result is released within the loop, or large results would pile up in the heap; its
    // release is therefore part of the measured time.
    if (r) value_decref(m.heap, *r);
    else state.SkipWithError("method failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text_of(static_cast<int>(state.range(0))).size()));
  for (Value v : args) value_decref(m.heap, v);
  value_decref(m.heap, text);
}

void BM_split(benchmark::State& s) { run_method(s, "split", {","}); }
void BM_replace(benchmark::State& s) { run_method(s, "replace", {",", ";"}); }
void BM_find(benchmark::State& s) { run_method(s, "find", {"not there"}); }
void BM_count(benchmark::State& s) { run_method(s, "count", {";"}); }

void BM_join(benchmark::State& state) {
  Machine m;
  Value text = heap_new_str(m.heap, text_of(static_cast<int>(state.range(0))));
  Value sep = heap_new_str(m.heap, ",");
  std::vector<Value> split_args{sep};
  // Splitting happens once, outside the timed loop, so only join is measured.
  Value parts = *call_str_method(m, text, "split", split_args, {});
  std::vector<Value> args{parts};
  for (auto _ : state) {
    auto r = call_str_method(m, sep, "join", args, {});
    if (r) value_decref(m.heap, *r);
  }
  // Joining with the separator used for the split rebuilds the source text, so its size is also
  // the size of the output.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text_of(static_cast<int>(state.range(0))).size()));
  value_decref(m.heap, parts);
  value_decref(m.heap, sep);
  value_decref(m.heap, text);
}

void BM_codec(benchmark::State& state, std::string_view encoding) {
  const std::string& text = text_of(1);
  std::string data = *encode_str(text, encoding, "strict");
  for (auto _ : state) {
    auto e = encode_str(text, encoding, "strict");
    auto d = decode_bytes(data, encoding, "strict");
    benchmark::DoNotOptimize(e);
    benchmark::DoNotOptimize(d);
  }
  // An iteration encodes and decodes once, hence the factor of two. Both directions are counted at
  // the UTF-8 size, also for gbk, whose encoded data is shorter for Chinese.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size() * 2));
}
void BM_utf8(benchmark::State& s) { BM_codec(s, "utf-8"); }
void BM_gbk(benchmark::State& s) { BM_codec(s, "gbk"); }

BENCHMARK(BM_split)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_join)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_replace)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_find)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_count)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_utf8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_gbk)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorara_max

BENCHMARK_MAIN();
