// Checks shared by the geometry tests: winding, closed surfaces and areas of meshes.
#pragma once

#include <cmath>
#include <map>
#include <tuple>

#include "vesk3d/geom/mesh.h"

namespace vesk3d_test {

using namespace vesk3d;

// Every triangle winds counter-clockwise around the sum of its vertex normals.
inline bool winds_ccw(const Mesh& mesh) {
  for (size_t t = 0; t < mesh.triangle_count(); ++t) {
    auto [a, b, c] = mesh_triangle(mesh, t);
    Vec3 sum = mesh.normals[mesh.indices[3 * t]] + mesh.normals[mesh.indices[3 * t + 1]] +
               mesh.normals[mesh.indices[3 * t + 2]];
    if (!(dot(cross(b - a, c - a), sum) > 0.0f)) return false;
  }
  return true;
}

// Every edge (by position, rounded to 1e-4) is used once in each direction: a closed surface with
// consistent winding.
inline bool is_closed_surface(const Mesh& mesh) {
  using Key = std::tuple<long, long, long>;
  auto key = [](const Vec3& p) {
    return Key{std::lround(p[0] * 1e4f), std::lround(p[1] * 1e4f), std::lround(p[2] * 1e4f)};
  };
  std::map<std::pair<Key, Key>, int> directed;
  for (size_t t = 0; t < mesh.triangle_count(); ++t) {
    auto corners = mesh_triangle(mesh, t);
    for (int e = 0; e < 3; ++e) directed[{key(corners[e]), key(corners[(e + 1) % 3])}]++;
  }
  if (directed.empty()) return false;
  for (const auto& [edge, n] : directed) {
    auto back = directed.find({edge.second, edge.first});
    if (n != 1 || back == directed.end() || back->second != 1) return false;
  }
  return true;
}

inline float triangle_area(const Vec3& a, const Vec3& b, const Vec3& c) {
  return length(cross(b - a, c - a)) / 2;
}

inline float surface_area(const Mesh& mesh) {
  float sum = 0;
  for (size_t t = 0; t < mesh.triangle_count(); ++t) {
    auto [a, b, c] = mesh_triangle(mesh, t);
    sum += triangle_area(a, b, c);
  }
  return sum;
}

// The volume enclosed by the triangles as seen from `origin` (signed tetrahedra): the same from
// every origin only for closed surfaces.
inline double enclosed_volume(const Mesh& mesh, const Vec3& origin) {
  double sum = 0;
  for (size_t t = 0; t < mesh.triangle_count(); ++t) {
    auto [a, b, c] = mesh_triangle(mesh, t);
    sum += dot(a - origin, cross(b - origin, c - origin)) / 6.0;
  }
  return sum;
}

}  // namespace vesk3d_test
