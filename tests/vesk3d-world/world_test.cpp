// The object arena: handles and slot reuse, the hierarchy, incremental transforms, primitives and
// the material operations.
#include <cmath>

#include "vesk-pal/text.h"
#include "vesk3d/geom/hash.h"
#include "vesk3d/geom/procedural.h"
#include "vesk3d/geom/quat.h"
#include "vesk3d/world/primitives.h"
#include "world_support.h"

namespace {

using namespace vesk3d_test;

// Builds the chain a, b, c and disposes its top. The object "keep" stands apart in slot 3 to show
// that disposal stays within the subtree.
TEST(Arena, DisposeFreesTheSubtreeAndSlotsAreReusedLastFreedFirst) {
  World3D w;
  ObjectId a = w.create_group("a"), b = w.create_group("b"), c = w.create_group("c");
  ObjectId keep = w.create_group("keep");
  ASSERT_TRUE(w.add_root(a));
  ASSERT_TRUE(w.add_child(a, b));
  ASSERT_TRUE(w.add_child(b, c));
  ASSERT_TRUE(w.dispose(a));
  // Only a was named in the dispose call, yet all three first-generation handles must now be
  // refused.
  for (ObjectId id : {a, b, c}) {
    EXPECT_FALSE(w.is_alive(id));
    auto r = w.set_position(id, {1, 0, 0});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), vesk_pal::cat("invalid or disposed ObjectId(", id.index, ":1)"));
  }
  EXPECT_TRUE(w.roots().empty());
  // The survivor was never put under a root, so the count covers objects outside the scene too.
  EXPECT_EQ(w.alive_count(), 1u);
  // The freed slots come back with the next generation and a clean slate.
  ASSERT_EQ(WorldTestAccess::free_slots(w).size(), 3u);
  // Three creations use up the three free slots. Generation 2 keeps the old handles, which hold
  // generation 1, from matching the new objects.
  for (size_t k = 0; k < 3; ++k) {
    ObjectId again = w.create_group("new");
    EXPECT_EQ(again.generation, 2u);
    EXPECT_EQ(w.object(again)->name, "new");
    EXPECT_TRUE(w.object(again)->children.empty());
    EXPECT_FALSE(w.object(again)->in_scene);
  }
  // The free list is empty again, so this object gets a new slot after 0 to 3.
  EXPECT_EQ(w.create_group("fresh").index, 4u);
  EXPECT_TRUE(w.is_alive(keep));
}

TEST(Arena, SlotReuseOrderAndGenerationWrap) {
  World3D w;
  ObjectId p = w.create_group("p"), x = w.create_group("x"), y = w.create_group("y");
  ASSERT_TRUE(w.add_child(p, x));
  ASSERT_TRUE(w.add_child(p, y));
  ASSERT_TRUE(w.dispose(p));
  // A copy, because the creations below take entries off the list itself.
  std::vector<uint32_t> freed = WorldTestAccess::free_slots(w);
  std::vector<uint32_t> reused;
  for (int k = 0; k < 3; ++k) reused.push_back(w.create_group("r").index);
  // The list works as a stack: its last entry is handed out first.
  EXPECT_EQ(reused, std::vector<uint32_t>(freed.rbegin(), freed.rend()));
  // The parent's slot is freed before its children's and is therefore reused last.
  EXPECT_EQ(freed.front(), p.index);

  ObjectId old = w.create_group("old");
  // Jumps to the last generation instead of disposing the slot billions of times. This makes the
  // handle in old stale, so the dispose below needs one built with the new generation.
  WorldTestAccess::slot(w, old.index).generation = UINT32_MAX;
  ObjectId last{old.index, UINT32_MAX};
  ASSERT_TRUE(w.dispose(last));
  // The generation after UINT32_MAX is 1, not 0, so a handle with generation 0 does not become
  // valid by wrapping.
  EXPECT_EQ(w.create_group("wrapped"), (ObjectId{old.index, 1}));
}

TEST(Arena, BadHandlesChangeNothing) {
  World3D w;
  ObjectId box = w.draw_box({1, 1, 1}, {1, 0, 0, 1});
  ObjectId stale = w.create_group("gone");
  ASSERT_TRUE(w.dispose(stale));
  // Four ways to be wrong: a freed slot, an index past the slots, a generation of 0, and a
  // generation ahead of the slot's current 1.
  const std::vector<ObjectId> bad = {stale, {99, 1}, {box.index, 0}, {box.index, 2}};
  for (ObjectId id : bad) {
    SCOPED_TRACE(id.packed());
    // Results are collected first so that one loop can hold every operation to the same error kind
    // and id.
    std::vector<WorldResult<void>> results;
    results.push_back(w.add_root(id));
    // The bad handle is tried as the child and then as the parent. The error must name the bad
    // one, not the box, in both cases.
    results.push_back(w.add_child(box, id));
    results.push_back(w.add_child(id, box));
    results.push_back(w.remove(id));
    results.push_back(w.dispose(id));
    results.push_back(w.set_position(id, {1, 2, 3}));
    results.push_back(w.set_scale(id, {2, 2, 2}));
    results.push_back(w.set_rotation_euler_deg(id, {0, 90, 0}));
    results.push_back(w.set_rotation_quat(id, {0, 0, 0, 1}));
    results.push_back(w.set_visible(id, false));
    results.push_back(w.set_material(id, Material{}));
    results.push_back(w.set_emissive(id, 2));
    results.push_back(w.set_uv_scale(id, 2, 2));
    results.push_back(w.set_clearcoat(id, 1));
    results.push_back(w.set_wireframe(id, true));
    results.push_back(w.set_pickable(id, false));
    results.push_back(w.set_custom_shader(id, nullptr, 0));
    for (const auto& r : results) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().kind, WorldError::Kind::InvalidHandle);
      EXPECT_EQ(r.error().id, id);
    }
    EXPECT_FALSE(w.world_position(id));
    // This call reports its error as text, not as a WorldError, so it is checked apart. The buffer
    // fits 1 × 1 pixel, which leaves the handle as the sole reason to fail.
    auto tex = w.set_texture_rgba(id, "t", std::vector<uint8_t>(4), 1, 1);
    ASSERT_FALSE(tex);
    EXPECT_EQ(tex.error(), WorldError::invalid_handle(id).text());
  }
  // The box has been a root since draw_box made it; neither failed add_child may have moved it.
  EXPECT_EQ(w.roots(), std::vector<ObjectId>{box});
  const WorldObject& o = *w.object(box);
  EXPECT_EQ(o.position, (Vec3{0, 0, 0}));
  EXPECT_TRUE(o.children.empty());
  EXPECT_TRUE(o.mesh->pickable);
  EXPECT_EQ(o.mesh->material.color, (Vec4{1, 0, 0, 1}));
  // Built by hand, since no call in this test yields this kind.
  WorldError detached{WorldError::Kind::NotAttached, {2, 1}, {}};
  EXPECT_EQ(detached.text(), "ObjectId(2:1) is not attached to the scene");
}

TEST(Hierarchy, CyclesRootsAndSceneFlags) {
  World3D w;
  ObjectId a = w.create_group("a"), b = w.create_group("b"), c = w.create_group("c");
  ASSERT_TRUE(w.add_root(a));
  ASSERT_TRUE(w.add_child(a, b));
  ASSERT_TRUE(w.add_child(b, c));
  EXPECT_TRUE(w.object(c)->in_scene);
  // An object under itself, under its child and under its grandchild: the check has to walk the
  // whole ancestor chain, not just compare the two handles.
  for (auto [parent, child] : {std::pair{a, a}, std::pair{b, a}, std::pair{c, a}}) {
    auto r = w.add_child(parent, child);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, WorldError::Kind::Cycle);
    EXPECT_EQ(r.error().text(), vesk_pal::cat("cycle detected attaching ObjectId(", child.index,
                                              ":1) under ObjectId(", parent.index, ":1)"));
  }
  // A refused attachment must leave the old links as they were, in both directions.
  EXPECT_EQ(w.object(b)->parent, a);
  EXPECT_EQ(w.object(a)->children, std::vector<ObjectId>{b});

  // Adding an existing root again succeeds without listing it twice.
  ASSERT_TRUE(w.add_root(a));
  ASSERT_TRUE(w.add_root(a));
  EXPECT_EQ(w.roots(), std::vector<ObjectId>{a});
  // Moving b to the roots keeps its subtree's flags; remove clears the whole subtree's.
  ASSERT_TRUE(w.add_root(b));
  // An object has one place in the tree, so becoming a root also takes b out of a's children and
  // clears its parent.
  EXPECT_EQ(w.roots(), (std::vector<ObjectId>{a, b}));
  EXPECT_TRUE(w.object(a)->children.empty());
  EXPECT_FALSE(w.object(b)->parent);
  // Remove detaches without disposing: b and c stay alive, and c stays under b, which is why
  // attaching b again brings c back into the scene.
  ASSERT_TRUE(w.remove(b));
  EXPECT_FALSE(w.object(b)->in_scene);
  EXPECT_FALSE(w.object(c)->in_scene);
  EXPECT_TRUE(w.is_alive(c));
  EXPECT_EQ(w.roots(), std::vector<ObjectId>{a});
  // A detached subtree attached under a scene object takes the scene flag down.
  ASSERT_TRUE(w.add_child(a, b));
  EXPECT_TRUE(w.object(c)->in_scene);
}

TEST(Transforms, UpdatesOnlyWhatChanged) {
  World3D w;
  ObjectId root = w.create_group("root"), mid = w.create_group("mid"), leaf = w.create_group("leaf");
  ObjectId other = w.create_group("other");
  ASSERT_TRUE(w.add_root(root));
  ASSERT_TRUE(w.add_root(other));
  ASSERT_TRUE(w.add_child(root, mid));
  ASSERT_TRUE(w.add_child(mid, leaf));
  w.update_transforms();
  // New objects start out dirty, so the first pass computes all four.
  EXPECT_EQ(w.transforms_updated(), 4u);
  w.update_transforms();
  EXPECT_EQ(w.transforms_updated(), 0u);

  ASSERT_TRUE(w.set_position(root, {0, 0, 0}));  // the current value: nothing is marked
  EXPECT_FALSE(w.object(root)->local_dirty);
  EXPECT_FALSE(w.object(leaf)->world_dirty);
  w.update_transforms();
  EXPECT_EQ(w.transforms_updated(), 0u);

  // The child is changed before its parent, and the parent twice, so the same subtree is marked
  // more than once.
  ASSERT_TRUE(w.set_position(mid, {1, 0, 0}));
  ASSERT_TRUE(w.set_scale(root, {2, 2, 2}));
  ASSERT_TRUE(w.set_rotation_euler_deg(root, {0, 90, 0}));
  w.update_transforms();
  // Root, mid and leaf are each recomputed once however many changes reached them; other is not
  // touched. The leaf sits at mid's origin, x = 1, which the root's scale makes 2 before the turn.
  EXPECT_EQ(w.transforms_updated(), 3u);
  // The root turns +x into −z and doubles it.
  expect_near(*w.world_position(leaf), {0, 0, -2});

  ASSERT_TRUE(w.set_position(leaf, {NAN, 0, 0}));
  ASSERT_TRUE(w.set_position(leaf, {NAN, 0, 0}));  // NaN never equals: always a change
  EXPECT_TRUE(w.object(leaf)->local_dirty);
  w.update_transforms();
  // A change to a leaf costs one matrix, as nothing hangs below it.
  EXPECT_EQ(w.transforms_updated(), 1u);

  // An object never attached under a root keeps its last matrix.
  ObjectId loose = w.create_group("loose");
  ASSERT_TRUE(w.set_position(loose, {5, 5, 5}));
  EXPECT_EQ(*w.world_position(loose), (Vec3{0, 0, 0}));
}

TEST(Transforms, RotationsAreStoredNormalised) {
  World3D w;
  ObjectId g = w.create_group("g");
  // Length 2 is divided out, leaving the identity. The comparison with the current rotation
  // happens after normalising, or this would count as a change.
  ASSERT_TRUE(w.set_rotation_quat(g, {0, 0, 0, 2}));
  EXPECT_EQ(w.object(g)->rotation, (Quat{0, 0, 0, 1}));
  EXPECT_FALSE(w.object(g)->local_dirty);  // equal to the current rotation
  // A zero quaternion has no direction to normalise; it is stored as the identity instead of
  // spreading NaN into the matrices.
  ASSERT_TRUE(w.set_rotation_quat(g, {0, 0, 0, 0}));
  EXPECT_EQ(w.object(g)->rotation, (Quat{0, 0, 0, 1}));
  ASSERT_TRUE(w.set_rotation_euler_deg(g, {90, 0, 0}));
  // A turn of 90 degrees about x stores sin 45° in x and cos 45° in w, which is element 3.
  EXPECT_NEAR(w.object(g)->rotation[0], 0.70710677f, 1e-6f);
  EXPECT_NEAR(w.object(g)->rotation[3], 0.70710677f, 1e-6f);
}

TEST(Primitives, ShapesNamesAndKeys) {
  World3D w;
  struct Case {
    ObjectId id;
    const char* name;
  };
  Vec4 red{1, 0, 0, 1};
  // The order matters further down: cases[0] is compared with a second box and cases[4] with a
  // second cone.
  std::vector<Case> cases = {{w.draw_box({1, 2, 3}, red), "box"},
                             {w.draw_sphere(1, red), "sphere"},
                             {w.draw_plane(2, 2, red), "plane"},
                             {w.draw_torus(1, 0.25f, red), "torus"},
                             {w.draw_cone(0.5f, 1, red), "cone"},
                             {w.draw_capsule(0.4f, 1, red), "capsule"},
                             {w.draw_icosahedron(0.6f, 1, red), "icosahedron"},
                             {w.draw_ring(0.4f, 1, red), "ring"}};
  // Each draw call puts its object among the roots by itself.
  ASSERT_EQ(w.roots().size(), cases.size());
  for (const Case& c : cases) {
    const WorldObject& o = *w.object(c.id);
    EXPECT_EQ(o.name, c.name);
    ASSERT_TRUE(o.mesh);
    EXPECT_GT(o.mesh->mesh->triangle_count(), 0u) << c.name;
    EXPECT_TRUE(o.in_scene);
  }
  // Cached shapes share the mesh and its cache hash.
  ObjectId box2 = w.draw_box({1, 2, 3}, red);
  // Compares the shared mesh handles, not the geometry: a second equal box must not build its own
  // mesh.
  EXPECT_EQ(w.object(box2)->mesh->mesh, w.object(cases[0].id)->mesh->mesh);
  EXPECT_EQ(w.object(box2)->mesh->mesh_key, mesh_cache_get(MeshKey::Box{1, 2, 3}).first);
  // Uncached meshes are keyed by their serial number: two equal cones differ, one mesh agrees.
  ObjectId cone2 = w.draw_cone(0.5f, 1, red);
  EXPECT_NE(w.object(cone2)->mesh->mesh_key, w.object(cases[4].id)->mesh->mesh_key);
  // One mesh given to two objects keeps its serial number, so both get the same key.
  SharedMesh shared(make_box(1, 1, 1));
  EXPECT_EQ(w.object(w.create_mesh_object("a", shared, {}))->mesh->mesh_key,
            w.object(w.create_mesh_object("b", shared, {}))->mesh->mesh_key);
  // A null mesh becomes an empty one rather than a crash later.
  EXPECT_EQ(w.object(w.create_mesh_object("none", SharedMesh(), {}))->mesh->mesh->positions.size(), 0u);
}

TEST(Primitives, RunsOfEqualShapesTakeTheCachedMeshOfEachKey) {
  // A run of equal primitives reuses the mesh it just had; each change of shape, also to a key
  // equal under == but not bit for bit (0 and -0), is the cache's mesh of that key.
  World3D w;
  // The list has a run of two equal boxes, a step from 0 to -0, and a return to the first box
  // after a sphere, where a remembered last mesh would be the wrong one.
  const std::vector<MeshKey> keys = {MeshKey::Box{1, 1, 1},  MeshKey::Box{1, 1, 1},  MeshKey::Box{0, 1, 1},
                                     MeshKey::Box{-0.0f, 1, 1}, MeshKey::Sphere{1, 24, 16}, MeshKey::Box{1, 1, 1},
                                     MeshKey::Plane{2, 2},   MeshKey::Torus{1, 0.25f, 28, 16}};
  for (const MeshKey& key : keys) {
    ObjectId id = w.create_cached_mesh_object("shape", key, {});
    // The expected hash comes from the cache, so the test does not depend on any particular hash
    // value.
    const auto [hash, mesh] = mesh_cache_get(key);
    SCOPED_TRACE(hash);
    EXPECT_EQ(w.object(id)->mesh->mesh_key, hash);
    EXPECT_EQ(w.object(id)->mesh->mesh->positions, mesh->positions);
  }
  EXPECT_NE(mesh_cache_get(MeshKey::Box{0, 1, 1}).first, mesh_cache_get(MeshKey::Box{-0.0f, 1, 1}).first);
}

TEST(Arena, ObjectsBeyondTheFirstBlockKeepTheirPlaceAndCopy) {
  World3D w;
  std::vector<ObjectId> ids;
  // Two full blocks and three objects in a third, so that indices cross a block boundary twice.
  const size_t count = 2 * ObjectArena::kBlock + 3;
  for (size_t i = 0; i < count; ++i) {
    ids.push_back(w.draw_box({1, 1, 1}, {1, 0, 0, 1}));
    // The x position records the creation index; the checks below use it to tell the objects
    // apart.
    ASSERT_TRUE(w.set_position(ids.back(), {float(i), 0, 0}));
  }
  const WorldObject* first = w.object(ids[0]);
  // Leaves a hole at the first slot of the second block. The slot count stays the same while the
  // live count drops by one.
  ASSERT_TRUE(w.dispose(ids[ObjectArena::kBlock]));
  ASSERT_TRUE(w.add_child(ids[0], ids.back()));
  EXPECT_EQ(w.object(ids[0]), first);  // growing never moved it
  // The copy must come before the move, which gives up w's contents.
  World3D copy = w;
  World3D moved = std::move(w);
  for (const World3D* v : {&copy, &moved}) {
    EXPECT_EQ(v->slot_count(), count);
    EXPECT_EQ(v->alive_count(), count - 1);
    EXPECT_FALSE(v->is_alive(ids[ObjectArena::kBlock]));
    // Looks at both ends and at the neighbours of the disposed slot. The last object was attached
    // to the first meanwhile, but its position is local and so stays as set.
    for (size_t i : {size_t{0}, ObjectArena::kBlock - 1, ObjectArena::kBlock + 1, count - 1})
      EXPECT_EQ(v->object(ids[i])->position, (Vec3{float(i), 0, 0}));
    // Parents are held as handles, not addresses, so the link means the same in the copy.
    EXPECT_EQ(v->object(ids.back())->parent, ids[0]);
  }
  // The copy owns separate storage: changing an object in one world must not reach the other.
  EXPECT_NE(copy.object(ids[0]), moved.object(ids[0]));
}

TEST(Primitives, IcosahedronRingAndCapsuleGeometry) {
  // Each level splits a triangle into four. 256 is 4^4, so a request for 9 levels is held at 4.
  EXPECT_EQ(make_icosahedron(1, 9).triangle_count(), 20u * 256u);
  // Without subdivision the 20 faces share 12 corners.
  EXPECT_EQ(make_icosahedron(1, 0).positions.size(), 12u);
  Mesh ico = make_icosahedron(2, 2);
  // Points added by subdivision are pushed out to the radius, not left on the flat faces.
  for (const Vec3& p : ico.positions) EXPECT_NEAR(length(p), 2, 1e-5f);

  // The outer radius is given smaller than the inner one. It is raised to the inner radius plus
  // 0.0001, so the ring stays thin but not inside out.
  Mesh ring = make_ring(1, 0.5f);
  // 32 segments need 33 inner and outer pairs, because the seam is stored twice; two triangles per
  // segment make 64. Inner and outer points alternate.
  ASSERT_EQ(ring.positions.size(), 66u);
  EXPECT_EQ(ring.triangle_count(), 64u);
  EXPECT_NEAR(length(ring.positions[0]), 1, 1e-6f);
  EXPECT_NEAR(length(ring.positions[1]) - length(ring.positions[0]), 0.0001f, 1e-6f);
  for (const Vec3& n : ring.normals) EXPECT_EQ(n, (Vec3{0, 0, 1}));

  Mesh capsule = make_capsule(0.5f, 2);
  Aabb box = capsule.bounds();
  // The length of 2 is the straight part alone: half of it plus the cap radius of 0.5 gives 1.5.
  expect_near(box.min, {-0.5f, -1.5f, -0.5f}, 1e-5f);
  expect_near(box.max, {0.5f, 1.5f, 0.5f}, 1e-5f);
  // Finished: every triangle winds counter-clockwise around its vertex normals.
  for (size_t t = 0; t < capsule.triangle_count(); ++t) {
    auto [a, b, c] = mesh_triangle(capsule, t);
    const auto& n = capsule.normals;
    // Only the sign of the dot product counts, so the sum is not normalised.
    Vec3 sum = n[capsule.indices[3 * t]] + n[capsule.indices[3 * t + 1]] + n[capsule.indices[3 * t + 2]];
    // Being strictly greater than zero also rules out triangles without area, for instance at the
    // poles.
    EXPECT_GT(dot(cross(b - a, c - a), sum), 0.0f);
  }
}

TEST(Materials, OperationsClampAndGroupsAreLeftAlone) {
  World3D w;
  ObjectId box = w.draw_box({1, 1, 1}, {1, 1, 1, 1});
  ObjectId group = w.create_group("g");
  // Values out of range are clamped and the call still succeeds: -3 becomes 0, and 7 below becomes
  // 1.
  ASSERT_TRUE(w.set_emissive(box, -3));
  ASSERT_TRUE(w.set_clearcoat(box, 7));
  ASSERT_TRUE(w.set_uv_scale(box, 4, 8));
  // A reference into the object, so the shader checks further down read the current material
  // through it.
  const Material& m = w.object(box)->mesh->material;
  EXPECT_EQ(m.emissive, 0.0f);
  EXPECT_EQ(m.clearcoat, 1.0f);
  EXPECT_EQ(m.uv_scale, (Vec2{4, 8}));
  // A group has no material. These calls succeed without effect and must not give it a mesh.
  EXPECT_TRUE(w.set_emissive(group, 1));
  EXPECT_TRUE(w.set_wireframe(group, true));
  EXPECT_FALSE(w.object(group)->mesh);

  auto [glass, key] = custom_shader_new("glass", "float4 main() {}", "vs", "ps", true);
  // Equal source and settings give an equal key even from separate calls; the transparent flag is
  // part of it.
  EXPECT_EQ(key, custom_shader_new("glass", "float4 main() {}", "vs", "ps", true).second);
  EXPECT_NE(key, custom_shader_new("glass", "float4 main() {}", "vs", "ps", false).second);
  // Unlike the setters above, this one refuses a group, with the invalid-handle error although the
  // handle is alive.
  auto on_group = w.set_custom_shader(group, glass, key);
  ASSERT_FALSE(on_group);
  EXPECT_EQ(on_group.error().kind, WorldError::Kind::InvalidHandle);
  ASSERT_TRUE(w.set_custom_shader(box, glass, key));
  EXPECT_EQ(m.shader_value, key);
  // The shader was made with its transparent flag set, which carries over to the material.
  EXPECT_TRUE(m.transparent);
  ASSERT_TRUE(w.set_custom_shader(box, nullptr, 0));
  EXPECT_FALSE(m.custom_shader);
  EXPECT_TRUE(m.transparent);  // never cleared here
  // No reference is left behind by the refused call on the group or by the shader since taken off
  // the box.
  EXPECT_EQ(glass.use_count(), 1);
}

TEST(Materials, RgbaTextures) {
  World3D w;
  ObjectId box = w.draw_box({1, 1, 1}, {1, 1, 1, 1});
  struct Case {
    size_t bytes;
    uint32_t width, height;
    const char* error;
  };
  // The second case has matching byte counts, 0 and 0, and is refused for its zero width. In the
  // third, width × height × 4 exceeds 64 bits, so the size must be checked before it is compared
  // with the buffer.
  const Case cases[] = {
      {15, 2, 2, "invalid RGBA texture buffer: expected 16 bytes for 2x2, got 15"},
      {0, 0, 4, "invalid RGBA texture buffer: expected 0 bytes for 0x4, got 0"},
      {8, UINT32_MAX, UINT32_MAX, "texture dimensions overflow"},
  };
  for (const Case& c : cases) {
    auto r = w.set_texture_rgba(box, "t", std::vector<uint8_t>(c.bytes), c.width, c.height);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.error);
  }
  // None of the failures may leave a half-made texture on the material.
  EXPECT_FALSE(w.object(box)->mesh->material.base_map);
  // The buffer fits, so this error is about the group having no mesh to take the texture.
  auto group = w.set_texture_rgba(w.create_group("g"), "t", std::vector<uint8_t>(16), 2, 2);
  EXPECT_EQ(group.error(), "invalid or disposed ObjectId(1:1)");

  std::vector<uint8_t> pixels(16, 7);
  ASSERT_TRUE(w.set_texture_rgba(box, "checker", pixels, 2, 2));
  const TextureRef& t = *w.object(box)->mesh->material.base_map;
  EXPECT_TRUE(t.raw);
  EXPECT_EQ(t.name, "checker");
  EXPECT_EQ(*t.bytes, pixels);
  EXPECT_EQ(t.width, 2u);
  EXPECT_EQ(t.height, 2u);
  // Copied out now, because the next upload replaces the map that t refers to.
  uint64_t first = t.content_hash;
  pixels[0] = 8;
  ASSERT_TRUE(w.set_texture_rgba(box, "checker", pixels, 2, 2));
  // Name and size are unchanged, so the hash is what tells the new pixels from the old ones.
  EXPECT_NE(w.object(box)->mesh->material.base_map->content_hash, first);
}

TEST(Materials, ImportedModelMaterials) {
  Model model;
  ModelMaterial plain;
  plain.color = {0.5f, 0.5f, 0.5f, 1};
  ModelMaterial blended;
  blended.blend = true;
  // Both out of range on purpose: metalness 3 is cut to 1 and roughness 0 is raised to 0.04.
  blended.metallic_roughness = std::pair{3.0f, 0.0f};
  blended.base_color_texture = ModelTexture{"wood.png", std::make_shared<const Bytes>(Bytes{1, 2, 3})};
  // A texture with a name but no bytes.
  blended.normal_texture = ModelTexture{"missing.png", nullptr};
  model.materials = {plain, blended};

  Material none = material_from_model(model, std::nullopt);
  EXPECT_EQ(none.color, Material{}.color);
  // An index past the two materials gives the default material with roughness 0.5. A material that
  // exists but has no metallic-roughness pair gets 0.7, so the two cases can be told apart.
  EXPECT_EQ(material_from_model(model, 9).roughness, 0.5f);

  Material a = material_from_model(model, 0);
  EXPECT_EQ(a.color, plain.color);
  EXPECT_EQ(a.metalness, 0.0f);
  EXPECT_EQ(a.roughness, 0.7f);
  EXPECT_FALSE(a.transparent);
  EXPECT_TRUE(a.cast_shadow);

  Material b = material_from_model(model, 1);
  EXPECT_EQ(b.metalness, 1.0f);
  EXPECT_EQ(b.roughness, 0.04f);
  // Blending sets both flags: the material is drawn transparent and casts no shadow.
  EXPECT_TRUE(b.transparent);
  EXPECT_FALSE(b.cast_shadow);
  ASSERT_TRUE(b.base_map);
  // The bytes are an encoded file, not RGBA pixels, and the hash below is taken over them as they
  // are.
  EXPECT_FALSE(b.base_map->raw);
  EXPECT_EQ(b.base_map->name, "wood.png");
  EXPECT_EQ(b.base_map->content_hash, siphash13(Bytes{1, 2, 3}));
  EXPECT_FALSE(b.normal_map);  // its file could not be read: the base colour shows
}

}  // namespace

namespace {

// world_position brings only the object's ancestor chain up to date: the rest of a moved subtree
// must still be right after the next full update, and a detached object keeps its last matrix.
TEST(Transforms, WorldPositionUpdatesTheChainAndLeavesTheRestConsistent) {
  vesk3d::World3D w;
  vesk3d::ObjectId root = w.create_group("root"), a = w.create_group("a"), b = w.create_group("b");
  ASSERT_TRUE(w.add_root(root));
  ASSERT_TRUE(w.add_child(root, a));
  ASSERT_TRUE(w.add_child(root, b));
  ASSERT_TRUE(w.set_position(b, {0, 0, 1}));
  // Starts from clean matrices, so that the move below is the one pending change.
  w.update_transforms();
  ASSERT_TRUE(w.set_position(root, {5, 0, 0}));
  // Asking for a refreshes root and a but not their sibling b, which must stay marked as out of
  // date even though its parent is now clean.
  EXPECT_EQ(*w.world_position(a), (vesk3d::Vec3{5, 0, 0}));
  w.update_transforms();
  const vesk3d::Mat4& mb = w.object(b)->world_matrix;
  // Elements 12 to 14 hold the translation: the root's x of 5 plus b's own z of 1.
  EXPECT_EQ((vesk3d::Vec3{mb[12], mb[13], mb[14]}), (vesk3d::Vec3{5, 0, 1}));

  vesk3d::ObjectId loose = w.create_group("loose");
  ASSERT_TRUE(w.set_position(loose, {1, 1, 1}));
  EXPECT_EQ(*w.world_position(loose), (vesk3d::Vec3{0, 0, 0}));
  // Removing a root takes it out of the roots; the primitives made after it stay.
  for (int i = 0; i < 3; ++i) (void)w.draw_box({1, 1, 1}, {1, 1, 1, 1});
  ASSERT_TRUE(w.remove(root));
  // The three boxes remain; a and b were children and do not become roots when their parent
  // leaves.
  EXPECT_EQ(w.roots().size(), 3u);
}

}  // namespace
