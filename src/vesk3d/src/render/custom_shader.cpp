#include "vesk3d/render/custom_shader.h"

namespace vesk3d::embedded {
std::string_view frame_buffer_hlsl();  // generated from frame_buffer.hlsl at build time
}

namespace vesk3d {

namespace {

// The Draw buffer of one draw and the texture registers the renderer binds; the Frame buffer in
// between is the built-in program's own text, so the two layouts cannot drift apart.
constexpr std::string_view kDrawBuffer = R"(
cbuffer Draw : register(b0) {
  float4x4 mvp;
  float4x4 model;
  float4 nrm0;
  float4 nrm1;
  float4 nrm2;
  float4 color;
  float4 material;
  float4 flags;
};
)";

constexpr std::string_view kShaderRest = R"(

Texture2D base_map : register(t0);
Texture2D normal_map : register(t2);
Texture2D metal_rough_map : register(t3);
Texture2D occlusion_map : register(t4);
SamplerState base_sampler : register(s0);

struct VertexIn {
  float3 pos : POSITION;
  float3 normal : NORMAL;
  float2 uv : TEXCOORD;
};

struct VertexOut {
  float4 pos : SV_POSITION;
  float3 world : TEXCOORD0;
  float3 normal : NORMAL;
  float3 local : TEXCOORD1;
  float2 uv : TEXCOORD2;
};

VertexOut vs_custom(VertexIn i) {
  VertexOut o;
  o.pos = mul(mvp, float4(i.pos, 1.0));
  o.world = mul(model, float4(i.pos, 1.0)).xyz;
  o.normal = float3(dot(nrm0.xyz, i.normal), dot(nrm1.xyz, i.normal), dot(nrm2.xyz, i.normal));
  o.local = i.pos;
  o.uv = i.uv;
  return o;
}

float4 ps_custom(VertexOut i) : SV_TARGET {
  float time = light_meta.z;
  float3 world_pos = i.world;
  float3 world_normal = normalize(i.normal);
  float3 view_dir = normalize(eye.xyz - i.world);
  float2 uv = i.uv;
)";

}  // namespace

std::string custom_shader_source(std::string_view pixel_body) {
  std::string out;
  const std::string_view frame = embedded::frame_buffer_hlsl();
  out.reserve(kDrawBuffer.size() + frame.size() + kShaderRest.size() + pixel_body.size() + 8);
  out.append(kDrawBuffer).append(frame).append(kShaderRest);
  out.append("    ").append(pixel_body).append("\n}\n");
  return out;
}

}  // namespace vesk3d
