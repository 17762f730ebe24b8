// The meshes of the world's one-call primitives that are not mesh-cache shapes: capsule,
// icosahedron and ring (box, sphere, plane and torus are cached MeshKey shapes, the cone a
// cylinder). The World3D draw_* operations make objects of them.
#pragma once

#include <cstdint>

#include "vesk3d/geom/mesh.h"

namespace vesk3d {

// A cylinder of radius r (at least 0.0001) and straight length `length` with half-sphere ends,
// along y, 18 rows of 25 columns.
Mesh make_capsule(float radius, float length);
// The icosahedron subdivided `detail` times (at most 4), vertices shared for smooth shading.
Mesh make_icosahedron(float radius, uint32_t detail);
// A flat ring in the XY plane facing +Z, 33 spokes; an outer radius below inner + 0.0001 is
// raised to it.
Mesh make_ring(float inner_radius, float outer_radius);

}  // namespace vesk3d
