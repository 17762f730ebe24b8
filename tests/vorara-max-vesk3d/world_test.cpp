// The engine worlds behind vesk3d script objects: scripts run in process, then the world a
// script left in its global `w` is read directly (meshes, lines, roots, stored rotations).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "console_host.h"
#include "modules/vesk3d/vesk3d_module.h"
#include "session.h"
#include "vorara-max/machine.h"
#include "vorara-max/machine/calls.h"
#include "vorara-max/machine/load.h"
#include "vorara/compiler/profile.h"

namespace {

using vorara_max::vesk3d_module::WorldObject;

class CapturingHost : public ConsoleHost {
 public:
  explicit CapturingHost(Session& s) : ConsoleHost(s) {}
  void write_output(const std::string& text) override { output += text; }
  std::string output;
};

class WorldScript : public ::testing::Test {
 protected:
  // Runs `code` after "import vesk3d" and "w = vesk3d.World3D()"; the printed output, or the
  // uncaught exception as "Kind: message".
  std::string run(const std::string& code) {
    session_.profile = vorara::find_compile_profile("max");
    session_.base_dir = ".";
    machine_ = std::make_unique<vorara_max::Machine>();
    host_ = std::make_shared<CapturingHost>(session_);
    machine_->host = host_;
    auto loaded = compile_and_load(session_, *machine_, "import vesk3d\nw = vesk3d.World3D()\n" + code,
                                   "<test>", "__main__");
    if (!loaded) return "compile: " + loaded.error();
    module_ = *loaded;
    auto ran = vorara_max::run_module(*machine_, module_);
    std::string out = host_->output;
    if (!ran) out += ran.error().kind + ": " + ran.error().message;
    return out;
  }

  // The engine world of the script's `w`.
  vesk3d::World3D& world() {
    vorara_max::Machine& m = *machine_;
    auto w = vorara_max::get_attr(m, vorara_max::module_object(m, module_), "w");
    EXPECT_TRUE(w.has_value());
    WorldObject* o = vorara_max::vesk3d_module::payload_of<WorldObject>(m.heap, *w);
    vorara_max::value_decref(m.heap, *w);  // the module still holds it
    return o->world;
  }

  const vesk3d::WorldObject& object(uint32_t index) {
    const vesk3d::WorldObject* o = world().object({index, 1});
    EXPECT_NE(o, nullptr);
    return *o;
  }

  Session session_;
  std::unique_ptr<vorara_max::Machine> machine_;
  std::shared_ptr<CapturingHost> host_;
  uint16_t module_ = 0;
};

TEST_F(WorldScript, CachedShapesShareOneMeshAndConesNever) {
  ASSERT_EQ(run("w.draw_box([1, 2, 3])\nw.draw_box((1, 2, 3.0))\nw.draw_cone()\nw.draw_cone()\n"), "");
  const vesk3d::MeshNode& box0 = *object(0).mesh;
  const vesk3d::MeshNode& box1 = *object(1).mesh;
  EXPECT_EQ(box0.mesh.get(), box1.mesh.get());
  EXPECT_EQ(box0.mesh_key, box1.mesh_key);
  const vesk3d::MeshNode& cone0 = *object(2).mesh;
  const vesk3d::MeshNode& cone1 = *object(3).mesh;
  EXPECT_NE(cone0.mesh.get(), cone1.mesh.get());
  EXPECT_NE(cone0.mesh_key, cone1.mesh_key);
  EXPECT_EQ(object(0).name, "box");
  EXPECT_EQ(object(2).name, "cone");
}

TEST_F(WorldScript, PrimitiveClampsReachTheMesh) {
  ASSERT_EQ(run("w.draw_cone(0, 0)\nw.draw_cone(float('nan'), -1)\nw.draw_icosahedron(detail=9)\n"
                "w.draw_icosahedron(detail=4)\nw.draw_ring(1.0, 0.5)\n"),
            "");
  for (uint32_t i : {0u, 1u}) {
    const vesk3d::Aabb& b = object(i).mesh->mesh->bounds();
    EXPECT_NEAR(b.max[0], 1e-4, 1e-9) << i;  // the base radius
    EXPECT_NEAR(b.max[1] - b.min[1], 1e-4, 1e-9) << i;  // the height
  }
  // Four subdivisions of 20 faces at most, whatever detail asks for.
  EXPECT_EQ(object(2).mesh->mesh->indices.size(), 20u * 256 * 3);
  EXPECT_EQ(object(3).mesh->mesh->indices.size(), 20u * 256 * 3);
  EXPECT_NEAR(object(4).mesh->mesh->bounds().max[0], 1.0001, 1e-6);
}

TEST_F(WorldScript, GridLines) {
  struct Case {
    const char* call;
    size_t lines;
    float half;  // the grid's own half extent, read from its first line
  };
  const Case cases[] = {
      {"w.draw_grid(0.2)", 10, 1},
      {"w.draw_grid()", 42, 10},
      {"w.draw_grid(float('nan'))", 10, 1},
      {"w.draw_grid(float('inf'))", 10, 1},
      {"w.draw_grid(-float('inf'))", 10, 1},
      {"w.draw_grid(2400)", 50, 2400},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(run(c.call), "") << c.call;
    const auto& lines = world().lines;
    EXPECT_EQ(lines.size(), c.lines) << c.call;
    ASSERT_FALSE(lines.empty());
    EXPECT_FLOAT_EQ(lines.front().from[0], -c.half) << c.call;
    EXPECT_FLOAT_EQ(lines.front().color[3], 0.21f);
    EXPECT_FALSE(lines.front().on_top);
  }
  ASSERT_EQ(run("w.draw_grid(0.2)"), "");
  EXPECT_FLOAT_EQ(world().lines[1].from[0] - world().lines[0].from[0], 0.5f);  // the step
  // Past the last round step of 200 the steps go on (500, 1000, …): a few dozen lines.
  ASSERT_EQ(run("w.draw_grid(1e12)"), "");
  EXPECT_LE(world().lines.size(), 50u);
  EXPECT_GE(world().lines.size(), 2u);
}

TEST_F(WorldScript, AddRootTwiceLeavesOneEntryAtTheEnd) {
  ASSERT_EQ(run("a = w.draw_box([1, 1, 1])\nb = w.draw_sphere()\nw.add_root(a)\nw.add(a)\n"), "");
  ASSERT_EQ(world().roots().size(), 2u);
  EXPECT_EQ(world().roots()[0].index, 1u);
  EXPECT_EQ(world().roots()[1].index, 0u);
}

TEST_F(WorldScript, EulerRotationIsStoredAndAnEqualOneMarksNothing) {
  ASSERT_EQ(run("b = w.draw_box([1, 1, 1])\nw.set_rotation_euler_deg(b, [0, 90, 0])\n"
                "w.world_position(b)\nw.setRotationEulerDeg(b, (0, 90, 0))\n"),
            "");
  const vesk3d::WorldObject& o = object(0);
  EXPECT_NEAR(o.rotation[0], 0, 1e-6);
  EXPECT_NEAR(o.rotation[1], 0.70710677, 1e-5);
  EXPECT_NEAR(o.rotation[2], 0, 1e-6);
  EXPECT_NEAR(o.rotation[3], 0.70710677, 1e-5);
  EXPECT_FALSE(o.local_dirty);
  EXPECT_FALSE(o.world_dirty);
}

TEST_F(WorldScript, FailedCallsLeaveTheWorldAsItWas) {
  EXPECT_EQ(run("try:\n  w.draw_box([1, 1, 1], [1, 0])\nexcept ValueError:\n  pass\n"
                "try:\n  w.draw_line([0, 0, 0], [1, 'x', 0])\nexcept TypeError:\n  pass\n"
                "try:\n  w.draw_icosahedron(detail=-1)\nexcept ValueError:\n  pass\n"),
            "");
  EXPECT_EQ(world().slot_count(), 0u);
  EXPECT_TRUE(world().lines.empty());
  EXPECT_TRUE(world().roots().empty());
}

TEST_F(WorldScript, LinesAndMaterials) {
  ASSERT_EQ(run("w.draw_line([0, 0, 0], [1, 0, 0])\nw.draw_line([0, 0, 0], [0, 1, 0], [1, 0, 0], [1])\n"
                "s = w.draw_sphere(color=[1, 0, 0])\nt = w.draw_sphere(color=[1, 0, 0, 0.5])\n"
                "w.set_emissive(s, -2)\nw.set_emissive(t, float('nan'))\n"),
            "");
  const auto& lines = world().lines;
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].color, (vesk3d::Vec4{1, 1, 1, 1}));
  EXPECT_FALSE(lines[0].on_top);
  EXPECT_TRUE(lines[1].on_top);
  EXPECT_EQ(lines[1].color, (vesk3d::Vec4{1, 0, 0, 1}));
  const vesk3d::Material& opaque = object(0).mesh->material;
  const vesk3d::Material& clear = object(1).mesh->material;
  EXPECT_FLOAT_EQ(opaque.color[3], 1.0f);
  EXPECT_FALSE(opaque.transparent);
  EXPECT_TRUE(clear.transparent);
  EXPECT_EQ(opaque.emissive, 0.0f);
  EXPECT_EQ(clear.emissive, 0.0f);
}

TEST_F(WorldScript, VisibleTakesTheBuiltinTruth) {
  ASSERT_EQ(run("b = w.draw_box([1, 1, 1])\nc = w.draw_box([1, 1, 1])\nw.set_visible(b, 0)\n"
                "w.set_visible(b, [1])\nw.set_visible(c, [])\n"),
            "");
  EXPECT_TRUE(object(0).visible);
  EXPECT_FALSE(object(1).visible);
}

TEST_F(WorldScript, PointBatchSizeHasAFloor) {
  ASSERT_EQ(run("p = vesk3d.PointBatch(2, 0)\nq = vesk3d.PointBatch(2, float('nan'))\n"
                "r = vesk3d.PointBatch(1)\n"),
            "");
  vorara_max::Machine& m = *machine_;
  for (auto [name, size] : {std::pair{"p", 0.001f}, {"q", 0.001f}, {"r", 0.05f}}) {
    auto v = vorara_max::get_attr(m, vorara_max::module_object(m, module_), name);
    ASSERT_TRUE(v.has_value());
    auto* p = vorara_max::vesk3d_module::payload_of<vorara_max::vesk3d_module::PointBatchObject>(m.heap, *v);
    ASSERT_NE(p, nullptr);
    EXPECT_FLOAT_EQ(p->batch->state.point_size, size) << name;
    EXPECT_FLOAT_EQ(p->batch->state.batch.scales()[0], size) << name;
    EXPECT_FLOAT_EQ(p->batch->state.batch.emissive()[0], 0.35f) << name;
    vorara_max::value_decref(m.heap, *v);
  }
}

}  // namespace
