// Mesh: the triangle geometry of every drawable shape, and SharedMesh, the thread-safe shared
// handle through which world objects, frames and the renderer hold one immutable mesh.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "vesk3d/geom/math.h"

namespace vesk3d {

// Triangles wind counter-clockwise seen from the side their vertex normals point to. `uvs` may be
// empty or shorter than `positions`: a vertex beyond its end has no texture coordinate.
class Mesh {
 public:
  std::vector<Vec3> positions;
  std::vector<Vec3> normals;  // one unit vector per position
  std::vector<uint32_t> indices;  // three per triangle
  std::vector<Vec2> uvs;

  Mesh() = default;
  Mesh(const Mesh& other);
  Mesh& operator=(const Mesh& other);
  Mesh(Mesh&& other) noexcept;
  Mesh& operator=(Mesh&& other) noexcept;

  size_t triangle_count() const { return indices.size() / 3; }
  // The box of the positions, computed the first time it is asked for (once, from any thread).
  const Aabb& bounds() const;
  // Forgets the computed box; for a builder that changes positions of a mesh it holds alone.
  void clear_bounds() { bounds_state_.store(kBoundsNone, std::memory_order_relaxed); }

 private:
  static constexpr uint8_t kBoundsNone = 0, kBoundsBusy = 1, kBoundsReady = 2;
  void copy_bounds_from(const Mesh& other);
  mutable std::atomic<uint8_t> bounds_state_{kBoundsNone};
  mutable Aabb bounds_;
};

inline const Aabb& mesh_bounds(const Mesh& mesh) { return mesh.bounds(); }

// A shared reference to one immutable mesh. Every mesh shared here gets a process-wide serial
// number, kept by all copies of the handle, by which caches may tell meshes apart.
class SharedMesh {
 public:
  SharedMesh() = default;  // holds no mesh
  explicit SharedMesh(Mesh mesh);

  explicit operator bool() const { return static_cast<bool>(mesh_); }
  const Mesh& operator*() const { return *mesh_; }
  const Mesh* operator->() const { return mesh_.get(); }
  const Mesh* get() const { return mesh_.get(); }
  uint64_t serial() const { return serial_; }
  long use_count() const { return mesh_.use_count(); }
  bool operator==(const SharedMesh& other) const { return mesh_ == other.mesh_; }

 private:
  std::shared_ptr<const Mesh> mesh_;
  uint64_t serial_ = 0;
};

// The finishing step of mesh builders: drops a trailing incomplete index triple and triangles
// whose face normal is shorter than 1e-12, and swaps the last two corners of every triangle that
// winds against the sum of its vertex normals.
void mesh_finish(Mesh& mesh);

// A flat-shaded triangle soup: one vertex per corner, taken three at a time; nothing is welded.
Mesh mesh_from_triangles(std::vector<Vec3> points);

// Smooth normals weighted by triangle area; unused vertices and degenerate sums get (0, 1, 0).
void mesh_recompute_normals(Mesh& mesh);

// The corners of triangle t (the caller guarantees t and its indices are valid).
std::array<Vec3, 3> mesh_triangle(const Mesh& mesh, size_t t);

}  // namespace vesk3d
