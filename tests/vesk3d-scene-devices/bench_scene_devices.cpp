// The plant at scale: 100 devices (50 pumps and 50 tanks, each pair split by a wall with a door)
// joined by 120 pipes, compiled with routing (target <= 150 ms) beside the same scene whose pipes
// all follow written `via` points, so the ratio is the router's share; and one motion step over
// 1,000 joints with expression speeds (target <= 0.5 ms) beside the same 1,000 expressions
// evaluated alone.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "bench_ratio.h"
#include "scene_files.h"
#include "vesk-fm/document.h"
#include "vesk3d/motion/joints.h"
#include "vesk3d/scene/compile.h"

namespace {

using namespace vesk3d;

// Binary mode keeps the bytes as stored. A file that cannot be opened gives an empty string, not
// an error.
std::string read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Built once on the first call and shared afterwards, so later compiles do not touch the disk. The
// keys must equal the `source` strings that plant() writes.
const tolva_test::MemoryFiles& plant_files() {
  static const tolva_test::MemoryFiles files = [] {
    tolva_test::MemoryFiles f;
    for (const char* name : {"parts/pump.fm", "parts/tank.fm"}) {
      std::string text = read(std::string(TOLVA_SOURCE_DIR "/tests/fixtures/scenes/plant/") + name);
      f.files[name] = Bytes(text.begin(), text.end());
    }
    return f;
  }();
  return files;
}

// %g drops trailing zeros, so 12.0 is written as 12 and 15.5 stays 15.5.
std::string n(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// The indentation puts the pipe directly under Scene3D, level with the other blocks. x and z are
// used only when `via` is set, as a single point at height 2.5.
std::string pipe(const std::string& name, const std::string& from, const std::string& to, bool via, double x, double z) {
  std::string t = "        Pipe3D " + name + ":\n            start = \"" + from + "\"\n            end = \"" + to + "\"\n";
  if (via) t += "            via = [[" + n(x) + ", 2.5, " + n(z) + "]]\n";
  return t;
}

// The pairs stand on a grid of 10 columns, 12 apart, and 5 rows, 10 apart. For k = 13, x is 36 and
// z is 10: the pump stands at 36, the tank at 43, and the wall between them at 39.5, running from
// z = 7 to 13.
SceneDefNode plant(bool via) {
  std::string t = "Form Plant:\n    Scene3D plant:\n        Floor ground:\n            width = 140\n            depth = 60\n";
  for (int k = 0; k < 50; ++k) {
    double x = (k % 10) * 12.0, z = (k / 10) * 10.0;
    std::string s = std::to_string(k);
    t += "        Device3D pump" + s + ":\n            source = \"parts/pump.fm\"\n            position = [" + n(x) + ", 0, " + n(z) + "]\n";
    t += "        Part tank" + s + ":\n            source = \"parts/tank.fm\"\n            position = [" + n(x + 7) + ", 0, " + n(z) + "]\n";
    t += "        Wall w" + s + ":\n            points = [[" + n(x + 3.5) + ", " + n(z - 3) + "], [" + n(x + 3.5) + ", " + n(z + 3) +
         "]]\n            height = 3\n            Opening d" + s + ":\n                at = 4.5\n                width = 1.2\n";
  }
  // Three kinds of pipe make up the count: 50 "a" within a pair, 50 "b" to the next pair's tank,
  // and 20 "c" for k below 20, together 120. The modulo joins the last pump, 49, back to tank 0.
  for (int k = 0; k < 50; ++k) {
    double x = (k % 10) * 12.0, z = (k / 10) * 10.0;
    std::string s = std::to_string(k), next = std::to_string((k + 1) % 50);
    t += pipe("a" + s, "pump" + s + " at outlet", "tank" + s + " at inlet", via, x + 3.5, z);
    t += pipe("b" + s, "pump" + s + " at inlet", "tank" + next + " at inlet2", via, x - 2, z - 2);
    if (k < 20) t += pipe("c" + s, "pump" + s + " at outlet", "tank" + next + " at inlet2", via, x + 5, z - 2);
  }
  return fm_node_to_def(vesk_fm::fm_parse_document(t)->body.children[0]);
}

void compile_plant(benchmark::State& state, bool via) {
  // The text is generated and parsed before the loop, so the timing covers compile_scene and the
  // counting but not the document parser.
  const SceneDefNode def = plant(via);
  size_t tubes = 0, devices = 0;
  for (auto _ : state) {
    CompiledScene scene = compile_scene(def, plant_files());
    devices = scene.devices.size();
    // Reset on each pass, because the check after the loop compares the count of one compile with
    // 120, not a running total.
    tubes = 0;
    for (const SceneNode& node : scene.nodes)
      if (node.pipe && node.shape) ++tubes;
    benchmark::DoNotOptimize(scene);
  }
  // A pipe that got no shape or a device that was dropped would make the scene cheaper, so such a
  // timing is reported as an error instead of a result.
  if (devices != 100 || tubes != 120) state.SkipWithError("the plant did not compile as written");
}

void BM_CompilePlantRouted(benchmark::State& state) { compile_plant(state, false); }
BENCHMARK(BM_CompilePlantRouted)->Unit(benchmark::kMillisecond);

void BM_CompilePlantVia(benchmark::State& state) { compile_plant(state, true); }
BENCHMARK(BM_CompilePlantVia)->Unit(benchmark::kMillisecond);

// The joints and the variables their speeds read are built together, since each joint's scope must
// match the prefix of its own variables.
struct Joints {
  std::vector<SceneJoint> joints;
  ExprVars vars;
};

const Joints& thousand_joints() {
  static const Joints j = [] {
    Joints out;
    // Parsed once and used for the thousand joints; what differs is the scope. For i = 6 the names
    // resolve to p6.speed and p6.running, giving 6 * 3 + 10 = 28; for i = 7, running is false and
    // the speed is 21.
    auto speed = parse_scene_expr_plain("speed * 3 + (running ? 10 : 0)");
    for (int i = 0; i < 1000; ++i) {
      std::string scope = "p";
      scope += std::to_string(i);
      scope += '.';
      SceneJoint joint;
      joint.kind = i % 2 ? JointKind::Spin : JointKind::Flow;
      joint.scope = scope;
      joint.speed = LiveNumber(LiveExpr{"speed * 3 + (running ? 10 : 0)", *speed});
      joint.max = 1.5f;
      out.joints.push_back(std::move(joint));
      out.vars.set(scope + "speed", ExprValue::number(i));
      out.vars.set(scope + "running", ExprValue::boolean(i % 3 == 0));
    }
    return out;
  }();
  return j;
}

void BM_MotionStep(benchmark::State& state) {
  const Joints& j = thousand_joints();
  // Created outside the loop, so building the state is not timed and each step continues from the
  // one before.
  JointMotion motion = joint_motion_new(j.joints, j.vars);
  for (auto _ : state) {
    bool changed = motions_advance(motion, j.joints, j.vars, 0.016f);
    benchmark::DoNotOptimize(changed);
  }
}
BENCHMARK(BM_MotionStep)->Unit(benchmark::kMicrosecond);

// The baseline for BM_MotionStep: the same trees, scopes and variables without the joint state, so
// the ratio shows what the motion code adds. The sum keeps the evaluations from being optimised
// away.
void BM_SpeedExpressionsAlone(benchmark::State& state) {
  const Joints& j = thousand_joints();
  for (auto _ : state) {
    double sum = 0;
    for (const SceneJoint& joint : j.joints) {
      ScopedEnv env(j.vars, joint.scope);
      auto v = eval_scene_expr(*joint.speed->expr()->expr, env);
      if (v) sum += expr_as_number(*v).value_or(0);
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_SpeedExpressionsAlone)->Unit(benchmark::kMicrosecond);

}  // namespace

// A custom main is needed because the ratios compare separate benchmarks, whose times the reporter
// collects by name. The strings must match the registered function names. The targets are only
// printed: a slow run still returns 0.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  tolva_bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double routed = reporter.ns["BM_CompilePlantRouted"], via = reporter.ns["BM_CompilePlantVia"];
  double step = reporter.ns["BM_MotionStep"], alone = reporter.ns["BM_SpeedExpressionsAlone"];
  // Times are in nanoseconds, hence the division by 1e6. The test for zero avoids dividing by a
  // baseline that has no time, for example when a filter left it out.
  std::printf("\nscene_devices: compile with routing %.2f ms (target <= 150), with via points %.2f ms, routed/via %.2f\n",
              routed / 1e6, via / 1e6, via > 0 ? routed / via : 0.0);
  std::printf("scene_devices: motion step over 1000 joints %.3f ms (target <= 0.5), expressions alone %.3f ms, step/alone %.2f\n",
              step / 1e6, alone / 1e6, alone > 0 ? step / alone : 0.0);
  return 0;
}
