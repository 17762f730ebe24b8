// Static triangle meshes: the built tree and its box and ray walks.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <set>

#include "veskgeom/tri_mesh.h"

using namespace veskgeom;

namespace {

// A strip of n unit squares (2n triangles) along x in the plane z = 0.
std::shared_ptr<const TriMesh> strip(uint32_t n) {
  std::vector<Vec3> positions;
  std::vector<std::array<uint32_t, 3>> triangles;
  for (uint32_t i = 0; i <= n; ++i) {
    positions.push_back({static_cast<float>(i), 0, 0});
    positions.push_back({static_cast<float>(i), 1, 0});
  }
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t v = 2 * i;
    triangles.push_back({v, v + 2, v + 1});
    triangles.push_back({v + 1, v + 2, v + 3});
  }
  return tri_mesh_build(std::move(positions), std::move(triangles));
}

TEST(TriMesh, TreeLayout) {
  auto mesh = strip(50);
  ASSERT_EQ(mesh->triangles.size(), 100u);
  ASSERT_FALSE(mesh->nodes.empty());
  EXPECT_EQ(mesh->nodes[0].bounds.min, (Vec3{0, 0, 0}));
  EXPECT_EQ(mesh->nodes[0].bounds.max, (Vec3{50, 1, 0}));
  // Every triangle sits in exactly one leaf of at most 4, and children follow their parent.
  std::multiset<uint32_t> seen;
  for (std::size_t i = 0; i < mesh->nodes.size(); ++i) {
    const TriMeshNode& node = mesh->nodes[i];
    if (node.count == 0) {
      EXPECT_GT(node.first, i);
      EXPECT_LT(node.first + 1, mesh->nodes.size());
    } else {
      EXPECT_LE(node.count, 4u);
      for (uint32_t k = node.first; k < node.first + node.count; ++k) seen.insert(mesh->order[k]);
    }
  }
  EXPECT_EQ(seen.size(), 100u);
  EXPECT_EQ(std::set<uint32_t>(seen.begin(), seen.end()).size(), 100u);
}

TEST(TriMesh, BoxAndRayWalksFindTheTrianglesThere) {
  auto mesh = strip(50);
  std::vector<uint32_t> found;
  tri_mesh_query_box(*mesh, {{10.2f, 0.2f, -1}, {10.4f, 0.4f, 1}},
                     [&](uint32_t t) { found.push_back(t); });
  // Leaves hold up to four triangles, so the walk reports a superset of the square's two.
  EXPECT_NE(std::find(found.begin(), found.end(), 20u), found.end());
  EXPECT_NE(std::find(found.begin(), found.end(), 21u), found.end());
  EXPECT_LE(found.size(), 8u);

  found.clear();
  tri_mesh_query_ray(*mesh, {30.5f, 0.5f, 5}, {0, 0, -1}, 10, [&](uint32_t t) { found.push_back(t); });
  EXPECT_NE(std::find(found.begin(), found.end(), 60u), found.end());
  found.clear();
  tri_mesh_query_ray(*mesh, {30.5f, 0.5f, 5}, {0, 0, -1}, 2, [&](uint32_t t) { found.push_back(t); });
  EXPECT_TRUE(found.empty());
}

TEST(TriMesh, BadInputGivesAUsableMesh) {
  // No triangles: no nodes, walks find nothing.
  auto empty = tri_mesh_build({{0, 0, 0}}, {});
  EXPECT_TRUE(empty->nodes.empty());
  int visits = 0;
  tri_mesh_query_box(*empty, {{-1, -1, -1}, {1, 1, 1}}, [&](uint32_t) { ++visits; });
  EXPECT_EQ(visits, 0);
  // A triangle naming a missing vertex is dropped; NaN positions still build a tree.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<Vec3> positions{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {nan, nan, nan}};
  std::vector<std::array<uint32_t, 3>> triangles(20, {0, 1, 2});
  triangles.push_back({0, 1, 9});
  for (int i = 0; i < 10; ++i) triangles.push_back({0, 3, 2});
  auto mesh = tri_mesh_build(positions, triangles);
  EXPECT_EQ(mesh->triangles.size(), 30u);
  tri_mesh_query_box(*mesh, {{0, 0, 0}, {1, 1, 0}}, [&](uint32_t t) {
    EXPECT_LT(t, 30u);
    ++visits;
  });
  EXPECT_GE(visits, 20);
}

}  // namespace
