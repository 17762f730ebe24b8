// The per-type halves of the game command surface.
#pragma once

#include <string>
#include <string_view>

#include "vesk-ui/game.h"

namespace vesk_ui {

using GameReply = vesk_pal::Result<Json>;

GameReply game_view3d_command(FormState& form, const Catalog& catalog, const ControlNode& node,
                              std::string_view method, const Json& args, const veskgame::GameInput& input);

// A number as JSON; a non-finite one is null.
inline Json finite_or_null(float v) { return std::isfinite(v) ? Json(static_cast<double>(v)) : Json(nullptr); }
// The error of a command naming a body the view does not hold.
inline std::string no_body_error(std::string_view type, std::string_view view, std::string_view body) {
  return std::string(type) + " “" + std::string(view) + "” 中没有刚体 “" + std::string(body) + "”";
}

}  // namespace vesk_ui
