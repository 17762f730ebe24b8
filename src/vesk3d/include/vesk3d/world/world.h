// World3D: the imperative 3D scene container that scripts, the 3D views and the JSON actions
// build scenes with. Objects live in an arena addressed by generational handles; roots and
// children form a hierarchy whose local and world matrices are rebuilt incrementally from dirty
// flags; the world-wide settings (camera, lights, lines, batches, particles, sky, fog, post) are
// plain fields copied into every frame. A world belongs to the one thread that uses it.
//
// Every operation that takes an ObjectId checks it first: a stale, disposed or out-of-range
// handle gives InvalidHandle and changes nothing. NaN and infinite numbers are stored as given.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "vesk-pal/result.h"
#include "vesk3d/geom/mesh_key.h"
#include "vesk3d/world/batch.h"
#include "vesk3d/world/material.h"
#include "vesk3d/world/particles.h"
#include "vesk3d/world/scene_settings.h"

namespace vesk3d {

// A handle is valid while the slot at `index` is alive with the same generation. As one number
// (JSON "id", the script's object id) it is generation × 2³² + index.
struct ObjectId {
  uint32_t index = 0;
  uint32_t generation = 0;

  uint64_t packed() const { return uint64_t{generation} << 32 | index; }
  static ObjectId from_packed(uint64_t v) {
    return {static_cast<uint32_t>(v), static_cast<uint32_t>(v >> 32)};
  }
  bool operator==(const ObjectId&) const = default;
};

struct WorldError {
  enum class Kind : uint8_t { InvalidHandle, Cycle, NotAttached };
  Kind kind = Kind::InvalidHandle;
  ObjectId id;  // the handle, or for Cycle the parent
  ObjectId child;  // Cycle only

  static WorldError invalid_handle(ObjectId id) { return {Kind::InvalidHandle, id, {}}; }
  static WorldError cycle(ObjectId parent, ObjectId child) { return {Kind::Cycle, parent, child}; }
  // "invalid or disposed ObjectId(1:1)", "cycle detected attaching ObjectId(0:1) under
  // ObjectId(0:1)", "ObjectId(2:1) is not attached to the scene".
  std::string text() const;
};

template <class T>
using WorldResult = vesk_pal::Result<T, WorldError>;

// What a mesh object draws. The key identifies the mesh to caches: the mesh-cache hash for cached
// shapes, else a hash of the shared mesh's serial number and its counts.
struct MeshNode {
  Material material;
  SharedMesh mesh;
  uint64_t mesh_key = 0;
  bool pickable = true;
};

// The key of a mesh that no cache made: SipHash-1-3 (keys 0, 0) of the mesh's serial number,
// vertex count and index count, so every new mesh has a key of its own while it lives.
uint64_t shared_mesh_key(const SharedMesh& mesh);

// One arena slot.
struct WorldObject {
  std::string name;  // not unique
  std::vector<ObjectId> children;  // in attachment order
  std::optional<MeshNode> mesh;  // a Group when empty
  Quat rotation{0, 0, 0, 1};  // kept normalised
  Mat4 local_matrix = kIdentity;  // T · R · S, cached
  Mat4 world_matrix = kIdentity;  // parent world · local, cached
  std::optional<ObjectId> parent;  // none for roots and detached objects
  uint32_t generation = 1;
  Vec3 position{0, 0, 0};
  Vec3 scale{1, 1, 1};
  bool alive = true;
  bool in_scene = false;  // set as a root, inherited as a child, cleared by remove
  bool visible = true;  // an invisible object hides its subtree from frames and picking
  bool local_dirty = false;
  bool world_dirty = true;
};

// The arena's storage: objects in blocks of 2 MiB, so growing never moves an object and costs
// one allocation per block rather than one per object. A world that outgrows its first block is
// a large one: its further blocks ask the system for huge pages, as writing 100,000 boxes a
// small page at a time spent more in page faults than in making the boxes.
class ObjectArena {
 public:
  static constexpr size_t kBlockBytes = size_t{2} << 20;
  static constexpr size_t kBlock = kBlockBytes / sizeof(WorldObject);

  ObjectArena() = default;
  ObjectArena(const ObjectArena& other) { *this = other; }
  ObjectArena(ObjectArena&& other) noexcept
      : blocks_(std::move(other.blocks_)), size_(std::exchange(other.size_, 0)) {}
  ObjectArena& operator=(const ObjectArena& other) {
    if (this == &other) return *this;
    clear();
    for (size_t i = 0; i < other.size_; ++i) emplace_back(other[i]);
    return *this;
  }
  ObjectArena& operator=(ObjectArena&& other) noexcept {
    if (this == &other) return *this;
    clear();
    blocks_ = std::move(other.blocks_);
    size_ = std::exchange(other.size_, 0);
    return *this;
  }
  ~ObjectArena() { clear(); }

  size_t size() const { return size_; }
  WorldObject& operator[](size_t i) { return *std::launder(static_cast<WorldObject*>(slot(i))); }
  const WorldObject& operator[](size_t i) const { return *std::launder(static_cast<const WorldObject*>(slot(i))); }

  // Appends an object made from `args` and gives it.
  template <class... A>
  WorldObject& emplace_back(A&&... args) {
    if (size_ == blocks_.size() * kBlock) add_block();
    WorldObject* at = ::new (slot(size_)) WorldObject(std::forward<A>(args)...);
    ++size_;
    return *at;
  }
  void clear() {
    for (size_t i = size_; i-- > 0;) (*this)[i].~WorldObject();
    size_ = 0;
    blocks_.clear();
  }

 private:
  struct FreeBlock {
    void operator()(void* p) const { ::operator delete(p, std::align_val_t{kBlockBytes}); }
  };
  // Adds raw room for kBlock more objects, constructed one by one as they are appended.
  void add_block();
  void* slot(size_t i) const {
    return static_cast<unsigned char*>(blocks_[i / kBlock].get()) + i % kBlock * sizeof(WorldObject);
  }

  std::vector<std::unique_ptr<void, FreeBlock>> blocks_;
  size_t size_ = 0;
};

struct WorldCamera {
  Vec3 eye{6, 4.5f, 6};
  Vec3 target{0, 0, 0};
  Vec3 up{0, 1, 0};
  float fov_deg = 45;
  float ortho_size = 10;  // view height of the orthographic projection
  float near = 0.1f;
  float far = 500;
  uint8_t kind = 0;  // 1 orthographic, anything else perspective
};

class World3D {
 public:
  // --- scene settings, read by every frame; views and the scene language set them directly ---
  std::vector<PointLight> point_lights;
  std::vector<SpotLight> spot_lights;
  std::vector<LineSegment> lines;
  std::vector<InstancedBatch> instanced_batches;
  std::vector<LineBatch> line_batch_list;
  std::vector<PointBatch> point_batches;
  std::vector<ParticleSystem> particle_systems;
  PostSettings post;
  WorldCamera camera;
  Vec4 background{0.11f, 0.13f, 0.16f, 1.0f};
  std::array<Vec4, 4> user_uniforms{};
  FogSettings fog;
  Vec3 key_light_dir = normalize(Vec3{0.55f, 0.85f, 0.45f});
  Vec3 key_light_color{1.0f, 0.98f, 0.95f};
  float ambient = 0.35f;
  float time_sec = 0;
  bool shadows = true;
  bool sky_ambient = true;
  bool frustum_culling = true;
  bool skybox = false;
  int8_t quality = -1;  // adaptive

  // --- creating objects ----------------------------------------------------------------------
  // A detached object in the most recently freed slot, or a new one.
  ObjectId create_object(std::string name, std::optional<MeshNode> node);
  ObjectId create_group(std::string name);
  // Mesh objects and primitives are made roots. The primitives are named after their shape and
  // take the material of their colour (transparent below alpha 0.999).
  ObjectId create_mesh_object(std::string name, SharedMesh mesh, Material material);
  ObjectId create_cached_mesh_object(std::string name, const MeshKey& key, Material material);
  ObjectId draw_box(const Vec3& size, const Vec4& color);
  ObjectId draw_sphere(float radius, const Vec4& color);
  ObjectId draw_plane(float width, float height, const Vec4& color);
  ObjectId draw_torus(float radius, float tube, const Vec4& color);
  ObjectId draw_cone(float radius, float height, const Vec4& color);
  ObjectId draw_capsule(float radius, float length, const Vec4& color);
  ObjectId draw_icosahedron(float radius, uint32_t detail, const Vec4& color);
  ObjectId draw_ring(float inner_radius, float outer_radius, const Vec4& color);

  // --- hierarchy -----------------------------------------------------------------------------
  // Detaches the object and appends it to the roots; its descendants keep their in_scene flags.
  WorldResult<void> add_root(ObjectId id);
  // Cycle when the child is the parent or one of its ancestors; the subtree takes the parent's
  // in_scene flag.
  WorldResult<void> add_child(ObjectId parent, ObjectId child);
  // Detaches the object and clears in_scene on its subtree; the handles stay valid.
  WorldResult<void> remove(ObjectId id);
  // Detaches the object and frees it with its whole subtree: every handle of it becomes stale,
  // and its slots are reused last-freed first.
  WorldResult<void> dispose(ObjectId id);

  // --- transforms (a value equal to the current one changes nothing) ------------------------
  WorldResult<void> set_position(ObjectId id, const Vec3& position);
  WorldResult<void> set_scale(ObjectId id, const Vec3& scale);
  WorldResult<void> set_rotation_quat(ObjectId id, const Quat& q);
  WorldResult<void> set_rotation_euler_deg(ObjectId id, const Vec3& degrees);
  WorldResult<void> set_visible(ObjectId id, bool visible);
  // Installs a local matrix as it is, as imported models give them: position, rotation and scale
  // keep their values and take over again when one of them is next set.
  WorldResult<void> set_local_matrix(ObjectId id, const Mat4& local);
  // Rebuilds the matrices of everything reachable from the roots that changed.
  void update_transforms();
  // The translation of the world matrix after a transform update of its ancestor chain (the rest
  // of the world waits for the next full update); for an object never attached
  // under a root, of its last computed matrix.
  WorldResult<Vec3> world_position(ObjectId id);

  // --- materials (on a group they succeed and change nothing, unless said) --------------------
  WorldResult<void> set_material(ObjectId id, Material material);
  WorldResult<void> set_emissive(ObjectId id, float value);  // at least 0
  WorldResult<void> set_uv_scale(ObjectId id, float u, float v);
  // A new mesh for a mesh object (a skinned pose, say), keyed afresh; the material stays.
  WorldResult<void> set_mesh(ObjectId id, SharedMesh mesh);
  WorldResult<void> set_clearcoat(ObjectId id, float value);  // clamped to 0..1
  WorldResult<void> set_wireframe(ObjectId id, bool wireframe);
  WorldResult<void> set_pickable(ObjectId id, bool pickable);
  // InvalidHandle on a group. A transparent shader makes the material transparent (never the
  // other way round).
  WorldResult<void> set_custom_shader(ObjectId id, SharedShader shader, uint64_t key);
  // The base map becomes these RGBA8 pixels; a bad handle or a group gives the InvalidHandle text.
  vesk_pal::Result<void> set_texture_rgba(ObjectId id, std::string name,
                                          std::span<const uint8_t> pixels, uint32_t width,
                                          uint32_t height);

  // --- camera, lights, lines, settings, batches ----------------------------------------------
  void look_at(const Vec3& eye, const Vec3& target) {
    camera.eye = eye;
    camera.target = target;
  }
  size_t add_point_light(const PointLight& light);  // its index in point_lights
  size_t add_spot_light(const SpotLight& light);
  void clear_lights();
  void draw_line(const Vec3& from, const Vec3& to, const Vec4& color, bool on_top);
  // The grid of the box (−h, 0, −h)..(h, 0, h), h = max(half_extent, 1).
  void draw_grid(float half_extent);
  void set_post_process(const PostSettings& settings) { post = settings; }
  void set_fog(const FogSettings& settings) { fog = settings; }
  void set_skybox(bool on) { skybox = on; }
  // Slots 0..3; any other slot is ignored (false).
  bool set_user_uniform(size_t slot, const Vec4& value);
  void set_time(float seconds) { time_sec = seconds; }
  // Move a batch into its list and give its index there.
  size_t add_instanced_batch(InstancedBatch batch);
  size_t add_line_batch(LineBatch batch);
  size_t add_point_batch(PointBatch batch);
  size_t add_particle_system(ParticleSystem system);
  // update (dt) of every particle system, in list order.
  void update_particles(float dt);

  // --- reading -------------------------------------------------------------------------------
  bool is_alive(ObjectId id) const { return object(id) != nullptr; }
  size_t alive_count() const;
  // The live object of the handle, or null.
  const WorldObject* object(ObjectId id) const {
    if (id.index >= objects_.size()) return nullptr;
    const WorldObject& o = objects_[id.index];
    return o.alive && o.generation == id.generation ? &o : nullptr;
  }
  const std::vector<ObjectId>& roots() const { return roots_; }
  // Slots in the arena, alive or free: an upper bound on the objects a walk can meet.
  size_t slot_count() const { return objects_.size(); }
  size_t free_slot_count() const { return free_slots_.size(); }
  // World matrices rebuilt by the last transform update.
  uint64_t transforms_updated() const { return transforms_updated_; }

 private:
  WorldObject* live(ObjectId id);
  WorldResult<MeshNode*> mesh_node(ObjectId id);  // null for a group
  void detach(ObjectId id);
  // Stores a changed position, rotation or scale and marks the subtree.
  template <class V>
  WorldResult<void> set_local(ObjectId id, V WorldObject::*field, const V& value);
  void mark_world_dirty(ObjectId id);
  void set_in_scene(ObjectId id, bool in_scene);

  ObjectArena objects_;
  // The last primitive shape made here (box, sphere, plane, torus): a run of equal primitives,
  // the usual way a script fills a scene, takes its mesh without the process-wide cache's hash
  // and lock.
  struct LastShape {
    MeshKey key;
    uint64_t hash = 0;
    SharedMesh mesh;
  };
  std::optional<LastShape> last_shape_;
  std::vector<uint32_t> free_slots_;
  std::vector<ObjectId> roots_;
  uint64_t transforms_updated_ = 0;

  friend struct WorldTestAccess;
};

}  // namespace vesk3d
