// Start-up costs of the project model: loading a project folder, reading a bundle with many
// entries, unscrambling a sealed entry, and scanning an executable-sized buffer for the build
// descriptor.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "vesk-project/bundle.h"
#include "vesk-project/project.h"
#include "veskrt-model/build_manifest.h"

namespace {

void BM_LoadProjectFolder(benchmark::State& state) {
  const std::filesystem::path root =
      std::filesystem::path(TOLVA_SOURCE_DIR) / "tests/fixtures/projects/full";
  for (auto _ : state) {
    auto p = vesk_project::load_project(root);
    if (!p) state.SkipWithError(p.error().c_str());
    benchmark::DoNotOptimize(p);
  }
}
BENCHMARK(BM_LoadProjectFolder);

std::vector<uint8_t> many_entry_bundle(int count) {
  std::vector<vesk_project::BundleFile> files;
  for (int i = 0; i < count; ++i) {
    const std::string name = "forms/F" + std::to_string(i) + "/F" + std::to_string(i) + ".fm";
    std::string text = "Form F" + std::to_string(i) + ":\n    text = \"窗体\"\n";
    files.push_back({name, std::vector<uint8_t>(text.begin(), text.end()),
                     vesk_project::EntryKind::Text, false});
  }
  return *vesk_project::build_bundle("bench", std::move(files));
}

void BM_ReadBundle(benchmark::State& state) {
  const auto bytes = many_entry_bundle(int(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(vesk_project::read_bundle_from_memory(bytes));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_ReadBundle)->Arg(1000);

void BM_ReadSealedEntry(benchmark::State& state) {
  std::vector<vesk_project::BundleFile> files;
  files.push_back({"comp/1/ctl.py", std::vector<uint8_t>(size_t(state.range(0)), 'x'),
                   vesk_project::EntryKind::Code, true});
  auto bundle = *vesk_project::read_bundle_from_memory(
      *vesk_project::build_bundle("bench", std::move(files)));
  for (auto _ : state) benchmark::DoNotOptimize(vesk_project::bundle_read_entry(bundle, "comp/1/ctl.py"));
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ReadSealedEntry)->Arg(1 << 20);

// An 8 MiB image with false markers every 64 KiB and the descriptor at its end.
void BM_FindBuildManifest(benchmark::State& state) {
  std::vector<uint8_t> image(8 << 20, 0x90);
  for (size_t at = 0; at + 8 < image.size(); at += 65536)
    std::copy_n("VESKRTBM", 8, image.begin() + long(at));
  auto stored = veskrt_model::encode_build_manifest(veskrt_model::runtime_build_manifest());
  std::copy(stored.begin(), stored.end(), image.end() - long(stored.size()) - 16);
  for (auto _ : state) {
    auto found = veskrt_model::find_build_manifest(image);
    if (!found) state.SkipWithError("not found");
    benchmark::DoNotOptimize(found);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(image.size()));
}
BENCHMARK(BM_FindBuildManifest);

}  // namespace

BENCHMARK_MAIN();
