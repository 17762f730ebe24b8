// Hand gestures without a landmark model: a skin-colour mask sampled on an 80 × 80 grid inside
// the frame's central region, cleaned, split into regions, and the largest one read as an "OK"
// ring (a hole) or as raised fingers (runs across five rows); and the debounce that turns
// per-frame guesses into one stable gesture.
#include <algorithm>
#include <vector>

#include "rizudurize/frame.h"
#include "vesk-runtime/form_services.h"

namespace vesk_runtime {

namespace {

constexpr int kGrid = 80;
constexpr int kMinRegion = 228, kMaxRegion = 4608;  // about 3.6 % and 72 % of the grid

// All values are in grid cells, not frame pixels. The box covers x from min_x up to but not
// including min_x + width, and y likewise; cx and cy are the mean position of the region's cells.
struct Region {
  int min_x = 0, min_y = 0, width = 0, height = 0;
  double cx = 0, cy = 0;
  int count = 0;
};

// Each cell is decided by one sampled pixel, with no averaging. The buffer must hold w * h * 4
// bytes, which skin_gesture checks before it calls this.
std::vector<uint8_t> skin_mask(std::span<const uint8_t> rgba, uint32_t w, uint32_t h) {
  const uint32_t x0 = static_cast<uint32_t>(0.21f * static_cast<float>(w));
  const uint32_t y0 = static_cast<uint32_t>(0.23f * static_cast<float>(h));
  // At least 16 pixels, but cut at the frame's edge. A width of 640 gives x0 = 134 and rw = 371.
  const uint32_t rw = std::min(std::max(static_cast<uint32_t>(0.58f * static_cast<float>(w)), 16u), w - x0);
  const uint32_t rh = std::min(std::max(static_cast<uint32_t>(0.54f * static_cast<float>(h)), 16u), h - y0);
  std::vector<uint8_t> mask(kGrid * kGrid, 0);
  for (uint32_t i = 0; i < kGrid; ++i)
    for (uint32_t j = 0; j < kGrid; ++j) {
      // Since j is at most 79, j * rw / kGrid stays below rw and px stays inside the frame: with
      // x0 = 134 and rw = 371 the last column reads pixel 500. A span under 80 pixels makes
      // neighbouring cells share a pixel.
      const uint32_t px = x0 + j * rw / kGrid, py = y0 + i * rh / kGrid;
      const uint8_t* p = rgba.data() + 4 * (uint64_t{py} * w + px);
      const float r = p[0], g = p[1], b = p[2];
      // Full-range BT.601 chroma, where any grey gives 128 for both. The pixel 200, 140, 110 gives
      // cb of about 103 and cr of about 160, so it passes the test below.
      const float cb = 128.0f - 0.168736f * r - 0.331264f * g + 0.5f * b;
      const float cr = 128.0f + 0.5f * r - 0.418688f * g - 0.081312f * b;
      const bool skin = cb >= 77 && cb <= 127 && r - g > 8 && r > g && r > b && r > 60 && cr >= 133 && cr <= 173;
      mask[i * kGrid + j] = skin ? 255 : 0;
    }
  return mask;
}

// Opening comes first so that specks are gone before closing fills gaps; the other way round,
// closing could join specks to the hand. If either step fails the mask is all zero, which gives no
// region.
std::vector<uint8_t> clean(std::vector<uint8_t> mask) {
  rizudurize::VisionFrame f = rizudurize::VisionFrame::gray(std::move(mask), kGrid, kGrid);
  auto opened = rizudurize::morph_open(f);
  auto closed = opened ? rizudurize::morph_close(*opened) : opened;
  if (!closed) return std::vector<uint8_t>(kGrid * kGrid, 0);
  return std::vector<uint8_t>(closed->pixels.begin(), closed->pixels.end());
}

// Flood fill of `value` cells from (x, y) inside the box, 4-connected: each cell reached is set
// to `mark` and handed to `visit`.
template <class Visit>
void flood(std::vector<uint8_t>& cells, int box_x, int box_y, int box_w, int box_h, int stride, int x, int y,
           uint8_t value, uint8_t mark, Visit visit) {
  std::vector<std::pair<int, int>> stack{{x, y}};
  // Cells are marked when pushed, not when popped, so none is stacked or visited twice. This needs
  // mark to differ from value, and the caller must have checked that the start cell holds value.
  cells[y * stride + x] = mark;
  while (!stack.empty()) {
    auto [cx, cy] = stack.back();
    stack.pop_back();
    visit(cx, cy);
    const std::pair<int, int> next[] = {{cx + 1, cy}, {cx - 1, cy}, {cx, cy + 1}, {cx, cy - 1}};
    for (auto [nx, ny] : next) {
      if (nx < box_x || ny < box_y || nx >= box_x + box_w || ny >= box_y + box_h) continue;
      uint8_t& c = cells[ny * stride + nx];
      if (c != value) continue;
      c = mark;
      stack.push_back({nx, ny});
    }
  }
}

std::vector<Region> regions_of(const std::vector<uint8_t>& mask) {
  std::vector<uint8_t> seen(mask.size());
  // In seen, 0 is background, 1 a skin cell not yet reached and 2 one already counted in a region.
  for (size_t i = 0; i < mask.size(); ++i) seen[i] = mask[i] ? 1 : 0;
  std::vector<Region> out;
  for (int y = 0; y < kGrid; ++y)
    for (int x = 0; x < kGrid; ++x) {
      if (seen[y * kGrid + x] != 1) continue;
      int min_x = x, max_x = x, min_y = y, max_y = y, count = 0;
      double sx = 0, sy = 0;
      flood(seen, 0, 0, kGrid, kGrid, kGrid, x, y, 1, 2, [&](int cx, int cy) {
        min_x = std::min(min_x, cx), max_x = std::max(max_x, cx);
        min_y = std::min(min_y, cy), max_y = std::max(max_y, cy);
        sx += cx, sy += cy;
        ++count;
      });
      if (count < kMinRegion || count > kMaxRegion) continue;
      out.push_back({min_x, min_y, max_x - min_x + 1, max_y - min_y + 1, sx / count, sy / count, count});
    }
  // Largest first, because skin_gesture compares the first two and reads the first. Equal counts
  // are ordered by top and then left edge, so the choice does not depend on scan details.
  std::stable_sort(out.begin(), out.end(), [](const Region& a, const Region& b) {
    if (a.count != b.count) return a.count > b.count;
    if (a.min_y != b.min_y) return a.min_y < b.min_y;
    return a.min_x < b.min_x;
  });
  return out;
}

// Counts enclosed background cells, not separate holes. The background inside the box is set to 1,
// everything reachable from the box's border is erased, and what remains is enclosed: a closed
// ring around a 6 × 6 gap returns 36. The fill does not step diagonally, so a ring whose cells
// touch only at corners still counts as closed.
int holes_in(const std::vector<uint8_t>& mask, const Region& c) {
  std::vector<uint8_t> cells(mask.size(), 0);
  for (int y = c.min_y; y < c.min_y + c.height; ++y)
    for (int x = c.min_x; x < c.min_x + c.width; ++x) cells[y * kGrid + x] = mask[y * kGrid + x] ? 0 : 1;
  auto from = [&](int x, int y) {
    if (cells[y * kGrid + x] == 1) flood(cells, c.min_x, c.min_y, c.width, c.height, kGrid, x, y, 1, 0, [](int, int) {});
  };
  for (int x = c.min_x; x < c.min_x + c.width; ++x) from(x, c.min_y), from(x, c.min_y + c.height - 1);
  for (int y = c.min_y; y < c.min_y + c.height; ++y) from(c.min_x, y), from(c.min_x + c.width - 1, y);
  return static_cast<int>(std::count(cells.begin(), cells.end(), uint8_t{1}));
}

int finger_count(const std::vector<uint8_t>& mask, const Region& c) {
  int best = 0;
  for (int p : {18, 24, 30, 36, 42}) {
    // The rows lie in the upper part of the box, as y grows downwards. With min_y = 20 and height
    // = 50 they are 29, 32, 35, 38 and 41. The best row wins, since a short finger may miss the
    // higher ones.
    const int y = c.min_y + p * c.height / 100;
    if (y >= kGrid) continue;
    int runs = 0, run = 0;
    // One step past the box closes a run that touches its right edge. The bound is tested before
    // the mask, so that extra column is not read.
    for (int x = c.min_x; x <= c.min_x + c.width; ++x) {
      const bool on = x < c.min_x + c.width && mask[y * kGrid + x] != 0;
      if (on) {
        ++run;
        continue;
      }
      // A run one cell wide is ignored as noise.
      if (run >= 2) ++runs;
      run = 0;
    }
    best = std::max(best, runs);
  }
  return best;
}

}  // namespace

RawGesture skin_gesture(std::span<const uint8_t> rgba, uint32_t width, uint32_t height, uint64_t seq, uint64_t t_ns) {
  RawGesture g{seq, t_ns, 0, 0, 255, 0};
  // This also guards the unchecked pixel reads in skin_mask; the size is computed in 64 bits so
  // that it cannot wrap.
  if (width <= 31 || height <= 31 || rgba.size() < uint64_t{width} * height * 4) return g;
  const std::vector<uint8_t> mask = clean(skin_mask(rgba, width, height));
  const std::vector<Region> regions = regions_of(mask);
  if (regions.empty()) return g;
  // A second region of at least 45 % of the largest makes the frame ambiguous, and no code is read
  // from it. With 1000 cells in the first, 450 in the second gives kind 2, while 449 lets the
  // first be read alone.
  if (regions.size() >= 2 && regions[1].count * 100 >= regions[0].count * 45) {
    g.kind = 2;
    return g;
  }
  const Region& c = regions[0];
  g.kind = 1;
  if (c.width >= 8 && c.height >= 8) {
    const int holes = holes_in(mask, c);
    // The enclosed area must be 2 % to 30 % of the region's own cells: 20 to 300 for a region of
    // 1000. Anything outside that range falls through to the finger count.
    if (c.count * 2 <= holes * 100 && holes * 100 <= c.count * 30) {
      g.confidence = 0.92f;
      g.code = 0;
      return g;
    }
  }
  const int n = finger_count(mask, c);
  if (n == 0) return g;
  static constexpr float kConfidence[] = {0, 0.88f, 0.89f, 0.89f, 0.89f, 0.9f};
  // The clamp also keeps the index inside kConfidence: seven runs read as five.
  g.code = static_cast<uint8_t>(std::min(n, 5));
  g.confidence = kConfidence[g.code];
  return g;
}

rizudurize::GestureHoldFilter gesture_debounce_new() {
  rizudurize::GestureHoldFilter d;
  d.last = rizudurize::kGestureNone;
  d.since = 0;
  d.hold = 220'000'000;
  // Below every confidence skin_gesture gives along with a code, which run from 0.88 to 0.92.
  d.min_confidence = 0.8f;
  d.fired = false;
  return d;
}

// The filter carries its state from one call to the next, so one stream of frames needs one
// filter. Nothing is returned for a frame on which the filter does not fire.
std::optional<uint8_t> gesture_debounce(rizudurize::GestureHoldFilter& debounce, const RawGesture& g) {
  const rizudurize::GestureEvent e{g.seq, g.t_ns, g.confidence, g.kind, g.code, g.suppressed};
  if (auto fired = debounce.update(e)) return fired->gesture;
  return std::nullopt;
}

}  // namespace vesk_runtime
