#include "vesk3d/world/inspect.h"

#include <charconv>
#include <cmath>
#include <utility>

namespace vesk3d {

namespace {

// The shortest decimal of the float, read back as a double: a whole number when it is one (and
// exactly representable as an integer), else that double.
struct FloatNumber {
  bool whole;
  int64_t integer;
  double value;
};

FloatNumber float_number(float v) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  double d = 0;
  std::from_chars(buf, end, d);
  if (d == std::floor(d) && std::fabs(d) < 9.0e15) return {true, static_cast<int64_t>(d), d};
  return {false, 0, d};
}

}  // namespace

nlohmann::ordered_json json_float(float v) {
  if (!std::isfinite(v)) return nullptr;
  const FloatNumber n = float_number(v);
  if (n.whole) return n.integer;
  return n.value;
}

void append_json_float(std::string& out, float v) {
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  const FloatNumber n = float_number(v);
  char buf[64];
  // The tree's own number writer, so the text is the one dump() gives for json_float(v).
  char* end = n.whole ? std::to_chars(buf, buf + sizeof buf, n.integer).ptr
                      : nlohmann::detail::to_chars(buf, buf + sizeof buf, n.value);
  out.append(buf, end);
}

nlohmann::ordered_json json_vec3(const Vec3& v) {
  return nlohmann::ordered_json::array({json_float(v[0]), json_float(v[1]), json_float(v[2])});
}

nlohmann::ordered_json world_inspect(World3D& world) {
  using Json = nlohmann::ordered_json;
  world.update_transforms();
  // Depth first with an explicit stack, so deep trees do not recurse: the live nodes in preorder
  // with their children's places, then each node is built after its children (which come later).
  std::vector<ObjectId> order;
  std::vector<std::vector<size_t>> kids;
  std::vector<size_t> top;
  std::vector<std::pair<ObjectId, size_t>> stack;  // (id, parent place or SIZE_MAX)
  for (auto it = world.roots().rbegin(); it != world.roots().rend(); ++it) stack.push_back({*it, SIZE_MAX});
  while (!stack.empty()) {
    auto [id, parent] = stack.back();
    stack.pop_back();
    const WorldObject* o = world.object(id);
    if (!o) continue;
    size_t place = order.size();
    order.push_back(id);
    kids.emplace_back();
    (parent == SIZE_MAX ? top : kids[parent]).push_back(place);
    for (auto it = o->children.rbegin(); it != o->children.rend(); ++it) stack.push_back({*it, place});
  }
  std::vector<Json> nodes(order.size());
  for (size_t i = order.size(); i-- > 0;) {
    const WorldObject& o = *world.object(order[i]);
    const Mat4& m = o.world_matrix;
    Json children = Json::array();
    for (size_t k : kids[i]) children.push_back(std::move(nodes[k]));
    nodes[i] = Json::object();
    nodes[i]["id"] = order[i].packed();
    nodes[i]["name"] = o.name;
    nodes[i]["kind"] = o.mesh ? "Mesh" : "Group";
    nodes[i]["visible"] = o.visible;
    nodes[i]["world_position"] = json_vec3(Vec3{m[12], m[13], m[14]});
    nodes[i]["children"] = std::move(children);
  }
  Json roots = Json::array();
  for (size_t k : top) roots.push_back(std::move(nodes[k]));
  Json out = Json::object();
  out["alive_objects"] = world.alive_count();
  out["roots"] = std::move(roots);
  return out;
}

}  // namespace vesk3d
