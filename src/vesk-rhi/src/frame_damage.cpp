// Frame sketches and their differences. Draws are matched by the longest common subsequence of
// their digests (Myers' difference walk, bounded); whatever does not match marks its pixels. A
// raster tile redrawn at the same place is compared cell by cell instead.
#include "vesk-rhi/frame_damage.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vesk_rhi {

namespace {

constexpr uint64_t kMul = 0x9E3779B97F4A7C15ull;

// Each step can be undone (xor with a shifted copy, multiplication by an odd number), so two
// different inputs never give the same output. Zero stays zero.
inline uint64_t mix(uint64_t h) {
  h ^= h >> 31;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 29;
  return h;
}

// Chained calls depend on order, so the same values in another sequence give another digest. The
// added constant keeps h equal to v from ending in mix(0), which is 0, the digest kept for an
// empty cell.
inline uint64_t combine(uint64_t h, uint64_t v) { return mix((h ^ v) * kMul + 0x632BE59BD9B4E019ull); }

// Copied rather than read through a cast pointer, because pixel rows and vertices need not start
// on an eight-byte boundary.
inline uint64_t load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// A digest of n bytes, four words at a time in independent lanes.
uint64_t digest_bytes(const uint8_t* p, size_t n, uint64_t seed) {
  uint64_t a = seed ^ 0x243F6A8885A308D3ull, b = seed ^ 0x13198A2E03707344ull;
  uint64_t c = seed ^ 0xA4093822299F31D0ull, d = seed ^ 0x082EFA98EC4E6C89ull;
  size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    a = (a ^ load64(p + i)) * kMul;
    b = (b ^ load64(p + i + 8)) * kMul;
    c = (c ^ load64(p + i + 16)) * kMul;
    d = (d ^ load64(p + i + 24)) * kMul;
    a ^= a >> 29, b ^= b >> 29, c ^= c >> 29, d ^= d >> 29;
  }
  // The length goes in first, so that inputs differing only in trailing zero bytes stay apart
  // although the tail below is padded with zeros. For 84 bytes the lanes take 64, the word loop 16
  // and the tail 4.
  uint64_t h = combine(combine(combine(combine(n, a), b), c), d);
  for (; i + 8 <= n; i += 8) h = combine(h, load64(p + i));
  if (i < n) {
    uint64_t tail = 0;
    std::memcpy(&tail, p + i, n - i);
    h = combine(h, tail);
  }
  return h;
}

// Inputs that lie apart give an inverted rectangle (0 to 10 and 20 to 30 give 20 to 10), so test
// the result with empty() before using its sides.
PixelRect intersect(const PixelRect& a, const PixelRect& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
          std::min(a.bottom, b.bottom)};
}

int64_t area(const PixelRect& r) { return r.empty() ? 0 : int64_t{r.right - r.left} * (r.bottom - r.top); }

// Empty inputs are not skipped: their corners stretch the result too, so callers pass only
// rectangles that hold pixels.
PixelRect unite(const PixelRect& a, const PixelRect& b) {
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

int32_t clamp_i32(double v) {
  // Written as a negated comparison so that NaN, which fails every ordered comparison, lands here
  // as well and becomes 0.
  if (!(v > -2147483648.0)) return v != v ? 0 : INT32_MIN;
  if (v >= 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(v);
}

// Rounded outward by a pixel on each side: covers what bilinear sampling and the rasteriser's
// rounding can reach.
PixelRect outward(double x0, double y0, double x1, double y1) {
  // A bound that is not finite covers everything, which marks too much rather than too little.
  // Otherwise 10.3 to 20.6 becomes 9 to 22.
  if (!(std::isfinite(x0) && std::isfinite(y0) && std::isfinite(x1) && std::isfinite(y1)))
    return {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
  return {clamp_i32(std::floor(x0) - 1), clamp_i32(std::floor(y0) - 1), clamp_i32(std::ceil(x1) + 1),
          clamp_i32(std::ceil(y1) + 1)};
}

// Appends draws to the sketch in the order the layers are drawn, the order match() relies on. A
// tile also appends its cell digests, row by row; a triangle has none. The previous sketch serves
// only to reuse digests.
struct Sketcher {
  FrameSketch& out;
  PixelRect target;
  const FrameSketch* previous = nullptr;

  // The same tile in the previous sketch: same content name, place and size.
  const FrameDraw* known_tile(const FrameDraw& p) const {
    // A content of 0 means the tile has no name, so its pixels are always read.
    if (p.content == 0 || !previous) return nullptr;
    for (const FrameDraw& q : previous->draws)
      if (q.content == p.content && q.cells >= 0 && q.bounds == p.bounds && q.col0 == p.col0 &&
          q.row0 == p.row0 && q.cols == p.cols && q.rows == p.rows)
        return &q;
    return nullptr;
  }

  void tile(const vesk_render::PixelBuffer& px, int32_t x, int32_t y, uint64_t kind, uint64_t content = 0) {
    const int32_t w = static_cast<int32_t>(px.width), h = static_cast<int32_t>(px.height);
    FrameDraw p;
    const PixelRect rect{x, y, clamp_i32(static_cast<double>(x) + w), clamp_i32(static_cast<double>(y) + h)};
    p.bounds = intersect(rect, target);
    // Kind, place and size start the digest, so equal pixels drawn elsewhere do not count as the
    // same draw. The cells' digests are added further down.
    p.digest = combine(combine(combine(kind, static_cast<uint32_t>(x)), static_cast<uint32_t>(y)),
                       (uint64_t{px.width} << 32) | px.height);
    // Index of the tile's first cell digest, taken before any is appended. The cell at column cx
    // and row cy follows at (cy - row0) * cols + (cx - col0).
    p.cells = static_cast<int32_t>(out.cell_digests.size());
    p.content = content;
    // The grid is fixed to the target, not to the tile, so cells of tiles at different places can
    // be compared. The last column comes from right - 1: bounds from 0 to exactly one cell width
    // give one column, not two.
    if (!p.bounds.empty()) {
      p.col0 = p.bounds.left / kTileCellWidth;
      p.row0 = p.bounds.top / kTileCellHeight;
      p.cols = (p.bounds.right - 1) / kTileCellWidth - p.col0 + 1;
      p.rows = (p.bounds.bottom - 1) / kTileCellHeight - p.row0 + 1;
    }
    // The pixels are not read here, so a content name must stand for the same pixels in both
    // frames; a change under an unchanged name would not be marked. The digests are copied because
    // p.cells indexes this sketch's own list.
    if (const FrameDraw* q = known_tile(p)) {
      const auto first = previous->cell_digests.begin() + q->cells;
      out.cell_digests.insert(out.cell_digests.end(), first, first + ptrdiff_t(q->cols) * q->rows);
      p.digest = q->digest;
      out.draws.push_back(p);
      return;
    }
    const size_t row_bytes = size_t{px.width} * 4;
    for (int32_t cy = p.row0; cy < p.row0 + p.rows; ++cy)
      for (int32_t cx = p.col0; cx < p.col0 + p.cols; ++cx) {
        const int32_t gx = cx * kTileCellWidth, gy = cy * kTileCellHeight;
        // The cell's share of the tile's visible area, row by row without the transparent
        // pixels at either end, with where each row's rest lies in the cell: a transparent pixel
        // leaves the target as it is, so a cell of no tile (no rows) and a cell where the tile is
        // transparent have the same digest.
        const int32_t in0 = std::max(gx, p.bounds.left), in1 = std::min(gx + kTileCellWidth, p.bounds.right);
        const int32_t r0 = std::max(gy, p.bounds.top), r1 = std::min(gy + kTileCellHeight, p.bounds.bottom);
        uint64_t c = 0;
        for (int32_t r = r0; r < r1; ++r) {
          const uint8_t* row = px.pixels.data() + size_t(r - y) * row_bytes;
          // Transparent means all four bytes are zero. A premultiplied pixel with zero alpha but
          // some colour still adds to the target, so it must be digested.
          auto clear_at = [&](int32_t at) {
            uint32_t word;
            std::memcpy(&word, row + size_t(at - x) * 4, 4);
            return word == 0;
          };
          int32_t a = in0, b = in1;
          while (a < b && clear_at(a)) ++a;
          while (b > a && clear_at(b - 1)) --b;
          if (a == b) continue;
          // Row, start and length within the cell, each in its own bits as long as kTileCellWidth
          // is below 256: row 2, start 5 and length 10 give 132362. Without it, the same run moved
          // inside its cell would keep its digest.
          const uint64_t place = (uint64_t(r - gy) << 16) | (uint64_t(a - gx) << 8) | uint64_t(b - a);
          c = digest_bytes(row + size_t(a - x) * 4, size_t(b - a) * 4, combine(c, place));
        }
        out.cell_digests.push_back(c);
        p.digest = combine(p.digest, c);
      }
    out.draws.push_back(p);
  }

  // Each triangle is a draw of its own, so a change to a few of a batch's triangles leaves the
  // others free to match. One or two vertices left over at the end are ignored.
  void triangles(std::span<const vesk2d::BatchVertex> v, uint64_t seed, bool window_atlas) {
    constexpr double kAtlas = vesk2d::kWindowAtlasSize;
    for (size_t i = 0; i + 2 < v.size(); i += 3) {
      FrameDraw p;
      // Covers the raw bytes of the three vertices, so any change in position, texture coordinate
      // or colour makes a different draw. The seed tells apart batches whose atlas pixels differ.
      p.digest = digest_bytes(reinterpret_cast<const uint8_t*>(&v[i]), 3 * sizeof(vesk2d::BatchVertex), seed);
      double x0 = v[i].x, x1 = v[i].x, y0 = v[i].y, y1 = v[i].y;
      double u0 = v[i].u, u1 = v[i].u, t0 = v[i].v, t1 = v[i].v;
      for (size_t k = i + 1; k < i + 3; ++k) {
        x0 = std::min<double>(x0, v[k].x), x1 = std::max<double>(x1, v[k].x);
        y0 = std::min<double>(y0, v[k].y), y1 = std::max<double>(y1, v[k].y);
        u0 = std::min<double>(u0, v[k].u), u1 = std::max<double>(u1, v[k].u);
        t0 = std::min<double>(t0, v[k].v), t1 = std::max<double>(t1, v[k].v);
      }
      p.bounds = intersect(outward(x0, y0, x1, y1), target);
      // Kept in texels, to be tested against the changed part of the window atlas later. Batches
      // with their own atlas need none, as those pixels are already in the seed.
      if (window_atlas)
        p.atlas_texels = outward(u0 * kAtlas, t0 * kAtlas, u1 * kAtlas, t1 * kAtlas);
      out.draws.push_back(p);
    }
  }
};

// A fresh draw equals nothing, not even its counterpart with the same bounds, so its pixels are
// marked in every frame.
bool same(const FrameDraw& a, const FrameDraw& b) {
  return a.digest == b.digest && a.bounds == b.bounds && !a.fresh && !b.fresh;
}

// Pairs (old index, new index) of a common subsequence of the draws, in order. Past 256
// insertions and deletions, or a few steps per draw, the middle stays unmatched: most of the
// frame changed then, and the walk would cost more than it saves.
std::vector<std::pair<uint32_t, uint32_t>> match(const std::vector<FrameDraw>& a,
                                                 const std::vector<FrameDraw>& b) {
  std::vector<std::pair<uint32_t, uint32_t>> pairs;
  size_t lo = 0;
  const size_t n_all = a.size(), m_all = b.size();
  while (lo < n_all && lo < m_all && same(a[lo], b[lo])) pairs.push_back({uint32_t(lo), uint32_t(lo)}), ++lo;
  // The common tail is limited to what the common head left over, so no draw is paired twice: with
  // one draw before and two equal ones now, the head takes one pair and the tail none.
  size_t tail = 0;
  while (tail < n_all - lo && tail < m_all - lo && same(a[n_all - 1 - tail], b[m_all - 1 - tail])) ++tail;
  // When either middle is empty there is nothing to walk. P Q R against P R pairs P in the head
  // and R in the tail, and leaves Q alone as removed.
  const int64_t n = static_cast<int64_t>(n_all - lo - tail), m = static_cast<int64_t>(m_all - lo - tail);
  auto A = [&](int64_t i) -> const FrameDraw& { return a[lo + size_t(i)]; };
  auto B = [&](int64_t j) -> const FrameDraw& { return b[lo + size_t(j)]; };

  constexpr int64_t kMaxEdits = 256;
  std::vector<std::pair<uint32_t, uint32_t>> middle;
  if (n > 0 && m > 0) {
    const int64_t max_d = std::min(n + m, kMaxEdits);
    // Charged for each diagonal visited and each draw matched, and tested only between steps, so a
    // step once begun is finished. With 100 draws on each side it starts at 66336.
    int64_t budget = 4 * (n + m) + 65536;
    // The furthest x on diagonal k after step d is at trace[d² + d + k] (steps laid end to end,
    // step d holding diagonals −d..d).
    thread_local std::vector<int32_t> trace;
    trace.clear();
    // Step 0 takes slot 0, step 1 slots 1 to 3 and step 2 slots 4 to 8. All steps are kept because
    // the way back reads them.
    auto at = [](int64_t d, int64_t k) { return size_t(d * d + d + k); };
    int64_t found = -1;
    for (int64_t d = 0; d <= max_d && found < 0 && budget > 0; ++d) {
      trace.resize(at(d, d) + 1);
      budget -= 2 * d + 1;
      // Diagonal k is x - y. Each edit moves by one diagonal, so after d edits only those of d's
      // parity can be reached. Coming from k - 1 drops an old draw (x grows); coming from k + 1
      // takes in a new one (y grows).
      for (int64_t k = -d; k <= d; k += 2) {
        int64_t x;
        if (d == 0) x = 0;
        else if (k == -d || (k != d && trace[at(d - 1, k - 1)] < trace[at(d - 1, k + 1)]))
          x = trace[at(d - 1, k + 1)];
        else
          x = trace[at(d - 1, k - 1)] + 1;
        int64_t y = x - k;
        const int64_t x_start = x;
        while (x < n && y < m && same(A(x), B(y))) ++x, ++y;
        budget -= x - x_start;
        trace[at(d, k)] = static_cast<int32_t>(x);
        if (x >= n && y >= m) found = d;
      }
    }
    // If the walk gave up, the middle stays empty and frame_damage() treats all of it as changed:
    // more pixels than needed, but none missed.
    if (found >= 0) {
      int64_t x = n, y = m;
      for (int64_t d = found; d > 0; --d) {
        const int64_t k = x - y;
        int64_t pk;
        // Must make the same choice as the forward walk, ties included, or the way back would
        // follow a path that was never taken.
        if (k == -d || (k != d && trace[at(d - 1, k - 1)] < trace[at(d - 1, k + 1)])) pk = k + 1;
        else pk = k - 1;
        const int64_t px = trace[at(d - 1, pk)], py = px - pk;
        // The point right after this step's edit. The draws between it and x, y were matched on
        // the diagonal, and they are collected last first, hence the reversal at the end.
        const int64_t mx = pk == k + 1 ? px : px + 1, my = mx - k;
        while (x > mx && y > my) --x, --y, middle.push_back({uint32_t(lo + x), uint32_t(lo + y)});
        x = px, y = py;
      }
      while (x > 0 && y > 0) --x, --y, middle.push_back({uint32_t(lo + x), uint32_t(lo + y)});
      std::reverse(middle.begin(), middle.end());
    }
  }
  pairs.insert(pairs.end(), middle.begin(), middle.end());
  // Counting down keeps the indices rising: sizes 10 and 12 with a tail of 2 give (8, 10), then
  // (9, 11). The gaps in frame_damage() need both indices in rising order.
  for (size_t t = tail; t > 0; --t) pairs.push_back({uint32_t(n_all - t), uint32_t(m_all - t)});
  return pairs;
}

}  // namespace

FrameSketch sketch_frame(std::span<const vesk_render::FrameLayer> layers, uint32_t width,
                         uint32_t height, const vesk_render::PixelBuffer* over,
                         const FrameSketch* previous) {
  FrameSketch out;
  out.width = width;
  out.height = height;
  out.valid = true;
  // Bounds and cells were clipped to the previous target, so at another size they cannot be
  // reused.
  if (previous && (!previous->valid || previous->width != width || previous->height != height)) previous = nullptr;
  Sketcher s{out, {0, 0, clamp_i32(width), clamp_i32(height)}, previous};
  for (const vesk_render::FrameLayer& layer : layers) {
    if (const auto* b = std::get_if<vesk_render::BackdropLayer>(&layer)) {
      s.tile(b->pixels, 0, 0, 1);
    } else if (const auto* t = std::get_if<vesk_render::RasterTileLayer>(&layer)) {
      s.tile(t->pixels, t->x, t->y, 2, t->content);
    } else if (const auto* g = std::get_if<vesk_render::GpuBatchLayer>(&layer)) {
      uint64_t seed = 3;
      // The batch's own atlas goes into the seed whole, so one changed atlas pixel makes all its
      // triangles differ. The window atlas is left out, and its changes reach frame_damage() as a
      // rectangle.
      if (!g->uses_window_atlas)
        seed = digest_bytes(g->atlas_pixels.data(), g->atlas_pixels.size(),
                            (uint64_t{g->atlas_width} << 32) | g->atlas_height);
      s.triangles(g->vertices, seed, g->uses_window_atlas);
    } else {
      const auto& img = std::get<vesk_render::GpuImageLayer>(layer);
      FrameDraw p;
      // The texture is drawn anew each frame.
      p.fresh = true;
      PixelRect r = outward(img.dest.left, img.dest.top, img.dest.right, img.dest.bottom);
      if (img.clip) r = intersect(r, outward(img.clip->left, img.clip->top, img.clip->right, img.clip->bottom));
      p.bounds = intersect(r, s.target);
      out.draws.push_back(p);
    }
  }
  if (over) s.tile(*over, 0, 0, 4);
  return out;
}

// Keeps the set's rectangles apart from each other; even a shared edge merges them, so 0 to 10 and
// 10 to 20 become 0 to 20. The limit must be at least 1, since merging needs two members.
void damage_add(std::vector<PixelRect>& set, PixelRect r, size_t limit) {
  if (r.empty()) return;
  for (size_t i = 0; i < set.size();) {
    const PixelRect& s = set[i];
    const bool touch = r.left <= s.right && s.left <= r.right && r.top <= s.bottom && s.top <= r.bottom;
    if (touch) {
      r = unite(r, s);
      set.erase(set.begin() + static_cast<std::ptrdiff_t>(i));
      // The grown rectangle may now touch members already passed, so the search starts again.
      i = 0;
    } else {
      ++i;
    }
  }
  set.push_back(r);
  while (set.size() > limit) {
    size_t bi = 0, bj = 1;
    int64_t best = INT64_MAX;
    for (size_t i = 0; i < set.size(); ++i)
      for (size_t j = i + 1; j < set.size(); ++j) {
        // The pixels a merge would add. Two 10 by 10 squares with a gap of 10 between them cost
        // 300 - 200 = 100; the cheapest pair is merged.
        const int64_t grow = area(unite(set[i], set[j])) - area(set[i]) - area(set[j]);
        if (grow < best) best = grow, bi = i, bj = j;
      }
    const PixelRect u = unite(set[bi], set[bj]);
    // The later index goes first, as erasing the earlier one would shift it. The union is added
    // anew because it may touch other members; each round takes out two and adds at most one, so
    // the loop ends.
    set.erase(set.begin() + static_cast<std::ptrdiff_t>(bj));
    set.erase(set.begin() + static_cast<std::ptrdiff_t>(bi));
    damage_add(set, u, limit);
  }
}

std::vector<PixelRect> frame_damage(const FrameSketch& before, const FrameSketch& now,
                                    std::optional<PixelRect> atlas_changed) {
  const PixelRect whole{0, 0, clamp_i32(now.width), clamp_i32(now.height)};
  std::vector<PixelRect> out;
  if (!before.valid || !now.valid || before.width != now.width || before.height != now.height) {
    damage_add(out, whole);
    return out;
  }
  const auto pairs = match(before.draws, now.draws);
  // The digest of a cell of no tile.
  const uint64_t empty_cell = 0;
  auto cell_of = [&](const FrameSketch& f, const FrameDraw& p, int32_t cx, int32_t cy) {
    // Outside its own cells a tile counts as transparent, so one that grows or moves is marked
    // only in cells where the visible pixels differ.
    if (cx < p.col0 || cx >= p.col0 + p.cols || cy < p.row0 || cy >= p.row0 + p.rows) return empty_cell;
    return f.cell_digests[size_t(p.cells) + size_t(cy - p.row0) * size_t(p.cols) + size_t(cx - p.col0)];
  };
  // The unmatched draws between two matched ones. An old and a new tile that overlap are paired
  // in order and compared cell by cell over both; everything else marks its bounds.
  auto gap = [&](uint32_t a0, uint32_t a1, uint32_t b0, uint32_t b1) {
    std::vector<bool> paired_new(b1 - b0, false);
    uint32_t j = b0;
    for (uint32_t i = a0; i < a1; ++i) {
      const FrameDraw& p = before.draws[i];
      uint32_t k = j;
      if (p.cells >= 0)
        while (k < b1 && !(now.draws[k].cells >= 0 && !intersect(now.draws[k].bounds, p.bounds).empty())) ++k;
      // An old draw without a partner marks where it was. The position j stays as it is, so a
      // later old tile can still pair with the new tiles from there on.
      if (p.cells < 0 || k >= b1) {
        damage_add(out, p.bounds);
        continue;
      }
      const FrameDraw& q = now.draws[k];
      paired_new[k - b0] = true;
      // Moving past the partner keeps the pairs in drawing order and uses each new tile at most
      // once.
      j = k + 1;
      const int32_t c0 = std::min(p.col0, q.col0), c1 = std::max(p.col0 + p.cols, q.col0 + q.cols);
      const int32_t r0 = std::min(p.row0, q.row0), r1 = std::max(p.row0 + p.rows, q.row0 + q.rows);
      for (int32_t cy = r0; cy < r1; ++cy)
        for (int32_t cx = c0; cx < c1; ++cx) {
          if (cell_of(before, p, cx, cy) == cell_of(now, q, cx, cy)) continue;
          const int32_t x = cx * kTileCellWidth, y = cy * kTileCellHeight;
          damage_add(out, intersect({x, y, x + kTileCellWidth, y + kTileCellHeight}, unite(p.bounds, q.bounds)));
        }
    }
    for (uint32_t k = b0; k < b1; ++k)
      if (!paired_new[k - b0]) damage_add(out, now.draws[k].bounds);
  };
  uint32_t pa = 0, pb = 0;
  for (const auto& [i, k] : pairs) {
    gap(pa, i, pb, k);
    pa = i + 1, pb = k + 1;
  }
  // The draws after the last pair. Without any pairs, this one call compares both frames whole.
  gap(pa, static_cast<uint32_t>(before.draws.size()), pb, static_cast<uint32_t>(now.draws.size()));
  // A matched triangle has the same vertices but may sample texels that were rewritten, so its
  // bounds are marked from the atlas change alone.
  if (atlas_changed && !atlas_changed->empty())
    for (const FrameDraw& p : now.draws)
      if (!p.atlas_texels.empty() && !intersect(p.atlas_texels, *atlas_changed).empty()) damage_add(out, p.bounds);
  for (PixelRect& r : out) r = intersect(r, whole);
  std::erase_if(out, [](const PixelRect& r) { return r.empty(); });
  return out;
}

}  // namespace vesk_rhi
