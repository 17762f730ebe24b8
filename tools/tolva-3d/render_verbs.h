// The renderer verbs of tolva-3d: the adapter probe and the off-screen render of a world to PNG.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "vesk-pal/result.h"
#include "vesk3d/render/renderer.h"

namespace tolva3d {

// The image decoder of texture maps, installed once for the process.
void install_decoder();
// A view on the software device, the decoder installed.
vesk_pal::Result<vesk3d::RenderViewPtr> software_view();
// "WxH", each 1..16384.
bool parse_size(std::string_view text, uint32_t& w, uint32_t& h);
// Writes the picture as PNG; false with the error printed.
bool write_png(const vesk3d::ReadbackImage& image, const std::string& path);

// tolva-3d probe: what the 3D device and a view on it allow, as one JSON line.
int probe_command();
// tolva-3d render OPS OUT.png [--size WxH] [--quality 0|1|2] [--frames N] [--stats]
// 0 done, 1 a renderer or file error (its text printed), 2 a usage error.
int render_command(int argc, char** argv);

}  // namespace tolva3d
