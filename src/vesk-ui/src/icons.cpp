// The built-in line icons of control kinds: drawn as vectors on a 16-unit grid, scaled to the
// size asked for, so they stay sharp on placeholder cards at any zoom.
#include <cmath>
#include <initializer_list>

#include "vesk-render/path.h"
#include "vesk-ui/standard2.h"

namespace vesk_ui {

namespace {

using vesk_render::CanvasPaint;
using vesk_render::PathBuilder;
using vesk_render::Point;
using vesk_render::Rect;

constexpr ArgbColor kIconColor = 0xFF2F5BEA;

// Draws each primitive into the canvas at once, in grid units (the caller scales).
class IconPainter {
 public:
  // Both paints share one colour and differ in stroke settings. The width is in grid units, so it
  // scales with the icon: 1.4 becomes 2.8 at size 32.
  explicit IconPainter(DrawContext& ctx) : ctx_(ctx) {
    stroke_.color = fill_.color = kIconColor;
    stroke_.stroke = true;
    stroke_.stroke_width = 1.4f;
    stroke_.line_cap = 1;
    stroke_.line_join = 1;
  }

  // The path stays open even if the last point repeats the first; outline and polygon add the
  // closing edge themselves.
  void line(std::initializer_list<Point> points) { poly(points, false, stroke_); }
  void outline(std::initializer_list<Point> points) { poly(points, true, stroke_); }
  void polygon(std::initializer_list<Point> points) { poly(points, true, fill_); }
  // Callers pass a corner and a size, while the canvas call takes left, top, right and bottom
  // edges followed by the horizontal and vertical corner radii.
  void rrect(float x, float y, float w, float h, float r) { ctx_.draw_rrect({x, y, x + w, y + h, r, r}, stroke_); }
  void filled_rrect(float x, float y, float w, float h, float r) { ctx_.draw_rrect({x, y, x + w, y + h, r, r}, fill_); }
  void circle(float x, float y, float r) { round(x, y, r, stroke_); }
  void dot(float x, float y, float r) { round(x, y, r, fill_); }
  // The centre and radius become a bounding box for the path builder; start and sweep are in
  // degrees.
  void arc(float x, float y, float r, float start, float sweep) {
    PathBuilder b;
    vesk_render::path_builder_add_arc(b, Rect{x - r, y - r, x + r, y + r}, start, sweep, true);
    // A full turn is closed only if it starts on a quarter turn: a start of 270 leaves a remainder
    // of 0 and closes, while 45 stays open. The small tolerance absorbs float rounding.
    if (sweep >= 360 && std::fabs(std::fmod(start, 90.0f)) < 0.00001f) b.close();
    draw(b, stroke_);
  }
  // The middle pair is a quadratic control point, which pulls the curve towards it without lying
  // on it.
  void curve(float x0, float y0, float cx, float cy, float x1, float y1) {
    PathBuilder b;
    b.move_to(x0, y0);
    b.quad_to(cx, cy, x1, y1);
    draw(b, stroke_);
  }
  // Unlike the rectangle helpers this takes four edges, so r is the right edge here and not a
  // radius.
  void ellipse(float l, float t, float r, float bottom) {
    PathBuilder b;
    vesk_render::path_builder_add_arc(b, Rect{l, t, r, bottom}, 0, 360, true);
    b.close();
    draw(b, stroke_);
  }
  // Dashes of 1.5 repeat every 2.5 units, leaving gaps of 1. The min trims the last one at the
  // corner: for a width of 13 the sixth dash starts at 12.5 and ends at 13 instead of 14. Opposite
  // sides share a loop, so their dashes line up.
  void dashed_rect(float x, float y, float w, float h) {
    for (float g = 0; g < w; g += 2.5f) {
      line({{x + g, y}, {x + std::min(g + 1.5f, w), y}});
      line({{x + g, y + h}, {x + std::min(g + 1.5f, w), y + h}});
    }
    for (float g = 0; g < h; g += 2.5f) {
      line({{x, y + g}, {x, y + std::min(g + 1.5f, h)}});
      line({{x + w, y + g}, {x + w, y + std::min(g + 1.5f, h)}});
    }
  }

 private:
  // The first point must start the contour with a move, and the rest extend it with straight
  // segments.
  void poly(std::initializer_list<Point> points, bool closed, const CanvasPaint& paint) {
    PathBuilder b;
    bool first = true;
    for (const Point& p : points) {
      if (first) b.move_to(p.x, p.y);
      else b.line_to(p.x, p.y);
      first = false;
    }
    if (closed) b.close();
    draw(b, paint);
  }
  void round(float x, float y, float r, const CanvasPaint& paint) {
    // The comparison drops zero, negative and NaN radii, and isfinite drops infinity, so such
    // circles draw nothing.
    if (r > 0 && std::isfinite(r)) ctx_.draw_circle(x, y, r, paint);
  }
  void draw(PathBuilder& b, const CanvasPaint& paint) {
    // The builder may yield no path, in which case nothing is drawn.
    if (auto path = b.finish()) ctx_.draw_path(*path, paint);
  }

  // The context is borrowed, so a painter must not outlive it; draw_icon_at creates one per icon
  // on the stack.
  DrawContext& ctx_;
  CanvasPaint stroke_, fill_;
};

// Shapes go to the canvas in call order, so later ones cover earlier ones. Coordinates assume the
// 16-unit grid and a context already scaled by draw_icon_at. A number without a case, such as 98,
// ends in the default drawing.
void paint_icon(IconPainter& p, uint8_t number) {
  switch (number) {
    case 71: p.rrect(1.5f, 4, 13, 8, 2); p.line({{5, 8}, {11, 8}}); break;
    case 72: p.outline({{1.5f, 1.5f}, {8, 1.5f}, {14.5f, 8}, {8, 14.5f}, {1.5f, 8}}); p.circle(5, 5, 1.25f); break;
    case 73:
      p.line({{3, 13.5f}, {8, 2.5f}, {13, 13.5f}});
      p.line({{5, 9.5f}, {11, 9.5f}});
      p.line({{1.5f, 15}, {14.5f, 15}});
      break;
    case 74:
      p.rrect(1.5f, 1.5f, 13, 13, 1.5f);
      for (float y : {5.0f, 8.0f, 11.0f}) p.line({{4, y}, {12, y}});
      break;
    case 75: p.rrect(1.5f, 2.5f, 13, 11, 1.5f); p.line({{1.5f, 5.5f}, {14.5f, 5.5f}}); break;
    case 76:
      p.rrect(1.5f, 3.5f, 13, 9, 1.5f);
      p.line({{10, 3.5f}, {10, 12.5f}});
      // The chevron is centred at x = 12.25, the middle of the strip between the divider at 10 and
      // the right edge at 14.5.
      p.line({{11.25f, 7}, {12.25f, 8.25f}, {13.25f, 7}});
      break;
    case 77: p.rrect(2, 2, 12, 12, 2); p.line({{4.75f, 8}, {7, 10.25f}, {11.25f, 5.75f}}); break;
    case 78: p.circle(8, 8, 6); p.dot(8, 8, 2.75f); break;
    case 79:
      for (float y : {3.5f, 8.0f, 12.5f}) {
        p.dot(3, y, 1);
        p.line({{6, y}, {14, y}});
      }
      break;
    case 80:
      p.rrect(1.5f, 2.5f, 13, 11, 1.5f);
      p.circle(5.5f, 6, 1.5f);
      p.line({{1.5f, 12}, {6, 8.5f}, {9, 11}, {11, 9}, {14.5f, 12}});
      break;
    // The filled bar runs from 3 to 9.5, which is half the 13-unit width of the frame.
    case 81: p.rrect(1.5f, 5.5f, 13, 5, 2.5f); p.filled_rrect(3, 7, 6.5f, 2, 1); break;
    case 82: p.line({{1.5f, 8}, {14.5f, 8}}); p.dot(6, 8, 2.5f); break;
    case 83: p.rrect(1.5f, 4.5f, 13, 7, 3.5f); p.dot(11, 8, 2); break;
    case 84:
      p.circle(8, 9, 5.75f);
      p.line({{8, 9}, {8, 6}});
      p.line({{8, 9}, {10, 10.5f}});
      p.line({{6.5f, 1.5f}, {9.5f, 1.5f}});
      break;
    case 85:
      p.outline({{1.5f, 4}, {14.5f, 4}, {13, 12}, {3, 12}});
      for (float x : {4.25f, 6.75f, 9.25f, 11.75f}) p.dot(x, 6.75f, 0.8f);
      // The second row of dots is shifted by 1.25, half the spacing of 2.5, so its dots sit
      // between those above.
      for (float x : {5.5f, 8.0f, 10.5f}) p.dot(x, 9.25f, 0.8f);
      break;
    case 86:
      p.rrect(1.5f, 1.5f, 5, 5, 1);
      p.rrect(9.5f, 9.5f, 5, 5, 1);
      // Each connector leaves the middle of a box side: the first box spans 1.5 to 6.5, so this
      // one starts at (4, 6.5) on its bottom edge and ends at (9.5, 12) on the left edge of the
      // second.
      p.line({{4, 6.5f}, {4, 12}, {9.5f, 12}});
      p.line({{6.5f, 4}, {12, 4}, {12, 9.5f}});
      break;
    case 87:
      p.rrect(5.5f, 1.5f, 5, 4, 1);
      p.rrect(1.5f, 10.5f, 5, 4, 1);
      p.rrect(9.5f, 10.5f, 5, 4, 1);
      p.line({{8, 5.5f}, {8, 8}});
      // One polyline links the tops of both lower boxes through y = 8, where the stem from the
      // upper box ends.
      p.line({{4, 10.5f}, {4, 8}, {12, 8}, {12, 10.5f}});
      break;
    case 88:
      p.ellipse(2.5f, 1.5f, 13.5f, 5.5f);
      p.line({{2.5f, 3.5f}, {2.5f, 12.5f}});
      p.line({{13.5f, 3.5f}, {13.5f, 12.5f}});
      p.arc(8, 8, 5.5f, 0, 180);
      // The control point at 16.5 is not reached: halfway along, the curve is at y = 14.5, midway
      // between its ends at 12.5 and the control point.
      p.curve(2.5f, 12.5f, 8, 16.5f, 13.5f, 12.5f);
      break;
    case 89:
      p.rrect(1.5f, 2.5f, 13, 11, 1);
      p.line({{1.5f, 6}, {14.5f, 6}});
      p.line({{1.5f, 9.75f}, {14.5f, 9.75f}});
      p.line({{6, 2.5f}, {6, 13.5f}});
      break;
    case 90:
      p.line({{1.5f, 1.5f}, {1.5f, 14.5f}, {14.5f, 14.5f}});
      p.line({{3.5f, 11}, {6.5f, 7}, {9, 9.5f}, {13.5f, 3.5f}});
      break;
    // The corner dots have a radius of 1.5 around points 1.5 from the grid edge, so they just
    // touch 0 and 16.
    case 91: p.dashed_rect(1.5f, 1.5f, 13, 13); p.dot(1.5f, 1.5f, 1.5f); p.dot(14.5f, 14.5f, 1.5f); break;
    case 92:
      // The first point is repeated at the end because line leaves its path open. The other two
      // lines reuse corners of this square and must move with it.
      p.line({{1.5f, 5}, {11, 5}, {11, 14.5f}, {1.5f, 14.5f}, {1.5f, 5}});
      p.line({{1.5f, 5}, {5, 1.5f}, {14.5f, 1.5f}, {11, 5}});
      p.line({{14.5f, 1.5f}, {14.5f, 11}, {11, 14.5f}});
      break;
    case 93: p.line({{1.5f, 5}, {10, 5}, {10, 14.5f}}); p.line({{1.5f, 9}, {6, 9}, {6, 14.5f}}); break;
    case 94:
      p.rrect(2.5f, 3.5f, 11, 9, 1.5f);
      p.circle(8, 8, 2.25f);
      p.line({{5, 12.5f}, {5, 14.5f}});
      p.line({{11, 12.5f}, {11, 14.5f}});
      break;
    case 95:
      p.rrect(4, 4, 8, 8, 1);
      p.dot(6.25f, 6.25f, 0.9f);
      // The same value serves as x for the top and bottom pins and as y for the side pins, giving
      // three on each side, twelve in total.
      for (float v : {6.0f, 8.0f, 10.0f}) {
        p.line({{v, 1.5f}, {v, 4}});
        p.line({{v, 12}, {v, 14.5f}});
        p.line({{1.5f, v}, {4, v}});
        p.line({{12, v}, {14.5f, v}});
      }
      break;
    case 96:
      p.rrect(2.5f, 4.5f, 11, 9, 2);
      p.dot(6, 8.5f, 1.1f);
      p.dot(10, 8.5f, 1.1f);
      p.line({{8, 4.5f}, {8, 2}});
      p.line({{6, 11.25f}, {10, 11.25f}});
      break;
    case 97: p.outline({{1.5f, 2.5f}, {14.5f, 2.5f}, {14.5f, 11}, {7, 11}, {3.5f, 14}, {3.5f, 11}, {1.5f, 11}}); break;
    // A sweep of 240 leaves a 120-degree opening in the ring. The needle and the hub dot share the
    // arc's centre at (8, 9.5).
    case 99: p.arc(8, 9.5f, 6, 150, 240); p.line({{8, 9.5f}, {11.8f, 5.8f}}); p.dot(8, 9.5f, 1.3f); break;
    case 100:
      p.circle(8, 8, 4.5f);
      p.dot(8, 8, 2);
      // The ring ends at 8 - 4.5 = 3.5 and this tick at 2.4, leaving a gap of 1.1; the other three
      // mirror it.
      p.line({{8, 1.2f}, {8, 2.4f}});
      p.line({{8, 13.6f}, {8, 14.8f}});
      p.line({{1.2f, 8}, {2.4f, 8}});
      p.line({{13.6f, 8}, {14.8f, 8}});
      break;
    // The filled block keeps 1.2 units from the frame at the left, right and bottom: 3 + 1.2 = 4.2
    // and 8.2 + 4.6 = 12.8 against 14.
    case 101: p.rrect(3, 2, 10, 12, 2.5f); p.filled_rrect(4.2f, 8.2f, 7.6f, 4.6f, 1); p.line({{5.5f, 5.5f}, {10.5f, 5.5f}}); break;
    case 102:
      p.rrect(1.5f, 3.5f, 13, 9, 1.8f);
      p.rrect(4, 5.8f, 3, 4.4f, 0.5f);
      p.line({{4, 8}, {7, 8}});
      p.rrect(9, 5.8f, 3, 4.4f, 0.5f);
      p.line({{9, 8}, {12, 8}});
      break;
    case 103:
      p.rrect(1.5f, 3.5f, 13, 9, 1.8f);
      p.line({{10.2f, 3.5f}, {10.2f, 12.5f}});
      p.line({{11.5f, 6.7f}, {12.5f, 5.5f}, {13.5f, 6.7f}});
      p.line({{11.5f, 9.3f}, {12.5f, 10.5f}, {13.5f, 9.3f}});
      p.line({{3.8f, 6.2f}, {5.5f, 6.2f}, {5.5f, 9.8f}});
      break;
    // The frame is left open at the top from 4.5 to 11.5, and the separate short line fills only
    // 5.5 to 10.5, so a gap of 1 remains on either side.
    case 104: p.line({{4.5f, 3}, {2, 3}, {2, 14}, {14, 14}, {14, 3}, {11.5f, 3}}); p.line({{5.5f, 3}, {10.5f, 3}}); break;
    case 105: p.rrect(2, 2, 12, 12, 1.5f); p.line({{2, 6.5f}, {14, 6.5f}}); p.line({{4.5f, 3.8f}, {6, 5.1f}, {7.5f, 3.8f}}); break;
    case 106:
      p.rrect(2, 2, 10.5f, 9.5f, 1.6f);
      p.line({{5, 13.5f}, {14, 13.5f}, {14, 5}});
      p.line({{4.2f, 5.2f}, {10.2f, 5.2f}});
      break;
    case 107:
      p.outline({{2, 2.5f}, {14, 2.5f}, {14, 10.5f}, {9.5f, 10.5f}, {8, 13.5f}, {6.5f, 10.5f}, {2, 10.5f}});
      p.line({{4.5f, 6.5f}, {11.5f, 6.5f}});
      break;
    case 108:
      p.rrect(2, 2, 3.5f, 3, 0.6f);
      p.line({{3.8f, 5}, {3.8f, 12.5f}});
      // The branches meet the boxes at mid-height: 6.8 + 2.8 / 2 = 8.2 here and 11.1 + 1.4 = 12.5
      // for the next one.
      p.line({{3.8f, 8.2f}, {7, 8.2f}});
      p.line({{3.8f, 12.5f}, {7, 12.5f}});
      p.rrect(7.2f, 6.8f, 6.5f, 2.8f, 0.6f);
      p.rrect(7.2f, 11.1f, 6.5f, 2.8f, 0.6f);
      break;
    case 109: p.rrect(1.5f, 2.5f, 5, 11, 1); p.rrect(9.5f, 2.5f, 5, 11, 1); p.line({{8, 2}, {8, 14}}); break;
    case 110:
      p.rrect(1.5f, 2.5f, 13, 11, 1.5f);
      p.line({{1.5f, 6}, {14.5f, 6}});
      p.line({{3.2f, 4.2f}, {5.2f, 4.2f}});
      p.line({{6.8f, 4.2f}, {8.8f, 4.2f}});
      p.line({{10.4f, 4.2f}, {12.4f, 4.2f}});
      break;
    case 111:
      p.rrect(1.5f, 4, 13, 8, 1.6f);
      // Blocks 2.4 wide at steps of 3.6 leave gaps of 1.2, and the last one ends at 12.8, inside
      // the frame.
      for (float x : {3.2f, 6.8f, 10.4f}) p.filled_rrect(x, 6.2f, 2.4f, 3.6f, 0.6f);
      break;
    case 112:
      p.rrect(1.5f, 2.5f, 13, 11, 1.5f);
      p.line({{1.5f, 10}, {14.5f, 10}});
      p.dot(3.8f, 11.8f, 0.9f);
      p.line({{6.2f, 11.8f}, {12.5f, 11.8f}});
      break;
    case 113: p.rrect(1.5f, 3, 13, 10, 1.8f); p.polygon({{6.4f, 5.8f}, {10.8f, 8}, {6.4f, 10.2f}}); break;
    case 114:
      p.rrect(1.5f, 2, 13, 12, 1.8f);
      p.line({{1.5f, 5.5f}, {14.5f, 5.5f}});
      p.dot(3.6f, 3.8f, 0.7f);
      p.dot(5.6f, 3.8f, 0.7f);
      p.line({{7.6f, 3.8f}, {12.5f, 3.8f}});
      break;
    case 115:
      p.rrect(2, 2.5f, 12, 11, 1.5f);
      p.line({{6, 2.5f}, {6, 13.5f}});
      p.line({{10, 2.5f}, {10, 13.5f}});
      // The x values are the column centres between the frame sides at 2 and 14 and the dividers
      // at 6 and 10.
      for (float x : {4.0f, 8.0f, 12.0f}) p.dot(x, 5, 0.8f);
      for (float x : {4.0f, 8.0f, 12.0f}) p.line({{x, 9.5f}, {x, 11.5f}});
      break;
    case 116:
      p.line({{2, 8}, {14, 8}});
      p.rrect(2.5f, 2.5f, 3.5f, 3, 0.7f);
      p.line({{4.2f, 5.5f}, {4.2f, 8}});
      p.rrect(10, 2.5f, 3.5f, 3, 0.7f);
      p.line({{11.8f, 5.5f}, {11.8f, 8}});
      p.rrect(6.2f, 10.5f, 3.6f, 3, 0.7f);
      p.line({{8, 8}, {8, 10.5f}});
      break;
    case 117:
      p.dot(3.5f, 12.5f, 1.4f);
      // The three arcs share the dot's centre and cover the same quarter turn, so they stay
      // concentric; only the radius changes.
      for (float r : {4.5f, 8.0f, 11.2f}) p.arc(3.5f, 12.5f, r, 270, 90);
      break;
    case 118: p.outline({{9, 1.5f}, {3.5f, 8.8f}, {7.8f, 8.8f}, {6.8f, 14.5f}, {12.5f, 7.2f}, {8.2f, 7.2f}}); break;
    case 119:
      p.line({{1.5f, 12.5f}, {8, 14.5f}, {14.5f, 12.5f}});
      p.outline({{8, 1.8f}, {12.8f, 4.4f}, {12.8f, 9.4f}, {8, 12}, {3.2f, 9.4f}, {3.2f, 4.4f}});
      p.line({{3.2f, 4.4f}, {8, 7}, {12.8f, 4.4f}});
      p.line({{8, 7}, {8, 12}});
      break;
    case 120:
      // These five positions reappear as end points in the lines below, so moving a dot means
      // changing the matching line as well. The lines converge on the separate dot at (13, 8).
      for (Point d : {Point{3, 4.5f}, Point{3, 11.5f}, Point{8, 3}, Point{8, 8}, Point{8, 13}}) p.dot(d.x, d.y, 1.3f);
      p.dot(13, 8, 1.4f);
      p.line({{3, 4.5f}, {8, 3}, {13, 8}});
      p.line({{3, 4.5f}, {8, 8}, {13, 8}});
      p.line({{3, 11.5f}, {8, 8}});
      p.line({{3, 11.5f}, {8, 13}, {13, 8}});
      break;
    case 121:
      // Boxes 3.6 high at steps of 4.2 leave gaps of 0.6, with the last one ending at 14.
      for (float y : {2.0f, 6.2f, 10.4f}) p.rrect(2.5f, y, 11, 3.6f, 1);
      break;
    case 122:
      p.rrect(1.5f, 2.5f, 13, 11, 1.8f);
      p.line({{3, 9.5f}, {5.5f, 9.5f}, {7, 5.2f}, {9, 11.2f}, {10.8f, 7.5f}, {13, 7.5f}});
      break;
    default:  // 123 and any number without a drawing of its own
      p.outline({{8, 1.5f}, {14, 5}, {14, 11}, {8, 14.5f}, {2, 11}, {2, 5}});
      p.line({{2, 5}, {8, 8.5f}, {14, 5}});
      p.line({{8, 8.5f}, {8, 14.5f}});
      break;
  }
}

// The type is a view, so entries must refer to text that outlives the table, as the string
// literals below do.
struct TypeIcon {
  std::string_view type;
  uint8_t icon;
};

// Names are matched exactly, including case, and several types may share a number. A new number
// also needs a case in paint_icon, or the type shows the default drawing. The order has no effect
// on the result as long as no name appears twice.
constexpr TypeIcon kTypeIcons[] = {
    {"Button", 71}, {"Label", 72}, {"TextBox", 73}, {"Memo", 74}, {"Panel", 75}, {"GroupBox", 104},
    {"Expander", 105}, {"Popup", 106}, {"CalloutPanel", 107}, {"ComboBox", 76}, {"CheckBox", 77},
    {"RadioButton", 78}, {"ListBox", 79}, {"ListView", 79}, {"TreeView", 108}, {"Image", 80},
    {"ProgressBar", 81}, {"Gauge", 99}, {"Led", 100}, {"Tank", 101}, {"DigitalDisplay", 102},
    {"NumericInput", 103}, {"Slider", 82}, {"ScrollBar", 82}, {"Splitter", 109}, {"Switch", 83},
    {"Timer", 84}, {"SerialPort", 85}, {"VeskBusPlc", 115}, {"ModbusTcp", 86}, {"ModbusRtu", 86},
    {"VeskBusModbus", 86}, {"VeskBusS7", 116}, {"VeskBusMc", 116}, {"VeskBusFins", 116},
    {"TcpClient", 87}, {"Udp", 87}, {"Simulator", 87}, {"MqttClient", 117}, {"Database", 88},
    {"Query", 88}, {"DataGrid", 89}, {"Trend", 90}, {"Region", 91}, {"Video", 113}, {"Browser", 114},
    {"Scene3D", 92}, {"GameView2D", 91}, {"GameView3D", 92}, {"RigidBody2D", 75}, {"Character2D", 96},
    {"SoundPlayer", 113}, {"Pipe", 93}, {"PipeNet", 93}, {"PipeJunction", 93}, {"Device", 94},
    {"Equipment", 94}, {"RobotArm3D", 96}, {"VoraRa", 95}, {"AIClient", 96}, {"AIChat", 97},
    {"VeskSkill", 118}, {"BlueprintTo3D", 119}, {"AIModel", 120}, {"AIInference", 120},
    {"VisionStation", 120}, {"VisionView", 113}, {"AIDataset", 121}, {"AIObserver", 122},
    {"MenuBar", 110}, {"ToolBar", 111}, {"StatusBar", 112},
};

}  // namespace

// The table is tried first, then the names starting with "3d:", and what remains gets 123. So
// "Scene3D" is found in the table, while an unlisted or empty name falls through to the end.
uint8_t icon_for_type(std::string_view type) {
  for (const TypeIcon& t : kTypeIcons)
    if (t.type == type) return t.icon;
  // The narrower tests must come before the general prefix test, which would otherwise claim these
  // names too: "3d:Pipe3D" gives 93, but a "3d:" name without its own rule gives 92.
  if (type.starts_with("3d:part:")) return 94;
  if (type == "3d:Device3D") return 94;
  if (type == "3d:Pipe3D") return 93;
  if (type == "3d:Label3D") return 72;
  if (type.starts_with("3d:")) return 92;
  return 123;
}

// Places the icon's top-left grid corner at (x, y) in the caller's coordinates. The save and
// restore pair keeps the shift and scale from affecting what the caller draws next.
void draw_icon_at(DrawContext& ctx, uint8_t number, float x, float y, float size) {
  ctx.save();
  ctx.translate(x, y);
  // Scaling comes after the translation so that x and y are not scaled themselves. At size 32 the
  // factor is 2, and the grid centre (8, 8) lands at (x + 16, y + 16).
  ctx.scale(size / 16, size / 16);
  IconPainter painter(ctx);
  paint_icon(painter, number);
  ctx.restore();
}

}  // namespace vesk_ui
