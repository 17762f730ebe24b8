// JSON action speed: 10,000 "object.create" plus "object.transform" payloads on one world, text
// to text (target ≤ 50 ms; the tree path beside it), "scene.inspect" of a 10,000-object world
// (≤ 20 ms), "render.capture_summary" at 256 × 256 cold and warm (≤ 1 s, ≤ 150 ms), and the
// neural view's frame of a 784-64-10 network with 20,000 links (≤ 5 ms). References in the same
// run: parsing and serialising the same payloads with nlohmann alone, and world_build_frame of a
// world with the same instance and line counts.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "vesk-pal/allocator.h"
#include "vesk3d/neural/neural.h"
#include "vesk3d/world/action.h"
#include "vesk3d/world/frame.h"

namespace {

using nlohmann::json;
using namespace vesk3d;

const std::vector<std::string>& payloads() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> out;
    for (int i = 0; i < 10000; ++i) {
      out.push_back(R"({"action":"object.create","kind":"box","size":[0.5,0.5,0.5],"color":[1,0.2,0.2,1]})");
      uint64_t id = uint64_t{1} << 32 | static_cast<uint32_t>(i);
      out.push_back(R"({"action":"object.transform","id":)" + std::to_string(id) + R"(,"position":[)" +
                    std::to_string(i % 100) + ",0," + std::to_string(i / 100) + R"(],"rotation_deg":[0,45,0]})");
    }
    return out;
  }();
  return texts;
}

// Payload text in, reply text out, as a caller that holds text (a tool, the assistant) runs them.
void BM_CreateTransform10k(benchmark::State& state) {
  for (auto _ : state) {
    World3D world;
    size_t bytes = 0;
    for (const std::string& p : payloads()) bytes += dispatch_action_text(world, p)->size();
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_CreateTransform10k)->Unit(benchmark::kMillisecond);

// The same through the trees: parsed by the caller, answered as a tree, dumped.
void BM_CreateTransform10kTrees(benchmark::State& state) {
  for (auto _ : state) {
    World3D world;
    size_t bytes = 0;
    for (const std::string& p : payloads()) bytes += dispatch_action(world, json::parse(p)).dump().size();
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_CreateTransform10kTrees)->Unit(benchmark::kMillisecond);

void BM_ParseSerialiseReference(benchmark::State& state) {
  for (auto _ : state) {
    size_t bytes = 0;
    for (const std::string& p : payloads()) bytes += json::parse(p).dump().size();
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_ParseSerialiseReference)->Unit(benchmark::kMillisecond);

void BM_Inspect10k(benchmark::State& state) {
  World3D world;
  for (int r = 0; r < 100; ++r) {
    ObjectId root = world.create_group("row");
    (void)world.add_root(root);
    for (int c = 0; c < 99; ++c) {
      ObjectId box = world.draw_box({1, 1, 1}, {1, 1, 1, 1});
      (void)world.add_child(root, box);
      (void)world.set_position(box, {static_cast<float>(c), 0, static_cast<float>(r)});
    }
  }
  const json payload = json::parse(R"({"action":"scene.inspect"})");
  for (auto _ : state) benchmark::DoNotOptimize(dispatch_action(world, payload).dump().size());
}
BENCHMARK(BM_Inspect10k)->Unit(benchmark::kMillisecond);

World3D& capture_world() {
  static World3D world = [] {
    World3D w;
    for (int i = 0; i < 20; ++i) {
      ObjectId box = w.draw_box({0.8f, 0.8f, 0.8f}, {1, 0.3f, 0.2f, 1});
      (void)w.set_position(box, {static_cast<float>(i % 5) - 2, 0, static_cast<float>(i / 5) - 2});
    }
    w.add_point_light({{0, 3, 0}, {1, 1, 1}, 4, 10});
    return w;
  }();
  return world;
}

const json kCapture = json::parse(R"({"action":"render.capture_summary","width":256,"height":256})");

// The first capture of the process: device, shading program and pipelines made from nothing.
void BM_Capture256Cold(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(dispatch_action(capture_world(), kCapture));
}
BENCHMARK(BM_Capture256Cold)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_Capture256Warm(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(dispatch_action(capture_world(), kCapture));
}
BENCHMARK(BM_Capture256Warm)->Unit(benchmark::kMillisecond);

struct Network {
  std::vector<NeuralLayer> layers;
  NeuralLayout layout;
  std::vector<NeuralLink> links;
  Network() {
    layers.resize(3);
    layers[0].count = 784, layers[0].kind = 0;
    layers[1].count = 64, layers[1].kind = 1;
    layers[2].count = 10, layers[2].kind = 2;
    for (uint32_t i = 0; i < 784; ++i) layers[0].values.push_back(static_cast<float>(i % 7) / 7);
    for (uint32_t i = 0; i < 64; ++i) layers[1].values.push_back(static_cast<float>(i % 5) - 2);
    for (uint32_t i = 0; i < 10; ++i) layers[2].values.push_back(static_cast<float>(i));
    layout = neural_layout(layers);
    for (uint32_t k = 0; k < 20000; ++k) {
      bool first = k < 19360;
      links.push_back({first ? 0u : 1u, first ? k % 784 : k % 64, first ? 1u : 2u, first ? k % 64 : k % 10,
                       (k % 3) ? 0.4f : -0.4f, static_cast<float>(k % 10) / 10});
    }
  }
};

void BM_NeuralFrame784_64_10(benchmark::State& state) {
  static const Network net;
  float t = 0;
  for (auto _ : state) {
    t += 0.01f;
    benchmark::DoNotOptimize(
        neural_frame_build(net.layout, net.layers, net.links, {}, 1.6f, 30, 10, 8, 20000, {t, false}));
  }
}
BENCHMARK(BM_NeuralFrame784_64_10)->Unit(benchmark::kMillisecond);

// The reference: a world frame with the neural frame's 858 instances and 20,000 lines.
void BM_WorldFrameSameCounts(benchmark::State& state) {
  World3D world;
  InstancedBatch batch(MeshKey::Sphere{1, 8, 6}, 858);
  world.add_instanced_batch(std::move(batch));
  for (int k = 0; k < 20000; ++k)
    world.draw_line({0, 0, 0}, {static_cast<float>(k % 100), 1, 0}, {1, 1, 1, 0.5f}, false);
  for (auto _ : state) benchmark::DoNotOptimize(world_build_frame(world, 1.6f));
}
BENCHMARK(BM_WorldFrameSameCounts)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // As TolvaRuntime does at start: the world's arena grows as it does in the runtime.
  vesk_pal::keep_freed_blocks();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
