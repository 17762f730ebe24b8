// The broad-phase sweep finds exactly the pairs that testing every two boxes finds.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>

#include "broad_phase.h"

using namespace veskphy2d;

namespace {

TEST(BroadPhase, SweepEqualsTestingEveryPair) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  std::mt19937 rng(84);
  std::uniform_real_distribution<float> at(-20, 20), size(0, 3);
  for (int round = 0; round < 50; ++round) {
    std::vector<BroadBox> boxes;
    for (uint32_t i = 0; i < 120; ++i) {
      float x = at(rng), y = at(rng);
      // Snap some to a grid so that boxes share sides and min.x values.
      if (i % 3 == 0) {
        x = std::round(x);
        y = std::round(y);
      }
      veskgeom::Aabb2 b{{x, y}, {x + size(rng), y + size(rng)}};
      switch (i % 17) {
        case 1: b.min.y = kNaN; break;
        case 2: b.max.x = kNaN; break;
        case 3: std::swap(b.min.x, b.max.x); break;  // inside out
        case 4: std::swap(b.min.y, b.max.y); break;
        case 5: b.max.x = kInf; break;
        case 6: b.min = {-kInf, -kInf}; break;
        case 7: b = {{kInf, kInf}, {-kInf, -kInf}}; break;  // the empty box
        case 8: b.max = b.min; break;
        default: break;
      }
      boxes.push_back({b, i});
    }
    std::vector<std::pair<uint32_t, uint32_t>> want, got;
    for (std::size_t i = 0; i < boxes.size(); ++i)
      for (std::size_t j = i + 1; j < boxes.size(); ++j)
        if (veskgeom::aabb2_overlaps(boxes[i].box, boxes[j].box))
          want.push_back({boxes[i].index, boxes[j].index});
    overlapping_pairs(boxes, got);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(std::adjacent_find(got.begin(), got.end()), got.end());  // each pair once
    EXPECT_EQ(got, want) << "round " << round;
  }
}

}  // namespace
