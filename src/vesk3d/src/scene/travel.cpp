// Travel items: Path nodes, the `follow` property of any node, the rows of items a Path spawns,
// and the followers turned into follow joints with their path geometry once the tree exists.
#include <algorithm>
#include <cmath>

#include "compiler.h"
#include "vesk-pal/text.h"

namespace vesk3d::scene {

namespace {

using vesk_pal::cat;

// More items than this on one path would only exhaust memory: no conveyor shows that many.
constexpr size_t kMaxSpawnItems = 10000;

// Sent both when `follow` is no map at all and when `path` is absent or not text.
constexpr std::string_view kFollowShape = "要写成 {path: 路径的名字, speed: 米每秒, loop: true, orient: tangent, start: 0}";
constexpr std::string_view kSpawnShape =
    "要写成 {gap: 米, speed: 米每秒, part: \"parts/零件.fm\", size: [宽, 高, 深], max: 个数}";

// Adds up the straight distances between neighbouring points; a closed path also counts the way
// back from last to first. The four corners of a 1 m square give 3 open and 4 closed. No points,
// or one, give 0.
float polyline_length(const std::vector<Vec3>& points, bool closed) {
  float total = 0;
  for (size_t i = 1; i < points.size(); ++i) total += length(points[i] - points[i - 1]);
  if (closed && points.size() > 1) total += length(points.front() - points.back());
  return total;
}

}  // namespace

// Fills node.travel only when at least two points were read. On failure it stays empty, which is
// what spawn_items and resolve_followers test before they use the path.
void compile_path(SceneCompiler& c, const SceneDefNode& def, const PropIndex& props, SceneNode& node) {
  PropertySite at{c.problems, def, props};
  std::optional<SceneValue> v = find_property(at, "points");
  const SceneList* list = v ? v->list() : nullptr;
  if (!list) {
    if (!v || v->text() || v->map())
      report_scene_error(c.problems, ProblemCode::Value001, def, cat("Path ", def.name, " 要写 points = [[x, y, z], ...]，至少两个点"));
    return;
  }
  PathSpec spec;
  for (const SceneValue& item : *list) {
    std::optional<Vec3> p = read_vec3(item);
    if (!p) {
      report_value_problem(c.problems, def, "points", "每个点要写成 [x, y, z]");
      // Stops at the first bad point but keeps those before it, so two good points followed by a
      // bad one still make a path, with the problem reported.
      break;
    }
    // Turns z-up coordinates into y-up ones: [1, 2, 3] becomes {1, 3, -2}. Nodes outside scene
    // space keep their points as written.
    spec.points.push_back(c.up_is_z && node.in_scene_space ? Vec3{(*p)[0], (*p)[2], -(*p)[1]} : *p);
  }
  if (spec.points.size() < 2) {
    report_scene_error(c.problems, ProblemCode::Value001, def, cat("Path ", def.name, " 至少要两个点"));
    return;
  }
  spec.closed = read_fixed_bool(at, "closed", false);
  // A negative radius becomes 0, which resolve_followers takes as no rounding.
  if (auto s = read_fixed_number(at, "smooth")) spec.smooth = std::max(*s, 0.0f);
  node.travel = std::move(spec);
}

// The Follower is pushed only after each key has passed its check, so a bad `follow` leaves the
// node standing still with one problem reported. The path is kept as a name plus the prefix it was
// written under, because the Path may be compiled later; resolve_followers looks it up.
void read_follow(SceneCompiler& c, const SceneDefNode& def, const PropIndex& props, size_t node, const NodeContext& ctx) {
  PropertySite at{c.problems, def, props};
  std::optional<SceneValue> v = find_property(at, "follow");
  if (!v) return;
  auto report = [&](std::string message) { report_value_problem(c.problems, def, "follow", message); };
  const SceneMap* map = v->map();
  const SceneValue* path = map ? map_entry(*map, "path") : nullptr;
  if (!map) return report(std::string(kFollowShape));
  // Unknown keys are refused before `path` is checked, so a misspelt key is named in the message
  // instead of being answered with the general shape.
  for (const SceneMapEntry& e : *map) {
    static constexpr std::string_view kKeys[] = {"path", "speed", "loop", "orient", "start"};
    if (std::find(std::begin(kKeys), std::end(kKeys), e.key) == std::end(kKeys))
      return report(cat("里面没有 ", e.key, "，可以写 path、speed、loop、orient、start"));
  }
  if (!path || !path->text()) return report(std::string(kFollowShape));
  Follower f;
  f.path = *path->text();
  f.scope = ctx.scope;
  f.prefix = ctx.path_prefix;
  f.node = node;
  f.line = def.line;
  if (const SceneValue* speed = map_entry(*map, "speed")) {
    auto s = live_number_of(*speed);
    if (!s) return report("speed：" + s.error());
    f.speed = std::move(*s);
  }
  if (const SceneValue* start = map_entry(*map, "start")) {
    // Unlike speed, which may be an expression, the start must be a plain finite number, since
    // Follower keeps it as a fixed distance.
    std::optional<float> s = plain_number(*start);
    if (!s) return report("start 要写成固定的米数");
    f.start = *s;
  }
  if (const SceneValue* loop = map_entry(*map, "loop")) {
    // Loop words are trimmed and matched in any case, while the orient words below must match
    // exactly. A list or map becomes the empty word and fails the check.
    std::string word = loop->text() ? vesk_pal::ascii_lower(vesk_pal::trim_unicode(*loop->text())) : "";
    if (word != "true" && word != "false") return report("loop 要写成 true 或 false");
    f.loop = word == "true";
  }
  if (const SceneValue* orient = map_entry(*map, "orient")) {
    const std::string* word = orient->text();
    if (!word || (*word != "tangent" && *word != "none")) return report("orient 要写成 tangent（沿路径转向）或 none");
    f.orient = *word == "tangent";
  }
  c.followers.push_back(std::move(f));
}

// Must run after compile_path has set travel on this node. It makes items one gap apart along the
// path, compiles each as a sibling of the Path, and queues a follower for each one.
void spawn_items(SceneCompiler& c, const SceneDefNode& def, const PropIndex& props, size_t node, const NodeContext& ctx) {
  if (!c.nodes[node].travel) return;
  PropertySite at{c.problems, def, props};
  std::optional<SceneValue> v = find_property(at, "spawn");
  if (!v) return;
  auto report = [&](std::string message) { report_value_problem(c.problems, def, "spawn", message); };
  const SceneMap* map = v->map();
  if (!map) return report(std::string(kSpawnShape));
  for (const SceneMapEntry& e : *map) {
    static constexpr std::string_view kKeys[] = {"gap", "speed", "part", "size", "max"};
    if (std::find(std::begin(kKeys), std::end(kKeys), e.key) == std::end(kKeys))
      return report(cat("里面没有 ", e.key, "，可以写 gap、speed、part、size、max"));
  }
  float gap = 1, max = 20;
  const SceneValue* gap_v = map_entry(*map, "gap");
  const SceneValue* max_v = map_entry(*map, "max");
  std::optional<float> g = gap_v ? plain_number(*gap_v) : std::optional<float>(gap);
  std::optional<float> m = max_v ? plain_number(*max_v) : std::optional<float>(max);
  // A gap of 0.01 or less is refused, which also keeps the division that gives the count away from
  // zero.
  if (!g || !m || !(*g > 0.01f) || !(*m >= 1)) return report("gap 要是大于 0 的米数，max 要是正整数");
  gap = *g;
  // A fractional max is cut down: 5.7 allows 5 items.
  max = std::trunc(*m);
  LiveNumber speed(0.5f);
  if (const SceneValue* s = map_entry(*map, "speed")) {
    // The empty failure text is never shown; it only sends a list or map to the same message as a
    // bad expression.
    auto live = s->text() ? live_number_of(*s) : vesk_pal::Result<LiveNumber>(vesk_pal::fail(""));
    if (!live) return report("speed 要写成米每秒，或者表达式");
    speed = std::move(*live);
  }
  Vec3 size{0.4f, 0.3f, 0.3f};
  if (const SceneValue* s = map_entry(*map, "size")) {
    std::optional<Vec3> read = read_vec3(*s);
    if (!read || !((*read)[0] > 0 && (*read)[1] > 0 && (*read)[2] > 0)) return report("size 要写成 [宽, 高, 深]");
    size = *read;
  }
  std::optional<std::string> part;
  if (const SceneValue* p = map_entry(*map, "part")) {
    if (p->text()) {
      // Strips every double quote at both ends, so a value still wrapped in quotes yields the bare
      // part path.
      std::string_view text = *p->text();
      while (text.starts_with("\"")) text.remove_prefix(1);
      while (text.ends_with("\"")) text.remove_suffix(1);
      part = std::string(text);
    }
  }
  // This reference points into c.nodes, and compiling the items below adds nodes there. Use it
  // only before the loop; the parent index is copied out for the same reason.
  const PathSpec& path = *c.nodes[node].travel;
  // A 10 m path with a gap of 3 gives floor(3.33) = 3 items, and a path shorter than the gap still
  // gets 1. The length is that of the corners as written, before smoothing.
  double count = std::floor(static_cast<double>(polyline_length(path.points, path.closed)) / gap);
  count = std::max(1.0, std::min(count, static_cast<double>(max)));
  // Too many items is reported, yet the row is still made, cut to the limit.
  if (count > static_cast<double>(kMaxSpawnItems)) {
    report(cat("spawn 最多做 ", kMaxSpawnItems, " 个"));
    count = kMaxSpawnItems;
  }
  // The items hang beside the Path, not under it, so the Path node must have a parent here.
  const size_t parent = *c.nodes[node].parent;
  const std::string path_name = def.name;
  for (size_t i = 0; i < static_cast<size_t>(count); ++i) {
    SceneDefNode item = def_node_new("Part", cat(path_name, "_", i + 1));
    item.line = def.line;
    if (part) {
      item.properties["source"] = *part;
    } else {
      SceneDefNode carton = def_node_new("Box", "carton");
      carton.line = def.line;
      carton.properties["width"] = size[0];
      carton.properties["height"] = size[1];
      carton.properties["depth"] = size[2];
      // Written as text, which convert parses into a list because it starts with a bracket. A
      // height of 0.3 gives [0, 0.15, 0].
      carton.properties["position"] = cat("[0, ", format_number(size[1] / 2), ", 0]");
      carton.properties["color"] = "#C8A26B";
      item.children.push_back(std::move(carton));
    }
    const size_t before = c.nodes.size();
    compile_scene_node(c, item, parent, ctx);
    // The item's own node is expected at index `before`. If nothing was added, or another node
    // sits there, no follower is queued, so a wrong node never gets moved.
    if (c.nodes.size() == before || c.nodes[before].name != item.name) continue;
    Follower f;
    f.path = path_name;
    f.speed = speed;
    f.scope = ctx.scope;
    f.prefix = ctx.path_prefix;
    f.node = before;
    f.line = def.line;
    // Spaces the row out: with a gap of 1.5 the fourth item starts at 4.5 m.
    f.start = static_cast<float>(i) * gap;
    f.loop = true;
    c.followers.push_back(std::move(f));
  }
}

// Needs the whole tree, since it looks paths up by name and uses world matrices. Each follower
// that resolves becomes one Follow joint with its own copy of the path geometry.
void resolve_followers(SceneCompiler& c) {
  for (const Follower& f : c.followers) {
    std::optional<size_t> found;
    // The name is tried under the follower's prefix first, then bare, so a path nearby wins over
    // an outer one of the same name: prefix `a` and path `belt` try `a/belt`, then `belt`.
    if (!f.prefix.empty())
      if (auto it = c.path_index.find(cat(f.prefix, "/", f.path)); it != c.path_index.end()) found = it->second;
    if (!found)
      if (auto it = c.path_index.find(f.path); it != c.path_index.end()) found = it->second;
    // A node of another kind with that name counts as missing too.
    if (!found || c.nodes[*found].kind != NodeKind::Path) {
      std::vector<std::string> paths;
      for (const SceneNode& n : c.nodes)
        if (n.kind == NodeKind::Path) paths.push_back(n.name);
      SceneProblem p;
      p.node = c.nodes[f.node].name;
      p.line = f.line;
      p.code = ProblemCode::Ref001;
      p.message = cat(c.nodes[f.node].path, " 的 follow 指的路径 ", f.path, " 不存在");
      p.hint = did_you_mean(f.path, paths);
      if (!p.hint) p.hint = "先写一个 Path（points = [[x, y, z], ...]）";
      c.problems.push_back(std::move(p));
      continue;
    }
    const SceneNode& path_node = c.nodes[*found];
    // compile_path left this Path without points and has already reported why.
    if (!path_node.travel) continue;
    Mat4 m = node_world_matrix(c, *found);
    std::optional<size_t> parent = c.nodes[f.node].parent;
    // Brings the points into the space of the follower's parent: inverse parent matrix times path
    // matrix. A path moved 5 along x under a parent moved 2 puts its origin at 3. Node 0 is taken
    // as adding no transform, and a matrix that can't be inverted falls back to identity.
    if (parent && *parent != 0) m = mat4_mul(mat4_inverse(node_world_matrix(c, *parent)).value_or(kIdentity), m);
    auto travel = std::make_shared<TravelPath>();
    for (const Vec3& p : c.nodes[*found].travel->points) travel->points.push_back(mat4_transform_point(m, p));
    // Repeats the first point so that the closing stretch gets a length like the others. It comes
    // before the fillet, which then works on the full outline.
    if (path_node.travel->closed) travel->points.push_back(travel->points.front());
    if (path_node.travel->smooth > 0) travel->points = fillet_polyline(travel->points, path_node.travel->smooth);
    float total = 0;
    // Running distance at each point, one entry per point and starting at 0; steps of 3 and 4 give
    // 0, 3, 7. Measured after the fillet, so distances follow the rounded line.
    for (size_t i = 0; i < travel->points.size(); ++i) {
      if (i > 0) total += length(travel->points[i] - travel->points[i - 1]);
      travel->lengths.push_back(total);
    }
    // A closed path loops even when the follower says loop: false.
    travel->loop = path_node.travel->closed || f.loop;
    travel->orient = f.orient;
    SceneJoint joint;
    joint.name = c.nodes[f.node].path + "/follow";
    joint.scope = f.scope;
    joint.speed = f.speed;
    joint.value = LiveNumber(f.start);
    joint.target = f.node;
    joint.path = std::move(travel);
    joint.kind = JointKind::Follow;
    joint.line = f.line;
    // The index is taken before the push, so it is the slot the joint is about to fill.
    c.joint_index[f.node].push_back(c.joints.size());
    c.joints.push_back(std::move(joint));
  }
}

}  // namespace vesk3d::scene
