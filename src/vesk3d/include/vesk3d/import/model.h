// Model: what the importers make of a model file: a flat list of nodes with parent links, each
// with its own triangle meshes, and the materials, skins, animations and warnings of the file.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vesk3d/geom/mesh.h"

namespace vesk3d {

using Bytes = std::vector<uint8_t>;
using SharedBytes = std::shared_ptr<const Bytes>;

struct ModelTexture {
  std::string name;  // file name, image URI, image name, or "image N"
  SharedBytes bytes;  // the encoded picture as stored (PNG or JPEG); empty when it could not be read
};

struct ModelMaterial {
  std::string name;
  Vec4 color{1, 1, 1, 1};  // base colour RGBA
  std::optional<ModelTexture> base_color_texture;  // kept without bytes when its file is missing
  std::optional<ModelTexture> normal_texture;
  std::optional<ModelTexture> metallic_roughness_texture;
  std::optional<ModelTexture> occlusion_texture;
  std::optional<std::pair<float, float>> metallic_roughness;  // (metallic, roughness), each 0..1
  bool blend = false;  // asks for alpha blending
};

// A primitive's mesh is shared: nodes that draw the same file mesh hold the same one.
struct ModelPrimitive {
  SharedMesh mesh;
  std::optional<size_t> material;  // a valid index into Model::materials
};

struct ModelNode {
  std::optional<size_t> parent;  // always smaller than the node's own index; none for roots
  std::string name;
  std::vector<ModelPrimitive> primitives;
  Mat4 local = kIdentity;  // relative to the parent
};

struct ModelSkin {
  std::string name;
  std::vector<size_t> joints;  // node indices
  std::vector<Mat4> inverse_bind;
};

enum class ChannelPath : uint8_t { Translation = 0, Rotation = 1, Scale = 2 };

struct ModelChannel {
  std::vector<float> times;  // seconds, as stored
  std::vector<Vec3> vectors;  // translation or scale keys
  std::vector<Quat> rotations;  // unit quaternions (rotation channels)
  size_t node = 0;
  bool step = false;  // step interpolation, else linear
  ChannelPath path = ChannelPath::Translation;
};

struct ModelAnimation {
  std::string name;
  std::vector<ModelChannel> channels;  // at least one
};

struct Model {
  std::vector<ModelNode> nodes;  // parents before children
  std::vector<ModelMaterial> materials;
  std::vector<ModelAnimation> animations;
  std::vector<ModelSkin> skins;
  std::vector<std::string> warnings;  // non-fatal problems, in the order met
};

}  // namespace vesk3d
