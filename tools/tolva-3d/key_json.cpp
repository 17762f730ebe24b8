// Reading mesh keys and point lists from their JSON form; a missing field reads as zero.
#include "key_json.h"

#include <charconv>
#include <cmath>

#include "vesk-pal/text.h"

namespace tolva3d {

using nlohmann::json;
using vesk_pal::cat;
using vesk_pal::fail;
using vesk_pal::Result;

namespace {

// Only a missing field reads as zero. A field that is there but null, like {"width":null}, is no
// number and is refused with the field's name.
Result<float> number(const json& obj, const char* field) {
  if (!obj.contains(field)) return 0.0f;
  const json& v = obj[field];
  if (!v.is_number()) return fail(cat(field, " 要写成数"));
  return v.get<float>();
}

// The reply is 32-bit, so the value is compared as uint64_t first: 4294967296 is refused, where a
// plain narrowing would make it 0. A parsed 8.0 or -1 is not an unsigned integer in nlohmann's
// sense and is refused too.
Result<uint32_t> count(const json& obj, const char* field) {
  if (!obj.contains(field)) return 0u;
  const json& v = obj[field];
  if (!v.is_number_unsigned() || v.get<uint64_t>() > UINT32_MAX) return fail(cat(field, " 要写成非负整数"));
  return v.get<uint32_t>();
}

Result<bool> flag(const json& obj, const char* field) {
  if (!obj.contains(field)) return false;
  if (!obj[field].is_boolean()) return fail(cat(field, " 要写成 true 或 false"));
  return obj[field].get<bool>();
}

// All or nothing: the first bad point ends the read and the points before it are dropped. A null
// list gives an empty one, which together with field() makes an omitted list the same as []. For N
// = 2, [[0,0],[1,0]] gives two points and [[0,0,0]] is refused.
template <size_t N>
Result<std::vector<std::array<float, N>>> points(const json& list) {
  if (list.is_null()) return std::vector<std::array<float, N>>();
  if (!list.is_array()) return fail("点的列表要写成数组");
  std::vector<std::array<float, N>> out;
  for (const json& p : list) {
    if (!p.is_array() || p.size() != N) return fail(cat("每个点要写成 ", N, " 个数"));
    std::array<float, N> v{};
    for (size_t i = 0; i < N; ++i) {
      if (!p[i].is_number()) return fail("点的坐标要写成数");
      v[i] = p[i].get<float>();
    }
    out.push_back(v);
  }
  return out;
}

// Operator[] on a const json needs the key to exist, hence the test first. The null is static
// because the function hands out a reference, which must outlive the call; points() and
// rings_from_json() read that null as an empty list.
const json& field(const json& obj, const char* name) {
  static const json null;
  return obj.contains(name) ? obj[name] : null;
}

}  // namespace

Result<std::vector<vesk3d::Vec2>> ring_from_json(const json& j) { return points<2>(j); }

Result<std::vector<std::vector<vesk3d::Vec2>>> rings_from_json(const json& j) {
  // Each hole goes through the same reader as an outline, so a null inside the list counts as a
  // ring without points: [null] gives one empty ring, while null itself gives no rings.
  std::vector<std::vector<vesk3d::Vec2>> out;
  if (j.is_null()) return out;
  if (!j.is_array()) return fail("holes 要写成数组");
  for (const json& ring : j) out.push_back(VESK_TRY(points<2>(ring)));
  return out;
}

Result<vesk3d::MeshKey> mesh_key_from_json(const json& j) {
  using K = vesk3d::MeshKey;
  // Exactly one member is allowed, since its name picks the shape: {"Box":{…},"Plane":{…}} is
  // refused rather than half read. Both name and o refer into j, so nothing here may outlive the
  // caller's document.
  if (!j.is_object() || j.size() != 1) return fail("形状要写成 {\"名字\":{字段…}}");
  const std::string& name = j.begin().key();
  const json& o = j.begin().value();
  if (!o.is_object()) return fail(cat(name, " 的字段要写成对象"));
  // Braced initialisers run from left to right, so with several bad fields the error names the
  // first in the order written here. The order must also match the member order of the struct,
  // because the values are placed by position and not by name.
  if (name == "Box") return K(K::Box{VESK_TRY(number(o, "width")), VESK_TRY(number(o, "height")), VESK_TRY(number(o, "depth"))});
  if (name == "Cylinder") {
    return K(K::Cylinder{VESK_TRY(number(o, "radius_top")), VESK_TRY(number(o, "radius_bottom")),
                         VESK_TRY(number(o, "height")), VESK_TRY(count(o, "segments")),
                         VESK_TRY(flag(o, "open_ended"))});
  }
  if (name == "Sphere") return K(K::Sphere{VESK_TRY(number(o, "radius")), VESK_TRY(count(o, "segments")), VESK_TRY(count(o, "rings"))});
  if (name == "Plane") return K(K::Plane{VESK_TRY(number(o, "width")), VESK_TRY(number(o, "height"))});
  if (name == "Floor") return K(K::Floor{VESK_TRY(number(o, "width")), VESK_TRY(number(o, "depth"))});
  if (name == "Torus") {
    return K(K::Torus{VESK_TRY(number(o, "radius")), VESK_TRY(number(o, "tube")),
                      VESK_TRY(count(o, "segments")), VESK_TRY(count(o, "tube_segments"))});
  }
  // Point lists are taken into locals first: a failing VESK_TRY inside the braces would skip
  // the destructors of the lists already built there.
  if (name == "Lathe") {
    auto profile = VESK_TRY(points<2>(field(o, "profile")));
    const auto segments = VESK_TRY(count(o, "segments"));
    return K(K::Lathe{std::move(profile), segments});
  }
  if (name == "Tube") {
    auto path = VESK_TRY(points<3>(field(o, "points")));
    const auto radius = VESK_TRY(number(o, "radius"));
    const auto segments = VESK_TRY(count(o, "segments"));
    return K(K::Tube{std::move(path), radius, segments});
  }
  if (name == "Polygon" || name == "Extrude") {
    // Both shapes share outline and holes, so these are read once and the name is looked at again
    // afterwards. Extrude alone needs a height; a height given to Polygon is not looked at.
    auto outline = VESK_TRY(points<2>(field(o, "outline")));
    auto holes = VESK_TRY(rings_from_json(field(o, "holes")));
    if (name == "Polygon") return K(K::Polygon{std::move(outline), std::move(holes)});
    const auto height = VESK_TRY(number(o, "height"));
    return K(K::Extrude{std::move(outline), std::move(holes), height});
  }
  if (name == "Wall") {
    auto path = VESK_TRY(points<2>(field(o, "points")));
    const auto closed = VESK_TRY(flag(o, "closed"));
    const auto thickness = VESK_TRY(number(o, "thickness"));
    const auto height = VESK_TRY(number(o, "height"));
    // The wall starts with an empty cut list that the loop below fills, so its own fields are
    // checked before the first cut is read.
    K::Wall wall{std::move(path), closed, thickness, height, {}};
    const json& cuts = field(o, "cuts");
    if (!cuts.is_null() && !cuts.is_array()) return fail("cuts 要写成数组");
    // Missing cuts arrive as null and are replaced by an empty array, so the loop simply does not
    // run. The conditional yields a temporary, which the range-for keeps alive until the loop
    // ends.
    for (const json& c : cuts.is_array() ? cuts : json::array()) {
      if (!c.is_object()) return fail("每个 cut 要写成对象");
      uint32_t segment = VESK_TRY(count(c, "segment"));
      wall.cuts.push_back({segment, VESK_TRY(number(c, "start")), VESK_TRY(number(c, "end")),
                           VESK_TRY(number(c, "bottom")), VESK_TRY(number(c, "top"))});
    }
    return K(std::move(wall));
  }
  return fail(cat("不认识的形状 ", name));
}

OrderedJson json_number(float v) {
  // JSON has no form for NaN or infinity, so null stands in for them.
  if (!std::isfinite(v)) return nullptr;
  // Whole values go out as integers, so 2.0f prints as 2 and not 2.0. The bound keeps the cast
  // inside int64_t, where converting a larger float would be undefined.
  if (v == std::trunc(v) && std::fabs(v) < 0x1p53f) return static_cast<int64_t>(v);
  char buf[32];
  // The detour through text keeps the output short. Widening 0.1f straight to double would print
  // 0.10000000149011612; here to_chars gives "0.1", and strtod turns that into the double that
  // prints as 0.1 again.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  return std::strtod(std::string(buf, end).c_str(), nullptr);
}

namespace {

template <size_t N>
OrderedJson point_list(const std::vector<std::array<float, N>>& points) {
  OrderedJson out = OrderedJson::array();
  for (const auto& p : points) out.push_back(json_numbers(p));
  return out;
}

OrderedJson ring_list(const std::vector<vesk3d::Ring2>& rings) {
  OrderedJson out = OrderedJson::array();
  for (const auto& r : rings) out.push_back(point_list(r));
  return out;
}

}  // namespace

// Tries the shapes one by one and fills o with the fields of the one held. The field names have to
// match those mesh_key_from_json looks up, or a written shape would read back with zeros in place
// of its values.
OrderedJson mesh_key_to_json(const vesk3d::MeshKey& key) {
  using K = vesk3d::MeshKey;
  OrderedJson o = OrderedJson::object();
  if (auto* k = std::get_if<K::Box>(&key.shape)) {
    o = {{"width", json_number(k->width)}, {"height", json_number(k->height)}, {"depth", json_number(k->depth)}};
  } else if (auto* k = std::get_if<K::Cylinder>(&key.shape)) {
    o = {{"radius_top", json_number(k->radius_top)}, {"radius_bottom", json_number(k->radius_bottom)},
         {"height", json_number(k->height)}, {"segments", k->segments}, {"open_ended", k->open_ended}};
  } else if (auto* k = std::get_if<K::Sphere>(&key.shape)) {
    o = {{"radius", json_number(k->radius)}, {"segments", k->segments}, {"rings", k->rings}};
  } else if (auto* k = std::get_if<K::Plane>(&key.shape)) {
    o = {{"width", json_number(k->width)}, {"height", json_number(k->height)}};
  } else if (auto* k = std::get_if<K::Floor>(&key.shape)) {
    o = {{"width", json_number(k->width)}, {"depth", json_number(k->depth)}};
  } else if (auto* k = std::get_if<K::Torus>(&key.shape)) {
    o = {{"radius", json_number(k->radius)}, {"tube", json_number(k->tube)}, {"segments", k->segments},
         {"tube_segments", k->tube_segments}};
  } else if (auto* k = std::get_if<K::Lathe>(&key.shape)) {
    o = {{"profile", point_list(k->profile)}, {"segments", k->segments}};
  } else if (auto* k = std::get_if<K::Tube>(&key.shape)) {
    o = {{"points", point_list(k->points)}, {"radius", json_number(k->radius)}, {"segments", k->segments}};
  } else if (auto* k = std::get_if<K::Polygon>(&key.shape)) {
    o = {{"outline", point_list(k->outline)}, {"holes", ring_list(k->holes)}};
  } else if (auto* k = std::get_if<K::Extrude>(&key.shape)) {
    o = {{"outline", point_list(k->outline)}, {"holes", ring_list(k->holes)}, {"height", json_number(k->height)}};
  } else if (auto* k = std::get_if<K::Wall>(&key.shape)) {
    OrderedJson cuts = OrderedJson::array();
    for (const vesk3d::WallCut& c : k->cuts) {
      cuts.push_back({{"segment", c.segment}, {"start", json_number(c.start)}, {"end", json_number(c.end)},
                      {"bottom", json_number(c.bottom)}, {"top", json_number(c.top)}});
    }
    o = {{"points", point_list(k->points)}, {"closed", k->closed}, {"thickness", json_number(k->thickness)},
         {"height", json_number(k->height)}, {"cuts", std::move(cuts)}};
  } else if (auto* k = std::get_if<K::Imported>(&key.shape)) {
    o = {{"key", k->key}};
  }
  // The fields are wrapped under the variant's name last, giving for example
  // {"Plane":{"width":2,"height":3}}; the ordered type keeps the fields in the order written
  // above.
  OrderedJson out = OrderedJson::object();
  out[vesk3d::mesh_key_variant_name(key)] = std::move(o);
  return out;
}

}  // namespace tolva3d
