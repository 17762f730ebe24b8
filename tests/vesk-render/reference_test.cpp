// Shapes drawn by tolva-render against their reference image.
#include <gtest/gtest.h>

#include "reference_image.h"
#include "test_fonts.h"

TEST(Reference, Shapes) {
  auto r = tolva_test::check_reference(TOLVA_SOURCE_DIR, TOLVA_BIN_DIR "/..", "shapes.json", "shapes");
  EXPECT_TRUE(r.ok) << r.message;
}
