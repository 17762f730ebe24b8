// World speed: world_build_frame of 10,000 mesh objects in a 4-deep hierarchy after moving one
// root (target ≤ 2 ms) and with nothing changed, update of 100,000 particles (≤ 2 ms) and a
// 6,000,000-instance packed upload (≥ 1 GB/s). References in the same run: the same frame and
// the transform update alone after moving every root (all world matrices rebuilt), memcpy of the
// upload bytes, and numpy applying the same ballistic update to 100,000 particles under Debian's
// python3.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "bench_ratio.h"
#include "vesk3d/world/frame.h"
#include "vesk3d/world/world.h"

namespace {

using namespace vesk3d;

// 10 roots × 9 × 10 × 10: 10,000 boxes, 9,000 of them leaves four levels down, all in view.
struct Scene {
  World3D world;
  std::vector<ObjectId> roots;
  // Each root carries 9 + 90 + 900 descendants, so moving one root touches 1,000 of the 10,000
  // objects. That is the share the incremental benchmarks depend on.
  Scene() {
    world.look_at({0, 30, 60}, {0, 0, 0});
    for (int r = 0; r < 10; ++r) {
      ObjectId root = world.draw_box({1, 1, 1}, {1, 1, 1, 1});
      (void)world.set_position(root, {static_cast<float>(r * 4 - 18), 0, 0});
      roots.push_back(root);
      for (int a = 0; a < 9; ++a) {
        ObjectId ca = world.draw_box({0.5f, 0.5f, 0.5f}, {1, 0, 0, 1});
        (void)world.add_child(root, ca);
        (void)world.set_position(ca, {0, 0, static_cast<float>(a * 2 - 8)});
        for (int b = 0; b < 10; ++b) {
          ObjectId cb = world.draw_box({0.2f, 0.2f, 0.2f}, {0, 1, 0, 1});
          (void)world.add_child(ca, cb);
          (void)world.set_position(cb, {0, static_cast<float>(b), 0});
          for (int c = 0; c < 10; ++c) {
            ObjectId cc = world.draw_sphere(0.05f, {0, 0, 1, 1});
            (void)world.add_child(cb, cc);
            (void)world.set_position(cc, {static_cast<float>(c) * 0.1f, 0, 0});
          }
        }
      }
    }
    // Builds one frame right away, so the first full computation of the matrices is not charged to
    // whichever benchmark runs first.
    world_build_frame(world, 16.0f / 9);
  }
};

// Built on first use and shared by the frame and transform benchmarks. Positions left behind by
// one of them are the starting state of the next, which is harmless to the counts because the
// hierarchy itself does not change.
Scene& scene() {
  static Scene s;
  return s;
}

// Moves every root up or down by half a unit, so every world matrix must be rebuilt.
void move_all_roots(Scene& s, float& y) {
  // Alternates between 0 and 0.5, so successive calls with the same y set a different position
  // each time. The caller keeps y between iterations.
  y = y == 0 ? 0.5f : 0;
  for (size_t r = 0; r < s.roots.size(); ++r) {
    (void)s.world.set_position(s.roots[r], {static_cast<float>(r * 4) - 18, y, 0});
  }
}

void BM_FrameOneRootMoved(benchmark::State& state) {
  Scene& s = scene();
  float x = 0;
  for (auto _ : state) {
    (void)s.world.set_position(s.roots[3], {x, 0, 0});
    // Switches x for the next iteration; a root set to the place it already has would not be a
    // move.
    x = x == 0 ? 0.5f : 0;
    RenderFrame f = world_build_frame(s.world, 16.0f / 9);
    // Keeps the compiler from discarding a frame that nothing else reads.
    benchmark::DoNotOptimize(f.draws.data());
  }
  // Read before the extra frame below is built, so that the count belongs to the last measured
  // frame.
  state.counters["rebuilt"] = static_cast<double>(s.world.transforms_updated());
  state.counters["draws"] = static_cast<double>(world_build_frame(s.world, 16.0f / 9).draws.size());
}
BENCHMARK(BM_FrameOneRootMoved)->Unit(benchmark::kMillisecond);

void BM_FrameUnchanged(benchmark::State& state) {
  Scene& s = scene();
  for (auto _ : state) {
    RenderFrame f = world_build_frame(s.world, 16.0f / 9);
    benchmark::DoNotOptimize(f.draws.data());
  }
  state.counters["rebuilt"] = static_cast<double>(s.world.transforms_updated());
}
BENCHMARK(BM_FrameUnchanged)->Unit(benchmark::kMillisecond);

// The reference: every root moved, so every world matrix is rebuilt.
void BM_FrameAllRootsMoved(benchmark::State& state) {
  Scene& s = scene();
  float y = 0;
  for (auto _ : state) {
    move_all_roots(s, y);
    RenderFrame f = world_build_frame(s.world, 16.0f / 9);
    benchmark::DoNotOptimize(f.draws.data());
  }
  state.counters["rebuilt"] = static_cast<double>(s.world.transforms_updated());
}
BENCHMARK(BM_FrameAllRootsMoved)->Unit(benchmark::kMillisecond);

// The transform update alone, where the incremental rebuild shows.
void BM_TransformsOneRootMoved(benchmark::State& state) {
  Scene& s = scene();
  float x = 0;
  for (auto _ : state) {
    (void)s.world.set_position(s.roots[3], {x, 0, 0});
    x = x == 0 ? 0.5f : 0;
    // Leaves out the building of the draw list, which would otherwise hide much of the difference
    // between moving one root and moving all.
    s.world.update_transforms();
  }
}
BENCHMARK(BM_TransformsOneRootMoved)->Unit(benchmark::kMicrosecond);

void BM_TransformsAllRootsMoved(benchmark::State& state) {
  Scene& s = scene();
  float y = 0;
  for (auto _ : state) {
    move_all_roots(s, y);
    s.world.update_transforms();
  }
}
BENCHMARK(BM_TransformsAllRootsMoved)->Unit(benchmark::kMicrosecond);

void BM_ParticleUpdate100k(benchmark::State& state) {
  ParticleSettings settings;
  settings.max_particles = 100'000;
  settings.lifetime_min = settings.lifetime_max = 1e9f;  // none die while measured
  ParticleSystem ps(settings);
  // Fills the system to its cap before timing, so the default emission rate finds no free place
  // and the count stays at 100,000.
  ps.burst(100'000);
  for (auto _ : state) {
    ps.update(1.0f / 60);
    benchmark::DoNotOptimize(ps.particles().data());
  }
  state.counters["particles"] = static_cast<double>(ps.active_count());
}
BENCHMARK(BM_ParticleUpdate100k)->Unit(benchmark::kMillisecond);

constexpr size_t kUploadInstances = 6'000'000;

// The buffer is 6,000,000 * 32 = 192,000,000 bytes. It is filled once, on first use, and read by
// both the upload and the memcpy benchmark, so their rates refer to the same data.
const std::vector<uint8_t>& upload_bytes() {
  static const std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> b(kUploadInstances * sizeof(InstanceRecord));
    for (size_t i = 0; i < kUploadInstances; ++i) {
      float r[8] = {float(i % 100), 1, 2, 0.5f, 0.2f, 0.3f, 0.4f, 1};
      // The literal 32 is eight floats and has to equal sizeof(InstanceRecord), which sets the
      // buffer's size above; a change to the record needs a change here too.
      std::memcpy(b.data() + i * 32, r, 32);
    }
    return b;
  }();
  return bytes;
}

void BM_PackedUpload6M(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = upload_bytes();
  // Created outside the loop, so allocating the batch is not timed. Each iteration overwrites the
  // same instances.
  InstancedBatch batch(MeshKey::Box{1, 1, 1}, kUploadInstances);
  for (auto _ : state) {
    auto n = batch.set_packed_instances_bytes(0, bytes);
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_PackedUpload6M)->Unit(benchmark::kMillisecond);

void BM_MemcpyUpload6M(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = upload_bytes();
  std::vector<uint8_t> out(bytes.size());
  for (auto _ : state) {
    std::memcpy(out.data(), bytes.data(), bytes.size());
    // Makes the compiler treat the copied bytes as read, so the memcpy cannot be removed as having
    // no effect.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_MemcpyUpload6M)->Unit(benchmark::kMillisecond);

// numpy: the same ballistic step (age, velocity, position, the life test) on 100,000 particles.
std::map<std::string, double> reference_times() {
  // Times 200 steps and prints the median in nanoseconds, which one slow step hardly moves. The
  // printed word numpy_particles is the key that main looks up. The arrays are filtered only when
  // a particle has died, which the lifetime of 1e9 prevents here.
  const char* script = R"PY(
import time
import numpy as np
n = 100_000
rng = np.random.default_rng(1)
pos = rng.random((n, 3), dtype=np.float32)
vel = rng.random((n, 3), dtype=np.float32)
age = np.zeros(n, dtype=np.float32)
life = np.full(n, 1e9, dtype=np.float32)
acc = np.array([0, -4.5, 0], dtype=np.float32)
dt = np.float32(1 / 60)
def step():
    global pos, vel, age, life
    age += dt
    alive = age < life
    if not alive.all():
        pos, vel, age, life = pos[alive], vel[alive], age[alive], life[alive]
    vel += acc * dt
    pos += vel * dt
times = []
for _ in range(200):
    t = time.perf_counter_ns(); step(); times.append(time.perf_counter_ns() - t)
print('numpy_particles', sorted(times)[len(times) // 2])
)PY";
  return tolva_bench::python_script_ns(script);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Collects the time of each benchmark by name in nanoseconds; the summary below is computed from
  // these values.
  tolva_bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // The names passed in are plain strings and must match the registered functions, so renaming a
  // benchmark means changing its uses below as well.
  auto ms = [&](const char* name) { return reporter.ns[name] / 1e6; };
  std::printf("\nframe, 10,000 objects, one root moved: %.3f ms (target <= 2 ms); all roots moved %.3f ms, "
              "ratio %.2f\n",
              ms("BM_FrameOneRootMoved"), ms("BM_FrameAllRootsMoved"),
              ms("BM_FrameOneRootMoved") / ms("BM_FrameAllRootsMoved"));
  std::printf("frame, nothing changed: %.3f ms\n", ms("BM_FrameUnchanged"));
  std::printf("transform update, one root moved: %.3f ms; all roots moved %.3f ms, ratio %.2f\n",
              ms("BM_TransformsOneRootMoved"), ms("BM_TransformsAllRootsMoved"),
              ms("BM_TransformsOneRootMoved") / ms("BM_TransformsAllRootsMoved"));
  // Ends without a newline so that the numpy figures can follow on the same line; the next report
  // starts with one.
  std::printf("particles, 100,000: %.3f ms (target <= 2 ms)", ms("BM_ParticleUpdate100k"));
  // The script starts after the benchmarks have finished, so it does not compete with them for the
  // processor.
  std::map<std::string, double> ref = reference_times();
  // Without a numpy result the comparison is left out and the rest of the summary still prints.
  if (ref.count("numpy_particles"))
    std::printf("; numpy %.3f ms, ratio %.2f", ref["numpy_particles"] / 1e6,
                reporter.ns["BM_ParticleUpdate100k"] / ref["numpy_particles"]);
  double bytes = static_cast<double>(kUploadInstances * sizeof(InstanceRecord));
  // Bytes per nanosecond equal GB/s with 1 GB as 10⁹ bytes. An upload of 192,000,000 bytes in 96
  // ms gives 2 GB/s, and the target of 1 allows 192 ms.
  double gbs = bytes / reporter.ns["BM_PackedUpload6M"];
  double memcpy_gbs = bytes / reporter.ns["BM_MemcpyUpload6M"];
  std::printf("\npacked upload, 6,000,000 instances: %.2f GB/s (target >= 1 GB/s); memcpy %.2f GB/s, "
              "ratio %.2f\n",
              gbs, memcpy_gbs, gbs / memcpy_gbs);
  // The targets are only printed; missing one does not change the exit code.
  return 0;
}
