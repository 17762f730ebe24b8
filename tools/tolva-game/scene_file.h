// Reading GameScene2D documents for tolva-game.
#pragma once

#include <string>

#include "vesk-pal/result.h"
#include "veskgame/scene.h"

namespace tolva_game {

// The scene of an `.fm` file whose root is "GameScene2D NAME"; refused when the file cannot
// be read or parsed, or is another kind of document.
vesk_pal::Result<veskgame::GameScene2D> read_scene_file(const std::string& path);

}  // namespace tolva_game
