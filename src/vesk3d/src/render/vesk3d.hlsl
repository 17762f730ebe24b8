// vesk3d.hlsl —— Vesk3D 渲染器的内置着色程序，编译为 vs_5_0 / ps_5_0 的 13 个入口。
//
// 着色模型（Draw.material.w）：
//   0 平直：只用基色（颜色 × 基色贴图），不受光、不受阴影，但仍然加雾；
//   1 受光：环境光（半球灰或天空辐照度）× 遮蔽 + 主光漫反射（× 阴影可达度）+ Blinn 高光 + 局部光；
//   2 基于物理：GGX 主光、天空环境反射与阳光光泽、可选清漆层 + 局部光（GGX，不受阴影）。
// 另有：3×3 比较采样的阴影贴图、无切线的屏幕导数法线贴图、管道流向箭头、接触阴影、
// 线、实例（只有主光与环境光）、天空背景、泛光提取与模糊、FXAA、ACES 与 Reinhard 色调映射。
//
// 绑定：
//   b0 Draw   每次绘制 56 个常量：mvp、model、法线矩阵三行（w 为贴图缩放与清漆）、颜色、材质、标志；
//             网格绘制按实例号读绘制表中的一项，其余绘制只有一项
//   b1 Frame  每帧 832 字节：主光、相机、光源视投影、阴影参数、天空三色、后处理、局部光、雾、FXAA、逆视投影
//   t0 基色贴图（后处理时为源图）  t1 阴影深度  t2 法线贴图（色调映射时为泛光图）
//   t3 金属-粗糙度贴图（绿 = 粗糙度，蓝 = 金属度）  t4 遮蔽贴图（红）
//   s0 各向异性重复采样器  s1 比较采样器（小于等于，边框为白，边框外总是受光）
// 矩阵按列存放，mul(M, v) 即 M·v；裁剪空间 y 向上，深度 0..1。

struct DrawBlock {
  float4x4 mvp;
  float4x4 model;
  float4 nrm0;
  float4 nrm1;
  float4 nrm2;
  float4 color;
  float4 material;
  float4 flags;
};

// 网格绘制共用一张绘制表：实例号即表中序号，所以同一网格与管线的连续绘制是一次实例化绘制，
// 其间不必重绑 b0；其余绘制只绑一块，读第 0 项。
cbuffer Draw : register(b0) {
  DrawBlock draws[256];
};
static DrawBlock draw;  // 当前绘制的常量

// ps 的特化常量：渲染器按绘制与帧选定其值，省去用不到的计算（软件设备会把分支两边都算一遍）。
// 默认值即不特化：一切照常量块决定。
[[vk::constant_id(0)]] const int kModel = -1;  // 着色模型 0…2；-1 看 material.w
[[vk::constant_id(1)]] const bool kNormalMap = true;  // 有法线贴图
[[vk::constant_id(2)]] const bool kShadowed = true;  // 可能在阴影里
[[vk::constant_id(3)]] const bool kFlowArrows = true;
[[vk::constant_id(4)]] const bool kClearcoat = true;
[[vk::constant_id(5)]] const bool kLocalLights = true;
[[vk::constant_id(6)]] const bool kFog = true;
[[vk::constant_id(7)]] const int kPointLights = -1;  // 点光与聚光灯数；-1 看 light_meta
[[vk::constant_id(8)]] const int kSpotLights = -1;
[[vk::constant_id(9)]] const bool kBaseMap = true;  // 否则三张图都是白色默认图：采样恒为 1
[[vk::constant_id(10)]] const bool kMetalRoughMap = true;
[[vk::constant_id(11)]] const bool kOcclusionMap = true;

#include "frame_buffer.hlsl"

Texture2D base_map : register(t0);
Texture2D<float> shadow_map : register(t1);
Texture2D normal_map : register(t2);
Texture2D metal_rough_map : register(t3);
Texture2D occlusion_map : register(t4);
SamplerState base_sampler : register(s0);
SamplerComparisonState shadow_sampler : register(s1);
// base_sampler without anisotropy: the full-screen passes read their source about one texel per
// pixel, where both filter alike, and anisotropy is costly on a software device.
SamplerState screen_sampler : register(s2);

static const float PI = 3.14159265;
static const float3 LUMA = float3(0.299, 0.587, 0.114);

struct MeshIn {
  float3 pos : POSITION;
  float3 nrm : NORMAL;
  float2 uv : TEXCOORD0;
};

struct MeshOut {
  float4 clip : SV_Position;
  float3 world : TEXCOORD0;
  float3 nrm : NORMAL;
  float3 local : TEXCOORD1;
  float2 uv : TEXCOORD2;
  nointerpolation uint draw : TEXCOORD3;
};

struct LineIn {
  float3 pos : POSITION;
  float4 color : COLOR;
};

struct LineOut {
  float4 clip : SV_Position;
  float4 color : COLOR;
};

struct InstIn {
  float3 pos : POSITION;
  float3 nrm : NORMAL;
  float2 uv : TEXCOORD0;
  float4 place : TEXCOORD1;  // position xyz, scale w
  float4 tint : COLOR;  // colour rgb, emissive a
};

struct InstOut {
  float4 clip : SV_Position;
  float3 nrm : NORMAL;
  float4 tint : COLOR;
};

struct ScreenOut {
  float4 clip : SV_Position;
  float2 uv : TEXCOORD0;
};

// ---- vertex entries -------------------------------------------------------------------------

MeshOut vs(MeshIn i, uint instance : SV_InstanceID) {
  draw = draws[instance];
  MeshOut o;
  o.draw = instance;
  o.clip = mul(draw.mvp, float4(i.pos, 1));
  o.world = mul(draw.model, float4(i.pos, 1)).xyz;
  o.nrm = float3(dot(draw.nrm0.xyz, i.nrm), dot(draw.nrm1.xyz, i.nrm), dot(draw.nrm2.xyz, i.nrm));
  o.local = i.pos;
  o.uv = i.uv * float2(draw.nrm0.w == 0 ? 1 : draw.nrm0.w, draw.nrm1.w == 0 ? 1 : draw.nrm1.w);
  return o;
}

float4 vs_caster(MeshIn i, uint instance : SV_InstanceID) : SV_Position {
  draw = draws[instance];
  return mul(draw.mvp, float4(i.pos, 1));
}

LineOut vs_line(LineIn i) {
  draw = draws[0];
  LineOut o;
  o.clip = mul(draw.mvp, float4(i.pos, 1));
  o.color = i.color;
  return o;
}

InstOut vs_inst(InstIn i) {
  draw = draws[0];
  InstOut o;
  float3 world = i.pos * i.place.w + i.place.xyz;
  o.clip = mul(draw.mvp, float4(world, 1));
  o.nrm = i.nrm;
  o.tint = i.tint;
  return o;
}

ScreenOut vs_fullscreen(uint id : SV_VertexID) {
  ScreenOut o;
  o.uv = float2((id << 1) & 2, id & 2);
  o.clip = float4(2 * o.uv.x - 1, 1 - 2 * o.uv.y, 0, 1);
  return o;
}

// ---- sky, ambient light and fog -------------------------------------------------------------

float3 sky_color(float3 d) {
  float t = d.y;
  return t >= 0 ? lerp(horizon.rgb, zenith.rgb, sqrt(t)) : lerp(horizon.rgb, ground.rgb, sqrt(-t));
}

float3 sky_irradiance(float3 n) {
  float3 up = (horizon.rgb + zenith.rgb) * 0.5;
  float3 down = (horizon.rgb + ground.rgb) * 0.5;
  return lerp(down, up, 0.5 + 0.5 * n.y);
}

bool sky_is_ambient() { return zenith.w > 0.5; }

float3 ambient_light(float3 n) {
  if (sky_is_ambient()) return sky_irradiance(n) * light.w * 1.4;
  return (light.w * (0.75 + 0.25 * (0.5 + 0.5 * n.y))).xxx;
}

float3 apply_fog(float3 rgb, float3 world) {
  float mode = fog_color_mode.w;
  if (!kFog || mode < 0.5) return rgb;
  float dist = length(eye.xyz - world);
  float f;
  if (mode < 1.5) {
    f = saturate((fog_params.y - dist) / max(fog_params.y - fog_params.x, 0.0001));
  } else if (mode < 2.5) {
    f = exp(-fog_params.z * dist);
  } else {
    float x = fog_params.z * dist;
    f = exp(-x * x);
  }
  return lerp(fog_color_mode.rgb, rgb, saturate(f));
}

// ---- shadow, normal maps and flow arrows ----------------------------------------------------

// 1 lit, 0 shadowed: the mean of 3×3 comparisons around the point's place in the shadow map.
float key_light_reaches(float3 world, float3 n, float3 l) {
  if (!kShadowed || shadow.x < 0.5 || draw.flags.x < 0.5) return 1;
  float4 p = mul(light_vp, float4(world, 1));
  float3 q = p.xyz / p.w;
  float2 uv = float2(0.5 * q.x + 0.5, 0.5 - 0.5 * q.y);
  if (uv.x < 0 || uv.x > 1 || uv.y < 0 || uv.y > 1 || q.z > 1) return 1;
  float b = shadow.z * (1 + 1.5 * (1 - saturate(dot(n, l))));
  float sum = 0;
  for (int y = -1; y <= 1; ++y) {
    for (int x = -1; x <= 1; ++x) {
      sum += shadow_map.SampleCmpLevelZero(shadow_sampler, uv + float2(x, y) * shadow.y, q.z - b);
    }
  }
  return sum / 9;
}

// The normal bent by the tangent-space map, with the tangent frame taken from screen
// derivatives of the position and the texture coordinate.
float3 bumped(float3 n, float3 p, float2 uv) {
  float3 m = normal_map.Sample(base_sampler, uv).xyz * 2 - 1;
  float3 dp1 = ddx(p), dp2 = ddy(p);
  float2 duv1 = ddx(uv), duv2 = ddy(uv);
  float3 a = cross(dp2, n), b = cross(n, dp1);
  float3 t = a * duv1.x + b * duv2.x;
  float3 bt = a * duv1.y + b * duv2.y;
  float len = max(dot(t, t), dot(bt, bt));
  if (abs(m.x) + abs(m.y) < 0.01 || len < 1e-20) return n;
  float s = rsqrt(len);
  return normalize(-t * s * m.x + bt * s * m.y + n * m.z);
}

// Chevrons along a pipe (uv.x in metres), moving as the producer advances flags.y.
float3 flow_arrows(float3 base, float2 uv, float3 n, float3 v) {
  float d = (uv.x - draw.flags.y) / draw.flags.z * draw.flags.w;
  float nv = dot(n, v);
  float across = sqrt(saturate(1 - nv * nv));
  float s = frac(d + 0.3 * across);
  float w = max(1.5 * fwidth(d), 0.01);
  float band = smoothstep(0, w, s) * (1 - smoothstep(0.32 - w, 0.32, s));
  float3 mark = dot(base, LUMA) > 0.5 ? base * 0.45 : lerp(base, float3(1, 1, 1), 0.6);
  return lerp(base, mark, band);
}

// ---- lighting -------------------------------------------------------------------------------

float ggx(float nh, float a) {
  float a2 = a * a;
  float k = nh * nh * (a2 - 1) + 1;
  return a2 / (PI * k * k);
}

float3 fresnel(float3 f0, float vh) { return f0 + (1 - f0) * pow(1 - vh, 5); }

// Diffuse and specular GGX terms of one light, without the light's colour.
float3 ggx_terms(float3 base, float3 n, float3 v, float3 l, float metal, float rough, out float nl) {
  rough = clamp(rough, 0.04, 1);
  float a = rough * rough;
  float3 h = normalize(l + v);
  nl = saturate(dot(n, l));
  float nv = max(dot(n, v), 0.0001);
  float nh = saturate(dot(n, h));
  float vh = saturate(dot(v, h));
  float3 f0 = lerp(float3(0.04, 0.04, 0.04), base, metal);
  float3 F = fresnel(f0, vh);
  float D = ggx(nh, a);
  float k = (rough + 1) * (rough + 1) / 8;
  float G = nv / (nv * (1 - k) + k) * nl / (nl * (1 - k) + k);
  float3 specular = D * G * F / (4 * nv * max(nl, 0.0001));
  float3 diffuse = (1 - F) * (1 - metal) * base / PI;
  return diffuse + specular;
}

float3 physical(float3 base, float3 n, float3 v, float3 l, float3 sun, float reach, float metal,
                float rough, float ao) {
  float nl;
  float3 direct = ggx_terms(base, n, v, l, metal, rough, nl) * nl * sun * 0.72 * PI * reach;
  rough = clamp(rough, 0.04, 1);
  float nv = max(dot(n, v), 0.0001);
  float3 f0 = lerp(float3(0.04, 0.04, 0.04), base, metal);
  float3 fe = f0 + (max(float3(1 - rough, 1 - rough, 1 - rough), f0) - f0) * pow(1 - nv, 5);
  float3 r = reflect(-v, n);
  float3 reflected;
  if (sky_is_ambient()) {
    reflected = lerp(sky_color(r), sky_irradiance(r), rough) * light.w * 1.4;
    if (rough < 0.45) {
      float e = lerp(48, 8, rough / 0.45);
      float sheen = pow(saturate(dot(r, l)), e) * (1 - rough / 0.45) * 0.35;
      reflected += sun * sheen * reach;
    }
  } else {
    reflected = ambient_light(r);
  }
  float3 around = ambient_light(n) * base * (1 - metal) * (1 - fe) + reflected * fe;
  float3 result = direct + around * ao;
  float cc = saturate(draw.nrm2.w);
  if (kClearcoat && cc > 0.001) {
    float3 h = normalize(l + v);
    float nh = saturate(dot(n, h));
    float vh = saturate(dot(v, h));
    float F_cc = 0.04 + 0.96 * pow(1 - vh, 5);
    float spec_cc = ggx(nh, 0.0036) * F_cc * 0.25 * nl;
    float3 env = sky_is_ambient() ? sky_color(r) * light.w * 1.4 : ambient_light(r);
    float3 env_cc = env * (0.04 + 0.96 * pow(1 - nv, 5));
    result += (spec_cc * sun * 0.72 * PI * reach + env_cc) * cc;
  }
  return result;
}

float3 eval_direct_light(float3 base, float3 n, float3 v, float3 l, float3 radiance, float metal,
                         float rough, bool pbr) {
  float nl = saturate(dot(n, l));
  if (nl <= 0.0001) return float3(0, 0, 0);
  if (pbr) {
    float unused;
    return ggx_terms(base, n, v, l, metal, rough, unused) * nl * radiance * PI;
  }
  float r = max(rough, 0.05);
  float3 h = normalize(l + v);
  float3 spec_color = lerp((0.04 + 0.25 * (1 - r)).xxx, base, metal);
  return (base * nl * (1 - 0.5 * metal) + spec_color * pow(saturate(dot(n, h)), lerp(96, 6, r)) * nl) *
         radiance;
}

float range_factor(float dist, float range) {
  if (range <= 0) return 1;
  float f = saturate(1 - dist / range);
  return f * f;
}

float3 eval_local_lights(float3 base, float3 n, float3 v, float3 world, float metal, float rough,
                         bool pbr) {
  float3 sum = float3(0, 0, 0);
  if (!kLocalLights) return sum;
  int points = kPointLights >= 0 ? kPointLights : (int)min(light_meta.x, 8);
  for (int i = 0; i < points; ++i) {
    float3 to = point_pos_range[i].xyz - world;
    float dist = length(to);
    if (dist < 0.0001) continue;
    float att = 1 / (1 + dist * dist) * range_factor(dist, point_pos_range[i].w);
    float3 radiance = point_color_int[i].rgb * point_color_int[i].w * att;
    sum += eval_direct_light(base, n, v, to / dist, radiance, metal, rough, pbr);
  }
  int spots = kSpotLights >= 0 ? kSpotLights : (int)min(light_meta.y, 4);
  for (int j = 0; j < spots; ++j) {
    float3 to = spot_pos_range[j].xyz - world;
    float dist = length(to);
    if (dist < 0.0001) continue;
    float3 l = to / dist;
    float cos_inner = spot_dir_inner[j].w, cos_outer = spot_color_outer[j].w;
    float cone = saturate((dot(-l, normalize(spot_dir_inner[j].xyz)) - cos_outer) /
                          max(cos_inner - cos_outer, 0.0001));
    if (cone <= 0.0001) continue;
    float att = cone * cone / (1 + dist * dist) * range_factor(dist, spot_pos_range[j].w);
    sum += eval_direct_light(base, n, v, l, spot_color_outer[j].rgb * att, metal, rough, pbr);
  }
  return sum;
}

// ---- pixel entries --------------------------------------------------------------------------

float4 ps(MeshOut i) : SV_Target {
  draw = draws[i.draw];
  float4 base = draw.color;
  if (kBaseMap) base *= base_map.Sample(base_sampler, i.uv);
  float3 n0 = normalize(i.nrm);
  float3 v = normalize(eye.xyz - i.world);
  if (kFlowArrows && draw.flags.z > 0) base.rgb = flow_arrows(base.rgb, i.uv, n0, v);
  // Every map is sampled for every pixel: derivatives need uniform control flow.
  float3 n = n0;
  if (kNormalMap) n = bumped(n0, i.world, i.uv);
  float4 mr = float4(1, 1, 1, 1);
  if (kMetalRoughMap) mr = metal_rough_map.Sample(base_sampler, i.uv);
  float ao = 1;
  if (kOcclusionMap) ao = occlusion_map.Sample(base_sampler, i.uv).r;
  if (kModel >= 0 ? kModel == 0 : draw.material.w < 0.5) return float4(apply_fog(base.rgb, i.world), base.a);
  float metal = draw.material.x * mr.b;
  float3 l = normalize(light.xyz);
  float3 sun = key_color.w > 0.5 ? key_color.rgb : eye.www;
  float reach = key_light_reaches(i.world, n, l);
  float3 c;
  if (kModel >= 0 ? kModel == 2 : draw.material.w > 1.5) {
    float rough = draw.material.y * mr.g;
    c = physical(base.rgb, n, v, l, sun, reach, metal, rough, ao) +
        eval_local_lights(base.rgb, n, v, i.world, metal, rough, true) + base.rgb * draw.material.z;
  } else {
    float d = saturate(dot(n, l)) * reach;
    float3 diffuse = base.rgb * (ambient_light(n) * ao + sun * 0.72 * d) * (1 - 0.5 * metal);
    float rough = max(draw.material.y * mr.g, 0.05);
    float3 h = normalize(l + v);
    float spec = pow(saturate(dot(n, h)), lerp(96, 6, rough)) * d;
    float3 spec_color = lerp((0.04 + 0.25 * (1 - rough)).xxx, base.rgb, metal);
    c = diffuse + spec_color * sun * spec +
        eval_local_lights(base.rgb, n, v, i.world, metal, rough, false) + base.rgb * draw.material.z;
  }
  return float4(apply_fog(c, i.world), base.a);
}

// Contact shadow on a quad with local x and z in −1..1: dark over the footprint, fading out
// towards the edge with round corners.
float4 ps_shadow(MeshOut i) : SV_Target {
  draw = draws[i.draw];
  float2 inner = draw.material.xy;
  float2 outside = max(abs(i.local.xz) - inner, 0) / max(1 - inner, 0.001);
  float fade = 1 - smoothstep(0, 1, length(outside));
  return float4(draw.color.rgb, draw.color.a * fade * fade);
}

float4 ps_line(LineOut i) : SV_Target { return i.color; }

float4 ps_inst(InstOut i) : SV_Target {
  float3 n = normalize(i.nrm);
  float d = saturate(dot(n, normalize(light.xyz)));
  float3 c = i.tint.rgb * (ambient_light(n) + eye.w * 0.72 * d + i.tint.a);
  return float4(c, 1);
}

float4 ps_skybox(ScreenOut i) : SV_Target {
  float2 ndc = float2(2 * i.uv.x - 1, 1 - 2 * i.uv.y);
  float4 w = mul(inv_view_proj, float4(ndc, 1, 1));
  float3 dir = normalize(w.xyz / max(abs(w.w), 1e-5) - eye.xyz);
  float3 c = sky_color(dir) + float3(1, 0.96, 0.85) * pow(saturate(dot(dir, normalize(light.xyz))), 64) * 0.85;
  return float4(c, 1);
}

float4 sample_clamped(float2 uv) { return base_map.Sample(screen_sampler, clamp(uv, 0.001, 0.999)); }

float4 ps_bloom_extract(ScreenOut i) : SV_Target {
  float4 c = sample_clamped(i.uv);
  float brightness = max(c.r, max(c.g, c.b));
  float threshold = max(post_params.z, 0);
  float knee = 0.25;
  float soft = saturate((brightness - threshold + knee) / (2 * knee));
  float contribution = max(brightness - threshold, soft * soft * knee) / max(brightness, 0.0001);
  return float4(c.rgb * saturate(contribution), 1);
}

float4 ps_bloom_blur(ScreenOut i) : SV_Target {
  draw = draws[0];
  static const float weights[5] = {0.227027, 0.1945946, 0.1216216, 0.054054, 0.016216};
  float2 step = draw.flags.xy;
  float3 sum = sample_clamped(i.uv).rgb * weights[0];
  for (int k = 1; k < 5; ++k) {
    sum += sample_clamped(i.uv + step * k).rgb * weights[k];
    sum += sample_clamped(i.uv - step * k).rgb * weights[k];
  }
  return float4(sum, 1);
}

float4 sample_hdr_fxaa(float2 uv) {
  float4 centre = sample_clamped(uv);
  if (post_extra.x < 0.5) return centre;
  float2 texel = post_extra.yz;
  float3 nw = sample_clamped(uv + float2(-texel.x, -texel.y)).rgb;
  float3 ne = sample_clamped(uv + float2(texel.x, -texel.y)).rgb;
  float3 sw = sample_clamped(uv + float2(-texel.x, texel.y)).rgb;
  float3 se = sample_clamped(uv + float2(texel.x, texel.y)).rgb;
  float l_nw = dot(nw, LUMA), l_ne = dot(ne, LUMA), l_sw = dot(sw, LUMA), l_se = dot(se, LUMA);
  float l_m = dot(centre.rgb, LUMA);
  float l_min = min(l_m, min(min(l_nw, l_ne), min(l_sw, l_se)));
  float l_max = max(l_m, max(max(l_nw, l_ne), max(l_sw, l_se)));
  if (l_max - l_min < max(0.0312, l_max * 0.125)) return centre;
  float2 dir = float2(-((l_nw + l_ne) - (l_sw + l_se)), (l_nw + l_sw) - (l_ne + l_se));
  float reduce = max((l_nw + l_ne + l_sw + l_se) * 0.03125, 1.0 / 128);
  dir = clamp(dir / (min(abs(dir.x), abs(dir.y)) + reduce), -4, 4) * texel;
  float4 a = 0.5 * (sample_clamped(uv + dir * (1.0 / 3 - 0.5)) + sample_clamped(uv + dir * (2.0 / 3 - 0.5)));
  float4 b = a * 0.5 + 0.25 * (sample_clamped(uv - dir * 0.5) + sample_clamped(uv + dir * 0.5));
  float l_b = dot(b.rgb, LUMA);
  return (l_b < l_min || l_b > l_max) ? a : b;
}

float4 ps_tonemap(ScreenOut i) : SV_Target {
  float2 uv = clamp(i.uv, 0.001, 0.999);
  float4 hdr = base_map.Sample(screen_sampler, uv);
  float3 c = sample_hdr_fxaa(uv).rgb;
  if (post_params.w > 0.0001) c += normal_map.Sample(screen_sampler, uv).rgb * post_params.w;
  c *= max(post_params.y, 0.001);
  if (post_params.x > 1.5) {
    c = c / (1 + c);
  } else if (post_params.x > 0.5) {
    c = saturate((c * (2.51 * c + 0.03)) / (c * (2.43 * c + 0.59) + 0.14));
  }
  return float4(saturate(c), hdr.a);
}
