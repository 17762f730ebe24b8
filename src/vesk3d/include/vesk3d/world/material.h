// The look of a mesh object: the Material record with its four texture maps and optional custom
// shader, the TextureRef that carries one map, the CustomShader record, and the process-wide
// texture decoder through which encoded texture files become pixels.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "vesk3d/geom/math.h"
#include "vesk3d/import/model.h"

namespace vesk3d {

// One texture map. A raw map holds width × height × 4 bytes of RGBA8, rows top to bottom;
// otherwise `bytes` is an encoded image file (PNG, JPEG, …) decoded through the texture decoder,
// and width and height mean nothing.
struct TextureRef {
  std::string name;  // a label, or the image's file name or path inside a model
  SharedBytes bytes;
  uint64_t content_hash = 0;  // SipHash-1-3 (keys 0, 0): the GPU texture cache key
  bool raw = false;
  uint32_t width = 0, height = 0;
};
// Materials and frames hold maps through shared handles, so a frame takes a map without copying
// it; none when empty.
using SharedTexture = std::shared_ptr<const TextureRef>;

// A runtime-compiled shader replacing the standard pixel shading; never changed once made.
struct CustomShader {
  std::string name;
  std::string hlsl_source;
  std::string vs_entry;
  std::string ps_entry;
  bool transparent = false;
};
using SharedShader = std::shared_ptr<const CustomShader>;

// A shared shader and its ShaderKey: SipHash-1-3 of name, source, vertex and pixel entries (each
// followed by one 0xFF byte) and the transparent byte, so equal descriptions share a pipeline.
std::pair<SharedShader, uint64_t> custom_shader_new(std::string name, std::string hlsl_source,
                                                    std::string vs_entry, std::string ps_entry,
                                                    bool transparent);

enum class ShadingModel : uint8_t { Basic = 0, Lambert = 1, Phong = 2, Standard = 3 };

struct Material {
  // The renderer's base-colour, normal, metal-roughness and occlusion slots, in that order.
  SharedTexture base_map;
  SharedTexture normal_map;
  SharedTexture metal_rough_map;
  SharedTexture occlusion_map;
  Vec4 color{0.8f, 0.82f, 0.85f, 1.0f};
  SharedShader custom_shader;  // none when empty
  uint64_t shader_value = 0;  // the custom shader's ShaderKey
  Vec2 uv_scale{1, 1};
  float metalness = 0;  // 0..1
  float roughness = 0.5f;  // 0.04..1
  float emissive = 0;  // ≥ 0
  float clearcoat = 0;  // 0..1
  bool transparent = false;
  bool cast_shadow = true;
  bool receive_shadow = true;
  bool wireframe = false;
  ShadingModel model = ShadingModel::Standard;
};

// Colour c with transparency from its alpha (below 0.999), everything else at the defaults.
Material primitive_material(const Vec4& color);

// The material of an imported mesh: the default material when `index` is absent or out of range,
// else the model material's colour, metalness and roughness (clamped; (0, 0.7) when the file
// gave none), blending from its alpha mode or alpha, and its textures as encoded maps.
Material material_from_model(const Model& model, std::optional<size_t> index);

// --- texture decoding ------------------------------------------------------------------------

struct DecodedImage {
  Bytes rgba;  // width × height × 4 bytes, rows top to bottom
  uint32_t width = 0, height = 0;
};
// Materials and frames hold maps through shared handles, so a frame takes a map without copying
// it; none when empty.
using SharedTexture = std::shared_ptr<const TextureRef>;

// Encoded image bytes to pixels, or nothing when they cannot be decoded.
using TextureDecodeHook = std::optional<DecodedImage> (*)(std::span<const uint8_t> encoded);

// Stores the process-wide decoder the first time it is called; later calls change nothing.
void install_texture_decoder(TextureDecodeHook hook);

// Decodes through the installed hook; nothing when none is installed or the hook gives nothing.
std::optional<DecodedImage> decode_texture(std::span<const uint8_t> encoded);

}  // namespace vesk3d
