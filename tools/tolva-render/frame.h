// What the verbs of tolva-render share: argument checks and messages, number texts, and the
// composition of a canvas frame as a window composes it.
#pragma once

#include <string>
#include <vector>

#include "vesk-render/canvas.h"
#include "vesk-rhi/compositor.h"

namespace tolva_render {

// "tolva-render: WHAT: REASON" on stderr; returns exit code 2.
int fail(const std::string& what, const std::string& reason);
bool parse_float(const std::string& s, float& out);
// "WxH" with both numbers finite and not negative.
bool parse_size(const std::string& s, float& w, float& h);
// Shortest text that reads back as the same f32 (20 prints as 20).
std::string number_text(float v);
// An environment switch compared after trimming white space.
std::string env_trimmed(const char* name);

// Composes the frame exactly as a window frame is: collected layers drawn by the compositor into
// a target cleared to opaque black, then, on an unbatched canvas, the whole pixel buffer above;
// writes the PNG. Returns the exit code (errors on stderr).
int compose(vesk_render::Canvas& canvas, vesk_render::PixelBuffer& buffer, bool batched,
            vesk_render::BatchCache& cache, vesk_rhi::RhiDevice& device,
            const std::vector<vesk_rhi::TextureRef>& textures, bool print_layers,
            const std::string& out_file);

}  // namespace tolva_render
