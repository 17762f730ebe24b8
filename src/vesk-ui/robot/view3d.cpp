// The 3D view of a RobotArm3D: a throw-away World3D with the workshop floor, the mount plate,
// the seven placed robot meshes, the tool, the line batch of trail, axes and workspace rings,
// three lights (four with an active welder) and an orbit camera, turned into a RenderFrame. And
// the gathering of the form's viewport jobs in control order.
#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <unordered_map>

#include "rotations.h"
#include "view_inputs.h"
#include "vesk-ui/layout.h"
#include "vesk-ui/props.h"
#include "vesk-ui/scene3d.h"
#include "vesk-ui/scene3d_v2.h"
#include "vesk-ui/view_frames.h"
#include "vesk3d/geom/hash.h"
#include "vesk3d/geom/mesh_key.h"
#include "vesk3d/world/world.h"

namespace vesk_ui {

namespace {

using V3 = vesk3d::Vec3;
using V4 = vesk3d::Vec4;
using vesk3d::MeshKey;

// Degrees to radians, pi / 180.
constexpr float kDeg = 0.017453292f;
constexpr float kLift = 0.036f;  // the mount plate's thickness

// Robot frame (mm, z up) to view (m, y up) on top of the mount plate.
V3 view_point(Vec3 mm) { return {mm.x * 0.001f, mm.z * 0.001f + kLift, -mm.y * 0.001f}; }

// Builds translation * rotation * scale in column-major order: column i sits at m[4i] to m[4i + 2]
// and the translation at m[12] to m[14]. Scaling whole columns stretches the mesh along its own
// axes before it is rotated.
vesk3d::Mat4 trs(const V3& t, const Mat3& r, const V3& s) {
  vesk3d::Mat4 m{};
  const Vec3 c[3] = {r.col[0] * s[0], r.col[1] * s[1], r.col[2] * s[2]};
  for (int i = 0; i < 3; ++i) {
    m[4 * i] = c[i].x;
    m[4 * i + 1] = c[i].y;
    m[4 * i + 2] = c[i].z;
  }
  m[12] = t[0];
  m[13] = t[1];
  m[14] = t[2];
  m[15] = 1;
  return m;
}

// Emissive and clearcoat are set after pbr_material and are not clamped, so glowing parts can pass
// values above 1.
vesk3d::Material material(const V4& rgba, float metal, float rough, float emissive, float clearcoat) {
  vesk3d::Material m = pbr_material(rgba, metal, rough);
  m.emissive = emissive;
  m.clearcoat = clearcoat;
  return m;
}

// Built on the first call and shared afterwards; C++ guarantees that the static is initialised
// once even with several threads. The pixels are raw RGBA, so width and height must match the 64
// by 64 layout of epoxy64_pixels.
vesk3d::SharedTexture epoxy_texture() {
  static const vesk3d::SharedTexture texture = [] {
    auto ref = std::make_shared<vesk3d::TextureRef>();
    const std::vector<uint8_t> pixels = epoxy64_pixels();
    ref->name = "epoxy64";
    ref->content_hash = vesk3d::siphash13(pixels);
    ref->bytes = std::make_shared<const vesk3d::Bytes>(pixels.begin(), pixels.end());
    ref->raw = true;
    ref->width = ref->height = 64;
    return vesk3d::SharedTexture(std::move(ref));
  }();
  return texture;
}

// The seven GPU meshes of a model, converted once per source text.
std::shared_ptr<const std::array<vesk3d::SharedMesh, 7>> part_meshes(const ResolvedRobotModel& m) {
  // The lock is held through the conversion, so two callers asking for the same source cannot both
  // build it. Entries stay for the life of the process, and m.model must be set whenever the
  // source is not cached yet.
  static std::mutex mutex;
  static std::map<std::string, std::shared_ptr<const std::array<vesk3d::SharedMesh, 7>>> cache;
  std::lock_guard lock(mutex);
  auto& slot = cache[m.source];
  if (!slot) {
    auto set = std::make_shared<std::array<vesk3d::SharedMesh, 7>>();
    for (size_t i = 0; i < 7; ++i) (*set)[i] = vesk3d::SharedMesh(robot_part_mesh(m.model->parts[i]));
    slot = std::move(set);
  }
  return slot;
}

// The paint values of a brand's links; `dark` colours the base, which is part 0.
struct BrandBody {
  V4 color;
  float metal, rough, clearcoat;
  V3 dark;
};
// An unlisted or empty brand falls through to the last row. "custom" shares that row's colour but
// has its own metalness, roughness, clearcoat and dark tone.
BrandBody brand_body(std::string_view brand) {
  if (brand == "fanuc") return {{0.95f, 0.74f, 0.03f, 1}, 0.14f, 0.22f, 0.88f, {0.10f, 0.12f, 0.15f}};
  if (brand == "abb") return {{0.88f, 0.90f, 0.93f, 1}, 0.10f, 0.24f, 0.82f, {0.18f, 0.21f, 0.25f}};
  if (brand == "yaskawa") return {{0.08f, 0.28f, 0.84f, 1}, 0.38f, 0.22f, 0.90f, {0.10f, 0.12f, 0.16f}};
  if (brand == "custom") return {{0.98f, 0.34f, 0.02f, 1}, 0.22f, 0.22f, 0.85f, {0.11f, 0.13f, 0.16f}};
  return {{0.98f, 0.34f, 0.02f, 1}, 0.16f, 0.20f, 0.92f, {0.08f, 0.09f, 0.11f}};
}

// The alpha byte is dropped and 1 returned in its place, so 0x80FF0000 gives opaque red {1, 0, 0,
// 1} and pbr_material does not mark the body transparent.
V4 argb_rgba(ArgbColor c) {
  return {static_cast<float>(c >> 16 & 0xFF) / 255, static_cast<float>(c >> 8 & 0xFF) / 255,
          static_cast<float>(c & 0xFF) / 255, 1};
}

// The world together with the names of its root objects in the order they were added; the names
// end up in the job's object list. Objects should be added through these two methods, or they
// would be missing from that list.
struct RobotWorld {
  vesk3d::World3D world;
  std::vector<std::string> roots;

  // For shapes described by a key. The name is handed to the world first and moved into `roots`
  // last, since it is empty after the move.
  vesk3d::ObjectId add(std::string name, const MeshKey& key, vesk3d::Material m) {
    const vesk3d::ObjectId id = world.create_cached_mesh_object(name, key, std::move(m));
    (void)world.add_root(id);
    roots.push_back(std::move(name));
    return id;
  }
  vesk3d::ObjectId add_mesh(std::string name, vesk3d::SharedMesh mesh, vesk3d::Material m) {
    const vesk3d::ObjectId id = world.create_mesh_object(name, std::move(mesh), std::move(m));
    (void)world.add_root(id);
    roots.push_back(std::move(name));
    return id;
  }
};

// Colours follow the robot's axes, not the view's: red is robot x, green is robot y, which points
// along view -z, and blue is robot z, which is view y. `r` must already be in view axes and `len`
// is in metres.
void add_axes(vesk3d::LineBatch& lines, const V3& origin, const Mat3& r, float len) {
  const std::pair<Vec3, V4> axes[3] = {{{len, 0, 0}, {0.95f, 0.25f, 0.25f, 1}},
                                       {{0, 0, -len}, {0.18f, 0.88f, 0.42f, 1}},
                                       {{0, len, 0}, {0.25f, 0.55f, 0.98f, 1}}};
  for (const auto& [v, color] : axes) {
    const Vec3 e = mat3_mul_vec3(r, v);
    lines.push_segment(origin, {origin[0] + e.x, origin[1] + e.y, origin[2] + e.z}, color);
  }
}

// Builds a new world on each call from the inputs of robot_view_inputs, then turns it into a
// frame. Positions in the world are in metres with y up, while the state and the preset hold
// millimetres, hence the 0.001 factors and view_point.
ViewportJob robot_arm_job(const FormState& form, const Catalog& catalog, const ControlNode& node,
                          const ChildRect& rect) {
  const RobotViewInputs in = robot_view_inputs(form, catalog, node);
  const RobotArmState& st = *in.state;
  const KinematicPreset& k = st.preset;
  RobotWorld rw;
  vesk3d::World3D& w = rw.world;
  // Only a colour written on the control itself counts. It replaces the skybox and tints the fog
  // too, so distant floor fades into the same colour as the backdrop.
  const Json* background = prop_own(node, "background_color");
  if (background) {
    const V4 bg = argb_rgba(prop_color(node, catalog, "background_color").value_or(0xFF0D1321));
    w.background = bg;
    w.fog.color = {bg[0], bg[1], bg[2]};
  } else {
    w.fog.color = {0.07f, 0.10f, 0.15f};
  }
  w.fog.near = 6;
  w.fog.far = 24;
  w.fog.density = 0.035f;
  w.fog.mode = vesk3d::FogMode::ExponentialSquared;
  w.set_skybox(background == nullptr);
  w.post = {1.12f, 1.15f, 0.25f, vesk3d::ToneMapping::Aces, true, true};

  vesk3d::Material floor = material({0.85f, 0.88f, 0.92f, 1}, 0.08f, 0.34f, 0, 0.25f);
  floor.base_map = epoxy_texture();
  floor.uv_scale = {14, 14};
  rw.add("workshop_floor", MeshKey::Floor{16, 16}, std::move(floor));
  const auto plate =
      rw.add("mount_plate", MeshKey::Cylinder{0.42f, 0.42f, kLift, 32, false}, material({0.22f, 0.25f, 0.29f, 1}, 0.78f, 0.34f, 0, 0));
  (void)w.set_position(plate, {0, 0.018f, 0});

  BrandBody body = brand_body(st.brand);
  // A custom arm is always in its body colour (the property's default when it is not written),
  // as its software picture and overlay are; every other brand only when the control sets one.
  if (in.body_set || st.brand == "custom") body.color = argb_rgba(in.look.primary);
  const vesk3d::Material body_m = material(body.color, body.metal, body.rough, 0, body.clearcoat);
  // The emissive value makes a warning link glow, so it stays red in shadow as well.
  const vesk3d::Material warn_m = material({0.95f, 0.14f, 0.12f, 1}, 0.25f, 0.25f, 1.4f, body.clearcoat);
  const vesk3d::Material dark_m = material({body.dark[0], body.dark[1], body.dark[2], 1}, 0.52f, 0.44f, 0, 0.16f);
  const vesk3d::Material flange_m = material({0.78f, 0.81f, 0.85f, 1}, 0.92f, 0.18f, 0, 0.25f);
  // The meshes are shared by every arm with the same model source; brand, colour and warnings live
  // in the materials, so a change of look needs no new conversion.
  const auto meshes = part_meshes(in.model);
  for (size_t i = 0; i < 7; ++i) {
    // Part i shows joint i's bit, which is i - 1 in the mask: warnings = 0b00100 turns part 3 red.
    // Part 5 also turns red near the wrist singularity. The base and the flange keep their own
    // materials whatever the mask says.
    const bool warns = i >= 1 && i <= 5 && ((st.warnings >> (i - 1) & 1) || (i == 5 && st.singular));
    const vesk3d::Material& m = i == 0 ? dark_m : i == 6 ? flange_m : warns ? warn_m : body_m;
    const auto id = rw.add_mesh("link_" + std::to_string(i), (*meshes)[i], m);
    // The placement is in metres and view_point expects millimetres, hence the factor 1000. The
    // scale swaps y and z because the mesh was turned to y up by robot_part_mesh; a scale has no
    // direction, so the minus sign of the axis map is not needed.
    const RobotPartPlacement& p = in.placements[i];
    (void)w.set_local_matrix(id, trs(view_point(p.position * 1000.0f), robot_to_view_rotation(p.rotation),
                                     {p.scale.x, p.scale.z, p.scale.y}));
  }

  // The tool, in the tool frame R (view axes: first axis along the tool).
  const Mat3 r = robot_to_view_rotation(in.pose.frames[5]);
  const V3 f = view_point(in.pose.flange), tp = view_point(in.pose.tool);
  // Turns an offset in metres along the tool's axes into a view point: {0.025, 0, 0} from the
  // flange is 25 mm out along the tool, however the wrist is turned.
  auto along = [&](const V3& base, Vec3 local) {
    const Vec3 d = mat3_mul_vec3(r, local);
    return V3{base[0] + d.x, base[1] + d.y, base[2] + d.z};
  };
  // Unit scale, because the tool boxes carry their real size in their mesh keys.
  auto place = [&](vesk3d::ObjectId id, const V3& at, const Mat3& rot) {
    (void)w.set_local_matrix(id, trs(at, rot, {1, 1, 1}));
  };
  // Torch and spindle are centred halfway between the flange and the tool point, so they shift
  // with the tool length.
  const V3 mid{(f[0] + tp[0]) / 2, (f[1] + tp[1]) / 2, (f[2] + tp[2]) / 2};
  const vesk3d::Material tool_dark = material({0.16f, 0.18f, 0.22f, 1}, 0.75f, 0.32f, 0, 0);
  const vesk3d::Material tool_metal = material({0.82f, 0.85f, 0.89f, 1}, 0.92f, 0.18f, 0, 0);
  // A tool name that matches none of the four branches draws no tool; the arm, the axes and the
  // trail are still shown.
  if (st.tool == "gripper") {
    place(rw.add("grip_body", MeshKey::Box{0.045f, 0.048f, 0.13f}, tool_dark), along(f, {0.025f, 0, 0}), r);
    for (int s = 0; s < 2; ++s) {
      // The fingers mirror each other about the tool axis. `false` picks the spacing of the 3D
      // view: 0.022 m each when closed, 0.022 + 0.034 = 0.056 m when fully open.
      const float z = (s == 0 ? -1.0f : 1.0f) * gripper_finger_offset(st.gripper_opening, false);
      place(rw.add("grip_f" + std::to_string(s), MeshKey::Box{0.082f, 0.022f, 0.016f}, tool_metal),
            along(f, {0.075f, 0, z}), r);
    }
  } else if (st.tool == "suction") {
    const bool on = st.tool_active;
    place(rw.add("suction_pad", MeshKey::Box{0.025f, 0.085f, 0.085f},
                 material(on ? V4{0.08f, 0.85f, 0.52f, 1} : V4{0.14f, 0.16f, 0.20f, 1}, 0.2f, on ? 0.3f : 0.65f,
                          on ? 1.6f : 0, 0.2f)),
          tp, r);
  } else if (st.tool == "welder") {
    place(rw.add("weld_torch", MeshKey::Box{0.095f, 0.028f, 0.028f}, material({0.85f, 0.48f, 0.22f, 1}, 0.9f, 0.22f, 0, 0)),
          mid, r);
    // The arc sphere goes with the point light added further down under the same condition; change
    // both together, or the glow and its light on the scene would disagree.
    if (st.tool_active)
      place(rw.add("weld_arc", MeshKey::Sphere{0.024f, 14, 10}, material({0.45f, 0.88f, 1.0f, 1}, 0, 0.1f, 6.0f, 0)),
            tp, r);
  } else if (st.tool == "spindle") {
    // The spin is the right-hand factor, so it turns the box about the tool's own first axis
    // before the tool's orientation applies. Swapped, it would turn about the view's x axis.
    place(rw.add("spindle_head", MeshKey::Box{0.09f, 0.052f, 0.052f}, tool_metal), mid,
          mat3_mul(r, robot_rotations::rot_x(st.spindle_angle)));
  }

  vesk3d::LineBatch lines;
  // A single point has no segment; n points give n - 1. The trail is stored in the robot frame in
  // millimetres, so each end goes through view_point.
  if (prop_bool(node, catalog, "show_trail") && st.trail.size() >= 2) {
    const V4 color = st.tool == "welder" ? V4{0.22f, 0.78f, 1.0f, 1} : V4{1.0f, 0.52f, 0.08f, 1};
    for (size_t i = 1; i < st.trail.size(); ++i) lines.push_segment(view_point(st.trail[i - 1]), view_point(st.trail[i]), color);
  }
  if (prop_bool(node, catalog, "show_axes")) {
    // The base axes start at 0.046, 10 mm above the plate's top, so the plate does not hide them.
    add_axes(lines, {0, 0.046f, 0}, Mat3{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, 0.28f);
    add_axes(lines, tp, r, 0.16f);
  }
  if (prop_bool(node, catalog, "show_workspace")) {
    // The reach is capped at 3.5 m to keep the rings in view. They are centred at the height d1
    // above the plate rather than on the floor.
    const float radius = std::min(robot_reach(k) * 0.001f, 3.5f), centre = k.d1 * 0.001f + kLift;
    for (int ring = 0; ring < 3; ++ring)
      for (int i = 0; i < 48; ++i) {
        // Ring 0 lies flat, ring 1 stands in the x-y plane and ring 2 in the y-z plane. Point 48
        // is a full turn, so the last segment closes on point 0.
        auto at = [&](int n) {
          const float a = 6.2831855f * static_cast<float>(n) / 48, c = std::cos(a) * radius, s = std::sin(a) * radius;
          return ring == 0 ? V3{c, centre, s} : ring == 1 ? V3{c, centre + s, 0} : V3{0, centre + s, c};
        };
        const V3 a = at(i), b = at(i + 1);
        // A segment with either end below 20 mm is left out, which cuts the standing rings off
        // just above the floor.
        if (a[1] >= 0.02f && b[1] >= 0.02f) lines.push_segment(a, b, {0.22f, 0.74f, 0.97f, 0.55f});
      }
  }
  // With trail, axes and workspace all off, the batch is empty and is not added. It is moved into
  // the world, so further lines have to be pushed before this.
  if (lines.vertices().size() > 1) w.add_line_batch(std::move(lines));

  if (st.tool == "welder" && st.tool_active) w.add_point_light({tp, {0.35f, 0.8f, 1.0f}, 8, 2.5f});
  w.add_spot_light({{2.8f, 4.4f, 2.8f}, {-0.52f, -0.76f, -0.52f}, {1.0f, 0.96f, 0.90f}, 24, 18, 24, 48});
  w.add_point_light({{-3.2f, 2.8f, -2.5f}, {0.52f, 0.78f, 1.0f}, 15, 16});
  w.add_point_light({{0.8f, 1.8f, 3.2f}, {0.92f, 0.95f, 1.0f}, 7.5f, 14});

  // The camera looks at a fixed point over the base, not at the tool, so the picture does not sway
  // as the arm moves. With d1 = 400 and a2 = 600 the height is (312 + 400) * 0.001 + 0.036 = 0.748
  // m.
  const V3 target{0, (0.52f * k.a2 + k.d1) * 0.001f + kLift, 0};
  const float yaw = st.camera_yaw * kDeg;
  // The same ranges as in robot_state_sync, applied again so that a state changed elsewhere still
  // gives a usable view. A pitch of at most 82 degrees keeps the eye away from straight above the
  // target, where the view's up direction would be undefined.
  const float pitch = std::clamp(st.camera_pitch, 5.0f, 82.0f) * kDeg;
  const float dist = std::clamp(st.camera_distance, 0.9f, 8.0f);
  w.camera.target = target;
  // Yaw 0 looks from the +z side and a growing yaw swings the eye towards +x. Yaw 0, pitch 30 and
  // distance 2 put the eye at the target plus (0, 1, 1.73).
  w.camera.eye = {target[0] + std::sin(yaw) * std::cos(pitch) * dist, target[1] + std::sin(pitch) * dist,
                  target[2] + std::cos(yaw) * std::cos(pitch) * dist};
  w.camera.fov_deg = 42;

  ViewportJob job;
  job.name = node.name;
  job.type = "RobotArm3D";
  job.rect = rect;
  // The height counts as at least 1 and the aspect as at least 0.2, so a collapsed control neither
  // divides by zero nor gives a zero-width projection.
  job.frame = vesk3d::world_build_frame(w, std::max(rect.width / std::max(rect.height, 1.0f), 0.2f));
  job.objects = std::move(rw.roots);
  return job;
}

}  // namespace

// Brings metalness and roughness into range; the floor of 0.04 keeps the highlight of a very
// smooth surface from shrinking to a point. An alpha below 0.999 marks the material as
// transparent.
vesk3d::Material pbr_material(const vesk3d::Vec4& rgba, float metalness, float roughness) {
  vesk3d::Material m;
  m.color = rgba;
  m.metalness = std::clamp(metalness, 0.0f, 1.0f);
  m.roughness = std::clamp(roughness, 0.04f, 1.0f);
  m.transparent = rgba[3] < 0.999f;
  m.model = vesk3d::ShadingModel::Standard;
  return m;
}

// One floor tile, repeated by the material's uv_scale. Nothing in it is random, so the content
// hash of epoxy_texture is the same on each run.
std::vector<uint8_t> epoxy64_pixels() {
  std::vector<uint8_t> px(64 * 64 * 4);
  for (int j = 0; j < 64; ++j)
    for (int k = 0; k < 64; ++k) {
      // The brightest lines take only the first two rows and columns, because the next tile's edge
      // completes the joint. The rest is 36 plus a small pattern: j = 5, k = 9 gives (9 ^ 35) & 7
      // = 2, so h = 36 - 0.7 = 35.3 and the pixel is (33, 35, 39).
      float h;
      if (j < 2 || k < 2) h = 54;
      else if (j == 32 || k == 32) h = 44;
      else h = 36 + 0.7f * static_cast<float>(((k ^ (7 * j)) & 7) - 3);
      uint8_t* p = &px[static_cast<size_t>(j * 64 + k) * 4];
      p[0] = static_cast<uint8_t>(std::clamp(0.94f * h, 18.0f, 90.0f));
      p[1] = static_cast<uint8_t>(std::clamp(h, 20.0f, 96.0f));
      p[2] = static_cast<uint8_t>(std::clamp(1.12f * h, 24.0f, 108.0f));
      p[3] = 255;
    }
  return px;
}

// Turns a part's triangle list into a mesh with smooth normals across gentle bends and hard edges
// at sharp ones. It first finds a normal per face, then groups corners by position, then averages
// for each corner the faces around it that point nearly the same way. part.normals needs an entry
// for each triangle, as it is read even when the computed normal is used.
vesk3d::Mesh robot_part_mesh(const RobotPart& part) {
  // Robot axes to view axes without the plate's lift, which the placement adds later. The map is a
  // pure rotation, so the triangles keep their winding.
  auto view = [](Vec3 p) { return V3{p.x, p.z, -p.y}; };
  auto normalized = [](const V3& v) -> std::optional<V3> {
    const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // Written as a negated comparison so that a NaN length is rejected along with a tiny one.
    if (!(len > 1e-6f)) return std::nullopt;
    return V3{v[0] / len, v[1] / len, v[2] / len};
  };
  const size_t n = part.triangles.size();
  vesk3d::Mesh mesh;
  mesh.positions.reserve(3 * n);
  std::vector<V3> face(n);
  for (size_t t = 0; t < n; ++t) {
    const V3 a = view(part.triangles[t][0]), b = view(part.triangles[t][1]), c = view(part.triangles[t][2]);
    mesh.positions.insert(mesh.positions.end(), {a, b, c});
    const V3 e1{b[0] - a[0], b[1] - a[1], b[2] - a[2]}, e2{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const V3 cr{e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
    // The cross product follows the winding. It is too short for very small triangles: legs of 0.5
    // mm give 2.5e-7, below the 1e-6 limit, so the stored normal is used, and straight up if that
    // has no length either.
    face[t] = normalized(cr).value_or(normalized(view(part.normals[t])).value_or(V3{0, 1, 0}));
  }
  // Corners welded by position on a 0.25 mm grid; each key lists the face normals around it.
  struct Key {
    int64_t x, y, z;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const {
      // Collisions only cost time, since operator== decides which corners belong together.
      return std::hash<int64_t>()(k.x * 73856093 ^ k.y * 19349663 ^ k.z * 83492791);
    }
  };
  std::unordered_map<Key, std::vector<uint32_t>, KeyHash> around;
  around.reserve(3 * n);
  std::vector<Key> keys(3 * n);
  for (size_t i = 0; i < 3 * n; ++i) {
    const V3& p = mesh.positions[i];
    // 4000 steps per metre make the 0.25 mm grid: 0.1 m and 0.10001 m both round to 400 and share
    // a key, 0.1002 m rounds to 401 and does not. The stored positions are not snapped.
    keys[i] = {std::llround(p[0] * 4000.0), std::llround(p[1] * 4000.0), std::llround(p[2] * 4000.0)};
    around[keys[i]].push_back(static_cast<uint32_t>(i / 3));
  }
  mesh.normals.resize(3 * n);
  for (size_t i = 0; i < 3 * n; ++i) {
    const V3& own = face[i / 3];
    V3 sum{0, 0, 0};
    for (uint32_t t : around[keys[i]]) {
      const V3& f = face[t];
      // Both normals have unit length, so 0.743 is the cosine of about 42 degrees. Neighbouring
      // facets of a 32-sided cylinder, 11.25 degrees apart, blend; the faces of a box, at 90
      // degrees with a product of 0, keep their edge. The faces count equally, whatever their
      // area.
      if (f[0] * own[0] + f[1] * own[1] + f[2] * own[2] >= 0.743f) sum = {sum[0] + f[0], sum[1] + f[1], sum[2] + f[2]};
    }
    mesh.normals[i] = normalized(sum).value_or(own);
  }
  mesh.indices.resize(3 * n);
  // The indices simply count up: corners at one position may carry different normals, so they are
  // not merged.
  for (size_t i = 0; i < 3 * n; ++i) mesh.indices[i] = static_cast<uint32_t>(i);
  return mesh;
}

// Gives no job for a name that is not found, a hidden control, a hidden layer or a type without a
// 3D view. The branch is chosen by the `type` argument, so it has to be the type of the named
// control.
std::optional<ViewportJob> robot_view_frame(const FormState& form, const Catalog& catalog, std::string_view name,
                                            std::string_view type, const ChildRect& rect) {
  auto path = find_control_path(form, name);
  if (!path) return std::nullopt;
  const ControlNode& node = control_at_path(form, *path);
  if (!prop_bool(node, catalog, "visible") || !form_layer_visible(form, node)) return std::nullopt;
  if (type == "RobotArm3D") return robot_arm_job(form, catalog, node, rect);
  if (type == "Scene3D") {
    // A form in the designer shows its scenes' placeholders.
    if (form.design_mode) return std::nullopt;
    Scene3DFrame built = build_scene3d_frame(form, catalog, node, rect.width, rect.height);
    // The labels are taken from the frame here, so this has to come before the frame is moved into
    // the job.
    scene3d_store_frame_labels(form, node.name, built.frame);
    ViewportJob job;
    job.name = node.name;
    job.type = "Scene3D";
    job.rect = rect;
    job.frame = std::move(built.frame);
    // The object names come from the control's stored world; without an entry for it the list
    // stays empty and the frame is still delivered.
    if (auto v2 = form.scene3d.v2.find(node.name); v2 != form.scene3d.v2.end()) {
      const vesk3d::World3D& world = v2->second->world;
      for (const vesk3d::ObjectId id : world.roots())
        if (const vesk3d::WorldObject* o = world.object(id)) job.objects.push_back(o->name);
    }
    return job;
  }
  if (type == "AIObserver") {
    // An empty view_mode counts as "network_3d". Any other mode, or propagation switched off,
    // leaves the control without a 3D job.
    const std::string mode = prop_text_or_default(node, catalog, "view_mode");
    if (!(mode.empty() || mode == "network_3d") || prop_text_or_default(node, catalog, "propagation_mode") == "off")
      return std::nullopt;
    NetworkFrame net = ai_observer_network_frame(form, catalog, node, rect.width, rect.height);
    ViewportJob job;
    job.name = node.name;
    job.type = "AIObserver";
    job.rect = rect;
    job.frame = std::move(net.frame);
    job.layers = std::move(net.layers);
    job.line_budget = net.line_budget;
    return job;
  }
  return std::nullopt;
}

// The list of controls is taken once, here; no frame is built until next() is called.
ViewFrames::ViewFrames(const FormState& form, const Catalog& catalog)
    : form_(form), catalog_(catalog), controls_(form_list_controls(form)) {}

// Builds one job per call, so a caller can use and release a frame before the next is made. The
// index moves on before the checks, so a skipped control is not tried again, and after the end
// each call returns nothing.
std::optional<ViewportJob> ViewFrames::next() {
  while (index_ < controls_.size()) {
    const auto& [name, type] = controls_[index_++];
    // The cheap type test comes before the path lookup and the layout of the rectangle, which most
    // kinds of control do not need.
    if (type != "RobotArm3D" && type != "AIObserver" && type != "Scene3D") continue;
    auto path = find_control_path(form_, name);
    if (!path) continue;
    if (auto job = robot_view_frame(form_, catalog_, name, type, control_abs_rect(form_, catalog_, *path))) return job;
  }
  return std::nullopt;
}

ViewFrames collect_view_frames(const FormState& form, const Catalog& catalog) { return ViewFrames(form, catalog); }

}  // namespace vesk_ui
