// The JSON files of tolva-game: worlds of bodies and single placed shapes. Every field is
// checked by name and type; an unknown field is refused so that a misspelt one is not
// silently left at its default.
#include "world_json.h"

#include <limits>

#include "json_fields.h"

namespace tolva_game {

using nlohmann::json;
using veskphy2d::BodyDesc2D;
using veskphy2d::Shape2D;
using veskphy2d::Vec2;
using vesk_pal::fail;
using vesk_pal::Result;

namespace {


// Reads coordinates as well as the two measures of a box or capsule. The size test comes first, so
// v[0] and v[1] exist when their types are looked at.
Result<Vec2> pair(const json& v, const std::string& where) {
  if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number())
    return fail(where + ": expected [x, y]");
  return Vec2{to_f32(v[0]), to_f32(v[1])};
}

// Used for the shape of a body and for that of a shape file; `where` carries the path so far, and
// the kind is added to it for errors inside the value. Exactly one key is allowed, so an object
// naming both a circle and a box is refused instead of one being picked.
Result<Shape2D> shape(const json& v, const std::string& where) {
  constexpr const char* kForms =
      ": expected one of {\"circle\":r}, {\"box\":[hw,hh]}, {\"capsule\":[half_length,r]}, "
      "{\"polygon\":[[x,y],…]}, {\"segment\":[[ax,ay],[bx,by]]}";
  if (!v.is_object() || v.size() != 1) return fail(where + kForms);
  const std::string kind = v.begin().key();
  const json& p = v.begin().value();
  const std::string at = where + "." + kind;
  if (kind == "circle") {
    auto r = number(p, at);
    if (!r) return fail(r.error());
    return Shape2D{veskphy2d::Circle{*r}};
  }
  // Both kinds hold two numbers, so they share one read and differ only in meaning. [2, 0.5] is a
  // box of half width 2 and half height 0.5, or a capsule of half length 2 and radius 0.5.
  if (kind == "box" || kind == "capsule") {
    auto xy = pair(p, at);
    if (!xy) return fail(xy.error());
    if (kind == "box") return Shape2D{veskphy2d::Box{xy->x, xy->y}};
    return Shape2D{veskphy2d::Capsule{xy->x, xy->y}};
  }
  if (kind == "polygon") {
    if (!p.is_array()) return fail(at + ": expected a list of [x, y]");
    veskphy2d::Polygon polygon;
    // Vertices keep the order of the file, and a bad one is named by its index, as in
    // "polygon[3]".
    for (std::size_t i = 0; i < p.size(); ++i) {
      auto xy = pair(p[i], at + "[" + std::to_string(i) + "]");
      if (!xy) return fail(xy.error());
      polygon.vertices.push_back(*xy);
    }
    return Shape2D{std::move(polygon)};
  }
  if (kind == "segment") {
    // Only the outer length is checked here, so that p[0] and p[1] exist; pair checks each end
    // point and names it in its error.
    if (!p.is_array() || p.size() != 2) return fail(at + ": expected [[ax, ay], [bx, by]]");
    auto a = pair(p[0], at + "[0]");
    if (!a) return fail(a.error());
    auto b = pair(p[1], at + "[1]");
    if (!b) return fail(b.error());
    return Shape2D{veskphy2d::Segment{*a, *b}};
  }
  return fail(where + kForms);
}

// Lays the fields found over a default BodyDesc2D. Shape and position are required, and the rest
// keep their defaults when absent.
Result<BodyDesc2D> body(const json& v, const std::string& where) {
  if (!v.is_object()) return fail(where + ": expected an object");
  BodyDesc2D d;
  // The descriptor is filled with defaults from the start, so it cannot show whether a key was
  // present; these flags record it.
  bool has_shape = false, has_position = false;
  for (auto it = v.begin(); it != v.end(); ++it) {
    const std::string& key = it.key();
    const json& f = it.value();
    const std::string at = where + "." + key;
    auto num = [&](float& out) { return store(out, number(f, at)); };
    auto flag = [&](bool& out) { return store(out, truth(f, at)); };
    auto vec = [&](Vec2& out) { return store(out, pair(f, at)); };
    // Stays true for the name and shape branches, which return their own errors, and takes the
    // result of store in the others.
    Result<bool> ok = true;
    if (key == "name") {
      if (!f.is_string()) return fail(at + ": expected a text");
      d.name = f.get<std::string>();
    } else if (key == "shape") {
      auto s = shape(f, at);
      if (!s) return fail(s.error());
      d.shape = std::move(*s);
      has_shape = true;
    } else if (key == "position") {
      ok = vec(d.position);
      // Set even when the vector was malformed. That does no harm, because the check of `ok` below
      // returns before the flag is looked at.
      has_position = true;
    } else if (key == "velocity") {
      ok = vec(d.velocity);
    } else if (key == "layer") {
      ok = store(d.layer, bits(f, at));
    } else if (key == "mask") {
      ok = store(d.mask, bits(f, at));
    } else if (key == "angle") {
      ok = num(d.angle);
    } else if (key == "angular_velocity") {
      ok = num(d.angular_velocity);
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
    } else if (key == "fixed_rotation") {
      ok = flag(d.fixed_rotation);
    } else if (key == "ccd") {
      ok = flag(d.ccd);
    } else if (key == "is_trigger") {
      ok = flag(d.is_trigger);
    } else if (key == "kind") {
      ok = store(d.kind, body_kind(f, at));
    } else {
      return fail(where + ": unknown field \"" + key + "\"");
    }
    if (!ok) return fail(ok.error());
  }
  // Tested after the loop, since keys may come in any order. A field that is present but wrong has
  // already been reported by then, so "missing" means the key is not there.
  if (!has_shape) return fail(where + ": missing field \"shape\"");
  if (!has_position) return fail(where + ": missing field \"position\"");
  return d;
}

}  // namespace

// Differs from the 3D reader only in the file type and in the two readers given to the template:
// pair for vectors, body for bodies.
Result<WorldFile> read_world_file(const std::string& path) {
  return read_world_object<WorldFile>(path, pair, body);
}

// Uses the same shape reader as the bodies, so both kinds of file accept the same five forms. Only
// the shape is required; position and angle keep the defaults of PlacedShape when left out.
Result<PlacedShape> read_shape_file(const std::string& path) {
  auto doc = read_json(path);
  if (!doc) return fail(doc.error());
  if (!doc->is_object()) return fail(path + ": expected an object");
  PlacedShape placed;
  bool has_shape = false;
  for (auto it = doc->begin(); it != doc->end(); ++it) {
    const std::string& key = it.key();
    if (key == "shape") {
      // The path of the file opens the error text here, as there is no body index to name.
      auto s = shape(it.value(), path + ": shape");
      if (!s) return fail(s.error());
      placed.shape = std::move(*s);
      has_shape = true;
    } else if (key == "position") {
      auto p = pair(it.value(), path + ": position");
      if (!p) return fail(p.error());
      placed.transform.position = *p;
    } else if (key == "angle") {
      auto a = number(it.value(), path + ": angle");
      if (!a) return fail(a.error());
      placed.transform.angle = *a;
    } else {
      return fail(path + ": unknown field \"" + key + "\"");
    }
  }
  if (!has_shape) return fail(path + ": missing field \"shape\"");
  return placed;
}

// Sets the solver counts before adding bodies. The file is only read, so it can be used again to
// start a fresh world from the same state.
veskphy2d::PhysicsWorld2D build_world(const WorldFile& file) {
  veskphy2d::PhysicsWorld2D world(file.gravity);
  world.substeps = file.substeps;
  world.iterations = file.iterations;
  for (const BodyDesc2D& d : file.bodies) world.add_body(d);
  return world;
}

}  // namespace tolva_game
