// Path building (rectangles, rounded rectangles, arcs), path transforms and the point-in-path
// test that controls use for hit regions.
#include <algorithm>
#include <cmath>

#include "internal.h"
#include "vesk-render/path.h"

namespace vesk_render {

namespace {

// The bounding box of a non-empty point list.
Rect points_bounds(const std::vector<Point>& points) {
  // The first point seeds the box, so the list must not be empty: finish() gets here only with a
  // drawing verb, path_transform only after its own empty check. Curve control points count too,
  // so the box encloses a curve but may be larger than it.
  Rect b{points[0].x, points[0].y, points[0].x, points[0].y};
  for (const Point& pt : points) {
    b.left = std::min(b.left, pt.x);
    b.right = std::max(b.right, pt.x);
    b.top = std::min(b.top, pt.y);
    b.bottom = std::max(b.bottom, pt.y);
  }
  return b;
}

}  // namespace

void PathBuilder::move_to(float x, float y) {
  // A move after a move replaces it: a contour of one point draws nothing.
  if (!verbs_.empty() && verbs_.back() == PathVerb::Move) {
    points_.back() = {x, y};
  } else {
    verbs_.push_back(PathVerb::Move);
    points_.push_back({x, y});
  }
  contour_start_ = {x, y};
  open_contour_ = true;
}

void PathBuilder::line_to(float x, float y) {
  // After close() the next segment opens a new contour at the closed one's start, so every segment
  // verb has a Move before it. quad_to and cubic_to do the same.
  if (!open_contour_) move_to(contour_start_.x, contour_start_.y);
  verbs_.push_back(PathVerb::Line);
  points_.push_back({x, y});
}

void PathBuilder::quad_to(float cx, float cy, float x, float y) {
  if (!open_contour_) move_to(contour_start_.x, contour_start_.y);
  verbs_.push_back(PathVerb::Quad);
  points_.push_back({cx, cy});
  points_.push_back({x, y});
}

void PathBuilder::cubic_to(float x1, float y1, float x2, float y2, float x, float y) {
  if (!open_contour_) move_to(contour_start_.x, contour_start_.y);
  verbs_.push_back(PathVerb::Cubic);
  points_.push_back({x1, y1});
  points_.push_back({x2, y2});
  points_.push_back({x, y});
}

void PathBuilder::close() {
  if (open_contour_ && !verbs_.empty() && verbs_.back() != PathVerb::Close) {
    verbs_.push_back(PathVerb::Close);
  }
  open_contour_ = false;
}

std::optional<Point> PathBuilder::last_point() const {
  if (points_.empty()) return std::nullopt;
  // Closing stores no point, so after it the current point is the contour's start and not the last
  // stored point.
  if (!open_contour_) return contour_start_;
  return points_.back();
}

// The builder is emptied before the checks, so it starts afresh even when nothing is returned.
// even_odd_ is left as set and carries over to the next path.
std::optional<Path> PathBuilder::finish() {
  Path p;
  p.verbs = std::move(verbs_);
  p.points = std::move(points_);
  p.even_odd = even_odd_;
  verbs_.clear();
  points_.clear();
  open_contour_ = false;
  contour_start_ = {};
  bool drawable = std::any_of(p.verbs.begin(), p.verbs.end(), [](PathVerb v) {
    return v == PathVerb::Line || v == PathVerb::Quad || v == PathVerb::Cubic;
  });
  if (!drawable) return std::nullopt;
  // A path with a non-finite point is not drawn at all.
  for (const Point& pt : p.points)
    if (!std::isfinite(pt.x) || !std::isfinite(pt.y)) return std::nullopt;
  p.bounds = points_bounds(p.points);
  return p;
}

void path_builder_push_rect(PathBuilder& b, const Rect& r) {
  if (!rect_from_ltrb(r.left, r.top, r.right, r.bottom)) return;
  b.move_to(r.left, r.top);
  b.line_to(r.right, r.top);
  b.line_to(r.right, r.bottom);
  b.line_to(r.left, r.bottom);
  b.close();
}

void path_builder_push_rrect(PathBuilder& b, const Rect& box, float rx, float ry) {
  auto r = rect_from_ltrb(box.left, box.top, box.right, box.bottom);
  if (!r) return;
  // Written as a negated test so that a NaN radius also falls back to square corners.
  if (!(rx > 0 && ry > 0 && std::isfinite(rx) && std::isfinite(ry))) {
    path_builder_push_rect(b, *r);
    return;
  }
  const float l = r->left, t = r->top, rt = r->right, bt = r->bottom;
  // One factor shrinks both radii, which keeps the corner's proportions. A 100 by 20 box with
  // radii of 20 gives min(20/40, 100/40, 1) = 0.5, so both become 10.
  float s = std::min({(bt - t) / (2 * ry), (rt - l) / (2 * rx), 1.0f});
  rx *= s;
  ry *= s;
  // Starts just right of the top-left corner and goes clockwise with y down. The straight sides
  // are the lines path_builder_add_arc draws from the last point to each arc's start.
  b.move_to(l + rx, t);
  path_builder_add_arc(b, {rt - 2 * rx, t, rt, t + 2 * ry}, -90, 90, false);
  path_builder_add_arc(b, {rt - 2 * rx, bt - 2 * ry, rt, bt}, 0, 90, false);
  path_builder_add_arc(b, {l, bt - 2 * ry, l + 2 * rx, bt}, 90, 90, false);
  path_builder_add_arc(b, {l, t, l + 2 * rx, t + 2 * ry}, 180, 90, false);
  b.close();
}

void path_builder_add_arc(PathBuilder& b, const Rect& box, float start_deg, float sweep_deg,
                          bool force_move_to) {
  if (!rect_from_ltrb(box.left, box.top, box.right, box.bottom) || !std::isfinite(start_deg) ||
      !std::isfinite(sweep_deg))
    return;
  const float cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
  const float rx = (box.right - box.left) / 2, ry = (box.bottom - box.top) / 2;
  constexpr float kRadPerDeg = 0.017453292f;
  float start = std::fmod(start_deg, 360.0f);
  if (start < 0) start += 360;
  float a0 = start * kRadPerDeg;
  Point p0{cx + std::cos(a0) * rx, cy + std::sin(a0) * ry};
  auto last = b.last_point();
  if (force_move_to || !last) {
    b.move_to(p0.x, p0.y);
  } else if (std::fabs(last->x - p0.x) > 0.00001f || std::fabs(last->y - p0.y) > 0.00001f) {
    b.line_to(p0.x, p0.y);
  }
  float sweep = std::clamp(sweep_deg, -360.0f, 360.0f);
  // One cubic covers at most 90 degrees: a sweep of 100 becomes two of 50. A zero sweep leaves
  // just the move or line to the start point.
  int n = static_cast<int>(std::ceil(std::fabs(sweep) / 90.0f));
  if (n == 0) return;
  float step = sweep * kRadPerDeg / static_cast<float>(n);
  // Length of the control arms as a share of the radius, about 0.5523 for a quarter turn. A
  // negative sweep makes step and k negative, so the same formulas run the other way.
  float k = std::tan(step / 4) * 4.0f / 3.0f;
  for (int i = 0; i < n; ++i) {
    float a1 = a0 + step;
    Point p1{cx + std::cos(a1) * rx, cy + std::sin(a1) * ry};
    b.cubic_to(p0.x + k * (-std::sin(a0) * rx), p0.y + k * (std::cos(a0) * ry),
               p1.x + k * (std::sin(a1) * rx), p1.y + k * (-std::cos(a1) * ry), p1.x, p1.y);
    a0 = a1;
    p0 = p1;
  }
}

std::optional<Path> path_transform(const Path& path, float sx, float sy, float tx, float ty) {
  Path out = path;
  for (Point& p : out.points) {
    p.x = p.x * sx + tx;
    p.y = p.y * sy + ty;
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return std::nullopt;
  }
  if (out.points.empty()) return std::nullopt;
  // Measured again from the moved points, because a negative scale swaps the sides: with sx = -1,
  // 0..10 becomes -10..0.
  out.bounds = points_bounds(out.points);
  return out;
}

// ---- point in path ------------------------------------------------------------------------------

void path_contains_line(PathHitAccumulator& acc, float x0, float y0, float x1, float y1) {
  if (x0 == x1 && y0 == y1) return;
  const float x = acc.x, y = acc.y;
  // The test casts a ray from the point towards greater x; a segment that misses its row or lies
  // wholly to its left cannot matter.
  if (!(std::min(y0, y1) <= y && y <= std::max(y0, y1) && x <= std::max(x0, x1))) return;
  // A horizontal segment can be touched but never crossed, and the division below needs differing
  // y values.
  if (y0 == y1) {
    if (x >= std::min(x0, x1)) acc.on_edge = true;
    return;
  }
  double cross = (double{x1} - x0) * ((double{y} - y0) / (double{y1} - y0)) + x0;
  if (cross == x) acc.on_edge = true;
  // The end with the greater y is excluded, so a vertex shared by two segments running on in the
  // same direction counts once. Downward crossings add 1 and upward ones subtract 1.
  if (y < std::max(y0, y1) && cross > x) acc.winding += (y0 < y1) ? 1 : -1;
}

// Takes a cubic, halves it until it is nearly straight and counts each piece as its chord through
// path_contains_line.
void path_contains_point(PathHitAccumulator& acc, const Point c[4], int depth) {
  bool above = false, below = false, right = false;
  for (int i = 0; i < 4; ++i) {
    above |= c[i].y >= acc.y;
    below |= c[i].y <= acc.y;
    right |= c[i].x >= acc.x;
  }
  // A curve stays within the hull of its control points, so if all four lie above, below or left
  // of the point, the piece is skipped without splitting.
  if (!above || !below || !right) return;
  if (depth >= 16) {
    path_contains_line(acc, c[0].x, c[0].y, c[3].x, c[3].y);
    return;
  }
  auto near = [](Point p, float qx, float qy) {
    return std::fabs(p.x - qx) <= 0.005f && std::fabs(p.y - qy) <= 0.005f;
  };
  float dx = c[3].x - c[0].x, dy = c[3].y - c[0].y;
  // Flat means that the inner control points sit within 0.005 of the chord's thirds; the depth
  // limit ends the halving otherwise.
  if (near(c[1], c[0].x + dx / 3, c[0].y + dy / 3) &&
      near(c[2], c[0].x + 2 * dx / 3, c[0].y + 2 * dy / 3)) {
    path_contains_line(acc, c[0].x, c[0].y, c[3].x, c[3].y);
    return;
  }
  auto mid = [](Point a, Point b) { return Point{(a.x + b.x) / 2, (a.y + b.y) / 2}; };
  // De Casteljau's split at the middle. Both halves share m, so their chords meet without a gap.
  Point p01 = mid(c[0], c[1]), p12 = mid(c[1], c[2]), p23 = mid(c[2], c[3]);
  Point p012 = mid(p01, p12), p123 = mid(p12, p23), m = mid(p012, p123);
  const Point left[4] = {c[0], p01, p012, m};
  const Point right_half[4] = {m, p123, p23, c[3]};
  path_contains_point(acc, left, depth + 1);
  path_contains_point(acc, right_half, depth + 1);
}

bool path_hit_test(const Path& path, float x, float y) {
  PathHitAccumulator acc{x, y, 0, false};
  size_t i = 0;
  Point start{0, 0}, last{0, 0};
  bool open = false;
  auto close_contour = [&] {
    // A contour left open is closed by a straight line for the test.
    if (open) path_contains_line(acc, last.x, last.y, start.x, start.y);
    open = false;
  };
  for (PathVerb v : path.verbs) {
    switch (v) {
      case PathVerb::Move:
        close_contour();
        // Points are taken strictly by verb, one for Move or Line, two for Quad, three for Cubic
        // and none for Close, so the list must match the verbs.
        start = last = path.points[i++];
        open = true;
        break;
      case PathVerb::Line: {
        Point p = path.points[i++];
        path_contains_line(acc, last.x, last.y, p.x, p.y);
        last = p;
        break;
      }
      case PathVerb::Quad: {
        Point q = path.points[i], e = path.points[i + 1];
        i += 2;
        // The quadratic raised to an equal cubic, each control point two thirds of the way to q:
        // (0,0), (3,3), (6,0) gives (2,2) and (4,2).
        const Point c[4] = {last,
                            {last.x + 2.0f / 3.0f * (q.x - last.x), last.y + 2.0f / 3.0f * (q.y - last.y)},
                            {e.x + 2.0f / 3.0f * (q.x - e.x), e.y + 2.0f / 3.0f * (q.y - e.y)},
                            e};
        path_contains_point(acc, c, 0);
        last = e;
        break;
      }
      case PathVerb::Cubic: {
        const Point c[4] = {last, path.points[i], path.points[i + 1], path.points[i + 2]};
        i += 3;
        path_contains_point(acc, c, 0);
        last = c[3];
        break;
      }
      case PathVerb::Close:
        close_contour();
        last = start;
        break;
    }
  }
  close_contour();
  // A point exactly on an edge is a hit whatever the winding. Otherwise two nested contours in the
  // same direction wind to 2, which is inside by the non-zero rule and outside by even-odd.
  if (acc.on_edge) return true;
  return path.even_odd ? (acc.winding & 1) != 0 : acc.winding != 0;
}

}  // namespace vesk_render
