// Static triangle meshes with their box tree, the colliders shared read-only by 3D bodies.
//
// Node 0 is the root. A node with count 0 is internal and its children are nodes first and
// first + 1; a node with count > 0 is a leaf whose triangles are order[first .. first + count].
// A mesh without triangles has no nodes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "veskgeom/math.h"

namespace veskgeom {

struct TriMeshNode {
  Aabb bounds;
  uint32_t first = 0;
  uint32_t count = 0;
};

struct TriMesh {
  std::vector<Vec3> positions;
  std::vector<std::array<uint32_t, 3>> triangles;
  std::vector<uint32_t> order;
  std::vector<TriMeshNode> nodes;
};

// Builds the mesh and its tree: median split of the triangle centroids on the longest axis of
// their bounds, at most 4 triangles a leaf. A triangle naming a vertex that does not exist is
// dropped, so that every stored index is in range.
std::shared_ptr<const TriMesh> tri_mesh_build(std::vector<Vec3> positions,
                                             std::vector<std::array<uint32_t, 3>> triangles);

struct Triangle {
  Vec3 a, b, c;
};
// The three vertex positions of triangle i (i in range).
inline Triangle tri_mesh_triangle(const TriMesh& mesh, uint32_t i) {
  const auto& t = mesh.triangles[i];
  return {mesh.positions[t[0]], mesh.positions[t[1]], mesh.positions[t[2]]};
}

// Walks the tree with an explicit stack from node 0: a node whose bounds fail the test is
// skipped, an internal node pushes first and then first + 1 (so the second child is visited
// first), and a leaf hands each of its triangle indices to the visitor in order.
template <class Test, class Visitor>
void tri_mesh_walk(const TriMesh& mesh, Test&& test, Visitor&& visitor) {
  if (mesh.nodes.empty()) return;
  std::vector<uint32_t> stack{0};
  while (!stack.empty()) {
    const TriMeshNode& node = mesh.nodes[stack.back()];
    stack.pop_back();
    if (!test(node.bounds)) continue;
    if (node.count == 0) {
      stack.push_back(node.first);
      stack.push_back(node.first + 1);
    } else {
      for (uint32_t k = node.first; k < node.first + node.count; ++k) visitor(mesh.order[k]);
    }
  }
}

// The triangles in leaves whose bounds overlap `box` (touching counts).
template <class Visitor>
void tri_mesh_query_box(const TriMesh& mesh, const Aabb& box, Visitor&& visitor) {
  tri_mesh_walk(mesh, [&](const Aabb& b) { return aabb3_overlaps(b, box); }, visitor);
}

// The triangles in leaves whose bounds the ray reaches within max_t.
template <class Visitor>
void tri_mesh_query_ray(const TriMesh& mesh, Vec3 origin, Vec3 dir, float max_t,
                        Visitor&& visitor) {
  tri_mesh_walk(
      mesh, [&](const Aabb& b) { return ray_aabb3_hit(origin, dir, b, max_t).hit; }, visitor);
}

}  // namespace veskgeom
