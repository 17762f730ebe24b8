// vesk3d_models: load_model_bytes of a 1,000,000-triangle binary STL from a VoraRa script beside
// the importer reading the same bytes from C++ (the difference is the tree, the copies and the
// keys), and one AnimationMixer.update of 1,000 position tracks on 1,000 objects.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "bench_script.h"
#include "figures.h"
#include "modules/vesk3d/vesk3d_module.h"
#include "vesk3d/import/import.h"
#include "vorara-max/objects.h"

namespace {

using bench_support::Script;

constexpr size_t kTriangles = 1'000'000;

// A binary STL of `kTriangles` facets fanned around the origin, so no two are alike.
std::vector<uint8_t> stl_bytes() {
  std::vector<uint8_t> out(84 + kTriangles * 50, 0);
  const uint32_t count = kTriangles;
  std::memcpy(out.data() + 80, &count, 4);
  for (size_t t = 0; t < kTriangles; ++t) {
    const float x = static_cast<float>(t % 1000), z = static_cast<float>(t / 1000);
    const float facet[12] = {0, 1, 0, x, 0, z, x, 0, z + 1, x + 1, 0, z};
    std::memcpy(out.data() + 84 + t * 50, facet, sizeof facet);
  }
  return out;
}

const std::vector<uint8_t>& stl() {
  static const std::vector<uint8_t> bytes = stl_bytes();
  return bytes;
}

void BM_LoadModelBytesStl(benchmark::State& state) {
  Script s(
      "import vesk3d\nw = vesk3d.World3D()\ndata = bytearray(0)\n"
      "def step():\n    w.dispose(w.load_model_bytes('part.stl', data))\n");
  // The script's own bytearray takes the file's bytes.
  auto* data = vorara_max::heap_get<vorara_max::ByteArrayObject>(s.machine().heap, s.global("data"));
  if (!data) std::abort();
  data->data = stl();
  vorara_max::Value step = s.global("step");
  for (auto _ : state) s.call(step);
}
BENCHMARK(BM_LoadModelBytesStl)->Unit(benchmark::kMillisecond);

void BM_ImportStl(benchmark::State& state) {
  const vesk3d::Loader loader = &vesk3d::import::memory_only_loader;
  for (auto _ : state) {
    auto model = vesk3d::import::read("part.stl", stl(), loader);
    if (!model) std::abort();
    benchmark::DoNotOptimize(model->nodes.size());
  }
}
BENCHMARK(BM_ImportStl)->Unit(benchmark::kMillisecond);

void BM_MixerUpdate(benchmark::State& state) {
  Script s(
      "import vesk3d\nw = vesk3d.World3D()\nm = vesk3d.AnimationMixer()\n"
      "for i in range(1000):\n"
      "    b = w.draw_box([1, 1, 1])\n"
      "    m.play(m.add_position_clip('c', b, [0, 1, 2], [[0, 0, 0], [i, 1, 0], [0, 2, i]]))\n"
      "def step():\n    m.update(0.016, w)\n");
  vorara_max::Value step = s.global("step");
  for (auto _ : state) s.call(step);
}
BENCHMARK(BM_MixerUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench_support::Figures figures;
  benchmark::RunSpecifiedBenchmarks(&figures);
  auto& ns = figures.ns;
  if (ns.count("BM_LoadModelBytesStl") && ns.count("BM_ImportStl"))
    std::printf(
        "load_model_bytes 1,000,000-triangle STL: %.1f ms (target <= 400 ms); import_model %.1f ms; "
        "ratio %.2f\n",
        ns["BM_LoadModelBytesStl"] / 1e6, ns["BM_ImportStl"] / 1e6,
        ns["BM_LoadModelBytesStl"] / ns["BM_ImportStl"]);
  if (ns.count("BM_MixerUpdate"))
    std::printf("AnimationMixer.update 1,000 tracks: %.3f ms (target <= 1 ms)\n", ns["BM_MixerUpdate"] / 1e6);
  benchmark::Shutdown();
  return 0;
}
