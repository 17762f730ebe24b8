// Raster composition tiles. On a batched canvas the raster target is a scratch surface: every
// raster draw records the area it touched as damage, and before a batch may be kept above that
// content the damage is cut out as a RasterTile layer and cleared, so the compositor uploads only
// what was drawn, in stacking order. Also the raster replay of recorded batched draws.
#include <cstring>
#include <new>

#include "internal.h"
#include "vesk-render/glyphs.h"

namespace vesk_render {

namespace {

// Beyond this many the damage parts become their bounds.
constexpr size_t kDamageParts = 8;

void add_damage_part(SegmentState& seg, const IRect& area) {
  seg.damage = seg.damage ? detail::irect_union(*seg.damage, area) : area;
  if (seg.damage_parts.size() < kDamageParts)
    seg.damage_parts.push_back(area);
  else
    seg.damage_parts.assign(1, *seg.damage);
}

bool meets_any(const std::vector<IRect>& parts, const IRect& r) {
  for (const IRect& p : parts)
    if (irect_intersect(p, r)) return true;
  return false;
}

// Copies rows of `from` (area.width × area.height) into the target at the area.
void copy_into_target(PixelBuffer& target, const IRect& area, const PixelBuffer& from) {
  const size_t row = size_t{area.width} * 4;
  for (uint32_t y = 0; y < area.height; ++y)
    std::memcpy(target.pixels.data() + ((size_t(area.y) + y) * target.width + size_t(area.x)) * 4,
                from.pixels.data() + y * row, row);
}

constexpr uint64_t kMul = 0x9E3779B97F4A7C15ull;

uint64_t mix_in(uint64_t h, uint64_t v) {
  h = (h ^ v) * kMul;
  return h ^ (h >> 29);
}

uint64_t float_word(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

// The group key with everything of the canvas its draws read: the transform and the clip.
uint64_t group_key(const Canvas& canvas, uint64_t key) {
  uint64_t h = mix_in(0x5851F42D4C957F2Dull, key);
  const Transform& t = canvas.transform;
  for (float f : {t.sx, t.kx, t.ky, t.sy, t.tx, t.ty}) h = mix_in(h, float_word(f));
  const ClipState& clip = canvas.clip;
  if (const auto& d = clip.device_rect)
    h = mix_in(mix_in(h, (uint64_t{d->width} << 32) | d->height),
               (uint64_t{static_cast<uint32_t>(d->x)} << 32) | static_cast<uint32_t>(d->y));
  else
    h = mix_in(h, 1);
  h = mix_in(h, clip.exact ? 3 : 5);
  if (clip.rects) {
    const ClipRects& r = *clip.rects;
    h = mix_in(h, r.rects.size());
    for (const Rect& e : r.rects)
      for (float f : {e.left, e.top, e.right, e.bottom}) h = mix_in(h, float_word(f));
    for (int32_t v : {r.inner_left, r.inner_top, r.inner_right, r.inner_bottom})
      h = mix_in(h, static_cast<uint32_t>(v));
  }
  return h != 0 ? h : 1;
}

}  // namespace

void add_raster_damage(Canvas& canvas, const std::optional<IRect>& bounds) {
  if (!canvas.segments || !canvas.layers.empty()) return;
  const std::optional<IRect>& clip = canvas.clip.device_rect;
  if (!clip) return;
  std::optional<IRect> area = bounds ? irect_intersect(*bounds, *clip) : clip;
  if (!area) return;
  // The draw will write the target, which must hold what it shows so far.
  detail::write_placed_keep(canvas);
  // A raster draw ends the open batch, which thereby stays below what follows.
  detail::close_batch(canvas);
  SegmentState& seg = *canvas.segments;
  add_damage_part(seg, *area);
  if (seg.group) seg.group->area = seg.group->area ? detail::irect_union(*seg.group->area, *area) : *area;
}

bool canvas_begin_raster_group(Canvas& canvas, RasterKeep& keep, uint64_t key) {
  if (!canvas.segments || !canvas.layers.empty() || !canvas.target) return false;
  SegmentState& seg = *canvas.segments;
  // A path clip's coverage is not part of the key.
  if (seg.group || !seg.active || canvas.clip.path_mask) return false;
  const uint64_t k = group_key(canvas, key);
  // The target is transparent outside the damage parts, and the group drew on a transparent
  // area: where the damage leaves its area alone, its pixels come out as they were kept.
  if (keep.content != 0 && keep.key == k && (!keep.area || (keep.pixels && !meets_any(seg.damage_parts, *keep.area)))) {
    if (!keep.area) return true;
    // As the group's first draw would, the open batch ends below it.
    detail::close_batch(canvas);
      if (!seg.damage) {
      seg.placed = keep;
    } else {
      detail::write_placed_keep(canvas);
      copy_into_target(*canvas.target, *keep.area, *keep.pixels);
    }
    add_damage_part(seg, *keep.area);
    return true;
  }
  SegmentState::Group g;
  g.keep = &keep;
  g.key = k;
  g.before = seg.damage_parts;
  g.batched_draws = seg.batched_draws;
  g.tiles_cut = seg.tiles_cut;
  g.frame_layers = canvas.frame_layers.size();
  g.batch_open = !seg.batch.vertices.empty();
  seg.group = std::move(g);
  return false;
}

void canvas_end_raster_group(Canvas& canvas, RasterKeep& keep) {
  if (!canvas.segments || !canvas.segments->group || canvas.segments->group->keep != &keep) return;
  SegmentState& seg = *canvas.segments;
  const SegmentState::Group g = std::move(*seg.group);
  seg.group.reset();
  keep = RasterKeep{};
  // Kept only when the group was raster draws alone, into the target, on a transparent area: no
  // batch took a draw, no tile was cut, no layer came but the batch its first draw closed.
  const bool alone = canvas.layers.empty() && seg.active && !canvas.gpu_image_drawn &&
                     seg.batched_draws == g.batched_draws && seg.tiles_cut == g.tiles_cut &&
                     canvas.frame_layers.size() <= g.frame_layers + (g.batch_open ? 1 : 0);
  if (!alone || (g.area && meets_any(g.before, *g.area))) return;
  if (g.area) {
    auto pixels = PixelBuffer::make(g.area->width, g.area->height);
    if (!pixels) return;
    const PixelBuffer& target = *canvas.target;
    const size_t row = size_t{g.area->width} * 4;
    for (uint32_t y = 0; y < g.area->height; ++y)
      std::memcpy(pixels->pixels.data() + y * row,
                  target.pixels.data() + ((size_t(g.area->y) + y) * target.width + size_t(g.area->x)) * 4, row);
    keep.pixels = std::make_shared<const PixelBuffer>(std::move(*pixels));
  }
  keep.key = g.key;
  keep.area = g.area;
  // The key decides the pixels, so it names them.
  keep.content = g.key;
}

namespace detail {

void write_placed_keep(Canvas& canvas) {
  if (!canvas.segments || !canvas.segments->placed) return;
  const RasterKeep placed = std::move(*canvas.segments->placed);
  canvas.segments->placed.reset();
  copy_into_target(*canvas.target, *placed.area, *placed.pixels);
}

void commit_damage_tile(Canvas& canvas) {
  if (!canvas.segments || !canvas.segments->damage) return;
  SegmentState& seg = *canvas.segments;
  ++seg.tiles_cut;
  if (seg.placed && seg.placed->area == seg.damage) {
    // The tile is the kept pixels alone: they go out as they are, the target was never touched.
    RasterKeep placed = std::move(*seg.placed);
    seg.placed.reset();
    seg.damage.reset();
    seg.damage_parts.clear();
    canvas.frame_layers.emplace_back(RasterTileLayer{*placed.pixels, placed.area->x, placed.area->y, placed.content});
    return;
  }
  write_placed_keep(canvas);
  const IRect d = *seg.damage;
  seg.damage.reset();
  seg.damage_parts.clear();
  PixelBuffer& target = *canvas.target;
  auto tile = PixelBuffer::make(d.width, d.height);
  if (!tile) {
    record_error(canvas, "could not allocate a raster composition tile");
    return;
  }
  const size_t row = size_t{d.width} * 4;
  for (uint32_t y = 0; y < d.height; ++y) {
    uint8_t* src = target.pixels.data() + ((size_t(d.y) + y) * target.width + size_t(d.x)) * 4;
    std::memcpy(tile->pixels.data() + y * row, src, row);
    std::memset(src, 0, row);
  }
  canvas.frame_layers.emplace_back(RasterTileLayer{std::move(*tile), d.x, d.y});
}

namespace {

// 255 inside the clip rectangle; none when the clip is the whole target.
std::optional<ClipMask> replay_mask(const PixelBuffer& target, const IRect& clip) {
  if (clip == IRect{target.width, target.height, 0, 0}) return std::nullopt;
  auto bytes = make_byte_mask(target.width, target.height);
  if (!bytes) return std::nullopt;
  ClipMask m{std::move(*bytes), clip};
  auto inside = irect_intersect(clip, IRect{target.width, target.height, 0, 0});
  if (inside)
    for (int64_t y = inside->y; y < inside->bottom(); ++y)
      std::memset(m.mask.bytes.data() + size_t(y) * m.mask.stride + size_t(inside->x), 255,
                  inside->width);
  return m;
}

}  // namespace

void replay_canvas_op(PixelBuffer& target, const CanvasOp& op) {
  std::visit(
      [&](const auto& o) {
        const std::optional<ClipMask> mask = replay_mask(target, o.clip);
        const ClipMask* m = mask ? &*mask : nullptr;
        using T = std::decay_t<decltype(o)>;
        if constexpr (std::is_same_v<T, ShapeOp>) {
          const float* s = o.shape;
          auto r = rect_from_ltrb(s[0], s[1], s[2], s[3]);
          if (!r) return;
          if (!o.paint.stroke && !(s[4] > 0 && s[5] > 0)) {
            raster_draw_path(target, rect_path(*r), o.paint, false, o.transform, o.clip, m, 0);
            return;
          }
          PathBuilder b;
          path_builder_push_rrect(b, *r, s[4], s[5]);
          auto path = b.finish();
          if (path) raster_draw_path(target, *path, o.paint, o.paint.stroke, o.transform, o.clip, m, 0);
        } else if constexpr (std::is_same_v<T, ImageOp>) {
          if (!o.image) return;
          raster_fill_image(target, o.image->pixels.data(), o.image->width, o.image->height,
                            o.transform, o.record, 0, o.clip, m);
        } else if constexpr (std::is_same_v<T, PixelsOp>) {
          if (!o.image) return;
          raster_draw_pixels(target, o.image->pixels.data(), o.image->width, o.image->height,
                             Transform{1, 0, 0, 1, float(o.x), float(o.y)}, false, 1.0f, 0, o.clip, m);
        } else {
          if (!o.mask) return;
          const uint32_t c = o.color;
          const uint32_t pixel = ((c >> 16) & 0xFF) | (c & 0xFF00) | ((c & 0xFF) << 16) | (c & 0xFF000000u);
          blend_alpha_mask(target, *o.mask, o.x, o.y, pixel, o.clip, nullptr);
        }
      },
      op);
}

}  // namespace detail

}  // namespace vesk_render
