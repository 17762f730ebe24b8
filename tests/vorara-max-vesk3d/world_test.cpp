// The engine worlds behind vesk3d script objects: scripts run in process, then the world a
// script left in its global `w` is read directly (meshes, lines, roots, stored rotations).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "console_host.h"
#include "modules/vesk3d/vesk3d_module.h"
#include "session.h"
#include "vesk-pal/fs/memory_fs.h"
#include "vesk-pal/fs/mount_table.h"
#include "vorara-max/machine.h"
#include "vorara-max/machine/calls.h"
#include "vorara-max/machine/load.h"
#include "vorara/compiler/profile.h"

namespace {

using vorara_max::vesk3d_module::WorldObject;

// Collects what a script prints instead of passing it on. run() makes a fresh one each time, so
// the text of one run never carries into the next.
class CapturingHost : public ConsoleHost {
 public:
  explicit CapturingHost(Session& s) : ConsoleHost(s) {}
  void write_output(const std::string& text) override { output += text; }
  std::string output;
};

// Tests call run() first and read the engine state afterwards. Each run replaces the machine, so
// references and pointers taken from world(), object() or global() are good only until the next
// run() in the same test.
class WorldScript : public ::testing::Test {
 protected:
  // Runs `prelude`, "import vesk3d", "w = vesk3d.World3D()" and `code`; the printed output, or the
  // uncaught exception as "Kind: message".
  std::string run(const std::string& code, const std::string& prelude = "") {
    session_.profile = vorara::find_compile_profile("max");
    session_.base_dir = ".";
    machine_ = std::make_unique<vorara_max::Machine>();
    host_ = std::make_shared<CapturingHost>(session_);
    machine_->host = host_;
    // Handed over before the script loads, so a test that wants mounts has to fill mounts_ before
    // it calls run().
    machine_->mounts = mounts_;
    auto loaded = compile_and_load(session_, *machine_, prelude + "import vesk3d\nw = vesk3d.World3D()\n" + code,
                                   "<test>", "__main__");
    // A compile failure returns early and leaves module_ at its earlier value, so world() and
    // global() have nothing to read after it.
    if (!loaded) return "compile: " + loaded.error();
    module_ = *loaded;
    auto ran = vorara_max::run_module(*machine_, module_);
    // Output printed before an exception is kept in front of its text, so comparing the result
    // with "" proves both that nothing was printed and that nothing was raised.
    std::string out = host_->output;
    if (!ran) out += ran.error().kind + ": " + ran.error().message;
    return out;
  }

  // The engine world of the script's `w`.
  vesk3d::World3D& world() {
    vorara_max::Machine& m = *machine_;
    auto w = vorara_max::get_attr(m, vorara_max::module_object(m, module_), "w");
    EXPECT_TRUE(w.has_value());
    // Points into the object's payload, not at a copy: changes made through the returned reference
    // are changes to the script's own world.
    WorldObject* o = vorara_max::vesk3d_module::payload_of<WorldObject>(m.heap, *w);
    vorara_max::value_decref(m.heap, *w);  // the module still holds it
    return o->world;
  }

  // The payload of the script's global `name` when it is an object of class T.
  template <class T>
  T* global(const char* name) {
    // Gives nullptr when the name is missing, after recording the failure, so callers assert on
    // the pointer before they read through it.
    vorara_max::Machine& m = *machine_;
    auto v = vorara_max::get_attr(m, vorara_max::module_object(m, module_), name);
    EXPECT_TRUE(v.has_value()) << name;
    if (!v) return nullptr;
    T* o = vorara_max::vesk3d_module::payload_of<T>(m.heap, *v);
    vorara_max::value_decref(m.heap, *v);
    return o;
  }

  // The script's global `name` as the JSON of an action payload.
  vorara_max::VmResult<nlohmann::json> global_json(const char* name) {
    vorara_max::Machine& m = *machine_;
    auto v = vorara_max::get_attr(m, vorara_max::module_object(m, module_), name);
    // A missing global comes back as a NameError in the result instead of failing the test here,
    // so payload_json would show it as text.
    if (!v) return vesk_pal::fail(vorara_max::pyerr_new("NameError", name));
    auto j = vorara_max::vesk3d_module::json_from_value(m.heap, *v);
    vorara_max::value_decref(m.heap, *v);
    return j;
  }

  // The same as text, or "Kind: message".
  std::string payload_json(const char* name) {
    auto j = global_json(name);
    if (!j) return std::string(j.error().kind) + ": " + std::string(j.error().message);
    return j->dump();
  }

  // Finds an object by slot, with 1 as the other half of its id. Slots follow the order of drawing
  // in these scripts: after two boxes and a cone the cone is object(2). Lines take no slot.
  const vesk3d::WorldObject& object(uint32_t index) {
    const vesk3d::WorldObject* o = world().object({index, 1});
    EXPECT_NE(o, nullptr);
    return *o;
  }

  // Members are destroyed in reverse order, so the session outlives the host that was constructed
  // on it.
  Session session_;
  std::shared_ptr<vesk_pal::MountTable> mounts_;  // none unless a test mounts something
  std::unique_ptr<vorara_max::Machine> machine_;
  std::shared_ptr<CapturingHost> host_;
  uint16_t module_ = 0;
};

// The two boxes differ only in how their size is written, a list of ints against a tuple with a
// float, so sharing has to come from the numeric values. Two cones with identical default
// arguments still get separate meshes and keys.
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

// Reads the clamps from the finished geometry, since the script sees no error: zero, negative and
// NaN sizes all become 1e-4.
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
  // Each subdivision splits a triangle into four, so four of them give 20 * 4^4 = 5,120 triangles,
  // or 15,360 indices. Detail 9 and detail 4 must both end there.
  EXPECT_EQ(object(3).mesh->mesh->indices.size(), 20u * 256 * 3);
  // The ring was asked for with radii 1.0 and 0.5; the second is raised to just above the first,
  // 1.0 + 0.0001.
  EXPECT_NEAR(object(4).mesh->mesh->bounds().max[0], 1.0001, 1e-6);
}

// The line count follows from half extent and step, in two directions. For 0.2 the half extent is
// 1 and the step 0.5, so 2 * (2 / 0.5 + 1) = 10 lines; for 2400 a step of 200 gives 2 * (4800 /
// 200 + 1) = 50. NaN and both infinities fall back to the smallest grid.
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
  // Every run builds a new world, so the lines of one case are not added to those of the case
  // before.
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
  // Neighbouring lines at the front of the list differ in x, which makes their distance the step
  // itself.
  EXPECT_FLOAT_EQ(world().lines[1].from[0] - world().lines[0].from[0], 0.5f);  // the step
  // Past the last round step of 200 the steps go on (500, 1000, …): a few dozen lines.
  ASSERT_EQ(run("w.draw_grid(1e12)"), "");
  // Bounds instead of an exact count: what matters is that a huge extent neither floods the world
  // with lines nor leaves it without a grid.
  EXPECT_LE(world().lines.size(), 50u);
  EXPECT_GE(world().lines.size(), 2u);
}

// Drawing already makes both objects roots, in the order 0, 1. add_root(a) moves slot 0 behind
// slot 1, and add(a) finds it at the end already, so the list stays 1, 0 with no duplicate.
TEST_F(WorldScript, AddRootTwiceLeavesOneEntryAtTheEnd) {
  ASSERT_EQ(run("a = w.draw_box([1, 1, 1])\nb = w.draw_sphere()\nw.add_root(a)\nw.add(a)\n"), "");
  ASSERT_EQ(world().roots().size(), 2u);
  EXPECT_EQ(world().roots()[0].index, 1u);
  EXPECT_EQ(world().roots()[1].index, 0u);
}

// The world_position call between the two setters matters: it brings the matrices up to date and
// clears the flags the first rotation set. Only then do clear flags at the end show that the
// second, equal rotation marked nothing. The second call also goes through the camelCase name and
// a tuple.
TEST_F(WorldScript, EulerRotationIsStoredAndAnEqualOneMarksNothing) {
  ASSERT_EQ(run("b = w.draw_box([1, 1, 1])\nw.set_rotation_euler_deg(b, [0, 90, 0])\n"
                "w.world_position(b)\nw.setRotationEulerDeg(b, (0, 90, 0))\n"),
            "");
  const vesk3d::WorldObject& o = object(0);
  EXPECT_NEAR(o.rotation[0], 0, 1e-6);
  // A turn of 90 degrees about y is the quaternion (0, sin 45°, 0, cos 45°), with w stored last.
  EXPECT_NEAR(o.rotation[1], 0.70710677, 1e-5);
  EXPECT_NEAR(o.rotation[2], 0, 1e-6);
  EXPECT_NEAR(o.rotation[3], 0.70710677, 1e-5);
  EXPECT_FALSE(o.local_dirty);
  EXPECT_FALSE(o.world_dirty);
}

// Each call fails on a different argument: a position of two numbers, a string among the
// coordinates, a negative detail. Arguments have to be checked before anything is created.
TEST_F(WorldScript, FailedCallsLeaveTheWorldAsItWas) {
  EXPECT_EQ(run("try:\n  w.draw_box([1, 1, 1], [1, 0])\nexcept ValueError:\n  pass\n"
                "try:\n  w.draw_line([0, 0, 0], [1, 'x', 0])\nexcept TypeError:\n  pass\n"
                "try:\n  w.draw_icosahedron(detail=-1)\nexcept ValueError:\n  pass\n"),
            "");
  // Counts slots, not living objects, so an object created and then removed again on failure would
  // show up here too.
  EXPECT_EQ(world().slot_count(), 0u);
  EXPECT_TRUE(world().lines.empty());
  EXPECT_TRUE(world().roots().empty());
}

// Covers the defaults of both drawing calls. A colour of three numbers gets alpha 1, the on-top
// argument goes by truth, so [1] counts as true, and an alpha of 0.5 makes the material
// transparent. Emissive values of -2 and NaN both end as 0.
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
  // The spheres are objects 0 and 1 although two lines were drawn before them, because lines live
  // in a list of their own.
  const vesk3d::Material& opaque = object(0).mesh->material;
  const vesk3d::Material& clear = object(1).mesh->material;
  EXPECT_FLOAT_EQ(opaque.color[3], 1.0f);
  EXPECT_FALSE(opaque.transparent);
  EXPECT_TRUE(clear.transparent);
  EXPECT_EQ(opaque.emissive, 0.0f);
  EXPECT_EQ(clear.emissive, 0.0f);
}

// The first box is hidden with 0 before it gets [1], so its final state proves that a non-empty
// list turned it on again and not merely that it started visible. The empty list hides the second
// box.
TEST_F(WorldScript, VisibleTakesTheBuiltinTruth) {
  ASSERT_EQ(run("b = w.draw_box([1, 1, 1])\nc = w.draw_box([1, 1, 1])\nw.set_visible(b, 0)\n"
                "w.set_visible(b, [1])\nw.set_visible(c, [])\n"),
            "");
  EXPECT_TRUE(object(0).visible);
  EXPECT_FALSE(object(1).visible);
}

// Zero and NaN both come out as 0.001, and a batch made without a size gets 0.05. The size is
// checked in the batch's own field and in the first instance's scale, because creation has to
// write both.
TEST_F(WorldScript, PointBatchSizeHasAFloor) {
  ASSERT_EQ(run("p = vesk3d.PointBatch(2, 0)\nq = vesk3d.PointBatch(2, float('nan'))\n"
                "r = vesk3d.PointBatch(1)\n"),
            "");
  vorara_max::Machine& m = *machine_;
  // Spelling out the pair type once is enough: the compiler deduces the list's element type from
  // the first entry and converts the others to it.
  for (auto [name, size] : {std::pair{"p", 0.001f}, {"q", 0.001f}, {"r", 0.05f}}) {
    auto v = vorara_max::get_attr(m, vorara_max::module_object(m, module_), name);
    ASSERT_TRUE(v.has_value());
    auto* p = vorara_max::vesk3d_module::payload_of<vorara_max::vesk3d_module::PointBatchObject>(m.heap, *v);
    ASSERT_NE(p, nullptr);
    EXPECT_FLOAT_EQ(p->batch->state.point_size, size) << name;
    EXPECT_FLOAT_EQ(p->batch->state.batch.scales()[0], size) << name;
    EXPECT_FLOAT_EQ(p->batch->state.batch.emissive()[0], 0.35f) << name;
    // get_attr hands over a reference of its own, so each pass gives one back.
    vorara_max::value_decref(m.heap, *v);
  }
}

// The payload of the script's global `name`, of class T.
template <class T>
T& global_payload(vorara_max::Machine& m, uint16_t module, const char* name) {
  // A free function for tests that want a reference instead of the pointer WorldScript::global
  // returns. The reference points into the machine's heap and ends with the machine or when the
  // script object goes.
  auto v = vorara_max::get_attr(m, vorara_max::module_object(m, module), name);
  EXPECT_TRUE(v.has_value());
  T* p = vorara_max::vesk3d_module::payload_of<T>(m.heap, *v);
  EXPECT_NE(p, nullptr) << name;
  vorara_max::value_decref(m.heap, *v);  // the module still holds it
  return *p;
}

// A packed record is eight floats: position, scale, red, green, blue, emissive. The order of calls
// carries the checks. The alpha of 0.25 is stored before the packed record so that the record has
// to replace it, and visible_count() runs before the empty write so that the batch is clean when
// that write marks it.
TEST_F(WorldScript, BulkSettersStoreRecordsAndMarkTheBatch) {
  ASSERT_EQ(run("import struct\nb = vesk3d.InstancedBatch(3)\nc = vesk3d.InstancedBatch(3)\n"
                "rec = struct.pack('<8f', 1, 2, 3, 4, 0.2, 0.4, 0.6, 5)\n"
                "b.set_colors_bytes(1, struct.pack('<4f', 9, 9, 9, 0.25))\n"
                "b.set_packed_instances_bytes(1, rec)\nc.set_packed_instances_bytes(1, bytearray(rec))\n"
                "b.visible_count()\nb.set_visible(0, True)\nclean = b.visible_count()\n"
                "b.set_scales_bytes(3, b'')\n"
                "p = vesk3d.PointBatch(2, 0.5)\np.set_sizes_bytes(0, struct.pack('<2f', 7, -1))\n"
                "p.set_point_size(0)\np.set_sizes_bytes(0, struct.pack('<2f', 7, -1))\n"
                "p.set_point(1, [1, 2, 3])\n"
                "l = vesk3d.LineBatch(1)\nl.set_colors_bytes(1, struct.pack('<4f', 1, 0, 0, 0.5))\n"
                "l.set_positions_bytes(0, struct.pack('<3f', 4, 5, 6))\n"),
            "");
  vorara_max::Machine& m = *machine_;
  using vorara_max::vesk3d_module::InstancedBatchObject;
  using vorara_max::vesk3d_module::LineBatchObject;
  using vorara_max::vesk3d_module::PointBatchObject;
  // These are the live engine batches, not copies, so they show the state the script's last call
  // left.
  const vesk3d::InstancedBatch& b = global_payload<InstancedBatchObject>(m, module_, "b").batch->state;
  const vesk3d::InstancedBatch& c = global_payload<InstancedBatchObject>(m, module_, "c").batch->state;
  // The record was written at offset 1, so its eight floats 1, 2, 3, 4, 0.2, 0.4, 0.6, 5 land in
  // the second instance.
  EXPECT_EQ(b.positions()[1], (vesk3d::Vec3{1, 2, 3}));
  EXPECT_EQ(b.scales()[1], 4.0f);
  EXPECT_EQ(b.colors()[1], (vesk3d::Vec4{0.2f, 0.4f, 0.6f, 1.0f}));  // alpha 1 whatever it was
  EXPECT_EQ(b.emissive()[1], 5.0f);
  EXPECT_EQ(c.positions(), b.positions());  // bytearray and bytes alike
  EXPECT_EQ(c.colors(), b.colors());
  // Offset 3 equals the capacity, which is accepted here because no bytes follow it.
  EXPECT_TRUE(b.dirty());  // an empty buffer at the end still marks the batch
  // set_visible(True) on a visible instance left the packed list clean.
  auto clean = vorara_max::get_attr(m, vorara_max::module_object(m, module_), "clean");
  ASSERT_TRUE(clean.has_value());
  // All three instances are visible, none having been hidden. The value was stored in the script
  // before the later write marked the batch.
  EXPECT_EQ(clean->as_small_int(), 3);

  const vesk3d::PointBatch& p = global_payload<PointBatchObject>(m, module_, "p").batch->state;
  // set_point_size(0) is raised to the floor, while set_sizes_bytes applies no floor. The sizes
  // are therefore written again after it, and set_point(1) then has the -1 to replace with 0.001.
  EXPECT_FLOAT_EQ(p.point_size, 0.001f);
  EXPECT_EQ(p.batch.scales()[0], 7.0f);  // sizes stored unchanged
  EXPECT_FLOAT_EQ(p.batch.scales()[1], 0.001f);  // set_point takes the point size back
  EXPECT_EQ(p.batch.positions()[1], (vesk3d::Vec3{1, 2, 3}));
  EXPECT_EQ(p.batch.colors()[1], (vesk3d::Vec4{1, 1, 1, 1}));
  EXPECT_FLOAT_EQ(p.batch.emissive()[1], 0.35f);

  const vesk3d::LineBatch& l = global_payload<LineBatchObject>(m, module_, "l").batch->state;
  // One line is two vertices, so offset 1 in the colour call is the line's second end and not a
  // second line. Each setter touches only its own field at its own offset, which the next four
  // checks show crosswise.
  ASSERT_EQ(l.vertices().size(), 2u);
  EXPECT_EQ(l.vertices()[0].position, (vesk3d::Vec3{4, 5, 6}));
  EXPECT_EQ(l.vertices()[0].color, (vesk3d::Vec4{1, 1, 1, 1}));  // colours kept
  EXPECT_EQ(l.vertices()[1].position, (vesk3d::Vec3{0, 0, 0}));  // positions kept
  EXPECT_EQ(l.vertices()[1].color, (vesk3d::Vec4{1, 0, 0, 0.5f}));
}

// Reads the dirty flag directly, which a visible count cannot show. visible_count() has to come
// first, since it is what cleans the new batch.
TEST_F(WorldScript, SetVisibleTrueOnAVisibleInstanceLeavesTheBatchClean) {
  ASSERT_EQ(run("b = vesk3d.InstancedBatch(2)\nb.visible_count()\nb.set_visible(1, True)\n"), "");
  auto& o = global_payload<vorara_max::vesk3d_module::InstancedBatchObject>(*machine_, module_, "b");
  EXPECT_FALSE(o.batch->state.dirty());
}

// p and q get the same calls, so they hold the same particles and the same random state until the
// world copies p. q is then left alone and serves as the reference for what the world's copy
// should have become.
TEST_F(WorldScript, ParticleSystemsReplayAndTheWorldKeepsItsCopy) {
  ASSERT_EQ(run("p = vesk3d.ParticleSystem(emit_rate=30)\nq = vesk3d.ParticleSystem(emit_rate=30)\n"
                "for s in (p, q):\n    s.burst(5)\n    s.update(0.1)\n    s.set_origin([1, 0, 0])\n"
                "    s.burst(3)\n"
                "w.add_particle_system(p)\np.clear()\nw.update_particles(0.1)\n"),
            "");
  vorara_max::Machine& m = *machine_;
  using vorara_max::vesk3d_module::ParticleSystemObject;
  const vesk3d::ParticleSystem& p = global_payload<ParticleSystemObject>(m, module_, "p").system->state;
  const vesk3d::ParticleSystem& q = global_payload<ParticleSystemObject>(m, module_, "q").system->state;
  // At 30 per second, update(0.1) emits 3, so the count goes 5, 8 and, after the second burst, 11.
  ASSERT_EQ(q.active_count(), 11u);  // 5 + 3 by the rate + 3
  EXPECT_EQ(p.active_count(), 0u);
  EXPECT_EQ(p.rng_state(), q.rng_state());  // clear keeps the random state
  const vesk3d::ParticleSystem& copy = world().particle_systems.at(0);
  // 11 at the time of the copy plus 3 from update_particles(0.1); none has expired yet.
  EXPECT_EQ(copy.active_count(), 14u);  // the copy went on without the script's clear
  EXPECT_FLOAT_EQ(copy.settings.start_size, 0.14f);
  // Copied by value so that q itself stays as the script left it. One step of 0.1 from C++ has to
  // repeat what the world did to its copy, draw for draw from the random state.
  vesk3d::ParticleSystem replay = q;
  replay.update(0.1);
  ASSERT_EQ(replay.particles().size(), copy.particles().size());
  // Exact equality is intended: the same state and the same step must give identical values, so a
  // tolerance would hide a different order of random draws.
  for (size_t i = 0; i < copy.particles().size(); ++i) {
    EXPECT_EQ(replay.particles()[i].position, copy.particles()[i].position) << i;
    EXPECT_EQ(replay.particles()[i].lifetime, copy.particles()[i].lifetime) << i;
  }
}

// The first box gets a shader, texture, wireframe, clearcoat and UV scale before set_material, so
// every one of them has something to lose. set_material builds the material anew from its
// arguments: what the call leaves out returns to the default and is not kept. Roughness 0 becomes
// 0.04, metalness 2 becomes 1 and emissive -1 becomes 0.
TEST_F(WorldScript, SetMaterialClampsAndResetsTheWholeMaterial) {
  ASSERT_EQ(run("b = w.draw_box([1, 1, 1])\nc = w.draw_box([1, 1, 1])\n"
                "glass = vesk3d.CustomShader('glass', 'return 1;', True)\n"
                "w.set_custom_shader(b, glass)\nw.set_texture_rgba(b, 't', bytes(16), 2, 2)\n"
                "w.set_wireframe(b)\nw.set_clearcoat(b, 3)\nw.set_uv_scale(b, 2, 3)\n"
                "w.set_custom_shader(c, glass)\nw.set_custom_shader(c, None)\n"
                "w.set_material(b, roughness=0, metalness=2, emissive=-1, model='Lit')\n"
                "w.set_fog(color=[0.1, 0.2, 0.3, 0.5])\nw.set_user_uniform(2, [1, 2, 3])\n"),
            "");
  const vesk3d::Material& b = object(0).mesh->material;
  EXPECT_FLOAT_EQ(b.roughness, 0.04f);
  EXPECT_EQ(b.metalness, 1.0f);
  EXPECT_EQ(b.emissive, 0.0f);
  EXPECT_EQ(b.model, vesk3d::ShadingModel::Phong);
  EXPECT_FALSE(b.custom_shader);
  EXPECT_FALSE(b.base_map);
  EXPECT_FALSE(b.wireframe);
  // The transparent shader had set this flag; the new material has an opaque colour and no shader,
  // so it is cleared. Compare the second box, where only the shader was removed.
  EXPECT_FALSE(b.transparent);
  EXPECT_EQ(b.clearcoat, 0.0f);
  EXPECT_EQ(b.uv_scale, (vesk3d::Vec2{1, 1}));
  EXPECT_EQ(b.color, (vesk3d::Vec4{0.8f, 0.82f, 0.85f, 1.0f}));
  const vesk3d::Material& c = object(1).mesh->material;
  EXPECT_FALSE(c.custom_shader);
  EXPECT_TRUE(c.transparent);  // the removed transparent shader left it transparent
  // The fourth colour number is dropped here, whereas a uniform given three numbers is filled up
  // with 1 below.
  EXPECT_EQ(world().fog.color, (vesk3d::Vec3{0.1f, 0.2f, 0.3f}));
  EXPECT_EQ(world().fog.mode, vesk3d::FogMode::Linear);
  EXPECT_EQ(world().user_uniforms[2], (vesk3d::Vec4{1, 2, 3, 1}));
}

// Counterpart of the test above: the setters run with no set_material after them on the first box,
// so their values stay. On the second box set_material removes the shader, which is why the script
// sets it again before the checks.
TEST_F(WorldScript, TexturesAndShadersReachTheMaterial) {
  ASSERT_EQ(run("b = w.draw_box([1, 1, 1])\nc = w.draw_box([1, 1, 1])\n"
                "w.set_texture_rgba(b, 'checker', bytes(range(16)), 2, 2)\nw.set_clearcoat(b, 3)\n"
                "w.set_uv_scale(b, 2, 3)\nw.set_wireframe(b, None)\n"
                "s = vesk3d.CustomShader('glow', 'return 1;')\nw.set_custom_shader(c, s)\n"
                "w.set_material(c, color=[1, 0, 0, 0.999])\nw.set_custom_shader(c, s)\n"),
            "");
  const vesk3d::Material& b = object(0).mesh->material;
  ASSERT_TRUE(b.base_map);
  EXPECT_EQ(b.base_map->name, "checker");
  EXPECT_EQ(b.base_map->width, 2u);
  // A 2 by 2 RGBA image takes 16 bytes; finding 15 in the last place shows that the whole buffer
  // arrived in order.
  EXPECT_EQ(b.base_map->bytes->at(15), 15);
  EXPECT_EQ(b.clearcoat, 1.0f);
  EXPECT_EQ(b.uv_scale, (vesk3d::Vec2{2, 3}));
  EXPECT_FALSE(b.wireframe);
  const vesk3d::Material& c = object(1).mesh->material;
  ASSERT_TRUE(c.custom_shader);
  EXPECT_EQ(c.custom_shader->name, "glow");
  EXPECT_FALSE(c.transparent);  // alpha 0.999 stays opaque
}


// --- models ------------------------------------------------------------------------------------

vesk3d::ModelPrimitive primitive(std::optional<size_t> material) {
  // Every call builds a new one-triangle mesh, so primitives never share geometry by accident.
  vesk3d::Mesh mesh = vesk3d::mesh_from_triangles({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  return {vesk3d::SharedMesh(std::move(mesh)), material};
}

// Builds a model by hand to reach cases an importer would rarely produce: a parent later in the
// list, a node that is its own parent, empty names and a material index that does not exist. The
// empty script only supplies a world to put the tree in.
TEST_F(WorldScript, ModelTreeNamesParentsMatricesAndMaterials) {
  ASSERT_EQ(run(""), "");
  vesk3d::Model model;
  vesk3d::ModelMaterial blend, half;
  blend.blend = true;
  half.color = {1, 1, 1, 0.5f};
  // Metalness 2 and roughness 0 are both out of range, so the material made from them shows the
  // clamps to 1 and 0.04.
  half.metallic_roughness = std::pair{2.0f, 0.0f};
  model.materials = {blend, half};
  // Leaves the node's local matrix at its default; only the pump gets one, set after it is added.
  auto node = [](std::string name, std::optional<size_t> parent, std::vector<vesk3d::ModelPrimitive> prims) {
    vesk3d::ModelNode n;
    n.name = std::move(name);
    n.parent = parent;
    n.primitives = std::move(prims);
    return n;
  };
  model.nodes.push_back(node("pump", std::nullopt, {primitive(0), primitive(1)}));
  model.nodes.back().local = vesk3d::mat4_translation({0, 2, 0});
  model.nodes.push_back(node("", 3, {primitive(7)}));  // its parent comes later: under the root
  model.nodes.push_back(node("", 0, {}));
  model.nodes.push_back(node("valve", 0, {primitive(std::nullopt)}));
  // The node at position 4 names itself as parent. A parent counts only when it comes earlier in
  // the list, so this one goes under the root too, which also rules out a cycle.
  model.nodes.push_back(node("self", 4, {primitive(1)}));
  vesk3d::World3D& w = world();
  const vesk3d::ObjectId root = vorara_max::vesk3d_module::add_model_tree(w, model, "m.glb");
  auto name_of = [&](vesk3d::ObjectId id) { return w.object(id)->name; };
  auto names = [&](vesk3d::ObjectId id) {
    std::vector<std::string> out;
    for (vesk3d::ObjectId c : w.object(id)->children) out.push_back(name_of(c));
    return out;
  };
  EXPECT_EQ(name_of(root), "m.glb");
  EXPECT_EQ(w.roots(), std::vector<vesk3d::ObjectId>{root});
  // Unnamed nodes are named after their position in the model, not among their siblings: the
  // second node is node_1.
  EXPECT_EQ(names(root), (std::vector<std::string>{"pump", "node_1", "self"}));
  const vesk3d::ObjectId pump = w.object(root)->children[0];
  EXPECT_FALSE(w.object(pump)->mesh.has_value());
  // Two primitives turn the pump into a group with one child per primitive, placed before its
  // child nodes. A node with a single primitive, like the valve, carries the mesh itself.
  EXPECT_EQ(names(pump), (std::vector<std::string>{"pump_mesh_0", "pump_mesh_1", "node_2", "valve"}));
  const auto& kids = w.object(pump)->children;
  EXPECT_FALSE(w.object(kids[2])->mesh.has_value());  // no primitives: a group
  // The imported matrix is the local transform; the children follow it.
  EXPECT_FALSE(w.object(pump)->local_dirty);
  w.update_transforms();
  // Matrices keep their translation in elements 12 to 14, so 13 is y: the valve is lifted by the
  // pump's imported matrix. The pump's own position still reads zero, because the matrix was
  // stored as it is and not split into position, rotation and scale.
  EXPECT_FLOAT_EQ(w.object(kids[3])->world_matrix[13], 2.0f);
  EXPECT_EQ(w.object(pump)->position, (vesk3d::Vec3{0, 0, 0}));
  const vesk3d::Material& m0 = w.object(kids[0])->mesh->material;
  const vesk3d::Material& m1 = w.object(kids[1])->mesh->material;
  const vesk3d::Material& other = w.object(w.object(root)->children[1])->mesh->material;
  EXPECT_TRUE(m0.transparent);
  // The model's blend flag turns shadow casting off; the second material is transparent through
  // its alpha of 0.5 alone and keeps its shadow.
  EXPECT_FALSE(m0.cast_shadow);
  EXPECT_TRUE(m1.transparent);
  EXPECT_TRUE(m1.cast_shadow);
  EXPECT_FLOAT_EQ(m1.metalness, 1.0f);
  EXPECT_FLOAT_EQ(m1.roughness, 0.04f);
  EXPECT_FLOAT_EQ(other.roughness, 0.5f);  // an index past the materials: the default
  EXPECT_EQ(other.color, (vesk3d::Vec4{0.8f, 0.82f, 0.85f, 1.0f}));
  EXPECT_TRUE(other.cast_shadow);
  // Setting a position gives the transform back to position, rotation and scale.
  ASSERT_TRUE(w.set_position(pump, {1, 0, 0}));
  w.update_transforms();
  EXPECT_FLOAT_EQ(w.object(kids[3])->world_matrix[12], 1.0f);
  // The imported lift of 2 is gone, since the matrix is now composed from the stored position,
  // whose y is 0.
  EXPECT_FLOAT_EQ(w.object(kids[3])->world_matrix[13], 0.0f);
}

// Loads identical bytes twice under one name, so sharing by name or by content would show as equal
// pointers or keys. The data is a minimal binary STL: an 80-byte header, a count of 1, then one
// facet of twelve floats and a 16-bit field, 134 bytes in all.
TEST_F(WorldScript, EachLoadHasMeshesAndKeysOfItsOwn) {
  ASSERT_EQ(run("import struct\n"
                "data = struct.pack('<80sI', b'', 1) + struct.pack('<12fH', 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0)\n"
                "a = w.load_model_bytes('tri.stl', data)\nb = w.load_model_bytes('tri.stl', data)\n"),
            "");
  vesk3d::World3D& w = world();
  ASSERT_EQ(w.roots().size(), 2u);
  const vesk3d::MeshNode& first = *w.object(w.object(w.roots()[0])->children.at(0))->mesh;
  const vesk3d::MeshNode& second = *w.object(w.object(w.roots()[1])->children.at(0))->mesh;
  EXPECT_NE(first.mesh.get(), second.mesh.get());
  EXPECT_NE(first.mesh_key, second.mesh_key);
  EXPECT_EQ(first.mesh->triangle_count(), 1u);
  // The key can be computed again from the shared mesh, so whoever holds the mesh arrives at the
  // same key.
  EXPECT_EQ(first.mesh_key, vesk3d::shared_mesh_key(first.mesh));
}

// Both glTF files are alike except for the buffer's path: one names a file beside the model, the
// other a file one folder up. That second file is really there, so its failure comes from where it
// lies and not from absence. The buffer is 36 bytes: three corners of three 4-byte floats.
TEST_F(WorldScript, ModelFilesOnAMountReadTheirCompanionsBesideThem) {
  // Has to come before run(), which passes the table to the machine.
  mounts_ = std::make_shared<vesk_pal::MountTable>();
  mounts_->insert(vesk_pal::VfsScheme::Mem, std::make_unique<vesk_pal::MemoryFs>());
  const std::string out = run(
      "import json, struct, os\n"
      "corners = struct.pack('<9f', 0, 0, 0, 1, 0, 0, 0, 1, 0)\n"
      "def put(path, data):\n  f = open(path, 'wb')\n  f.write(data)\n  f.close()\n"
      "def gltf(uri):\n"
      "  return json.dumps({'asset': {'version': '2.0'}, 'buffers': [{'byteLength': 36, 'uri': uri}],\n"
      "    'bufferViews': [{'buffer': 0, 'byteLength': 36}], 'accessors': [{'bufferView': 0,\n"
      "    'componentType': 5126, 'count': 3, 'type': 'VEC3'}], 'meshes': [{'primitives':\n"
      "    [{'attributes': {'POSITION': 0}}]}], 'nodes': [{'name': 'n', 'mesh': 0}]}).encode()\n"
      "os.makedirs('mem:/m/sub', exist_ok=True)\n"
      "put('mem:/m/sub/tri.bin', corners)\nput('mem:/m/outside.bin', corners)\n"
      "put('mem:/m/sub/a.gltf', gltf('tri.bin'))\nput('mem:/m/sub/b.gltf', gltf('../outside.bin'))\n"
      "r = w.load_model_file('mem:/m/sub/a.gltf')\n"
      "print(w.inspect()['roots'][0]['name'], w.inspect()['roots'][0]['children'][0]['name'])\n"
      "for p in ['mem:/m/sub/b.gltf', 'mem:/m/sub', 'mem:/m/none.stl', 'data:/x.stl']:\n"
      "  try:\n    w.load_model_file(p)\n  except ValueError as e:\n    print(e)\n"
      "print(w.alive_count())\n");
  // The closing 2 counts the root and node of the one model that loaded; the four failed loads
  // added no objects. The messages are compared whole, so rewording one of them in the engine
  // means changing it here.
  EXPECT_EQ(out,
            "a.gltf n\n"
            "buffer 0 读不到：failed to read 'mem:/m/sub/../outside.bin': 找不到 ../outside.bin\n"
            "failed to read 'mem:/m/sub': not a regular file\n"
            "failed to read 'mem:/m/none.stl': [NotFound:fs.stat] m/none.stl\n"
            "failed to read 'data:/x.stl': [Unsupported:fs.read] mount scheme 'data:/' is not mounted\n"
            "2\n");
}

// Uses real files because pipes, sparse files and directories need the host's file system. The
// folder name differs from run to run, so the script gets it as D through the prelude and replaces
// it in the messages before they are compared.
TEST_F(WorldScript, HostModelFilesAreRegularAndTheirCompanionsStayInTheirFolder) {
  char tmpl[] = "/tmp/vesk3d_models_XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const std::string dir = tmpl;
  ASSERT_EQ(::mkdir((dir + "/inner").c_str(), 0755), 0);
  auto write = [&](const std::string& name, const std::string& text) {
    FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  };
  // The triangle asks for the material `red`, so its colour tells whether the material library was
  // read.
  const std::string triangle = "v 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl red\nf 1 2 3\n";
  write("red.mtl", "newmtl red\nKd 1 0 0\n");
  write("inner/red.mtl", "newmtl red\nKd 1 0 0\n");
  write("inner/near.obj", "mtllib red.mtl\n" + triangle);
  // The library one folder up exists, and so does the one the absolute path names, so neither is
  // passed over for being absent.
  write("inner/far.obj", "mtllib ../red.mtl\n" + triangle);
  write("inner/abs.obj", "mtllib " + dir + "/red.mtl\n" + triangle);
  // Reading a pipe that has no writer would block, so the loader has to turn it away by its file
  // type; otherwise the test would hang instead of failing.
  ASSERT_EQ(::mkfifo((dir + "/pipe.stl").c_str(), 0644), 0);
  FILE* big = std::fopen((dir + "/big.stl").c_str(), "wb");
  ASSERT_NE(big, nullptr);
  // One byte past 512 MiB, 536,870,913 bytes.
  ASSERT_EQ(::ftruncate(::fileno(big), (int64_t{512} << 20) + 1), 0);  // sparse: nothing is written
  std::fclose(big);
  // The first loop has no try: an OBJ whose library is not read must still load, and an exception
  // there would appear in the output.
  const std::string out = run("for name in ['inner/near.obj', 'inner/far.obj', 'inner/abs.obj']:\n"
                              "  w.load_model_file(D + '/' + name)\n"
                              "for name in ['pipe.stl', 'big.stl', 'inner']:\n"
                              "  try:\n    w.load_model_file(D + '/' + name)\n"
                              "  except ValueError as e:\n    print(str(e).replace(D, 'D'))\n",
                              "D = '" + dir + "'\n");
  EXPECT_EQ(out,
            "failed to read 'D/pipe.stl': not a regular file\n"
            "failed to read 'D/big.stl': File too large (os error 27)\n"
            "failed to read 'D/inner': Is a directory (os error 21)\n");
  // Only the library beside the model is read: the others leave the default colour.
  vesk3d::World3D& w = world();
  ASSERT_EQ(w.roots().size(), 3u);
  auto color = [&](size_t root) {
    return w.object(w.object(w.roots()[root])->children.at(0))->mesh->material.color;
  };
  EXPECT_EQ(color(0), (vesk3d::Vec4{1, 0, 0, 1}));
  EXPECT_NE(color(1), color(0));
  EXPECT_NE(color(2), color(0));
  EXPECT_EQ(w.object(w.roots()[1])->name, "far.obj");
  // rmdir takes only empty folders, so the files go first and the inner folder before the outer
  // one.
  for (const char* name : {"/inner/near.obj", "/inner/far.obj", "/inner/abs.obj", "/inner/red.mtl",
                           "/red.mtl", "/pipe.stl", "/big.stl"})
    std::remove((dir + name).c_str());
  ::rmdir((dir + "/inner").c_str());
  ::rmdir(dir.c_str());
}

// --- actions ----------------------------------------------------------------------------------

TEST_F(WorldScript, ScriptValuesAsActionJson) {
  // Four boxes are drawn so that oid is the one in slot 3: as a number, an id is 1 * 2^32 + 3 =
  // 4294967299. The integers sit on the edges of what JSON can hold here, from -2^63 to 2^64 - 1;
  // `big` and `small` are one step beyond on either side.
  ASSERT_EQ(run("for i in range(4):\n  oid = w.draw_box([1, 1, 1])\n"
                "ok = [True, False, 1, 1.0, float('nan'), float('-inf'), 2**64 - 1, -2**63, 2**63, -5,\n"
                "      (1, 2), [], 'text', None, {'b': 1, 'a': [oid]}, oid]\n"
                "big = 2**64\nsmall = -2**63 - 1\nkeys = {'a': 1, 2: 'b'}\nraw = [1, b'x']\n"
                "shader = {'s': vesk3d.CustomShader('a', 'b')}\nsets = frozenset()\n"),
            "");
  // NaN and infinity become null, tuples become arrays and booleans stay booleans. The dict was
  // written with b first and comes out with a first, because nlohmann::json sorts its keys.
  EXPECT_EQ(payload_json("ok"),
            "[true,false,1,1.0,null,null,18446744073709551615,-9223372036854775808,"
            "9223372036854775808,-5,[1,2],[],\"text\",null,{\"a\":[4294967299],\"b\":1},4294967299]");
  const char* refused = "TypeError: unsupported value for JSON action payload";
  EXPECT_EQ(payload_json("big"), refused);
  EXPECT_EQ(payload_json("small"), refused);
  // The unsupported value is the second list element, so one bad item refuses the whole payload.
  EXPECT_EQ(payload_json("raw"), refused);
  EXPECT_EQ(payload_json("sets"), refused);
  EXPECT_EQ(payload_json("keys"), "TypeError: JSON dict keys must be str");
  EXPECT_EQ(payload_json("shader"), "TypeError: cannot convert CustomShader to JSON");
  auto j = global_json("ok");
  ASSERT_TRUE(j.has_value());
  // The text cannot show how a number is stored, so the types are checked here. is_number_integer
  // also holds for unsigned numbers, which is why the negative one needs a second test.
  EXPECT_TRUE((*j)[2].is_number_unsigned());
  EXPECT_TRUE((*j)[3].is_number_float());
  EXPECT_TRUE((*j)[7].is_number_integer() && !(*j)[7].is_number_unsigned());
}

// Goes the other way first, from a JSON reply to a script value, then back. UINT64_MAX is the
// telling case: through a signed 64-bit integer it would return as -1.
TEST_F(WorldScript, RepliesKeepLargeUnsignedNumbers) {
  ASSERT_EQ(run(""), "");
  vorara_max::Machine& m = *machine_;
  nlohmann::ordered_json reply = {{"id", UINT64_MAX}, {"n", -3}};
  vorara_max::Value v = vorara_max::vesk3d_module::json_value(m, reply);
  auto back = vorara_max::vesk3d_module::json_from_value(m.heap, v);
  // The JSON holds its own data, so the script value can be released before the result is read.
  vorara_max::value_decref(m.heap, v);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->dump(), "{\"id\":18446744073709551615,\"n\":-3}");
}

// --- skeletons, controllers and the mixer --------------------------------------------------------

TEST_F(WorldScript, SkeletonBindsFollowThePoseAtEachAdd) {
  // The root is turned before the tip is added, and the second bone rebinds the whole skeleton to
  // that pose. Both skin matrices must therefore be the identity, the turned root's included.
  ASSERT_EQ(run("s = vesk3d.Skeleton()\ns.add_bone('root', None, [0, 1, 0])\n"
                "s.set_bone_rotation_euler_deg(0, [0, 0, 90])\ns.update()\n"
                "s.add_bone('tip', 0, [0, 2, 0])\nlate = vesk3d.Skeleton()\nlate.add_bone('a', 1, [1, 0, 0])\n"
                "late.add_bone('b', 5, [0, 3, 0])\n"),
            "");
  auto* s = global<vorara_max::vesk3d_module::SkeletonObject>("s");
  ASSERT_NE(s, nullptr);
  const vesk3d::Skeleton& sk = s->state->state;
  ASSERT_EQ(sk.skin_matrices.size(), 2u);
  for (const vesk3d::Mat4& k : sk.skin_matrices)
    for (size_t i = 0; i < 16; ++i) EXPECT_NEAR(k[i], vesk3d::kIdentity[i], 1e-5) << i;
  // A turn of 90 degrees about z carries the tip's offset (0, 2, 0) to (-2, 0, 0), and the root
  // has x = 0.
  EXPECT_NEAR(sk.world_matrices[1][12], -2.0f, 1e-5);  // the tip hangs under the turned root
  // Parents at or after the bone's own index are ignored.
  auto* late = global<vorara_max::vesk3d_module::SkeletonObject>("late");
  ASSERT_NE(late, nullptr);
  EXPECT_FLOAT_EQ(late->state->state.world_matrices[0][12], 1.0f);
  // If bone b hung under bone a, its x would be 1; 0 shows that it stands on its own.
  EXPECT_FLOAT_EQ(late->state->state.world_matrices[1][12], 0.0f);
  EXPECT_FLOAT_EQ(late->state->state.world_matrices[1][13], 3.0f);
}

// The input calls move only the goal; update() then eases the pose towards it by a fraction that
// depends on the time step.
TEST_F(WorldScript, OrbitEasesByTheDampedFraction) {
  ASSERT_EQ(run("o = vesk3d.OrbitController(target=[0, 0, 0], yaw=0, pitch=0, distance=10)\n"
                "o.rotate(1, 1)\no.zoom(5)\no.pan(10, 0)\no.update(1/60)\n"),
            "");
  auto* o = global<vorara_max::vesk3d_module::OrbitControllerObject>("o");
  ASSERT_NE(o, nullptr);
  const vorara_max::vesk3d_module::OrbitState& s = o->state->state;
  // A step of 1/60 s gives an exponent of 0.2, a rate of 12 per second, so k is about 0.181 and
  // the distance goes from 10 to about 9.09.
  const float k = 1.0f - std::exp(-0.2f);
  EXPECT_NEAR(s.pose.yaw, k, 1e-6);
  EXPECT_NEAR(s.pose.pitch, k, 1e-6);
  EXPECT_NEAR(s.pose.distance, 10 + (5 - 10) * k, 1e-5);
  // The pan is scaled by the pose's distance, still 10, and not by the goal's 5 from the zoom
  // before it: -10 * 0.002 * 10 = -0.2.
  EXPECT_NEAR(s.pose.target[0], -0.2f * k, 1e-6);  // pan moved the goal by −dx · 0.002 · 10
  EXPECT_FLOAT_EQ(s.goal.distance, 5.0f);
}

// The key times 0, 2, 1 are out of order on purpose, to tell the last time from the largest. The
// first update runs past the end and stops the action. Moving the box away and updating again then
// shows that a finished action still writes its final pose.
TEST_F(WorldScript, OnceEndsAtItsDurationAndKeepsPosing) {
  ASSERT_EQ(run("b = w.draw_box([1, 1, 1])\nm = vesk3d.AnimationMixer()\n"
                "m.add_position_clip('up', b, [0, 2, 1], [[0, 0, 0], [0, 4, 0], [0, 2, 0]])\n"
                "m.play(0, 'once')\nm.update(3, w)\nw.set_position(b, [9, 9, 9])\nm.update(1, w)\n"
                "for i in (1, 7):\n  m.set_weight(i, 0)\n  m.set_speed(i, 0)\n  m.pause(i)\n  m.stop(i)\n"),
            "");
  auto* m = global<vorara_max::vesk3d_module::AnimationMixerObject>("m");
  ASSERT_NE(m, nullptr);
  const vesk3d::AnimationMixer& mixer = m->state->state;
  // The script also addressed actions 1 and 7, which do not exist. Those calls raise nothing and
  // add nothing, and the weight and speed of action 0 stay at 1.
  ASSERT_EQ(mixer.actions.size(), 1u);
  EXPECT_FLOAT_EQ(mixer.clips[0].duration, 1.0f);  // the last key's time, not the largest
  EXPECT_FLOAT_EQ(mixer.actions[0].time, 1.0f);
  EXPECT_FALSE(mixer.actions[0].playing);
  EXPECT_FLOAT_EQ(mixer.actions[0].weight, 1.0f);
  EXPECT_FLOAT_EQ(mixer.actions[0].speed, 1.0f);
  // The action rests at time 1, where the clip gives y = 2, so the 9, 9, 9 set in between has been
  // overwritten.
  EXPECT_EQ(object(0).position, (vesk3d::Vec3{0, 2, 0}));
}

}  // namespace
