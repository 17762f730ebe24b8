// Edge lists for outlines: welded mesh edges with the normals of the faces that share them,
// built once per mesh key and shared between frames and threads.
#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <unordered_map>

#include "vesk3d/scene/eval.h"

namespace vesk3d {

namespace {

struct OutlineCache {
  std::mutex mutex;
  std::unordered_map<uint64_t, std::shared_ptr<const std::vector<OutlineEdge>>> entries;
};

OutlineCache& outline_cache() {
  static OutlineCache cache;
  return cache;
}

bool vec_less(const Vec3& a, const Vec3& b) {
  return a[0] != b[0] ? a[0] < b[0] : a[1] != b[1] ? a[1] < b[1] : a[2] < b[2];
}

}  // namespace

std::vector<OutlineEdge> build_outline_edges(const Mesh& mesh) {
  // Vertices at the same place (to 0.1 mm) are one, so that split normals do not split edges.
  std::map<std::array<int64_t, 3>, uint32_t> weld_ids;
  std::vector<uint32_t> weld(mesh.positions.size());
  for (size_t i = 0; i < mesh.positions.size(); ++i) {
    const Vec3& p = mesh.positions[i];
    std::array<int64_t, 3> key;
    for (int k = 0; k < 3; ++k) {
      double v = std::round(static_cast<double>(p[k]) * 10000.0);
      key[k] = std::isfinite(v) ? static_cast<int64_t>(std::clamp(v, -9.0e18, 9.0e18)) : 0;
    }
    weld[i] = weld_ids.try_emplace(key, static_cast<uint32_t>(weld_ids.size())).first->second;
  }
  std::map<std::pair<uint32_t, uint32_t>, size_t> index;
  std::vector<OutlineEdge> edges;
  const size_t n = mesh.positions.size();
  for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
    uint32_t v[3] = {mesh.indices[t], mesh.indices[t + 1], mesh.indices[t + 2]};
    if (v[0] >= n || v[1] >= n || v[2] >= n) continue;
    const Vec3 &p0 = mesh.positions[v[0]], &p1 = mesh.positions[v[1]], &p2 = mesh.positions[v[2]];
    Vec3 normal = cross(p1 - p0, p2 - p0);
    float len = length(normal);
    if (!(len >= 1e-12f)) continue;
    normal = normal * (1.0f / len);
    for (int e = 0; e < 3; ++e) {
      uint32_t a = v[e], b = v[(e + 1) % 3];
      uint32_t wa = weld[a], wb = weld[b];
      if (wa == wb) continue;
      auto key = std::minmax(wa, wb);
      auto [it, fresh] = index.try_emplace({key.first, key.second}, edges.size());
      if (fresh) edges.push_back({{}, mesh.positions[a], mesh.positions[b]});
      edges[it->second].normals.push_back(normal);
    }
  }
  std::stable_sort(edges.begin(), edges.end(), [](const OutlineEdge& x, const OutlineEdge& y) {
    if (x.a != y.a) return vec_less(x.a, y.a);
    return vec_less(x.b, y.b);
  });
  return edges;
}

std::shared_ptr<const std::vector<OutlineEdge>> outline_edges(uint64_t mesh_key, const Mesh& mesh) {
  OutlineCache& cache = outline_cache();
  {
    std::lock_guard lock(cache.mutex);
    if (auto it = cache.entries.find(mesh_key); it != cache.entries.end()) return it->second;
  }
  // Built outside the lock; a concurrent builder of the same key simply replaces this entry.
  auto edges = std::make_shared<const std::vector<OutlineEdge>>(build_outline_edges(mesh));
  std::lock_guard lock(cache.mutex);
  // Meshes that come and go (replaced models) must not grow the cache without end.
  if (cache.entries.size() > kMaxOutlineCacheEntries) cache.entries.clear();
  cache.entries[mesh_key] = edges;
  return edges;
}

size_t outline_cache_size() {
  OutlineCache& cache = outline_cache();
  std::lock_guard lock(cache.mutex);
  return cache.entries.size();
}

}  // namespace vesk3d
