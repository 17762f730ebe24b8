// Paths: built once from move, line, quadratic, cubic and close verbs, then filled, stroked,
// clipped with or hit-tested; with the builders for rectangles, rounded rectangles and arcs.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "vesk-render/canvas.h"

namespace vesk_render {

struct Point {
  float x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

enum class PathVerb : uint8_t { Move, Line, Quad, Cubic, Close };

class Path {
 public:
  std::vector<PathVerb> verbs;
  std::vector<Point> points;  // one per Move/Line, two per Quad, three per Cubic
  bool even_odd = false;
  Rect bounds;  // of all points
};

class PathBuilder {
 public:
  void move_to(float x, float y);
  void line_to(float x, float y);
  void quad_to(float cx, float cy, float x, float y);
  void cubic_to(float x1, float y1, float x2, float y2, float x, float y);
  void close();
  // The last point, when the builder has one.
  std::optional<Point> last_point() const;
  bool empty() const { return verbs_.empty(); }
  void set_even_odd(bool even_odd) { even_odd_ = even_odd; }

  // Takes the content (the builder is left empty); none when nothing drawable was added.
  std::optional<Path> finish();

 private:
  std::vector<PathVerb> verbs_;
  std::vector<Point> points_;
  bool even_odd_ = false;
  bool open_contour_ = false;
  Point contour_start_;
};

void path_builder_push_rect(PathBuilder& b, const Rect& r);
// A closed rounded rectangle (radii scaled down together to fit); a plain rectangle when the
// radii are not both positive and finite.
void path_builder_push_rrect(PathBuilder& b, const Rect& r, float rx, float ry);
// An arc of the ellipse inscribed in the box, angles in degrees.
void path_builder_add_arc(PathBuilder& b, const Rect& box, float start_deg, float sweep_deg,
                          bool force_move_to);

// For a fill paint, the path itself; for a stroke paint, the stroke's outline as a non-zero path
// (dashed first when the dash is valid). None when there is nothing.
std::optional<Path> stroke_outline(const Path& path, const CanvasPaint& paint);
// The path mapped by a scale and translation, with its fill rule.
std::optional<Path> path_transform(const Path& path, float sx, float sy, float tx, float ty);

// Crossings of a ray from (x, y) towards +x.
struct PathHitAccumulator {
  float x = 0, y = 0;
  int32_t winding = 0;
  bool on_edge = false;
};
void path_contains_line(PathHitAccumulator& acc, float x0, float y0, float x1, float y1);
void path_contains_point(PathHitAccumulator& acc, const Point cubic[4], int depth);
// Walks a whole path (quadratics as cubics, every contour closed) and applies its fill rule;
// a point on an edge is inside.
bool path_hit_test(const Path& path, float x, float y);

}  // namespace vesk_render
