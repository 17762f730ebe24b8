// Plays a JSON list of canvas calls on a canvas.
#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "vesk-render/layers.h"
#include "vesk-text/text.h"

namespace tolva_render {

// The pictures an ops list names ("image" and "texture" ops), decoded once while the list is
// checked; file names are relative to the ops file's folder.
struct Pictures {
  std::filesystem::path folder;
  std::map<std::string, vesk_render::SharedImage> images;
  // Registers a picture as a texture of the frame; without it a texture op places the picture
  // as texture 0 with its pixels readable.
  std::function<std::optional<vesk_render::TextureSource>(const vesk_render::SharedImage&)> texture;
};

// Checks every op first (and decodes the pictures); on a malformed list returns false with the
// reason and draws nothing.
bool check_ops(const nlohmann::ordered_json& ops, Pictures& pictures, std::string& error);
void play_ops(const nlohmann::ordered_json& ops, vesk_render::Canvas& canvas,
              vesk_text::TextEngine& engine, vesk_text::GlyphFontCache& fonts, Pictures& pictures);

}  // namespace tolva_render
