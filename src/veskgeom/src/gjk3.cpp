// 3D GJK and EPA.
#include <cstddef>
#include <vector>

#include "veskgeom/gjk.h"

namespace veskgeom {

namespace {

// Limits the GJK steps and, separately, the EPA expansions.
constexpr int kMaxIterations = 48;
constexpr float kMinDepth = 1e-5f;

// Points in order of age, the newest last; the rules below read their roles from these positions.
struct Simplex {
  SupportPoint3 p[4];
  std::size_t n = 0;

  // Closes the gap and keeps the order of the rest. Example: erase(1) on (D, C, B, A) leaves (D,
  // B, A).
  void erase(std::size_t at) {
    for (std::size_t k = at; k + 1 < n; ++k) p[k] = p[k + 1];
    --n;
  }
};

// The segment rule around the newest point A of (B, A).
void segment_rule(Simplex& s, Vec3& d) {
  Vec3 a = s.p[1].point, ao = -a;
  Vec3 ab = s.p[0].point - a;
  // The origin lies on B's side of A, so the next direction is perpendicular to AB and towards the
  // origin. Otherwise B cannot help, and the search restarts from A alone.
  if (dot(ab, ao) > 0) {
    d = cross(cross(ab, ao), ab);
    if (length_squared(d) <= 1e-6f) d = orthonormal_basis(ab).t;  // origin on the line
  } else {
    s.erase(0);
    d = ao;
  }
}

// The triangle rule around the newest point A of (C, B, A).
void triangle_rule(Simplex& s, Vec3& d) {
  Vec3 a = s.p[2].point, ao = -a;
  Vec3 ab = s.p[1].point - a, ac = s.p[0].point - a;
  Vec3 n = cross(ab, ac);
  // The origin is outside edge AC. If it also lies on C's side of A, edge AC is kept; otherwise B
  // and A are left to the segment rule.
  if (dot(cross(n, ac), ao) > 0) {
    if (dot(ac, ao) > 0) {
      s.erase(1);
      d = cross(cross(ac, ao), ac);
    } else {
      s.erase(0);
      segment_rule(s, d);
    }
  } else if (dot(cross(ab, n), ao) > 0) {
    s.erase(0);
    segment_rule(s, d);
  } else if (dot(n, ao) > 0) {
    // The origin is in front of the triangle, so all three points stay and the search goes along
    // the normal.
    d = n;
  } else {
    // The origin is behind the triangle. Swapping B and C reverses the winding, so the normal of
    // the stored order faces the origin as in the branch above; tetrahedron_rule builds its face
    // normals from that order.
    std::swap(s.p[0], s.p[1]);
    d = -n;
  }
}

// The tetrahedron rule around the newest point A of (D, C, B, A); true when the origin is
// enclosed.
bool tetrahedron_rule(Simplex& s, Vec3& d) {
  Vec3 a = s.p[3].point, ao = -a;
  Vec3 ab = s.p[2].point - a, ac = s.p[1].point - a, ad = s.p[0].point - a;
  Vec3 n_abc = cross(ab, ac), n_acd = cross(ac, ad), n_adb = cross(ad, ab);
  // The origin is in front of face ABC, so D is dropped and (C, B, A) remains. Face BCD has no
  // test, because the newest point was sought from that face towards the origin.
  if (dot(n_abc, ao) > 0) {
    s.erase(0);
    d = n_abc;
  } else if (dot(n_acd, ao) > 0) {
    s.erase(2);
    d = n_acd;
  } else if (dot(n_adb, ao) > 0) {
    s.erase(1);
    d = n_adb;
  } else {
    return true;
  }
  return false;
}

// A growing polyhedron whose faces refer to vertices by index. Vertices are appended and not
// removed, so indices in faces and horizon edges stay valid while faces come and go.
struct Polytope {
  std::vector<SupportPoint3> vertices;
  std::vector<EpaFace> faces;
  // Average of the first four vertices, fixed during the expansion; it is the inner reference
  // point that add_face uses to tell outside from inside.
  Vec3 centroid;

  // Adds face (a, b, c) turned to face away from the centroid; a sliver is left out.
  void add_face(uint32_t a, uint32_t b, uint32_t c) {
    Vec3 pa = vertices[a].point;
    Vec3 n = cross(vertices[b].point - pa, vertices[c].point - pa);
    float len = length(n);
    if (!(len > 1e-6f)) return;
    n = n / len;
    if (dot(pa - centroid, n) < 0) {
      n = -n;
      // Swapping b and c keeps the winding in step with the flipped normal. Neighbouring faces
      // then run along their shared edge in opposite directions, which the horizon search in epa
      // relies on.
      std::swap(b, c);
    }
    faces.push_back({a, b, c, n, dot(n, pa)});
  }

  // Returns the face with the smallest distance, the earlier one on a tie. The list must not be
  // empty, since index 0 is returned even then.
  std::size_t best_face() const {
    std::size_t best = 0;
    for (std::size_t k = 1; k < faces.size(); ++k)
      if (faces[k].distance < faces[best].distance) best = k;
    return best;
  }
};

// A directed edge, given by vertex indices in the winding order of its face.
struct EdgeKey {
  uint32_t a, b;
};

// Projects the origin onto the face and expresses that point as weights of the three corners. The
// same weights blend the corners' points on each shape, and the contact point is halfway between
// the two results.
std::optional<GjkContact<Vec3>> contact_from_face(const Polytope& poly, const EpaFace& f) {
  const SupportPoint3 &va = poly.vertices[f.a], &vb = poly.vertices[f.b],
                      &vc = poly.vertices[f.c];
  Vec3 p = f.normal * f.distance;
  Vec3 ab = vb.point - va.point, ac = vc.point - va.point, ap = p - va.point;
  float d00 = dot(ab, ab), d11 = dot(ac, ac), d01 = dot(ab, ac);
  float denom = d00 * d11 - d01 * d01;
  constexpr float third = 1.0f / 3.0f;
  float wa = third, wb = third, wc = third;
  // A denominator near 0 means the corners are almost collinear; equal weights then stand in for
  // the division.
  if (!(std::fabs(denom) < 1e-10f)) {
    auto clamp01 = [](float v) { return v > 0 ? (v < 1 ? v : 1) : 0.0f; };
    float dab = dot(ab, ap), dac = dot(ac, ap);
    // Example: corners (-1, -1, 1), (1, -1, 1) and (-1, 1, 1) with p = (0, 0, 1) give d00 = d11 =
    // 4, d01 = 0, dab = dac = 2, so wb = wc = 8 / 16 = 0.5 and wa = 0.
    wb = clamp01((d11 * dab - d01 * dac) / denom);
    wc = clamp01((d00 * dac - d01 * dab) / denom);
    wa = clamp01(1 - wb - wc);
    // Clamping can leave a sum other than 1, so the weights are scaled back to a true average.
    float sum = wa + wb + wc;
    if (sum > 1e-6f) {
      wa /= sum;
      wb /= sum;
      wc /= sum;
    } else {
      wa = wb = wc = third;
    }
  }
  Vec3 witness_a = va.on_a * wa + vb.on_a * wb + vc.on_a * wc;
  Vec3 witness_b = va.on_b * wa + vb.on_b * wb + vc.on_b * wc;
  float depth = f.distance > 0 ? f.distance : 0;
  GjkContact<Vec3> contact{f.normal, depth, (witness_a + witness_b) * 0.5f};
  // Rejects depths up to kMinDepth, and NaN through the negated comparison.
  if (!(depth > kMinDepth) || !std::isfinite(depth) || !is_finite(contact.normal) ||
      !is_finite(contact.point))
    return std::nullopt;
  return contact;
}

// Expands the tetrahedron from GJK: the nearest face is replaced by faces to a farther support
// point until no real gain is left. The simplex must hold all four points.
std::optional<GjkContact<Vec3>> epa(const Simplex& simplex, Support3 support) {
  Polytope poly;
  poly.vertices.assign(simplex.p, simplex.p + 4);
  poly.centroid = (simplex.p[0].point + simplex.p[1].point + simplex.p[2].point +
                   simplex.p[3].point) *
                  0.25f;
  // The corner order in these four calls does not matter, because add_face turns each face
  // outward.
  poly.add_face(0, 1, 2);
  poly.add_face(0, 2, 3);
  poly.add_face(0, 3, 1);
  poly.add_face(1, 3, 2);
  // A flat or collinear simplex gives no face to push along: no contact.
  if (poly.faces.empty()) return std::nullopt;

  std::vector<EdgeKey> horizon;
  for (int iteration = 0; iteration < kMaxIterations; ++iteration) {
    // A copy, since the face list is rewritten below and this face is still needed if no new face
    // can be built.
    const EpaFace best = poly.faces[poly.best_face()];
    SupportPoint3 s = support(best.normal);
    if (dot(s.point, best.normal) - best.distance < 0.001f) return contact_from_face(poly, best);
    // The index of the new vertex, taken before it is appended.
    auto added = static_cast<uint32_t>(poly.vertices.size());
    poly.vertices.push_back(s);

    horizon.clear();
    // An edge shared by two removed faces arrives once in each direction and cancels out. What
    // remains is the rim of the hole, still in the winding of the removed faces.
    auto add_edge = [&](uint32_t a, uint32_t b) {
      for (std::size_t k = 0; k < horizon.size(); ++k) {
        if (horizon[k].a == b && horizon[k].b == a) {
          horizon.erase(horizon.begin() + static_cast<std::ptrdiff_t>(k));
          return;
        }
      }
      horizon.push_back({a, b});
    };
    std::size_t kept = 0;
    const std::size_t best_index = poly.best_face();
    for (std::size_t k = 0; k < poly.faces.size(); ++k) {
      const EpaFace f = poly.faces[k];
      // The nearest face is removed even if rounding hides that the new point is in front of it,
      // so each expansion replaces at least one face.
      if (k == best_index || dot(f.normal, s.point - poly.vertices[f.a].point) > 0) {
        add_edge(f.a, f.b);
        add_edge(f.b, f.c);
        add_edge(f.c, f.a);
      } else {
        // Compacts in place; kept is never ahead of k, so no unread face is overwritten.
        poly.faces[kept++] = f;
      }
    }
    poly.faces.resize(kept);
    for (const EdgeKey& e : horizon) poly.add_face(e.a, e.b, added);
    // The new faces were all slivers, so the last good face is the answer.
    if (poly.faces.empty()) return contact_from_face(poly, best);
  }
  // Out of iterations: the nearest face so far is taken as the result.
  return contact_from_face(poly, poly.faces[poly.best_face()]);
}

}  // namespace

// The same search as in 2D, with one rule per simplex size. Each rule keeps a part of the simplex
// that can still lead to the origin and sets the next direction.
std::optional<GjkContact<Vec3>> gjk3_contact(Support3 support) {
  Simplex s;
  s.p[s.n++] = support({1, 0, 0});
  Vec3 d = length_squared(s.p[0].point) < 1e-6f ? Vec3{0, 1, 0} : -s.p[0].point;
  for (int added = 0; added < kMaxIterations; ++added) {
    SupportPoint3 next = support(d);
    if (dot(next.point, d) < 0) return std::nullopt;
    // A rule that lets the loop continue leaves at most three points, so this store stays within
    // the four slots.
    s.p[s.n++] = next;
    if (s.n == 2) {
      segment_rule(s, d);
    } else if (s.n == 3) {
      triangle_rule(s, d);
    } else if (tetrahedron_rule(s, d)) {
      return epa(s, support);
    }
  }
  // Running out of steps without a decision is reported as no contact.
  return std::nullopt;
}

}  // namespace veskgeom
