// Floor plans laid on the ground: a Reference's picture and scale, the picture node drawn under
// it, the Marks that name a pixel or a box of the plan for one device, and the final check that
// every mark stands for equipment of the scene.
#include <algorithm>
#include <cmath>

#include "readers.h"
#include "vesk-pal/text.h"

namespace vesk3d::scene {

namespace {

using vesk_pal::cat;

// A list of exactly N plain numbers.
template <size_t N>
std::optional<std::array<float, N>> numbers_of(const SceneValue& v) {
  // Nothing is reported here: a wrong length or one item that is not a plain number gives none,
  // and the caller words the problem for its own property.
  const SceneList* list = v.list();
  if (!list || list->size() != N) return std::nullopt;
  std::array<float, N> out{};
  for (size_t i = 0; i < N; ++i) {
    std::optional<float> f = plain_number((*list)[i]);
    if (!f) return std::nullopt;
    out[i] = *f;
  }
  return out;
}

// Metres per pixel from two pixels and their real distance; none after a reported problem.
std::optional<float> scale_from(const PropertySite& at, const std::string& label) {
  // A missing property gets its own report with a full example, apart from the report for a value
  // of the wrong form further down.
  if (!at.props.count("scale_from")) {
    report_scene_error(at.problems, ProblemCode::Value001, at.def,
                       label + " 不知道比例：写 scale_from（图上两个像素和它们实际隔多远）或 scale（米每像素）",
                       "scale_from = {a: [120, 80], b: [620, 80], distance: 12.5}");
    return std::nullopt;
  }
  std::optional<SceneValue> v = find_property(at, "scale_from");
  if (!v) return std::nullopt;
  // A part that is missing or malformed stays empty, so the single check after the loop covers
  // both cases.
  std::optional<std::array<float, 2>> a, b;
  std::optional<float> distance;
  if (const SceneMap* map = v->map()) {
    for (const SceneMapEntry& e : *map) {
      if (e.key == "a") a = numbers_of<2>(e.value);
      if (e.key == "b") b = numbers_of<2>(e.value);
      if (e.key == "distance") distance = plain_number(e.value);
    }
  }
  // Written as a negated comparison so that a NaN distance is refused along with zero and negative
  // ones.
  if (!a || !b || !distance || !(*distance > 0)) {
    report_value_problem(at.problems, at.def, "scale_from", "要写成 {a: [u, v], b: [u, v], distance: 米}：图上两个像素和它们实际隔多远");
    return std::nullopt;
  }
  // With a = [120, 80], b = [620, 80] and distance 12.5 the span is 500 pixels, which gives 0.025
  // metres per pixel.
  double pixels = std::hypot(static_cast<double>((*b)[0]) - (*a)[0], static_cast<double>((*b)[1]) - (*a)[1]);
  // Pixels closer than half a pixel are taken as one and the same, which also keeps the division
  // below away from zero.
  if (!(pixels > 0.5)) {
    report_value_problem(at.problems, at.def, "scale_from", "a 和 b 是同一个像素，量不出比例");
    return std::nullopt;
  }
  return static_cast<float>(*distance / pixels);
}

}  // namespace

// Every early return leaves node.picture empty. add_reference_picture and read_mark test for that
// and then do nothing, so one bad source does not set off further reports for the marks below it.
void read_reference(SceneCompiler& c, const SceneDefNode& def, const PropIndex& props, SceneNode& node) {
  PropertySite at{c.problems, def, props};
  const std::string label = "Reference " + def.name;
  if (!props.count("source")) {
    report_scene_error(c.problems, ProblemCode::Value001, def, label + " 缺少 source",
                       "source = \"assets/plan.png\"，工程里的相对路径");
    return;
  }
  std::optional<std::string> source = read_text(at, "source");
  if (!source) return;
  auto bytes = c.file_source.read_picture_bytes(*source);
  if (!bytes) {
    report_scene_error(c.problems, ProblemCode::Map001, def,
                       cat(label, " 的图 source = \"", *source, "\" 读不了：", bytes.error()),
                       "source 是工程里的相对路径，PNG 或 JPEG");
    return;
  }
  auto size = picture_size(*bytes);
  if (!size) {
    report_scene_error(c.problems, ProblemCode::Map001, def, cat(label, " 的图 ", *source, " 不是 PNG 或 JPEG"));
    return;
  }
  ReferencePicture picture;
  picture.source = *source;
  picture.width = size->first;
  picture.height = size->second;
  // A written scale wins, and scale_from is then not looked at. Without either, scale_from reports
  // and the Reference stays without a picture.
  if (props.count("scale")) {
    picture.scale = read_positive_number(at, "scale", 0.01f);
  } else if (std::optional<float> scale = scale_from(at, label)) {
    picture.scale = *scale;
  } else {
    return;
  }
  // A malformed origin is reported but does not cost the picture, which keeps its default origin.
  if (std::optional<SceneValue> v = find_property(at, "origin")) {
    if (auto origin = numbers_of<2>(*v)) {
      picture.origin_u = (*origin)[0];
      picture.origin_v = (*origin)[1];
    } else {
      report_value_problem(c.problems, def, "origin", "要写成像素 [u, v]");
    }
  }
  picture.tolerance = read_positive_number(at, "tolerance", 0.1f);
  // The bytes are moved away here, so this has to come after picture_size has read them.
  picture.texture = texture_of_bytes(*source, std::move(*bytes));
  node.picture = std::move(picture);
}

// Runs after read_reference has filled the node at `index`; a Reference without a picture gets no
// child.
void add_reference_picture(SceneCompiler& c, const SceneDefNode& def, const PropIndex& props, size_t index,
                           const NodeContext& ctx) {
  if (!c.nodes[index].picture) return;
  // This refers into c.nodes, which the push at the end may reallocate, so everything taken from
  // the picture is read before it.
  const ReferencePicture& picture = *c.nodes[index].picture;
  PropertySite at{c.problems, def, props};
  const float w = static_cast<float>(picture.width), h = static_cast<float>(picture.height);
  SceneNode plane;
  plane.kind = NodeKind::Floor;
  plane.name = "picture";
  plane.path = c.nodes[index].path + "/picture";
  plane.parent = index;
  plane.line = def.line;
  plane.owner_device = ctx.owner_device;
  plane.scope = ctx.scope;
  // The position below is already in y-up plane coordinates and must not go through the z-up
  // conversion.
  plane.in_scene_space = false;
  plane.shape = MeshKey(MeshKey::Floor{picture.scale * w, picture.scale * h});
  // Puts the origin pixel on the Reference's own origin. A picture of 1000 by 600 pixels at scale
  // 0.025 with origin (100, 100) has its centre at x = (500 − 100) · 0.025 = 10 and z = (300 −
  // 100) · 0.025 = 5.
  plane.position = fixed_vec3({(w / 2 - picture.origin_u) * picture.scale, 0.003f, (h / 2 - picture.origin_v) * picture.scale});
  plane.color = LiveColor(Vec4{1, 1, 1, 1});
  plane.map = picture.texture;
  const float opacity = std::clamp(read_shape_number(at, "opacity", 0.6f), 0.0f, 1.0f);
  plane.opacity = LiveNumber(opacity);
  plane.transparent = opacity < 1;
  plane.pickable = false;
  plane.receive_shadow = false;
  plane.shading = SceneShading::Flat;
  // The index registered is the slot the plane takes in the push below, so no node may be added in
  // between.
  if (!c.path_index.emplace(plane.path, c.nodes.size()).second) return;  // the path is a Part body's
  c.nodes[index].children.push_back(c.nodes.size());
  c.nodes.push_back(std::move(plane));
}

// Needs the parent's picture read first; a Mark under anything else is left as it is, without a
// report.
void read_mark(SceneCompiler& c, const SceneDefNode& def, const PropIndex& props, SceneNode& node) {
  if (!node.parent || !c.nodes[*node.parent].picture) return;
  const ReferencePicture& picture = *c.nodes[*node.parent].picture;
  PropertySite at{c.problems, def, props};
  MarkSpec mark;
  mark.of = read_text(at, "of").value_or(def.name);
  std::optional<SceneValue> pixel = find_property(at, "pixel");
  std::optional<SceneValue> box = find_property(at, "box");
  std::optional<std::array<float, 2>> p = pixel ? numbers_of<2>(*pixel) : std::nullopt;
  std::optional<std::array<float, 4>> b = box ? numbers_of<4>(*box) : std::nullopt;
  // Only a value that was found but has the wrong form is reported here.
  if (props.count("pixel") && !p) {
    if (pixel) report_value_problem(c.problems, def, "pixel", "要写成像素 [u, v]");
    return;
  }
  if (props.count("box") && !b) {
    if (box) report_value_problem(c.problems, def, "box", "要写成像素 [u0, v0, u1, v1]：左上角和右下角");
    return;
  }
  // Equal means both or neither were written, and both cases are refused.
  if (p.has_value() == b.has_value()) {
    report_scene_error(c.problems, ProblemCode::Value001, def,
                       cat("Mark ", def.name, " 要写 pixel = [u, v] 或 box = [u0, v0, u1, v1]（只写一个）"));
    return;
  }
  if (p) {
    mark.center_u = (*p)[0];
    mark.center_v = (*p)[1];
  } else {
    mark.kind = MarkKind::Box;
    // The corners may come in any order: [300, 200, 100, 400] gives u 100 to 300, v 200 to 400 and
    // the centre (200, 300).
    mark.min_u = std::min((*b)[0], (*b)[2]);
    mark.max_u = std::max((*b)[0], (*b)[2]);
    mark.min_v = std::min((*b)[1], (*b)[3]);
    mark.max_v = std::max((*b)[1], (*b)[3]);
    mark.center_u = (mark.min_u + mark.max_u) / 2;
    mark.center_v = (mark.min_v + mark.max_v) / 2;
  }
  const float s = picture.scale;
  // The same mapping from pixels as the picture plane uses, so the two must change together. The
  // greater height keeps the disc above the picture at 0.003.
  node.position = fixed_vec3({(mark.center_u - picture.origin_u) * s, 0.006f, (mark.center_v - picture.origin_v) * s});
  // Six pixels wide in radius, within limits: scale 0.025 gives 0.15, while 0.05 would give 0.3
  // and is held at 0.2.
  const float radius = std::clamp(6 * s, 0.04f, 0.2f);
  node.shape = MeshKey(MeshKey::Cylinder{radius, radius, 0.004f, 24, false});
  node.color = LiveColor(Vec4{0.94f, 0.27f, 0.27f, 1});
  node.pickable = false;
  node.cast_shadow = false;
  node.shading = SceneShading::Flat;
  node.in_scene_space = false;
  node.mark = std::move(mark);
}

// Needs the whole tree, since a mark may name equipment that is written after it. `of` is compared
// with node paths.
void check_reference_marks(SceneCompiler& c) {
  std::vector<std::string> equipment;
  for (const SceneNode& n : c.nodes)
    if (n.in_scene_space && (n.kind == NodeKind::Part || n.kind == NodeKind::Device3D || n.tag)) equipment.push_back(n.path);
  for (const SceneNode& n : c.nodes) {
    if (!n.mark || std::find(equipment.begin(), equipment.end(), n.mark->of) != equipment.end()) continue;
    SceneProblem p;
    p.node = n.name;
    p.line = n.line;
    p.code = ProblemCode::Ref001;
    p.message = cat("Mark ", n.name, " 标的设备 ", n.mark->of, " 不在场景里（标记的名字或 of 要是设备的名字）");
    p.hint = did_you_mean(n.mark->of, equipment);
    c.problems.push_back(std::move(p));
  }
}

}  // namespace vesk3d::scene
