// A render view on the CPU Vulkan device with the PNG/JPEG texture decoder installed: what the
// tools that write pictures of 3D frames start from.
#pragma once

#include "vesk-pal/result.h"
#include "vesk3d/render/renderer.h"

namespace tolva3d {

// Installs the picture decoder World3D textures use (vesk2d's, first frame).
void install_decoder();
vesk_pal::Result<vesk3d::RenderViewPtr> software_view();

}  // namespace tolva3d
