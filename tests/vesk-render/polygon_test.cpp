// The span polygon fill against cairo's path fill of the same points, on a blank target and over
// earlier content: axis-aligned edges and covered pixels must come out the same (to a step of
// rounding); slanted edges, which cairo samples in fifteenths of a row where the span fill takes
// the exact area, within a fifteenth of coverage or so, and the whole coverage within a few
// hundredths.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "canvas_fixtures.h"
#include "vesk-render/draw.h"
#include "vesk-render/path.h"

namespace vesk_render {
namespace {

Path closed(const std::vector<Point>& pts) {
  PathBuilder b;
  b.move_to(pts[0].x, pts[0].y);
  for (size_t i = 1; i < pts.size(); ++i) b.line_to(pts[i].x, pts[i].y);
  b.close();
  return *b.finish();
}

// The largest channel difference between the two fills, and the alpha each fill leaves in all.
struct Diff {
  int worst = 0;
  long alpha_spans = 0, alpha_path = 0;
  bool close_in_total() const { return std::labs(alpha_spans - alpha_path) <= std::max(255L, alpha_path / 30); }
};

Diff compare(const std::vector<Point>& pts, const CanvasPaint& paint, bool backdrop, float scale = 1) {
  PixelBuffer a = buffer(64, 48), b = buffer(64, 48);
  for (PixelBuffer* t : {&a, &b}) {
    Canvas c = canvas_new(*t);
    if (backdrop) {
      portable_fill_rect(c, {0, 0, 64, 24}, solid(0xFF204060));
      portable_fill_rect(c, {0, 24, 64, 48}, solid(0x80C08020));
    }
  }
  Canvas ca = canvas_new(a), cb = canvas_new(b);
  canvas_scale(ca, scale, scale);
  canvas_scale(cb, scale, scale);
  canvas_fill_polygon(ca, pts, paint);
  const Path path = closed(pts);
  canvas_draw_path(cb, &path, paint);
  Diff d;
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    d.worst = std::max(d.worst, std::abs(a.pixels[i] - b.pixels[i]));
    if (i % 4 == 3) d.alpha_spans += a.pixels[i], d.alpha_path += b.pixels[i];
  }
  return d;
}

TEST(PolygonFill, CoversWhatThePathFillCovers) {
  const struct Case {
    const char* what;
    std::vector<Point> pts;
    ArgbColor color;
    bool slanted = true;
  } cases[] = {
      {"whole-pixel square", {{4, 4}, {20, 4}, {20, 20}, {4, 20}}, 0xFF3B82F6, false},
      {"half-pixel square", {{4.5f, 4.5f}, {20.5f, 4.5f}, {20.5f, 20.5f}, {4.5f, 20.5f}}, 0xFF3B82F6, false},
      {"turned quad", {{10.3f, 3.7f}, {40.9f, 12.2f}, {33.1f, 40.6f}, {5.2f, 30.05f}}, 0xFFFACC15},
      {"thin sliver", {{2.2f, 10.1f}, {60.7f, 12.9f}, {60.9f, 13.4f}}, 0xFF10B981},
      {"sub-pixel triangle", {{30.2f, 30.3f}, {30.9f, 30.4f}, {30.5f, 30.95f}}, 0xFF000000},
      {"translucent triangle", {{3.3f, 44.8f}, {32.1f, 1.4f}, {61.6f, 40.2f}}, 0x99E11D48},
      {"concave arrow", {{8, 8}, {50.5f, 20.25f}, {8, 40}, {20.75f, 24.1f}}, 0xFF6366F1},
      {"reaching outside", {{-30.5f, -10.2f}, {90.3f, 5.6f}, {70.1f, 80.9f}, {-5.4f, 60.2f}}, 0xFF0EA5E9},
      {"far outside", {{-1e6f, 10}, {1e6f, 12.5f}, {1e6f, 30.7f}, {-1e6f, 28.2f}}, 0xFF84CC16},
      {"clockwise and back", {{40.4f, 40.6f}, {12.8f, 38.3f}, {25.5f, 6.1f}}, 0xC0F97316},
  };
  for (const Case& c : cases)
    for (bool backdrop : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (backdrop ? " over a backdrop" : ""));
      const Diff d = compare(c.pts, solid(c.color), backdrop);
      EXPECT_LE(d.worst, c.slanted ? 24 : 2);
      EXPECT_TRUE(d.close_in_total()) << d.alpha_spans << " vs " << d.alpha_path;
    }
}

TEST(PolygonFill, FollowsTheTransformAndFallsBackForOtherPaints) {
  const std::vector<Point> quad{{2.1f, 2.3f}, {20.6f, 4.2f}, {18.4f, 19.7f}, {3.3f, 16.1f}};
  const Diff scaled = compare(quad, solid(0xFF3B82F6), true, 2.0f);
  EXPECT_LE(scaled.worst, 24);
  EXPECT_TRUE(scaled.close_in_total());
  CanvasPaint aliased = solid(0xFF3B82F6);
  aliased.anti_alias = false;
  CanvasPaint gradient = solid(0xFF3B82F6);
  gradient.gradient_colors = std::vector<ArgbColor>{0xFFFF0000, 0xFF0000FF};
  gradient.gradient_geometry[2] = 30;
  CanvasPaint screen = solid(0x803B82F6);
  screen.blend = 1;
  for (const CanvasPaint& p : {aliased, gradient, screen}) EXPECT_EQ(compare(quad, p, true).worst, 0);
}

TEST(PolygonFill, DrawsNothingForTooFewOrNonFinitePoints) {
  PixelBuffer t = buffer(16, 16);
  Canvas c = canvas_new(t);
  canvas_fill_polygon(c, std::vector<Point>{{1, 1}, {10, 10}}, solid(0xFF000000));
  canvas_fill_polygon(c, std::vector<Point>{{1, 1}, {10, NAN}, {1, 10}}, solid(0xFF000000));
  canvas_fill_polygon(c, std::vector<Point>{{1, 1}, {INFINITY, 3}, {1, 10}}, solid(0xFF000000));
  canvas_fill_polygon(c, std::vector<Point>{{1, 1}, {5, 5}, {9, 9}}, solid(0xFF000000));  // no area
  for (uint8_t v : t.pixels) ASSERT_EQ(v, 0);
}

}  // namespace
}  // namespace vesk_render
