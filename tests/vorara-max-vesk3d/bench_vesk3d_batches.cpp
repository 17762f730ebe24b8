// vesk3d_batches: a 1,000,000-record set_positions_bytes called from a VoraRa script beside a
// memcpy of the same 12 MB, and render_info of a 10,000-object world beside world_build_frame of
// that world called from C++; the figures and ratios follow the table.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_script.h"
#include "figures.h"
#include "modules/vesk3d/vesk3d_module.h"
#include "vesk3d/world/frame.h"

namespace {

using bench_support::Script;

// The script text in BM_SetPositionsBytes spells out the same 1,000,000 twice, so both have to
// change together with this constant or the byte rates no longer match the work done.
constexpr size_t kRecords = 1'000'000;
// A record is three 4-byte floats, so this is 12,000,000 bytes.
constexpr size_t kBytes = kRecords * 12;

// Import, batch creation and packing happen while the Script is built, outside the timed loop; an
// iteration costs one script call plus the copy.
void BM_SetPositionsBytes(benchmark::State& state) {
  Script s(
      "import vesk3d, struct\nb = vesk3d.InstancedBatch(1000000)\n"
      "data = struct.pack('<3f', 1.0, 2.0, 3.0) * 1000000\n"
      "def step():\n    return b.set_positions_bytes(0, data)\n");
  vorara_max::Value step = s.global("step");
  for (auto _ : state) s.call(step);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_SetPositionsBytes)->Unit(benchmark::kMillisecond);

void BM_Memcpy12MB(benchmark::State& state) {
  std::vector<uint8_t> from(kBytes, 1), to(kBytes);
  for (auto _ : state) {
    // Without the two calls below, the compiler could drop a copy whose result nobody reads.
    std::memcpy(to.data(), from.data(), kBytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBytes));
}
BENCHMARK(BM_Memcpy12MB)->Unit(benchmark::kMillisecond);

// Lays the boxes on a 100 by 100 grid: i = 250 lands at x = 50 - 50 = 0, z = 2 - 50 = -48.
constexpr const char* kWorld =
    "import vesk3d\nw = vesk3d.World3D()\nw.look_at([0, 60, 120], [0, 0, 0])\n"
    "for i in range(10000):\n"
    "    b = w.draw_box([1, 1, 1])\n"
    "    w.set_position(b, [(i % 100) - 50, 0, (i // 100) - 50])\n"
    "def info():\n    return w.render_info()\n";

void BM_RenderInfo(benchmark::State& state) {
  Script s(kWorld);
  vorara_max::Value info = s.global("info");
  for (auto _ : state) s.call(info);
}
BENCHMARK(BM_RenderInfo)->Unit(benchmark::kMillisecond);

// The world belongs to the script's machine, so `s` has to outlive the reference used in the loop.
void BM_BuildFrame(benchmark::State& state) {
  Script s(kWorld);
  vesk3d::World3D& world =
      vorara_max::vesk3d_module::payload_of<vorara_max::vesk3d_module::WorldObject>(
          s.machine().heap, s.global("w"))
          ->world;
  for (auto _ : state)
    benchmark::DoNotOptimize(vesk3d::world_build_frame(world, 1.0f).draws.size());
}
BENCHMARK(BM_BuildFrame)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench_support::Figures figures;
  benchmark::RunSpecifiedBenchmarks(&figures);
  auto& ns = figures.ns;
  // Both names are checked first because a benchmark filter can leave either out, and operator[]
  // would then insert a zero to divide by. Bytes per nanosecond are GB/s: 12,000,000 bytes in
  // 3,000,000 ns is 4 GB/s.
  if (ns.count("BM_SetPositionsBytes") && ns.count("BM_Memcpy12MB"))
    std::printf(
        "set_positions_bytes 12 MB: %.3f ms, %.2f GB/s (target >= 1 GB/s); memcpy %.3f ms; ratio "
        "%.2f\n",
        ns["BM_SetPositionsBytes"] / 1e6, kBytes / ns["BM_SetPositionsBytes"],
        ns["BM_Memcpy12MB"] / 1e6, ns["BM_SetPositionsBytes"] / ns["BM_Memcpy12MB"]);
  if (ns.count("BM_RenderInfo") && ns.count("BM_BuildFrame"))
    std::printf(
        "render_info 10,000 objects: %.3f ms (target <= 5 ms); world_build_frame %.3f ms; ratio "
        "%.2f\n",
        ns["BM_RenderInfo"] / 1e6, ns["BM_BuildFrame"] / 1e6,
        ns["BM_RenderInfo"] / ns["BM_BuildFrame"]);
  benchmark::Shutdown();
  return 0;
}
