// The scene point query and the node boxes it runs over.
#include "vesk3d/motion/point_query.h"

#include "../scene/compiler.h"
#include "vesk3d/scene/compile.h"

namespace vesk3d {

NodesAtPoint::NodesAtPoint(std::span<const Aabb> test, std::span<const SceneNode> nodes, const Vec3& point,
                           std::vector<size_t> candidates, std::span<const Aabb> size)
    : test_(test), nodes_(nodes), point_(point), candidates_(std::move(candidates)), size_(size) {}

// Each call goes on after the last candidate looked at and returns the next hit, so hits come in
// candidate order, not sorted by volume. After the last one every call gives nullopt.
std::optional<std::pair<float, size_t>> NodesAtPoint::next() {
  while (at_ < candidates_.size()) {
    size_t i = candidates_[at_++];
    if (i >= test_.size() || i >= nodes_.size()) continue;
    const Aabb& box = test_[i];
    if (box.empty() || nodes_[i].kind == NodeKind::Wall) continue;
    bool inside = true;
    for (int a = 0; a < 3; ++a) inside = inside && point_[a] >= box.min[a] && point_[a] <= box.max[a];
    if (!inside) continue;
    // The volume is taken from the size box, not from the box used for the test. A node with no
    // size box, or an empty one, is still a hit, with volume 0.
    float volume = 0;
    if (i < size_.size() && !size_[i].empty()) {
      Vec3 e = aabb_size(size_[i]);
      volume = e[0] * e[1] * e[2];
    }
    return std::make_pair(volume, i);
  }
  return std::nullopt;
}

std::vector<Aabb> scene_node_boxes(const CompiledScene& scene) {
  const ExprVars vars = scene_default_vars(scene.devices);
  const bool up_is_z = scene.settings.up == UpAxis::Z;
  const size_t n = scene.nodes.size();
  // Node 0 keeps the identity and is skipped by both loops, so its children are placed directly in
  // world space.
  std::vector<Mat4> world(n, kIdentity);
  for (size_t i = 1; i < n; ++i) {
    const std::optional<size_t> parent = scene.nodes[i].parent;
    Mat4 local = scene::placement_matrix(scene.nodes, i, vars, up_is_z);
    // A parent is used only if its index is smaller, since the matrix of a later node is not yet
    // computed.
    world[i] = parent && *parent != 0 && *parent < i ? mat4_mul(world[*parent], local) : local;
  }
  std::vector<Aabb> boxes(n);
  // Children come after their parents, so one backward sweep gathers every subtree.
  for (size_t i = n; i-- > 1;) {
    const SceneNode& node = scene.nodes[i];
    // By now the box may already hold the children's boxes, so the node's own bounds are joined to
    // it, both in world space.
    if (node.shape) boxes[i] = aabb_union(boxes[i], aabb_transform(mesh_cache_get(*node.shape).second->bounds(), world[i]));
    const std::optional<size_t> parent = node.parent;
    if (parent && *parent != 0 && !boxes[i].empty()) boxes[*parent] = aabb_union(boxes[*parent], boxes[i]);
  }
  return boxes;
}

}  // namespace vesk3d
