// The generational slot arena.
#include <gtest/gtest.h>

#include <string>

#include "veskgeom/handle.h"

using namespace veskgeom;

namespace {

TEST(SlotArena, InsertGetAndWalk) {
  SlotArena<std::string> arena;
  BodyHandle a = arena.insert("a");
  BodyHandle b = arena.insert("b");
  // Slots are handed out in order from index 0, and a fresh slot starts at generation 1.
  EXPECT_EQ(a, (BodyHandle{0, 1}));
  EXPECT_EQ(b, (BodyHandle{1, 1}));
  EXPECT_EQ(*arena.get(b), "b");
  arena.get_mut(a)->front() = 'A';  // changed in place through the handle
  EXPECT_EQ(arena.len(), 2u);
  EXPECT_EQ(arena.live_count(), 2u);
  std::string seen;
  for (auto entry : arena.iter()) {
    // The walk goes by index, and the capital A shows the edit made above.
    seen += std::to_string(entry.handle.index);
    seen += entry.value;
  }
  EXPECT_EQ(seen, "0A1b");
  EXPECT_EQ(arena.handles(), (std::vector<BodyHandle>{a, b}));
  // Handles order by index first and by generation second.
  EXPECT_LT((BodyHandle{0, 2}), (BodyHandle{1, 1}));
  EXPECT_LT((BodyHandle{1, 1}), (BodyHandle{1, 2}));
}

TEST(SlotArena, HandlesThatNameNothingYieldNothing) {
  SlotArena<int> arena;
  BodyHandle a = arena.insert(1);
  BodyHandle b = arena.insert(2);
  const BodyHandle nothing[] = {
      {2, 1},   // past the end
      {0, 2},   // stale generation
      {},       // the default handle names no slot
      {0xFFFFFFFFu, 1},
  };
  for (BodyHandle h : nothing) {
    EXPECT_EQ(arena.get(h), nullptr);
    EXPECT_EQ(arena.get_mut(h), nullptr);
    // A pair is refused if either handle names nothing, whichever place it takes.
    EXPECT_FALSE(arena.get_pair_mut(a, h));
    EXPECT_FALSE(arena.get_pair_mut(h, b));
  }
  // The same handle twice would give two mutable references to one value, so it is refused.
  EXPECT_FALSE(arena.get_pair_mut(a, a));
  EXPECT_FALSE(arena.handle_at(2));

  auto pair = arena.get_pair_mut(b, a);
  ASSERT_TRUE(pair);
  EXPECT_EQ(pair->first, 2);  // in the order asked, not by index
  EXPECT_EQ(pair->second, 1);
  // The pair refers to the stored values, so this write changes the arena itself.
  pair->first = 20;
  EXPECT_EQ(*arena.get(b), 20);
}

}  // namespace
