// Materials of primitives and imported meshes, custom shader keys, the texture decoder hook.
#include "vesk3d/world/material.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "vesk3d/geom/hash.h"

namespace vesk3d {

// Makes materials from a plain colour or an imported model, pairs custom shaders with a content
// hash, and passes image decoding to one installed hook. Maps taken from a model stay encoded here
// and carry a hash of their bytes. The hook is process-wide state: it has to be installed before
// decoding can give an image, and the first installation stays.
std::pair<SharedShader, uint64_t> custom_shader_new(std::string name, std::string hlsl_source,
                                                    std::string vs_entry, std::string ps_entry,
                                                    bool transparent) {
  SipHasher13 h;
  for (const std::string* text : {&name, &hlsl_source, &vs_entry, &ps_entry}) {
    h.write(text->data(), text->size());
    // The end mark keeps neighbouring texts apart: without it "ab", "c" and "a", "bc" would feed
    // the hash the same bytes.
    h.write_u8(0xFF);
  }
  h.write_u8(transparent ? 1 : 0);
  auto shader = std::make_shared<const CustomShader>(CustomShader{
      std::move(name), std::move(hlsl_source), std::move(vs_entry), std::move(ps_entry),
      transparent});
  return {std::move(shader), h.finish()};
}

Material primitive_material(const Vec4& color) {
  Material m;
  m.color = color;
  m.transparent = color[3] < 0.999f;
  return m;
}

namespace {

// A texture of the model as an encoded map; a texture whose file could not be read gives none,
// so the base colour shows (the importer has already warned about it).
SharedTexture encoded_map(const std::optional<ModelTexture>& texture) {
  if (!texture || !texture->bytes || texture->bytes->empty()) return nullptr;
  return std::make_shared<const TextureRef>(
      TextureRef{texture->name, texture->bytes, siphash13(*texture->bytes), false, 0, 0});
}

}  // namespace

Material material_from_model(const Model& model, std::optional<size_t> index) {
  Material m;
  // No index, or one past the end, gives the default material.
  if (!index || *index >= model.materials.size()) return m;
  const ModelMaterial& src = model.materials[*index];
  m.color = src.color;
  auto [metal, rough] = src.metallic_roughness.value_or(std::pair{0.0f, 0.7f});
  m.metalness = std::clamp(metal, 0.0f, 1.0f);
  m.roughness = std::clamp(rough, 0.04f, 1.0f);
  m.transparent = src.blend || src.color[3] < 0.999f;
  // Only the blend flag stops the shadow; a colour with alpha 0.5 and no flag is transparent yet
  // still casts one.
  m.cast_shadow = !src.blend;
  m.base_map = encoded_map(src.base_color_texture);
  m.normal_map = encoded_map(src.normal_texture);
  m.metal_rough_map = encoded_map(src.metallic_roughness_texture);
  m.occlusion_map = encoded_map(src.occlusion_texture);
  return m;
}

namespace {

std::once_flag decoder_once;
std::atomic<TextureDecodeHook> decoder{nullptr};

}  // namespace

void install_texture_decoder(TextureDecodeHook hook) {
  std::call_once(decoder_once, [hook] { decoder.store(hook, std::memory_order_release); });
}

// The acquire load pairs with the release store of the installation. Until then the result is
// empty, the same type of answer a caller must handle anyway.
std::optional<DecodedImage> decode_texture(std::span<const uint8_t> encoded) {
  TextureDecodeHook hook = decoder.load(std::memory_order_acquire);
  if (!hook) return std::nullopt;
  return hook(encoded);
}

}  // namespace vesk3d
