// Frames composed again only where they changed: over a run of canvas frames with moving shapes,
// changing tiles, gradients, new atlas images and a changing frame size, a back buffer that holds
// an older frame and is composed only over the damage ends byte for byte as the frame composed
// whole; and the damage stays small where little changed.
#include "vesk-rhi/frame_damage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

#include "vesk-render/draw.h"
#include "vesk-render/layers.h"
#include "vesk-rhi/device.h"
#include "vesk-rhi/frame.h"
#include "vesk2d/batch.h"

namespace {

using namespace vesk_rhi;
using vesk_render::CanvasPaint;

CanvasPaint paint(uint32_t color) {
  CanvasPaint p;
  p.color = color;
  return p;
}

// Frame `t` of a small scene: a background, a still grid, a kept raster ground that moves every ten
// frames, a body that moves only on some frames, a raster polygon that turns, a gradient bar,
// a counter of little images (each frame's digits are new images in the atlas) and a blended disc.
void draw_scene(vesk_render::Canvas& c, int t, std::vector<vesk_render::SharedImage>& digits,
                vesk_render::RasterKeep* ground = nullptr) {
  vesk_render::canvas_draw_rrect(c, {0, 0, 200, 120, 6, 6}, paint(0xFF131824));
  for (int x = 10; x < 200; x += 20) vesk_render::portable_stroke_line(c, float(x), 0, float(x), 120, paint(0x3094A3B8));
  // Batched marks on either side of the ground cut the raster below and above it into tiles.
  vesk_render::portable_fill_rect(c, {2, 2, 8, 8}, paint(0xFF2F5BEA));
  vesk_render::RasterKeep unused;
  vesk_render::RasterKeep& keep = ground ? *ground : unused;
  const float gx = 4.5f + float(t / 10) * 3;
  if (!vesk_render::canvas_begin_raster_group(c, keep, uint64_t(t / 10))) {
    const vesk_render::Point slab[4] = {{gx, 88.25f}, {gx + 150, 86}, {gx + 152, 97.5f}, {gx - 1, 98}};
    vesk_render::canvas_fill_polygon(c, slab, paint(0xCC334155));
    vesk_render::canvas_end_raster_group(c, keep);
  }
  vesk_render::portable_fill_rect(c, {190, 2, 196, 8}, paint(0xFF2F5BEA));
  const float bx = 30 + float((t / 3) * 7 % 120);
  vesk_render::canvas_draw_rrect(c, {bx, 60, bx + 24, 84, 5, 5}, paint(0xE63B82F6));
  const float a = 0.3f * float(t);
  const vesk_render::Point tri[3] = {{150 + 20 * std::cos(a), 40 + 20 * std::sin(a)},
                                     {150 + 20 * std::cos(a + 2.1f), 40 + 20 * std::sin(a + 2.1f)},
                                     {150 + 20 * std::cos(a + 4.2f), 40 + 20 * std::sin(a + 4.2f)}};
  vesk_render::canvas_fill_polygon(c, tri, paint(0xCC10B981));
  CanvasPaint g = paint(0xFFFFFFFF);
  g.gradient_colors = std::vector<uint32_t>{0xFFEF4444, 0x8038BDF8};
  g.gradient_positions = std::vector<float>{0, 1};
  g.gradient_geometry[0] = 0, g.gradient_geometry[2] = 60;
  vesk_render::portable_fill_rect(c, {5, 100, 65, 112}, g);
  for (int i = 0, n = t; i < 3; ++i, n /= 10) {
    const int digit = n % 10;
    if (digits.size() <= size_t(digit)) digits.resize(size_t(digit) + 1);
    if (!digits[size_t(digit)] || t % 7 == 0) {
      std::vector<uint8_t> px(6 * 8 * 4);
      for (size_t k = 0; k < px.size(); k += 4) px[k] = px[k + 3] = uint8_t(40 + 20 * digit), px[k + 1] = uint8_t(k);
      digits[size_t(digit)] = vesk_render::image_from_rgba(px, 6, 8, false);
    }
    vesk_render::draw_gpu_image(c, vesk_render::ImageSource(digits[size_t(digit)]), std::nullopt,
                                {float(30 - 7 * i), 6, float(36 - 7 * i), 14}, false, paint(0xFF000000));
  }
  vesk_render::draw_circle(c, 100, 30 + float(t % 4), 9, paint(0x8838BDF8));
}

struct Window {
  std::unique_ptr<RhiDevice> device = std::move(*create_d3d12_device(false));
  CompositorPtr compositor = std::move(*create_compositor(*device, device->queue()));
  TextureRef atlas = *create_window_atlas(*device);
  vesk_render::BatchCache cache = vesk2d::batch_cache_new();
  std::optional<vesk_render::PixelBuffer> pixmap;
  std::array<TextureRef, 3> buffers;
  std::array<uint64_t, 3> held{};
  std::array<std::vector<PixelRect>, 3> recent;
  FrameSketch last;
  vesk_render::RasterKeep ground;
  uint64_t number = 0;
  uint32_t width = 0, height = 0;
  int64_t kept_tiles = 0;

  TextureRef target(uint32_t w, uint32_t h) {
    TextureDesc d;
    d.width = w, d.height = h, d.render_target = true;
    return *create_texture(*device, d);
  }
  void resize(uint32_t w, uint32_t h) {
    width = w, height = h;
    pixmap = vesk_render::PixelBuffer::make(w, h);
    for (auto& b : buffers) b = target(w, h);
    held = {};
    last = {};
  }
  // One frame into the next buffer, composed over the damage it holds; with `whole` also into a
  // fresh target composed whole, which it must equal.
  std::vector<PixelRect> frame(int t, std::vector<vesk_render::SharedImage>& digits, TextureRef whole) {
    vesk2d::batch_cache_reset_if_full(cache);
    vesk_render::Canvas c = vesk_render::canvas_new_batched(*pixmap, cache);
    draw_scene(c, t, digits, &ground);
    auto layers = vesk_render::canvas_collect_frame_layers(c);
    EXPECT_TRUE(layers) << layers.error();
    kept_tiles += std::count_if(layers->begin(), layers->end(), [](const vesk_render::FrameLayer& l) {
      const auto* tile = std::get_if<vesk_render::RasterTileLayer>(&l);
      return tile && tile->content != 0;
    });
    std::optional<PixelRect> atlas_changed;
    if (cache.dirty)
      atlas_changed = PixelRect{int32_t(cache.dirty->x0), int32_t(cache.dirty->y0), int32_t(cache.dirty->x1),
                                int32_t(cache.dirty->y1)};
    FrameSketch sketch = sketch_frame(*layers, width, height, nullptr, &last);
    // A kept tile's cells taken from the last sketch are the cells its pixels give.
    const FrameSketch read = sketch_frame(*layers, width, height);
    EXPECT_EQ(read.cell_digests, sketch.cell_digests) << "frame " << t;
    std::vector<PixelRect> changed = frame_damage(last, sketch, atlas_changed);
    const uint64_t n = ++number;
    recent[n % 3] = changed;
    const uint32_t b = uint32_t(n % 3);
    std::optional<std::vector<PixelRect>> only;
    if (held[b] != 0 && n - held[b] <= 3) {
      only.emplace();
      for (uint64_t f = held[b] + 1; f <= n; ++f)
        for (const PixelRect& r : recent[f % 3]) damage_add(*only, r);
    }
    for (const auto& [texture, limit] : {std::pair{buffers[b], only}, std::pair{whole, std::optional<std::vector<PixelRect>>{}}}) {
      if (!texture) continue;
      auto pass = begin_composition(*compositor, {texture, std::array<float, 4>{0, 0, 0, 1}}, 0);
      EXPECT_TRUE(pass) << pass.error();
      if (limit) {
        EXPECT_TRUE(limit_composition(*pass, *limit));
      }
      EXPECT_TRUE(upload_window_atlas(*pass, atlas, cache));
      EXPECT_TRUE(draw_frame_layers(*pass, *layers, atlas, {}));
      EXPECT_TRUE(submit_composition(*pass));
    }
    vesk2d::batch_cache_clear_dirty(cache);
    held[b] = n;
    last = std::move(sketch);
    if (whole) {
      const auto got = buffers[b]->pixels(), want = whole->pixels();
      EXPECT_TRUE(std::equal(got.begin(), got.end(), want.begin(), want.end())) << "frame " << t;
    }
    return changed;
  }
};

TEST(FrameDamage, ABufferComposedOverItsDamageEqualsTheWholeFrame) {
  Window w;
  std::vector<vesk_render::SharedImage> digits;
  w.resize(200, 120);
  int64_t damaged = 0, frames = 0;
  for (int t = 0; t < 60; ++t) {
    if (t == 40) w.resize(180, 110);
    const auto changed = w.frame(t, digits, w.target(w.width, w.height));
    if (t > 2 && t != 40)
      for (const PixelRect& r : changed) damaged += int64_t{r.right - r.left} * (r.bottom - r.top);
    frames += t > 2 && t != 40;
    for (size_t i = 0; i < changed.size(); ++i)
      for (size_t j = i + 1; j < changed.size(); ++j) {
        const PixelRect& a = changed[i];
        const PixelRect& b = changed[j];
        EXPECT_TRUE(a.right <= b.left || b.right <= a.left || a.bottom <= b.top || b.bottom <= a.top);
      }
  }
  // The turning polygon, the digits and the disc change every frame; the background, the grid
  // and the gradient never do.
  EXPECT_LT(damaged / frames, 200 * 120 / 3);
  // The ground drawn anew once per ten frames, else placed from its keep.
  EXPECT_EQ(w.kept_tiles, 54);
}

TEST(FrameDamage, SameFrameNothingOtherSizeOrUnknownEverything) {
  Window w;
  std::vector<vesk_render::SharedImage> digits;
  w.resize(64, 48);
  vesk_render::Canvas c = vesk_render::canvas_new_batched(*w.pixmap, w.cache);
  draw_scene(c, 5, digits);
  auto layers = *vesk_render::canvas_collect_frame_layers(c);
  const FrameSketch a = sketch_frame(layers, 64, 48);
  const FrameSketch b = sketch_frame(layers, 64, 48);
  EXPECT_TRUE(frame_damage(a, b, std::nullopt).empty());
  const std::vector<PixelRect> whole{{0, 0, 64, 48}};
  EXPECT_EQ(frame_damage(FrameSketch{}, b, std::nullopt), whole);
  EXPECT_EQ(frame_damage(sketch_frame(layers, 64, 40), b, std::nullopt), whole);
  // Atlas texels that changed under unchanged triangles damage what those triangles cover.
  EXPECT_FALSE(frame_damage(a, b, PixelRect{0, 0, 1024, 1024}).empty());
}

TEST(FrameDamage, AddingKeepsRectanglesDisjointAndFew) {
  std::vector<PixelRect> set;
  damage_add(set, {0, 0, 10, 10});
  damage_add(set, {5, 5, 20, 20});
  EXPECT_EQ(set, (std::vector<PixelRect>{{0, 0, 20, 20}}));
  damage_add(set, {30, 0, 40, 10});
  damage_add(set, {0, 0, 0, 5});
  EXPECT_EQ(set.size(), 2u);
  for (int i = 0; i < 40; ++i) damage_add(set, {100 + 3 * i, 100 + 3 * i, 101 + 3 * i, 101 + 3 * i}, 4);
  EXPECT_LE(set.size(), 4u);
}

}  // namespace
