// Readback of the last frame: the colour target copied into the view's readback buffer, waited
// for, and handed over as RGBA8 rows, or as a texture of the 2D device for the compositor.
#include <cstring>

#include "view.h"

namespace vesk3d {

using namespace render;

Result<ReadbackImage> renderer_read_last_frame(RenderView& view) {
  ReadbackImage image;
  VESK_TRY(renderer_read_last_frame_into(view, image));
  return image;
}

namespace {

// Copies the colour target into the view's readback buffer and waits for it: the footprint
// of the picture in the buffer.
Result<gpu::Footprint> read_back(RenderView& view) {
  if (!view.broken.empty()) return vesk_pal::fail(view.broken);
  if (!view.targets) return vesk_pal::fail("还没有画过");
  gpu::Texture& color = *view.targets->color;
  VESK_TRY(wait_idle(view));
  uint64_t total = 0;
  gpu::Footprint at = view.device->footprints(color.desc(), 1, total)[0];
  // A window reads every frame of an animated view back: the buffer is made again only when the
  // picture's footprint changes, not once a frame.
  if (!view.readback || view.readback->size() != total)
    view.readback = VESK_TRY(view.device->create_buffer(gpu::MemoryKind::Readback, total));
  gpu::Buffer& buffer = *view.readback;
  VESK_TRY(view.list->reset());
  view.list->transition(color, gpu::ResourceState::CopySource);
  view.list->copy_texture_to_buffer(color, buffer, at);
  view.list->transition(color, gpu::ResourceState::ShaderResource);
  VESK_TRY(view.list->close());
  VESK_TRY(submit(view));
  VESK_TRY(wait_idle(view));
  return at;
}

}  // namespace

Status renderer_read_last_frame_into(RenderView& view, ReadbackImage& image) {
  const gpu::Footprint at = VESK_TRY(read_back(view));
  image.width = at.width;
  image.height = at.height;
  const size_t row = size_t{at.width} * 4;
  image.rgba.resize(row * at.height);
  const uint8_t* src = view.readback->bytes().data();
  for (uint32_t r = 0; r < at.height; ++r)
    std::memcpy(image.rgba.data() + r * row, src + at.offset + uint64_t{r} * at.row_pitch, row);
  return {};
}

Result<vesk_rhi::TextureRef> renderer_read_last_frame_texture(RenderView& view, vesk_rhi::RhiDevice& device,
                                                              vesk_rhi::TextureRef reuse) {
  const gpu::Footprint at = VESK_TRY(read_back(view));
  vesk_rhi::TextureRef texture = std::move(reuse);
  if (!texture || texture.use_count() != 1 || texture->device() != &device || texture->desc().width != at.width ||
      texture->desc().height != at.height || texture->desc().mip_levels != 1 || texture->desc().render_target) {
    vesk_rhi::TextureDesc desc;
    desc.width = at.width;
    desc.height = at.height;
    texture = VESK_TRY(vesk_rhi::create_texture(device, desc));
  }
  // The rows go straight from the readback buffer into the texture, premultiplied on the way:
  // the 2D device keeps premultiplied pixels. An opaque pixel (most of a picture) stays as it is.
  const size_t row = size_t{at.width} * 4;
  const uint8_t* src = view.readback->bytes().data();
  uint8_t* dst = texture->pixels().data();
  for (uint32_t r = 0; r < at.height; ++r) {
    uint8_t* out = dst + r * row;
    std::memcpy(out, src + at.offset + uint64_t{r} * at.row_pitch, row);
    for (size_t i = 0; i < row; i += 4) {
      const unsigned a = out[i + 3];
      if (a == 255) continue;
      for (size_t c = 0; c < 3; ++c) out[i + c] = static_cast<uint8_t>((out[i + c] * a + 127) / 255);
    }
  }
  return texture;
}

}  // namespace vesk3d
