// The per-type halves of the game command surface.
#pragma once

#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "../tick/steps.h"
#include "vesk-ui/game.h"
#include "vesk-ui/industrial.h"

namespace vesk_ui {

using GameReply = vesk_pal::Result<Json>;

GameReply game_view3d_command(FormState& form, const Catalog& catalog, const ControlNode& node,
                              std::string_view method, const Json& args, const veskgame::GameInput& input);

// A number as JSON; a non-finite one is null.
inline Json finite_or_null(float v) { return std::isfinite(v) ? Json(static_cast<double>(v)) : Json(nullptr); }
// The first live body of that name, in slot order.
template <typename World>
std::optional<BodyHandle> body_named_in(const World& world, std::string_view name) {
  for (auto entry : world.bodies.iter())
    if (entry.value.name == name) return entry.handle;
  return std::nullopt;
}

// Plays a clip through `play`; when the bank lacks it, the built-in game sound of that name is
// synthesized into the bank first and played again.
template <typename Play>
void play_with_fallback(vesksound::Mixer& mixer, const std::string& clip, Play play) {
  if (play(mixer)) return;
  register_clip(mixer, clip, synth_params(game_sound_preset(clip)));
  play(mixer);
}

// The error of a command naming a body the view does not hold.
inline std::string no_body_error(std::string_view type, std::string_view view, std::string_view body) {
  return std::string(type) + " “" + std::string(view) + "” 中没有刚体 “" + std::string(body) + "”";
}

}  // namespace vesk_ui
