// One step (1/60 s, 4 sub-steps of 6 iterations) of 100 boxes stacked in ten columns of ten
// on the ground, beside Bullet's btDiscreteDynamicsWorld stepping the same stacks with 4
// fixed sub-steps of 1/240 s and 6 solver iterations. Each world is rebuilt after one second,
// so that every timed step is one of standing stacks; the figures are medians of single steps.
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "veskphy3d/world.h"

namespace {

using veskphy3d::BodyDesc3D;
using veskphy3d::BodyKind;
using veskphy3d::PhysicsWorld3D;

// Times single steps of the same stacks of boxes in PhysicsWorld3D and in Bullet and prints both
// medians with their ratio. stacks() supplies the positions to both builders, ours() and bullet(),
// so the scenes can't drift apart. run_steps() drives either world through the overloaded step()
// and leaves its median in g_median_ms, which main reads after the benchmarks have run.
constexpr float kDt = 1.0f / 60.0f;
constexpr int kColumns = 10;
constexpr int kRows = 10;
constexpr float kHalf = 0.5f;
constexpr int kStepsPerBuild = 60;

// This holds the centre of one box in the z = 0 plane; the shape is the qualified veskphy3d::Box.
struct Box {
  float x, y;
};
// Columns stand at x = -7, -5.5 and so on to 6.5. The boxes are 1 wide, so gaps of 0.5 keep the
// columns apart. Centres rise from 0.5 to 9.5, each box just touching the one below.
std::vector<Box> stacks() {
  std::vector<Box> out;
  for (int c = 0; c < kColumns; ++c)
    for (int r = 0; r < kRows; ++r)
      out.push_back({-7.0f + 1.5f * static_cast<float>(c), kHalf + 2 * kHalf * static_cast<float>(r)});
  return out;
}

std::unique_ptr<PhysicsWorld3D> ours() {
  auto w = std::make_unique<PhysicsWorld3D>(veskphy3d::Vec3{0, -9.81f, 0});
  BodyDesc3D ground;
  ground.shape = veskphy3d::Box{{20, 0.5f, 20}};
  ground.position = {0, -0.5f, 0};
  ground.kind = BodyKind::Static;
  w->add_body(ground);
  for (Box b : stacks()) {
    BodyDesc3D d;
    d.shape = veskphy3d::Box{{kHalf, kHalf, kHalf}};
    d.position = {b.x, b.y, 0};
    w->add_body(d);
  }
  return w;
}

// Bullet's world with everything it needs kept alive beside it.
struct Bullet {
  // The order of the members matters: they are built from top to bottom and destroyed in reverse,
  // so the world outlives the bodies, and the parts it points to outlive the world.
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  btBoxShape ground_shape{btVector3(20, 0.5f, 20)};
  btBoxShape box_shape{btVector3(kHalf, kHalf, kHalf)};
  std::vector<std::unique_ptr<btDefaultMotionState>> states;
  std::vector<std::unique_ptr<btRigidBody>> bodies;

  Bullet() {
    world.setGravity(btVector3(0, -9.81f, 0));
    world.getSolverInfo().m_numIterations = 6;
    add(&ground_shape, 0, 0, -0.5f);
    for (Box b : stacks()) add(&box_shape, 1, b.x, b.y);
  }
  ~Bullet() {
    // The world holds plain pointers, so the bodies are taken out while both sides still exist.
    for (auto& b : bodies) world.removeRigidBody(b.get());
  }
  void add(btBoxShape* shape, btScalar mass, float x, float y) {
    btVector3 inertia(0, 0, 0);
    // Mass 0 makes a static body in Bullet, and its inertia stays zero.
    if (mass > 0) shape->calculateLocalInertia(mass, inertia);
    btTransform t;
    t.setIdentity();
    t.setOrigin(btVector3(x, y, 0));
    // The body keeps a pointer to its motion state. The state is allocated separately, so the
    // pointer survives the growth of the vector.
    states.push_back(std::make_unique<btDefaultMotionState>(t));
    btRigidBody::btRigidBodyConstructionInfo info(mass, states.back().get(), shape, inertia);
    info.m_friction = 0.5f;
    info.m_linearDamping = 0.05f;
    info.m_angularDamping = 0.08f;
    bodies.push_back(std::make_unique<btRigidBody>(info));
    world.addRigidBody(bodies.back().get());
  }
};
std::unique_ptr<Bullet> bullet() { return std::make_unique<Bullet>(); }

void step(PhysicsWorld3D& w) { w.step(kDt); }
void step(Bullet& b) { b.world.stepSimulation(kDt, 4, kDt / 4); }

std::map<std::string, double> g_median_ms;

template <class World>
void run_steps(benchmark::State& state, std::unique_ptr<World> (*make)(), const char* name) {
  auto w = make();
  int since_build = 0;
  std::vector<double> times;
  for (auto _ : state) {
    // The rebuild happens outside the two clock readings, so it doesn't enter the times.
    if (since_build == kStepsPerBuild) {
      state.PauseTiming();
      w = make();
      since_build = 0;
      state.ResumeTiming();
    }
    auto t0 = std::chrono::steady_clock::now();
    step(*w);
    auto t1 = std::chrono::steady_clock::now();
    double s = std::chrono::duration<double>(t1 - t0).count();
    state.SetIterationTime(s);
    times.push_back(s);
    ++since_build;
  }
  // Only the middle element needs its sorted place. For 1200 times that is index 600, the upper of
  // the two middle values.
  std::nth_element(times.begin(), times.begin() + static_cast<std::ptrdiff_t>(times.size() / 2),
                   times.end());
  double median = times.empty() ? 0 : times[times.size() / 2] * 1e3;
  state.counters["median_ms"] = median;
  g_median_ms[name] = median;
}

void BM_Ours_Stacks(benchmark::State& s) { run_steps(s, ours, "ours"); }
void BM_Bullet_Stacks(benchmark::State& s) { run_steps(s, bullet, "bullet"); }
// 1200 iterations are 20 builds of 60 steps. Manual time makes the library report the seconds
// measured around step().
BENCHMARK(BM_Ours_Stacks)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1200);
BENCHMARK(BM_Bullet_Stacks)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1200);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  double a = g_median_ms["ours"], b = g_median_ms["bullet"];
  // Indexing the map yields 0 for a benchmark that was filtered out, so the line appears only when
  // both have run.
  if (a > 0 && b > 0)
    std::printf("phys3d 100 stacked boxes step median: ours %.3f ms, Bullet %.3f ms, ratio %.2f (target <= 4 ms)\n",
                a, b, a / b);
  benchmark::Shutdown();
  return 0;
}
