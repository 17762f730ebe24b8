// The compositor on the soft device. Draws are recorded into the current slot's command list,
// with their pixels and vertices copied into the slot's upload caches (reused by position pass
// after pass); the list runs at submission, on the CPU, in recording order. A slot's resources
// stay alive until the next pass on that slot has waited for the slot's fence value.
#include "vesk-rhi/compositor.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <variant>
#include <vector>

#include "messages.h"
#include "soft_raster.h"

namespace vesk_rhi {

namespace {

// Where a draw's pixels come from when it runs.
struct SourceRef {
  const Texture* texture = nullptr;  // a registered texture, else the upload below
  uint32_t upload = 0;
};

// Recorded by the texture, masked and pixel draws. It names cache entries by index, since the
// caches can grow and move their entries while the pass is still recording. The mask fields are
// read when `masked` is set; `mask_row` counts pixels, not bytes.
struct QuadCommand {
  SourceRef source;
  QuadConstants quad;
  bool masked = false;
  uint32_t mask_buffer = 0;
  int32_t mask_x = 0, mask_y = 0;
  uint32_t mask_row = 0;
};

struct TriangleCommand {
  SourceRef source;
  // True when the vertices share the cache entry `source.upload` with their atlas; `vertex_buffer`
  // is then ignored.
  bool vertices_in_upload = false;  // after the atlas pixels of `source.upload`, else a buffer
  uint32_t vertex_buffer = 0;
  uint32_t count = 0;
  PixelRect scissor;
};

// A copy of pixels into a texture, kept in the list so that draws recorded before it sample the
// old contents and draws after it the new ones.
struct UpdateCommand {
  Texture* texture = nullptr;
  uint32_t update = 0;
  PixelRect rect;
};

struct ClearCommand {
  uint8_t rgba[4] = {0, 0, 0, 0};
};

using Command = std::variant<ClearCommand, QuadCommand, TriangleCommand, UpdateCommand>;

// Tight pixel rows (width × 4 bytes), and for a batch with its own atlas its vertices.
struct Upload {
  std::vector<uint8_t> bytes;
  std::vector<vesk2d::BatchVertex> vertices;
  uint32_t width = 0, height = 0;
};

// Mask bytes or triangle vertices.
struct Buffer {
  // Entries are reused by position, and one may hold mask bytes in one pass and vertices in the
  // next. Filling one member leaves the other as it was, so a command must read the member it
  // filled.
  std::vector<uint8_t> bytes;
  std::vector<vesk2d::BatchVertex> vertices;
};

// The state of one frame, from recording until its fence value is reached. The command list holds
// raw texture pointers and `kept` holds the references behind them, so the two must be emptied
// together.
struct FrameSlot {
  std::vector<Command> commands;
  std::vector<TextureRef> kept;
  TextureRef target;
  // Rectangles that limit drawing: unset means the whole target, while an empty list means nothing
  // is drawn.
  std::optional<std::vector<PixelRect>> only;
  // Updates have a cache of their own because the pass numbers them with a separate counter from
  // draw uploads.
  std::vector<Upload> uploads, updates;
  std::vector<Buffer> vertex_buffers;
  uint32_t capacity = kMinimumDrawCapacity;
  // Zero until the first submission on this slot; waiting for zero succeeds at once.
  uint64_t fence_value = 0;

  // Drops references and commands but leaves the three caches, so the next pass can reuse their
  // memory. compositor_wait_idle is what empties those.
  void release() {
    kept.clear();
    target.reset();
    only.reset();
    commands.clear();
  }
};

}  // namespace

// Three frame slots are used in turn. `current` moves on after a successful submission, so an
// abandoned or failed pass leaves the same slot for the next one.
class Compositor {
 public:
  RhiDevice* device = nullptr;
  CommandQueue* queue = nullptr;
  FrameSlot slots[3];
  GpuFence fence;
  uint32_t current = 0;
  // Set when the device is found removed or a signal fails; begin_composition refuses new passes
  // from then on.
  bool failed = false;
  // The list ran but its signal failed. compositor_wait_idle must signal again first, or its wait
  // would not cover that work.
  bool signal_pending = false;

  FrameSlot& slot() { return slots[current]; }
  const FrameSlot& slot() const { return slots[current]; }
};

namespace {

Status fail(const char* text) { return vesk_pal::fail(text); }

bool texture_kind_ok(const TextureDesc& d) { return d.sample_count == 1; }

// The pixel-buffer check of uploads: sizes 1..16,384 and enough bytes for the stride.
Status check_pixel_buffer(size_t length, uint32_t width, uint32_t height, size_t stride) {
  if (width == 0 || height == 0 || width > kMaximumUploadSide || height > kMaximumUploadSide)
    return fail("D3D12 composition upload dimensions are out of range");
  const uint64_t row = uint64_t{width} * 4;
  // The last row needs no padding: width 2, height 3 and stride 12 need 12 × 2 + 8 = 32 bytes. The
  // overflow test must precede the product, and the `height > 1` test keeps its division from
  // dividing by zero.
  if (stride < row || (height > 1 && stride > (UINT64_MAX - row) / (height - 1)) ||
      uint64_t{stride} * (height - 1) + row > length)
    return fail("D3D12 composition pixel buffer is too short for its dimensions and stride");
  return {};
}

Status check_triangles(size_t count) {
  if (count % 3 != 0) return fail("D3D12 composition needs three vertices per triangle");
  // The limit itself is refused as well. A count of zero passes, and the callers then treat it as
  // nothing to draw.
  if (count >= kMaximumTriangleVertices) return fail("D3D12 composition vertex buffer is too large");
  return {};
}

// Copies pixel rows (and a batch's vertices) into the slot's cache entry at `index`, reusing its
// memory.
Status fill_upload(std::vector<Upload>& cache, uint32_t index, const uint8_t* pixels, uint32_t width,
                   uint32_t height, size_t stride, std::span<const vesk2d::BatchVertex> vertices) {
  try {
    // The caller advances its counter after this succeeds, so a failed copy leaves the entry to be
    // overwritten by the next attempt.
    if (cache.size() <= index) cache.resize(index + 1);
    Upload& e = cache[index];
    const size_t row = size_t{width} * 4;
    // Rows are stored without the caller's padding: at width 2 and stride 12, 8 of each 12 bytes
    // are kept. source_of relies on this when it gives width × 4 as the stride.
    e.bytes.resize(row * height);
    for (uint32_t y = 0; y < height; ++y)
      std::memcpy(e.bytes.data() + y * row, pixels + size_t{y} * stride, row);
    // Assigning an empty span matters too: it removes vertices an earlier pass left in this entry.
    e.vertices.assign(vertices.begin(), vertices.end());
    e.width = width;
    e.height = height;
  } catch (const std::length_error&) {
    return fail("D3D12 composition upload is too large");
  } catch (const std::bad_alloc&) {
    return fail(kOutOfMemory);
  }
  return {};
}

// Counts one draw against the pass's capacity. The pipeline is 0 for plain quads, 1 for masked
// quads and 2 for triangles. Clears and texture updates do not come through here, so they use no
// capacity.
Status record_draw(CompositionPass& pass, uint8_t pipeline) {
  if (pass.draws >= pass.capacity) return fail("D3D12 composition draw capacity exceeded");
  pass.draws += 1;
  pass.pipeline = pipeline;
  return {};
}

// Rectangles that do not overlap give an inverted result, such as left 20 with right 10, so
// callers must test empty() before using it.
PixelRect intersect(const PixelRect& a, const PixelRect& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
          std::min(a.bottom, b.bottom)};
}

// Resolved when the list runs, not when it is recorded. A registered texture is therefore read
// with the updates that ran before this draw, and upload pointers are taken once the cache has
// stopped growing.
soft::Source source_of(const FrameSlot& slot, const SourceRef& ref) {
  if (ref.texture) {
    const TextureDesc& d = ref.texture->desc();
    return {ref.texture->pixels().data(), d.width, d.height, size_t{d.width} * 4};
  }
  const Upload& u = slot.uploads[ref.upload];
  return {u.bytes.data(), u.width, u.height, size_t{u.width} * 4};
}

// Runs the slot's command list into its target.
void execute(FrameSlot& slot) {
  Texture& target = *slot.target;
  soft::Surface dst{target.pixels().data(), target.desc().width, target.desc().height,
                    size_t{target.desc().width} * 4};
  // Returns a reference into the slot's caches, which must not be resized while the list runs.
  auto vertices_of = [&](const TriangleCommand& t) -> const std::vector<vesk2d::BatchVertex>& {
    return t.vertices_in_upload ? slot.uploads[t.source.upload].vertices : slot.vertex_buffers[t.vertex_buffer].vertices;
  };
  // The rectangles are disjoint, so each draw may run over them one after another.
  const PixelRect everything = soft::kNoLimit;
  const std::span<const PixelRect> limits =
      slot.only ? std::span<const PixelRect>(*slot.only) : std::span<const PixelRect>(&everything, 1);
  for (size_t i = 0; i < slot.commands.size(); ++i) {
    const Command& cmd = slot.commands[i];
    if (const auto* c = std::get_if<ClearCommand>(&cmd)) {
      // A window's frame begins with its opaque background over the whole target: the clear under
      // it would not show.
      const auto* t = i + 1 < slot.commands.size() ? std::get_if<TriangleCommand>(&slot.commands[i + 1]) : nullptr;
      // Just the command directly after the clear is examined. With an update or a quad in
      // between, the clear is carried out as usual.
      if (!t || !soft::covers_opaquely(dst, source_of(slot, t->source), vertices_of(*t), t->scissor))
        for (const PixelRect& limit : limits) soft::clear(dst, c->rgba, limit);
    } else if (const auto* q = std::get_if<QuadCommand>(&cmd)) {
      soft::Mask mask;
      if (q->masked)
        mask = {slot.vertex_buffers[q->mask_buffer].bytes.data(), q->mask_x, q->mask_y, q->mask_row};
      // Overlapping limits would blend the shared pixels twice, which is why they have to be
      // disjoint.
      for (const PixelRect& limit : limits)
        soft::draw_quad(dst, source_of(slot, q->source), q->quad, q->masked ? &mask : nullptr, limit);
    } else if (const auto* t = std::get_if<TriangleCommand>(&cmd)) {
      soft::draw_triangles(dst, source_of(slot, t->source), vertices_of(*t), t->scissor, limits);
    } else if (const auto* u = std::get_if<UpdateCommand>(&cmd)) {
      // Updates ignore the limits, because they write to a source texture and not to the target.
      // For a texture 8 pixels wide and a rectangle at left 2, top 3, the first row lands at byte
      // 3 × 32 + 2 × 4 = 104. update_texture has already checked that the rectangle fits.
      const Upload& up = slot.updates[u->update];
      const size_t tex_row = size_t{u->texture->desc().width} * 4;
      const size_t row = size_t{up.width} * 4;
      for (uint32_t y = 0; y < up.height; ++y)
        std::memcpy(u->texture->pixels().data() + (size_t(u->rect.top) + y) * tex_row +
                        size_t(u->rect.left) * 4,
                    up.bytes.data() + y * row, row);
    }
  }
}

// Reports a removed device before the list runs, and marks the compositor failed so that later
// passes are refused.
Status close_list(Compositor& c) {
  if (c.device->removed()) {
    c.failed = true;
    return fail(kDeviceRemovedMessage);
  }
  return {};
}

}  // namespace

Status check_direct_queue(RhiDevice& device, CommandQueue& queue) {
  if (queue.device != &device || queue.type != QueueType::Direct)
    return fail("D3D12 composition requires a direct queue on the supplied device");
  return {};
}

// Compositor is defined in this source file alone, so the delete has to happen here, where the
// type is complete.
void CompositorDeleter::operator()(Compositor* c) const { delete c; }

Result<CompositorPtr> create_compositor(RhiDevice& device, CommandQueue& queue) {
  VESK_TRY(check_direct_queue(device, queue));
  GpuFence fence = VESK_TRY(d3d12_create_fence_event(device));
  try {
    CompositorPtr c(new Compositor());
    // Device and queue are held as plain pointers, so both must outlive the compositor.
    c->device = &device;
    c->queue = &queue;
    c->fence = fence;
    return c;
  } catch (const std::bad_alloc&) {
    return vesk_pal::fail(kOutOfMemory);
  }
}

Result<CompositionPass> begin_composition(Compositor& c, const CompositionTarget& target,
                                          uint32_t requested) {
  if (c.failed) return vesk_pal::fail("D3D12 compositor is unavailable after a submission failure");
  const uint32_t capacity = std::max(requested, kMinimumDrawCapacity);
  if (capacity > kMaximumDrawCapacity)
    return vesk_pal::fail("D3D12 composition draw capacity is out of range");
  // The texture is checked before the slot is touched, so a rejected target leaves the slot's
  // state unchanged.
  const Texture* t = target.texture.get();
  if (t && t->device() != c.device)
    return vesk_pal::fail("D3D12 composition texture belongs to another device");
  if (!t || !texture_kind_ok(t->desc()))
    return vesk_pal::fail("D3D12 composition requires a single-sampled RGBA8 2D texture");
  if (t->desc().mip_levels != 1 || !t->desc().render_target)
    return vesk_pal::fail("D3D12 composition requires a single-mip render target");

  FrameSlot& slot = c.slot();
  // This must come before release(): until the fence value is reached, the slot's earlier work may
  // still need its textures and uploads.
  VESK_TRY(fence_wait(c.fence, slot.fence_value));
  // Grows at least twofold up to the maximum and never shrinks.
  if (slot.capacity < capacity)
    slot.capacity = std::min(std::max(2 * slot.capacity, capacity), kMaximumDrawCapacity);
  slot.release();
  if (target.clear) {
    ClearCommand cc;
    // Clamps, then rounds to the nearest byte: 0.5 becomes 127.5 + 0.5 = 128, and 1.0 becomes
    // 255.5, cut to 255. The clamp keeps out-of-range colours from overflowing the byte.
    for (int i = 0; i < 4; ++i) cc.rgba[i] = static_cast<uint8_t>(std::clamp((*target.clear)[i], 0.0f, 1.0f) * 255.0f + 0.5f);
    slot.commands.emplace_back(cc);
  }
  slot.target = target.texture;

  CompositionPass pass;
  pass.compositor = &c;
  pass.target_rect = {0, 0, static_cast<int32_t>(t->desc().width), static_cast<int32_t>(t->desc().height)};
  // The pass is held to the capacity asked for, even where the slot's own figure has grown larger.
  pass.capacity = capacity;
  return pass;
}

// Call it after begin_composition, which resets the limits, and before the draws, so that
// draw_pixels can skip hidden pixels without copying them. A second call replaces the first list.
Status limit_composition(CompositionPass& pass, std::vector<PixelRect> only) {
  pass.compositor->slot().only = std::move(only);
  return {};
}

// Turns a source and a destination rectangle into clip-space and texture coordinates for the
// visible part. An empty optional is a success that means nothing is visible, and callers then
// record no draw. An empty rectangle returns that way even if the source lies outside the texture,
// because emptiness is tested first.
Result<std::optional<QuadConstants>> quad_constants(const CompositionPass& pass, uint32_t tw,
                                                    uint32_t th, PixelRect s, PixelRect d,
                                                    std::optional<PixelRect> clip) {
  if (s.empty() || d.empty()) return std::optional<QuadConstants>{};
  if (s.left < 0 || s.top < 0 || int64_t{s.right} > tw || int64_t{s.bottom} > th)
    return vesk_pal::fail("D3D12 composition source rectangle is outside its texture");
  const PixelRect v = intersect(intersect(d, pass.target_rect), clip.value_or(pass.target_rect));
  if (v.empty()) return std::optional<QuadConstants>{};
  const double w = pass.target_rect.right, h = pass.target_rect.bottom;
  QuadConstants q;
  // Maps pixels to -1..1 with y pointing up. On a 200 × 100 target, the visible rectangle 50, 25,
  // 100, 75 becomes -0.5, 0.5, 0, -0.5.
  q.position = {static_cast<float>(2.0 * v.left / w - 1), static_cast<float>(1 - 2.0 * v.top / h),
                static_cast<float>(2.0 * v.right / w - 1), static_cast<float>(1 - 2.0 * v.bottom / h)};
  // Clipping must not rescale the picture, so each visible edge is mapped back through the full
  // destination. With source 0..10, destination 0..100 and a texture 20 wide, a left edge clipped
  // to 50 gives (10 × 50 / 100) / 20 = 0.25.
  auto u = [&](double x) {
    return static_cast<float>((s.left + double(s.right - s.left) * (x - d.left) / (d.right - d.left)) / tw);
  };
  auto vv = [&](double y) {
    return static_cast<float>((s.top + double(s.bottom - s.top) * (y - d.top) / (d.bottom - d.top)) / th);
  };
  q.source = {u(v.left), vv(v.top), u(v.right), vv(v.bottom)};
  // The centres of the outermost source texels. For source 0..10 in a texture 20 wide they are 0.5
  // / 20 = 0.025 and 9.5 / 20 = 0.475.
  q.crop = {static_cast<float>((s.left + 0.5) / tw), static_cast<float>((s.top + 0.5) / th),
            static_cast<float>((s.right - 0.5) / tw), static_cast<float>((s.bottom - 0.5) / th)};
  // The visible rectangle in target pixels; draw_pixels reads it back to test against the pass's
  // limits.
  q.mask_bounds = {v.left, v.top, v.right, v.bottom};
  return std::optional<QuadConstants>{q};
}

Status check_source_texture(const Compositor& c, const TextureRef& texture) {
  const Texture* t = texture.get();
  if (t && t->device() != c.device)
    return fail("D3D12 composition texture belongs to another device");
  if (!t || !texture_kind_ok(t->desc()))
    return fail("D3D12 composition requires a single-sampled RGBA8 2D texture");
  // A pass may not sample the texture it draws into. The comparison uses the current slot's
  // target, so it is meaningful once begin_composition has set it.
  if (t == c.slot().target.get() || t->desc().deny_shader_resource)
    return fail("D3D12 composition source cannot be sampled");
  return {};
}

// Commands store a raw pointer, so this reference is what keeps the texture alive until the list
// has run. Adding the same texture twice does no harm.
void keep_alive(Compositor& c, const TextureRef& texture) {
  if (texture) c.slot().kept.push_back(texture);
}

// Takes the texture and quad as given; check_source_texture and quad_constants are the steps that
// validate them.
Status draw_texture(CompositionPass& pass, const TextureRef& texture, const QuadConstants& quad) {
  Compositor& c = *pass.compositor;
  VESK_TRY(record_draw(pass, 0));
  c.slot().commands.emplace_back(QuadCommand{SourceRef{texture.get(), 0}, quad});
  keep_alive(c, texture);
  return {};
}

Status draw_texture_masked(CompositionPass& pass, const TextureRef& texture, PixelRect source,
                           PixelRect dest, std::span<const uint8_t> mask, PixelRect mask_rect) {
  Compositor& c = *pass.compositor;
  if (mask_rect.empty())
    return fail("D3D12 composition upload dimensions are out of range");
  // Widened to 64 bits first, since the difference of two 32-bit coordinates can exceed the signed
  // range.
  const uint32_t mw = static_cast<uint32_t>(int64_t{mask_rect.right} - mask_rect.left);
  const uint32_t mh = static_cast<uint32_t>(int64_t{mask_rect.bottom} - mask_rect.top);
  VESK_TRY(check_pixel_buffer(mask.size(), mw, mh, size_t{mw} * 4));
  VESK_TRY(check_source_texture(c, texture));
  const TextureDesc& d = texture->desc();
  // The mask rectangle doubles as the clip, so no pixel outside the mask is drawn.
  auto q = VESK_TRY(quad_constants(pass, d.width, d.height, source, dest, mask_rect));
  if (!q) return {};
  // Tested ahead of the copy, so a full pass neither copies the mask nor uses up a buffer. The
  // later record_draw then cannot fail.
  if (pass.draws >= pass.capacity) return fail("D3D12 composition draw capacity exceeded");
  FrameSlot& slot = c.slot();
  try {
    if (slot.vertex_buffers.size() <= pass.vertex_buffers_used)
      slot.vertex_buffers.resize(pass.vertex_buffers_used + 1);
    slot.vertex_buffers[pass.vertex_buffers_used].bytes.assign(mask.begin(),
                                                               mask.begin() + size_t{mw} * mh * 4);
  } catch (const std::bad_alloc&) {
    return fail(kOutOfMemory);
  }
  const uint32_t buffer = pass.vertex_buffers_used++;
  VESK_TRY(record_draw(pass, 1));
  QuadCommand cmd{SourceRef{texture.get(), 0}, *q, true, buffer, mask_rect.left, mask_rect.top, mw};
  slot.commands.emplace_back(cmd);
  keep_alive(c, texture);
  return {};
}

Status draw_pixels(CompositionPass& pass, std::span<const uint8_t> pixels, uint32_t width,
                   uint32_t height, size_t stride, PixelRect source, PixelRect dest,
                   std::optional<PixelRect> clip) {
  VESK_TRY(check_pixel_buffer(pixels.size(), width, height, stride));
  auto q = VESK_TRY(quad_constants(pass, width, height, source, dest, clip));
  if (!q) return {};
  FrameSlot& slot = pass.compositor->slot();
  // Pixels outside the pass's rectangles are neither copied nor drawn.
  if (slot.only) {
    const PixelRect v{q->mask_bounds[0], q->mask_bounds[1], q->mask_bounds[2], q->mask_bounds[3]};
    // A quad dropped here uses neither an upload entry nor draw capacity.
    if (std::none_of(slot.only->begin(), slot.only->end(),
                     [&](const PixelRect& r) { return !intersect(r, v).empty(); }))
      return {};
  }
  VESK_TRY(fill_upload(slot.uploads, pass.uploads_used, pixels.data(), width, height, stride, {}));
  const uint32_t upload = pass.uploads_used++;
  VESK_TRY(record_draw(pass, 0));
  slot.commands.emplace_back(QuadCommand{SourceRef{nullptr, upload}, *q});
  return {};
}

namespace {

// Without a clip the scissor is the whole target. No value means that nothing can show, which the
// callers treat as success.
std::optional<PixelRect> triangle_scissor(const CompositionPass& pass, std::optional<PixelRect> clip) {
  const PixelRect s = intersect(clip.value_or(pass.target_rect), pass.target_rect);
  if (s.empty()) return std::nullopt;
  return s;
}

}  // namespace

Status draw_triangles(CompositionPass& pass, const TextureRef& texture,
                      std::span<const vesk2d::BatchVertex> vertices, std::optional<PixelRect> clip) {
  Compositor& c = *pass.compositor;
  VESK_TRY(check_source_texture(c, texture));
  VESK_TRY(check_triangles(vertices.size()));
  auto scissor = triangle_scissor(pass, clip);
  if (vertices.empty() || !scissor) return {};
  if (pass.draws >= pass.capacity) return fail("D3D12 composition draw capacity exceeded");
  FrameSlot& slot = c.slot();
  try {
    if (slot.vertex_buffers.size() <= pass.vertex_buffers_used)
      slot.vertex_buffers.resize(pass.vertex_buffers_used + 1);
    // Copied because the list runs at submission, when the caller's span may no longer be valid.
    slot.vertex_buffers[pass.vertex_buffers_used].vertices.assign(vertices.begin(), vertices.end());
  } catch (const std::bad_alloc&) {
    return fail(kOutOfMemory);
  }
  const uint32_t buffer = pass.vertex_buffers_used++;
  VESK_TRY(record_draw(pass, 2));
  slot.commands.emplace_back(TriangleCommand{SourceRef{texture.get(), 0}, false, buffer,
                                             static_cast<uint32_t>(vertices.size()), *scissor});
  keep_alive(c, texture);
  return {};
}

Status draw_pixels_triangles(CompositionPass& pass, std::span<const uint8_t> atlas, uint32_t width,
                             uint32_t height, size_t stride,
                             std::span<const vesk2d::BatchVertex> vertices,
                             std::optional<PixelRect> clip) {
  VESK_TRY(check_pixel_buffer(atlas.size(), width, height, stride));
  VESK_TRY(check_triangles(vertices.size()));
  auto scissor = triangle_scissor(pass, clip);
  if (vertices.empty() || !scissor) return {};
  FrameSlot& slot = pass.compositor->slot();
  // Atlas and vertices go into one entry, so a single index finds both when the list runs.
  VESK_TRY(fill_upload(slot.uploads, pass.uploads_used, atlas.data(), width, height, stride,
                       vertices));
  const uint32_t upload = pass.uploads_used++;
  VESK_TRY(record_draw(pass, 2));
  slot.commands.emplace_back(TriangleCommand{SourceRef{nullptr, upload}, true, 0,
                                             static_cast<uint32_t>(vertices.size()), *scissor});
  return {};
}

Status update_texture(CompositionPass& pass, const TextureRef& texture, PixelRect rect,
                      std::span<const uint8_t> pixels, size_t stride) {
  Compositor& c = *pass.compositor;
  VESK_TRY(check_source_texture(c, texture));
  const TextureDesc& d = texture->desc();
  if (d.mip_levels != 1) return fail("D3D12 composition updates require a single-mip texture");
  // Unlike the draws, an empty rectangle is an error here. The bounds test also ensures that the
  // subtractions below cannot overflow or go negative.
  if (rect.empty() || rect.left < 0 || rect.top < 0 || int64_t{rect.right} > d.width ||
      int64_t{rect.bottom} > d.height)
    return fail("D3D12 composition update rectangle is empty or outside its texture");
  const uint32_t w = static_cast<uint32_t>(rect.right - rect.left);
  const uint32_t h = static_cast<uint32_t>(rect.bottom - rect.top);
  VESK_TRY(check_pixel_buffer(pixels.size(), w, h, stride));
  FrameSlot& slot = c.slot();
  VESK_TRY(fill_upload(slot.updates, pass.updates_used, pixels.data(), w, h, stride, {}));
  const uint32_t update = pass.updates_used++;
  slot.commands.emplace_back(UpdateCommand{texture.get(), update, rect});
  keep_alive(c, texture);
  return {};
}

// Runs the recorded list, signals the fence and moves to the next slot. On an error the slot does
// not advance.
Status submit_composition(CompositionPass& pass) {
  Compositor& c = *pass.compositor;
  // Checked before the list runs, so that no work is carried out which could not be signalled. The
  // value above this one is what the fence code reports for a removed device.
  if (c.fence.last == UINT64_MAX - 1) {
    abandon_composition(c, pass);
    return fail("D3D12 composition fence value exhausted");
  }
  FrameSlot& slot = c.slot();
  // begin_composition sets the target and release() drops it, so a missing one means the pass was
  // never begun or has already been abandoned.
  if (!slot.target) {
    std::fputs("internal error in the compositor: frame has a target\n", stderr);
    std::abort();
  }
  // Marked closed before the attempt, so that abandoning the pass after a failure does not close
  // the list a second time.
  pass.state = PassState::Closed;
  VESK_TRY(close_list(c));
  execute(slot);
  auto value = fence_signal_next(c.fence, *c.queue);
  if (!value) {
    // The list has already drawn into the target, but no fence value covers it.
    c.failed = true;
    c.signal_pending = true;
    return vesk_pal::fail(std::move(value).error());
  }
  slot.fence_value = *value;
  // A frame the queue has finished needs its sources no more: they go back to their owners at
  // once (a 3D view's picture is then drawn into the same texture next frame), not when the
  // slot comes round again.
  if (c.fence.completed >= slot.fence_value) {
    // The target reference and the caches stay; the target goes at the slot's next release().
    slot.commands.clear();
    slot.kept.clear();
  }
  c.current = (c.current + 1) % 3;
  return {};
}

// Drops a pass without running it. The slot keeps its old fence value and stays current. The
// result of closing is ignored, though a removed device still marks the compositor failed.
void abandon_composition(Compositor& c, CompositionPass& pass) {
  if (pass.state != PassState::Closed) (void)close_list(c);
  pass.state = PassState::Closed;
  c.slot().release();
}

// Waits for submitted work, then frees cached pixels, masks and vertices as well as references.
// Call it with no pass open: it drops the current slot's target, and submitting that pass
// afterwards would abort.
Status compositor_wait_idle(Compositor& c) {
  if (c.signal_pending) {
    VESK_TRY(fence_signal_next(c.fence, *c.queue));
    c.signal_pending = false;
  }
  // If the wait fails, the function returns before anything is released, since the work may still
  // be using it.
  VESK_TRY(fence_wait_idle(c.fence));
  for (FrameSlot& slot : c.slots) {
    slot.release();
    slot.uploads.clear();
    slot.updates.clear();
    slot.vertex_buffers.clear();
  }
  return {};
}

}  // namespace vesk_rhi
