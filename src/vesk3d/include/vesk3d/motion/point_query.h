// Which scene nodes hold a point: an iterator over candidate nodes yielding each whose box
// holds the point, with the volume callers rank the hits by. Walls are never hits.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "vesk3d/geom/math.h"
#include "vesk3d/scene/model.h"

namespace vesk3d {

class NodesAtPoint {
 public:
  // `test` and `size` hold one box per node; `candidates` are node indices.
  NodesAtPoint(std::span<const Aabb> test, std::span<const SceneNode> nodes, const Vec3& point,
               std::vector<size_t> candidates, std::span<const Aabb> size);
  // (volume, node index) of the next hit.
  std::optional<std::pair<float, size_t>> next();

 private:
  std::span<const Aabb> test_;
  std::span<const SceneNode> nodes_;
  Vec3 point_;
  std::vector<size_t> candidates_;
  size_t at_ = 0;
  std::span<const Aabb> size_;
};

// Every node's box at rest in the compiled y-up frame: its shape and descendants, placed with
// the expressions at their defaults.
std::vector<Aabb> scene_node_boxes(const CompiledScene& scene);

}  // namespace vesk3d
