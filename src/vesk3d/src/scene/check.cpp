// The scene check over the boxes of the frame at rest, and the environment asserts measure with.
#include "vesk3d/scene/check.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "vesk-pal/text.h"
#include "vesk3d/geom/building.h"
#include "vesk3d/scene/dump.h"
#include "vesk3d/scene/eval.h"

namespace vesk3d {

using vesk_pal::cat;

// Spells NaN and the infinities itself, so messages don't depend on how the C library prints them.
// The buffer holds 63 characters: a float's largest value has 39 digits before the point, so it
// still fits with the few places asked for here.
std::string fixed_text(double v, int places) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", places, v);
  return buf;
}

// A line of 0 means that the problem has no source line, and the line part is then left out.
std::string scene_problem_text(const SceneProblem& p) {
  std::string out = cat(problem_code_text(p.code), " ", p.message);
  if (p.line != 0) out += cat("（第 ", p.line, " 行）");
  if (p.hint) out += cat("；", *p.hint);
  return out;
}

namespace {

// Without a precision, to_chars writes the fewest digits that read back as the same float, so
// 1.5708f gives "1.5708" and not 1.57079994. That never needs 32 characters, which is why the
// error code is dropped.
std::string shortest(float v) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  (void)ec;
  return std::string(buf, end);
}

bool is_light(NodeKind k) {
  return k == NodeKind::AmbientLight || k == NodeKind::DirectionalLight || k == NodeKind::PointLight ||
         k == NodeKind::SpotLight;
}

// "device at port" with both parts trimmed; none for a text without " at ", which never matches.
std::optional<std::string> end_form(std::string_view text) {
  // The first " at " splits the text, and trimming makes "pump1  at  outlet" equal to "pump1 at
  // outlet". CheckEnv::lookup builds the same form for a port, so the two can be compared as
  // strings.
  size_t at = text.find(" at ");
  if (at == std::string_view::npos) return std::nullopt;
  return cat(vesk_pal::trim(text.substr(0, at)), " at ", vesk_pal::trim(text.substr(at + 4)));
}

// Multiplies the shared length of each axis. Boxes apart on one axis get a factor of 0 there, so
// the clamp also stops two negative gaps from multiplying into a false positive volume. Boxes that
// only touch give 0.
float overlap_volume(const Aabb& a, const Aabb& b) {
  float v = 1;
  for (int k = 0; k < 3; ++k) v *= std::max(0.0f, std::min(a.max[k], b.max[k]) - std::max(a.min[k], b.min[k]));
  return v;
}

// Narrows the part of the segment, as fractions lo to hi, that lies between the box's two faces on
// each axis in turn. Going from x = 0 to x = 4 past a box from 1 to 2 leaves 0.25 to 0.5; once lo
// passes hi there is no common part. Touching a face counts as a hit.
bool segment_hits_box(const Vec3& p0, const Vec3& p1, const Aabb& box) {
  float lo = 0, hi = 1;
  for (int k = 0; k < 3; ++k) {
    float d = p1[k] - p0[k];
    // A segment that does not move along this axis would divide by almost zero, so its start alone
    // decides: outside the faces it misses, inside them the axis sets no limit.
    if (std::fabs(d) < 1e-9f) {
      if (p0[k] < box.min[k] || p0[k] > box.max[k]) return false;
      continue;
    }
    float t0 = (box.min[k] - p0[k]) / d, t1 = (box.max[k] - p0[k]) / d;
    if (t0 > t1) std::swap(t0, t1);
    lo = std::max(lo, t0);
    hi = std::min(hi, t1);
    if (lo > hi) return false;
  }
  return true;
}

}  // namespace

// Rebuilds the hole from the wall's path and the wall's entry with the opening's name, then
// returns its axis-aligned box in world space. An empty box means that there is nothing to
// measure: no opening, no wall shape, no entry or a segment out of range.
Aabb opening_box(const CompiledScene& scene, size_t index, const ExprEnv& vars) {
  const SceneNode& node = scene.nodes[index];
  if (node.kind != NodeKind::Opening || !node.parent) return {};
  const SceneNode& wall_node = scene.nodes[*node.parent];
  if (!wall_node.wall || !wall_node.shape) return {};
  const auto* wall = std::get_if<MeshKey::Wall>(&wall_node.shape->shape);
  if (!wall) return {};
  const WallOpening* entry = nullptr;
  for (const WallOpening& o : wall_node.wall->openings)
    if (o.name == node.name) {
      entry = &o;
      break;
    }
  if (!entry) return {};
  const WallOutline outline = wall_outline_from_path(wall->points, wall->closed, wall->thickness);
  // The segment indexes both the outline's directions and the path's points, so it is checked
  // against both before either is read.
  if (entry->segment >= outline.dirs.size() || entry->segment >= wall->points.size()) return {};
  // The opening's position is measured along the whole wall, so the lengths of the segments before
  // its own are taken off. With segments of 4 m and 3 m, a position of 5 on segment 1 lies 1 m
  // past that segment's first point.
  float start = 0;
  for (size_t k = 0; k < entry->segment; ++k) start += outline.lengths[k];
  const Vec2& w = wall->points[entry->segment];
  const Vec2& u = outline.dirs[entry->segment];
  // The wall direction turned by a quarter in the plan; it spans the thickness, half to each side
  // of the path.
  const Vec2 n{-u[1], u[0]};
  const float along = entry->at - start;
  const Vec2 c{w[0] + along * u[0], w[1] + along * u[1]};
  const float hw = entry->width * 0.5f, ht = wall->thickness * 0.5f;
  const Mat4 world = node_world_matrix_at_rest(scene, *node.parent, vars);
  Aabb box;
  // The three bits of k choose the end along the wall, the face and the sill or top edge. All
  // eight corners are transformed, because under a turned wall two opposite corners would not
  // bound the hole. The plan's second coordinate becomes z.
  for (int k = 0; k < 8; ++k) {
    const float a = k & 1 ? hw : -hw, b = k & 2 ? ht : -ht;
    const float y = k & 4 ? entry->sill + entry->height : entry->sill;
    const Vec3 local{c[0] + a * u[0] + b * n[0], y, c[1] + a * u[1] + b * n[1]};
    aabb_extend_point(box, mat4_transform_point(world, local));
  }
  return box;
}

namespace {

// The names and functions an assert can use on top of the scene's own variables. It keeps
// references to the scene, the inner environment and the boxes, so all three must outlive it.
class CheckEnv final : public ExprEnv {
 public:
  CheckEnv(const CompiledScene& scene, const ExprEnv& inner, const std::vector<Aabb>& boxes)
      : scene_(scene), inner_(inner), boxes_(boxes) {}

  std::optional<ExprValue> lookup(std::string_view name) const override {
    // The inner environment goes first, so a variable it knows hides a measure, port or path of
    // the same name.
    if (auto v = inner_.lookup(name)) return v;
    // Splits at the last dot, because a path may hold dots itself: "a.b.top" asks for the measure
    // "top" of "a.b".
    size_t dot_at = name.rfind('.');
    if (dot_at != std::string_view::npos) {
      std::string path(name.substr(0, dot_at));
      std::string_view measure = name.substr(dot_at + 1);
      if (auto it = scene_.path_index.find(path); it != scene_.path_index.end()) {
        const Aabb box = box_for_measuring(it->second);
        if (auto m = box.empty() ? std::nullopt : measure_of(box, measure)) {
          // Rounding to six decimals removes the float's noise: 0.1f widens to 0.100000001490116,
          // and here becomes 0.1 again, so an assert can compare it with a written 0.1.
          return ExprValue::number(std::round(static_cast<double>(*m) * 1e6) / 1e6);
        }
      }
      // Reached when the name after the dot is no measure or the box is empty, so a port called
      // "top" gives way to the measure of a visible node.
      if (const SceneDevice* d = scene_find_device(scene_.devices, path)) {
        for (const PortDecl& port : d->ports)
          if (port.name == measure) return ExprValue::text(cat(path, " at ", port.name));
      }
    }
    // A bare path stands for itself as text, which is the form in which overlap, distance and
    // inside take their arguments.
    if (scene_.path_index.count(std::string(name))) return ExprValue::text(std::string(name));
    return std::nullopt;
  }

  // An empty optional means that the name is none of the functions handled here; a known function
  // with bad arguments returns a failed Result instead, whose text ends up in the Assert002
  // message.
  std::optional<vesk_pal::Result<ExprValue>> call(std::string_view name, std::span<const ExprValue> args) const override {
    if (name == "connected") {
      if (args.size() != 2 || !args[0].is_text() || !args[1].is_text())
        return vesk_pal::Result<ExprValue>(vesk_pal::fail("connected 要两个端口，比如 connected(pump1.outlet, tank1.inlet)"));
      std::optional<std::string> a = end_form(args[0].as_text_unchecked()), b = end_form(args[1].as_text_unchecked());
      bool found = false;
      if (a && b) {
        for (const SceneNode& node : scene_.nodes) {
          if (!node.pipe) continue;
          std::optional<std::string> s = end_form(node.pipe->start), e = end_form(node.pipe->end);
          if (!s || !e) continue;
          // A pipe has no direction here: its start may match either port, as long as its end
          // matches the other one.
          if ((*s == *a && *e == *b) || (*s == *b && *e == *a)) found = true;
        }
      }
      return vesk_pal::Result<ExprValue>(ExprValue::boolean(found));
    }
    if (name != "overlap" && name != "distance" && name != "inside") return std::nullopt;
    if (args.size() != 2) return vesk_pal::Result<ExprValue>(vesk_pal::fail(cat(name, " 要两个参数")));
    Aabb box[2];
    for (int i = 0; i < 2; ++i) {
      if (!args[i].is_text())
        return vesk_pal::Result<ExprValue>(vesk_pal::fail(cat("这里要一个东西的名字，得到", expr_kind_name(args[i]))));
      const std::string& path = args[i].as_text_unchecked();
      auto it = scene_.path_index.find(path);
      if (it == scene_.path_index.end()) return vesk_pal::Result<ExprValue>(vesk_pal::fail(cat("场景里没有 ", path)));
      box[i] = box_for_measuring(it->second);
      // An undrawn thing is an error and not false, so an assert such as "not overlap" cannot hold
      // just because something is hidden.
      if (box[i].empty()) return vesk_pal::Result<ExprValue>(vesk_pal::fail(cat(path, " 现在没有画出来（看不见）")));
    }
    const Aabb &a = box[0], &b = box[1];
    // The limit ignores contact noise: two faces of 1 m² pressed 0.5 µm into each other share 5e-7
    // m³ and do not overlap.
    if (name == "overlap") return vesk_pal::Result<ExprValue>(ExprValue::boolean(overlap_volume(a, b) > 1e-6f));
    if (name == "distance") {
      float sum = 0;
      for (int k = 0; k < 3; ++k) {
        // The gap on one axis, or 0 where the boxes share a stretch of it. Gaps of 3 m and 4 m on
        // two axes make a distance of 5 m; touching or overlapping boxes are 0 apart.
        float g = std::max({0.0f, b.min[k] - a.max[k], a.min[k] - b.max[k]});
        sum += g * g;
      }
      return vesk_pal::Result<ExprValue>(ExprValue::number(std::sqrt(sum)));
    }
    bool inside = true;
    // The first argument must lie in the second, with 0.1 mm of slack on every side so that flush
    // faces still count as inside.
    for (int k = 0; k < 3; ++k) inside &= a.min[k] >= b.min[k] - 1e-4f && a.max[k] <= b.max[k] + 1e-4f;
    return vesk_pal::Result<ExprValue>(ExprValue::boolean(inside));
  }

 private:
  // An Opening draws nothing: its box is the hole it cuts, measured from its wall.
  Aabb box_for_measuring(size_t index) const {
    if (scene_.nodes[index].kind == NodeKind::Opening) return opening_box(scene_, index, inner_);
    // An index past the list gives an empty box, which the callers treat like a node that is not
    // drawn.
    return index < boxes_.size() ? boxes_[index] : Aabb{};
  }

  // Internal boxes have y up. For a z-up scene the box is first turned to the scene's axes, so
  // that "top" and "z" mean what the scene's writer sees; width is x in both cases, and depth is
  // the remaining horizontal axis. The letters x, y and z give the centre, not an edge.
  std::optional<float> measure_of(const Aabb& internal, std::string_view m) const {
    bool z_up = scene_.settings.up == UpAxis::Z;
    Aabb b = z_up ? box_to_scene_axes(UpAxis::Z, internal) : internal;
    int up = z_up ? 2 : 1, other = z_up ? 1 : 2;
    auto mid = [&](int k) { return (b.min[k] + b.max[k]) * 0.5f; };
    if (m == "bottom") return b.min[up];
    if (m == "top") return b.max[up];
    if (m == "height") return b.max[up] - b.min[up];
    if (m == "width") return b.max[0] - b.min[0];
    if (m == "depth") return b.max[other] - b.min[other];
    if (m == "x") return mid(0);
    if (m == "y") return mid(1);
    if (m == "z") return mid(2);
    return std::nullopt;
  }

  const CompiledScene& scene_;
  const ExprEnv& inner_;
  const std::vector<Aabb>& boxes_;
};

// Appends to the caller's list by reference, so findings stay in the order in which the checks
// run.
struct Checker {
  const CompiledScene& scene;
  std::vector<SceneProblem>& out;

  void warn(size_t node, ProblemCode code, std::string message, std::string hint) {
    out.push_back({scene.nodes[node].path, std::move(message), std::move(hint), code, scene.nodes[node].line,
                   Severity::Warning});
  }
};

// One pipe against one drawn wall: at most one finding, at the first crossing that counts.
void check_pipe_wall(Checker& ck, size_t pipe, const std::vector<Vec3>& route, float r, const DrawItem& item) {
  const SceneNode& wall_node = ck.scene.nodes[item.object_index];
  if (!wall_node.shape) return;
  const auto* wall = std::get_if<MeshKey::Wall>(&wall_node.shape->shape);
  if (!wall || wall->points.size() < 2) return;
  // The route is moved into the wall's own frame, where the path lies in (x, z), heights run along
  // y and the base is at 0. A matrix without an inverse leaves nothing to compute, and the wall is
  // skipped.
  std::optional<Mat4> inverse = mat4_affine_inverse(item.model_matrix);
  if (!inverse) return;
  WallOutline outline = wall_outline_from_path(wall->points, wall->closed, wall->thickness);
  const std::string& pipe_path = ck.scene.nodes[pipe].path;
  const std::string& wall_path = wall_node.path;
  for (size_t i = 0; i + 1 < route.size(); ++i) {
    Vec3 p0 = mat4_transform_point(*inverse, route[i]), p1 = mat4_transform_point(*inverse, route[i + 1]);
    Vec3 d = p1 - p0;
    float s_k = 0;
    for (size_t k = 0; k < outline.dirs.size(); ++k) {
      const Vec2& w = wall->points[k];
      const Vec2& u = outline.dirs[k];
      float len = outline.lengths[k];
      // The running length is advanced before any of the skips below, so a segment that is not
      // crossed still counts towards the position along the whole wall.
      float start_k = s_k;
      s_k += len;
      // The plan cross product of the pipe piece and the wall segment. It is near 0 when they are
      // parallel, and also for a vertical piece, which has no direction in the plan; neither has a
      // single crossing point.
      float c = d[0] * u[1] - d[2] * u[0];
      if (std::fabs(c) < 1e-6f) continue;
      // Solves p0 + t·d = w + s·u in the plan: t is the fraction of the pipe piece, s the metres
      // along the segment. A piece from (0, -1) to (0, 1) against a wall from (-2, 0) along (1, 0)
      // has c = -2, t = 0.5 and s = 2.
      float t = ((w[0] - p0[0]) * u[1] - (w[1] - p0[2]) * u[0]) / c;
      float s = (d[2] * (w[0] - p0[0]) - d[0] * (w[1] - p0[2])) / c;
      if (!(t >= 0 && t <= 1 && s >= 0 && s <= len)) continue;
      float h = p0[1] + t * d[1];
      // The pipe's height range, h - r to h + r, must reach into 0 to the wall's height; a pipe
      // passing over the wall or under its base is no crossing.
      if (!(h + r > 0 && wall->height > h - r)) continue;
      // A slanting pipe takes up more of the wall's length than its radius: at 30 degrees the sine
      // is 0.5, so r = 0.05 needs e = 0.1 to each side. The floor of 0.2 keeps e at 5r or less for
      // nearly parallel pipes.
      float sine = std::fabs(c) / std::max(std::hypot(d[0], d[2]) * std::hypot(u[0], u[1]), 1e-6f);
      float e = r / std::max(sine, 0.2f);
      const WallCut* overlapping = nullptr;
      for (const WallCut& cut : wall->cuts) {
        if (cut.segment != k) continue;
        // Cuts are measured from the start of their own segment, like s. The whole pipe must fit
        // in the hole, with 1 mm of slack for rounding.
        if (s - e + 0.001f >= cut.start && s + e <= cut.end + 0.001f && h - r + 0.001f >= cut.bottom &&
            h + r <= cut.top + 0.001f)
          return;
        // A hole that the pipe only partly meets is remembered, but the search goes on, since a
        // later cut may still hold the pipe completely.
        if (!overlapping && s + e > cut.start && s - e < cut.end && h + r > cut.bottom && h - r < cut.top)
          overlapping = &cut;
      }
      // Proposes a hole with 5 cm to spare around the pipe, its sill no lower than the wall's
      // base. For start_k = 4, s = 2, h = 1.2 and r = e = 0.05 that is at 6.00, sill 1.10, width
      // 0.20 and height 0.20.
      std::string suggestion = cat("at = ", fixed_text(start_k + s, 2), "、sill = ", fixed_text(std::max(h - r - 0.05f, 0.0f), 2),
                                   "、width = ", fixed_text(2 * e + 0.1f, 2), "、height = ", fixed_text(2 * r + 0.1f, 2));
      if (overlapping) {
        const WallCut& cut = *overlapping;
        std::string label = "洞";
        if (wall_node.wall) {
          // A cut carries no name here, so its opening is found by the centre along the whole
          // wall, within 1 cm: a cut from 1.5 to 2.5 on a segment starting at 4 belongs to the
          // opening at 6. Without a match the message just says "hole".
          for (const WallOpening& o : wall_node.wall->openings)
            if (o.segment == k && std::fabs(o.at - (start_k + (cut.start + cut.end) / 2)) <= 0.01f) {
              label = cat("洞 ", o.name);
              break;
            }
        }
        ck.warn(pipe, ProblemCode::Pipe003,
                cat("管子 ", pipe_path, " 从墙 ", wall_path, " 的", label, "穿过，可是没全在洞里：管子在沿墙 ",
                    fixed_text(start_k + s, 2), " m、高 ", fixed_text(h, 2), " m，粗 ", fixed_text(2 * r, 2), " m；洞沿墙 ",
                    fixed_text(start_k + cut.start, 2), " 到 ", fixed_text(start_k + cut.end, 2), " m、高 ",
                    fixed_text(cut.bottom, 2), " 到 ", fixed_text(cut.top, 2), " m"),
                cat("把洞改成能装下管子：", suggestion, "；或者让管子对着洞走（via）"));
      } else {
        ck.warn(pipe, ProblemCode::Pipe002,
                cat("管子 ", pipe_path, " 穿过墙 ", wall_path, "（沿墙 ", fixed_text(start_k + s, 2), " m、高 ",
                    fixed_text(h, 2), " m 处），那里没有洞"),
                cat("在墙 ", wall_path, " 下面写一个 Opening：", suggestion, "；或者给管子写 via 绕过去"));
      }
      return;
    }
  }
}

std::string assert_value_text(const ExprValue& v) {
  switch (v.kind()) {
    case ExprKind::Bool: return v.as_bool_unchecked() ? "true" : "false";
    case ExprKind::Number: return fixed_text(v.as_number_unchecked(), 3);
    case ExprKind::Text: return cat("\"", v.as_text_unchecked(), "\"");
    case ExprKind::Color: return "颜色";
  }
  return "";
}

// Each Mark against the thing it names: the distance in the plan between the mark and the
// thing's centre, and for a box mark the sizes, measured in the Reference's own frame.
void check_marks(Checker& ck, const ExprVars& vars, const std::vector<Aabb>& boxes) {
  const CompiledScene& scene = ck.scene;
  for (size_t i = 1; i < scene.nodes.size(); ++i) {
    const SceneNode& node = scene.nodes[i];
    if (!node.mark || !node.parent || !scene.nodes[*node.parent].picture) continue;
    const MarkSpec& mark = *node.mark;
    auto thing = scene.path_index.find(mark.of);
    // A mark whose thing is unknown or not drawn gives no finding here, as there is no box to
    // compare.
    if (thing == scene.path_index.end() || thing->second >= boxes.size() || boxes[thing->second].empty()) continue;
    const ReferencePicture& plan = *scene.nodes[*node.parent].picture;
    const Mat4 to_plan =
        mat4_affine_inverse(node_world_matrix_at_rest(scene, *node.parent, vars)).value_or(kIdentity);
    const Aabb& b = boxes[thing->second];
    Aabb local;
    // Turning the box into the Reference's frame can mix the axes, so the new box is taken around
    // all eight corners.
    for (int c = 0; c < 8; ++c)
      aabb_extend_point(local, mat4_transform_point(to_plan, {c & 1 ? b.max[0] : b.min[0], c & 2 ? b.max[1] : b.min[1],
                                                               c & 4 ? b.max[2] : b.min[2]}));
    const float cx = (local.min[0] + local.max[0]) / 2, cz = (local.min[2] + local.max[2]) / 2;
    const float sx = local.max[0] - local.min[0], sz = local.max[2] - local.min[2];
    // Pixels become metres from the plan's origin, where scale is metres per pixel: a centre at
    // 300 with the origin at 100 and a scale of 0.02 lies at 4 m. Picture v runs along local z.
    const float mx = (mark.center_u - plan.origin_u) * plan.scale, mz = (mark.center_v - plan.origin_v) * plan.scale;
    const float distance = std::hypot(cx - mx, cz - mz);
    // The way back, from metres to pixels, as thing minus mark. A thing at 4.2 m against that mark
    // gives 4.2 / 0.02 + 100 - 300 = 10, so it is 10 pixels too far right.
    const float du = cx / plan.scale + plan.origin_u - mark.center_u, dv = cz / plan.scale + plan.origin_v - mark.center_v;
    const bool boxed = mark.kind == MarkKind::Box;
    const float bw = (mark.max_u - mark.min_u) * plan.scale, bh = (mark.max_v - mark.min_v) * plan.scale;
    const bool fits = !boxed || (std::fabs(bw - sx) <= plan.tolerance && std::fabs(bh - sz) <= plan.tolerance);
    ProblemCode code;
    std::string hint;
    // Position comes before size: a thing that is both misplaced and of the wrong size gets
    // Mark001 alone, though a box mark's message lists both sizes either way.
    if (distance > plan.tolerance) {
      code = ProblemCode::Mark001;
      hint = "用 on_plan 让它站到标记上，或者改它的摆放；标记量错了就改 Mark 的 pixel / box";
    } else if (!fits) {
      code = ProblemCode::Mark002;
      hint = "换一个尺寸合适的零件，或者改零件的参数；box 只框设备本身的轮廓";
    } else {
      continue;
    }
    std::vector<std::string> offsets;
    // Offsets under half a pixel would be printed as 0, so they are left out.
    if (std::fabs(du) >= 0.5f) offsets.push_back(cat(du > 0 ? "偏右 " : "偏左 ", fixed_text(std::fabs(du), 0), " 像素"));
    if (std::fabs(dv) >= 0.5f) offsets.push_back(cat(dv > 0 ? "偏下 " : "偏上 ", fixed_text(std::fabs(dv), 0), " 像素"));
    std::string message = cat(mark.of, "：离图上的标记 ", fixed_text(distance, 2), " m");
    if (!offsets.empty()) message += cat("（", vesk_pal::join(offsets, "、"), "）");
    if (boxed)
      message += cat("；图上 ", fixed_text(bw, 2), " × ", fixed_text(bh, 2), " m，场景里 ", fixed_text(sx, 2), " × ",
                     fixed_text(sz, 2), " m");
    message += cat("（容差 ", fixed_text(plan.tolerance, 2), " m）");
    ck.out.push_back({node.name, std::move(message), std::move(hint), code, node.line, Severity::Warning});
  }
}

}  // namespace

// Starts from a copy of the problems the compiled scene already holds and appends its own. One
// frame at rest supplies the boxes, texts and draws for the checks; the asserts at the end measure
// with a set of boxes of their own.
std::vector<SceneProblem> run_scene_checks(const CompiledScene& scene, const ExprVars& vars) {
  std::vector<SceneProblem> out = scene.problems;
  Checker ck{scene, out};
  RenderFrame frame = frame_at_rest(scene, vars);
  std::vector<Aabb> boxes = scene_node_bounds(scene, frame);
  const size_t n = scene.nodes.size();
  // Indices into the scene's nodes. Solid things are checked for sinking and size and can hold
  // others up; standing ones, a subset, are also checked for floating, for intersecting each other
  // and for pipes running through them.
  std::vector<size_t> solid, standing;
  for (size_t i = 1; i < n; ++i) {
    const SceneNode& node = scene.nodes[i];
    NodeKind k = node.kind;
    if (!node.in_scene_space || boxes[i].empty() || k == NodeKind::Group || k == NodeKind::Plane ||
        k == NodeKind::Floor || k == NodeKind::Tube || k == NodeKind::Pipe3D || is_light(k))
      continue;
    solid.push_back(i);
    if (k == NodeKind::Part || k == NodeKind::Device3D || node.tag) standing.push_back(i);
  }
  // The boxes keep y up in both cases; only the letter printed in the message follows the scene's
  // setting.
  const char* up_name = scene.settings.up == UpAxis::Z ? "z" : "y";

  for (size_t i : solid) {
    const Aabb& b = boxes[i];
    const std::string& path = scene.nodes[i].path;
    // Sinking by up to 2 cm is tolerated.
    if (b.min[1] < -0.02f)
      ck.warn(i, ProblemCode::Place001,
              cat(path, " 陷进地面 ", fixed_text(-b.min[1], 2), " m（最低点 ", up_name, " = ", fixed_text(b.min[1], 2), "）"),
              "把它抬起来，或者用 on / beside 让引擎摆");
    float m = 0;
    Vec3 s = aabb_size(b);
    for (float x : s)
      if (!std::isnan(x)) m = std::max(m, x);
    NodeKind k = scene.nodes[i].kind;
    std::optional<size_t> parent = scene.nodes[i].parent;
    bool under_reference = parent && scene.nodes[*parent].kind == NodeKind::Reference;
    // Judged by the longest side. Extrusions, walls and direct children of a Reference may really
    // be this long; a 1200 mm pump entered as 1200 would be 1200 m and is reported.
    if (m > 100 && k != NodeKind::Extrude && k != NodeKind::Wall && !under_reference) {
      ck.warn(i, ProblemCode::Scale001, cat(path, " 有 ", fixed_text(m, 0), " m 长，是不是单位写成了毫米？"), "场景的单位是米");
    } else if (m < 0.01f) {
      ck.warn(i, ProblemCode::Scale001, cat(path, " 只有 ", fixed_text(m, 4), " m，是不是单位写成了米，该是毫米？"),
              "场景的单位是米");
    }
  }

  for (size_t i : standing) {
    const Aabb& b = boxes[i];
    // A bottom up to 5 cm above the ground counts as standing on it; the negated test also passes
    // over a NaN.
    if (!(b.min[1] > 0.05f)) continue;
    bool supported = false;
    for (size_t j : solid) {
      if (j == i) continue;
      const Aabb& o = boxes[j];
      // Support needs a top within 5 cm of this bottom, above or below, and a shared area in the
      // plan beyond a 1 cm margin, so a neighbour that only touches at the side holds nothing up.
      // For a bottom at 0.80, a top at 0.78 supports and one at 0.70 does not.
      if (std::fabs(o.max[1] - b.min[1]) <= 0.05f && o.min[0] < b.max[0] - 0.01f && o.max[0] > b.min[0] + 0.01f &&
          o.min[2] < b.max[2] - 0.01f && o.max[2] > b.min[2] + 0.01f) {
        supported = true;
        break;
      }
    }
    if (!supported)
      ck.warn(i, ProblemCode::Place002, cat(scene.nodes[i].path, " 悬空 ", fixed_text(b.min[1], 2), " m，下面没有支撑"),
              "用 on = 下面的东西，或者把 position 的高度改成 0");
  }

  for (size_t a = 0; a < standing.size(); ++a) {
    // Starting after a visits each pair once, and the finding is filed under the node that comes
    // first in the scene.
    for (size_t b = a + 1; b < standing.size(); ++b) {
      float v = overlap_volume(boxes[standing[a]], boxes[standing[b]]);
      if (v > 0.001f)
        ck.warn(standing[a], ProblemCode::Place003,
                cat(scene.nodes[standing[a]].path, " 与 ", scene.nodes[standing[b]].path, " 相交（重叠体积约 ",
                    fixed_text(v, 2), " m³）"),
                "用 beside = {of: ..., gap: ...} 让引擎隔开");
    }
  }

  for (const std::string& text : frame.texts) {
    // The part before the full-width colon is taken as the node's name, and the first node so
    // named gives the line. If none matches, the line of node 0 is used.
    size_t colon = text.find("：");
    std::string node = colon == std::string::npos ? std::string() : text.substr(0, colon);
    uint64_t line = scene.nodes[0].line;
    for (const SceneNode& sn : scene.nodes)
      if (sn.name == node) {
        line = sn.line;
        break;
      }
    out.push_back({node, cat("运行时算不出来：", text), "名字写错了的话，设备的参数和状态要写成 pump1.rpm，零件里写自己的名字",
                   ProblemCode::Expr002, line, Severity::Warning});
  }

  std::vector<size_t> pipes;
  for (size_t i = 1; i < n; ++i)
    if (scene.nodes[i].kind == NodeKind::Pipe3D && scene.nodes[i].pipe && scene.nodes[i].pipe->route.size() >= 2)
      pipes.push_back(i);
  for (size_t p : pipes) {
    const PipeSpec& spec = *scene.nodes[p].pipe;
    // The things a pipe's own ends name are exempt, since its route has to reach them. An end
    // without " at " exempts nothing.
    std::vector<size_t> exempt;
    for (const std::string* end : {&spec.start, &spec.end}) {
      size_t at = end->find(" at ");
      if (at == std::string::npos) continue;
      if (auto it = scene.path_index.find(std::string(vesk_pal::trim(std::string_view(*end).substr(0, at))));
          it != scene.path_index.end())
        exempt.push_back(it->second);
    }
    for (size_t o : standing) {
      if (std::find(exempt.begin(), exempt.end(), o) != exempt.end()) continue;
      // Shrinking the box by 2 cm on each side lets a pipe graze a surface. A box thinner than 4
      // cm turns inside out (3 cm gives 0.02 to 0.01) and is skipped by the next test.
      Aabb box = boxes[o];
      box.min = box.min + Vec3{0.02f, 0.02f, 0.02f};
      box.max = box.max - Vec3{0.02f, 0.02f, 0.02f};
      if (!(box.min[0] <= box.max[0] && box.min[1] <= box.max[1] && box.min[2] <= box.max[2])) continue;
      for (size_t k = 0; k + 1 < spec.route.size(); ++k) {
        // Tests the pipe's centre line without its radius, and stops at the first hit, so a pipe
        // gets one finding for each thing it runs through.
        if (segment_hits_box(spec.route[k], spec.route[k + 1], box)) {
          ck.warn(p, ProblemCode::Pipe001,
                  cat("管子 ", scene.nodes[p].path, " 穿过了 ", scene.nodes[o].path, "（它没有接在这台设备上）"),
                  "给管子写 via，绕开它");
          break;
        }
      }
    }
  }
  for (size_t p : pipes) {
    const PipeSpec& spec = *scene.nodes[p].pipe;
    float r = std::max(0.005f, spec.resolved_radius);
    // Walls are reached through the draws because the test needs the matrix each one is drawn
    // with; other shapes return early from check_pipe_wall.
    for (const DrawItem& item : frame.draws)
      if (!item.glow_shell) check_pipe_wall(ck, p, spec.route, r, item);
  }

  check_marks(ck, vars, boxes);

  // Rotations that look like radians.
  for (size_t i = 1; i < n; ++i) {
    const SceneNode& node = scene.nodes[i];
    for (const LiveNumber& c : node.rotation) {
      // Only a constant can be judged; a component without a fixed value is passed over.
      const float* v = c.fixed();
      if (!v) continue;
      float x = *v, a = std::fabs(x);
      constexpr float kQuarter = 0.7853982f;
      // Suspicious is a fraction between 0.5 and 7, a little over a full turn of 6.283, within
      // 0.006 of a multiple of π/4. 1.57 is 0.0008 from 2 × 0.7853982 and is reported; 1.5 is 0.07
      // away and 90 is whole, so both pass.
      if (x != std::trunc(x) && a > 0.5f && a < 7 && std::fabs(std::round(x / kQuarter) * kQuarter - x) < 0.006f) {
        ck.warn(i, ProblemCode::Unit001, cat(node.path, " 的 rotation 里的 ", shortest(x), " 像弧度，角度要用度"),
                "90 度写 90，不是 1.5708");
        break;
      }
    }
  }

  if (!scene.asserts.empty()) {
    // Must stay alive as long as env, which refers to it.
    std::vector<Aabb> at_rest = node_bounds_at_rest(scene, vars);
    CheckEnv env(scene, vars, at_rest);
    for (const CompiledAssert& a : scene.asserts) {
      auto value = eval_scene_expr(*a.expr, env);
      // An expression that cannot be evaluated is reported under its own code, apart from one that
      // is false, and the remaining asserts still run. Failed asserts are errors, while the
      // geometric findings above are warnings.
      if (!value) {
        out.push_back({a.name, cat("断言 ", a.name, " 算不出来：", a.check, "（", value.error(), "）"), std::nullopt,
                       ProblemCode::Assert002, a.line, Severity::Error});
        continue;
      }
      // What holds is true as a truth value: true, or a number other than 0 (NaN included); a
      // text or a colour never holds.
      if (value->kind() == ExprKind::Bool && value->as_bool_unchecked()) continue;
      if (value->kind() == ExprKind::Number && value->as_number_unchecked() != 0) continue;
      out.push_back({a.name,
                     cat("断言 ", a.name, " 不成立：", a.check, "（得到 ", assert_value_text(*value), "）",
                         a.message.empty() ? std::string() : cat("——", a.message)),
                     std::nullopt, ProblemCode::Assert001, a.line, Severity::Error});
    }
  }
  return out;
}

}  // namespace vesk3d
