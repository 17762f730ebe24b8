// Placement relations: `on`, `beside`, `align`, `snap` and `on_plan` read per node, then resolved
// once the whole tree exists, targets before the nodes placed against them, into fixed
// positions. Also the compile-time transforms the relations and the pipe router share.
#include <algorithm>
#include <cmath>

#include "compiler.h"
#include "vesk-pal/text.h"

namespace vesk3d::scene {

namespace {

using vesk_pal::cat;
using Kind = Relation::Kind;

// Each form serves both as the report for a value that is not a map and as the text for bad
// entries.
constexpr std::string_view kBesideShape = "要写成 {of: 名字, gap: 米, side: right}";
constexpr std::string_view kAlignShape = "要写成 {with: 名字, axis: x, at: center}";
constexpr std::string_view kSnapShape = "要写成 {port: 自己的端口, to: \"设备 at 端口\"}";

// The index counts in the y-up axes that `place` works in, so 1 is the height in a z-up scene too.
std::optional<int> axis_of(std::string_view name) {
  if (name == "x") return 0;
  if (name == "y" || name == "up") return 1;
  if (name == "z") return 2;
  return std::nullopt;
}

// The map written under `property` when it holds only the allowed keys; none after reporting
// a value that is not a map (`shape`) or the first other key.
std::optional<SceneMap> relation_map(const PropertySite& at, std::string_view property, std::string_view shape,
                                     std::initializer_list<std::string_view> allowed, std::string_view listed) {
  std::optional<SceneValue> v = find_property(at, property);
  if (!v) return std::nullopt;
  const SceneMap* map = v->map();
  if (!map) {
    report_value_problem(at.problems, at.def, property, shape);
    return std::nullopt;
  }
  for (const SceneMapEntry& e : *map) {
    if (std::find(allowed.begin(), allowed.end(), e.key) != allowed.end()) continue;
    report_value_problem(at.problems, at.def, property, cat("里面没有 ", e.key, "，可以写 ", listed));
    return std::nullopt;
  }
  // Returned as a copy because `v` ends with this function; the callers point into their own copy.
  return *map;
}

// `ok` gathers the faults of all entries so that a bad map gives one report. `gap` and `side` may
// be left out and then keep the defaults of Relation.
std::optional<Relation> parse_beside(const PropertySite& at) {
  std::optional<SceneMap> written = relation_map(at, "beside", kBesideShape, {"of", "gap", "side"}, "of、gap、side");
  if (!written) return std::nullopt;
  const SceneMap* map = &*written;
  Relation r;
  r.kind = Kind::Beside;
  bool ok = true;
  const SceneValue* of = map_entry(*map, "of");
  ok = of && of->text();
  if (ok) r.target = *of->text();
  if (const SceneValue* gap = map_entry(*map, "gap")) {
    std::optional<float> g = plain_number(*gap);
    ok = ok && g;
    if (g) r.gap = *g;
  }
  if (const SceneValue* side = map_entry(*map, "side")) {
    static constexpr std::string_view kSides[] = {"right", "left", "front", "back"};
    const std::string* text = side->text();
    auto found = text ? std::find(std::begin(kSides), std::end(kSides), *text) : std::end(kSides);
    ok = ok && found != std::end(kSides);
    // `place` relies on this order: 0 and 1 lie along x, 2 and 3 along z, and the even ones are on
    // the positive side.
    if (found != std::end(kSides)) r.side = static_cast<int>(found - std::begin(kSides));
  }
  if (ok) return r;
  report_value_problem(at.problems, at.def, "beside", cat(kBesideShape, "，side 可以是 right、left、front、back"));
  return std::nullopt;
}

// `axis` takes one name or a list, so [x, z] becomes the indexes 0 and 2. One unknown name refuses
// the whole relation.
std::optional<Relation> parse_align(const PropertySite& at) {
  std::optional<SceneMap> written = relation_map(at, "align", kAlignShape, {"with", "axis", "at"}, "with、axis、at");
  if (!written) return std::nullopt;
  const SceneMap* map = &*written;
  Relation r;
  r.kind = Kind::Align;
  const SceneValue* with = map_entry(*map, "with");
  bool ok = with && with->text();
  if (ok) r.target = *with->text();
  const SceneValue* axis = map_entry(*map, "axis");
  if (!axis) ok = false;
  else if (const std::string* one = axis->text()) {
    if (auto a = axis_of(*one)) r.axes.push_back(*a);
    else ok = false;
  } else if (const SceneList* list = axis->list()) {
    for (const SceneValue& item : *list) {
      std::optional<int> a = item.text() ? axis_of(*item.text()) : std::nullopt;
      if (!a) ok = false;
      else r.axes.push_back(*a);
    }
    // An empty list names no axis to align and is refused like a missing one.
    if (r.axes.empty()) ok = false;
  } else {
    ok = false;
  }
  if (const SceneValue* anchor = map_entry(*map, "at")) {
    static constexpr std::string_view kAnchors[] = {"min", "center", "max"};
    const std::string* text = anchor->text();
    auto found = text ? std::find(std::begin(kAnchors), std::end(kAnchors), *text) : std::end(kAnchors);
    ok = ok && found != std::end(kAnchors);
    // The index is the anchor `place` compares: 0 for min, 1 for center, 2 for max.
    if (found != std::end(kAnchors)) r.anchor = static_cast<int>(found - std::begin(kAnchors));
  }
  if (ok) return r;
  report_value_problem(at.problems, at.def, "align",
                       cat(kAlignShape, "，axis 是 x、y、z 或它们的列表，at 是 min、center、max"));
  return std::nullopt;
}

std::optional<Relation> parse_snap(const PropertySite& at) {
  std::optional<SceneMap> written = relation_map(at, "snap", kSnapShape, {"port", "to"}, "port、to");
  if (!written) return std::nullopt;
  const SceneMap* map = &*written;
  const SceneValue* port = map_entry(*map, "port");
  const SceneValue* to = map_entry(*map, "to");
  // A missing or non-text `to` ends as npos as well, so one test below covers every bad form.
  size_t split = to && to->text() ? to->text()->find(" at ") : std::string::npos;
  if (!port || !port->text() || split == std::string::npos) {
    report_value_problem(at.problems, at.def, "snap", kSnapShape);
    return std::nullopt;
  }
  Relation r;
  r.kind = Kind::Snap;
  r.port = *port->text();
  // The first " at " divides the text. In "pump1 at outlet" it is found at 5, so the device is the
  // first five characters and the port starts at 9.
  r.target = std::string(vesk_pal::trim_unicode(std::string_view(*to->text()).substr(0, split)));
  r.target_port = std::string(vesk_pal::trim_unicode(std::string_view(*to->text()).substr(split + 4)));
  return r;
}

Vec3 centre(const Aabb& b) { return (b.min + b.max) * 0.5f; }

// A box that holds at least its origin, so that placing against a node without geometry stays
// finite.
Aabb box_or_point(const Aabb& box) {
  if (!box.empty()) return box;
  Aabb point;
  point.min = point.max = Vec3{0, 0, 0};
  return point;
}

// Null when the node carries no device; otherwise the pointer goes into c.devices and lasts while
// that list is unchanged.
const SceneDevice* device_at_node(const SceneCompiler& c, size_t node) {
  for (const SceneDevice& d : c.devices)
    if (d.node == node) return &d;
  return nullptr;
}

const PortDecl* port_named(const SceneDevice& d, std::string_view name) {
  for (const PortDecl& p : d.ports)
    if (p.name == name) return &p;
  return nullptr;
}

std::vector<std::string> port_names(const SceneDevice& d) {
  std::vector<std::string> out;
  for (const PortDecl& p : d.ports) out.push_back(p.name);
  return out;
}

// Works in two passes: `visit` over all placed nodes fills `order` and `cycle`, then `place` runs
// along `order`. A target therefore has its final position by the time its box is measured.
struct Resolver {
  SceneCompiler& c;
  std::map<size_t, int> state;  // 1 under way, 2 finished
  std::vector<size_t> order;
  // Holds the node at which a walk came back on itself, not the whole loop. If a depends on b and
  // b on a, starting from a records a; b is then placed against a's written position.
  std::vector<size_t> cycle;

  void visit(size_t node) {
    int& s = state[node];
    if (s == 2) return;
    if (s == 1) {
      if (std::find(cycle.begin(), cycle.end(), node) == cycle.end()) cycle.push_back(node);
      return;
    }
    s = 1;
    for (const Relation& r : c.relations[node]) {
      // Unknown targets are passed over here and reported by `place`. Asking count before the
      // index operator keeps empty entries out of c.relations.
      auto it = c.path_index.find(r.target);
      if (it != c.path_index.end() && c.relations.count(it->second) && !c.relations[it->second].empty())
        visit(it->second);
    }
    state[node] = 2;
    // Appended after its targets, which makes `order` run from targets to the nodes that depend on
    // them.
    order.push_back(node);
  }

  void report(size_t node, ProblemCode code, std::string message, std::optional<std::string> hint = std::nullopt) {
    report_node_problem(c, node, code, Severity::Error, std::move(message), std::move(hint));
  }

  void place(size_t node) {
    SceneNode& n = c.nodes[node];
    const std::string label = cat(node_kind_name(n.kind), " ", n.name);
    // A node in `cycle` keeps its written position, since its targets cannot be final before it
    // is.
    if (std::find(cycle.begin(), cycle.end(), node) != cycle.end()) {
      report(node, ProblemCode::Rel001, label + " 的摆放关系绕成了圈（它依赖的东西又依赖它）");
      return;
    }
    // The offset is a number worked out once, so it cannot be added to a position that changes
    // with live values.
    if (!n.position[0].fixed() || !n.position[1].fixed() || !n.position[2].fixed()) {
      report(node, ProblemCode::Rel004, label + " 写了摆放关系，position 就要是固定的数");
      return;
    }
    // The node's own box in its parent's space, with rotation and scale but without its position.
    // The written position thus stays out of the offset and acts as an extra shift on top of it.
    Aabb own = box_or_point(n.shape || !n.children.empty()
                                ? aabb_transform(node_subtree_bounds(c, node), node_local_matrix(c, node, false))
                                : Aabb{});
    const bool convert = n.in_scene_space && c.up_is_z;
    Vec3 p{*n.position[0].fixed(), *n.position[1].fixed(), *n.position[2].fixed()};
    // From z-up to y-up: (1, 2, 3) becomes (1, 3, −2), and the reverse step at the end gives (1,
    // 2, 3) back.
    if (convert) p = Vec3{p[0], p[2], -p[1]};
    // One offset for all relations of the node. A later relation replaces the offset of an earlier
    // one on the axes it sets, and only flagged axes are added to the position.
    Vec3 o{0, 0, 0};
    bool flagged[3] = {false, false, false};
    std::vector<std::string> paths;
    for (const Relation& r : c.relations[node]) {
      auto it = c.path_index.find(r.target);
      if (it == c.path_index.end()) {
        // The list of names is built for the first unknown target and kept for the next ones of
        // this node.
        if (paths.empty())
          for (const auto& [path, index] : c.path_index) paths.push_back(path);
        std::sort(paths.begin(), paths.end());
        report(node, ProblemCode::Rel002, cat(label, " 的摆放关系指向 ", r.target, "，场景里没有这个东西"),
               did_you_mean(r.target, paths));
        continue;
      }
      const size_t t = it->second;
      // Both boxes are measured in the parent's space, so they can be compared only between
      // siblings.
      if (c.nodes[t].parent != n.parent) {
        report(node, ProblemCode::Rel003,
               cat(label, " 和 ", r.target, " 不在同一个父节点下，摆放关系只能用在并列的东西之间"));
        continue;
      }
      // Includes the target's position. A target without geometry counts as the point at its
      // origin.
      const Aabb tb = aabb_transform(box_or_point(node_subtree_bounds(c, t)), node_local_matrix(c, t, true));
      const Vec3 cs = centre(own), ct = centre(tb);
      switch (r.kind) {
        case Kind::On: {
          // Sets the bottom on the target's top and the centres above each other. With the top at
          // 1.0 and an own bottom at −0.5 the height offset is 1.5.
          o = {ct[0] - cs[0], tb.max[1] - own.min[1], ct[2] - cs[2]};
          bool flat = false;
          if (n.shape) {
            const auto& v = n.shape->shape;
            // These shapes keep their written x and z and are only lifted.
            flat = std::holds_alternative<MeshKey::Polygon>(v) || std::holds_alternative<MeshKey::Extrude>(v) ||
                   std::holds_alternative<MeshKey::Wall>(v);
          }
          flagged[1] = true;
          if (!flat) flagged[0] = flagged[2] = true;
          break;
        }
        case Kind::Beside: {
          // Bottoms are level with each other, whichever side is chosen.
          o = {0, tb.min[1] - own.min[1], 0};
          // `a` is the axis along which the two stand side by side, `b` the other horizontal one:
          // 0 and 2, or 2 and 0.
          int a = r.side < 2 ? 0 : 2, b = 2 - a;
          // For right, with the target's maximum at 2, a gap of 0.5 and an own minimum of −0.4,
          // the offset is 2.9, which puts the own left face at 2.5.
          o[a] = r.side == 0 || r.side == 2 ? r.gap + tb.max[a] - own.min[a] : tb.min[a] - r.gap - own.max[a];
          o[b] = ct[b] - cs[b];
          flagged[0] = flagged[1] = flagged[2] = true;
          break;
        }
        case Kind::Align:
          for (int a : r.axes) {
            o[a] = r.anchor == 0 ? tb.min[a] - own.min[a] : r.anchor == 1 ? ct[a] - cs[a] : tb.max[a] - own.max[a];
            flagged[a] = true;
          }
          break;
        case Kind::Snap: {
          const SceneDevice* self = device_at_node(c, node);
          if (!self) {
            report(node, ProblemCode::Port001, label + " 写了 snap，它自己要是带端口的设备（Part）");
            // Leaves the switch without flagging an axis, so the node's other relations still take
            // effect.
            break;
          }
          const PortDecl* own_port = port_named(*self, r.port);
          if (!own_port) {
            auto names = port_names(*self);
            report(node, ProblemCode::Port001, cat(label, " 没有端口 ", r.port, "（有：", vesk_pal::join(names, "、"), "）"),
                   did_you_mean(r.port, names));
            break;
          }
          const SceneDevice* other = device_at_node(c, t);
          if (!other) {
            report(node, ProblemCode::Port001, cat("snap 的 ", r.target, " 不是带端口的设备"));
            break;
          }
          const PortDecl* other_port = port_named(*other, r.target_port);
          if (!other_port) {
            auto names = port_names(*other);
            report(node, ProblemCode::Port001,
                   cat(r.target, " 没有端口 ", r.target_port, "（有：", vesk_pal::join(names, "、"), "）"),
                   did_you_mean(r.target_port, names));
            break;
          }
          // The target's port with its position, less the own port without one, is the position at
          // which the two meet. Rotation is not changed.
          o = mat4_transform_point(node_local_matrix(c, t, true), other_port->position) -
              mat4_transform_point(node_local_matrix(c, node, false), own_port->position);
          flagged[0] = flagged[1] = flagged[2] = true;
          break;
        }
        case Kind::OnPlan: {
          if (c.nodes[t].kind != NodeKind::Reference) {
            report(node, ProblemCode::Rel002, cat(label, " 的 on_plan 要指一个 Reference，", r.target, " 不是"));
            break;
          }
          std::optional<size_t> mark;
          for (size_t child : c.nodes[t].children)
            if (!mark && c.nodes[child].mark && c.nodes[child].mark->of == n.path) mark = child;
          if (!mark) {
            report(node, ProblemCode::Ref001,
                   cat(label, " 写了 on_plan = \"", r.target, "\"，可是 ", r.target, " 里没有标它的 Mark"),
                   cat("在 Reference ", r.target, " 下面写 Mark ", n.path, ":，pixel = [u, v] 或 box = [u0, v0, u1, v1]"));
            break;
          }
          // Goes from the mark to the Reference and on to the parent that the Reference shares
          // with this node.
          Vec3 m = mat4_transform_point(node_local_matrix(c, t, true),
                                        mat4_transform_point(node_local_matrix(c, *mark, true), Vec3{0, 0, 0}));
          // The centre of the box goes onto the mark, not the node's origin, and the height is
          // left alone.
          o[0] = m[0] - cs[0];
          o[2] = m[2] - cs[2];
          flagged[0] = flagged[2] = true;
          break;
        }
      }
    }
    for (int a = 0; a < 3; ++a)
      if (flagged[a]) p[a] += o[a];
    if (convert) p = Vec3{p[0], -p[2], p[1]};
    n.position = fixed_vec3(p);
  }
};

}  // namespace

void report_node_problem(SceneCompiler& c, size_t node, ProblemCode code, Severity severity, std::string message,
                         std::optional<std::string> hint) {
  SceneProblem p;
  p.node = c.nodes[node].name;
  p.line = c.nodes[node].line;
  p.code = code;
  p.severity = severity;
  p.message = std::move(message);
  p.hint = std::move(hint);
  c.problems.push_back(std::move(p));
}

// The relations are listed in a fixed order, not the written one, and `place` lets later entries
// replace offsets of earlier ones. When both `on` and `beside` are written the problem is reported
// and both are still read.
void parse_relations(SceneCompiler& c, const SceneDefNode& def, const PropIndex& props, size_t node) {
  PropertySite at{c.problems, def, props};
  if (props.count("on") && props.count("beside"))
    report_scene_error(c.problems, ProblemCode::Rel005, def, cat(def.type, " ", def.name, "：on 和 beside 只能写一个"));
  std::vector<Relation> list;
  auto named = [](Kind kind, std::string target) {
    Relation r;
    r.kind = kind;
    r.target = std::move(target);
    return r;
  };
  if (std::optional<std::string> on = read_text(at, "on")) list.push_back(named(Kind::On, *on));
  if (auto r = parse_beside(at)) list.push_back(std::move(*r));
  if (auto r = parse_align(at)) list.push_back(std::move(*r));
  if (auto r = parse_snap(at)) list.push_back(std::move(*r));
  if (std::optional<std::string> plan = read_text(at, "on_plan")) list.push_back(named(Kind::OnPlan, *plan));
  // A node without a usable relation gets no entry, so resolve_relations does not touch its
  // position.
  if (!list.empty()) c.relations[node] = std::move(list);
}

void resolve_relations(SceneCompiler& c) {
  Resolver r{c, {}, {}, {}};
  std::vector<size_t> placed;
  for (const auto& [node, list] : c.relations)
    if (!list.empty()) placed.push_back(node);
  // All visits come before the first placement, because `cycle` has to be complete when `place`
  // asks it.
  for (size_t node : placed) r.visit(node);
  for (size_t node : r.order) r.place(node);
}

const ExprVars& compile_vars(SceneCompiler& c) { return c.compile_vars ? *c.compile_vars : initial_vars(c); }

Mat4 node_local_matrix(SceneCompiler& c, size_t node, bool with_position) {
  SceneNode& n = c.nodes[node];
  if (with_position) return node_local_transform(c, n, compile_vars(c));
  // The position is swapped out for the length of the call and must be put back on every path.
  // `place` uses this form while the final position is still open.
  LiveVec3 kept = n.position;
  n.position = fixed_vec3({0, 0, 0});
  Mat4 m = node_local_transform(c, n, compile_vars(c));
  n.position = std::move(kept);
  return m;
}

// Multiplies the parents' matrices on the left while climbing. It stops before node 0, whose own
// transform is not applied.
Mat4 node_world_matrix(SceneCompiler& c, size_t node) {
  Mat4 m = kIdentity;
  for (std::optional<size_t> at = node; at && *at != 0; at = c.nodes[*at].parent)
    m = mat4_mul(node_local_matrix(c, *at, true), m);
  return m;
}

}  // namespace vesk3d::scene
