// Floor polygons, extrusions and walls with openings.
#include "vesk3d/geom/building.h"

#include <algorithm>
#include <cmath>

#include "vesk3d/geom/triangulate.h"

namespace vesk3d {

namespace {

// Builds meshes from shapes drawn on the ground, where a Vec2 is (x, z) and height is added as y.
// Flat faces come from triangulation and upright ones from quads given with the direction they
// should face. For walls, the centre line is first turned into left and right corners with mitred
// joints; each segment is then split around its openings into box-like pieces, and the pieces are
// emitted between those corners.
inline Vec2 add(const Vec2& a, const Vec2& b) { return {a[0] + b[0], a[1] + b[1]}; }
inline Vec2 sub(const Vec2& a, const Vec2& b) { return {a[0] - b[0], a[1] - b[1]}; }
inline Vec2 scale(const Vec2& a, float s) { return {a[0] * s, a[1] * s}; }
inline float dot2(const Vec2& a, const Vec2& b) { return a[0] * b[0] + a[1] * b[1]; }
inline float len2(const Vec2& a) { return std::sqrt(dot2(a, a)); }
// The left-hand perpendicular (−z, x) of a ground direction (x, z).
inline Vec2 perp(const Vec2& d) { return {-d[1], d[0]}; }
inline Vec3 lift(const Vec2& p, float y) { return {p[0], y, p[1]}; }

}  // namespace

// Directions, lengths and extensions are stored per segment, left and right corners per point. An
// open path of n points has n - 1 segments; a closed one has n, the last running back to the first
// point.
WallOutline wall_outline_from_path(std::span<const Vec2> points, bool closed, float thickness) {
  WallOutline out;
  out.closed = closed;
  size_t n = points.size();
  float h = thickness / 2;
  size_t segments = closed ? n : (n > 0 ? n - 1 : 0);
  for (size_t s = 0; s < segments; ++s) {
    Vec2 delta = sub(points[(s + 1) % n], points[s]);
    float length = len2(delta);
    out.lengths.push_back(length);
    // The floor on the length gives two coinciding points a zero direction instead of a division
    // by zero.
    out.dirs.push_back(scale(delta, 1.0f / std::max(length, 1e-9f)));
  }
  for (size_t j = 0; j < n; ++j) {
    Vec2 offset{0, 0};
    bool joint = closed ? segments > 0 : (j > 0 && j + 1 < n);
    if (joint) {
      // a is the segment arriving at point j and b the one leaving it. On a closed path the
      // arriving segment of point 0 wraps round to the last.
      const Vec2& a = out.dirs[(j + segments - 1) % segments];
      const Vec2& b = out.dirs[j % segments];
      // One plus the cosine of the turn. Scaling perp(a + b) by h / m puts the corner at distance
      // h from both centre lines: for a right angle, a = (1, 0), b = (0, 1) and h = 0.1 give m = 1
      // and the offset (-0.1, 0.1).
      float m = dot2(a, b) + 1.0f;
      if (m < 0.05f) {
        offset = scale(perp(b), h);  // nearly a U-turn: a square end across the outgoing segment
      } else {
        offset = scale(perp(add(a, b)), h / m);
        float len = len2(offset);
        // The mitre length is h * sqrt(2 / m) and grows quickly in sharp bends. It is capped at
        // 4h, which takes effect once m is below 0.125.
        if (len > 4 * h) offset = scale(offset, 4 * h / len);
      }
    } else if (segments > 0) {
      // The ends of an open path are cut square to their own segment. A single point has no
      // segment and keeps a zero offset.
      offset = scale(perp(j == 0 ? out.dirs.front() : out.dirs.back()), h);
    }
    out.left.push_back(add(points[j], offset));
    out.right.push_back(sub(points[j], offset));
  }
  // How far the corners at point j reach along segment s, measured from the point itself. In the
  // right-angle case with h = 0.1 this is 0.1.
  auto extension = [&](size_t s, size_t j) {
    return std::max(std::fabs(dot2(sub(out.left[j], points[j]), out.dirs[s])),
                    std::fabs(dot2(sub(out.right[j], points[j]), out.dirs[s])));
  };
  for (size_t s = 0; s < segments; ++s) {
    out.start_extensions.push_back(!closed && s == 0 ? 0.0f : extension(s, s));
    out.end_extensions.push_back(!closed && s + 1 == segments ? 0.0f : extension(s, (s + 1) % n));
  }
  return out;
}

void push_flat_face(MeshBuilder& builder, std::span<const Vec2> outline,
                    std::span<const Ring2> holes, float y, const Vec3& normal) {
  auto triangles = triangulate_polygon(outline, holes);
  // If triangulation fails, the face is left out and the builder stays as it was.
  if (!triangles) return;
  // Read before any vertex is pushed, so the triangle indices land on this face even when the mesh
  // already has others. The outline goes first and the holes follow in order, matching the
  // numbering the triangles are used with.
  uint32_t first = static_cast<uint32_t>(builder.vertex_count());
  for (const Vec2& p : outline) builder.push_vertex(lift(p, y), normal);
  for (const Ring2& hole : holes)
    for (const Vec2& p : hole) builder.push_vertex(lift(p, y), normal);
  for (const Triangle& t : *triangles) builder.push_triangle(first + t[0], first + t[1], first + t[2]);
}

Mesh make_polygon(std::span<const Vec2> outline, std::span<const Ring2> holes) {
  MeshBuilder m;
  push_flat_face(m, outline, holes, 0.0f, {0, 1, 0});
  mesh_finish(m.mesh);
  return m.take();
}

Mesh make_extrude(std::span<const Vec2> outline, std::span<const Ring2> holes, float height) {
  MeshBuilder m;
  push_flat_face(m, outline, holes, height, {0, 1, 0});
  push_flat_face(m, outline, holes, 0.0f, {0, -1, 0});
  auto sides = [&](std::span<const Vec2> ring, bool reverse) {
    std::vector<Vec2> r(ring.begin(), ring.end());
    if (reverse) std::reverse(r.begin(), r.end());
    for (size_t i = 0, n = r.size(); i < n; ++i) {
      const Vec2 &p = r[i], &q = r[(i + 1) % n];
      // The normal is the edge turned a quarter: in the ring (0,0), (1,0), (1,1), (0,1) the first
      // edge gets (0, 0, -1), away from the inside.
      m.push_oriented_quad(lift(p, 0), lift(q, 0), lift(q, height), lift(p, height),
                           {q[1] - p[1], 0, p[0] - q[0]});
    }
  };
  // That normal points outwards only for a ring of positive area, so the outline is reversed
  // otherwise. Holes are wound the opposite way, which makes their sides face into the opening.
  sides(outline, !(signed_area(outline) > 0));
  for (const Ring2& hole : holes) sides(hole, signed_area(hole) > 0);
  mesh_finish(m.mesh);
  return m.take();
}

Mesh make_wall(std::span<const Vec2> points, bool closed, float thickness, float height,
               std::span<const WallCut> cuts) {
  if (points.size() < 2) return Mesh();
  WallOutline outline = wall_outline_from_path(points, closed, thickness);
  size_t n = points.size();
  size_t segments = outline.dirs.size();
  float h = thickness / 2;
  MeshBuilder m;
  for (size_t s = 0; s < segments; ++s) {
    const Vec2& p = points[s];
    const Vec2& d = outline.dirs[s];
    float length = outline.lengths[s];
    Vec2 q = perp(d);
    size_t last = (s + 1) % n;

    std::vector<WallCut> mine;
    for (const WallCut& c : cuts)
      if (c.segment == s) mine.push_back(c);
    // The pass below walks along the segment once and needs the cuts in order of start.
    std::stable_sort(mine.begin(), mine.end(),
                     [](const WallCut& a, const WallCut& b) { return a.start < b.start; });
    struct Piece {
      float from, to, bottom, top;
    };
    std::vector<Piece> pieces;
    float cursor = 0;
    // Cuts on one segment must not overlap, because cursor simply takes the end of the latest one.
    // With length 5, height 3 and a cut from 1 to 2 between heights 0.9 and 2.1, the pieces are 0
    // to 1 full height, 1 to 2 below 0.9, 1 to 2 above 2.1, and 2 to 5 full height.
    for (const WallCut& c : mine) {
      if (cursor + 1e-4f < c.start) pieces.push_back({cursor, c.start, 0, height});
      // A cut that starts at the floor, such as a doorway, gets no piece beneath it.
      if (c.bottom > 1e-4f) pieces.push_back({c.start, c.end, 0, c.bottom});
      if (c.top < height - 1e-4f) pieces.push_back({c.start, c.end, c.top, height});
      cursor = c.end;
    }
    if (length > cursor + 1e-4f) pieces.push_back({cursor, length, 0, height});

    // At the segment ends this returns the mitred corners, which the neighbouring segment uses
    // too, so both meet without a gap. In between, the section is square to the wall.
    auto corners = [&](float x) -> std::pair<Vec2, Vec2> {
      if (x <= 1e-4f) return {outline.left[s], outline.right[s]};
      if (x >= length - 1e-4f) return {outline.left[last], outline.right[last]};
      Vec2 centre = add(p, scale(d, x));
      return {add(centre, scale(q, h)), sub(centre, scale(q, h))};
    };
    bool continues_before = closed || s > 0;
    bool continues_after = closed || s + 1 < segments;
    for (const Piece& piece : pieces) {
      auto [left_a, right_a] = corners(piece.from);
      auto [left_b, right_b] = corners(piece.to);
      // The mean of the four corners, used below to tell which way is out.
      Vec2 centre = scale(add(add(left_a, left_b), add(right_a, right_b)), 0.25f);
      m.push_oriented_quad(lift(left_a, piece.top), lift(left_b, piece.top),
                           lift(right_b, piece.top), lift(right_a, piece.top), {0, 1, 0});
      m.push_oriented_quad(lift(left_a, piece.bottom), lift(left_b, piece.bottom),
                           lift(right_b, piece.bottom), lift(right_a, piece.bottom), {0, -1, 0});
      auto upright = [&](const Vec2& e0, const Vec2& e1) {
        // Skips faces whose two ends coincide, as they have no area.
        if (!(len2(sub(e1, e0)) > 1e-6f)) return;
        // From the centre of the piece to the middle of the edge, so the facing comes out right
        // whichever way the path runs.
        Vec2 out = sub(scale(add(e0, e1), 0.5f), centre);
        m.push_oriented_quad(lift(e0, piece.bottom), lift(e1, piece.bottom), lift(e1, piece.top),
                             lift(e0, piece.top), {out[0], 0, out[1]});
      };
      upright(left_a, left_b);
      upright(right_a, right_b);
      // At a joint the end face is dropped, since the next segment starts from the same corners.
      // Ends at an opening or at the tip of an open wall are closed.
      if (!(piece.from <= 1e-4f && continues_before)) upright(left_a, right_a);
      if (!(piece.to >= length - 1e-4f && continues_after)) upright(left_b, right_b);
    }
  }
  mesh_finish(m.mesh);
  return m.take();
}

}  // namespace vesk3d
