// Glyph runs: FreeType renders outlines at the device pixel size in quarter-pixel phases; masks
// are cached per thread (4,096 entries, 4 MiB, emptied whole when full) and blended directly,
// or, under an uneven or mirrored transform, drawn as small images through the transform.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>
#include <unordered_map>

#include "internal.h"
#include "vesk-render/glyphs.h"

namespace vesk_render {

// The data pointer is read before owner is moved away. It stays valid because the vector lives on
// the heap, unchanged, for as long as fb holds its owner.
SharedFontBytes font_bytes_from_vector(std::vector<uint8_t> bytes) {
  auto owner = std::make_shared<std::vector<uint8_t>>(std::move(bytes));
  auto fb = std::make_shared<FontBytes>();
  fb->data = owner->data();
  fb->size = owner->size();
  fb->owner = std::move(owner);
  return fb;
}

namespace {

constexpr size_t kGlyphCacheBytes = 4194304;
constexpr size_t kGlyphCacheEntries = 4096;

// Holding bytes matters twice: FreeType reads the font from this memory for as long as the face is
// open, and the address, which is part of the map key, can't be reused by another font.
struct FontEntry {
  SharedFontBytes bytes;
  uint32_t face_index = 0;
  FT_Face face = nullptr;  // null when the bytes are not a face
  uint64_t key = 0;
  // -1 equals no accepted pixel size, so the next render has to set the size.
  float size_set = -1;  // the pixel size the face is set to
};

// The size is stored as its float bits. The steps are quarter pixels, step_x from 0 to 4 and
// step_y from -4 to 0, so one glyph can have several masks per size.
struct GlyphKey {
  uint64_t font;
  uint32_t size_bits;
  uint16_t glyph;
  int8_t step_x, step_y;
  bool operator==(const GlyphKey&) const = default;
};

// Steps pass through uint8_t first, so -1 enters as 255 instead of setting all the upper bits.
// Overlapping bits only cost collisions, as equality compares the full fields.
struct GlyphKeyHash {
  size_t operator()(const GlyphKey& k) const {
    uint64_t h = k.font * 0x9E3779B97F4A7C15ull;
    h ^= (uint64_t{k.size_bits} << 24) ^ (uint64_t{k.glyph} << 8) ^
         (uint64_t(uint8_t(k.step_x)) << 4) ^ uint64_t(uint8_t(k.step_y));
    h *= 0xBF58476D1CE4E5B9ull;
    return static_cast<size_t>(h ^ (h >> 31));
  }
};

// One per thread, so FreeType objects and masks need no locks. Entries of fonts stay until the
// thread ends, and std::map keeps references to them valid while others are added.
struct GlyphContext {
  FT_Library library = nullptr;
  std::map<std::pair<const uint8_t*, uint32_t>, FontEntry> fonts;
  std::unordered_map<GlyphKey, std::shared_ptr<const GlyphMask>, GlyphKeyHash> cache;
  size_t cache_bytes = 0;
  GlyphCacheStats stats;

  GlyphContext() {
    // Without a library no face is opened, and draw_glyph_run then draws nothing.
    if (FT_Init_FreeType(&library) != 0) library = nullptr;
  }
  ~GlyphContext() {
    // Faces close before the library, which would otherwise destroy them itself. The font bytes
    // outlive both, since members are destroyed after this body.
    for (auto& [k, e] : fonts)
      if (e.face) FT_Done_Face(e.face);
    if (library) FT_Done_FreeType(library);
  }
};

GlyphContext& glyph_context() {
  thread_local GlyphContext ctx;
  return ctx;
}

// Font keys are unique in the process, so masks of one thread never alias another's fonts.
uint64_t next_font_key() {
  static std::atomic<uint64_t> next{1};
  return next.fetch_add(1);
}

// Finds a font by data address and face index, opening it on first use. A failed open is stored
// too, with a null face, so broken bytes aren't parsed again for each run.
FontEntry& font_entry(GlyphContext& ctx, const SharedFontBytes& bytes, uint32_t index) {
  auto id = std::make_pair(bytes->data, index);
  auto it = ctx.fonts.find(id);
  if (it != ctx.fonts.end()) return it->second;
  FontEntry e;
  e.bytes = bytes;
  e.face_index = index;
  e.key = next_font_key();
  // FT_Long is signed and may be 32 bits wide, so a larger size must not reach the cast.
  if (ctx.library && bytes->data && bytes->size > 0 && bytes->size <= LONG_MAX) {
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(ctx.library, bytes->data, static_cast<FT_Long>(bytes->size),
                           static_cast<FT_Long>(index), &face) == 0)
      e.face = face;
  }
  return ctx.fonts.emplace(id, std::move(e)).first->second;
}

// Needs a non-null face, which draw_glyph_run checks. Returns null on failure, as distinct from an
// empty mask for a glyph without ink.
std::shared_ptr<const GlyphMask> render_glyph(GlyphContext& ctx, FontEntry& font, float pixel_size,
                                              uint16_t glyph, float dx, float dy) {
  FT_Face face = font.face;
  ++ctx.stats.renders;
  if (font.size_set != pixel_size) {
    // FreeType sizes are in 1/64 units, and at 72 dpi a point is a pixel: 12.5 becomes 800. A size
    // under 1/128 pixel rounds to 0 and is refused.
    FT_F26Dot6 size = static_cast<FT_F26Dot6>(std::lround(pixel_size * 64.0f));
    if (size <= 0 || FT_Set_Char_Size(face, 0, size, 72, 72) != 0) {
      // The face's size is no longer certain, so the next call must set it anew.
      font.size_set = -1;
      return nullptr;
    }
    font.size_set = pixel_size;
  }
  // Outlines only: no embedded bitmaps, no colour layers; unhinted, so quarter-pixel phases
  // keep their shapes.
  if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) != 0) return nullptr;
  FT_GlyphSlot slot = face->glyph;
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return nullptr;
  // Shifts the outline before rendering: a quarter pixel is 16 units, and positive y points up.
  FT_Outline_Translate(&slot->outline, static_cast<FT_Pos>(std::lround(dx * 64)),
                       static_cast<FT_Pos>(std::lround(dy * 64)));
  if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return nullptr;
  // The bitmap belongs to the slot and is overwritten by the next glyph, hence the copy below.
  const FT_Bitmap& bm = slot->bitmap;
  auto mask = std::make_shared<GlyphMask>();
  // A glyph without ink (a space) is kept as an empty mask, so it is not rendered again.
  if (bm.width == 0 || bm.rows == 0) return mask;
  if (bm.pixel_mode != FT_PIXEL_MODE_GRAY) return nullptr;
  mask->width = bm.width;
  mask->height = bm.rows;
  mask->left = slot->bitmap_left;
  mask->top = slot->bitmap_top;
  try {
    mask->coverage.resize(size_t{bm.width} * bm.rows);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  for (unsigned y = 0; y < bm.rows; ++y) {
    // A negative pitch means the rows are stored bottom up: with 3 rows and pitch -8, the top row
    // starts at byte 16. Copying only width bytes drops the row padding.
    const unsigned char* src = bm.pitch >= 0 ? bm.buffer + size_t(y) * size_t(bm.pitch)
                                             : bm.buffer + size_t(bm.rows - 1 - y) * size_t(-bm.pitch);
    std::memcpy(mask->coverage.data() + size_t{y} * bm.width, src, bm.width);
  }
  return mask;
}

// A failed render isn't cached and is tried again at the next request.
std::shared_ptr<const GlyphMask> cached_glyph(GlyphContext& ctx, FontEntry& font, float pixel_size,
                                              uint16_t glyph, int8_t sx_step, int8_t sy_step) {
  uint32_t bits;
  std::memcpy(&bits, &pixel_size, 4);
  GlyphKey key{font.key, bits, glyph, sx_step, sy_step};
  if (auto it = ctx.cache.find(key); it != ctx.cache.end()) return it->second;
  auto mask = render_glyph(ctx, font, pixel_size, glyph, sx_step * 0.25f, sy_step * 0.25f);
  if (!mask) return nullptr;
  const size_t n = mask->coverage.size();
  if (n > kGlyphCacheBytes) return mask;  // used, never cached
  // Clearing only drops the cache's own references; masks still held elsewhere through their
  // shared_ptr stay alive.
  if (ctx.cache_bytes + n > kGlyphCacheBytes || ctx.cache.size() >= kGlyphCacheEntries) {
    ctx.cache.clear();
    ctx.cache_bytes = 0;
  }
  ctx.cache.emplace(key, mask);
  ctx.cache_bytes += n;
  return mask;
}

// Colours the mask into a small premultiplied image and draws it through the run's full transform.
// px and py are in user units times run.scale, not device pixels.
void draw_transformed(Canvas& canvas, GlyphContext& ctx, const GlyphRun& run, const GlyphMask& mask,
                      int32_t px, int32_t py) {
  auto buffer = PixelBuffer::make(mask.width, mask.height);
  if (!buffer) return;
  const uint32_t A = run.color >> 24;
  const uint32_t R = (run.color >> 16) & 0xFF, G = (run.color >> 8) & 0xFF, B = run.color & 0xFF;
  uint8_t* out = buffer->pixels.data();
  for (size_t i = 0; i < mask.coverage.size(); ++i) {
    // Alpha comes first, as the colours are multiplied by it: A = 128 with coverage 128 gives 64,
    // and a red of 255 then also becomes 64.
    uint32_t a = detail::div255(A * mask.coverage[i]);
    out[i * 4 + 0] = detail::div255(a * R);
    out[i * 4 + 1] = detail::div255(a * G);
    out[i * 4 + 2] = detail::div255(a * B);
    out[i * 4 + 3] = static_cast<uint8_t>(a);
  }
  // The rightmost transform applies first: move to (px, py), divide by the scale, then apply the
  // run's transform. With scale 2, px = 30 comes back to 15 user units.
  const float inv = 1.0f / run.scale;
  Transform m = detail::concat(run.transform, Transform{inv, 0, 0, inv, 0, 0});
  m = detail::concat(m, Transform{1, 0, 0, 1, static_cast<float>(px), static_cast<float>(py)});
  if (!run.device_clip) return;
  // The whole clip is the fallback when the mapped bounds can't be computed. Otherwise one extra
  // pixel on each side covers the soft edge of bilinear filtering.
  IRect damage = *run.device_clip;
  if (auto b = transform_rect_bounds(
          {0, 0, static_cast<float>(mask.width), static_cast<float>(mask.height)}, m))
    damage = round_out(detail::grow(*b, 1, 1));
  add_raster_damage(canvas, damage);
  PixelBuffer* target = canvas_current_target(canvas);
  if (!target) return;
  ++ctx.stats.transformed;
  if (run.clip_mask) ++ctx.stats.transformed_masked;
  detail::raster_draw_pixels(*target, buffer->pixels.data(), buffer->width, buffer->height, m, true,
                             1.0f, 0, *run.device_clip, run.clip_mask.get());
}

}  // namespace

namespace {

// (x × a + 127) / 255 in two 16-bit lanes at once (exact: the rounding is Blinn's).
inline uint32_t lanes_mul_div255(uint32_t lanes, uint32_t a) {
  // A lane holds at most 255 * 255 + 128 = 65,153, and the added high byte keeps it under 65,536,
  // so nothing carries into the neighbour. For x = 200 and a = 128 the result is 100.
  uint32_t t = lanes * a + 0x00800080u;
  return ((t + ((t >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
}

}  // namespace

// Source-over blending onto premultiplied pixels. pixel_color holds its bytes in the target's
// memory order with alpha last, and its colours aren't yet multiplied by alpha.
void blend_alpha_mask(PixelBuffer& target, const GlyphMask& mask, int32_t x, int32_t y,
                      uint32_t pixel_color, const IRect& clip, const ClipState* clip_state) {
  uint8_t src[4];
  std::memcpy(src, &pixel_color, 4);
  const uint32_t A = src[3];
  // The source's colour lanes, with 255 in the alpha lane: a × 255 / 255 gives a itself, which is
  // what the alpha channel adds.
  const uint32_t src_rb = uint32_t{src[0]} | uint32_t{src[2]} << 16;
  const uint32_t src_ga = uint32_t{src[1]} | 255u << 16;
  const uint32_t solid = uint32_t{src[0]} | uint32_t{src[1]} << 8 | uint32_t{src[2]} << 16 | 255u << 24;
  // 64-bit edges keep x + width from overflowing. Clamping to the mask, the clip and the target
  // keeps the indices below within both buffers.
  const int64_t x0 = std::max<int64_t>({x, clip.x, 0});
  const int64_t y0 = std::max<int64_t>({y, clip.y, 0});
  const int64_t x1 = std::min<int64_t>({int64_t{x} + mask.width, clip.right(), int64_t{target.width}});
  const int64_t y1 = std::min<int64_t>({int64_t{y} + mask.height, clip.bottom(), int64_t{target.height}});
  for (int64_t py = y0; py < y1; ++py) {
    const uint8_t* cov = mask.coverage.data() + size_t(py - y) * mask.width;
    uint8_t* dst = target.pixels.data() + size_t(py) * target.width * 4;
    for (int64_t px = x0; px < x1; ++px) {
      const uint32_t k = cov[px - x];
      if (k == 0) continue;
      // Glyph coverage, colour alpha and clip coverage multiply into a single alpha, so a partly
      // clipped pixel takes proportionally less ink.
      uint32_t a = detail::div255(k * A);
      if (clip_state && a > 0)
        a = detail::div255(a * clip_coverage_at(*clip_state, static_cast<int32_t>(px),
                                                static_cast<int32_t>(py)));
      if (a == 0) continue;
      uint8_t* d = dst + size_t(px) * 4;
      if (a == 255) {  // the formula gives the source exactly
        std::memcpy(d, &solid, 4);
        continue;
      }
      uint32_t v;
      std::memcpy(&v, d, 4);
      const uint32_t keep = 255 - a;
      // The two terms round to at most 255 - a and a, so a lane's sum stays within 255 and can't
      // spill. The masks pick bytes 0 and 2, then 1 and 3, on a little-endian machine.
      const uint32_t rb = lanes_mul_div255(v & 0x00FF00FFu, keep) + lanes_mul_div255(src_rb, a);
      const uint32_t ga = lanes_mul_div255((v >> 8) & 0x00FF00FFu, keep) + lanes_mul_div255(src_ga, a);
      v = rb | ga << 8;
      std::memcpy(d, &v, 4);
    }
  }
}

void draw_glyph_run(Canvas& canvas, const GlyphRun& run) {
  if (!run.font) return;
  GlyphContext& ctx = glyph_context();
  FontEntry& font = font_entry(ctx, run.font, run.face_index);
  if (!font.face) return;
  const Transform& t = run.transform;
  // Glyphs without a position, or positions without a glyph, are ignored.
  const size_t n = std::min(run.glyph_ids.size(), run.positions.size());
  for (size_t i = 0; i < n; ++i) {
    float x = run.positions[i].x, y = run.positions[i].y;
    // A uniform run maps its pens all the way to device pixels. Otherwise the pens are only scaled
    // here, and draw_transformed applies the rest to the finished mask.
    if (run.uniform) {
      float ux = t.sx * x + t.tx, uy = t.sy * y + t.ty;  // kx = ky = 0 here
      x = ux;
      y = uy;
    } else {
      x *= run.scale;
      y *= run.scale;
    }
    // A non-finite pen has no whole pixel to land on; only this glyph is dropped, not the run.
    if (!std::isfinite(x) || !std::isfinite(y)) continue;
    const detail::PenPlacement pen = detail::pen_placement(x, y);
    const float x0 = pen.x0, y0 = pen.y0;
    const float pixel_size = run.font_size * run.scale;
    // A glyph beyond 2,048 device pixels would ask the scaler for a mask of gigabytes.
    if (!(pixel_size > 0) || !std::isfinite(pixel_size) || pixel_size > kMaxGlyphPixelSize)
      continue;
    auto mask = cached_glyph(ctx, font, pixel_size, run.glyph_ids[i], pen.step_x, pen.step_y);
    if (!mask || mask->width == 0) continue;
    // top is measured upwards while device y grows downwards, hence the minus: y0 = 100 and top =
    // 9 start the mask at row 91. Doubles hold the sum so the range test can run before the cast,
    // which is undefined for values outside int32.
    const double dpx = double{x0} + mask->left, dpy = double{y0} - mask->top;
    if (!(dpx >= INT32_MIN && dpx <= INT32_MAX && dpy >= INT32_MIN && dpy <= INT32_MAX)) continue;
    const int32_t px = static_cast<int32_t>(dpx), py = static_cast<int32_t>(dpy);
    if (!run.uniform) {
      draw_transformed(canvas, ctx, run, *mask, px, py);
      continue;
    }
    // The GPU batch gets the first chance; the raster path below runs only when it declines.
    if (detail::try_batch_glyph(canvas, mask, px, py, run.color)) continue;
    if (!run.device_clip) continue;
    auto r = irect_intersect(IRect{mask->width, mask->height, px, py}, *run.device_clip);
    if (!r) continue;
    add_raster_damage(canvas, *r);
    PixelBuffer* target = canvas_current_target(canvas);
    if (!target) continue;
    // With an exact clip the device rectangle is enough, so the per-pixel clip lookup is left out.
    blend_alpha_mask(*target, *mask, px, py, run.pixel_color, *run.device_clip,
                     canvas.clip.exact ? nullptr : &canvas.clip);
  }
}

namespace detail {

// Splits a pen into a whole pixel and quarter steps. x = 10.3 gives 10 and step 1; x = 10.9 gives
// 10 and step 4, a full pixel to the right, without changing x0. y = 20.3 gives 20 and step -1,
// negative because FreeType's y points up and the glyph must move down.
PenPlacement pen_placement(float x, float y) {
  PenPlacement p;
  p.x0 = std::floor(x);
  p.y0 = std::floor(y);
  p.step_x = static_cast<int8_t>(std::clamp(std::round((x - p.x0) * 4), -4.0f, 4.0f));
  p.step_y = static_cast<int8_t>(std::clamp(std::round((p.y0 - y) * 4), -4.0f, 4.0f));
  return p;
}

}  // namespace detail

// Reports the calling thread only. Entry and byte counts are read live, while the other counters
// keep growing when the cache is emptied.
GlyphCacheStats glyph_cache_stats() {
  GlyphContext& ctx = glyph_context();
  GlyphCacheStats s = ctx.stats;
  s.entries = ctx.cache.size();
  s.bytes = ctx.cache_bytes;
  return s;
}

}  // namespace vesk_render
