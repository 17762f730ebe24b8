// The object arena: handles, the hierarchy, incremental transforms and the world's settings.
#include "vesk3d/world/world.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include <algorithm>
#include <cmath>
#include <iterator>

#include "vesk-pal/text.h"
#include "vesk3d/geom/quat.h"

namespace vesk3d {

namespace {

std::string id_text(ObjectId id) {
  return vesk_pal::cat("ObjectId(", id.index, ":", id.generation, ")");
}

// 0 never names a live slot: the 32-bit generation wraps to 1.
uint32_t next_generation(uint32_t g) { return g == UINT32_MAX ? 1 : g + 1; }

// Appends and gives the new element's index.
template <class T>
size_t append(std::vector<T>& list, T value) {
  list.push_back(std::move(value));
  return list.size() - 1;
}

}  // namespace

std::string WorldError::text() const {
  switch (kind) {
    case Kind::InvalidHandle:
      return "invalid or disposed " + id_text(id);
    case Kind::Cycle:
      return "cycle detected attaching " + id_text(child) + " under " + id_text(id);
    case Kind::NotAttached:
      return id_text(id) + " is not attached to the scene";
  }
  return {};
}

// --- the arena -----------------------------------------------------------------------------------

void ObjectArena::add_block() {
  void* p = ::operator new(kBlockBytes, std::align_val_t{kBlockBytes});
#if defined(MADV_HUGEPAGE)
  // The first block is written a page at a time, so a small world holds only what it uses.
  if (!blocks_.empty()) (void)::madvise(p, kBlockBytes, MADV_HUGEPAGE);
#endif
  blocks_.emplace_back(p);
}

WorldObject* World3D::live(ObjectId id) { return const_cast<WorldObject*>(object(id)); }

size_t World3D::alive_count() const {
  size_t n = 0;
  for (size_t i = 0; i < objects_.size(); ++i) n += objects_[i].alive ? 1 : 0;
  return n;
}

ObjectId World3D::create_object(std::string name, std::optional<MeshNode> node) {
  if (!free_slots_.empty()) {
    uint32_t index = free_slots_.back();
    free_slots_.pop_back();
    WorldObject& o = objects_[index];
    const uint32_t generation = o.generation;
    o = WorldObject{};
    o.name = std::move(name);
    o.mesh = std::move(node);
    o.generation = generation;
    return {index, generation};
  }
  // Built in its slot: a new object is written once.
  WorldObject& o = objects_.emplace_back();
  o.name = std::move(name);
  o.mesh = std::move(node);
  return {static_cast<uint32_t>(objects_.size() - 1), 1};
}

ObjectId World3D::create_group(std::string name) { return create_object(std::move(name), std::nullopt); }

// --- hierarchy -----------------------------------------------------------------------------------

void World3D::detach(ObjectId id) {
  WorldObject& o = objects_[id.index];
  auto drop = [id](std::vector<ObjectId>& list) { std::erase(list, id); };
  if (o.parent) {
    if (WorldObject* p = live(*o.parent)) drop(p->children);
  } else if (o.in_scene) {
    // A parentless object is in the roots exactly when it is in the scene; skipping the search
    // otherwise keeps making thousands of new roots linear.
    drop(roots_);
  }
  o.parent.reset();
}

void World3D::mark_world_dirty(ObjectId id) {
  // Most objects are leaves: they are marked without a walk (and its allocation).
  WorldObject* leaf = live(id);
  if (!leaf) return;
  if (leaf->children.empty()) {
    leaf->world_dirty = true;
    return;
  }
  std::vector<ObjectId> stack{id};
  while (!stack.empty()) {
    WorldObject* o = live(stack.back());
    stack.pop_back();
    if (!o) continue;
    o->world_dirty = true;
    stack.insert(stack.end(), o->children.begin(), o->children.end());
  }
}

void World3D::set_in_scene(ObjectId id, bool in_scene) {
  WorldObject* leaf = live(id);
  if (!leaf) return;
  if (leaf->children.empty()) {
    leaf->in_scene = in_scene;
    return;
  }
  std::vector<ObjectId> stack{id};
  while (!stack.empty()) {
    WorldObject* o = live(stack.back());
    stack.pop_back();
    if (!o) continue;
    o->in_scene = in_scene;
    stack.insert(stack.end(), o->children.begin(), o->children.end());
  }
}

WorldResult<void> World3D::add_root(ObjectId id) {
  WorldObject* o = live(id);
  if (!o) return vesk_pal::fail(WorldError::invalid_handle(id));
  detach(id);
  roots_.push_back(id);
  o->in_scene = true;
  mark_world_dirty(id);
  return {};
}

WorldResult<void> World3D::add_child(ObjectId parent, ObjectId child) {
  WorldObject* p = live(parent);
  if (!p) return vesk_pal::fail(WorldError::invalid_handle(parent));
  if (!live(child)) return vesk_pal::fail(WorldError::invalid_handle(child));
  // The parent chain is acyclic by construction; the bound only guards the walk.
  std::optional<ObjectId> up = parent;
  for (size_t steps = 0; up && steps <= objects_.size(); ++steps) {
    if (*up == child) return vesk_pal::fail(WorldError::cycle(parent, child));
    const WorldObject* a = object(*up);
    up = a ? a->parent : std::nullopt;
  }
  detach(child);
  p->children.push_back(child);
  objects_[child.index].parent = parent;
  set_in_scene(child, p->in_scene);
  mark_world_dirty(child);
  return {};
}

WorldResult<void> World3D::remove(ObjectId id) {
  if (!live(id)) return vesk_pal::fail(WorldError::invalid_handle(id));
  detach(id);
  set_in_scene(id, false);
  return {};
}

WorldResult<void> World3D::dispose(ObjectId id) {
  if (!live(id)) return vesk_pal::fail(WorldError::invalid_handle(id));
  detach(id);
  std::vector<ObjectId> stack{id};
  while (!stack.empty()) {
    ObjectId next = stack.back();
    stack.pop_back();
    WorldObject* o = live(next);
    if (!o) continue;
    stack.insert(stack.end(), o->children.begin(), o->children.end());
    // The mesh, its material and textures are let go now rather than when the slot is reused,
    // so a disposed model does not stay in memory.
    uint32_t generation = next_generation(o->generation);
    *o = WorldObject{};
    o->alive = false;
    o->generation = generation;
    free_slots_.push_back(next.index);
  }
  return {};
}

// --- transforms ----------------------------------------------------------------------------------

template <class V>
WorldResult<void> World3D::set_local(ObjectId id, V WorldObject::*field, const V& value) {
  WorldObject* o = live(id);
  if (!o) return vesk_pal::fail(WorldError::invalid_handle(id));
  if (o->*field == value) return {};  // exact: NaN always counts as a change
  o->*field = value;
  o->local_dirty = true;
  mark_world_dirty(id);
  return {};
}

WorldResult<void> World3D::set_position(ObjectId id, const Vec3& position) {
  return set_local(id, &WorldObject::position, position);
}

WorldResult<void> World3D::set_scale(ObjectId id, const Vec3& scale) {
  return set_local(id, &WorldObject::scale, scale);
}

WorldResult<void> World3D::set_rotation_quat(ObjectId id, const Quat& q) {
  return set_local(id, &WorldObject::rotation, quat_normalize(q));
}

WorldResult<void> World3D::set_rotation_euler_deg(ObjectId id, const Vec3& degrees) {
  if (!live(id)) return vesk_pal::fail(WorldError::invalid_handle(id));
  return set_rotation_quat(id, quat_from_euler_xyz(degrees * kDegToRad));
}

WorldResult<void> World3D::set_visible(ObjectId id, bool visible) {
  WorldObject* o = live(id);
  if (!o) return vesk_pal::fail(WorldError::invalid_handle(id));
  o->visible = visible;
  return {};
}

WorldResult<void> World3D::set_local_matrix(ObjectId id, const Mat4& local) {
  WorldObject* o = live(id);
  if (!o) return vesk_pal::fail(WorldError::invalid_handle(id));
  o->local_matrix = local;
  o->local_dirty = false;
  mark_world_dirty(id);
  return {};
}

void World3D::update_transforms() {
  // Entries are taken from the end; a parent's world matrix is final before its children are
  // pushed, so an entry refers to it by slot.
  struct Entry {
    uint32_t parent;  // slot of the parent, or kRoot
    ObjectId id;
    bool parent_changed;
  };
  constexpr uint32_t kRoot = UINT32_MAX;
  std::vector<Entry> stack;
  stack.reserve(roots_.size());
  for (ObjectId r : roots_) stack.push_back({kRoot, r, false});
  uint64_t count = 0;
  while (!stack.empty()) {
    Entry e = stack.back();
    stack.pop_back();
    WorldObject* o = live(e.id);
    if (!o) continue;
    bool changed = false;
    if (o->local_dirty) {
      o->local_matrix = compose_trs(o->position, o->rotation, o->scale);
      o->local_dirty = false;
      changed = true;
    } else if (o->world_dirty || e.parent_changed) {
      changed = true;
    }
    if (changed) {
      o->world_matrix = e.parent == kRoot
                            ? o->local_matrix
                            : mat4_mul(objects_[e.parent].world_matrix, o->local_matrix);
      o->world_dirty = false;
      ++count;
    }
    for (ObjectId c : o->children) stack.push_back({e.id.index, c, changed});
  }
  transforms_updated_ = count;
}

WorldResult<Vec3> World3D::world_position(ObjectId id) {
  if (!live(id)) return vesk_pal::fail(WorldError::invalid_handle(id));
  // Only the object's ancestors decide its matrix, so only that chain is brought up to date, top
  // down; every other stale node keeps its own dirty flag (changes mark whole subtrees) for the
  // next full update. This keeps a transform-then-read per object from walking the whole world.
  // The slots from the object up to its top; shallow chains, the usual ones, stay off the heap.
  uint32_t near[16];
  std::vector<uint32_t> far;
  size_t length = 0;
  auto slot = [&](size_t k) -> uint32_t& { return k < std::size(near) ? near[k] : far[k - std::size(near)]; };
  bool attached = false;
  ObjectId at = id;
  for (size_t steps = 0; steps <= objects_.size(); ++steps) {
    const WorldObject* o = live(at);
    if (!o) break;
    if (length < std::size(near))
      near[length] = at.index;
    else
      far.push_back(at.index);
    ++length;
    if (!o->parent) {
      attached = o->in_scene;
      break;
    }
    at = *o->parent;
  }
  if (attached) {
    bool changed = false;
    for (size_t k = length; k-- > 0;) {
      WorldObject& o = objects_[slot(k)];
      if (o.local_dirty) {
        o.local_matrix = compose_trs(o.position, o.rotation, o.scale);
        o.local_dirty = false;
        changed = true;
      } else if (o.world_dirty) {
        changed = true;
      }
      if (changed) {
        o.world_matrix = k + 1 == length ? o.local_matrix
                                         : mat4_mul(objects_[slot(k + 1)].world_matrix, o.local_matrix);
        o.world_dirty = false;
      }
    }
  }
  const Mat4& m = objects_[id.index].world_matrix;
  return Vec3{m[12], m[13], m[14]};
}

// --- settings and batches ------------------------------------------------------------------------

size_t World3D::add_point_light(const PointLight& light) { return append(point_lights, light); }

size_t World3D::add_spot_light(const SpotLight& light) { return append(spot_lights, light); }

void World3D::clear_lights() {
  point_lights.clear();
  spot_lights.clear();
}

void World3D::draw_line(const Vec3& from, const Vec3& to, const Vec4& color, bool on_top) {
  lines.push_back({from, to, color, on_top});
}

void World3D::draw_grid(float half_extent) {
  // A non-finite half extent counts as 1, as a small one does.
  float h = std::isfinite(half_extent) ? std::max(half_extent, 1.0f) : 1.0f;
  Aabb box{{-h, 0, -h}, {h, 0, h}};
  std::vector<LineSegment> grid = grid_lines_for_bounds(box);
  lines.insert(lines.end(), grid.begin(), grid.end());
}

bool World3D::set_user_uniform(size_t slot, const Vec4& value) {
  if (slot >= user_uniforms.size()) return false;
  user_uniforms[slot] = value;
  return true;
}

size_t World3D::add_instanced_batch(InstancedBatch batch) { return append(instanced_batches, std::move(batch)); }

size_t World3D::add_line_batch(LineBatch batch) { return append(line_batch_list, std::move(batch)); }

size_t World3D::add_point_batch(PointBatch batch) { return append(point_batches, std::move(batch)); }

size_t World3D::add_particle_system(ParticleSystem system) { return append(particle_systems, std::move(system)); }

void World3D::update_particles(float dt) {
  for (ParticleSystem& s : particle_systems) s.update(dt);
}

}  // namespace vesk3d
