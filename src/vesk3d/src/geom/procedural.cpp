// The closed-form shape generators and the mesh builder.
#include "vesk3d/geom/procedural.h"

#include <algorithm>
#include <cmath>

namespace vesk3d {

namespace {

constexpr float kTau = 6.2831855f;
constexpr float kPi = 3.1415927f;

// Counts below 4 become 3 (the sphere's rings: below 3 become 2), then the upper limit applies.
uint32_t clamp_count(uint32_t n, uint32_t upper) { return std::min(n < 4 ? 3u : n, upper); }

// Angle of step k out of n. Callers also pass k = n, which gives the full turn and closes the
// shape.
float turn(uint32_t k, uint32_t n) { return kTau * static_cast<float>(k) / static_cast<float>(n); }

}  // namespace

// Texture coordinates match positions by index, so vertices added without any are filled with
// zeros. The list is never shortened.
void MeshBuilder::pad_uvs(size_t count) {
  if (mesh.uvs.size() < count) mesh.uvs.resize(count, Vec2{0, 0});
}

void MeshBuilder::set_uv(uint32_t v, const Vec2& uv) {
  pad_uvs(size_t{v} + 1);
  mesh.uvs[v] = uv;
}

// The corners run counter-clockwise as seen from the side the normal points to. The quad gets four
// new vertices, so neighbouring quads keep hard edges between them.
void MeshBuilder::push_quad(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d) {
  Vec3 n = normalize(cross(b - a, c - a));
  uint32_t ia = push_vertex(a, n);
  uint32_t ib = push_vertex(b, n);
  uint32_t ic = push_vertex(c, n);
  uint32_t id = push_vertex(d, n);
  // Fills the gap left by earlier vertices without coordinates. Without it the four values below
  // would attach to the wrong vertices.
  pad_uvs(ia);
  mesh.uvs.insert(mesh.uvs.end(), {Vec2{0, 1}, Vec2{1, 1}, Vec2{1, 0}, Vec2{0, 0}});
  push_triangle(ia, ib, ic);
  push_triangle(ia, ic, id);
}

void MeshBuilder::push_oriented_quad(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& d,
                                     const Vec3& expected_normal) {
  Vec3 n = cross(b - a, c - a);
  // Skips quads whose first three corners enclose almost no area, and NaN input too, since they
  // have no usable normal.
  if (!(length(n) >= 1e-9f)) return;
  if (dot(n, expected_normal) < 0.0f) {
    // Listing the corners backwards reverses the winding and with it the normal that push_quad
    // derives.
    push_quad(d, c, b, a);
  } else {
    push_quad(a, b, c, d);
  }
}

// Centred on the origin, with faces in the order +x, -x, +y, -y, +z, -z. The corner order decides
// which way each face points, because push_quad takes the normal from it.
Mesh make_box(float width, float height, float depth) {
  float a = width / 2, b = height / 2, c = depth / 2;
  MeshBuilder m;
  m.push_quad({a, -b, c}, {a, -b, -c}, {a, b, -c}, {a, b, c});
  m.push_quad({-a, -b, -c}, {-a, -b, c}, {-a, b, c}, {-a, b, -c});
  m.push_quad({-a, b, c}, {a, b, c}, {a, b, -c}, {-a, b, -c});
  m.push_quad({-a, -b, -c}, {a, -b, -c}, {a, -b, c}, {-a, -b, c});
  m.push_quad({-a, -b, c}, {a, -b, c}, {a, b, c}, {-a, b, c});
  m.push_quad({a, -b, -c}, {-a, -b, -c}, {-a, b, -c}, {a, b, -c});
  return m.take();
}

// Lies in the xy plane and faces +z, while make_floor lies in the xz plane and faces +y.
Mesh make_plane(float width, float height) {
  float w = width / 2, h = height / 2;
  MeshBuilder m;
  m.push_quad({-w, -h, 0}, {w, -h, 0}, {w, h, 0}, {-w, h, 0});
  return m.take();
}

Mesh make_floor(float width, float depth) {
  float w = width / 2, d = depth / 2;
  MeshBuilder m;
  m.push_quad({-w, 0, d}, {w, 0, d}, {w, 0, -d}, {-w, 0, -d});
  return m.take();
}

Mesh make_cylinder(float radius_top, float radius_bottom, float height, uint32_t segments,
                   bool open_ended) {
  uint32_t n = clamp_count(segments, 256);
  // This is the upward tilt of the side normals. A cone with bottom radius 1, top radius 0 and
  // height 1 has slope 1, so its normals lean up by 45 degrees. A height of zero would divide by
  // zero, so it gets no tilt.
  float slope = height == 0.0f ? 0.0f : (radius_bottom - radius_top) / height;
  float top_y = height / 2, bottom_y = -height / 2;
  MeshBuilder m;
  auto ring_point = [](float r, float theta, float y) {
    return Vec3{r * std::sin(theta), y, r * std::cos(theta)};
  };
  for (uint32_t k = 0; k < n; ++k) {
    float t0 = turn(k, n), t1 = turn(k + 1, n);
    Vec3 n0 = normalize({std::sin(t0), slope, std::cos(t0)});
    Vec3 n1 = normalize({std::sin(t1), slope, std::cos(t1)});
    uint32_t top0 = m.push_vertex(ring_point(radius_top, t0, top_y), n0);
    uint32_t top1 = m.push_vertex(ring_point(radius_top, t1, top_y), n1);
    uint32_t bottom0 = m.push_vertex(ring_point(radius_bottom, t0, bottom_y), n0);
    uint32_t bottom1 = m.push_vertex(ring_point(radius_bottom, t1, bottom_y), n1);
    // If one radius is zero, one of these two triangles collapses to a line, and mesh_finish
    // removes it.
    m.push_triangle(top0, bottom0, bottom1);
    m.push_triangle(top0, bottom1, top1);
  }
  if (!open_ended) {
    auto cap = [&](float r, float y, const Vec3& normal) {
      // A cone's tip has no disc to close, so it gets no cap.
      if (!(r > 0.0f)) return;
      uint32_t centre = m.push_vertex({0, y, 0}, normal);
      for (uint32_t k = 0; k < n; ++k) {
        uint32_t rim0 = m.push_vertex(ring_point(r, turn(k, n), y), normal);
        uint32_t rim1 = m.push_vertex(ring_point(r, turn(k + 1, n), y), normal);
        // Both caps use the same winding, which faces up. The bottom cap is turned over by
        // mesh_finish because its normals point down.
        m.push_triangle(centre, rim0, rim1);
      }
    };
    cap(radius_top, top_y, {0, 1, 0});
    cap(radius_bottom, bottom_y, {0, -1, 0});
  }
  mesh_finish(m.mesh);
  return m.take();
}

namespace {

// Two finished triangles per cell of a (rows + 1) × (cols + 1) vertex grid.
void push_grid_triangles(MeshBuilder& m, uint32_t rows, uint32_t cols) {
  m.mesh.indices.reserve(m.mesh.indices.size() + size_t{rows} * cols * 6);
  for (uint32_t i = 0; i < rows; ++i) {
    for (uint32_t j = 0; j < cols; ++j) {
      // Adding cols + 1 moves to the same column of the next row. With 4 columns, cell (1, 2)
      // starts at vertex 7 and uses 12, 13 and 8 as its other corners.
      uint32_t v = i * (cols + 1) + j;
      m.push_finished_triangle(v, v + cols + 1, v + cols + 2);
      m.push_finished_triangle(v, v + cols + 2, v + 1);
    }
  }
}

}  // namespace

Mesh make_sphere(float radius, uint32_t segments, uint32_t rings) {
  uint32_t n = clamp_count(segments, 256);
  uint32_t rows = std::min(rings < 3 ? 2u : rings, 256u);
  // The angles of every column are the same on each ring: computed once.
  std::vector<float> sin_theta(n + 1), cos_theta(n + 1);
  for (uint32_t j = 0; j <= n; ++j) {
    sin_theta[j] = std::sin(turn(j, n));
    cos_theta[j] = std::cos(turn(j, n));
  }
  MeshBuilder m;
  // Each ring has n + 1 vertices because the last column repeats the position of the first, and
  // the grid needs that to close. With 32 segments and 16 rings there are 17 × 33 = 561 vertices.
  m.mesh.positions.reserve(size_t{rows + 1} * (n + 1));
  m.mesh.normals.reserve(size_t{rows + 1} * (n + 1));
  for (uint32_t i = 0; i <= rows; ++i) {
    // The rings run from the pole at +y down to the pole at -y.
    float phi = kPi * static_cast<float>(i) / static_cast<float>(rows);
    float sin_phi = std::sin(phi), cos_phi = std::cos(phi);
    for (uint32_t j = 0; j <= n; ++j) {
      Vec3 normal{sin_theta[j] * sin_phi, cos_phi, cos_theta[j] * sin_phi};
      m.push_vertex(normal * radius, normal);
    }
  }
  push_grid_triangles(m, rows, n);
  return m.take();
}

// The ring lies in the xy plane around the z axis. Grid rows step around the tube and columns
// around the ring, which is why the tube count is passed first to push_grid_triangles.
Mesh make_torus(float radius, float tube, uint32_t segments, uint32_t tube_segments) {
  uint32_t t = clamp_count(tube_segments, 128);
  uint32_t n = clamp_count(segments, 256);
  MeshBuilder m;
  for (uint32_t i = 0; i <= t; ++i) {
    float psi = turn(i, t);
    for (uint32_t j = 0; j <= n; ++j) {
      float theta = turn(j, n);
      // Distance from the z axis: with radius 2 and tube 0.5 it runs between 2.5 on the outside
      // and 1.5 on the inside.
      float rho = radius + tube * std::cos(psi);
      m.push_vertex({rho * std::cos(theta), rho * std::sin(theta), tube * std::sin(psi)},
                    {std::cos(psi) * std::cos(theta), std::cos(psi) * std::sin(theta),
                     std::sin(psi)});
    }
  }
  push_grid_triangles(m, t, n);
  return m.take();
}

// Turns a profile of (distance from axis, height) points about the y axis. Fewer than two points
// make no surface, so the mesh is empty.
Mesh make_lathe(std::span<const Vec2> profile, uint32_t segments) {
  if (profile.size() < 2) return Mesh();
  uint32_t n = clamp_count(segments, 256);
  size_t count = profile.size();
  std::vector<Vec2> seg_normal(count - 1);
  for (size_t k = 0; k + 1 < count; ++k) {
    float dx = profile[k + 1][0] - profile[k][0], dy = profile[k + 1][1] - profile[k][1];
    float len = std::sqrt(dx * dx + dy * dy);
    // The normal is the segment's direction turned clockwise, so a profile drawn upwards,
    // direction (0, 1), faces outwards with (1, 0). Drawing it downwards turns the surface
    // inwards.
    seg_normal[k] = len > 0.0f ? Vec2{dy / len, -dx / len} : Vec2{1, 0};
  }
  std::vector<Vec2> incoming(count), outgoing(count);
  incoming[0] = outgoing[0] = seg_normal[0];
  incoming[count - 1] = outgoing[count - 1] = seg_normal[count - 2];
  for (size_t k = 1; k + 1 < count; ++k) {
    const Vec2 &a = seg_normal[k - 1], &b = seg_normal[k];
    // The limit is the cosine of 50 degrees. Gentler bends share one averaged normal and look
    // smooth, while sharper ones keep both segment normals and show a crease: a right angle has
    // dot product 0.
    if (a[0] * b[0] + a[1] * b[1] >= 0.64278764f) {
      Vec2 s{a[0] + b[0], a[1] + b[1]};
      float len = std::max(std::sqrt(s[0] * s[0] + s[1] * s[1]), 1e-9f);
      incoming[k] = outgoing[k] = Vec2{s[0] / len, s[1] / len};
    } else {
      incoming[k] = a;
      outgoing[k] = b;
    }
  }
  MeshBuilder m;
  auto vertex = [&](const Vec2& p, const Vec2& nrm, float theta) {
    float s = std::sin(theta), c = std::cos(theta);
    return m.push_vertex({p[0] * s, p[1], p[0] * c}, normalize({nrm[0] * s, nrm[1], nrm[0] * c}));
  };
  for (size_t k = 0; k + 1 < count; ++k) {
    for (uint32_t j = 0; j < n; ++j) {
      float t0 = turn(j, n), t1 = turn(j + 1, n);
      // Each band starts with the outgoing normal and ends with the incoming one. At a crease the
      // two bands meeting there therefore carry different normals.
      uint32_t a = vertex(profile[k], outgoing[k], t0);
      uint32_t b = vertex(profile[k], outgoing[k], t1);
      uint32_t c = vertex(profile[k + 1], incoming[k + 1], t0);
      uint32_t d = vertex(profile[k + 1], incoming[k + 1], t1);
      m.push_triangle(a, b, d);
      m.push_triangle(a, d, c);
    }
  }
  // Removes the triangles that collapse where the profile touches the axis, and turns the rest to
  // agree with their normals.
  mesh_finish(m.mesh);
  return m.take();
}

Mesh make_tube(std::span<const Vec3> input, float radius, uint32_t segments) {
  std::vector<Vec3> pts;
  for (const Vec3& p : input) {
    // Drops points that nearly coincide with the last one kept, because a segment of no length has
    // no direction to normalise.
    if (pts.empty() || !(length(p - pts.back()) < 1e-6f)) pts.push_back(p);
  }
  if (pts.size() < 2 || !(radius > 0.0f)) return Mesh();
  uint32_t n = clamp_count(segments, 128);
  size_t count = pts.size();
  std::vector<Vec3> dirs(count - 1);
  for (size_t k = 0; k + 1 < count; ++k) dirs[k] = normalize(pts[k + 1] - pts[k]);
  std::vector<Vec3> tangent(count);
  std::vector<float> scale(count, 1.0f);
  tangent[0] = dirs[0];
  tangent[count - 1] = dirs[count - 2];
  for (size_t k = 1; k + 1 < count; ++k) {
    Vec3 sum = dirs[k - 1] + dirs[k];
    // When the path doubles straight back the two directions cancel, so the outgoing one is used
    // instead.
    tangent[k] = length(sum) > 0.0f ? normalize(sum) : dirs[k];
    // The ring at a bend lies in the bisecting plane and must widen to keep the tube's thickness:
    // a right-angle bend gives 1 / 0.707, about 1.41. The floor of 0.25 limits the widening to
    // four times on very sharp bends.
    scale[k] = 1.0f / std::max(dot(tangent[k], dirs[k - 1]), 0.25f);
  }
  // Frames by parallel transport of the first normal.
  Vec3 up = std::fabs(tangent[0][1]) >= 0.9f ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
  Vec3 normal = normalize(cross(tangent[0], up));
  std::vector<Vec3> normals(count), binormals(count);
  for (size_t k = 0; k < count; ++k) {
    // Each ring's normal is the previous one with its part along the new tangent removed, so the
    // rings do not twist against each other. If nothing usable remains, the previous normal is
    // kept.
    Vec3 projected = normal - tangent[k] * dot(normal, tangent[k]);
    if (length(projected) > 1e-6f) normal = normalize(projected);
    normals[k] = normal;
    binormals[k] = cross(tangent[k], normal);
  }
  MeshBuilder m;
  float path = 0.0f;
  for (size_t k = 0; k < count; ++k) {
    if (k > 0) path += length(pts[k] - pts[k - 1]);
    // The ring's last vertex sits on its first but has v = 1 instead of 0, so the texture does not
    // run backwards across the seam. The u coordinate is the distance along the path.
    for (uint32_t j = 0; j <= n; ++j) {
      float theta = turn(j, n);
      Vec3 u = normals[k] * std::cos(theta) + binormals[k] * std::sin(theta);
      uint32_t v = m.push_vertex(pts[k] + u * (radius * scale[k]), u);
      m.set_uv(v, {path, static_cast<float>(j) / static_cast<float>(n)});
    }
  }
  push_grid_triangles(m, static_cast<uint32_t>(count - 1), n);
  // Caps have their own vertices because their flat normals differ from the side's. The plain
  // radius is enough here, since the scale at both ends stays 1 and the rims meet the side.
  auto cap = [&](size_t k, const Vec3& cap_normal) {
    uint32_t centre = m.push_vertex(pts[k], cap_normal);
    for (uint32_t j = 0; j <= n; ++j) {
      float theta = turn(j, n);
      m.push_vertex(pts[k] + (normals[k] * std::cos(theta) + binormals[k] * std::sin(theta)) * radius,
                    cap_normal);
    }
    // Relies on the rim vertices having been pushed directly after the centre. The fan faces along
    // the path, so mesh_finish has to turn the cap at the start.
    for (uint32_t j = 0; j < n; ++j) m.push_triangle(centre, centre + 1 + j, centre + 2 + j);
  };
  cap(0, tangent[0] * -1.0f);
  cap(count - 1, tangent[count - 1]);
  mesh_finish(m.mesh);
  return m.take();
}

}  // namespace vesk3d
