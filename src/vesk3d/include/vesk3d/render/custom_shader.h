// The text of a custom shader made from a pixel-stage body: the renderer's own constant buffers
// and texture slots (filled by the renderer in exactly this layout), a vertex stage "vs_custom"
// and the head of the pixel stage "ps_custom", whose locals time, world_pos, world_normal,
// view_dir and uv the body reads. Scripts and the built-in showcase scenes make their shaders
// with it, so both follow the renderer when its layout changes.
#pragma once

#include <string>
#include <string_view>

namespace vesk3d {

inline constexpr std::string_view kCustomVertexEntry = "vs_custom";
inline constexpr std::string_view kCustomPixelEntry = "ps_custom";

// The template with `pixel_body` as the end of the pixel stage; the body returns a float4.
std::string custom_shader_source(std::string_view pixel_body);

}  // namespace vesk3d
