// Bone skeletons and linear-blend skinning on the CPU: a skeleton turns bone poses into skinning
// matrices, and skin_mesh_cpu deforms a skinned mesh into an ordinary mesh with them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vesk-pal/result.h"
#include "vesk3d/geom/mesh.h"

namespace vesk3d {

struct Bone {
  std::optional<size_t> parent;  // a parent not before the bone counts as none
  std::string name;
  Quat rotation{0, 0, 0, 1};
  Mat4 inverse_bind = kIdentity;
  Vec3 position{0, 0, 0};  // local
  Vec3 scale{1, 1, 1};
};

// Bones beyond this many are refused: each added bone recomputes the bind pose of all, so the
// cost grows with the square of the count, and skinning joints are 16-bit anyway.
constexpr size_t kMaxBones = 1024;

class Skeleton {
 public:
  std::vector<Bone> bones;
  std::vector<Mat4> world_matrices;  // one per bone
  std::vector<Mat4> skin_matrices;  // world × inverse bind, one per bone

  // Appends a bone and makes the current pose the bind pose (compute_inverse_binds): gives its
  // index, or an error past kMaxBones.
  vesk_pal::Result<size_t> add_bone(std::string name, std::optional<size_t> parent,
                                    const Vec3& position);
  // Each bone's inverse bind becomes the inverse of its world matrix (identity when singular).
  void compute_inverse_binds();
  // "bone index 5 out of range (len=3)" for an index past the bones.
  vesk_pal::Result<void> set_bone_rotation_euler_deg(size_t index, const Vec3& degrees);
  // World matrices, then the skinning matrices.
  void update();
  std::optional<Vec3> bone_world_position(size_t index) const;

 private:
  void compute_world_matrices();
};

// A mesh with up to four bone influences per vertex.
struct SkinnedMesh {
  Mesh mesh;
  std::vector<std::array<uint16_t, 4>> joints;
  std::vector<Vec4> weights;
};

// The mesh posed by the first `bone_count` matrices (no more than given). A vertex whose weights
// sum to at most 1e-6, or that lies beyond the joint or weight list, keeps its position and
// normal; influences with weight ≤ 0 or a joint past the bones are skipped.
Mesh skin_mesh_cpu(const SkinnedMesh& skinned, std::span<const Mat4> bone_matrices,
                   size_t bone_count);

}  // namespace vesk3d
