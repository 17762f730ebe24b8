// Ray picking on worlds and frames.
#include "vesk3d/world/pick.h"

#include <cmath>

#include "vesk3d/world/frame.h"

namespace vesk3d {

// Finds what lies under a screen point by casting a ray through the camera. Each candidate mesh
// gets the ray moved into its own space, where a box test rejects it early before its triangles
// are tried. The nearest distance so far is handed to the next mesh, so later ones must beat it.
// One entry point walks the live world and also gives name and normal; the other uses the draw
// items stored in a frame.
std::pair<bool, float> ray_aabb_slab(const Vec3& origin, const Vec3& direction, const Aabb& box) {
  float tmin = -INFINITY, tmax = INFINITY;
  for (size_t i = 0; i < 3; ++i) {
    // A ray parallel to this pair of faces never crosses them, so it only has to start between
    // them; dividing by a near-zero component is avoided.
    if (std::fabs(direction[i]) < 1e-12f) {
      if (!(origin[i] >= box.min[i] && origin[i] <= box.max[i])) return {false, 0};
      continue;
    }
    float t1 = (box.min[i] - origin[i]) / direction[i];
    float t2 = (box.max[i] - origin[i]) / direction[i];
    // Ordering the two crossings handles either direction: from x = 5 with direction -1, a box
    // from 0 to 1 gives 5 and 4, so entry is 4 and exit 5.
    tmin = std::fmax(tmin, std::fmin(t1, t2));
    tmax = std::fmin(tmax, std::fmax(t1, t2));
  }
  // An origin inside the box has a negative entry, reported as 0; a box wholly behind fails on
  // tmax.
  if (tmax >= tmin && tmax >= 0) return {true, std::fmax(tmin, 0.0f)};
  return {false, 0};
}

std::optional<float> ray_triangle(const Ray& ray, const Vec3& p0, const Vec3& p1, const Vec3& p2) {
  Vec3 e1 = p1 - p0, e2 = p2 - p0;
  Vec3 p = cross(ray.direction, e2);
  float det = dot(e1, p);
  // Taking the absolute value accepts triangles from both sides. The negated comparisons here and
  // below also reject NaN.
  if (!(std::fabs(det) >= 1e-12f)) return std::nullopt;
  Vec3 s = ray.origin - p0;
  float u = dot(s, p) / det;
  if (!(u >= 0 && u <= 1)) return std::nullopt;
  Vec3 q = cross(s, e1);
  float v = dot(ray.direction, q) / det;
  if (!(v >= 0) || !(u + v <= 1)) return std::nullopt;
  float t = dot(e2, q) / det;
  if (!(t > 1e-6f)) return std::nullopt;
  return t;
}

namespace {

struct MeshHit {
  float distance;
  size_t triangle;
};

// The nearest triangle of `mesh` under `world_ray` (given in the mesh's space by `inverse`) that
// is nearer than `best` (+∞ before the first hit); a later triangle must be strictly nearer, so
// on a shared edge the first tested wins.
std::optional<MeshHit> ray_mesh(const Ray& world_ray, const Mat4& inverse, const Mesh& mesh,
                                float best) {
  // The direction keeps the matrix's scale, so distances stay world distances.
  Ray local{mat4_transform_point(inverse, world_ray.origin),
            mat4_transform_dir(inverse, world_ray.direction)};
  auto [box_hit, entry] = ray_aabb_slab(local.origin, local.direction, mesh.bounds());
  // The slack keeps rounding in the box test from discarding a mesh whose triangle is in fact
  // slightly nearer.
  if (!box_hit || !(entry <= best * 1.0001f + 0.001f)) return std::nullopt;
  std::optional<MeshHit> hit;
  size_t n = mesh.positions.size();
  for (size_t t = 0; t < mesh.triangle_count(); ++t) {
    uint32_t i0 = mesh.indices[3 * t], i1 = mesh.indices[3 * t + 1], i2 = mesh.indices[3 * t + 2];
    if (i0 >= n || i1 >= n || i2 >= n) continue;
    std::optional<float> d = ray_triangle(local, mesh.positions[i0], mesh.positions[i1], mesh.positions[i2]);
    if (d && *d < best) {
      best = *d;
      hit = MeshHit{*d, t};
    }
  }
  return hit;
}

}  // namespace

std::optional<WorldHit> raycast(World3D& world, float ndc_x, float ndc_y, float aspect) {
  CameraBlock cam = camera_matrices(world.camera, aspect);
  std::optional<Ray> ray = screen_ray(cam.view, cam.proj, ndc_x, ndc_y);
  if (!ray) return std::nullopt;
  // The inverses below come from world matrices, which must be current.
  world.update_transforms();
  std::optional<WorldHit> best;
  std::vector<ObjectId> stack(world.roots().begin(), world.roots().end());
  while (!stack.empty()) {
    ObjectId id = stack.back();
    stack.pop_back();
    const WorldObject* o = world.object(id);
    if (!o || !o->visible) continue;
    // A mesh that cannot be picked is skipped, but its children are still visited.
    if (o->mesh && o->mesh->pickable) {
      if (std::optional<Mat4> inv = mat4_affine_inverse(o->world_matrix)) {
        const Mesh& mesh = *o->mesh->mesh;
        if (auto hit = ray_mesh(*ray, *inv, mesh, best ? best->distance : INFINITY)) {
          auto [p0, p1, p2] = mesh_triangle(mesh, hit->triangle);
          Vec3 n = normalize(cross(p1 - p0, p2 - p0));
          // The normal matrix, unlike the world matrix, keeps the normal perpendicular to the
          // surface under uneven scale.
          auto rows = normal_matrix(o->world_matrix);
          Vec3 wn{rows[0][0] * n[0] + rows[0][1] * n[1] + rows[0][2] * n[2],
                  rows[1][0] * n[0] + rows[1][1] * n[1] + rows[1][2] * n[2],
                  rows[2][0] * n[0] + rows[2][1] * n[1] + rows[2][2] * n[2]};
          best = WorldHit{o->name, id, hit->distance, ray->origin + ray->direction * hit->distance,
                          normalize(wn)};
        }
      }
    }
    stack.insert(stack.end(), o->children.begin(), o->children.end());
  }
  return best;
}

// Uses only the frame's mesh draws, so objects culled or hidden when it was built cannot be hit,
// and matrices are those of that moment. Instanced batches and lines are not tested.
FrameHit frame_raycast(const RenderFrame& frame, float ndc_x, float ndc_y) {
  FrameHit out;
  std::optional<Ray> ray = screen_ray(frame.camera.view, frame.camera.proj, ndc_x, ndc_y);
  if (!ray) return out;
  for (const DrawItem& d : frame.draws) {
    if (!d.pickable || !d.mesh) continue;
    std::optional<Mat4> inv = mat4_affine_inverse(d.model_matrix);
    if (!inv) continue;
    if (auto hit = ray_mesh(*ray, *inv, *d.mesh, out.hit ? out.distance : INFINITY)) {
      out = {true, d.object_index, hit->distance, ray->origin + ray->direction * hit->distance};
    }
  }
  return out;
}

}  // namespace vesk3d
