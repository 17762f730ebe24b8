// Shape draws and their routes, path building, stroke outlines, the point test, colours.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "canvas_fixtures.h"
#include "internal.h"
#include "vesk-render/draw.h"
#include "vesk-render/path.h"

namespace vesk_render {
namespace {

// With a width of 2, the half width of 1 turns the line from (10, 5) to (2, 5) into 2 to 10 across
// and 4 to 6 down. The ends are given right to left on purpose: the rectangle must still come out
// with left below right. Cap 2 adds the half width at both ends, giving 1 to 11.
TEST(Shapes, LinesThatWouldEnterABatchAsRectangles) {
  struct Case {
    float x0, y0, x1, y1;
    uint8_t cap;
    bool dashed;
    // Empty where the line must not be taken for a rectangle.
    std::optional<Rect> rect;
  } cases[] = {
      {10, 5, 2, 5, 0, false, Rect{2, 4, 10, 6}},
      {10, 5, 2, 5, 2, false, Rect{1, 4, 11, 6}},
      {3, 1, 3, 9, 0, false, Rect{2, 1, 4, 9}},
      {10, 5, 2, 5, 1, false, std::nullopt},  // round caps are paths
      {10, 5, 2, 5, 0, true, std::nullopt},   // so are dashes
      {0, 0, 5, 5, 0, false, std::nullopt},
  };
  for (const Case& c : cases) {
    CanvasPaint p;
    p.stroke_width = 2;
    p.line_cap = c.cap;
    if (c.dashed) stroke_set_dash(p, 2, 2, 0);
    auto r = detail::line_as_rect(c.x0, c.y0, c.x1, c.y1, p);
    // Presence is asserted first, so a case that wrongly yields or lacks a rectangle stops the
    // test before its edges are compared.
    ASSERT_EQ(r.has_value(), c.rect.has_value());
    if (r) {
      EXPECT_EQ(r->left, c.rect->left);
      EXPECT_EQ(r->top, c.rect->top);
      EXPECT_EQ(r->right, c.rect->right);
      EXPECT_EQ(r->bottom, c.rect->bottom);
    }
  }
  PixelBuffer t = buffer(16, 10);  // and the line drawn covers exactly that rectangle
  Canvas c = canvas_new(t);
  CanvasPaint p = solid(0xFF000000);
  p.stroke_width = 2;
  portable_stroke_line(c, 10, 5, 2, 5, p);
  // The rectangle 2, 4, 10, 6 holds columns 2 to 9 and rows 4 and 5. The first two probes are
  // opposite corners inside it, the other three lie one pixel to the left, to the right and above.
  EXPECT_EQ(pixel(t, 2, 4)[3], 255);
  EXPECT_EQ(pixel(t, 9, 5)[3], 255);
  EXPECT_EQ(pixel(t, 1, 4)[3], 0);
  EXPECT_EQ(pixel(t, 10, 5)[3], 0);
  EXPECT_EQ(pixel(t, 5, 3)[3], 0);
}

TEST(Shapes, FastFill) {
  PixelBuffer t = buffer(8, 8);
  Canvas c = canvas_new(t);
  EXPECT_TRUE(fill_solid_rect_fast(c, {0, 0, 4, 4}, 0x80FF0000));
  // The colour argument is straight ARGB while the buffer holds premultiplied RGBA: red 255 at
  // alpha 128 is stored as 128.
  EXPECT_EQ(pixel(t, 1, 1), (std::vector<uint8_t>{128, 0, 0, 128}));
  EXPECT_EQ(pixel(t, 4, 4), (std::vector<uint8_t>{0, 0, 0, 0}));
  EXPECT_FALSE(fill_solid_rect_fast(c, {0, 0, 4.5f, 4}, 0xFFFF0000));  // fractional edge
  canvas_save(c);
  portable_push_clip(c, {0, 0, 0, 0}, true);
  // True means that the call dealt with the rectangle, not that it painted: pixel (6, 6) is still
  // empty afterwards. False leaves the fill to another route.
  EXPECT_TRUE(fill_solid_rect_fast(c, {0, 0, 8, 8}, 0xFF00FF00));  // empty clip: handled
  canvas_restore(c);
  EXPECT_EQ(pixel(t, 6, 6)[3], 0);
  EXPECT_TRUE(fill_solid_rect_fast(c, {0, 0, 8, 8}, 0xFF0000FF));  // whole rows at once
  EXPECT_EQ(pixel(t, 7, 7), (std::vector<uint8_t>{0, 0, 255, 255}));
  canvas_scale(c, 1, 1.5f);
  EXPECT_FALSE(fill_solid_rect_fast(c, {0, 0, 3, 3}, 0xFF0000FF));  // 4.5 is not whole
}

TEST(Shapes, RoundedRectangles) {
  // Radii larger than half the box shrink together: 100 × 20 with radii 50 has 10 × 10 corners.
  PathBuilder b;
  path_builder_push_rrect(b, {0, 0, 100, 20}, 50, 50);
  auto p = b.finish();
  ASSERT_TRUE(p);
  // The outline starts on the top edge where the top left corner ends, so the first point's x is
  // the shrunken radius.
  EXPECT_EQ(p->points[0], (Point{10, 0}));
  EXPECT_TRUE(path_hit_test(*p, 50, 10));
  EXPECT_TRUE(path_hit_test(*p, 5, 10));
  // The corner's centre is (10, 10), and (1, 1) lies about 12.7 from it, beyond the radius of 10.
  EXPECT_FALSE(path_hit_test(*p, 1, 1));
  EXPECT_TRUE(path_hit_test(*p, 10, 1));

  // Radii 0 draw exactly as a rectangle.
  PixelBuffer a = buffer(20, 20), r = buffer(20, 20);
  Canvas ca = canvas_new(a), cr = canvas_new(r);
  CanvasPaint paint = solid(0xC0336699);
  // One zero radius is enough to make the corners square, here 0 across and 4 down. The fractional
  // edges make the comparison cover partly covered pixels too.
  canvas_draw_rrect(ca, {2.5f, 3, 15, 17.25f, 0, 4}, paint);
  portable_fill_rect(cr, {2.5f, 3, 15, 17.25f}, paint);
  EXPECT_EQ(a.pixels, r.pixels);
}

TEST(Shapes, CoverageCacheServesRepeatedOpaqueRoundedRectangles) {
  PixelBuffer t = buffer(700, 700);
  Canvas c = canvas_new(t);
  CanvasPaint p = solid(0xFF2F5BEA);
  // Counters are compared with an earlier reading rather than with fixed numbers, because the
  // cache is reached without a canvas and may already have served other tests in this process.
  auto before = detail::coverage_cache_stats();
  canvas_draw_rrect(c, {10.5f, 10, 110, 40, 8, 8}, p);
  auto first = detail::coverage_cache_stats();
  EXPECT_EQ(first.misses, before.misses + 1);
  canvas_draw_rrect(c, {10.5f, 10, 110, 40, 8, 8}, p);
  auto second = detail::coverage_cache_stats();
  EXPECT_EQ(second.hits, first.hits + 1);
  EXPECT_EQ(second.entries, first.entries);
  EXPECT_EQ(pixel(t, 50, 25), (std::vector<uint8_t>{0x2F, 0x5B, 0xEA, 255}));
  EXPECT_EQ(pixel(t, 10, 10)[3], 0);
  EXPECT_GT(pixel(t, 10, 25)[3], 0);  // the half-covered left column is blended
  EXPECT_LT(pixel(t, 10, 25)[3], 255);

  // 600 × 600 is 360,000 pixels. A shape over the limit bypasses the cache altogether, so it
  // counts neither as a hit nor as a miss, yet it must still be drawn.
  canvas_draw_rrect(c, {0, 0, 600, 600, 20, 20}, p);  // more than 262,144 pixels
  auto big = detail::coverage_cache_stats();
  EXPECT_EQ(big.hits, second.hits);
  EXPECT_EQ(big.misses, second.misses);
  EXPECT_EQ(pixel(t, 300, 300)[3], 255);

  // 140 draws at different heights outnumber the entries the cache may hold. Only the upper bound
  // is checked, not which entries stay.
  for (int i = 0; i < 140; ++i) canvas_draw_rrect(c, {0, float(i), 50, float(i) + 20, 6, 6}, p);
  EXPECT_LE(detail::coverage_cache_stats().entries, 128u);
}

TEST(Shapes, ArcsAndPathBuilding) {
  // Counts the curve pieces of an arc, one for each quarter turn begun: 200 degrees needs 3, in
  // either direction. A sweep beyond a full turn is cut to 360, so 450 gives 4 and not 5. A sweep
  // of 0 leaves nothing to finish and counts as 0.
  auto cubics = [](float sweep) {
    PathBuilder b;
    path_builder_add_arc(b, {0, 0, 100, 100}, 0, sweep, false);
    auto p = b.finish();
    return p ? std::count(p->verbs.begin(), p->verbs.end(), PathVerb::Cubic) : 0;
  };
  EXPECT_EQ(cubics(450), 4);
  EXPECT_EQ(cubics(45), 1);
  EXPECT_EQ(cubics(-200), 3);
  EXPECT_EQ(cubics(0), 0);

  PathBuilder b;
  b.move_to(0, 0);
  EXPECT_FALSE(b.finish());  // nothing drawable
  b.move_to(0, 0);
  b.line_to(NAN, 3);
  EXPECT_FALSE(b.finish());  // a non-finite point
  // A rectangle without width adds nothing. The builder being empty here also shows that the
  // failed finish before it dropped the points collected so far, which is why each attempt starts
  // with its own move.
  path_builder_push_rect(b, {5, 5, 5, 9});
  EXPECT_TRUE(b.empty());

  // Scaling comes before the shift: 10 × 2 + 1 = 21 across and 10 × 3 + 1 = 31 down.
  auto moved = path_transform(detail::rect_path({0, 0, 10, 10}), 2, 3, 1, 1);
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->bounds.right, 21);
  EXPECT_EQ(moved->bounds.bottom, 31);
}

TEST(Shapes, PointInPath) {
  // The accumulator starts with the point, a winding of 0 and no edge hit; each segment passed to
  // it then updates it in place.
  PathHitAccumulator on{5, 0, 0, false};
  path_contains_line(on, 0, 0, 10, 0);
  EXPECT_TRUE(on.on_edge);
  // A ray through a vertex where the outline runs on monotonically counts once.
  PathHitAccumulator v{0, 5, 0, false};
  path_contains_line(v, 10, 0, 10, 5);
  path_contains_line(v, 10, 5, 10, 10);
  // Both segments touch the ray at (10, 5). Counting that vertex for both would give 2, for
  // neither 0, and either would put the point on the wrong side.
  EXPECT_EQ(v.winding, 1);

  PathBuilder b;  // a ring wound twice the same way: even-odd leaves the hole, non-zero fills it
  path_builder_add_arc(b, {0, 0, 100, 100}, 0, 360, true);
  b.close();
  path_builder_add_arc(b, {30, 30, 70, 70}, 0, 360, true);
  b.close();
  b.set_even_odd(true);
  auto ring = b.finish();
  // Point (10, 50) is 40 from the centre, between the radii 20 and 50, so it is wound once. The
  // centre is wound twice, which even-odd counts as outside and non-zero as inside.
  EXPECT_TRUE(path_hit_test(*ring, 10, 50));
  EXPECT_FALSE(path_hit_test(*ring, 50, 50));
  ring->even_odd = false;
  EXPECT_TRUE(path_hit_test(*ring, 50, 50));
  EXPECT_FALSE(path_hit_test(*ring, 2, 2));
}

TEST(Shapes, StrokeOutlines) {
  PathBuilder b;
  b.move_to(10, 10);
  b.line_to(50, 10);
  b.line_to(50, 50);
  auto path = *b.finish();
  CanvasPaint p;
  EXPECT_EQ(stroke_outline(path, p)->points, path.points);  // a fill: the path itself
  p.stroke = true;
  p.stroke_width = 4;
  auto butt = stroke_outline(path, p);
  ASSERT_TRUE(butt);
  EXPECT_FALSE(butt->even_odd);
  struct Probe {
    float x, y;
    bool in;
  };
  // Width 4 reaches 2 to each side, so the horizontal leg fills y from 8 to 12. The miter extends
  // the outer corner to (52, 8), and butt caps add nothing before x = 10 or beyond y = 50.
  for (Probe q : {Probe{30, 11.5f, true}, Probe{30, 13, false}, Probe{9, 10, false},
                  Probe{51.9f, 8.1f, true} /* miter corner */, Probe{50, 51, false}})
    EXPECT_EQ(path_hit_test(*butt, q.x, q.y), q.in) << q.x << "," << q.y;
  p.line_cap = 2;
  p.line_join = 2;
  auto square = stroke_outline(path, p);
  // The square cap moves the start from x = 10 back to 8, which takes in the point that the butt
  // cap left out.
  EXPECT_TRUE(path_hit_test(*square, 9, 10));
  EXPECT_FALSE(path_hit_test(*square, 51.9f, 8.1f));  // bevelled
  p.line_cap = 1;
  EXPECT_TRUE(path_hit_test(*stroke_outline(path, p), 50, 51.5f));  // round cap
  stroke_set_dash(p, 10, 10, 0);
  p.line_cap = 0;
  auto dashed = stroke_outline(path, p);
  // From offset 0 the dash is on from x = 10 to 20 and off from 20 to 30.
  EXPECT_TRUE(path_hit_test(*dashed, 15, 10));
  EXPECT_FALSE(path_hit_test(*dashed, 25, 10));
  p.stroke_width = 0;
  // A stroke of width 0 has no outline, so the result is empty rather than a path without points.
  EXPECT_FALSE(stroke_outline(path, p));
}

TEST(Shapes, BadInputDrawsNothingAndNeverCrashes) {
  PixelBuffer t = buffer(16, 16);
  Canvas c = canvas_new(t);
  CanvasPaint p = solid(0xFFFF0000);
  portable_fill_rect(c, {NAN, 0, 10, 10}, p);
  canvas_draw_rrect(c, {0, 0, INFINITY, 10, 2, 2}, p);
  portable_stroke_line(c, 0, 0, NAN, 4, p);
  draw_circle(c, 8, 8, INFINITY, p);
  canvas_draw_path(c, nullptr, p);
  canvas_save(c);
  // The zero scale stays between save and restore; otherwise the last, valid stroke would collapse
  // as well.
  canvas_scale(c, 0, 0);
  portable_fill_rect(c, {0, 0, 10, 10}, p);
  canvas_restore(c);
  p.dash = std::vector<float>{1, -1};  // an invalid dash strokes solid
  p.stroke = true;
  p.stroke_width = 2;
  portable_fill_rect(c, {2, 2, 14, 14}, p);
  // The stroke lies 1 to each side of the edge at y = 2 and so fills row 2. The centre must be
  // empty, which also shows that none of the bad calls above painted there.
  EXPECT_EQ(pixel(t, 8, 2)[3], 255);
  EXPECT_EQ(pixel(t, 8, 8)[3], 0);
}

TEST(Shapes, Gradients) {
  PixelBuffer t = buffer(30, 10);
  Canvas c = canvas_new(t);
  CanvasPaint p;
  p.gradient_colors = std::vector<ArgbColor>{0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
  p.gradient_positions = std::vector<float>{0, 1};  // not one per colour: 0, 0.5, 1
  p.gradient_geometry[0] = 0;
  p.gradient_geometry[2] = 30;
  portable_fill_rect(c, {0, 0, 30, 10}, p);
  // The centre of pixel 15 is at 15.5 / 30, just past the middle stop, so green is near 246 and
  // red is gone. Using only the two given positions would put the stops elsewhere.
  auto mid = pixel(t, 15, 5);
  EXPECT_GT(mid[1], 230);
  EXPECT_LT(mid[0], 20);
  EXPECT_GT(pixel(t, 0, 5)[0], 230);
  p.gradient_geometry[2] = 0;  // coinciding ends: the last stop's colour
  portable_fill_rect(c, {0, 0, 30, 10}, p);
  EXPECT_EQ(pixel(t, 3, 3), (std::vector<uint8_t>{0, 0, 255, 255}));
  // The end coordinate is still 0 from the case before, so both radii are 0 here.
  p.gradient_radial = true;  // radii 0 become 0.001: the outer stop everywhere
  p.gradient_geometry[0] = 15;
  p.gradient_geometry[1] = 5;
  p.gradient_colors = std::vector<ArgbColor>{0xFFFFFFFF, 0xFF00FF00};
  p.gradient_positions.reset();
  portable_fill_rect(c, {0, 0, 30, 10}, p);
  EXPECT_EQ(pixel(t, 3, 3), (std::vector<uint8_t>{0, 255, 0, 255}));
}

TEST(Shapes, ParseColor) {
  using J = nlohmann::ordered_json;
  struct Case {
    J value;
    std::optional<ArgbColor> color;
  } cases[] = {
      {"#80112233", 0x80112233}, {"#112233", 0xFF112233}, {"$abc", 0xFF000ABC},
      {"0x00FF0000", 0x00FF0000}, {"red", 0xFFFF3B30},   {"Grey", 0xFF9AA0A6},
      {"transparent", std::nullopt}, {"", std::nullopt}, {"theme default", std::nullopt},
      {"null", std::nullopt},  {"teal", std::nullopt},     {"#12345G", std::nullopt},
      {0x123456, 0xFF123456},  {0x80123456u, 0x80123456}, {J(), std::nullopt},
      {J::array(), std::nullopt}, {true, std::nullopt},
  };
  // Six digits become opaque and eight keep their own alpha, even an alpha of 0 as in 0x00FF0000.
  // A number has no digit count, so 0x123456 with an empty top byte becomes opaque. "$abc" is read
  // as the value 0xABC, not widened digit by digit. Names ignore case, and "transparent" yields no
  // colour instead of a clear one.
  for (const Case& c : cases) EXPECT_EQ(parse_color(c.value), c.color) << c.value.dump();
}

}  // namespace
}  // namespace vesk_render
