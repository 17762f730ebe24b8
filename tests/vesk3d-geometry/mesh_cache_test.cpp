// Mesh keys, their hash, the process-wide mesh cache and shared meshes.
#include <gtest/gtest.h>

#include <cmath>

#include <cstring>
#include <thread>

#include "vesk3d/geom/hash.h"
#include "vesk3d/geom/mesh_key.h"
#include "vesk3d/geom/procedural.h"

namespace {

using namespace vesk3d;

TEST(SipHash, MatchesReferenceValues) {
  // Values of SipHash-1-3 with the keys (0, 0), as CPython 3.11 computes hash(bytes) with
  // PYTHONHASHSEED=0.
  std::vector<uint8_t> bytes(64);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
  EXPECT_EQ(siphash13(bytes), 8493894268803903686ULL);
  EXPECT_EQ(siphash13(std::span(bytes).first(7)), 3389392686435873370ULL);
  EXPECT_EQ(siphash13(std::span(bytes).first(8)), 16921169381604339434ULL);
  EXPECT_EQ(siphash13(std::span(bytes).first(15)), 17514137373579004394ULL);
  // Fed in pieces that straddle the 8-byte words, the same value.
  SipHasher13 h;
  h.write(bytes.data(), 3);
  h.write(bytes.data() + 3, 9);
  h.write(bytes.data() + 12, 52);
  EXPECT_EQ(h.finish(), 8493894268803903686ULL);
}

TEST(MeshKeyHash, IsTheHashOfTheKeyByteStream) {
  EXPECT_EQ(mesh_key_hash(MeshKey::Box{1, 2, 3}), 13468583127231239420ULL);
  EXPECT_EQ(mesh_key_hash(MeshKey::Sphere{1, 1000, 0}), 6425683306445740587ULL);
  // A wall: points, the closed byte, the cut count, thickness, height, then each cut.
  MeshKey::Wall wall{{{0, 0}, {4, 0}}, false, 0.2f, 3, {{0, 1.55f, 2.45f, 0, 2.1f}}};
  std::vector<uint8_t> stream{10};
  auto put = [&](const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    stream.insert(stream.end(), b, b + n);
  };
  for (const Vec2& p : wall.points) put(p.data(), 8);
  stream.push_back(0);
  uint64_t cuts = 1, segment = 0;
  put(&cuts, 8);
  put(&wall.thickness, 4);
  put(&wall.height, 4);
  put(&segment, 8);
  put(&wall.cuts[0].start, 16);
  EXPECT_EQ(mesh_key_hash(wall), siphash13(stream));
}

TEST(MeshCache, EqualKeysShareOneMeshAndCloseKeysDoNot) {
  auto [h1, m1] = mesh_cache_get(MeshKey::Box{1, 2, 3});
  auto [h2, m2] = mesh_cache_get(MeshKey::Box{1, 2, 3});
  EXPECT_EQ(h1, h2);
  EXPECT_EQ(m1.get(), m2.get());
  EXPECT_EQ(m1.serial(), m2.serial());
  // 3.0000001 itself rounds to 3 in f32; the nearest f32 above 3 is 3.0000002.
  auto [h3, m3] = mesh_cache_get(MeshKey::Box{1, 2, std::nextafter(3.0f, 4.0f)});
  EXPECT_NE(h1, h3);
  EXPECT_NE(m1.get(), m3.get());
  EXPECT_NE(m1.serial(), m3.serial());
}

TEST(MeshCache, ParametersAreClampedOnlyWhenGenerating) {
  MeshKey zero = MeshKey::Sphere{1, 0, 8};
  MeshKey three = MeshKey::Sphere{1, 3, 8};
  EXPECT_NE(mesh_key_hash(zero), mesh_key_hash(three));
  Mesh a = generate_mesh(zero), b = generate_mesh(three);
  EXPECT_EQ(a.positions, b.positions);
  EXPECT_EQ(a.indices, b.indices);
}

TEST(MeshCache, StartsAgainBeyondItsLimitAndHandedOutMeshesStayValid) {
  auto [hash, early] = mesh_cache_get(MeshKey::Plane{-1, -1});
  // Distinct keys until the map empties: that happens on the first miss after it holds 4,097.
  size_t held_before_reset = 0, held_after_reset = 0;
  for (uint32_t i = 0; i < 5000 && held_before_reset == 0; ++i) {
    size_t before = mesh_cache_size();
    (void)mesh_cache_get(MeshKey::Cylinder{1, 1, 1, 100000 + i, true});
    if (mesh_cache_size() < before) {
      held_before_reset = before;
      held_after_reset = mesh_cache_size();
    }
  }
  EXPECT_EQ(held_before_reset, 4097u);
  EXPECT_EQ(held_after_reset, 1u);
  EXPECT_EQ(early->positions.size(), 4u);
  auto [again_hash, again] = mesh_cache_get(MeshKey::Plane{-1, -1});
  EXPECT_EQ(again_hash, hash);
  EXPECT_NE(again.get(), early.get());  // generated anew after the reset
}

TEST(MeshCache, ImportedKeysBypassTheCache) {
  SharedMesh mine(make_box(1, 1, 1));
  size_t before = mesh_cache_size();
  auto [hash, mesh] = mesh_cache_get(MeshKey::Imported{42, mine});
  EXPECT_EQ(hash, 42u);
  EXPECT_EQ(mesh.get(), mine.get());
  EXPECT_EQ(mesh_cache_size(), before);
  EXPECT_EQ(generate_mesh(MeshKey::Imported{42, mine}).positions, mine->positions);
}

TEST(SharedMesh, BoundsAreComputedOnceUnderConcurrentFirstUse) {
  SharedMesh mesh(make_sphere(2, 64, 32));
  std::vector<std::thread> threads;
  std::vector<const Aabb*> seen(8);
  for (size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&, i] { seen[i] = &mesh->bounds(); });
  for (auto& t : threads) t.join();
  for (const Aabb* b : seen) EXPECT_EQ(b, seen[0]);
  EXPECT_NEAR(seen[0]->max[1], 2.0f, 1e-6f);
  EXPECT_NEAR(seen[0]->min[0], -2.0f, 1e-5f);
  EXPECT_TRUE(Mesh().bounds().empty());
}

TEST(MeshBuilders, FinishAndTriangleSoups) {
  // Finishing drops the trailing partial triple and degenerate triangles, and turns the rest to
  // wind counter-clockwise around their normals.
  Mesh m;
  m.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 0, 0}};
  m.normals = {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}};
  m.indices = {0, 1, 2, 0, 1, 3, 0, 1};
  mesh_finish(m);
  EXPECT_EQ(m.indices, (std::vector<uint32_t>{0, 2, 1}));

  float nan = std::nanf("");
  Mesh soup = mesh_from_triangles({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {0, 0, 0}, {1, 1, 1},
                                   {nan, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}});
  ASSERT_EQ(soup.positions.size(), 9u);
  EXPECT_EQ(soup.normals[0], (Vec3{0, 0, 1}));
  EXPECT_EQ(soup.normals[3], (Vec3{0, 0, 0}));  // degenerate: zero stays zero
  EXPECT_EQ(soup.normals[6], (Vec3{0, 1, 0}));  // NaN corner
  EXPECT_EQ(soup.indices[8], 8u);
}

}  // namespace
