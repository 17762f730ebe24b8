// Geometry and import speed: a 400-point outline with 10 holes (target ≤ 2 ms), a 256 × 256
// sphere (≤ 3 ms), a 100 MB binary STL (≥ 200 MB/s) and a GLB of 10⁶ triangles (≤ 1.5 s).
// References in the same run: mapbox_earcut on the same polygon and numpy.frombuffer over the
// same STL records, both under Debian's python3.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>

#include "bench_ratio.h"
#include "vesk-pal/allocator.h"
#include "vesk3d/geom/procedural.h"
#include "vesk3d/geom/triangulate.h"
#include "vesk3d/import/import.h"

namespace {

using namespace vesk3d;

// The outline and the holes stay apart because triangulate_polygon takes them so. reference_times
// writes the same two lists to JSON, and the script joins them into one vertex array.
struct Plan {
  std::vector<Vec2> outline;
  std::vector<std::vector<Vec2>> holes;
};

// A wavy 400-point outline around ten square-ish holes of eight points each.
const Plan& plan() {
  // Built on the first call and kept, so the benchmark and the reference work on the same points
  // and the building is not timed when the caller fetches it before its loop.
  static const Plan p = [] {
    Plan out;
    for (int i = 0; i < 400; ++i) {
      // A full turn in 400 steps; i stops at 399, so the first point is not repeated at the end.
      float a = 6.2831855f * static_cast<float>(i) / 400;
      // The radius swings between 92 and 108 in seven waves, which makes the outline concave in
      // places.
      float r = 100 + 8 * std::sin(7 * a);
      out.outline.push_back({r * std::cos(a), r * std::sin(a)});
    }
    for (int h = 0; h < 10; ++h) {
      float a = 6.2831855f * static_cast<float>(h) / 10;
      // Hole centres lie 55 from the middle and holes reach 8 further, so they span 47 to 63 and
      // stay inside the smallest outline radius of 92. Neighbouring centres are about 34 apart,
      // more than the 16 two holes need, so no holes touch.
      float cx = 55 * std::cos(a), cy = 55 * std::sin(a);
      std::vector<Vec2> ring;
      for (int k = 0; k < 8; ++k) {
        // The negative angle makes each hole run clockwise, against the outline's
        // counter-clockwise order.
        float b = -6.2831855f * static_cast<float>(k) / 8;
        ring.push_back({cx + 8 * std::cos(b), cy + 8 * std::sin(b)});
      }
      out.holes.push_back(ring);
    }
    return out;
  }();
  return p;
}

// Makes a binary STL of at most `target` bytes: an 80-byte header, a 4-byte count, then 50 bytes
// per triangle. For 100,000,000 this gives 1,999,998 triangles and 99,999,984 bytes. `target` must
// be at least 84, or the unsigned subtraction wraps.
Bytes stl_bytes(size_t target) {
  size_t n = (target - 84) / 50;
  // Zero filling supplies the header, the normals and the attribute bytes, so only the count and
  // the corners are written afterwards.
  Bytes out(84 + 50 * n, 0);
  uint32_t count = static_cast<uint32_t>(n);
  std::memcpy(out.data() + 80, &count, 4);
  for (size_t f = 0; f < n; ++f) {
    float v[9];
    for (int k = 0; k < 9; ++k) v[k] = static_cast<float>(f % 1000) + static_cast<float>(k);
    // Skips the record's 12-byte normal and fills the next 36 bytes; the last two of the 50 stay
    // zero. The floats are copied in the machine's byte order, which has to be little-endian for
    // STL.
    std::memcpy(out.data() + 84 + 50 * f + 12, v, 36);
  }
  return out;
}

const Bytes& stl_100mb() {
  static const Bytes b = stl_bytes(100'000'000);
  return b;
}

// A grid of 1000 × 500 quads: 10⁶ triangles with normals, texture coordinates and u32 indices.
const Bytes& glb_million() {
  static const Bytes b = [] {
    // A row of 1000 quads needs 1001 vertices, so the grid has 1001 × 501 = 501,501 of them,
    // shared between neighbouring quads.
    const uint32_t cols = 1000, rows = 500, w = cols + 1;
    Bytes bin;
    auto put = [&](const void* p, size_t n) {
      const auto* c = static_cast<const uint8_t*>(p);
      bin.insert(bin.end(), c, c + n);
    };
    // The sections go into `bin` as positions, normals, texture coordinates, indices. The buffer
    // views below compute their offsets from that order, so moving a loop means changing them too.
    size_t vertices = size_t{w} * (rows + 1);
    for (uint32_t y = 0; y <= rows; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        float p[3] = {static_cast<float>(x), 0, static_cast<float>(y)};
        put(p, 12);
      }
    for (size_t i = 0; i < vertices; ++i) {
      float n[3] = {0, 1, 0};
      put(n, 12);
    }
    for (uint32_t y = 0; y <= rows; ++y)
      for (uint32_t x = 0; x < w; ++x) {
        float t[2] = {static_cast<float>(x) / cols, static_cast<float>(y) / rows};
        put(t, 8);
      }
    for (uint32_t y = 0; y < rows; ++y)
      for (uint32_t x = 0; x < cols; ++x) {
        uint32_t v = y * w + x;
        // Both triangles wind so that their cross product points to +y, the same way as the
        // normals written above.
        uint32_t idx[6] = {v, v + w, v + w + 1, v, v + w + 1, v + 1};
        put(idx, 24);
      }
    // Section sizes in bytes: 6,018,012 for positions and again for normals, 4,012,008 for texture
    // coordinates and 12,000,000 for indices. Each is a multiple of four, so the binary chunk
    // needs no padding.
    size_t pos = vertices * 12, uv = vertices * 8, tri = size_t{cols} * rows * 24;
    nlohmann::json doc = {
        {"asset", {{"version", "2.0"}}},
        {"buffers", {{{"byteLength", bin.size()}}}},
        {"bufferViews",
         {{{"buffer", 0}, {"byteOffset", 0}, {"byteLength", pos}},
          {{"buffer", 0}, {"byteOffset", pos}, {"byteLength", pos}},
          {{"buffer", 0}, {"byteOffset", 2 * pos}, {"byteLength", uv}},
          {{"buffer", 0}, {"byteOffset", 2 * pos + uv}, {"byteLength", tri}}}},
        {"accessors",
         {{{"bufferView", 0}, {"componentType", 5126}, {"count", vertices}, {"type", "VEC3"}},
          {{"bufferView", 1}, {"componentType", 5126}, {"count", vertices}, {"type", "VEC3"}},
          {{"bufferView", 2}, {"componentType", 5126}, {"count", vertices}, {"type", "VEC2"}},
          {{"bufferView", 3}, {"componentType", 5125}, {"count", tri / 4}, {"type", "SCALAR"}}}},
        {"meshes",
         {{{"primitives",
            {{{"attributes", {{"POSITION", 0}, {"NORMAL", 1}, {"TEXCOORD_0", 2}}}, {"indices", 3}}}}}}},
        {"nodes", {{{"mesh", 0}}}},
        {"scenes", {{{"nodes", {0}}}}}};
    // GLB wants chunk lengths in multiples of four, and spaces are the padding that leaves the
    // JSON valid. The padding has to come before the length is written.
    std::string json = doc.dump();
    while (json.size() % 4) json += ' ';
    Bytes out = {'g', 'l', 'T', 'F', 2, 0, 0, 0, 0, 0, 0, 0};
    // Writes the low byte first, as GLB requires, whatever the machine's own order; 0x4E4F534A
    // therefore comes out as the letters JSON.
    auto u32 = [&](uint32_t v) {
      for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    u32(static_cast<uint32_t>(json.size()));
    u32(0x4E4F534A);
    out.insert(out.end(), json.begin(), json.end());
    u32(static_cast<uint32_t>(bin.size()));
    u32(0x004E4942);
    out.insert(out.end(), bin.begin(), bin.end());
    return out;
  }();
  return b;
}

void BM_TriangulatePlan(benchmark::State& state) {
  const Plan& p = plan();
  for (auto _ : state) {
    auto t = triangulate_polygon(p.outline, p.holes);
    // A failure ends the benchmark with the error text, so the time of a refused polygon is never
    // taken for a result.
    if (!t) {
      state.SkipWithError(t.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(t);
  }
}
BENCHMARK(BM_TriangulatePlan)->Unit(benchmark::kMillisecond);

void BM_Sphere256(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(make_sphere(1, 256, 256));
}
BENCHMARK(BM_Sphere256)->Unit(benchmark::kMillisecond);

void BM_ImportStl100MB(benchmark::State& state) {
  const Bytes& bytes = stl_100mb();
  for (auto _ : state) {
    auto m = import::read("big.stl", bytes, import::memory_only_loader);
    if (!m) {
      state.SkipWithError(m.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(m);
  }
  // Total bytes over all iterations, from which the library derives the bytes per second it
  // prints.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
// One import of this size takes long, so two seconds of running time are asked for to average over
// more iterations.
BENCHMARK(BM_ImportStl100MB)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ImportGlbMillion(benchmark::State& state) {
  const Bytes& bytes = glb_million();
  for (auto _ : state) {
    auto m = import::read("big.glb", bytes, import::memory_only_loader);
    if (!m) {
      state.SkipWithError(m.error().c_str());
      return;
    }
    state.counters["triangles"] = static_cast<double>(m->nodes[0].primitives[0].mesh->triangle_count());
    benchmark::DoNotOptimize(m);
  }
  state.counters["MB"] = static_cast<double>(bytes.size()) / 1e6;
}
BENCHMARK(BM_ImportGlbMillion)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The references: mapbox_earcut over the same plan, numpy.frombuffer over the same STL records.
std::map<std::string, double> reference_times() {
  // mkdtemp replaces the X's in place, so the name has to be a writable array and not a pointer to
  // a literal.
  char dir[] = "/tmp/vesk3d-bench-XXXXXX";
  // Without a directory there are no references; main then finds no keys and prints its own
  // figures alone.
  if (!mkdtemp(dir)) return {};
  std::string base = dir;
  {
    nlohmann::json j;
    j["outline"] = plan().outline;
    j["holes"] = plan().holes;
    // The temporary stream closes at the end of the statement, so the file is complete before
    // Python opens it.
    std::ofstream(base + "/plan.json") << j.dump();
    const Bytes& stl = stl_100mb();
    std::ofstream(base + "/big.stl", std::ios::binary)
        .write(reinterpret_cast<const char*>(stl.data()), static_cast<std::streamsize>(stl.size()));
  }
  // Prints one name and one time in nanoseconds per reference. `best` returns the median of its
  // runs, 200 for earcut and 10 for numpy. `ends` holds the running ring ends: 400, 408 and so on
  // up to 480. ascontiguousarray forces a real copy of the corners, since frombuffer alone only
  // makes a view over the 50-byte records.
  std::string script = R"PY(
import json, sys, time
import numpy as np
import mapbox_earcut as earcut
base = sys.argv[1]
plan = json.load(open(base + '/plan.json'))
rings = [plan['outline']] + plan['holes']
verts = np.array([p for r in rings for p in r], dtype=np.float64)
ends = np.cumsum([len(r) for r in rings]).astype(np.uint32)
def best(f, n):
    times = []
    for _ in range(n):
        t = time.perf_counter_ns(); f(); times.append(time.perf_counter_ns() - t)
    return sorted(times)[len(times) // 2]
print('earcut', best(lambda: earcut.triangulate_float64(verts, ends), 200))
data = open(base + '/big.stl', 'rb').read()
n = int.from_bytes(data[80:84], 'little')
record = np.dtype([('normal', '<f4', 3), ('v', '<f4', (3, 3)), ('attr', '<u2')])
print('numpy_stl', best(lambda: np.ascontiguousarray(np.frombuffer(data, dtype=record, count=n, offset=84)['v']), 10))
)PY";
  std::ofstream(base + "/ref.py") << script;
  auto times = tolva_bench::reference_ns("/usr/bin/python3 " + base + "/ref.py " + base);
  // rmdir removes only an empty directory, so the three files go first.
  std::remove((base + "/plan.json").c_str());
  std::remove((base + "/big.stl").c_str());
  std::remove((base + "/ref.py").c_str());
  rmdir(dir);
  return times;
}

}  // namespace

int main(int argc, char** argv) {
  // As TolvaRuntime does at start: the sphere is measured as the runtime makes it.
  vesk_pal::keep_freed_blocks();
  benchmark::Initialize(&argc, argv);
  tolva_bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // Runs after the benchmarks have finished, so the Python process does not compete with them for
  // the machine.
  std::map<std::string, double> ref = reference_times();
  auto ms = [&](const char* name) { return reporter.ns[name] / 1e6; };
  // 100 MB over seconds: an import of 250 ms gives 400 MB/s.
  double stl_mbs = 100.0 / (ms("BM_ImportStl100MB") / 1e3);
  std::printf("\ntriangulate 400 + 10 holes: %.3f ms (target <= 2 ms)", ms("BM_TriangulatePlan"));
  if (ref.count("earcut"))
    std::printf("; mapbox_earcut %.3f ms, ratio %.2f", ref["earcut"] / 1e6,
                reporter.ns["BM_TriangulatePlan"] / ref["earcut"]);
  std::printf("\nsphere 256 x 256: %.3f ms (target <= 3 ms)\n", ms("BM_Sphere256"));
  std::printf("binary STL 100 MB: %.0f MB/s (target >= 200 MB/s)", stl_mbs);
  // The speeds are in MB/s, but the ratio divides times, so a ratio above 1 means the importer is
  // slower than numpy.
  if (ref.count("numpy_stl"))
    std::printf("; numpy.frombuffer %.0f MB/s, ratio %.2f", 100.0 / (ref["numpy_stl"] / 1e9),
                reporter.ns["BM_ImportStl100MB"] / ref["numpy_stl"]);
  std::printf("\nGLB 10^6 triangles: %.0f ms (target <= 1500 ms)\n", ms("BM_ImportGlbMillion"));
  // The targets are only printed; missing one does not change the exit code.
  return 0;
}
