// world_build_frame: the world's draws, instances and lines with its settings; shadow casters.
#include "vesk3d/world/frame.h"

#include <cmath>

#include "vesk3d/geom/quat.h"
#include "vesk3d/world/world.h"

namespace vesk3d {

// Flattens a world into the data for drawing one frame. The camera matrices come first, because
// the frustum planes that cull meshes are taken from their product; a stack walk of the object
// tree then turns visible meshes into draw items, and instanced batches, points, particles and
// lines follow. Those passes share one bounding box, which grows as they run. The shadow step
// works on draw items instead of the world, so it sees the matrices and flags as they were copied.
CameraBlock camera_matrices(const WorldCamera& camera, float aspect) {
  // The comparison also turns a NaN aspect into the floor.
  aspect = aspect > 0.0001f ? aspect : 0.0001f;
  CameraBlock block;
  block.view = look_at_rh(camera.eye, camera.target, camera.up);
  // Kind 1 is orthographic; any other value falls through to perspective.
  block.proj = camera.kind == 1
                   ? ortho_rh(camera.ortho_size, aspect, camera.near, camera.far)
                   : perspective_rh(camera.fov_deg * kDegToRad, aspect, camera.near, camera.far);
  block.eye = camera.eye;
  block.target = camera.target;
  float d = length(camera.eye - camera.target);
  // The floor keeps the distance positive when eye and target coincide, and catches NaN as well.
  block.distance = d > 0.0001f ? d : 0.0001f;
  return block;
}

namespace {

using Plane = std::array<float, 4>;

// Left, right, bottom, top, near and far planes of proj × view, normals pointing inwards.
std::array<Plane, 6> frustum_planes(const Mat4& m) {
  // The matrix is stored by columns, so row r is spread over every fourth element; its dot product
  // with (x, y, z, 1) is clip coordinate r.
  auto row = [&](size_t r) { return Plane{m[r], m[4 + r], m[8 + r], m[12 + r]}; };
  Plane r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
  auto add = [](const Plane& a, const Plane& b, float s) {
    return Plane{a[0] + s * b[0], a[1] + s * b[1], a[2] + s * b[2], a[3] + s * b[3]};
  };
  // A point is inside when -w <= x <= w, which gives r3 + r0 >= 0 and r3 - r0 >= 0, and likewise
  // for y. Depth runs from 0 to w, so the near plane is r2 alone.
  std::array<Plane, 6> planes = {add(r3, r0, 1), add(r3, r0, -1), add(r3, r1, 1),
                                 add(r3, r1, -1), r2,             add(r3, r2, -1)};
  for (Plane& p : planes) {
    float len = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    if (len > 1e-12f) {
      for (float& v : p) v /= len;
    } else {
      p = {0, 1, 0, 0};
    }
  }
  return planes;
}

// Tests, for each plane, the box corner furthest along the inward normal: if even that one is
// behind, the whole box is. With the plane x + 1 >= 0, a box from x = -3 to -2 is judged by -2,
// giving -1, so it is outside. A box beyond a frustum edge but behind no single plane is kept.
bool outside_frustum(const std::array<Plane, 6>& planes, const Aabb& box) {
  for (const Plane& p : planes) {
    float x = p[0] >= 0 ? box.max[0] : box.min[0];
    float y = p[1] >= 0 ? box.max[1] : box.min[1];
    float z = p[2] >= 0 ? box.max[2] : box.min[2];
    if (p[0] * x + p[1] * y + p[2] * z + p[3] < 0) return true;
  }
  return false;
}

DrawItem draw_item(const WorldObject& o, const MeshNode& node, uint32_t index) {
  const Material& m = node.material;
  DrawItem d;
  d.base_map = m.base_map;
  d.maps = {m.normal_map, m.metal_rough_map, m.occlusion_map};
  d.mesh = node.mesh;
  d.object_index = index;
  d.mesh_key = node.mesh_key;
  d.model_matrix = o.world_matrix;
  d.color = m.color;
  d.custom_shader = m.custom_shader;
  d.shader_value = m.shader_value;
  d.uv_scale = m.uv_scale;
  d.metalness = m.metalness;
  d.roughness = m.roughness;
  d.emissive = m.emissive;
  d.clearcoat = m.clearcoat;
  d.unlit = m.model == ShadingModel::Basic;
  d.pbr = m.model == ShadingModel::Standard;
  // Blending follows the flag or the alpha; the shadow only the flag.
  d.transparent = m.transparent || m.color[3] < 0.999f;
  d.cast_shadow = m.cast_shadow && !m.transparent;
  d.receive_shadow = m.receive_shadow;
  d.pickable = node.pickable;
  d.wireframe = m.wireframe;
  return d;
}

InstancedDraw instanced_draw(InstancedBatch& batch) {
  auto [key, mesh] = mesh_cache_get(batch.shape());
  return {batch.packed_instances(), std::move(mesh), key};
}

}  // namespace

RenderFrame world_build_frame(World3D& world, float aspect) {
  // Must run before the walk, which reads world matrices for both culling and drawing.
  world.update_transforms();
  RenderFrame f;
  f.camera = camera_matrices(world.camera, aspect);
  std::array<Plane, 6> planes = frustum_planes(mat4_mul(f.camera.proj, f.camera.view));
  Aabb bounds;

  // Roots and children are pushed in list order and taken from the end: that is the draw order.
  std::vector<ObjectId> stack(world.roots().begin(), world.roots().end());
  // Sized once for every object, so a frame's list is one allocation of the same size frame
  // after frame rather than a series of growing copies.
  f.draws.reserve(world.slot_count() - world.free_slot_count());
  while (!stack.empty()) {
    ObjectId id = stack.back();
    stack.pop_back();
    const WorldObject* o = world.object(id);
    // Leaving here also skips the push of the children, so a hidden object hides its whole
    // subtree.
    if (!o || !o->visible) continue;
    if (o->mesh) {
      Aabb box = aabb_transform(o->mesh->mesh->bounds(), o->world_matrix);
      // Joined before the culling test, so the frame's bounds also cover meshes that are off
      // screen.
      bounds = aabb_union(bounds, box);
      bool culled = world.frustum_culling && (box.empty() || outside_frustum(planes, box));
      if (!culled) f.draws.push_back(draw_item(*o, *o->mesh, id.index));
    }
    // With roots A, B and children C, D of A, the order is B, A, D, C: a parent precedes its
    // children, and later siblings come first.
    stack.insert(stack.end(), o->children.begin(), o->children.end());
  }

  f.instanced.reserve(world.instanced_batches.size() + world.point_batches.size() +
                      world.particle_systems.size());
  for (InstancedBatch& b : world.instanced_batches) {
    if (b.count() == 0) continue;
    bounds = aabb_union(bounds, b.bounds());
    f.instanced.push_back(instanced_draw(b));
  }
  for (PointBatch& p : world.point_batches) {
    if (p.batch.count() == 0) continue;
    bounds = aabb_union(bounds, p.batch.bounds());
    f.instanced.push_back(instanced_draw(p.batch));
  }
  for (ParticleSystem& s : world.particle_systems) {
    if (s.active_count() == 0) continue;
    bounds = aabb_union(bounds, s.bounds());
    f.instanced.push_back(instanced_draw(s.draw_batch()));
  }
  for (LineBatch& l : world.line_batch_list) {
    if (l.vertices().size() <= 1) continue;
    for (const LineVertex& v : l.vertices()) aabb_extend_point(bounds, v.position);
    f.line_batches.push_back({l.shared_vertices(), l.on_top});
  }
  if (!bounds.empty()) f.bounds = bounds;

  f.background = world.background;
  f.key_light_dir = normalize(world.key_light_dir);
  f.key_light_color = world.key_light_color;
  f.ambient = world.ambient;
  f.time_sec = world.time_sec;
  f.post = world.post;
  f.fog = world.fog;
  f.user_uniforms = world.user_uniforms;
  f.shadows = world.shadows;
  f.sky_ambient = world.sky_ambient;
  f.skybox = world.skybox;
  f.quality = world.quality;
  f.line_segments = world.lines;
  f.point_lights = world.point_lights;
  f.spot_lights = world.spot_lights;
  return f;
}

// `box` is grown, not reset, so the caller chooses its starting value. An item whose key the
// lookup does not find is left out of both the list and the box, which keeps the two in step.
std::vector<ShadowCaster> shadow_casters(std::span<const DrawItem> items,
                                         const GpuMeshLookup& lookup, Aabb& box) {
  std::vector<ShadowCaster> out;
  for (const DrawItem& d : items) {
    if (!d.cast_shadow || !d.mesh) continue;
    std::optional<uint32_t> entry = lookup(d.mesh_key);
    if (!entry) continue;
    box = aabb_union(box, aabb_transform(d.mesh->bounds(), d.model_matrix));
    out.push_back({*entry, d.model_matrix});
  }
  return out;
}

}  // namespace vesk3d
