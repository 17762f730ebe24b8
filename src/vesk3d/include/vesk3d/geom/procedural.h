// Generators of the closed-form shapes (box, cylinder, sphere, plane, floor, torus, lathe, tube)
// and the mesh builder they and the building generators share. All shapes are centred on their
// origin, +Y up; segment counts are clamped when generating (below 4 → 3, then the upper limits).
#pragma once

#include <span>
#include <utility>

#include "vesk3d/geom/mesh.h"

namespace vesk3d {

class MeshBuilder {
 public:
  uint32_t push_vertex(const Vec3& position, const Vec3& normal) {
    mesh.positions.push_back(position);
    mesh.normals.push_back(normal);
    return static_cast<uint32_t>(mesh.positions.size() - 1);
  }
  void push_triangle(uint32_t a, uint32_t b, uint32_t c) {
    mesh.indices.push_back(a);
    mesh.indices.push_back(b);
    mesh.indices.push_back(c);
  }
  // push_triangle with the finishing rule of mesh_finish applied at once: a degenerate triangle is
  // left out, one winding against its vertex normals is turned.
  void push_finished_triangle(uint32_t a, uint32_t b, uint32_t c) {
    const Vec3& p0 = mesh.positions[a];
    Vec3 face = cross(mesh.positions[b] - p0, mesh.positions[c] - p0);
    if (!(dot(face, face) >= 1e-24f)) return;
    if (dot(face, mesh.normals[a] + mesh.normals[b] + mesh.normals[c]) < 0.0f) std::swap(b, c);
    push_triangle(a, b, c);
  }
  // Four new vertices a, b, c, d (in order around the quad) with the normal of (b − a) × (c − a),
  // texture coordinates (0, 1), (1, 1), (1, 0), (0, 0), triangles (a, b, c) and (a, c, d).
  void push_quad(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d);
  // push_quad turned to face `expected_normal`; a quad with |(b − a) × (c − a)| < 1e-9 is skipped.
  void push_oriented_quad(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d,
                          const Vec3& expected_normal);
  // Pads the texture coordinates with (0, 0) up to `count` entries.
  void pad_uvs(size_t count);
  // Sets the texture coordinate of vertex v (padding before it).
  void set_uv(uint32_t v, const Vec2& uv);

  size_t vertex_count() const { return mesh.positions.size(); }
  Mesh take() { return std::move(mesh); }

  Mesh mesh;
};

Mesh make_box(float width, float height, float depth);
Mesh make_cylinder(float radius_top, float radius_bottom, float height, uint32_t segments,
                   bool open_ended);
Mesh make_sphere(float radius, uint32_t segments, uint32_t rings);
Mesh make_plane(float width, float height);
Mesh make_floor(float width, float depth);
Mesh make_torus(float radius, float tube, uint32_t segments, uint32_t tube_segments);
// `profile` points are (radius, y), revolved about the Y axis; fewer than two give no mesh.
Mesh make_lathe(std::span<const Vec2> profile, uint32_t segments);
// A round tube along `points`; corners never widen it more than four times.
Mesh make_tube(std::span<const Vec3> points, float radius, uint32_t segments);

}  // namespace vesk3d
