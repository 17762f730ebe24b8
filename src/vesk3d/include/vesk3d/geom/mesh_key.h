// MeshKey: the small description of a generated shape, hashed to one 64-bit number, and the
// process-wide mesh cache that turns a key into a shared mesh generated once.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "vesk3d/geom/mesh.h"

namespace vesk3d {

// One opening in a wall: distances along segment `segment` from its first point, heights above
// the wall's base.
struct WallCut {
  size_t segment = 0;
  float start = 0, end = 0, bottom = 0, top = 0;
  bool operator==(const WallCut&) const = default;
};

using Ring2 = std::vector<Vec2>;

// The variants of MeshKey, complete before it (so that the variant can be default-constructed).
namespace mesh_keys {

struct Box {
  float width = 0, height = 0, depth = 0;
  bool operator==(const Box&) const = default;
};
struct Cylinder {
  float radius_top = 0, radius_bottom = 0, height = 0;
  uint32_t segments = 0;
  bool open_ended = false;
  bool operator==(const Cylinder&) const = default;
};
struct Sphere {
  float radius = 0;
  uint32_t segments = 0, rings = 0;
  bool operator==(const Sphere&) const = default;
};
struct Plane {
  float width = 0, height = 0;
  bool operator==(const Plane&) const = default;
};
struct Floor {
  float width = 0, depth = 0;
  bool operator==(const Floor&) const = default;
};
struct Torus {
  float radius = 0, tube = 0;
  uint32_t segments = 0, tube_segments = 0;
  bool operator==(const Torus&) const = default;
};
struct Lathe {
  std::vector<Vec2> profile;  // (radius, y)
  uint32_t segments = 0;
  bool operator==(const Lathe&) const = default;
};
struct Tube {
  std::vector<Vec3> points;
  float radius = 0;
  uint32_t segments = 0;
  bool operator==(const Tube&) const = default;
};
struct Polygon {
  Ring2 outline;  // (x, z) on the ground
  std::vector<Ring2> holes;
  bool operator==(const Polygon&) const = default;
};
struct Extrude {
  Ring2 outline;
  std::vector<Ring2> holes;
  float height = 0;
  bool operator==(const Extrude&) const = default;
};
struct Wall {
  std::vector<Vec2> points;  // centre line, (x, z)
  bool closed = false;
  float thickness = 0, height = 0;
  std::vector<WallCut> cuts;
  bool operator==(const Wall&) const = default;
};
// A mesh read from a model file, with the identity its importer chose; never cached.
struct Imported {
  uint64_t key = 0;
  SharedMesh mesh;
  bool operator==(const Imported&) const = default;
};

}  // namespace mesh_keys

struct MeshKey {
  // Variant order is the hash tag (0 … 11).
  using Box = mesh_keys::Box;
  using Cylinder = mesh_keys::Cylinder;
  using Sphere = mesh_keys::Sphere;
  using Plane = mesh_keys::Plane;
  using Floor = mesh_keys::Floor;
  using Torus = mesh_keys::Torus;
  using Lathe = mesh_keys::Lathe;
  using Tube = mesh_keys::Tube;
  using Polygon = mesh_keys::Polygon;
  using Extrude = mesh_keys::Extrude;
  using Wall = mesh_keys::Wall;
  using Imported = mesh_keys::Imported;

  using Variant = std::variant<Box, Cylinder, Sphere, Plane, Floor, Torus, Lathe, Tube, Polygon,
                               Extrude, Wall, Imported>;
  Variant shape;

  MeshKey() = default;
  template <class Shape>
    requires std::is_constructible_v<Variant, Shape&&>
  MeshKey(Shape&& s) : shape(std::forward<Shape>(s)) {}

  uint8_t tag() const { return static_cast<uint8_t>(shape.index()); }
  bool operator==(const MeshKey&) const = default;
};

// The variant's name ("Box", "Cylinder", …).
const char* mesh_key_variant_name(const MeshKey& key);

// SipHash-1-3 (keys 0, 0) of the key's byte stream: the tag, then the fields little-endian (f32 as
// bit patterns, point lists without a length, other lists with an 8-byte length).
uint64_t mesh_key_hash(const MeshKey& key);

// A new mesh for the key (a copy of the mesh for `Imported`); nothing is cached.
Mesh generate_mesh(const MeshKey& key);

// (hash, shared mesh) from the process-wide cache, generating the mesh on the first request for
// that hash. `Imported` gives (its key, its mesh) and leaves the cache alone. Beyond 4,096 entries
// the cache starts again from empty; meshes handed out stay valid while they are held.
std::pair<uint64_t, SharedMesh> mesh_cache_get(const MeshKey& key);

// Entries held by the cache now (for tests and inspection).
size_t mesh_cache_size();

}  // namespace vesk3d
