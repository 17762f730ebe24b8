// Building the box tree of a static triangle mesh.
#include "veskgeom/tri_mesh.h"

#include <algorithm>

namespace veskgeom {

namespace {

// Ranges of up to this many triangles become leaves; larger ones are split.
constexpr uint32_t kLeafTriangles = 4;

Aabb point_box(Vec3 p) { return {p, p}; }

// The coordinate a triangle is sorted by; a NaN centroid sorts as 0 so that the ordering
// stays a strict weak order.
float centroid_key(const Vec3& c, int axis) {
  float v = axis == 0 ? c.x : axis == 1 ? c.y : c.z;
  return std::isnan(v) ? 0.0f : v;
}

}  // namespace

// Builds the tree top-down, halving ranges of a triangle permutation at the median centroid.
// Triangles with an index outside the positions are dropped, so later triangles move to lower
// numbers than in the input.
std::shared_ptr<const TriMesh> tri_mesh_build(std::vector<Vec3> positions,
                                             std::vector<std::array<uint32_t, 3>> triangles) {
  auto mesh = std::make_shared<TriMesh>();
  mesh->positions = std::move(positions);
  const auto vertex_count = mesh->positions.size();
  for (const auto& t : triangles)
    if (t[0] < vertex_count && t[1] < vertex_count && t[2] < vertex_count)
      mesh->triangles.push_back(t);
  const auto count = static_cast<uint32_t>(mesh->triangles.size());
  // An empty mesh has no nodes at all, not even a root.
  if (count == 0) return mesh;

  std::vector<Aabb> boxes(count);
  std::vector<Vec3> centroids(count);
  for (uint32_t i = 0; i < count; ++i) {
    Triangle tri = tri_mesh_triangle(*mesh, i);
    boxes[i] = aabb3_union(aabb3_union(point_box(tri.a), point_box(tri.b)), point_box(tri.c));
    centroids[i] = (tri.a + tri.b + tri.c) * (1.0f / 3.0f);
  }
  // Nodes refer to ranges of this permutation, so the triangles themselves stay in place.
  mesh->order.resize(count);
  for (uint32_t i = 0; i < count; ++i) mesh->order[i] = i;

  // A node still to be filled and its half-open range [begin, end) in the order array.
  struct Work {
    uint32_t node, begin, end;
  };
  mesh->nodes.push_back({});
  std::vector<Work> work{{0, 0, count}};
  while (!work.empty()) {
    Work w = work.back();
    work.pop_back();
    // The split axis comes from the centroids' own bounds, because large triangles could stretch
    // the full bounds along an axis that separates nothing.
    Aabb bounds = Aabb::empty();
    Aabb centre_bounds = Aabb::empty();
    for (uint32_t k = w.begin; k < w.end; ++k) {
      bounds = aabb3_union(bounds, boxes[mesh->order[k]]);
      centre_bounds = aabb3_union(centre_bounds, point_box(centroids[mesh->order[k]]));
    }
    mesh->nodes[w.node].bounds = bounds;
    // A leaf stores its start in the order array and a count above 0. An inner node has count 0
    // and its left child in `first`, with the right child at first + 1.
    if (w.end - w.begin <= kLeafTriangles) {
      mesh->nodes[w.node].first = w.begin;
      mesh->nodes[w.node].count = w.end - w.begin;
      continue;
    }
    Vec3 extent = centre_bounds.max - centre_bounds.min;
    int axis = 0;
    if (extent.y > extent.x) axis = 1;
    if (extent.z > (axis == 0 ? extent.x : extent.y)) axis = 2;
    uint32_t mid = w.begin + (w.end - w.begin) / 2;
    // Places the median without a full sort. The split is by position, so equal centroids are
    // divided too and each half is smaller. Example: 9 triangles split into 4 and 5, and the 5
    // into 2 and 3.
    std::nth_element(mesh->order.begin() + w.begin, mesh->order.begin() + mid,
                     mesh->order.begin() + w.end, [&](uint32_t a, uint32_t b) {
                       return centroid_key(centroids[a], axis) < centroid_key(centroids[b], axis);
                     });
    // Taken before the two children are appended side by side. Nodes are reached by index because
    // appending may move them.
    auto left = static_cast<uint32_t>(mesh->nodes.size());
    mesh->nodes.push_back({});
    mesh->nodes.push_back({});
    mesh->nodes[w.node].first = left;
    mesh->nodes[w.node].count = 0;
    work.push_back({left, w.begin, mid});
    work.push_back({left + 1, mid, w.end});
  }
  return mesh;
}

}  // namespace veskgeom
