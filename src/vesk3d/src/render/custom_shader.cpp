#include "vesk3d/render/custom_shader.h"

namespace vesk3d {

namespace {

// Must match the Draw and Frame buffers and texture registers of vesk3d.hlsl.
constexpr std::string_view kShaderHead = R"(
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

cbuffer Frame : register(b1) {
  float4 light;
  float4 eye;
  float4x4 light_vp;
  float4 shadow;
  float4 zenith;
  float4 horizon;
  float4 ground;
  float4 post_params;
  float4 light_meta;
  float4 point_pos_range[8];
  float4 point_color_int[8];
  float4 spot_pos_range[4];
  float4 spot_dir_inner[4];
  float4 spot_color_outer[4];
  float4 user_uniforms[4];
  float4 fog_color_mode;
  float4 fog_params;
  float4 post_extra;
  float4x4 inv_view_proj;
  float4 key_color;
};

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
  out.reserve(kShaderHead.size() + pixel_body.size() + 8);
  out.append(kShaderHead).append("    ").append(pixel_body).append("\n}\n");
  return out;
}

}  // namespace vesk3d
