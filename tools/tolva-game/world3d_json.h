// Reading 3D worlds from the JSON files of tolva-game.
#pragma once

#include <string>
#include <vector>

#include "vesk-pal/result.h"
#include "veskphy3d/world.h"

namespace tolva_game {

struct World3DFile {
  veskphy3d::Vec3 gravity;
  uint32_t substeps = 4;
  uint32_t iterations = 6;
  std::vector<veskphy3d::BodyDesc3D> bodies;
};

// `{"gravity":[x,y,z],"substeps":n,"iterations":n,"bodies":[…]}`, each body with the fields of
// BodyDesc3D; an error names the field and the body index.
vesk_pal::Result<World3DFile> read_world3d_file(const std::string& path);

veskphy3d::PhysicsWorld3D build_world3d(const World3DFile& file);

}  // namespace tolva_game
