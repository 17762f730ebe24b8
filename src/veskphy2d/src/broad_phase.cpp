// The sweep over boxes sorted along x.
#include "broad_phase.h"

#include <algorithm>
#include <cmath>

namespace veskphy2d {

void overlapping_pairs(std::vector<BroadBox>& boxes,
                       std::vector<std::pair<uint32_t, uint32_t>>& out) {
  auto add = [&](uint32_t x, uint32_t y) { out.push_back(x < y ? std::pair(x, y) : std::pair(y, x)); };
  // Regular boxes first, then the inside-out ones; boxes with a NaN side are dropped.
  auto usable = std::remove_if(boxes.begin(), boxes.end(), [](const BroadBox& b) {
    return std::isnan(b.box.min.x) || std::isnan(b.box.min.y) || std::isnan(b.box.max.x) ||
           std::isnan(b.box.max.y);
  });
  boxes.erase(usable, boxes.end());
  auto odd = std::partition(boxes.begin(), boxes.end(), [](const BroadBox& b) {
    return b.box.min.x <= b.box.max.x && b.box.min.y <= b.box.max.y;
  });
  std::sort(boxes.begin(), odd, [](const BroadBox& x, const BroadBox& y) {
    return x.box.min.x < y.box.min.x || (x.box.min.x == y.box.min.x && x.index < y.index);
  });
  const auto regular = static_cast<std::size_t>(odd - boxes.begin());
  for (std::size_t i = 0; i < regular; ++i) {
    const veskgeom::Aabb2& bi = boxes[i].box;
    // Every later box that starts before bi ends overlaps bi along x (it starts no earlier
    // than bi and is not inside out), so only y is left to test.
    for (std::size_t j = i + 1; j < regular && boxes[j].box.min.x <= bi.max.x; ++j) {
      const veskgeom::Aabb2& bj = boxes[j].box;
      if (bi.max.y >= bj.min.y && bj.max.y >= bi.min.y) add(boxes[i].index, boxes[j].index);
    }
  }
  for (std::size_t i = regular; i < boxes.size(); ++i)
    for (std::size_t j = 0; j < boxes.size(); ++j)
      if ((j < regular || j > i) && aabb2_overlaps(boxes[i].box, boxes[j].box))
        add(boxes[i].index, boxes[j].index);
}

}  // namespace veskphy2d
