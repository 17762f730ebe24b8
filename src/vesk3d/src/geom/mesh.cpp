// Mesh bounds, shared handles and the common mesh builders.
#include "vesk3d/geom/mesh.h"

#include <cmath>
#include <thread>

namespace vesk3d {

Mesh::Mesh(const Mesh& other)
    : positions(other.positions),
      normals(other.normals),
      indices(other.indices),
      uvs(other.uvs) {
  copy_bounds_from(other);
}

Mesh& Mesh::operator=(const Mesh& other) {
  if (this != &other) {
    positions = other.positions;
    normals = other.normals;
    indices = other.indices;
    uvs = other.uvs;
    copy_bounds_from(other);
  }
  return *this;
}

Mesh::Mesh(Mesh&& other) noexcept
    : positions(std::move(other.positions)),
      normals(std::move(other.normals)),
      indices(std::move(other.indices)),
      uvs(std::move(other.uvs)) {
  copy_bounds_from(other);
  // The source has given its positions away, so a cached box left there would describe vertices it
  // no longer holds.
  other.clear_bounds();
}

Mesh& Mesh::operator=(Mesh&& other) noexcept {
  if (this != &other) {
    positions = std::move(other.positions);
    normals = std::move(other.normals);
    indices = std::move(other.indices);
    uvs = std::move(other.uvs);
    copy_bounds_from(other);
    other.clear_bounds();
  }
  return *this;
}

// Takes the box only if it is finished. If another thread is still computing it, the copy does not
// wait but starts without one and works it out on demand. The acquire load pairs with the release
// store in bounds(), so a ready state guarantees a fully written box.
void Mesh::copy_bounds_from(const Mesh& other) {
  if (other.bounds_state_.load(std::memory_order_acquire) == kBoundsReady) {
    bounds_ = other.bounds_;
    bounds_state_.store(kBoundsReady, std::memory_order_release);
  } else {
    bounds_state_.store(kBoundsNone, std::memory_order_relaxed);
  }
}

// Computes the box on first use and then returns the cached one. Once the state is ready the
// positions are not looked at again, so code that edits them must clear the bounds.
const Aabb& Mesh::bounds() const {
  uint8_t state = bounds_state_.load(std::memory_order_acquire);
  if (state == kBoundsReady) return bounds_;
  // The first caller to claim the box computes it; the others wait the short while it takes.
  if (state == kBoundsNone &&
      bounds_state_.compare_exchange_strong(state, kBoundsBusy, std::memory_order_acquire)) {
    Aabb box;
    for (const Vec3& p : positions) aabb_extend_point(box, p);
    bounds_ = box;
    // The state is stored after the box is written. The other order would let a waiting thread
    // read a half-written box.
    bounds_state_.store(kBoundsReady, std::memory_order_release);
    return bounds_;
  }
  while (bounds_state_.load(std::memory_order_acquire) != kBoundsReady) std::this_thread::yield();
  return bounds_;
}

namespace {
// Only uniqueness matters here, so the increment can be relaxed.
std::atomic<uint64_t> next_mesh_serial{1};
}  // namespace

SharedMesh::SharedMesh(Mesh mesh)
    : mesh_(std::make_shared<const Mesh>(std::move(mesh))),
      serial_(next_mesh_serial.fetch_add(1, std::memory_order_relaxed)) {}

// Compacts the index list in place, dropping incomplete, out-of-range and degenerate triangles. At
// most three indices are written for every three read, so out never passes t and no unread index
// is overwritten. Vertices that lose their triangles remain.
void mesh_finish(Mesh& mesh) {
  std::vector<uint32_t>& idx = mesh.indices;
  size_t count = idx.size() - idx.size() % 3;
  size_t n = mesh.positions.size();
  bool has_normals = mesh.normals.size() >= n;
  size_t out = 0;
  for (size_t t = 0; t < count; t += 3) {
    uint32_t i0 = idx[t], i1 = idx[t + 1], i2 = idx[t + 2];
    if (i0 >= n || i1 >= n || i2 >= n) continue;
    const Vec3& p0 = mesh.positions[i0];
    Vec3 face = cross(mesh.positions[i1] - p0, mesh.positions[i2] - p0);
    if (!(dot(face, face) >= 1e-24f)) continue;  // |face| < 1e-12: degenerate
    if (has_normals) {
      Vec3 sum = mesh.normals[i0] + mesh.normals[i1] + mesh.normals[i2];
      // Swapping two corners reverses the winding, so the face agrees with its vertex normals.
      // Generators can therefore emit either winding if their normals are right.
      if (dot(face, sum) < 0.0f) std::swap(i1, i2);
    }
    idx[out++] = i0;
    idx[out++] = i1;
    idx[out++] = i2;
  }
  idx.resize(out);
}

// Gives every triangle three vertices of its own, which makes the shading flat. Leftover points
// are dropped: 7 points make 2 triangles.
Mesh mesh_from_triangles(std::vector<Vec3> points) {
  Mesh mesh;
  size_t count = points.size() - points.size() % 3;
  points.resize(count);
  mesh.positions = std::move(points);
  const std::vector<Vec3>& p = mesh.positions;
  mesh.normals.resize(count);
  mesh.indices.resize(count);
  for (size_t k = 0; k < count; k += 3) {
    const Vec3 &a = p[k], &b = p[k + 1], &c = p[k + 2];
    Vec3 n = cross(b - a, c - a);
    float sq = dot(n, n);
    // A triangle with no area skips the division and keeps a zero normal. The upward fallback
    // below replaces only non-finite results, such as those from an overflowing cross product.
    if (sq != 0.0f) n = n * (1.0f / std::sqrt(sq));
    if (!std::isfinite(n[0]) || !std::isfinite(n[1]) || !std::isfinite(n[2])) n = {0, 1, 0};
    mesh.normals[k] = mesh.normals[k + 1] = mesh.normals[k + 2] = n;
    mesh.indices[k] = static_cast<uint32_t>(k);
    mesh.indices[k + 1] = static_cast<uint32_t>(k + 1);
    mesh.indices[k + 2] = static_cast<uint32_t>(k + 2);
  }
  return mesh;
}

void mesh_recompute_normals(Mesh& mesh) {
  size_t n = mesh.positions.size();
  std::vector<Vec3> sum(n, Vec3{0, 0, 0});
  size_t count = mesh.indices.size() - mesh.indices.size() % 3;
  for (size_t t = 0; t < count; t += 3) {
    uint32_t i0 = mesh.indices[t], i1 = mesh.indices[t + 1], i2 = mesh.indices[t + 2];
    if (i0 >= n || i1 >= n || i2 >= n) continue;
    const Vec3& p0 = mesh.positions[i0];
    Vec3 face = cross(mesh.positions[i1] - p0, mesh.positions[i2] - p0);
    // The cross product is left unnormalised on purpose: its length is twice the triangle's area,
    // so larger faces weigh more in the average.
    sum[i0] = sum[i0] + face;
    sum[i1] = sum[i1] + face;
    sum[i2] = sum[i2] + face;
  }
  for (Vec3& v : sum) {
    float len = length(v);
    // Vertices used by no valid triangle, or whose faces cancel out, get an upward normal.
    v = len > 1e-12f ? v * (1.0f / len) : Vec3{0, 1, 0};
  }
  mesh.normals = std::move(sum);
  mesh.clear_bounds();
}

// The argument t counts triangles, not indices. Nothing is range-checked, so 3t + 2 must lie
// inside the index list and the indices inside the positions.
std::array<Vec3, 3> mesh_triangle(const Mesh& mesh, size_t t) {
  return {mesh.positions[mesh.indices[3 * t]], mesh.positions[mesh.indices[3 * t + 1]],
          mesh.positions[mesh.indices[3 * t + 2]]};
}

}  // namespace vesk3d
