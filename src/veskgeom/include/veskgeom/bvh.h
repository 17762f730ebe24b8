// Dynamic AABB trees, the broad phase of both physics worlds: `Bvh2` over `Aabb2` (cost
// measure: perimeter) and `Bvh3` over `Aabb` (cost measure: surface area), one implementation
// over the dimension.
//
// Each body owns one leaf (its proxy) whose stored box is the body's box enlarged by a margin
// and by the motion of the step, so that small motions need no tree update. Nodes live in one
// list addressed by index; released nodes are reused last-in first-out, so a steady state of
// moving bodies allocates nothing. A node is a leaf exactly when child1 is -1; its height is 0
// for a leaf, 1 + the larger child height for an internal node and -1 once released.
#pragma once

#include <cassert>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "veskgeom/math.h"

namespace veskgeom {

template <class Box>
struct BvhNode {
  Box bounds;
  int32_t user = -1;  // leaf: the payload (the body's slot index); internal: -1
  int32_t parent = -1;
  int32_t child1 = -1;
  int32_t child2 = -1;
  int32_t height = 0;
  bool is_leaf() const { return child1 == -1; }
};

namespace bvh_detail {

template <class Box>
struct Dim;
template <>
struct Dim<Aabb2> {
  using Vec = Vec2;
  static constexpr int count = 2;
  static float at(const Vec2& v, int k) { return k == 0 ? v.x : v.y; }
  static bool overlaps(const Aabb2& a, const Aabb2& b) { return aabb2_overlaps(a, b); }
};
template <>
struct Dim<Aabb> {
  using Vec = Vec3;
  static constexpr int count = 3;
  static float at(const Vec3& v, int k) { return k == 0 ? v.x : k == 1 ? v.y : v.z; }
  static bool overlaps(const Aabb& a, const Aabb& b) { return aabb3_overlaps(a, b); }
};

// The stack of a tree walk: a small inline buffer that spills to the heap only for trees
// deeper than it, so queries allocate nothing in practice and may nest.
class NodeStack {
 public:
  void push(int32_t i) {
    if (size_ < kInline) {
      inline_[size_++] = i;
    } else {
      spill_.push_back(i);
      ++size_;
    }
  }
  int32_t pop() {
    --size_;
    if (size_ < kInline) return inline_[size_];
    int32_t i = spill_.back();
    spill_.pop_back();
    return i;
  }
  bool empty() const { return size_ == 0; }

 private:
  static constexpr std::size_t kInline = 64;
  int32_t inline_[kInline];
  std::size_t size_ = 0;
  std::vector<int32_t> spill_;
};

}  // namespace bvh_detail

template <class Box>
class Bvh {
 public:
  using Vec = typename bvh_detail::Dim<Box>::Vec;
  using Node = BvhNode<Box>;

  std::vector<Node> nodes;
  std::vector<uint32_t> free;  // released node indices, reused last first
  int32_t root = -1;

  // A node with the bounds and user, unlinked (parent and children -1, height 0).
  int32_t alloc_node(const Box& bounds, int32_t user);
  void free_node(int32_t i);
  // Links an allocated leaf into the tree where it adds least to the cost, then rebalances
  // and refits its ancestors.
  void insert_leaf(int32_t leaf);
  // A new leaf for `box` (which the worlds have already enlarged by their margin).
  int32_t create_proxy(const Box& box, int32_t user);
  // Refits a moved body's leaf: nothing while `tight` lies inside the stored box; otherwise the
  // leaf is re-inserted with the stored box tight ± 0.1, stretched by twice the displacement
  // towards the motion. An index that names no leaf of the tree does nothing.
  void move_proxy(int32_t leaf, const Box& tight, Vec displacement);

  // Calls visitor(user) for every leaf whose bounds overlap `box` (touching counts); child2 of
  // a node is examined before child1.
  template <class Visitor>
  void query(const Box& box, Visitor&& visitor) const;

  // Calls visitor(user) → optional hit distance for every leaf whose bounds the segment from
  // origin along dir up to the current limit may reach; a returned distance below the limit
  // becomes the limit, and the walk ends once the limit is at most 0.
  template <class Visitor>
  void ray_cast(Vec origin, Vec dir, float max_t, Visitor&& visitor) const;

 private:
  bool valid(int32_t i) const { return i >= 0 && static_cast<std::size_t>(i) < nodes.size(); }
  void remove_leaf(int32_t leaf);
  void rebalance_and_refit(int32_t i);
  int32_t balance(int32_t i);
};

using Bvh2 = Bvh<Aabb2>;
using Bvh3 = Bvh<Aabb>;

extern template class Bvh<Aabb2>;
extern template class Bvh<Aabb>;

template <class Box>
template <class Visitor>
void Bvh<Box>::query(const Box& box, Visitor&& visitor) const {
  if (root < 0) return;
  bvh_detail::NodeStack stack;
  stack.push(root);
  while (!stack.empty()) {
    int32_t i = stack.pop();
    assert(valid(i));
    const Node& node = nodes[static_cast<std::size_t>(i)];
    if (!bvh_detail::Dim<Box>::overlaps(node.bounds, box)) continue;
    if (node.is_leaf()) {
      visitor(node.user);
    } else {
      stack.push(node.child1);
      stack.push(node.child2);
    }
  }
}

template <class Box>
template <class Visitor>
void Bvh<Box>::ray_cast(Vec origin, Vec dir, float max_t, Visitor&& visitor) const {
  using D = bvh_detail::Dim<Box>;
  if (root < 0) return;
  float inverse[D::count];
  for (int k = 0; k < D::count; ++k) {
    float d = D::at(dir, k);
    inverse[k] = std::fabs(d) <= 1e-12f ? std::numeric_limits<float>::infinity() : 1.0f / d;
  }
  float limit = max_t;
  bvh_detail::NodeStack stack;
  stack.push(root);
  while (!stack.empty()) {
    int32_t i = stack.pop();
    assert(valid(i));
    const Node& node = nodes[static_cast<std::size_t>(i)];
    float t_near = 0, t_far = limit;
    for (int k = 0; k < D::count; ++k) {
      float o = D::at(origin, k);
      float ta = (D::at(node.bounds.min, k) - o) * inverse[k];
      float tb = (D::at(node.bounds.max, k) - o) * inverse[k];
      t_near = max_ignoring_nan(t_near, min_ignoring_nan(ta, tb));
      t_far = min_ignoring_nan(t_far, max_ignoring_nan(ta, tb));
    }
    if (t_near > t_far) continue;
    if (node.is_leaf()) {
      std::optional<float> hit = visitor(node.user);
      if (hit && *hit < limit) limit = *hit;
      if (limit <= 0) return;
    } else {
      stack.push(node.child1);
      stack.push(node.child2);
    }
  }
}

}  // namespace veskgeom
