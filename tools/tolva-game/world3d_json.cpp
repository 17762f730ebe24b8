// The 3D world files of tolva-game. As for 2D worlds, every field is checked by name and
// type, and an unknown field is refused.
#include "world3d_json.h"

#include <limits>

#include "json_fields.h"

namespace tolva_game {

using nlohmann::json;
using veskphy3d::BodyDesc3D;
using veskphy3d::Shape3D;
using veskphy3d::Vec3;
using vesk_pal::fail;
using vesk_pal::Result;

namespace {

// Points of one hull, and vertices and triangles of one mesh: far beyond any game body, and
// small enough that a hostile file cannot make a step take minutes.
constexpr std::size_t kMaxHullPoints = 4096;
// 1,048,576, applied separately to the vertices and to the triangles.
constexpr std::size_t kMaxMeshItems = 1 << 20;

// The size is tested before the elements, so v[0] to v[2] exist when they are read. Integers and
// fractions both count as numbers; a quoted number does not. It also serves as the vector reader
// that read_world3d_file hands on.
Result<Vec3> triple(const json& v, const std::string& where) {
  if (!v.is_array() || v.size() != 3 || !v[0].is_number() || !v[1].is_number() ||
      !v[2].is_number())
    return fail(where + ": expected [x, y, z]");
  return Vec3{to_f32(v[0]), to_f32(v[1]), to_f32(v[2])};
}

// Shared by hulls and meshes, each with its own limit in `most`. Errors carry the index of the bad
// point, such as "hull[5]: expected [x, y, z]".
Result<std::vector<Vec3>> points(const json& v, const std::string& where, std::size_t most) {
  if (!v.is_array()) return fail(where + ": expected a list of [x, y, z]");
  // Comes before the reserve, so the limit also bounds the memory set aside.
  if (v.size() > most) return fail(where + ": at most " + std::to_string(most) + " points");
  std::vector<Vec3> out;
  out.reserve(v.size());
  for (std::size_t i = 0; i < v.size(); ++i) {
    auto p = triple(v[i], where + "[" + std::to_string(i) + "]");
    if (!p) return fail(p.error());
    out.push_back(*p);
  }
  return out;
}

// Collects both lists first and builds the mesh after the loop, because the two keys may come in
// either order and the build needs both.
Result<Shape3D> mesh(const json& v, const std::string& where) {
  if (!v.is_object()) return fail(where + ": expected {\"positions\":…,\"triangles\":…}");
  std::vector<Vec3> positions;
  std::vector<std::array<uint32_t, 3>> triangles;
  for (auto it = v.begin(); it != v.end(); ++it) {
    const std::string at = where + "." + it.key();
    if (it.key() == "positions") {
      auto p = points(it.value(), at, kMaxMeshItems);
      if (!p) return fail(p.error());
      positions = std::move(*p);
    } else if (it.key() == "triangles") {
      const json& t = it.value();
      if (!t.is_array()) return fail(at + ": expected a list of [a, b, c]");
      if (t.size() > kMaxMeshItems)
        return fail(at + ": at most " + std::to_string(kMaxMeshItems) + " triangles");
      for (std::size_t i = 0; i < t.size(); ++i) {
        const std::string ti = at + "[" + std::to_string(i) + "]";
        if (!t[i].is_array() || t[i].size() != 3) return fail(ti + ": expected [a, b, c]");
        std::array<uint32_t, 3> tri{};
        for (std::size_t k = 0; k < 3; ++k) {
          // The upper bound is the largest uint32_t, 4294967295, so the cast below loses nothing.
          // Negative numbers are refused rather than wrapped.
          auto n = integer(t[i][k], ti, 0, std::numeric_limits<uint32_t>::max());
          if (!n) return fail(n.error());
          tri[k] = static_cast<uint32_t>(*n);
        }
        triangles.push_back(tri);
      }
    } else {
      return fail(where + ": unknown field \"" + it.key() + "\"");
    }
  }
  // Both lists are moved into the builder and must not be used after this.
  return Shape3D{veskphy3d::TriMesh{veskgeom::tri_mesh_build(std::move(positions),
                                                             std::move(triangles))}};
}

// The single key names the kind and its value holds the measures. Requiring exactly one key
// refuses both {} and an object that names two shapes. An unknown kind reaches the last line and
// gets the same list of forms.
Result<Shape3D> shape(const json& v, const std::string& where) {
  constexpr const char* kForms =
      ": expected one of {\"sphere\":r}, {\"box\":[hx,hy,hz]}, {\"capsule\":[half_height,r]}, "
      "{\"hull\":[[x,y,z],…]}, {\"mesh\":{\"positions\":…,\"triangles\":…}}";
  if (!v.is_object() || v.size() != 1) return fail(where + kForms);
  const std::string kind = v.begin().key();
  const json& p = v.begin().value();
  const std::string at = where + "." + kind;
  if (kind == "sphere") {
    auto r = number(p, at);
    if (!r) return fail(r.error());
    return Shape3D{veskphy3d::Sphere{*r}};
  }
  if (kind == "box") {
    auto h = triple(p, at);
    if (!h) return fail(h.error());
    return Shape3D{veskphy3d::Box{*h}};
  }
  if (kind == "capsule") {
    // The length is tested first so that p[0] and p[1] exist. The half height comes before the
    // radius: [1, 0.5] is half height 1, radius 0.5.
    if (!p.is_array() || p.size() != 2 || !p[0].is_number() || !p[1].is_number())
      return fail(at + ": expected [half_height, r]");
    return Shape3D{veskphy3d::Capsule{to_f32(p[0]), to_f32(p[1])}};
  }
  if (kind == "hull") {
    // The points are kept in file order; no hull is computed at this stage.
    auto pts = points(p, at, kMaxHullPoints);
    if (!pts) return fail(pts.error());
    return Shape3D{veskphy3d::ConvexHull{std::move(*pts)}};
  }
  if (kind == "mesh") return mesh(p, at);
  return fail(where + kForms);
}

// Lays the fields found over a default BodyDesc3D. No field is required here, so {} gives a body
// made of defaults, whereas the 2D reader insists on a shape and a position.
Result<BodyDesc3D> body(const json& v, const std::string& where) {
  if (!v.is_object()) return fail(where + ": expected an object");
  BodyDesc3D d;
  for (auto it = v.begin(); it != v.end(); ++it) {
    const std::string& key = it.key();
    const json& f = it.value();
    const std::string at = where + "." + key;
    // These helpers capture the current value and its path by reference, so they are made anew for
    // each field. Each passes on the result of store, which the check at the end of the loop turns
    // into an error.
    auto num = [&](float& out) { return store(out, number(f, at)); };
    auto flag = [&](bool& out) { return store(out, truth(f, at)); };
    auto vec = [&](Vec3& out) { return store(out, triple(f, at)); };
    // Starts as true for the branches that do their own checking and return directly, rotation and
    // lock_rotation.
    Result<bool> ok = true;
    if (key == "name") {
      ok = store(d.name, text(f, at));
    } else if (key == "kind") {
      ok = store(d.kind, body_kind(f, at));
    } else if (key == "shape") {
      ok = store(d.shape, shape(f, at));
    } else if (key == "position") {
      ok = vec(d.position);
    } else if (key == "rotation") {
      // A quaternion with w last, so no rotation is [0, 0, 0, 1]. Putting w first would still pass
      // this check but mean another rotation.
      if (!f.is_array() || f.size() != 4 || !f[0].is_number() || !f[1].is_number() ||
          !f[2].is_number() || !f[3].is_number())
        return fail(at + ": expected [x, y, z, w]");
      d.rotation = {to_f32(f[0]), to_f32(f[1]), to_f32(f[2]), to_f32(f[3])};
    } else if (key == "linear_velocity") {
      ok = vec(d.linear_velocity);
    } else if (key == "angular_velocity") {
      ok = vec(d.angular_velocity);
    } else if (key == "linear_damping") {
      ok = num(d.linear_damping);
    } else if (key == "angular_damping") {
      ok = num(d.angular_damping);
    } else if (key == "gravity_scale") {
      ok = num(d.gravity_scale);
    } else if (key == "density") {
      ok = num(d.density);
    } else if (key == "friction") {
      ok = num(d.friction);
    } else if (key == "restitution") {
      ok = num(d.restitution);
    } else if (key == "lock_rotation") {
      // One flag per axis, in the order x, y, z; [true, false, true] leaves only y free to turn.
      // Numbers such as 0 and 1 are refused.
      if (!f.is_array() || f.size() != 3 || !f[0].is_boolean() || !f[1].is_boolean() ||
          !f[2].is_boolean())
        return fail(at + ": expected [bx, by, bz] of true or false");
      d.lock_rotation_x = f[0].get<bool>();
      d.lock_rotation_y = f[1].get<bool>();
      d.lock_rotation_z = f[2].get<bool>();
    } else if (key == "sensor") {
      ok = flag(d.sensor);
    } else if (key == "group") {
      ok = store(d.group, bits(f, at));
    } else if (key == "mask") {
      ok = store(d.mask, bits(f, at));
    } else {
      return fail(where + ": unknown field \"" + key + "\"");
    }
    // The one exit for errors stored in `ok`. A new branch only has to assign its result there.
    if (!ok) return fail(ok.error());
  }
  return d;
}

}  // namespace

// The reading of the outer object is shared with the 2D files through the template; the 3D part is
// the two readers passed in, triple for vectors and body for bodies.
Result<World3DFile> read_world3d_file(const std::string& path) {
  return read_world_object<World3DFile>(path, triple, body);
}

// Works on a const file and copies from it, so one file can be built into several separate worlds.
// Bodies are added in file order, after the settings. A World3DFile left at its defaults gives 4
// substeps and 6 iterations.
veskphy3d::PhysicsWorld3D build_world3d(const World3DFile& file) {
  veskphy3d::PhysicsWorld3D world(file.gravity);
  world.substeps = file.substeps;
  world.iterations = file.iterations;
  for (const BodyDesc3D& d : file.bodies) world.add_body(d);
  return world;
}

}  // namespace tolva_game
