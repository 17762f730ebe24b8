/*
 * Creates a software render view in one call, first installing a texture decoder that forwards to
 * the vesk2d one and keeps the first frame, and passes a device or renderer error back to the
 * caller.
 */
#include "software_view.h"

#include "vesk2d/codec.h"
#include "vesk3d/world/material.h"

namespace tolva3d {

namespace {

std::optional<vesk3d::DecodedImage> decode_first_frame(std::span<const uint8_t> encoded) {
  std::optional<vesk2d::DecodedImage> image = vesk2d::decode_image(encoded);
  if (!image || image->frames.empty()) return std::nullopt;
  vesk3d::DecodedImage out;
  out.width = image->width;
  out.height = image->height;
  out.rgba = std::move(image->frames.front().rgba);
  return out;
}

}  // namespace

void install_decoder() { vesk3d::install_texture_decoder(&decode_first_frame); }

vesk_pal::Result<vesk3d::RenderViewPtr> software_view() {
  install_decoder();
  vesk_rhi::gpu::SharedDevice device = VESK_TRY(vesk_rhi::gpu::create_device(true));
  return vesk3d::renderer_create(device);
}

}  // namespace tolva3d
