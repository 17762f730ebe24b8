// Bone world and skinning matrices, and CPU linear-blend skinning.
#include "vesk3d/world/skin.h"

#include <algorithm>

#include "vesk-pal/text.h"
#include "vesk3d/geom/quat.h"

namespace vesk3d {

// Poses a bone hierarchy and blends a mesh by the resulting matrices. Adding a bone rebinds the
// whole skeleton to its current pose; a rotation set later reaches the world and skin matrices
// only once update() runs. Parents need a lower index than their children.
vesk_pal::Result<size_t> Skeleton::add_bone(std::string name, std::optional<size_t> parent,
                                            const Vec3& position) {
  if (bones.size() >= kMaxBones) {
    return vesk_pal::fail(vesk_pal::cat("too many bones (at most ", kMaxBones, ")"));
  }
  Bone bone;
  bone.parent = parent;
  bone.name = std::move(name);
  bone.position = position;
  bones.push_back(std::move(bone));
  compute_inverse_binds();
  return bones.size() - 1;
}

void Skeleton::compute_world_matrices() {
  world_matrices.resize(bones.size());
  for (size_t i = 0; i < bones.size(); ++i) {
    const Bone& b = bones[i];
    Mat4 local = compose_trs(b.position, b.rotation, b.scale);
    // One forward pass is enough because a parent's matrix is already final here. A parent index
    // equal to or above the bone's own is ignored, leaving the bone a root.
    world_matrices[i] = b.parent && *b.parent < i ? mat4_mul(world_matrices[*b.parent], local) : local;
  }
}

void Skeleton::compute_inverse_binds() {
  compute_world_matrices();
  for (size_t i = 0; i < bones.size(); ++i) {
    // The current pose becomes the rest pose: world times inverse bind then gives identity, up to
    // rounding. A matrix without an inverse falls back to identity.
    bones[i].inverse_bind = mat4_inverse(world_matrices[i]).value_or(kIdentity);
  }
  update();
}

vesk_pal::Result<void> Skeleton::set_bone_rotation_euler_deg(size_t index, const Vec3& degrees) {
  if (index >= bones.size()) {
    return vesk_pal::fail(vesk_pal::cat("bone index ", index, " out of range (len=", bones.size(), ")"));
  }
  bones[index].rotation = quat_from_euler_xyz(degrees * kDegToRad);
  return {};
}

void Skeleton::update() {
  compute_world_matrices();
  skin_matrices.resize(bones.size());
  for (size_t i = 0; i < bones.size(); ++i) {
    skin_matrices[i] = mat4_mul(world_matrices[i], bones[i].inverse_bind);
  }
}

std::optional<Vec3> Skeleton::bone_world_position(size_t index) const {
  if (index >= world_matrices.size()) return std::nullopt;
  const Mat4& m = world_matrices[index];
  return Vec3{m[12], m[13], m[14]};
}

Mesh skin_mesh_cpu(const SkinnedMesh& skinned, std::span<const Mat4> bone_matrices,
                   size_t bone_count) {
  const Mesh& in = skinned.mesh;
  size_t bones = std::min(bone_count, bone_matrices.size());
  Mesh out;
  out.positions = in.positions;
  out.normals.resize(in.positions.size());
  for (size_t i = 0; i < in.positions.size(); ++i) {
    const Vec3& p = in.positions[i];
    Vec3 n = i < in.normals.size() ? in.normals[i] : Vec3{0, 1, 0};
    out.normals[i] = n;
    if (i >= skinned.joints.size() || i >= skinned.weights.size()) continue;
    Vec3 ps{0, 0, 0}, ns{0, 0, 0};
    float total = 0;
    for (size_t k = 0; k < 4; ++k) {
      float w = skinned.weights[i][k];
      size_t j = skinned.joints[i][k];
      // The negated test also skips NaN weights; the index test keeps the read within the given
      // matrices.
      if (!(w > 0) || j >= bones) continue;
      const Mat4& m = bone_matrices[j];
      ps = ps + mat4_transform_point(m, p) * w;
      ns = ns + mat4_transform_dir(m, n) * w;
      total += w;
    }
    if (!(total > 1e-6f)) continue;
    // Dividing by the weight actually used makes up for skipped influences: if only 0.5 and 0.25
    // count, the sum is scaled by 1 / 0.75.
    out.positions[i] = ps * (1 / total);
    out.normals[i] = length(ns) > 1e-8f ? normalize(ns) : n;
  }
  out.indices = in.indices;
  out.uvs = in.uvs;
  return out;
}

}  // namespace vesk3d
