// Costs of extension controls at start and at publish: checking one control, loading the
// fixture library (21 controls with cycles and a deep chain), and packing the controls a
// project uses.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "vesk-project/control_check.h"
#include "vesk-project/control_library.h"
#include "vesk-project/control_packing.h"
#include "vesk-project/project.h"

namespace {

const std::filesystem::path kFixtures =
    std::filesystem::path(TOLVA_SOURCE_DIR) / "tests/fixtures/controls";

void BM_CheckOneControl(benchmark::State& state) {
  for (auto _ : state) {
    auto r = vesk_project::check_extension_control(kFixtures / "library/Good",
                                                   vesk_project::ControlSource::Project, {}, {});
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_CheckOneControl);

void BM_LoadLibrary(benchmark::State& state) {
  for (auto _ : state) {
    vesk_project::ControlLibrary library;
    library.project_folder = kFixtures / "library";
    auto summary = vesk_project::load_extension_controls(library, {});
    benchmark::DoNotOptimize(summary);
  }
}
BENCHMARK(BM_LoadLibrary);

void BM_PackUsedControls(benchmark::State& state) {
  auto project = vesk_project::load_project(kFixtures / "published");
  vesk_project::ControlLibrary library;
  library.project_folder = kFixtures / "published/comp";
  vesk_project::load_extension_controls(library, {});
  for (auto _ : state) {
    auto packed = vesk_project::pack_extension_controls(project->forms, library, false);
    benchmark::DoNotOptimize(packed);
  }
}
BENCHMARK(BM_PackUsedControls);

}  // namespace

BENCHMARK_MAIN();
