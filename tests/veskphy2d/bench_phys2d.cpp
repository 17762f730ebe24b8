// One step of 300 dynamic boxes in a walled pit (1/60 s, 4 sub-steps of 6 iterations), while
// they fall and once they have settled, beside Box2D 2.4 stepping the same boxes with 4 steps
// of 1/240 s, 6 velocity and 2 position iterations; and the throughput of Bvh2::query over
// the 300 proxies. Each figure is the median of single steps.
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "veskphy2d/world.h"

namespace {

using veskphy2d::BodyDesc2D;
using veskphy2d::BodyKind;
using veskphy2d::PhysicsWorld2D;

constexpr float kDt = 1.0f / 60.0f;
constexpr int kBoxes = 300;
constexpr int kColumns = 15;
constexpr float kHalf = 0.4f;
constexpr int kFallingSteps = 60;   // a fresh pit is rebuilt after one second of falling
constexpr int kSettleSteps = 900;   // fifteen seconds to come to rest

// The pit: a floor 21 wide with walls 30 high, and the boxes in rows above it, every other
// row shifted so that the pile does not form straight columns.
struct Layout {
  struct Solid {
    float x, y, hw, hh;
  };
  std::vector<Solid> statics{{0, -0.5f, 10.5f, 0.5f}, {-11, 14.5f, 0.5f, 15}, {11, 14.5f, 0.5f, 15}};
  std::vector<std::pair<float, float>> boxes;
  Layout() {
    for (int i = 0; i < kBoxes; ++i) {
      int row = i / kColumns, col = i % kColumns;
      boxes.push_back({-7.0f + static_cast<float>(col) + (row % 2 ? 0.25f : 0.0f),
                       1.0f + static_cast<float>(row) * 1.0f});
    }
  }
};

std::unique_ptr<PhysicsWorld2D> ours() {
  Layout layout;
  auto w = std::make_unique<PhysicsWorld2D>(veskgeom::Vec2{0, -9.81f});
  for (const auto& s : layout.statics) {
    BodyDesc2D d;
    d.shape = veskphy2d::Box{s.hw, s.hh};
    d.position = {s.x, s.y};
    d.kind = BodyKind::Static;
    w->add_body(d);
  }
  for (const auto& [x, y] : layout.boxes) {
    BodyDesc2D d;
    d.shape = veskphy2d::Box{kHalf, kHalf};
    d.position = {x, y};
    w->add_body(d);
  }
  return w;
}

std::unique_ptr<b2World> box2d() {
  Layout layout;
  auto w = std::make_unique<b2World>(b2Vec2(0, -9.81f));
  for (const auto& s : layout.statics) {
    b2BodyDef def;
    def.position.Set(s.x, s.y);
    b2PolygonShape shape;
    shape.SetAsBox(s.hw, s.hh);
    w->CreateBody(&def)->CreateFixture(&shape, 0);
  }
  for (const auto& [x, y] : layout.boxes) {
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position.Set(x, y);
    def.linearDamping = 0.05f;
    def.angularDamping = 0.05f;
    b2PolygonShape shape;
    shape.SetAsBox(kHalf, kHalf);
    b2FixtureDef fixture;
    fixture.shape = &shape;
    fixture.density = 1;
    fixture.friction = 0.4f;
    w->CreateBody(&def)->CreateFixture(&fixture);
  }
  return w;
}

void step(PhysicsWorld2D& w) { w.step(kDt); }
void step(b2World& w) {
  for (int i = 0; i < 4; ++i) w.Step(kDt / 4, 6, 2);
}

std::map<std::string, double> g_median_ms;

// Times single steps by hand; the median goes beside the mean that the library reports.
template <class World>
void run_steps(benchmark::State& state, std::unique_ptr<World> (*make)(), bool settled,
               const char* name) {
  auto w = make();
  int since_build = 0;
  if (settled)
    for (int i = 0; i < kSettleSteps; ++i) step(*w);
  std::vector<double> times;
  for (auto _ : state) {
    if (!settled && since_build == kFallingSteps) {
      w = make();
      since_build = 0;
    }
    auto t0 = std::chrono::steady_clock::now();
    step(*w);
    auto t1 = std::chrono::steady_clock::now();
    double s = std::chrono::duration<double>(t1 - t0).count();
    state.SetIterationTime(s);
    times.push_back(s);
    ++since_build;
  }
  std::nth_element(times.begin(), times.begin() + static_cast<std::ptrdiff_t>(times.size() / 2),
                   times.end());
  double median = times.empty() ? 0 : times[times.size() / 2] * 1e3;
  state.counters["median_ms"] = median;
  g_median_ms[name] = median;
}

void BM_Ours_Falling(benchmark::State& s) { run_steps(s, ours, false, "ours_falling"); }
void BM_Box2D_Falling(benchmark::State& s) { run_steps(s, box2d, false, "box2d_falling"); }
void BM_Ours_Settled(benchmark::State& s) { run_steps(s, ours, true, "ours_settled"); }
void BM_Box2D_Settled(benchmark::State& s) { run_steps(s, box2d, true, "box2d_settled"); }
BENCHMARK(BM_Ours_Falling)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1200);
BENCHMARK(BM_Box2D_Falling)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1200);
BENCHMARK(BM_Ours_Settled)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(600);
BENCHMARK(BM_Box2D_Settled)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(600);

double g_queries_per_second = 0;

// Each body's stored box queried against the tree of the settled pit.
void BM_Bvh2_Query(benchmark::State& state) {
  auto w = ours();
  for (int i = 0; i < kSettleSteps; ++i) w->step(kDt);
  std::vector<veskgeom::Aabb2> boxes;
  for (auto entry : w->bodies.iter()) boxes.push_back(w->tree.nodes[entry.value.proxy].bounds);
  int64_t found = 0;
  for (auto _ : state) {
    for (const auto& b : boxes) w->tree.query(b, [&](int32_t) { ++found; });
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(boxes.size()));
  state.counters["hits_per_query"] =
      static_cast<double>(found) / static_cast<double>(state.iterations() * boxes.size());
}
BENCHMARK(BM_Bvh2_Query);

class QueryRate : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs)
      if (r.run_name.function_name == "BM_Bvh2_Query" && r.real_accumulated_time > 0)
        g_queries_per_second = r.counters.at("items_per_second");
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  QueryRate reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* phase : {"falling", "settled"}) {
    double a = g_median_ms[std::string("ours_") + phase];
    double b = g_median_ms[std::string("box2d_") + phase];
    if (a > 0 && b > 0)
      std::printf("phys2d %-8s step median: ours %.3f ms, Box2D 2.4 %.3f ms, ratio %.2f (target <= 2 ms)\n",
                  phase, a, b, a / b);
  }
  if (g_queries_per_second > 0)
    std::printf("Bvh2::query over %d proxies: %.2f million queries per second\n", kBoxes + 3,
                g_queries_per_second / 1e6);
  benchmark::Shutdown();
  return 0;
}
