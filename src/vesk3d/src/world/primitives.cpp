// Mesh objects, the one-call primitives and their geometry, and the material operations.
#include "vesk3d/world/primitives.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>
#include <tuple>

#include "vesk-pal/text.h"
#include "vesk3d/geom/hash.h"
#include "vesk3d/geom/procedural.h"
#include "vesk3d/world/world.h"

namespace vesk3d {

// --- geometry ------------------------------------------------------------------------------------

Mesh make_capsule(float radius, float length) {
  float r = std::max(radius, 0.0001f);
  // `length` is the straight part only: radius 0.5 and length 1 span y from -1 to 1, a height of
  // 2.
  float half = std::max(length, 0.0f) / 2;
  constexpr float kHalfPi = 1.5707964f, kTwoPi = 6.2831855f;
  // One horizontal ring of vertices: its radius, its height, the y of its normals and its place
  // from bottom to top.
  struct Row {
    float radial, y, ny, v;
  };
  std::vector<Row> rows;
  // Bottom cap, from the pole at -90 degrees up to the equator.
  for (int i = 0; i <= 8; ++i) {
    float a = static_cast<float>(i) / 8 * kHalfPi - kHalfPi;
    rows.push_back({r * std::cos(a), r * std::sin(a) - half, std::sin(a), static_cast<float>(i) / 17});
  }
  // Top cap. The equator is emitted again at +half, so rows 8 and 9 have equal radius and the band
  // between them is the straight wall. The 18 rows number 0 to 17, hence the division by 17.
  for (int i = 0; i <= 8; ++i) {
    float a = static_cast<float>(i) / 8 * kHalfPi;
    rows.push_back({r * std::cos(a), r * std::sin(a) + half, std::sin(a), static_cast<float>(i + 9) / 17});
  }
  MeshBuilder m;
  for (const Row& row : rows) {
    // The horizontal length of a unit normal; the floor stops rounding from putting a negative
    // number under the root.
    float ring = std::sqrt(std::max(1 - row.ny * row.ny, 0.0f));
    // 25 vertices a ring: the last repeats the first's position, so the texture can run to u = 1
    // at the seam instead of jumping back to 0.
    for (int j = 0; j <= 24; ++j) {
      float theta = static_cast<float>(j) / 24 * kTwoPi;
      float s = std::sin(theta), c = std::cos(theta);
      uint32_t v = m.push_vertex({row.radial * s, row.y, row.radial * c}, normalize({s * ring, row.ny, c * ring}));
      m.set_uv(v, {static_cast<float>(j) / 24, 1 - row.v});
    }
  }
  for (uint32_t k = 0; k + 1 < rows.size(); ++k) {
    for (uint32_t j = 0; j < 24; ++j) {
      // Rings are 25 vertices apart, so t + 25 is the vertex above t and t + 26 the one beside
      // that. For k = 1, j = 0 the quad is 25, 26, 51, 50. A change to the ring size must be made
      // here too.
      uint32_t t = k * 25 + j;
      m.push_triangle(t, t + 1, t + 26);
      m.push_triangle(t, t + 26, t + 25);
    }
  }
  Mesh out = m.take();
  mesh_finish(out);
  return out;
}

Mesh make_icosahedron(float radius, uint32_t detail) {
  constexpr float phi = 1.618034f;
  std::vector<Vec3> v = {{-1, phi, 0}, {1, phi, 0},  {-1, -phi, 0}, {1, -phi, 0},
                         {0, -1, phi}, {0, 1, phi},  {0, -1, -phi}, {0, 1, -phi},
                         {phi, 0, -1}, {phi, 0, 1},  {-phi, 0, -1}, {-phi, 0, 1}};
  for (Vec3& p : v) p = normalize(p);
  std::vector<std::array<uint32_t, 3>> faces = {
      {0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
      {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
      {3, 8, 9},  {4, 9, 5},  {2, 4, 11}, {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
  // Each level splits a face into four, so the cap of 4 bounds the mesh at 20 × 256 = 5120
  // triangles whatever detail is asked for.
  for (uint32_t level = 0; level < std::min(detail, 4u); ++level) {
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> midpoints;
    auto mid = [&](uint32_t a, uint32_t b) {
      // Two faces share an edge and may name its ends in either order; sorting them makes both
      // find the same midpoint, so no vertex is doubled.
      auto key = std::minmax(a, b);
      // The stored index is the list's size before the push, which is exactly where the new vertex
      // goes.
      auto [it, fresh] = midpoints.try_emplace({key.first, key.second}, static_cast<uint32_t>(v.size()));
      // Normalizing lifts the midpoint from the flat edge onto the unit sphere.
      if (fresh) v.push_back(normalize((v[a] + v[b]) * 0.5f));
      return it->second;
    };
    std::vector<std::array<uint32_t, 3>> next;
    next.reserve(faces.size() * 4);
    for (auto [a, b, c] : faces) {
      uint32_t ab = mid(a, b), bc = mid(b, c), ca = mid(c, a);
      // Three corner triangles and the middle one, all wound the same way as the face they
      // replace.
      next.push_back({a, ab, ca});
      next.push_back({b, bc, ab});
      next.push_back({c, ca, bc});
      next.push_back({ab, bc, ca});
    }
    faces = std::move(next);
  }
  float r = std::max(radius, 0.0001f);
  constexpr float kTwoPi = 6.2831855f, kPi = 3.1415927f;
  MeshBuilder m;
  for (const Vec3& p : v) {
    // On a unit sphere the position is also the normal, so only the position is scaled.
    uint32_t i = m.push_vertex(p * r, p);
    // Longitude gives u and latitude v: (0, 0, 1) maps to (0.5, 0.5), and the top, y = 1, to v =
    // 0. The clamp keeps asin from returning NaN when rounding leaves y just beyond 1.
    m.set_uv(i, {std::atan2(p[0], p[2]) / kTwoPi + 0.5f, std::asin(std::clamp(p[1], -1.0f, 1.0f)) / -kPi + 0.5f});
  }
  for (auto [a, b, c] : faces) m.push_triangle(a, b, c);
  Mesh out = m.take();
  mesh_finish(out);
  return out;
}

Mesh make_ring(float inner_radius, float outer_radius) {
  float inner = std::max(inner_radius, 0.0f);
  // The outer edge stays beyond the inner one, which also keeps the division by `outer` below away
  // from zero. Inner 2 with outer 1 becomes 2 and 2.0001.
  float outer = outer_radius < inner + 0.0001f ? inner + 0.0001f : outer_radius;
  constexpr float kTwoPi = 6.2831855f;
  MeshBuilder m;
  for (int i = 0; i <= 32; ++i) {
    float theta = static_cast<float>(i) / 32 * kTwoPi;
    float c = std::cos(theta), s = std::sin(theta);
    // Scales the inner edge's texture radius to match its real one: inner 1 and outer 2 give 0.25
    // against the outer edge's 0.5, so an image lies flat across the ring.
    float k = 0.5f * inner / outer;
    m.set_uv(m.push_vertex({c * inner, s * inner, 0}, {0, 0, 1}), {0.5f + c * k, 0.5f - s * k});
    m.set_uv(m.push_vertex({c * outer, s * outer, 0}, {0, 0, 1}), {0.5f + c * 0.5f, 0.5f - s * 0.5f});
  }
  // Inner vertices have even indices and outer ones odd, hence the step of 2. The last step, 62,
  // reaches index 65, the last of the 33 pairs.
  for (uint32_t i = 0; i <= 62; i += 2) {
    m.push_triangle(i, i + 1, i + 3);
    m.push_triangle(i, i + 3, i + 2);
  }
  return m.take();
}

// --- mesh objects --------------------------------------------------------------------------------

uint64_t shared_mesh_key(const SharedMesh& mesh) {
  // The serial number, not the address, names the mesh: a new mesh may be allocated where a
  // freed one was, and GPU caches keyed by the address would then draw the old geometry.
  SipHasher13 h;
  h.write_u64(mesh.serial());
  h.write_u64(mesh ? mesh->positions.size() : 0);
  h.write_u64(mesh ? mesh->indices.size() : 0);
  return h.finish();
}

ObjectId World3D::create_mesh_object(std::string name, SharedMesh mesh, Material material) {
  // An empty mesh stands in for null, because frame building and raycasting dereference the node's
  // mesh without a check.
  if (!mesh) mesh = SharedMesh(Mesh{});
  // Taken before the mesh is moved into the node on the next line.
  const uint64_t key = shared_mesh_key(mesh);
  MeshNode node{std::move(material), std::move(mesh), key, true};
  ObjectId id = create_object(std::move(name), std::move(node));
  (void)add_root(id);
  return id;
}

namespace {

// Keys of the one-call primitives that describe the same mesh bit for bit: the cache hashes the
// numbers' bit patterns, so 0 and -0 (or two NaNs) are other meshes, which == on floats misses.
// Other shapes are never remembered.
bool same_primitive_shape(const MeshKey& a, const MeshKey& b) {
  const auto bits = [](float f) { return std::bit_cast<uint32_t>(f); };
  // Must come first: the std::get calls on `b` throw if it holds another shape than `a`.
  if (a.tag() != b.tag()) return false;
  if (const auto* x = std::get_if<MeshKey::Box>(&a.shape)) {
    const auto& y = std::get<MeshKey::Box>(b.shape);
    return bits(x->width) == bits(y.width) && bits(x->height) == bits(y.height) && bits(x->depth) == bits(y.depth);
  }
  if (const auto* x = std::get_if<MeshKey::Sphere>(&a.shape)) {
    const auto& y = std::get<MeshKey::Sphere>(b.shape);
    return bits(x->radius) == bits(y.radius) && x->segments == y.segments && x->rings == y.rings;
  }
  if (const auto* x = std::get_if<MeshKey::Plane>(&a.shape)) {
    const auto& y = std::get<MeshKey::Plane>(b.shape);
    return bits(x->width) == bits(y.width) && bits(x->height) == bits(y.height);
  }
  if (const auto* x = std::get_if<MeshKey::Torus>(&a.shape)) {
    const auto& y = std::get<MeshKey::Torus>(b.shape);
    return bits(x->radius) == bits(y.radius) && bits(x->tube) == bits(y.tube) && x->segments == y.segments &&
           x->tube_segments == y.tube_segments;
  }
  return false;
}

// Lists the shapes that same_primitive_shape can compare; a shape added to one belongs in the
// other.
bool is_primitive_shape(const MeshKey& key) {
  return std::holds_alternative<MeshKey::Box>(key.shape) || std::holds_alternative<MeshKey::Sphere>(key.shape) ||
         std::holds_alternative<MeshKey::Plane>(key.shape) || std::holds_alternative<MeshKey::Torus>(key.shape);
}

}  // namespace

ObjectId World3D::create_cached_mesh_object(std::string name, const MeshKey& key,
                                            Material material) {
  uint64_t hash = 0;
  SharedMesh mesh;
  // Remembers just the last primitive, so a run of equal boxes asks the mesh cache once and reuses
  // the hash and mesh after that.
  if (last_shape_ && same_primitive_shape(last_shape_->key, key)) {
    hash = last_shape_->hash;
    mesh = last_shape_->mesh;
  } else {
    std::tie(hash, mesh) = mesh_cache_get(key);
    // Other shapes would never compare equal, so storing one would only push out a useful entry.
    if (is_primitive_shape(key)) last_shape_ = LastShape{key, hash, mesh};
  }
  MeshNode node{std::move(material), std::move(mesh), hash, true};
  ObjectId id = create_object(std::move(name), std::move(node));
  (void)add_root(id);
  return id;
}

ObjectId World3D::draw_box(const Vec3& size, const Vec4& color) {
  // Colour goes into the material, not the key, so boxes of one size share a mesh whatever their
  // colours.
  return create_cached_mesh_object("box", MeshKey::Box{size[0], size[1], size[2]},
                                   primitive_material(color));
}

ObjectId World3D::draw_sphere(float radius, const Vec4& color) {
  return create_cached_mesh_object("sphere", MeshKey::Sphere{radius, 24, 16}, primitive_material(color));
}

ObjectId World3D::draw_plane(float width, float height, const Vec4& color) {
  return create_cached_mesh_object("plane", MeshKey::Plane{width, height}, primitive_material(color));
}

ObjectId World3D::draw_torus(float radius, float tube, const Vec4& color) {
  return create_cached_mesh_object("torus", MeshKey::Torus{radius, tube, 28, 16},
                                   primitive_material(color));
}

ObjectId World3D::draw_cone(float radius, float height, const Vec4& color) {
  // A cone is a cylinder with one radius of zero. It is built anew on each call and bypasses the
  // mesh cache, as do the capsule, icosahedron and ring below.
  Mesh mesh = make_cylinder(0, std::max(radius, 0.0001f), std::max(height, 0.0001f), 24, false);
  return create_mesh_object("cone", SharedMesh(std::move(mesh)), primitive_material(color));
}

ObjectId World3D::draw_capsule(float radius, float length, const Vec4& color) {
  return create_mesh_object("capsule", SharedMesh(make_capsule(radius, length)), primitive_material(color));
}

ObjectId World3D::draw_icosahedron(float radius, uint32_t detail, const Vec4& color) {
  return create_mesh_object("icosahedron", SharedMesh(make_icosahedron(radius, detail)),
                            primitive_material(color));
}

ObjectId World3D::draw_ring(float inner_radius, float outer_radius, const Vec4& color) {
  return create_mesh_object("ring", SharedMesh(make_ring(inner_radius, outer_radius)),
                            primitive_material(color));
}

// --- material operations -------------------------------------------------------------------------

WorldResult<MeshNode*> World3D::mesh_node(ObjectId id) {
  // Three outcomes: an error for a dead handle, a null pointer for a live object without a mesh,
  // or a pointer to the object's own node. Most setters below treat null as success and change
  // nothing, so callers must test both the result and the pointer.
  WorldObject* o = live(id);
  if (!o) return vesk_pal::fail(WorldError::invalid_handle(id));
  return o->mesh ? &*o->mesh : nullptr;
}

WorldResult<void> World3D::set_material(ObjectId id, Material material) {
  auto node = mesh_node(id);
  if (!node) return vesk_pal::fail(node.error());
  if (*node) (*node)->material = std::move(material);
  return {};
}

WorldResult<void> World3D::set_emissive(ObjectId id, float value) {
  auto node = mesh_node(id);
  if (!node) return vesk_pal::fail(node.error());
  if (*node) (*node)->material.emissive = std::max(value, 0.0f);
  return {};
}

// The key is computed before the mesh is moved from, and both change together, because
// shadow_casters finds the GPU mesh by the key while bounds come from the mesh.
WorldResult<void> World3D::set_mesh(ObjectId id, SharedMesh mesh) {
  auto node = mesh_node(id);
  if (!node) return vesk_pal::fail(node.error());
  if (*node) {
    (*node)->mesh_key = shared_mesh_key(mesh);
    (*node)->mesh = std::move(mesh);
  }
  return {};
}

WorldResult<void> World3D::set_uv_scale(ObjectId id, float u, float v) {
  auto node = mesh_node(id);
  if (!node) return vesk_pal::fail(node.error());
  if (*node) (*node)->material.uv_scale = {u, v};
  return {};
}

WorldResult<void> World3D::set_clearcoat(ObjectId id, float value) {
  auto node = mesh_node(id);
  if (!node) return vesk_pal::fail(node.error());
  if (*node) (*node)->material.clearcoat = std::clamp(value, 0.0f, 1.0f);
  return {};
}

WorldResult<void> World3D::set_wireframe(ObjectId id, bool wireframe) {
  auto node = mesh_node(id);
  if (!node) return vesk_pal::fail(node.error());
  if (*node) (*node)->material.wireframe = wireframe;
  return {};
}

WorldResult<void> World3D::set_pickable(ObjectId id, bool pickable) {
  auto node = mesh_node(id);
  if (!node) return vesk_pal::fail(node.error());
  // raycast reads this directly, while frame_raycast sees the copy made when its frame was built.
  if (*node) (*node)->pickable = pickable;
  return {};
}

WorldResult<void> World3D::set_custom_shader(ObjectId id, SharedShader shader, uint64_t key) {
  auto node = mesh_node(id);
  if (!node) return vesk_pal::fail(node.error());
  // Unlike the setters above, an object without a mesh is an error here.
  if (!*node) return vesk_pal::fail(WorldError::invalid_handle(id));
  Material& m = (*node)->material;
  // The flag is only ever turned on: an opaque or null shader set later leaves it as it is. It
  // also stops the object casting a shadow, since draw_item checks it.
  if (shader && shader->transparent) m.transparent = true;
  m.custom_shader = std::move(shader);
  m.shader_value = key;
  return {};
}

vesk_pal::Result<void> World3D::set_texture_rgba(ObjectId id, std::string name,
                                                 std::span<const uint8_t> pixels, uint32_t width,
                                                 uint32_t height) {
  // The buffer is judged before the handle, so a bad image reads the same on any object.
  uint64_t area = uint64_t{width} * height;
  // The product of two 32-bit sizes fits 64 bits; this limit is for the area * 4 below, which
  // could otherwise wrap around and match a small buffer.
  if (area > (uint64_t{1} << 62) - 1) return vesk_pal::fail("texture dimensions overflow");
  if (width == 0 || height == 0 || pixels.size() != area * 4) {
    return vesk_pal::fail(vesk_pal::cat("invalid RGBA texture buffer: expected ", area * 4,
                                        " bytes for ", width, "x", height, ", got ", pixels.size()));
  }
  auto node = mesh_node(id);
  // A dead handle and an object without a mesh give the same message.
  if (!node || !*node) return vesk_pal::fail(WorldError::invalid_handle(id).text());
  SipHasher13 h;
  h.write_u8(1);
  // The sizes are hashed with the pixels, so a 2x8 and a 4x4 image made of the same 64 bytes stay
  // distinct.
  h.write_u32(width);
  h.write_u32(height);
  h.write(pixels);
  TextureRef ref;
  ref.name = std::move(name);
  // Copies the pixels, so the caller's buffer may go away after the call.
  ref.bytes = std::make_shared<const Bytes>(pixels.begin(), pixels.end());
  ref.content_hash = h.finish();
  ref.raw = true;
  ref.width = width;
  ref.height = height;
  (*node)->material.base_map = std::make_shared<const TextureRef>(std::move(ref));
  return {};
}

}  // namespace vesk3d
