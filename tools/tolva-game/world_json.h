// Reading 2D worlds, bodies and placed shapes from the JSON files of tolva-game.
#pragma once

#include <string>
#include <vector>

#include "vesk-pal/result.h"
#include "veskphy2d/world.h"

namespace tolva_game {

struct WorldFile {
  veskphy2d::Vec2 gravity;
  uint32_t substeps = 4;
  uint32_t iterations = 6;
  std::vector<veskphy2d::BodyDesc2D> bodies;
};

struct PlacedShape {
  veskphy2d::Shape2D shape;
  veskgeom::Transform2D transform;
};

// `{"gravity":[x,y],"substeps":n,"iterations":n,"bodies":[…]}`; an error names the field and
// the body index.
vesk_pal::Result<WorldFile> read_world_file(const std::string& path);
// `{"shape":…,"position":[x,y],"angle":a}`.
vesk_pal::Result<PlacedShape> read_shape_file(const std::string& path);

// The world of the file with its bodies added in order.
veskphy2d::PhysicsWorld2D build_world(const WorldFile& file);

}  // namespace tolva_game
