// The world harness of tolva-3d: plays a JSON list of World3D calls ({"call":NAME,"args":[…]})
// on one world, "$N" standing for the value call N returned, and writes the world's frame,
// inspection and picking as JSON.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "vesk3d/world/anim.h"
#include "vesk3d/world/skin.h"
#include "vesk3d/world/world.h"

namespace tolva3d {

using OrderedJson = nlohmann::ordered_json;

class WorldOps {
 public:
  vesk3d::World3D world;

  // Runs one call; gives {"ok":true,"result":…} or {"ok":false,"error":…}.
  OrderedJson run(const nlohmann::json& call);
  // update_particles and every mixer's update, n times with step dt.
  void update(float dt, long n);

  OrderedJson frame_json(float aspect);
  OrderedJson inspect_json();
  OrderedJson raycast_json(float ndc_x, float ndc_y, float aspect);

  // What a call gave, for "$N".
  enum class Kind : uint8_t { Plain, Object, Instanced, Point, Line, Particles, Skeleton, Mixer, Shader };
  struct Value {
    Kind kind = Kind::Plain;
    size_t slot = 0;
    vesk3d::ObjectId id;
    nlohmann::json plain;
  };

  // Batches and particle systems live here until they are added to the world, then there.
  template <class T>
  struct Owned {
    T value;
    std::optional<size_t> in_world;
  };
  std::vector<Value> values;
  std::vector<Owned<vesk3d::InstancedBatch>> instanced;
  std::vector<Owned<vesk3d::PointBatch>> points;
  std::vector<Owned<vesk3d::LineBatch>> lines;
  std::vector<Owned<vesk3d::ParticleSystem>> particles;
  std::vector<vesk3d::Skeleton> skeletons;
  std::vector<vesk3d::AnimationMixer> mixers;
  std::vector<std::pair<vesk3d::SharedShader, uint64_t>> shaders;
};

// Plays the calls of `ops` (a JSON array), printing one reply line each to stdout.
void run_world_ops(const nlohmann::json& ops, WorldOps& session);

// The OPS argument of the world verbs: a JSON array written out, or the name of a file holding
// one. False, with the message printed, when it is neither.
bool read_ops(const std::string& arg, nlohmann::json& ops);

}  // namespace tolva3d
