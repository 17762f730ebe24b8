// Reading, verifying, analysing and writing a large VBC image (about 0.5 MB of code).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "vorara/vbc.h"
#include "vorara/vbc_asm.h"
#include "vorara/verify.h"

namespace {

// 256 functions, each a counted loop of mixed integer and float arithmetic with branches and
// calls, about 2 KB of code each.
vorara::VbcImage large_image() {
  std::string text = "caps F64 OBJ\nglobal int f64\n";
  text += "func max_stack=1\n";
  for (int i = 1; i < 256; ++i) text += " CONST_I32 7\n CALL " + std::to_string(i) + "\n";
  text += " RET\nend\n";
  for (int i = 1; i < 256; ++i) {
    text += "func params=1 locals=int,int,int,int,f64 max_stack=4\n CONST_I32 0\n STORE_LOCAL 1\n";
    text += " CONST_I32 100\n STORE_LOCAL 2\n CONST_I32 1\n STORE_LOCAL 3\n FOR_PREP 1\nloop:\n FOR_NEXT 1, done\n";
    for (int k = 0; k < 60; ++k) {
      text += " LOAD_LOCAL 0\n CONST_I32 3\n MUL_INT\n STORE_LOCAL 0\n";
      text += " LOAD_LOCAL 4\n CONST_F64 1.5\n ADD_F64\n STORE_LOCAL 4\n";
      text += " LOAD_GLOBAL 0\n JUMP_IF_FALSE skip" + std::to_string(k) + "\n LOAD_NONE\n POP\nskip" +
              std::to_string(k) + ":\n";
    }
    text += " STORE_GLOBAL 0\n JUMP loop\ndone:\n RET\nend\n";
  }
  auto image = vorara::assemble_vbc(text);
  if (!image) std::abort();
  return std::move(image).value();
}

const std::vector<uint8_t>& large_bytes() {
  static const std::vector<uint8_t> bytes = vorara::write_vbc(large_image());
  return bytes;
}

void BM_read_vbc(benchmark::State& state) {
  const auto& bytes = large_bytes();
  for (auto _ : state) benchmark::DoNotOptimize(vorara::read_vbc(bytes));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_read_vbc);

void BM_verify_vbc(benchmark::State& state) {
  const auto image = vorara::read_vbc(large_bytes());
  if (!image) std::abort();
  if (auto v = vorara::verify_vbc(*image); !v) {
    std::fprintf(stderr, "%s\n", v.error().display().c_str());
    std::abort();
  }
  for (auto _ : state) benchmark::DoNotOptimize(vorara::verify_vbc(*image));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * large_bytes().size()));
}
BENCHMARK(BM_verify_vbc);

void BM_write_vbc(benchmark::State& state) {
  const auto image = vorara::read_vbc(large_bytes());
  for (auto _ : state) benchmark::DoNotOptimize(vorara::write_vbc(*image));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * large_bytes().size()));
}
BENCHMARK(BM_write_vbc);

void BM_frame_analysis(benchmark::State& state) {
  const auto image = vorara::read_vbc(large_bytes());
  for (auto _ : state) benchmark::DoNotOptimize(vorara::frame_analysis(*image));
}
BENCHMARK(BM_frame_analysis);

void BM_instruction_walk(benchmark::State& state) {
  const auto image = vorara::read_vbc(large_bytes());
  for (auto _ : state) {
    size_t count = 0;
    for (const auto& f : image->functions) {
      size_t pos = 0;
      while (true) {
        const auto il = vorara::instruction_length(f.code, pos);
        if (!il.decodable) break;
        pos += il.length;
        ++count;
      }
    }
    benchmark::DoNotOptimize(count);
  }
}
BENCHMARK(BM_instruction_walk);

}  // namespace

BENCHMARK_MAIN();
