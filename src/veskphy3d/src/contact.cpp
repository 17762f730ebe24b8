// Contact generation of the 3D world: the pair dispatch and the dedicated routines.
#include <cmath>
#include <limits>

#include "pose.h"
#include "veskphy3d/shape.h"

namespace veskphy3d {

using veskgeom::Mat3;
using veskgeom::quat_to_mat3;

namespace {

using Manifold = std::optional<ContactManifold3D>;

// Builds the manifold for the routines that report a single point; whatever is not set here keeps
// the defaults of ContactPoint3D.
ContactManifold3D one_point(Vec3 normal, Vec3 point, float depth) {
  ContactManifold3D m;
  m.normal = normal;
  ContactPoint3D p;
  p.point = point;
  p.depth = depth;
  m.points.push_back(p);
  return m;
}

// An index other than 0 or 1 reads z, so callers must keep k within 0..2.
float component(Vec3 v, int k) { return k == 0 ? v.x : (k == 1 ? v.y : v.z); }
void set_component(Vec3& v, int k, float value) { (k == 0 ? v.x : (k == 1 ? v.y : v.z)) = value; }

// Half the length of the box's shadow on the axis, which must be of unit length. The columns of m
// are the box's own axes. With h = (1, 1, 1) turned 45° about z, the shadow on world x reaches
// 0.707 + 0.707 + 0 = 1.414.
float projected_radius(const Mat3& m, Vec3 h, Vec3 axis) {
  return std::fabs(dot(m.col[0], axis)) * h.x + std::fabs(dot(m.col[1], axis)) * h.y +
         std::fabs(dot(m.col[2], axis)) * h.z;
}

// The normal runs from A to B and the point lies in the middle of the overlap. Radii 1 and 1 with
// centres 1.5 apart give depth 0.5 and a point 1 - 0.25 = 0.75 from A's centre.
Manifold sphere_sphere(Vec3 ca, float ra, Vec3 cb, float rb) {
  Vec3 d = cb - ca;
  float sum = ra + rb;
  float d2 = length_squared(d);
  // Written as a negated less-than so that a NaN distance counts as a miss; spheres that just
  // touch miss as well.
  if (!(d2 < sum * sum)) return std::nullopt;
  float dist = std::sqrt(d2);
  // Centres that almost coincide give no usable direction, and dividing by their distance could
  // produce NaN, so straight up is taken instead.
  Vec3 normal = dist <= 1e-6f ? Vec3{0, 1, 0} : d / dist;
  float depth = sum - dist;
  return one_point(normal, ca + normal * (ra - depth / 2), depth);
}

// A box or capsule's routine run with the box second, turned round for the box first: the
// points move along the routine's normal by their depth (onto B's surface inside A) and the
// normal flips.
Manifold swapped_and_shifted(Manifold m) {
  if (!m) return m;
  // The shift has to come before the flip, because it needs the direction the routine reported.
  // For a sphere of radius 1 whose centre is 0.75 from the box, the point moves 0.25 and ends on
  // the sphere's surface.
  for (ContactPoint3D& p : m->points) p.point += m->normal * p.depth;
  m->normal = -m->normal;
  return m;
}

// Turns a mesh result round for the mesh-first order. Unlike swapped_and_shifted, the points stay
// where they are, on the triangle.
Manifold negated(Manifold m) {
  if (m) m->normal = -m->normal;
  return m;
}

// The general route for pairs without a routine of their own. It sees the shapes solely through
// their support points, so both must be convex, and it yields one point.
Manifold gjk_epa(const Shape3D& a, const Pose3D& pa, const Shape3D& b, const Pose3D& pb) {
  auto support = [&](Vec3 d) { return minkowski_support3d(a, pa, b, pb, d); };
  auto c = veskgeom::gjk3_contact(support);
  if (!c) return std::nullopt;
  return one_point(c->normal, c->point, c->depth);
}

// True when the normal and the position and depth of each point are finite; collide3d uses it to
// filter what dispatch returns.
bool finite(const ContactManifold3D& m) {
  if (!veskgeom::is_finite(m.normal)) return false;
  for (const ContactPoint3D& p : m.points)
    if (!veskgeom::is_finite(p.point) || !std::isfinite(p.depth)) return false;
  return true;
}

// One of the spheres that stand in for a convex shape in trimesh_contact, with its centre in mesh
// space.
struct TestSphere {
  Vec3 centre;
  float radius;
};

// Picks the routine by the two kinds and turns its result so that the normal points from a to b,
// whichever order the routine itself wants. The solver pushes a against that normal and b along
// it.
Manifold dispatch(const Shape3D& a, const Pose3D& pa, const Shape3D& b, const Pose3D& pb) {
  using K = ShapeKind3D;
  const K ka = shape_kind(a), kb = shape_kind(b);
  // These readers use std::get, which throws on the wrong alternative, so each may be called only
  // after the kind has been checked.
  auto sphere = [](const Shape3D& s) { return size_of(std::get<Sphere>(s).radius); };
  auto box = [](const Shape3D& s) { return size_of(std::get<Box>(s).half_extents); };
  auto mesh = [](const Shape3D& s) -> const veskgeom::TriMesh* {
    return std::get<TriMesh>(s).mesh.get();
  };
  // Meshes are settled before anything else because shape3d_support has no real answer for them,
  // so they must not fall through to gjk_epa. A mesh against a hull or another mesh, or a null
  // mesh pointer, gives no contact.
  if (kb == K::TriMesh) {
    if (ka == K::ConvexHull || ka == K::TriMesh || !mesh(b)) return std::nullopt;
    return trimesh_contact(a, pa, *mesh(b), pb);
  }
  if (ka == K::TriMesh) {
    // Mesh against mesh has already returned above, so a hull is the one kind left to refuse.
    if (kb == K::ConvexHull || !mesh(a)) return std::nullopt;
    return negated(trimesh_contact(b, pb, *mesh(a), pa));
  }
  if (ka == K::Sphere && kb == K::Sphere)
    return sphere_sphere(pa.position, sphere(a), pb.position, sphere(b));
  if (ka == K::Sphere && kb == K::Box)
    return sphere_box_contact(pa.position, sphere(a), pb, box(b));
  if (ka == K::Box && kb == K::Sphere)
    return swapped_and_shifted(sphere_box_contact(pb.position, sphere(b), pa, box(a)));
  if (ka == K::Box && kb == K::Box) return box_box_contact(pa, box(a), pb, box(b));
  if (ka == K::Capsule && kb == K::Box) {
    const Capsule& c = std::get<Capsule>(a);
    return capsule_box_contact(pa, c.half_height, c.radius, pb, box(b));
  }
  if (ka == K::Box && kb == K::Capsule) {
    const Capsule& c = std::get<Capsule>(b);
    return swapped_and_shifted(capsule_box_contact(pb, c.half_height, c.radius, pa, box(a)));
  }
  // What is left is sphere with capsule, capsule with capsule, and a hull with any kind but a
  // mesh.
  return gjk_epa(a, pa, b, pb);
}

}  // namespace

std::optional<ContactManifold3D> collide3d(const Shape3D& a, const Pose3D& pose_a,
                                           const Shape3D& b, const Pose3D& pose_b) {
  Manifold m = dispatch(a, pose_a, b, pose_b);
  // One value that is not finite discards the whole manifold, so the solver never receives it.
  if (m && !finite(*m)) return std::nullopt;
  return m;
}

// Works in the box's local space, where the nearest point is a plain clamp. The normal runs from
// the sphere to the box and the point lies on the box's surface.
std::optional<ContactManifold3D> sphere_box_contact(Vec3 centre, float radius,
                                                    const Pose3D& box_pose, Vec3 half_extents) {
  const float r = size_of(radius);
  const Vec3 h = size_of(half_extents);
  const Vec3 c = to_local(box_pose, centre);
  const Vec3 q = clamp_point_to_box(c, h);
  const float d2 = length_squared(c - q);
  if (!(d2 < r * r)) return std::nullopt;
  Vec3 normal, point;
  float depth;
  // A centre outside the box has a distinct nearest point, which gives the direction. At 1e-4 or
  // closer the centre counts as inside, and the nearest face has to supply the normal.
  if (d2 > 1e-8f) {
    float dist = std::sqrt(d2);
    normal = (q - c) / dist;
    depth = r - dist;
    point = q;
  } else {
    // The distance from the centre to the nearer face on each axis. With h = (1, 1, 1) and c =
    // (0.5, 0.2, -0.9) the gaps are 0.5, 0.8 and 0.1, so z is chosen; equal gaps prefer x, then y.
    Vec3 gap{h.x - std::fabs(c.x), h.y - std::fabs(c.y), h.z - std::fabs(c.z)};
    int k = gap.y >= gap.x && gap.x <= gap.z ? 0 : (gap.y <= gap.z ? 1 : 2);
    bool positive = component(c, k) >= 0;
    normal = {0, 0, 0};
    // The normal points inwards from the chosen face, so the sphere, pushed against it, leaves
    // through that face.
    set_component(normal, k, positive ? -1.0f : 1.0f);
    point = c;
    set_component(point, k, positive ? component(h, k) : -component(h, k));
    // The whole sphere has to pass the face, so the gap adds to the radius: radius 0.5 and gap 0.1
    // give depth 0.6.
    depth = r + component(gap, k);
  }
  return one_point(veskgeom::vec3_normalize_or_zero(direction_to_world(box_pose, normal)),
                   to_world(box_pose, point), depth);
}

// Reduces the capsule to one sphere: it picks the candidate point of the core segment nearest to
// the box and hands it to sphere_box_contact. The segment runs along the capsule's local y.
std::optional<ContactManifold3D> capsule_box_contact(const Pose3D& capsule_pose,
                                                     float half_height, float radius,
                                                     const Pose3D& box_pose, Vec3 half_extents) {
  const float hh = size_of(half_height);
  const Vec3 h = size_of(half_extents);
  const Vec3 p0 = to_world(capsule_pose, {0, -hh, 0});
  const Vec3 p1 = to_world(capsule_pose, {0, hh, 0});
  const Vec3 a0 = to_local(box_pose, p0), a1 = to_local(box_pose, p1);
  const Vec3 span = a1 - a0;
  float best_t = 0, best_d2 = std::numeric_limits<float>::infinity();
  bool have = false;
  auto consider = [&](float t) {
    Vec3 p = a0 + span * t;
    float d2 = length_squared(p - clamp_point_to_box(p, h));
    // The first candidate is taken whatever its distance, even NaN. Later ones must be strictly
    // nearer, so on a tie the earlier call wins, with the ends ahead of the middle.
    if (!have || d2 < best_d2) {
      best_t = t;
      best_d2 = d2;
      have = true;
    }
  };
  auto clamp01 = [](float t) { return t > 0 ? (t < 1 ? t : 1) : 0; };  // NaN → 0
  consider(0);
  consider(1);
  consider(0.5f);
  for (int k = 0; k < 3; ++k) {
    float s = component(span, k), o = component(a0, k), hk = component(h, k);
    // A segment almost parallel to this pair of faces would divide by nearly zero, so its
    // crossings are left out.
    if (!(std::fabs(s) > 1e-6f)) continue;
    // Where the segment crosses the two face planes of this axis. From y = 3 to y = 0 with half
    // extent 1, s is -3, the upper plane is met at t = (1 - 3) / -3 = 0.667, and the lower one at
    // 1.33 is clamped to 1.
    consider(clamp01((-hk - o) / s));
    consider(clamp01((hk - o) / s));
  }
  // The same t serves in world space, since a rigid pose keeps proportions along a segment;
  // sphere_box_contact goes into box space by itself.
  return sphere_box_contact(p0 + (p1 - p0) * best_t, radius, box_pose, h);
}

// Looks for the face axis with the least overlap, makes that face the reference, and tests the
// corners of the other box's facing side against it. Returns at most four points, which is what
// the solver's Constraint has room for.
std::optional<ContactManifold3D> box_box_contact(const Pose3D& pose_a, Vec3 half_a,
                                                 const Pose3D& pose_b, Vec3 half_b) {
  const Vec3 ha = size_of(half_a), hb = size_of(half_b);
  const Mat3 ra = quat_to_mat3(pose_a.rotation), rb = quat_to_mat3(pose_b.rotation);
  const Vec3 d = pose_b.position - pose_a.position;

  float best = std::numeric_limits<float>::infinity();
  int best_axis = -1;  // 0..2 columns of A, 3..5 columns of B
  for (int i = 0; i < 6; ++i) {
    Vec3 axis = i < 3 ? ra.col[i] : rb.col[i - 3];
    // Reach of A plus reach of B less the distance of the centres along the axis: 1 + 1 - 1.5 =
    // 0.5. Zero, negative or NaN ends the search, because one separating axis is enough.
    float overlap = projected_radius(ra, ha, axis) + projected_radius(rb, hb, axis) -
                    std::fabs(dot(d, axis));
    if (!(overlap > 0)) return std::nullopt;
    // An axis of B must win by more than 1e-4. Parallel boxes have equal overlaps on both sets,
    // and without the margin rounding could switch the reference box from step to step.
    if (i < 3 ? overlap < best : overlap < best - 1e-4f) {
      best = overlap;
      best_axis = i;
    }
  }
  // Infinite half extents give an infinite overlap, which passes the test above but never beats
  // the starting value.
  if (best_axis < 0) return std::nullopt;
  const bool a_is_reference = best_axis < 3;
  const int k = a_is_reference ? best_axis : best_axis - 3;
  const Vec3 axis = a_is_reference ? ra.col[k] : rb.col[k];
  const Vec3 normal = dot(d, axis) >= 0 ? axis : -axis;

  const Pose3D& ref = a_is_reference ? pose_a : pose_b;
  const Pose3D& inc = a_is_reference ? pose_b : pose_a;
  const Vec3 ref_half = a_is_reference ? ha : hb;
  const Vec3 inc_half = a_is_reference ? hb : ha;
  // Points out of the reference box towards the incident one, whichever of them is A.
  const Vec3 clip_normal = a_is_reference ? normal : -normal;

  // The incident face: the one turned most against the clip normal.
  const Vec3 n_inc = direction_to_local(inc, clip_normal);
  int face_axis = 0;
  if (std::fabs(n_inc.y) > std::fabs(component(n_inc, face_axis))) face_axis = 1;
  if (std::fabs(n_inc.z) > std::fabs(component(n_inc, face_axis))) face_axis = 2;
  // Of the two faces on this axis, takes the one whose outward side looks against the clip normal:
  // a positive component selects the negative face.
  const float f = component(n_inc, face_axis) > 0 ? -component(inc_half, face_axis)
                                                  : component(inc_half, face_axis);
  const float hx = inc_half.x, hy = inc_half.y, hz = inc_half.z;
  Vec3 corners[4];
  if (face_axis == 0) {
    corners[0] = {f, -hy, -hz}, corners[1] = {f, hy, -hz}, corners[2] = {f, hy, hz},
    corners[3] = {f, -hy, hz};
  } else if (face_axis == 1) {
    corners[0] = {-hx, f, -hz}, corners[1] = {hx, f, -hz}, corners[2] = {hx, f, hz},
    corners[3] = {-hx, f, hz};
  } else {
    corners[0] = {-hx, -hy, f}, corners[1] = {hx, -hy, f}, corners[2] = {hx, hy, f},
    corners[3] = {-hx, hy, f};
  }

  // Tells which of the two faces on axis k is the reference face, as a sign in the reference box's
  // own space.
  const float s = component(direction_to_local(ref, clip_normal), k) >= 0 ? 1.0f : -1.0f;
  const float h = component(ref_half, k);
  ContactManifold3D m;
  m.normal = normal;
  for (Vec3 corner : corners) {
    Vec3 p = to_local(ref, to_world(inc, corner));
    // How far the corner lies behind the reference face; with h = 1, s = 1 and a coordinate of
    // 0.75 it is 0.25. This must be read before p is clamped and moved onto the face.
    float depth = h - s * component(p, k);
    if (!(depth > 0)) continue;
    // Brings a corner that overhangs sideways back to the edge of the reference face, so that the
    // reported point lies on the box.
    p = clamp_point_to_box(p, ref_half);
    set_component(p, k, s * h);
    ContactPoint3D cp;
    cp.point = to_world(ref, p);
    cp.depth = depth;
    m.points.push_back(cp);
  }
  // With no corner behind the face, the overlap found on the axis still gives one contact, halfway
  // between the centres.
  if (m.points.empty()) {
    ContactPoint3D cp;
    cp.point = (pose_a.position + pose_b.position) * 0.5f;
    cp.depth = best;
    m.points.push_back(cp);
  }
  return m;
}

// Tests up to three spheres standing in for the shape against the triangles near it and keeps the
// single deepest hit. The normal runs from the convex shape to the mesh.
std::optional<ContactManifold3D> trimesh_contact(const Shape3D& convex, const Pose3D& pose,
                                                 const veskgeom::TriMesh& mesh,
                                                 const Pose3D& mesh_pose) {
  const ShapeKind3D kind = shape_kind(convex);
  if (kind != ShapeKind3D::Sphere && kind != ShapeKind3D::Box && kind != ShapeKind3D::Capsule)
    return std::nullopt;
  if (mesh.nodes.empty()) return std::nullopt;

  // The shape's world box, taken into mesh space and bounded again.
  const Aabb world = shape3d_aabb(convex, pose);
  Aabb query = Aabb::empty();
  for (int i = 0; i < 8; ++i) {
    // The low three bits of i choose max or min per axis: i = 5 takes max x, min y and max z.
    Vec3 p = to_local(mesh_pose, {i & 1 ? world.max.x : world.min.x,
                                  i & 2 ? world.max.y : world.min.y,
                                  i & 4 ? world.max.z : world.min.z});
    query = veskgeom::aabb3_union(query, {p, p});
  }

  TestSphere spheres[3];
  int count = 1;
  const Vec3 centre = to_local(mesh_pose, pose.position);
  if (kind == ShapeKind3D::Sphere) {
    spheres[0] = {centre, size_of(std::get<Sphere>(convex).radius)};
  } else if (kind == ShapeKind3D::Box) {
    Vec3 h = size_of(std::get<Box>(convex).half_extents);
    // A box is represented by the largest sphere about its centre that fits inside: half extents
    // (2, 0.5, 1) give radius 0.5.
    spheres[0] = {centre, std::fmin(h.x, std::fmin(h.y, h.z))};
  } else {
    const Capsule& c = std::get<Capsule>(convex);
    float hh = size_of(c.half_height), r = size_of(c.radius);
    Vec3 e0 = to_local(mesh_pose, to_world(pose, {0, -hh, 0}));
    Vec3 e1 = to_local(mesh_pose, to_world(pose, {0, hh, 0}));
    spheres[0] = {e0, r};
    spheres[1] = {(e0 + e1) * 0.5f, r};
    spheres[2] = {e1, r};
    count = 3;
  }

  float best_depth = 0;
  Vec3 best_normal{0, 1, 0}, best_point{0, 0, 0};
  veskgeom::tri_mesh_query_box(mesh, query, [&](uint32_t t) {
    veskgeom::Triangle tri = veskgeom::tri_mesh_triangle(mesh, t);
    for (int i = 0; i < count; ++i) {
      const TestSphere& s = spheres[i];
      Vec3 q = veskgeom::closest_point_on_triangle(s.centre, tri.a, tri.b, tri.c);
      float d2 = length_squared(s.centre - q);
      if (!(d2 < s.radius * s.radius)) continue;
      float dist = std::sqrt(d2);
      float depth = s.radius - dist;
      // Starting from zero and asking for strictly more keeps the first triangle visited among
      // equal depths, and drops NaN.
      if (!(depth > best_depth)) continue;
      best_depth = depth;
      best_point = q;
      // With the centre on the triangle there is no direction to it, so the winding decides: the
      // shape is pushed out on the side the triangle's normal faces.
      best_normal = dist <= 1e-6f
                        ? -veskgeom::vec3_normalize_or_zero(cross(tri.b - tri.a, tri.c - tri.a))
                        : (q - s.centre) / dist;
    }
  });
  // Also covers the case of no hit, where the depth is still zero.
  if (!(best_depth > 1e-4f)) return std::nullopt;
  return one_point(veskgeom::vec3_normalize_or_zero(direction_to_world(mesh_pose, best_normal)),
                   to_world(mesh_pose, best_point), best_depth);
}

}  // namespace veskphy3d
