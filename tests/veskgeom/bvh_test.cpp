// The dynamic AABB trees: insertion, refits, balance and the two walks.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include "veskgeom/bvh.h"

using namespace veskgeom;

namespace {

Aabb2 box2(float x0, float y0, float x1, float y1) { return {{x0, y0}, {x1, y1}}; }

std::vector<int32_t> query(const Bvh2& tree, Aabb2 box) {
  std::vector<int32_t> out;
  tree.query(box, [&](int32_t user) { out.push_back(user); });
  std::sort(out.begin(), out.end());
  return out;
}

// Checks parent links, heights, bounds and the balance rule below the root; returns leaves.
int check_tree(const Bvh2& tree, int32_t i, int32_t parent) {
  const auto& node = tree.nodes[i];
  EXPECT_EQ(node.parent, parent);
  if (node.is_leaf()) {
    EXPECT_EQ(node.height, 0);
    return 1;
  }
  const auto &c1 = tree.nodes[node.child1], &c2 = tree.nodes[node.child2];
  EXPECT_EQ(node.height, 1 + std::max(c1.height, c2.height));
  EXPECT_LE(std::abs(c1.height - c2.height), 1);
  EXPECT_LE(node.bounds.min.x, std::min(c1.bounds.min.x, c2.bounds.min.x));
  EXPECT_GE(node.bounds.max.y, std::max(c1.bounds.max.y, c2.bounds.max.y));
  return check_tree(tree, node.child1, i) + check_tree(tree, node.child2, i);
}

TEST(Bvh2, FirstInsertionsShapeTheRoot) {
  Bvh2 tree;
  int32_t a = tree.create_proxy(box2(0, 0, 1, 1), 7);
  EXPECT_EQ(tree.root, a);
  EXPECT_EQ(tree.nodes[a].height, 0);
  EXPECT_EQ(tree.nodes[a].parent, -1);
  int32_t b = tree.create_proxy(box2(3, 0, 4, 1), 8);
  const auto& root = tree.nodes[tree.root];
  EXPECT_EQ(root.height, 1);
  EXPECT_EQ(root.user, -1);
  EXPECT_EQ(root.child1, a);
  EXPECT_EQ(root.child2, b);
  EXPECT_EQ(root.bounds.min, (Vec2{0, 0}));
  EXPECT_EQ(root.bounds.max, (Vec2{4, 1}));
}

TEST(Bvh2, MoveProxyKeepsOrStretchesTheStoredBox) {
  Bvh2 tree;
  int32_t leaf = tree.create_proxy(box2(-0.1f, -0.1f, 1.1f, 1.1f), 0);
  tree.create_proxy(box2(10, 10, 11, 11), 1);
  const auto nodes_before = tree.nodes.size();
  // Inside (or equal to) the stored box: nothing changes.
  tree.move_proxy(leaf, box2(-0.1f, -0.1f, 1.1f, 1.1f), {5, 5});
  tree.move_proxy(leaf, box2(0, 0, 1, 1), {5, 5});
  EXPECT_EQ(tree.nodes[leaf].bounds.max, (Vec2{1.1f, 1.1f}));
  // Poking out re-inserts with the margin, stretched twice the displacement ahead.
  tree.move_proxy(leaf, box2(0, 0, 1, 1.2f), {2, -1});
  const Aabb2 stored = tree.nodes[leaf].bounds;
  EXPECT_NEAR(stored.min.x, -0.1f, 1e-6f);
  EXPECT_NEAR(stored.min.y, -2.1f, 1e-6f);
  EXPECT_NEAR(stored.max.x, 5.1f, 1e-6f);
  EXPECT_NEAR(stored.max.y, 1.3f, 1e-6f);
  EXPECT_EQ(tree.nodes.size(), nodes_before);  // the released parent was reused
  EXPECT_EQ(check_tree(tree, tree.root, -1), 2);
  // The figure: [0,0]-[1,1] moved by (2, -1) is stored as [-0.1,-2.1]-[5.1,1.1].
  Bvh2 fresh;
  int32_t p = fresh.create_proxy(box2(0, 0, 0, 0), 0);
  fresh.move_proxy(p, box2(0, 0, 1, 1), {2, -1});
  EXPECT_NEAR(fresh.nodes[p].bounds.min.x, -0.1f, 1e-6f);
  EXPECT_NEAR(fresh.nodes[p].bounds.min.y, -2.1f, 1e-6f);
  EXPECT_NEAR(fresh.nodes[p].bounds.max.x, 5.1f, 1e-6f);
  EXPECT_NEAR(fresh.nodes[p].bounds.max.y, 1.1f, 1e-6f);
  // Indices that name no leaf do nothing.
  const auto snapshot = fresh.nodes.size();
  fresh.move_proxy(-1, box2(50, 50, 51, 51), {0, 0});
  fresh.move_proxy(static_cast<int32_t>(snapshot), box2(50, 50, 51, 51), {0, 0});
  EXPECT_EQ(fresh.nodes.size(), snapshot);
  EXPECT_EQ(fresh.root, p);
}

TEST(Bvh2, StaysBalancedAndQueriesAfterManyMoves) {
  Bvh2 tree;
  std::vector<int32_t> leaves;
  for (int i = 0; i < 200; ++i)  // a straight line: the worst order for an unbalanced tree
    leaves.push_back(tree.create_proxy(box2(i * 2.0f, 0, i * 2.0f + 1, 1), i));
  EXPECT_EQ(check_tree(tree, tree.root, -1), 200);
  EXPECT_LE(tree.nodes[tree.root].height, 12);
  for (int round = 0; round < 3; ++round)
    for (int i = 0; i < 200; ++i) {
      float x = static_cast<float>((i * 37 + round * 11) % 200) * 2.0f;
      tree.move_proxy(leaves[i], box2(x, 5.0f * round, x + 1, 5.0f * round + 1), {0.5f, 0});
    }
  EXPECT_EQ(check_tree(tree, tree.root, -1), 200);
  EXPECT_EQ(tree.nodes.size(), 399u);  // released internal nodes are reused
  // Touching counts; the query reports exactly the leaves whose stored boxes overlap.
  std::vector<int32_t> brute;
  const Aabb2 probe = box2(100, 9, 140, 10.5f);
  for (int i = 0; i < 200; ++i)
    if (aabb2_overlaps(tree.nodes[leaves[i]].bounds, probe)) brute.push_back(i);
  EXPECT_FALSE(brute.empty());
  EXPECT_EQ(query(tree, probe), brute);
}

TEST(Bvh2, QueryTouchingAndNaN) {
  Bvh2 tree;
  tree.create_proxy(box2(0, 0, 1, 1), 1);
  tree.create_proxy(box2(5, 5, 6, 6), 2);
  EXPECT_EQ(query(tree, box2(1, 1, 2, 2)), (std::vector<int32_t>{1}));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_TRUE(query(tree, box2(nan, nan, nan, nan)).empty());
  // A NaN leaf is found by nothing, keeps the tree sound and moves like any other.
  int32_t bad = tree.create_proxy(box2(nan, 0, nan, 1), 3);
  EXPECT_EQ(query(tree, box2(-100, -100, 100, 100)), (std::vector<int32_t>{1, 2}));
  tree.move_proxy(bad, box2(nan, nan, nan, nan), {nan, nan});
  tree.move_proxy(bad, box2(2, 2, 3, 3), {0, 0});
  EXPECT_EQ(query(tree, box2(2, 2, 2, 2)), (std::vector<int32_t>{3}));
  EXPECT_EQ(check_tree(tree, tree.root, -1), 3);
  Bvh2 empty;
  EXPECT_TRUE(query(empty, box2(0, 0, 1, 1)).empty());
}

TEST(Bvh2, RayCastShrinksItsLimit) {
  Bvh2 tree;
  for (int i = 0; i < 10; ++i) tree.create_proxy(box2(i * 3.0f, -1, i * 3.0f + 1, 1), i);
  // Each leaf reports the distance at which the ray enters it; the walk never hands over a
  // leaf that starts beyond the nearest hit so far, and finds the nearest.
  std::vector<int32_t> visited;
  float limit = 100;
  tree.ray_cast({-1, 0}, {1, 0}, 100, [&](int32_t user) -> std::optional<float> {
    float enter = user * 3.0f + 1;
    EXPECT_LE(enter, limit);
    visited.push_back(user);
    limit = std::min(limit, enter);
    return enter;
  });
  EXPECT_NE(std::find(visited.begin(), visited.end(), 0), visited.end());
  // A zero direction component still visits boxes containing the origin's coordinate.
  visited.clear();
  tree.ray_cast({6.5f, -5}, {0, 1}, 100, [&](int32_t u) -> std::optional<float> {
    visited.push_back(u);
    return std::nullopt;
  });
  EXPECT_EQ(visited, (std::vector<int32_t>{2}));
  // A limit at 0 ends the walk after the first leaf.
  visited.clear();
  tree.ray_cast({0.5f, 0}, {1, 0}, 100, [&](int32_t u) -> std::optional<float> {
    visited.push_back(u);
    return 0.0f;
  });
  EXPECT_EQ(visited.size(), 1u);
}

TEST(Bvh3, SurfaceAreaTreeWorksTheSameWay) {
  Bvh3 tree;
  for (int i = 0; i < 64; ++i) {
    float x = static_cast<float>(i % 4) * 3, y = static_cast<float>((i / 4) % 4) * 3,
          z = static_cast<float>(i / 16) * 3;
    tree.create_proxy({{x, y, z}, {x + 1, y + 1, z + 1}}, i);
  }
  std::vector<int32_t> found;
  tree.query({{3, 3, 3}, {4, 4, 4}}, [&](int32_t u) { found.push_back(u); });
  EXPECT_EQ(found, (std::vector<int32_t>{1 + 4 + 16}));
  int32_t nearest = -1;
  float best = 1e9f;
  tree.ray_cast({0.5f, 0.5f, -10}, {0, 0, 1}, 100, [&](int32_t u) -> std::optional<float> {
    float t = static_cast<float>(u / 16) * 3 + 10;
    if (t < best) {
      best = t;
      nearest = u;
    }
    return t;
  });
  EXPECT_EQ(nearest, 0);
  EXPECT_LE(tree.nodes[tree.root].height, 8);
}

}  // namespace
