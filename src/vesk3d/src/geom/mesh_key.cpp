// Mesh key hashing, generation dispatch and the process-wide mesh cache.
#include "vesk3d/geom/mesh_key.h"

#include <mutex>
#include <unordered_map>

#include "vesk3d/geom/building.h"
#include "vesk3d/geom/hash.h"
#include "vesk3d/geom/procedural.h"

namespace vesk3d {

namespace {

// Merges several lambdas into one callable, so std::visit picks the lambda by the alternative's
// type. A shape without a matching lambda fails to compile, which shows where a new shape still
// has to be handled.
template <class... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

void write_points(SipHasher13& h, std::span<const Vec2> points) {
  for (const Vec2& p : points) {
    h.write_f32(p[0]);
    h.write_f32(p[1]);
  }
}

// Each hole's point count goes in before its points, so six points as one hole hash differently
// from the same six as two holes of three.
void write_rings(SipHasher13& h, const Ring2& outline, const std::vector<Ring2>& holes) {
  write_points(h, outline);
  for (const Ring2& hole : holes) {
    h.write_u64(hole.size());
    write_points(h, hole);
  }
}

// More entries than this and the cache starts again, so memory stays bounded without tracking use.
constexpr size_t kCacheLimit = 4096;

// Entries are found by hash alone and the key itself is not kept, so two keys with equal hashes
// would share one mesh. The lock must be held for any access to the map.
struct MeshCache {
  std::mutex lock;
  std::unordered_map<uint64_t, SharedMesh> meshes;
};

MeshCache& mesh_cache() {
  static MeshCache* cache = new MeshCache();  // never destroyed: threads may ask until exit
  return *cache;
}

}  // namespace

const char* mesh_key_variant_name(const MeshKey& key) {
  // Indexed by the variant's position, so the order must follow the alternatives of the shape
  // variant exactly.
  static constexpr const char* kNames[] = {"Box",  "Cylinder", "Sphere",  "Plane",
                                           "Floor", "Torus",   "Lathe",   "Tube",
                                           "Polygon", "Extrude", "Wall",  "Imported"};
  return kNames[key.shape.index()];
}

// This hash is the mesh's identity in the cache, so every field that affects the geometry must be
// written. A field left out would make two different shapes share a mesh. Changing the order or
// width of the writes changes the resulting hashes.
uint64_t mesh_key_hash(const MeshKey& key) {
  SipHasher13 h;
  // The tag goes first because different shapes can have identical fields: a Plane and a Floor of
  // 2 by 3 both write just those two floats.
  h.write_u8(key.tag());
  std::visit(Overloaded{
                 [&](const MeshKey::Box& k) {
                   h.write_f32(k.width);
                   h.write_f32(k.height);
                   h.write_f32(k.depth);
                 },
                 [&](const MeshKey::Cylinder& k) {
                   h.write_f32(k.radius_top);
                   h.write_f32(k.radius_bottom);
                   h.write_f32(k.height);
                   h.write_u32(k.segments);
                   // Flags are written as an explicit 0 or 1, one byte each.
                   h.write_u8(k.open_ended ? 1 : 0);
                 },
                 [&](const MeshKey::Sphere& k) {
                   h.write_f32(k.radius);
                   h.write_u32(k.segments);
                   h.write_u32(k.rings);
                 },
                 [&](const MeshKey::Plane& k) {
                   h.write_f32(k.width);
                   h.write_f32(k.height);
                 },
                 [&](const MeshKey::Floor& k) {
                   h.write_f32(k.width);
                   h.write_f32(k.depth);
                 },
                 [&](const MeshKey::Torus& k) {
                   h.write_f32(k.radius);
                   h.write_f32(k.tube);
                   h.write_u32(k.segments);
                   h.write_u32(k.tube_segments);
                 },
                 [&](const MeshKey::Lathe& k) {
                   write_points(h, k.profile);
                   h.write_u32(k.segments);
                 },
                 [&](const MeshKey::Tube& k) {
                   for (const Vec3& p : k.points)
                     for (float v : p) h.write_f32(v);
                   h.write_f32(k.radius);
                   h.write_u32(k.segments);
                 },
                 [&](const MeshKey::Polygon& k) { write_rings(h, k.outline, k.holes); },
                 [&](const MeshKey::Extrude& k) {
                   write_rings(h, k.outline, k.holes);
                   h.write_f32(k.height);
                 },
                 [&](const MeshKey::Wall& k) {
                   write_points(h, k.points);
                   h.write_u8(k.closed ? 1 : 0);
                   // The cut count comes before the cuts, each of which adds the same five fields
                   // in a fixed order.
                   h.write_u64(k.cuts.size());
                   h.write_f32(k.thickness);
                   h.write_f32(k.height);
                   for (const WallCut& c : k.cuts) {
                     h.write_u64(c.segment);
                     h.write_f32(c.start);
                     h.write_f32(c.end);
                     h.write_f32(c.bottom);
                     h.write_f32(c.top);
                   }
                 },
                 [&](const MeshKey::Imported& k) { h.write_u64(k.key); },
             },
             key.shape);
  return h.finish();
}

Mesh generate_mesh(const MeshKey& key) {
  // std::visit needs the same return type from every lambda, which is why the Imported case builds
  // a Mesh on both branches: a full copy of the imported mesh, or an empty one when there is none.
  return std::visit(
      Overloaded{
          [](const MeshKey::Box& k) { return make_box(k.width, k.height, k.depth); },
          [](const MeshKey::Cylinder& k) {
            return make_cylinder(k.radius_top, k.radius_bottom, k.height, k.segments, k.open_ended);
          },
          [](const MeshKey::Sphere& k) { return make_sphere(k.radius, k.segments, k.rings); },
          [](const MeshKey::Plane& k) { return make_plane(k.width, k.height); },
          [](const MeshKey::Floor& k) { return make_floor(k.width, k.depth); },
          [](const MeshKey::Torus& k) {
            return make_torus(k.radius, k.tube, k.segments, k.tube_segments);
          },
          [](const MeshKey::Lathe& k) { return make_lathe(k.profile, k.segments); },
          [](const MeshKey::Tube& k) { return make_tube(k.points, k.radius, k.segments); },
          [](const MeshKey::Polygon& k) { return make_polygon(k.outline, k.holes); },
          [](const MeshKey::Extrude& k) { return make_extrude(k.outline, k.holes, k.height); },
          [](const MeshKey::Wall& k) {
            return make_wall(k.points, k.closed, k.thickness, k.height, k.cuts);
          },
          [](const MeshKey::Imported& k) { return k.mesh ? Mesh(*k.mesh) : Mesh(); },
      },
      key.shape);
}

// Returns the key's hash together with a shared handle, generating the mesh on the first request.
// Later calls with an equal key get the same mesh until the cache is cleared.
std::pair<uint64_t, SharedMesh> mesh_cache_get(const MeshKey& key) {
  // Imported meshes already exist, so they skip both hashing and the cache. The number returned is
  // their own key, not what mesh_key_hash would give, and the handle may hold no mesh.
  if (const auto* imported = std::get_if<MeshKey::Imported>(&key.shape)) {
    return {imported->key, imported->mesh};
  }
  // Hashing needs no shared state, so it is done before taking the lock.
  uint64_t hash = mesh_key_hash(key);
  MeshCache& cache = mesh_cache();
  // One lock over lookup and generation: two threads asking for the same new key generate it once.
  std::lock_guard<std::mutex> guard(cache.lock);
  // The test comes before the lookup and uses "greater than", so the map can reach 4097 entries,
  // and the next call empties it even if its key was present. Handles given out earlier stay valid
  // because they share ownership of their mesh. A mesh generated again gets a new serial.
  if (cache.meshes.size() > kCacheLimit) cache.meshes.clear();
  auto it = cache.meshes.find(hash);
  // Generation runs with the mutex held, and the mutex is not recursive, so a generator must not
  // call back into the cache or it would deadlock. A slow shape also holds up every other thread
  // asking for a cached mesh.
  if (it == cache.meshes.end()) it = cache.meshes.emplace(hash, SharedMesh(generate_mesh(key))).first;
  // The handle is copied while the guard is still held, so another thread cannot clear the map
  // during the copy.
  return {hash, it->second};
}

// Imported meshes are not counted, since mesh_cache_get does not store them.
size_t mesh_cache_size() {
  MeshCache& cache = mesh_cache();
  std::lock_guard<std::mutex> guard(cache.lock);
  return cache.meshes.size();
}

}  // namespace vesk3d
