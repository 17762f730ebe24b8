// The soft render device: adapter, fences, the compositor's passes and refusals, and what its
// rasteriser puts into the target.
#include "vesk-rhi/compositor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <limits>

#include "vesk-rhi/device.h"

namespace {

using namespace vesk_rhi;
using vesk2d::BatchVertex;
using Bytes = std::vector<uint8_t>;

// A device with its compositor and one render target. Members are destroyed in reverse order, so
// the target and the compositor go before the device they came from.
struct Rig {
  std::unique_ptr<RhiDevice> device;
  CompositorPtr compositor;
  TextureRef target;

  explicit Rig(uint32_t w = 8, uint32_t h = 8) {
    device = std::move(*create_d3d12_device(false));
    compositor = std::move(*create_compositor(*device, device->queue()));
    TextureDesc d;
    d.width = w;
    d.height = h;
    d.render_target = true;
    target = *create_texture(*device, d);
  }
  CompositionPass begin(uint32_t capacity = 0, bool clear = true) {
    CompositionTarget t{target, std::nullopt};
    // Without a clear colour the pass draws over what the target already holds; with it, the pass
    // starts from opaque black.
    if (clear) t.clear = std::array<float, 4>{0, 0, 0, 1};
    auto pass = begin_composition(*compositor, t, capacity);
    EXPECT_TRUE(pass) << pass.error();
    return *pass;
  }
  // Points into the target's own memory, whose rows are packed without padding. A pass changes
  // these bytes when it is submitted, so read them after that.
  const uint8_t* px(uint32_t x, uint32_t y) const {
    return target->pixels().data() + (size_t{y} * target->desc().width + x) * 4;
  }
  TextureRef texture(uint32_t w, uint32_t h, const Bytes& pixels) {
    TextureDesc d;
    d.width = w;
    d.height = h;
    return *create_texture(*device, d, pixels.data(), size_t{w} * 4);
  }
};

Bytes solid(uint32_t w, uint32_t h, std::initializer_list<uint8_t> rgba) {
  // Repeats the listed bytes until the picture is full; the tests pass four bytes, one RGBA pixel.
  Bytes out(size_t{w} * h * rgba.size());
  for (size_t at = 0; at < out.size(); at += rgba.size())
    std::copy(rgba.begin(), rgba.end(), out.begin() + at);
  return out;
}

Bytes pixel(const uint8_t* p) { return Bytes(p, p + 4); }

// Two triangles covering (l, t, r, b) in one premultiplied colour, sampling the white texel.
std::vector<BatchVertex> quad(float l, float t, float r, float b, float a) {
  // All four channels get the same value, so a = 0.5 is half-transparent white in premultiplied
  // form. The coordinate 0.5, 0.5 is the middle of a 1 × 1 texture.
  auto v = [&](float x, float y) { return BatchVertex{x, y, 0.5f, 0.5f, a, a, a, a}; };
  // The two triangles share the diagonal from top right to bottom left, so a pixel on it must be
  // given to just one of them.
  return {v(l, t), v(r, t), v(l, b), v(r, t), v(r, b), v(l, b)};
}

TEST(RhiDevice, SoftwareAdapterWhicheverFlag) {
  for (bool warp : {false, true}) {
    auto d = create_d3d12_device(warp);
    ASSERT_TRUE(d);
    EXPECT_TRUE((*d)->warp());
    const std::string& name = (*d)->name();
    // The suffix, with its leading space, is 7 characters long.
    EXPECT_EQ(name.substr(name.size() - 7), " (WARP)");
    EXPECT_EQ((*d)->queue().device, d->get());
  }
}

TEST(RhiDevice, FenceWaitsAndLoss) {
  auto device = std::move(*create_d3d12_device(true));
  GpuFence f = *d3d12_create_fence_event(*device);
  // A new fence has already reached 0, so waiting for 0 succeeds before anything is signalled.
  EXPECT_TRUE(fence_wait(f, 0));
  // Waiting for a value that was never signalled returns an error instead of blocking, since
  // nothing would end the wait.
  auto early = fence_wait(f, 1);
  ASSERT_FALSE(early);
  EXPECT_EQ(early.error(), "D3D12 fence value 1 has not been signalled");
  EXPECT_EQ(*fence_signal_next(f, device->queue()), 1u);
  EXPECT_TRUE(fence_wait(f, 1));
  EXPECT_TRUE(fence_wait_idle(f));
  // The next value would be the highest 64-bit number. D3D12 uses that number as the completed
  // value of a fence whose device was removed, so it must not be handed out as an ordinary one.
  f.last = std::numeric_limits<uint64_t>::max() - 1;
  auto exhausted = fence_signal_next(f, device->queue());
  ASSERT_FALSE(exhausted);
  EXPECT_EQ(exhausted.error(), "D3D12 fence value exhausted");
  // Goes back to a value that was really signalled. The same wait for 1 succeeded above, so the
  // errors that follow can only come from the lost device.
  f.last = 1;
  device->lose();
  for (auto s : {fence_wait(f, 1), fence_wait_idle(f), fence_wait_value(f, 1)}) {
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error(), "D3D12 device was removed");
  }
}

TEST(Compositor, CapacityTargetsAndSources) {
  Rig rig;
  CompositionPass pass = rig.begin(0);
  // A capacity of 0 asks for the default of 128 draws.
  EXPECT_EQ(pass.capacity, 128u);
  // Each pass is abandoned once its capacity is checked, so its slot is given back before the next
  // pass begins.
  abandon_composition(*rig.compositor, pass);
  auto too_many = begin_composition(*rig.compositor, {rig.target, std::nullopt}, 1000001);
  ASSERT_FALSE(too_many);
  EXPECT_EQ(too_many.error(), "D3D12 composition draw capacity is out of range");
  // The limit is inclusive: one million draws are accepted, one more is not.
  auto most = begin_composition(*rig.compositor, {rig.target, std::nullopt}, 1000000);
  ASSERT_TRUE(most);
  abandon_composition(*rig.compositor, *most);

  struct Bad {
    TextureDesc desc;
    const char* text;
  };
  // The numbers are width, height, mips and samples, followed by the render target flag and the
  // one that denies sampling. Each description breaks a single rule, so each error has one cause.
  TextureDesc mips{8, 8, 2, 1, true, false}, plain{8, 8, 1, 1, false, false}, msaa{8, 8, 1, 4, true, false};
  for (const Bad& b : {Bad{mips, "D3D12 composition requires a single-mip render target"},
                       Bad{plain, "D3D12 composition requires a single-mip render target"},
                       Bad{msaa, "D3D12 composition requires a single-sampled RGBA8 2D texture"}}) {
    auto r = begin_composition(*rig.compositor, {*create_texture(*rig.device, b.desc), std::nullopt}, 0);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), b.text);
  }
  Rig other;
  // The texture is valid in itself and fails only because another rig's device made it.
  auto foreign = begin_composition(*rig.compositor, {other.target, std::nullopt}, 0);
  ASSERT_FALSE(foreign);
  EXPECT_EQ(foreign.error(), "D3D12 composition texture belongs to another device");
  EXPECT_EQ(check_direct_queue(*rig.device, other.device->queue()).error(),
            "D3D12 composition requires a direct queue on the supplied device");

  pass = rig.begin();
  TextureRef tex = rig.texture(10, 10, solid(10, 10, {255, 0, 0, 255}));
  // The source's right edge of 11 is one past the 10 pixel wide texture. This is an error, unlike
  // a destination outside the target, which just draws nothing.
  auto outside = quad_constants(pass, 10, 10, {0, 0, 11, 10}, {0, 0, 8, 8}, std::nullopt);
  ASSERT_FALSE(outside);
  EXPECT_EQ(outside.error(), "D3D12 composition source rectangle is outside its texture");
  EXPECT_EQ(check_source_texture(*rig.compositor, rig.target).error(),
            "D3D12 composition source cannot be sampled");
  // A plain texture with the sampling denial set is refused with the same message as the pass's
  // render target.
  TextureDesc denied{4, 4, 1, 1, false, true};
  EXPECT_EQ(check_source_texture(*rig.compositor, *create_texture(*rig.device, denied)).error(),
            "D3D12 composition source cannot be sampled");

  // Nothing visible records nothing and succeeds; so does a triangle draw of no vertices.
  const Bytes red = solid(2, 2, {255, 0, 0, 255});
  // The destination starts at 20 in an 8 × 8 target. The call succeeds but must not use up one of
  // the pass's draws, hence the count of 0 below.
  EXPECT_TRUE(draw_pixels(pass, red, 2, 2, 8, {0, 0, 2, 2}, {20, 20, 22, 22}, std::nullopt));
  EXPECT_TRUE(draw_triangles(pass, tex, {}, std::nullopt));
  EXPECT_EQ(pass.draws, 0u);
  EXPECT_EQ(draw_triangles(pass, tex, std::vector<BatchVertex>(4), std::nullopt).error(),
            "D3D12 composition needs three vertices per triangle");
  // Two RGBA pixels need a stride of 8 bytes, so 7 is too short.
  EXPECT_EQ(draw_pixels(pass, red, 2, 2, 7, {0, 0, 2, 2}, {0, 0, 2, 2}, std::nullopt).error(),
            "D3D12 composition pixel buffer is too short for its dimensions and stride");
  EXPECT_EQ(draw_pixels(pass, red, 0, 2, 8, {0, 0, 2, 2}, {0, 0, 2, 2}, std::nullopt).error(),
            "D3D12 composition upload dimensions are out of range");
  // The buffer is far too small for this width as well, yet the error names the dimensions: they
  // are checked before the buffer's length. 16384 is the largest 2D texture side in D3D12.
  EXPECT_EQ(draw_pixels(pass, red, 16385, 1, 65540, {0, 0, 1, 1}, {0, 0, 1, 1}, std::nullopt).error(),
            "D3D12 composition upload dimensions are out of range");
  // The rectangle starts inside the 10 × 10 texture but ends at 12; it is refused as a whole
  // rather than cut.
  EXPECT_EQ(update_texture(pass, tex, {8, 8, 12, 12}, red, 8).error(),
            "D3D12 composition update rectangle is empty or outside its texture");
  TextureDesc mipped{4, 4, 3, 1, false, false};
  EXPECT_EQ(update_texture(pass, *create_texture(*rig.device, mipped), {0, 0, 2, 2}, red, 8).error(),
            "D3D12 composition updates require a single-mip texture");

  // The 129th draw of a 128-draw pass is refused; the pass stays usable for submission.
  const Bytes one = solid(1, 1, {0, 0, 255, 255});
  // All 128 draws must succeed, which also shows that the refused calls above took nothing from
  // the capacity.
  for (int i = 0; i < 128; ++i)
    ASSERT_TRUE(draw_pixels(pass, one, 1, 1, 4, {0, 0, 1, 1}, {0, 0, 1, 1}, std::nullopt));
  EXPECT_EQ(draw_pixels(pass, one, 1, 1, 4, {0, 0, 1, 1}, {0, 0, 1, 1}, std::nullopt).error(),
            "D3D12 composition draw capacity exceeded");
  // The refused draw does not spoil the pass: it submits, and the pixel shows the blue of the
  // draws before it.
  EXPECT_TRUE(submit_composition(pass));
  EXPECT_EQ(pixel(rig.px(0, 0)), (Bytes{0, 0, 255, 255}));
}

// A tile drawn at its own size: opaque texels replace the pixel, all-zero ones leave it, the
// rest blend, exactly as texel by texel.
TEST(Compositor, TileAtItsOwnSizeCopiesBlendsAndSkips) {
  Rig rig(6, 2);
  // Cleared to grey 100, so a skipped texel, a replaced one and a blended one each leave a
  // different value.
  CompositionTarget t{rig.target, std::array<float, 4>{100 / 255.0f, 100 / 255.0f, 100 / 255.0f, 1}};
  auto pass = begin_composition(*rig.compositor, t, 0);
  ASSERT_TRUE(pass) << pass.error();
  // In order: two opaque texels, an all-zero one, a half-transparent one, another all-zero one,
  // and one with alpha 0 but red 10. The last must not be skipped, because in premultiplied form
  // it still adds light.
  const Bytes row = {200, 0, 0, 255, 200, 0, 0, 255, 0, 0, 0, 0, 64, 0, 0, 128, 0, 0, 0, 0, 10, 0, 0, 0};
  Bytes tile = row;
  tile.insert(tile.end(), row.begin(), row.end());
  ASSERT_TRUE(draw_pixels(*pass, tile, 6, 2, 24, {0, 0, 6, 2}, {0, 0, 6, 2}, std::nullopt));
  ASSERT_TRUE(submit_composition(*pass));
  for (uint32_t y = 0; y < 2; ++y) {
    EXPECT_EQ(pixel(rig.px(0, y)), (Bytes{200, 0, 0, 255}));
    EXPECT_EQ(pixel(rig.px(1, y)), (Bytes{200, 0, 0, 255}));
    EXPECT_EQ(pixel(rig.px(2, y)), (Bytes{100, 100, 100, 255}));
    // The target keeps 127 / 255 of its 100, about 50, and the texel adds 64 to red: 114. Alpha is
    // 128 + 127 = 255.
    EXPECT_EQ(pixel(rig.px(3, y)), (Bytes{114, 50, 50, 255}));
    EXPECT_EQ(pixel(rig.px(4, y)), (Bytes{100, 100, 100, 255}));
    // Alpha 0 keeps all of the target, and the red of 10 is added to it: 110. A skip that looked
    // at alpha alone would leave 100.
    EXPECT_EQ(pixel(rig.px(5, y)), (Bytes{110, 100, 100, 255}));
  }
}

TEST(Compositor, ClippedQuadTextureCoordinates) {
  Rig rig(150, 100);
  CompositionPass pass = rig.begin();
  auto q = quad_constants(pass, 100, 100, {0, 0, 100, 100}, {0, 0, 200, 100}, std::nullopt);
  // The outer result carries an error and the inner one is empty when nothing is visible, so both
  // are checked before use.
  ASSERT_TRUE(q && *q);
  const QuadConstants& k = **q;
  EXPECT_FLOAT_EQ(k.source[0], 0.0f);
  // The quad is 200 wide but the target ends at 150, so only 150 / 200 = 0.75 of the source is
  // used. Drawing the full source into the cut rectangle would squeeze the picture.
  EXPECT_FLOAT_EQ(k.source[2], 0.75f);
  EXPECT_EQ(k.mask_bounds, (std::array<int32_t, 4>{0, 0, 150, 100}));
  // The cut right edge coincides with the target's edge, which is 1 in clip space.
  EXPECT_FLOAT_EQ(k.position[2], 1.0f);
  // The crop lies half a texel inside the whole source, 0.5 / 100 = 0.005, so that bilinear
  // sampling at the border does not reach past it. It follows the source rectangle, not the
  // visible part, hence 0.995 on the right.
  EXPECT_FLOAT_EQ(k.crop[0], 0.005f);
  EXPECT_FLOAT_EQ(k.crop[2], 0.995f);
  abandon_composition(*rig.compositor, pass);
}

TEST(Compositor, SlotsAbandonAndFailure) {
  Rig rig;
  // An abandoned pass leaves its target untouched and the next pass succeeds on the same slot.
  CompositionPass first = rig.begin();
  abandon_composition(*rig.compositor, first);
  // The abandoned pass had a clear colour; still zero here means that even the clear waits for
  // submission.
  EXPECT_EQ(pixel(rig.px(0, 0)), (Bytes{0, 0, 0, 0}));
  for (int frame = 0; frame < 5; ++frame) {
    CompositionPass p = rig.begin();
    ASSERT_TRUE(submit_composition(p));
  }
  // Opaque black, where the target was all zero before, shows that the clears of the submitted
  // passes took effect.
  EXPECT_EQ(pixel(rig.px(3, 3)), (Bytes{0, 0, 0, 255}));
  EXPECT_TRUE(compositor_wait_idle(*rig.compositor));

  // The device is lost while a pass is open, so the failure turns up at submission.
  CompositionPass doomed = rig.begin();
  rig.device->lose();
  EXPECT_FALSE(submit_composition(doomed));
  // Tried twice, because the first refusal must not reset the state: after a failed submission the
  // compositor stays unusable.
  for (int i = 0; i < 2; ++i) {
    auto again = begin_composition(*rig.compositor, {rig.target, std::nullopt}, 0);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "D3D12 compositor is unavailable after a submission failure");
  }
}

TEST(SoftRaster, BlendingSamplingAndMasks) {
  Rig rig(8, 4);
  // Left half: a 2 × 2 picture drawn 1:1 twice, the second half-transparent over the first.
  const Bytes card = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  // Premultiplied: blue 64 at alpha 128 is about half-strength blue at half opacity.
  const Bytes half = solid(2, 2, {0, 0, 64, 128});
  // Right half: a 2-pixel ramp scaled to 4 pixels (bilinear), through a coverage mask.
  TextureRef ramp = rig.texture(2, 1, {0, 0, 0, 255, 200, 200, 200, 255});
  CompositionPass pass = rig.begin();
  ASSERT_TRUE(draw_pixels(pass, card, 2, 2, 8, {0, 0, 2, 2}, {0, 0, 2, 2}, std::nullopt));
  ASSERT_TRUE(draw_pixels(pass, half, 2, 2, 8, {0, 0, 2, 2}, {0, 0, 2, 2}, std::nullopt));
  auto q = quad_constants(pass, 2, 1, {0, 0, 2, 1}, {4, 0, 8, 1}, std::nullopt);
  ASSERT_TRUE(q && *q);
  ASSERT_TRUE(draw_texture(pass, ramp, **q));
  // Four RGBA pixels of which only the last byte counts as coverage: 255, 0, 128 and 255 from left
  // to right.
  const Bytes mask = {0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 128, 0, 0, 0, 255};
  ASSERT_TRUE(draw_texture_masked(pass, ramp, {0, 0, 2, 1}, {4, 1, 8, 2}, mask, {4, 1, 8, 2}));
  ASSERT_TRUE(submit_composition(pass));
  // 255 + 0 × ... : red keeps round(255 × 127 / 255) = 127 under the half-transparent blue.
  EXPECT_EQ(pixel(rig.px(0, 0)), (Bytes{127, 0, 64, 255}));
  // Pixel centres at 4.5 … 7.5 sample the ramp at texel 0.25 … 1.75, clamped to the crop.
  EXPECT_EQ(pixel(rig.px(4, 0)), (Bytes{0, 0, 0, 255}));
  // The centre 5.5 is 1.5 into a quad that doubles the ramp, so it samples at 0.75. That is a
  // quarter of the way from the first texel centre at 0.5 to the second at 1.5: 200 / 4 = 50.
  // Pixel 6 samples at 1.25 and gets three quarters, 150.
  EXPECT_EQ(pixel(rig.px(5, 0)), (Bytes{50, 50, 50, 255}));
  EXPECT_EQ(pixel(rig.px(6, 0)), (Bytes{150, 150, 150, 255}));
  // The sample at 1.75 lies past the last texel centre and is held at 1.5, giving the full 200;
  // pixel 4 is held at 0.5 in the same way.
  EXPECT_EQ(pixel(rig.px(7, 0)), (Bytes{200, 200, 200, 255}));
  EXPECT_EQ(pixel(rig.px(4, 1)), (Bytes{0, 0, 0, 255}));
  EXPECT_EQ(pixel(rig.px(5, 1)), (Bytes{0, 0, 0, 255})) << "coverage 0 leaves the target";
  EXPECT_EQ(pixel(rig.px(6, 1)), (Bytes{75, 75, 75, 255})) << "150 × 128 / 255";
}

TEST(SoftRaster, TrianglesCoverEachPixelOnceByTheTopLeftRule) {
  Rig rig(6, 6);
  TextureRef white = rig.texture(1, 1, {255, 255, 255, 255});
  // No clear: the new target is all zero, so the bytes read back are the coverage and colour of
  // the draws alone.
  CompositionPass pass = rig.begin(0, false);
  // Half-transparent: a pixel drawn twice by the two triangles would show it.
  ASSERT_TRUE(draw_triangles(pass, white, quad(0, 0, 4, 4, 0.5f), std::nullopt));
  // Edges through pixel centres: the top and left edges take them, the right and bottom do not.
  ASSERT_TRUE(draw_triangles(pass, white, quad(4.5f, 0.5f, 5.5f, 5.5f, 1.0f), PixelRect{0, 0, 6, 4}));
  ASSERT_TRUE(submit_composition(pass));
  // 0.5 × 255 rounds to 128. A pixel on the shared diagonal would come out brighter if both
  // triangles drew it and stay 0 if neither did.
  for (uint32_t y = 0; y < 6; ++y)
    for (uint32_t x = 0; x < 4; ++x)
      EXPECT_EQ(pixel(rig.px(x, y)), (y < 4 ? Bytes{128, 128, 128, 128} : Bytes{0, 0, 0, 0}))
          << x << "," << y;
  for (uint32_t y = 0; y < 6; ++y) {
    const bool inside = y < 4;  // rows 0 … 4 by the fill rule, the scissor cutting row 4
    EXPECT_EQ(pixel(rig.px(4, y))[3], inside ? 255 : 0) << "row " << y;
    // The centre of column 5 lies at 5.5, right on the right edge, so it is left out; column 4 has
    // its centre on the left edge at 4.5 and is taken.
    EXPECT_EQ(pixel(rig.px(5, y))[3], 0);
  }
}

// A colour per shape: (r, g, b, a) premultiplied in 0..1.
std::vector<BatchVertex> tinted(float l, float t, float r, float b, std::array<float, 4> c) {
  // The same two triangles as the white quad, but with a free colour for each channel.
  auto v = [&](float x, float y) { return BatchVertex{x, y, 0.5f, 0.5f, c[0], c[1], c[2], c[3]}; };
  return {v(l, t), v(r, t), v(l, b), v(r, t), v(r, b), v(l, b)};
}

TEST(SoftRaster, WhatALaterOpaqueRectangleHidesIsSkippedWithTheSamePixels) {
  const std::vector<std::vector<BatchVertex>> shapes = {
      tinted(0, 0, 100, 80, {0.1f, 0.2f, 0.3f, 1}),           // the window's background
      tinted(5, 3, 40.5f, 30.25f, {0.5f, 0, 0, 0.5f}),        // under the view's edge
      tinted(20.2f, 20.7f, 60.1f, 50.9f, {0, 0.5f, 0, 0.5f}), // wholly under it
      {{30, 30, 0.5f, 0.5f, 0, 0, 0.4f, 0.4f}, {50, 34, 0.5f, 0.5f, 0, 0, 0.4f, 0.4f},
       {33, 60, 0.5f, 0.5f, 0, 0, 0.4f, 0.4f}},
      tinted(11.5f, 12.5f, 90, 70, {0.3f, 0.3f, 0.3f, 0.6f}), // a translucent panel hides nothing
      tinted(10.3f, 5.7f, 95.5f, 75.2f, {0.2f, 0.4f, 0.6f, 1}), // the opaque view
      tinted(90, 60, 99.5f, 79.5f, {0.5f, 0.5f, 0, 0.5f}),    // over its corner
  };
  // Each shape in a draw of its own hides nothing; all in one draw, what the view covers is skipped.
  auto draw = [&](bool one_call) {
    // A new rig for each way of drawing, so neither result can show pixels left by the other.
    Rig rig(100, 80);
    TextureRef white = rig.texture(1, 1, {255, 255, 255, 255});
    CompositionPass pass = rig.begin(0, true);
    std::vector<BatchVertex> all;
    for (const auto& s : shapes) all.insert(all.end(), s.begin(), s.end());
    // Skipping hidden shapes works within a single triangle draw, so joining all vertices into one
    // call is what brings it into play.
    if (one_call) {
      EXPECT_TRUE(draw_triangles(pass, white, all, std::nullopt));
    } else {
      for (const auto& s : shapes) EXPECT_TRUE(draw_triangles(pass, white, s, std::nullopt));
    }
    EXPECT_TRUE(submit_composition(pass));
    return Bytes(rig.target->pixels().begin(), rig.target->pixels().end());
  };
  // The separate draws serve as the reference; the joined draw must match them byte for byte,
  // including the partly covered surroundings of the opaque view.
  const Bytes separate = draw(false), together = draw(true);
  ASSERT_EQ(separate.size(), together.size());
  // Compared pixel by pixel rather than as whole buffers, so that a failure names the place: the
  // target is 100 wide, which turns the index into column and row.
  for (size_t i = 0; i < separate.size(); i += 4)
    ASSERT_EQ(Bytes(&separate[i], &separate[i] + 4), Bytes(&together[i], &together[i] + 4))
        << "pixel " << (i / 4) % 100 << "," << (i / 4) / 100;

  // A background that leaves a column out keeps the clear there, not the last frame's pixels.
  Rig rig(100, 80);
  TextureRef white = rig.texture(1, 1, {255, 255, 255, 255});
  // Fills the whole target with red first, so a clear that was wrongly left out would show as red.
  CompositionPass red = rig.begin(0, false);
  ASSERT_TRUE(draw_triangles(red, white, tinted(0, 0, 100, 80, {1, 0, 0, 1}), std::nullopt));
  ASSERT_TRUE(submit_composition(red));
  // At 99 the last column, with its centre at 99.5, is not covered and must show the clear's
  // black. At 100 the background covers every pixel and nothing of the clear remains. The narrow
  // case comes first, straight after the red frame.
  for (float right : {99.0f, 100.0f}) {
    CompositionPass pass = rig.begin(0, true);
    ASSERT_TRUE(draw_triangles(pass, white, tinted(0, 0, right, 80, {0, 0, 1, 1}), std::nullopt));
    ASSERT_TRUE(submit_composition(pass));
    EXPECT_EQ(pixel(rig.px(99, 40)), (right < 100 ? Bytes{0, 0, 0, 255} : Bytes{0, 0, 255, 255}));
    EXPECT_EQ(pixel(rig.px(0, 0)), (Bytes{0, 0, 255, 255}));
  }
}

TEST(SoftRaster, TrianglesSampleTheirAtlas) {
  Rig rig(4, 2);
  // A 2 × 1 atlas drawn 1:1 at (1, 0) and tinted half-transparent.
  const Bytes atlas = {255, 0, 0, 255, 0, 0, 255, 255};
  // The last two parameters are the horizontal and vertical texture coordinates; the tint of 0.5
  // in all channels halves colour and alpha together.
  auto v = [](float x, float y, float u, float w) {
    return BatchVertex{x, y, u, w, 0.5f, 0.5f, 0.5f, 0.5f};
  };
  const std::vector<BatchVertex> tri = {v(1, 0, 0, 0), v(3, 0, 1, 0), v(1, 1, 0, 1),
                                        v(3, 0, 1, 0), v(3, 1, 1, 1), v(1, 1, 0, 1)};
  CompositionPass pass = rig.begin(0, false);
  // Takes the atlas as raw pixels with a stride of 8 bytes, so no texture has to be created
  // beforehand.
  ASSERT_TRUE(draw_pixels_triangles(pass, atlas, 2, 1, 8, tri, std::nullopt));
  ASSERT_TRUE(submit_composition(pass));
  EXPECT_EQ(pixel(rig.px(0, 0)), (Bytes{0, 0, 0, 0}));
  // The centre 1.5 gives u = 0.25, the middle of the first of two texels, so no blue mixes in. 255
  // × 0.5 rounds to 128.
  EXPECT_EQ(pixel(rig.px(1, 0)), (Bytes{128, 0, 0, 128}));
  EXPECT_EQ(pixel(rig.px(2, 0)), (Bytes{0, 0, 128, 128}));
  EXPECT_EQ(pixel(rig.px(1, 1)), (Bytes{0, 0, 0, 0}));
}

}  // namespace

namespace {

// Every kind of draw (a clear, a scaled bilinear quad, a masked quad, triangles whose colours and
// texture coordinates vary across them) into a 23 × 17 target, whole or limited to rectangles.
Bytes compose_kinds(Rig& rig, const std::vector<PixelRect>* only) {
  const Bytes ramp_px = {0, 0, 0, 255, 200, 90, 30, 255, 10, 250, 120, 200};
  TextureRef ramp = rig.texture(3, 1, ramp_px);
  CompositionPass pass = rig.begin();
  // The limit is set before the first draw. A null pointer means no limit, whereas an empty list
  // limits the pass to nothing.
  if (only) {
    EXPECT_TRUE(limit_composition(pass, *only));
  }
  auto q = quad_constants(pass, 3, 1, {0, 0, 3, 1}, {1, 2, 20, 9}, std::nullopt);
  EXPECT_TRUE(q && *q);
  EXPECT_TRUE(draw_texture(pass, ramp, **q));
  Bytes mask(size_t{10} * 6 * 4);
  // The coverage grows by 28 from pixel to pixel and wraps at 256, so the mask holds many
  // different values, and a shift by one pixel would show.
  for (size_t i = 0; i < mask.size(); i += 4) mask[i + 3] = static_cast<uint8_t>(i * 7);
  EXPECT_TRUE(draw_texture_masked(pass, ramp, {0, 0, 3, 1}, {8, 8, 18, 14}, mask, {8, 8, 18, 14}));
  const std::vector<BatchVertex> tris = {
      {0.3f, 0.7f, 0.1f, 0.5f, 1, 0.2f, 0, 1},     {22.6f, 3.2f, 0.9f, 0.5f, 0, 0.4f, 0.8f, 0.8f},
      {5.1f, 16.4f, 0.5f, 0.5f, 0.3f, 0.3f, 0.3f, 0.5f}, {21, 9, 0.2f, 0.5f, 0.5f, 0.5f, 0, 0.6f},
      {12.5f, 16.9f, 0.7f, 0.5f, 0, 0, 0.9f, 0.9f}, {3, 12, 0.4f, 0.5f, 0.2f, 0.7f, 0.1f, 0.7f}};
  // Two triangles with fractional corners, cut by a scissor one pixel inside the target, so their
  // clipping has to combine with the pass's own rectangles.
  EXPECT_TRUE(draw_triangles(pass, ramp, tris, PixelRect{1, 1, 22, 16}));
  EXPECT_TRUE(submit_composition(pass));
  // Returns a copy, because the same rig is composed again and its target overwritten.
  return Bytes(rig.target->pixels().begin(), rig.target->pixels().end());
}

}  // namespace

TEST(Compositor, APassLimitedToRectanglesWritesTheWholePassBytesThereOnly) {
  Rig whole(23, 17), parts(23, 17);
  const Bytes want = compose_kinds(whole, nullptr);
  // Disjoint rectangles that tile the target, at odd places, composed over a target that held
  // something else.
  const int32_t xs[] = {0, 7, 13, 19, 23}, ys[] = {0, 5, 11, 17};
  std::vector<PixelRect> grid;
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 4; ++i) grid.push_back({xs[i], ys[j], xs[i + 1], ys[j + 1]});
  // The grid is filled row by row, so the first six are the whole top row and the two left
  // rectangles of the middle row.
  std::vector<PixelRect> half(grid.begin(), grid.begin() + 6);
  (void)compose_kinds(parts, &half);
  // Copied now, since the next pass writes to the same target.
  const Bytes partial(parts.target->pixels().begin(), parts.target->pixels().end());
  // The target already holds the result in six of the rectangles, so this pass must clear and
  // redraw them rather than blend over them. Equality with the whole pass rules out seams, gaps
  // and doubled pixels.
  EXPECT_EQ(compose_kinds(parts, &grid), want);
  // Outside its rectangles a limited pass leaves the target as it was.
  Rig untouched(23, 17);
  const std::vector<PixelRect> none;
  // With no rectangles not even the clear runs: the target stays all zero instead of turning
  // opaque black.
  EXPECT_EQ(compose_kinds(untouched, &none), Bytes(size_t{23} * 17 * 4, 0));
  for (int32_t y = 0; y < 17; ++y)
    for (int32_t x = 0; x < 23; ++x) {
      // Left and top belong to a rectangle, right and bottom do not, so neighbours that share an
      // edge never claim the same pixel.
      const bool inside = std::any_of(half.begin(), half.end(), [&](const PixelRect& r) {
        return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
      });
      const size_t at = (size_t(y) * 23 + size_t(x)) * 4;
      EXPECT_EQ(Bytes(partial.begin() + at, partial.begin() + at + 4),
                inside ? Bytes(want.begin() + at, want.begin() + at + 4) : Bytes(4, 0))
          << x << "," << y;
    }
}
