// Teaching and finding shape templates. A pose's score is the mean over the template's edge
// points of the positive part of the dot product between the point's rotated gradient and the
// image's unit gradient there: 1 is a perfect fit, opposite polarity counts as 0.
#include "rizudurize/matching.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <nlohmann/json.hpp>
#include <numbers>

#include <immintrin.h>

#include "ops_internal.h"
#include "threads.h"

namespace rizudurize {
namespace {

using vesk_pal::fail;

// Teaches shape templates from a grey image, finds them again in RGBA frames and stores them as
// JSON. Training collects unit gradients at edge points around the region's centre on up to three
// levels, each half the size of the one before. Matching builds the same kind of pyramid for the
// frame, scores turned and scaled templates over the coarsest level on several threads, then
// follows the surviving candidates down to full resolution. Nearby duplicates are suppressed in
// score order at several stages. The gradient padding and the template's reach belong together:
// the coarse scoring reads without bounds checks and depends on both.
struct Sobel {
  int gx, gy;
};
// Reads all eight neighbours of a packed image, so x must lie in 1 to w - 2 and y in 1 to the
// height minus 2. The result is not scaled down: each component reaches at most 1020 in size.
inline Sobel sobel(const uint8_t* p, uint32_t w, uint32_t x, uint32_t y) {
  const uint8_t* up = p + uint64_t{y - 1} * w;
  const uint8_t* mid = up + w;
  const uint8_t* down = mid + w;
  int gx = (up[x + 1] + 2 * mid[x + 1] + down[x + 1]) - (up[x - 1] + 2 * mid[x - 1] + down[x - 1]);
  int gy = (down[x - 1] + 2 * down[x] + down[x + 1]) - (up[x - 1] + 2 * up[x] + up[x + 1]);
  return {gx, gy};
}

// One pyramid level's unit gradients, x and y in two planes, 0 where |G| < 16 and on the
// border. The planes carry `pad` zero pixels on every side: a template point outside the level
// then reads a zero and adds nothing, exactly as if it were skipped, so no point needs a check.
struct GradImage {
  // The size of the level without its padding; `stride` counts the padding on both sides.
  uint32_t w = 0, h = 0;
  int64_t pad = 0, stride = 0;
  std::vector<float> nx, ny;

  // Valid for x from -pad to w + pad - 1, and likewise for y. With w = 100 and pad = 24 the stride
  // is 148 and pixel (0, 0) sits at 24 * 148 + 24 = 3576.
  int64_t index(int64_t x, int64_t y) const { return (y + pad) * stride + x + pad; }
};

// Storing unit vectors removes contrast from the score: a faint edge and a strong one count alike
// once they pass the limit of 16. Levels under 3 pixels in either direction stay all zero, since
// no pixel there has a full neighbourhood.
GradImage gradients(const std::vector<uint8_t>& gray, uint32_t w, uint32_t h, int64_t pad) {
  GradImage out;
  out.w = w;
  out.h = h;
  out.pad = pad;
  out.stride = int64_t{w} + 2 * pad;
  const size_t cells = static_cast<size_t>(out.stride * (int64_t{h} + 2 * pad));
  out.nx.assign(cells, 0.0f);
  out.ny.assign(cells, 0.0f);
  if (w < 3 || h < 3) return out;
  for (uint32_t y = 1; y + 1 < h; ++y)
    for (uint32_t x = 1; x + 1 < w; ++x) {
      Sobel s = sobel(gray.data(), w, x, y);
      float m = std::sqrt(float(s.gx * s.gx + s.gy * s.gy));
      if (m >= 16) {
        out.nx[static_cast<size_t>(out.index(x, y))] = float(s.gx) / m;
        out.ny[static_cast<size_t>(out.index(x, y))] = float(s.gy) / m;
      }
    }
  return out;
}

// Features turned by an angle: whole-pixel offsets and turned gradients.
struct Rotated {
  std::vector<int32_t> ox, oy;
  std::vector<float> gx, gy;
  int32_t min_x = 0, max_x = 0, min_y = 0, max_y = 0;
};

// Turns about the template's centre. As y grows downwards, positive angles turn clockwise on the
// screen: a feature at (10, 0) goes to (0, 10) at 90 degrees. Offsets are rounded to whole pixels,
// while the gradients keep their unit length.
Rotated rotate(const std::vector<ShapeFeature>& f, double degrees) {
  double a = degrees * std::numbers::pi / 180.0;
  double c = std::cos(a), s = std::sin(a);
  Rotated r;
  r.ox.resize(f.size());
  r.oy.resize(f.size());
  r.gx.resize(f.size());
  r.gy.resize(f.size());
  for (size_t i = 0; i < f.size(); ++i) {
    r.ox[i] = static_cast<int32_t>(std::lround(f[i].x * c - f[i].y * s));
    r.oy[i] = static_cast<int32_t>(std::lround(f[i].x * s + f[i].y * c));
    r.gx[i] = static_cast<float>(f[i].gx * c - f[i].gy * s);
    r.gy[i] = static_cast<float>(f[i].gx * s + f[i].gy * c);
  }
  // An empty range has no minimum to dereference; without features the bounds stay 0.
  if (!f.empty()) {
    r.min_x = *std::min_element(r.ox.begin(), r.ox.end());
    r.max_x = *std::max_element(r.ox.begin(), r.ox.end());
    r.min_y = *std::min_element(r.oy.begin(), r.oy.end());
    r.max_y = *std::max_element(r.oy.begin(), r.oy.end());
  }
  return r;
}

// The score of the turned features with the centre at (x, y); points outside add nothing. A
// point still beyond the padding (a refinement near the edge) is skipped by hand.
float score_at(const GradImage& img, const Rotated& r, float inv_n, int64_t x, int64_t y) {
  float sum = 0;
  const size_t n = r.ox.size();
  const int64_t lo = -img.pad, hx = int64_t{img.w} + img.pad, hy = int64_t{img.h} + img.pad;
  const bool padded = x + r.min_x >= lo && x + r.max_x < hx && y + r.min_y >= lo && y + r.max_y < hy;
  for (size_t i = 0; i < n; ++i) {
    int64_t px = x + r.ox[i], py = y + r.oy[i];
    // Skipping the border pixels too changes nothing, because their gradients are zero. The points
    // skipped still count in `inv_n`, so a template that hangs over the edge scores lower.
    if (!padded && (px <= 0 || px >= int64_t{img.w} - 1 || py <= 0 || py >= int64_t{img.h} - 1)) continue;
    size_t at = static_cast<size_t>(img.index(px, py));
    float d = r.gx[i] * img.nx[at] + r.gy[i] * img.ny[at];
    sum += d > 0 ? d : 0;
  }
  return sum * inv_n;
}

// Positions are in pixels of the level that was searched, not of the full frame.
struct Candidate {
  double x, y, angle;
  float score;
};

// Half-open ranges for the template's centre; `step` is 1 or 2 pixels.
struct Window {
  int64_t x0, x1, y0, y1, step;
};

// Compiles a single function for AVX2 and FMA while the rest keeps the general target. Such a
// function may run only after the processor has been checked, as score_template_angles() does.
#define RIZU_FAST __attribute__((target("avx2,fma")))

// Eight neighbouring positions at once (all their points inside the level): the sums of the
// positive dot products, feature by feature, stopping once no lane can reach `need`.
RIZU_FAST void score_eight(const float* nx, const float* ny, const int32_t* off, const float* gx, const float* gy,
                           size_t n, float need, float* sums) {
  __m256 acc = _mm256_setzero_ps();
  const __m256 zero = _mm256_setzero_ps();
  size_t i = 0;
  while (i < n) {
    // The stopping test runs once per 16 features, which keeps its cost small beside the scoring.
    const size_t end = std::min(n, i + 16);
    for (; i < end; ++i) {
      __m256 vx = _mm256_loadu_ps(nx + off[i]);
      __m256 vy = _mm256_loadu_ps(ny + off[i]);
      __m256 d = _mm256_fmadd_ps(_mm256_set1_ps(gx[i]), vx, _mm256_mul_ps(_mm256_set1_ps(gy[i]), vy));
      acc = _mm256_add_ps(acc, _mm256_max_ps(d, zero));
    }
    // A remaining feature can add at most 1. With n = 60 and a need of about 33, after 48 features
    // 12 remain, so the loop ends if all eight sums are below about 21. The partial sums stored
    // then lie below the need and are rejected by the caller.
    __m256 best = _mm256_add_ps(acc, _mm256_set1_ps(float(n - i)));
    if (_mm256_movemask_ps(_mm256_cmp_ps(best, _mm256_set1_ps(need), _CMP_GE_OQ)) == 0) break;
  }
  _mm256_storeu_ps(sums, acc);
}

// The same one position at a time, for processors without AVX2 and FMA.
void score_one(const float* nx, const float* ny, const int32_t* off, const float* gx, const float* gy, size_t n,
               float need, float* sum_out) {
  float sum = 0;
  size_t i = 0;
  while (i < n) {
    const size_t end = std::min(n, i + 16);
    for (; i < end; ++i) {
      float d = gx[i] * nx[off[i]] + gy[i] * ny[off[i]];
      sum += d > 0 ? d : 0;
    }
    if (sum + float(n - i) < need) break;
  }
  *sum_out = sum;
}

// The coarse search's work for a run of angles: every window position scoring at least the
// threshold, angle by angle, rows then columns. Where every point of the turned template lies
// inside the level, eight neighbouring positions are scored together through precomputed
// offsets, and a position stops early once even perfect remaining points could not reach the
// threshold (each point adds at most 1): the same candidates come out.
std::vector<Candidate> score_template_angles(const GradImage& img, const std::vector<ShapeFeature>& features,
                                             std::span<const float> angles, const Window& win, float inv_n,
                                             float threshold) {
  const bool fast = detail::cpu_has_fast_path();
  std::vector<Candidate> out;
  const size_t n = features.size();
  // Slightly below the real threshold, so rounding in the sums cannot stop a position early that
  // would just pass. The exact decision is made in `take`.
  const float need = threshold * float(n) - 1e-3f;
  std::vector<int32_t> off(n);
  for (float a : angles) {
    Rotated r = rotate(features, a);
    // Turns a two-dimensional offset into a distance in the padded planes, so that a feature costs
    // one addition per position.
    for (size_t i = 0; i < n; ++i) off[i] = static_cast<int32_t>(int64_t{r.oy[i]} * img.stride + r.ox[i]);
    auto take = [&](int64_t x, int64_t y, float sum) {
      float s = sum * inv_n;
      if (s >= threshold) out.push_back({double(x), double(y), double(a), s});
    };
    // Eight positions cover 8 pixels at step 1 and 16 at step 2.
    const int64_t span = 8 * win.step;
    for (int64_t y = win.y0; y < win.y1; y += win.step) {
      int64_t x = win.x0;
      const float* nx = img.nx.data() + img.index(0, y);
      const float* ny = img.ny.data() + img.index(0, y);
      // Runs while a full group fits in the window. The remaining columns, or all of them on
      // processors without the fast path, go through score_one() below.
      for (; fast && x + span <= win.x1; x += span) {
        float sums[16];
        score_eight(nx + x, ny + x, off.data(), r.gx.data(), r.gy.data(), n, need, sums);
        // At step 2 both calls together score 16 adjacent pixels, and `take` then uses sums 0, 2,
        // 4 up to 14. The candidates therefore come out in the same left-to-right order as in the
        // scalar loop.
        if (win.step == 2) score_eight(nx + x + 8, ny + x + 8, off.data(), r.gx.data(), r.gy.data(), n, need, sums + 8);
        for (int k = 0; k < 8; ++k) take(x + k * win.step, y, sums[k * win.step]);
      }
      for (; x < win.x1; x += win.step) {
        float sum;
        score_one(nx + x, ny + x, off.data(), r.gx.data(), r.gy.data(), n, need, &sum);
        take(x, y, sum);
      }
    }
  }
  return out;
}

// The position is in pixels of the level the pose was refined on, so it must be doubled before
// going one level down.
struct Refined {
  int64_t x, y;
  double angle;
  float score;
};

// Best pose over angles a − w … a + w in steps of d and positions within ±e (ties keep the first).
Refined refine(const GradImage& img, const std::vector<ShapeFeature>& f, float inv_n, int64_t x, int64_t y,
               double a, double w, double d, int e) {
  // Scores are never negative, so starting at -1 makes the first pose tried replace this one even
  // if it scores 0.
  Refined best{x, y, a, -1.0f};
  // The small addend keeps the last angle when the division comes out just under a whole number.
  // With w = 3 and d = 0.5 there are 12 steps and so 13 angles; with e = 2 each is tried at 25
  // positions.
  const int steps = static_cast<int>(std::floor((2 * w + 0.0001) / d));
  for (int i = 0; i <= steps; ++i) {
    double t = a - w + i * d;
    Rotated r = rotate(f, t);
    for (int dy = -e; dy <= e; ++dy)
      for (int dx = -e; dx <= e; ++dx) {
        float s = score_at(img, r, inv_n, x + dx, y + dy);
        if (s > best.score) best = {x + dx, y + dy, t, s};
      }
  }
  return best;
}

// The peak of a parabola through three neighbouring scores, as a fraction of the step between
// them. For 0.8, 0.9 and 0.86 the result is -0.03 / -0.14, about 0.21 towards the higher
// neighbour. Three scores nearly on a line have no peak and give 0.
double parabola(double minus, double mid, double plus) {
  double den = minus - 2 * mid + plus;
  if (std::fabs(den) < 1e-6) return 0;
  return std::clamp((minus - plus) * 0.5 / den, -0.5, 0.5);
}

// Scans the crop that starts at (x, y), leaving out its outermost pixels so that the gradients use
// nothing from outside it. Positions are stored relative to the crop's centre, because rotate()
// turns about the origin: in a crop 21 wide, column 1 becomes -9. `strength` is cleared and filled
// in step with the result.
std::vector<ShapeFeature> extract_features(const std::vector<uint8_t>& img, uint32_t iw, uint32_t x, uint32_t y,
                                           uint32_t cw, uint32_t ch, float threshold,
                                           std::vector<float>& strength) {
  std::vector<ShapeFeature> out;
  strength.clear();
  if (cw <= 2 || ch <= 2) return out;
  const float cx = (float(cw) - 1) * 0.5f, cy = (float(ch) - 1) * 0.5f;
  for (uint32_t r = 1; r + 2 <= ch; ++r)
    for (uint32_t j = 1; j + 2 <= cw; ++j) {
      Sobel s = sobel(img.data(), iw, x + j, y + r);
      float m = std::sqrt(float(s.gx * s.gx + s.gy * s.gy));
      if (m >= threshold) {
        out.push_back({float(j) - cx, float(r) - cy, float(s.gx) / m, float(s.gy) / m});
        strength.push_back(m);
      }
    }
  return out;
}

float dist2(double ax, double ay, double bx, double by) {
  return static_cast<float>((ax - bx) * (ax - bx) + (ay - by) * (ay - by));
}

// Greedy suppression in score order; `radius2(i, j)` is the squared distance below which a
// match j is dropped beside the kept match i.
template <class T, class Radius>
std::vector<T> suppress(std::vector<T> items, size_t limit, Radius&& radius2) {
  // The sort is stable, so equal scores keep the order in which they were found and the outcome is
  // repeatable.
  std::stable_sort(items.begin(), items.end(), [](const T& a, const T& b) { return a.score > b.score; });
  std::vector<T> kept;
  for (const auto& it : items) {
    if (kept.size() >= limit) break;
    bool near = false;
    for (const auto& k : kept)
      if (dist2(it.x, it.y, k.x, k.y) < radius2(k, it)) {
        near = true;
        break;
      }
    if (!near) kept.push_back(it);
  }
  return kept;
}

// Sorts in reading order: horizontal bands first, then left to right. With a band of 48, y = 10
// and y = 40 share a row and y = 50 starts the next. Fixed bands keep the order consistent for the
// sort; comparing y differences with a tolerance would not be transitive.
void order_by_rows(std::vector<ShapeMatch>& v, double band) {
  std::stable_sort(v.begin(), v.end(), [&](const ShapeMatch& a, const ShapeMatch& b) {
    double ra = std::floor(a.y / band), rb = std::floor(b.y / band);
    if (ra != rb) return ra < rb;
    return a.x < b.x;
  });
}

}  // namespace

// `gray` must be packed, one byte per pixel. A successful result has at least one level, but a
// flat region leaves that level with few features or none, and match_template() passes over a
// template whose first level is empty.
FrameResult<PyramidShapeTemplate> train_shape_template(std::span<const uint8_t> gray, uint32_t width,
                                                       uint32_t height, const Roi& region) {
  if (auto ok = check_roi(region, width, height); !ok) return fail(ok.error());
  if (gray.size() < uint64_t{width} * height)
    return fail(FrameError{FrameError::BufferTooSmall, gray.size(), uint64_t{width} * height});
  // The most features kept on each level, from full size to quarter size.
  static constexpr size_t kBudget[] = {220, 110, 60};
  PyramidShapeTemplate t;
  t.width = region.width;
  t.height = region.height;
  std::vector<uint8_t> img(gray.begin(), gray.begin() + static_cast<ptrdiff_t>(uint64_t{width} * height));
  uint32_t iw = width, ih = height;
  Roi r = region;
  std::vector<float> strength;
  for (int level = 0; level < 3; ++level) {
    // Coarser levels are optional: once image or region gets too small to carry shape, the
    // template ends with the levels it has.
    if (level > 0 && (iw < 24 || ih < 24 || r.width < 12 || r.height < 12)) break;
    // The comparison protects the unsigned subtraction. A crop of size 0 makes extract_features()
    // return nothing.
    uint32_t cw = r.x < iw ? std::min(iw - r.x, r.width) : 0;
    uint32_t ch = r.y < ih ? std::min(ih - r.y, r.height) : 0;
    // Starts with strong edges and lowers the limit for regions of low contrast. With 15 or fewer
    // points the crop is scanned again at 21, and if 11 or fewer are found, once more at 10; each
    // scan replaces the earlier result.
    std::vector<ShapeFeature> cand = extract_features(img, iw, r.x, r.y, cw, ch, 42, strength);
    if (cand.size() <= 15) cand = extract_features(img, iw, r.x, r.y, cw, ch, 21, strength);
    if (cand.size() <= 11) cand = extract_features(img, iw, r.x, r.y, cw, ch, 10, strength);
    ShapeTemplate lt{cw, ch, {}, (float(cw) - 1) * 0.5f, (float(ch) - 1) * 0.5f};
    if (cand.empty()) {
      if (level == 0) t.levels.push_back(lt);
      break;
    }
    // Takes every v-th candidate to thin them evenly in scan order: 660 candidates on level 0 give
    // v = 3 and 220 features. With fewer candidates than the budget v is 1 and all are kept.
    size_t v = std::max<size_t>(cand.size() / kBudget[level], 1);
    for (size_t i = 0; i < cand.size() && lt.features.size() < kBudget[level]; i += v) lt.features.push_back(cand[i]);
    // Fewer than 8 points say too little about a shape to search with, so the pyramid ends above
    // this level. Level 0 is stored even then, which keeps the list of levels from being empty.
    if (lt.features.size() < 8) {
      if (level == 0) t.levels.push_back(std::move(lt));
      break;
    }
    t.levels.push_back(std::move(lt));
    Halved half = downsample_half(img, iw, ih);
    img = std::move(half.pixels);
    iw = half.width;
    ih = half.height;
    r = Roi{r.x >> 1, r.y >> 1, std::max(r.width / 2, 1u), std::max(r.height / 2, 1u)};
  }
  return t;
}

// Limits the range to 0.4 to 2.5 and lists the scales in ascending order, which match_template()
// uses to find the largest one. A range from 1.0 to 1.1 with step 0.05 gives three scales.
std::vector<float> match_scales(const MatchParams& p) {
  std::vector<float> out;
  float s_min = std::clamp(p.scale_min, 0.4f, 2.5f);
  float s_max = std::min(std::max(p.scale_max, s_min), 2.5f);
  // A NaN maximum yields no scales, so the search finds nothing.
  if (std::isnan(p.scale_max)) return out;
  if (std::fabs(s_max - s_min) < 0.001f) return {s_min};
  // Steps below 0.02, NaN included, become 0.02, so the loop ends after a bounded number of
  // scales.
  float step = p.scale_step >= 0.02f ? p.scale_step : 0.02f;
  for (int i = 0;; ++i) {
    // Computed from the index, not by repeated addition, so rounding errors do not build up.
    float s = s_min + float(i) * step;
    if (!(s <= s_max + 0.0001f)) break;
    out.push_back(s);
  }
  return out;
}

// The start angle is always in the list, even for an empty or reversed range. From -20 to 20 the
// step is 4 and both ends are included, 11 angles in all.
std::vector<float> match_coarse_angles(const MatchParams& p) {
  float range = std::max(p.angle_end - p.angle_start, 0.0f);
  // For a full circle the end is left out, since it is the same pose as the start: 0 to 360 in
  // steps of 6 gives 60 angles, the last being 354.
  float end = range < 359.5f ? p.angle_end + 0.0001f : p.angle_end - 0.001f;
  float step = range < 180 ? 4.0f : 6.0f;
  std::vector<float> out{p.angle_start};
  for (int i = 1;; ++i) {
    float a = p.angle_start + float(i) * step;
    if (!(a <= end)) break;
    out.push_back(a);
  }
  return out;
}

// The coarse pass is more lenient than the final score, as its positions and angles lie on a rough
// grid. A minimum score of 0.7 gives 0.476; 0.4 is raised to 0.32 and 0.9 is held at 0.55.
float match_coarse_threshold(float min_score) { return std::min(std::max(0.68f * min_score, 0.32f), 0.55f); }

FrameResult<std::vector<ShapeMatch>> match_template(std::span<const uint8_t> rgba, uint32_t width, uint32_t height,
                                                    const std::vector<NamedPartTemplate>& templates,
                                                    const MatchParams& p) {
  std::vector<ShapeMatch> all;
  if (templates.empty() || p.max_matches == 0) return all;
  auto bad = [](const char* what) {
    FrameError e{FrameError::InvalidParameter};
    e.text = what;
    return fail(e);
  };
  // NaN passes through a clamp unchanged, so it is refused before the scales are built.
  if (std::isnan(p.scale_min)) return bad("scale_min is not a number");
  // An infinite end would keep the loop in match_coarse_angles() from stopping, so this test has
  // to come before that call.
  if (!std::isfinite(p.angle_start) || !std::isfinite(p.angle_end)) return bad("the angle range is not finite");

  std::vector<uint8_t> gray(uint64_t{width} * height, 0);
  // Converts the pixels for which all four bytes exist; the rest stay black. The weights 77, 150
  // and 29 add up to 256, so white remains 255 after the shift.
  const uint64_t whole = std::min<uint64_t>(uint64_t{width} * height, rgba.size() / 4);
  for (uint64_t i = 0; i < whole; ++i)
    gray[i] = static_cast<uint8_t>((77 * rgba[4 * i] + 150 * rgba[4 * i + 1] + 29 * rgba[4 * i + 2]) >> 8);

  const std::vector<float> scales = match_scales(p);
  const std::vector<float> angles = match_coarse_angles(p);
  // Must agree with the step chosen in match_coarse_angles(): the refinement searches this far to
  // both sides, which covers the gap between neighbouring coarse angles.
  const float coarse_step = std::max(p.angle_end - p.angle_start, 0.0f) < 180 ? 4.0f : 6.0f;
  const float threshold = match_coarse_threshold(p.min_score);

  // The image pyramid, as deep as the deepest template needs, shared by all templates and
  // scales; each level is padded by the largest turned template's reach there (plus the eight
  // lanes and the refinement's steps).
  size_t depth = 0;
  // The largest distance of a feature from its centre on each level, at the largest scale. It does
  // not depend on the angle, so one padding serves all turns.
  std::array<double, 3> reach{};
  for (const auto& named : templates)
    for (size_t l = 0; l < std::min<size_t>(named.shape.levels.size(), 3); ++l) {
      depth = std::max(depth, l + 1);
      for (const auto& f : named.shape.levels[l].features)
        reach[l] = std::max(reach[l], std::hypot(double(f.x), double(f.y)) * (scales.empty() ? 1.0 : double(scales.back())));
    }
  std::vector<GradImage> pyramid;
  {
    std::vector<uint8_t> img = gray;
    uint32_t w = width, h = height;
    for (size_t l = 0; l < depth; ++l) {
      if (l > 0) {
        // Uses the same halving as training, so that template and frame are blurred alike on each
        // level.
        Halved half = downsample_half(img, w, h);
        img = std::move(half.pixels);
        w = half.width;
        h = half.height;
      }
      pyramid.push_back(gradients(img, w, h, static_cast<int64_t>(std::ceil(reach[l])) + 24));
    }
  }

  for (const auto& named : templates) {
    for (float s : scales) {
      // A copy, because scaling changes it and the next scale must start from the taught shape
      // again.
      PyramidShapeTemplate t = named.shape;
      float tw = float(t.width), th = float(t.height);
      if (std::fabs(s - 1.0f) > 0.0001f) {
        // Scaled sizes are rounded and kept at 4 pixels or more; 40 at scale 1.25 becomes 50.
        // Feature positions are multiplied without rounding, and their gradient directions are
        // unaffected by scale.
        auto scaled = [&](uint32_t v) { return std::max<uint32_t>(static_cast<uint32_t>(std::lround(double(v) * s)), 4); };
        for (auto& level : t.levels) {
          for (auto& f : level.features) {
            f.x *= s;
            f.y *= s;
          }
          level.origin_x *= s;
          level.origin_y *= s;
          level.width = scaled(level.width);
          level.height = scaled(level.height);
        }
        tw = float(scaled(t.width));
        th = float(scaled(t.height));
      }
      if (width < 8 || height < 8 || t.levels.empty() || t.levels[0].features.empty()) continue;
      Roi region{0, 0, width, height};
      if (p.use_region) {
        if (auto ok = check_roi(p.region, width, height); !ok) return fail(ok.error());
        region = p.region;
      }
      const size_t levels = std::min<size_t>(t.levels.size(), 3);
      // The index of the coarsest level the template has, where the search starts.
      const size_t k = levels - 1;
      const GradImage& top = pyramid[k];
      const auto& top_features = t.levels[k].features;
      if (top_features.empty()) continue;
      // The region in pixels of the coarsest level, shifted right once per halving: x from 100 to
      // 300 becomes 25 to 75 at k = 2. It bounds the template's centre, so the template itself may
      // reach beyond the region. With fewer than three levels the search runs on a larger image
      // and tests every second position.
      Window win{region.x >> k, std::min<int64_t>(top.w, (int64_t{region.x} + region.width) >> k),
                 region.y >> k, std::min<int64_t>(top.h, (int64_t{region.y} + region.height) >> k),
                 levels < 3 ? 2 : 1};
      const float top_inv = 1.0f / float(top_features.size());

      // The angle list is never empty, so there is at least one chunk to divide by.
      uint32_t chunks = static_cast<uint32_t>(std::min<size_t>(angles.size(), 4));
      // Rounded up so that no angle is left over. Five angles in four chunks give 2, 2, 1 and an
      // empty last one, which the `from < to` test below skips.
      size_t per = (angles.size() + chunks - 1) / chunks;
      std::vector<std::vector<Candidate>> found(chunks);
      // A chunk writes to its own entry of `found`, so no lock is needed. Joining the entries in
      // chunk order gives the same list as a single thread would.
      detail::run_chunks(chunks, [&](uint32_t i) {
        size_t from = i * per, to = std::min(angles.size(), from + per);
        if (from < to)
          found[i] = score_template_angles(top, top_features, std::span<const float>(angles).subspan(from, to - from),
                                           win, top_inv, threshold);
      });
      std::vector<Candidate> cands;
      for (auto& f : found) cands.insert(cands.end(), f.begin(), f.end());
      // Angles are not compared, so among poses of different angles around one spot the
      // best-scoring one survives.
      const double r_top = std::max(0.42 * std::min(t.levels[k].width, t.levels[k].height), 4.0);
      // Keeps several times more candidates than requested, because the refinement can change
      // their ranking.
      cands = suppress(std::move(cands), std::max<size_t>(4 * size_t{p.max_matches}, 32),
                       [&](const Candidate&, const Candidate&) { return float(r_top * r_top); });

      const auto& base = t.levels[0].features;
      const float inv0 = 1.0f / float(base.size());
      std::vector<ShapeMatch> mine;
      for (const Candidate& c : cands) {
        Refined best{static_cast<int64_t>(c.x), static_cast<int64_t>(c.y), c.angle, c.score};
        // With a single level there is no finer one to descend to, so the coarse pose is refined
        // where it was found.
        if (levels == 1) {
          best = refine(pyramid[0], base, inv0, best.x, best.y, best.angle, 3.0, 0.5, 2);
        } else {
          // Counts from k - 1 down to 0 and doubles the position at each step. From (40, 30) on
          // level 2 the search continues around (80, 60) on level 1 and then around twice the best
          // position found there. Angles narrow from steps of 2 degrees to 0.5.
          for (size_t l = k; l-- > 0;) {
            const auto& f = t.levels[l].features;
            if (f.empty()) break;
            bool finest = l == 0;
            best = refine(pyramid[l], f, 1.0f / float(f.size()), best.x * 2, best.y * 2, best.angle,
                          finest ? 2.5 : coarse_step, finest ? 0.5 : 2.0, finest ? 2 : 3);
          }
        }
        // Only here does the caller's minimum apply, to the score at full resolution.
        if (best.score < p.min_score) continue;
        const GradImage& g0 = pyramid[0];
        Rotated r = rotate(base, best.angle);
        // Compares the best pose with its direct neighbours to place the match between pixels, by
        // at most half a pixel.
        double sx = parabola(score_at(g0, r, inv0, best.x - 1, best.y), best.score, score_at(g0, r, inv0, best.x + 1, best.y));
        double sy = parabola(score_at(g0, r, inv0, best.x, best.y - 1), best.score, score_at(g0, r, inv0, best.x, best.y + 1));
        // The neighbours are half a degree apart, so the fraction is halved to give degrees, at
        // most 0.25 either way.
        double sa = 0.5 * parabola(score_at(g0, rotate(base, best.angle - 0.5), inv0, best.x, best.y), best.score,
                                   score_at(g0, rotate(base, best.angle + 0.5), inv0, best.x, best.y));
        double angle = std::fmod(best.angle + sa, 360.0);
        if (angle < 0) angle += 360.0;
        // Adding 360 to a tiny negative angle can round to exactly 360; this keeps the result in 0
        // up to but not including 360.
        if (angle >= 360.0) angle = 0;
        mine.push_back({named.name, double(best.x) + sx, double(best.y) + sy, angle, s, tw, th, best.score});
      }
      // In full-resolution pixels: an 80 × 40 template with overlap 0.5 keeps its matches 20
      // pixels apart, and the distance never drops below 12.
      const double r = std::max(double(std::min(tw, th)) * p.overlap, 12.0);
      mine = suppress(std::move(mine), p.max_matches, [&](const ShapeMatch&, const ShapeMatch&) { return float(r * r); });
      order_by_rows(mine, std::max(double(th) * 0.5, 24.0));
      all.insert(all.end(), mine.begin(), mine.end());
    }
  }
  // Matches of different templates and scales now compete with each other. The smaller of the two
  // radii decides, so a small part beside a large one is not swallowed by the larger radius.
  auto radius = [&](const ShapeMatch& m) { return std::max(double(std::min(m.width, m.height)) * p.overlap, 12.0); };
  all = suppress(std::move(all), p.max_matches, [&](const ShapeMatch& a, const ShapeMatch& b) {
    double rr = std::min(radius(a), radius(b));
    return float(rr * rr);
  });
  // The final list is in reading order, so its first entry need not be the best match.
  order_by_rows(all, 48);
  return all;
}

std::string template_library_to_json(const TemplateLibrary& lib) {
  using nlohmann::json;
  json out{{"templates", json::array()}};
  for (const auto& t : lib.templates) {
    json levels = json::array();
    for (const auto& l : t.shape.levels) {
      json f = json::array();
      // Four bare numbers in the order x, y, gx, gy; template_library_from_json() reads them back
      // by position.
      for (const auto& p : l.features) f.push_back({p.x, p.y, p.gx, p.gy});
      levels.push_back({{"width", l.width}, {"height", l.height}, {"features", f}, {"origin_x", l.origin_x},
                        {"origin_y", l.origin_y}});
    }
    out["templates"].push_back(
        {{"name", t.name}, {"template", {{"width", t.shape.width}, {"height", t.shape.height}, {"levels", levels}}}});
  }
  return out.dump();
}

// Accepts a library as a whole or not at all: one malformed entry fails the call. Keys are tested
// with contains() before they are read, because indexing a const JSON object requires the key to
// exist.
vesk_pal::Result<TemplateLibrary> template_library_from_json(std::string_view text) {
  using nlohmann::json;
  // Parses without exceptions; malformed text gives a discarded value, which the is_object() test
  // below refuses.
  json j = json::parse(text, nullptr, false);
  const char* bad = "template file is not a template library";
  if (!j.is_object() || !j.contains("templates") || !j["templates"].is_array()) return fail(bad);
  TemplateLibrary lib;
  auto u32 = [](const json& v, const char* key, uint32_t& out) {
    // Refuses negative numbers and fractions by type, and the range test refuses values that would
    // be cut off in 32 bits.
    if (!v.contains(key) || !v[key].is_number_unsigned()) return false;
    auto n = v[key].get<uint64_t>();
    if (n > UINT32_MAX) return false;
    out = static_cast<uint32_t>(n);
    return true;
  };
  // Positions and gradients of a taught template stay small; a file may say anything.
  auto f32 = [](const json& v, float& out) {
    if (!v.is_number()) return false;
    out = v.get<float>();
    return std::isfinite(out) && std::fabs(out) <= 1e6f;
  };
  for (const auto& t : j["templates"]) {
    if (!t.is_object() || !t.contains("name") || !t["name"].is_string() || !t.contains("template")) return fail(bad);
    const json& tp = t["template"];
    NamedPartTemplate named;
    named.name = t["name"].get<std::string>();
    // One to three levels are accepted, the same number that train_shape_template() can produce.
    if (!tp.is_object() || !u32(tp, "width", named.shape.width) || !u32(tp, "height", named.shape.height) ||
        !tp.contains("levels") || !tp["levels"].is_array() || tp["levels"].empty() || tp["levels"].size() > 3)
      return fail(bad);
    for (const auto& l : tp["levels"]) {
      ShapeTemplate st;
      if (!l.is_object() || !u32(l, "width", st.width) || !u32(l, "height", st.height) || !l.contains("features") ||
          !l["features"].is_array() || !l.contains("origin_x") || !l.contains("origin_y") ||
          !f32(l["origin_x"], st.origin_x) || !f32(l["origin_y"], st.origin_y))
        return fail(bad);
      // An empty feature list is accepted, since training can produce one for a flat region.
      for (const auto& f : l["features"]) {
        ShapeFeature sf;
        if (!f.is_array() || f.size() != 4 || !f32(f[0], sf.x) || !f32(f[1], sf.y) || !f32(f[2], sf.gx) ||
            !f32(f[3], sf.gy))
          return fail(bad);
        st.features.push_back(sf);
      }
      named.shape.levels.push_back(std::move(st));
    }
    lib.templates.push_back(std::move(named));
  }
  return lib;
}

}  // namespace rizudurize
