// The embedded shading program: the text of vesk3d.hlsl, carried in the program, and its 13
// entry points in the order the view compiles them.
#include <string_view>

#include "view.h"

namespace vesk3d::render {

namespace embedded {
std::string_view vesk3d_hlsl();  // generated from vesk3d.hlsl at build time
}

std::string_view program_source() { return embedded::vesk3d_hlsl(); }

const char* entry_name(Entry e) {
  static constexpr const char* kNames[kEntryCount] = {
      "vs",        "ps",           "ps_shadow",        "vs_line",       "ps_line",
      "vs_caster", "vs_inst",      "ps_inst",          "vs_fullscreen", "ps_bloom_extract",
      "ps_bloom_blur", "ps_tonemap", "ps_skybox"};
  return kNames[e];
}

gpu::ShaderStage entry_stage(Entry e) {
  switch (e) {
    case kVs:
    case kVsLine:
    case kVsCaster:
    case kVsInst:
    case kVsFullscreen: return gpu::ShaderStage::Vertex;
    default: return gpu::ShaderStage::Pixel;
  }
}

}  // namespace vesk3d::render
