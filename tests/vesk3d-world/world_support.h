// Helpers shared by the world tests.
#pragma once

#include <gtest/gtest.h>

#include "vesk3d/world/world.h"

namespace vesk3d {

// Reaches into the arena where a test must set up a state no sequence of calls reaches quickly.
struct WorldTestAccess {
  static WorldObject& slot(World3D& w, uint32_t index) { return w.objects_[index]; }
  static const std::vector<uint32_t>& free_slots(const World3D& w) { return w.free_slots_; }
};

}  // namespace vesk3d

namespace vesk3d_test {

using namespace vesk3d;

inline void expect_near(const Vec3& got, const Vec3& want, float tolerance = 1e-5f) {
  for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], tolerance) << "component " << i;
}

}  // namespace vesk3d_test
