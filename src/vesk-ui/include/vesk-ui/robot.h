// The six-axis robot of a RobotArm3D control: its kinematic presets and looks per brand, the
// forward kinematics that places every link, the robot meshes (built-in VRM1 models or a project
// folder of seven STL files) and where their parts sit for a pose, and the script command surface
// that positions, moves and queries the arm.
//
// Lengths are millimetres in the robot's base frame (z up, x forward at joint 1 = 0); angles are
// degrees; matrices are 3 × 3 column-major. Robot meshes are metres in each part's own frame.
#pragma once

#include <array>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vesk-pal/result.h"
#include "vesk-ui/form.h"
#include "vesk-ui/views.h"

namespace vesk_ui {

class Catalog;

// ---- kinematics --------------------------------------------------------------------------------

// The preset of a brand name (compared exactly): fanuc, abb, yaskawa; any other name the kuka arm.
KinematicPreset robot_kinematic_preset(std::string_view brand);

// A display label and the body (primary), secondary and accent colours of a brand; "custom"
// takes the body colour passed in.
struct BrandLook {
  std::string label;
  ArgbColor primary = 0, secondary = 0, accent = 0;
};
BrandLook robot_brand_look(std::string_view brand, ArgbColor body_color);

// The brand's preset with the control's own link lengths laid over it; d1, a2 and d4 at least
// 100, d6 at least 20, tool_offset_z at least 0 (a value that is not a number becomes the bound).
KinematicPreset robot_kinematics_from_props(const ControlNode& node, const Catalog& catalog,
                                            std::string_view brand);

// A fresh arm state from the control's properties, its tool placed by the forward kinematics.
RobotArmState robot_arm_state_new(const ControlNode& node, const Catalog& catalog);

// Where the six joint angles put every link.
struct RobotPose {
  Vec3 base, shoulder, elbow, wrist, flange, tool;
  std::array<Mat3, 6> frames{};  // R0 … R5: the orientation after joints 1 … 6
  Vec3 tool_rpy;                 // rx, ry, rz of R5
};
RobotPose robot_forward_kinematics(const KinematicPreset& k, const std::array<float, 6>& joints);

// A tool target: position and rx, ry, rz with R = Rz(rz) · Ry(ry) · Rx(rx).
struct RobotTarget {
  Vec3 position;
  Vec3 euler_deg;
};
Mat3 rotation_from_rpy_deg(float rx, float ry, float rz);
// [rx, ry, rz] of a rotation; at gimbal lock rx is 0.
Vec3 rotation_to_euler_zyx(const Mat3& m);
Mat3 mat3_mul(const Mat3& a, const Mat3& b);
using veskgeom::mat3_mul_vec3;
// x brought into −180 ..= 180 by whole turns.
float wrap_deg(float x);
// The joints that put the tool at `target`, nearest to `current` among the closed-form
// solutions inside the limits; none when the pose is out of reach.
std::optional<std::array<float, 6>> robot_inverse_kinematics(const KinematicPreset& k,
                                                             const std::array<float, 6>& current,
                                                             const RobotTarget& target);

// a1 + a2 + √(a3² + d4²) + d6 + tool_offset_z.
float robot_reach(const KinematicPreset& k);

// ---- robot meshes ------------------------------------------------------------------------------

struct RobotPart {
  std::vector<std::array<Vec3, 3>> triangles;
  std::vector<Vec3> normals;  // one unit face normal per triangle
};
// Base, link 1 … link 6.
struct RobotModel {
  std::array<RobotPart, 7> parts;
  bool empty() const;
};
using SharedRobotModel = std::shared_ptr<const RobotModel>;

// A zlib-compressed VRM1 stream; every failure gives seven empty parts.
RobotModel read_robot_mesh(std::span<const uint8_t> compressed);
// "fanuc", "abb" or "yaskawa" for those brands, "kuka" for any other.
std::string robot_model_stem(std::string_view brand);
// The built-in model of a stem, read once per process.
SharedRobotModel builtin_robot_model(std::string_view stem);
// The compressed bytes of a built-in model; empty for an unknown stem.
std::span<const uint8_t> builtin_robot_mesh_bytes(std::string_view stem);
// The seven STL files of a folder; none when one is missing or yields no triangles. Cached per
// path for the life of the process.
SharedRobotModel load_robot_model_folder(const std::filesystem::path& folder);

struct ResolvedRobotModel {
  SharedRobotModel model;
  std::string stem;
  std::string source;  // "builtin:STEM" or "ext:PATH"
};
ResolvedRobotModel resolve_robot_model(const std::optional<std::filesystem::path>& project,
                                       std::string_view model_dir, std::string_view brand);

// Where one part sits: p ↦ position + rotation · (scale ⊙ p), metres, base frame.
struct RobotPartPlacement {
  Vec3 position;
  Mat3 rotation{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  Vec3 scale{1, 1, 1};
};
std::array<RobotPartPlacement, 7> robot_part_placements(std::string_view brand,
                                                        const KinematicPreset& k,
                                                        const RobotPose& pose);

// ---- the command surface -----------------------------------------------------------------------

// Runs one script method of a RobotArm3D and writes the arm's visible state back into its
// properties. Errors: the control missing, not a RobotArm3D, or the method unknown.
vesk_pal::Result<Json> robot_command(FormState& form, const Catalog& catalog, std::string_view control,
                                     std::string_view command, const Json& args);

}  // namespace vesk_ui
