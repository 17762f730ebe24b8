// The RobotArm3D face: the rendered viewport with its two overlay lines, or — when the 3D pass
// left no picture — the software picture on the 2D canvas: floor grid, reach rings, the seven
// placed robot meshes and the tool as a painter's list sorted far to near, then trail, sparks
// and the axis gizmos, under the same look-at camera as the 3D view.
#include <algorithm>
#include <cmath>

#include "../robot/rotations.h"
#include "../robot/view_inputs.h"
#include "vesk-pal/text.h"
#include "vesk-ui/props.h"
#include "view_draw.h"

namespace vesk_ui {

using namespace views;
using vesk_render::Rect;
using vesk_render::RoundedRect;

namespace {

constexpr float kDeg = 0.017453292f;

// Scales millimetres down by a thousand and turns the robot's axes into the view's. Lengths in the
// drawing code below, such as 0.04f or 1.2f, are in these scaled units.
Vec3 to_view(Vec3 mm) { return robot_to_view_axes(mm * 0.001f); }

// The degree sign is written between joints only, so the text ends on a bare number and the
// callers append the last "°" themselves.
std::string joint_line(const RobotArmState& st) {
  std::string out;
  for (int i = 0; i < 6; ++i) {
    if (i) out += "°  ";
    out += vesk_pal::cat("J", i + 1, ":", fmt_fixed(st.joints[i], 1));
  }
  return out;
}

std::string tcp_text(const Vec3& tool, const std::string& status) {
  return "TCP (" + fmt_fixed(tool.x, 0) + ", " + fmt_fixed(tool.y, 0) + ", " + fmt_fixed(tool.z, 0) +
         ") mm · " + status;
}

// The box follows the measured text plus 18 of padding, up to the face width less 20. In a face
// 300 wide, text of 200 gets a box of 218 and text of 400 gets one of 280.
void top_line(DrawContext& ctx, const FaceBox& b, const std::string& text, ArgbColor primary) {
  const float tw = measure_ui_text(ctx, text, 11);
  const RoundedRect box{b.x + 10, b.y + 10, b.x + 10 + std::min(tw + 18, b.w - 20), b.y + 34, 5, 5};
  ctx.fill_rrect(box, 0xCC0B101B);
  ctx.stroke_rrect(box, 1.1f, primary);
  draw_ui_text(ctx, text, 11, b.x + 18, b.y + 14, 0xFFF8FAFC);
}

// Three axis lines from `origin` along R's axes: red along the first, green along the robot's y
// (the view's −z), blue along the robot's z (the view's y).
void axes_gizmo_2d(DrawContext& ctx, const Camera& cam, Vec3 origin, const Mat3& r, float len) {
  // An origin the camera can't project drops the whole gizmo, while an axis end that can't be
  // projected drops just that axis.
  const auto o = project_camera_point(cam, origin);
  if (!o) return;
  const std::pair<Vec3, ArgbColor> axes[3] = {
      {{len, 0, 0}, 0xFFEF4444}, {{0, 0, -len}, 0xFF22C55E}, {{0, len, 0}, 0xFF3B82F6}};
  for (const auto& [v, color] : axes)
    if (auto e = project_camera_point(cam, origin + mat3_mul_vec3(r, v)))
      stroke_segment(ctx, o->x, o->y, e->x, e->y, color, 2);
}

// Adds the tool's boxes to the same face list as the robot meshes, so that both are depth-sorted
// together. `f` is the flange, `p` the tool point, both in view units, and `r` turns tool-local
// offsets into view axes. A tool name not matched here adds nothing.
void push_tool(std::vector<CameraFace>& faces, const RobotArmState& st, const Mat3& r, Vec3 f, Vec3 p,
               const Camera& cam, Vec3 light) {
  const ArgbColor q = st.tool_active ? 0xFF22D3EE : 0xFF64748B;
  auto at = [&](Vec3 local) { return f + mat3_mul_vec3(r, local); };
  if (st.tool == "gripper") {
    push_box_faces(faces, at({0.025f, 0, 0}), r, {0.04f, 0.04f, 0.12f}, 0xFF334155, q, cam, light);
    // The two fingers sit at plus and minus this offset along the local z axis, so a change of
    // opening moves them symmetrically about the tool's centre.
    const float o = gripper_finger_offset(st.gripper_opening, true);
    for (float s : {-1.0f, 1.0f})
      push_box_faces(faces, at({0.075f, 0, s * o}), r, {0.075f, 0.022f, 0.018f}, 0xFFE2E8F0, q, cam, light);
  } else if (st.tool == "suction") {
    // The body is stretched from flange to tool point, so it follows any tool length, and the cup
    // is then placed at the tool point itself.
    push_segment_box(faces, f, p, 0.035f, 0.035f, 0xFF475569, q, cam, light);
    push_box_faces(faces, p, r, {0.02f, 0.085f, 0.085f}, st.tool_active ? 0xFF10B981 : 0xFF334155, 0xFFE2E8F0,
                   cam, light);
  } else if (st.tool == "welder") {
    push_segment_box(faces, f, p, 0.03f, 0.03f, 0xFF1E293B, 0xFFF59E0B, cam, light);
    push_box_faces(faces, p, r, {0.028f, 0.024f, 0.024f}, st.tool_active ? 0xFF38BDF8 : 0xFFD97706, 0xFFFFFBEB,
                   cam, light);
  } else if (st.tool == "spindle") {
    // The box is centred halfway between flange and tool point and is at least 0.07 long, so it
    // keeps a body when the two coincide. The spin is multiplied in on the right: it turns the box
    // about its own x axis before the flange rotation applies.
    push_box_faces(faces, (f + p) * 0.5f, mat3_mul(r, robot_rotations::rot_x(st.spindle_angle)),
                   {std::max(veskgeom::length(p - f), 0.07f), 0.055f, 0.055f}, 0xFF475569, q, cam, light);
  }
}

// The triangles of the seven placed parts that face the camera and cover some screen area.
void push_mesh_faces(std::vector<CameraFace>& faces, const RobotViewInputs& in, const Camera& cam) {
  const Vec3 l1 = veskgeom::vec3_normalize_or_zero({0.45f, 0.85f, 0.42f});
  const Vec3 l2 = veskgeom::vec3_normalize_or_zero({-0.55f, 0.35f, -0.75f});
  const RobotArmState& st = *in.state;
  for (size_t i = 0; i < 7; ++i) {
    const RobotPart& part = in.model.model->parts[i];
    const RobotPartPlacement& pl = in.placements[i];
    // Bit i − 1 of the warnings belongs to part i, so a value of 4 (bit 2) reddens part 3. Part 5
    // also turns red when the arm is singular. Parts 0 and 6 have no warning bit and keep the
    // secondary and accent colours.
    const bool warns = i >= 1 && i <= 5 && ((st.warnings >> (i - 1) & 1) || (i == 5 && st.singular));
    const ArgbColor color = i == 0 ? in.look.secondary : i == 6 ? in.look.accent : warns ? 0xFFEF4444 : in.look.primary;
    for (const auto& tri : part.triangles) {
      std::array<Vec3, 3> v;
      for (size_t k = 0; k < 3; ++k) {
        const Vec3 s{tri[k].x * pl.scale.x, tri[k].y * pl.scale.y, tri[k].z * pl.scale.z};
        // Scale, then rotation, then position are applied in robot axes, and the change to view
        // axes comes last. The normal is taken from these finished points, so uneven scaling needs
        // no correction of its own.
        v[k] = robot_to_view_axes(pl.position + mat3_mul_vec3(pl.rotation, s));
      }
      const Vec3 centroid = (v[0] + v[1] + v[2]) * (1.0f / 3);
      const float depth = veskgeom::dot(centroid - cam.eye, cam.forward);
      // Written as a negated comparison so that a NaN depth is dropped too. The limit is the same
      // 0.12 that the caller hands to the camera.
      if (!(depth > 0.12f)) continue;
      const Vec3 n = veskgeom::vec3_normalize_or_zero(veskgeom::cross(v[1] - v[0], v[2] - v[0]));
      // The winding of the vertices decides which side is the front. A triangle seen edge-on or
      // from behind gives zero or less and is skipped, which spares the sort and the fill about
      // half of a closed mesh.
      if (!(veskgeom::dot(cam.eye - centroid, n) > 0)) continue;
      CameraFace face;
      bool all = true;
      for (size_t k = 0; k < 3 && all; ++k) {
        auto s = project_camera_point(cam, v[k]);
        if (s) face.points[k] = *s;
        all = s.has_value();
      }
      if (!all) continue;
      const auto& pt = face.points;
      // This is twice the screen area, so the limit drops triangles under 0.375 square units. One
      // with legs of 1 and 0.5 gives 0.5 and is skipped.
      const float area2 = std::fabs((pt[1].x - pt[0].x) * (pt[2].y - pt[0].y) - (pt[2].x - pt[0].x) * (pt[1].y - pt[0].y));
      if (!(area2 >= 0.75f)) continue;
      // A face has room for four corners; the fourth repeats the third so that it never holds a
      // stray point.
      face.points[3] = face.points[2];
      face.triangle = true;
      face.depth = depth;
      // A face turned away from both lights keeps a brightness of 0.3. One squarely facing l1 gets
      // 0.58 + 0.3 = 0.88, since l2 shines from the other side and adds nothing there.
      const float shade = std::min(
          std::max(veskgeom::dot(n, l1), 0.0f) * 0.58f + 0.3f + std::max(veskgeom::dot(n, l2), 0.0f) * 0.16f, 1.08f);
      face.fill = argb_with_alpha(argb_scale_rgb(color, shade), 0xFF);
      faces.push_back(face);
    }
  }
}

// There is no depth buffer: what is drawn later covers what came before. Floor and rings therefore
// go first, then the sorted solids, and the trail, sparks and gizmos stay visible even where the
// arm would hide them.
void draw_software_arm(DrawContext& ctx, const FaceBox& b, const ControlNode& node, const RobotViewInputs& in) {
  const RobotArmState& st = *in.state;
  ctx.fill_rrect(RoundedRect{b.x, b.y, b.right, b.bottom, 6, 6},
                 prop_own(node, "background_color")
                     ? prop_color(node, ctx.catalog, "background_color").value_or(0xFF0D1321)
                     : 0xFF0D1321);
  ctx.fill_rect(Rect{b.x, b.y + 0.58f * b.h, b.right, b.bottom}, 0x1822D3EE);
  const KinematicPreset& k = st.preset;
  // The camera looks at a point above the base that scales with the arm. With a2 = 400 and d1 =
  // 300 it is (220 + 300) × 0.001 = 0.52 high.
  const Vec3 target{0, (0.55f * k.a2 + k.d1) * 0.001f, 0};
  const float yaw = st.camera_yaw * kDeg;
  // The clamp keeps the eye above its target and short of looking straight down. Yaw 0 puts the
  // eye on the target's +z side, yaw 90 on its +x side.
  const float pitch = std::clamp(st.camera_pitch, 5.0f, 82.0f) * kDeg;
  const float dist = std::clamp(st.camera_distance, 0.9f, 8.0f);
  const Vec3 eye = target + Vec3{std::sin(yaw) * std::cos(pitch) * dist, std::sin(pitch) * dist,
                                 std::cos(yaw) * std::cos(pitch) * dist};
  // The scale depends on the face's height alone, so a wider face shows more floor at the sides
  // instead of a larger arm.
  const Camera cam =
      camera_look_at(eye, target, b.x + 0.5f * b.w, b.y + 0.54f * b.h, b.h * 0.52f / 0.4244748f, 0.12f);
  // A line with an end that can't be projected is left out whole, not shortened.
  auto line = [&](Vec3 a, Vec3 e, ArgbColor color, float width) {
    auto pa = project_camera_point(cam, a), pe = project_camera_point(cam, e);
    if (pa && pe) stroke_segment(ctx, pa->x, pa->y, pe->x, pe->y, color, width);
  };
  for (int i = -4; i <= 4; ++i) {
    const float u = 0.3f * static_cast<float>(i);
    const ArgbColor color = i == 0 ? 0x4438BDF8 : 0x2294A3B8;
    line({u, 0, -1.2f}, {u, 0, 1.2f}, color, 1);
    line({-1.2f, 0, u}, {1.2f, 0, u}, color, 1);
  }
  if (prop_bool(node, ctx.catalog, "show_workspace")) {
    const float r = std::min(robot_reach(k) * 0.001f, 3.5f), h0 = k.d1 * 0.001f;
    for (int ring = 0; ring < 3; ++ring) {
      std::optional<ScreenPoint> previous;
      // Step 36 repeats the angle of step 0 to close the ring. Ring 0 lies flat at height d1; the
      // other two stand upright and cross at right angles around the same centre.
      for (int i = 0; i <= 36; ++i) {
        const float a = 6.2831855f * static_cast<float>(i) / 36;
        const Vec3 p = ring == 0   ? Vec3{r * std::cos(a), h0, r * std::sin(a)}
                       : ring == 1 ? Vec3{r * std::cos(a), h0 + r * std::sin(a), 0}
                                   : Vec3{0, h0 + r * std::sin(a), r * std::cos(a)};
        // Below the floor the ring is cut.
        const std::optional<ScreenPoint> s = p.y < 0 ? std::nullopt : project_camera_point(cam, p);
        if (s && previous) stroke_segment(ctx, previous->x, previous->y, s->x, s->y, 0x5538BDF8, 1.2f);
        // Storing an empty point as well breaks the line there, so the next visible point starts a
        // new stretch instead of bridging the gap.
        previous = s;
      }
    }
  }
  std::vector<CameraFace> faces;
  faces.reserve(4200);
  push_mesh_faces(faces, in, cam);
  const Mat3 r = robot_to_view_rotation(in.pose.frames[5]);
  const Vec3 f = to_view(in.pose.flange), p = to_view(in.pose.tool);
  push_tool(faces, st, r, f, p, cam, veskgeom::vec3_normalize_or_zero({0.45f, 0.85f, 0.42f}));
  draw_faces(ctx, faces);
  if (prop_bool(node, ctx.catalog, "show_trail") && st.trail.size() >= 2) {
    const size_t n = st.trail.size();
    const ArgbColor rgb = st.tool == "welder" ? 0x38BDF8 : 0xF97316;
    std::optional<ScreenPoint> previous;
    for (size_t i = 0; i < n; ++i) {
      // Later trail points are drawn stronger. With 100 points, point 50 gets an alpha of 117, and
      // the earliest ones stay at 35 because the fraction never falls below 0.15.
      const auto s = project_camera_point(cam, to_view(st.trail[i]));
      if (s && previous) {
        const float frac = std::max(0.15f, static_cast<float>(i) / static_cast<float>(n));
        const auto alpha = static_cast<uint8_t>(std::min(255.0f, 235 * frac));
        stroke_segment(ctx, previous->x, previous->y, s->x, s->y, argb_with_alpha(rgb, alpha), 2.2f);
      }
      previous = s;
    }
  }
  for (const RobotSpark& spark : st.sparks)
    if (auto s = project_camera_point(cam, spark.position)) {
      // Spark positions are projected as they stand, so they must already be in view units. A
      // spark with a max_life of 0 comes out fully transparent instead of dividing by zero.
      const float k2 = spark.max_life != 0 ? std::clamp(spark.life / spark.max_life, 0.0f, 1.0f) : 0.0f;
      fill_disc(ctx, s->x, s->y, 3.2f, argb_with_alpha(spark.color, static_cast<uint8_t>(240 * k2)));
    }
  if (prop_bool(node, ctx.catalog, "show_axes")) {
    axes_gizmo_2d(ctx, cam, {0, 0.01f, 0}, Mat3{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, 0.24f);
    axes_gizmo_2d(ctx, cam, p, r, 0.14f);
  }
  top_line(ctx, b, in.look.label + " · " + tcp_text(in.pose.tool, st.status), in.look.primary);
  draw_ui_text(ctx, joint_line(st) + "°  | 拖拽旋转视角", 10.5f, b.x + 12, b.bottom - 22, 0xCC94A3B8);
}

}  // namespace

void draw_robot_arm(FaceCall& c) {
  DrawContext& ctx = c.ctx;
  const FaceBox& b = c.box;
  // Needed on both paths: the overlay lines over a rendered image take the label, pose and status
  // from here too.
  const RobotViewInputs in = robot_view_inputs(ctx.form, ctx.catalog, c.node);
  const RobotArmState& st = *in.state;
  ctx.save();
  ctx.clip_rect(Rect{b.x, b.y, b.right, b.bottom}, true);
  const auto& images = ctx.form.views.viewport_images;
  // The image is looked up by the control's name, and the software arm is drawn only when there is
  // none under it. The outline is stroked after either path so that it stays on top.
  if (auto it = images.find(c.node.name); it != images.end()) {
    draw_viewport_image(ctx, it->second, Rect{b.x, b.y, b.right, b.bottom});
    top_line(ctx, b, in.look.label + " · PBR · " + tcp_text(in.pose.tool, st.status), in.look.primary);
    const std::string joints = joint_line(st) + "°  | 拖拽旋转 · 滚轮缩放";
    const float tw = measure_ui_text(ctx, joints, 10.5f);
    ctx.fill_rrect(RoundedRect{b.x + 10, b.bottom - 28, b.x + 10 + std::min(tw + 16, b.w - 20), b.bottom - 8, 4, 4},
                   0xB80B101B);
    draw_ui_text(ctx, joints, 10.5f, b.x + 18, b.bottom - 24, 0xFFE2E8F0);
  } else {
    draw_software_arm(ctx, b, c.node, in);
  }
  ctx.stroke_rrect(RoundedRect{b.x, b.y, b.right, b.bottom, 6, 6}, 1.25f, in.look.primary);
  ctx.restore();
}

}  // namespace vesk_ui
