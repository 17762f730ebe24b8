// Scene dumps: every box and point is measured in the internal frame and written in the scene's
// axes, numbers to three places.
#include "vesk3d/scene/dump.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "vesk-pal/text.h"
#include "vesk3d/geom/building.h"
#include "vesk3d/scene/eval.h"

namespace vesk3d {

using vesk_pal::cat;

// Rounds in double and stores a whole result as a JSON integer, so 1.23456 becomes 1.235 and
// 2.0004 becomes plain 2.
DumpJson three_place(double x) {
  double v = std::round(x * 1000.0) / 1000.0;
  // Tested after the rounding, so a finite input whose product with 1000 overflows also becomes
  // null.
  if (!std::isfinite(v)) return nullptr;
  if (v == 0) v = 0;  // no "-0"
  // Below 9e15 a double holds each whole number exactly and the value fits an int64_t, so the cast
  // loses nothing. Larger whole values stay doubles.
  if (v == std::trunc(v) && std::fabs(v) < 9e15) return static_cast<int64_t>(v);
  return v;
}

namespace {

// Writes the components in the order given and changes no axes, so a caller holding an
// internal-frame point has to pass it through to_scene first.
DumpJson point_json(const Vec3& p) { return DumpJson::array({three_place(p[0]), three_place(p[1]), three_place(p[2])}); }

Vec3 to_scene(const CompiledScene& scene, const Vec3& p) { return point_to_scene_axes(scene.settings.up, p); }

Aabb box_to_scene(const CompiledScene& scene, const Aabb& b) { return box_to_scene_axes(scene.settings.up, b); }

// Writes the vector as it is stored in the node, with no axis change: node_local_transform treats
// these numbers as scene axes already. One component driven by an expression turns the whole
// vector into null, since a partly known vector would mislead a reader.
DumpJson written_vec(const LiveVec3& v) {
  Vec3 p;
  for (int i = 0; i < 3; ++i) {
    const float* f = v[i].fixed();
    if (!f) return nullptr;
    p[i] = *f;
  }
  return point_json(p);
}

// Alpha is dropped. The clamp keeps each channel to two hex digits, so the text is seven
// characters and fits the buffer with its terminator. A channel of 0.5 gives 127.5, rounds to 128
// and prints as 80.
std::string hex_rgb(const Vec4& c) {
  char buf[8];
  auto ch = [](float v) { return static_cast<int>(std::clamp(std::round(static_cast<double>(v) * 255.0), 0.0, 255.0)); };
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", ch(c[0]), ch(c[1]), ch(c[2]));
  return buf;
}

// The unchecked accessors are valid here because each is reached only under its own kind.
DumpJson value_json(const ExprValue& v) {
  switch (v.kind()) {
    case ExprKind::Number: return three_place(v.as_number_unchecked());
    case ExprKind::Bool: return v.as_bool_unchecked();
    case ExprKind::Text: return v.as_text_unchecked();
    case ExprKind::Color: return hex_rgb(v.as_color_unchecked());
  }
  return nullptr;
}

// Shoelace formula. The corners (0,0), (1,0), (1,1), (0,1) add 0 + 1 + 1 + 0 = 2, and half of that
// is an area of 1. The absolute value makes the winding irrelevant, and an empty ring gives 0
// without reaching the modulo.
double ring_area(const Ring2& ring) {
  double sum = 0;
  for (size_t i = 0; i < ring.size(); ++i) {
    const Vec2& a = ring[i];
    const Vec2& b = ring[(i + 1) % ring.size()];
    sum += static_cast<double>(a[0]) * b[1] - static_cast<double>(b[0]) * a[1];
  }
  return std::fabs(0.5 * sum);
}

// Each hole is measured by its own absolute area, so outline and holes may wind either way. The
// result is the true area as long as the holes lie inside the outline and don't overlap.
double polygon_area(const Ring2& outline, const std::vector<Ring2>& holes) {
  double area = ring_area(outline);
  for (const Ring2& h : holes) area -= ring_area(h);
  return area;
}

// Decides whether a rotation is worth writing. An expression counts even if it currently gives
// zero; written_vec then shows the rotation as null, which tells the reader that it is live.
bool has_fixed_nonzero_or_expr(const LiveVec3& v) {
  for (const LiveNumber& c : v)
    if (!c.fixed() || *c.fixed() != 0) return true;
  return false;
}

// Same rules as three_place with a finer step. It serves the picture scale, a length per pixel
// that three places would ruin: 0.00125 would be written as 0.001.
DumpJson six_place(double x) {
  double v = std::round(x * 1000000.0) / 1000000.0;
  if (!std::isfinite(v)) return nullptr;
  if (v == 0) v = 0;
  if (v == std::trunc(v) && std::fabs(v) < 9e15) return static_cast<int64_t>(v);
  return v;
}

// A stored 32-bit number as it reads: 0.1f is written 0.1, not 0.10000000149.
DumpJson stored_number(float x) {
  // JSON has no NaN or infinity, so these become null.
  if (!std::isfinite(x)) return nullptr;
  char buf[32];
  // Without a precision argument to_chars gives the shortest text that reads back as the same
  // float. Parsing that text as a double yields the short decimal, where a direct cast would carry
  // the float's binary error along.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, x);
  (void)ec;
  const double v = std::strtod(std::string(buf, end).c_str(), nullptr);
  if (v == std::trunc(v) && std::fabs(v) < 9e15) return static_cast<int64_t>(v);
  return v;
}

// The order matters: the node's matrix works in the internal frame, so the axes are changed last.
DumpJson scene_point(const CompiledScene& scene, const Mat4& world, const Vec3& local) {
  return point_json(to_scene(scene, mat4_transform_point(world, local)));
}

// The shortest decimal form of a JSON number, "?" for anything else.
std::string number_text(const DumpJson& v) {
  if (!v.is_number()) return "?";
  // Integers keep their own digits and never pass through a double.
  if (v.is_number_integer()) return v.dump();
  char buf[32];
  // The shortest round-trip form of a double needs at most 24 characters, so the buffer cannot run
  // out.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v.get<double>());
  (void)ec;
  return std::string(buf, end);
}

// Anything but an array gives an empty string, which differs from an empty array's "[]". Elements
// that aren't numbers show as "?".
std::string numbers_text(const DumpJson& v) {
  if (!v.is_array()) return {};
  std::string out = "[";
  for (size_t i = 0; i < v.size(); ++i) out += cat(i ? ", " : "", number_text(v[i]));
  return out + "]";
}

// Returns a reference into `o`, so `o` must outlive the result. A missing key and a non-object
// both give the shared static null, which lets callers chain lookups without testing first.
const DumpJson& member(const DumpJson& o, const char* key) {
  static const DumpJson kNull;
  if (!o.is_object()) return kNull;
  auto it = o.find(key);
  return it != o.end() ? *it : kNull;
}

std::string member_string(const DumpJson& o, const char* key) {
  const DumpJson& v = member(o, key);
  return v.is_string() ? v.get<std::string>() : std::string();
}

}  // namespace

// Multiplies the local matrices from the outermost ancestor down to the node, with every joint at
// its starting value. It must combine transforms and joints in the same order as
// evaluate_scene_frame, or dumped points would not match the drawn ones.
Mat4 node_world_matrix_at_rest(const CompiledScene& scene, size_t node, const ExprEnv& vars) {
  JointMotion motion = joint_motion_new(scene.joints, vars);
  std::vector<size_t> chain;
  // Collects the node first and its ancestors after it, stopping before node 0, because the root
  // adds no transform. For c inside b inside a the chain is c, b, a. Asking for the root itself
  // gives the identity.
  for (std::optional<size_t> k = node; k && *k != 0; k = scene.nodes[*k].parent) chain.push_back(*k);
  Mat4 world = kIdentity;
  // Expression problems met on this path are discarded; the frame walk evaluates the same
  // transforms and collects them for the frame.
  std::vector<std::string> ignored;
  // Runs backwards so that parents multiply before their children.
  for (size_t i = chain.size(); i-- > 0;) {
    Mat4 local = node_local_transform(scene, chain[i], vars, ignored);
    // Joints multiply on the right, so they move the node within its own placed frame, in the
    // order joint_index lists them. A joint with no entry in the motion counts as 0.
    if (auto it = scene.joint_index.find(chain[i]); it != scene.joint_index.end())
      for (size_t j : it->second)
        local = mat4_mul(local, joint_transform(scene.joints[j], j < motion.values.size() ? motion.values[j] : 0.0f));
    world = mat4_mul(world, local);
  }
  return world;
}

// Most keys appear only when the node has something to say, so a reader must treat them as
// optional. `boxes` is indexed by node and in the internal frame, as scene_node_bounds returns it.
// `full` recurses into the whole subtree, while the short form gives just a child count.
DumpJson dump_scene_node_json(const CompiledScene& scene, size_t index, const std::vector<Aabb>& boxes,
                              const ExprEnv& vars, bool full) {
  const SceneNode& node = scene.nodes[index];
  const bool z_up = scene.settings.up == UpAxis::Z;
  DumpJson j = DumpJson::object();
  j["path"] = node.path;
  j["type"] = node_kind_name(node.kind);
  // An opening is placed by its distance along the wall and its sill, both written further down,
  // so no position is written for it.
  if (node.kind != NodeKind::Opening) j["position"] = written_vec(node.position);
  if (has_fixed_nonzero_or_expr(node.rotation)) j["rotation"] = written_vec(node.rotation);
  if (node.tag) j["tag"] = *node.tag;
  if (node.label) {
    j["text"] = node.label->text_source;
    std::vector<std::string> problems;
    // The template is rendered in the node's own scope, as the frame walk does, so names resolve
    // to the same values.
    ScopedEnv env(vars, node.scope);
    std::string shown = render_text_template(node.label->text, env, node.path, problems);
    // One failed expression blanks the shown text, so that the "?" put in by the renderer is not
    // mistaken for real content.
    j["shown"] = problems.empty() ? shown : std::string();
  }
  if (node.pipe && !node.pipe->route.empty()) {
    DumpJson route = DumpJson::array();
    for (const Vec3& p : node.pipe->route) route.push_back(point_json(to_scene(scene, p)));
    j["route"] = std::move(route);
  }
  if (node.picture) {
    const ReferencePicture& pic = *node.picture;
    DumpJson ref = DumpJson::object();
    ref["source"] = pic.source;
    ref["pixels"] = DumpJson::array({pic.width, pic.height});
    ref["scale"] = six_place(pic.scale);
    ref["origin"] = DumpJson::array({three_place(pic.origin_u), three_place(pic.origin_v)});
    ref["tolerance"] = stored_number(pic.tolerance);
    ref["marks"] = reference_marks_json(scene, index, node_world_matrix_at_rest(scene, index, vars));
    j["reference"] = std::move(ref);
  }
  // A node that drew nothing, a hidden one for example, has an empty box and gets none of the
  // measured keys.
  if (index < boxes.size() && !boxes[index].empty()) {
    Aabb b = box_to_scene(scene, boxes[index]);
    // The size is written as x extent, height, then the other horizontal extent, whichever axis is
    // up. With z up, a box of 4 in x, 3 in y and 2 in z gives min and max in x, y, z order but a
    // size of [4, 2, 3].
    int up = z_up ? 2 : 1, other = z_up ? 1 : 2;
    j["min"] = point_json(b.min);
    j["max"] = point_json(b.max);
    j["size"] = DumpJson::array({three_place(b.max[0] - b.min[0]), three_place(b.max[up] - b.min[up]),
                                 three_place(b.max[other] - b.min[other])});
    j["bottom"] = three_place(b.min[up]);
    j["top"] = three_place(b.max[up]);
  }
  const SceneDevice* device = nullptr;
  // The first device placed at this node is used.
  for (const SceneDevice& d : scene.devices)
    if (d.node == index) {
      device = &d;
      break;
    }
  if (device) {
    if (device->source) j["source"] = *device->source;
    if (device->object) j["object"] = *device->object;
    if (!device->params.empty() || !device->states.empty()) {
      DumpJson values = DumpJson::object();
      // Parameters and states share one object. States come second, so a state with the same name
      // as a parameter replaces it.
      for (const auto* list : {&device->params, &device->states}) {
        for (const ParamDecl& p : *list) {
          // The scope is joined to the name directly, so it has to bring its own trailing
          // separator. A variable missing from the environment falls back to the declared default.
          std::optional<ExprValue> v = vars.lookup(cat(device->scope, p.name));
          values[p.name] = value_json(v ? *v : p.default_value);
        }
      }
      j["values"] = std::move(values);
    }
    if (!device->ports.empty()) {
      // Port positions are local to the device node, hence the world matrix before the axis
      // change.
      Mat4 world = node_world_matrix_at_rest(scene, index, vars);
      DumpJson ports = DumpJson::object();
      for (const PortDecl& p : device->ports)
        ports[p.name] = {{"at", point_json(to_scene(scene, mat4_transform_point(world, p.position)))}, {"medium", p.medium}};
      j["ports"] = std::move(ports);
    }
  }
  const auto* wall_key = node.shape ? std::get_if<MeshKey::Wall>(&node.shape->shape) : nullptr;
  if (wall_key && node.wall) {
    const Mat4 world = node_world_matrix_at_rest(scene, index, vars);
    DumpJson wall = DumpJson::object();
    wall["length"] = three_place(node.wall->length);
    wall["thickness"] = three_place(wall_key->thickness);
    wall["height"] = three_place(wall_key->height);
    wall["closed"] = wall_key->closed;
    // The second ground axis of the scene: y when z is up, z when y is up. Wall points are written
    // as plan coordinates with the height left out.
    const int across = z_up ? 1 : 2;
    DumpJson points = DumpJson::array();
    for (const Vec2& p : wall_key->points) {
      // A wall path is two-dimensional and lies in the node's local x-z plane, so its second
      // coordinate goes into z.
      const Vec3 q = to_scene(scene, mat4_transform_point(world, {p[0], 0, p[1]}));
      points.push_back(DumpJson::array({three_place(q[0]), three_place(q[across])}));
    }
    wall["points"] = std::move(points);
    wall["openings"] = wall_openings_json(scene, index, vars);
    j["wall"] = std::move(wall);
  }
  if (node.kind == NodeKind::Opening && node.opening) {
    const OpeningSpec& o = *node.opening;
    DumpJson opening = DumpJson::object();
    opening["at"] = three_place(o.at);
    opening["width"] = three_place(o.width);
    opening["height"] = three_place(o.height);
    opening["sill"] = three_place(o.sill);
    // Segment, centre and direction are known to the parent wall, so they are copied from its
    // entry of the same name, first match first. If the wall skipped this opening, the three keys
    // stay absent.
    if (node.parent)
      for (const DumpJson& entry : wall_openings_json(scene, *node.parent, vars))
        if (entry["name"] == node.name) {
          opening["segment"] = entry["segment"];
          opening["center"] = entry["center"];
          opening["along"] = entry["along"];
          break;
        }
    j["opening"] = std::move(opening);
  }
  if (node.shape) {
    if (const auto* poly = std::get_if<MeshKey::Polygon>(&node.shape->shape)) {
      // The area comes from the outline in the shape's own units; the node's scale is not applied.
      j["area"] = three_place(polygon_area(poly->outline, poly->holes));
    } else if (const auto* ex = std::get_if<MeshKey::Extrude>(&node.shape->shape)) {
      double area = polygon_area(ex->outline, ex->holes);
      j["area"] = three_place(area);
      // An area of 2 with a height of 3 gives a volume of 6.
      j["volume"] = three_place(area * ex->height);
    }
    if (full) j["shape"] = mesh_key_variant_name(*node.shape);
  }
  if (!node.children.empty()) {
    if (full) {
      DumpJson children = DumpJson::array();
      for (size_t c : node.children) children.push_back(dump_scene_node_json(scene, c, boxes, vars, true));
      j["children"] = std::move(children);
    } else {
      j["children"] = node.children.size();
    }
  }
  return j;
}

// Yields an array in every case, empty for a node that is no wall or has no openings, so callers
// can loop over it without a check.
DumpJson wall_openings_json(const CompiledScene& scene, size_t wall, const ExprEnv& vars) {
  DumpJson out = DumpJson::array();
  const SceneNode& node = scene.nodes[wall];
  const auto* key = node.shape ? std::get_if<MeshKey::Wall>(&node.shape->shape) : nullptr;
  if (!key || !node.wall || node.wall->openings.empty()) return out;
  const WallOutline outline = wall_outline_from_path(key->points, key->closed, key->thickness);
  const Mat4 world = node_world_matrix_at_rest(scene, wall, vars);
  for (const WallOpening& o : node.wall->openings) {
    // The segment number indexes both the outline's directions and the path's points, so it must
    // be within both.
    if (o.segment >= outline.dirs.size() || o.segment >= key->points.size()) continue;
    // `at` is measured along the whole path, so the lengths of the earlier segments have to come
    // off. With segments of 4 and 3 metres, an opening at 5.5 in segment 1 sits 1.5 from that
    // segment's start.
    float before = 0;
    for (size_t k = 0; k < o.segment; ++k) before += outline.lengths[k];
    const Vec2& p = key->points[o.segment];
    const Vec2& d = outline.dirs[o.segment];
    // The middle of the opening: a sill of 0.9 and a height of 1.2 put it 1.5 above the wall's
    // base.
    const Vec3 centre{p[0] + d[0] * (o.at - before), o.sill + o.height / 2, p[1] + d[1] * (o.at - before)};
    const Vec3 c = to_scene(scene, mat4_transform_point(world, centre));
    // A second point one step along the wall goes through the same transforms. The difference
    // drops the translation but keeps rotation and axis change, and normalizing removes any scale.
    const Vec3 ahead = to_scene(scene, mat4_transform_point(world, centre + Vec3{d[0], 0, d[1]}));
    const Vec3 along = normalize(ahead - c);
    DumpJson e = DumpJson::object();
    e["name"] = o.name;
    e["segment"] = o.segment;
    e["at"] = three_place(o.at);
    e["width"] = three_place(o.width);
    e["height"] = three_place(o.height);
    e["sill"] = three_place(o.sill);
    e["center"] = point_json(c);
    e["along"] = point_json(along);
    out.push_back(std::move(e));
  }
  return out;
}

// `world` has to be the matrix of the reference node itself, because marks are placed in the
// picture's local plane.
DumpJson reference_marks_json(const CompiledScene& scene, size_t reference, const Mat4& world) {
  DumpJson out = DumpJson::array();
  const SceneNode& ref = scene.nodes[reference];
  if (!ref.picture) return out;
  const ReferencePicture& pic = *ref.picture;
  for (size_t child : ref.children) {
    const SceneNode& node = scene.nodes[child];
    if (!node.mark) continue;
    const MarkSpec& m = *node.mark;
    DumpJson e = DumpJson::object();
    e["name"] = node.name;
    e["of"] = m.of;
    e["pixel"] = DumpJson::array({three_place(m.center_u), three_place(m.center_v)});
    // Marks of other kinds get an explicit null, so the key is present for each mark.
    if (m.kind == MarkKind::Box)
      e["box"] = DumpJson::array({three_place(m.min_u), three_place(m.min_v), three_place(m.max_u), three_place(m.max_v)});
    else
      e["box"] = nullptr;
    // Pixels are counted from the picture's origin and scaled to lengths: with a scale of 0.01 and
    // an origin of 50, a centre of 250 lands at local x = 2. The local y is 0, in the plane of the
    // picture.
    e["at"] = scene_point(scene, world,
                          {pic.scale * (m.center_u - pic.origin_u), 0, pic.scale * (m.center_v - pic.origin_v)});
    out.push_back(std::move(e));
  }
  return out;
}

std::string opening_text_line(const DumpJson& entry) {
  return cat(member_string(entry, "name"), "@", number_text(member(entry, "at")), " ", number_text(member(entry, "width")),
             "x", number_text(member(entry, "height")));
}

std::string mark_text_line(const DumpJson& entry) {
  return cat(member_string(entry, "of"), "@", numbers_text(member(entry, "pixel")), " -> ", numbers_text(member(entry, "at")));
}

// Starts at 1 to leave out the root. Nodes owned by a device are skipped, so a device stands in
// the list without its inner parts.
std::vector<size_t> scene_summary_items(const CompiledScene& scene) {
  std::vector<size_t> out;
  for (size_t i = 1; i < scene.nodes.size(); ++i)
    if (scene.nodes[i].in_scene_space && !scene.nodes[i].owner_device) out.push_back(i);
  return out;
}

std::vector<std::string> top_level_device_paths(const std::vector<SceneDevice>& devices) {
  std::vector<std::string> out;
  for (const SceneDevice& d : devices)
    if (d.path.find('/') == std::string::npos) out.push_back(d.path);
  return out;
}

// Mode 1 adds a flat item list, mode 2 the full tree, and any other value leaves just the header
// with its counts.
DumpJson scene_summary_json(const CompiledScene& scene, const ExprEnv& vars, const JointMotion& motion, int mode) {
  // Boxes are taken from what is actually drawn, so a whole frame is evaluated first. The choice
  // of camera does not affect them.
  RenderFrame frame = frame_with_default_camera(scene, vars, motion);
  std::vector<Aabb> boxes = scene_node_bounds(scene, frame);
  DumpJson j = DumpJson::object();
  j["scene"] = scene.nodes[0].name;
  j["up"] = scene.settings.up == UpAxis::Z ? "z" : "y";
  j["units"] = "m, degrees";
  // The root is not counted.
  j["nodes"] = scene.nodes.size() - 1;
  j["devices"] = top_level_device_paths(scene.devices);
  size_t errors = 0, warnings = 0;
  // The conditional picks which counter to raise; every severity other than Error counts as a
  // warning.
  for (const SceneProblem& p : scene.problems) (p.severity == Severity::Error ? errors : warnings) += 1;
  j["problems"] = errors;
  j["warnings"] = warnings;
  if (motion.time > 0) j["time"] = three_place(motion.time);
  if (!scene.scenarios.empty()) {
    DumpJson list = DumpJson::array();
    for (const CompiledScenario& s : scene.scenarios)
      list.push_back({{"name", s.name}, {"steps", s.steps.size()}, {"length", three_place(s.steps.empty() ? 0.0f : s.steps.back().at)}});
    j["scenarios"] = std::move(list);
  }
  // The root's box covers the whole scene, because scene_node_bounds merges each drawn box into
  // all its ancestors.
  if ((mode == 1 || mode == 2) && !boxes[0].empty()) {
    Aabb b = box_to_scene(scene, boxes[0]);
    j["bounds"] = {{"min", point_json(b.min)}, {"max", point_json(b.max)}};
  }
  if (mode == 1) {
    DumpJson items = DumpJson::array();
    for (size_t i : scene_summary_items(scene)) items.push_back(dump_scene_node_json(scene, i, boxes, vars, false));
    j["items"] = std::move(items);
  } else if (mode == 2) {
    DumpJson tree = DumpJson::array();
    for (size_t c : scene.nodes[0].children) tree.push_back(dump_scene_node_json(scene, c, boxes, vars, true));
    j["tree"] = std::move(tree);
  }
  return j;
}

// The size test must come before boxes[index]. A hidden or undrawn node has an empty box and
// doesn't qualify, nor do the structural kinds listed here.
bool is_query_object(const std::vector<SceneNode>& nodes, const std::vector<Aabb>& boxes, size_t index) {
  const SceneNode& n = nodes[index];
  NodeKind k = n.kind;
  return n.in_scene_space && index < boxes.size() && !boxes[index].empty() && static_cast<uint8_t>(k) < 29 &&
         k != NodeKind::Root && k != NodeKind::Group && k != NodeKind::Plane && k != NodeKind::Floor &&
         k != NodeKind::Tube && k != NodeKind::Wall && k != NodeKind::Pipe3D;
}

std::vector<size_t> query_objects(const std::vector<SceneNode>& nodes, const std::vector<Aabb>& boxes) {
  std::vector<size_t> out;
  for (size_t i = 1; i < nodes.size(); ++i)
    if (is_query_object(nodes, boxes, i)) out.push_back(i);
  return out;
}

// Works on internal-frame boxes, where index 1 is up. The footprints must truly overlap, so boxes
// that merely share an edge don't count. The 0.02 tolerance lets a slightly sunk item pass: over a
// top at 0.75, a bottom at 0.74 is accepted and one at 0.70 is not.
std::vector<std::string> nodes_resting_on(const std::vector<SceneNode>& nodes, const std::vector<Aabb>& boxes,
                                          const Aabb& box, std::optional<size_t> excluded) {
  std::vector<std::string> out;
  for (size_t i = 1; i < nodes.size(); ++i) {
    if (excluded && *excluded == i) continue;
    if (!is_query_object(nodes, boxes, i)) continue;
    const Aabb& b = boxes[i];
    if (b.min[0] < box.max[0] && b.max[0] > box.min[0] && b.min[2] < box.max[2] && b.max[2] > box.min[2] &&
        b.min[1] >= box.max[1] - 0.02f)
      out.push_back(nodes[i].path);
  }
  return out;
}

}  // namespace vesk3d
