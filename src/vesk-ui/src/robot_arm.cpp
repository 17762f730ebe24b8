// The RobotArm3D face: the rendered viewport with two information lines, or the software view
// on the 2D canvas (floor, grid, reach rings, tool, trail, sparks and axis triads) with the
// same look-at camera and painter's order as the 3D game view.
#include <algorithm>
#include <cmath>

#include "vesk-ui/props.h"
#include "vesk-ui/tick.h"
#include "view_draw.h"

namespace vesk_ui {

using namespace views;
using vesk_render::Rect;
using vesk_render::RoundedRect;
using veskgeom::mat3_mul_vec3;

namespace {

struct BrandPreset {
  const char* name;
  ArgbColor body, base, accent;
};

BrandPreset brand_preset(std::string_view brand, ArgbColor body_color) {
  if (brand == "fanuc") return {"FANUC M-20iA (官方CAD)", 0xFFFACC15, 0xFF1F2937, 0xFF334155};
  if (brand == "abb") return {"ABB IRB 2400 (官方CAD)", 0xFFE2E8F0, 0xFF334155, 0xFF1E293B};
  if (brand == "yaskawa") return {"YASKAWA GP12 (官方CAD)", 0xFF2563EB, 0xFF1E293B, 0xFF94A3B8};
  if (brand == "custom") return {"CUSTOM 6-AXIS", body_color, 0xFF1E293B, 0xFF94A3B8};
  return {"KUKA KR 16-2 (官方CAD)", 0xFFF97316, 0xFF18181B, 0xFF3F3F46};
}

// Robot axes (mm, z up) to view axes (m, y up).
Vec3 to_view(Vec3 p) {
  return {0.001f * p.x, 0.001f * p.z, -0.001f * p.y};
}
Mat3 to_view_rotation(const Mat3& r) {
  Mat3 out;
  for (int c = 0; c < 3; ++c) out.col[c] = {r.col[c].x, r.col[c].z, -r.col[c].y};
  return out;
}
Mat3 mat3_mul(const Mat3& a, const Mat3& b) {
  Mat3 out;
  for (int c = 0; c < 3; ++c) out.col[c] = mat3_mul_vec3(a, b.col[c]);
  return out;
}
Mat3 rotation_x(float a) {
  Mat3 m;
  m.col[0] = {1, 0, 0};
  m.col[1] = {0, std::cos(a), std::sin(a)};
  m.col[2] = {0, -std::sin(a), std::cos(a)};
  return m;
}
Mat3 rotation_y(float a) {
  Mat3 m;
  m.col[0] = {std::cos(a), 0, -std::sin(a)};
  m.col[1] = {0, 1, 0};
  m.col[2] = {std::sin(a), 0, std::cos(a)};
  return m;
}
Mat3 rotation_z(float a) {
  Mat3 m;
  m.col[0] = {std::cos(a), std::sin(a), 0};
  m.col[1] = {-std::sin(a), std::cos(a), 0};
  m.col[2] = {0, 0, 1};
  return m;
}

std::string joint_line(const RobotArmState& st) {
  std::string out;
  for (int i = 0; i < 6; ++i) {
    if (i) out += "  ";
    out += "J" + std::to_string(i + 1) + ":" + fmt_fixed(st.joints[i], 1) + "°";
  }
  return out;
}

std::string tcp_text(const RobotArmState& st) {
  return "TCP (" + fmt_fixed(st.tcp.x, 0) + ", " + fmt_fixed(st.tcp.y, 0) + ", " +
         fmt_fixed(st.tcp.z, 0) + ") mm · " + st.status;
}

void top_line(DrawContext& ctx, const FaceBox& b, const std::string& text, ArgbColor body) {
  const float tw = measure_ui_text(ctx, text, 11);
  const RoundedRect box{b.x + 10, b.y + 10, b.x + 10 + std::min(tw + 18, b.w - 20), b.y + 34, 5, 5};
  ctx.fill_rrect(box, 0xCC0B101B);
  ctx.stroke_rrect(box, 1.1f, body);
  draw_ui_text(ctx, text, 11, b.x + 18, b.y + 14, 0xFFF8FAFC);
}

void draw_axis_triad(DrawContext& ctx, const Camera& cam, Vec3 origin, const Mat3& r, float len) {
  const auto o = project_camera_point(cam, origin);
  if (!o) return;
  const std::pair<Vec3, ArgbColor> axes[3] = {
      {{len, 0, 0}, 0xFFEF4444}, {{0, 0, -len}, 0xFF22C55E}, {{0, len, 0}, 0xFF3B82F6}};
  for (const auto& [v, color] : axes)
    if (auto e = project_camera_point(cam, origin + mat3_mul_vec3(r, v)))
      stroke_segment(ctx, o->x, o->y, e->x, e->y, color, 2);
}

void add_tool(std::vector<CameraFace>& faces, const RobotArmState& st, const Mat3& r, Vec3 f,
              Vec3 p, const Camera& cam, Vec3 light) {
  const ArgbColor q = st.tool_active ? 0xFF22D3EE : 0xFF64748B;
  auto at = [&](Vec3 base, Vec3 local) { return base + mat3_mul_vec3(r, local); };
  if (st.tool == "gripper") {
    add_oriented_box(faces, at(f, {0.025f, 0, 0}), r, {0.04f, 0.04f, 0.12f}, 0xFF334155, q, cam,
                     light);
    const float o = st.gripper_opening * 0.036f + 0.024f;
    add_oriented_box(faces, at(f, {0.075f, 0, -o}), r, {0.075f, 0.022f, 0.018f}, 0xFFE2E8F0, q, cam,
                     light);
    add_oriented_box(faces, at(f, {0.075f, 0, o}), r, {0.075f, 0.022f, 0.018f}, 0xFFE2E8F0, q, cam,
                     light);
  } else if (st.tool == "suction") {
    add_beam(faces, f, p, 0.035f, 0.035f, 0xFF475569, q, cam, light);
    add_oriented_box(faces, p, r, {0.02f, 0.085f, 0.085f}, st.tool_active ? 0xFF10B981 : 0xFF334155,
                     0xFFE2E8F0, cam, light);
  } else if (st.tool == "welder") {
    add_beam(faces, f, p, 0.03f, 0.03f, 0xFF1E293B, 0xFFF59E0B, cam, light);
    add_oriented_box(faces, p, r, {0.028f, 0.024f, 0.024f},
                     st.tool_active ? 0xFF38BDF8 : 0xFFD97706, 0xFFFFFBEB, cam, light);
  } else if (st.tool == "spindle") {
    const Mat3 turned = mat3_mul(r, rotation_x(st.spindle_angle));
    add_oriented_box(faces, (f + p) * 0.5f, turned,
                     {std::max(veskgeom::length(p - f), 0.07f), 0.055f, 0.055f}, 0xFF475569, q, cam,
                     light);
  }
}

void draw_software_arm(DrawContext& ctx, const FaceBox& b, const ControlNode& node,
                       const RobotArmState& st, ArgbColor body, const BrandPreset& preset) {
  ctx.fill_rrect(RoundedRect{b.x, b.y, b.right, b.bottom, 6, 6},
                 prop_color(node, ctx.catalog, "background_color").value_or(0xFF0D1321));
  ctx.fill_rect(Rect{b.x, b.y + 0.58f * b.h, b.right, b.bottom}, 0x1822D3EE);
  const RobotKinematics& k = st.preset;
  const Vec3 target{0, (k.d1 + 0.55f * k.a2) * 0.001f, 0};
  const float yaw = st.camera_yaw * 0.017453292f;
  const float pitch = std::clamp(st.camera_pitch, 5.0f, 82.0f) * 0.017453292f;
  const float dist = std::clamp(st.camera_distance, 0.9f, 8.0f);
  const Vec3 eye{dist * std::sin(yaw) * std::cos(pitch), target.y + dist * std::sin(pitch),
                 dist * std::cos(yaw) * std::cos(pitch)};
  const Camera cam = camera_look_at(eye, target, b.x + 0.5f * b.w, b.y + 0.54f * b.h,
                                    0.52f * b.h / 0.4244748f, 0.12f);
  const Vec3 l1 = veskgeom::vec3_normalize_or_zero({0.45f, 0.85f, 0.42f});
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
    const float reach = k.a1 + k.a2 + std::sqrt(k.a3 * k.a3 + k.d4 * k.d4) + k.d6 + k.tool_z;
    const float r = std::min(reach * 0.001f, 3.5f), h0 = k.d1 * 0.001f;
    for (int ring = 0; ring < 3; ++ring) {
      std::optional<ScreenPoint> previous;
      for (int i = 0; i <= 36; ++i) {
        const float a = 6.2831855f * static_cast<float>(i) / 36;
        const Vec3 p = ring == 0   ? Vec3{r * std::cos(a), h0, r * std::sin(a)}
                       : ring == 1 ? Vec3{r * std::cos(a), h0 + r * std::sin(a), 0}
                                   : Vec3{0, h0 + r * std::sin(a), r * std::cos(a)};
        // Below the floor the ring is cut.
        const std::optional<ScreenPoint> s = p.y < 0 ? std::nullopt : project_camera_point(cam, p);
        if (s && previous)
          stroke_segment(ctx, previous->x, previous->y, s->x, s->y, 0x5538BDF8, 1.2f);
        previous = s;
      }
    }
  }
  // The meshed arm parts join the list once the kinematics and mesh services hand them over.
  std::vector<CameraFace> faces;
  faces.reserve(64);
  const Mat3 tool_rotation = to_view_rotation(st.tcp_rotation);
  const Vec3 f = to_view(st.flange), p = to_view(st.tcp);
  add_tool(faces, st, tool_rotation, f, p, cam, l1);
  draw_faces(ctx, faces);
  if (prop_bool(node, ctx.catalog, "show_trail") && st.trail.size() >= 2) {
    const size_t n = st.trail.size();
    const ArgbColor rgb = st.tool == "welder" ? 0x38BDF8 : 0xF97316;
    std::optional<ScreenPoint> previous;
    for (size_t i = 0; i < n; ++i) {
      const auto s = project_camera_point(cam, to_view(st.trail[i]));
      if (s && previous && i > 0) {
        const float frac =
            std::min(1.0f, std::max(0.15f, static_cast<float>(i) / static_cast<float>(n)));
        const auto alpha = static_cast<ArgbColor>(std::min(255.0f, std::trunc(235 * frac)));
        stroke_segment(ctx, previous->x, previous->y, s->x, s->y, rgb | alpha << 24, 2.2f);
      }
      previous = s;
    }
  }
  for (const RobotSpark& spark : st.sparks)
    if (auto s = project_camera_point(cam, spark.position)) {
      const float k2 =
          spark.max_life != 0 ? std::clamp(spark.life / spark.max_life, 0.0f, 1.0f) : 0.0f;
      fill_disc(ctx, s->x, s->y, 3.2f,
                argb_with_alpha(spark.color, static_cast<uint8_t>(std::min(255.0f, 240 * k2))));
    }
  if (prop_bool(node, ctx.catalog, "show_axes")) {
    draw_axis_triad(ctx, cam, {0, 0.01f, 0}, Mat3{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, 0.24f);
    draw_axis_triad(ctx, cam, p, tool_rotation, 0.14f);
  }
  top_line(ctx, b, std::string(preset.name) + " · " + tcp_text(st), body);
  draw_ui_text(ctx, joint_line(st) + "  | 拖拽旋转视角", 10.5f, b.x + 12, b.bottom - 22,
               0xCC94A3B8);
}

}  // namespace

RobotArmState robot_arm_state_from_props(const ControlNode& node, const Catalog& catalog) {
  RobotArmState st;
  auto num = [&](std::string_view key) { return prop_number(node, catalog, key); };
  st.brand = prop_text_or_default(node, catalog, "brand");
  st.tool = prop_text_or_default(node, catalog, "tool_type");
  st.tool_active = prop_bool(node, catalog, "tool_active");
  st.status = prop_text_or_default(node, catalog, "status_text");
  st.preset = robot_kinematic_preset(st.brand);
  st.preset.d1 = num("d1");
  st.preset.a1 = num("a1");
  st.preset.a2 = num("a2");
  st.preset.a3 = num("a3");
  st.preset.d4 = num("d4");
  st.preset.d6 = num("d6");
  st.preset.tool_z = num("tool_offset_z");
  for (int i = 0; i < 6; ++i) st.joints[i] = num("j" + std::to_string(i + 1));
  st.camera_yaw = num("camera_yaw");
  st.camera_pitch = num("camera_pitch");
  st.camera_distance = num("camera_distance");
  st.tcp = {num("tcp_x"), num("tcp_y"), num("tcp_z")};
  constexpr float kDeg = 0.017453292f;
  st.tcp_rotation =
      mat3_mul(rotation_z(num("tcp_rz") * kDeg),
               mat3_mul(rotation_y(num("tcp_ry") * kDeg), rotation_x(num("tcp_rx") * kDeg)));
  // The tool points along its x axis; the flange sits the tool offset behind the TCP.
  st.flange = st.tcp - mat3_mul_vec3(st.tcp_rotation, {st.preset.tool_z, 0, 0});
  return st;
}

void draw_robot_arm(FaceCall& c) {
  DrawContext& ctx = c.ctx;
  const FaceBox& b = c.box;
  const ControlNode& node = c.node;
  std::optional<RobotArmState> temporary;
  const RobotArmState* st = nullptr;
  if (!ctx.form.design_mode)
    if (auto it = ctx.form.views.robot_states.find(node.name);
        it != ctx.form.views.robot_states.end())
      st = &it->second;
  if (!st) st = &temporary.emplace(robot_arm_state_from_props(node, ctx.catalog));
  const ArgbColor body_prop = prop_color(node, ctx.catalog, "body_color").value_or(0xFFF97316);
  const BrandPreset preset = brand_preset(st->brand, body_prop);
  const ArgbColor body = prop_own(node, "body_color") ? body_prop : preset.body;
  ctx.save();
  ctx.clip_rect(Rect{b.x, b.y, b.right, b.bottom}, true);
  const auto& images = ctx.form.views.viewport_images;
  if (auto it = images.find(node.name); it != images.end()) {
    draw_viewport_image(ctx, it->second, Rect{b.x, b.y, b.right, b.bottom});
    top_line(ctx, b, std::string(preset.name) + " · PBR · " + tcp_text(*st), body);
    const std::string joints = joint_line(*st) + "  | 拖拽旋转 · 滚轮缩放";
    const float tw = measure_ui_text(ctx, joints, 10.5f);
    ctx.fill_rrect(RoundedRect{b.x + 10, b.bottom - 28, b.x + 10 + std::min(tw + 16, b.w - 20),
                               b.bottom - 8, 4, 4},
                   0xB80B101B);
    draw_ui_text(ctx, joints, 10.5f, b.x + 18, b.bottom - 24, 0xFFE2E8F0);
  } else {
    draw_software_arm(ctx, b, node, *st, body, preset);
  }
  ctx.stroke_rrect(RoundedRect{b.x, b.y, b.right, b.bottom, 6, 6}, 1.25f, body);
  ctx.restore();
}

}  // namespace vesk_ui
