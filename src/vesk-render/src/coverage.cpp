// Raster composition tiles. On a batched canvas the raster target is a scratch surface: every
// raster draw records the area it touched as damage, and before a batch may be kept above that
// content the damage is cut out as a RasterTile layer and cleared, so the compositor uploads only
// what was drawn, in stacking order. Also the raster replay of recorded batched draws.
#include <cstring>
#include <new>

#include "internal.h"
#include "vesk-render/glyphs.h"

namespace vesk_render {

void add_raster_damage(Canvas& canvas, const std::optional<IRect>& bounds) {
  if (!canvas.segments || !canvas.layers.empty()) return;
  const std::optional<IRect>& clip = canvas.clip.device_rect;
  if (!clip) return;
  std::optional<IRect> area = bounds ? irect_intersect(*bounds, *clip) : clip;
  if (!area) return;
  // A raster draw ends the open batch, which thereby stays below what follows.
  detail::close_batch(canvas);
  auto& damage = canvas.segments->damage;
  damage = damage ? detail::irect_union(*damage, *area) : *area;
}

namespace detail {

void commit_damage_tile(Canvas& canvas) {
  if (!canvas.segments || !canvas.segments->damage) return;
  const IRect d = *canvas.segments->damage;
  canvas.segments->damage.reset();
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
