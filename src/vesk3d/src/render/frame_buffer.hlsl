// 帧常量块 b1：内置着色程序与自定义着色器共用这一份布局（渲染器每帧按此写入 832 字节）。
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
