// Insertion, removal, rotation and refit of the dynamic AABB trees.
#include <algorithm>

#include "veskgeom/bvh.h"

namespace veskgeom {

namespace {

// The cost measure of a box: perimeter in 2D, surface area in 3D.
float cost(const Aabb2& b) { return 2 * ((b.max.x - b.min.x) + (b.max.y - b.min.y)); }
// A box flat along one axis still has a cost here, while one with extent along a single axis costs
// 0. Example: sides 1, 2 and 3 give 2 * (2 + 6 + 3) = 22.
float cost(const Aabb& b) {
  float dx = b.max.x - b.min.x, dy = b.max.y - b.min.y, dz = b.max.z - b.min.z;
  return 2 * (dx * dy + dy * dz + dz * dx);
}

// These overloads give the template code one name for both box types, so the same tree code
// compiles for 2D and 3D.
Aabb2 unite(const Aabb2& a, const Aabb2& b) { return aabb2_union(a, b); }
Aabb unite(const Aabb& a, const Aabb& b) { return aabb3_union(a, b); }

// Touching sides count as contained. A NaN coordinate in either box makes a comparison false, so
// the answer is false.
bool contains(const Aabb2& outer, const Aabb2& inner) {
  return inner.min.x >= outer.min.x && inner.min.y >= outer.min.y &&
         inner.max.x <= outer.max.x && inner.max.y <= outer.max.y;
}
bool contains(const Aabb& outer, const Aabb& inner) {
  return inner.min.x >= outer.min.x && inner.min.y >= outer.min.y &&
         inner.min.z >= outer.min.z && inner.max.x <= outer.max.x &&
         inner.max.y <= outer.max.y && inner.max.z <= outer.max.z;
}

// Slack put on both sides of a moved leaf's box, so that small later moves stay inside it and
// move_proxy can return early.
constexpr float kMargin = 0.1f;

// One axis of the stored box of a moved leaf.
void stretch(float& lo, float& hi, float tight_lo, float tight_hi, float displacement) {
  // The margin goes on both sides, the doubled displacement on the side of travel alone. Example:
  // tight [1, 2] with displacement -0.5 gives lo = 0.9 - 1 = -0.1 and hi = 2.1.
  lo = tight_lo - kMargin;
  hi = tight_hi + kMargin;
  if (displacement < 0)
    lo += 2 * displacement;
  else
    hi += 2 * displacement;
}
Aabb2 stored_box(const Aabb2& t, Vec2 d) {
  Aabb2 b;
  stretch(b.min.x, b.max.x, t.min.x, t.max.x, d.x);
  stretch(b.min.y, b.max.y, t.min.y, t.max.y, d.y);
  return b;
}
Aabb stored_box(const Aabb& t, Vec3 d) {
  Aabb b;
  stretch(b.min.x, b.max.x, t.min.x, t.max.x, d.x);
  stretch(b.min.y, b.max.y, t.min.y, t.max.y, d.y);
  stretch(b.min.z, b.max.z, t.min.z, t.max.z, d.z);
  return b;
}

}  // namespace

// Takes the most recently released slot if there is one, otherwise grows the array. The node
// starts unlinked with height 0, the height of a leaf; a caller that wants an internal node must
// set the links and height itself.
template <class Box>
int32_t Bvh<Box>::alloc_node(const Box& bounds, int32_t user) {
  int32_t i;
  if (!free.empty()) {
    i = static_cast<int32_t>(free.back());
    free.pop_back();
  } else {
    i = static_cast<int32_t>(nodes.size());
    nodes.emplace_back();
  }
  nodes[i] = Node{bounds, user, -1, -1, -1, 0};
  return i;
}

// Height -1 marks the slot as released, which is how move_proxy tells it from a live leaf. The
// slot stays in the array, so the indices of other nodes do not change.
template <class Box>
void Bvh<Box>::free_node(int32_t i) {
  if (!valid(i)) return;
  Node& n = nodes[i];
  n.height = n.parent = n.child1 = n.child2 = -1;
  free.push_back(static_cast<uint32_t>(i));
}

// Walks down from the root to the cheapest sibling for the leaf, puts a new internal node above
// the two, then repairs the path up to the root. The leaf must be allocated and unlinked, with its
// bounds already set.
template <class Box>
void Bvh<Box>::insert_leaf(int32_t leaf) {
  if (!valid(leaf)) return;
  if (root == -1) {
    root = leaf;
    nodes[leaf].parent = -1;
    return;
  }
  // A copy, because alloc_node below may grow the array and move the nodes.
  const Box l = nodes[leaf].bounds;
  int32_t index = root;
  while (!nodes[index].is_leaf()) {
    const Node& node = nodes[index];
    float combined = cost(unite(node.bounds, l));
    // Pairing with this whole subtree makes a new parent of size `combined` and enlarges this
    // node's place by the same box.
    float here = 2 * combined;
    // Growth that this node suffers wherever the leaf ends up below it, so both descent costs
    // include it.
    float inherit = 2 * (combined - cost(node.bounds));
    // A leaf child would need a new parent of the full united size; an internal child is charged
    // just for its growth. Example: a united cost of 10 over a child cost of 8 adds 10 for a leaf
    // but 2 for an internal node.
    auto descend_cost = [&](int32_t c) {
      const Node& child = nodes[c];
      float u = cost(unite(l, child.bounds));
      return child.is_leaf() ? u + inherit : u - cost(child.bounds) + inherit;
    };
    float cost1 = descend_cost(node.child1);
    float cost2 = descend_cost(node.child2);
    // Stops here when pairing with this subtree beats both children. On a tie the walk goes on,
    // and equal children lead to child2.
    if (here < cost1 && here < cost2) break;
    index = cost1 < cost2 ? node.child1 : node.child2;
  }

  const int32_t sibling = index;
  const int32_t old_parent = nodes[sibling].parent;
  // This may reallocate the nodes, so from here on everything is reached by index and no reference
  // from the walk is kept.
  const int32_t parent = alloc_node(unite(l, nodes[sibling].bounds), -1);
  nodes[parent].parent = old_parent;
  // The new leaf has height 0, so the sibling alone decides the height.
  nodes[parent].height = nodes[sibling].height + 1;
  nodes[parent].child1 = sibling;
  nodes[parent].child2 = leaf;
  nodes[sibling].parent = parent;
  nodes[leaf].parent = parent;
  if (old_parent == -1) {
    root = parent;
  } else if (nodes[old_parent].child1 == sibling) {
    nodes[old_parent].child1 = parent;
  } else {
    nodes[old_parent].child2 = parent;
  }
  rebalance_and_refit(parent);
}

template <class Box>
int32_t Bvh<Box>::create_proxy(const Box& box, int32_t user) {
  int32_t leaf = alloc_node(box, user);
  insert_leaf(leaf);
  return leaf;
}

// Unlinks the leaf and lets its sibling take the parent's place; the parent is released. The
// leaf's own slot is kept, which lets move_proxy insert it again under the same index.
template <class Box>
void Bvh<Box>::remove_leaf(int32_t leaf) {
  // A leaf that is the root is the whole tree, so the tree becomes empty.
  if (leaf == root) {
    root = -1;
    return;
  }
  const int32_t parent = nodes[leaf].parent;
  if (parent == -1) return;  // allocated but never linked
  const int32_t grandparent = nodes[parent].parent;
  const int32_t sibling =
      nodes[parent].child1 == leaf ? nodes[parent].child2 : nodes[parent].child1;
  if (grandparent == -1) {
    root = sibling;
    nodes[sibling].parent = -1;
  } else {
    if (nodes[grandparent].child1 == parent)
      nodes[grandparent].child1 = sibling;
    else
      nodes[grandparent].child2 = sibling;
    nodes[sibling].parent = grandparent;
  }
  free_node(parent);
  nodes[leaf].parent = -1;
  // The sibling's own subtree is unchanged, so the repair starts at the grandparent.
  if (grandparent != -1) rebalance_and_refit(grandparent);
}

// Does nothing while the tight box still fits the stored one. Otherwise the leaf is taken out,
// given an enlarged box and inserted again, so the proxy index stays valid for its holder.
template <class Box>
void Bvh<Box>::move_proxy(int32_t leaf, const Box& tight, Vec displacement) {
  if (!valid(leaf)) return;
  const Node& node = nodes[leaf];
  if (!node.is_leaf() || node.height < 0) return;  // internal or released: not a proxy
  if (contains(node.bounds, tight)) return;
  // The leaf must be out of the tree before its bounds change, since the removal refits the
  // ancestors and the insertion chooses a new place from the new box.
  remove_leaf(leaf);
  nodes[leaf].bounds = stored_box(tight, displacement);
  insert_leaf(leaf);
}

// Climbs from i to the root, rotating where needed and recomputing height and bounds from the
// children. It must start at an internal node, because both children are read at each step.
template <class Box>
void Bvh<Box>::rebalance_and_refit(int32_t i) {
  while (i != -1) {
    // A rotation puts another node in this place, so the refit and the climb continue from the
    // returned index.
    i = balance(i);
    Node& node = nodes[i];
    node.height = 1 + std::max(nodes[node.child1].height, nodes[node.child2].height);
    node.bounds = unite(nodes[node.child1].bounds, nodes[node.child2].bounds);
    i = node.parent;
  }
}

// One rotation at node a when its subtrees' heights differ by more than 1: the taller child
// rises to a's place, a takes the taller child's shorter grandchild. Returns the node now in
// a's place.
template <class Box>
int32_t Bvh<Box>::balance(int32_t ia) {
  Node& a = nodes[ia];
  // A node of height 1 has two leaves as children and nothing to rotate.
  if (a.is_leaf() || a.height < 2) return ia;
  const int32_t ib = a.child1, ic = a.child2;
  const int32_t difference = nodes[ic].height - nodes[ib].height;
  // Here the taller child has height at least 2, so it is internal and both grandchildren exist.
  // Example: child heights 0 and 2, grandchildren 1 and 0; afterwards a has height 1 and `up` has
  // height 2.
  if (difference > 1 || difference < -1) {
    // `up` rises, `stay` is a's other child; `up` keeps its taller child f and gives a the other.
    const bool right = difference > 1;
    const int32_t iup = right ? ic : ib;
    const int32_t istay = right ? ib : ic;
    Node& up = nodes[iup];
    const int32_t f0 = up.child1, g0 = up.child2;
    up.child1 = ia;
    // Must be read before a.parent is overwritten on the next line; the relinking below then uses
    // up.parent.
    up.parent = a.parent;
    a.parent = iup;
    if (up.parent == -1) {
      root = iup;
    } else if (nodes[up.parent].child1 == ia) {
      nodes[up.parent].child1 = iup;
    } else {
      nodes[up.parent].child2 = iup;
    }
    const bool f_taller = nodes[f0].height > nodes[g0].height;
    const int32_t keep = f_taller ? f0 : g0;  // stays under `up`
    const int32_t give = f_taller ? g0 : f0;  // moves under a
    up.child2 = keep;
    if (right)
      a.child2 = give;
    else
      a.child1 = give;
    nodes[give].parent = ia;
    // a now lies below `up`, and the caller's climb goes on from `up`, so a must be refitted here.
    // It comes first because the bounds and height of `up` are built from it.
    a.bounds = unite(nodes[istay].bounds, nodes[give].bounds);
    up.bounds = unite(a.bounds, nodes[keep].bounds);
    a.height = 1 + std::max(nodes[istay].height, nodes[give].height);
    up.height = 1 + std::max(a.height, nodes[keep].height);
    return iup;
  }
  return ia;
}

// The member templates are defined in this source file, so the box types they are needed for are
// instantiated here.
template class Bvh<Aabb2>;
template class Bvh<Aabb>;

}  // namespace veskgeom
