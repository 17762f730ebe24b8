// Plays a JSON list of canvas calls on a canvas.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

#include "vesk-render/canvas.h"
#include "vesk-text/text.h"

namespace tolva_render {

// Checks every op first; on a malformed list returns false with the reason and draws nothing.
bool check_ops(const nlohmann::ordered_json& ops, std::string& error);
void play_ops(const nlohmann::ordered_json& ops, vesk_render::Canvas& canvas,
              vesk_text::TextEngine& engine, vesk_text::GlyphFontCache& fonts);

}  // namespace tolva_render
