// Blur and shadow: box radii from sigma, the three-pass box blur, the per-thread cache of blurred
// shapes and the compositing of effect results.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <unordered_map>

#include "internal.h"
#include "vesk-render/effects.h"

namespace vesk_render {

// Picks three box widths, d or d + 1 in radius, whose combined spread comes close to a Gaussian of
// this sigma. Sigma 2: b = 4, made odd w = 3, d = 1, the quotient 1.5 rounds to m = 2, so the
// radii are {1, 1, 2}.
std::array<uint64_t, 3> box_radii_for_sigma(float sigma) {
  // The negated comparison also catches NaN. Zero radii mean no blur, since box_blur skips a
  // radius of 0.
  if (!(sigma >= 0.3f) || !std::isfinite(sigma)) return {0, 0, 0};
  // The cap bounds the work and the tables: at 532 the radii are {531, 531, 532}.
  double x = std::min(double{sigma}, 532.0);
  double b = std::floor(std::sqrt(4 * x * x + 1));
  uint64_t w = static_cast<uint64_t>(b);
  if (w % 2 == 0) w -= 1;
  uint64_t d = (w - 1) / 2;
  double wd = static_cast<double>(w);
  double m = std::round((12 * x * x - 3 * wd * wd - 12 * wd - 9) / (-4 * wd - 4));
  m = std::clamp(m, 0.0, 3.0);
  std::array<uint64_t, 3> r{};
  for (int i = 0; i < 3; ++i) r[i] = (i < m) ? d : d + 1;
  return r;
}

// hs and vs are the transform's scale along each device axis: sx = 3 and kx = 4 give hs = 5. An
// odd blur_mode multiplies the blur by them, other modes take it as it is, and mode 2 contributes
// no blur at all, though a shadow still does.
BlurRadii blur_radii(const CanvasPaint& paint, const Transform& t) {
  float hs = std::sqrt(t.sx * t.sx + t.kx * t.kx);
  float vs = std::sqrt(t.ky * t.ky + t.sy * t.sy);
  float sx = 0, sy = 0;
  if (paint.blur_mode != 2) {
    if (paint.blur_mode & 1) {
      sx = std::max(paint.blur * hs, 0.0f);
      sy = std::max(paint.blur * vs, 0.0f);
    } else {
      sx = sy = std::max(paint.blur, 0.0f);
    }
  }
  // Successive Gaussian blurs add their variances, so blur and shadow merge into a single sigma: 3
  // and 4 give 5.
  if (paint.shadow) {
    float p = std::max(hs * paint.shadow_blur[0], 0.0f);
    float q = std::max(vs * paint.shadow_blur[1], 0.0f);
    sx = std::sqrt(sx * sx + p * p);
    sy = std::sqrt(sy * sy + q * q);
  }
  return BlurRadii{box_radii_for_sigma(sx), box_radii_for_sigma(sy)};
}

// Each pass can carry a pixel r further, so the sum is how far the blur reaches: {1, 1, 2} gives
// 4. raster_routes grows the drawn area by it, and zero on both axes sends the draw past the
// effect route.
std::array<uint64_t, 2> effect_outset(const BlurRadii& r) {
  return {r.x[0] + r.x[1] + r.x[2], r.y[0] + r.y[1] + r.y[2]};
}

namespace {

// (S + r) / (2r + 1) for every sum S a pass can meet, so passes divide by table lookup.
std::vector<uint8_t> quotient_table(uint64_t r) {
  // The window holds 2r + 1 samples of at most 255, so the table needs 255 * div + 1 entries. With
  // r = 1 that is 766: a sum of 4 gives 1, a sum of 5 gives 2, and 765 gives 255.
  const uint64_t div = 2 * r + 1;
  std::vector<uint8_t> q(static_cast<size_t>(255 * div + 1));
  for (size_t s = 0; s < q.size(); ++s) q[s] = static_cast<uint8_t>((s + r) / div);
  return q;
}

// One horizontal pass over a row of n pixels, all four channels at once.
void row_pass(uint8_t* row, size_t n, uint64_t r, const uint8_t* q, uint8_t* scratch) {
  // Keeps a sliding window sum per channel. Samples beyond the row count as zero while the divisor
  // stays 2r + 1, so edges fade out.
  uint32_t sum[4] = {0, 0, 0, 0};
  // Needs n of at least 1, or n - 1 would wrap; box_blur returns early on an empty buffer.
  const size_t first = static_cast<size_t>(std::min<uint64_t>(r, n - 1));
  for (size_t i = 0; i <= first; ++i)
    for (int c = 0; c < 4; ++c) sum[c] += row[i * 4 + c];
  for (size_t i = 0; i < n; ++i) {
    // Results go to scratch because the subtraction below still needs the unblurred pixels to the
    // left.
    for (int c = 0; c < 4; ++c) scratch[i * 4 + c] = q[sum[c]];
    if (i + r + 1 < n)
      for (int c = 0; c < 4; ++c) sum[c] += row[(i + r + 1) * 4 + c];
    if (i >= r)
      for (int c = 0; c < 4; ++c) sum[c] -= row[(i - r) * 4 + c];
  }
  std::memcpy(row, scratch, n * 4);
}

// One vertical pass: the running sums of every column move down the rows together, which
// reads the buffer row by row instead of column by column.
void column_pass(PixelBuffer& buf, uint64_t r, const uint8_t* q, std::vector<uint8_t>& out,
                 std::vector<uint32_t>& sum) {
  const size_t w4 = size_t{buf.width} * 4, h = buf.height;
  const uint8_t* in = buf.pixels.data();
  // The sums are shared by the vertical passes, so leftovers of the previous one must go first.
  std::fill(sum.begin(), sum.end(), 0);
  const size_t first = static_cast<size_t>(std::min<uint64_t>(r, h - 1));
  for (size_t y = 0; y <= first; ++y)
    for (size_t k = 0; k < w4; ++k) sum[k] += in[y * w4 + k];
  for (size_t y = 0; y < h; ++y) {
    uint8_t* o = out.data() + y * w4;
    for (size_t k = 0; k < w4; ++k) o[k] = q[sum[k]];
    if (y + r + 1 < h) {
      const uint8_t* add = in + (y + r + 1) * w4;
      for (size_t k = 0; k < w4; ++k) sum[k] += add[k];
    }
    if (y >= r) {
      const uint8_t* sub = in + (y - r) * w4;
      for (size_t k = 0; k < w4; ++k) sum[k] -= sub[k];
    }
  }
  // The blurred rows become the buffer, and its old storage serves as output for the next pass.
  // This relies on both having the same size, which box_blur sets up.
  buf.pixels.swap(out);
}

}  // namespace

void box_blur(const BlurRadii& radii, PixelBuffer& buf) {
  const size_t w = buf.width, h = buf.height;
  if (w == 0 || h == 0) return;
  std::vector<uint8_t> scratch, out;
  std::vector<uint32_t> sum;
  // Working memory is reserved before a pixel changes, so a failure here leaves the picture
  // unblurred but whole.
  try {
    scratch.resize(w * 4);
    bool vertical = std::any_of(radii.y.begin(), radii.y.end(), [](uint64_t r) { return r != 0; });
    if (vertical) {
      out.resize(buf.pixels.size());
      sum.resize(w * 4);
    }
  } catch (const std::bad_alloc&) {
    return;
  }
  for (uint64_t r : radii.x) {
    if (r == 0) continue;
    const std::vector<uint8_t> q = quotient_table(r);
    for (size_t y = 0; y < h; ++y) row_pass(buf.pixels.data() + y * w * 4, w, r, q.data(), scratch.data());
  }
  for (uint64_t r : radii.y) {
    if (r == 0) continue;
    const std::vector<uint8_t> q = quotient_table(r);
    column_pass(buf, r, q.data(), out, sum);
  }
}

// ---- the effect cache ----------------------------------------------------------------------------

bool EffectKey::operator==(const EffectKey& o) const {
  // Floats are compared by bit pattern to agree with the hash, which reads bytes: NaN matches an
  // identical NaN, while 0 and -0 are different keys.
  auto bits = [](float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
  };
  for (int i = 0; i < 4; ++i)
    if (area[i] != o.area[i]) return false;
  for (int i = 0; i < 6; ++i)
    if (bits(shape[i]) != bits(o.shape[i])) return false;
  const float a[6] = {transform.sx, transform.kx, transform.ky, transform.sy, transform.tx, transform.ty};
  const float b[6] = {o.transform.sx, o.transform.kx, o.transform.ky, o.transform.sy, o.transform.tx, o.transform.ty};
  for (int i = 0; i < 6; ++i)
    if (bits(a[i]) != bits(b[i])) return false;
  return color == o.color && blur_bits == o.blur_bits && blur_mode == o.blur_mode &&
         anti_alias == o.anti_alias;
}

namespace {

// Mixes the key field by field rather than as one block, so padding between the fields can't give
// equal keys different hashes.
struct EffectKeyHash {
  size_t operator()(const EffectKey& k) const {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&](const void* p, size_t n) {
      const auto* b = static_cast<const uint8_t*>(p);
      for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    };
    mix(k.area, sizeof k.area);
    mix(k.shape, sizeof k.shape);
    mix(&k.transform, sizeof k.transform);
    mix(&k.color, 4);
    mix(&k.blur_bits, 4);
    mix(&k.blur_mode, 1);
    mix(&k.anti_alias, 1);
    return static_cast<size_t>(h);
  }
};

constexpr size_t kEffectCacheBytes = 4194304;
constexpr size_t kEffectCacheEntries = 128;

// Each key in map stands once in order, oldest first, and bytes is the sum of the mapped images'
// pixel sizes. Change all three together.
struct EffectCache {
  std::unordered_map<EffectKey, SharedImage, EffectKeyHash> map;
  std::deque<EffectKey> order;
  size_t bytes = 0;
};

EffectCache& effect_cache() {
  thread_local EffectCache cache;
  return cache;
}

}  // namespace

// Paints with blur_mode 2 get no key, so their results are neither looked up nor stored.
std::optional<EffectKey> effect_key(const CanvasPaint& paint, const float shape[6],
                                    const Transform& transform, const IRect& area) {
  if (paint.blur_mode == 2) return std::nullopt;
  EffectKey k;
  k.area[0] = area.x;
  k.area[1] = area.y;
  k.area[2] = detail::saturate_i32(static_cast<double>(area.right()));
  k.area[3] = detail::saturate_i32(static_cast<double>(area.bottom()));
  std::memcpy(k.shape, shape, sizeof k.shape);
  k.transform = transform;
  k.color = paint_effective_color(paint);
  std::memcpy(&k.blur_bits, &paint.blur, 4);
  k.blur_mode = paint.blur_mode;
  k.anti_alias = paint.anti_alias ? 1 : 0;
  return k;
}

// A hit doesn't move the key in the queue, so eviction goes by age of insertion, not by last use.
SharedImage effect_cache_get(const std::optional<EffectKey>& key) {
  if (!key) return nullptr;
  auto& c = effect_cache();
  auto it = c.map.find(*key);
  return it == c.map.end() ? nullptr : it->second;
}

void effect_cache_put(const EffectKey& key, SharedImage image) {
  if (!image) return;
  const size_t n = image->pixels.size();
  // An image larger than the whole budget would empty the cache and still not fit.
  if (n > kEffectCacheBytes) return;
  auto& c = effect_cache();
  // A replaced image keeps its key's place in the queue; pushing the key again would list it
  // twice.
  if (auto old = c.map.find(key); old != c.map.end()) {
    c.bytes -= old->second->pixels.size();
    old->second = std::move(image);
    c.bytes += n;
    return;
  }
  // Drops the oldest entries until both limits hold. With 4,000,000 bytes kept and 300,000 coming,
  // the total passes 4,194,304, so at least one entry goes.
  while (!c.order.empty() && (c.bytes + n > kEffectCacheBytes || c.map.size() >= kEffectCacheEntries)) {
    auto it = c.map.find(c.order.front());
    if (it != c.map.end()) {
      c.bytes -= it->second->pixels.size();
      c.map.erase(it);
    }
    c.order.pop_front();
  }
  c.map.emplace(key, std::move(image));
  c.order.push_back(key);
  c.bytes += n;
}

EffectCacheStats effect_cache_stats() {
  auto& c = effect_cache();
  return {c.map.size(), c.bytes};
}

void composite_effect(Canvas& canvas, int32_t x, int32_t y, const CanvasImage& image,
                      uint8_t blend, float opacity) {
  if (!canvas.clip.device_rect || !plan_batches(canvas, blend)) return;
  // IRect takes width and height before x and y.
  IRect area{image.width, image.height, x, y};
  if (image.width == 0 || image.height == 0) return;
  ClipDecision d = canvas_clip_mask(canvas, area);
  if (d.skip) return;
  auto bounds = irect_intersect(area, *canvas.clip.device_rect);
  if (!bounds) return;
  add_raster_damage(canvas, area);
  PixelBuffer* target = canvas_current_target(canvas);
  if (!target) return;
  // A pure whole-pixel shift with filtering off, so image pixels land one to one on the target.
  Transform at{1, 0, 0, 1, static_cast<float>(x), static_cast<float>(y)};
  detail::raster_draw_pixels(*target, image.pixels.data(), image.width, image.height, at, false,
                             opacity, blend, *bounds, d.mask.get());
}

}  // namespace vesk_render
