// Finding every two boxes that overlap, for the world's candidate pairs.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "veskgeom/math.h"

namespace veskphy2d {

struct BroadBox {
  veskgeom::Aabb2 box;
  uint32_t index;
};

// Appends (lower index, higher index) for every two boxes that overlap by aabb2_overlaps, in no
// particular order; `boxes` is reordered. The same pairs as testing every two boxes, found by
// sweeping the boxes sorted along x: a box with a NaN side overlaps nothing, and the rare box
// that is inside out is tested against all the others.
void overlapping_pairs(std::vector<BroadBox>& boxes,
                       std::vector<std::pair<uint32_t, uint32_t>>& out);

}  // namespace veskphy2d
