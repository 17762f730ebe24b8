// The plant scaled to 40 devices (about 360 nodes with their bodies, pipes and supports): one evaluated frame with outlines on
// (target <= 5 ms), the scene check (<= 50 ms) and the full summary dump (<= 20 ms), beside
// world_build_frame of a World3D holding the same meshes at the same places, so the ratio is
// the scene language's share of a frame.
#include <benchmark/benchmark.h>

#include <string>

#include "scene_files.h"
#include "scene_support.h"
#include "vesk-fm/document.h"
#include "vesk3d/scene/check.h"
#include "vesk3d/scene/compile.h"
#include "vesk3d/scene/dump.h"
#include "vesk3d/scene/eval.h"
#include "vesk3d/world/world.h"

namespace {

using namespace vesk3d;

// %g drops trailing zeros, so 12.0 is written into the scene text as 12.
std::string n(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// Keeps the compiled scene together with the variables made for its devices, as the measured calls
// take both.
struct Plant {
  CompiledScene scene;
  ExprVars vars;
};

const Plant& plant() {
  // Built once, on the first call, and then shared by the benchmarks. They call plant() ahead of
  // their timing loops, so compiling is not part of the measured time.
  static const Plant p = [] {
    tolva_test::MemoryFiles files;
    for (const char* name : {"parts/pump.fm", "parts/tank.fm"}) {
      std::string text = tolva_test::read_file(std::string(TOLVA_SOURCE_DIR "/tests/fixtures/scenes/plant/") + name);
      files.files[name] = Bytes(text.begin(), text.end());
    }
    std::string t = "Form Plant:\n    Scene3D plant:\n        outline = True\n        grid = True\n        shading = \"flat\"\n"
                    "        Floor ground:\n            width = 80\n            depth = 60\n";
    for (int k = 0; k < 20; ++k) {
      // Twenty pump and tank pairs in rows of five, 12 m apart, with 10 m between rows: k = 7
      // stands at x = 24, z = 10, its tank 7 m further along x.
      double x = (k % 5) * 12.0, z = (k / 5) * 10.0;
      std::string s = std::to_string(k);
      t += "        Device3D pump" + s + ":\n            source = \"parts/pump.fm\"\n            position = [" + n(x) + ", 0, " +
           n(z) + "]\n            state = \"running\"\n";
      t += "        Part tank" + s + ":\n            source = \"parts/tank.fm\"\n            position = [" + n(x + 7) + ", 0, " +
           n(z) + "]\n";
      // The flowing condition gives each pipe a flow joint, so the frame has live expressions to
      // evaluate.
      t += "        Pipe3D a" + s + ":\n            start = \"pump" + s + " at outlet\"\n            end = \"tank" + s +
           " at inlet\"\n            flowing = \"pump" + s + ".running\"\n";
    }
    Plant out;
    out.scene = compile_scene(fm_node_to_def(vesk_fm::fm_parse_document(t)->body.children[0]), files);
    // Reads the devices of the compiled scene, so it has to come after compile_scene.
    out.vars = scene_default_vars(out.scene.devices);
    return out;
  }();
  return p;
}

void BM_EvaluateFrame(benchmark::State& state) {
  const Plant& p = plant();
  // The motion is never advanced, so each pass evaluates the same pose and the passes stay
  // comparable.
  JointMotion motion = joint_motion_new(p.scene.joints, p.vars);
  size_t draws = 0;
  for (auto _ : state) {
    RenderFrame f = evaluate_scene_frame(p.scene, p.vars, motion, 1.5f, CameraOverride{});
    draws = f.draws.size();
    // Marks the result as used; otherwise the compiler could drop work whose outcome nobody reads.
    benchmark::DoNotOptimize(f);
  }
  state.counters["nodes"] = static_cast<double>(p.scene.nodes.size());
  state.counters["devices"] = static_cast<double>(p.scene.devices.size());
  state.counters["draws"] = static_cast<double>(draws);
}
BENCHMARK(BM_EvaluateFrame)->Unit(benchmark::kMillisecond);

void BM_WorldBuildFrame(benchmark::State& state) {
  const Plant& p = plant();
  RenderFrame f = frame_at_rest(p.scene, p.vars);
  World3D world;
  // Repeats each draw as a world object with the same mesh and colour. Elements 12 to 14 of the
  // matrix are its translation, and this is the part of the placement carried over.
  for (const DrawItem& d : f.draws) {
    ObjectId id = world.create_mesh_object("m", d.mesh, primitive_material(d.color));
    (void)world.set_position(id, {d.model_matrix[12], d.model_matrix[13], d.model_matrix[14]});
  }
  // The world is filled before this loop, so creating objects does not count and only building the
  // frame does.
  for (auto _ : state) {
    RenderFrame w = world_build_frame(world, 1.5f);
    benchmark::DoNotOptimize(w);
  }
}
BENCHMARK(BM_WorldBuildFrame)->Unit(benchmark::kMillisecond);

void BM_RunChecks(benchmark::State& state) {
  const Plant& p = plant();
  for (auto _ : state) {
    // The returned list is built and freed on each pass, so its cost belongs to the measured
    // check.
    auto problems = run_scene_checks(p.scene, p.vars);
    benchmark::DoNotOptimize(problems);
  }
}
BENCHMARK(BM_RunChecks)->Unit(benchmark::kMillisecond);

void BM_SummaryTree(benchmark::State& state) {
  const Plant& p = plant();
  // Made once outside the loop; the summary just reads the current joint values.
  JointMotion motion = joint_motion_new(p.scene.joints, p.vars);
  for (auto _ : state) {
    DumpJson j = scene_summary_json(p.scene, p.vars, motion, 2);
    benchmark::DoNotOptimize(j);
  }
}
BENCHMARK(BM_SummaryTree)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
