// The v2 neural preset and the check report. build_v2_preset("demo03_neural_100k") (100,000
// instances, 1,000,000 lines; target at most 150 ms) against filling byte buffers of the same
// sizes with a plain loop; the check of a 500-node scene (target at most 20 ms) against one
// evaluate_scene_frame of the same scene.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "vesk-fm/document.h"
#include "vesk-ui/props.h"
#include "vesk-ui/scene3d.h"
#include "vesk-ui/scene3d_v2.h"
#include "vesk3d/scene/eval.h"

namespace {

using namespace vesk_ui;

void BM_Neural100kPreset(benchmark::State& state) {
  for (auto _ : state) {
    auto s = build_v2_preset("demo03_neural_100k");
    if (!s) state.SkipWithError("build failed");
    benchmark::DoNotOptimize(s->world.instanced_batches.size());
  }
}
BENCHMARK(BM_Neural100kPreset)->Unit(benchmark::kMillisecond);

// The reference: the same bytes (32 per instance, 56 per line) written by a plain loop.
void BM_FillSameBytes(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<uint8_t> instances(100000 * 32), lines(1000000 * 56);
    for (size_t i = 0; i < instances.size() / 4; ++i) {
      const float v = static_cast<float>(i);
      std::memcpy(&instances[i * 4], &v, 4);
    }
    for (size_t i = 0; i < lines.size() / 4; ++i) {
      const float v = static_cast<float>(i);
      std::memcpy(&lines[i * 4], &v, 4);
    }
    benchmark::DoNotOptimize(instances.data());
    benchmark::DoNotOptimize(lines.data());
  }
}
BENCHMARK(BM_FillSameBytes)->Unit(benchmark::kMillisecond);

// 500 nodes: 50 rows of 8 boxes, a device and a tagged box each.
std::string five_hundred_node_form() {
  std::string s = "Form bench:\n    Scene3D s1:\n        width = 800\n        height = 600\n";
  for (int r = 0; r < 50; ++r) {
    for (int b = 0; b < 8; ++b)
      s += "        Box b" + std::to_string(r) + "_" + std::to_string(b) + ":\n            position = [" +
           std::to_string(b * 2) + ", 0.5, " + std::to_string(r * 2) + "]\n";
    s += "        Device3D d" + std::to_string(r) + ":\n            position = [20, 0, " + std::to_string(r * 2) + "]\n";
    s += "        Box t" + std::to_string(r) + ":\n            tag = \"T" + std::to_string(r) +
         "\"\n            position = [24, 0.5, " + std::to_string(r * 2) + "]\n";
  }
  return s;
}

struct CheckBench {
  const Catalog& catalog = Catalog::builtin();
  FormState form;
  CheckBench() {
    auto doc = vesk_fm::fm_parse_document(five_hundred_node_form());
    if (!doc) std::abort();
    auto f = load_form_layers(catalog, "bench", *doc);
    if (!f) std::abort();
    form = std::move(*f);
  }
};
CheckBench& check_bench() {
  static CheckBench b;
  return b;
}

void BM_Check500(benchmark::State& state) {
  CheckBench& b = check_bench();
  size_t n = 0;
  for (auto _ : state) {
    auto r = scene3d_command(b.form, b.catalog, "s1", "check", Json::array());
    if (!r) state.SkipWithError("check failed");
    n = r->size();
  }
  state.counters["problems"] = static_cast<double>(n);
  state.counters["nodes"] = static_cast<double>(
      build_scene3d(b.form, b.catalog, control_at_path(b.form, *find_control_path(b.form, "s1")))->nodes.size() - 1);
}
BENCHMARK(BM_Check500)->Unit(benchmark::kMillisecond);

void BM_Evaluate500(benchmark::State& state) {
  CheckBench& b = check_bench();
  const ControlNode& s1 = control_at_path(b.form, *find_control_path(b.form, "s1"));
  const SharedCompiledScene scene = build_scene3d(b.form, b.catalog, s1);
  const vesk3d::ExprVars vars = build_scene_vars(b.form, scene->devices, 0);
  const vesk3d::JointMotion motion;
  for (auto _ : state)
    benchmark::DoNotOptimize(vesk3d::evaluate_scene_frame(*scene, vars, motion, 1, {}).draws.size());
}
BENCHMARK(BM_Evaluate500)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
